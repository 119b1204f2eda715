// JUCE's X11 declarations (its window system and the libX11 functions it loads) are
// needed here; they must be asked for before the first JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "framework/editor/WindowFocus.h"
#include "framework/editor/JuceDisplay.h"
#include "framework/editor/XErrorGuard.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
 #include <X11/extensions/XInput.h>
 #include <X11/extensions/sync.h>
 #include <dlfcn.h>
 #include <unistd.h>
#endif

namespace tesk
{
namespace
{
#if JUCE_LINUX || JUCE_BSD
using juce::X11Symbols;

/** X's KeyPress event type (JUCE's headers take the name for JUCE's own class). */
constexpr int keyPressEvent = 2;

/** The X window of component's window; 0 when it is not on the screen. */
::Window windowOf (juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer != nullptr ? (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
}

::Window rootOf (::Display* display)
{
    auto* x = X11Symbols::getInstance();
    return x->xRootWindow (display, x->xDefaultScreen (display));
}

/** The parent of window; 0 for the root window and for a window that has gone. */
::Window parentOf (::Display* display, ::Window window)
{
    auto* x = X11Symbols::getInstance();
    ::Window rootReturn = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int numChildren = 0;
    if (x->xQueryTree (display, window, &rootReturn, &parent, &children, &numChildren) == 0)
        return 0;
    if (children != nullptr)
        x->xFree (children);
    return parent;
}

/** Whether window is ancestor or lies inside it. */
bool isSameOrInside (::Display* display, ::Window window, ::Window ancestor)
{
    for (int depth = 0; depth < 64 && window != 0; ++depth, window = parentOf (display, window))
        if (window == ancestor)
            return true;
    return false;
}

/** The child of the root window that window lies in (window itself when it is one);
    0 for the root window, for no window and for a window that has gone. */
::Window topLevelOf (::Display* display, ::Window window, ::Window root)
{
    for (int depth = 0; depth < 64 && window != 0 && window != root; ++depth)
    {
        const auto parent = parentOf (display, window);
        if (parent == root || parent == 0)
            return parent == root ? window : 0;
        window = parent;
    }
    return 0;
}

/** The window that holds the input focus: a window, None or PointerRoot. */
::Window inputFocus (::Display* display)
{
    ::Window focus = 0;
    int revertTo = 0;
    X11Symbols::getInstance()->xGetInputFocus (display, &focus, &revertTo);
    return focus;
}

/** A window property of one 32-bit item of type (a window id or a number); nothing when
    the window has no such property. */
std::optional<unsigned long> property32 (::Display* display, ::Window window, const char* name, Atom type)
{
    const auto atom = juce::XWindowSystemUtilities::Atoms::getIfExists (display, name);
    if (atom == None)
        return {};

    const juce::XWindowSystemUtilities::GetXProperty property (display, window, atom, 0, 1, false, type);
    if (! property.success || property.data == nullptr || property.numItems < 1 || property.actualFormat != 32)
        return {};

    // Xlib hands 32-bit items over as longs.
    unsigned long result = 0;
    std::memcpy (&result, property.data, sizeof (result));
    return result;
}

::Window windowProperty (::Display* display, ::Window window, const char* name)
{
    return (::Window) property32 (display, window, name, XA_WINDOW).value_or (0);
}

/** question (display, component's X window), asked under JUCE's X lock with X errors
    ignored; false when component has no window on the screen. */
template <typename Question>
bool askAboutWindowOf (juce::Component& component, Question&& question)
{
    auto* display = juceDisplay();
    const auto window = windowOf (component);
    if (display == nullptr || window == 0)
        return false;

    // The questions name windows of other clients, which may go at any moment.
    const XErrorGuard ignoreOwnErrors;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    return question (display, window);
}

/** Whether the pointer is over window and no other top-level window lies above it
    there. */
bool isPointerOver (::Display* display, ::Window window)
{
    auto* x = X11Symbols::getInstance();
    const auto root = rootOf (display);

    ::Window rootReturn = 0, topUnderPointer = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int buttons = 0;
    if (x->xQueryPointer (display, root, &rootReturn, &topUnderPointer, &rootX, &rootY, &windowX, &windowY, &buttons) == False
        || topUnderPointer == 0 || topUnderPointer != topLevelOf (display, window, root))
        return false;

    XWindowAttributes attributes {};
    if (x->xTranslateCoordinates (display, root, window, rootX, rootY, &windowX, &windowY, &child) == False
        || x->xGetWindowAttributes (display, window, &attributes) == 0)
        return false;

    return windowX >= 0 && windowY >= 0 && windowX < attributes.width && windowY < attributes.height;
}

/** Whether window lies in a window of this copy of JUCE. */
bool isOwnWindow (::Display* display, ::Window window)
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            if (isSameOrInside (display, window, (::Window) (juce::pointer_sized_uint) peer->getNativeHandle()))
                return true;
    return false;
}

/** Whether a window manager manages window (it has set WM_STATE on it). */
bool isManagedWindow (::Display* display, ::Window window)
{
    const auto wmState = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "WM_STATE");
    if (wmState == None)
        return false;
    const juce::XWindowSystemUtilities::GetXProperty state (display, window, wmState, 0, 0, false, AnyPropertyType);
    return state.success && state.actualType != None;
}

/** Whether top-level, a child of the root window while a window manager runs, is one
    of the manager's own windows: neither a window it manages (WM_STATE) nor one that
    bypasses it (override-redirect). */
bool isWindowManagersOwn (::Display* display, ::Window topLevel)
{
    // A frame that has gone meanwhile (its window closed) has left the focus to fall
    // back: nobody's as well.
    XWindowAttributes attributes {};
    if (X11Symbols::getInstance()->xGetWindowAttributes (display, topLevel, &attributes) == 0)
        return true;
    return ! attributes.override_redirect && ! isManagedWindow (display, topLevel);
}

/** True when the input focus is on nobody's window: none, the root, the window
    manager's own windows (the one it names in _NET_SUPPORTING_WM_CHECK, its frames), and
    with ownWindowsCount a window of this copy of JUCE (a dialog or menu of the plug-in's
    that is closing). */
bool isFocusFree (::Display* display, bool ownWindowsCount)
{
    const auto root = rootOf (display);
    const auto focus = inputFocus (display);
    if (focus == None || focus == PointerRoot || focus == root)
        return true;

    const auto focusTop = topLevelOf (display, focus, root);
    if (focusTop == 0)
        return true; // the focus window went away meanwhile: the focus falls back

    // A window of the window manager's: the check window it names, or one of its frames
    // itself (the focus reverts to the frame as the window in it goes, a dialog that
    // closes). A window manager reparents every window it manages into a frame, so a
    // top-level that holds the focus itself, is not a managed window (WM_STATE) and does
    // not bypass the manager (a menu) is one of its own.
    const auto manager = windowProperty (display, root, "_NET_SUPPORTING_WM_CHECK");
    if (manager != 0 && (focusTop == manager || (focus == focusTop && isWindowManagersOwn (display, focus))))
        return true;

    return ownWindowsCount && isOwnWindow (display, focus);
}

/** Whether the input focus is in the top-level window that window lies in. */
bool isFocusInTopLevelOf (::Display* display, ::Window window)
{
    const auto root = rootOf (display);
    const auto focus = inputFocus (display);
    if (focus == None || focus == PointerRoot || focus == root)
        return false;

    const auto top = topLevelOf (display, window, root);
    return top != 0 && topLevelOf (display, focus, root) == top;
}

bool isViewable (::Display* display, ::Window window)
{
    XWindowAttributes attributes {};
    return X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) != 0
           && attributes.map_state == IsViewable;
}

