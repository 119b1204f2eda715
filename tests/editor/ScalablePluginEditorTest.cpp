/*
 * Checks how a ScalablePluginEditor sizes itself and scales the real editor it wraps. Most tests
 * set a percentage on a ProbeProcessor, build the scaler through makeScaler and compare the outer
 * size with the transform of the inner editor, which keeps its own size. The percentage is read
 * from the processor's parameters or, for a shared scale, from the global settings. Later tests
 * change the property, the window size or the inner editor itself and look at the same results.
 * The processor is declared before the editor in each test, so it is destroyed after it.
 */
#include "support/EditorTestSupport.h"

#include "framework/editor/ColourIds.h"
#include "framework/editor/ColourScheme.h"
#include "framework/processor/Identifiers.h"

#include <gtest/gtest.h>

#include <limits>

namespace id = tesk::id;
using tesk::ScalablePluginEditor;
using testutil::ProbeEditor;
using testutil::ProbeProcessor;

namespace
{
/** Counts the layouts of the scaling editor. */
struct CountingScaler : ScalablePluginEditor
{
    using ScalablePluginEditor::ScalablePluginEditor;
    // The base class still does the layout; this only counts it. Calls made while the base is
    // being constructed go to the base version and are not counted, so compare with a count read
    // after construction.
    void resized() override
    {
        ++layouts;
        ScalablePluginEditor::resized();
    }
    int layouts = 0;
};

// The scaler takes ownership of the probe editor. perInstance chooses the source of the
// percentage: true for guiscaleinst in the processor's own parameters, false for guiscale in the
// global settings.
std::unique_ptr<CountingScaler> makeScaler (ProbeProcessor& p, int width, int height, bool perInstance = true)
{
    return std::make_unique<CountingScaler> (&p, std::make_unique<ProbeEditor> (&p, width, height), perInstance);
}

// Reads the horizontal factor of the transform really applied to the inner editor, not the
// scaler's scale field, so a test can check the one against the other.
float innerScale (const ScalablePluginEditor& e) { return e.innerEditor->getTransform().mat00; }

/** An editor that draws a known picture: a grey field with a 100 x 100 square in its
    bottom right corner, in two scheme colours. */
struct PaintedEditor : ProbeEditor
{
    using ProbeEditor::ProbeEditor;
    // The square hangs on the bottom right corner, far from the origin, so a wrong scale or a
    // cut-off edge moves it away from where the test looks.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (colourScheme->getColour (tesk::colourid::backgroundtop));
        g.setColour (colourScheme->getColour (tesk::colourid::selectionmain));
        g.fillRect (getWidth() - 100, getHeight() - 100, 100, 100);
    }
};
} // namespace

TEST (ScalablePluginEditor, PercentageSetsTheHostWindowSize)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // percent is a juce::var because the property may hold text as well as a number.
    struct Case { juce::var percent; int width, height; float scale; };
    // 25 and 800 are the ends of the accepted range and still count: 600 x 0.25 = 150 and 600 x 8
    // = 4800. Anything outside, such as 24.9, 900, a negative number, NaN or an infinity, gives
    // 100 % and is not moved to the nearest end. The text "150" works as a number, while "big"
    // falls back to the base size.
    const Case cases[] = {
        { 125.0, 750, 500, 1.25f }, { 90.0, 540, 360, 0.9f }, { 100.0, 600, 400, 1.0f },
        { 25.0, 150, 100, 0.25f }, { 800.0, 4800, 3200, 8.0f },
        { 20.0, 600, 400, 1.0f }, { 900.0, 600, 400, 1.0f }, { 24.9, 600, 400, 1.0f }, { -125.0, 600, 400, 1.0f },
        { 0.0, 600, 400, 1.0f }, { nan, 600, 400, 1.0f }, { inf, 600, 400, 1.0f }, { -inf, 600, 400, 1.0f },
        { "150", 900, 600, 1.5f }, { "big", 600, 400, 1.0f },
    };

    for (const auto& c : cases)
    {
        ProbeProcessor p;
        // Set before the editor exists, so this covers the size chosen on opening; later changes
        // are covered by the next test.
        p.params.setProperty (id::guiscaleinst, c.percent, nullptr);
        auto editor = makeScaler (p, 600, 400);

        EXPECT_EQ (editor->getWidth(), c.width) << c.percent.toString();
        EXPECT_EQ (editor->getHeight(), c.height) << c.percent.toString();
        EXPECT_FLOAT_EQ (editor->scale, c.scale) << c.percent.toString();
        EXPECT_FLOAT_EQ (innerScale (*editor), c.scale) << c.percent.toString();
        EXPECT_EQ (editor->innerEditor->getWidth(), 600);  // the real editor keeps its size
        EXPECT_EQ (editor->innerEditor->getHeight(), 400);
        EXPECT_EQ (editor->innerEditor->getParentComponent(), editor.get());
        EXPECT_TRUE (editor->innerEditor->isVisible());
    }
}

