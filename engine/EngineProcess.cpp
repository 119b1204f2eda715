// One processed block, on the audio thread.
//
// The buffer leaves as the dry signal, delayed by the reported latency and scaled by the
// level of harmonic 1, plus harmonics 2 to 5 of every active band, generated at four
// times the rate, spread across the stereo field and freed of DC. On the way the six
// analysers are fed (while an editor is open) and the audio clock advances. Nothing here
// allocates: prepare has sized every buffer for the largest block.

#include "engine/OrvelleAudioProcessor.h"

#include "engine/OrvelleParameters.h"

#include "dsp/VectorPath.h"

#include <algorithm>
#include <cstring>

namespace
{
/** A view of the first numChannels channels of a work buffer, over numSamples samples. */
tesk::ChannelView viewOf (tesk::MultiChannelBuffer& buffer, int numChannels, int numSamples) noexcept
{
    tesk::ChannelView view (buffer);
    view.numChannels = std::min (view.numChannels, numChannels);
    view.numSamples = numSamples;
    return view;
}

void copySamples (const float* source, float* destination, int n) noexcept
{
    if (source != destination)
        std::memcpy (destination, source, (std::size_t) n * sizeof (float));
}

// The loops below run in whole groups of eight samples and a remainder: a trip count that
// is a multiple of eight lets the compiler vectorise them without a scalar fallback. Each
// sample is computed by the same operations either way.

/** destination += source; the two do not overlap. */
void addSamples (const float* __restrict source, float* __restrict destination, int n) noexcept
{
    const int whole = n & ~7;
    for (int i = 0; i < whole; ++i)
        destination[i] += source[i];
    for (int i = whole; i < n; ++i)
        destination[i] += source[i];
}

/** m = the mono form of the view (the channel itself, or half the sum of two). m is none
    of the view's channels. */
void formMono (const tesk::ChannelView& view, float* __restrict m, int n) noexcept
{
    if (view.numChannels == 1)
    {
        copySamples (view.channels[0], m, n);
    }
    else if (view.numChannels == 2)
    {
        const float* __restrict l = view.channels[0];
        const float* __restrict r = view.channels[1];
        const int whole = n & ~7;
        for (int i = 0; i < whole; ++i)
            m[i] = 0.5f * (l[i] + r[i]);
        for (int i = whole; i < n; ++i)
            m[i] = 0.5f * (l[i] + r[i]);
    }
}

/** m += the mono form of the view. m is none of the view's channels. */
void addMono (const tesk::ChannelView& view, float* __restrict m, int n) noexcept
{
    if (view.numChannels == 1)
    {
        addSamples (view.channels[0], m, n);
    }
    else if (view.numChannels == 2)
    {
        const float* __restrict l = view.channels[0];
        const float* __restrict r = view.channels[1];
        const int whole = n & ~7;
        for (int i = 0; i < whole; ++i)
            m[i] += 0.5f * (l[i] + r[i]);
        for (int i = whole; i < n; ++i)
            m[i] += 0.5f * (l[i] + r[i]);
    }
}
} // namespace

void OrvelleAudioProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();

    // The wrapper never hands over more than the prepared size; a block before the first
    // prepare, or a longer one, passes unchanged rather than overrunning the buffers.
    if (n <= 0 || n > engineBlockSize || impulseSignal.size == 0)
        return;

    // Channels beyond the prepared count (a layout changed without a new prepare) are
    // left as they are.
    const int numChannels = std::min ({ buffer.getNumChannels(), engineNumChannels, (int) maxChannels });
    if (numChannels <= 0)
        return;

    // One input on two outputs: both channels carry the mono input from here on.
    if (getMainBusNumInputChannels() == 1 && getMainBusNumOutputChannels() == 2 && buffer.getNumChannels() >= 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    tesk::ChannelView io (buffer.getArrayOfWritePointers(), numChannels, n);

    const bool matched = isPhaseMatched();

    bandBuffer.setSize (n, numChannels);
    delayedInputBuffer.setSize (n, numChannels);
    trackedBandBuffer.setSize (n, numChannels);
    upsampledBuffer.setSize (4 * n, numBands * numChannels);
    for (auto& h : harmonicBuffers)
        h.setSize (4 * n, numChannels);

    updateDspParameters();
    updateLatency();

    // While a band tracks, the other bands read the input delayed by the tracker's
    // latency, so that every band stays aligned with the tracking one.
    const bool someBandTracks = isAnyBandTracking();
    if (someBandTracks)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            float* delayed = delayedInputBuffer.getChannel (c);
            copySamples (io.channels[c], delayed, n);
            trackDelayLines[c].process (delayed, n);
        }
    }

    for (auto& h : harmonicBuffers)
        for (int c = 0; c < numChannels; ++c)
            std::memset (h.getChannel (c), 0, (std::size_t) (4 * n) * sizeof (float));

    const auto band = viewOf (bandBuffer, numChannels, n);
    const auto delayedInput = viewOf (delayedInputBuffer, numChannels, n);

    // The pitch tracker and its gain ramp have one state: they run once per block, for the
    // first tracking band, and every later tracking band takes the same tracked signal.
    // (Running them once per tracking band would advance them twice per block, and the
    // output would depend on the host's block size.)
    int lastTrackingBand = -1;
    for (int b = 0; b < numBands; ++b)
        if (getBandMode (b) == orvelle::bandmode::track)
            lastTrackingBand = b;
    bool trackedThisBlock = false;

    // The bands are raised to four times the rate and their generators run all together
    // once every band is filtered, so that their all-pass chains run side by side. Each
    // generator adds into the accumulators of its channel, in band order, as if run right
    // after its band. The separate path raises and runs each band right after filtering.
    const bool generatorsTogether = tesk::vectorPath() != tesk::VectorPath::separate;
    float* accumulators[maxChannels][tesk::HarmonicGenerator::numHarmonics] {};
    for (int c = 0; c < numChannels; ++c)
        for (int k = 0; k < tesk::HarmonicGenerator::numHarmonics; ++k)
            accumulators[c][k] = harmonicBuffers[k].getChannel (c);
    tesk::HarmonicGenerator::Job jobs[numBands * maxChannels];
    tesk::Oversampler4x::Upsampling upsamplings[numBands * maxChannels];
    int numJobs = 0, numUpsamplings = 0;

    for (int b = 0; b < numBands; ++b)
    {
        // A band switched off ramps its input gain to 0 and then costs nothing.
        const auto& inputGain = generators[b][0].inputGainRamp;
        if (inputGain.current == 0.0f && ! inputGain.isRunning())
            continue;

        const bool tracks = getBandMode (b) == orvelle::bandmode::track;
        const auto& source = (someBandTracks && ! tracks) ? delayedInput : io;
        auto& filter = bandFilters[b];

        if (matched)
        {
            auto& response = bandImpulseResponses[b];
            const int state = filter.captureImpulseResponse (impulseSignal.data, impulseFadeWindow.data,
                                                             impulseFadeWindow.size, tracks, impulseScratch.data,
                                                             response.data, response.size, false, n);

            // A finished capture waits while a crossfade runs, and is offered again next block.
            if (state == 2 && ! convolvers[b][0].isFading())
            {
                convolvers[b][0].loadImpulseResponse ({ response.data, response.size });
                if (numChannels == 2)
                    convolvers[b][1].copyImpulseFrom (convolvers[b][0]);
                filter.captureState = 0;
            }

            for (int c = 0; c < numChannels; ++c)
                convolvers[b][c].process ({ source.channels[c], n }, band.channels[c], n);
        }
        else
        {
            for (int c = 0; c < numChannels; ++c)
                copySamples (source.channels[c], band.channels[c], n);
        }

        if (! tracks)
        {
            filter.cascade.process (band.channels, n, std::min (filter.numChannels, numChannels));
        }
        else if (! trackedThisBlock)
        {
            pitchTracker.process (band);
            trackGainRamp.apply (band);
            trackedThisBlock = true;
            if (b < lastTrackingBand)
                for (int c = 0; c < numChannels; ++c)
                    copySamples (band.channels[c], trackedBandBuffer.getChannel (c), n);
        }
        else
        {
            for (int c = 0; c < numChannels; ++c)
                copySamples (trackedBandBuffer.getChannel (c), band.channels[c], n);
        }

        for (int c = 0; c < numChannels; ++c)
        {
            float* const upsampled = upsampledBuffer.getChannel (b * numChannels + c);
            auto* oversampler = oversamplers[b + 1][c].get();
            if (generatorsTogether)
            {
                // The band waits at the end of its upsampled channel, which the upsampling
                // overwrites only behind its reading.
                float* const waiting = upsampled + 3 * n;
                copySamples (band.channels[c], waiting, n);
                if (oversampler != nullptr)
                    upsamplings[numUpsamplings++] = { oversampler, waiting, upsampled };
                jobs[numJobs++] = { &generators[b][c], upsampled, accumulators[c] };
            }
            else
            {
                if (oversampler != nullptr)
                    oversampler->upsample (band.channels[c], upsampled, n);
                generators[b][c].process (upsampled, 4 * n, accumulators[c], 4 * n);
            }
        }
    }

    tesk::Oversampler4x::upsampleTogether (upsamplings, numUpsamplings, n);
    tesk::HarmonicGenerator::processTogether (jobs, numJobs, 4 * n, 4 * n);

    // Harmonic k comes down through pair k - 1, in place; from here on the harmonic
    // buffers hold n samples at the base rate.
    tesk::Oversampler4x::Downsampling downsamplings[4 * maxChannels];
    int numDownsamplings = 0;
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < numChannels; ++c)
            if (auto* oversampler = oversamplers[k + 1][c].get())
                downsamplings[numDownsamplings++] = { oversampler, harmonicBuffers[k].getChannel (c), harmonicBuffers[k].getChannel (c) };
    tesk::Oversampler4x::downsampleTogether (downsamplings, numDownsamplings, n);

    tesk::ChannelView harmonics[4];
    for (int k = 0; k < 4; ++k)
        harmonics[k] = viewOf (harmonicBuffers[k], numChannels, n);

    for (int c = 0; c < numChannels; ++c)
        dryDelayLines[c].process (io.channels[c], n);

    // The analysers' curves are read only while an editor shows them, so only then are
    // they fed; an editor that opens finds them started afresh. Nothing of the audio
    // depends on them.
    const bool analyse = editorsOpen.load (std::memory_order_relaxed) > 0;
    if (analyse != analysersRunning)
    {
        analysersRunning = analyse;
        restartAnalysers();
    }

    const double clock = audioClock.load (std::memory_order_relaxed);
    if (analysersRunning)
    {
        // Analyser feeds: the dry signal before and after the harmonic-1 level, then that
        // plus harmonics 2 up to k + 1, before pairing, Spread and the DC blocker. The
        // analyses themselves are spread over the blocks by the scheduler.
        float* mono = bandBuffer.getChannel (0);

        formMono (io, mono, n);
        analysisScheduler.push (5, mono, n, clock);

        dryLevelRamp.apply (io);

        formMono (io, mono, n);
        analysisScheduler.push (0, mono, n, clock);

        for (int k = 0; k < 4; ++k)
        {
            addMono (harmonics[k], mono, n);
            analysisScheduler.push (k + 1, mono, n, clock);
        }

        analysisScheduler.runFor (n);
    }
    else
    {
        dryLevelRamp.apply (io);
    }
    samplesSincePrepare += n;

    // Pairs: 2 + 5 and 3 + 4, which Spread moves to opposite sides.
    for (int c = 0; c < numChannels; ++c)
    {
        addSamples (harmonics[3].channels[c], harmonics[0].channels[c], n);
        addSamples (harmonics[2].channels[c], harmonics[1].channels[c], n);
    }

    if (numChannels == 2)
    {
        spreadRamp25.apply (harmonics[0]);
        spreadRamp34.apply (harmonics[1]);
    }

    for (int c = 0; c < numChannels; ++c)
        addSamples (harmonics[1].channels[c], harmonics[0].channels[c], n);

    // The dry signal does not pass the DC blocker.
    dcBlocker.cascade.process (harmonics[0].channels, n, std::min (dcBlocker.numChannels, numChannels));

    for (int c = 0; c < numChannels; ++c)
        addSamples (harmonics[0].channels[c], io.channels[c], n);

    audioClock.store (clock + (double) n / engineSampleRate, std::memory_order_relaxed);
}