/** The top-level window of the client that made window: the outermost window around
    it that a window manager manages (WM_STATE), else the child of the root window it
    lies in; 0 for the root window and for a window that has gone. */
::Window clientTopLevelOf (::Display* display, ::Window window, ::Window root)
{
    ::Window managed = 0;
    for (int depth = 0; depth < 64 && window != 0 && window != root; ++depth)
    {
        if (isManagedWindow (display, window))
            managed = window;

        const auto parent = parentOf (display, window);
        if (parent == root)
            return managed != 0 ? managed : window;
        window = parent;
    }
    return 0;
}

/** The server time of the user's latest press in the top-level window that holds the
    input focus, when that window is another top-level window of this process (a host's
    main window): not one of this copy of JUCE, not the one window lies in. Toolkits
    note that time for window managers (_NET_WM_USER_TIME, on the window the top-level
    names in _NET_WM_USER_TIME_WINDOW, else on the top-level, else, as GTK without a
    window manager keeps it, on the window it gives the focus to). 0 otherwise, and
    when the window says that no user action counts (0). */
juce::uint32 hostUserTime (::Display* display, ::Window window)
{
    const auto root = rootOf (display);
    const auto focus = inputFocus (display);
    if (focus == None || focus == PointerRoot || focus == root || isOwnWindow (display, focus))
        return 0;

    const auto client = clientTopLevelOf (display, focus, root);
    if (client == 0 || client == clientTopLevelOf (display, window, root)
        || property32 (display, client, "_NET_WM_PID", XA_CARDINAL) != (unsigned long) getpid())
        return 0;

    for (const auto holder : { windowProperty (display, client, "_NET_WM_USER_TIME_WINDOW"), client, focus })
        if (holder != 0)
            if (const auto time = property32 (display, holder, "_NET_WM_USER_TIME", XA_CARDINAL))
                return (juce::uint32) *time;
    return 0;
}