TEST (ScalablePluginEditor, FollowsChangesAndSkipsRepeats)
{
    ProbeProcessor p;
    p.params.setProperty (id::guiscaleinst, 125.0, nullptr);
    auto editor = makeScaler (p, 600, 400);
    const int layouts = editor->layouts;

    // The same factor again, here by a value that differs only beyond float precision.
    p.params.setProperty (id::guiscaleinst, 125.000001, nullptr);
    // 125.000001 differs from 125 as a double, so the tree reports a change, but both give 1.25 as
    // a float. No layout may follow from that.
    EXPECT_EQ (editor->layouts, layouts);

    p.params.setProperty (id::guiscaleinst, 90.0, nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 540, 360));
    EXPECT_FLOAT_EQ (innerScale (*editor), 0.9f);

    // Out of range, then out of range again: base size both times.
    p.params.setProperty (id::guiscaleinst, 20.0, nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 600, 400));
    // The window is already at the base size here, so this shows that a second bad value neither
    // keeps 900 nor brings back the earlier 90 %.
    p.params.setProperty (id::guiscaleinst, 900.0, nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 600, 400));
    EXPECT_FLOAT_EQ (editor->scale, 1.0f);

    // Loading a state without the property.
    p.params.setProperty (id::guiscaleinst, 150.0, nullptr);
    // Going through 150 % first makes the fall back to 600 x 400 visible; from the base size a
    // missed removal would go unnoticed.
    p.params.removeProperty (id::guiscaleinst, nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 600, 400));

    // The position stays where the host put it.
    editor->setTopLeftPosition (30, 40);
    p.params.setProperty (id::guiscaleinst, 200.0, nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (30, 40, 1200, 800));
}

TEST (ScalablePluginEditor, HalfPixelsRoundUp)
{
    struct Case { int baseWidth; double percent; int width; };
    // 2 x 1.25 = 2.5 must give 3, where rounding halves to the even number would give 2. 5 x 0.5 =
    // 2.5 is the same case, and 3.75 and 450.9 are plain rounding up to 4 and 451.
    const Case cases[] = { { 2, 125.0, 3 }, { 3, 125.0, 4 }, { 5, 50.0, 3 }, { 501, 90.0, 451 } };

    for (const auto& c : cases)
    {
        ProbeProcessor p;
        p.params.setProperty (id::guiscaleinst, c.percent, nullptr);
        auto editor = makeScaler (p, c.baseWidth, 10);
        EXPECT_EQ (editor->getWidth(), c.width) << c.baseWidth << " at " << c.percent;
    }
}

