#pragma once

#include "editor/PixelAlignedCache.h"
#include "framework/processor/DataTree.h"
#include "framework/processor/ParameterRange.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tesk
{
/** Draws a shadow that falls inside path from its top edge: the outside of the path
    casts a drop shadow of colour (radius 1, offset (0, 1)) clipped to the path. */
void drawInnerShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour);

/** The product's parameter slider: the five harmonic level sliders (vertical) and the
    four global sliders (horizontal).

    The base juce::Slider only holds the value, the proportion 0..1 along the track;
    attachWithParamRange binds the slider to one property of a state tree through a
    tesk::ParameterRange, which converts between the proportion and the plain value.
    Every change made with the mouse, the wheel or the arrow keys is written to the
    property through the undo manager; a gesture that leaves the value as the property
    holds it (tesk::holdsNumber) writes nothing, so it adds no undo step. A
    change of the property made elsewhere (host, preset, undo) moves the slider.

    The slider draws itself: an engraved groove, a value bar from zeroProportion to the
    thumb, and a shadowed disc as thumb (with thumbText engraved). The groove and the
    thumb are cached as images at the display's physical pixel scale (which includes
    the scaling editor's transform); the track image is aligned to the enclosing
    editor's pixel grid and rendered again only when its pixel size or the enabled
    state changes, the thumb image only when its pixel size changes. A disabled slider
    shows a fainter groove, a blended bar and no thumb, and ignores mouse and wheel.

    Mouse: a press within 8 pixels of the thumb grabs it, elsewhere the value jumps to
    the press; Ctrl drags at 0.05 of the mouse movement; Shift snaps to the range's grid
    marks; Alt-click, Ctrl+right-click and double-click write defaultValue (when reset is
    enabled). Wheel: 0.15 of the track per wheel unit, 0.05 of that with Ctrl. Arrow
    keys step the plain value by 1, 0.1 or 0.01 by the range's span, 0.1 with Ctrl.

    The slider takes the keyboard focus from a click (for the arrow keys) and by Tab,
    and shows it: while it holds the focus a ring in "selectionmain" surrounds the
    thumb (unless showsFocus is off, as for the editor's screenshot).

    The owner sets vertical, backgroundColour (with setBackgroundColour, which sets the
    track cache's alpha flag as well), thumbColour, thumbText, thumbTextOffset and
    showZeroMark after construction, then calls resized() (which also drops the caches,
    so that new colours show) and repaints.

    Message thread only.
*/
class OrvelleSlider : public juce::Slider
{
public:
    /** Pixel distance from the thumb within which a press grabs the thumb. */
    static constexpr float grabDistance = 8.0f;
    /** Part of the travel one wheel unit moves. */
    static constexpr float wheelStep = 0.15f;
    /** Factor applied to drags and wheel steps while Ctrl is held. */
    static constexpr float fineFactor = 0.05f;
    /** Smallest proportion difference that a tree change moves the slider by. */
    static constexpr float followThreshold = 0.0001f;

    explicit OrvelleSlider (const juce::String& name);
    ~OrvelleSlider() override;

    /** Binds the slider to property id of tree through range, writing through
        undoManager (may be null). Attaching again re-targets the slider. range must
        outlive the slider (or the next attach). */
    void attachWithParamRange (juce::ValueTree tree, juce::Identifier id, const ParameterRange* range,
                               juce::UndoManager* undoManager);

    /** Sets the value written by the reset gestures and enables them. */
    void setDefaultValue (double plainValue);
    /** Sets backgroundColour and the track cache's alpha flag (true exactly when the
        colour is fully transparent). */
    void setBackgroundColour (juce::Colour colour);

    /** Pixel coordinate of proportion along the track's main axis: trackStart +
        clamp (q, 0, 1) x trackLength, q = 1 - proportion on a vertical slider and
        proportion on a horizontal one. */
    float pixelForProportion (double proportion) const noexcept;
    /** The cross-axis centre: half the width (vertical) or height (horizontal). */
    float crossCentre() const noexcept;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    /** Repaint: the focus ring comes and goes with the keyboard focus. */
    void focusGained (juce::Component::FocusChangeType) override;
    void focusLost (juce::Component::FocusChangeType) override;
    void resized() override;
    /** While Shift is held and there are grid marks: the nearest grid proportion (the
        earlier one on a tie); otherwise attemptedValue. */
    double snapValue (double attemptedValue, juce::Slider::DragMode dragMode) override;

    //==============================================================================
    /** Cached track layer: keyed by the enabled state; alpha says whether the image
        has an alpha channel (true exactly when backgroundColour is fully transparent). */
    struct TrackCache : PixelAlignedCache
    {
        bool alpha = true;
    };

    /** Cached thumb, 32 x 32 units at the physical scale. */
    struct ThumbCache
    {
        int key = 0;
        juce::Image image;
    };

    TrackCache trackCache;
    ThumbCache thumbCache;
    bool vertical = true;
    /** Shows valueLabel below a shorter track; read by the constructor and resized. */
    bool showValueLabel = false;
    float trackLength = 100.0f;
    float trackStart = 0.0f;
    bool dragging = false;
    juce::Point<float> lastMousePosition;
    /** Accumulated (possibly fine-scaled) drag position; its main-axis coordinate
        decides the value. */
    juce::Point<float> dragPosition;
    juce::Colour backgroundColour;
    juce::Colour thumbColour;
    juce::Time lastWheelTime;
    /** Proportion of the plain value 0: where the value bar starts. */
    float zeroProportion = 0.0f;
    juce::String valueText;
    juce::Label valueLabel;
    juce::String thumbText;
    juce::Point<float> thumbTextOffset;
    /** The range's grid marks with each value replaced by its proportion. */
    std::vector<ParameterRange::GridValue> gridProportions;
    bool showZeroMark = false;
    bool resetToDefaultEnabled = false;
    /** Plain value written by the reset gestures. */
    double defaultValue = 0.0;
    /** Draws the focus ring while the slider holds the keyboard focus. */
    bool showsFocus = true;
    DataTree dataTree { nullptr };
    juce::Identifier propertyId;
    const ParameterRange* range = nullptr;

private:
    void applyBaseConfiguration();
    void propertyChanged (const juce::var& value);
    void writeProportion();
    void writeLabelText();
    void resetToDefault();
    juce::Rectangle<float> trackRegion() const;
    void paintTrack (juce::Graphics& g, bool enabled);
    void paintThumb (juce::Graphics& g);
    void paintFocusRing (juce::Graphics& g, juce::Point<float> thumbCentre);
    void paintValueBar (juce::Graphics& g, bool enabled);
    float mainAxis (juce::Point<float> p) const noexcept { return vertical ? p.y : p.x; }
    double proportionAt (float mainAxisCoordinate) const noexcept;

    /** Scratch path of the value bar, kept to avoid an allocation per paint. */
    juce::Path valueBarPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelleSlider)
};
} // namespace tesk