/** The X server's clock and its record of keyboard use: the SYNC extension's system
    counters SERVERTIME and DEVICEIDLETIME (milliseconds since a device's latest event),
    and the input extension's list of devices. The libraries (libXext, libXi) are loaded
    at run time, as JUCE loads its own, and stay loaded: they leave their hooks on the
    connection. */
class ServerInputClock
{
public:
    static ServerInputClock& get()
    {
        static ServerInputClock clock;
        return clock;
    }

    /** Whether the user's action at server time t came at most maxAgeMs before now, and
        no key of any keyboard went down or up at t or since: the action was a press of
        a pointer button, not typing. False when the server cannot tell. */
    bool isRecentPointerAction (::Display* display, juce::uint32 t, juce::uint32 maxAgeMs)
    {
        if (! isReady() || ! initialise (display))
            return false;

        std::vector<XID> keyboards;
        int numDevices = 0;
        if (auto* devices = listDevices (display, &numDevices))
        {
            for (int i = 0; i < numDevices; ++i)
                if (devices[i].use == IsXKeyboard || devices[i].use == IsXExtensionKeyboard)
                    keyboards.push_back (devices[i].id);
            freeDevices (devices);
        }

        // The idle times are read before the server's time, so that a key's time
        // computed from them is never earlier than it was.
        std::optional<juce::uint32> keyboardIdle;
        XSyncCounter serverTime = None;
        int numCounters = 0;
        if (auto* counters = listCounters (display, &numCounters))
        {
            for (int i = 0; i < numCounters; ++i)
            {
                const juce::String name (counters[i].name);
                if (name == "SERVERTIME")
                    serverTime = counters[i].counter;
                else if (name.startsWith ("DEVICEIDLETIME ")
                         && std::find (keyboards.begin(), keyboards.end(), (XID) name.fromFirstOccurrenceOf (" ", false, false).getLargeIntValue())
                                != keyboards.end())
                    if (const auto idle = read (display, counters[i].counter))
                        keyboardIdle = juce::jmin (keyboardIdle.value_or (*idle), *idle);
            }
            freeCounters (counters);
        }

        const auto now = serverTime != None ? read (display, serverTime) : std::nullopt;
        if (! now || ! keyboardIdle)
            return false;

        const auto age = *now - t; // server times wrap around after 49 days
        return age <= maxAgeMs && *keyboardIdle > age;
    }

private:
    ServerInputClock()
    {
        auto* xext = dlopen ("libXext.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        auto* xi = dlopen ("libXi.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (xext == nullptr || xi == nullptr)
            return;

        queryExtension = reinterpret_cast<decltype (queryExtension)> (dlsym (xext, "XSyncQueryExtension"));
        syncInitialize = reinterpret_cast<decltype (syncInitialize)> (dlsym (xext, "XSyncInitialize"));
        listCounters = reinterpret_cast<decltype (listCounters)> (dlsym (xext, "XSyncListSystemCounters"));
        freeCounters = reinterpret_cast<decltype (freeCounters)> (dlsym (xext, "XSyncFreeSystemCounterList"));
        queryCounter = reinterpret_cast<decltype (queryCounter)> (dlsym (xext, "XSyncQueryCounter"));
        listDevices = reinterpret_cast<decltype (listDevices)> (dlsym (xi, "XListInputDevices"));
        freeDevices = reinterpret_cast<decltype (freeDevices)> (dlsym (xi, "XFreeDeviceList"));
    }

    bool isReady() const
    {
        return queryExtension != nullptr && syncInitialize != nullptr && listCounters != nullptr && freeCounters != nullptr
               && queryCounter != nullptr && listDevices != nullptr && freeDevices != nullptr;
    }

    /** Asks for the extension on display once. */
    bool initialise (::Display* display)
    {
        if (display != initialised)
        {
            int eventBase = 0, errorBase = 0, major = 0, minor = 0;
            if (! queryExtension (display, &eventBase, &errorBase) || ! syncInitialize (display, &major, &minor))
                return false;
            initialised = display;
        }
        return true;
    }

    std::optional<juce::uint32> read (::Display* display, XSyncCounter counter) const
    {
        XSyncValue value {};
        if (! queryCounter (display, counter, &value))
            return {};
        return value.hi != 0 ? std::numeric_limits<juce::uint32>::max() : (juce::uint32) value.lo;
    }

    Bool (*queryExtension) (::Display*, int*, int*) = nullptr;
    Status (*syncInitialize) (::Display*, int*, int*) = nullptr;
    XSyncSystemCounter* (*listCounters) (::Display*, int*) = nullptr;
    void (*freeCounters) (XSyncSystemCounter*) = nullptr;
    Status (*queryCounter) (::Display*, XSyncCounter, XSyncValue*) = nullptr;
    XDeviceInfo* (*listDevices) (::Display*, int*) = nullptr;
    void (*freeDevices) (XDeviceInfo*) = nullptr;
    ::Display* initialised = nullptr;
};

/** Moves the input focus to window, unless the server has seen a focus change later
    than time (0: the server's time now). */
void setInputFocus (::Display* display, ::Window window, juce::uint32 time)
{
    X11Symbols::getInstance()->xSetInputFocus (display, window, RevertToParent, (::Time) time);
    X11Symbols::getInstance()->xFlush (display);
}

/** The modifier keys held at the point of the event stream that JUCE's event handling
    has reached: the state that the first event still waiting in Xlib's queue carries
    (the keyboard just before that event: JUCE will see the keys that follow), else the
    keyboard's state now. The question about the pointer goes first: every event the
    server sent before it answered is in the queue then. */
bool modifierStateAtQueueHead (::Display* display, unsigned int& mask)
{
    auto* x = X11Symbols::getInstance();
    const auto root = rootOf (display);
    ::Window rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    if (x->xQueryPointer (display, root, &rootReturn, &child, &rootX, &rootY, &windowX, &windowY, &mask) == False)
        return false;

    using CheckIfEvent = Bool (*) (::Display*, XEvent*, Bool (*) (::Display*, XEvent*, XPointer), XPointer);
    static const auto checkIfEvent = []
    {
        auto* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return library != nullptr ? reinterpret_cast<CheckIfEvent> (dlsym (library, "XCheckIfEvent")) : nullptr;
    }();
    if (checkIfEvent == nullptr)
        return true;

    // The predicate sees every queued event and takes none of them.
    struct Head
    {
        bool found = false;
        unsigned int state = 0;
    } head;
    XEvent unused {};
    checkIfEvent (display, &unused, [] (::Display*, XEvent* event, XPointer argument)
    {
        auto& h = *reinterpret_cast<Head*> (argument);
        if (! h.found && (event->type == keyPressEvent || event->type == KeyRelease))
            h = { true, event->xkey.state };
        else if (! h.found && (event->type == ButtonPress || event->type == ButtonRelease))
            h = { true, event->xbutton.state };
        else if (! h.found && event->type == MotionNotify)
            h = { true, event->xmotion.state };
        return False;
    }, reinterpret_cast<XPointer> (&head));

    if (head.found)
        mask = head.state;
    return true;
}

/** Sets JUCE's record of the modifier keys held (Shift, Control, Alt) to the keyboard's,
    at the point of the event stream JUCE has reached, as JUCE itself reads them from a
    pointer event: Alt is the modifier that the Alt keys are mapped to. */
void readModifierKeysFromKeyboard (::Display* display)
{
    auto* x = X11Symbols::getInstance();
    unsigned int mask = 0;
    if (! modifierStateAtQueueHead (display, mask))
        return;

    unsigned int altMask = 0;
    if (auto* mapping = x->xGetModifierMapping (display))
    {
        const auto altLeft = x->xKeysymToKeycode (display, XK_Alt_L);
        const auto altRight = x->xKeysymToKeycode (display, XK_Alt_R);
        for (int modifier = 0; modifier < 8; ++modifier)
            for (int k = 0; k < mapping->max_keypermod; ++k)
                if (const auto code = mapping->modifiermap[modifier * mapping->max_keypermod + k];
                    code != 0 && (code == altLeft || code == altRight))
                    altMask |= 1u << modifier;
        x->xFreeModifiermap (mapping);
    }

    int flags = 0;
    if ((mask & ShiftMask) != 0)
        flags |= juce::ModifierKeys::shiftModifier;
    if ((mask & ControlMask) != 0)
        flags |= juce::ModifierKeys::ctrlModifier;
    if ((mask & altMask) != 0)
        flags |= juce::ModifierKeys::altModifier;

    auto& current = juce::ModifierKeys::currentModifiers;
    current = current.withOnlyMouseButtons().withFlags (flags);
}
#endif

/** Runs call (JUCE's own focus requests, which ask about the focused window) with the
    errors on JUCE's connection kept from the host. */
template <typename Call>
void withXErrorsIgnored (Call&& call)
{
    const XErrorGuard ignoreOwnErrors;
    call();
}
} // namespace

