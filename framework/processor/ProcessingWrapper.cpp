// Processing wrapper: preparation and the protected path of every audio block.
//
// Every block runs with flush-to-zero and denormals-are-zero, is cut into pieces no
// longer than the prepared size, has its samples made finite and bounded on the way
// into and out of the product's process hook, and is crossfaded over 50 ms against
// a dry copy of the input, delayed by the reported latency, whenever the bypass
// parameter changes. prepareToPlay runs on the host's preparation thread; everything
// else here runs on the audio thread, takes no lock and allocates nothing once
// prepareToPlay has sized the buffers and reserved the delay lines.
//
// The crossfade follows the plug-in's own bypass parameter. Most plug-in formats give
// the host that parameter as its bypass. Where the host is given none (the product does
// so in LV2, whose JUCE client would otherwise overwrite the parameter from the host's
// "enabled" port before every block), the host's switch arrives as calls of
// processBlockBypassed instead of processBlock, and each turn of it is written into the
// parameter once, like a host change: the later of the two changes decides.

#include "framework/processor/HostParam.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/PluginProcessor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define ORVELLE_SANITISE_SSE2 1
#else
 #define ORVELLE_SANITISE_SSE2 0
#endif

namespace tesk
{
namespace
{
/** Largest magnitude a sample may have on its way into or out of the process hook. */
constexpr double sampleLimit = 1000.0;

/** Zero, subnormal, infinite and NaN samples have an exponent field of all zeros or
    all ones; they become +0. Everything else is clamped to +-sampleLimit. */
inline float sanitiseSample (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    const auto exponent = bits & 0x7f800000u;
    if (exponent == 0u || exponent == 0x7f800000u)
        return 0.0f;
    return std::clamp (x, -(float) sampleLimit, (float) sampleLimit);
}

inline double sanitiseSample (double x) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    const auto exponent = bits & 0x7ff0000000000000ull;
    if (exponent == 0u || exponent == 0x7ff0000000000000ull)
        return 0.0;
    return std::clamp (x, -sampleLimit, sampleLimit);
}

/** Sanitises a channel in place: four floats at a time, then the rest one by one. */
void sanitise (float* samples, int numSamples) noexcept
{
    int i = 0;
#if ORVELLE_SANITISE_SSE2
    const auto exponentMask = _mm_set1_epi32 (0x7f800000);
    const auto zero = _mm_setzero_si128();
    const auto lower = _mm_set1_ps (-(float) sampleLimit);
    const auto upper = _mm_set1_ps ((float) sampleLimit);
    for (; i + 4 <= numSamples; i += 4)
    {
        auto x = _mm_loadu_ps (samples + i);
        const auto exponent = _mm_and_si128 (_mm_castps_si128 (x), exponentMask);
        const auto bad = _mm_or_si128 (_mm_cmpeq_epi32 (exponent, zero), _mm_cmpeq_epi32 (exponent, exponentMask));
        x = _mm_andnot_ps (_mm_castsi128_ps (bad), x); // all bits cleared: +0
        _mm_storeu_ps (samples + i, _mm_min_ps (_mm_max_ps (x, lower), upper));
    }
#endif
    for (; i < numSamples; ++i)
        samples[i] = sanitiseSample (samples[i]);
}

/** Sanitises a channel in place: two doubles at a time, then the rest one by one. */
void sanitise (double* samples, int numSamples) noexcept
{
    int i = 0;
#if ORVELLE_SANITISE_SSE2
    // A 64-bit lane holds a normal number when its magnitude lies in
    // [smallest normal, largest finite]; NaN fails both comparisons. The comparisons
    // see subnormals as zero under denormals-are-zero, which changes nothing here.
    const auto signMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffll));
    const auto smallestNormal = _mm_set1_pd (std::numeric_limits<double>::min());
    const auto largestFinite = _mm_set1_pd (std::numeric_limits<double>::max());
    const auto lower = _mm_set1_pd (-sampleLimit);
    const auto upper = _mm_set1_pd (sampleLimit);
    for (; i + 2 <= numSamples; i += 2)
    {
        auto x = _mm_loadu_pd (samples + i);
        const auto magnitude = _mm_and_pd (x, signMask);
        const auto good = _mm_and_pd (_mm_cmpge_pd (magnitude, smallestNormal), _mm_cmple_pd (magnitude, largestFinite));
        x = _mm_and_pd (x, good);
        _mm_storeu_pd (samples + i, _mm_min_pd (_mm_max_pd (x, lower), upper));
    }
