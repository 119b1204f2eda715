#include "editor/SpectrumDisplay.h"

#include "editor/BandViewer.h"
#include "editor/OrvelleColourIds.h"
#include "editor/PixelAlignedCache.h"
#include "engine/OrvelleParameters.h"
#include "framework/editor/ColourIds.h"
#include "framework/editor/LookNFeel.h"
#include "framework/editor/PluginEditor.h"
#include "framework/processor/Identifiers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace tesk
{
namespace
{
/** The labelled frequencies along the bottom edge. */
constexpr float labelFrequencies[] = { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f };

/** log2 (1000) in single precision: the pivot of the tilt. */
constexpr double log2OfPivot = (double) 9.965784f;

/** Tilt of the curves, in dB per octave. */
constexpr double tiltPerOctave = 3.0;

/** Largest distance from the display, in pixels, at which a curve point is drawn. */
constexpr float positionLimit = 1.0e6f;

/** The finest grid, in device pixels per unit, on which the filled curve's shadow is
    blurred: the default GUI size. Finer device grids get the shadow scaled up from it. */
constexpr float maxShadowBlurScale = 1.25f;

/** Width in device pixels of the column strips in which the shadow is drawn: each strip
    draws only the rows where its part of the edge lies. */
constexpr int shadowStripWidth = 32;

/** The smallest of n values (the highest point of a curve on screen). */
float minOf (const float* y, int n) noexcept
{
    float m = y[0];
    for (int i = 1; i < n; ++i)
        m = std::min (m, y[i]);
    return m;
}
} // namespace

//==============================================================================
SpectrumDisplay::SpectrumDisplay (PluginEditor* editor)
    : PluginComponent (editor)
{
    backgroundColour = getColour (colourid::dispbackground);
    gridColour = getColour (colourid::dispruler);
    invalidateBackground();

    auto* undoManager = getUndoManager();
    paramsTree.setTree (getDataTree (id::params), undoManager);
    globalParamsTree.setTree (getDataTree (id::globalparams), undoManager);

    curveTree = getDataSubTree (id::vd, orvelle::id::acurvesetdata);
    curveTree.addListener (this);

    incomingCurves = SpectrumCurveBlock {};
    displayCurves.count = numCurves;
    std::fill (displayCurves.slot, displayCurves.slot + numCurves, 0);
    std::fill (&displayCurves.curves[0][0], &displayCurves.curves[0][0] + numCurves * numPoints, silence);
    std::fill (&curvePositions[0][0], &curvePositions[0][0] + numCurves * numPoints, 0.0f);

    yAxis1.min = -26.0;
    yAxis1.max = 26.0;
    yAxis1.recalculate();
    yAxis2.min = -80.0;
    yAxis2.max = 0.0;
    yAxis2.recalculate();
    freqAxis.min = bands::displayFloor;
    freqAxis.max = bands::displayCeiling;
    freqAxis.recalculate();

    setSize (400, 200);

    addBandPreview = std::make_unique<BandViewer> (this, -1, true);
    addBandPreview->mode = bands::modeOn;
    addBandPreview->repaint();
    addBandPreview->updateHandles();
    addChildComponent (*addBandPreview);

    for (int k = 0; k < numBands; ++k)
    {
        auto* viewer = new BandViewer (this, k, false);
        addAndMakeVisible (viewer);
        bandViewers.add (viewer);
    }

    vdTree.setTree (getDataTree (id::vd), nullptr);
    vdTree.addPropertyCallback (orvelle::id::f0trackfreq, [this] (const juce::var& v)
    {
        // A pitch that is not a finite number (a damaged tree) counts as no pitch.
        const double hz = v;
        const float f0 = std::isfinite (hz) ? (float) std::clamp (hz, bands::trackingTop, (double) FLT_MAX)
                                            : (float) bands::trackingTop;
        for (auto* viewer : bandViewers)
        {
            if (viewer->mode != bands::modeTrack || viewer->trackedFreq == f0)
                continue;
            viewer->trackedFreq = f0;
            if (viewer->tracking)
                viewer->repaint();
        }
    });
    paramsTree.addPropertyCallback (id::bypass, [this] (const juce::var& v)
    {
        // Un-bypassing starts from silence instead of the curves frozen at bypass.
        if (! (bool) v)
            std::fill (&displayCurves.curves[0][0], &displayCurves.curves[0][0] + numCurves * numPoints, silence);
        repaint();
    });

    areaPoints.reserve (128);
}

SpectrumDisplay::~SpectrumDisplay()
{
    curveTree.removeListener (this);
    vdTree.setTree ({}, nullptr);
    paramsTree.setTree ({}, nullptr);
    globalParamsTree.setTree ({}, nullptr);

    addBandPreview.reset();
    for (int k = bandViewers.size(); --k >= 0;)
        bandViewers.remove (k, true);
}

juce::UndoManager* SpectrumDisplay::getUndoManager()
{
    auto* editor = getOwner();
    return editor != nullptr ? editor->getUndoManager() : nullptr;
}

//==============================================================================
void SpectrumDisplay::resized()
{
    const int w = getWidth(), h = getHeight();
    for (auto* axis : { &yAxis1, &yAxis2 })
    {
        axis->pixelStart = (float) h + 0.5f;
        axis->pixelEnd = 0.5f;
        axis->recalculate();
    }
    freqAxis.pixelStart = 0.0f;
    freqAxis.pixelEnd = (float) w;
    freqAxis.recalculate();

    for (int k = 0; k < bandViewers.size(); ++k)
    {
        const int band = k + 1;
        bandViewers[k]->attachToVT (paramsTree.tree, orvelle::id::freqOf (band), orvelle::id::bandwidthOf (band),
                                    orvelle::id::gainOf (band), orvelle::id::modeOf (band));
        bandViewers[k]->setBounds (0, 0, w, h);
    }

    if (addBandPreview != nullptr)
        addBandPreview->setBounds (0, 0, w, h);
}

//==============================================================================
void SpectrumDisplay::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree.getType() != orvelle::id::acurvesetdata || property != id::vd)
        return;

    const auto* block = tree.getProperty (property).getBinaryData();
    if (block == nullptr)
        return;

    // The record is copied into a fixed-size block first: a block shorter than its
    // count claims leaves the earlier contents beyond it, and nothing outside the six
    // curve slots is ever read or written.
    incomingCurves.count = 0;
    std::memcpy (&incomingCurves, block->getData(), std::min (block->getSize(), sizeof (SpectrumCurveBlock)));
    if ((std::uint32_t) incomingCurves.count > (std::uint32_t) numCurves)
        incomingCurves.count = 0;

    {
        const juce::SpinLock::ScopedLockType lock (curveLock);
        const int count = incomingCurves.count;
        if (count == 0)
            return;

        for (int i = 0; i < count; ++i)
        {
            const int slot = incomingCurves.slot[i];
            if (slot >= 0 && slot < numCurves)
                std::memcpy (displayCurves.curves[slot], incomingCurves.curves[i], sizeof (displayCurves.curves[slot]));
        }
    }
    repaint();
}

