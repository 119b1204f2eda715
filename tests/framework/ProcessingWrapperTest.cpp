// The processing wrapper around a probe product: block splitting, sanitising, the
// floating-point control word, the latency-aligned bypass crossfade, the offline
// hand-over and real-time safety.

#include "support/AllocationCounter.h"
#include "support/ProbeProcessor.h"
#include "support/SignalMeasure.h"

#include "framework/processor/Identifiers.h"
#include "framework/processor/PredefinedRanges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

#if defined(__SSE__) || defined(_M_X64)
 #include <xmmintrin.h>
 #define ORVELLE_TEST_HAS_MXCSR 1
#else
 #define ORVELLE_TEST_HAS_MXCSR 0
#endif

namespace id = tesk::id;

namespace
{
unsigned readControlWord()
{
#if ORVELLE_TEST_HAS_MXCSR
    return _mm_getcsr();
#else
    return 0;
#endif
}

/** A probe product whose hook does one of a few known things to the block, and that
    logs the order of its hook calls ('P' for a processed block, 'N' for
    prepareIfNeeded). Like the real product, it delays its output by the latency it
    reports and restarts that delay when a crossfade ends fully bypassed. */
class WrapperProbe : public testutil::ProbeProcessor
{
public:
    enum class Hook
    {
        leave,        // the block passes unchanged
        constant,     // every sample becomes `constant`
        delayed,      // input delayed by the reported latency, times wetScale
        writePattern  // the samples of `pattern`, starting at patternOffset
    };

    WrapperProbe() : testutil::ProbeProcessor (4)
    {
        events.reserve (4096);
        processBlockSizes.reserve (4096);
        midiPositions.reserve (4096);
        hookInput.reserve (4096);
    }

    /** Binds slot 0 as the bypass switch and ends start-up. */
    tesk::HostParam* makeBypassable()
    {
        auto* bypass = bind (id::bypass, &tesk::pr::onOff, "Bypass", "Bypass", 0, 0.0);
        bypassParameter = bypass;
        initialiseState();
        return bypass;
    }

    void prepare (int newBlockSize, double newSampleRate) override
    {
        ProbeProcessor::prepare (newBlockSize, newSampleRate);
        for (auto& line : wetDelay)
        {
            line.reserve (maximumLatency);
            line.setLength (getProcessingLatency());
            line.restart();
        }
        for (auto& line : wetDelayDouble)
        {
            line.reserve (maximumLatency);
            line.setLength (getProcessingLatency());
            line.restart();
        }
    }

    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override { runHook (buffer, midi, wetDelay); }
    void processDouble (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override { runHook (buffer, midi, wetDelayDouble); }

    void prepareIfNeeded() override
    {
        ProbeProcessor::prepareIfNeeded();
        events.push_back ('N');
        if (bypassRemaining.load() <= 0.0 && bypassGain.load() == 0.0)
        {
            for (auto& line : wetDelay)
                line.restart();
            for (auto& line : wetDelayDouble)
                line.restart();
        }
    }

    int getMaximumLatencySamples (double) const override { return maximumLatency; }

    void timerTick() override
    {
        if (timerHandsOver)
            ProbeProcessor::timerTick();
    }

    Hook hook = Hook::leave;
    double constant = 0.0;
    double wetScale = 1.0;
    std::vector<double> pattern;
    int patternOffset = 0;
    int latencyFromHook = -1;  // when >= 0 the hook reports this latency, as the product does
    bool throwOnce = false;
    int maximumLatency = 0;
    bool timerHandsOver = true;

    std::string events;
    std::vector<double> hookInput; // channel 0 of the last block the hook received
    unsigned hookControlWord = 0;
    bool monoInputOnTwoOutputs = false; // copy channel 0 into channel 1 first, as the product does

private:
    template <typename T>
    void runHook (juce::AudioBuffer<T>& buffer, juce::MidiBuffer& midi, tesk::DelayLine<T>* delays)
    {
        events.push_back ('P');
        hookControlWord = readControlWord();
        processBlockSizes.push_back (buffer.getNumSamples());
        for (const auto m : midi)
            midiPositions.push_back (m.samplePosition);

        hookInput.clear();
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            hookInput.push_back ((double) buffer.getSample (0, i));

        if (throwOnce)
        {
            throwOnce = false;
            throw std::runtime_error ("hook failed");
        }

        if (latencyFromHook >= 0)
            setProcessingLatency (latencyFromHook);

        const int n = buffer.getNumSamples();
        if (monoInputOnTwoOutputs && buffer.getNumChannels() >= 2)
            buffer.copyFrom (1, 0, buffer, 0, 0, n);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            T* d = buffer.getWritePointer (c);
            switch (hook)
            {
                case Hook::leave:
                    break;
                case Hook::constant:
                    for (int i = 0; i < n; ++i)
                        d[i] = (T) constant;
                    break;
                case Hook::delayed:
                    if (c < 2)
                    {
                        delays[c].setLength (getProcessingLatency());
                        delays[c].process (d, n);
                    }
                    for (int i = 0; i < n; ++i)
                        d[i] = (T) (d[i] * wetScale);
                    break;
                case Hook::writePattern:
                    for (int i = 0; i < n; ++i)
                        d[i] = (T) pattern[(size_t) (patternOffset + i) % pattern.size()];
                    break;
            }
        }
    }

