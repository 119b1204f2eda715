#pragma once

namespace tesk
{
/** Lets JUCE handle now the pointer and key input that the window system already holds
    for it, before the caller decides something that input could change.

    A timer can run before the message thread has read the presses and keys that came
    before it: the thread was busy, or JUCE's message queue is served before its X
    connection. After a round trip to the X server, every press and key that the server
    took before this call has been sent to JUCE's connection (the server handles input
    before the requests of its clients); JUCE's own handler for the connection then
    dispatches whatever is queued, as the event loop would have a moment later.

    Message thread only. The handlers it runs may delete components, the caller's owner
    among them: check a juce::Component::SafePointer afterwards. Does nothing without an
    X connection. */
void handleQueuedWindowInput();
} // namespace tesk
