#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/AlignedBuffer.h"
#include "dsp/AnalysisScheduler.h"
#include "dsp/BandFilter.h"
#include "dsp/FastConvFade.h"
#include "dsp/GainRamp.h"
#include "dsp/HarmonicGenerator.h"
#include "dsp/HilbertTransformer.h"
#include "dsp/Oversampler4x.h"
#include "dsp/PitchTracker.h"
#include "dsp/SpectrumAnalyzer.h"
#include "engine/SpectrumCurveBlock.h"
#include "framework/processor/DataTree.h"
#include "framework/processor/DelayLine.h"
#include "framework/processor/PluginProcessor.h"

/** The product's audio processor: the harmonics generator.

    Up to four bands are cut out of the input (band-pass filters, or the pitch tracker's
    low-pass for a band in track mode), raised to four times the sample rate, and turned
    into their 2nd to 5th harmonics; the dry signal, delayed by the reported latency,
    counts as the 1st harmonic. In the "match" phase mode each band first runs through a
    convolver with the time-reversed response of its filter and of the dry processing
    chain, which aligns the phases of the harmonics with the dry signal at the cost of
    40 ms of latency. Six spectrum analysers measure the result for the editor.

    Every DSP object is a member (the oversamplers and dry-path Hilbert transformers are
    aligned heap objects owned here); prepare sizes everything, so processing allocates
    nothing.

    Threads: construction, destruction, the timer tick and the state hooks on the
    message thread (state hooks also on the host's state thread); prepare on the host's
    preparation thread, and on the audio thread at the end of a bypass fade
    (prepareIfNeeded); process on the audio thread.
*/
class OrvelleAudioProcessor : public tesk::PluginProcessor
{
public:
    static constexpr int numBands = 4;
    static constexpr int numAnalysers = 6;
    static constexpr int maxChannels = 2;

    OrvelleAudioProcessor();
    ~OrvelleAudioProcessor() override;

    //==============================================================================
    // juce::AudioProcessor

    void releaseResources() override;
    double getTailLengthSeconds() const override;
    /** Host parameter 0, "bypass"; none in LV2 (see getOwnBypassParameter). */
    juce::AudioProcessorParameter* getBypassParameter() const override;
    /** Host parameter 0, "bypass", in every format, or none without host parameters. */
    juce::AudioProcessorParameter* getOwnBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // Framework hooks

    /** Stores size and rate, sizes and resets every DSP object, builds the impulse
        responses of the "match" phase mode when size or rate changed, and reports the
        latency. Preparation thread, or the audio thread through prepareIfNeeded. */
    void prepare (int maxBlockSize, double sampleRate) override;
    /** One block, in place: delayed dry signal times the harmonic-1 level plus the
        harmonics of the active bands. Audio thread. */
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    /** Resets the engine's state (resetEngineState) when a bypass fade has ended fully
        bypassed, so the engine restarts clean. Audio thread. */
    void prepareIfNeeded() override;
    void removeRuntimeProperties (juce::ValueTree& state) override;
    void beforeStateLoad (juce::ValueTree& state) override;
    void afterStateLoad() override;
    bool isStateSupported (const juce::ValueTree& state) override;
    /** Publishes the audio clock, and while an editor is open and the plug-in is not
        bypassed, the spectrum record and the tracked pitch. Message thread. */
    void timerTick() override;

    //==============================================================================
    // Engine operations

    /** Binds the 32 host parameters to "params" and writes the default state.
        Constructor only (message thread). */
    void createHostParameters();

    /** Maps the current host parameter values to filter designs, generator activity and
        ramp targets; acts only on values that changed. Audio thread (and prepare). */
    void updateDspParameters() noexcept;

    /** Sets the delay lines for the phase mode and tracking state and reports a changed
        latency (setProcessingLatency: lock-free; the host hears of it from the message
        thread). Audio thread (and prepare). */
    void updateLatency() noexcept;

    /** Starts the analysers afresh (clean rings, holds and published spectra, no data
        flagged, no analysis queued), each with its hop where it would be had it been fed
        every processed sample since the last prepare. Audio thread (and prepare). */
    void restartAnalysers() noexcept;

    /** Clears all signal history as a prepare with unchanged size and rate would: filter,
        oversampler and Hilbert memories, convolver histories (their responses stay), the
        tracker's rings, delay lines, and every ramp jumped to its current target; then
        updates the latency. Allocates nothing. End of prepare, and the audio thread at the
        end of a bypass fade. */
    void resetEngineState() noexcept;

    /** Current plain value of host parameter index (0 beyond the list), unsanitised. */
    float getPlainParameter (int index) const noexcept;
    /** Mode of band b (0..3) as the engine uses it: 0 off, 1 on, 2 track. */
    int getBandMode (int band) const noexcept;
    /** True when the phase mode is "match". */
    bool isPhaseMatched() const noexcept;
    /** True when some band is in track mode. */
    bool isAnyBandTracking() const noexcept;

