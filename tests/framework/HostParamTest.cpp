#include "support/ProbeProcessor.h"

#include "framework/processor/HostParamChangeRecord.h"
#include "framework/processor/Identifiers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using testutil::ParameterSpy;
using testutil::ProbeProcessor;
using testutil::ProcessorSpy;

namespace
{
const juce::Identifier cutoff ("cutoff");
const juce::Identifier enabledId ("enabled");
const juce::Identifier amount ("amount");

const tesk::ParameterRange& zeroToTen()
{
    static const tesk::ParameterRange r { 0.0f, 10.0f };
    return r;
}

const tesk::ParameterRangeOnOff& onOff()
{
    static const tesk::ParameterRangeOnOff r;
    return r;
}

/** A probe with three bound parameters, after start-up. */
struct BoundProbe
{
    BoundProbe()
    {
        cutoffParam = p.bind (cutoff, &zeroToTen(), "Band1 Freq", "b1freq", 0, 5.0);
        enabledParam = p.bind (enabledId, &onOff(), "Enabled", "", 1, 1);
        amountParam = p.bind (amount, &zeroToTen(), "Amount", "Amt", 2, 2.0);
        p.initialiseState();
    }

    void tick() { p.timerCallback(); }

    ProbeProcessor p { 4 };
    tesk::HostParam* cutoffParam = nullptr;
    tesk::HostParam* enabledParam = nullptr;
    tesk::HostParam* amountParam = nullptr;
};
} // namespace

TEST (HostParam, BindingReadsTheTreeAndRejectsBadIndices)
{
    ProbeProcessor p (4);
    p.params.setProperty (cutoff, 4.0, nullptr);
    EXPECT_EQ (p.setupHostParam (p.params, cutoff, &zeroToTen(), "x", "x", -1), nullptr);
    EXPECT_EQ (p.setupHostParam (p.params, cutoff, &zeroToTen(), "x", "x", 4), nullptr);

    auto* param = p.setupHostParam (p.params, cutoff, &zeroToTen(), "Cutoff", "Cut", 2);
    ASSERT_EQ (param, p.hostParams[2]);
    EXPECT_FLOAT_EQ (param->getPlainValue(), 4.0f);
    EXPECT_FLOAT_EQ (param->getValue(), 0.4f);
    EXPECT_FLOAT_EQ (param->getDefaultValue(), 0.4f);
    EXPECT_EQ (param->getParameterIndex(), 2);

    // Rebinding to another property drops the old listener.
    p.params.setProperty (amount, 1.0, nullptr);
    p.setupHostParam (p.params, amount, &zeroToTen(), "Amount", "Amt", 2);
    p.params.setProperty (cutoff, 9.0, nullptr);
    EXPECT_FLOAT_EQ (param->getPlainValue(), 1.0f);
}

TEST (HostParam, StepsNamesAndTexts)
{
    BoundProbe b;

    EXPECT_EQ (b.cutoffParam->getNumSteps(), 2147483647);
    EXPECT_FALSE (b.cutoffParam->isBoolean());
    EXPECT_EQ (b.enabledParam->getNumSteps(), 2);
    EXPECT_TRUE (b.enabledParam->isBoolean());
    EXPECT_TRUE (b.enabledParam->isDiscrete());
    EXPECT_TRUE (b.cutoffParam->isMetaParameter());
    EXPECT_TRUE (b.cutoffParam->isAutomatable());

    struct NameCase { tesk::HostParam* param; int length; const char* expected; };
    const NameCase names[] = {
        { b.cutoffParam, 0, "Band1 Freq" },
        { b.cutoffParam, 10, "Band1 Freq" },  // fits: the full name even with a short one
        { b.cutoffParam, 5, "b1fre" },
        { b.cutoffParam, 3, "b1f" },
        { b.enabledParam, 3, "Ena" },         // no short name: the full name's start
        { b.amountParam, 4, "Amt" },          // a short name shorter than the limit, whole
    };
    for (const auto& c : names)
        EXPECT_EQ (c.param->getName (c.length), c.expected) << c.expected;

    EXPECT_EQ (b.enabledParam->getText (1.0f, 0), "on");
    EXPECT_EQ (b.enabledParam->getText (0.0f, 2), "of");
    EXPECT_FLOAT_EQ (b.cutoffParam->getValueForText ("2.5"), 0.25f);
}