//==============================================================================
void SpectrumDisplay::updateCurvePositions()
{
    const double offset = yAxis2.offset, scale = yAxis2.scale;
    const float start = yAxis2.pixelStart;
    const float step = (float) getWidth() / (float) numPoints;
    const float pivot = (float) ((log2OfPivot - freqAxis.log2Min) * freqAxis.pixelsPerOctave) + freqAxis.pixelStart;
    const float tilt = (float) (freqAxis.octavesPerPixel * tiltPerOctave * yAxis2.scale);

    const juce::SpinLock::ScopedLockType lock (curveLock);
    for (int k = 0; k < numCurves; ++k)
    {
        const float* levels = displayCurves.curves[k];
        float* y = curvePositions[k];
        for (int i = 0; i < numPoints; ++i)
        {
            float p = (float) (((double) levels[i] - offset) * scale) + start;
            if (! (std::abs (p) >= FLT_MIN && std::abs (p) <= FLT_MAX))
                p = 0.0f;
            p = std::clamp (p, -positionLimit, positionLimit);
            y[i] = p + ((float) i * step - pivot) * tilt;
        }
    }
}

juce::String SpectrumDisplay::frequencyLabel (float hz)
{
    if (hz < 1000.0f)
        return juce::String ((int) hz);
    return juce::String ((int) (hz * 0.001f)) + "k";
}

