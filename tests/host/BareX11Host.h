#pragma once

// A small host of the plug-in's editors written against raw Xlib, as a GTK host such as
// Ardour behaves: a connection of its own to the X server, top-level windows with a
// socket window the editor is embedded in (XEmbed), one run loop on the host's thread
// that watches the plug-in's file descriptors (the VST3 IRunLoop a host provides on
// Linux), runs its timers and calls an LV2 editor's idle interface, and an X error
// handler that, like GDK's, ends the process on any X error of any connection, except
// errors of the host's own requests that it traps as GTK does.
//
// It loads the built binaries itself (dlopen, the VST3 and LV2 entry points), so the
// plug-in's copy of JUCE meets nothing of the JUCE that this test binary links. No JUCE
// or X11 type appears in this header: windows are X ids, a display is a pointer.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace barehost
{
/** The host's side of the X server. One at a time per process: the X error handler is
    the process's. */
class X11Host
{
public:
    /** Opens a connection to the server of DISPLAY and installs the host's handler. */
    X11Host();
    ~X11Host();

    X11Host (const X11Host&) = delete;
    X11Host& operator= (const X11Host&) = delete;

    bool isOpen() const { return display != nullptr; }

    /** A host window: a top-level and, filling it, the socket the editor goes into. */
    struct Window
    {
        unsigned long toplevel = 0, socket = 0;
        /** The host's own text field above the socket (openWindowWithField), or 0. */
        unsigned long field = 0;
    };

    /** Creates and maps a top-level window with a socket of the given size. */
    Window openWindow (int width, int height, const std::string& title);
    void resize (const Window& window, int width, int height);

    /** Where a host window's toolkit puts the input focus for its own keys. */
    enum class KeyWindow
    {
        /** On the field itself, a window of its own (as GTK 2's widgets have). */
        field,
        /** On a window of the top-level's own beside the socket and outside the area
            shown, which the toolkit gives the focus whenever the window manager or the
            host activates the top-level (WM_TAKE_FOCUS), and whose keys it hands to the
            field it chose: GTK 3's focus window, JUCE's key window. */
        beside
    };

    /** A top-level window with a text field of the host's own above the socket, as hosts
        that show an editor in their main window have beside it (a track name, a preset
        name). The field behaves as a toolkit's: a press into it gives it the input focus
        (as keys says) with the press's server time, and the keys it gets are typed into
        it. The window names this process (_NET_WM_PID), and notes the server time of the
        user's latest press in it (a button pressed anywhere in it, a key typed into its
        field) for window managers, as GTK does: _NET_WM_USER_TIME on a window of its own
        that the top-level names in _NET_WM_USER_TIME_WINDOW. Unless userOpened, it says
        that no user action opened it (user time 0), as a host's windows opened by the
        host itself (while a session loads) do, and a window manager leaves the input
        focus where it is when it appears; so it does when it is shown again while
        another window of the host's had a later press. */
    Window openWindowWithField (int width, int height, const std::string& title, bool userOpened = true, int x = 100,
                                int y = 80, KeyWindow keys = KeyWindow::field);

    /** A top-level window that holds the editor alone, as a host built on JUCE shows a
        plug-in's editor: the socket fills it, and the host's key window lies beside it
        (KeyWindow::beside, with no field to hand keys to). It names this process and
        notes no user time. */
    Window openWindowAlone (int width, int height, const std::string& title);
    /** The text typed into window's field so far. */
    std::string fieldText (const Window& window) const;
    void clearField (const Window& window);
    /** The host gives window's field the input focus by itself (with the server's time
        now), as a toolkit does for the widget that had it when its window is activated. */
    void focusField (const Window& window);
    /** The window that holds the host's keys for window: its field, or its key window
        (KeyWindow::beside). */
    unsigned long keyWindowOf (const Window& window);

    /** Takes window off the screen and shows it again, with whatever the plug-in made
        inside it, as a GTK host hides and shows a plug-in's window. */
    void hide (const Window& window);
    void show (const Window& window);

    /** Makes window the active one, as a host does when the user brings it back: asks the
        window manager (_NET_ACTIVE_WINDOW), or without one moves the input focus to it
        (to its key window, when it has one). */
    void activate (const Window& window);

    /** A window's area on the screen; empty (zero size) when it is not viewable. */
    struct Area
    {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Area screenArea (unsigned long window);

    /** Destroys the top-level window (and with it the socket and whatever the plug-in
        made inside it), as GTK does when a window is closed. With sync the request has
        reached the server when this returns; otherwise it has only been sent. */
    void destroy (const Window& window, bool sync);

    /** The first window inside the socket (the plug-in's), or 0. */
    unsigned long embeddedChild (const Window& window);

    /** The XEmbed messages a socket sends to the window embedded in it. */
    enum XEmbed : long
    {
        embeddedNotify = 0,
        windowActivate = 1,
        windowDeactivate = 2,
        focusIn = 4,
        focusOut = 5
    };

    /** Sends an XEmbed message to the plug-in's window, as GtkSocket does (socket is
        the socket window, sent along with the embedded notification). The request is
        trapped as GTK traps it: a window that has gone gives an error on the host's
        connection, which the host expects. */
    void sendXEmbed (unsigned long plugWindow, XEmbed message, unsigned long socket = 0);

    /** Names a window in the handler's report of an error about it. */
    void nameWindow (unsigned long window, const std::string& name);
    /** What the host is doing, for the handler's report. */
    void setStage (const std::string& stage);

    /** Runs the loop for about ms milliseconds (at least one round). */
    void run (int ms);

    /** Watches fd for input on the host's loop; callback runs there. Returns an id for
        remove(). */
    int watch (int fd, std::function<void()> callback);
    /** Calls callback every ms milliseconds on the host's loop. */
    int every (int ms, std::function<void()> callback);
    /** Calls callback in every round of the host's loop. */
    int eachRound (std::function<void()> callback);
    void remove (int id);

    /** Asks about a window that does not exist, on the host's own connection, and
        returns whether that error reached the host's handler (which expects it and
        goes on). */
    bool errorOnOwnConnectionReachesHost();

    /** Installs the host's handler again (another function of the host's, which acts
        the same), as a toolkit may while a plug-in's windows exist. */
    void replaceErrorHandler();

    /** An error trap as GTK 3 pushes one around requests that may fail (as
        gdk_x11_display_error_trap_push and _pop do): the first push installs the trap's
        handler in place of the one in force and keeps that one; the last pop reads every
        reply and puts the kept handler back, whatever was installed meanwhile. The trap's
        handler ignores the errors of the host's own connection and, as the host's handler
        does, ends the process on an error of any other connection. */
    void pushErrorTrap();
    void popErrorTrap();

    /** The X error handler in force. */
    void* currentErrorHandler();
    /** Whether handler is one of the host's. */
    static bool isHostHandler (void* handler);

    /** The Display* of the host's connection. */
    void* getDisplay() const { return display; }

private:
    struct Source
    {
        int id = 0, fd = -1, intervalMs = 0;
        std::int64_t due = 0;
        std::function<void()> callback;
    };

    void runRound (int timeoutMs);
    void drainOwnEvents();
    int add (Source source);

    void handleFieldEvent (void* event);
    /** Gives window a socket of width x height, maps both and names the top-level. */
    void addSocketAndMap (Window& window, int width, int height, const std::string& title);

    /** A window of the host's own: its top-level, the field (or 0), the window that
        holds its user time (or 0: it notes none), its key window (KeyWindow::beside, or
        0), whether its toolkit gave the field the keys, and the text typed into the
        field. */
    struct FieldWindow
    {
        unsigned long toplevel = 0, field = 0, userTimeWindow = 0, keyWindow = 0;
        bool fieldChosen = false;
        std::string text;
    };
    void addKeyWindow (FieldWindow& window);
    FieldWindow* findFieldWindow (unsigned long window);
    void setUserTime (const FieldWindow& window, unsigned long time);

    void* display = nullptr;
    void* previousHandler = nullptr;
    std::vector<FieldWindow> fieldWindows;
    std::vector<Source> sources;
    int lastId = 0;
    std::vector<unsigned long> destroyed;
};

/** A plug-in loaded from its built binary by the bare host. Destroying it closes the
    editor if open, releases every object of the plug-in and unloads its library. */
class Plugin
{
public:
    virtual ~Plugin() = default;

    /** Whether the binary loaded and an instance was made; else see problem. */
    virtual bool isReady() const = 0;
    const std::string& getProblem() const { return problem; }

    /** Embeds a new editor in the window's socket; the window takes the editor's size. */
    virtual bool openEditor (const X11Host::Window& window) = 0;
    /** Lets the editor go (IPlugView::removed and release; LV2 ui cleanup). */
    virtual void closeEditor() = 0;

    /** One audio block of 512 samples at 48 kHz. Audio-thread side. */
    virtual void process() = 0;

    /** The path of the loaded library, for looking it up in /proc/self/maps. */
    const std::string& libraryPath() const { return library; }

protected:
    std::string problem, library;
};

std::unique_ptr<Plugin> loadVST3 (X11Host& host, const std::string& bundle);
std::unique_ptr<Plugin> loadLV2 (X11Host& host, const std::string& bundle, const std::string& uri);

/** Whether a file is mapped into this process (/proc/self/maps). */
bool isMapped (const std::string& path);

/** Plays audio blocks through plug-ins on a thread of its own, as a host's audio thread
    does while its editors open and close, until it goes. */
class AudioThread
{
public:
    explicit AudioThread (std::vector<Plugin*> plugins);
    ~AudioThread();

    AudioThread (const AudioThread&) = delete;
    AudioThread& operator= (const AudioThread&) = delete;

    long blocksPlayed() const { return blocks.load(); }

private:
    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    std::thread thread;
};
} // namespace barehost
