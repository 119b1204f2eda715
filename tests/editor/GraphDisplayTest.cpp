#include "framework/editor/ColourIds.h"
#include "framework/editor/FreqDisplay.h"
#include "framework/editor/GraphDragHandle.h"
#include "framework/editor/PluginComponent.h"

#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
/** A frequency display that counts how often its background is rendered. */
class CountingFreqDisplay : public tesk::FreqDisplay
{
public:
    void paintBackground (juce::Graphics& g) override
    {
        ++renders;
        tesk::FreqDisplay::paintBackground (g);
    }

    int renders = 0;
};

/** Paints component into a cleared ARGB image of its size times scale. */
juce::Image paintScaled (juce::Component& component, float scale)
{
    return testutil::paintToImage (component, scale);
}

/** Runs the grid builder of one frequency display width and returns its labels and lines. */
struct QueuedGrid
{
    std::vector<tesk::GraphDisplay::GridLabel> labels;
    std::vector<tesk::GraphDisplay::GridLine> lines;
};

QueuedGrid frequencyGrid (int width)
{
    tesk::FreqDisplay display;
    display.setSize (width, 200);
    juce::Image image (juce::Image::ARGB, 1, 1, true);
    juce::Graphics g (image);
    display.gridLabels.clear();
    display.gridLines.clear();
    display.paintGrid (g);
    return { display.gridLabels, display.gridLines };
}

std::vector<juce::String> textsInOrderOfX (std::vector<tesk::GraphDisplay::GridLabel> labels)
{
    std::sort (labels.begin(), labels.end(), [] (const auto& a, const auto& b) { return a.area.getX() < b.area.getX(); });
    std::vector<juce::String> texts;
    for (const auto& l : labels)
        texts.push_back (l.text);
    return texts;
}

bool hasLineAt (const std::vector<tesk::GraphDisplay::GridLine>& lines, float x)
{
    return std::any_of (lines.begin(), lines.end(), [x] (const auto& l) { return l.area.getX() == x; });
}

/** The queued marks of one level axis: (value of the mark, line length, label). */
struct LevelMark
{
    float position;
    float length;
    juce::String label;
};

std::vector<LevelMark> levelGrid (tesk::FreqDisplay& display, const tesk::DisplayAxis& axis, int style, bool majorsOnly)
{
    juce::Image image (juce::Image::ARGB, 1, 1, true);
    juce::Graphics g (image);
    display.gridLabels.clear();
    display.gridLines.clear();
    display.drawLinearGrid (g, axis, style, majorsOnly);

    std::vector<LevelMark> marks;
    for (const auto& line : display.gridLines)
    {
        LevelMark m { line.area.getY(), line.area.getWidth(), {} };
        for (const auto& label : display.gridLabels)
            if (label.area.getY() == line.area.getY() + 0.5f)
                m.label = label.text;
        marks.push_back (m);
    }
    return marks;
}

// The label of the i-th major from the bottom of an axis -range..0 (the bottom one is
// dropped at the edge, so marks[k] is major k + 1): unsigned, as %g prints it.
juce::String graphLabel (double range, float step, int i)
{
    return juce::String (juce::roundToInt (range - step * (float) i));
}

class WheelRecorder : public juce::Component
{
public:
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++events; }
    int events = 0;
};

juce::MouseWheelDetails wheel (float dx, float dy)
{
    juce::MouseWheelDetails w {};
    w.deltaX = dx;
    w.deltaY = dy;
    return w;
}

juce::MouseEvent eventOn (juce::Component& c)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    return juce::MouseEvent (source, { 10.0f, 10.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             juce::Time::getCurrentTime(), { 10.0f, 10.0f }, juce::Time::getCurrentTime(), 1, false);
}

bool sameRgb (juce::Colour a, juce::Colour b)
{
    return a.getRed() == b.getRed() && a.getGreen() == b.getGreen() && a.getBlue() == b.getBlue();
}

int countPixelsDiffering (const juce::Image& a, const juce::Image& b)
{
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (! sameRgb (a.getPixelAt (x, y), b.getPixelAt (x, y)))
                ++differing;
    return differing;
}
} // namespace

