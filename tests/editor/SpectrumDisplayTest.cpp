#include "support/ImageChecks.h"
#include "support/ProductEditorTestSupport.h"
#include "support/SpectrumFixture.h"
#include "support/TestOutput.h"

#include "framework/editor/ColourIds.h"
#include "framework/editor/ColourScheme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

using testutil::SpectrumFixture;

namespace
{
constexpr int numPoints = tesk::SpectrumCurveBlock::pointsPerCurve;

bool curveIs (const tesk::SpectrumCurveBlock& block, int slot, float level)
{
    return std::all_of (block.curves[slot], block.curves[slot] + numPoints, [level] (float v) { return v == level; });
}

juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, p, now, 1, false);
}

/** Distance between two colours, the largest channel difference. */
int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()) });
}

/** The first row from the top whose pixel in column x is within tolerance of colour; -1 if none. */
int firstRowOf (const juce::Image& image, int x, juce::Colour colour, int tolerance)
{
    for (int y = 0; y < image.getHeight(); ++y)
        if (colourDistance (image.getPixelAt (x, y), colour) <= tolerance)
            return y;
    return -1;
}

int countPixelsNear (const juce::Image& image, juce::Colour colour, int tolerance, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (colourDistance (image.getPixelAt (x, y), colour) <= tolerance)
                ++n;
    return n;
}

/** A display test that counts the display's repaints. */
class SpectrumRecordTest : public SpectrumFixture
{
protected:
    SpectrumRecordTest()
    {
        counter = new testutil::RepaintCounter (*display);
        display->setCachedComponentImage (counter);
        counter->count = 0; // installing it repaints
    }

    ~SpectrumRecordTest() override { display->setCachedComponentImage (nullptr); }

    int repaints() const { return counter->count; }

    testutil::RepaintCounter* counter = nullptr;
};
} // namespace

//==============================================================================
TEST_F (SpectrumRecordTest, ARecordReplacesTheCurvesItCarries)
{
    ASSERT_EQ (display->displayCurves.count, 6);
    for (int k = 0; k < 6; ++k)
        ASSERT_TRUE (curveIs (display->displayCurves, k, -200.0f)) << k;

    publish (record ({ 3, 0 }, { -30.0f, -40.0f }));
    EXPECT_EQ (repaints(), 1);
    EXPECT_TRUE (curveIs (display->displayCurves, 3, -30.0f));
    EXPECT_TRUE (curveIs (display->displayCurves, 0, -40.0f));
    for (const int k : { 1, 2, 4, 5 })
        EXPECT_TRUE (curveIs (display->displayCurves, k, -200.0f)) << k;

    // A later record carries only the analysers with new data; the rest stay.
    publish (record ({ 5 }, { -10.0f }));
    EXPECT_EQ (repaints(), 2);
    EXPECT_TRUE (curveIs (display->displayCurves, 5, -10.0f));
    EXPECT_TRUE (curveIs (display->displayCurves, 3, -30.0f));
}

// A record is read only from the bytes it holds, and a count or index outside the
// curve slots never reads or writes outside them.
TEST_F (SpectrumRecordTest, BadCountsAndIndicesChangeNothingOutsideTheSlots)
{
    publish (record ({ 0, 1, 2, 3, 4, 5 }, { -1.0f, -2.0f, -3.0f, -4.0f, -5.0f, -6.0f }));
    const int before = repaints();
    const auto curvesBefore = display->displayCurves;

    struct Case
    {
        const char* what;
        std::int32_t count;
    };
    for (const auto& c : { Case { "count 7", 7 }, Case { "count -1", -1 }, Case { "count 0", 0 },
                           Case { "count 2^31 - 1", 0x7fffffff }, Case { "count -2^31", (std::int32_t) 0x80000000 } })
    {
        // A full-size block with meaningful-looking curves, only the count is bad.
        tesk::SpectrumCurveBlock r {};
        r.count = c.count;
        for (int i = 0; i < 6; ++i)
        {
            r.slot[i] = i;
            std::fill (r.curves[i], r.curves[i] + numPoints, 10.0f);
        }
        publish (juce::MemoryBlock (&r, sizeof (r)));
        EXPECT_EQ (repaints(), before) << c.what;
        EXPECT_EQ (std::memcmp (display->displayCurves.curves, curvesBefore.curves, sizeof (curvesBefore.curves)), 0) << c.what;
    }

    // Indices outside 0..5 are skipped; the valid one in between is taken.
    tesk::SpectrumCurveBlock r {};
    r.count = 4;
    const std::int32_t slots[] = { 6, -1, 2, 1000000 };
    std::copy (std::begin (slots), std::end (slots), r.slot);
    for (int i = 0; i < 4; ++i)
        std::fill (r.curves[i], r.curves[i] + numPoints, -70.0f - (float) i);
    publish (juce::MemoryBlock (&r, tesk::SpectrumCurveBlock::bytesFor (4)));
    EXPECT_EQ (repaints(), before + 1);
    EXPECT_TRUE (curveIs (display->displayCurves, 2, -72.0f));
    for (const int k : { 0, 1, 3, 4, 5 })
        EXPECT_TRUE (curveIs (display->displayCurves, k, -1.0f - (float) k)) << k;
}

