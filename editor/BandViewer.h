#pragma once

#include "editor/BandGeometry.h"
#include "framework/editor/GraphDragHandle.h"
#include "framework/processor/DataTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tesk
{
class GraphHandleBandWidthGain;
class GraphHandleRemoveBand;
class GraphHandleTrackPitch;
class SpectrumDisplay;

/** One of the effect's four bands on the spectrum display: shades the band's span,
    draws its gain level and carries its handles, through which the user drags the
    centre, the edges and the gain, removes the band and switches the lowest band to
    pitch tracking. Every edit goes to the band's "params" properties through the
    processor's undo manager, and the viewer follows those properties, so automation,
    presets and undo move it too. Drags and wheel changes never let a band grow into
    another.

    The viewer covers the whole display; it takes no clicks itself (its handles do) and
    wants keyboard focus while it is active (Delete or Backspace removes the band): the
    active look shows which band the keys act on, so an inactive band, which looks like
    every other, takes no focus (Tab passes it by, and a click beside the bands does not
    hand it the keys). The display's fifth viewer, the add-band preview (isPreview), has
    only the centre and main handles and writes nothing; the display sets its values
    directly.

    Message thread only.
*/
class BandViewer : public juce::Component,
                   public GraphHandleListener
{
public:
    /** bandIndex 0..3, or -1 for the preview. */
    BandViewer (SpectrumDisplay* display, int bandIndex, bool isPreview);
    ~BandViewer() override;

    /** Binds the viewer to a band's four properties of tree ("params") with the
        processor's undo manager; every property change then lays the handles out again. */
    void attachToVT (const juce::ValueTree& tree, juce::Identifier freq, juce::Identifier bw,
                     juce::Identifier gain, juce::Identifier mode);

    /** Lays the handles out from the band's values and the display's axes. */
    void updateHandles();

    /** Sets `active` and whether the viewer wants keyboard focus (exactly while active);
        on a change lays out, and brings the viewer to the front with keyboard focus
        (only while the editor's window holds the input focus: hovering never takes it
        from another window), or gives the focus up: back to the editor the viewer lies
        in, so the editor's shortcuts keep working after a band gesture. */
    void setActive (bool shouldBeActive);

    /** The band's span as the free-gap search of another band sees it. */
    bands::BandSpan getSpan() const noexcept;

    /** The free gap around f among the display's other band viewers. */
    bands::FreeGap findFreeGap (double f) const;

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    void handleMouseMove (GraphDragHandle*, const juce::MouseEvent&) override;
    void handleMouseExit (GraphDragHandle*, const juce::MouseEvent&) override;
    void handleValueChanged (GraphDragHandle*, juce::Point<double> value) override;
    void handleMouseDown (GraphDragHandle*) override;
    void handleMouseUp (GraphDragHandle*, const juce::MouseEvent&) override;
    void handleMouseWheel (GraphDragHandle*, const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void handleDoubleClicked (GraphDragHandle*, const juce::MouseEvent&) override;

    //==============================================================================
    SpectrumDisplay* display;
    const int bandIndex;
    const bool isPreview;

    /** Hovered or selected: shows the gain line, the remove button and, for a narrow
        band, the main handle. */
    bool active = false;
    /** Computed by the layout: the band tracks, or its low edge lies below 15.1 Hz. */
    bool lowEdgeAtFloor = false;
    /** Computed: not tracking, low edge below 15.1 Hz and high edge above 21999.9 Hz. */
    bool coversWholeRange = false;
    /** Computed: mode is 2. */
    bool tracking = false;

    DataTree bandTree { nullptr };
    juce::Identifier freqId, bandwidthId, gainId, modeId;

    float freq = 200.0f;             ///< centre, Hz
    float trackedFreq = 50.0f;       ///< tracked fundamental, Hz (set by the display)
    float bandwidth = 1.0f;          ///< octaves
    float previewBandwidth = 1.0f;   ///< the preview's bandwidth limit, octaves
    float gain = 0.0f;               ///< dB
    int mode = bands::modeOff;       ///< 0 off, 1 on, 2 track
    int bandsOn = 0;                 ///< computed: bands whose mode is not 0

    std::unique_ptr<GraphDragHandle> mainHandle;
    std::unique_ptr<GraphHandleBandWidthGain> lowCutHandle;
    std::unique_ptr<GraphHandleBandWidthGain> highCutHandle;
    std::unique_ptr<GraphHandleBandWidthGain> gainHandle;
    std::unique_ptr<GraphDragHandle> centreHandle;
    std::unique_ptr<GraphHandleRemoveBand> removeHandle;
    std::unique_ptr<GraphHandleTrackPitch> trackHandle;

private:
    juce::UndoManager* getUndoManager() const;
    void handFocusToEditor();
    void setBandProperty (const juce::Identifier& property, const juce::var& value);
    void dragEdge (GraphDragHandle* handle, double x);
    void dragCentre (GraphDragHandle* handle, juce::Point<double> value);
    void paintEdgeFade (juce::Graphics& g, float from, float to, float height);
    bool isOverHandle (GraphDragHandle* handle, const juce::MouseEvent& e) const;

    /** "+" of the preview at its final size, made on first use. */
    juce::Path plusOutline;
    /** Scratch path of the preview's veil. */
    juce::Path veil;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandViewer)
};
} // namespace tesk
