#include "support/EditorTestSupport.h"

#include "framework/editor/ColourIds.h"
#include "framework/editor/ColourScheme.h"
#include "framework/editor/LookNFeel.h"
#include "framework/editor/PluginComponent.h"
#include "framework/editor/PresetGUIManager.h"
#include "framework/editor/PresetSection.h"
#include "framework/processor/DataFolder.h"
#include "framework/processor/Identifiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <regex>

namespace id = tesk::id;
using tesk::PluginEditor;
using testutil::ProbeEditor;
using testutil::ProbeProcessor;

namespace
{
int editorsOpen (const ProbeProcessor& p) { return (int) p.params.getProperty (id::editorsopen, -99); }

/** One undoable edit through the processor's undo manager. */
void edit (ProbeProcessor& p, int value)
{
    p.params.setProperty ("probevalue", value, p.undoManager.get());
}

bool transactionOpen (ProbeProcessor& p) { return p.undoManager->getNumActionsInCurrentTransaction() > 0; }

/** Ticks the editor (as its timer would) until the current undo transaction closes;
    the number of ticks it took, or -1 when it was still open after maxTicks. */
int ticksUntilClosed (ProbeEditor& editor, ProbeProcessor& p, int maxTicks)
{
    for (int tick = 1; tick <= maxTicks; ++tick)
    {
        editor.timerCallback();
        if (! transactionOpen (p))
            return tick;
    }
    return -1;
}

/** Records whether the shared look-and-feel still existed when a component went. */
struct DeletionWatcher : juce::ComponentListener
{
    void componentBeingDeleted (juce::Component&) override
    {
        deleted = true;
        lookAndFeelAliveThen = PluginEditor::sharedLookAndFeel != nullptr;
    }
    bool deleted = false;
    bool lookAndFeelAliveThen = false;
};
} // namespace

//==============================================================================
TEST (PluginEditor, EditorsShareOneLookAndFeelAndCountPerInstance)
{
    ProbeProcessor a, b;
    EXPECT_EQ (PluginEditor::sharedLookAndFeel, nullptr);

    auto editorA = std::make_unique<ProbeEditor> (&a);
    auto* shared = PluginEditor::sharedLookAndFeel;
    ASSERT_NE (shared, nullptr);
    EXPECT_EQ (&juce::Desktop::getInstance().getDefaultLookAndFeel(), shared);
    EXPECT_EQ (&editorA->getLookAndFeel(), shared);

    auto editorB = std::make_unique<ProbeEditor> (&b);
    EXPECT_EQ (PluginEditor::sharedLookAndFeel, shared);
    EXPECT_EQ (PluginEditor::openEditorCount.load(), 2);
    EXPECT_EQ (editorsOpen (a), 1);
    EXPECT_EQ (editorsOpen (b), 1);
    EXPECT_EQ (a.editorsOpen.load(), 1); // the processor follows the property

    // A mark on this look-and-feel tells it apart from a later one at the same address.
    constexpr int markColourId = 0x7fff1234;
    shared->setColour (markColourId, juce::Colours::red);

    editorA.reset();
    EXPECT_EQ (PluginEditor::sharedLookAndFeel, shared);
    EXPECT_EQ (editorsOpen (a), 0);
    editorB.reset();
    EXPECT_EQ (editorsOpen (b), 0);
    EXPECT_EQ (PluginEditor::openEditorCount.load(), 0);
    EXPECT_EQ (PluginEditor::sharedLookAndFeel, nullptr);
    EXPECT_FALSE (juce::Desktop::getInstance().getDefaultLookAndFeel().isColourSpecified (markColourId));

    ProbeEditor again (&a);
    ASSERT_NE (PluginEditor::sharedLookAndFeel, nullptr);
    EXPECT_FALSE (PluginEditor::sharedLookAndFeel->isColourSpecified (markColourId));
    EXPECT_EQ (&juce::Desktop::getInstance().getDefaultLookAndFeel(), PluginEditor::sharedLookAndFeel);
    EXPECT_EQ (editorsOpen (a), 1);
}

TEST (PluginEditor, TwoEditorsOfOneInstanceCountTwoAndNeverBelowZero)
{
    ProbeProcessor p;
    {
        ProbeEditor first (&p);
        {
            ProbeEditor second (&p);
            EXPECT_EQ (editorsOpen (p), 2);
        }
        EXPECT_EQ (editorsOpen (p), 1);

        p.params.setProperty (id::editorsopen, 0, nullptr);
    }
    EXPECT_EQ (editorsOpen (p), 0);
}

TEST (PluginEditor, WithoutAParamsNodeNothingIsCounted)
{
    ProbeProcessor p;
    auto params = p.params;
    p.pluginData.removeChild (params, nullptr);
    {
        ProbeEditor editor (&p);
        EXPECT_FALSE (params.hasProperty (id::editorsopen));
        EXPECT_FALSE (p.pluginData.getChildWithName (id::params).isValid());
    }
    EXPECT_FALSE (params.hasProperty (id::editorsopen));
    p.pluginData.addChild (params, 1, nullptr);
}

