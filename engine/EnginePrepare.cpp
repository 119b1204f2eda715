// Engine preparation and latency.
//
// prepare runs on the host's preparation thread. Everything it sizes keeps its capacity,
// so a prepare with unchanged block size, rate and channel count allocates nothing; the
// delay lines are reserved for the largest latency the engine can report, so that
// switching the phase mode or a band to tracking never allocates on the audio thread.
//
// prepare ends with resetEngineState, which clears every piece of signal history. The
// end of a bypass fade (prepareIfNeeded, on the audio thread) runs that reset alone: size
// and rate are unchanged there, so the designs, windows, transforms and the impulse
// responses the convolvers hold stay valid, and the block that ends the fade costs
// little more than an ordinary one.

#include "engine/OrvelleAudioProcessor.h"

#include "engine/OrvelleParameters.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The rate the engine works at: at least 1 Hz, and at most 1 MHz so that every length
    derived from it stays a sane int. A rate that is not a number counts as 1 Hz. */
double engineRateFor (double sampleRate) noexcept
{
    if (! (sampleRate >= 1.0))
        return 1.0;
    return std::min (sampleRate, 1.0e6);
}

/** The fade of the captured responses' ends: falls smoothly from nearly 1 to nearly 0
    (P(1) = 1, P'(1) = 0, P(0) = 0), in single precision. */
void fillFadeWindow (float* w, int length) noexcept
{
    const float r = 1.0f / (float) (length + 1);
    for (int i = 0; i < length; ++i)
    {
        const float u = 1.0f - (float) (i + 1) * r;
        const float u2 = u * u;
        w[i] = u * (4.02f - 6.45f * u + u2 * (5.6f - 3.3f * u) + u2 * u2 * (1.5f - 0.37f * u));
    }
}
} // namespace

void OrvelleAudioProcessor::prepareFilterForRate (tesk::BandFilter& filter, float sampleRate, int numChannels) noexcept
{
    filter.numChannels = numChannels;
    if (filter.sampleRate != sampleRate)
    {
        filter.sampleRate = sampleRate;
        filter.inverseSampleRate = 1.0f / sampleRate;
        filter.design();
    }
    // 50 ms coefficient ramps, rounded in single precision.
    filter.cascade.setRampLength ((int) (sampleRate * 0.05f + 0.5f));
    filter.cascade.resetState (numChannels);
}

