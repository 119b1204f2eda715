// Review images of the product's widgets in the product's default colours: level
// sliders (one disabled), a horizontal slider, solo buttons off and on and the power
// button off and on; and the band handles over the display background. Written to the
// build folder's test-output for a person to look at; the checks here only make sure
// the pictures show what they claim to.

#include "editor/GraphHandleBandWidthGain.h"
#include "editor/GraphHandleRemoveBand.h"
#include "editor/GraphHandleTrackPitch.h"
#include "editor/OrvelleColourIds.h"
#include "editor/OrvelleSlider.h"
#include "editor/OrvelleSoloButton.h"
#include "editor/PathButton.h"
#include "editor/TextToPath.h"

#include "engine/OrvelleParameters.h"
#include "framework/editor/ColourIds.h"
#include "framework/editor/ColourScheme.h"
#include "framework/editor/Icons.h"
#include "framework/editor/PluginComponent.h"
#include "framework/processor/PredefinedRanges.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace cid = orvelle::colourid;
namespace fid = tesk::colourid;

namespace
{
/** A probe editor that paints the product's control background and top band. */
struct GalleryEditor : testutil::ProbeEditor
{
    using ProbeEditor::ProbeEditor;
    // The control background goes down first and the band over it, since fillAll would wipe a band
    // drawn earlier. The band is 28 high so that the power buttons, placed at y 4 to 24, lie
    // wholly inside it.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (colourScheme->getColour (cid::bgcontrols));
        g.setColour (colourScheme->getColour (fid::dispbackground));
        g.fillRect (0, 0, getWidth(), 28);
    }
};

// Has to run before the widgets are set up: the gallery test reads colours out of the scheme and
// stores them in each widget, so a colour changed later would not reach those fields.
// selectionmain is not set here, so the lit state shows whatever the scheme already holds for it.
void addProductColours (tesk::ColourScheme& scheme)
{
    scheme.setColourOkhsl (fid::dispbackground, 298, 28, 14, 255);
    scheme.setColourOkhsl (fid::presetbackground, 107, 8, 83, 255);
    scheme.setColourOkhsl (fid::buttoncontent, 221, 68, 32, 255);
    scheme.setColourOkhsl (cid::textlabels, 107, 8, 83, 255);
    scheme.setColourOkhsl (cid::harmonic1slider, 107, 8, 87, 255);
    scheme.setColourOkhsl (cid::harmonic2slider, 23, 84, 62, 255);
    scheme.setColourOkhsl (cid::harmonic3slider, 101, 86, 81, 255);
    scheme.setColourOkhsl (cid::harmonic1graph, 107, 8, 83, 255);
    scheme.setColourOkhsl (cid::horisliders, 221, 68, 63, 255);
    scheme.setColourOkhsl (cid::bgcontrols, 221, 68, 40, 255);
}
} // namespace

