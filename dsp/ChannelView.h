#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/AlignedBuffer.h"

namespace tesk
{
/** Non-owning view of a multi-channel block: up to 8 channel pointers, a channel
    count and a sample count. Built per block from a host buffer or a
    MultiChannelBuffer; the DSP routines take it by value. */
struct ChannelView
{
    static constexpr int maxChannels = 8;

    float* channels[maxChannels] {};
    int numChannels = 0;
    int numSamples = 0;

    ChannelView() = default;

    ChannelView (float* const* channelPointers, int channelCount, int sampleCount) noexcept
        : numChannels (channelCount < maxChannels ? channelCount : maxChannels), numSamples (sampleCount)
    {
        for (int c = 0; c < numChannels; ++c)
            channels[c] = channelPointers[c];
    }

    ChannelView (juce::AudioBuffer<float>& buffer) noexcept
        : ChannelView (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples()) {}

    ChannelView (MultiChannelBuffer& buffer) noexcept
        : numChannels (buffer.getNumChannels() < maxChannels ? buffer.getNumChannels() : maxChannels),
          numSamples (buffer.numSamples)
    {
        for (int c = 0; c < numChannels; ++c)
            channels[c] = buffer.getChannel (c);
    }

    float* getChannel (int ch) const noexcept { return channels[ch]; }
};
} // namespace tesk
