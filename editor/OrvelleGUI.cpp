// The product editor's construction and destruction, and the wiring of its harmonic
// and global controls to the state tree.

#include "editor/OrvelleGUI.h"

#include "editor/AboutScreen.h"
#include "editor/GUIBlocker.h"
#include "editor/HelpTexts.h"
#include "editor/OrvelleColourIds.h"
#include "editor/OrvelleSlider.h"
#include "editor/OrvelleSoloButton.h"
#include "editor/PathButton.h"
#include "editor/SpectrumDisplay.h"
#include "editor/TextToPath.h"
#include "engine/OrvelleAudioProcessor.h"
#include "engine/OrvelleParameters.h"
#include "framework/editor/ColourIds.h"
#include "framework/editor/ColourScheme.h"
#include "framework/editor/IconButtonVT.h"
#include "framework/editor/Icons.h"
#include "framework/editor/LookNFeel.h"
#include "framework/editor/PresetGUIManager.h"
#include "framework/editor/PresetSection.h"
#include "framework/editor/WindowFocus.h"
#include "framework/processor/DataFolder.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/PredefinedRanges.h"

#include <cmath>

namespace cid = tesk::colourid;
namespace ocid = orvelle::colourid;

namespace
{
/** Appends an arc about (cx, cy) of radius r from angle start through sweep (radians,
    screen coordinates: y grows downwards) as `segments` cubic Bezier pieces. */
void appendArc (juce::Path& path, float cx, float cy, float r, float start, float sweep, int segments)
{
    // The sign of sweep gives the direction: a positive one turns clockwise on screen, as y grows
    // downwards. A sweep of pi in 2 segments makes two quarter circles.
    const float step = sweep / (float) segments;
    // Length of the Bezier handles that makes a cubic follow a circular arc of this step. For a
    // quarter circle of radius 2.5, 4/3 * tan (22.5 degrees) = 0.5523, times 2.5 gives 1.381.
    const float k = 4.0f / 3.0f * std::tan (step / 4.0f) * r;

    for (int i = 0; i < segments; ++i)
    {
        const float a0 = start + step * (float) i;
        const float a1 = a0 + step;
        const float c0 = std::cos (a0), s0 = std::sin (a0), c1 = std::cos (a1), s1 = std::sin (a1);
        // The handles run along the tangents: forwards from the start point, backwards from the
        // end point. cubicTo begins at the path's current point, so the caller must already have
        // drawn to the start of the arc.
        path.cubicTo (cx + r * c0 - k * s0, cy + r * s0 + k * c0,
                      cx + r * c1 + k * s1, cy + r * s1 - k * c1,
                      cx + r * c1, cy + r * s1);
    }
}

/** The size button's icon: the closed outline of a diagonal double arrow, 5 units wide
    with round ends, from the corner (40, 50) to the corner (80, 90). */
juce::Path makeSizeIcon()
{
    constexpr float pi = juce::MathConstants<float>::pi;
    constexpr float r = 2.5f;
    juce::Path p;
    // The diagonal bar's edges lie 2.5 to either side of the line y = x + 10, which is 2.5 * sqrt
    // (2) = 3.536 measured vertically. At x = 42.5 the lower edge is therefore at 52.5 + 3.536 =
    // 56.036; 46.036, 83.964 and 73.964 below follow in the same way.
    p.startNewSubPath (42.5f, 56.036f);
    p.lineTo (42.5f, 70.0f);
    // Each line before an arc ends on the arc's start point, here (40 + 2.5, 70), and the next
    // line leaves from its end, here (37.5, 70). Moving a centre means moving both neighbouring
    // lines too.
    appendArc (p, 40.0f, 70.0f, r, 0.0f, pi, 2);               // end of the lower arm
    p.lineTo (37.5f, 50.0f);
    appendArc (p, 40.0f, 50.0f, r, pi, pi / 2.0f, 4);          // upper left corner
    p.lineTo (60.0f, 47.5f);
    appendArc (p, 60.0f, 50.0f, r, -pi / 2.0f, pi, 2);         // end of the upper arm
    p.lineTo (46.036f, 52.5f);
    p.lineTo (77.5f, 83.964f);
    p.lineTo (77.5f, 70.0f);
    appendArc (p, 80.0f, 70.0f, r, pi, pi, 2);                 // end of the upper right arm
    p.lineTo (82.5f, 90.0f);
    appendArc (p, 80.0f, 90.0f, r, 0.0f, pi / 2.0f, 4);        // lower right corner
    p.lineTo (60.0f, 92.5f);
    appendArc (p, 60.0f, 90.0f, r, pi / 2.0f, pi, 2);          // end of the lower right arm
    p.lineTo (73.964f, 87.5f);
    p.lineTo (42.5f, 56.036f);
    p.closeSubPath();
    p.setUsingNonZeroWinding (true);
    return p;
}

/** Reset levels of the five level sliders, about 20 log10 (1 / k^2) dB, held as floats. */
constexpr float levelResetValues[5] = { 0.0f, -12.041f, -19.084f, -24.082f, -27.959f };

/** Extra shift of the engraved digit on each level slider's thumb. */
const juce::Point<float> thumbTextOffsets[5] = { { -0.6f, 0.0f }, { 0.0f, -0.1f }, { 0.0f, 0.0f },
                                                 { -0.7f, -0.2f }, { -0.2f, 0.1f } };

// One row of the constructor's table of global controls. The property, range and help text are
// pointers to namespace-scope constants, so they stay valid after the table, which is local to the
// constructor, has gone.
struct GlobalControl
{
    const char* sliderName;
    const juce::Identifier* property;
    const tesk::ParameterRange* range;
    const char* caption;
    const juce::String* helpText;
    int parameterIndex;
};

// Slots in globalSliders and globalCaptions. The numbers must match the row order of the
// constructor's controls table, because the callbacks reach the sliders through them.
enum GlobalIndex { dynamicsIndex = 0, driveIndex = 1, spreadIndex = 2, strengthIndex = 3 };
} // namespace