void SpectrumDisplay::paint (juce::Graphics& g)
{
    static const juce::String labels[] = { frequencyLabel (20.0f), frequencyLabel (50.0f), frequencyLabel (100.0f),
                                           frequencyLabel (200.0f), frequencyLabel (500.0f), frequencyLabel (1000.0f),
                                           frequencyLabel (2000.0f), frequencyLabel (5000.0f), frequencyLabel (10000.0f) };
    static_assert (std::size (labels) == std::size (labelFrequencies));

    const float h = (float) getHeight();
    const bool bypassed = (bool) paramsTree.tree.getProperty (id::bypass, false);
    g.fillAll (getColour (colourid::dispbackground));

    if (! bypassed)
    {
        updateCurvePositions();

        juce::Colour graph[5];
        for (int k = 0; k < 5; ++k)
            graph[k] = getColour (orvelle::colourid::harmonicGraph (k + 1));

        // The dry signal before the harmonic-1 level shows as a line where it peaks
        // above the signal after it (a level below unity).
        if (minOf (curvePositions[0], numPoints) > minOf (curvePositions[5], numPoints))
            drawCurveLine (g, curvePositions[5], numPoints, graph[0], false);

        for (int k = 3; k >= 0; --k)
            drawCurveArea (g, curvePositions[k], numPoints, curvePositions[k + 1], numPoints, graph[k + 1]);

        drawCurveLine (g, curvePositions[0], numPoints, graph[0], true);
    }

    g.setColour (getColour (colourid::dispruler));
    g.setFont (smallFont());
    for (size_t i = 0; i < std::size (labelFrequencies); ++i)
    {
        const float x = freqAxis.valueToPosition (labelFrequencies[i]);
        g.drawText (labels[i], juce::Rectangle<float> (x - 10.0f, h - 15.0f, 20.0f, 10.0f), juce::Justification::centred, true);
    }
}

void SpectrumDisplay::drawCurveLine (juce::Graphics& g, const float* y, int n, juce::Colour colour, bool filled)
{
    if (n < 1)
        return;

    const float w = (float) getWidth(), h = (float) getHeight();
    const float step = w / (float) n;

    curvePath.clear();
    curvePath.startNewSubPath (-2.0f, y[0]);
    for (int i = 0; i < n; ++i)
        curvePath.lineTo ((float) i * step, y[i]);
    curvePath.lineTo (w + 2.0f, y[n - 1]);

    if (! filled)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0x80));
        g.strokePath (curvePath, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        return;
    }

    curvePath.lineTo (w + 2.0f, h + 2.0f);
    curvePath.lineTo (-2.0f, h + 2.0f);
    curvePath.closeSubPath();
    drawCurveShadow (g, y, n, colour);
    g.setColour (colour);
    g.fillPath (curvePath);
}

namespace
{
/** One tap of the shadow's three-tap box blur, rounded to nearest. */
inline juce::uint8 averageOfThree (juce::uint8 a, juce::uint8 b, juce::uint8 c) noexcept
{
    return (juce::uint8) ((a + b + c + 1) / 3);
}

/** out[x] := averageOfThree (a[x], b[x], c[x]) for x < n, sixteen at a time in 16-bit
    lanes. out may be none of the inputs. */
void averageOfThreeRows (juce::uint8* out, const juce::uint8* a, const juce::uint8* b, const juce::uint8* c, int n) noexcept
{
    using Bytes = juce::uint8 __attribute__ ((vector_size (16)));
    using Words = juce::uint16 __attribute__ ((vector_size (32)));

    int x = 0;
    for (; x + 16 <= n; x += 16)
    {
        Bytes va, vb, vc;
        std::memcpy (&va, a + x, sizeof (va));
        std::memcpy (&vb, b + x, sizeof (vb));
        std::memcpy (&vc, c + x, sizeof (vc));
        const Words sum = __builtin_convertvector (va, Words) + __builtin_convertvector (vb, Words)
                        + __builtin_convertvector (vc, Words) + (juce::uint16) 1;
        const Bytes average = __builtin_convertvector (sum / (juce::uint16) 3, Bytes);
        std::memcpy (out + x, &average, sizeof (average));
    }
    for (; x < n; ++x)
        out[x] = averageOfThree (a[x], b[x], c[x]);
}
} // namespace

void SpectrumDisplay::blurAlongRow (juce::uint8* line, int width, int passes)
{
    // Each pass reads a copy of the row with one more copy of each end sample on either
    // side: the samples beyond the ends count as copies of the end samples.
    if (width < 2)
        return;
    auto* copy = blurScratch.data() + 2 * (size_t) width;
    for (int pass = 0; pass < passes; ++pass)
    {
        copy[0] = line[0];
        std::memcpy (copy + 1, line, (size_t) width);
        copy[width + 1] = line[width - 1];
        averageOfThreeRows (line, copy, copy + 1, copy + 2, width);
    }
}

