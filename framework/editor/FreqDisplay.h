#pragma once

#include "framework/editor/GraphDisplay.h"

namespace tesk
{
/** A frequency display: a logarithmic frequency axis (30 Hz to 21 kHz) across the
    width, two linear level axes up the height (-40..40 labelled on the right and
    -80..0 on the left), and a frequency grid whose density follows the width.

    The axes follow the component's size (resized()); owners that change a range
    call recalculate() on the axis and invalidateBackground().
*/
class FreqDisplay : public GraphDisplay
{
public:
    FreqDisplay();
    ~FreqDisplay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Level grid of yAxis2 on the left, of yAxis1 on the right, then the frequency grid. */
    void paintBackground (juce::Graphics& g) override;

    /** Queues the marks of a linear level axis: majors every 1, 2, 5, 10, 20 or 50
        units (the first step that leaves 24 pixels per major) with unsigned labels,
        minors between them unless majorsOnly. */
    void drawLinearGrid (juce::Graphics& g, const DisplayAxis& axis, int style, bool majorsOnly);

    /** Queues the frequency lines and labels; the density depends on the octaves per
        100 pixels. */
    void paintGrid (juce::Graphics& g);

    /** Queues one frequency line, labelled ("50", "1.5k") or not. */
    void addFrequencyMark (juce::Graphics& g, float frequency, bool labelled);

    DisplayAxisLinear yAxis1;         ///< -40..40, labelled on the right; yAxis points here
    DisplayAxisLinear yAxis2;         ///< -80..0, labelled on the left
    DisplayAxisLogarithmic freqAxis;  ///< 30..21000 Hz; xAxis points here

    /** Grid lines across the display instead of short ticks at the edges. */
    bool fullGridLines = false;
    /** With fullGridLines, keep vertical lines out of the left label column. */
    bool gridLeftMargin = true;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreqDisplay)
};
} // namespace tesk