TEST (PluginEditor, EmbeddedFacesServeUnnamedFontsWhileAnEditorIsOpen)
{
    ProbeProcessor p;

    // Fonts looked up before any editor exists sit in JUCE's typeface cache.
    const auto systemFace = juce::Font (13.0f).getTypefacePtr();
    ASSERT_NE (systemFace, nullptr);

    juce::Typeface::Ptr regular, bold;
    {
        ProbeEditor editor (&p);
        regular = PluginEditor::sharedLookAndFeel->regularTypeface;
        bold = PluginEditor::sharedLookAndFeel->boldTypeface;

        EXPECT_EQ (juce::Font (13.0f).getTypefacePtr(), regular);
        EXPECT_EQ (juce::Font (13.0f, juce::Font::bold).getTypefacePtr(), bold);
        EXPECT_EQ (tesk::defaultFont().getTypefacePtr(), regular);
        EXPECT_EQ (tesk::smallFont().withStyle (juce::Font::bold).getTypefacePtr(), bold);
        EXPECT_NE (juce::Font ("kelnor", "Regular", 13.0f).getTypefacePtr(), regular);
    }

    // Closed: the faces of the deleted look-and-feel (kept alive here) are not reused.
    const auto afterClose = juce::Font (13.0f).getTypefacePtr();
    EXPECT_NE (afterClose, regular);
    EXPECT_NE (afterClose, bold);

    ProbeEditor reopened (&p);
    EXPECT_EQ (juce::Font (13.0f).getTypefacePtr(), PluginEditor::sharedLookAndFeel->regularTypeface);
    EXPECT_NE (juce::Font (13.0f).getTypefacePtr(), regular);
}

TEST (PluginEditor, FirstEditorSetsProcessWideInputAndTextSettings)
{
    ProbeProcessor p;
    juce::MouseEvent::setDoubleClickTimeout (700);
    juce::Font::setDefaultMinimumHorizontalScaleFactor (0.7f);

    ProbeEditor editor (&p);
    EXPECT_EQ (juce::MouseEvent::getDoubleClickTimeout(), 300);
    EXPECT_FLOAT_EQ (juce::Font::getDefaultMinimumHorizontalScaleFactor(), 1.0f);
}

TEST (PluginEditor, LastEditorDeletesTheTooltipWindowBeforeTheLookAndFeel)
{
    ProbeProcessor p;
    p.globalParams.setProperty (id::tooltips, true, nullptr);

    DeletionWatcher watcher;
    {
        ProbeEditor editor (&p);
        ASSERT_NE (editor.tooltipWindow, nullptr);
        editor.tooltipWindow->addComponentListener (&watcher);
    }

    EXPECT_TRUE (watcher.deleted);
    EXPECT_TRUE (watcher.lookAndFeelAliveThen);
    EXPECT_EQ (PluginEditor::sharedLookAndFeel, nullptr);
}

//==============================================================================
TEST (PluginEditor, SchemeColoursReachTheSharedLookAndFeel)
{
    ProbeProcessor a, b;
    const auto folder = tesk::getDataSubFolder ("ColorSchemes");
    ASSERT_TRUE (folder.isDirectory());
    ASSERT_TRUE (folder.getChildFile ("night.xml").replaceWithText (
        "<colorscheme>"
        "<color id=\"popupbackground\" r=\"16\" g=\"32\" b=\"48\" a=\"255\"/>"
        "<color id=\"tooltiptext\" r=\"1\" g=\"2\" b=\"3\" a=\"200\"/>"
        "</colorscheme>"));

    ProbeEditor plain (&a);
    auto& lookAndFeel = *PluginEditor::sharedLookAndFeel;

    struct Case { int colourId; juce::uint32 argb; };
    const Case defaults[] = {
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff7fbf7f },
        { juce::PopupMenu::backgroundColourId, 0xfcffffff },
        { juce::PopupMenu::textColourId, 0xff000000 },
        { juce::PopupMenu::highlightedTextColourId, 0xff000000 },
        { juce::PopupMenu::headerTextColourId, 0xff000000 },
        { tesk::LookNFeel::tooltipTextColourId, 0xff000000 },
        { tesk::LookNFeel::tooltipBackgroundColourId, 0xffffe8be },
    };
    for (const auto& c : defaults)
        EXPECT_EQ (lookAndFeel.findColour (c.colourId).getARGB(), c.argb) << std::hex << c.colourId;

    // The editor opened last decides, with its scheme file applied.
    b.globalParams.setProperty (id::guicolorscheme, "night", nullptr);
    ProbeEditor night (&b);
    EXPECT_EQ (night.colourScheme->getColour (tesk::colourid::popupbackground).getARGB(), 0xff102030u);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xfc102030u);
    EXPECT_EQ (lookAndFeel.findColour (tesk::LookNFeel::tooltipTextColourId).getARGB(), 0xc8010203u);
    EXPECT_EQ (plain.colourScheme->getColour (tesk::colourid::popupbackground).getARGB(), 0xffffffffu);
    EXPECT_EQ (plain.colourScheme->folder, folder);
}

