/*
 * Hosts audio plug-ins in bare X11 windows, on one X connection and a poll loop of its own, and
 * ends the process when an X error comes that the host did not expect. X11Host opens top-level
 * windows with a socket window inside, and its loop runs descriptors, timers and per-round
 * callbacks as sources. The VST3 and LV2 classes load a library, take it stage by stage to an
 * active instance, embed its editor in a socket and hook its callbacks into that loop, while
 * AudioThread calls process() from a second thread. Xlib gives an error handler no user pointer,
 * so handlers and host share one process-wide state. The host must outlive the plug-ins, which
 * hold a reference to it, and the plug-ins must outlive an AudioThread that runs them.
 */
#include "host/BareX11Host.h"

// The plug-in interfaces come first: Xlib's macros (None, Bool, Status, ...) would
// otherwise rename words inside them.
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include "lv2/atom/atom.h"
#include "lv2/buf-size/buf-size.h"
#include "lv2/core/lv2.h"
#include "lv2/instance-access/instance-access.h"
#include "lv2/options/options.h"
#include "lv2/ui/ui.h"
#include "lv2/urid/urid.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace barehost
{
namespace
{
//==============================================================================
// The process's X error handler. GDK's (GTK 2, as in Ardour) prints the error and
// calls exit (1) for any error that comes while no error trap is pushed, whichever
// connection it came on; GTK pushes a trap around requests that may fail, such as an
// XEmbed message to a window another client may have destroyed.

struct ErrorHandlerState
{
    // The handlers compare against this to tell the host's own requests from those of a toolkit or
    // plug-in on another connection. The destructor clears it after closing the connection.
    Display* hostDisplay = nullptr;
    pid_t hostThread = 0;
    // Xlib calls the handler on whichever thread reads the error from its connection, so the flags
    // and the counter are atomic.
    std::atomic<bool> trapping { false }; // the host's own requests in a GTK error trap
    std::atomic<bool> expectingOwnError { false };
    std::atomic<int> ownErrorsSeen { 0 };

    // A GTK 3 error trap: how deep, and the handler the first push replaced.
    int trapDepth = 0;
    // Meaningful while trapDepth is above zero: popErrorTrap puts it back when the depth returns
    // to zero.
    XErrorHandler handlerBeforeTrap = nullptr;

    std::mutex lock; // for the names below
    // Names are appended and stay after their window is destroyed, so an error about a window that
    // has gone can still be explained.
    std::vector<std::pair<unsigned long, std::string>> windowNames;
    std::string stage;
};

// A function-local static is built on the first call, and C++ makes that initialisation
// thread-safe, so a handler can reach the state from another thread.
ErrorHandlerState& handlerState()
{
    static ErrorHandlerState state;
    return state;
}

/** Xvfb hands each client ids below a base of its own: the id bits are these. */
constexpr unsigned long clientIdBits = 0x1fffff;

// Two searches, newest name first: an exact id, then an id from the same client. With the low 21
// bits masked off, 0x400003 and 0x400010 both give 0x400000, so an unnamed 0x400010 is put down to
// the client that made 0x400003, while 0x600001 is not. Without a match the text is empty. It
// takes the state's lock, so a caller must not hold it.
std::string describeResource (unsigned long resource)
{
    auto& state = handlerState();
    const std::lock_guard<std::mutex> guard (state.lock);
    for (auto it = state.windowNames.rbegin(); it != state.windowNames.rend(); ++it)
        if (it->first == resource)
            return " (" + it->second + ")";
    for (auto it = state.windowNames.rbegin(); it != state.windowNames.rend(); ++it)
        if ((it->first & ~clientIdBits) == (resource & ~clientIdBits))
            return " (an id of the client that made " + it->second + ")";
    return {};
}

void report (Display* display, const XErrorEvent& error)
{
    auto& state = handlerState();
    char text[128] = {};
    XGetErrorText (display, error.error_code, text, sizeof (text) - 1);
    // Threads of the plug-in's copy of JUCE may carry the process's name: the kernel
    // keeps 15 characters of a thread's name and JUCE's message thread has a longer one.
    const auto thread = gettid();
    char threadName[32] = "?";
    pthread_getname_np (pthread_self(), threadName, sizeof (threadName));
    std::string stage;
    {
        // The stage is copied and the lock dropped at the end of this block: describeResource,
        // called among the arguments below, takes the same non-recursive mutex and would deadlock
        // if it were still held.
        const std::lock_guard<std::mutex> guard (state.lock);
        stage = state.stage;
    }

    std::fprintf (stderr,
                  "bare host: X error on %s (Display %p): %s, error code %d, request code %d, minor code %d, "
                  "resource 0x%lx%s, serial %lu, on %s (thread %d \"%s\"), during: %s. Ending the process, as GDK does.\n",
                  display == state.hostDisplay ? "the host's own connection" : "another connection, not the host's",
                  (void*) display, text, (int) error.error_code, (int) error.request_code, (int) error.minor_code,
                  error.resourceid, describeResource (error.resourceid).c_str(), error.serial,
                  thread == state.hostThread ? "the host's thread" : "another thread", (int) thread, threadName,
                  stage.c_str());
    // Both callers go on to _exit, which does not flush stdio buffers, so the message has to leave
    // here.
    std::fflush (stderr);
}

int handleXError (Display* display, XErrorEvent* error)
{
    auto& state = handlerState();
    // The trap is tested first, so an error inside it is dropped without being counted. Returning
    // from a handler makes Xlib carry on, and the failed request reports its failure through its
    // own return value if it has one.
    if (display == state.hostDisplay && state.trapping)
        return 0;

    if (display == state.hostDisplay && state.expectingOwnError)
    {
        // errorOnOwnConnectionReachesHost compares this count before and after an error it
        // provokes.
        ++state.ownErrorsSeen;
        return 0;
    }

    report (display, *error);
    // _exit runs no atexit handlers or static destructors, which would otherwise run while other
    // threads are still inside plug-in code.
    _exit (1);
}

/** The handler of a GTK 3 error trap: it ignores the host's own errors while the trap
    is pushed, and ends the process on any other. */
int handleTrappedXError (Display* display, XErrorEvent* error)
{
    // Unlike handleXError this neither looks at the flags nor counts, so an error provoked on
    // purpose under a pushed trap leaves ownErrorsSeen as it was.
    if (display == handlerState().hostDisplay)
        return 0;

    report (display, *error);
    _exit (1);
}

/** The same handler under another address, for a host that installs its handler anew. */
int handleXErrorAgain (Display* display, XErrorEvent* error)
{
    return handleXError (display, error);
}

// Milliseconds on the steady clock, so setting the system's time neither delays timers nor makes
// them fire in a burst. The values are good for differences, not as a date.
std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

/** The shared library in a folder: a VST3 bundle's architecture folder or an LV2 bundle. */
std::string libraryIn (const std::string& folder)
{
    // Passing an error code makes a missing folder an empty range instead of an exception, and the
    // result is then an empty string. The first .so met wins, in an order the file system decides,
    // so a folder should hold one library.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator (folder, error))
        if (entry.path().extension() == ".so")
            return entry.path().string();
    return {};
}

Display* asDisplay (void* display) { return static_cast<Display*> (display); }

/** The height of the strip above the socket that holds a window's field. */
constexpr int fieldStripHeight = 40;
} // namespace

//==============================================================================
X11Host::X11Host()
{
    // A null name means the display in the DISPLAY variable. If the connection fails, display
    // stays null and no handler is installed; the destructor tests for the same.
    display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    // The state is filled in before the handler goes in, because the handler decides by
    // hostDisplay what to do with an error. The thread that constructs the host is the one reports
    // call the host's thread.
    handlerState().hostDisplay = asDisplay (display);
    handlerState().hostThread = gettid();
    previousHandler = reinterpret_cast<void*> (XSetErrorHandler (handleXError));
}

X11Host::~X11Host()
{
    if (display == nullptr)
        return;

    // The earlier handler is put back only if one of the host's is still installed. If a toolkit
    // or plug-in has set its own since, that one is left alone.
    if (isHostHandler (currentErrorHandler()))
        XSetErrorHandler (reinterpret_cast<XErrorHandler> (previousHandler));
    // Closing the connection also makes the server destroy the windows that are still open on it.
    XCloseDisplay (asDisplay (display));
    handlerState().hostDisplay = nullptr;
}

void X11Host::addSocketAndMap (Window& window, int width, int height, const std::string& title)
{
    auto* d = asDisplay (display);
    window.socket = XCreateSimpleWindow (d, window.toplevel, 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0);
    XSelectInput (d, window.socket, SubstructureNotifyMask);
    XMapWindow (d, window.socket);
    XMapWindow (d, window.toplevel);
    // An editor may use an X connection of its own, and the server keeps no order between
    // connections. The round trip makes sure the windows exist on the server before their ids are
    // handed to a plug-in.
    XSync (d, False);
    nameWindow (window.toplevel, "the host's window \"" + title + "\"");
}

// Makes a window without a FieldWindow record: handleFieldEvent drops its events, and activate()
// without a window manager focuses the top-level itself.
X11Host::Window X11Host::openWindow (int width, int height, const std::string& title)
{
    auto* d = asDisplay (display);
    Window window;
    window.toplevel = XCreateSimpleWindow (d, DefaultRootWindow (d), 100, 80, (unsigned) width, (unsigned) height, 0, 0, 0);
    XStoreName (d, window.toplevel, title.c_str());
    addSocketAndMap (window, width, height, title);
    return window;
}

void X11Host::resize (const Window& window, int width, int height)
{
    // A plug-in may ask for a size after the host destroyed the window: a GTK host's
    // widget has gone by then and nothing is resized.
    if (std::find (destroyed.begin(), destroyed.end(), window.toplevel) != destroyed.end())
        return;

    auto* d = asDisplay (display);
    // The requested size is that of the editor's area, so the strip is added to the top-level
    // alone. For 400 x 300 with a field, the top-level becomes 400 x 340 and the socket 400 x 300;
    // without a field both become 400 x 300. X refuses a width or height of zero, hence the lower
    // bound of 1.
    const int fieldHeight = window.field != 0 ? fieldStripHeight : 0;
    XResizeWindow (d, window.toplevel, (unsigned) std::max (1, width), (unsigned) std::max (1, height + fieldHeight));
    XResizeWindow (d, window.socket, (unsigned) std::max (1, width), (unsigned) std::max (1, height));
    XFlush (d);
}

X11Host::Window X11Host::openWindowWithField (int width, int height, const std::string& title, bool userOpened, int x,
                                              int y, KeyWindow keys)
{
    auto* d = asDisplay (display);
    Window window;
    window.toplevel = XCreateSimpleWindow (d, DefaultRootWindow (d), x, y, (unsigned) width,
                                           (unsigned) (height + fieldStripHeight), 0, 0, 0);
    XStoreName (d, window.toplevel, title.c_str());
    XSelectInput (d, window.toplevel, ButtonPressMask);

    XSizeHints hints {};
    hints.flags = USPosition | PPosition; // a window manager keeps it there
    hints.x = x;
    hints.y = y;
    XSetWMNormalHints (d, window.toplevel, &hints);

    // For properties of format 32 Xlib reads an array of long, also where long has 64 bits, so the
    // pid is widened first. Passing the address of a pid_t would make Xlib read past it.
    const long pid = (long) getpid();
    XChangeProperty (d, window.toplevel, XInternAtom (d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (&pid), 1);

    FieldWindow fieldWindow;
    fieldWindow.toplevel = window.toplevel;
    // The time of the last user input may be kept on a separate window that a property of the
    // top-level names. This unmapped child is that window, and setUserTime writes to it.
    fieldWindow.userTimeWindow = XCreateSimpleWindow (d, window.toplevel, -1, -1, 1, 1, 0, 0, 0);
    XChangeProperty (d, window.toplevel, XInternAtom (d, "_NET_WM_USER_TIME_WINDOW", False), XA_WINDOW, 32,
                     PropModeReplace, reinterpret_cast<const unsigned char*> (&fieldWindow.userTimeWindow), 1);
    // A user time of zero on a new window asks the window manager not to focus it when it appears.
    // It has to be written before the top-level is mapped below, since that is when the window
    // manager looks.
    if (! userOpened)
    {
        // Openbox reads the time a window appears with on the top-level itself.
        const long noUserTime = 0;
        XChangeProperty (d, window.toplevel, XInternAtom (d, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32,
                         PropModeReplace, reinterpret_cast<const unsigned char*> (&noUserTime), 1);
        setUserTime (fieldWindow, 0);
    }

    // The field fits inside the strip with its border: it starts at y = 5 and takes 30 pixels plus
    // a border of 1 on both sides, so it ends at 37 of 40. A window 400 wide gets a field 390
    // wide, and very narrow ones still get 10.
    window.field = XCreateSimpleWindow (d, window.toplevel, 5, 5, (unsigned) std::max (10, width - 10),
                                        (unsigned) (fieldStripHeight - 10), 1, 0, 0xffffff);
    XSelectInput (d, window.field, ButtonPressMask | KeyPressMask);
    XMapWindow (d, window.field);
    fieldWindow.field = window.field;
    // The key window must be made before the record is pushed: the vector stores a copy, so an id
    // set on the local afterwards would not reach findFieldWindow.
    if (keys == KeyWindow::beside)
        addKeyWindow (fieldWindow);
    fieldWindows.push_back (fieldWindow);

    // The socket starts below the strip, so the editor embedded in it does not cover the field.
    window.socket = XCreateSimpleWindow (d, window.toplevel, 0, fieldStripHeight, (unsigned) width, (unsigned) height, 0, 0, 0);
    XSelectInput (d, window.socket, SubstructureNotifyMask);
    XMapWindow (d, window.socket);
    XMapWindow (d, window.toplevel);
    XSync (d, False);
    nameWindow (window.toplevel, "the host's window \"" + title + "\"");
    nameWindow (window.field, "the field of the host's window \"" + title + "\"");
    return window;
}

X11Host::Window X11Host::openWindowAlone (int width, int height, const std::string& title)
{
    auto* d = asDisplay (display);
    Window window;
    window.toplevel = XCreateSimpleWindow (d, DefaultRootWindow (d), 100, 80, (unsigned) width, (unsigned) height, 0, 0, 0);
    XStoreName (d, window.toplevel, title.c_str());
    XSelectInput (d, window.toplevel, ButtonPressMask);
    const long pid = (long) getpid();
    XChangeProperty (d, window.toplevel, XInternAtom (d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (&pid), 1);

    // This record has a key window but neither a field nor a user time window, so clicks change no
    // focus and setUserTime does nothing. Typed text is dropped until focusField marks the record
    // as chosen.
    FieldWindow alone;
    alone.toplevel = window.toplevel;
    addKeyWindow (alone);
    fieldWindows.push_back (alone);

    addSocketAndMap (window, width, height, title);
    return window;
}

void X11Host::addKeyWindow (FieldWindow& window)
{
    // A 1 x 1 window outside the top-level's area, which takes keys only, as GDK 3 and
    // JUCE make one; the toolkit asks the window manager to let it place the focus
    // itself (WM_TAKE_FOCUS) and says it takes keys (WM_HINTS).
    auto* d = asDisplay (display);
    XSetWindowAttributes attributes {};
    attributes.event_mask = KeyPressMask | FocusChangeMask;
    window.keyWindow = XCreateWindow (d, window.toplevel, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask,
                                      &attributes);
    XMapWindow (d, window.keyWindow);

    Atom protocols[] { XInternAtom (d, "WM_TAKE_FOCUS", False), XInternAtom (d, "WM_DELETE_WINDOW", False) };
    // Listing WM_DELETE_WINDOW makes a window manager send a message when the user closes the
    // window, where it might otherwise cut the host's whole connection.
    XSetWMProtocols (d, window.toplevel, protocols, 2);
    XWMHints hints {};
    hints.flags = InputHint;
    // An input hint together with WM_TAKE_FOCUS lets the window manager focus the top-level and
    // also tells the client, which then moves the focus to its key window in handleFieldEvent.
    hints.input = True;
    XSetWMHints (d, window.toplevel, &hints);
}

// Finds the record by its top-level, field or key window. Parts that a window lacks are 0, and the
// tests against 0 keep a lookup of 0 from matching them. The pointer goes into a vector, so it
// holds only until the next window with a record is opened.
X11Host::FieldWindow* X11Host::findFieldWindow (unsigned long window)
{
    for (auto& f : fieldWindows)
        if (f.toplevel == window || (f.field != 0 && f.field == window) || (f.keyWindow != 0 && f.keyWindow == window))
            return &f;
    return nullptr;
}

void X11Host::setUserTime (const FieldWindow& window, unsigned long time)
{
    if (window.userTimeWindow == 0)
        return;
    auto* d = asDisplay (display);
    // Widened to long for the same reason as the pid: Xlib reads format 32 data as longs.
    const long value = (long) time;
    XChangeProperty (d, window.userTimeWindow, XInternAtom (d, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32,
                     PropModeReplace, reinterpret_cast<const unsigned char*> (&value), 1);
}

std::string X11Host::fieldText (const Window& window) const
{
    for (const auto& f : fieldWindows)
        if (f.toplevel == window.toplevel)
            return f.text;
    return {};
}

void X11Host::clearField (const Window& window)
{
    if (auto* f = findFieldWindow (window.toplevel))
        f->text.clear();
}

void X11Host::focusField (const Window& window)
{
    auto* f = findFieldWindow (window.toplevel);
    // With a key window, typed text is kept only once the field is chosen, so this flag does what
    // a click on the field would do.
    if (f != nullptr)
        f->fieldChosen = true;
    // X answers with a BadMatch error if the window to be focused is not viewable. No trap is open
    // here, so the top-level must be mapped before this is called.
    XSetInputFocus (asDisplay (display), keyWindowOf (window), RevertToParent, CurrentTime);
    XSync (asDisplay (display), False);
}

// Gives the window that should hold the X focus for typing: the key window where there is one,
// otherwise the field itself.
unsigned long X11Host::keyWindowOf (const Window& window)
{
    auto* f = findFieldWindow (window.toplevel);
    return f != nullptr && f->keyWindow != 0 ? f->keyWindow : window.field;
}

void X11Host::hide (const Window& window)
{
    auto* d = asDisplay (display);
    // Withdrawing unmaps the window and also sends the root a synthetic UnmapNotify, by which a
    // window manager lets go of the window even if it was already unmapped, for example as an
    // icon.
    XWithdrawWindow (d, window.toplevel, DefaultScreen (d));
    XSync (d, False);
}

void X11Host::show (const Window& window)
{
    auto* d = asDisplay (display);
    XMapWindow (d, window.toplevel);
    XSync (d, False);
}

// Takes an XEvent through a void pointer and acts on windows that have a record; events of the
// sockets and of plain windows end at the lookup. Key presses and clicks also update the user
// time, which a window manager uses to judge whether a focus request is recent.
void X11Host::handleFieldEvent (void* e)
{
    auto& event = *static_cast<XEvent*> (e);
    auto* f = findFieldWindow (event.xany.window);
    if (f == nullptr)
        return;

    auto* d = asDisplay (display);
    if (event.type == ButtonPress)
    {
        setUserTime (*f, event.xbutton.time);
        if (f->field != 0 && event.xany.window == f->field)
        {
            f->fieldChosen = true;
            // The click's own time is used instead of CurrentTime: the server ignores a focus
            // request older than the last focus change, so a click handled late can't take the
            // focus back from a newer choice.
            XSetInputFocus (d, f->keyWindow != 0 ? f->keyWindow : f->field, RevertToParent, event.xbutton.time);
        }
        XFlush (d);
    }
    else if (event.type == KeyPress)
    {
        setUserTime (*f, event.xkey.time);
        XFlush (d);
        char text[16] = {};
        KeySym sym = 0;
        // One byte of the buffer is held back, so at most 15 are written and the text stays
        // terminated. Keys such as Shift give a length of 0 and append nothing.
        const int n = XLookupString (&event.xkey, text, (int) sizeof (text) - 1, &sym, nullptr);
        // A key window's keys go to the field its toolkit chose; without one they go
        // nowhere (a host built on JUCE with no component of its own focused).
        if (event.xany.window != f->keyWindow || f->fieldChosen)
            f->text.append (text, (size_t) std::max (n, 0));
    }
    else if (event.type == ClientMessage && f->keyWindow != 0
             && event.xclient.message_type == XInternAtom (d, "WM_PROTOCOLS", False)
             && (Atom) event.xclient.data.l[0] == XInternAtom (d, "WM_TAKE_FOCUS", False))
    {
        // The window manager activated the window: the toolkit places the focus on its
        // key window, with the time of the window manager's request.
        XSetInputFocus (d, f->keyWindow, RevertToParent, (Time) event.xclient.data.l[1]);
        XFlush (d);
    }
}

void X11Host::activate (const Window& window)
{
    auto* d = asDisplay (display);
    const auto root = DefaultRootWindow (d);

    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Window managers that follow the EWMH keep this property on the root window, naming a window
    // of their own. One 32-bit item is enough to tell that it is there.
    const bool hasWindowManager = XGetWindowProperty (d, root, XInternAtom (d, "_NET_SUPPORTING_WM_CHECK", False), 0, 1,
                                                      False, XA_WINDOW, &type, &format, &items, &after, &data) == Success
                                  && items == 1;
    // Xlib may allocate the buffer even when the property holds no items, so it is freed whatever
    // the test gave.
    if (data != nullptr)
        XFree (data);

    if (hasWindowManager)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window.toplevel;
        event.xclient.message_type = XInternAtom (d, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // asked for by the user (as through a pager or a task bar)
        event.xclient.data.l[1] = CurrentTime;
        // The request goes to the root with the masks a window manager selects there, so it
        // reaches that client and not the top-level. The window manager then decides on raising
        // and focus, and may answer with the WM_TAKE_FOCUS that handleFieldEvent handles.
        XSendEvent (d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
    else
    {
        // With no window manager nobody would act on such a message, so the host raises the window
        // and sets the focus itself, on the key window if there is one.
        auto* f = findFieldWindow (window.toplevel);
        XRaiseWindow (d, window.toplevel);
        XSetInputFocus (d, f != nullptr && f->keyWindow != 0 ? f->keyWindow : window.toplevel, RevertToParent,
                        CurrentTime);
    }
    XSync (d, False);
}

// Gives a window's position on the root and its size. A window that has gone or is not viewable,
// because it or an ancestor is unmapped, leaves the Area as constructed.
X11Host::Area X11Host::screenArea (unsigned long window)
{
    auto* d = asDisplay (display);
    XWindowAttributes attributes {};
    ::Window child = 0;
    Area area;
    handlerState().trapping = true; // the plug-in's window may go meanwhile
    if (XGetWindowAttributes (d, window, &attributes) != 0 && attributes.map_state == IsViewable
        && XTranslateCoordinates (d, window, DefaultRootWindow (d), 0, 0, &area.x, &area.y, &child) != 0)
    {
        area.width = attributes.width;
        area.height = attributes.height;
    }
    // Errors arrive asynchronously, so the round trip has to come before the trap closes. An error
    // read after that would end the process.
    XSync (d, False);
    handlerState().trapping = false;
    return area;
}

void X11Host::destroy (const Window& window, bool sync)
{
    // The server destroys the subwindows too, including the plug-in's window inside the socket,
    // whichever client made it. A plug-in that goes on using its window then gets errors on its
    // own connection.
    XDestroyWindow (asDisplay (display), window.toplevel);
    // resize() looks here, so that a late size request from a plug-in does not become a BadWindow
    // error.
    destroyed.push_back (window.toplevel);
    // With the sync the windows are gone when this returns. The flush merely sends the request, so
    // the plug-in may run on for a moment while the server carries it out.
    if (sync)
        XSync (asDisplay (display), False);
    else
        XFlush (asDisplay (display));
}

unsigned long X11Host::embeddedChild (const Window& window)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    unsigned long child = 0;
    // The server lists children from bottom to top, so the last is the topmost. With no child in
    // the socket, or on failure, the result is 0.
    if (XQueryTree (asDisplay (display), window.socket, &root, &parent, &children, &count) != 0 && count > 0)
        child = children[count - 1];
    if (children != nullptr)
        XFree (children);
    return child;
}

void X11Host::sendXEmbed (unsigned long plugWindow, XEmbed message, unsigned long socket)
{
    auto* d = asDisplay (display);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = plugWindow;
    event.xclient.message_type = XInternAtom (d, "_XEMBED", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = message;
    // The event starts zeroed, so the detail in l[2] and the version in l[4] stay 0. The embedding
    // notice carries the socket's id in l[3]; other messages carry 0 there.
    event.xclient.data.l[3] = message == embeddedNotify ? (long) socket : 0; // and XEmbed version 0

    // gdk_error_trap_push / XSendEvent / gdk_error_trap_pop, which syncs.
    handlerState().trapping = true;
    XSendEvent (d, plugWindow, False, NoEventMask, &event);
    // If plugWindow has gone, its BadWindow error comes back during this call, while the trap is
    // still open.
    XSync (d, False);
    handlerState().trapping = false;
}

void X11Host::nameWindow (unsigned long window, const std::string& name)
{
    auto& state = handlerState();
    const std::lock_guard<std::mutex> guard (state.lock);
    state.windowNames.emplace_back (window, name);
}

void X11Host::setStage (const std::string& stage)
{
    auto& state = handlerState();
    const std::lock_guard<std::mutex> guard (state.lock);
    // A report prints this text after "during:", so a test sets it before a step to make a failure
    // traceable to that step.
    state.stage = stage;
}

//==============================================================================
int X11Host::add (Source source)
{
    // Ids count up and are not reused, so removing an id twice cannot hit a later source.
    source.id = ++lastId;
    sources.push_back (std::move (source));
    return lastId;
}

int X11Host::watch (int fd, std::function<void()> callback)
{
    Source source;
    source.fd = fd;
    source.callback = std::move (callback);
    return add (std::move (source));
}

// The interval is raised to at least 1, because runRound takes a source with an interval of 0 for
// a per-round one. The first call comes after one full interval, not at once.
int X11Host::every (int ms, std::function<void()> callback)
{
    Source source;
    source.intervalMs = std::max (1, ms);
    source.due = nowMs() + source.intervalMs;
    source.callback = std::move (callback);
    return add (std::move (source));
}

// A source with neither descriptor nor interval; runRound calls it once in each round, after the
// descriptors and timers.
int X11Host::eachRound (std::function<void()> callback)
{
    Source source;
    source.callback = std::move (callback);
    return add (std::move (source));
}

// May be called from inside a callback, even for the source that is running: runRound works on a
// copy of the callback. An unknown id changes nothing.
void X11Host::remove (int id)
{
    sources.erase (std::remove_if (sources.begin(), sources.end(), [id] (const Source& s) { return s.id == id; }),
                   sources.end());
}

// Runs at least one round, also for 0 ms. A round waits at most 5 ms, which keeps per-round
// sources going when nothing else happens: with 12 ms left the limit is 5, with 3 left it is 3,
// and past the end it is 0. Slow callbacks can carry the call beyond its time.
void X11Host::run (int ms)
{
    const auto end = nowMs() + ms;
    do
        runRound ((int) std::clamp<std::int64_t> (end - nowMs(), 0, 5));
    while (nowMs() < end);
}

void X11Host::runRound (int timeoutMs)
{
    // Xlib may already have read events into its own queue, and the socket then shows nothing to
    // poll. Emptying the queue first keeps such events from waiting out the timeout.
    drainOwnEvents();

    // The sources may change while they run (a plug-in registers its descriptors anew
    // from inside a callback): each is looked up by its id just before it runs.
    const auto call = [this] (int id)
    {
        const auto it = std::find_if (sources.begin(), sources.end(), [id] (const Source& s) { return s.id == id; });
        if (it == sources.end())
            return;
        // The next due time counts from now, not from the missed one, so late ticks are not made
        // up. A 10 ms timer due at 100 that runs at 125 fires once and is next due at 135. It is
        // set before the callback, which may erase the source.
        if (it->intervalMs > 0)
            it->due = nowMs() + it->intervalMs;
        // A copy, because the callback may add or remove sources, which invalidates the iterator
        // and could destroy the function while it runs.
        const auto callback = it->callback;
        callback();
    };

    // The X connection takes place 0, so that its events wake the poll. It has no source, which is
    // why the result at place i belongs to watched[i - 1].
    std::vector<pollfd> polls { { ConnectionNumber (asDisplay (display)), POLLIN, 0 } };
    std::vector<int> watched, timers, rounds;
    const auto now = nowMs();
    for (const auto& s : sources)
    {
        if (s.fd >= 0)
        {
            polls.push_back ({ s.fd, POLLIN, 0 });
            watched.push_back (s.id);
        }
        else if (s.intervalMs > 0)
        {
            // Timers shorten the wait and don't lengthen it: with a timeout of 5, a timer due in 2
            // ms makes it 2, and an overdue one makes it 0.
            timeoutMs = (int) std::clamp<std::int64_t> (s.due - now, 0, timeoutMs);
            timers.push_back (s.id);
        }
        else
        {
            rounds.push_back (s.id);
        }
    }

    // A negative result, such as from a signal, counts as nothing ready. Any returned flag
    // triggers the callback, so a hang-up or error on a descriptor reaches its owner as well as
    // readable data.
    if (poll (polls.data(), (nfds_t) polls.size(), timeoutMs) > 0)
        for (size_t i = 1; i < polls.size(); ++i)
            if (polls[i].revents != 0)
                call (watched[i - 1]);

    for (const auto id : timers)
    {
        // Looked up again, because a descriptor callback above may have removed this timer. The
        // clock is also read anew, so a timer that came due during the poll runs in this round.
        const auto it = std::find_if (sources.begin(), sources.end(), [id] (const Source& s) { return s.id == id; });
        if (it != sources.end() && it->due <= nowMs())
            call (id);
    }

    for (const auto id : rounds)
        call (id);

    // Callbacks may have talked to the server over this connection, and Xlib queues events that
    // arrive with the replies; they are handled before the round ends.
    drainOwnEvents();
}

void X11Host::drainOwnEvents()
{
    auto* d = asDisplay (display);
    XEvent event;
    // XPending also flushes the output buffer when the queue is empty, so requests left unflushed
    // by callbacks go out here.
    while (XPending (d) > 0)
    {
        XNextEvent (d, &event);
        handleFieldEvent (&event);
    }
}

//==============================================================================
bool X11Host::errorOnOwnConnectionReachesHost()
{
    auto* d = asDisplay (display);
    auto& state = handlerState();
    // The result is true if the count rises, which happens only while Xlib still calls
    // handleXError, directly or through handleXErrorAgain. If another library's handler has taken
    // its place and returns, the count stays and the result is false.
    const int before = state.ownErrorsSeen;

    // A window that has just gone: asking about it is a BadWindow error.
    const auto gone = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow (d, gone);

    state.expectingOwnError = true;
    XWindowAttributes attributes;
    XGetWindowAttributes (d, gone, &attributes);
    // The flag must stay up until the server has answered everything sent so far; an error read
    // after it drops would end the process.
    XSync (d, False);
    state.expectingOwnError = false;

    return state.ownErrorsSeen > before;
}

void X11Host::replaceErrorHandler()
{
    // isHostHandler accepts both addresses, so this counts as the host's handler although the
    // pointer differs from the one the constructor installed.
    XSetErrorHandler (handleXErrorAgain);
}

// Traps nest, and the outermost push alone swaps the handler: push, push, pop, pop takes the depth
// through 1, 2, 1, 0, with one swap at the start and one at the end. Each push needs its pop.
void X11Host::pushErrorTrap()
{
    auto& state = handlerState();
    if (state.trapDepth++ == 0)
        state.handlerBeforeTrap = XSetErrorHandler (handleTrappedXError);
}

void X11Host::popErrorTrap()
{
    auto& state = handlerState();
    // Brings in the errors of requests made under the trap while its handler is still installed.
    XSync (asDisplay (display), False);
    if (--state.trapDepth == 0)
        XSetErrorHandler (state.handlerBeforeTrap);
}

// Xlib has no call that reads the handler, so one is set to get the old one returned and then put
// back. For that moment an error on another thread goes to handleXError.
void* X11Host::currentErrorHandler()
{
    const auto current = XSetErrorHandler (handleXError);
    XSetErrorHandler (current);
    return reinterpret_cast<void*> (current);
}

bool X11Host::isHostHandler (void* handler)
{
    return handler == reinterpret_cast<void*> (handleXError) || handler == reinterpret_cast<void*> (handleXErrorAgain);
}

//==============================================================================
bool isMapped (const std::string& path)
{
    std::error_code error;
    // The kernel lists mapped files by their resolved paths, so symbolic links are followed first.
    // If the file can't be resolved, the canonical path is empty and the given one is searched
    // for. A match anywhere in a line counts, so a path that begins another one matches that too.
    const auto canonical = std::filesystem::canonical (path, error).string();
    std::ifstream maps ("/proc/self/maps");
    std::string line;
    while (std::getline (maps, line))
        if (line.find (canonical.empty() ? path : canonical) != std::string::npos)
            return true;
    return false;
}

// The thread starts in the initialiser list and uses stop and blocks at once, so the class must
// declare both before thread. The list is copied but the plug-ins are not owned.
AudioThread::AudioThread (std::vector<Plugin*> plugins)
    : thread ([this, plugins]
              {
                  while (! stop)
                  {
                      for (auto* plugin : plugins)
                          plugin->process();
                      ++blocks;
                      // A block of 512 samples at 48 kHz lasts about 10.7 ms, so with a 5 ms pause
                      // quick plug-ins are run faster than real time.
                      std::this_thread::sleep_for (std::chrono::milliseconds (5));
                  }
              })
{
}

AudioThread::~AudioThread()
{
    // The loop looks at the flag between passes, so the join waits for the pass in hand. Once it
    // returns, no process() call from this thread is running and the plug-ins may be destroyed.
    stop = true;
    thread.join();
}

//==============================================================================
namespace
{
using namespace Steinberg;

// Both plug-in kinds size their buffers by this and announce it as the maximum block, so the
// length passed to a process call must not exceed it.
constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

/** The host's IPlugFrame, which also hands the plug-in the host's run loop (Linux's
    IRunLoop, asked for through the frame): the plug-in's descriptors are watched and
    its timers run on the host's loop, on the host's thread. */
class Frame final : public IPlugFrame, public Linux::IRunLoop
{
public:
    explicit Frame (X11Host& h) : host (h) {}

    // The registered callbacks hold a reference-free copy of the handler's pointer, so leftovers
    // have to leave the loop before the plug-in's handlers are gone for good.
    ~Frame()
    {
        for (const auto& r : registrations)
            host.remove (r.id);
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        // The two bases sit at different addresses within the object, so each interface needs its
        // own cast before it becomes a void pointer. FUnknown is answered through IPlugFrame,
        // which keeps the object's identity the same for each query.
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
            *object = static_cast<IPlugFrame*> (this);
        else if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
            *object = static_cast<Linux::IRunLoop*> (this);
        else
            return (*object = nullptr, kNoInterface);
        addRef();
        return kResultOk;
    }

    // The frame lives as long as the plug-in object that owns it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* size) override
    {
        if (view == nullptr || size == nullptr)
            return kInvalidArgument;
        // The window is resized first and the view told afterwards, so the view lays itself out
        // for a socket whose new size has already been requested.
        host.resize (window, size->getWidth(), size->getHeight());
        view->onSize (size);
        return kResultTrue;
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr)
            return kInvalidArgument;
        // The handler is kept as a raw pointer without a reference, so the plug-in must unregister
        // it before destroying it.
        registrations.push_back ({ handler, host.watch (fd, [handler, fd] { handler->onFDIsSet (fd); }) });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        return unregister (handler);
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        if (handler == nullptr)
            return kInvalidArgument;
        registrations.push_back ({ handler, host.every ((int) ms, [handler] { handler->onTimer(); }) });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        return unregister (handler);
    }

    X11Host::Window window;

private:
    // Removes each registration of the handler, since one handler may watch several descriptors,
    // and also succeeds if there were none. An object that is both event and timer handler has a
    // different address for each interface, so unregistering one kind leaves the other running.
    tresult unregister (const void* handler)
    {
        for (auto it = registrations.begin(); it != registrations.end();)
        {
            if (it->handler == handler)
            {
                host.remove (it->id);
                it = registrations.erase (it);
            }
            else
            {
                ++it;
            }
        }
        return kResultTrue;
    }

    struct Registration
    {
        const void* handler;
        int id;
    };

    X11Host& host;
    std::vector<Registration> registrations;
};

/** Releases a VST3 object once. */
template <typename Interface>
void releaseOnce (Interface*& object)
{
    // Clearing the pointer makes a second call harmless and lets later null tests tell that the
    // object has gone.
    if (object != nullptr)
        object->release();
    object = nullptr;
}

// The constructor goes through its stages and on a failure stores the reason in problem and
// returns, leaving active false. The destructor therefore tests pointers and flags to undo just
// the stages that were reached.
class VST3Plugin final : public Plugin
{
public:
    VST3Plugin (X11Host& h, const std::string& binaryFolder) : host (h), frame (h)
    {
        library = libraryIn (binaryFolder);
        // RTLD_NOW makes unresolved symbols fail here instead of at a later call, and RTLD_LOCAL
        // keeps the module's symbols from being used to resolve those of other libraries.
        module = dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
        {
            problem = std::string ("dlopen: ") + dlerror();
            return;
        }

        // Linux VST3 modules are entered before their factory is asked for and left
        // before they are unloaded.
        auto moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry"));
        moduleExit = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit"));
        auto getFactory = reinterpret_cast<IPluginFactory* (PLUGIN_API*)()> (dlsym (module, "GetPluginFactory"));
        if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr || ! moduleEntry (module))
        {
            problem = "not a VST3 module: " + library;
            return;
        }
        // Set once ModuleEntry has succeeded, so that the destructor calls ModuleExit only for a
        // module that was entered.
        entered = true;

        factory = getFactory();
        // Takes the first class of the audio effect category that gives a component; other
        // classes, such as the controller, are passed over.
        for (int32 i = 0; factory != nullptr && i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info;
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
        }
        if (component == nullptr || component->initialize (nullptr) != kResultOk)
        {
            problem = "no audio component";
            return;
        }

        TUID controllerId;
        // The terms run in order and stop at the first failure. The controller is a separate
        // object made by the same factory, so a component that names no controller class is turned
        // down here.
        if (component->getControllerClassId (controllerId) != kResultOk
            || factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk
            || controller->initialize (nullptr) != kResultOk)
        {
            problem = "no edit controller";
            return;
        }

        component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentConnection));
        controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerConnection));
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            // Connected both ways, so that messages can pass from the component to the controller
            // and back. Both are left unconnected if either lacks the interface.
            componentConnection->connect (controllerConnection);
            controllerConnection->connect (componentConnection);
        }

        if (component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)) != kResultOk)
        {
            problem = "no audio processor";
            return;
        }

        // Every bus on, with silent buffers of its own. Moving the vectors of a
        // vector keeps their data where it is.
        for (const auto direction : { Vst::kInput, Vst::kOutput })
        {
            // For one stereo input and one stereo output this makes four buffers of 512 samples,
            // two lists of two pointers, and one entry each in inputs and outputs.
            for (int32 b = 0; b < component->getBusCount (Vst::kAudio, direction); ++b)
            {
                Vst::BusInfo info {};
                component->getBusInfo (Vst::kAudio, direction, b, info);
                component->activateBus (Vst::kAudio, direction, b, true);
                std::vector<Vst::Sample32*> pointers;
                for (int32 c = 0; c < info.channelCount; ++c)
                    pointers.push_back (samples.emplace_back (blockSize).data());
                channels.push_back (std::move (pointers));
                Vst::AudioBusBuffers buffers {};
                buffers.numChannels = info.channelCount;
                buffers.channelBuffers32 = channels.back().data();
                (direction == Vst::kInput ? inputs : outputs).push_back (buffers);
            }
        }

        // VST3 fixes this order: the setup is given while the component is inactive, then it is
        // activated, then processing starts. The destructor goes back in reverse.
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
        processor->setupProcessing (setup);
        component->setActive (true);
        processor->setProcessing (true);
        active = true;
    }

    ~VST3Plugin() override
    {
        // The editor goes first, because its view was made by the controller and may still use it
        // and the frame.
        closeEditor();
        if (active)
        {
            processor->setProcessing (false);
            component->setActive (false);
        }
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->disconnect (controllerConnection);
            controllerConnection->disconnect (componentConnection);
        }
        // The objects' code lives in the module, so they are all released before ModuleExit and
        // dlclose.
        releaseOnce (componentConnection);
        releaseOnce (controllerConnection);
        releaseOnce (processor);
        if (controller != nullptr)
            controller->terminate();
        releaseOnce (controller);
        if (component != nullptr)
            component->terminate();
        releaseOnce (component);
        releaseOnce (factory);
        if (entered)
            moduleExit();
        if (module != nullptr)
            dlclose (module);
    }

    bool isReady() const override { return active; }

    // Needs a controller, so isReady() must be true before this is called.
    bool openEditor (const X11Host::Window& window) override
    {
        view = controller->createView (Vst::ViewType::kEditor);
        if (view == nullptr || view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
            return false;
        // The frame needs the window before the view gets the frame, because the plug-in may ask
        // for a new size from within attached().
        frame.window = window;
        ViewRect size;
        if (view->getSize (&size) == kResultOk)
            host.resize (window, size.getWidth(), size.getHeight());
        view->setFrame (&frame);
        // The X window id itself travels in the pointer argument; it is not the address of one.
        return view->attached (reinterpret_cast<void*> (window.socket), kPlatformTypeX11EmbedWindowID) == kResultTrue;
    }

    void closeEditor() override
    {
        if (view == nullptr)
            return;
        // The view leaves its parent window first, then loses the frame so that it can't call
        // back, and is released last.
        view->removed();
        view->setFrame (nullptr);
        releaseOnce (view);
    }

    // Runs on the audio thread once an AudioThread has the plug-in. The buffers are cleared for
    // each block, outputs included, so nothing from the block before is left in them.
    void process() override
    {
        for (auto& channel : samples)
            std::fill (channel.begin(), channel.end(), 0.0f);
        for (auto* buses : { &inputs, &outputs })
            for (auto& bus : *buses)
                bus.silenceFlags = 0;

        Vst::ProcessData data {};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = (int32) inputs.size();
        data.numOutputs = (int32) outputs.size();
        data.inputs = inputs.data();
        data.outputs = outputs.data();
        processor->process (data);
    }

private:
    X11Host& host;
    Frame frame;
    void* module = nullptr;
    bool (*moduleExit)() = nullptr;
    bool entered = false, active = false;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentConnection = nullptr;
    Vst::IConnectionPoint* controllerConnection = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    IPlugView* view = nullptr;
    // The actual audio data. Entries of inputs and outputs point into channels, whose pointers
    // lead here, so none of these may be resized once processing has begun.
    std::vector<std::vector<float>> samples;
    std::vector<std::vector<Vst::Sample32*>> channels;
    std::vector<Vst::AudioBusBuffers> inputs, outputs;
};

