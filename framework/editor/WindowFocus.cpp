// JUCE's X11 declarations (its window system and the libX11 functions it loads) are
// needed here; they must be asked for before the first JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "framework/editor/WindowFocus.h"
#include "framework/editor/JuceDisplay.h"
#include "framework/editor/XErrorGuard.h"
#include "framework/editor/XWindowQueries.h"
#include "framework/editor/XlibConverterChain.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace tesk
{
namespace
{
#if JUCE_LINUX || JUCE_BSD
using juce::X11Symbols;
using namespace xwindows;

/** X's KeyPress event type (JUCE's headers take the name for JUCE's own class). */
constexpr int keyPressEvent = 2;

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
        const auto set = setWireToEvent();
        if (display == nullptr || set == nullptr)
            return;

        const juce::XWindowSystemUtilities::ScopedXLock lock;
        for (auto type : watchedTypes)
            converters.install (set, display, type, convert);
        installed = true;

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
        if (const auto set = setWireToEvent(); installed && set != nullptr && display == juceDisplay())
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            for (auto type : watchedTypes)
                converters.remove (set, display, type, convert);
        }
        clearSingletonInstance();
    }

    /** The server time of the latest button press or release or key press read. */
    static juce::uint32 latestInputTime() { return inputTime.load(); }

    /** Milliseconds of a clock of this process's, for how long ago an event was read. */
    static juce::uint32 nowMs()
    {
        using namespace std::chrono;
        return (juce::uint32) duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (EventWatch)

private:
    /** Xlib's XESetWireToEvent, from the library JUCE loaded. */
    static XlibConverterChain<WireToEvent, LASTEvent>::Setter setWireToEvent()
    {
        return reinterpret_cast<XlibConverterChain<WireToEvent, LASTEvent>::Setter> (juceXlibFunction ("XESetWireToEvent"));
    }

    static constexpr int watchedTypes[] { ButtonPress, ButtonRelease, keyPressEvent, FocusIn, FocusOut, MapNotify,
                                          UnmapNotify, ReparentNotify };
    static constexpr size_t maxQueued = 256;

    /** Called by Xlib with the connection locked, for each event of a watched type. */
    static Bool convert (::Display* d, XEvent* event, void* wire)
    {
        const auto type = (int) (static_cast<const unsigned char*> (wire)[0] & 0x7f);
        const auto next = converters.next (type);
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

        // A map, an unmap or a move to another parent is reported to the window itself and
        // to its parent (the root window, for a top-level): the window itself counts.
        const bool focusReport = event.type == FocusIn || event.type == FocusOut;
        const auto window = event.type == MapNotify     ? event.xmap.window
                          : event.type == UnmapNotify   ? event.xunmap.window
                          : event.type == ReparentNotify ? event.xreparent.window
                                                         : event.xany.window;
        if (auto* watch = getInstanceWithoutCreating())
            watch->add ({ event.type, focusReport ? event.xfocus.mode : 0, focusReport ? event.xfocus.detail : 0,
                          (unsigned long) window, (unsigned long) event.xany.serial, nowMs() });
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

    /** Ours in front of the converters in place, which do the work. */
    static XlibConverterChain<WireToEvent, LASTEvent> converters;
    static std::atomic<juce::uint32> inputTime;

    ::Display* display = nullptr;
    bool installed = false;
    juce::SpinLock queueLock;
    std::vector<WindowEvent> queue;
};

XlibConverterChain<EditorFocusKeeper::EventWatch::WireToEvent, LASTEvent> EditorFocusKeeper::EventWatch::converters;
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
    onScreenAtLastLook = false;
    watchTopLevel();
}

void EditorFocusKeeper::componentVisibilityChanged (juce::Component&)
{
    onScreenAtLastLook = false;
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

    // The input focus is in the window already, and the report that gives the window's
    // component the keyboard focus has not been answered yet: the editor takes it.
    if (windowfocus::isInWindowOf (editor))
    {
#if JUCE_LINUX || JUCE_BSD
        takeFocus (EventWatch::latestInputTime());
#else
        takeFocus (0);
#endif
        focused = juce::Component::getCurrentlyFocusedComponent();
        return focused != nullptr && (focused == &editor || editor.isParentOf (focused)) && peer->handleKeyPress (key);
    }

    // The server sends the key here only because the pointer is over the window while
    // the input focus is on a window the editor's lies in: the key acts in the editor,
    // and the focus stays where it is (the next key, with the pointer elsewhere, goes
    // there).
    return passKeyToEditor (key);
}

