/*
 * Checks what a processor sets up at construction and how it reacts when its trees change. Each
 * test builds its own ProbeProcessor, and those that need particular settings write the settings
 * file first, because it is consulted during construction. Later changes go through setProperty or
 * appendChild, which call listeners before returning, so the result is asserted on the next line.
 * The tuning values are reached without an instance, so processors share them.
 */
#include "support/ProbeProcessor.h"

#include "framework/processor/GlobalSettings.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/Tuning.h"

#include <gtest/gtest.h>

namespace id = tesk::id;
using testutil::ProbeProcessor;

namespace
{
/** Writes settings the way an earlier run would have left them. */
void writeSettingsFile (const std::vector<std::pair<juce::String, juce::String>>& values)
{
    // Opening loads a file that already exists, so keys not named in values stay in it.
    juce::PropertiesFile file (tesk::GlobalSettings::getSettingsFile(), tesk::GlobalSettings::getFileOptions());
    for (const auto& [key, text] : values)
        file.setValue (key, text);
    // A failed assertion returns from this helper only; the calling test carries on.
    ASSERT_TRUE (file.saveIfNeeded());
}
} // namespace

TEST (ProcessorBase, BuildsTheStateTreeInOrder)
{
    ProbeProcessor p (32);

    ASSERT_EQ (p.pluginData.getType(), id::plugindata);
    ASSERT_EQ (p.pluginData.getNumChildren(), 3);
    EXPECT_EQ (p.pluginData.getChild (0).getType(), id::guievents);
    EXPECT_EQ (p.pluginData.getChild (1).getType(), id::params);
    EXPECT_EQ (p.pluginData.getChild (2).getType(), id::globalparams);
    // ValueTree equality compares the underlying node, not its contents, so a member holding a
    // copy would fail here.
    EXPECT_EQ (p.guiEvents, p.pluginData.getChild (0));
    EXPECT_EQ (p.params, p.pluginData.getChild (1));
    EXPECT_EQ (p.globalParams, p.pluginData.getChild (2));

    EXPECT_TRUE (p.params.hasProperty (id::wrappertype));
    EXPECT_EQ (p.params.getProperty (id::presetdesc).toString(), "");

    EXPECT_EQ (p.getName(), "Orvelle");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getNumPrograms(), 1); // not the Audio Unit wrapper here
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

TEST (ProcessorBase, PlaceholderParametersCarryTheirIndex)
{
    ProbeProcessor p (32);

    ASSERT_EQ (p.hostParams.size(), 32u);
    ASSERT_EQ (p.getParameters().size(), 32);
    for (int i = 0; i < 32; ++i)
    {
        auto* param = p.getParameters()[i];
        EXPECT_EQ (param, p.hostParams[(size_t) i]);
        EXPECT_EQ (param->getParameterIndex(), i);
        // The 0 is the maximum length passed to getName, yet the full name is expected back.
        EXPECT_EQ (param->getName (0), "reserve" + juce::String (i));
        EXPECT_EQ (param->getValue(), 0.0f);
    }

    // A host write to a placeholder is dropped.
    p.hostParams[3]->setValue (0.7f);
    EXPECT_EQ (p.hostParams[3]->getValue(), 0.0f);
}

TEST (ProcessorBase, NoParametersStillRunsTheTimer)
{
    ProbeProcessor p (0);
    EXPECT_TRUE (p.hostParams.empty());
    EXPECT_EQ (p.getParameters().size(), 0);
    EXPECT_TRUE (p.isTimerRunning());
    // The default rate of 30 gives 1000 / 30 = 33.3, cut to 33 ms.
    EXPECT_EQ (p.getTimerInterval(), 33);
}