#endif
    for (; i < numSamples; ++i)
        samples[i] = sanitiseSample (samples[i]);
}

template <typename SampleType>
void sanitise (juce::AudioBuffer<SampleType>& buffer) noexcept
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        sanitise (buffer.getWritePointer (c), buffer.getNumSamples());
}

/** a + b for sample counts, stopping at the largest int instead of wrapping. */
inline int saturatingAdd (int a, int b) noexcept
{
    return a > INT_MAX - b ? INT_MAX : a + b;
}

/** Replaces the first channels of out by dry (same length). */
template <typename SampleType>
void copyDryToOutput (const juce::AudioBuffer<SampleType>& dry, juce::AudioBuffer<SampleType>& out)
{
    for (int c = 0; c < out.getNumChannels(); ++c)
        out.copyFrom (c, 0, dry, c, 0, out.getNumSamples());
}

/** Resets the flag to false when the scope ends, also when an exception passes. */
struct ScopedFlag
{
    explicit ScopedFlag (bool& f) noexcept : flag (f) { flag = true; }
    ~ScopedFlag() { flag = false; }
    bool& flag;
};
} // namespace

//==============================================================================
// The dry copy and its delay lines of each sample type.
template <>
juce::AudioBuffer<float>& PluginProcessor::dryBufferFor<float>() noexcept { return dryBuffer; }
template <>
juce::AudioBuffer<double>& PluginProcessor::dryBufferFor<double>() noexcept { return dryBufferDouble; }
template <>
DelayLine<float>* PluginProcessor::dryDelaysFor<float>() noexcept { return dryDelay; }
template <>
DelayLine<double>* PluginProcessor::dryDelaysFor<double>() noexcept { return dryDelayDouble; }

//==============================================================================
void PluginProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A host that announces no block size (0 or less) gets the cap: treating it as 1
    // would cut every later block into single samples.
    if (maximumExpectedSamplesPerBlock < 1)
        maximumExpectedSamplesPerBlock = std::max (1, blockSizeCap);

    if (blockSizeCap >= 1 && blockSizeCap < maximumExpectedSamplesPerBlock)
    {
        preparedBlockSize = blockSizeCap;
        prepareToPlay (sampleRate, blockSizeCap);
        return;
    }

    preparedBlockSize = maximumExpectedSamplesPerBlock;

    // Host blocks longer than the prepared size are split, and their MIDI events are
    // copied into subBlockMidi; reserve it here so the copy does not allocate.
    subBlockMidi.ensureSize ((size_t) std::max (blockSizeCap, 1));

    {
        // Hosts prepare on a thread of their choice while the message thread's timer and
        // editor use the same tree: write it under the message manager lock.
        const juce::MessageManagerLock lock;
        params.setProperty (id::samplerate, sampleRate, nullptr);
        params.setProperty (id::wrappertype, (int) wrapperType, nullptr);
        params.setProperty (id::numinch, getMainBusNumInputChannels(), nullptr);
        params.setProperty (id::numoutch, getMainBusNumOutputChannels(), nullptr);
    }

    prepareDryPath (sampleRate, maximumExpectedSamplesPerBlock);

    if (getOwnBypassParameter() != nullptr)
    {
        bypassed = readBypassState();

        // Rounded half away from zero: 2205 samples at 44.1 kHz, 2400 at 48 kHz.
        const double rate = sampleRate > 1.0 ? sampleRate : 1.0; // also catches NaN
        bypassRampLength = std::max (1.0, std::round (rate * (double) bypassRampSeconds));

        const double gain = bypassed ? 0.0 : 1.0;
        bypassGain.store (gain, std::memory_order_relaxed);
        bypassTarget = gain;
        bypassRemaining.store (0.0, std::memory_order_relaxed);
        wetSampleCount = 0;
    }

    prepare (maximumExpectedSamplesPerBlock, sampleRate);

    // The host asks for the latency once preparation returns; tell it now, from this
    // thread (never the audio thread) under the message manager lock, rather than at the
    // next timer tick.
    const juce::MessageManagerLock lock;
    announceLatencyToHost();
}

void PluginProcessor::prepareDryPath (double sampleRate, int maxBlockSize)
{
    for (auto& line : dryDelay)
        line.restart();
    for (auto& line : dryDelayDouble)
        line.restart();

    // Reserve the delay lines for the largest latency the product can report, so a
    // latency change on the audio thread never has to grow them.
    const int reserveLength = std::max ({ getMaximumLatencySamples (sampleRate), getProcessingLatency(), lastLatency, 0 });
    for (auto& line : dryDelay)
        line.reserve (reserveLength);
    for (auto& line : dryDelayDouble)
        line.reserve (reserveLength);

    // Two channels at least; more when the buses carry more, so the per-block copy
    // never reallocates.
    const int channels = std::max ({ 2, getTotalNumInputChannels(), getTotalNumOutputChannels() });
    dryBuffer.setSize (channels, maxBlockSize, true, false, true);
    dryBufferDouble.setSize (channels, maxBlockSize, true, false, true);
}