bool EditorFocusKeeper::passKeyToEditor (const juce::KeyPress& key)
{
    // As JUCE hands a key to a component and up through its parents, from the editor to
    // the window's top component (which is handling it already). The editor's own key
    // listeners only count key steps (they use no key), and a key that goes down with no
    // component of the editor focused starts none.
    auto* top = editor.getTopLevelComponent();
    if (editor.isCurrentlyBlockedByAnotherModalComponent())
        return false;

    for (juce::Component::SafePointer<juce::Component> c (&editor); c != nullptr && c.getComponent() != top;
         c = c->getParentComponent())
        if (c->keyPressed (key))
            return true;
    return false;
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
    const auto newlyWatched = [&]
    {
        const XErrorGuard ignoreOwnErrors;
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto top = topLevelOf (display, window, rootOf (display));
        if (top == 0 || top == watchedTopLevel)
            return false;

        auto* x = X11Symbols::getInstance();
        XWindowAttributes attributes {};
        if (x->xGetWindowAttributes (display, top, &attributes) == 0)
            return false;
        if ((attributes.your_event_mask & FocusChangeMask) == 0)
            x->xSelectInput (display, top, attributes.your_event_mask | FocusChangeMask);
        watchedTopLevel = top;
        return true;
    }();

    // The top-level may have got the focus before its reports were asked for (the host
    // moved the editor's window into another top-level): the report that may have been
    // missed is answered now. (A window manager activating a top-level as it maps it is
    // answered with the map.)
    if (newlyWatched && onScreenAtLastLook)
        answerTopLevelRegained (false, 0);
#endif
}

void EditorFocusKeeper::handle (const WindowEvent& event)
{
#if JUCE_LINUX || JUCE_BSD
    if (event.type == UnmapNotify || event.type == ReparentNotify)
    {
        // The editor may have gone off the screen, or into other windows.
        if (std::find (windowsAtLastLook.begin(), windowsAtLastLook.end(), event.window) != windowsAtLastLook.end())
            onScreenAtLastLook = false;
        return;
    }

    // A window on the screen at the last look, with none of the windows it lay in gone
    // off the screen or moved since, is on the screen still: no other window's map can
    // concern it (windows of other programs come and go all the time). Nothing here
    // asks the server (as isShowing() does).
    if (event.type == MapNotify && onScreenAtLastLook)
        return;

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

    noteWhereTheFocusWas (event, window);

    const bool ofTopLevel = event.window == watchedTopLevel && event.window != window;
    if (event.type == FocusIn && event.window == window && (event.mode == NotifyNormal || event.mode == NotifyUngrab)
        && event.detail != NotifyPointer)
        readModifierKeys();
    else if (event.type == FocusOut && event.window == window && event.mode == NotifyNormal && event.detail == NotifyAncestor)
        answerFocusToEnclosingWindow();
    else if (event.type == FocusOut && event.window == window && event.mode == NotifyNormal && event.detail != NotifyInferior)
        answerWindowFocusLost();
    else if (event.type == FocusOut && event.mode == NotifyNormal && event.detail != NotifyInferior
             && lastPressedEditor == &editor && isDialogOrMenuWindow (event.window))
        takeFreeFocus (false);
    else if (event.type == FocusIn && ofTopLevel && movesFocus (event) && event.detail != NotifyInferior)
        answerTopLevelRegained (std::exchange (hadFocusWhenTopLevelLeft, false), EventWatch::nowMs() - event.readAtMs);
#else
    juce::ignoreUnused (event);
#endif
}

bool EditorFocusKeeper::movesFocus (const WindowEvent& event)
{
#if JUCE_LINUX || JUCE_BSD
    // A keyboard grab's start and end (a window manager's key binding, a menu) leave the
    // input focus where it is; reports of the focus on PointerRoot or None name no window.
    return (event.mode == NotifyNormal || event.mode == NotifyWhileGrabbed) && event.detail != NotifyPointer
           && event.detail != NotifyPointerRoot && event.detail != NotifyDetailNone;
#else
    juce::ignoreUnused (event);
    return false;
#endif
}