TEST (PluginEditor, WindowsOutsideTheEditorsTakeTheSchemeOfTheLastOpenOne)
{
    // A pressed button drawn by the shared look-and-feel fills with "selectionmain".
    const auto pressedFill = [] (juce::TextButton& button)
    {
        button.setBounds (0, 0, 60, 24);
        button.setState (juce::Button::buttonDown);
        return testutil::paintToImage (button).getPixelAt (30, 4).getARGB();
    };

    ProbeProcessor a, b;
    auto first = std::make_unique<ProbeEditor> (&a);
    auto& lookAndFeel = *PluginEditor::sharedLookAndFeel;
    juce::TextButton outside ("outside"), inFirst ("in first");
    first->addAndMakeVisible (inFirst);

    // The scheme is asked when drawing: colours the product sets after the base's
    // construction count.
    first->colourScheme->setColour (tesk::colourid::selectionmain, juce::Colour (0xff112233));
    EXPECT_EQ (pressedFill (outside), 0xff112233u);

    auto second = std::make_unique<ProbeEditor> (&b);
    second->colourScheme->setColour (tesk::colourid::selectionmain, juce::Colour (0xff445566));
    EXPECT_EQ (pressedFill (outside), 0xff445566u);
    EXPECT_EQ (lookAndFeel.getSchemeColourOutsideEditors (tesk::colourid::scrollbarinternal).getARGB(), 0x40000000u);
    EXPECT_EQ (lookAndFeel.getSchemeColourOutsideEditors ("nosuchcolour").getARGB(), 0u);
    EXPECT_EQ (pressedFill (inFirst), 0xff112233u); // inside an editor, that editor's scheme

    // The last one closes: the one still open serves again; a scheme that went serves
    // nothing.
    second.reset();
    EXPECT_EQ (pressedFill (outside), 0xff112233u);
    first->colourScheme.reset();
    EXPECT_EQ (lookAndFeel.getSchemeColourOutsideEditors (tesk::colourid::selectionmain).getARGB(), 0u);
}

//==============================================================================
TEST (PluginEditor, RefreshRateSetsTheTimerInterval)
{
    ProbeProcessor p;
    ProbeEditor editor (&p);
    EXPECT_EQ (editor.getTimerInterval(), 33); // the processor's default 30 Hz
    EXPECT_TRUE (editor.isTimerRunning());

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Case { juce::var rate; int interval; };
    const Case cases[] = {
        { 30.0, 33 }, { 0.5, 1000 }, { 1000.0, 4 }, { 250.0, 4 }, { 1.0, 1000 }, { 60.0, 16 },
        { 0.0, 1000 }, { -5.0, 1000 }, { nan, 1000 }, { inf, 1000 }, { -inf, 1000 }, { "fast", 1000 },
        { 240, 4 },
    };

    for (const auto& c : cases)
    {
        p.globalParams.setProperty (id::guirate, c.rate, nullptr);
        EXPECT_EQ (editor.getTimerInterval(), c.interval) << c.rate.toString();
        EXPECT_TRUE (editor.isTimerRunning());
    }

    p.globalParams.removeProperty (id::guirate, nullptr);
    EXPECT_EQ (editor.getTimerInterval(), 1000);
}

TEST (PluginEditor, SettingsChangesArriveTwiceButActOnce)
{
    /** Counts the deliveries of one property. */
    struct CountingEditor : ProbeEditor
    {
        using ProbeEditor::ProbeEditor;
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
        {
            ProbeEditor::valueTreePropertyChanged (tree, property);
            if (property == id::guirate)
                ++rateDeliveries;
        }
        int rateDeliveries = 0;
    };

    ProbeProcessor p;
    p.globalParams.setProperty (id::guirate, 100.0, nullptr);
    CountingEditor editor (&p);
    ASSERT_EQ (editor.getTimerInterval(), 10);

    p.globalParams.setProperty (id::guirate, 99.9, nullptr);
    EXPECT_EQ (editor.rateDeliveries, 2); // through the root and through "globalparams"

    // Writing rates that give the same 10 ms interval every 4 ms must not keep
    // restarting the timer: it keeps ticking.
    const int ticksBefore = editor.ticks;
    const auto start = juce::Time::getMillisecondCounter();
    for (int i = 0; juce::Time::getMillisecondCounter() - start < 300; ++i)
    {
        p.globalParams.setProperty (id::guirate, (i % 2) == 0 ? 100.0 : 99.9, nullptr);
        testutil::pumpMessages (4);
    }
    EXPECT_GE (editor.ticks - ticksBefore, 5);

    // Tooltips: the second delivery of the same value changes nothing.
    p.globalParams.setProperty (id::tooltips, true, nullptr);
    auto* window = editor.tooltipWindow.get();
    ASSERT_NE (window, nullptr);
    editor.valueTreePropertyChanged (p.globalParams, id::tooltips);
    EXPECT_EQ (editor.tooltipWindow.get(), window);
}

TEST (PluginEditor, TooltipWindowFollowsTheSetting)
{
    ProbeProcessor p;
    p.globalParams.setProperty (id::tooltips, false, nullptr);
    ProbeEditor editor (&p);
    EXPECT_EQ (editor.tooltipWindow, nullptr);

    p.globalParams.setProperty (id::tooltips, true, nullptr);
    ASSERT_NE (editor.tooltipWindow, nullptr);
    EXPECT_EQ (editor.tooltipWindow->getParentComponent(), &editor);
    EXPECT_FALSE (editor.tooltipWindow->isOpaque());

    juce::Component::SafePointer<juce::TooltipWindow> first (editor.tooltipWindow.get());
    p.globalParams.setProperty (id::tooltips, false, nullptr);
    EXPECT_EQ (editor.tooltipWindow, nullptr);
    EXPECT_EQ (first.getComponent(), nullptr);

    p.globalParams.setProperty (id::tooltips, true, nullptr);
    EXPECT_NE (editor.tooltipWindow, nullptr);

    // A settings file may hold the setting as text.
    p.globalParams.setProperty (id::tooltips, "0", nullptr);
    EXPECT_EQ (editor.tooltipWindow, nullptr);
}

