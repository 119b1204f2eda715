#pragma once

#include "engine/SpectrumCurveBlock.h"
#include "framework/editor/FreqDisplay.h"
#include "framework/editor/PluginComponent.h"
#include "framework/processor/DataTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

namespace tesk
{
class BandViewer;
class PluginEditor;

/** The product's large graph: the spectrum of the dry signal as a filled area and,
    stacked on it, one area per generated harmonic in that harmonic's colour, all tilted
    by +3 dB per octave around 1 kHz, with frequency labels along the bottom. It owns the
    four band viewers, which draw the bands and carry their handles, and a fifth, hidden
    viewer: the add-band preview, which shows the band a click would add while the
    pointer rests on a free stretch of the spectrum.

    The curves come from the engine's spectrum record (tesk::SpectrumCurveBlock, the
    "vd" memory block of "vd"/"acurvesetdata"): each record replaces the curves of the
    analysers it carries. Turning bypass off starts all curves from silence again.

    Axes: yAxis1 -26..26 dB (band gains), yAxis2 -80..0 dB (curves), freqAxis 15 Hz to
    22 kHz. The display paints itself entirely (no grid, no background cache).

    Message thread only.
*/
class SpectrumDisplay : public FreqDisplay,
                        public PluginComponent
{
public:
    static constexpr int numCurves = SpectrumCurveBlock::maxCurves;
    static constexpr int numPoints = SpectrumCurveBlock::pointsPerCurve;
    static constexpr int numBands = 4;
    /** Level of silence in a record, dB. */
    static constexpr float silence = -200.0f;

    /** editor owns the display's trees and colours (it becomes the mix-in's owner). */
    explicit SpectrumDisplay (PluginEditor* editor);
    ~SpectrumDisplay() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    /** Reads a spectrum record: only the "vd" memory block of an "acurvesetdata" node. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** Converts displayCurves into curvePositions for the current size: through yAxis2,
        non-finite and subnormal positions as 0, limited to +-1,000,000 pixels, tilted by
        3 dB per octave around 1 kHz. Takes curveLock. */
    void updateCurvePositions();

    /** The label of a frequency mark: "20" .. "500" below 1 kHz, else "1k", "2k", ... */
    static juce::String frequencyLabel (float hz);

    /** Draws one curve across the display, stroked (1.5 pixels at half alpha) or filled
        down to the bottom edge with a drop shadow. */
    void drawCurveLine (juce::Graphics& g, const float* y, int n, juce::Colour colour, bool filled);
    /** Fills the area between a lower curve a and an upper curve b (screen y grows
        downwards) where they are more than 0.25 pixels apart, each segment reaching
        2 pixels into the area below. */
    void drawCurveArea (juce::Graphics& g, const float* a, int na, const float* b, int nb, juce::Colour colour);

    /** The drop shadow of the filled curve whose path is in curvePath and whose top edge
        has the positions y: black at half alpha, blurred by one pixel, no offset. The
        mask is blurred on the device's pixel grid up to 1.25 device pixels per unit and
        on a grid of 1.25 pixels per unit above that, then scaled up to the device grid;
        only the rows around the edge are rendered (the rows below lie wholly inside the
        area), and each strip of columns draws back only the rows its part of the edge
        reaches, pixel for pixel. A translucent fill shows the even shadow below them. */
    void drawCurveShadow (juce::Graphics& g, const float* y, int n, juce::Colour fill);

    /** Switches every active band viewer inactive. */
    void deactivateBandViewers();

    //==============================================================================
    /** Band viewers of bands 1 to 4 at indices 0 to 3. */
    juce::OwnedArray<BandViewer> bandViewers;
    /** The add-band preview: band index -1, never bound to the tree. */
    std::unique_ptr<BandViewer> addBandPreview;

    DataTree paramsTree { nullptr };       ///< "params", with the processor's undo manager
    DataTree vdTree { nullptr };           ///< the run-time node "vd", no undo manager
    DataTree globalParamsTree { nullptr }; ///< "globalparams", with the processor's undo manager
    /** "acurvesetdata" under "vd"; the display listens to it. */
    juce::ValueTree curveTree;

    /** Guards displayCurves between reading a record and converting it for painting. */
    juce::SpinLock curveLock;
    /** The last record copied out of the tree. */
    SpectrumCurveBlock incomingCurves;
    /** Curve k is analyser k's; count is 6, the slot entries are not used. */
    SpectrumCurveBlock displayCurves;

    /** Set by the editor while it paints a screenshot. */
    bool screenshotMode = false;

    /** The curves as y positions, rebuilt on every paint. */
    alignas (128) float curvePositions[numCurves][numPoints];
    /** Scratch path of every curve drawn. */
    juce::Path curvePath;
    /** Lower-edge points of the area segment being built. */
    std::vector<juce::Point<float>> areaPoints;

    /** Coverage of the filled curve, then its blur (the blur's grid, reused). */
    juce::Image shadowMask;
    /** The shadow as black of varying alpha (device pixels, reused). */
    juce::Image shadowLayer;

private:
    juce::UndoManager* getUndoManager();
    /** passes passes of the shadow's blur along one row of the mask. */
    void blurAlongRow (juce::uint8* line, int width, int passes);
    /** One pass of the shadow's blur down the columns of the mask's rows. */
    void blurRows (const juce::Image::BitmapData& mask, int rows, int width);

    /** Scratch for the blur: two rows for the pass down the columns, then a row with
        one more sample at either end for the passes along the rows. */
    std::vector<juce::uint8> blurScratch;
    /** A mask row above the blurred rows (all empty) and one below them (all full). */
    std::vector<juce::uint8> emptyRow, fullRow;
    /** Per device column: the mask column left of its centre and the weight (0..256) of
        the next one, when the mask is scaled up. */
    std::vector<std::pair<int, int>> columnSamples;
    /** Per strip of device columns: the first row drawn from the shadow layer and the
        first row from which the shadow is full. */
    std::vector<std::pair<int, int>> shadowStrips;
    /** The even shadow below the strips, for a translucent fill. */
    juce::Path shadowBelow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumDisplay)
};
} // namespace tesk