//==============================================================================
/** The host's URID map: one number per URI, from any thread. */
class UridMap
{
public:
    // The lambda captures nothing, so it converts to the C function pointer LV2 wants, and the
    // object comes back through the handle. The feature therefore holds this object's address,
    // which must not change.
    UridMap() : feature { this, [] (LV2_URID_Map_Handle handle, const char* uri)
                          { return static_cast<UridMap*> (handle)->map (uri); } }
    {
    }

    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto it = std::find (uris.begin(), uris.end(), uri);
        // Numbers start at 1, because 0 means "no URID" in LV2. The first URI gets 1, the second
        // 2, and asking for the first again gives 1. Entries are not removed, so a number stays
        // valid as long as the map.
        if (it != uris.end())
            return (LV2_URID) (it - uris.begin() + 1);
        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    LV2_URID_Map feature;

private:
    std::mutex lock;
    std::vector<std::string> uris;
};

/** The number of audio input and output ports an LV2 bundle's description lists. */
void countAudioPorts (const std::string& bundle, int& inputs, int& outputs)
{
    inputs = outputs = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator (bundle, error))
    {
        if (entry.path().extension() != ".ttl")
            continue;
        std::ifstream file (entry.path());
        std::string line;
        // Works line by line, without parsing Turtle: a port counts if its line names
        // lv2:AudioPort, and as an output unless the same line names lv2:InputPort. Both types
        // must thus stand on one line. The .ttl files of the bundle are added up.
        while (std::getline (file, line))
            if (line.find ("lv2:AudioPort") != std::string::npos)
                (line.find ("lv2:InputPort") != std::string::npos ? inputs : outputs) += 1;
    }
}