TEST (ScalablePluginEditor, SharedScaleComesFromTheSettings)
{
    ProbeProcessor p;
    p.params.setProperty (id::guiscaleinst, 200.0, nullptr);
    p.globalParams.setProperty (id::guiscale, 75.0, nullptr);

    // The two sources hold different values on purpose: 75 % gives 450, while the per-instance 200
    // % would give 1200.
    auto editor = makeScaler (p, 600, 400, false);
    EXPECT_EQ (editor->getWidth(), 450);
    EXPECT_EQ (editor->scaleTree.tree, p.globalParams);
    EXPECT_EQ (editor->scaleTree.undoManager, nullptr);

    // A change to the per-instance value must be ignored as well; 50 % would have made the width
    // 300.
    p.params.setProperty (id::guiscaleinst, 50.0, nullptr);
    EXPECT_EQ (editor->getWidth(), 450);
    p.globalParams.setProperty (id::guiscale, 150.0, nullptr);
    EXPECT_EQ (editor->getWidth(), 900);
}

TEST (ScalablePluginEditor, MissingNodeGivesTheBaseSize)
{
    ProbeProcessor p;
    // A ValueTree is a handle to a shared node, so this copy keeps the node within reach after its
    // removal and lets it be put back at the end. The 200 % written to the detached node must not
    // affect the editor.
    auto params = p.params;
    p.pluginData.removeChild (params, nullptr);
    params.setProperty (id::guiscaleinst, 200.0, nullptr);
    {
        auto editor = makeScaler (p, 600, 400);
        EXPECT_FALSE (editor->scaleTree.tree.isValid());
        EXPECT_EQ (editor->getWidth(), 600);
        EXPECT_FLOAT_EQ (editor->scale, 1.0f);
    }
    // The editor's block has closed by now, so the node returns only after the editor is gone.
    p.pluginData.addChild (params, 1, nullptr);
}

TEST (ScalablePluginEditor, HostResizeScalesByTheLargerRatio)
{
    ProbeProcessor p;
    p.params.setProperty (id::guiscaleinst, 100.0, nullptr);
    auto editor = makeScaler (p, 600, 400);

    // 900 / 600 = 1.5 beats 500 / 400 = 1.25. With the larger ratio the inner editor fills the
    // window and runs over in the other direction, here 400 x 1.5 = 600 high in a window of 500.
    editor->setSize (900, 500);  // 1.5 wide, 1.25 high
    EXPECT_FLOAT_EQ (innerScale (*editor), 1.5f);
    editor->setSize (660, 800);  // 1.1 wide, 2 high
    EXPECT_FLOAT_EQ (innerScale (*editor), 2.0f);

    // A window of no size never gives the real editor a zero scale.
    editor->setSize (0, 0);
    // The ratios are now 0, which would make a transform that cannot be inverted, so the last
    // usable factor, 2, stays.
    EXPECT_FLOAT_EQ (innerScale (*editor), 2.0f);
    EXPECT_FALSE (editor->innerEditor->getTransform().isSingularity());

    // Neither does a real editor of no size.
    auto empty = makeScaler (p, 0, 0);
    EXPECT_EQ (empty->getWidth(), 0);
    EXPECT_FALSE (empty->innerEditor->getTransform().isSingularity());
    // Here the base size is the zero, so the ratio would be 100 / 0.
    empty->setSize (100, 100);
    EXPECT_FALSE (empty->innerEditor->getTransform().isSingularity());
}

TEST (ScalablePluginEditor, ReplacedInnerEditorGetsTheCurrentScale)
{
    ProbeProcessor p;
    p.params.setProperty (id::guiscaleinst, 125.0, nullptr);
    auto editor = makeScaler (p, 600, 400);

    juce::Component::SafePointer<juce::AudioProcessorEditor> old (editor->innerEditor.get());
    // The new editor is built before the assignment deletes the old one, so for a moment both
    // exist. The old one leaves its parent as it is destroyed, which is why one child and an
    // editorsopen of 1 are expected below.
    editor->innerEditor = std::make_unique<ProbeEditor> (&p, 600, 400);
    EXPECT_EQ (old.getComponent(), nullptr);
    editor->addAndMakeVisible (editor->innerEditor.get());
    // Adding a child does not resize the scaler, so the layout is run by hand to give the new
    // editor its transform.
    editor->resized();

    EXPECT_FLOAT_EQ (innerScale (*editor), 1.25f);
    EXPECT_EQ (editor->getNumChildComponents(), 1);
    EXPECT_EQ (p.params.getProperty (id::editorsopen), juce::var (1));
}