//==============================================================================
namespace windowfocus
{
bool isInWindowOf (juce::Component& component)
{
#if JUCE_LINUX || JUCE_BSD
    return askAboutWindowOf (component, [] (::Display* display, ::Window window)
    {
        const auto focus = inputFocus (display);
        return focus != None && focus != PointerRoot && isSameOrInside (display, focus, window);
    });
#else
    auto* peer = component.getPeer();
    return peer != nullptr && peer->isFocused();
#endif
}

bool grabIfWindowFocused (juce::Component& component)
{
    if (! component.isShowing() || ! isInWindowOf (component))
        return false;

    withXErrorsIgnored ([&component] { component.grabKeyboardFocus(); });
    return component.hasKeyboardFocus (true);
}
} // namespace windowfocus

//==============================================================================
#if JUCE_LINUX || JUCE_BSD
/** Reads the events the keeper's rules answer as Xlib takes them off JUCE's connection
    (which JUCE's own event handling cannot hand on: the server times of presses and
    keys, the focus reports of a host's window, the modes and details of all focus
    reports and the windows of other clients that appear): a converter of Xlib's for
    each of those event types goes in front of the one in place (Xlib's own, or
    another's), which still does the work. The converters run wherever Xlib reads, with
    the connection locked; they only note the event, and the keepers answer it on the
    message thread, in the order the events came. Removed again when JUCE shuts down,
    before its connection closes. */