class LV2Plugin final : public Plugin
{
public:
    // LV2 wants the bundle path to end in a separator, so one is added to the copy given to the
    // plug-in. Construction goes in stages and reports failures as VST3Plugin does.
    LV2Plugin (X11Host& h, const std::string& bundleIn, const std::string& uriIn)
        : host (h), bundle (bundleIn + "/"), uri (uriIn)
    {
        library = libraryIn (bundleIn);
        module = dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
        {
            problem = std::string ("dlopen: ") + dlerror();
            return;
        }

        auto descriptorAt = reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (module, "lv2_descriptor"));
        auto uiDescriptorAt = reinterpret_cast<const LV2UI_Descriptor* (*) (uint32_t)> (dlsym (module, "lv2ui_descriptor"));
        // LV2 libraries list their plug-ins by index and return null past the last, which ends the
        // search if the URI is not found.
        for (uint32_t i = 0; descriptorAt != nullptr && descriptor == nullptr; ++i)
        {
            const auto* d = descriptorAt (i);
            if (d == nullptr)
                break;
            if (uri == d->URI)
                descriptor = d;
        }
        // The library's first editor is taken without comparing its URI.
        uiDescriptor = uiDescriptorAt != nullptr ? uiDescriptorAt (0) : nullptr;
        if (descriptor == nullptr || uiDescriptor == nullptr)
        {
            problem = "no plug-in or editor descriptor for " + uri;
            return;
        }