//==============================================================================
TEST (FreqDisplay, GridLabelsAt600PixelsFollowTheOctaveDensity)
{
    // 9.45 octaves over 600 pixels: 1.58 octaves per 100 pixels labels 1, 2, 3 and 5.
    const auto grid = frequencyGrid (600);
    const std::vector<juce::String> expected { "50", "100", "200", "300", "500", "1k", "2k", "3k", "5k", "10k", "20k" };
    EXPECT_EQ (textsInOrderOfX (grid.labels), expected);

    // Every multiple inside the range has a line, except 30 Hz on pixel 0:
    // 40..90, 100..900, 1k..9k, 10k and 20k.
    EXPECT_EQ (grid.lines.size(), 6u + 9u + 9u + 2u);

    tesk::FreqDisplay display;
    display.setSize (600, 200);
    for (const double hz : { 40.0, 70.0, 1000.0, 20000.0 })
        EXPECT_TRUE (hasLineAt (grid.lines, std::floor (display.freqAxis.valueToPosition (hz)))) << hz;
    EXPECT_FALSE (hasLineAt (grid.lines, 0.0f));
}

TEST (FreqDisplay, WideDisplaysAddHalfAndTenthSteps)
{
    // 1900 pixels: 0.497 octaves per 100 pixels, half steps, labels at whole multiples only.
    {
        const auto grid = frequencyGrid (1900);
        tesk::FreqDisplay display;
        display.setSize (1900, 200);
        for (const double hz : { 35.0, 45.0, 150.0, 250.0, 1500.0, 9500.0 })
            EXPECT_TRUE (hasLineAt (grid.lines, std::floor (display.freqAxis.valueToPosition (hz)))) << hz;

        const auto texts = textsInOrderOfX (grid.labels);
        for (const char* labelled : { "40", "100", "1k", "9k", "20k" })
            EXPECT_NE (std::find (texts.begin(), texts.end(), labelled), texts.end()) << labelled;
        for (const char* unlabelled : { "35", "150", "1.5k", "30" })
            EXPECT_EQ (std::find (texts.begin(), texts.end(), unlabelled), texts.end()) << unlabelled;
    }

    // 5000 pixels: tenth steps labelled at even tenths. The steps accumulate in single
    // precision, so the 21st (2.9999998) is labelled at 1000 times as "3.0k".
    {
        const auto texts = textsInOrderOfX (frequencyGrid (5000).labels);
        for (const char* labelled : { "1.2k", "3.0k", "12k", "100" })
            EXPECT_NE (std::find (texts.begin(), texts.end(), labelled), texts.end()) << labelled;
        for (const char* unlabelled : { "1.1k", "3k", "1.3k" })
            EXPECT_EQ (std::find (texts.begin(), texts.end(), unlabelled), texts.end()) << unlabelled;
    }
}