//==============================================================================
OrvelleGUI::OrvelleGUI (OrvelleAudioProcessor* orvelleProcessor)
    : tesk::PluginEditor (orvelleProcessor),
      hoverClock ([] { return juce::Time::getMillisecondCounterHiRes(); }),
      mousePosition ([this] { return getMouseXYRelative(); })
{
    // A detached tree that is not part of the saved state: outputChannelsChanged attaches the
    // spread slider to it while the output is mono.
    proxyTree = juce::ValueTree (tesk::id::proxy);
    auto* undoManager = getUndoManager();
    auto& scheme = *colourScheme;

    // Product colours. "set" replaces framework defaults (and thereby the colours the
    // base loaded from the scheme file), "add" only registers new identifiers.
    scheme.addColour (ocid::horivertlockrails, juce::Colour (0x13000000));
    scheme.setColourOkhsl (cid::dispbackground, 298, 28, 14, 255);
    scheme.setColourOkhsl (cid::presettext, 298, 28, 14, 255);
    scheme.setColourOkhsl (cid::presetbackground, 107, 8, 83, 255);
    scheme.setColourOkhsl (cid::texttitle, 107, 8, 83, 255);
    scheme.setColourOkhsl (ocid::textlabels, 107, 8, 83, 255);
    scheme.setColourOkhsl (ocid::toprowbuttonbg, 298, 28, 28, 255);
    scheme.setColourOkhsl (cid::buttoncontent, 221, 68, 32, 255);
    scheme.setColourOkhsl (cid::handle, 107, 8, 83, 255);
    scheme.setColourOkhsl (cid::dispruler, 298, 28, 47, 255); // mid lightness: reads on the background and on the dry fill
    scheme.setColour (cid::bandwidthfill, juce::Colour (0x80ffffff));
    scheme.setColourOkhsl (cid::popupbackground, 107, 8, 83, 255);
    scheme.setColourOkhsl (cid::popuptext, 298, 28, 14, 255);
    scheme.addColourOkhsl (ocid::harmonic1slider, 107, 8, 87, 255);
    scheme.addColourOkhsl (ocid::harmonic2slider, 23, 84, 62, 255);
    scheme.addColourOkhsl (ocid::harmonic3slider, 101, 86, 81, 255);
    scheme.addColourOkhsl (ocid::harmonic4slider, 163, 91, 84, 255);
    scheme.addColourOkhsl (ocid::harmonic5slider, 253, 82, 69, 255);
    scheme.addColourOkhsl (ocid::harmonic1graph, 107, 8, 83, 255);
    scheme.addColourOkhsl (ocid::harmonic2graph, 23, 84, 62, 255);
    scheme.addColourOkhsl (ocid::harmonic3graph, 101, 86, 81, 255);
    scheme.addColourOkhsl (ocid::harmonic4graph, 163, 91, 84, 255);
    scheme.addColourOkhsl (ocid::harmonic5graph, 253, 82, 69, 255);
    scheme.addColourOkhsl (ocid::horisliders, 221, 68, 63, 255);
    scheme.addColourOkhsl (ocid::bottomtext, 221, 68, 17, 255);
    scheme.setColourOkhsl (cid::selectiondisabled, 221, 68, 54, 160);
    scheme.addColourOkhsl (ocid::bgcontrols, 221, 68, 40, 255);
    scheme.addColourOkhsl (ocid::dialogbg, 298, 28, 30, 255);
    scheme.addColourOkhsl (ocid::dialogtext, 107, 8, 87, 255);
    scheme.addColourOkhsl (ocid::dialogbuttonbg, 298, 28, 40, 255);

    // The scheme file is read again so that it overrides the product's defaults too.
    globalParams = pluginData.getChildWithName (tesk::id::globalparams);
    scheme.loadFromFile (globalParams.getProperty (tesk::id::guicolorscheme).toString());
    // Paired with removeListener in the destructor, which has to run while globalParams still
    // refers to this tree.
    globalParams.addListener (this);

    auto params = pluginData.getChildWithName (tesk::id::params);
    paramsTree.setTree (params, undoManager);

    // Returns the colour by value. The controls below are given the scheme's colours as they are
    // now, so these lookups must stay after loadFromFile.
    const auto colour = [&scheme] (const juce::Identifier& id) { return scheme.getColour (id); };

    auto& editorLookAndFeel = getLookAndFeel();
    editorLookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, colour (cid::selectionmain));
    editorLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, colour (cid::presetbackground).withAlpha ((juce::uint8) 0xfc));
    editorLookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, colour (cid::dispbackground));
    editorLookAndFeel.setColour (juce::PopupMenu::textColourId, colour (cid::dispbackground));
    editorLookAndFeel.setColour (tesk::LookNFeel::calloutOutlineColourId, juce::Colour (0x66000000));

    //==============================================================================
    // Children, in z-order.

    // The buttons draw no keyboard focus and take none (see tesk::IconButtonVT).
    titleButton = std::make_unique<juce::TextButton> ("title");
    titleButton->setWantsKeyboardFocus (false);
    titleButton->setMouseClickGrabsKeyboardFocus (false);
    addAndMakeVisible (*titleButton);
    titleButton->setTooltip (orvelle::help::titleButton);
    // A TextButton takes its name as its caption as well. Clearing the caption keeps "title" as
    // the component's name only, and with both background colours at alpha 0 the button adds no
    // picture of its own to the title area.
    titleButton->setButtonText ({});
    titleButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0x00ffffff));
    titleButton->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x004444ff));

    presetSection = std::make_unique<tesk::PresetSection> (this);
    addAndMakeVisible (*presetSection);

    // Builds both history buttons alike; they differ in name, icon direction and tooltip. The
    // click handlers are set further down, next to the undo manager's listener.
    const auto makeUndoRedoButton = [&] (const char* name, bool redo, const juce::String& tip)
    {
        auto button = std::make_unique<tesk::IconButtonVT> (name);
        addAndMakeVisible (*button);
        button->setTooltip (tip);
        const auto icon = tesk::Icons::createUndoRedoIcon (redo, colour (cid::presetbackground));
        button->setImages (icon.get());
        button->imageInset = 1.0f;
        // Called by hand after imageInset is assigned, so that layout and drawing use the new
        // inset.
        button->resized();
        button->repaint();
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
        button->setColour (juce::TextButton::buttonOnColourId, colour (ocid::toprowbuttonbg));
        return button;
    };
    undoButton = makeUndoRedoButton ("undo", false, orvelle::help::undoButton);
    redoButton = makeUndoRedoButton ("redo", true, orvelle::help::redoButton);

    powerButton = std::make_unique<tesk::PathButton> ("enabled");
    addAndMakeVisible (*powerButton);
    powerButton->setTooltip (orvelle::help::powerButton);
    powerButton->setIconPath (tesk::Icons::createPowerIcon (colour (cid::buttoncontent), false)->getPath());
    powerButton->offColour = colour (cid::presetbackground).withAlpha ((juce::uint8) 0x80);
    powerButton->onColour = colour (cid::selectionmain);
    powerButton->glowColour = colour (cid::selectionmain);
    powerButton->iconInset = 1.5f;
    // The click flips the button's own state first and then runs onClick. With bypass false the
    // button is on; a click turns it off, powerClicked writes bypass = true, and the callback
    // below sets the state to ! true, which it already has.
    powerButton->setClickingTogglesState (true);
    powerButton->onClick = [this] { powerClicked(); };
    paramsTree.addPropertyCallback (tesk::id::bypass, [this] (const juce::var& value)
    {
        // The property is the inverse of the lit state. dontSendNotification keeps a change coming
        // from the tree, such as an undo, from being taken for a click and written back.
        powerButton->setToggleState (! (bool) value, juce::dontSendNotification);
    });
    // Tags the component with its parameter index, so that code holding only the component can
    // tell which parameter it shows.
    powerButton->getProperties().set (tesk::id::parameterid, orvelle::param::bypass);

    presetManager = std::make_unique<tesk::PresetGUIManager> (pluginData, juce::String(), "orvlpreset",
                                                              tesk::getDataSubFolder ("Presets"),
                                                              tesk::id::loadprogram, tesk::id::exportprogram);

    aboutScreen = std::make_unique<tesk::AboutScreen> (this);
    // Added without being made visible, unlike most of the children around it.
    addChildComponent (*aboutScreen);

    spectrumDisplay = std::make_unique<tesk::SpectrumDisplay> (this);
    addAndMakeVisible (*spectrumDisplay);

    // k is the harmonic number, from 1 to 5; its slider and texts sit at index k - 1.
    for (int k = 1; k <= 5; ++k)
    {
        static const char* const names[] = { "h1", "h2", "h3", "h4", "h5" };
        static const char* const digits[] = { "1", "2", "3", "4", "5" };
        makeHarmonicSlider (levelSliders[(size_t) k - 1], names[k - 1], digits[k - 1],
                            colour (ocid::harmonicSlider (k)), orvelle::id::levelOf (k),
                            orvelle::help::levelSliders[k - 1], orvelle::param::level (k));
        levelSliders[(size_t) k - 1]->thumbTextOffset = thumbTextOffsets[k - 1];
        levelSliders[(size_t) k - 1]->repaint();
    }

    for (int k = 0; k < 5; ++k)
    {
        auto& slider = *levelSliders[(size_t) k];
        const float reset = levelResetValues[k];
        // The two reset values use different units: the default is given in the range's own units,
        // the double-click value as a proportion from 0 to 1. The modifier argument makes a single
        // Alt-click reset the slider as well.
        slider.setDefaultValue ((double) reset);
        slider.setDoubleClickReturnValue (true, (double) orvelle::range::level.convertTo0to1 (reset),
                                          juce::ModifierKeys::altModifier);
    }
    levelSliders[0]->showZeroMark = true;
    levelSliders[0]->repaint();

    phaseButton = std::make_unique<tesk::OrvelleSoloButton> ("h1 phase match");
    addAndMakeVisible (*phaseButton);
    phaseButton->setTooltip (orvelle::help::phaseButton);
    phaseButton->setIconPath (tesk::Icons::createTwoWavesIcon (colour (cid::buttoncontent))->getPath());
    phaseButton->offColour = colour (cid::buttoncontent);
    phaseButton->onColour = colour (cid::selectionmain);
    phaseButton->glowColour = colour (cid::selectionmain);
    phaseButton->iconInset = 2.0f;
    phaseButton->setClickingTogglesState (true);
    // Ties the toggle state directly to the property, so a click writes it through the undo
    // manager without an onClick handler, and a change in the tree shows on the button. The last
    // argument asks for synchronous updates.
    phaseButton->getToggleStateValue().referTo (params.getPropertyAsValue (orvelle::id::phasemode, undoManager, true));
    phaseButton->getProperties().set (tesk::id::parameterid, orvelle::param::phaseMode);

    // Made once and used for all five solo buttons.
    const auto soloShape = tesk::textToPath ("S", juce::Font::plain);
    for (int k = 1; k <= 5; ++k)
    {
        auto button = std::make_unique<tesk::OrvelleSoloButton> ("Solo " + juce::String (k));
        // Added hidden: editorTick decides from the solo state and the mouse position when a solo
        // button shows.
        addChildComponent (*button);
        button->getProperties().set (tesk::id::parameterid, orvelle::param::solo (k));
        button->offColour = colour (cid::buttoncontent);
        button->onColour = colour (cid::selectionmain);
        button->glowColour = colour (cid::selectionmain);
        button->setIconPath (soloShape);
        button->iconInset = 3.0f;
        button->setColour (juce::TextButton::buttonColourId, colour (ocid::horisliders));
        // A click must not flip the button by itself, because soloClicked decides which solos
        // change. The new state comes back through the tree.
        button->setClickingTogglesState (false);
        button->getToggleStateValue().referTo (params.getPropertyAsValue (orvelle::id::soloOf (k), undoManager, true));
        button->onClick = [this, k] { soloClicked (k); };
        // Moved into its slot before the callback below is registered, since the callback reaches
        // the button through soloButtons. The local pointer is null from here on.
        soloButtons[(size_t) k - 1] = std::move (button);

        paramsTree.addPropertyCallback (orvelle::id::soloOf (k), [this, k] (const juce::var& value)
        {
            soloButtons[(size_t) k - 1]->setToggleState ((bool) value, juce::dontSendNotification);
            // One solo affects the availability of all five level sliders, so they are all worked
            // out again.
            updateHarmonicSliderStates();
        });
    }
    for (int k = 0; k < 5; ++k)
        soloButtons[(size_t) k]->setTooltip (orvelle::help::soloButtons[k]);

    // The row order must match GlobalIndex. Each row makes one slider and one caption in the same
    // slot.
    const GlobalControl controls[] = {
        { "Dynamics", &orvelle::id::dynamics, &tesk::pr::zeroToOne, "DYNAMICS", &orvelle::help::dynamics, orvelle::param::dynamics },
        { "Drive", &tesk::id::drive, &orvelle::range::drive, "DRIVE", &orvelle::help::drive, orvelle::param::drive },
        { "Spread", &orvelle::id::stereospread, &tesk::pr::minusOneToOne, "SPREAD", &orvelle::help::spread, orvelle::param::stereoSpread },
        { "Strength", &orvelle::id::strength, &tesk::pr::percent200, "STRENGTH", &orvelle::help::strength, orvelle::param::strength },
    };

    for (int i = 0; i < 4; ++i)
    {
        const auto& c = controls[i];
        makeHorizontalSlider (globalSliders[(size_t) i], c.sliderName, *c.property, c.range, *c.helpText);
        makeCaptionLabel (globalCaptions[(size_t) i], c.caption, *c.helpText);

        // Registered only after this pass has made the spread slider and its caption, because
        // outputChannelsChanged dereferences both.
        if (i == spreadIndex)
            paramsTree.addPropertyCallback (tesk::id::numoutch, [this] (const juce::var& value) { outputChannelsChanged (value); });

        // This is the last pass, so the drive slider and caption used by the dynamics callback
        // below exist by now.
        if (i == strengthIndex)
        {
            auto& slider = *globalSliders[strengthIndex];
            const auto& range = tesk::pr::percent200;
            slider.setDefaultValue (100.0);
            slider.setDoubleClickReturnValue (true, (double) range.convertTo0to1 (100.0f), juce::ModifierKeys::altModifier);
            // Replaces the origin that makeHorizontalSlider placed at the range's default value:
            // the strength bar grows from 0. Minimum and maximum are sorted first, so the test
            // also works for a range that runs downwards.
            if (std::min (range.minValue, range.maxValue) <= 0.0f && 0.0f <= std::max (range.minValue, range.maxValue))
                slider.zeroProportion = range.convertTo0to1 (0.0f);
            slider.showZeroMark = true;
            slider.repaint();

            paramsTree.addPropertyCallback (orvelle::id::dynamics, [this] (const juce::var& value)
            {
                // Drive is available only above 0. A missing property converts to 0, and a NaN
                // fails the comparison, so both switch it off.
                const bool on = (float) static_cast<double> (value) > 0.0f;
                globalSliders[driveIndex]->setEnabled (on);
                globalCaptions[driveIndex]->setEnabled (on);
            });
            paramsTree.addPropertyCallback (orvelle::id::strength, [this] (const juce::var&) { updateHarmonicSliderStates(); });
        }

        // The caption carries the same index as its slider, so either of them leads to the
        // parameter.
        globalCaptions[(size_t) i]->getProperties().set (tesk::id::parameterid, c.parameterIndex);
        globalSliders[(size_t) i]->getProperties().set (tesk::id::parameterid, c.parameterIndex);
    }

    sizeButton = std::make_unique<tesk::PathButton> ("resize");
    addAndMakeVisible (*sizeButton);
    sizeButton->setTooltip (orvelle::help::sizeButton);
    sizeButton->offColour = colour (ocid::horisliders);
    sizeButton->onColour = colour (cid::selectionmain);
    sizeButton->glowColour = colour (cid::selectionmain);
    sizeButton->setIconPath (makeSizeIcon());
    sizeButton->iconInset = 3.0f;
    // The button opens a menu and has no on state to keep.
    sizeButton->setClickingTogglesState (false);
    sizeButton->onClick = [this] { _resizeMenu(); };

    if (undoManager != nullptr)
    {
        // The listener reports later changes only, so the buttons take their starting state from
        // the undo manager right here.
        undoManager->addChangeListener (this);
        undoButton->setEnabled (undoManager->canUndo());
        redoButton->setEnabled (undoManager->canRedo());
    }

    // The undo manager is fetched at each click and checked, so without one the buttons do
    // nothing.
    undoButton->onClick = [this] { if (auto* um = getUndoManager()) um->undo(); };
    redoButton->onClick = [this] { if (auto* um = getUndoManager()) um->redo(); };
    titleButton->onClick = [this] { showGlobalSettings(); };

    setWantsKeyboardFocus (true);
    // Changing the size calls resized() at once, so this stays below the creation of the children
    // that a layout may touch.
    setSize (designWidth, designHeight);
    // Promises JUCE that the editor paints every pixel of its area, so nothing behind it is drawn.
    setOpaque (true);

    // Registered last, so that no focus change is handled before the editor is complete.
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