TEST_F (SpectrumRecordTest, AShortBlockKeepsTheRestOfTheLastRecord)
{
    publish (record ({ 0, 1, 2, 3, 4, 5 }, { -1.0f, -2.0f, -3.0f, -4.0f, -5.0f, -6.0f }));

    // 20 bytes: the count and the first four slot entries.
    const std::int32_t head[5] = { 2, 5, 4, 9, 9 };
    publish (juce::MemoryBlock (head, sizeof (head)));

    const auto& in = display->incomingCurves;
    EXPECT_EQ (in.count, 2);
    EXPECT_EQ (in.slot[0], 5);
    EXPECT_EQ (in.slot[1], 4);
    EXPECT_EQ (in.slot[2], 9);
    EXPECT_EQ (in.slot[3], 9);
    EXPECT_EQ (in.slot[4], 4); // from the earlier record
    EXPECT_EQ (in.slot[5], 5);
    EXPECT_TRUE (curveIs (in, 0, -1.0f));
    EXPECT_TRUE (curveIs (in, 1, -2.0f));

    // The curves the short block claims come from what the earlier record left.
    EXPECT_TRUE (curveIs (display->displayCurves, 5, -1.0f));
    EXPECT_TRUE (curveIs (display->displayCurves, 4, -2.0f));
    EXPECT_TRUE (curveIs (display->displayCurves, 0, -1.0f));

    // A block longer than a record reads only a record's worth.
    juce::MemoryBlock longer (record ({ 1 }, { -50.0f }));
    longer.setSize (sizeof (tesk::SpectrumCurveBlock) + 4096, true);
    publish (longer);
    EXPECT_TRUE (curveIs (display->displayCurves, 1, -50.0f));
}

TEST_F (SpectrumRecordTest, OtherValuesPropertiesAndNodesAreIgnored)
{
    const auto curvesBefore = display->displayCurves;
    const auto unchanged = [&] { return std::memcmp (&display->displayCurves, &curvesBefore, sizeof (curvesBefore)) == 0; };
    const auto block = record ({ 0 }, { -20.0f });

    auto node = curveNode();
    node.setProperty (tesk::id::vd, "not a record", nullptr);
    node.setProperty (tesk::id::vd, 42, nullptr);
    node.setProperty ("vd2", juce::var (block), nullptr);
    EXPECT_TRUE (unchanged());

    // "vd" of the run-time node itself, and of a child of another type below the curve node.
    processor.pluginData.getChildWithName (tesk::id::vd).setProperty (tesk::id::vd, juce::var (block), nullptr);
    juce::ValueTree other ("othercurves");
    node.appendChild (other, nullptr);
    other.setProperty (tesk::id::vd, juce::var (block), nullptr);
    EXPECT_TRUE (unchanged());
    EXPECT_EQ (repaints(), 0);
}

TEST_F (SpectrumRecordTest, UnbypassingStartsTheCurvesFromSilence)
{
    publish (record ({ 0, 1, 2, 3, 4, 5 }, { -1.0f, -2.0f, -3.0f, -4.0f, -5.0f, -6.0f }));

    params().setProperty (tesk::id::bypass, true, nullptr);
    EXPECT_TRUE (curveIs (display->displayCurves, 3, -4.0f)); // frozen while bypassed

    const int before = repaints();
    params().setProperty (tesk::id::bypass, false, nullptr);
    EXPECT_GT (repaints(), before);
    for (int k = 0; k < 6; ++k)
        EXPECT_TRUE (curveIs (display->displayCurves, k, -200.0f)) << k;

    // Silence lies below the bottom edge everywhere, tilt included.
    display->updateCurvePositions();
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < numPoints; ++i)
            ASSERT_GT (display->curvePositions[k][i], (float) height) << k << " " << i;
}

//==============================================================================
TEST_F (SpectrumFixture, CurvesAreTiltedByThreeDecibelsPerOctaveAround1kHz)
{
    EXPECT_NEAR (xOf (1000.0), 288.0, 0.5);

    std::fill (&display->displayCurves.curves[0][0], &display->displayCurves.curves[0][0] + 6 * numPoints, -50.0f);
    display->updateCurvePositions();

    // The level shown at x: the position between the two nearest points, back through
    // the curve axis.
    const auto shownLevel = [&] (double hz)
    {
        const float x = xOf (hz);
        const float i = x / ((float) width / (float) numPoints);
        const int i0 = (int) std::floor (i);
        const float t = i - (float) i0;
        const float y = display->curvePositions[0][i0] * (1.0f - t) + display->curvePositions[0][i0 + 1] * t;
        return display->yAxis2.positionToValue (y);
    };
    EXPECT_NEAR (shownLevel (2000.0), -47.0, 0.01);
    EXPECT_NEAR (shownLevel (500.0), -53.0, 0.01);
    EXPECT_NEAR (shownLevel (1000.0), -50.0, 0.01);
    EXPECT_NEAR (shownLevel (8000.0), -41.0, 0.01);

    // The same in the painted image: the top of the filled dry area.
    const auto image = testutil::paintToImage (*display);
    for (const double hz : { 500.0, 2000.0 })
    {
        const int x = juce::roundToInt (xOf (hz));
        const float expectedY = display->yAxis2.valueToPosition (hz > 1000.0 ? -47.0 : -53.0);
        const int top = firstRowOf (image, x, graphColours[0], 12);
        EXPECT_NEAR ((float) top, expectedY, 1.5f) << hz;
    }
}