TEST (FreqDisplay, LinearGridStepsAndUnsignedLabels)
{
    tesk::FreqDisplay display;
    display.setSize (600, 200);

    // -80..0 over 200 pixels: 9.6 dB per 24 pixels, majors every 10, minors every 5.
    // -80 lies on the bottom edge and is dropped; the loop stops before 0.
    {
        const auto marks = levelGrid (display, display.yAxis2, 0, false);
        ASSERT_EQ (marks.size(), 15u); // -75 .. -5
        std::vector<juce::String> labels;
        for (const auto& m : marks)
        {
            EXPECT_TRUE (m.length == 11.0f || m.length == 3.0f);
            if (m.label.isNotEmpty())
                labels.push_back (m.label);
        }
        EXPECT_EQ (labels, (std::vector<juce::String> { "70", "60", "50", "40", "30", "20", "10" }));
        EXPECT_EQ (marks.front().position, 187.0f); // -75 at 187.5, floored on a 1x context
        EXPECT_EQ (marks.front().length, 3.0f);
    }

    // Four minors per major: the middle one is a medium mark of 6 pixels.
    {
        display.setSize (600, 120); // 80 dB over 120 pixels: 16 units per 24 pixels -> 20 / 5
        const auto marks = levelGrid (display, display.yAxis2, 0, false);
        std::vector<float> lengths;
        for (const auto& m : marks)
            lengths.push_back (m.length);
        // -75 minor, -70 medium, -65 minor, -60 major, ...
        ASSERT_GE (lengths.size(), 4u);
        EXPECT_EQ ((std::vector<float> (lengths.begin(), lengths.begin() + 4)), (std::vector<float> { 3.0f, 6.0f, 3.0f, 11.0f }));
    }

    // The major step is the first of 1, 2, 5, 10, 20, 50 that leaves 24 pixels per step.
    struct StepCase
    {
        double range;
        int height;
        float majorStep; // 0: no marks at all
    };
    for (const auto c : { StepCase { 80, 2000, 1.0f }, StepCase { 80, 1000, 2.0f }, StepCase { 80, 400, 5.0f },
                          StepCase { 80, 200, 10.0f }, StepCase { 80, 100, 20.0f }, StepCase { 400, 200, 50.0f },
                          StepCase { 400, 150, 0.0f } })
    {
        display.setSize (600, c.height);
        tesk::DisplayAxisLinear axis;
        axis.min = -c.range;
        axis.max = 0.0;
        axis.pixelStart = (float) c.height;
        axis.pixelEnd = 0.0f;
        axis.recalculate();

        const auto marks = levelGrid (display, axis, 0, true);
        if (c.majorStep == 0.0f)
        {
            EXPECT_TRUE (marks.empty()) << c.height;
            continue;
        }
        ASSERT_GE (marks.size(), 2u) << c.height;
        const float pixelsPerUnit = (float) (c.height / c.range);
        EXPECT_NEAR (marks[0].position - marks[1].position, c.majorStep * pixelsPerUnit, 1.0f) << c.height;
        EXPECT_EQ (marks[0].length, 0.0f); // majorsOnly: no tick length
        EXPECT_EQ (marks[1].label, graphLabel (c.range, c.majorStep, 2));
    }

    // A major within 8 pixels of the bottom keeps its line but loses its label.
    display.setSize (600, 200);
    display.yAxis2.min = -82.0;
    display.yAxis2.recalculate();
    const auto marks = levelGrid (display, display.yAxis2, 0, true);
    ASSERT_FALSE (marks.empty());
    EXPECT_EQ (marks.front().position, 195.0f);
    EXPECT_TRUE (marks.front().label.isEmpty());
}

TEST (FreqDisplay, GridPositionsSnapToDevicePixels)
{
    struct SnapCase
    {
        float scale;
        float grid; // positions are multiples of this, 0 for no snapping
    };

    for (const auto c : { SnapCase { 1.0f, 1.0f }, SnapCase { 2.0f, 0.5f }, SnapCase { 1.25f, 0.0f } })
    {
        tesk::FreqDisplay display;
        display.setSize (600, 200);
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (c.scale));
        display.paintGrid (g);
        ASSERT_FALSE (display.gridLines.empty());

        bool anyOffGrid = false;
        for (const auto& line : display.gridLines)
        {
            const float x = line.area.getX();
            if (c.grid > 0.0f)
            {
                EXPECT_EQ (std::fmod (x, c.grid), 0.0f) << c.scale << " " << x;
            }
            else
            {
                anyOffGrid = anyOffGrid || std::fmod (x, 0.5f) != 0.0f;
            }
        }
        if (c.grid == 0.0f)
        {
            EXPECT_TRUE (anyOffGrid);
        }
    }
}

//==============================================================================
TEST (GraphDisplay, BackgroundRendersOncePerDevicePixelSize)
{
    CountingFreqDisplay display;
    display.setSize (600, 200);

    const auto first = paintScaled (display, 1.0f);
    paintScaled (display, 1.0f);
    EXPECT_EQ (display.renders, 1);
    ASSERT_TRUE (display.cachedBackground.isValid());
    EXPECT_EQ (display.cachedBackground.getBounds(), juce::Rectangle<int> (0, 0, 600, 200));

    // The blit puts image pixels exactly on device pixels.
    EXPECT_EQ (countPixelsDiffering (first, display.cachedBackground), 0);

    display.invalidateBackground();
    paintScaled (display, 1.0f);
    EXPECT_EQ (display.renders, 2);

    display.setSize (500, 200);
    paintScaled (display, 1.0f);
    EXPECT_EQ (display.renders, 3);

    // A 2x screen: rendered again at twice the pixels, then only drawn back.
    const auto doubled = paintScaled (display, 2.0f);
    paintScaled (display, 2.0f);
    EXPECT_EQ (display.renders, 4);
    EXPECT_EQ (display.cachedBackground.getBounds(), juce::Rectangle<int> (0, 0, 1000, 400));
    EXPECT_EQ (countPixelsDiffering (doubled, display.cachedBackground), 0);

    // Without the cache, every paint renders the grid.
    display.useBackgroundCache = false;
    display.invalidateBackground();
    paintScaled (display, 1.0f);
    paintScaled (display, 1.0f);
    EXPECT_EQ (display.renders, 6);
    EXPECT_FALSE (display.cachedBackground.isValid());
}