TEST (ProductWidgetGallery, ProductWidgetsInTheDefaultColours)
{
    testutil::ProbeProcessor p;
    GalleryEditor editor (&p, 420, 200);
    auto& scheme = *editor.colourScheme;
    addProductColours (scheme);

    p.params.setProperty ("level_h1", 0.0, nullptr);
    p.params.setProperty ("level_h2", -12.0, nullptr);
    p.params.setProperty ("level_h3", -30.0, nullptr);
    p.params.setProperty ("drive", 9.0, nullptr);
    p.params.setProperty ("strength", 100.0, nullptr);

    std::vector<std::unique_ptr<tesk::OrvelleSlider>> sliders;
    // k ties the parts of one slider together: 2 gives the name "h2", the thumb text "2", the
    // colour harmonicSlider (2) and the property "level_h2". The slider spans y 36 to 196, which
    // fits the editor's height of 200.
    const auto makeLevel = [&] (int k, int x)
    {
        auto s = std::make_unique<tesk::OrvelleSlider> ("h" + juce::String (k));
        s->vertical = true;
        s->thumbText = juce::String (k);
        s->thumbColour = scheme.getColour (cid::harmonicSlider (k));
        s->setBackgroundColour (scheme.getColour (cid::bgcontrols));
        editor.addAndMakeVisible (*s);
        s->setBounds (x, 36, 40, 160);
        s->attachWithParamRange (p.params, "level_h" + juce::String (k), &orvelle::range::level, p.undoManager.get());
        // The bar's zero point is given as a proportion, not in the parameter's unit, so -80 is
        // converted through the same range the slider is attached with.
        s->zeroProportion = orvelle::range::level.convertTo0to1 (-80.0f);
        // The vector owns the slider; the editor holds only a plain child pointer. Moving the
        // unique_ptr leaves the slider at its address, so that pointer stays good.
        sliders.push_back (std::move (s));
    };
    makeLevel (1, 10);
    makeLevel (2, 55);
    makeLevel (3, 100);
    // setBounds has already laid the slider out inside makeLevel, so resized() is called by hand
    // to lay it out again with the zero mark on.
    sliders[0]->showZeroMark = true;
    sliders[0]->resized();
    sliders[2]->setEnabled (false); // disabled: faint groove, blended bar, no thumb

    // The range comes in by reference because its address is passed on when attaching; a by-value
    // parameter would give the address of a local that ends with the call.
    const auto makeHorizontal = [&] (const char* name, const char* property, const tesk::ParameterRange& range, int y)
    {
        auto s = std::make_unique<tesk::OrvelleSlider> (name);
        s->vertical = false;
        s->thumbColour = scheme.getColour (cid::horisliders);
        s->setBackgroundColour (scheme.getColour (cid::bgcontrols));
        editor.addAndMakeVisible (*s);
        s->setBounds (160, y, 173, 40);
        s->attachWithParamRange (p.params, property, &range, p.undoManager.get());
        // The bar starts from the parameter's default. Limiting it first means a default outside
        // the range gives the nearest end, not a proportion outside the slider.
        s->zeroProportion = range.convertTo0to1 (juce::jlimit (range.minValue, range.maxValue, range.defaultValue));
        sliders.push_back (std::move (s));
    };
    makeHorizontal ("Drive", "drive", orvelle::range::drive, 40);
    makeHorizontal ("Strength", "strength", tesk::pr::percent200, 80);
    // back() is the Strength slider because it was added last; another makeHorizontal call before
    // this line would move the mark to a different slider.
    sliders.back()->showZeroMark = true;
    sliders.back()->resized();

    // Solo buttons off and on, and the phase button off.
    const auto letter = tesk::textToPath ("S", juce::Font::plain);
    std::vector<std::unique_ptr<tesk::OrvelleSoloButton>> solos;
    // i = 0 is the solo button off, i = 1 the one that is on, and i = 2 the phase button, off
    // again. They stand at x = 160, 190 and 220.
    for (int i = 0; i < 3; ++i)
    {
        auto b = std::make_unique<tesk::OrvelleSoloButton> (i < 2 ? "Solo " + juce::String (i + 1) : "h1 phase match");
        // Only the outline of the icon is taken, so the black passed in does not set the button's
        // colour; offColour and onColour do.
        b->setIconPath (i < 2 ? letter : tesk::Icons::createTwoWavesIcon (juce::Colours::black)->getPath());
        b->offColour = scheme.getColour (fid::buttoncontent);
        b->onColour = b->glowColour = scheme.getColour (fid::selectionmain);
        b->iconInset = i < 2 ? 3.0f : 2.0f;
        b->setToggleState (i == 1, juce::dontSendNotification);
        editor.addAndMakeVisible (*b);
        b->setBounds (160 + 30 * i, 140, 20, 20);
        solos.push_back (std::move (b));
    }

    // The power button off (bypassed) and on, in the top band.
    std::vector<std::unique_ptr<tesk::PathButton>> powers;
    for (int i = 0; i < 2; ++i)
    {
        auto b = std::make_unique<tesk::PathButton> ("enabled");
        b->setIconPath (tesk::Icons::createPowerIcon (scheme.getColour (fid::buttoncontent), false)->getPath());
        // The cast picks the overload that takes alpha as 0 to 255 and not the one taking a float
        // from 0 to 1. 0x80 is 128 of 255, about half.
        b->offColour = scheme.getColour (fid::presetbackground).withAlpha ((juce::uint8) 0x80);
        b->onColour = b->glowColour = scheme.getColour (fid::selectionmain);
        b->iconInset = 1.5f;
        b->setToggleState (i == 1, juce::dontSendNotification);
        editor.addAndMakeVisible (*b);
        b->setBounds (360 + 25 * i, 4, 20, 20);
        powers.push_back (std::move (b));
    }

    // Drawn at twice the size, so a component position (x, y) is found at (2x, 2y) in the image.
    // The probes below write the factor out for that reason.
    const auto image = testutil::paintToImage (editor, 2.0f);
    EXPECT_TRUE (testutil::saveImageForReview (image, "ProductWidgets-gallery").existsAsFile());

    // The on solo box is lit, the off one is in the slider colour; the thumbs show.
    EXPECT_TRUE (testutil::coloursNear (image.getPixelAt (2 * 194, 2 * 150), scheme.getColour (fid::selectionmain), 3));
    // Each solo button is probed 4 units in from its left edge and at half its height: 160 + 4 for
    // the off one, 190 + 4 for the on one, and 140 + 10 down.
    EXPECT_TRUE (testutil::coloursNear (image.getPixelAt (2 * 164, 2 * 150), scheme.getColour (cid::horisliders), 3));
    // pixelForProportion counts from the slider's own top, so the 36 at which the slider starts is
    // added. The probe's x is the slider's centre, 10 + 20 = 30, moved 9 image pixels to the left.
    const float thumbY = 36.0f + sliders[0]->pixelForProportion (sliders[0]->getValue());
    EXPECT_TRUE (testutil::coloursNear (image.getPixelAt (2 * 30 - 9, (int) (2 * thumbY)),
                                        scheme.getColour (cid::harmonic1slider), 3));

    // The vectors own the widgets, so they are detached here and the editor is left with no
    // children before either side is destroyed.
    for (auto& s : sliders)
        editor.removeChildComponent (s.get());
    for (auto& b : solos)
        editor.removeChildComponent (b.get());
    for (auto& b : powers)
        editor.removeChildComponent (b.get());
}