TEST_F (SpectrumFixture, NonFinitePositionsAreDrawnAtZeroAndFarOnesClamped)
{
    auto& curves = display->displayCurves.curves;
    std::fill (&curves[0][0], &curves[0][0] + 6 * numPoints, -50.0f);
    curves[1][10] = std::numeric_limits<float>::quiet_NaN();
    curves[1][11] = std::numeric_limits<float>::infinity();
    curves[1][12] = 1.0e30f;
    display->updateCurvePositions();

    const auto tiltAt = [&] (int i) { return display->curvePositions[0][i] - display->yAxis2.valueToPosition (-50.0); };
    EXPECT_NEAR (display->curvePositions[1][10], tiltAt (10), 1.0e-3);
    EXPECT_NEAR (display->curvePositions[1][11], tiltAt (11), 1.0e-3);
    EXPECT_NEAR (display->curvePositions[1][12], -1.0e6f + tiltAt (12), 1.0);
}

TEST_F (SpectrumFixture, BypassedDisplayShowsBackgroundAndLabelsOnly)
{
    publish (record ({ 0, 1, 2, 3, 4, 5 }, { -20.0f, -15.0f, -12.0f, -10.0f, -8.0f, -20.0f }));
    const auto live = testutil::paintToImage (*display);
    const juce::Rectangle<int> middle (0, 20, width, 100);
    EXPECT_GT (countPixelsNear (live, graphColours[0], 8, middle), 1000);

    params().setProperty (tesk::id::bypass, true, nullptr);
    const auto bypassed = testutil::paintToImage (*display);
    for (const auto colour : graphColours)
        EXPECT_EQ (countPixelsNear (bypassed, colour, 8, middle), 0);
    // The labels: ruler-coloured pixels along the bottom strip.
    EXPECT_GT (countPixelsNear (bypassed, ruler, 24, { 0, height - 15, width, 10 }), 20);
}

TEST_F (SpectrumFixture, FrequencyLabels)
{
    const char* expected[] = { "20", "50", "100", "200", "500", "1k", "2k", "5k", "10k" };
    const float hz[] = { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f };
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (tesk::SpectrumDisplay::frequencyLabel (hz[i]), juce::String (expected[i]));
}

TEST_F (SpectrumFixture, TheDrySignalBeforeItsLevelShowsAsALineOnlyWhenItPeaksHigher)
{
    const int x = juce::roundToInt (xOf (1000.0)); // no tilt here
    const auto lineRow = juce::roundToInt (display->yAxis2.valueToPosition (-20.0));
    const auto lineColour = background.interpolatedWith (graphColours[0], 0x80 / 255.0f);

    // Harmonic-1 level below unity: the dry signal before the level peaks higher.
    publish (record ({ 0, 1, 2, 3, 4, 5 }, { -40.0f, -40.0f, -40.0f, -40.0f, -40.0f, -20.0f }));
    auto image = testutil::paintToImage (*display);
    int near = 0;
    for (int y = lineRow - 1; y <= lineRow + 1; ++y)
        near = std::max (near, 255 - colourDistance (image.getPixelAt (x, y), lineColour));
    EXPECT_GT (near, 255 - 24);

    // At unity (before = after) no line.
    publish (record ({ 5 }, { -40.0f }));
    image = testutil::paintToImage (*display);
    for (int y = lineRow - 3; y <= lineRow + 3; ++y)
        EXPECT_EQ (image.getPixelAt (x, y).getARGB(), background.getARGB()) << y;
}