OrvelleGUI::~OrvelleGUI()
{
    // The outside sources of callbacks are cut off before any child goes: globalFocusChanged works
    // on the whole editor, and changeListenerCallback dereferences the undo and redo buttons.
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    if (auto* undoManager = getUndoManager())
        undoManager->removeChangeListener (this);

    // The controls are deleted before the trees are let go further down, as sliders and toggle
    // states are still attached to them.
    sizeButton.reset();
    for (int i = 3; i >= 0; --i)
        globalCaptions[(size_t) i].reset();
    for (int i = 3; i >= 0; --i)
        globalSliders[(size_t) i].reset();
    for (int k = 4; k >= 0; --k)
        soloButtons[(size_t) k].reset();
    for (int k = 4; k >= 0; --k)
        levelSliders[(size_t) k].reset();
    phaseButton.reset();
    spectrumDisplay.reset();
    powerButton.reset();
    redoButton.reset();
    undoButton.reset();
    presetSection.reset();
    titleButton.reset();

    // The spread slider may have been attached to this tree, so it is released only after the
    // sliders.
    proxyTree = {};
    globalParams.removeListener (this);
    globalParams = {};
    // Lets go of the parameter tree. The callbacks registered on paramsTree capture this editor
    // and its controls.
    paramsTree.setTree ({}, nullptr);

    // The constructor does not create a blocker, so this pointer may be null, which reset()
    // accepts.
    guiBlocker.reset();
    aboutScreen.reset();
}

