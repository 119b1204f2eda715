/*
 * Builds a level and frequency grid by turning axis values into queued marks. resized() gives the
 * axes their pixel ranges, and painting goes through paintDisplay(), which calls paintBackground()
 * whenever the grid has to be rebuilt. The grid routines walk candidate values and leave it to
 * addGridMark() to drop those outside the axis or too near an edge, so they may overshoot the
 * range. Nothing is drawn until paintGridItems() works through the queue.
 */
#include "framework/editor/FreqDisplay.h"

#include "framework/editor/GraphText.h"

#include <algorithm>
#include <cmath>

namespace tesk
{
namespace
{
// Tenths of the fractional part of v, to the nearest tenth (0 to 10).
int roundedTenths (double v)
{
    return (int) std::floor ((v - std::floor (v)) * 10.0 + 0.5);
}
} // namespace

FreqDisplay::FreqDisplay()
{
    // Runs resized() before the ranges below are set, so the pixel ends are in place when each
    // recalculate() pairs them with its real range.
    setSize (400, 200);

    yAxis1.min = -40.0;
    yAxis1.max = 40.0;
    yAxis1.recalculate();
    yAxis2.min = -80.0;
    yAxis2.max = 0.0;
    yAxis2.recalculate();
    freqAxis.min = 30.0;
    freqAxis.max = 21000.0;
    freqAxis.recalculate();

    setOpaque (true);
    xAxis = &freqAxis;
    yAxis = &yAxis1;
}

FreqDisplay::~FreqDisplay() = default;

void FreqDisplay::paint (juce::Graphics& g)
{
    paintDisplay (g);
}

void FreqDisplay::resized()
{
    const float h = (float) getHeight();
    for (auto* axis : { &yAxis1, &yAxis2 })
    {
        // Levels grow upwards, so the scale is negative: with h = 200 and -40..40 it is -2.5
        // pixels per unit, and level 0 lands at (0 + 40) * -2.5 + 200 = 100.
        axis->pixelStart = h;
        axis->pixelEnd = 0.0f;
        axis->recalculate();
    }
    freqAxis.pixelStart = 0.0f;
    freqAxis.pixelEnd = (float) getWidth();
    freqAxis.recalculate();
}

void FreqDisplay::paintBackground (juce::Graphics& g)
{
    drawLinearGrid (g, yAxis2, 0, false);
    drawLinearGrid (g, yAxis1, fullGridLines ? 10 : 1, fullGridLines);
    paintGrid (g);
}

void FreqDisplay::drawLinearGrid (juce::Graphics& g, const DisplayAxis& axis, int style, bool majorsOnly)
{
    static constexpr float majorSteps[] = { 1.0f, 2.0f, 5.0f, 10.0f, 20.0f, 50.0f };
    static constexpr float minorSteps[] = { 0.5f, 0.5f, 1.0f, 5.0f, 5.0f, 10.0f };

    // Value units per 24 pixels decide the step.
    const float units = 24.0f / (float) ((double) getHeight() / (axis.max - axis.min));
    int k = 0;
    // The negated test also carries a NaN past the last step. At height 200 and a range of 80, 24
    // pixels cover 9.6 units, so major is 10 and minor 5; above 50 units no grid is drawn.
    while (k < 6 && ! (units <= majorSteps[k]))
        ++k;
    if (k == 6)
        return;

    const float major = majorSteps[k];
    const float minor = minorSteps[k];
    const int minorsPerMajor = juce::roundToInt (major / minor);
    const float topEnd = std::max (axis.pixelStart, axis.pixelEnd) - 8.0f;

    // Starting on a multiple of major at or below min puts the major marks at the multiples of
    // minorsPerMajor in i.
    float v = (float) (std::floor (axis.min / major) * major);
    for (int i = 0; axis.max > v; ++i)
    {
        if (i % minorsPerMajor == 0)
        {
            float p = 0.0f;
            const double value = v;
            axis.valuesToPositions (&value, &p, 1);
            const auto text = p >= topEnd ? juce::String() : graphtext::general (std::abs ((double) v));
            addGridMark (g, axis, text, majorsOnly ? 0.0f : 11.0f, style, v, gridColour);
        }
        else if (! majorsOnly)
        {
            const bool medium = minorsPerMajor == 4 && i % minorsPerMajor == 2;
            addGridMark (g, axis, {}, medium ? 6.0f : 3.0f, style, v, gridColour);
        }

        const float next = v + minor;
        if (next == v) // the step vanished in single precision: nothing more to mark
            break;
        v = next;
    }
}

void FreqDisplay::paintGrid (juce::Graphics& g)
{
    // Octaves per 100 pixels.
    const float b = (float) (freqAxis.octaves / ((double) getWidth() * 0.01));

    if (b > 0.5f)
    {
        for (int d = 1; d <= 9; ++d)
        {
            bool labelled = d == 1;
            if (b <= 4.0f)
                labelled = labelled || d == 5;
            if (b <= 2.0f)
                labelled = labelled || d == 2 || d == 3;
            if (b <= 0.8f)
                labelled = true;

            for (const float decade : { 10.0f, 100.0f, 1000.0f, 10000.0f })
                addFrequencyMark (g, (float) d * decade, labelled);
        }
        return;
    }

    // Half steps (labels at whole multiples) or tenth steps (labels at even tenths).
    const bool halves = b > 0.2f;
    const float step = halves ? 0.5f : 0.1f;
    for (float c = 1.0f; c < 10.0f; c += step)
    {
        // The sum drifts in single precision, hence the rounding; just under 2 it gives 10, which
        // is even and still earns a label.
        const int tenths = roundedTenths (c);
        const bool labelled = halves ? tenths == 0 : tenths % 2 == 0;
        for (const float decade : { 10.0f, 100.0f, 1000.0f, 10000.0f })
            addFrequencyMark (g, c * decade, labelled);
    }
}

void FreqDisplay::addFrequencyMark (juce::Graphics& g, float frequency, bool labelled)
{
    juce::String text;
    if (labelled)
    {
        if (frequency < 1000.0f)
        {
            text = graphtext::fixed (frequency, 0);
        }
        else
        {
            const double kilo = frequency * 0.001;
            text = graphtext::fixed (kilo, roundedTenths (kilo) != 0 ? 1 : 0) + "k";
        }
    }

    int style = 3;
    float length = labelled ? 12.0f : 3.0f;
    if (fullGridLines)
    {
        // For styles 4 and 6 length is the gap left at the bottom, not the size of a tick, so 0
        // gives a full-height line.
        style = gridLeftMargin ? 6 : 4;
        length = labelled ? 0.0f : 10.0f;
    }

    addGridMark (g, freqAxis, text, length, style, frequency, gridColour);
}
} // namespace tesk
