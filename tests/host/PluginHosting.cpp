/*
 * Loads the built VST3 or LV2 plug-in through JUCE's hosting classes and gives tests the host's
 * side of it: saved state, parameters, audio and an editor window. load starts from the path
 * bundle gives and hands the caller an instance to own; the other helpers work on that instance or
 * on the state bytes it returned. Saved state is unwrapped per format by vst3ComponentXml or
 * lv2PluginState, and savedParams parses the result. The audio helpers call processBlock directly,
 * so the caller prepares the instance first.
 */
#include "host/PluginHosting.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace hosttest
{
const char* name (Format f) { return f == Format::vst3 ? "VST3" : "LV2"; }

juce::File bundle (Format f)
{
    // The binary sits two levels down in a VST3 bundle, so Name.vst3/Contents/arch leads back to
    // Name.vst3.
    if (f == Format::vst3)
        return juce::File (ORVELLE_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
    return juce::File (ORVELLE_LV2_BUNDLE_DIR);
}

std::unique_ptr<juce::AudioPluginInstance> load (Format f, double sampleRate, int blockSize)
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::String identifier;

    if (f == Format::vst3)
    {
        format = std::make_unique<juce::VST3PluginFormat>();
        identifier = bundle (f).getFullPathName();
    }
    else
    {
        // LV2 hosts scan folders of bundles; scan the build's folder.
        format = std::make_unique<juce::LV2PluginFormat>();
        // This scan must come before findAllTypesForFile: the LV2 identifier is a URI, not a path,
        // and is looked up among the bundles read here.
        format->searchPathsForPlugins (juce::FileSearchPath (bundle (f).getParentDirectory().getFullPathName()), false, false);
        identifier = ORVELLE_LV2_URI;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, identifier);
    if (found.isEmpty())
    {
        // ADD_FAILURE records the failure without leaving the function, so callers still have to
        // check for null.
        ADD_FAILURE() << name (f) << ": no plug-in found in " << identifier;
        return {};
    }

    juce::String error;
    auto instance = format->createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    if (instance == nullptr)
        ADD_FAILURE() << name (f) << ": " << error;
    return instance;
}

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& plugin, const juce::String& name)
{
    const auto& parameters = plugin.getParameters();
    // With three parameters this visits 2, 1, 0; with none the body never runs.
    for (int i = parameters.size(); --i >= 0;)
        if (parameters[i]->getName (100) == name)
            return parameters[i];
    return nullptr;
}

juce::String vst3ComponentXml (const juce::MemoryBlock& hostState)
{
    const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (head == nullptr || head->getChildByName ("IComponent") == nullptr)
        return {};
    juce::MemoryBlock component;
    if (! component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText()))
        return {};
    // The added zero also keeps strlen inside the block when the component's bytes hold no zero of
    // their own.
    component.append ("", 1); // the XML text ends at the first zero byte
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (component.getData()),
                                              (int) std::strlen (static_cast<const char*> (component.getData())));
    return text.upToLastOccurrenceOf ("</plugindata>", true, false);
}

juce::StringArray productParameterNames (juce::AudioPluginInstance& plugin)
{
    juce::StringArray names;
    for (auto* p : plugin.getParameters())
        names.addIfNotAlreadyThere (p->getName (100));
    return names;
}

float valueAwayFrom (const juce::AudioProcessorParameter& p)
{
    const float current = p.getValue();
    if (p.isBoolean() || p.isDiscrete() || p.getNumSteps() <= 16)
        return current < 0.5f ? 1.0f : 0.0f;
    // 13/16 and 3/16 are exact in binary floating point, and either lies at least 0.3125 from the
    // current value: 0.5 gives 0.1875, 0.4 gives 0.8125.
    return current < 0.5f ? 0.8125f : 0.1875f;
}