    tesk::DelayLine<float> wetDelay[2];
    tesk::DelayLine<double> wetDelayDouble[2];
};

/** Feeds blocks through a probe and collects the output. */
template <typename T>
struct BlockRunner
{
    WrapperProbe& probe;
    int numChannels = 2;
    std::function<T (int channel, long n)> input = [] (int, long) { return T (1); };
    std::vector<std::vector<T>> output = std::vector<std::vector<T>> (2);
    long position = 0;

    /** Runs one host block; midi holds events at positions within the block. */
    void run (int numSamples, juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<T> buffer (numChannels, numSamples);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, input (c, position + i));

        probe.processBlock (buffer, midi);

        output.resize ((size_t) numChannels);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                output[(size_t) c].push_back (buffer.getSample (c, i));
        position += numSamples;
    }
};

/** The sub-blocks a host block of hostSize is cut into at a prepared size. */
std::vector<int> subBlockLengths (int hostSize, int preparedSize)
{
    std::vector<int> lengths;
    for (int start = 0; start < hostSize; start += preparedSize)
        lengths.push_back (std::min (preparedSize, hostSize - start));
    return lengths;
}

template <typename T>
class WrapperBothPrecisions : public testing::Test
{
};
using SampleTypes = testing::Types<float, double>;
TYPED_TEST_SUITE (WrapperBothPrecisions, SampleTypes);
} // namespace

//==============================================================================
// Splitting

TEST (ProcessingWrapper, SplitsLongHostBlocksAndMovesMidiIntoTheirPieces)
{
    WrapperProbe probe;
    probe.blockSizeCap = 512;
    probe.prepareToPlay (48000.0, 2048);

    EXPECT_EQ (probe.prepareCalls, 1);
    EXPECT_EQ (probe.lastPreparedBlockSize, 512);
    EXPECT_EQ (probe.preparedBlockSize, 512);

    // The hook writes where it is called; every sample of the host block must be
    // reached exactly once, in order.
    probe.hook = WrapperProbe::Hook::delayed; // latency 0: the input, scaled
    probe.wetScale = 0.5;

    BlockRunner<float> runner { probe };
    runner.input = [] (int c, long n) { return (float) (n % 997) * 0.5f + (float) c; };

    juce::MidiBuffer midi;
    for (const int position : { 0, 511, 512, 600, 1023, 1024, 1299 })
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), position);
    runner.run (1300, midi);

    EXPECT_EQ (probe.processBlockSizes, (std::vector<int> { 512, 512, 276 }));
    EXPECT_EQ (probe.midiPositions, (std::vector<int> { 0, 511, 0, 88, 511, 0, 275 }));

    for (int c = 0; c < 2; ++c)
        for (long n = 0; n < 1300; ++n)
            ASSERT_FLOAT_EQ (runner.output[(size_t) c][(size_t) n], 0.5f * runner.input (c, n)) << "channel " << c << " sample " << n;
}

TEST (ProcessingWrapper, DoublePrecisionBlocksAreSplitToo)
{
    WrapperProbe probe;
    probe.blockSizeCap = 512;
    probe.prepareToPlay (44100.0, 512);

    BlockRunner<double> runner { probe };
    runner.run (1300);
    runner.run (100);
    EXPECT_EQ (probe.processBlockSizes, (std::vector<int> { 512, 512, 276, 100 }));
}

TEST (ProcessingWrapper, PreparedSizeFollowsTheHostUpToTheCapAndNeverDropsToZero)
{
    struct Case { int hostMaximum; int cap; int prepared; };
    const Case cases[] = {
        { 256, 512, 256 },
        { 512, 512, 512 },
        { 4096, 512, 512 },
        { 0, 512, 512 },     // a host that announces no block size gets the cap
        { -1, 512, 512 },
        { 0, 1024, 1024 },
    };

    for (const auto& c : cases)
    {
        WrapperProbe probe;
        probe.blockSizeCap = c.cap;
        probe.prepareToPlay (48000.0, c.hostMaximum);
        EXPECT_EQ (probe.prepareCalls, 1) << c.hostMaximum;
        EXPECT_EQ (probe.lastPreparedBlockSize, c.prepared) << c.hostMaximum;
        EXPECT_EQ (probe.preparedBlockSize, c.prepared) << c.hostMaximum;

        BlockRunner<float> runner { probe };
        runner.run (1300);
        EXPECT_EQ (probe.processBlockSizes, subBlockLengths (1300, c.prepared)) << c.hostMaximum;
    }
}