OrvelleAudioProcessor& OrvelleGUI::getOrvelleProcessor() const noexcept
{
    // The cast holds because the constructor accepts only an OrvelleAudioProcessor and passes that
    // same object to the base class.
    return static_cast<OrvelleAudioProcessor&> (getPluginProcessor());
}

bool OrvelleGUI::isUndoGroupingSuspended()
{
    // The same answer in every state of the editor.
    return false;
}

//==============================================================================
void OrvelleGUI::makeHarmonicSlider (std::unique_ptr<tesk::OrvelleSlider>& slot, const char* name,
                                     const char* thumbText, juce::Colour colour, const juce::Identifier& parameterId,
                                     const juce::String& helpText, int parameterIndex)
{
    // Fills the slot the caller passes in and then works on the object through a reference; the
    // editor's array keeps ownership.
    slot = std::make_unique<tesk::OrvelleSlider> (name);
    auto& slider = *slot;

    slider.vertical = true;
    slider.repaint();
    slider.thumbText = thumbText;
    slider.thumbColour = colour;
    slider.resized();
    slider.repaint();

    const auto& range = orvelle::range::level;
    // Binds the slider to the property in the params tree, with changes going through the undo
    // manager. The range is passed as a pointer to a namespace-scope object, which outlives the
    // slider.
    slider.attachWithParamRange (pluginData.getChildWithName (tesk::id::params), parameterId, &range, getUndoManager());
    addAndMakeVisible (slider);

    // The bar grows from the bottom of the track (the range's start), not from 0 dB.
    const float start = range.minValue;
    if (std::min (range.minValue, range.maxValue) <= start && start <= std::max (range.minValue, range.maxValue))
    {
        // Expressed as a proportion of the track, like the slider's other positions, and not in
        // dB.
        slider.zeroProportion = range.convertTo0to1 (start);
        slider.repaint();
    }

    slider.setTooltip (helpText);
    slider.setBackgroundColour (colourScheme != nullptr ? colourScheme->getColour (ocid::bgcontrols) : juce::Colour());
    slider.getProperties().set (tesk::id::parameterid, parameterIndex);
}