        // What hosts such as Ardour give: a URID map and a bounded block length,
        // told through the options feature.
        const LV2_Options_Option options[] {
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (maxBlockLength),
              urids.map (LV2_ATOM__Int), &maxBlockLength },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr }
        };
        // The plug-in may keep this map and call it later, from process() or its editor, so it
        // points to a member and not to a local.
        const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
        const LV2_Feature* features[] { &mapFeature, &boundedFeature, &optionsFeature, nullptr };

        instance = descriptor->instantiate (descriptor, sampleRate, bundle.c_str(), features);
        if (instance == nullptr)
        {
            problem = "the plug-in did not instantiate";
            return;
        }

        // JUCE's port order: audio inputs, audio outputs, then the atom input and
        // output, latency, free-wheeling and enabled.
        int audioInputs = 0, audioOutputs = 0;
        countAudioPorts (bundleIn, audioInputs, audioOutputs);
        audio.assign ((size_t) (audioInputs + audioOutputs), std::vector<float> (blockSize));
        // Ports are numbered in the order they are connected. With two inputs and two outputs,
        // audio takes 0 to 3, the atom input 4, the atom output 5, latency 6, free-wheeling 7 and
        // enabled 8. A wrong count of audio ports would shift all that follow.
        uint32_t port = 0;
        for (auto& buffer : audio)
            descriptor->connect_port (instance, port++, buffer.data());
        // The size covers the sequence's body header and nothing more, which is how LV2 describes
        // a sequence without events.
        atomIn.atom = { (uint32_t) sizeof (LV2_Atom_Sequence_Body), urids.map (LV2_ATOM__Sequence) };
        descriptor->connect_port (instance, port++, &atomIn);
        descriptor->connect_port (instance, port++, atomOut.data());
        descriptor->connect_port (instance, port++, &latency);
        descriptor->connect_port (instance, port++, &freeWheeling);
        descriptor->connect_port (instance, port++, &enabled);
        if (descriptor->activate != nullptr)
            descriptor->activate (instance);
        active = true;

        idle = static_cast<const LV2UI_Idle_Interface*> (uiDescriptor->extension_data (LV2_UI__idleInterface));
        resizeFeature = { this, [] (LV2UI_Feature_Handle handle, int width, int height)
                          {
                              auto* self = static_cast<LV2Plugin*> (handle);
                              // Uses the window that openEditor stored last, and returns 0, which
                              // LV2 takes as success.
                              self->host.resize (self->window, width, height);
                              return 0;
                          } };
    }

    ~LV2Plugin() override
    {
        closeEditor();
        // Deactivating is due only if activation was reached, while an instance that exists needs
        // its cleanup. Both run before the library that holds their code is closed.
        if (active && descriptor->deactivate != nullptr)
            descriptor->deactivate (instance);
        if (instance != nullptr)
            descriptor->cleanup (instance);
        if (module != nullptr)
            dlclose (module);
    }

    bool isReady() const override { return active; }

    bool openEditor (const X11Host::Window& w) override
    {
        // Stored before the editor is made, because the plug-in may call the resize feature from
        // within instantiate.
        window = w;
        const LV2_Options_Option noOptions[] { { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (noOptions) };
        // Hands the editor the plug-in instance itself, so the two can work on shared data
        // directly within this process.
        const LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, instance };
        const LV2_Feature parent { LV2_UI__parent, reinterpret_cast<void*> (window.socket) };
        const LV2_Feature resize { LV2_UI__resize, &resizeFeature };
        const LV2_Feature* features[] { &mapFeature, &optionsFeature, &instanceAccess, &parent, &resize, nullptr };

        LV2UI_Widget widget = nullptr;
        // The write function ignores what it gets, so port changes the editor sends through it do
        // not reach the plug-in.
        ui = uiDescriptor->instantiate (uiDescriptor, uri.c_str(), bundle.c_str(),
                                        [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}, this,
                                        &widget, features);
        // The editor relies on the host to call its idle function, which does its event work;
        // run() does so at least about every 5 ms unless a callback holds it up.
        if (ui != nullptr && idle != nullptr)
            idleId = host.eachRound ([this] { idle->idle (ui); });
        return ui != nullptr;
    }

    void closeEditor() override
    {
        if (ui == nullptr)
            return;
        // The idle source goes first, since its callback would otherwise use the editor after
        // cleanup has freed it.
        host.remove (idleId);
        uiDescriptor->cleanup (ui);
        ui = nullptr;
    }

    void process() override
    {
        for (auto& buffer : audio)
            std::fill (buffer.begin(), buffer.end(), 0.0f);
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (atomOut.data());
        // Before a run, an atom output must state its room: 1024 x 8 bytes less the 8-byte atom
        // header gives 8184. The plug-in overwrites this header with its own sequence, so it is
        // written anew for each block.
        out->atom = { (uint32_t) (atomOut.size() * sizeof (atomOut[0]) - sizeof (LV2_Atom)), urids.map (LV2_ATOM__Chunk) };
        descriptor->run (instance, blockSize);
    }