TEST (ProcessingWrapper, PrepareToPlayPublishesTheRunTimeProperties)
{
    WrapperProbe probe;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (probe.setBusesLayout (layout));

    probe.prepareToPlay (44100.0, 256);
    EXPECT_EQ ((double) probe.params.getProperty (id::samplerate), 44100.0);
    EXPECT_EQ ((int) probe.params.getProperty (id::wrappertype), (int) juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_EQ ((int) probe.params.getProperty (id::numinch), 1);
    EXPECT_EQ ((int) probe.params.getProperty (id::numoutch), 2);
}

//==============================================================================
// Sanitising

TYPED_TEST (WrapperBothPrecisions, NonFiniteSubnormalAndOutsideSamplesAreRepairedBothWays)
{
    using T = TypeParam;
    using limits = std::numeric_limits<T>;

    struct Case { T in; T out; };
    const Case cases[] = {
        { limits::quiet_NaN(), 0 },
        { -limits::quiet_NaN(), 0 },
        { limits::infinity(), 0 },
        { -limits::infinity(), 0 },
        { limits::denorm_min(), 0 },
        { -limits::denorm_min() * 3, 0 },
        { (T) 5000, 1000 },
        { (T) -5000, -1000 },
        { (T) -0.0, 0 },
        { (T) 0.5, (T) 0.5 },
        { (T) 1000, 1000 },
        { (T) -999.75, (T) -999.75 },
        { limits::min(), limits::min() }, // the smallest normal number stays
    };
    const int numCases = (int) std::size (cases);

    WrapperProbe probe;
    probe.prepareToPlay (48000.0, 64);
    probe.hook = WrapperProbe::Hook::writePattern;
    for (const auto& c : cases)
        probe.pattern.push_back ((double) c.in);

    // Every case passes every lane of the vector part and the scalar remainder.
    const int blockLength = numCases + 2;
    for (int rotation = 0; rotation < numCases; ++rotation)
    {
        probe.patternOffset = rotation;
        juce::AudioBuffer<T> buffer (2, blockLength);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockLength; ++i)
                buffer.setSample (c, i, cases[(rotation + i) % numCases].in);

        juce::MidiBuffer midi;
        probe.processBlock (buffer, midi);

        ASSERT_EQ ((int) probe.hookInput.size(), blockLength);
        for (int i = 0; i < blockLength; ++i)
        {
            const auto& expected = cases[(rotation + i) % numCases];
            const auto seen = (T) probe.hookInput[(size_t) i];
            EXPECT_EQ (seen, expected.out) << "into the hook, case " << (rotation + i) % numCases;
            EXPECT_FALSE (std::signbit (seen) && seen == 0) << "zero must be +0";
            for (int c = 0; c < 2; ++c)
            {
                const auto out = buffer.getSample (c, i);
                EXPECT_EQ (out, expected.out) << "out of the hook, case " << (rotation + i) % numCases;
                EXPECT_FALSE (std::signbit (out) && out == 0) << "zero must be +0";
            }
        }
    }
}

TEST (ProcessingWrapper, FullyBypassedOutputIsTheUnsanitisedInput)
{
    WrapperProbe probe;
    probe.makeBypassable()->setValue (1.0f);
    probe.prepareToPlay (48000.0, 8);

    const float values[] = { 5000.0f, -1.0e6f, std::numeric_limits<float>::denorm_min(), 0.25f };
    juce::AudioBuffer<float> buffer (2, 4);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4; ++i)
            buffer.setSample (c, i, values[i]);
    juce::MidiBuffer midi;
    probe.processBlock (buffer, midi);

    EXPECT_TRUE (probe.events.empty());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (buffer.getSample (c, i), values[i]);
}

//==============================================================================
// Control word and empty blocks

TEST (ProcessingWrapper, EveryBlockRunsWithFlushToZeroAndRestoresTheControlWord)
{
#if ! ORVELLE_TEST_HAS_MXCSR
    GTEST_SKIP() << "no MXCSR on this processor";
#else
    constexpr unsigned ftzDaz = 0x8040u;
    const auto original = _mm_getcsr();
    // Start from a word without the two bits, and with a rounding mode set, so that
    // a wrapper that sets a fixed word instead of restoring this one shows.
    const auto start = (original & ~ftzDaz & ~0x6000u) | 0x2000u; // round down
    _mm_setcsr (start);

    WrapperProbe probe;
    auto* bypass = probe.makeBypassable();
    probe.blockSizeCap = 512;
    probe.prepareToPlay (48000.0, 512);

    const auto check = [&] (const char* what, const std::function<void()>& call, bool hookRuns)
    {
        probe.hookControlWord = 0;
        const auto eventsBefore = probe.events.size();
        call();
        EXPECT_EQ (_mm_getcsr(), start) << what;
        if (hookRuns)
        {
            EXPECT_GT (probe.events.size(), eventsBefore) << what;
            EXPECT_EQ (probe.hookControlWord & ftzDaz, ftzDaz) << what;
            EXPECT_EQ (probe.hookControlWord & 0x6000u, 0x2000u) << what << ": other bits kept";
        }
    };

    BlockRunner<float> runner { probe };
    BlockRunner<double> doubleRunner { probe };
    check ("normal block", [&] { runner.run (256); }, true);
    check ("split block", [&] { runner.run (1300); }, true);
    check ("double block", [&] { doubleRunner.run (700); }, true);
    bypass->setValue (1.0f);
    check ("crossfade block", [&] { runner.run (512); }, true);
    for (int i = 0; i < 5; ++i)
        runner.run (512);
    check ("fully bypassed block", [&] { runner.run (512); }, false);
    check ("empty block", [&] { runner.run (0); }, false);

    bypass->setValue (0.0f);
    runner.run (2400);
    probe.throwOnce = true;
    EXPECT_THROW (runner.run (512), std::runtime_error);
    EXPECT_EQ (_mm_getcsr(), start) << "after an exception";
    EXPECT_FALSE (probe.insideWrapper) << "a later block would only run the core step";

    // The wrapper is usable again after the exception: the next block is processed.
    probe.hook = WrapperProbe::Hook::constant;
    probe.constant = 0.125;
    check ("block after the exception", [&] { runner.run (64); }, true);
    EXPECT_EQ (runner.output[0].back(), 0.125f);

    _mm_setcsr (original);
#endif
}