// The filled curve's shadow is rendered by the display itself (JUCE's own drop shadow
// costs milliseconds per frame here); it must look like juce::DropShadow's.
TEST_F (SpectrumFixture, TheFilledCurvesShadowLooksLikeJucesDropShadow)
{
    float y[numPoints];
    for (int i = 0; i < numPoints; ++i)
        y[i] = 90.0f + 40.0f * std::sin ((float) i * 0.05f) + 3.0f * std::sin ((float) i * 0.9f);

    for (const auto fill : { graphColours[0], graphColours[0].withAlpha (0.5f) })
    {
        juce::Image ours (juce::Image::ARGB, width, height, true);
        juce::Image reference (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g (ours);
            g.fillAll (background);
            display->drawCurveLine (g, y, numPoints, fill, true);
        }
        {
            juce::Graphics g (reference);
            g.fillAll (background);
            juce::Path p;
            const float step = (float) width / (float) numPoints;
            p.startNewSubPath (-2.0f, y[0]);
            for (int i = 0; i < numPoints; ++i)
                p.lineTo ((float) i * step, y[i]);
            p.lineTo ((float) width + 2.0f, y[numPoints - 1]);
            p.lineTo ((float) width + 2.0f, (float) height + 2.0f);
            p.lineTo (-2.0f, (float) height + 2.0f);
            p.closeSubPath();
            juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x80), 1, {}).drawForPath (g, p);
            g.setColour (fill);
            g.fillPath (p);
        }

        int worst = 0, darkened = 0;
        for (int yy = 0; yy < height; ++yy)
            for (int x = 1; x < width - 1; ++x)
            {
                worst = std::max (worst, colourDistance (ours.getPixelAt (x, yy), reference.getPixelAt (x, yy)));
                if (colourDistance (ours.getPixelAt (x, yy), background) > 2 && colourDistance (ours.getPixelAt (x, yy), fill) > 2)
                    ++darkened;
            }
        EXPECT_LE (worst, 3) << "fill alpha " << fill.getAlpha();
        EXPECT_GT (darkened, width); // the shadow shows along the whole edge
    }
}

namespace
{
/** One pass of a three-tap box blur along n samples spaced step bytes apart, rounding
    to nearest; beyond either end the end samples repeat. */
void referenceBlurPass (juce::uint8* d, int n, int step, std::vector<int>& scratch)
{
    scratch.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
        scratch[(size_t) i] = d[i * step];
    for (int i = 0; i < n; ++i)
    {
        const int left = scratch[(size_t) std::max (0, i - 1)], right = scratch[(size_t) std::min (n - 1, i + 1)];
        d[i * step] = (juce::uint8) ((left + scratch[(size_t) i] + right + 1) / 3);
    }
}

/** The filled curve over the background with a drop shadow blurred on the device grid
    itself: the path's coverage on the whole image, 2 s^2 passes of the three-tap blur
    along the rows and then down the columns (the spread of juce::DropShadow's radius 1
    at scale 1), drawn as black at half alpha, then the fill. path is in device pixels;
    everything outside clip stays transparent. */
juce::Image referenceShadowedCurve (const juce::Path& path, juce::Colour background, juce::Colour fill,
                                    juce::Point<int> size, float s, juce::Rectangle<int> clip)
{
    juce::Image mask (juce::Image::SingleChannel, size.x, size.y, true);
    {
        juce::Graphics g (mask);
        g.setColour (juce::Colours::white);
        g.fillPath (path);
    }

    const int passes = std::max (1, juce::roundToInt (2.0f * s * s));
    juce::Image layer (juce::Image::ARGB, size.x, size.y, true);
    {
        const juce::Image::BitmapData m (mask, juce::Image::BitmapData::readWrite);
        std::vector<int> scratch;
        for (int y = 0; y < size.y; ++y)
            for (int pass = 0; pass < passes; ++pass)
                referenceBlurPass (m.getLinePointer (y), size.x, m.pixelStride, scratch);
        for (int x = 0; x < size.x; ++x)
            for (int pass = 0; pass < passes; ++pass)
                referenceBlurPass (m.getPixelPointer (x, 0), size.y, m.lineStride, scratch);

        const juce::Image::BitmapData out (layer, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x, y))
                    ->setARGB ((juce::uint8) ((*m.getPixelPointer (x, y) * 0x80 + 127) / 255), 0, 0, 0);
    }

    juce::Image image (juce::Image::ARGB, size.x, size.y, true);
    juce::Graphics g (image);
    g.reduceClipRegion (clip);
    g.fillAll (background);
    g.drawImageAt (layer, 0, 0);
    g.setColour (fill);
    g.fillPath (path);
    return image;
}
} // namespace

