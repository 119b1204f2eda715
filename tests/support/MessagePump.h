#pragma once

// Running JUCE's message loop from a test body on the message thread. Header-only, so
// the host tests (which do not link the test support library) can use it too.

#include <juce_events/juce_events.h>

namespace testutil
{
/** Runs the message loop for about ms milliseconds (timers, async updates, repaints). */
inline void pumpMessages (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Runs the message loop until done() holds or about timeoutMs have passed; returns
    done(). */
template <typename Done>
bool pumpUntil (Done&& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages (10);
    }
    return true;
}
} // namespace testutil