// Counterpart of makeHarmonicSlider for the global controls: the caller chooses the range, the
// thumb has no text, and the bar starts at the range's default. The range is used without a null
// check, so it must point to an object that outlives the slider.
void OrvelleGUI::makeHorizontalSlider (std::unique_ptr<tesk::OrvelleSlider>& slot, const char* name,
                                       const juce::Identifier& parameterId, const tesk::ParameterRange* range,
                                       const juce::String& helpText)
{
    slot = std::make_unique<tesk::OrvelleSlider> (name);
    auto& slider = *slot;

    slider.vertical = false;
    slider.repaint();
    slider.attachWithParamRange (pluginData.getChildWithName (tesk::id::params), parameterId, range, getUndoManager());

    // The bar grows from the range's default value.
    const float lo = std::min (range->minValue, range->maxValue);
    // Sorted, because minValue may be the larger of the two; jlimit needs its lower bound first.
    const float hi = std::max (range->minValue, range->maxValue);
    const float def = juce::jlimit (lo, hi, range->defaultValue);
    // After the clamping this fails only when a NaN is involved, and zeroProportion then keeps its
    // previous value.
    if (lo <= def && def <= hi)
    {
        slider.zeroProportion = range->convertTo0to1 (def);
        slider.repaint();
    }

    slider.setBackgroundColour (colourScheme != nullptr ? colourScheme->getColour (ocid::bgcontrols) : juce::Colour());
    slider.thumbText = {};
    slider.thumbColour = colourScheme != nullptr ? colourScheme->getColour (ocid::horisliders) : juce::Colour();
    slider.resized();
    slider.repaint();
    slider.setTooltip (helpText);
    addAndMakeVisible (slider);
}

