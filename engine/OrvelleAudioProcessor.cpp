// The product processor: construction, the juce::AudioProcessor overrides and the
// plug-in entry point. The engine's hooks live in EnginePrepare.cpp,
// ParameterUpdate.cpp, EngineProcess.cpp and TimerTick.cpp.

#include "engine/OrvelleAudioProcessor.h"

#include "editor/OrvelleGUI.h"
#include "engine/OrvelleParameters.h"
#include "framework/editor/ScalablePluginEditor.h"
#include "framework/processor/HostParam.h"
#include "framework/processor/Identifiers.h"

#include <algorithm>
#include <cmath>

OrvelleAudioProcessor::OrvelleAudioProcessor()
    : tesk::PluginProcessor (orvelle::param::count)
{
    for (auto& pair : oversamplers)
        for (auto& oversampler : pair)
            oversampler.reset (tesk::Oversampler4x::create());

    for (auto& hilbert : dryPathHilberts)
        hilbert.reset (tesk::HilbertTransformer::create());

    // The analysers share their smoothing tables, and their analyses are spread over the
    // blocks one after the other (which the shared tables need).
    tesk::SpectrumAnalyzer* analyserList[numAnalysers];
    for (int a = 0; a < numAnalysers; ++a)
    {
        analysers[a].shareSmoothing (&analyserSmoothing);
        analyserList[a] = &analysers[a];
    }
    analysisScheduler.setAnalysers (analyserList, numAnalysers);

    // First-order high-pass; prepare sets it to 5 Hz.
    dcBlocker.type = tesk::BandFilter::HighPass;

    saveStateAsXml = true;
    undoManager->setMaxNumberOfStoredUnits (100000000, 1000);

    // Written for the user, whatever the settings file held: the display runs at 30
    // frames per second and preset stepping crosses folders.
    globalParams.setProperty (tesk::id::guirate, 30.0, nullptr);
    globalParams.setProperty (tesk::id::cycleallpresets, true, nullptr);

    createHostParameters();

    // The wrapper prepares the engine for at most 512 samples and splits longer blocks.
    blockSizeCap = 512;

    initialiseState();
}

OrvelleAudioProcessor::~OrvelleAudioProcessor()
{
    // The tick reads the analysers and the tracker, which go before the base class does.
    stopMessageThreadWork();
}

//==============================================================================
void OrvelleAudioProcessor::releaseResources() {}

double OrvelleAudioProcessor::getTailLengthSeconds() const
{
    return 0.2;
}

juce::AudioProcessorParameter* OrvelleAudioProcessor::getBypassParameter() const
{
    // JUCE's LV2 client writes the bypass parameter it is given from the host's
    // "enabled" port before every block, notifying the host each time from the audio
    // thread: the power button could never bypass. LV2 gets none, and the processing
    // wrapper follows that port itself (processBlockBypassed).
    if (wrapperType == wrapperType_LV2)
        return nullptr;
    return getOwnBypassParameter();
}

juce::AudioProcessorParameter* OrvelleAudioProcessor::getOwnBypassParameter() const
{
    return hostParams.empty() ? nullptr : hostParams.front();
}

juce::AudioProcessorEditor* OrvelleAudioProcessor::createEditor()
{
    // The product editor, scaled as a whole by this instance's "guiscaleinst".
    auto* editor = new tesk::ScalablePluginEditor (this, std::make_unique<OrvelleGUI> (this), true);
    updateHostDisplay();
    return editor;
}

bool OrvelleAudioProcessor::hasEditor() const
{
    return true;
}

bool OrvelleAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const int in = layouts.getMainInputChannels();
    const int out = layouts.getMainOutputChannels();
    return (in == 1 && (out == 1 || out == 2)) || (in == 2 && out == 2);
}

//==============================================================================
float OrvelleAudioProcessor::getPlainParameter (int index) const noexcept
{
    if (index < 0 || (std::size_t) index >= hostParams.size())
        return 0.0f;
    return hostParams[(std::size_t) index]->getPlainValue();
}

int OrvelleAudioProcessor::getBandMode (int band) const noexcept
{
    // Tree values arrive unclamped (track mode, 2, lies outside the host's on/off range
    // on purpose); anything that is not a number or lies outside 0..2 is brought back
    // before it is truncated.
    const float v = getPlainParameter (orvelle::param::bandMode (band));
    if (! (v >= 0.0f))
        return orvelle::bandmode::off;
    return v >= 2.0f ? orvelle::bandmode::track : (int) v;
}

bool OrvelleAudioProcessor::isPhaseMatched() const noexcept
{
    const float v = getPlainParameter (orvelle::param::phaseMode);
    return v >= 1.0f; // NaN and everything below 1 is "minimal"; above 1 is "match"
}

bool OrvelleAudioProcessor::isAnyBandTracking() const noexcept
{
    for (int b = 0; b < numBands; ++b)
        if (getBandMode (b) == orvelle::bandmode::track)
            return true;
    return false;
}

int OrvelleAudioProcessor::matchLengthForRate (double sampleRate) noexcept
{
    // 40 ms in double precision with 0.001 as its single-precision value: 1765 at
    // 44.1 kHz, 1921 at 48 kHz.
    return (int) (sampleRate * 40.0 * (double) 0.001f + 1.5);
}

int OrvelleAudioProcessor::trackerLatencyForRate (double sampleRate) noexcept
{
    int n = 2048;
    for (double limit = 50000.0; sampleRate > limit && n < 65536; limit *= 2.0)
        n *= 2;
    return n;
}

int OrvelleAudioProcessor::analyserSizeForRate (double sampleRate) noexcept
{
    int n = 8192;
    for (double r = sampleRate; r > 50000.0 && n < tesk::SpectrumAnalyzer::maxFFTSize; r *= 0.5)
        n *= 2;
    return n;
}

int OrvelleAudioProcessor::getMaximumLatencySamples (double sampleRate) const
{
    const double sr = std::isfinite (sampleRate) ? std::clamp (sampleRate, 1.0, 1.0e6) : 1.0;
    const int tracker = std::max (trackerLatencyForRate (sr), pitchTracker.getLatencySamples());
    return matchLengthForRate (sr) + tracker + 5;
}

//==============================================================================
/** Called by JUCE's plug-in client for every new instance; the client owns the result. */
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Hosts may create instances off the message thread while JUCE's own message thread
    // (Linux plug-in formats) already runs the timers and settings messages of other
    // instances: build the whole instance under the message manager lock.
    const juce::MessageManagerLock lock;
    return new OrvelleAudioProcessor();
}