void EditorFocusKeeper::noteWhereTheFocusWas (const WindowEvent& event, unsigned long window)
{
#if JUCE_LINUX || JUCE_BSD
    if ((event.type != FocusIn && event.type != FocusOut) || ! movesFocus (event))
        return;

    if (event.window == window)
    {
        if (event.type == FocusIn)
        {
            windowHasFocus = true;
            windowLossSerial.reset();
        }
        else if (event.detail != NotifyInferior)
        {
            if (windowHasFocus)
                windowLossSerial = event.serial;
            windowHasFocus = false;
        }
    }
    else if (event.window == watchedTopLevel && event.type == FocusOut && event.detail != NotifyInferior)
    {
        // The focus has left the top-level. When it left from the window, the window's
        // own report of the loss came just before, generated with this one: the server
        // gave both the serial of the same request of JUCE's connection, the latest it
        // had handled. A loss to another window inside the top-level (a field of the
        // host's beside the editor) came earlier, and the keeper's answer to it has made
        // a request since.
        hadFocusWhenTopLevelLeft = windowHasFocus || windowLossSerial == event.serial;
        windowLossSerial.reset();
    }
#else
    juce::ignoreUnused (event, window);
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
    const bool appeared = askAboutWindowOf (editor, [this, mapped] (::Display* display, ::Window window)
    {
        windowsAtLastLook = windowAndAncestors (display, window);
        onScreenAtLastLook = isViewable (display, window);
        return onScreenAtLastLook
               && std::find (windowsAtLastLook.begin(), windowsAtLastLook.end(), mapped) != windowsAtLastLook.end();
    });
    if (! appeared)
        return;

    // The top-level's focus reports are asked for before the focus is looked at: a
    // window manager may activate the top-level as it maps it.
    watchTopLevel();

    // The focus is nobody's, or a window manager gave it to the top-level as it mapped it
    // and the top-level holds the editor alone: the request goes with the server's time
    // now. It is in another window of the host's, whose user pressed a pointer button
    // there lately and has not typed since: the request goes with that press's time, so
    // that any focus change after the press (a window manager's, the user's) wins.
    std::optional<juce::uint32> time;
    askAboutWindowOf (editor, [&time] (::Display* display, ::Window window)
    {
        if (isFocusFree (display, false) || (isFocusInTopLevelOf (display, window) && fillsClientTopLevel (display, window)))
            time = 0;
        else if (const auto pressTime = hostUserTime (display, window);
                 pressTime != 0 && isRecentPointerAction (display, pressTime, (juce::uint32) maxPressAgeMs))
            time = pressTime;
        return true;
    });
    if (time)
        takeFocus (*time);
#else
    juce::ignoreUnused (mapped);
#endif
}

void EditorFocusKeeper::answerFocusToEnclosingWindow()
{
#if JUCE_LINUX || JUCE_BSD
    // Focus reports carry no server time: the request goes with the server's time now,
    // and only while the pointer is over the editor's window (a press a window manager
    // took), or in a top-level that holds nothing else. Where the focus is on a window
    // the editor's lies in, the server sends the keys to the window under the pointer
    // already: the request changes nothing for the user but JUCE's idea of the window's
    // focus.
    // The report may be old by the time it is answered (a busy machine): the focus may
    // have moved on since, to a dialog that has appeared, which keeps it.
    if (askAboutWindowOf (editor, [] (::Display* display, ::Window window)
    {
        return (isFocusFree (display, false) || isFocusInTopLevelOf (display, window))
               && (isPointerOver (display, window) || fillsClientTopLevel (display, window));
    }))
        takeFocus (0);
#endif
}

void EditorFocusKeeper::answerWindowFocusLost()
{
#if JUCE_LINUX || JUCE_BSD
    // Nobody holds the focus (a window manager parks it on its own window as a dialog of
    // the plug-in's goes), or the host's toolkit moved it to its key window beside the
    // editor in a top-level that holds nothing else (as a toolkit does when the window
    // manager activates the top-level, at a time of its own that may come after the
    // keeper's request).
    if (askAboutWindowOf (editor, [] (::Display* display, ::Window window)
    {
        return isFocusFree (display, false)
               || (isFocusInTopLevelOf (display, window) && fillsClientTopLevel (display, window));
    }))
        takeFocus (0);
#endif
}

void EditorFocusKeeper::answerTopLevelRegained (bool windowHadFocus, juce::uint32 msSinceReport)
{
#if JUCE_LINUX || JUCE_BSD
    // Focus reports carry no server time: the request goes with the server's time now.
    // The report may be old by the time it is answered (a busy machine): the focus may
    // have moved on since, to a dialog that has appeared, which keeps it.
    // A top-level that holds the editor alone has nothing else to give the keys to. Where
    // the host's own controls lie beside the editor, the keys go back to the editor only
    // when it had them as the top-level lost them, and the user came back with the keys
    // (Alt+Tab) or the pointer resting on the editor: a click into the top-level (a
    // field of the host's, whose toolkit moves the focus there with the click's time)
    // gives the keys where it was made, and so do keys typed since the report came (a
    // late answer): they went where the host put the focus.
    if (askAboutWindowOf (editor, [windowHadFocus, msSinceReport] (::Display* display, ::Window window)
    {
        if (! isFocusFree (display, false) && ! isFocusInTopLevelOf (display, window))
            return false;
        if (fillsClientTopLevel (display, window))
            return true;
        return windowHadFocus && (isPointerOver (display, window) || isLatestInputAKeyBefore (display, msSinceReport));
    }))
        takeFocus (0);
#else
    juce::ignoreUnused (windowHadFocus, msSinceReport);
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