bool PluginProcessor::readBypassState() const
{
    if (const auto* parameter = getOwnBypassParameter())
        return ! (parameter->getValue() == 0.0f); // NaN counts as bypassed
    return false;
}

void PluginProcessor::followHostBypassSwitch()
{
    if (hostSwitchOff == hostSwitchWasOff)
        return;
    hostSwitchWasOff = hostSwitchOff;

    // Where the host holds the bypass parameter itself, its switch is that parameter.
    if (getBypassParameter() != nullptr)
        return;

    // A host change of the parameter: stored at once (lock-free, no allocation) and
    // handed to the tree by the next timer tick, which also tells the host, so this
    // thread notifies nobody. A later edit of the parameter overrides it, and the
    // switch's next turn overrides that.
    if (auto* own = getOwnBypassParameter())
    {
        own->setValue (hostSwitchOff ? 1.0f : 0.0f);
        hostSwitchToAnnounce.store (true, std::memory_order_release);
    }
}

void PluginProcessor::setDryDelayLength (int samples)
{
    for (auto& line : dryDelay)
        line.setLength (samples);
    for (auto& line : dryDelayDouble)
        line.setLength (samples);
}

//==============================================================================
void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    hostSwitchOff = false;
    processBlockImpl (buffer, midi);
}

void PluginProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    hostSwitchOff = false;
    processBlockImpl (buffer, midi);
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Without a bypass parameter of its own the plug-in never bypasses: the buffer passes.
    if (getOwnBypassParameter() == nullptr)
        return;
    hostSwitchOff = true;
    processBlockImpl (buffer, midi);
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    if (getOwnBypassParameter() == nullptr)
        return;
    hostSwitchOff = true;
    processBlockImpl (buffer, midi);
}

//==============================================================================
template <typename SampleType>
void PluginProcessor::processBlockImpl (juce::AudioBuffer<SampleType>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();
    if (numSamples <= 0)
        return;

    // Sets flush-to-zero and denormals-are-zero (0x8040 in the MXCSR) and puts the
    // previous control word back on every way out, exceptions included.
    const juce::ScopedNoDenormals noDenormals;

    if (numSamples > std::max (1, preparedBlockSize))
    {
        processSubBlocks (buffer, midi);
        return;
    }

    if (insideWrapper)
    {
        runCoreStep (buffer, midi);
        return;
    }

    const ScopedFlag outerStep (insideWrapper);

    // The dry copy is delayed by the latency the product reports, so that it lines
    // up with the processed signal. Read from the atomic that the product sets on this
    // thread; the host hears of changes from the message thread.
    const int latency = getProcessingLatency();
    if (latency != lastLatency)
    {
        lastLatency = latency;
        setDryDelayLength (latency);
    }

    followHostBypassSwitch();
    bypassed = readBypassState();

    auto& dry = dryBufferFor<SampleType>();
    auto* delays = dryDelaysFor<SampleType>();
    const int numChannels = buffer.getNumChannels();

    // Taken before sanitising: a bypassed plug-in passes the host's input unchanged.
    // The old content is not kept: every channel is overwritten below, and JUCE
    // reallocates a buffer that keeps its content whenever it grows again after a
    // shorter block (the last piece of a split block, say).
    dry.setSize (numChannels, numSamples, false, false, true);
    for (int c = 0; c < numChannels; ++c)
        dry.copyFrom (c, 0, buffer, c, 0, numSamples);

    // One input on two outputs: the plug-in client hands over a silent second
    // channel, but the processed signal carries the input on both, so the dry copy
    // must as well.
    if (numChannels >= 2 && getMainBusNumInputChannels() == 1)
        dry.copyFrom (1, 0, dry, 0, 0, numSamples);

    for (int c = 0; c < std::min (numChannels, 2); ++c)
        delays[c].process (dry.getWritePointer (c), numSamples);

    const double target = bypassed ? 0.0 : 1.0;
    if (bypassTarget != target)
    {
        // A reversal halfway starts again from the current gain, over the full length.
        bypassTarget = target;
        bypassStep = (target - bypassGain.load (std::memory_order_relaxed)) / bypassRampLength;
        bypassRemaining.store (bypassRampLength, std::memory_order_relaxed);
    }

    const int remaining = (int) bypassRemaining.load (std::memory_order_relaxed);

    if (remaining > 0)
    {
        runCoreStep (buffer, midi);
        const int producedBefore = wetSampleCount;
        wetSampleCount = saturatingAdd (wetSampleCount, numSamples);

        // The engine has not yet produced a full latency of valid output since it was
        // last idle: hold the crossfade and output the dry signal.
        if (producedBefore < lastLatency)
        {
            copyDryToOutput (dry, buffer);
            return;
        }

        crossfade (buffer, dry, remaining);
    }
    else if (bypassed)
    {
        wetSampleCount = 0;
        copyDryToOutput (dry, buffer);
    }
    else
    {
        runCoreStep (buffer, midi);
        wetSampleCount = saturatingAdd (wetSampleCount, numSamples);
    }
}