void SpectrumDisplay::blurRows (const juce::Image::BitmapData& mask, int rows, int width)
{
    // The same three-tap blur down the columns, a row at a time so that the inner loop
    // runs along contiguous memory; rows beyond either end count as copies of the end rows.
    auto* previous = blurScratch.data();
    auto* original = previous + width;
    std::memcpy (previous, mask.getLinePointer (0), (size_t) width);
    for (int r = 0; r < rows; ++r)
    {
        auto* line = mask.getLinePointer (r);
        std::memcpy (original, line, (size_t) width);
        const juce::uint8* next = r + 1 < rows ? mask.getLinePointer (r + 1) : original;
        averageOfThreeRows (line, previous, original, next, width);
        std::swap (previous, original);
    }
}

void SpectrumDisplay::drawCurveShadow (juce::Graphics& g, const float* y, int n, juce::Colour fill)
{
    // JUCE's drop shadow of radius r blurs its mask 2r times with a three-tap box at the
    // drawing's resolution; at b mask pixels per unit the same spread takes b^2 times as
    // many passes. Up to maxShadowBlurScale device pixels per unit the mask is the device
    // grid itself; on finer grids it stays at that resolution and is scaled up, so that
    // the blur's cost per device pixel does not grow with the scale.
    constexpr int radius = 1;
    const auto shadow = juce::Colours::black.withAlpha ((juce::uint8) 0x80);

    if (n < 1 || g.isClipEmpty())
        return;

    const auto placement = PixelAlignedCache::place (*this, getLocalBounds().toFloat(), g);
    if (placement.isEmpty())
        return;

    const float s = placement.scale;
    const int width = placement.pixelSize.x, height = placement.pixelSize.y;
    const auto fraction = placement.fraction;

    // The mask's grid: b pixels per unit, r mask pixels per device pixel. A device pixel
    // u covers the mask coordinates u * r .. (u + 1) * r.
    const bool resampled = s > maxShadowBlurScale;
    const float b = resampled ? maxShadowBlurScale : s;
    const float r = b / s;
    const int maskWidth = resampled ? (int) std::ceil ((float) width * r) + 1 : width;
    const int maskHeight = resampled ? (int) std::ceil ((float) height * r) + 1 : height;
    const auto maskFraction = fraction * r;
    const int passes = std::max (1, juce::roundToInt (2.0f * (float) radius * b * b));

    // Mask rows that the edge and its blur reach; above them the mask is empty, below
    // them full.
    const float top = minOf (y, n), bottom = *std::max_element (y, y + n);
    const int firstRow = std::max (0, (int) std::floor (top * b + maskFraction.y) - passes - 2);
    const int lastRow = std::min (maskHeight - 1, (int) std::ceil (bottom * b + maskFraction.y) + passes + 2);

    const auto toUnitsX = [&] (int column) { return ((float) column - fraction.x) / s; };
    const auto toUnitsY = [&] (int row) { return ((float) row - fraction.y) / s; };

    // Per strip of device columns: the device rows drawn from the layer, and the first
    // row from which the shadow is full down to the bottom.
    const int numStrips = (width + shadowStripWidth - 1) / shadowStripWidth;
    shadowStrips.resize ((size_t) numStrips);

    if (firstRow > lastRow)
    {
        // The edge lies wholly above the display (all full) or below it (nothing).
        const int full = lastRow < 0 ? 0 : height;
        for (auto& strip : shadowStrips)
            strip = { full, full };
    }
    else
    {
        if (shadowMask.getWidth() != maskWidth || shadowMask.getHeight() != maskHeight)
            shadowMask = juce::Image (juce::Image::SingleChannel, maskWidth, maskHeight, false);
        if (shadowLayer.getWidth() != width || shadowLayer.getHeight() != height)
            shadowLayer = juce::Image (juce::Image::ARGB, width, height, false);

        const int rows = lastRow - firstRow + 1;
        {
            const juce::Image::BitmapData mask (shadowMask, 0, firstRow, maskWidth, rows, juce::Image::BitmapData::writeOnly);
            for (int row = 0; row < rows; ++row)
                std::memset (mask.getLinePointer (row), 0, (size_t) maskWidth * (size_t) mask.pixelStride);
        }
        {
            juce::Graphics mg (shadowMask);
            mg.reduceClipRegion (0, firstRow, maskWidth, rows);
            mg.setColour (juce::Colours::white);
            mg.fillPath (curvePath, juce::AffineTransform::scale (b).translated (maskFraction.x, maskFraction.y));
        }

        const juce::Image::BitmapData mask (shadowMask, 0, firstRow, maskWidth, rows, juce::Image::BitmapData::readWrite);
        jassert (mask.pixelStride == 1);
        blurScratch.resize (3 * (size_t) maskWidth + 2);
        for (int row = 0; row < rows; ++row)
            blurAlongRow (mask.getLinePointer (row), maskWidth, passes);
        for (int pass = 0; pass < passes; ++pass)
            blurRows (mask, rows, maskWidth);

        // Mask rows of the whole image: empty above the band, full below it.
        emptyRow.assign ((size_t) maskWidth, 0);
        fullRow.assign ((size_t) maskWidth, 255);
        const auto maskRow = [&] (int row) -> const juce::uint8*
        {
            if (row < firstRow)
                return emptyRow.data();
            if (row > lastRow)
                return fullRow.data();
            return mask.getLinePointer (row - firstRow);
        };

        // Linear interpolation between mask pixel centres: device pixel u samples the
        // mask at (u + 0.5) * r - 0.5, between pixels index and index + 1, with the
        // weight of the second in 256ths.
        struct Sample
        {
            int index, weight;
        };
        const auto sampleAt = [r] (int u, int size)
        {
            const float t = std::clamp (((float) u + 0.5f) * r - 0.5f, 0.0f, (float) (size - 1));
            const int index = std::min ((int) t, size - 2);
            return Sample { index, juce::roundToInt ((t - (float) index) * 256.0f) };
        };
        if (resampled)
        {
            columnSamples.resize ((size_t) width);
            for (int x = 0; x < width; ++x)
            {
                const auto sample = sampleAt (x, maskWidth);
                columnSamples[(size_t) x] = { sample.index, sample.weight };
            }
        }

        const unsigned alpha = shadow.getAlpha();
        const juce::Image::BitmapData layer (shadowLayer, juce::Image::BitmapData::writeOnly);

        for (int strip = 0; strip < numStrips; ++strip)
        {
            const int x0 = strip * shadowStripWidth, x1 = std::min (width, x0 + shadowStripWidth);

            // The mask columns the strip reads.
            const int c0 = resampled ? columnSamples[(size_t) x0].first : x0;
            const int c1 = resampled ? columnSamples[(size_t) x1 - 1].first + 1 : x1 - 1;
            const auto anyOf = [&] (int row, auto predicate)
            {
                const auto* line = mask.getLinePointer (row - firstRow);
                for (int c = c0; c <= c1; ++c)
                    if (predicate (line[c]))
                        return true;
                return false;
            };

            // Above the first row with any shadow the strip is empty; below the last
            // row with any partial value it is full.
            int firstShadowRow = firstRow;
            while (firstShadowRow <= lastRow && ! anyOf (firstShadowRow, [] (juce::uint8 v) { return v != 0; }))
                ++firstShadowRow;
            int lastPartialRow = lastRow;
            while (lastPartialRow >= firstRow && ! anyOf (lastPartialRow, [] (juce::uint8 v) { return v != 255; }))
                --lastPartialRow;

            int u0 = firstShadowRow, uFull = lastPartialRow + 1;
            if (resampled)
            {
                // Device rows whose two mask rows are both empty, or both full.
                u0 = (int) std::floor (((float) firstShadowRow - 0.5f) / r - 0.5f) - 1;
                uFull = (int) std::ceil (((float) lastPartialRow + 1.5f) / r - 0.5f) + 1;
            }
            u0 = std::clamp (u0, 0, height);
            uFull = std::clamp (uFull, u0, height);
            shadowStrips[(size_t) strip] = { u0, uFull };

            for (int u = u0; u < uFull; ++u)
            {
                auto* out = reinterpret_cast<juce::PixelARGB*> (layer.getLinePointer (u)) + x0;
                if (! resampled)
                {
                    const auto* m = mask.getLinePointer (u - firstRow) + x0;
                    for (int x = 0; x < x1 - x0; ++x)
                        out[x].setARGB ((juce::uint8) ((m[x] * alpha + 127) / 255), 0, 0, 0);
                    continue;
                }

                const auto v = sampleAt (u, maskHeight);
                const auto* upper = maskRow (v.index);
                const auto* lower = maskRow (v.index + 1);
                const unsigned wv = (unsigned) v.weight;
                for (int x = x0; x < x1; ++x)
                {
                    const auto [c, wc] = columnSamples[(size_t) x];
                    const unsigned a = upper[c] * (256u - (unsigned) wc) + upper[c + 1] * (unsigned) wc;
                    const unsigned d = lower[c] * (256u - (unsigned) wc) + lower[c + 1] * (unsigned) wc;
                    const unsigned value = a * (256u - wv) + d * wv; // 0 .. 255 * 65536
                    out->setARGB ((juce::uint8) ((value * alpha + 255u * 32768u) / (255u * 65536u)), 0, 0, 0);
                    ++out;
                }
            }
        }
    }

    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.setOpacity (1.0f);
        for (int strip = 0; strip < numStrips; ++strip)
        {
            const auto [u0, uFull] = shadowStrips[(size_t) strip];
            if (u0 >= uFull)
                continue;
            const int x0 = strip * shadowStripWidth, x1 = std::min (width, x0 + shadowStripWidth);
            g.drawImageTransformed (shadowLayer.getClippedImage ({ x0, u0, x1 - x0, uFull - u0 }),
                                    juce::AffineTransform::scale (1.0f / s).translated (toUnitsX (x0), toUnitsY (u0)));
        }
    }

    // Below the edge's rows the shadow is even; it only shows through a translucent fill.
    if (! fill.isOpaque())
    {
        const float left = -2.0f, right = (float) getWidth() + 2.0f;
        const float base = std::max ((float) getHeight() + 2.0f, toUnitsY (height));
        shadowBelow.clear();
        shadowBelow.startNewSubPath (left, base);
        for (int strip = 0; strip < numStrips; ++strip)
        {
            const int x0 = strip * shadowStripWidth, x1 = std::min (width, x0 + shadowStripWidth);
            const int full = shadowStrips[(size_t) strip].second;
            const float stripTop = full >= height ? base : toUnitsY (full);
            shadowBelow.lineTo (strip == 0 ? left : toUnitsX (x0), stripTop);
            shadowBelow.lineTo (strip == numStrips - 1 ? right : toUnitsX (x1), stripTop);
        }
        shadowBelow.lineTo (right, base);
        shadowBelow.closeSubPath();
        g.setColour (shadow);
        g.fillPath (shadowBelow);
    }
}