private:
    X11Host& host;
    const std::string bundle, uri;
    void* module = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    const LV2UI_Descriptor* uiDescriptor = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    LV2_Handle instance = nullptr;
    LV2UI_Handle ui = nullptr;
    LV2UI_Resize resizeFeature {};
    X11Host::Window window;
    int idleId = 0;
    bool active = false;

    UridMap urids;
    const int32_t maxBlockLength = blockSize;
    // From here on are the buffers whose addresses connect_port handed to the plug-in. It reads
    // and writes them in run(), so they must keep their place for the life of the instance.
    std::vector<std::vector<float>> audio;
    LV2_Atom_Sequence atomIn {};
    std::vector<uint64_t> atomOut = std::vector<uint64_t> (1024); // 8 kB, aligned for atoms
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
};
} // namespace

// Returns an object even if loading failed; the caller has to ask isReady() before opening an
// editor or processing, and problem holds the reason.
std::unique_ptr<Plugin> loadVST3 (X11Host& host, const std::string& binaryFolder)
{
    return std::make_unique<VST3Plugin> (host, binaryFolder);
}

std::unique_ptr<Plugin> loadLV2 (X11Host& host, const std::string& bundle, const std::string& uri)
{
    return std::make_unique<LV2Plugin> (host, bundle, uri);
}
} // namespace barehost