    /** Match length in samples at a rate: 40 ms plus 1.5, truncated. */
    static int matchLengthForRate (double sampleRate) noexcept;
    /** Pitch tracker latency at a rate: 2048 up to 50 kHz, doubled with every doubling above. */
    static int trackerLatencyForRate (double sampleRate) noexcept;
    /** Analyser transform size at a rate: 8192 up to 50 kHz, doubled with every doubling above. */
    static int analyserSizeForRate (double sampleRate) noexcept;
    /** Gain of harmonics 2 to 5 at a Strength in percent: (strength / 100) to the power
        1.660964, so 0 % is silence, 100 % unity and 200 % +10 dB. */
    static float strengthGain (float strengthPercent) noexcept;

    //==============================================================================
    // Members, in order of construction.

    int engineBlockSize = 512;
    /** Not 44100: the first prepare at any real rate must count as a change. */
    double engineSampleRate = 44101.0;
    /** Seconds of audio processed. Atomic: advanced by the audio thread, published by the
        message thread's timer tick. */
    std::atomic<double> audioClock { 0.0 };
    tesk::DataTree paramsTree { nullptr };
    tesk::DataTree runtimeTree { nullptr };

    tesk::MultiChannelBuffer delayedInputBuffer;  ///< input delayed by the tracker latency, n x C
    tesk::MultiChannelBuffer upsampledBuffer;     ///< every band at four times the rate, 4n x (4 C): band b, channel c at b C + c
    tesk::MultiChannelBuffer bandBuffer;          ///< current band, then the mono analyser feed, n x C
    tesk::MultiChannelBuffer trackedBandBuffer;   ///< the tracker's output of a block, for further tracking bands, n x C
    tesk::MultiChannelBuffer harmonicBuffers[4];  ///< harmonics 2..5, 4n x C (n after downsampling)
    tesk::AlignedBuffer impulseSignal { 128 };    ///< impulse response of the dry chain, L samples
    tesk::AlignedBuffer impulseFadeWindow { 128 }; ///< fade of the captured responses' ends
    tesk::AlignedBuffer bandImpulseResponses[numBands]; ///< time-reversed band responses, L samples each
    tesk::AlignedBuffer impulseScratch { 128 };   ///< work area of the impulse builds

    /** [pair][channel]: pair 0 builds the dry-chain impulse; pair b + 1 upsamples band b
        and downsamples harmonic b + 2. */
    tesk::Oversampler4x::Owner oversamplers[5][maxChannels];

    tesk::GainRamp dryLevelRamp;   ///< level of harmonic 1 on the delayed dry signal
    tesk::PanRamp spreadRamp25;    ///< Spread of harmonics 2 and 5
    tesk::PanRamp spreadRamp34;    ///< Spread of harmonics 3 and 4 (the opposite side)
    tesk::DelayLine<float> dryDelayLines[maxChannels]; ///< dry signal delayed by the reported latency
    tesk::PitchTracker pitchTracker;
    tesk::GainRamp trackGainRamp;  ///< output gain of a tracking band
    tesk::BandFilter bandFilters[numBands];
    tesk::DelayLine<float> trackDelayLines[maxChannels]; ///< input delayed by the tracker latency
    tesk::HilbertTransformer::Owner dryPathHilberts[maxChannels];
    tesk::HarmonicGenerator generators[numBands][maxChannels];
    /** The smoothing tables of the six analysers, which share one geometry. */
    tesk::SmoothingScan analyserSmoothing;
    /** 0: dry after the harmonic-1 level; 1..4: that plus harmonics 2 up to k + 1;
        5: dry before the harmonic-1 level. */
    tesk::SpectrumAnalyzer analysers[numAnalysers];
    /** Runs the analysers' analyses a step at a time, spread evenly over the blocks. */
    tesk::AnalysisScheduler analysisScheduler;
    tesk::SpectrumCurveBlock curveStaging; ///< message thread only
    tesk::BandFilter dcBlocker;            ///< 5 Hz high-pass on the sum of the harmonics
    tesk::FastConvFade convolvers[numBands][maxChannels];

    /** Channel count of the last prepare (1 or 2). */
    int engineNumChannels = maxChannels;
    /** Whether each band was in track mode at the last parameter update, so that a
        switch between "on" and "track" renews the band's phase-matching response. */
    bool bandTracking[numBands] {};

    /** Whether the analysers are fed: only while an editor is open (editorsOpen), as
        their curves are read for nothing else. Audio thread (and prepare). */
    bool analysersRunning = false;
    /** Samples processed since the last prepare, which place the analysers' hops. */
    std::int64_t samplesSincePrepare = 0;

    /** Upper bound of the latency at a rate ("match" plus a tracking band), for the
        wrapper's dry delay lines. */
    int getMaximumLatencySamples (double sampleRate) const override;

private:
    void buildDryPathImpulse (int maxBlockSize, double sampleRate);
    void prepareFilterForRate (tesk::BandFilter& filter, float sampleRate, int numChannels) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelleAudioProcessor)
};
