#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

/** Loading the built plug-in binaries the way a host does. */
namespace hosttest
{
enum class Format { vst3, lv2 };

const char* name (Format f);

/** The built bundle of a format. */
juce::File bundle (Format f);

/** Finds the plug-in in its bundle and creates an instance; null (with a test
    failure recorded) when that fails. */
std::unique_ptr<juce::AudioPluginInstance> load (Format f, double sampleRate, int blockSize);

/** A VST3 host's saved state whose component part is the given bytes, as
    setStateInformation of a VST3 instance takes it. */
juce::MemoryBlock vst3StateWithComponent (const juce::MemoryBlock& componentBytes);

/** A parameter by its name, searched from the end: JUCE's LV2 hosting lists one more
    "Bypass" (for the plug-in's "enabled" port) before the product's own. Null when no
    parameter has the name. */
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& plugin, const juce::String& name);

/** Runs a sine through a prepared instance in blocks and returns the first output
    channel. Every input channel gets the sine. */
std::vector<float> processSine (juce::AudioProcessor& plugin, double frequency, double sampleRate,
                                int blockSize, int numBlocks, float amplitude);
} // namespace hosttest