// The shadow's spread is one unit at every device resolution. Up to the default GUI
// size (1.25) the display blurs on the device grid exactly like the reference; above
// it the display blurs on a coarser grid and scales up, which may change a pixel by a
// few levels (4 of 255) but no more. The display is painted where the editor places it, so that
// its pixel grid is the editor's.
TEST_F (SpectrumFixture, TheFilledCurvesShadowSpreadsOneUnitAtEveryScale)
{
    struct Curve
    {
        const char* what;
        std::function<float (int)> y;
    };
    const Curve curves[] = {
        { "rippled", [] (int i) { return 90.0f + 40.0f * std::sin ((float) i * 0.05f) + 3.0f * std::sin ((float) i * 0.9f); } },
        { "steep, down to the bottom", [] (int i) { return 12.0f + 150.0f * (float) i / (float) numPoints + 20.0f * std::sin ((float) i * 0.3f); } },
    };
    struct Scale
    {
        float s;
        int tolerance;
    };
    const Scale scales[] = { { 1.0f, 0 }, { 1.25f, 0 }, { 1.5f, 4 }, { 2.0f, 4 }, { 2.4f, 4 }, { 4.0f, 4 } };
    const auto top = display->getY();

    for (const auto& curve : curves)
    {
        float y[numPoints];
        for (int i = 0; i < numPoints; ++i)
            y[i] = curve.y (i);

        juce::Path path; // the filled curve, in the display's units
        const float step = (float) width / (float) numPoints;
        path.startNewSubPath (-2.0f, y[0]);
        for (int i = 0; i < numPoints; ++i)
            path.lineTo ((float) i * step, y[i]);
        path.lineTo ((float) width + 2.0f, y[numPoints - 1]);
        path.lineTo ((float) width + 2.0f, (float) height + 2.0f);
        path.lineTo (-2.0f, (float) height + 2.0f);
        path.closeSubPath();

        for (const auto fill : { graphColours[0], graphColours[0].withAlpha ((juce::uint8) 0x80) })
            for (const auto& scale : scales)
            {
                const float s = scale.s;
                const auto toDevice = juce::AffineTransform::translation (0.0f, (float) top).scaled (s);
                const juce::Point<int> size (juce::roundToInt ((float) width * s), juce::roundToInt ((float) (top + height) * s));
                const auto clip = juce::Rectangle<float> (0.0f, (float) top, (float) width, (float) height).transformedBy (toDevice)
                                      .getSmallestIntegerContainer();

                juce::Image ours (juce::Image::ARGB, size.x, size.y, true);
                {
                    juce::Graphics g (ours);
                    g.addTransform (toDevice);
                    g.reduceClipRegion (0, 0, width, height);
                    g.fillAll (background);
                    display->drawCurveLine (g, y, numPoints, fill, true);
                }
                juce::Path devicePath (path);
                devicePath.applyTransform (toDevice);
                const auto expected = referenceShadowedCurve (devicePath, background, fill, size, s, clip);

                int worst = 0, darkened = 0;
                // The display's first device row may be partly clipped; compare below it.
                for (int py = clip.getY() + 1; py < clip.getBottom(); ++py)
                    for (int px = 0; px < size.x; ++px)
                    {
                        const auto a = ours.getPixelAt (px, py), b = expected.getPixelAt (px, py);
                        worst = std::max (worst, colourDistance (a, b));
                        if (colourDistance (a, background) > 4 && colourDistance (a, fill.withAlpha ((juce::uint8) 255)) > 4)
                            ++darkened;
                    }
                const auto what = juce::String (curve.what) + ", fill alpha " + juce::String (fill.getAlpha()) + ", scale "
                                  + juce::String (s);
                EXPECT_LE (worst, scale.tolerance) << what;
                EXPECT_GT (darkened, size.x) << what; // the shadow shows along the whole edge
            }
    }
}

TEST_F (SpectrumFixture, AreasStackTheHarmonicsAndVanishWhereCurvesMeet)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);

    float lower[numPoints], upper[numPoints];
    for (int i = 0; i < numPoints; ++i)
    {
        lower[i] = 100.0f;
        upper[i] = i >= 200 && i < 400 ? 80.0f : 99.8f; // 0.2 px apart outside the middle stretch
    }
    display->drawCurveArea (g, lower, numPoints, upper, numPoints, juce::Colours::red);

    const float step = (float) width / (float) numPoints;
    // Covered between points 200 and 399: from the upper curve down to 2 px below the lower.
    for (const int i : { 220, 300, 380 })
    {
        const int x = juce::roundToInt ((float) i * step);
        EXPECT_EQ (image.getPixelAt (x, 90).getARGB(), 0xffff0000u) << i;
        EXPECT_EQ (image.getPixelAt (x, 101).getARGB(), 0xffff0000u) << i;
        EXPECT_EQ (image.getPixelAt (x, 75).getAlpha(), 0) << i;
    }
    // 0.25 px or less apart: nothing.
    for (const int i : { 10, 150, 450, 630 })
        for (int y = 90; y < 110; ++y)
            ASSERT_EQ (image.getPixelAt (juce::roundToInt ((float) i * step), y).getAlpha(), 0) << i << " " << y;

    // Curves apart to the end close at the right, past the edge.
    juce::Image open (juce::Image::ARGB, width, height, true);
    juce::Graphics g2 (open);
    for (int i = 0; i < numPoints; ++i)
        upper[i] = i >= 600 ? 80.0f : 100.0f;
    display->drawCurveArea (g2, lower, numPoints, upper, numPoints, juce::Colours::red);
    EXPECT_EQ (open.getPixelAt (width - 2, 90).getARGB(), 0xffff0000u);
    EXPECT_EQ (open.getPixelAt (juce::roundToInt (550.0f * step), 90).getAlpha(), 0);
}