void OrvelleAudioProcessor::prepare (int maxBlockSize, double sampleRate)
{
    // The impulse builds below run long IIR tails outside the wrapper's protection.
    const juce::ScopedNoDenormals noDenormals;

    // What this does beyond resetEngineState (called at the end): sizes, ramp lengths,
    // designs for the rate, analysers, the dry-chain impulse when size or rate changed,
    // and a fresh capture of every band's response.

    const int blockLength = std::max (maxBlockSize, 1);
    const double sr = engineRateFor (sampleRate);
    const bool changed = blockLength != engineBlockSize || sr != engineSampleRate;
    engineBlockSize = blockLength;
    engineSampleRate = sr;

    const int numChannels = std::clamp (getTotalNumOutputChannels(), 1, maxChannels);
    engineNumChannels = numChannels;

    // Every ramp target holds the current settings before the ramps are reset below.
    updateDspParameters();

    for (auto& pair : oversamplers)
        for (auto& oversampler : pair)
            if (oversampler != nullptr)
                oversampler->reset();

    // The generators run at four times the rate.
    for (auto& band : generators)
        for (auto& generator : band)
            generator.prepare (4 * blockLength, 4.0 * sr);

    const float spreadLength = (float) std::max ((int) (0.05 * sr), 1); // truncated
    for (auto* ramp : { &spreadRamp25, &spreadRamp34 })
    {
        ramp->length = spreadLength;
        ramp->reset();
    }

    // The largest latency: "match" plus a tracking band. Reserved so that updateLatency
    // never grows a delay line on the audio thread.
    const int trackerLatency = trackerLatencyForRate (sr);
    const int maxLatency = matchLengthForRate (sr) + trackerLatency + 5;
    for (auto& line : dryDelayLines)
    {
        line.reserve (std::max (maxLatency, (int) (0.1 * sr)));
        line.setLength ((int) (0.1 * sr));
        line.restart();
    }

    upsampledBuffer.setSize (4 * blockLength, numBands * numChannels);
    for (auto& buffer : harmonicBuffers)
        buffer.setSize (4 * blockLength, numChannels);
    delayedInputBuffer.setSize (blockLength, numChannels);
    bandBuffer.setSize (blockLength, numChannels);
    trackedBandBuffer.setSize (blockLength, numChannels);

    pitchTracker.prepare (blockLength, numChannels, (float) sr);
    if (pitchTracker.cutoffOctaves != 0.5f)
    {
        pitchTracker.cutoffOctaves = 0.5f;
        pitchTracker.cutoffRatio = 1.4142135f;
    }
    pitchTracker.clarityThreshold = 0.85f;

    for (auto& line : trackDelayLines)
        line.reserve (std::max (trackerLatency, pitchTracker.getLatencySamples()));

    for (auto& filter : bandFilters)
        prepareFilterForRate (filter, (float) sr, numChannels);

    const int analyserSize = analyserSizeForRate (sr);
    for (auto& analyser : analysers)
    {
        analyser.setFFTSize (analyserSize);
        analyser.setRates (sr, 30.0);
        analyser.decayDbPerSecond = 60.0f;
        analyser.smoothingWidth = 0.166666f; // octave
        analyser.reset();
    }

    // The analysers run while an editor is open; the first block decides.
    analysisScheduler.prepare();
    samplesSincePrepare = 0;
    analysersRunning = false;
    restartAnalysers();

    const float gainRampLength = (float) std::max ((int) (0.05 * sr + 0.5), 1); // rounded
    for (auto* ramp : { &dryLevelRamp, &trackGainRamp })
    {
        ramp->length = gainRampLength;
        ramp->reset();
    }

    if (dcBlocker.frequency != 5.0f || dcBlocker.bandwidth != 1.0f || dcBlocker.gainDb != 0.0f)
    {
        dcBlocker.frequency = 5.0f;
        dcBlocker.bandwidth = 1.0f;
        dcBlocker.gainDb = 0.0f;
        dcBlocker.design();
    }
    if (! dcBlocker.enabled)
    {
        dcBlocker.cascade.resetState (dcBlocker.numChannels);
        dcBlocker.enabled = true;
    }
    prepareFilterForRate (dcBlocker, (float) sr, numChannels);

    if (changed)
        buildDryPathImpulse (blockLength, sr);

    // Every band starts from a fresh capture of its response, loaded without a crossfade.
    const int matchLength = impulseSignal.size;
    for (int b = 0; b < numBands; ++b)
    {
        auto& filter = bandFilters[b];
        auto& response = bandImpulseResponses[b];
        const bool tracking = getBandMode (b) == orvelle::bandmode::track;
        bandTracking[b] = tracking;

        filter.captureImpulseResponse (impulseSignal.data, impulseFadeWindow.data, impulseFadeWindow.size, tracking,
                                       impulseScratch.data, response.data, response.size, true, matchLength);
        convolvers[b][0].loadImpulseResponse ({ response.data, response.size });
        filter.captureState = 0; // taken: the blocks need not load it again

        convolvers[b][0].reset (sr);
        if (numChannels == 2)
        {
            convolvers[b][1].reset (sr);
            convolvers[b][1].copyImpulseFrom (convolvers[b][0]);
        }
    }

    resetEngineState();
}

void OrvelleAudioProcessor::resetEngineState() noexcept
{
    // Every ramp target holds the current settings before the ramps jump to them.
    updateDspParameters();

    const double sr = engineSampleRate;
    const int numChannels = engineNumChannels;

    for (auto& pair : oversamplers)
        for (auto& oversampler : pair)
            if (oversampler != nullptr)
                oversampler->reset();

    // The generators' state and ramps, as their prepare leaves them. Their peak envelopes
    // are not cleared again: nothing runs them, so they are still as prepare cleared them.
    for (auto& band : generators)
    {
        for (auto& generator : band)
        {
            if (generator.hilbert != nullptr)
                generator.hilbert->reset();
            generator.envelopeDelay.restart();
            generator.dynamicsRamp.reset();
            generator.inputGainRamp.reset();
            for (int h = 0; h < tesk::HarmonicGenerator::numHarmonics; ++h)
            {
                generator.harmonicGainRamps[h].reset();
                generator.harmonicLevelRamps[h].reset();
            }
        }
    }

    for (auto* ramp : { &spreadRamp25, &spreadRamp34 })
        ramp->reset();
    for (auto* ramp : { &dryLevelRamp, &trackGainRamp })
        ramp->reset();

    // The dry delay starts from its prepared length; updateLatency below sets the latency,
    // which restarts it once more.
    for (auto& line : dryDelayLines)
    {
        line.setLength ((int) (0.1 * sr));
        line.restart();
    }
    for (auto& line : trackDelayLines)
        line.restart();

    pitchTracker.reset();

    for (auto& filter : bandFilters)
        filter.cascade.resetState (numChannels);
    dcBlocker.cascade.resetState (numChannels);

    // The convolvers keep their responses; a running crossfade ends at once on the
    // response loaded last. A capture still under way carries on in the next blocks.
    for (auto& band : convolvers)
        for (int c = 0; c < numChannels; ++c)
            band[c].reset (sr);

    updateLatency();
}