class EditorFocusKeeper::EventWatch : public juce::DeletedAtShutdown,
                                      private juce::AsyncUpdater
{
public:
    using WireToEvent = Bool (*) (::Display*, XEvent*, void*);

    EventWatch()
    {
        display = juceDisplay();
        library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        if (display == nullptr || library == nullptr)
            return;

        setWireToEvent = reinterpret_cast<SetWireToEvent> (dlsym (library, "XESetWireToEvent"));
        if (setWireToEvent == nullptr)
            return;

        const juce::XWindowSystemUtilities::ScopedXLock lock;
        for (auto type : watchedTypes)
            previous[type].store (setWireToEvent (display, type, convert));

        // Windows appearing on the screen are reported to whoever asks for the root
        // window's substructure (JUCE's connection does already).
        auto* x = X11Symbols::getInstance();
        const auto root = rootOf (display);
        XWindowAttributes attributes {};
        if (x->xGetWindowAttributes (display, root, &attributes) != 0 && (attributes.your_event_mask & SubstructureNotifyMask) == 0)
            x->xSelectInput (display, root, attributes.your_event_mask | SubstructureNotifyMask);
    }

    ~EventWatch() override
    {
        cancelPendingUpdate();
        if (setWireToEvent != nullptr && display == juceDisplay())
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            for (auto type : watchedTypes)
                restore (type);
        }

        if (library != nullptr)
            dlclose (library);
        clearSingletonInstance();
    }

    /** The server time of the latest button press or release or key press read. */
    static juce::uint32 latestInputTime() { return inputTime.load(); }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (EventWatch)

private:
    using SetWireToEvent = WireToEvent (*) (::Display*, int, WireToEvent);

    static constexpr int watchedTypes[] { ButtonPress, ButtonRelease, keyPressEvent, FocusIn, FocusOut, MapNotify };
    static constexpr size_t maxQueued = 256;

    /** Called by Xlib with the connection locked, for each event of a watched type. */
    static Bool convert (::Display* d, XEvent* event, void* wire)
    {
        const auto type = (int) (static_cast<const unsigned char*> (wire)[0] & 0x7f);
        const auto next = type >= 0 && type < LASTEvent ? previous[type].load() : nullptr;
        if (next == nullptr)
            return False;

        const auto converted = next (d, event, wire);
        if (converted)
            note (*event);
        return converted;
    }

    static void note (const XEvent& event)
    {
        if (event.type == ButtonPress || event.type == ButtonRelease)
        {
            inputTime.store ((juce::uint32) event.xbutton.time);
            return;
        }
        if (event.type == keyPressEvent)
        {
            inputTime.store ((juce::uint32) event.xkey.time);
            return;
        }

        // A map is reported to the window mapped and to its parent (the root window,
        // for a top-level): the window mapped counts.
        const bool focusReport = event.type == FocusIn || event.type == FocusOut;
        if (auto* watch = getInstanceWithoutCreating())
            watch->add ({ event.type, focusReport ? event.xfocus.mode : 0, focusReport ? event.xfocus.detail : 0,
                          (unsigned long) (event.type == MapNotify ? event.xmap.window : event.xany.window) });
    }

    void add (const WindowEvent& event)
    {
        {
            // Events keep coming while the message thread is busy: beyond a bound the
            // newer ones are dropped.
            const juce::SpinLock::ScopedLockType lock (queueLock);
            if (queue.size() < maxQueued)
                queue.push_back (event);
        }
        triggerAsyncUpdate();
    }

    void handleAsyncUpdate() override
    {
        std::vector<WindowEvent> events;
        {
            const juce::SpinLock::ScopedLockType lock (queueLock);
            events.swap (queue);
        }
        for (const auto& event : events)
            for (auto* keeper : allKeepers())
                keeper->handle (event);
    }

    /** Puts the converter ours replaced back when ours is still in place; a later one
        stays, and ours passes events on to the one it replaced. */
    void restore (int type)
    {
        const auto next = previous[type].load();
        if (next == nullptr)
            return;

        const auto current = setWireToEvent (display, type, next);
        if (current != convert)
            setWireToEvent (display, type, current);
        else
            previous[type].store (nullptr);
    }

    /** The converters ours replaced, which do the work. */
    static std::atomic<WireToEvent> previous[LASTEvent];
    static std::atomic<juce::uint32> inputTime;

    ::Display* display = nullptr;
    void* library = nullptr;
    SetWireToEvent setWireToEvent = nullptr;
    juce::SpinLock queueLock;
    std::vector<WindowEvent> queue;
};