//==============================================================================
TEST (PluginEditor, UndoGroupingClosesAfterHalfASecondOfTicks)
{
    ProbeProcessor p;
    ProbeEditor editor (&p);
    ASSERT_EQ (editor.getTimerInterval(), 33);

    edit (p, 1);
    ASSERT_TRUE (transactionOpen (p));

    // 500 ms at 33 ms per tick: the 16th tick (528 ms) closes the transaction.
    EXPECT_EQ (ticksUntilClosed (editor, p, 40), 16);
    EXPECT_EQ (editor.undoGroupCountdownMs, 500);
    EXPECT_EQ (editor.ticks, 16);

    // Two edits between closings are one undo step.
    edit (p, 2);
    edit (p, 3);
    EXPECT_EQ (ticksUntilClosed (editor, p, 40), 16);
    EXPECT_TRUE (p.undoManager->undo());
    EXPECT_EQ ((int) p.params.getProperty ("probevalue"), 1);

    // Nothing to close: the countdown starts again all the same.
    for (int i = 0; i < 16; ++i)
        editor.timerCallback();
    EXPECT_EQ (editor.undoGroupCountdownMs, 500);
}

TEST (PluginEditor, UndoGroupingWaitsWhileAButtonIsHeldOrTheHookSuspends)
{
    struct Case
    {
        const char* name;
        int modifiers;
        bool suspend;
    };
    const Case cases[] = {
        { "left button", juce::ModifierKeys::leftButtonModifier, false },
        { "right button", juce::ModifierKeys::rightButtonModifier, false },
        { "middle button with shift", juce::ModifierKeys::middleButtonModifier | juce::ModifierKeys::shiftModifier, false },
        { "suspended", 0, true },
    };

    for (const auto& c : cases)
    {
        ProbeProcessor p;
        ProbeEditor editor (&p);
        edit (p, 1);

        {
            testutil::ScopedModifiers held (c.modifiers);
            editor.suspendUndoGrouping = c.suspend;
            EXPECT_EQ (ticksUntilClosed (editor, p, 200), -1) << c.name; // 6.6 s of ticks
            edit (p, 2);
        }

        // Released: the countdown has long run out, the next tick closes.
        editor.suspendUndoGrouping = false;
        EXPECT_EQ (ticksUntilClosed (editor, p, 40), 1) << c.name;
        EXPECT_TRUE (p.undoManager->undo());
        EXPECT_FALSE (p.params.hasProperty ("probevalue")) << c.name << ": both edits are one step";
    }

    // Modifier keys without a mouse button do not hold the transaction.
    ProbeProcessor p;
    ProbeEditor editor (&p);
    edit (p, 1);
    testutil::ScopedModifiers keys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier);
    EXPECT_EQ (ticksUntilClosed (editor, p, 40), 16);
}

TEST (PluginEditor, WheelEventsOverAnyChildHoldTheTransactionFor250ms)
{
    ProbeProcessor p;
    ProbeEditor editor (&p);
    juce::Component outer, inner;
    editor.addAndMakeVisible (outer);
    outer.addAndMakeVisible (inner);
    outer.setBounds (100, 100, 200, 200);
    inner.setBounds (50, 50, 100, 100);

    editor.addToDesktop (0);
    editor.setVisible (true);
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);

    // Run the countdown down to 5 ms, so that only the wheel holds the transaction.
    for (int i = 0; i < 15; ++i)
        editor.timerCallback();
    ASSERT_EQ (editor.undoGroupCountdownMs, 5);
    edit (p, 1);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.1f;
    peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, { 170.0f, 170.0f },
                            juce::Time::currentTimeMillis(), wheel);
    EXPECT_DOUBLE_EQ (editor.wheelCountdown.countdownMs, 250.0);

    // 7 ticks are 231 ms: still open; the 8th (264 ms) closes.
    EXPECT_EQ (ticksUntilClosed (editor, p, 40), 8);

    // A series of wheel steps less than 250 ms apart stays one step.
    edit (p, 2);
    for (int step = 0; step < 5; ++step)
    {
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, { 170.0f, 170.0f },
                                juce::Time::currentTimeMillis() + 100 * (step + 1), wheel);
        edit (p, 3 + step);
        EXPECT_EQ (ticksUntilClosed (editor, p, 6), -1) << "step " << step; // 198 ms
    }
    EXPECT_EQ (ticksUntilClosed (editor, p, 40), 2);

    editor.removeFromDesktop();
}