TEST (HostParam, DefaultsAndValuesAreAlwaysNormalised)
{
    ProbeProcessor p (2);
    p.params.setProperty (cutoff, 25.0, nullptr); // above the range
    auto* param = p.setupHostParam (p.params, cutoff, &zeroToTen(), "Cutoff", "", 0);
    EXPECT_FLOAT_EQ (param->getDefaultValue(), 1.0f);
    EXPECT_FLOAT_EQ (param->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (param->getPlainValue(), 25.0f); // the engine still sees the stored value

    param->defaultValue = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (param->getDefaultValue(), 0.0f);

    // Non-finite tree values (a hand-edited state file) become the default.
    param->defaultValue = 3.0f;
    for (const double bad : { std::nan (""), HUGE_VAL, -HUGE_VAL })
    {
        p.params.setProperty (cutoff, bad, nullptr);
        EXPECT_FLOAT_EQ (param->getPlainValue(), 3.0f);
        const float v = param->getValue();
        EXPECT_TRUE (v >= 0.0f && v <= 1.0f);
    }

    p.params.setProperty (cutoff, -1.0e30, nullptr);
    EXPECT_EQ (param->getValue(), 0.0f);
}

TEST (HostParamHandOver, HostWritesReachTheTreeAtTheTickWithTheLatestValue)
{
    BoundProbe b;
    ParameterSpy spy (*b.cutoffParam);

    b.cutoffParam->setValue (0.3f);
    b.cutoffParam->setValue (0.7f);
    b.amountParam->setValue (0.1f);
    EXPECT_FLOAT_EQ (b.cutoffParam->getPlainValue(), 7.0f); // the engine sees it at once
    EXPECT_EQ (b.p.changeRecord->changedParams.size(), 2u);
    EXPECT_DOUBLE_EQ ((double) b.p.params.getProperty (cutoff), 5.0); // the tree waits for the tick

    b.tick();
    EXPECT_DOUBLE_EQ ((double) b.p.params.getProperty (cutoff), 7.0);
    EXPECT_NEAR ((double) b.p.params.getProperty (amount), 1.0, 1e-6);
    EXPECT_TRUE (b.p.changeRecord->changedParams.empty());
    EXPECT_TRUE (b.p.changeRecord->handOver.empty());

    // The hand-over's own write is not echoed back to the host.
    EXPECT_EQ (spy.valueChanges, 0);
    EXPECT_EQ (spy.gestureStarts, 0);
}

TEST (HostParamHandOver, TreeEditsOpenOneGestureClosedAfterTheQuietTime)
{
    BoundProbe b;
    ParameterSpy spy (*b.cutoffParam);
    ProcessorSpy host (b.p);

    for (int i = 1; i <= 10; ++i)
    {
        b.p.params.setProperty (cutoff, 5.0 + 0.1 * i, nullptr);
        EXPECT_NEAR (spy.lastValue, (5.0 + 0.1 * i) / 10.0, 1e-6);
    }
    EXPECT_EQ (spy.valueChanges, 10);
    EXPECT_EQ (spy.gestureStarts, 1);
    EXPECT_EQ (host.gestureBegins, 1);
    EXPECT_EQ (host.parameterChanges, 10);

    // Ticks every 33 ms, the first at the moment of the last edit: the gesture stays
    // open at 0, 0.033, 0.066 and 0.099 s and closes at 0.132 s.
    for (int i = 0; i < 4; ++i)
        b.tick();
    EXPECT_EQ (spy.gestureEnds, 0);
    b.tick();
    EXPECT_EQ (spy.gestureEnds, 1);
    EXPECT_EQ (b.p.changeRecord->openGestures.size(), 0u);
}

TEST (HostParamHandOver, AHeldMouseButtonKeepsTheGestureOpen)
{
    BoundProbe b;
    ParameterSpy spy (*b.cutoffParam);

    b.p.params.setProperty (cutoff, 6.0, nullptr);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    for (int i = 0; i < 30; ++i)
        b.tick();
    EXPECT_EQ (spy.gestureEnds, 0);

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    b.tick();
    EXPECT_EQ (spy.gestureEnds, 1);
}

TEST (HostParamHandOver, NoGestureBeforeStartUpOrWhileAPresetLoads)
{
    ProbeProcessor p (2);
    auto* param = p.bind (cutoff, &zeroToTen(), "Cutoff", "", 0, 1.0);
    ParameterSpy spy (*param);

    p.params.setProperty (cutoff, 2.0, nullptr); // start-up has not finished
    EXPECT_EQ (spy.valueChanges, 1);
    EXPECT_EQ (spy.gestureStarts, 0);

    p.initialiseState();
    p.presetLoading = true;
    p.params.setProperty (cutoff, 3.0, nullptr);
    EXPECT_EQ (spy.valueChanges, 2);
    EXPECT_EQ (spy.gestureStarts, 0);

    // While loading, the tick does nothing: host writes wait.
    param->setValue (0.9f);
    p.timerCallback();
    EXPECT_DOUBLE_EQ ((double) p.params.getProperty (cutoff), 3.0);

    p.presetLoading = false;
    p.timerCallback();
    EXPECT_NEAR ((double) p.params.getProperty (cutoff), 9.0, 1e-6);
}

TEST (HostParamHandOver, ProgramNameChangeIsAnnouncedOnceAtTheTick)
{
    BoundProbe b;
    ProcessorSpy host (b.p);

    b.p.params.setProperty (tesk::id::progname, "Bass/Deep", nullptr);
    EXPECT_EQ (host.programChanges, 0);
    b.tick();
    EXPECT_EQ (host.programChanges, 1);
    b.tick();
    EXPECT_EQ (host.programChanges, 1);

    b.p.presetLoading = true;
    b.p.params.setProperty (tesk::id::progname, "Lead/Soft", nullptr);
    b.tick();
    EXPECT_EQ (host.programChanges, 1);
    b.p.presetLoading = false;
    b.tick();
    EXPECT_EQ (host.programChanges, 2);
}

TEST (HostParamHandOver, AsyncHandOverWritesOnTheMessageThreadOnce)
{
    BoundProbe b;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // settings echoes restart the timer
    b.p.stopTimer(); // only the posted hand-over runs while messages are dispatched
    b.cutoffParam->setValue (0.2f);
    b.p.pushHostParameterChangesToPluginData (true);
    EXPECT_DOUBLE_EQ ((double) b.p.params.getProperty (cutoff), 5.0);
    EXPECT_EQ (b.p.changeRecord->handOver.size(), 1u);

    // While it waits, later writes collect in the queue and other hand-overs return.
    b.amountParam->setValue (0.5f);
    b.p.pushHostParameterChangesToPluginData (true);
    b.p.pushHostParameterChangesToPluginData (false);
    EXPECT_EQ (b.p.changeRecord->handOver.size(), 1u);
    EXPECT_EQ (b.p.changeRecord->changedParams.size(), 1u);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_NEAR ((double) b.p.params.getProperty (cutoff), 2.0, 1e-6);
    EXPECT_DOUBLE_EQ ((double) b.p.params.getProperty (amount), 2.0);

    b.tick();
    EXPECT_NEAR ((double) b.p.params.getProperty (amount), 5.0, 1e-6);
}

TEST (HostParamHandOver, PendingAsyncHandOverIsDroppedWithTheProcessor)
{
    auto b = std::make_unique<BoundProbe>();
    b->cutoffParam->setValue (0.2f);
    b->p.pushHostParameterChangesToPluginData (true);
    b.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50); // must not touch the freed processor
    SUCCEED();
}

// Host writes from one thread, offline hand-overs from an "audio" thread and timer ticks
// on the message thread, all at once. Run under ThreadSanitizer in CI.
TEST (HostParamHandOverConcurrent, WritersTicksAndOfflineHandOversDoNotRace)
{
    BoundProbe b;
    std::atomic<bool> stop { false };

    std::thread host ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            b.cutoffParam->setValue ((float) (i % 100) / 100.0f);
            b.amountParam->setValue ((float) (i % 7) / 7.0f);
        }
    });

    std::thread audio ([&]
    {
        while (! stop.load())
            b.p.pushHostParameterChangesToPluginData (false);
    });

    const auto end = juce::Time::getMillisecondCounter() + 1500;
    while (juce::Time::getMillisecondCounter() < end)
        b.tick();

    stop = true;
    host.join();
    audio.join();

    // Whatever ran last, the final values reach the tree.
    b.tick();
    EXPECT_NEAR ((double) b.p.params.getProperty (cutoff), b.cutoffParam->getPlainValue(), 1e-6);
    EXPECT_NEAR ((double) b.p.params.getProperty (amount), b.amountParam->getPlainValue(), 1e-6);
}