TEST (ProcessingWrapper, HookProducesNoSubnormalsWhileItRuns)
{
    // Under flush-to-zero an arithmetic result below the smallest normal is 0.
    struct SubnormalMaker : WrapperProbe
    {
        void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            volatile float tiny = 1.0e-30f;
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                products.push_back (tiny * 1.0e-10f);
        }
        std::vector<float> products;
    };

    SubnormalMaker probe;
    probe.prepareToPlay (48000.0, 16);
    juce::AudioBuffer<float> buffer (2, 16);
    buffer.clear();
    juce::MidiBuffer midi;
    probe.processBlock (buffer, midi);

    ASSERT_EQ (probe.products.size(), 16u);
    for (const float v : probe.products)
        EXPECT_EQ (v, 0.0f);
}

TEST (ProcessingWrapper, AnEmptyBlockCallsNothingAndChangesNothing)
{
    WrapperProbe probe;
    auto* bypass = probe.makeBypassable();
    probe.setLatency (100);
    probe.prepareToPlay (48000.0, 512);
    BlockRunner<float> runner { probe };
    runner.run (512);
    const auto eventsBefore = probe.events;

    bypass->setValue (1.0f); // would start a crossfade in a real block
    probe.setLatency (300);  // would resize the dry delay lines

    const auto controlWord = readControlWord();
    for (int channels : { 0, 2 })
    {
        juce::AudioBuffer<float> f (channels, 0);
        juce::AudioBuffer<double> d (channels, 0);
        juce::MidiBuffer midi;
        probe.processBlock (f, midi);
        probe.processBlock (d, midi);
        probe.processBlockBypassed (f, midi);
    }

    EXPECT_EQ (readControlWord(), controlWord);
    EXPECT_EQ (probe.events, eventsBefore);
    EXPECT_EQ (probe.prepareCalls, 1);
    EXPECT_FALSE (probe.bypassed);
    EXPECT_EQ (probe.bypassRemaining.load(), 0.0);
    EXPECT_EQ (probe.bypassGain.load(), 1.0);
    EXPECT_EQ (probe.lastLatency, 100);
    EXPECT_EQ (probe.wetSampleCount, 512);
}

//==============================================================================
// Bypass crossfade

TYPED_TEST (WrapperBothPrecisions, BypassFadesTheProcessedSignalOutOverFiftyMilliseconds)
{
    using T = TypeParam;
    // Tolerances: the single-precision ramp accumulates its per-sample step in float.
    const double tolerance = std::is_same_v<T, float> ? 1.0e-4 : 1.0e-9;

    struct Case { double rate; int rampLength; int hostBlock; };
    const Case cases[] = {
        { 48000.0, 2400, 512 },
        { 44100.0, 2205, 512 },
        { 96000.0, 4800, 441 },
        { 48000.0, 2400, 1300 }, // split into 512, 512, 276
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, host blocks of " << c.hostBlock);
        WrapperProbe probe;
        auto* bypass = probe.makeBypassable();
        probe.blockSizeCap = 512;
        probe.prepareToPlay (c.rate, c.hostBlock);
        EXPECT_EQ (probe.bypassRampLength, (double) c.rampLength);

        // Dry input 1, processed output 0.25: the output y = 0.25 g + (1 - g) shows
        // the gain g of the processed signal.
        probe.hook = WrapperProbe::Hook::constant;
        probe.constant = 0.25;
        BlockRunner<T> runner { probe };

        runner.run (c.hostBlock);
        const long fadeStart = runner.position;
        bypass->setValue (1.0f);

        const auto fadeEnd = fadeStart + c.rampLength;
        while (runner.position < fadeEnd + 2 * c.hostBlock)
            runner.run (c.hostBlock);

        const auto& y = runner.output[0];
        for (long n = 0; n < (long) y.size(); ++n)
        {
            const double expected = n < fadeStart ? 1.0 : std::max (0.0, 1.0 - (double) (n - fadeStart) / c.rampLength);
            const double measured = (1.0 - (double) y[(size_t) n]) / 0.75;
            ASSERT_NEAR (measured, expected, tolerance) << "sample " << n;
            ASSERT_EQ (y[(size_t) n], runner.output[1][(size_t) n]);
        }
        // Exactly rampLength samples: the last faded sample still carries some of the
        // processed signal, the next one none.
        EXPECT_LT (y[(size_t) fadeEnd - 1], (T) 1);
        EXPECT_EQ (y[(size_t) fadeEnd], (T) 1);

        // One prepareIfNeeded, right after the hook call of the piece in which the fade
        // ends; nothing at all afterwards.
        int piecesUntilEnd = 0;
        for (long hostStart = 0; hostStart < fadeEnd; hostStart += c.hostBlock)
        {
            long pieceStart = hostStart;
            for (const int length : subBlockLengths (c.hostBlock, probe.preparedBlockSize))
            {
                if (pieceStart < fadeEnd)
                    ++piecesUntilEnd;
                pieceStart += length;
            }
        }
        EXPECT_EQ (probe.events, std::string ((size_t) piecesUntilEnd, 'P') + "N");
        EXPECT_EQ (probe.prepareIfNeededCalls, 1);
        EXPECT_EQ (probe.bypassGain.load(), 0.0);
        EXPECT_EQ (probe.bypassRemaining.load(), 0.0);
    }
}