TEST (GraphDisplay, ScaledEditorOnA2xScreenRendersAtTheProductOfBoth)
{
    testutil::ProbeProcessor processor;
    processor.params.setProperty ("guiscaleinst", 125.0, nullptr);
    auto host = testutil::makeScaledProbeEditor (processor);
    auto* inner = host->getChildComponent (0);
    ASSERT_NE (inner, nullptr);

    CountingFreqDisplay display;
    display.setBounds (10, 20, 600, 200);
    inner->addAndMakeVisible (display);

    // 1.25 x 2 = 2.5 device pixels per unit: x from 25 to 1525, y from 50 to 550.
    paintScaled (*host, 2.0f);
    EXPECT_EQ (display.renders, 1);
    EXPECT_EQ (display.cachedBackground.getWidth(), 1500);
    EXPECT_EQ (display.cachedBackground.getHeight(), 500);

    paintScaled (*host, 2.0f);
    EXPECT_EQ (display.renders, 1);

    processor.params.setProperty ("guiscaleinst", 100.0, nullptr);
    paintScaled (*host, 2.0f);
    EXPECT_EQ (display.renders, 2);
    EXPECT_EQ (display.cachedBackground.getWidth(), 1200);

    inner->removeChildComponent (&display);
}

TEST (GraphDisplay, TransparentBackgroundShowsClearedPixelsNotOldMemory)
{
    // A colour scheme may make "dispbackground" fully transparent. The background
    // image is then not filled by the display: it must start cleared rather than
    // show what its memory held before (here: the previous, red background of the
    // same size, which the allocator is likely to hand out again).
    tesk::FreqDisplay display;
    display.setSize (200, 100);
    display.backgroundColour = juce::Colours::red;
    paintScaled (display, 1.0f);

    display.backgroundColour = juce::Colours::transparentBlack;
    display.gridColour = juce::Colours::transparentBlack;
    display.invalidateBackground();
    const auto image = paintScaled (display, 1.0f);

    int nonBlack = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (! sameRgb (image.getPixelAt (x, y), juce::Colours::black) || ! sameRgb (display.cachedBackground.getPixelAt (x, y), juce::Colours::black))
                ++nonBlack;
    EXPECT_EQ (nonBlack, 0);
}

TEST (GraphDisplay, EmptyDisplayRendersNothing)
{
    for (const auto size : { juce::Point<int> (0, 200), juce::Point<int> (600, 0), juce::Point<int> (0, 0) })
    {
        CountingFreqDisplay display;
        display.setSize (size.x, size.y);
        juce::Image image (juce::Image::ARGB, 10, 10, true);
        juce::Graphics g (image);
        display.paint (g);
        EXPECT_EQ (display.renders, 0);
        EXPECT_FALSE (display.cachedBackground.isValid());
        EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);
    }
}

TEST (GraphDisplay, WheelGesturesGoToTheDominantDirectionsTarget)
{
    tesk::GraphDisplay display;
    WheelRecorder horizontal, vertical;
    display.horizontalWheelTarget = &horizontal;
    display.verticalWheelTarget = &vertical;

    display.mouseWheelMove (eventOn (display), wheel (0.3f, -0.2f));
    EXPECT_EQ (horizontal.events, 1);
    EXPECT_EQ (vertical.events, 0);

    display.mouseWheelMove (eventOn (display), wheel (0.2f, -0.2f)); // a tie is vertical
    display.mouseWheelMove (eventOn (display), wheel (0.0f, 0.5f));
    EXPECT_EQ (horizontal.events, 1);
    EXPECT_EQ (vertical.events, 2);

    // A deleted target is forgotten; the gesture goes nowhere.
    {
        WheelRecorder shortLived;
        display.horizontalWheelTarget = &shortLived;
    }
    display.mouseWheelMove (eventOn (display), wheel (1.0f, 0.0f));
    EXPECT_EQ (horizontal.events, 1);
}