// Makes the caption under a global slider. The text doubles as the component's name.
void OrvelleGUI::makeCaptionLabel (std::unique_ptr<juce::Label>& slot, const char* text, const juce::String& helpText)
{
    slot = std::make_unique<juce::Label> (text, text);
    auto& label = *slot;

    label.setTooltip (helpText);
    label.setFont (tesk::defaultFont().withExtraKerningFactor (0.04f));
    label.setJustificationType (juce::Justification::bottomLeft);
    label.setEditable (false, false);
    label.setColour (juce::Label::textColourId,
                     colourScheme != nullptr ? colourScheme->getColour (ocid::bottomtext) : juce::Colour());
    // Clicks fall through to whatever lies beneath the caption. When that is the editor itself,
    // mouseDown takes the keyboard focus.
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
}

//==============================================================================
void OrvelleGUI::powerClicked()
{
    // A ValueTree is a handle: the copy refers to the same node, so writing through it changes the
    // shared state. A missing bypass property reads as false, and the first click then sets it to
    // true.
    auto params = paramsTree.tree;
    params.setProperty (tesk::id::bypass, ! (bool) params.getProperty (tesk::id::bypass), getUndoManager());
}

// With solos 1 and 3 on, a plain click on 2 leaves only 2 on, a shift-click on 2 leaves 1, 2 and 3
// on, and a click on 3 merely switches 3 off. Each write comes back through the tree's callbacks,
// which update the buttons and the level sliders.
void OrvelleGUI::soloClicked (int harmonic)
{
    auto params = paramsTree.tree;
    auto* undoManager = getUndoManager();
    // Read before the write below, since both the new value and the decision to clear the others
    // depend on the old state.
    const bool wasOn = (bool) params.getProperty (orvelle::id::soloOf (harmonic));

    params.setProperty (orvelle::id::soloOf (harmonic), ! wasOn, undoManager);

    if (wasOn || juce::ModifierKeys::currentModifiers.isShiftDown())
        return;

    for (int k = 1; k <= 5; ++k)
        if (k != harmonic)
            params.setProperty (orvelle::id::soloOf (k), false, undoManager);
}

