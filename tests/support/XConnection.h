#pragma once

// A connection of a test's own to an X server, through libX11 and X extension libraries
// opened at run time, as JUCE opens libX11. Header-only, so the host tests (which do not
// link the test support library) and the test and benchmark entry points can use it.

#include <dlfcn.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace testutil
{
/** Opens libX11 and the given extension libraries (such as "libXtst.so.6"), then a
    connection to the X server of DISPLAY, or to the named display. Not open when a
    library or the server is missing. Closes the connection and the libraries when it
    goes. */
class XConnection
{
public:
    explicit XConnection (std::initializer_list<const char*> extensionLibraries = {}, const std::string& displayName = {})
    {
        x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return;

        for (const auto* name : extensionLibraries)
        {
            auto* library = dlopen (name, RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr)
                return;
            extensions.push_back (library);
        }

        auto openDisplay = symbol<void* (*) (const char*)> ("XOpenDisplay");
        closeDisplay = symbol<CloseDisplay> ("XCloseDisplay");
        if (openDisplay != nullptr && closeDisplay != nullptr)
            display = openDisplay (displayName.empty() ? nullptr : displayName.c_str());
    }

    ~XConnection()
    {
        if (display != nullptr)
            closeDisplay (display);
        for (auto library = extensions.rbegin(); library != extensions.rend(); ++library)
            dlclose (*library);
        if (x11 != nullptr)
            dlclose (x11);
    }

    XConnection (const XConnection&) = delete;
    XConnection& operator= (const XConnection&) = delete;

    bool isOpen() const { return display != nullptr; }

    /** The Display* of the connection, or null. */
    void* get() const { return display; }

    /** A function of libX11 or of one of the extension libraries, as a pointer of type
        Function; null when none of them has it. */
    template <typename Function>
    Function symbol (const char* name) const
    {
        void* found = x11 != nullptr ? dlsym (x11, name) : nullptr;
        for (size_t i = 0; found == nullptr && i < extensions.size(); ++i)
            found = dlsym (extensions[i], name);
        return reinterpret_cast<Function> (found);
    }

private:
    using CloseDisplay = int (*) (void*);

    void* x11 = nullptr;
    std::vector<void*> extensions;
    void* display = nullptr;
    CloseDisplay closeDisplay = nullptr;
};
} // namespace testutil