template <typename SampleType>
void PluginProcessor::processSubBlocks (juce::AudioBuffer<SampleType>& buffer, juce::MidiBuffer& midi)
{
    const int total = buffer.getNumSamples();
    const int limit = std::max (1, preparedBlockSize);
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (subBlockOffset = 0; subBlockOffset < total;)
    {
        const int n = std::min (limit, total - subBlockOffset);
        const int end = subBlockOffset + n;

        // Refers to the host's memory; JUCE keeps fewer than 32 channel pointers
        // without allocating.
        juce::AudioBuffer<SampleType> sub (channels, buffer.getNumChannels(), subBlockOffset, n);

        subBlockMidi.clear();
        for (auto it = midi.findNextSamplePosition (subBlockOffset); it != midi.cend(); ++it)
        {
            const auto event = *it;
            if (event.samplePosition >= end)
                break;
            subBlockMidi.addEvent (event.data, event.numBytes, event.samplePosition - subBlockOffset);
        }

        // The whole wrapper, for this piece, entered as the host entered it.
        if (hostSwitchOff)
            processBlockBypassed (sub, subBlockMidi);
        else
            processBlock (sub, subBlockMidi);
        subBlockOffset = end;
    }
}

template <typename SampleType>
void PluginProcessor::runCoreStep (juce::AudioBuffer<SampleType>& buffer, juce::MidiBuffer& midi)
{
    sanitise (buffer);

    // Offline rendering runs faster than the timer ticks: while an editor shows the tree,
    // host changes are posted to the message thread with every block. This thread never
    // writes the tree itself; without an editor the next tick hands them over.
    if (isNonRealtime() && ! presetLoading.load (std::memory_order_acquire)
        && editorsOpen.load (std::memory_order_acquire) > 0)
        pushHostParameterChangesToPluginData (true);

    // The hook gets a view of the same channels, so it cannot resize the host's buffer.
    juce::AudioBuffer<SampleType> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
    if constexpr (std::is_same_v<SampleType, float>)
        process (view, midi);
    else
        processDouble (view, midi);

    sanitise (buffer);
}

template <typename SampleType>
void PluginProcessor::crossfade (juce::AudioBuffer<SampleType>& buffer, juce::AudioBuffer<SampleType>& dry, int remaining)
{
    const int numSamples = buffer.getNumSamples();
    const int k = std::min (numSamples, remaining);

    const double g0 = bypassGain.load (std::memory_order_relaxed);
    const double left = std::max (0.0, bypassRemaining.load (std::memory_order_relaxed) - (double) k);
    const double g1 = bypassTarget - left * bypassStep; // exactly the target when left is 0
    bypassRemaining.store (left, std::memory_order_relaxed);
    bypassGain.store (g1, std::memory_order_relaxed);

    buffer.applyGainRamp (0, k, (SampleType) g0, (SampleType) g1);
    dry.applyGainRamp (0, k, (SampleType) (1.0 - g0), (SampleType) (1.0 - g1));

    if (k < numSamples)
    {
        if (bypassed)
            buffer.clear (k, numSamples - k);
        else
            dry.clear (k, numSamples - k);
    }

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.addFrom (c, 0, dry, c, 0, numSamples);

    if (numSamples >= remaining)
    {
        prepareIfNeeded();
        if (bypassed)
            wetSampleCount = 0;
    }
}

template void PluginProcessor::processBlockImpl<float> (juce::AudioBuffer<float>&, juce::MidiBuffer&);
template void PluginProcessor::processBlockImpl<double> (juce::AudioBuffer<double>&, juce::MidiBuffer&);
} // namespace tesk