juce::MemoryBlock lv2PluginState (const juce::MemoryBlock& hostState)
{
    const auto turtle = hostState.toString();
    // A missing marker leaves this empty. JUCE's base 64 has no quote character, so the next quote
    // ends the string.
    const auto encoded = turtle.fromFirstOccurrenceOf ("StateString> \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    juce::MemoryBlock bytes;
    if (encoded.isEmpty() || ! bytes.fromBase64Encoding (encoded))
        return {};
    return bytes;
}

std::unique_ptr<juce::XmlElement> savedParams (Format f, juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    // A state that could not be unwrapped arrives here as empty text, which parses to null and is
    // caught below.
    const auto xml = juce::parseXML (f == Format::vst3 ? vst3ComponentXml (hostState)
                                                        : lv2PluginState (hostState).toString());
    if (xml == nullptr || xml->getChildByName ("params") == nullptr)
        return {};
    // Copied because the node belongs to xml, which is destroyed on return.
    return std::make_unique<juce::XmlElement> (*xml->getChildByName ("params"));
}

juce::MemoryBlock vst3StateWithComponent (const juce::MemoryBlock& componentBytes)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (componentBytes.toBase64Encoding());
    juce::MemoryBlock result;
    // copyXmlToBinary writes the form getXmlFromBinary reads, so vst3ComponentXml can take this
    // result apart again.
    juce::AudioProcessor::copyXmlToBinary (state, result);
    return result;
}

std::vector<float> processSine (juce::AudioProcessor& plugin, double frequency, double sampleRate,
                                int blockSize, int numBlocks, float amplitude)
{
    // processBlock works in place, so one buffer must have room for the inputs and the outputs.
    const int channels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> out;
    out.reserve ((size_t) (blockSize * numBlocks));

    // Counts on across blocks to keep the sine's phase continuous: with 512-sample blocks the
    // second starts at n = 512.
    long n = 0;
    for (int b = 0; b < numBlocks; ++b)
    {
        // The buffer still holds the previous block's output, which would otherwise remain in
        // channels that get no input.
        buffer.clear();
        for (int i = 0; i < blockSize; ++i, ++n)
        {
            const auto v = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) n / sampleRate));
            for (int c = 0; c < plugin.getTotalNumInputChannels(); ++c)
                buffer.setSample (c, i, v);
        }
        plugin.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    return out;
}

HostWindow::HostWindow (juce::AudioPluginInstance& plugin, juce::Point<int> position, int windowStyleFlags,
                        const std::function<void (unsigned long)>& beforeShowing)
{
    editor.reset (plugin.createEditorIfNeeded());
    if (editor == nullptr)
        return;

    // Sized before the editor becomes a child; later size changes arrive through
    // childBoundsChanged.
    window.setBounds (position.x, position.y, editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible (*editor);
    // Creates the native window while the component is still invisible, which gives beforeShowing
    // a handle before anything is shown.
    window.addToDesktop (windowStyleFlags);
    if (beforeShowing != nullptr)
        beforeShowing (nativeWindow());
    window.setVisible (true);
}

HostWindow::~HostWindow()
{
    // Runs while editor and window both still exist, so pending events find their components
    // alive.
    settleWindowEvents();
    editor.reset();
    window.removeFromDesktop();
}

unsigned long HostWindow::nativeWindow()
{
    auto* peer = window.getPeer();
    return peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
}

void HostWindow::Window::childBoundsChanged (juce::Component* child)
{
    if (child != nullptr)
        setSize (child->getWidth(), child->getHeight());
}
Playback::Playback (juce::AudioProcessor& p, int blockSize)
    : plugin (p), buffer (std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), blockSize)
{
}

void Playback::playFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    // The time is checked after the round, so playFor (0) still processes one block and calls
    // eachRound once.
    do
    {
        buffer.clear();
        plugin.processBlock (buffer, midi);
        testutil::pumpMessages (5);
        if (eachRound != nullptr)
            eachRound();
    } while (juce::Time::getMillisecondCounter() < end);
}
} // namespace hosttest
