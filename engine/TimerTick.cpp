// The timer tick, which publishes the audio side's measurements for the editor, and
// the state hooks of saving and loading. Message thread (the state hooks also on the
// thread on which the host saves or restores the state).

#include "engine/OrvelleAudioProcessor.h"

#include "engine/OrvelleParameters.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/PluginState.h"

#include <cstring>

void OrvelleAudioProcessor::timerTick()
{
    tesk::PluginProcessor::timerTick();

    params.setProperty (tesk::id::timestamp, audioClock.load (std::memory_order_relaxed), nullptr);

    // Only for an open editor, and only while the processed signal is heard and not in
    // a bypass fade. The analysers' flags stay set for a later tick.
    // Compared as a number: an int conversion of a value that is not one is undefined.
    const double openEditors = (double) params.getProperty (tesk::id::editorsopen, 0);
    const double remaining = bypassRemaining.load (std::memory_order_relaxed);
    const double gain = bypassGain.load (std::memory_order_relaxed);
    if (! (openEditors >= 1.0) || remaining > 0.0 || gain == 0.0)
        return;

    int count = 0;
    double spectrumTime = 0.0;
    for (int a = 0; a < numAnalysers; ++a)
    {
        // Cleared before the read: data published in between is still read now, and
        // its flag may bring one more read on the next tick.
        if (! analysers[a].newData.exchange (false))
            continue;

        curveStaging.slot[count] = a;
        double t = 0.0;
        analysers[a].readSpectrum (curveStaging.curves[count], tesk::SpectrumCurveBlock::pointsPerCurve, &t,
                                   tesk::SpectrumCurveBlock::lowestFrequency, tesk::SpectrumCurveBlock::highestFrequency);
        spectrumTime = t;
        ++count;
    }

    if (count > 0)
    {
        auto curves = runtimeTree.tree.getChildWithName (orvelle::id::acurvesetdata);
        if (curves.isValid())
        {
            curves.setProperty (tesk::id::timestamp, spectrumTime, nullptr);
            curveStaging.count = count;
            juce::MemoryBlock record (&curveStaging, tesk::SpectrumCurveBlock::bytesFor (count));
            curves.setProperty (tesk::id::vd, juce::var (std::move (record)), nullptr);
        }
    }

    if (isAnyBandTracking() && runtimeTree.tree.isValid())
    {
        // The tracker's pitch is in cycles per sample. The rate first: a host may prepare
        // at another rate meanwhile, and a new rate comes with a cleared pitch.
        const float rate = pitchTracker.sampleRate.load (std::memory_order_acquire);
        const float hz = pitchTracker.f0.load (std::memory_order_relaxed) * rate;
        runtimeTree.tree.setProperty (orvelle::id::f0trackfreq, (double) hz, nullptr);
    }
}

//==============================================================================
void OrvelleAudioProcessor::removeRuntimeProperties (juce::ValueTree& state)
{
    tesk::PluginProcessor::removeRuntimeProperties (state);

    const auto runtime = state.getChildWithName (tesk::id::vd);
    if (runtime.isValid())
        state.removeChild (runtime, nullptr);
}

void OrvelleAudioProcessor::beforeStateLoad (juce::ValueTree& state)
{
    // A preset never changes the instance's GUI scale; a host state brings its own.
    if (presetLoading.load())
    {
        auto p = state.getChildWithName (tesk::id::params);
        if (p.isValid())
            p.removeProperty (tesk::id::guiscaleinst, nullptr);
    }
}

void OrvelleAudioProcessor::afterStateLoad() {}

bool OrvelleAudioProcessor::isStateSupported (const juce::ValueTree& state)
{
    // Only the state format version counts; states of a newer format are refused.
    static const int newestSupported = tesk::versionStringToInt ("1.1.2");
    return tesk::versionStringToInt (state.getProperty (tesk::id::version).toString()) <= newestSupported;
}