TEST (ProcessingWrapper, PreparingWhileBypassedStartsFullyBypassed)
{
    WrapperProbe probe;
    probe.makeBypassable()->setValue (1.0f);
    probe.prepareToPlay (48000.0, 512);

    EXPECT_TRUE (probe.bypassed);
    EXPECT_EQ (probe.bypassGain.load(), 0.0);
    EXPECT_EQ (probe.bypassRemaining.load(), 0.0);

    probe.hook = WrapperProbe::Hook::constant;
    probe.constant = 0.25;
    BlockRunner<float> runner { probe };
    for (int b = 0; b < 3; ++b)
        runner.run (512);

    EXPECT_TRUE (probe.events.empty());
    for (const float v : runner.output[0])
        ASSERT_EQ (v, 1.0f);
}

TEST (ProcessingWrapper, ReversingAFadeHalfwayTakesTheFullLengthBack)
{
    WrapperProbe probe;
    auto* bypass = probe.makeBypassable();
    probe.prepareToPlay (48000.0, 400);
    probe.hook = WrapperProbe::Hook::constant;
    probe.constant = 0.25;

    BlockRunner<float> runner { probe };
    bypass->setValue (1.0f);
    for (int b = 0; b < 3; ++b) // 1200 of 2400 samples: gain 0.5
        runner.run (400);
    EXPECT_NEAR (probe.bypassGain.load(), 0.5, 1.0e-12);

    bypass->setValue (0.0f);
    const long reverseStart = runner.position;
    for (int b = 0; b < 8; ++b)
    {
        runner.run (400);
        // The reversed fade of 2400 samples ends in the sixth block after the reversal.
        EXPECT_EQ (probe.prepareIfNeededCalls, b < 5 ? 0 : 1) << "block " << b;
    }

    const auto& y = runner.output[0];
    for (long n = reverseStart; n < (long) y.size(); ++n)
    {
        const double expected = std::min (1.0, 0.5 + 0.5 * (double) (n - reverseStart) / 2400.0);
        ASSERT_NEAR ((1.0 - y[(size_t) n]) / 0.75, expected, 1.0e-4) << "sample " << n;
    }
    EXPECT_EQ (probe.bypassGain.load(), 1.0);
}

TEST (ProcessingWrapper, ReleasingBypassHoldsTheDryPathUntilTheEngineHasALatencyOfOutput)
{
    // 48 kHz, 512-sample blocks, latency 1000: the first two blocks after the release
    // are dry (0 and 512 samples produced are below 1000), the fade-in starts with
    // the third.
    WrapperProbe probe;
    auto* bypass = probe.makeBypassable();
    bypass->setValue (1.0f);
    probe.maximumLatency = 1000;
    probe.setLatency (1000);
    probe.prepareToPlay (48000.0, 512);

    probe.hook = WrapperProbe::Hook::delayed;
    probe.wetScale = 0.5; // processed: 0.5 x input, delayed like the dry path
    BlockRunner<float> runner { probe };
    for (int b = 0; b < 4; ++b)
        runner.run (512);
    EXPECT_TRUE (probe.events.empty());

    bypass->setValue (0.0f);
    const long release = runner.position;
    runner.run (512);
    runner.run (512);
    EXPECT_EQ (probe.events, "PP"); // the engine runs while the output is held dry
    for (long n = release; n < runner.position; ++n)
        ASSERT_EQ (runner.output[0][(size_t) n], 1.0f) << "sample " << n;

    const long fadeStart = runner.position;
    while (runner.position < fadeStart + 2400 + 1024)
        runner.run (512);

    // y = 1 - 0.5 g, g growing from 0 to 1 over 2400 samples.
    for (long n = fadeStart; n < runner.position; ++n)
    {
        const double expected = std::min (1.0, (double) (n - fadeStart) / 2400.0);
        ASSERT_NEAR ((1.0 - runner.output[0][(size_t) n]) / 0.5, expected, 1.0e-4) << "sample " << n;
    }
}

