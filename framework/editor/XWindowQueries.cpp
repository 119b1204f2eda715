// JUCE's X11 declarations (its window system and the libX11 functions it loads) are
// needed here; they must be asked for before the first JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "framework/editor/XWindowQueries.h"
#include "framework/editor/JuceDisplay.h"

#if JUCE_LINUX || JUCE_BSD
 #include <X11/extensions/XInput.h>
 #include <X11/extensions/sync.h>
 #include <dlfcn.h>
 #include <unistd.h>

 #include <algorithm>
 #include <cstring>
 #include <limits>
 #include <optional>
 #include <vector>

namespace tesk::xwindows
{
using juce::X11Symbols;

/** X's KeyPress event type (JUCE's headers take the name for JUCE's own class). */
static constexpr int keyPressEvent = 2;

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

bool isSameOrInside (::Display* display, ::Window window, ::Window ancestor)
{
    for (int depth = 0; depth < 64 && window != 0; ++depth, window = parentOf (display, window))
        if (window == ancestor)
            return true;
    return false;
}

std::vector<unsigned long> windowAndAncestors (::Display* display, ::Window window)
{
    const auto root = rootOf (display);
    std::vector<unsigned long> windows;
    for (int depth = 0; depth < 64 && window != 0 && window != root; ++depth)
    {
        windows.push_back (window);
        const auto parent = parentOf (display, window);
        if (parent == 0)
            return {}; // gone
        window = parent;
    }
    return windows;
}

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

::Window inputFocus (::Display* display)
{
    ::Window focus = 0;
    int revertTo = 0;
    X11Symbols::getInstance()->xGetInputFocus (display, &focus, &revertTo);
    return focus;
}

/** A window property of one 32-bit item of type (a window id or a number); nothing when
    the window has no such property. */
static std::optional<unsigned long> property32 (::Display* display, ::Window window, const char* name, Atom type)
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

static ::Window windowProperty (::Display* display, ::Window window, const char* name)
{
    return (::Window) property32 (display, window, name, XA_WINDOW).value_or (0);
}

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

bool isOwnWindow (::Display* display, ::Window window)
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            if (isSameOrInside (display, window, (::Window) (juce::pointer_sized_uint) peer->getNativeHandle()))
                return true;
    return false;
}

/** Whether a window manager manages window (it has set WM_STATE on it). */
static bool isManagedWindow (::Display* display, ::Window window)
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
static bool isWindowManagersOwn (::Display* display, ::Window topLevel)
{
    // A frame that has gone meanwhile (its window closed) has left the focus to fall
    // back: nobody's as well.
    XWindowAttributes attributes {};
    if (X11Symbols::getInstance()->xGetWindowAttributes (display, topLevel, &attributes) == 0)
        return true;
    return ! attributes.override_redirect && ! isManagedWindow (display, topLevel);
}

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
static ::Window clientTopLevelOf (::Display* display, ::Window window, ::Window root)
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

bool fillsClientTopLevel (::Display* display, ::Window window)
{
    auto* x = X11Symbols::getInstance();
    const auto client = clientTopLevelOf (display, window, rootOf (display));
    if (client == 0)
        return false;

    XWindowAttributes own {}, top {};
    int windowX = 0, windowY = 0;
    ::Window child = 0;
    if (x->xGetWindowAttributes (display, window, &own) == 0 || x->xGetWindowAttributes (display, client, &top) == 0
        || x->xTranslateCoordinates (display, window, client, 0, 0, &windowX, &windowY, &child) == False)
        return false;

    return windowX <= 0 && windowY <= 0 && windowX + own.width >= top.width && windowY + own.height >= top.height;
}

namespace
{
/** The X server's clock and its record of input: the SYNC extension's system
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

    /** What the server tells of its clock and of the user's input devices: the
        milliseconds since the latest event of any keyboard and of any pointer, and the
        server's time now; each nothing when the server cannot tell. */
    struct Reading
    {
        std::optional<juce::uint32> keyboardIdle, pointerIdle, now;
    };