TEST (PluginEditor, KeyStepsAreOneUndoStepFromTheFirstKeyToTheLastWhateverTheTimerPhase)
{
    // A key step: the key goes down in the editor's window (the editor is the window
    // here), the edit it makes, as a control's key handler does, and the key comes up.
    struct Fixture
    {
        Fixture()
        {
            p.undoManager->setMaxNumberOfStoredUnits (100000000, 1000); // a history to count in
            editor.addToDesktop (0);
            editor.setVisible (true);
        }
        ~Fixture() { editor.removeFromDesktop(); }

        void key (bool down)
        {
            if (auto* peer = editor.getPeer())
                peer->handleKeyUpOrDown (down);
        }

        void keyStep (int value)
        {
            key (true);
            edit (p, value);
            key (false);
        }

        void ticks (int n)
        {
            for (int i = 0; i < n; ++i)
                editor.timerCallback();
        }

        /** Closes what is open and counts the undo steps. */
        int undoSteps()
        {
            ticksUntilClosed (editor, p, 40);
            return p.undoManager->getUndoDescriptions().size();
        }

        ProbeProcessor p;
        ProbeEditor editor { &p };
    };

    // Three key steps 6 ticks (198 ms) apart, the first at every phase of the 500 ms
    // countdown: one step each time; and two such series 20 ticks (660 ms) apart: two.
    for (int phase = 0; phase < 16; ++phase)
    {
        SCOPED_TRACE (phase);
        for (const int series : { 1, 2 })
        {
            Fixture f;
            ASSERT_NE (f.editor.getPeer(), nullptr);
            f.ticks (phase);
            for (int s = 0; s < series; ++s)
            {
                if (s > 0)
                    f.ticks (20);
                f.keyStep (10 * s + 1);
                f.ticks (6);
                f.keyStep (10 * s + 2);
                f.ticks (6);
                f.keyStep (10 * s + 3);
            }
            EXPECT_EQ (f.undoSteps(), series) << series << " series";
        }
    }

    // The series holds the transaction 500 ms from its last key's release: with the
    // 500 ms countdown run down to 5 ms, 15 ticks (495 ms) keep it open and the 16th
    // closes it.
    {
        Fixture f;
        f.ticks (15);
        f.keyStep (1);
        EXPECT_EQ (ticksUntilClosed (f.editor, f.p, 40), 16);
    }

    // A key held down is one step from its press to its release: with the X server's
    // auto-repeat (a first repeat after 660 ms, then one every 40 ms, each going down
    // again without coming up) and without it (nothing between), 1815 ms in all.
    for (const bool repeats : { true, false })
    {
        SCOPED_TRACE (repeats ? "auto-repeat" : "no auto-repeat");
        Fixture f;
        f.ticks (9);
        f.key (true);
        edit (f.p, 1);
        f.ticks (20);
        for (int tick = 0; tick < 35; ++tick)
        {
            if (repeats)
            {
                f.key (true);
                edit (f.p, 2 + tick);
            }
            f.ticks (1);
        }
        EXPECT_TRUE (f.p.undoManager->getUndoDescriptions().size() == 1 && transactionOpen (f.p))
            << "the held key's step was closed";
        f.key (false);
        EXPECT_EQ (ticksUntilClosed (f.editor, f.p, 40), 16);
        EXPECT_EQ (f.p.undoManager->getUndoDescriptions().size(), 1);
    }

    // A key whose release goes elsewhere (a menu took the keys): after 2 s without a
    // key going down it counts as released, and the series ends 500 ms later.
    {
        Fixture f;
        f.key (true);
        edit (f.p, 1);
        EXPECT_EQ (ticksUntilClosed (f.editor, f.p, 60), -1) << "closed within 1980 ms of the press";
        const int more = ticksUntilClosed (f.editor, f.p, 40);
        EXPECT_GT (more, 0) << "the lost release held the step open";
        EXPECT_LE (more, 18);
    }

    // A key whose release goes elsewhere: the focus left its control while it was held.
    // The tick that finds the focus gone counts it as released.
    {
        Fixture f;
        juce::Component control;
        control.setWantsKeyboardFocus (true);
        f.editor.addAndMakeVisible (control);
        control.setBounds (10, 10, 50, 50);
        control.grabKeyboardFocus();
        if (control.hasKeyboardFocus (false))
        {
            f.key (true);
            edit (f.p, 1);
            f.ticks (30);
            EXPECT_EQ (f.p.undoManager->getNumActionsInCurrentTransaction(), 1);
            juce::Component::unfocusAllComponents();
            EXPECT_EQ (ticksUntilClosed (f.editor, f.p, 40), 16) << "the lost release held the step open";
        }
        else
        {
            ADD_FAILURE() << "the control did not take the keyboard focus";
        }
        f.editor.removeChildComponent (&control);
    }

    // An edit just before the series (a click's, a drag's) is a step of its own; with a
    // mouse button held the key closes nothing: the drag stays one step.
    {
        Fixture f;
        edit (f.p, 1);
        f.keyStep (2);
        f.keyStep (3);
        EXPECT_EQ (f.undoSteps(), 2);
    }
    {
        Fixture f;
        testutil::ScopedModifiers held (juce::ModifierKeys::leftButtonModifier);
        edit (f.p, 1);
        f.keyStep (2);
        f.ticks (20);
        EXPECT_EQ (f.p.undoManager->getNumActionsInCurrentTransaction(), 2) << "the key closed the drag's step";
    }
}