// Enables the level sliders that currently have an effect. With nothing soloed and strength 0,
// only slider 1 is enabled; with solo 3 and a non-zero strength, only slider 3; with solo 3 and
// strength 0, none.
void OrvelleGUI::updateHarmonicSliderStates()
{
    const auto& params = paramsTree.tree;
    // A missing strength property converts to 0 and so counts as silent harmonics.
    const float strength = (float) static_cast<double> (params.getProperty (orvelle::id::strength));

    bool solo[5];
    bool anySolo = false;
    for (int k = 0; k < 5; ++k)
    {
        solo[k] = (bool) params.getProperty (orvelle::id::soloOf (k + 1));
        anySolo = anySolo || solo[k];
    }

    // The first slider depends on the solos alone, because strength scales only the other four.
    // The null checks let this run while the sliders are not all there.
    if (levelSliders[0] != nullptr)
        levelSliders[0]->setEnabled (! anySolo || solo[0]);

    // A NaN strength is "not 0": only an exact 0 silences the harmonics.
    const bool harmonicsAudible = ! (strength == 0.0f);
    for (int k = 1; k < 5; ++k)
        if (levelSliders[(size_t) k] != nullptr)
            levelSliders[(size_t) k]->setEnabled (harmonicsAudible && (! anySolo || solo[k]));
}

// Swaps what the spread slider edits. In mono it shows a fixed centre from proxyTree; the stored
// stereo spread is left untouched and returns when the slider is attached to it again.
void OrvelleGUI::outputChannelsChanged (const juce::var& value)
{
    auto& spread = *globalSliders[spreadIndex];
    // Only a count of exactly 1 is mono. A missing property converts to 0 and is treated like a
    // multi-channel output.
    const bool mono = (int) value == 1;

    if (mono)
    {
        // Set before attaching, so the slider finds 0 there, and without an undo manager, so a
        // change of channel layout does not become an undo step.
        if (proxyTree.isValid())
            proxyTree.setProperty (tesk::id::proxy, 0.0, nullptr);
        spread.attachWithParamRange (proxyTree, tesk::id::proxy, &tesk::pr::minusOneToOne, nullptr);
    }
    else
    {
        spread.attachWithParamRange (pluginData.getChildWithName (tesk::id::params), orvelle::id::stereospread,
                                     &tesk::pr::minusOneToOne, getUndoManager());
    }

    globalCaptions[spreadIndex]->setEnabled (! mono);
    spread.setEnabled (! mono);
}

void OrvelleGUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* undoManager = getUndoManager();
    // The null test comes first: without an undo manager, a null source would otherwise compare
    // equal to it and the lines below would dereference null.
    if (source == nullptr || source != undoManager)
        return;

    // The change message says nothing about what changed, so both states are asked for anew.
    undoButton->setEnabled (undoManager->canUndo());
    redoButton->setEnabled (undoManager->canRedo());
}