TEST (ProcessingWrapper, DryAndProcessedPathsStayAlignedThroughABypassCycle)
{
    // The probe outputs its input delayed by the reported latency, as the product's
    // dry path does. If the dry copy were not delayed the same way, the crossfades
    // would mix two copies of the signal; if the release did not wait for the
    // engine, stale or missing samples would appear. Both errors are of the order of
    // the signal; the tolerance covers the single-precision gain ramps.
    for (const int latency : { 0, 5, 1000, 1765 })
    {
        SCOPED_TRACE (testing::Message() << "latency " << latency);
        WrapperProbe probe;
        auto* bypass = probe.makeBypassable();
        probe.maximumLatency = 2048;
        probe.setLatency (latency);
        probe.prepareToPlay (48000.0, 512);
        probe.hook = WrapperProbe::Hook::delayed;

        const auto left = testutil::noise (60000, 1);
        const auto right = testutil::noise (60000, 2);
        BlockRunner<float> runner { probe };
        runner.input = [&] (int c, long n) { return (c == 0 ? left : right)[(size_t) n]; };

        const auto runFor = [&] (int blocks) { for (int b = 0; b < blocks; ++b) runner.run (512); };
        runFor (6);
        bypass->setValue (1.0f);
        runFor (8);   // fade out, then fully bypassed
        bypass->setValue (0.0f);
        runFor (10);  // held, fade in, normal
        bypass->setValue (1.0f);
        runFor (2);   // a fade out reversed halfway
        bypass->setValue (0.0f);
        runFor (8);

        for (int c = 0; c < 2; ++c)
        {
            const auto& x = c == 0 ? left : right;
            const auto& y = runner.output[(size_t) c];
            for (long n = 0; n < (long) y.size(); ++n)
            {
                const float expected = n < latency ? 0.0f : x[(size_t) (n - latency)];
                ASSERT_NEAR (y[(size_t) n], expected, 1.0e-4f) << "channel " << c << " sample " << n;
            }
        }
    }
}

TEST (ProcessingWrapper, ALatencyChangeRestartsTheDryDelay)
{
    WrapperProbe probe;
    probe.makeBypassable()->setValue (1.0f);
    probe.maximumLatency = 1000;
    probe.setLatency (5);
    probe.prepareToPlay (48000.0, 512);

    BlockRunner<float> runner { probe };
    runner.input = [] (int, long n) { return 0.001f * (float) (n + 1); };
    for (int b = 0; b < 2; ++b)
        runner.run (512);
    for (long n = 0; n < 1024; ++n)
        ASSERT_EQ (runner.output[0][(size_t) n], n < 5 ? 0.0f : runner.input (0, n - 5)) << n;

    probe.setLatency (1000);
    const long change = runner.position;
    for (int b = 0; b < 4; ++b)
        runner.run (512);
    for (long n = change; n < runner.position; ++n)
        ASSERT_EQ (runner.output[0][(size_t) n], n < change + 1000 ? 0.0f : runner.input (0, n - 1000)) << n;
    EXPECT_EQ (probe.lastLatency, 1000);
}

TEST (ProcessingWrapper, OneInputOnTwoOutputsBypassesBothChannels)
{
    // The plug-in client hands the plug-in a silent second channel; the processed
    // signal carries the input on both, and so must the dry path.
    struct Case { juce::AudioChannelSet input; bool secondChannelIsInput; };
    const Case cases[] = { { juce::AudioChannelSet::mono(), false }, { juce::AudioChannelSet::stereo(), true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input.getDescription());
        WrapperProbe probe;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (probe.setBusesLayout (layout));

        auto* bypass = probe.makeBypassable();
        probe.maximumLatency = 64;
        probe.setLatency (64);
        probe.prepareToPlay (48000.0, 512);
        probe.hook = WrapperProbe::Hook::delayed;
        probe.wetScale = 0.5;
        probe.monoInputOnTwoOutputs = c.input.size() == 1;

        const auto left = testutil::sine (440.0, 48000.0, 20000, 0.5);
        const auto right = testutil::sine (1000.0, 48000.0, 20000, 0.5);
        BlockRunner<float> runner { probe };
        runner.input = [&] (int ch, long n)
        {
            if (ch == 0)
                return left[(size_t) n];
            return c.secondChannelIsInput ? right[(size_t) n] : 0.0f; // output-only channel
        };

        for (int b = 0; b < 4; ++b)
            runner.run (512);
        bypass->setValue (1.0f);
        const long fadeStart = runner.position;
        for (int b = 0; b < 10; ++b)
            runner.run (512);

        const auto& secondInput = c.secondChannelIsInput ? right : left;
        for (long n = fadeStart + 64; n < runner.position; ++n)
        {
            const double g = std::max (0.0, 1.0 - (double) (n - fadeStart) / 2400.0);
            const double x = secondInput[(size_t) (n - 64)];
            ASSERT_NEAR (runner.output[1][(size_t) n], x * (0.5 * g + (1.0 - g)), 1.0e-4) << "sample " << n;
        }
        // Fully bypassed: the right channel carries its (delayed) input at full level.
        const long last = runner.position - 512;
        EXPECT_NEAR (testutil::rms (runner.output[1], (int) last, 512),
                     testutil::rms (secondInput, (int) last - 64, 512), 1.0e-6);
    }
}