    Reading read (::Display* display)
    {
        Reading reading;
        if (! isReady() || ! initialise (display))
            return reading;

        std::vector<XID> keyboards, pointers;
        int numDevices = 0;
        if (auto* devices = listDevices (display, &numDevices))
        {
            for (int i = 0; i < numDevices; ++i)
            {
                if (devices[i].use == IsXKeyboard || devices[i].use == IsXExtensionKeyboard)
                    keyboards.push_back (devices[i].id);
                else if (devices[i].use == IsXPointer || devices[i].use == IsXExtensionPointer)
                    pointers.push_back (devices[i].id);
            }
            freeDevices (devices);
        }

        // The idle times are read before the server's time, so that a key's time
        // computed from them is never earlier than it was.
        const auto lowest = [] (std::optional<juce::uint32>& lowestSoFar, juce::uint32 value)
        {
            lowestSoFar = juce::jmin (lowestSoFar.value_or (value), value);
        };
        XSyncCounter serverTime = None;
        int numCounters = 0;
        if (auto* counters = listCounters (display, &numCounters))
        {
            for (int i = 0; i < numCounters; ++i)
            {
                const juce::String name (counters[i].name);
                if (name == "SERVERTIME")
                {
                    serverTime = counters[i].counter;
                    continue;
                }
                if (! name.startsWith ("DEVICEIDLETIME "))
                    continue;

                const auto device = (XID) name.fromFirstOccurrenceOf (" ", false, false).getLargeIntValue();
                const bool keyboard = std::find (keyboards.begin(), keyboards.end(), device) != keyboards.end();
                const bool pointer = std::find (pointers.begin(), pointers.end(), device) != pointers.end();
                if (keyboard || pointer)
                    if (const auto idle = readCounter (display, counters[i].counter, false))
                        lowest (keyboard ? reading.keyboardIdle : reading.pointerIdle, *idle);
            }
            freeCounters (counters);
        }

        if (serverTime != None)
            reading.now = readCounter (display, serverTime, true);
        return reading;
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

    /** A counter of milliseconds: a clock (SERVERTIME) as X event times give it, its low
        32 bits, which wrap around after 49.7 days; or a duration (an idle time), which
        saturates. */
    std::optional<juce::uint32> readCounter (::Display* display, XSyncCounter counter, bool clock) const
    {
        XSyncValue value {};
        if (! queryCounter (display, counter, &value))
            return {};
        return value.hi != 0 && ! clock ? std::numeric_limits<juce::uint32>::max() : (juce::uint32) value.lo;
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
} // namespace

bool isRecentPointerAction (::Display* display, juce::uint32 t, juce::uint32 maxAgeMs)
{
    const auto reading = ServerInputClock::get().read (display);
    if (! reading.now || ! reading.keyboardIdle)
        return false;

    const auto age = *reading.now - t; // server times wrap around after 49 days
    return age <= maxAgeMs && *reading.keyboardIdle > age;
}

bool isLatestInputAKeyBefore (::Display* display, juce::uint32 ms)
{
    const auto reading = ServerInputClock::get().read (display);
    return reading.keyboardIdle && reading.pointerIdle && *reading.keyboardIdle < *reading.pointerIdle
           && *reading.keyboardIdle >= ms;
}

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
static bool modifierStateAtQueueHead (::Display* display, unsigned int& mask)
{
    auto* x = X11Symbols::getInstance();
    const auto root = rootOf (display);
    ::Window rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    if (x->xQueryPointer (display, root, &rootReturn, &child, &rootX, &rootY, &windowX, &windowY, &mask) == False)
        return false;

    using CheckIfEvent = Bool (*) (::Display*, XEvent*, Bool (*) (::Display*, XEvent*, XPointer), XPointer);
    const auto checkIfEvent = reinterpret_cast<CheckIfEvent> (juceXlibFunction ("XCheckIfEvent"));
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
} // namespace tesk::xwindows
#endif