TEST (ProcessorBase, TimerIntervalFollowsTheDisplayRate)
{
    struct Case { double rate; int ms; };
    // The interval is 1000 / rate, truncated and kept within 4 to 1000 ms: 7 gives 142.8 and so
    // 142, while 300 gives 3.3 and is raised to 4. Zero, negative and non-finite rates all fall
    // back to 1000, so infinity does not end at the short limit.
    const Case cases[] = {
        { 0.0, 1000 }, { 0.5, 1000 }, { 0.999, 1000 }, { 1.0, 1000 }, { 7.0, 142 }, { 30.0, 33 },
        { 60.0, 16 }, { 250.0, 4 }, { 300.0, 4 }, { 1000.0, 4 }, { -5.0, 1000 },
        { std::numeric_limits<double>::quiet_NaN(), 1000 }, { std::numeric_limits<double>::infinity(), 1000 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tesk::PluginProcessor::timerIntervalForRate (c.rate), c.ms) << "rate " << c.rate;

    ProbeProcessor p;
    for (const auto& c : cases)
    {
        p.globalParams.setProperty (id::guirate, c.rate, nullptr);
        EXPECT_EQ (p.getTimerInterval(), c.ms) << "rate " << c.rate;
    }
    // Values from the settings file arrive as text.
    p.globalParams.setProperty (id::guirate, "60.0", nullptr);
    EXPECT_EQ (p.getTimerInterval(), 16);
}

TEST (ProcessorBase, SettingsFileRateSetsTheTimerAtConstruction)
{
    for (const auto& [text, ms] : { std::pair<const char*, int> { "60", 16 }, { "0.5", 1000 }, { "1000", 4 } })
    {
        writeSettingsFile ({ { "guirate", text } });
        ProbeProcessor p;
        EXPECT_EQ (p.getTimerInterval(), ms) << text;
        // The tree keeps the text as written even where the interval was limited: 0.5 would mean
        // 2000 ms but runs at 1000.
        EXPECT_EQ (p.globalParams.getProperty (id::guirate).toString(), text);
    }
}

TEST (ProcessorBase, TimerClockCountsNominalTime)
{
    ProbeProcessor p;
    ASSERT_EQ (p.getTimerInterval(), 33);
    // The callback is called directly and no message loop runs, so the clock advances by the
    // nominal interval whatever time really passes: 30 * 0.033 s = 0.99 s.
    for (int i = 0; i < 30; ++i)
        p.timerCallback();
    EXPECT_NEAR (p.timerClock.load(), 0.99, 1e-9);
}

TEST (ProcessorBase, TuningIsClampedButTheTreeKeepsItsValue)
{
    writeSettingsFile ({ { "tuning", "600" } });
    ProbeProcessor p;
    EXPECT_DOUBLE_EQ (tesk::pr::tuningFrequency.load(), 500.0);
    // The logarithm must come from the limited 500, not from the 600 in the file.
    EXPECT_DOUBLE_EQ (tesk::pr::log2TuningFrequency.load(), std::log2 (500.0));
    EXPECT_EQ (p.globalParams.getProperty (id::tuning).toString(), "600");

    struct Case { juce::var value; double used; };
    // Numbers are limited to 400 to 500, text is converted first, and NaN becomes the default 440
    // rather than either limit.
    const Case cases[] = { { 380.0, 400.0 }, { 442.0, 442.0 }, { 500.5, 500.0 }, { "415", 415.0 },
                           { std::numeric_limits<double>::quiet_NaN(), 440.0 } };
    for (const auto& c : cases)
    {
        p.globalParams.setProperty (id::tuning, c.value, nullptr);
        EXPECT_NEAR (tesk::pr::tuningFrequency.load(), c.used, 1e-4) << c.value.toString();
    }
    // The loop left NaN in the tree, so an out-of-range number is set again to be read back
    // unchanged.
    p.globalParams.setProperty (id::tuning, 380.0, nullptr);
    EXPECT_DOUBLE_EQ ((double) p.globalParams.getProperty (id::tuning), 380.0);

    // Another node of the same type is not the processor's own.
    p.globalParams.setProperty (id::tuning, 442.0, nullptr);
    // A listener on pluginData also hears changes in nodes appended below it, so the type alone
    // cannot identify the processor's node. Neither the 410 carried in by the append nor the later
    // 420 may replace 442.
    juce::ValueTree foreign (id::globalparams);
    foreign.setProperty (id::tuning, 410.0, nullptr);
    p.pluginData.appendChild (foreign, nullptr);
    foreign.setProperty (id::tuning, 420.0, nullptr);
    EXPECT_DOUBLE_EQ (tesk::pr::tuningFrequency.load(), 442.0);
}

TEST (ProcessorBase, MissingSettingsGetTheirDefaults)
{
    // These values hold only while the settings file supplies none of the keys.
    ProbeProcessor p;
    const auto& g = p.globalParams;
    EXPECT_TRUE ((bool) g.getProperty (id::tooltips));
    EXPECT_FALSE ((bool) g.getProperty (id::cycleallpresets));
    EXPECT_DOUBLE_EQ ((double) g.getProperty (id::guiscale), 125.0);
    EXPECT_DOUBLE_EQ ((double) g.getProperty (id::tuning), 440.0);
    EXPECT_EQ (g.getProperty (id::guicolorscheme).toString(), "bright");
    EXPECT_DOUBLE_EQ ((double) g.getProperty (id::guirate), 30.0);
}

TEST (ProcessorBase, GuiEventChildrenAreHandledAndRemoved)
{
    ProbeProcessor p;

    // Counts both events, since an empty guiEvents alone would not show that a child had ever
    // arrived.
    struct Counter : juce::ValueTree::Listener
    {
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { ++added; }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { ++removed; }
        int added = 0, removed = 0;
    } counter;
    p.guiEvents.addListener (&counter);

    juce::ValueTree unknown ("somethingelse");
    unknown.setProperty (id::filepath, "/nowhere", nullptr);
    // The child is removed while appendChild is still running, even when its type is unknown.
    p.guiEvents.appendChild (unknown, nullptr);
    EXPECT_EQ (p.guiEvents.getNumChildren(), 0);

    juce::ValueTree load (id::loadprogram);
    // The file does not exist; a load that cannot succeed must still consume its event.
    load.setProperty (id::filepath, "/nowhere/missing.orvlpreset", nullptr);
    p.guiEvents.appendChild (load, nullptr);
    EXPECT_EQ (p.guiEvents.getNumChildren(), 0);

    EXPECT_EQ (counter.added, 2);
    EXPECT_EQ (counter.removed, 2);
    // counter is destroyed before p, so it has to be unregistered while it still exists.
    p.guiEvents.removeListener (&counter);
}

TEST (ProcessorBase, RemovesRunTimePropertiesOnly)
{
    ProbeProcessor p;
    juce::ValueTree state (id::plugindata);
    juce::ValueTree prm (id::params);
    state.appendChild (prm, nullptr);
    for (const auto* key : { &id::wrappertype, &id::samplerate, &id::numinch, &id::numoutch, &id::editorsopen, &id::timestamp })
        prm.setProperty (*key, 48000.0, nullptr);
    prm.setProperty (id::progname, "Init", nullptr);

    p.removeRuntimeProperties (state);
    ASSERT_EQ (prm.getNumProperties(), 1);
    EXPECT_EQ (prm.getProperty (id::progname).toString(), "Init");

    // Removal applies to the params child, so a tree without one keeps even a property with a
    // run-time name.
    juce::ValueTree noParams ("other");
    noParams.setProperty (id::samplerate, 1.0, nullptr);
    p.removeRuntimeProperties (noParams);
    EXPECT_TRUE (noParams.hasProperty (id::samplerate));
}

TEST (ProcessorBase, OpenEditorCountIsMirroredForTheAudioThread)
{
    ProbeProcessor p;
    EXPECT_EQ (p.editorsOpen.load(), 0);
    p.params.setProperty (id::editorsopen, 2, nullptr);
    EXPECT_EQ (p.editorsOpen.load(), 2);
    p.params.setProperty (id::editorsopen, "1", nullptr);
    EXPECT_EQ (p.editorsOpen.load(), 1);
    // A removed property reads as a void var, which converts to 0.
    p.params.removeProperty (id::editorsopen, nullptr);
    EXPECT_EQ (p.editorsOpen.load(), 0);
}

TEST (ProcessorBase, ProgramNameChangesAreFlagged)
{
    ProbeProcessor p;
    // Cleared first so that a flag raised during construction cannot satisfy the check.
    p.programChanged = false;
    p.params.setProperty (id::progname, "Bass/Deep", nullptr);
    EXPECT_TRUE (p.programChanged.load());
}

TEST (ProcessorBase, DestroyingWithAPendingTimerIsSafe)
{
    auto p = std::make_unique<ProbeProcessor> (8);
    // A rate of 250 means a 4 ms interval, leaving room for several callbacks in the 20 ms loop.
    p->globalParams.setProperty (id::guirate, 250.0, nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    p.reset();
    // Messages still queued for the timer are dispatched now, after the processor is gone. A
    // callback reaching it would show as a crash, not as a failed expectation.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    SUCCEED();
}