//==============================================================================
TEST (GraphDisplay, HandlesAreDrawnWhereTheAxesPutTheirValues)
{
    // Painted at 2x, as on a high-density screen, and kept for review in
    // <build folder>/test-output/FreqDisplayWithHandles.png. What the handles added is
    // read back against the same display painted without them.
    testutil::ProbeProcessor processor;
    testutil::ProbeEditor editor (&processor, 640, 240);

    tesk::FreqDisplay display;
    display.setBounds (20, 20, 600, 200);
    editor.addAndMakeVisible (display);
    display.backgroundColour = tesk::PluginComponent::findColour (&display, tesk::colourid::dispbackground);
    display.gridColour = tesk::PluginComponent::findColour (&display, tesk::colourid::dispruler);
    display.invalidateBackground();

    constexpr float scale = 2.0f;
    const auto withoutHandles = testutil::paintToImage (display, scale);

    const auto green = juce::Colours::darkgreen;
    std::vector<std::unique_ptr<tesk::GraphDragHandle>> handles;
    auto add = [&] (int style, double hz, double db, juce::Rectangle<int> initialBounds)
    {
        auto h = std::make_unique<tesk::GraphDragHandle> (&display.freqAxis, &display.yAxis1, style);
        h->setBounds (initialBounds);
        h->values = { hz, db };
        h->colour = green;
        display.addAndMakeVisible (*h);
        h->updatePosition();
        handles.push_back (std::move (h));
        return handles.back().get();
    };
    const auto* grabArea = add (0, 300.0, 10.0, { 0, 0, 30, 30 }); // invisible
    add (1, 120.0, 20.0, {});                                      // dot
    add (1, 25000.0, 50.0, {});                                    // outside both ranges: outline at the corner
    add (2, 1000.0, -20.0, { 0, 0, 600, 0 });                      // horizontal line
    add (3, 3000.0, 0.0, { 0, 0, 0, 200 });                        // vertical line
    add (5, 200.0, -10.0, { 0, 0, 600, 20 });                      // horizontal mouse guide
    add (6, 440.0, 0.0, { 0, 0, 100, 200 });                       // vertical mouse guide with the note

    const auto image = testutil::paintToImage (display, scale);
    testutil::saveImageForReview (image, "FreqDisplayWithHandles");
    editor.removeChildComponent (&display);

    const int width = image.getWidth(), height = image.getHeight();
    // Device pixel of a value pair (its top-left corner; pixel centres lie 0.5 further).
    const auto at = [&] (double hz, double db)
    {
        return juce::Point<float> (display.freqAxis.valueToPosition (hz), display.yAxis1.valueToPosition (db)) * scale;
    };
    const auto painted = [&] (int x, int y) { return image.getPixelAt (x, y) != withoutHandles.getPixelAt (x, y); };
    const auto greenAt = [&] (int x, int y)
    {
        const auto c = image.getPixelAt (x, y);
        return painted (x, y) && c.getGreen() > c.getRed() + 20 && c.getGreen() > c.getBlue() + 20;
    };
    const auto guideAt = [&] (int x, int y)
    {
        const auto c = image.getPixelAt (x, y);
        return painted (x, y) && c.getRed() > c.getGreen() + 20 && c.getRed() > c.getBlue() + 20;
    };

    // The grab area draws nothing.
    const auto grab = (grabArea->getBounds().toFloat() * scale).toNearestInt();
    for (int y = grab.getY(); y < grab.getBottom(); ++y)
        for (int x = grab.getX(); x < grab.getRight(); ++x)
            ASSERT_FALSE (painted (x, y)) << x << ", " << y;

    // The dot: a green disc 6 units (12 device pixels) across, centred on 120 Hz, 20 dB.
    // Each pixel's cover is read from its red channel, which the green lowers from the
    // background's.
    {
        const auto centre = at (120.0, 20.0);
        double area = 0.0, sumX = 0.0, sumY = 0.0;
        for (int y = (int) centre.y - 12; y <= (int) centre.y + 12; ++y)
        {
            for (int x = (int) centre.x - 12; x <= (int) centre.x + 12; ++x)
            {
                if (! painted (x, y))
                    continue;
                const auto c = image.getPixelAt (x, y);
                const auto under = withoutHandles.getPixelAt (x, y);
                EXPECT_TRUE (c.getGreen() >= c.getRed() && c.getGreen() >= c.getBlue()) << x << ", " << y;
                EXPECT_LT (centre.getDistanceFrom ({ x + 0.5f, y + 0.5f }), 7.0f) << x << ", " << y;
                const double cover = (double) (under.getRed() - c.getRed()) / (under.getRed() - green.getRed());
                area += cover;
                sumX += cover * (x + 0.5);
                sumY += cover * (y + 0.5);
            }
        }
        EXPECT_NEAR (area, juce::MathConstants<double>::pi * 36.0, 6.0);
        EXPECT_NEAR (sumX / area, centre.x, 0.25);
        EXPECT_NEAR (sumY / area, centre.y, 0.25);
        EXPECT_EQ (image.getPixelAt ((int) centre.x, (int) centre.y), green);
    }

    // The handle outside both ranges: the dot's outline only, centred on the top right
    // corner of the display, where the axes' ends meet.
    {
        const auto corner = at (display.freqAxis.max, display.yAxis1.max);
        EXPECT_NEAR (corner.x, (float) width, scale);
        EXPECT_NEAR (corner.y, 0.0f, scale);
        int ring = 0;
        for (int y = 0; y < 14; ++y)
        {
            for (int x = width - 14; x < width; ++x)
            {
                if (! painted (x, y))
                    continue;
                const auto distance = corner.getDistanceFrom ({ x + 0.5f, y + 0.5f });
                EXPECT_GT (distance, 4.0f) << x << ", " << y << ": the outline is not filled";
                EXPECT_LT (distance, 8.5f) << x << ", " << y;
                ring += greenAt (x, y) ? 1 : 0;
            }
        }
        EXPECT_GT (ring, 6);
    }

    // The line handles span the display through their value: -20 dB across the whole
    // width, 3000 Hz down the whole height (guides crossing them are drawn on top).
    {
        const auto row = (int) at (1000.0, -20.0).y;
        const auto column = (int) at (3000.0, 0.0).x;
        int covered = 0;
        for (int x = 0; x < width; ++x)
        {
            covered += (greenAt (x, row - 1) || greenAt (x, row) || greenAt (x, row + 1)) ? 1 : 0;
            if (std::abs (x - column) > 2)
            {
                EXPECT_FALSE (greenAt (x, row - 4) || greenAt (x, row + 4)) << x;
            }
        }
        EXPECT_GE (covered, width - 8);
        EXPECT_TRUE (greenAt (0, row - 1) || greenAt (0, row));
        EXPECT_TRUE (greenAt (width - 1, row - 1) || greenAt (width - 1, row));

        covered = 0;
        for (int y = 0; y < height; ++y)
        {
            covered += (greenAt (column - 1, y) || greenAt (column, y) || greenAt (column + 1, y)) ? 1 : 0;
            if (std::abs (y - row) > 2)
            {
                EXPECT_FALSE (greenAt (column - 4, y) || greenAt (column + 4, y)) << y;
            }
        }
        EXPECT_GE (covered, height - 8);
        EXPECT_TRUE (greenAt (column - 1, 0) || greenAt (column, 0));
        EXPECT_TRUE (greenAt (column - 1, height - 1) || greenAt (column, height - 1));
    }

    // The mouse guides: dashed lines in the guide colour through their value, a third
    // of each dash period open (checked away from their value boxes).
    {
        const auto row = (int) at (200.0, -10.0).y;
        const auto from = (int) at (200.0, -10.0).x + 10;
        int dashes = 0;
        for (int x = from; x < width; ++x)
            dashes += (guideAt (x, row - 1) || guideAt (x, row)) ? 1 : 0;
        EXPECT_NEAR ((double) dashes / (width - from), 2.0 / 3.0, 0.12);

        const auto column = (int) at (440.0, 0.0).x;
        const int below = 40 * (int) scale;
        dashes = 0;
        for (int y = below; y < height; ++y)
            dashes += (guideAt (column - 1, y) || guideAt (column, y)) ? 1 : 0;
        EXPECT_NEAR ((double) dashes / (height - below), 2.0 / 3.0, 0.12);
    }
}
