#pragma once

#include <array>
#include <atomic>
#include <cstddef>

struct _XDisplay;

namespace tesk
{
/** Converters of Xlib's that the plug-in puts on JUCE's connection, one per code (an
    event type for XESetWireToEvent, an error code for XESetWireToError), each in front
    of the converter in place (Xlib's own, or another's): ours is called first and hands
    on to the one it replaced, which still does the work.

    Xlib calls a converter on whichever thread reads the connection, with the connection
    locked; converters go in and out with the connection locked as well (JUCE's X lock),
    so a converter of ours always finds the one it replaced at hand. */
template <typename Converter, int numCodes>
class XlibConverterChain
{
public:
    /** Xlib's function that sets the converter for a code and returns the one it
        replaced. */
    using Setter = Converter (*) (_XDisplay*, int, Converter);

    /** Puts ours in front of the converter in place for code. */
    void install (Setter set, _XDisplay* display, int code, Converter ours)
    {
        replaced[(size_t) code].store (set (display, code, ours), std::memory_order_release);
    }

    /** The converter ours replaced for code, which does the work; null when ours is not
        in front of one. */
    Converter next (int code) const
    {
        return code >= 0 && code < numCodes ? replaced[(size_t) code].load (std::memory_order_acquire) : nullptr;
    }

    /** Puts the converter ours replaced back when ours is still in place. A converter
        installed after ours stays, and ours beneath it keeps handing on to the one it
        replaced: the connection closes, and every converter with it, before the
        plug-in's code can go. */
    void remove (Setter set, _XDisplay* display, int code, Converter ours)
    {
        const auto before = next (code);
        if (before == nullptr)
            return;

        const auto current = set (display, code, before);
        if (current != ours)
            set (display, code, current);
        else
            replaced[(size_t) code].store (nullptr, std::memory_order_release);
    }

private:
    std::array<std::atomic<Converter>, (size_t) numCodes> replaced {};
};
} // namespace tesk