void OrvelleAudioProcessor::restartAnalysers() noexcept
{
    // The six analysers share one hop. Started together, their analyses would all come
    // due at once; a sixth of the hop apart, the queue of the scheduler holds about one at
    // a time. Every analyser still updates 30 times a second. The hops keep their places
    // relative to the processed samples, so an analyser started now analyses the frames
    // it would have analysed had it run all along.
    for (int a = 0; a < numAnalysers; ++a)
    {
        auto& analyser = analysers[a];
        analyser.reset();
        const int hop = std::max (analyser.hop, 1);
        analyser.hopPosition = (int) (((std::int64_t) a * hop / numAnalysers + samplesSincePrepare) % hop);
        analyser.newData.store (false);
    }
    analysisScheduler.clear();
}

void OrvelleAudioProcessor::buildDryPathImpulse (int maxBlockSize, double sr)
{
    const int length = matchLengthForRate (sr);
    const int fadeLength = (16 * length) / 25;
    const int scratchLength = std::max (4 * length, 2 * maxBlockSize);

    impulseSignal.resize (length);
    impulseSignal.clear();
    impulseScratch.resize (scratchLength);
    impulseScratch.clear();

    // Both channels' convolvers are prepared whatever the channel count, so that a later
    // stereo prepare at the same size and rate finds the second one ready.
    for (int b = 0; b < numBands; ++b)
    {
        bandImpulseResponses[b].resize (length);
        bandImpulseResponses[b].clear();
        for (auto& convolver : convolvers[b])
        {
            convolver.prepare (maxBlockSize, { impulseSignal.data, length }, 0);
            if (convolver.getFadeTime() != 20.0f)
                convolver.setFadeTime (20.0f);
        }
    }

    // The dry chain: four-times oversampling, the in-phase all-pass branch of the Hilbert
    // transformer, and the DC blocker.
    auto* oversampler = oversamplers[0][0].get();
    auto* hilbert = dryPathHilberts[0].get();
    if (impulseSignal.data == nullptr || impulseScratch.data == nullptr || oversampler == nullptr || hilbert == nullptr)
        return;

    impulseSignal[0] = 1.0f;
    oversampler->upsample (impulseSignal.data, impulseScratch.data, length);

    for (auto& h : dryPathHilberts)
    {
        h->setBand ((float) (20.0 / (4.0 * sr)), 0.125f);
        h->reset();
    }
    hilbert->processSingleBranch (impulseScratch.data, scratchLength, impulseScratch.data);
    oversampler->downsample (impulseScratch.data, impulseSignal.data, length);

    float* channel[1] = { impulseSignal.data };
    dcBlocker.cascade.process (channel, length, 1);

    impulseFadeWindow.resize (fadeLength);
    if (impulseFadeWindow.data != nullptr)
        fillFadeWindow (impulseFadeWindow.data, fadeLength);

    oversampler->reset();
    hilbert->reset();
    prepareFilterForRate (dcBlocker, (float) sr, engineNumChannels);
}

void OrvelleAudioProcessor::updateLatency() noexcept
{
    int trackLatency = 0;
    if (isAnyBandTracking())
    {
        trackLatency = pitchTracker.getLatencySamples();
        for (auto& line : trackDelayLines)
            line.setLength (trackLatency);
    }

    const int phaseLatency = isPhaseMatched() ? std::max (convolvers[0][0].getLatency() - 1, 0) : 5;
    const int latency = trackLatency + phaseLatency;

    for (auto& line : dryDelayLines)
        line.setLength (latency);

    // Lock-free: the wrapper's dry path follows at once, and the host is told from the
    // message thread, only when the value changed.
    if (latency != getProcessingLatency())
        setProcessingLatency (latency);
}

void OrvelleAudioProcessor::prepareIfNeeded()
{
    // Only a fade that has ended fully bypassed: the engine then restarts clean when the
    // bypass is released. Size and rate are those of the last prepare, so clearing the
    // state is all a new prepare would change; the channel count is checked as well, in
    // case the layout moved without a prepare.
    if (bypassRemaining.load (std::memory_order_relaxed) <= 0.0 && bypassGain.load (std::memory_order_relaxed) == 0.0)
    {
        const int numChannels = std::clamp (getTotalNumOutputChannels(), 1, (int) maxChannels);
        if (numChannels == engineNumChannels && impulseSignal.size > 0)
            resetEngineState();
        else
            prepare (engineBlockSize, engineSampleRate);
    }
}
