#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk
{
/** A label that, when its text is too wide, drops characters from the start instead
    of the end and shows ".." in front, right-aligned, so that the end of a long
    preset path stays visible. A text that fits is drawn with the label's own
    justification. Used like a juce::Label. Message thread only.
*/
class LabelLeftEllipses : public juce::Label
{
public:
    using juce::Label::Label;

    void paint (juce::Graphics& g) override;

    /** The text to show for text in font within width pixels, with its justification:
        unchanged when it fits (or when no shortening fits), else ".." and the longest
        end of the text for which the whole fits, right-justified. */
    static std::pair<juce::String, juce::Justification> fitFromEnd (const juce::String& text, const juce::Font& font,
                                                                    float width, juce::Justification ownJustification);
};
} // namespace tesk
