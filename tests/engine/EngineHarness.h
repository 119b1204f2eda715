#pragma once

// Drives a real OrvelleAudioProcessor offline, as a host would: bus layout, parameters
// written into the state tree (as the editor does) or through the host parameters,
// prepareToPlay, and processBlock through the framework's wrapper.

#include "engine/OrvelleAudioProcessor.h"
#include "engine/OrvelleParameters.h"
#include "framework/processor/HostParam.h"
#include "framework/processor/Identifiers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace enginetest
{
struct Harness
{
    std::unique_ptr<OrvelleAudioProcessor> processor = std::make_unique<OrvelleAudioProcessor>();
    double sampleRate = 48000.0;
    int blockSize = 512;

    OrvelleAudioProcessor& p() { return *processor; }

    /** Sets the main bus layout (1 -> 1, 1 -> 2 or 2 -> 2). */
    bool setLayout (int inputs, int outputs)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputs));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputs));
        return processor->setBusesLayout (layout);
    }

    /** Writes a "params" property as the editor does (the host parameter follows). */
    void set (const juce::Identifier& property, const juce::var& value)
    {
        processor->params.setProperty (property, value, nullptr);
    }

    /** Switches every band off. */
    void allBandsOff()
    {
        for (int b = 1; b <= 4; ++b)
            set (orvelle::id::modeOf (b), orvelle::bandmode::off);
    }

    /** Band b (1..4): mode, centre, bandwidth, gain. */
    void band (int b, int mode, double hz, double octaves, double gainDb = 0.0)
    {
        set (orvelle::id::modeOf (b), mode);
        set (orvelle::id::freqOf (b), hz);
        set (orvelle::id::bandwidthOf (b), octaves);
        set (orvelle::id::gainOf (b), gainDb);
    }

    void prepare (double rate, int block)
    {
        sampleRate = rate;
        blockSize = block;
        processor->setRateAndBufferSizeDetails (rate, block);
        processor->prepareToPlay (rate, block);
    }

    int numChannels() const { return std::max (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels()); }

    /** Runs the input channels through in blocks of blockSize and returns the output
        channels. A mono input is fed to channel 0 only, as plug-in clients do. */
    std::vector<std::vector<float>> run (const std::vector<std::vector<float>>& input)
    {
        const int channels = numChannels();
        const int total = (int) input[0].size();
        std::vector<std::vector<float>> output ((std::size_t) channels, std::vector<float> ((std::size_t) total));
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;

        for (int start = 0; start < total; start += blockSize)
        {
            const int n = std::min (blockSize, total - start);
            buffer.setSize (channels, n, false, false, true);
            buffer.clear();
            for (int c = 0; c < std::min (channels, (int) input.size()); ++c)
                buffer.copyFrom (c, 0, input[(std::size_t) c].data() + start, n);
            processor->processBlock (buffer, midi);
            for (int c = 0; c < channels; ++c)
                std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + n, output[(std::size_t) c].begin() + start);
        }
        return output;
    }

    /** Mono convenience: the same signal on every input channel, output channel 0. */
    std::vector<float> runMono (const std::vector<float>& input)
    {
        const int inputs = processor->getTotalNumInputChannels();
        std::vector<std::vector<float>> in ((std::size_t) inputs, input);
        return run (in)[0];
    }

    /** Silence of n samples through the processor (lets ramps and fades settle). */
    void idle (int numSamples)
    {
        std::vector<std::vector<float>> in ((std::size_t) processor->getTotalNumInputChannels(),
                                            std::vector<float> ((std::size_t) numSamples));
        run (in);
    }

    /** Plays the editor: "editorsopen" counts open editors. */
    void setEditorsOpen (int count) { set (tesk::id::editorsopen, count); }

    tesk::HostParam& hostParam (int index) { return *processor->hostParams[(std::size_t) index]; }
};
} // namespace enginetest