//==============================================================================
TEST_F (SpectrumFixture, PreviewOffersABandInAWideGapAndAClickAddsIt)
{
    setBand (1, 1, 100.0, 1.0, 3.0);
    setBand (3, 1, 5000.0, 1.0, -2.0);
    auto& preview = *display->addBandPreview;

    const float x = xOf (1000.0);
    display->mouseMove (eventAt (*display, { x, 80.0f }));
    ASSERT_TRUE (preview.isVisible());
    EXPECT_FLOAT_EQ (preview.bandwidth, 1.0f);
    const float pointerFreq = (float) display->freqAxis.positionToValue (x);
    EXPECT_FLOAT_EQ (preview.freq, pointerFreq);
    EXPECT_FLOAT_EQ (preview.gain, 0.0f);

    display->mouseDown (eventAt (*display, { x, 80.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_FALSE (preview.isVisible());
    EXPECT_EQ (modeOf (2), 1);
    EXPECT_FLOAT_EQ ((float) freqOf (2), pointerFreq);
    EXPECT_DOUBLE_EQ (bandwidthOf (2), 1.0);
    EXPECT_DOUBLE_EQ (gainOf (2), 0.0);
    EXPECT_EQ (modeOf (4), 0);
    EXPECT_TRUE (viewer (2).active);

    // One step of the undo history takes the band away again.
    undo().undo();
    EXPECT_EQ (modeOf (2), 0);
}

TEST_F (SpectrumFixture, NoPreviewWithFourBandsOnInsideABandOrInANarrowGap)
{
    auto& preview = *display->addBandPreview;
    const auto previewAt = [&] (double hz)
    {
        preview.setVisible (false);
        display->mouseMove (eventAt (*display, { xOf (hz), 80.0f }));
        return preview.isVisible();
    };

    // Four bands on: a free stretch shows nothing, and a click adds nothing.
    setBand (1, 1, 100.0, 1.0, 0.0);
    setBand (2, 1, 300.0, 0.5, 0.0);
    setBand (3, 1, 3000.0, 1.0, 0.0);
    setBand (4, 1, 10000.0, 0.5, 0.0);
    EXPECT_FALSE (previewAt (1000.0));
    display->mouseDown (eventAt (*display, { xOf (1000.0), 80.0f }, juce::ModifierKeys::leftButtonModifier));
    for (int band = 1; band <= 4; ++band)
        EXPECT_DOUBLE_EQ (freqOf (band), band == 1 ? 100.0 : band == 2 ? 300.0 : band == 3 ? 3000.0 : 10000.0);

    // A tracking band occupies 15 to 50 Hz.
    setBand (4, 0, 10000.0, 0.5, 0.0);
    setBand (2, 0, 300.0, 0.5, 0.0);
    setBand (1, 2, tesk::bands::trackingFrequency, tesk::bands::trackingBandwidth, 0.0);
    EXPECT_FALSE (previewAt (40.0));
    EXPECT_TRUE (previewAt (200.0));
    // Inside a band.
    EXPECT_FALSE (previewAt (3000.0));

    // A gap of 0.18 octave between bands 3 and 4: too narrow.
    setBand (3, 1, 1000.0, 2.0, 0.0); // 500 .. 2000
    const double lowEdge4 = 2000.0 * std::exp2 (0.18);
    setBand (4, 1, lowEdge4 * 2.0, 2.0, 0.0);
    EXPECT_FALSE (previewAt (std::sqrt (2000.0 * lowEdge4)));

    // 0.5 octave: a preview exactly as wide as the gap, narrower than the limit.
    setBand (4, 1, 2000.0 * std::exp2 (0.5) * 2.0, 2.0, 0.0);
    EXPECT_TRUE (previewAt (2000.0 * std::exp2 (0.25)));
    EXPECT_NEAR (preview.bandwidth, 0.5, 0.02);

    display->mouseExit (eventAt (*display, { 0.0f, 0.0f }));
    EXPECT_FALSE (preview.isVisible());
}

TEST_F (SpectrumFixture, TheWheelOverThePreviewSetsItsWidthLimit)
{
    auto& preview = *display->addBandPreview;
    const juce::Point<float> at (xOf (1000.0), 80.0f);
    display->mouseMove (eventAt (*display, at));
    ASSERT_TRUE (preview.isVisible());

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f; // + 1.5 octaves
    display->mouseWheelMove (eventAt (*display, at), wheel);
    EXPECT_NEAR (preview.previewBandwidth, 2.5f, 1.0e-5);
    EXPECT_NEAR (preview.bandwidth, 2.5f, 1.0e-5);

    // The click adds the band at the preview's width.
    display->mouseDown (eventAt (*display, at, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (modeOf (1), 1);
    EXPECT_NEAR (bandwidthOf (1), 2.5, 1.0e-5);
}

TEST_F (SpectrumFixture, TrackedPitchReachesTrackingViewers)
{
    setBand (1, 2, tesk::bands::trackingFrequency, tesk::bands::trackingBandwidth, 0.0);
    setBand (2, 1, 1000.0, 1.0, 0.0);
    auto runtime = processor.pluginData.getChildWithName (tesk::id::vd);

    runtime.setProperty (orvelle::id::f0trackfreq, 110.0, nullptr);
    EXPECT_FLOAT_EQ (viewer (1).trackedFreq, 110.0f);
    EXPECT_FLOAT_EQ (viewer (2).trackedFreq, 50.0f); // not tracking: untouched

    runtime.setProperty (orvelle::id::f0trackfreq, 30.0, nullptr);
    EXPECT_FLOAT_EQ (viewer (1).trackedFreq, 50.0f);
}

//==============================================================================
// The frequency labels in the product's colours.
namespace
{
/** WCAG 2 relative luminance of an sRGB colour. */
double relativeLuminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 v)
    {
        const double x = v / 255.0;
        return x <= 0.04045 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

/** WCAG 2 contrast ratio of two colours, 1 to 21. */
double contrastRatio (juce::Colour a, juce::Colour b)
{
    const double la = relativeLuminance (a), lb = relativeLuminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

/** What a label's pixels show against the surface right beneath them. */
struct LabelInk
{
    int pixels = 0;          ///< pixels the label changes
    int readable = 0;        ///< of these, pixels at or above the contrast bound
    juce::Colour surface;    ///< the surface where the label is most readable
};

/** The nine labels of display painted at scale into withLabels, and the same paint
    with the labels in a transparent colour (the surface alone): per label, its box
    (x - 10, h - 15, 20, 10) compared pixel by pixel. */
std::vector<LabelInk> measureLabels (const tesk::SpectrumDisplay& display, const juce::Image& withLabels,
                                     const juce::Image& surface, float scale, double bound)
{
    std::vector<LabelInk> result;
    for (const double hz : { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0 })
    {
        const float x = display.freqAxis.valueToPosition (hz);
        const auto box = (juce::Rectangle<float> (x - 10.0f, (float) display.getHeight() - 15.0f, 20.0f, 10.0f) * scale)
                             .getSmallestIntegerContainer()
                             .getIntersection (withLabels.getBounds());
        LabelInk ink;
        double best = 0.0;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int px = box.getX(); px < box.getRight(); ++px)
            {
                const auto a = withLabels.getPixelAt (px, y), b = surface.getPixelAt (px, y);
                if (a == b)
                    continue;
                ++ink.pixels;
                const double ratio = contrastRatio (a, b);
                ink.readable += ratio >= bound ? 1 : 0;
                if (ratio > best)
                {
                    best = ratio;
                    ink.surface = b;
                }
            }
        result.push_back (ink);
    }
    return result;
}
} // namespace

// The labels must read on the display's background (silence, bypass) and on the light
// dry-signal fill. Measure: the WCAG 2 contrast ratio between each label pixel and the
// surface beneath it, on an image painted at 4x so that the glyphs' strokes have fully
// covered pixels (the rest are antialiased edges, lower by nature). Bound: 3:1, the
// WCAG minimum for large text and for graphical objects. A higher bound such as 4.5:1
// cannot hold on both surfaces with one colour: background and fill differ by about
// 10.5:1, so the best single colour reaches the square root of that, about 3.2:1,
// against each. At least a quarter of each label's pixels must reach the bound (the
// fully covered core of its strokes; a colour below the bound reaches it nowhere).
TEST (SpectrumDisplayLabels, ReadOnTheBackgroundAndOnTheDryFill)
{
    constexpr float scale = 4.0f;
    constexpr double bound = 3.0;

    const juce::Identifier& backgroundId = tesk::colourid::dispbackground;
    const juce::Identifier& dryId = orvelle::colourid::harmonic1graph;
    const struct
    {
        const char* what;
        bool dryFill, bypassed;
        const juce::Identifier* surface;
    } cases[] = {
        { "empty", false, false, &backgroundId },
        { "bypassed", true, true, &backgroundId },
        { "dry fill", true, false, &dryId },
    };

    for (const auto& c : cases)
    {
        producttest::BareEditor e;
        auto& display = *e.editor->spectrumDisplay;
        auto& scheme = *e.editor->colourScheme;
        if (c.dryFill)
        {
            // The dry signal high across the whole width (no harmonic areas): its fill
            // lies behind every label.
            tesk::SpectrumCurveBlock r {};
            r.count = 6;
            for (int k = 0; k < 6; ++k)
            {
                r.slot[k] = k;
                std::fill (r.curves[k], r.curves[k] + numPoints, -10.0f);
            }
            producttest::publishSpectrum (*e.processor, juce::MemoryBlock (&r, sizeof (r)));
        }
        e.params().setProperty (tesk::id::bypass, c.bypassed, nullptr);

        const auto withLabels = testutil::paintToImage (display, scale);
        const auto ruler = scheme.getColour (tesk::colourid::dispruler);
        scheme.setColour (tesk::colourid::dispruler, ruler.withAlpha ((juce::uint8) 0));
        const auto surface = testutil::paintToImage (display, scale);
        scheme.setColour (tesk::colourid::dispruler, ruler);

        testutil::saveImageForReview (testutil::paintToImage (display, 1.25f),
                                      "spectrum-display-labels-" + juce::String (c.what).replace (" ", "-"));

        const auto expectedSurface = scheme.getColour (*c.surface);
        const auto labels = measureLabels (display, withLabels, surface, scale, bound);
        for (size_t i = 0; i < labels.size(); ++i)
        {
            const auto& ink = labels[i];
            EXPECT_GT (ink.pixels, 100) << c.what << ", label " << i; // the label is there
            EXPECT_GE (ink.readable * 4, ink.pixels) << c.what << ", label " << i << ": " << ink.readable << " of "
                                                    << ink.pixels << " pixels at " << bound << ":1";
            // ... and it stands on the surface the case is about.
            EXPECT_LE (colourDistance (ink.surface, expectedSurface), 4) << c.what << ", label " << i;
        }
    }
}

// The ruler colour keeps its identifier: a colour-scheme file that sets it decides the
// labels' colour.
TEST (SpectrumDisplayLabels, ASchemeFileSetsTheirColour)
{
    const juce::Colour fileRuler (0xffe0a020);
    const auto file = producttest::writeColourScheme ("rulerscheme", { { "dispruler", fileRuler } });

    OrvelleAudioProcessor p;
    // The scheme name is a shared setting: it is put back for the tests that follow.
    const auto previous = p.globalParams.getProperty (tesk::id::guicolorscheme);
    p.globalParams.setProperty (tesk::id::guicolorscheme, "rulerscheme", nullptr);
    {
        OrvelleGUI editor (&p);
        EXPECT_EQ (editor.colourScheme->getColour (tesk::colourid::dispruler), fileRuler);

        // Fully covered label pixels show the file's colour.
        const auto image = testutil::paintToImage (*editor.spectrumDisplay, 4.0f);
        int exact = 0;
        for (int y = image.getHeight() - 60; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                exact += colourDistance (image.getPixelAt (x, y), fileRuler) <= 2 ? 1 : 0;
        EXPECT_GT (exact, 9 * 20);
    }
    p.globalParams.setProperty (tesk::id::guicolorscheme, previous, nullptr);
    file.deleteFile();
}

// A tracked pitch that is not a finite number (a damaged tree) is drawn as no pitch.
TEST_F (SpectrumFixture, ANonFiniteTrackedPitchPaintsLikeNoPitch)
{
    setBand (1, 2, tesk::bands::trackingFrequency, tesk::bands::trackingBandwidth, 0.0);
    auto runtime = processor.pluginData.getChildWithName (tesk::id::vd);
    ASSERT_FALSE (runtime.hasProperty (orvelle::id::f0trackfreq));
    const auto noPitch = testutil::paintToImage (*display);

    runtime.setProperty (orvelle::id::f0trackfreq, 220.0, nullptr);
    ASSERT_FALSE (testutil::sameImage (testutil::paintToImage (*display), noPitch)); // a pitch shows

    for (const double f0 : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity() })
    {
        runtime.setProperty (orvelle::id::f0trackfreq, 220.0, nullptr);
        runtime.setProperty (orvelle::id::f0trackfreq, f0, nullptr);
        EXPECT_FLOAT_EQ (viewer (1).trackedFreq, 50.0f) << f0;
        EXPECT_TRUE (testutil::sameImage (testutil::paintToImage (*display), noPitch)) << f0;
    }
}

//==============================================================================
// The display listens to the processor's trees, which outlive it: once it is gone,
// records, the tracked pitch, bypass and band changes must reach nothing of it, also
// with a repaint of its window still pending.
using SpectrumDisplayLifetime = SpectrumFixture;

TEST_F (SpectrumDisplayLifetime, TreeChangesAfterTheDisplayIsGoneReachNothing)
{
    editor->addToDesktop (0);
    editor->setVisible (true);
    setBand (1, 1, 1000.0, 2.0, 0.0);
    setBand (2, 2, tesk::bands::trackingFrequency, tesk::bands::trackingBandwidth, 0.0);
    display->bandViewers[0]->setActive (true);
    publish (record ({ 0, 5 }, { -20.0f, -10.0f }));

    display.reset();
    testutil::pumpMessages (50);

    publish (record ({ 1 }, { -30.0f }));
    processor.pluginData.getChildWithName (tesk::id::vd).setProperty (orvelle::id::f0trackfreq, 120.0, nullptr);
    params().setProperty (tesk::id::bypass, true, nullptr);
    params().setProperty (tesk::id::bypass, false, nullptr);
    setBand (1, 1, 2000.0, 1.0, 3.0);
    setBand (3, 1, 300.0, 1.0, 0.0);
    undo().undo();
    testutil::pumpMessages (50);

    editor->removeFromDesktop();
    SUCCEED();
}
