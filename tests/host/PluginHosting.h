#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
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

/** The plug-in's own state inside the state a VST3 host keeps: the component's bytes
    up to the end of the XML document (JUCE appends its private data after it). Empty
    when there is none. */
juce::String vst3ComponentXml (const juce::MemoryBlock& hostState);

/** The plug-in's own state inside the state JUCE's LV2 hosting keeps: a Turtle
    document whose state string holds the plug-in's bytes in JUCE's base-64 form. Empty
    when there is none. */
juce::MemoryBlock lv2PluginState (const juce::MemoryBlock& hostState);

/** The plug-in's "params" node, read from the state the host saves for plugin; null
    when it cannot be read. */
std::unique_ptr<juce::XmlElement> savedParams (Format f, juce::AudioPluginInstance& plugin);

/** A parameter by its name, searched from the end: JUCE's LV2 hosting lists one more
    "Bypass" (for the plug-in's "enabled" port) before the product's own. Null when no
    parameter has the name. */
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& plugin, const juce::String& name);

/** The names of the product's parameters (each once). */
juce::StringArray productParameterNames (juce::AudioPluginInstance& plugin);

/** A normalised value away from the current one that the parameter holds exactly:
    the other end for a switch, a point well inside the range otherwise. */
float valueAwayFrom (const juce::AudioProcessorParameter& p);

/** Runs a sine through a prepared instance in blocks and returns the first output
    channel. Every input channel gets the sine. */
std::vector<float> processSine (juce::AudioProcessor& plugin, double frequency, double sampleRate,
                                int blockSize, int numBlocks, float amplitude);

/** Silent audio blocks through a prepared instance while the message loop runs, as
    while a host plays: LV2 hosts hand the plug-in's edits over with audio blocks. */
class Playback
{
public:
    explicit Playback (juce::AudioProcessor& plugin, int blockSize = 512);

    /** Plays blocks and runs the message loop for about ms milliseconds; eachRound, when
        set, runs after every round (another client's events, for instance). */
    void playFor (int ms);

    std::function<void()> eachRound;

private:
    juce::AudioProcessor& plugin;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

/** The host's view of the plug-in's editor inside a top-level window of the host's own,
    which follows the editor's size: at position on the screen, added to the desktop
    with windowStyleFlags and shown. As hosts do, the editor goes first and then the
    window it lived in. editor is null when the plug-in made none (then there is no
    window either). beforeShowing, when given, is called with the window's X window once
    it exists and before it is shown. */
/** Reads every X event the server has sent the host so far and runs what the host's
    window components post in answer, before a window of the host goes. Message
    thread. */
void settleWindowEvents();

struct HostWindow
{
    HostWindow (juce::AudioPluginInstance& plugin, juce::Point<int> position, int windowStyleFlags,
                const std::function<void (unsigned long nativeWindow)>& beforeShowing = {});
    ~HostWindow();

    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

    /** The host window's X window, 0 when it is not on the desktop. */
    unsigned long nativeWindow();

    /** Follows the editor's size, as a host window does. */
    struct Window : juce::Component
    {
        void childBoundsChanged (juce::Component* child) override;
    };

    Window window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace hosttest