TEST (ScalablePluginEditor, TimerSetsTheSizeOnceMore)
{
    ProbeProcessor p;
    p.params.setProperty (id::guiscaleinst, 125.0, nullptr);
    auto editor = makeScaler (p, 600, 400);
    EXPECT_TRUE (editor->isTimerRunning());
    EXPECT_EQ (editor->getTimerInterval(), 100);

    editor->setSize (123, 45); // a host that resized the window early
    // 400 ms leaves room for several ticks of the 100 ms timer. The first should restore 600 x
    // 1.25 = 750 by 500 and stop the timer, so that a later resize by the host is left alone.
    testutil::pumpMessages (400);

    EXPECT_FALSE (editor->isTimerRunning());
    EXPECT_EQ (editor->getWidth(), 750);
    EXPECT_EQ (editor->getHeight(), 500);
}

TEST (ScalablePluginEditor, ForwardsParameterMappingToTheRealEditor)
{
    ProbeProcessor p;
    auto editor = makeScaler (p, 600, 400);

    juce::Component control;
    control.getProperties().set (id::parameterid, 5);
    // The control sits in the inner editor while the question below goes to the outer one, so the
    // answer 5 shows that the call is passed on.
    editor->innerEditor->addAndMakeVisible (control);

    EXPECT_EQ (editor->getControlParameterIndex (control), 5);
    // Alt counts as held until the end of the test, and the same control must then report no
    // parameter.
    testutil::ScopedModifiers alt (juce::ModifierKeys::altModifier);
    EXPECT_EQ (editor->getControlParameterIndex (control), -1);
}

TEST (ScalablePluginEditor, ShowsTheScaledEditorInAWindow)
{
    ProbeProcessor p;
    p.params.setProperty (id::guiscaleinst, 125.0, nullptr);
    auto editor = std::make_unique<ScalablePluginEditor> (&p, std::make_unique<PaintedEditor> (&p, 600, 400), true);

    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    // The window needs the message loop to run before its bounds can be relied on.
    testutil::pumpMessages (200);

    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    EXPECT_EQ (peer->getBounds().getWidth(), 750);
    EXPECT_EQ (peer->getBounds().getHeight(), 500);

    const auto image = testutil::paintToImage (*editor);
    // Stops the test on a wrong size, as the probes below would otherwise read outside the picture
    // or in the wrong place.
    ASSERT_EQ (image.getWidth(), 750);
    ASSERT_EQ (image.getHeight(), 500);
    testutil::saveImageForReview (image, "ScalablePluginEditor-125");

    // The 100 x 100 square drawn at (500, 300) covers 625..750 x 375..500 at 125 %.
    const auto field = juce::Colour (0xffdcdcdc);
    const auto square = juce::Colour (0xffffa52a);
    struct Probe { int x, y; juce::Colour colour; };
    // (620, 370) and (630, 380) lie 5 pixels either side of the square's top left corner at (625,
    // 375), so a small error in scale or position shows. The points are in flat areas, which
    // allows an exact colour comparison.
    const Probe probes[] = {
        { 10, 10, field }, { 620, 370, field }, { 740, 10, field }, { 10, 490, field },
        { 630, 380, square }, { 745, 495, square }, { 700, 440, square },
    };
    for (const auto& probe : probes)
        EXPECT_EQ (image.getPixelAt (probe.x, probe.y).getARGB(), probe.colour.getARGB()) << probe.x << "," << probe.y;

    editor->removeFromDesktop();
}