void SpectrumDisplay::drawCurveArea (juce::Graphics& g, const float* a, int na, const float* b, int nb, juce::Colour colour)
{
    const int m = std::min (na, nb);
    if (m < 1)
        return;

    const float w = (float) getWidth();
    const float step = w / (float) m;
    curvePath.clear();
    areaPoints.clear();

    // Closes the open segment: down to the mid point at x, then back along the lower
    // edge 2 pixels further down, so that the area reaches into the one below.
    const auto closeSegment = [this]
    {
        for (auto p = areaPoints.rbegin(); p != areaPoints.rend(); ++p)
            curvePath.lineTo (p->x, p->y + 2.0f);
        curvePath.closeSubPath();
        areaPoints.clear();
    };

    bool open = false;
    float previousX = 0.0f, previousMid = a[0];
    float lower = a[0], upper = a[0];
    for (int i = 0; i < m; ++i)
    {
        const float x = (float) i * step;
        lower = a[i];
        upper = std::min (b[i], a[i]);
        const float mid = (lower + upper) * 0.5f;

        if (lower - upper > 0.25f)
        {
            if (open)
            {
                curvePath.lineTo (x, upper);
            }
            else if (i == 0)
            {
                curvePath.startNewSubPath (0.0f, upper);
            }
            else
            {
                curvePath.startNewSubPath (previousX, previousMid);
                curvePath.lineTo (x, upper);
            }
            open = true;
            areaPoints.push_back ({ x, lower });
        }
        else if (open)
        {
            curvePath.lineTo (x, mid);
            closeSegment();
            open = false;
        }

        previousX = x;
        previousMid = i == 0 ? a[0] : mid;
    }

    if (open)
    {
        curvePath.lineTo (w + 5.0f, upper);
        curvePath.lineTo (w + 5.0f, lower);
        closeSegment();
    }

    if (! curvePath.isEmpty())
    {
        g.setColour (colour);
        g.fillPath (curvePath);
    }
    curvePath.clear();
}