std::atomic<EditorFocusKeeper::EventWatch::WireToEvent> EditorFocusKeeper::EventWatch::previous[LASTEvent] {};
std::atomic<juce::uint32> EditorFocusKeeper::EventWatch::inputTime { 0 };

JUCE_IMPLEMENT_SINGLETON (EditorFocusKeeper::EventWatch)
#endif

//==============================================================================
juce::Component::SafePointer<juce::Component> EditorFocusKeeper::lastPressedEditor;

namespace
{
/** Watches one menu window until it goes; deletes itself then. */
class MenuWindowWatch : private juce::ComponentListener
{
public:
    MenuWindowWatch (juce::Component& menuWindow, juce::Component& editorToReturnTo) : editor (&editorToReturnTo)
    {
        menuWindow.addComponentListener (this);
    }

private:
    void componentBeingDeleted (juce::Component& menuWindow) override
    {
        // Still on the screen here: the focus moves before the window goes, so it never
        // falls back to the root window. The focus is in the menu's window, so nobody
        // else holds it: the request goes with the server's time now.
        menuWindow.removeComponentListener (this);
        auto* e = editor.getComponent();
        auto* peer = e != nullptr ? e->getPeer() : nullptr;
        if (peer != nullptr && e->isShowing() && menuWindow.isOnDesktop() && windowfocus::isInWindowOf (menuWindow))
            withXErrorsIgnored ([peer] { peer->grabFocus(); });
        delete this;
    }

    juce::Component::SafePointer<juce::Component> editor;
};
} // namespace

juce::Array<EditorFocusKeeper*>& EditorFocusKeeper::allKeepers()
{
    static juce::Array<EditorFocusKeeper*> keepers;
    return keepers;
}

void EditorFocusKeeper::watchMenuWindow (juce::Component& menuWindow)
{
    // The menu belongs to the editor under the pointer (the press that opens a menu is
    // still being handled), else to the editor pressed last.
    juce::Component* owner = lastPressedEditor.getComponent();
    if (auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse())
        for (auto* keeper : allKeepers())
            if (&keeper->editor == under || keeper->editor.isParentOf (under))
                owner = &keeper->editor;

    if (owner != nullptr && owner != &menuWindow)
        new MenuWindowWatch (menuWindow, *owner);
}

EditorFocusKeeper::EditorFocusKeeper (juce::Component& editorToKeep) : editor (editorToKeep)
{
    allKeepers().add (this);
    editor.addMouseListener (this, true);
    editor.addComponentListener (this);
#if JUCE_LINUX || JUCE_BSD
    if (juceDisplay() != nullptr)
        EventWatch::getInstance();
#endif
}

EditorFocusKeeper::~EditorFocusKeeper()
{
    allKeepers().removeFirstMatchingValue (this);
    if (auto* top = keyWindow.getComponent())
        top->removeKeyListener (this);
    editor.removeComponentListener (this);
    editor.removeMouseListener (this);
}

void EditorFocusKeeper::mouseDown (const juce::MouseEvent&)
{
    lastPressedEditor = &editor;
#if JUCE_LINUX || JUCE_BSD
    afterPress (EventWatch::latestInputTime());
#else
    afterPress (0);
#endif
}

void EditorFocusKeeper::mouseUp (const juce::MouseEvent&)
{
#if JUCE_LINUX || JUCE_BSD
    afterPress (EventWatch::latestInputTime());
#else
    afterPress (0);
#endif
}

void EditorFocusKeeper::mouseDoubleClick (const juce::MouseEvent& e)
{
    mouseUp (e);
}

void EditorFocusKeeper::afterPress (juce::uint32 time)
{
    if (! editor.isShowing())
        return;

    // The press already moved the input focus here (JUCE does on every press); the
    // host's window may have taken it since, in its own answer to the press.
    takeFocus (time);
    keepPressedComponentFocused();
}

void EditorFocusKeeper::keepPressedComponentFocused()
{
    auto* peer = editor.getPeer();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (peer == nullptr || focused == nullptr || ! peer->getComponent().isParentOf (focused)
        || ! windowfocus::isInWindowOf (editor))
        return;

    // The component the window hands the keyboard focus to when the window system's
    // focus-in report for this press arrives (it may still be on its way).
    auto* remembered = peer->getLastFocusedSubcomponent();
    if (remembered == focused || remembered == &peer->getComponent() || ! remembered->getWantsKeyboardFocus())
        return;

    // The window remembers the component that holds the focus when it loses the focus:
    // a loss and a regain here make it remember the component the press chose. The
    // component gets a focus loss and a gain in a row and keeps the focus.
    const juce::Component::SafePointer<juce::Component> keep (focused);
    peer->handleFocusLoss();
    if (keep != nullptr && keep->isShowing())
        withXErrorsIgnored ([&keep] { keep->grabKeyboardFocus(); });
}