TEST (ProductWidgetGallery, BandHandlesOverTheDisplay)
{
    testutil::ProbeProcessor p;
    GalleryEditor editor (&p, 200, 80);
    addProductColours (*editor.colourScheme);

    // Covers the whole editor with an opaque fill, so neither the control background nor the top
    // band of GalleryEditor shows in this picture.
    struct Display : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (tesk::PluginComponent::findColour (this, fid::dispbackground)); }
    } display;
    editor.addAndMakeVisible (display);
    display.setBounds (0, 0, 200, 80);

    tesk::DisplayAxisLinear xAxis, yAxis;
    xAxis.max = 200.0;
    xAxis.pixelEnd = 200.0f;
    yAxis.max = 80.0;
    yAxis.pixelEnd = 80.0f;
    // The limits set above take effect through recalculate(), so it comes before any handle is
    // positioned by these axes.
    xAxis.recalculate();
    yAxis.recalculate();

    // The handle gets its parent, size and values first, as updatePosition() is what turns the
    // values into a position.
    const auto place = [&] (tesk::GraphDragHandle& h, double x, double y, int w, int height)
    {
        display.addAndMakeVisible (h);
        h.setSize (w, height);
        h.values = { x, y };
        h.updatePosition();
    };

    tesk::GraphHandleBandWidthGain low (&xAxis, &yAxis, 3), high (&xAxis, &yAxis, 3), gain (&xAxis, &yAxis, 2);
    for (auto* h : { &low, &high, &gain })
        h->colour = juce::Colours::white.withAlpha ((juce::uint8) 0xbf);
    place (low, 40.0, 0.0, 8, 80);
    place (high, 120.0, 0.0, 8, 80);
    place (gain, 80.0, 45.0, 80, 8);
    // Stretches the gain bar from x = 40 to 40 + 80 = 120, the values at which the low and high
    // handles stand. Its y and height are kept as place() left them.
    gain.setBounds (40, gain.getY(), 80, gain.getHeight());
    // Set directly, so one edge is drawn hovered and the other at rest without a mouse.
    high.hovered = true;

    tesk::GraphHandleRemoveBand remove (&xAxis, &yAxis, 1);
    remove.iconPath = tesk::Icons::createCrossIcon (juce::Colours::black)->getPath();
    remove.fillColour = juce::Colours::white;
    place (remove, 80.0, 14.0, 15, 15);

    tesk::GraphHandleTrackPitch idle (&xAxis, &yAxis, 0), active (&xAxis, &yAxis, 0);
    place (idle, 150.0, 56.0, 20, 20);
    place (active, 180.0, 56.0, 20, 20);
    active.setActive (true);

    // At four times the size, the probes sit 5 units left of each pitch handle's x value: 175 for
    // 180 and 145 for 150. The margin of 40 in red keeps a barely visible difference from passing.
    const auto image = testutil::paintToImage (editor, 4.0f);
    EXPECT_TRUE (testutil::saveImageForReview (image, "BandHandles-gallery").existsAsFile());
    // The active icon is brighter than the idle one at the same spot of the disc.
    EXPECT_GT (image.getPixelAt (4 * 175, 4 * 56).getRed(), image.getPixelAt (4 * 145, 4 * 56).getRed() + 40);

    // The handles are of three classes, so the list type is spelled out to give them a common
    // pointer type.
    for (auto* h : std::initializer_list<juce::Component*> { &low, &high, &gain, &remove, &idle, &active })
        display.removeChildComponent (h);
}