void SpectrumDisplay::paintOverChildren (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    // The display darkens towards its bottom edge: the shadow of a strip just below it.
    const juce::DropShadow bottomShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x99), 8, {});
    const juce::Rectangle<int> below (-20, h, w + 40, 20);
    if (screenshotMode)
    {
        juce::Path strip;
        strip.addRectangle (below);
        bottomShadow.drawForPath (g, strip);
    }
    else
    {
        bottomShadow.drawForRectangle (g, below);
    }

    if (screenshotMode)
    {
        juce::Path strip;
        strip.addRectangle (juce::Rectangle<float> (0.0f, -5.0f, (float) w, 10.0f));
        juce::DropShadow (backgroundColour, 10, {}).drawForPath (g, strip);
    }
    else
    {
        const auto background = getColour (colourid::dispbackground);
        g.setGradientFill (juce::ColourGradient (background, 0.0f, 0.0f, background.withAlpha (0.0f), 0.0f, 10.0f, false));
        g.fillRect (0, 0, w, 10);
    }
}

//==============================================================================
void SpectrumDisplay::deactivateBandViewers()
{
    for (auto* viewer : bandViewers)
        if (viewer->active)
            viewer->setActive (false);
}

void SpectrumDisplay::mouseMove (const juce::MouseEvent& e)
{
    auto& preview = *addBandPreview;
    const double f = bands::clampToRange (freqAxis.positionToValue (e.position.x), bands::minFrequency, bands::maxFrequency);

    bands::BandSpan spans[numBands];
    for (int k = 0; k < bandViewers.size() && k < numBands; ++k)
        spans[k] = bandViewers[k]->getSpan();
    const auto gap = bands::findFreeGap (f, spans);

    const double d = bands::widestCentredBand (gap, f);
    if (gap.inside || ! (d > 0.0))
    {
        preview.setVisible (false);
        return;
    }

    deactivateBandViewers();

    if (gap.bandsOn >= numBands)
    {
        preview.setVisible (false);
        return;
    }

    const float limit = preview.previewBandwidth;
    float width = 0.0f;
    if (d >= limit)
        width = limit;
    else if (d > 0.2)
        width = (float) d;
    else
    {
        preview.setVisible (false);
        return;
    }

    bool changed = false;
    const auto set = [&changed] (float& member, float value)
    {
        if (member != value)
        {
            member = value;
            changed = true;
        }
    };
    set (preview.bandwidth, width);
    set (preview.freq, (float) f);
    set (preview.gain, 0.0f);
    if (changed)
    {
        preview.repaint();
        preview.updateHandles();
    }
    preview.setVisible (true);
}