TEST (ProcessingWrapper, WithoutABypassParameterNothingIsEverBypassed)
{
    WrapperProbe probe; // no bypass parameter
    probe.prepareToPlay (48000.0, 512);
    probe.hook = WrapperProbe::Hook::constant;
    probe.constant = 0.25;

    BlockRunner<float> runner { probe };
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    probe.processBlockBypassed (buffer, midi); // passes the buffer unchanged
    EXPECT_TRUE (probe.events.empty());
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);

    for (int b = 0; b < 3; ++b)
        runner.run (512);
    EXPECT_EQ (probe.events, "PPP");
    for (const float v : runner.output[0])
        ASSERT_EQ (v, 0.25f);
}

TEST (ProcessingWrapper, HostBypassCallFollowsTheBypassParameter)
{
    // A host that calls processBlockBypassed still gets the crossfade of the parameter.
    WrapperProbe probe;
    auto* bypass = probe.makeBypassable();
    probe.prepareToPlay (48000.0, 512);
    probe.hook = WrapperProbe::Hook::constant;
    probe.constant = 0.25;

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto runBypassed = [&]
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, 512);
        probe.processBlockBypassed (buffer, midi);
    };

    runBypassed();
    EXPECT_EQ (buffer.getSample (0, 511), 0.25f); // parameter off: processed
    bypass->setValue (1.0f);
    runBypassed();
    EXPECT_NEAR (buffer.getSample (0, 1), 0.25f + 0.75f / 2400.0f, 1.0e-6f); // fading
}

//==============================================================================
// A host switch beside the parameter (LV2)

namespace
{
/** A probe whose host is given no bypass parameter, as the product does in LV2: the
    host's own switch arrives as calls of processBlockBypassed instead of processBlock. */
class SwitchProbe : public WrapperProbe
{
public:
    juce::AudioProcessorParameter* getBypassParameter() const override { return nullptr; }
    juce::AudioProcessorParameter* getOwnBypassParameter() const override { return bypassParameter; }
};
} // namespace

TEST (ProcessingWrapper, TheLaterOfTheHostsSwitchAndTheParameterDecides)
{
    SwitchProbe probe;
    auto* bypass = probe.makeBypassable();
    probe.blockSizeCap = 512;
    probe.prepareToPlay (48000.0, 512);

    struct Step
    {
        const char* what;
        bool switchedOff;     // the host's switch for this block
        int parameterWrite;   // -1: none; else the value written before the block
        int blockSize;
        bool bypassed;
    };
    const Step steps[] = {
        { "running", false, -1, 512, false },
        { "the switch turns off", true, -1, 512, true },
        { "the switch stays off", true, -1, 512, true },
        { "the parameter turns bypass off later", true, 0, 512, false },
        { "the switch staying off is no new turn", true, -1, 512, false },
        { "... nor in a block split into pieces", true, -1, 1300, false },
        { "the parameter bypasses", true, 1, 512, true },
        { "the switch turns on later", false, -1, 512, false },
        { "the switch turns off, in a split block", true, -1, 1300, true },
        { "the switch turns on, in a split block", false, -1, 1300, false },
        { "the parameter bypasses again", false, 1, 512, true },
    };

    juce::MidiBuffer midi;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        if (step.parameterWrite >= 0)
            bypass->setValue ((float) step.parameterWrite);

        juce::AudioBuffer<float> buffer (2, step.blockSize);
        buffer.clear();
        if (step.switchedOff)
            probe.processBlockBypassed (buffer, midi);
        else
            probe.processBlock (buffer, midi);

        EXPECT_EQ (probe.bypassed, step.bypassed);
        EXPECT_EQ (bypass->getValue(), step.bypassed ? 1.0f : 0.0f);
    }
}

TEST (ProcessingWrapper, ATurnOfTheHostsSwitchReachesTheHostFromTheTimerOnce)
{
    SwitchProbe probe;
    auto* bypass = probe.makeBypassable();
    probe.prepareToPlay (48000.0, 512);
    probe.hook = WrapperProbe::Hook::constant;
    probe.constant = 0.25;
    const auto undoUnits = probe.undoManager->getNumberOfUnitsTakenUpByStoredCommands();

    testutil::ParameterSpy spy (*bypass);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    size_t allocations = 0;
    const auto play = [&] (bool switchedOff, int blocks)
    {
        const testutil::ScopedAllocationCounter counter;
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, 512);
            if (switchedOff)
                probe.processBlockBypassed (buffer, midi);
            else
                probe.processBlock (buffer, midi);
        }
        allocations += counter.count();
    };

    // The blocks tell nobody: the host, the tree and the undo history hear of the turn
    // from the message thread's next tick, without an undo step.
    play (true, 20);
    EXPECT_EQ (spy.valueChanges, 0);
    EXPECT_FALSE ((bool) probe.params.getProperty (id::bypass));
    EXPECT_EQ (buffer.getSample (0, 511), 1.0f); // faded out: the dry input

    probe.timerCallback();
    EXPECT_EQ (spy.valueChanges, 1);
    EXPECT_EQ (spy.lastValue, 1.0f);
    EXPECT_TRUE ((bool) probe.params.getProperty (id::bypass));

    play (true, 20);
    probe.timerCallback();
    EXPECT_EQ (spy.valueChanges, 1) << "told again without a change";

    play (false, 20);
    probe.timerCallback();
    EXPECT_EQ (spy.valueChanges, 2);
    EXPECT_EQ (spy.lastValue, 0.0f);
    EXPECT_FALSE ((bool) probe.params.getProperty (id::bypass));
    EXPECT_EQ (buffer.getSample (0, 511), 0.25f); // processed again

    EXPECT_EQ (allocations, 0u) << (testutil::mallocIsCounted() ? "malloc and new counted" : "new counted");
    EXPECT_EQ (probe.undoManager->getNumberOfUnitsTakenUpByStoredCommands(), undoUnits);
}