TEST (PluginEditor, ATypedTextIsOneUndoStepFromItsFirstChangeToItsEnd)
{
    ProbeProcessor p;
    ProbeEditor editor (&p);
    p.undoManager->setMaxNumberOfStoredUnits (100000000, 1000);

    // An edit from before the typing is closed when the typing begins.
    edit (p, 1);
    editor.beginTypedText();
    EXPECT_FALSE (transactionOpen (p));

    // Each typed character writes the text; a second of ticks passes between them.
    juce::String text;
    for (auto c : juce::String ("desc test"))
    {
        text += juce::String::charToString (c);
        p.params.setProperty ("text", text, p.undoManager.get());
        for (int i = 0; i < 30; ++i)
            editor.timerCallback();
    }
    // The key series of a key coming up in the editor meanwhile closes nothing either.
    editor.keyStepCountdown.keyStateChanged (true, &editor);
    EXPECT_TRUE (transactionOpen (p)) << "the typing was split";

    editor.endTypedText();
    EXPECT_FALSE (transactionOpen (p)) << "the typing's end did not close its step";
    EXPECT_TRUE (p.undoManager->undo());
    EXPECT_FALSE (p.params.hasProperty ("text"));
    EXPECT_EQ ((int) p.params.getProperty ("probevalue"), 1);

    // Two typings open at once (a field closing while the next one opens): the
    // transaction is held until both have ended.
    editor.beginTypedText();
    editor.beginTypedText();
    p.params.setProperty ("text", "a", p.undoManager.get());
    editor.endTypedText();
    for (int i = 0; i < 30; ++i)
        editor.timerCallback();
    EXPECT_TRUE (transactionOpen (p));
    editor.endTypedText();
    EXPECT_FALSE (transactionOpen (p));
}

TEST (PluginEditor, ADescriptionPastedPastTheLongestIsCutAndItsStateLoadsAgain)
{
    ProbeProcessor p;
    ProbeEditor editor (&p, 600, 400);
    tesk::PresetSection section (&editor);
    editor.addAndMakeVisible (section);

    section.showDescriptionEditor();
    auto* box = section.getDescriptionCallOut();
    ASSERT_NE (box, nullptr);
    auto* info = dynamic_cast<tesk::PresetInfoEditor*> (box->getChildComponent (0));
    ASSERT_NE (info, nullptr);

    // Twice the longest description, in the characters the saved state spells longest
    // (each becomes "&#1114109;"). Without a bound, the field's layout cost grows with
    // the square of the length: a pasted book froze the host for minutes and made a
    // state no reader of states takes.
    const juce::juce_wchar longest = 0x10fffd;
    const int pasted = 2 * tesk::PresetInfoEditor::maxDescriptionLength;
    const auto text = juce::String::repeatedString (juce::String::charToString (longest), pasted);

    info->textEditor->setText ({}, true);
    info->textEditor->insertTextAtCaret (text);
    testutil::pumpMessages (5);
    const auto description = p.params.getProperty (id::presetdesc).toString();
    EXPECT_EQ (description.length(), tesk::PresetInfoEditor::maxDescriptionLength);

    juce::MemoryBlock state;
    p.getStateInformation (state);
    ProbeProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.params.getProperty (id::presetdesc).toString(), description)
        << "a state of " << state.getSize() << " bytes did not load again";

    box->dismiss();
    ASSERT_TRUE (testutil::pumpUntil ([&section] { return section.getDescriptionCallOut() == nullptr; }, 2000))
        << "the call-out did not close";
}