void EditorFocusKeeper::takeFocus (juce::uint32 time)
{
    if (! editor.isShowing())
        return;

#if JUCE_LINUX || JUCE_BSD
    const bool holds = askAboutWindowOf (editor, [time] (::Display* display, ::Window window)
    {
        const auto focus = inputFocus (display);
        if (focus != None && focus != PointerRoot && isSameOrInside (display, focus, window))
            return true;

        setInputFocus (display, window, time);
        const auto after = inputFocus (display);
        return after != None && after != PointerRoot && isSameOrInside (display, after, window);
    });
#else
    juce::ignoreUnused (time);
    if (auto* peer = editor.getPeer())
        withXErrorsIgnored ([peer] { peer->grabFocus(); });
    const bool holds = windowfocus::isInWindowOf (editor);
#endif

    // Keys arriving with no component of the window focused reach no shortcut.
    auto* peer = editor.getPeer();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (holds && peer != nullptr && (focused == nullptr || ! peer->getComponent().isParentOf (focused))
        && editor.getWantsKeyboardFocus() && ! editor.isCurrentlyBlockedByAnotherModalComponent())
        withXErrorsIgnored ([this] { editor.grabKeyboardFocus(); });
}

void EditorFocusKeeper::returnFocusAfterOwnWindow()
{
#if JUCE_LINUX || JUCE_BSD
    takeFreeFocus (true);
#else
    takeFocus (0);
#endif
}

void EditorFocusKeeper::takeFreeFocus (bool ownWindowsCount)
{
#if JUCE_LINUX || JUCE_BSD
    if (askAboutWindowOf (editor, [ownWindowsCount] (::Display* display, ::Window) { return isFocusFree (display, ownWindowsCount); }))
        takeFocus (0);
#else
    juce::ignoreUnused (ownWindowsCount);
#endif
}

void EditorFocusKeeper::componentParentHierarchyChanged (juce::Component&)
{
    watchTopLevel();
}

void EditorFocusKeeper::componentVisibilityChanged (juce::Component&)
{
    watchTopLevel();
}

void EditorFocusKeeper::listenToWindowKeys()
{
    auto* top = editor.getTopLevelComponent();
    if (top == keyWindow.getComponent())
        return;

    if (auto* old = keyWindow.getComponent())
        old->removeKeyListener (this);
    keyWindow = top;
    top->addKeyListener (this);
}

bool EditorFocusKeeper::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Called for keys that reach the window's top component: with no component of the
    // window focused, JUCE hands the window's keys to that component alone.
    auto* peer = editor.getPeer();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (peer == nullptr || (focused != nullptr && focused != &peer->getComponent()) || ! editor.isShowing())
        return false;

#if JUCE_LINUX || JUCE_BSD
    takeFocus (EventWatch::latestInputTime());
#else
    takeFocus (0);
#endif
    focused = juce::Component::getCurrentlyFocusedComponent();
    return focused != nullptr && (focused == &editor || editor.isParentOf (focused)) && peer->handleKeyPress (key);
}

void EditorFocusKeeper::watchTopLevel()
{
    listenToWindowKeys();

#if JUCE_LINUX || JUCE_BSD
    auto* display = juceDisplay();
    const auto window = windowOf (editor);
    if (display == nullptr || window == 0)
        return;

    // The focus entering the top-level window from outside is reported to the top-level
    // window (the host's, or the window manager's frame around it) only: JUCE's
    // connection asks for that report too. The window keeps the report after the editor
    // has gone; it is the host's to destroy.
    const XErrorGuard ignoreOwnErrors;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto top = topLevelOf (display, window, rootOf (display));
    if (top == 0 || top == watchedTopLevel)
        return;

    auto* x = X11Symbols::getInstance();
    XWindowAttributes attributes {};
    if (x->xGetWindowAttributes (display, top, &attributes) == 0)
        return;
    if ((attributes.your_event_mask & FocusChangeMask) == 0)
        x->xSelectInput (display, top, attributes.your_event_mask | FocusChangeMask);
    watchedTopLevel = top;
#endif
}

