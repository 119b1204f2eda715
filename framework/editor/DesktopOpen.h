#pragma once

#include <juce_core/juce_core.h>

namespace tesk
{
/** Opens target (a web address or the full path of a file or folder) with the
    desktop's default application for it: the browser, the document viewer, the file
    manager.

    On Linux xdg-open gets target as its single argument, started without a shell, so
    no character of target can act as shell syntax. The result says whether the opener
    could be started and ran to completion of its hand-over; a desktop without xdg-open
    gives false and shows nothing. An empty target opens nothing and gives false.

    Message thread (it waits for the short-lived intermediate process). */
bool openWithDesktop (const juce::String& target);
} // namespace tesk
