#include "support/AllocationCounter.h"
#include "support/ProbeProcessor.h"

#include "framework/processor/HostParamChangeRecord.h"
#include "framework/processor/Identifiers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <thread>
#include <utility>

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

/** Counts the property writes a tree node receives, and those made off the message thread. */
struct TreeWriteSpy : juce::ValueTree::Listener
{
    explicit TreeWriteSpy (juce::ValueTree t) : tree (t) { tree.addListener (this); }
    ~TreeWriteSpy() override { tree.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override
    {
        if (changed != tree)
            return;
        ++writes[property.toString()];
        if (! juce::MessageManager::existsAndIsCurrentThread())
            ++offMessageThread;
    }

    int count (const juce::Identifier& property) const
    {
        const auto it = writes.find (property.toString());
        return it == writes.end() ? 0 : it->second;
    }

    int total() const
    {
        int n = 0;
        for (const auto& [name, count] : writes)
            n += count;
        return n;
    }

    juce::ValueTree tree;
    std::map<juce::String, int> writes;
    int offMessageThread = 0;
};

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

TEST (HostParam, FrequencyTextsInKiloHertzCarryTheirPrefixForTheHost)
{
    // A host shows the text next to the label, the unit at 0 ("Hz"): "1" would read
    // 1 Hz. Named values stay as named, and the host's length limit still cuts.
    tesk::ParameterRangeFrequency frequency (20.0f, 20000.0f, "Hz");
    frequency.addSpecialValue (20000.0f, "open");
    ProbeProcessor p (1);
    auto* param = p.bind (cutoff, &frequency, "Cutoff", "", 0, 1000.0);
    ASSERT_NE (param, nullptr);

    struct Case { float hz; int length; const char* text; };
    const Case cases[] = {
        { 500.0f, 0, "500" }, { 999.8f, 0, "1000" }, { 1000.0f, 0, "1k" }, { 3560.0f, 0, "3.56k" },
        { 20000.0f, 0, "open" }, { 3560.0f, 5, "3.56k" }, { 3560.0f, 3, "3.5" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (param->getText (frequency.convertTo0to1 (c.hz), c.length), juce::String (c.text)) << c.hz << " Hz, " << c.length;

    EXPECT_EQ (param->getLabel(), juce::String ("Hz"));
    EXPECT_EQ (param->getCurrentValueAsText(), juce::String ("1k"));
    EXPECT_NEAR (frequency.convertFrom0to1 (param->getValueForText ("3.56k")), 3560.0f, 0.05f);
    EXPECT_EQ (param->getValueForText ("open"), 1.0f);

    // The range's own text, which the editor shows with its own unit, keeps the bare number.
    EXPECT_EQ (frequency.getText (3560.0f), juce::String ("3.56"));
    EXPECT_EQ (frequency.getUnit (3560.0f), juce::String ("kHz"));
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
    EXPECT_TRUE (b.cutoffParam->handOverPending.load());
    EXPECT_TRUE (b.amountParam->handOverPending.load());
    EXPECT_FALSE (b.enabledParam->handOverPending.load());
    EXPECT_DOUBLE_EQ ((double) b.p.params.getProperty (cutoff), 5.0); // the tree waits for the tick

    TreeWriteSpy writes (b.p.params);
    b.tick();
    EXPECT_DOUBLE_EQ ((double) b.p.params.getProperty (cutoff), 7.0);
    EXPECT_NEAR ((double) b.p.params.getProperty (amount), 1.0, 1e-6);
    EXPECT_EQ (writes.count (cutoff), 1); // one write per parameter, with the latest value
    EXPECT_EQ (writes.count (amount), 1);
    EXPECT_EQ (writes.count (enabledId), 0);
    EXPECT_FALSE (b.cutoffParam->handOverPending.load());
    EXPECT_FALSE (b.amountParam->handOverPending.load());
    EXPECT_FALSE (b.p.changeRecord->changesPending.load());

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
    TreeWriteSpy writes (b.p.params);

    b.cutoffParam->setValue (0.2f);
    b.p.pushHostParameterChangesToPluginData (true);
    EXPECT_DOUBLE_EQ ((double) b.p.params.getProperty (cutoff), 5.0);

    // Writes while it waits join the same hand-over; a second request posts nothing more.
    b.amountParam->setValue (0.5f);
    b.p.pushHostParameterChangesToPluginData (true);
    EXPECT_DOUBLE_EQ ((double) b.p.params.getProperty (amount), 2.0);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_NEAR ((double) b.p.params.getProperty (cutoff), 2.0, 1e-6);
    EXPECT_NEAR ((double) b.p.params.getProperty (amount), 5.0, 1e-6);
    EXPECT_EQ (writes.total(), 2);
    EXPECT_EQ (writes.offMessageThread, 0);
}

TEST (HostParamHandOver, OtherThreadsNeverWriteTheTree)
{
    // A hand-over asked for on another thread (an offline render, a host's worker) is
    // carried out by the message thread.
    BoundProbe b;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    b.p.stopTimer();
    TreeWriteSpy writes (b.p.params);

    std::thread other ([&]
    {
        b.cutoffParam->setValue (0.9f);
        b.p.pushHostParameterChangesToPluginData (false);
        b.p.pushHostParameterChangesToPluginData (true);
    });
    other.join();
    EXPECT_EQ (writes.total(), 0);
    EXPECT_DOUBLE_EQ ((double) b.p.params.getProperty (cutoff), 5.0);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_NEAR ((double) b.p.params.getProperty (cutoff), 9.0, 1e-6);
    EXPECT_EQ (writes.total(), 1);
    EXPECT_EQ (writes.offMessageThread, 0);
}

TEST (HostParamHandOver, HostWritesNeverWaitForAHandOverAndAllocateNothing)
{
    // The hand-over is held open by a tree listener while another thread, as a host's
    // audio thread does, writes parameters. Every write must complete meanwhile.
    BoundProbe b;
    b.cutoffParam->setValue (0.1f);

    struct Blocker : juce::ValueTree::Listener
    {
        std::function<void()> onWrite;
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
        {
            if (property == cutoff && onWrite != nullptr)
                std::exchange (onWrite, nullptr)();
        }
    } blocker;

    std::atomic<bool> writerDone { false };
    std::size_t allocations = 1;
    std::thread writer;
    bool writerFinishedDuringHandOver = false;

    blocker.onWrite = [&]
    {
        writer = std::thread ([&]
        {
            testutil::ScopedAllocationCounter counter;
            for (int i = 0; i < 2000; ++i)
            {
                b.cutoffParam->setValue ((float) (i % 10) / 10.0f);
                b.amountParam->setValue (0.75f);
            }
            allocations = counter.count();
            writerDone = true;
        });

        // The hand-over stays here until the writer has finished, or for a bound far
        // beyond what 4000 lock-free writes take even under a sanitizer on a loaded
        // machine. A write that waits for the hand-over would not finish before the
        // bound; the hand-over then goes on, which lets such a writer finish too.
        const auto giveUp = juce::Time::getMillisecondCounter() + 20000;
        while (! writerDone.load() && juce::Time::getMillisecondCounter() < giveUp)
            std::this_thread::yield();
        writerFinishedDuringHandOver = writerDone.load();
    };

    b.p.params.addListener (&blocker);
    b.tick();
    b.p.params.removeListener (&blocker);
    ASSERT_TRUE (writer.joinable()) << "the hand-over never wrote the tree: no writer ran";
    writer.join();

    EXPECT_TRUE (writerFinishedDuringHandOver) << "a host write waited for the hand-over";
    EXPECT_EQ (allocations, 0u);

    // The values written meanwhile reach the tree at the next hand-over.
    b.tick();
    EXPECT_NEAR ((double) b.p.params.getProperty (cutoff), 9.0, 1e-6);
    EXPECT_NEAR ((double) b.p.params.getProperty (amount), 7.5, 1e-6);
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

// Host writes from one thread, offline blocks from an "audio" thread (with an editor
// open, so they ask for hand-overs), state saves from a host thread and the real timer
// on the message thread, all at once. Run under ThreadSanitizer in CI.
TEST (HostParamHandOverConcurrent, WritersOfflineBlocksSavesAndTicksDoNotRace)
{
    BoundProbe b;
    b.p.globalParams.setProperty (tesk::id::guirate, 250.0, nullptr); // a tick every 4 ms
    b.p.params.setProperty (tesk::id::editorsopen, 1, nullptr);
    b.p.setNonRealtime (true);
    b.p.prepareToPlay (48000.0, 64);

    std::atomic<bool> stop { false };
    std::atomic<int> running { 3 };
    std::atomic<int> savesThatFailedToDecode { 0 };

    std::thread host ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            b.cutoffParam->setValue ((float) (i % 100) / 100.0f);
            b.amountParam->setValue ((float) (i % 7) / 7.0f);
        }
        --running;
    });

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            buffer.clear();
            b.p.processBlock (buffer, midi);
            b.p.pushHostParameterChangesToPluginData (false); // must post, not write
        }
        --running;
    });

    std::thread saver ([&]
    {
        while (! stop.load())
        {
            juce::MemoryBlock state;
            b.p.getStateInformation (state);
            if (! tesk::decodeState (state.getData(), state.getSize()).isValid())
                ++savesThatFailedToDecode;
        }
        --running;
    });

    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);
    stop = true;
    while (running.load() > 0) // the saver needs the message thread to take its lock
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    host.join();
    audio.join();
    saver.join();
    EXPECT_EQ (savesThatFailedToDecode.load(), 0);

    // A save made now, before any tick, holds the last values the host wrote.
    const auto bytes = testutil::saveState (b.p);
    const auto saved = tesk::decodeState (bytes.getData(), bytes.getSize());
    const auto savedParams = saved.getChildWithName (tesk::id::params);
    EXPECT_NEAR ((double) savedParams.getProperty (cutoff), b.cutoffParam->getPlainValue(), 1e-6);
    EXPECT_NEAR ((double) savedParams.getProperty (amount), b.amountParam->getPlainValue(), 1e-6);
    EXPECT_NEAR ((double) b.p.params.getProperty (cutoff), b.cutoffParam->getPlainValue(), 1e-6);
    EXPECT_NEAR ((double) b.p.params.getProperty (amount), b.amountParam->getPlainValue(), 1e-6);
}