void EditorFocusKeeper::handle (const WindowEvent& event)
{
#if JUCE_LINUX || JUCE_BSD
    const auto window = (unsigned long) windowOf (editor);
    if (window == 0 || ! editor.isShowing())
        return;

    if (event.type == MapNotify)
    {
        answerAppearance (event.window);
        return;
    }

    // A host may move its window around the editor into another one (a window
    // manager's frame, a window of its own) after the editor has come on the screen.
    if (event.window == window)
        watchTopLevel();

    if (event.type == FocusIn && event.window != window && event.window != watchedTopLevel)
        noteDialogOrMenuFocused (event.window);

    if (event.type == FocusIn && event.window == window && (event.mode == NotifyNormal || event.mode == NotifyUngrab)
        && event.detail != NotifyPointer)
        readModifierKeys();
    else if (event.type == FocusOut && event.window == window && event.mode == NotifyNormal && event.detail == NotifyAncestor)
        takeFocusUnderPointer();
    else if (event.type == FocusOut && event.window == window && event.mode == NotifyNormal && event.detail != NotifyInferior)
        takeFreeFocus (false);
    else if (event.type == FocusOut && event.mode == NotifyNormal && event.detail != NotifyInferior
             && lastPressedEditor == &editor && isDialogOrMenuWindow (event.window))
        takeFreeFocus (false);
    else if (event.type == FocusIn && event.window == watchedTopLevel && event.window != window
             && event.mode == NotifyNormal && event.detail != NotifyInferior)
        takeFocusUnderPointer();
#else
    juce::ignoreUnused (event);
#endif
}

namespace
{
/** The latest windows of the plug-in's other than editors' (dialogs, menus) that held the
    input focus, noted as they got it: when the report that one lost it is answered the
    window may have gone. Message thread. */
std::vector<unsigned long>& focusedDialogWindows()
{
    static std::vector<unsigned long> windows;
    return windows;
}
} // namespace

bool EditorFocusKeeper::isDialogOrMenuWindow (unsigned long window)
{
    // Editors' windows are never noted.
    auto& noted = focusedDialogWindows();
    return std::find (noted.begin(), noted.end(), window) != noted.end();
}

void EditorFocusKeeper::noteDialogOrMenuFocused (unsigned long window)
{
#if JUCE_LINUX || JUCE_BSD
    for (auto* keeper : allKeepers())
        if ((unsigned long) windowOf (keeper->editor) == window)
            return;

    auto* display = juceDisplay();
    auto& noted = focusedDialogWindows();
    if (display == nullptr || std::find (noted.begin(), noted.end(), window) != noted.end())
        return;

    bool own = false;
    {
        const XErrorGuard ignoreOwnErrors;
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        own = isOwnWindow (display, (::Window) window);
    }
    if (! own)
        return;

    constexpr size_t maxNoted = 16;
    if (noted.size() >= maxNoted)
        noted.erase (noted.begin());
    noted.push_back (window);
#else
    juce::ignoreUnused (window);
#endif
}

void EditorFocusKeeper::answerAppearance (unsigned long mapped)
{
#if JUCE_LINUX || JUCE_BSD
    // The focus is nobody's: the request goes with the server's time now. It is in
    // another window of the host's, whose user pressed a pointer button there lately
    // and has not typed since: the request goes with that press's time, so that any
    // focus change after the press (a window manager's, the user's) wins.
    std::optional<juce::uint32> time;
    const bool appeared = askAboutWindowOf (editor, [mapped, &time] (::Display* display, ::Window window)
    {
        if (! isSameOrInside (display, window, (::Window) mapped) || ! isViewable (display, window))
            return false;

        if (isFocusFree (display, false))
            time = 0;
        else if (const auto pressTime = hostUserTime (display, window);
                 pressTime != 0 && ServerInputClock::get().isRecentPointerAction (display, pressTime, (juce::uint32) maxPressAgeMs))
            time = pressTime;
        return true;
    });

    if (appeared)
        watchTopLevel();
    if (time)
        takeFocus (*time);
#else
    juce::ignoreUnused (mapped);
#endif
}

void EditorFocusKeeper::takeFocusUnderPointer()
{
#if JUCE_LINUX || JUCE_BSD
    // Focus reports carry no server time: the request goes with the server's time now,
    // and only while the pointer is over the editor's window. Where the focus is on a
    // window the editor's lies in, the server sends the keys to the window under the
    // pointer already: the request changes nothing for the user but JUCE's idea of the
    // window's focus.
    // The report may be old by the time it is answered (a busy machine): the focus may
    // have moved on since, to a dialog that has appeared, which keeps it.
    if (askAboutWindowOf (editor, [] (::Display* display, ::Window window)
    {
        return isPointerOver (display, window) && (isFocusFree (display, false) || isFocusInTopLevelOf (display, window));
    }))
        takeFocus (0);
#endif
}

void EditorFocusKeeper::readModifierKeys()
{
#if JUCE_LINUX || JUCE_BSD
    if (auto* display = juceDisplay())
    {
        const XErrorGuard ignoreOwnErrors;
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        readModifierKeysFromKeyboard (display);
    }
#endif
}
} // namespace tesk