void SpectrumDisplay::mouseExit (const juce::MouseEvent&)
{
    addBandPreview->setVisible (false);
}

void SpectrumDisplay::mouseDown (const juce::MouseEvent& e)
{
    deactivateBandViewers();

    auto& preview = *addBandPreview;
    if (! e.mods.isLeftButtonDown() || ! preview.isVisible())
        return;
    preview.setVisible (false);

    auto params = paramsTree.tree;
    for (int band = 1; band <= numBands; ++band)
    {
        if ((int) params.getProperty (orvelle::id::modeOf (band)) != bands::modeOff)
            continue;

        auto* undoManager = getUndoManager();
        params.setProperty (orvelle::id::freqOf (band), (double) preview.freq, undoManager);
        params.setProperty (orvelle::id::bandwidthOf (band), (double) preview.bandwidth, undoManager);
        params.setProperty (orvelle::id::gainOf (band), 0.0, undoManager);
        params.setProperty (orvelle::id::modeOf (band), bands::modeOn, undoManager);
        if (auto* viewer = bandViewers[band - 1])
            viewer->setActive (true);
        break;
    }

    if (preview.bandwidth != preview.previewBandwidth)
    {
        preview.bandwidth = preview.previewBandwidth;
        preview.repaint();
        preview.updateHandles();
    }
}

void SpectrumDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (addBandPreview->isVisible())
        addBandPreview->mouseWheelMove (e, wheel);
}
} // namespace tesk
