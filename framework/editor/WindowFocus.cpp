// JUCE's X11 declarations (its window system and the libX11 functions it loads) are
// needed here; they must be asked for before the first JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "framework/editor/WindowFocus.h"
#include "framework/editor/JuceDisplay.h"
#include "framework/editor/XErrorGuard.h"

#include <atomic>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
 #include <unistd.h>
#endif

namespace tesk
{
namespace
{
#if JUCE_LINUX || JUCE_BSD
using juce::X11Symbols;

/** The X window of component's window; 0 when it is not on the screen. */
::Window windowOf (juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer != nullptr ? (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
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

/** The window a window manager names as its own (_NET_SUPPORTING_WM_CHECK of the root
    window); it takes the input focus when the manager gives it to no client. 0 when
    there is none. */
::Window windowManagerWindow (::Display* display, ::Window root)
{
    const auto atom = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_SUPPORTING_WM_CHECK");
    if (atom == None)
        return 0;

    const juce::XWindowSystemUtilities::GetXProperty property (display, root, atom, 0, 1, false, XA_WINDOW);
    if (! property.success || property.data == nullptr || property.numItems < 1 || property.actualFormat != 32)
        return 0;

    ::Window window = 0;
    std::memcpy (&window, property.data, sizeof (window));
    return window;
}

/** The window that holds the input focus: a window, None or PointerRoot. */
::Window inputFocus (::Display* display)
{
    ::Window focus = 0;
    int revertTo = 0;
    X11Symbols::getInstance()->xGetInputFocus (display, &focus, &revertTo);
    return focus;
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

/** Moves the input focus to window, unless the server has seen a focus change later
    than time (0: the server's time now). */
void setInputFocus (::Display* display, ::Window window, juce::uint32 time)
{
    const XErrorGuard ignoreOwnErrors;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    X11Symbols::getInstance()->xSetInputFocus (display, window, RevertToParent, (::Time) time);
    X11Symbols::getInstance()->xFlush (display);
}

//==============================================================================
/** Records the server time of every button press and release read from JUCE's
    connection, which JUCE's own event times cannot give back: a converter of Xlib's for
    each of the two events goes in front of the one in place (Xlib's own, or another's),
    which still does the work. Removed again when JUCE shuts down, before its connection
    closes. */
class ButtonTimes : public juce::DeletedAtShutdown
{
public:
    using WireToEvent = Bool (*) (::Display*, XEvent*, void*);

    ButtonTimes()
    {
        display = juceDisplay();
        library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        if (display == nullptr || library == nullptr)
            return;

        setWireToEvent = reinterpret_cast<SetWireToEvent> (dlsym (library, "XESetWireToEvent"));
        if (setWireToEvent == nullptr)
            return;

        const juce::XWindowSystemUtilities::ScopedXLock lock;
        previousForPress.store (setWireToEvent (display, ButtonPress, recordPress));
        previousForRelease.store (setWireToEvent (display, ButtonRelease, recordRelease));
    }

    ~ButtonTimes() override
    {
        if (setWireToEvent != nullptr && display == juceDisplay())
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            restore (ButtonPress, recordPress, previousForPress);
            restore (ButtonRelease, recordRelease, previousForRelease);
        }

        if (library != nullptr)
            dlclose (library);
        clearSingletonInstance();
    }

    /** The server time of the latest press or release read; 0 before the first. */
    static juce::uint32 latest() { return latestTime.load(); }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ButtonTimes)

private:
    using SetWireToEvent = WireToEvent (*) (::Display*, int, WireToEvent);

    /** The converters ours replaced, which do the work. */
    static std::atomic<WireToEvent> previousForPress, previousForRelease;
    static std::atomic<juce::uint32> latestTime;

    /** Called by Xlib with the display locked, for each event of the type it reads. */
    template <std::atomic<WireToEvent>& previous>
    static Bool record (::Display* d, XEvent* event, void* wire)
    {
        const auto convert = previous.load();
        if (convert == nullptr)
            return False;

        const auto converted = convert (d, event, wire);
        if (converted && (event->type == ButtonPress || event->type == ButtonRelease))
            latestTime.store ((juce::uint32) event->xbutton.time);
        return converted;
    }

    static constexpr auto recordPress = record<previousForPress>;
    static constexpr auto recordRelease = record<previousForRelease>;

    /** Puts the converter ours replaced back when ours is still in place; a later one
        stays, and ours passes events on to the one it replaced. */
    void restore (int type, WireToEvent ours, std::atomic<WireToEvent>& previous)
    {
        const auto next = previous.load();
        if (next == nullptr)
            return;

        const auto current = setWireToEvent (display, type, next);
        if (current != ours)
            setWireToEvent (display, type, current);
        else
            previous.store (nullptr);
    }

    ::Display* display = nullptr;
    void* library = nullptr;
    SetWireToEvent setWireToEvent = nullptr;
};

std::atomic<ButtonTimes::WireToEvent> ButtonTimes::previousForPress { nullptr };
std::atomic<ButtonTimes::WireToEvent> ButtonTimes::previousForRelease { nullptr };
std::atomic<juce::uint32> ButtonTimes::latestTime { 0 };

JUCE_IMPLEMENT_SINGLETON (ButtonTimes)

/** The child of the root window that the pointer is over (0 for none), and where the
    pointer is on the root window. */
::Window topLevelUnderPointer (::Display* display, ::Window root, int& rootX, int& rootY)
{
    ::Window rootReturn = 0, topLevel = 0;
    int windowX = 0, windowY = 0;
    unsigned int buttons = 0;
    if (X11Symbols::getInstance()->xQueryPointer (display, root, &rootReturn, &topLevel, &rootX, &rootY,
                                                  &windowX, &windowY, &buttons) == False)
        return 0;
    return topLevel;
}

/** Whether topLevel (a child of the root window) holds a window of this copy of JUCE. */
bool isPluginWindow (::Display* display, ::Window topLevel, ::Window root)
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            if (topLevelOf (display, (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(), root) == topLevel)
                return true;
    return false;
}

/** Whether window belongs to this process: the nearest of it and the windows above it
    that names its process (_NET_WM_PID, set by toolkits on their top-level windows)
    names this one. A window of the host's own (its main window, another plug-in's
    window) does; another application's, or one that names no process, does not. */
bool isOfThisProcess (::Display* display, ::Window window, ::Window root)
{
    const auto atom = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_WM_PID");
    if (atom == None)
        return false;

    for (int depth = 0; depth < 64 && window != 0 && window != root; ++depth, window = parentOf (display, window))
    {
        const juce::XWindowSystemUtilities::GetXProperty property (display, window, atom, 0, 1, false, XA_CARDINAL);
        if (property.success && property.numItems == 1 && property.actualFormat == 32)
        {
            long pid = 0;
            std::memcpy (&pid, property.data, sizeof (pid));
            return pid == (long) getpid();
        }
    }
    return false;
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

bool isFocusFreeFor (juce::Component& component, HostWindows hostWindows)
{
#if JUCE_LINUX || JUCE_BSD
    return askAboutWindowOf (component, [hostWindows] (::Display* display, ::Window window)
    {
        auto* x = X11Symbols::getInstance();
        const auto root = x->xRootWindow (display, x->xDefaultScreen (display));

        const auto focus = inputFocus (display);
        if (focus == None || focus == PointerRoot || focus == root)
            return true;

        const auto focusTop = topLevelOf (display, focus, root);
        if (focusTop == 0)
            return true; // the focus window went away meanwhile: the focus falls back

        if (focusTop == topLevelOf (display, window, root))
            return true;

        const auto manager = windowManagerWindow (display, root);
        if (manager != 0 && focusTop == manager)
            return true;

        // The host's other windows (the focus stays with the host whose editor this
        // is), but not the plug-in's own (a file chooser, a dialog).
        if (hostWindows == HostWindows::keepFocus || ! isOfThisProcess (display, focus, root)
            || isPluginWindow (display, focusTop, root))
            return false;

        int pointerX = 0, pointerY = 0;
        return hostWindows == HostWindows::free || topLevelUnderPointer (display, root, pointerX, pointerY) != focusTop;
    });
#else
    juce::ignoreUnused (component, hostWindows);
    return false;
#endif
}

void pass (juce::Component& from, juce::Component& to)
{
    auto* peer = to.getPeer();
    if (peer == nullptr || ! to.isShowing() || ! from.isOnDesktop() || ! isInWindowOf (from))
        return;

    withXErrorsIgnored ([peer] { peer->grabFocus(); });
}

bool takeFreeFocus (juce::Component& component, juce::uint32 serverTime, HostWindows hostWindows)
{
    auto* peer = component.getPeer();
    if (peer == nullptr || ! component.isShowing())
        return false;

    if (isInWindowOf (component))
        return true;

    if (! isFocusFreeFor (component, hostWindows))
        return false;

#if JUCE_LINUX || JUCE_BSD
    if (auto* display = juceDisplay())
        setInputFocus (display, windowOf (component), serverTime);
#else
    juce::ignoreUnused (serverTime);
    withXErrorsIgnored ([peer] { peer->grabFocus(); });
#endif
    return isInWindowOf (component);
}

bool isViewable (juce::Component& component)
{
#if JUCE_LINUX || JUCE_BSD
    return askAboutWindowOf (component, [] (::Display* display, ::Window window)
    {
        XWindowAttributes attributes {};
        return X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) != 0
               && attributes.map_state == IsViewable;
    });
#else
    return component.isShowing();
#endif
}

bool isPointerOver (juce::Component& component)
{
#if JUCE_LINUX || JUCE_BSD
    return askAboutWindowOf (component, [] (::Display* display, ::Window window)
    {
        auto* x = X11Symbols::getInstance();
        const auto root = x->xRootWindow (display, x->xDefaultScreen (display));

        int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
        const auto topUnderPointer = topLevelUnderPointer (display, root, rootX, rootY);
        if (topUnderPointer == 0 || topUnderPointer != topLevelOf (display, window, root))
            return false;

        ::Window child = 0;
        XWindowAttributes attributes {};
        if (x->xTranslateCoordinates (display, root, window, rootX, rootY, &windowX, &windowY, &child) == False
            || x->xGetWindowAttributes (display, window, &attributes) == 0)
            return false;

        return windowX >= 0 && windowY >= 0 && windowX < attributes.width && windowY < attributes.height;
    });
#else
    return component.isMouseOver (true);
#endif
}

void recordButtonTimes()
{
#if JUCE_LINUX || JUCE_BSD
    if (juceDisplay() != nullptr)
        ButtonTimes::getInstance();
#endif
}

juce::uint32 latestButtonTime()
{
#if JUCE_LINUX || JUCE_BSD
    return ButtonTimes::latest();
#else
    return 0;
#endif
}

Place FocusWatch::whereNow (juce::Component& component)
{
#if JUCE_LINUX || JUCE_BSD
    auto* display = juceDisplay();
    const auto window = windowOf (component);
    if (display == nullptr || window == 0)
        return Place::outside;

    const XErrorGuard ignoreOwnErrors;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto focus = inputFocus (display);

    // The focus usually stays on one window for a long time: then the answer does too.
    if (focus == lastFocus && window == lastWindow)
        return lastPlace;

    lastFocus = focus;
    lastWindow = window;

    auto* x = X11Symbols::getInstance();
    const auto root = x->xRootWindow (display, x->xDefaultScreen (display));
    if (focus == None || focus == PointerRoot || focus == root)
        lastPlace = Place::outside;
    else if (isSameOrInside (display, focus, window))
        lastPlace = Place::inWindow;
    else
    {
        const auto focusTop = topLevelOf (display, focus, root);
        lastPlace = focusTop != 0 && focusTop == topLevelOf (display, window, root) ? Place::elsewhereInTopLevel
                                                                                     : Place::outside;
    }
    return lastPlace;
#else
    auto* peer = component.getPeer();
    return peer != nullptr && peer->isFocused() ? Place::inWindow : Place::outside;
#endif
}

void FocusWatch::forget()
{
    lastFocus = lastWindow = 0;
    lastPlace = Place::outside;
}
} // namespace windowfocus

//==============================================================================
namespace
{
constexpr int tickMs = 20;
constexpr int watchMs = 100;          // between looks at the window and the focus
constexpr int returnTicks = 50;       // about a second after a menu or a dialog
constexpr int afterPressTicks = 15;   // about 300 ms after a release
constexpr int settledTicks = 10;      // held this long: the window manager has had its say
} // namespace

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
        // falls back to the root window.
        menuWindow.removeComponentListener (this);
        if (auto* e = editor.getComponent())
            windowfocus::pass (menuWindow, *e);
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
    windowfocus::recordButtonTimes();
    startTimer (watchMs);
}

EditorFocusKeeper::~EditorFocusKeeper()
{
    allKeepers().removeFirstMatchingValue (this);
    stopTimer();
    editor.removeMouseListener (this);
}

void EditorFocusKeeper::returnFocusAfterOwnWindow()
{
    startReturning (returnTicks, 0, windowfocus::HostWindows::freeUnlessUnderPointer);
    returnTick();
}

void EditorFocusKeeper::startReturning (int ticks, juce::uint32 serverTime, windowfocus::HostWindows fromHostWindows)
{
    ticksLeft = std::max (ticksLeft, ticks);
    ticksHeld = 0;
    requestTime = serverTime;
    hostWindows = fromHostWindows;
    if (getTimerInterval() != tickMs)
        startTimer (tickMs);
}

void EditorFocusKeeper::mouseDown (const juce::MouseEvent&)
{
    lastPressedEditor = &editor;
    afterPress();
}

void EditorFocusKeeper::mouseUp (const juce::MouseEvent&)
{
    afterPress();

    // A host that hands its window the input focus in answer to the window manager's
    // click (WM_TAKE_FOCUS) may do so only after this release. Asked with the release's
    // time (see returnTick).
    startReturning (afterPressTicks, windowfocus::latestButtonTime(), windowfocus::HostWindows::keepFocus);
}

void EditorFocusKeeper::mouseDoubleClick (const juce::MouseEvent&)
{
    afterPress();
}

void EditorFocusKeeper::afterPress()
{
    if (! editor.isShowing())
        return;

    // The press already moved the input focus here (JUCE does on every press); the
    // host's window may have taken it since, in its own answer to the press.
    windowfocus::takeFreeFocus (editor);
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

void EditorFocusKeeper::timerCallback()
{
    watchWindow();

    if (ticksLeft > 0)
        returnTick();

    const int interval = ticksLeft > 0 ? tickMs : watchMs;
    if (getTimerInterval() != interval)
        startTimer (interval);
}

void EditorFocusKeeper::watchWindow()
{
    auto* peer = editor.isShowing() ? editor.getPeer() : nullptr;
    auto* window = peer != nullptr ? peer->getNativeHandle() : nullptr;
    const bool viewable = peer != nullptr && windowfocus::isViewable (editor);
    if (window != watchedWindow || viewable != wasViewable)
    {
        // A new window, or the window seen again: the editor opened, or the host opened
        // it again (some hosts hide and show their window around the same editor).
        watchedWindow = window;
        wasViewable = viewable;
        focusWatch.forget();
        lastPlace = windowfocus::Place::outside;
        if (viewable)
            startReturning (returnTicks, 0, windowfocus::HostWindows::free);
        return;
    }

    if (! viewable)
        return;

    // The focus came back to the editor's top-level window from another window (the
    // window manager activated it, the user came back from another application); or it
    // went from the editor to its top-level window with the pointer over the editor,
    // where no press reached the editor: the window manager took a press on it (Alt+
    // click moves a window) and focused the top-level window. A click into a field of
    // the host's beside the editor leaves the pointer there, and the focus with it.
    const auto place = focusWatch.whereNow (editor);
    using windowfocus::Place;
    if ((lastPlace == Place::outside && place != Place::outside)
        || (lastPlace == Place::inWindow && place == Place::elsewhereInTopLevel && windowfocus::isPointerOver (editor)))
        startReturning (returnTicks, 0, windowfocus::HostWindows::free);
    lastPlace = place;
}

void EditorFocusKeeper::returnTick()
{
    if (ticksLeft <= 0 || ! editor.isShowing())
    {
        ticksLeft = 0;
        return;
    }

    --ticksLeft;

    if (windowfocus::isInWindowOf (editor))
    {
        hostWindows = windowfocus::HostWindows::keepFocus; // from now on they keep a focus they take
        auto* peer = editor.getPeer();
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        const bool keysGoSomewhere = focused != nullptr && peer != nullptr && peer->getComponent().isParentOf (focused);
        if (! keysGoSomewhere && editor.getWantsKeyboardFocus() && ! editor.isCurrentlyBlockedByAnotherModalComponent())
            withXErrorsIgnored ([this] { editor.grabKeyboardFocus(); });

        if (++ticksHeld >= settledTicks)
            ticksLeft = 0;
        return;
    }

    // Another window holding the focus keeps it; a closing dialog or the window
    // manager may still pass it on (to nobody) meanwhile. After a release, with the
    // pointer still over the editor no click went elsewhere, and what moved the focus
    // (a host's own answer to the press, which may come late) is nobody's choice: then
    // the request does not lose to it. Once the pointer has left, a focus change after
    // the release (a click into a field of the host's) wins.
    ticksHeld = 0;
    const auto time = requestTime != 0 && windowfocus::isPointerOver (editor) ? 0u : requestTime;
    windowfocus::takeFreeFocus (editor, time, hostWindows);
}
} // namespace tesk