//==============================================================================
void OrvelleGUI::editorTick()
{
    // While the first level slider is missing or hidden, the solo buttons and the hover timing
    // stay as they are.
    if (levelSliders[0] == nullptr || ! levelSliders[0]->isVisible())
        return;

    const auto pos = mousePosition();

    // The right and bottom edges are exclusive: in an editor 600 wide, x = 599 is inside and x =
    // 600 outside.
    if (pos.x < 0 || pos.y < 0 || pos.x >= getWidth() || pos.y >= getHeight())
    {
        for (auto& button : soloButtons)
            button->setVisible (button->getToggleState());
        // hoveredIndex and its time are kept. A pointer that leaves the editor and comes straight
        // back to the same slider does not start a new waiting time.
        return;
    }

    int hovered = -1;
    // A visible blocker covers the controls, so no slider counts as hovered under it.
    if (guiBlocker == nullptr || ! guiBlocker->isVisible())
    {
        for (int k = 0; k < 5 && hovered < 0; ++k)
        {
            // Both are children of the editor, so their bounds are in editor coordinates.
            auto area = levelSliders[(size_t) k]->getBounds();
            const auto soloArea = soloButtons[(size_t) k]->getBounds();
            // Slider and solo button form one hover area, so the button does not vanish while the
            // pointer moves from one to the other. An empty rectangle is left out, so that its
            // position cannot stretch the area.
            area = area.isEmpty() ? soloArea : (soloArea.isEmpty() ? area : area.getUnion (soloArea));
            if (area.contains (pos))
                hovered = k;
        }
    }

    const double now = hoverClock();
    // Only a change of target restarts the waiting time; moving about within the same area does
    // not.
    if (hovered != hoveredIndex)
    {
        hoveredIndex = hovered;
        hoverChangeTime = now;
    }

    for (int k = 0; k < 5; ++k)
    {
        auto& button = *soloButtons[(size_t) k];
        // A lit solo button is visible wherever the pointer is, so an active solo cannot be
        // overlooked.
        bool visible = button.getToggleState();

        // A button appears after more than 250 ms on its slider, and each tick that shows it
        // extends stickyUntil to 500 ms ahead. If the last such tick was at 400 ms, the limit is
        // 900 ms, and a neighbouring slider entered at 420 ms shows its button at once.
        if (k == hoveredIndex && (now - hoverChangeTime > 250.0 || stickyUntil > now))
        {
            stickyUntil = now + 500.0;
            visible = true;
        }

        button.setVisible (visible);
    }
}

//==============================================================================
void OrvelleGUI::mouseDown (const juce::MouseEvent& e)
{
    // Only a press on the editor's own surface takes the focus. An event that belongs to another
    // component leaves the focus where it is.
    if (e.eventComponent == this)
        grabKeyboardFocus();
}

// An editor can come on screen by being put into a visible window or by being made visible itself,
// so this and visibilityChanged lead to the same check.
void OrvelleGUI::parentHierarchyChanged()
{
    takeFocusWhenShowing();
}

void OrvelleGUI::visibilityChanged()
{
    takeFocusWhenShowing();
}

void OrvelleGUI::takeFocusWhenShowing()
{
    // Hosts put the editor into their window in steps; the focus is taken once it is
    // on screen, and again from the message loop, when the window has settled. Only
    // while the window holds the input focus: the editor base brings the input focus to
    // a newly shown window when nobody else holds it, never from another application.
    if (! isShowing())
        return;

    // The argument true includes the children, so a child that already has the focus, such as a
    // text field, keeps it.
    if (! hasKeyboardFocus (true))
        tesk::windowfocus::grabIfWindowFocused (*this);

    // The editor may be deleted before the message is handled; the SafePointer is null in that
    // case. Showing and focus are tested again, since both can change in between.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<OrvelleGUI> (this)]
    {
        if (auto* editor = safeThis.getComponent(); editor != nullptr && editor->isShowing()
                                                     && ! editor->hasKeyboardFocus (true))
            tesk::windowfocus::grabIfWindowFocused (*editor);
    });
}

void OrvelleGUI::globalFocusChanged (juce::Component*)
{
    // With nothing focused, keys arriving at the window go to its top-level component
    // only and never reach the shortcuts. The focus is taken back only while this
    // editor's window holds the input focus (never from another window or application)
    // and no modal component (menu, call-out, message box) is in charge of the keys.
    if (juce::Component::getCurrentlyFocusedComponent() != nullptr || ! isShowing()
        || isCurrentlyBlockedByAnotherModalComponent())
        return;

    // The peer is null while the editor is in no window. Taking the focus is itself a focus
    // change, but the next call then finds a focused component and returns, so this does not
    // repeat.
    if (auto* peer = getPeer(); peer != nullptr && peer->isFocused())
        grabKeyboardFocus();
}
