// JUCE's X11 declarations (its window system and the libX11 functions it loads) are
// needed here; they must be asked for before the first JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "framework/editor/WindowFocus.h"

namespace tesk
{
namespace
{
#if JUCE_LINUX || JUCE_BSD
using juce::X11Symbols;

/** JUCE's connection to the X server; null before JUCE opened one. */
::Display* juceDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

/** The X window of component's window; 0 when it is not on the screen. */
::Window windowOf (juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer != nullptr ? (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
}

/** Ignores X errors while it is alive. The focus questions name windows of other
    clients, which may go at any moment (JUCE's own focus calls ask about them too), and
    a host may run with Xlib's default handler, which ends the process on the first
    error. The handler is the process's: it is swapped only around a few requests on the
    message thread, and restored once their errors have arrived. */
class IgnoreXErrors
{
public:
    IgnoreXErrors() : display (juceDisplay())
    {
        if (display != nullptr)
            previous = X11Symbols::getInstance()->xSetErrorHandler (ignore);
    }

    ~IgnoreXErrors()
    {
        if (display == nullptr)
            return;
        X11Symbols::getInstance()->xSync (display, False);
        X11Symbols::getInstance()->xSetErrorHandler (previous);
    }

    IgnoreXErrors (const IgnoreXErrors&) = delete;
    IgnoreXErrors& operator= (const IgnoreXErrors&) = delete;

private:
    static int ignore (::Display*, XErrorEvent*) { return 0; }

    ::Display* display;
    XErrorHandler previous = nullptr;
};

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

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const IgnoreXErrors ignoreErrors;
    return question (display, window);
}
#endif

/** Runs call (JUCE's own focus requests, which ask about the focused window) with X
    errors ignored. */
template <typename Call>
void withXErrorsIgnored (Call&& call)
{
#if JUCE_LINUX || JUCE_BSD
    const IgnoreXErrors ignoreErrors;
#endif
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

bool isFocusFreeFor (juce::Component& component)
{
#if JUCE_LINUX || JUCE_BSD
    return askAboutWindowOf (component, [] (::Display* display, ::Window window)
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
        return manager != 0 && focusTop == manager;
    });
#else
    juce::ignoreUnused (component);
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

bool takeFreeFocus (juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr || ! component.isShowing())
        return false;

    if (isInWindowOf (component))
        return true;

    if (! isFocusFreeFor (component))
        return false;

    withXErrorsIgnored ([peer] { peer->grabFocus(); });
    return isInWindowOf (component);
}
} // namespace windowfocus

//==============================================================================
namespace
{
constexpr int tickMs = 20;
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
}

EditorFocusKeeper::~EditorFocusKeeper()
{
    allKeepers().removeFirstMatchingValue (this);
    stopTimer();
    editor.removeMouseListener (this);
}

void EditorFocusKeeper::returnFocusAfterOwnWindow()
{
    ticksLeft = std::max (ticksLeft, returnTicks);
    ticksHeld = 0;
    timerCallback();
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
    // click (WM_TAKE_FOCUS) may do so only after this release.
    ticksLeft = std::max (ticksLeft, afterPressTicks);
    ticksHeld = 0;
    startTimer (tickMs);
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
    // host's window may have taken it since.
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
    if (ticksLeft <= 0 || ! editor.isShowing())
    {
        ticksLeft = 0;
        stopTimer();
        return;
    }

    --ticksLeft;
    if (! isTimerRunning())
        startTimer (tickMs);

    if (windowfocus::isInWindowOf (editor))
    {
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
    // manager may still pass it on (to nobody) meanwhile.
    ticksHeld = 0;
    windowfocus::takeFreeFocus (editor);
}
} // namespace tesk
