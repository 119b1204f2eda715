#include "framework/processor/HostParam.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/PluginProcessor.h"
#include "framework/processor/PredefinedRanges.h"

namespace
{
/** Stand-in product until the harmonic engine exists: passes audio through, with the
    framework's 32 parameter slots and no editor, so hosts show their generic view.
    Slot 0 is the bypass switch, which hosts link their own bypass to. */
class PassThroughProcessor final : public tesk::PluginProcessor
{
public:
    PassThroughProcessor()
        : tesk::PluginProcessor (32)
    {
        saveStateAsXml = true;
        params.setProperty (tesk::id::bypass, false, nullptr);
        setupHostParam (params, tesk::id::bypass, &tesk::pr::onOff, "Bypass", "Bypass", 0);
        initialiseState();
    }

    ~PassThroughProcessor() override { stopTimer(); }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        const auto in = layouts.getMainInputChannels();
        const auto out = layouts.getMainOutputChannels();
        return (in == 1 && out == 1) || (in == 1 && out == 2) || (in == 2 && out == 2);
    }

    juce::AudioProcessorParameter* getBypassParameter() const override
    {
        return hostParams.empty() ? nullptr : hostParams.front();
    }

    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PassThroughProcessor();
}