TEST (PluginEditor, TheDescriptionTypedIntoItsCallOutIsOneUndoStep)
{
    ProbeProcessor p;
    p.undoManager->setMaxNumberOfStoredUnits (100000000, 1000);
    ProbeEditor editor (&p, 600, 400);
    tesk::PresetSection section (&editor);
    editor.addAndMakeVisible (section);
    section.setTopLeftPosition (100, 10);

    // The field tells its listeners of a change from the message loop: after each key
    // the change arrives, then a second of editor ticks passes.
    const auto between = [&editor]
    {
        testutil::pumpMessages (5);
        for (int i = 0; i < 30; ++i)
            editor.timerCallback();
    };

    struct Case
    {
        const char* name;
        std::function<void (juce::TextEditor&, const std::function<void()>&)> type;
        const char* typed; // the description afterwards
        int undoSteps;     // the typing's, after the edit before it
    };
    const Case cases[] = {
        { "words typed at the end", [] (juce::TextEditor& t, const std::function<void()>& next)
          {
              t.moveCaretToEnd();
              for (auto c : juce::String (" with air"))
              {
                  t.insertTextAtCaret (juce::String::charToString (c));
                  next();
              }
          },
          "Soft pad with air", 1 },
        { "a character typed and deleted", [] (juce::TextEditor& t, const std::function<void()>& next)
          {
              t.moveCaretToEnd();
              t.insertTextAtCaret ("x");
              next();
              t.deleteBackwards (false);
              next();
          },
          "Soft pad", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        p.params.setProperty (id::presetdesc, "Soft pad", nullptr);
        p.undoManager->clearUndoHistory();
        edit (p, 1); // an edit just before: a step of its own

        section.showDescriptionEditor();
        auto* box = section.getDescriptionCallOut();
        ASSERT_NE (box, nullptr);
        auto* info = dynamic_cast<tesk::PresetInfoEditor*> (box->getChildComponent (0));
        ASSERT_NE (info, nullptr);

        c.type (*info->textEditor, between);
        EXPECT_EQ (p.params.getProperty (id::presetdesc).toString(), c.typed);

        // Closing the call-out ends the typing.
        box->dismiss();
        ASSERT_TRUE (testutil::pumpUntil ([&section] { return section.getDescriptionCallOut() == nullptr; }, 2000))
            << "the call-out did not close";
        testutil::pumpMessages (20);
        EXPECT_EQ (p.undoManager->getNumActionsInCurrentTransaction(), 0) << "the typing's step was left open";
        EXPECT_EQ (p.undoManager->getUndoDescriptions().size(), 1 + c.undoSteps);

        // One undo takes the whole typing back, the next one the edit before it.
        if (c.undoSteps > 0)
        {
            EXPECT_TRUE (p.undoManager->undo());
            EXPECT_EQ (p.params.getProperty (id::presetdesc).toString(), "Soft pad");
            EXPECT_EQ ((int) p.params.getProperty ("probevalue"), 1);
        }
        EXPECT_TRUE (p.undoManager->undo());
        EXPECT_FALSE (p.params.hasProperty ("probevalue"));
    }
}

//==============================================================================
TEST (PluginEditor, ControlParameterIndexComesFromTheFirstVisibleMarkedAncestor)
{
    ProbeProcessor p;
    ProbeEditor editor (&p);

    juce::Component group, hiddenControl, part, unmarked;
    editor.addAndMakeVisible (group);
    group.addChildComponent (hiddenControl);   // not visible
    hiddenControl.addAndMakeVisible (part);
    editor.addAndMakeVisible (unmarked);
    group.getProperties().set (id::parameterid, 7);
    hiddenControl.getProperties().set (id::parameterid, 3);

    struct Case { int modifiers; int forPart, forGroup, forHidden, forUnmarked; };
    const Case cases[] = {
        { 0, 7, 7, 7, -1 },
        { juce::ModifierKeys::altModifier, -1, -1, -1, -1 },
        { juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier, -1, -1, -1, -1 },
        { juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier, 7, 7, 7, -1 },
        { juce::ModifierKeys::commandModifier, 7, 7, 7, -1 },
    };

    for (const auto& c : cases)
    {
        testutil::ScopedModifiers held (c.modifiers);
        EXPECT_EQ (editor.getControlParameterIndex (part), c.forPart) << c.modifiers;
        EXPECT_EQ (editor.getControlParameterIndex (group), c.forGroup) << c.modifiers;
        EXPECT_EQ (editor.getControlParameterIndex (hiddenControl), c.forHidden) << c.modifiers;
        EXPECT_EQ (editor.getControlParameterIndex (unmarked), c.forUnmarked) << c.modifiers;
    }

    hiddenControl.setVisible (true);
    EXPECT_EQ (editor.getControlParameterIndex (part), 3);
}

TEST (PluginEditor, FormatDescriptionNamesThisBuild)
{
    ProbeProcessor p;
    ProbeEditor editor (&p);

    const auto date = juce::Time::getCompilationDate().formatted ("%y%m%d ");
    ASSERT_EQ (date.length(), 7);

    struct Case { juce::var wrapper; const char* word; };
    const Case cases[] = {
        { 2, "vst3 " }, { 8, "lv2 " }, { 6, "standalone " }, { 1, "vst " }, { 3, "au " }, { 5, "aax " },
        { 0, " " }, { 4, " " }, { 7, " " }, { 99, " " },
    };

    for (const auto& c : cases)
    {
        p.params.setProperty (id::wrappertype, c.wrapper, nullptr);
        EXPECT_EQ (editor.getWrapperType(), (int) c.wrapper);
        const auto text = editor.getFormatDescription();
        EXPECT_TRUE (text.startsWith (c.word)) << text;
        EXPECT_TRUE (text.endsWith (" linux " + date)) << text;
        EXPECT_TRUE (std::regex_match (text.toStdString(), std::regex ("[a-z0-9]* [a-z0-9]+ linux [0-9]{6} ")))
            << text;
    }

   #if defined (__x86_64__)
    p.params.setProperty (id::wrappertype, 2, nullptr);
    EXPECT_EQ (editor.getFormatDescription(), "vst3 x64 linux " + date);
   #endif

    p.params.removeProperty (id::wrappertype, nullptr);
    EXPECT_EQ (editor.getWrapperType(), 0);
}

TEST (PluginEditor, PresetNameReachesThePresetManager)
{
    ProbeProcessor p;
    ProbeEditor editor (&p);

    p.params.setProperty (id::progname, "Bass/Warm", nullptr); // no manager yet: nothing to do

    editor.presetManager = std::make_unique<tesk::PresetGUIManager> (p.pluginData, juce::String(), "orvlpreset",
                                                                     juce::File(), id::loadprogram, id::exportprogram);
    p.params.setProperty (id::progname, "Bass/Bright", p.undoManager.get());
    EXPECT_EQ (editor.presetManager->currentProgramName, "Bass/Bright");

    // Only the instance's own "params" node counts.
    juce::ValueTree holder ("holder"), stray (id::params);
    holder.appendChild (stray, nullptr);
    p.pluginData.appendChild (holder, nullptr);
    stray.setProperty (id::progname, "Elsewhere", nullptr);
    EXPECT_EQ (editor.presetManager->currentProgramName, "Bass/Bright");
}

TEST (PluginEditor, DataSubTreeFindsNestedNodes)
{
    ProbeProcessor p;
    ProbeEditor editor (&p);

    juce::ValueTree vd ("vd"), curves ("acurvesetdata");
    vd.appendChild (curves, nullptr);
    p.pluginData.appendChild (vd, nullptr);

    EXPECT_EQ (editor.getDataSubTree ("vd", "acurvesetdata"), curves);
    EXPECT_FALSE (editor.getDataSubTree ("vd", "missing").isValid());
    EXPECT_FALSE (editor.getDataSubTree ("missing", "acurvesetdata").isValid());
    EXPECT_EQ (&editor.getPluginProcessor(), &p);
    EXPECT_EQ (editor.getUndoManager(), p.undoManager.get());
}

//==============================================================================
TEST (PluginComponent, FindsItsEditorTreesAndColours)
{
    struct Panel : juce::Component, tesk::PluginComponent
    {
        using tesk::PluginComponent::PluginComponent;
    };

    ProbeProcessor p;
    ProbeEditor editor (&p);
    editor.colourScheme->setColour (tesk::colourid::handle, juce::Colour (0xff112233));

    Panel loose;
    EXPECT_EQ (loose.getOwner(), nullptr);
    EXPECT_FALSE (loose.getDataTree (id::params).isValid());
    EXPECT_EQ (loose.getColour (tesk::colourid::handle).getARGB(), 0u);

    // Found once it is inside the editor, however deep.
    juce::Component wrapper;
    editor.addAndMakeVisible (wrapper);
    wrapper.addAndMakeVisible (loose);
    EXPECT_EQ (loose.getOwner(), &editor);
    EXPECT_EQ (loose.getDataTree (id::params), p.params);
    EXPECT_EQ (loose.getDataTree (id::globalparams), p.globalParams);
    EXPECT_FALSE (loose.getDataTree ("nosuchnode").isValid());
    EXPECT_EQ (loose.getColour (tesk::colourid::handle).getARGB(), 0xff112233u);
    EXPECT_EQ (loose.getColour ("unknown", tesk::colourid::handle).getARGB(), 0xff112233u);

    // An owner given at construction is used without a search.
    ProbeProcessor q;
    ProbeEditor other (&q);
    Panel given (&other);
    EXPECT_EQ (given.getOwner(), &other);
    EXPECT_EQ (given.getDataTree (id::params), q.params);
}

TEST (PluginComponent, FindColourAsksTheNearestPluginComponentOrEditor)
{
    struct Panel : juce::Component, tesk::PluginComponent
    {
        explicit Panel (tesk::PluginEditor* e) : tesk::PluginComponent (e) {}
    };

    ProbeProcessor p, q;
    ProbeEditor editor (&p), other (&q);
    editor.colourScheme->setColour (tesk::colourid::handle, juce::Colour (0xff0000aa));
    other.colourScheme->setColour (tesk::colourid::handle, juce::Colour (0xffaa0000));

    // A panel that belongs to the other editor answers for its children.
    Panel panel (&other);
    juce::Component inPanel, direct, outside;
    editor.addAndMakeVisible (panel);
    panel.addAndMakeVisible (inPanel);
    editor.addAndMakeVisible (direct);

    using tesk::PluginComponent;
    EXPECT_EQ (PluginComponent::findColour (&inPanel, tesk::colourid::handle).getARGB(), 0xffaa0000u);
    EXPECT_EQ (PluginComponent::findColour (&direct, tesk::colourid::handle).getARGB(), 0xff0000aau);
    EXPECT_EQ (PluginComponent::findColour (&editor, tesk::colourid::handle).getARGB(), 0xff0000aau);
    EXPECT_EQ (PluginComponent::findColour (&direct, "unknown", tesk::colourid::handle).getARGB(), 0xff0000aau);
    EXPECT_EQ (PluginComponent::findColour (&direct, "unknown").getARGB(), 0u);
    EXPECT_EQ (PluginComponent::findColour (&outside, tesk::colourid::handle).getARGB(), 0u);
    EXPECT_EQ (PluginComponent::findColour (nullptr, tesk::colourid::handle).getARGB(), 0u);

    editor.colourScheme.reset();
    EXPECT_EQ (PluginComponent::findColour (&direct, tesk::colourid::handle).getARGB(), 0u);
}

//==============================================================================
TEST (PluginEditorDesktop, MenusCloseWithTheLastEditorWhateverHadTheFocus)
{
    // Once a window of the process has had the input focus, JUCE no longer closes a
    // menu whose target component is deleted. A window that takes the focus and goes
    // leaves the process in that state, as any dialog does in a host.
    {
        juce::Component focusTaker;
        focusTaker.setBounds (10, 10, 60, 40);
        focusTaker.setWantsKeyboardFocus (true);
        focusTaker.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        focusTaker.setVisible (true);
        focusTaker.toFront (true);
        testutil::pumpMessages (50);
    }

    ProbeProcessor p;
    auto editor = std::make_unique<ProbeEditor> (&p, 300, 200);
    auto target = std::make_unique<juce::Label> ("target", "Init");
    target->setBounds (20, 0, 200, 20);
    editor->addAndMakeVisible (*target);
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);

    int result = -1;
    juce::PopupMenu menu;
    menu.addItem (1, "one");
    menu.addItem (2, "two");
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (target.get()), [&] (int r) { result = r; });
    juce::Component::SafePointer<juce::Component> menuWindow (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (menuWindow, nullptr);
    EXPECT_TRUE (menuWindow->isOnDesktop());

    editor.reset();
    target.reset();
    testutil::pumpMessages (150);
    EXPECT_EQ (menuWindow, nullptr);
    EXPECT_EQ (result, 0);
}