TEST (ProcessingWrapper, AHostHoldingTheParameterSwitchesOnlyThroughIt)
{
    // processBlockBypassed is the switch only where the host does not hold the
    // parameter; where it does, the calls change nothing of it.
    WrapperProbe probe;
    auto* bypass = probe.makeBypassable();
    probe.prepareToPlay (48000.0, 512);
    testutil::ParameterSpy spy (*bypass);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 4; ++b)
        probe.processBlockBypassed (buffer, midi);
    probe.processBlock (buffer, midi);
    probe.processBlockBypassed (buffer, midi);
    probe.timerCallback();

    EXPECT_EQ (bypass->getValue(), 0.0f);
    EXPECT_FALSE (probe.bypassed);
    EXPECT_EQ (spy.valueChanges, 0);
}

//==============================================================================
// Offline hand-over

TEST (ProcessingWrapper, OfflineBlocksLeaveTheTreeToTheMessageThread)
{
    struct Case { bool offline; int editorsOpen; bool presetLoading; bool postedByBlock; };
    const Case cases[] = {
        { false, 0, false, false }, // real time: the timer does it
        { true, 0, false, false },  // offline without editor: the next tick does it
        { true, 1, false, true },   // offline with an editor: posted to the message thread
        { true, 1, true, false },   // never while a preset loads
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "offline " << c.offline << ", editors " << c.editorsOpen
                                         << ", loading " << c.presetLoading);
        WrapperProbe probe;
        auto* drive = probe.bind (id::drive, &tesk::pr::zeroToOne, "Drive", "Drive", 1, 0.0);
        probe.timerHandsOver = false; // only the wrapper may hand over here
        probe.params.setProperty (id::editorsopen, c.editorsOpen, nullptr);
        probe.prepareToPlay (48000.0, 512);
        probe.setNonRealtime (c.offline);
        probe.presetLoading = c.presetLoading;

        // The block runs on its own thread, as on a host's render thread: it must not
        // write the tree, whatever the mode.
        drive->setValue (0.75f);
        std::thread audio ([&] { BlockRunner<float> { probe }.run (512); });
        audio.join();
        EXPECT_EQ ((double) probe.params.getProperty (id::drive), 0.0);

        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ ((double) probe.params.getProperty (id::drive) == 0.75, c.postedByBlock);

        probe.presetLoading = false;
        probe.timerHandsOver = true;
        probe.timerCallback();
        EXPECT_EQ ((double) probe.params.getProperty (id::drive), 0.75);
    }
}

//==============================================================================
// Real-time safety

TEST (ProcessingWrapper, ProcessingAllocatesNothingAfterPrepareToPlay)
{
    WrapperProbe probe;
    auto* bypass = probe.makeBypassable();
    probe.blockSizeCap = 512;
    probe.maximumLatency = 2048;
    probe.setLatency (5);
    probe.prepareToPlay (48000.0, 1300);

    juce::AudioBuffer<float> large (2, 1300), block (2, 512), small (2, 100);
    juce::AudioBuffer<double> doubleBlock (2, 512);
    for (auto* b : { &large, &block, &small })
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (b->getWritePointer (c), 0.5f, b->getNumSamples());
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (doubleBlock.getWritePointer (c), 0.5, 512);

    juce::MidiBuffer midi, none;
    for (const int position : { 3, 600, 1200 })
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.5f), position);

    probe.hook = WrapperProbe::Hook::delayed;
    size_t allocations = 0;
    {
        const testutil::ScopedAllocationCounter counter;
        const auto run = [&] (int blocks)
        {
            for (int i = 0; i < blocks; ++i)
            {
                probe.processBlock (large, midi);
                probe.processBlock (block, none);
                probe.processBlock (doubleBlock, none);
                probe.processBlock (small, none);
            }
        };

        run (2);
        probe.latencyFromHook = 1000; // latency grows from the audio thread
        run (2);
        bypass->setValue (1.0f);      // fade out, then fully bypassed
        run (4);
        probe.latencyFromHook = -1;
        probe.setLatency (2048);      // grows again while bypassed
        run (2);
        bypass->setValue (0.0f);      // held, fade in
        run (4);
        probe.latencyFromHook = 5;
        run (2);
        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0u) << (testutil::mallocIsCounted() ? "malloc and new counted" : "new counted");
    EXPECT_GT (probe.prepareIfNeededCalls, 0);
    EXPECT_EQ (probe.lastLatency, 5);
}
