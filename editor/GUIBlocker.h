#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tesk
{
/** A translucent layer laid over the product editor's controls while the settings
    page is shown: it darkens what lies beneath, swallows every mouse click aimed at
    it, and reports the release of any click to its owner through onClick.

    onClick may destroy the blocker (closing the settings page does): the blocker
    calls a copy of the callable as the last thing it does, so neither the blocker nor
    the callable's own captured state is touched after the blocker has gone.

    Message thread only.
*/
class GUIBlocker : public juce::Component
{
public:
    /** 600 x 400, onClick empty. */
    GUIBlocker();
    ~GUIBlocker() override;

    /** Any button, any position, any modifier keys: calls onClick when it holds a
        callable. The release also arrives here when the press began on the blocker
        and the pointer left it. */
    void mouseUp (const juce::MouseEvent&) override;
    /** Black at alpha 0x3f over everything. */
    void paint (juce::Graphics&) override;

    /** Called on every mouse release; may destroy the blocker. */
    std::function<void()> onClick;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUIBlocker)
};
} // namespace tesk
