#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

#include "framework/processor/DelayLine.h"

namespace tesk
{
class GlobalSettings;
class HostParam;
class ParameterRange;
struct HostParamChangeRecord;

/** The framework's audio processor: the layer between JUCE's AudioProcessor and a product.

    It owns the state tree ("plugindata" with "guievents", "params" and "globalparams")
    with its undo manager, the per-user settings mirror, the host parameters, the
    processing wrapper that every audio block passes through, the hand-over of host
    parameter changes to the tree, saved state and preset files. A product derives
    from it and supplies its DSP through the virtual hooks; it never talks to JUCE's
    processor interface directly for state, presets or parameters.

    One message-thread timer runs from construction to destruction, whether or not
    an editor is open; its interval follows "globalparams" "guirate".

    Threads: construction, destruction, the timer and GUI events run on the message
    thread; prepareToPlay and state save/load on whatever thread the host uses;
    processing on the audio thread; host parameter writes on any thread.
*/
class PluginProcessor : public juce::AudioProcessor,
                        public juce::ValueTree::Listener,
                        public juce::Timer
{
public:
    /** numHostParams: number of host parameters the product binds. Each slot starts as
        a placeholder named "reserve" plus its index. */
    explicit PluginProcessor (int numHostParams);
    ~PluginProcessor() override;

    //==============================================================================
    // Hooks for the product, in the order the framework declares them.

    /** End of every prepareToPlay (host's preparation thread), and of prepareIfNeeded. */
    virtual void prepare (int blockSize, double sampleRate);
    /** Once per (sub-)block of the single-precision path, audio thread. */
    virtual void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    /** Once per (sub-)block of the double-precision path, audio thread. */
    virtual void processDouble (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi);

    /** Tree reactions: "tuning" and "guirate" of "globalparams", "progname" and
        "editorsopen" of "params". Runs on the thread that changed the tree. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    /** GUI-event dispatch: a child added to "guievents" is handled, then removed. */
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;

    /** Loads a preset file (message thread). A load requested while one runs is dropped.
        True when the file's state was applied. */
    virtual bool loadProgramFromFile (const juce::File& file);
    /** Carries out a "loadprogram" or "exportprogram" event (message thread). A
        "loadprogram" event gets "loaded" set (without undo) to whether the file loaded,
        an "exportprogram" event "written" to whether the file was written and, when it
        was not, "writeerror" to why; so the editor that posted it can tell the user
        about a file that did not load or was not written. */
    virtual void handleGuiEvent (juce::ValueTree& event);
    /** Called by the processing wrapper after the block in which a bypass crossfade ends. */
    virtual void prepareIfNeeded();
    /** The plug-in's own bypass parameter: the one the processing wrapper's crossfade
        follows and a preset load leaves alone. By default the parameter the host is
        given as its bypass (getBypassParameter). A product that gives the host none in a
        plug-in format returns it here still; the wrapper then takes the host's own
        bypass switch (processBlockBypassed) as changes of this parameter. Any thread. */
    virtual juce::AudioProcessorParameter* getOwnBypassParameter() const;
    /** Reserved; nothing calls it. */
    virtual bool shouldClearPendingFlags();
    /** Strips the run-time properties from a state tree that is saved or loaded. */
    virtual void removeRuntimeProperties (juce::ValueTree& state);
    /** State load, between merging the loaded tree into a copy of the default state and
        merging that copy into the live tree. */
    virtual void beforeStateLoad (juce::ValueTree& merged);
    /** State load, after the merge into the live tree. */
    virtual void afterStateLoad();
    /** State load: false refuses the loaded tree (nothing changes). */
    virtual bool isStateSupported (const juce::ValueTree& loaded);
    /** Every timer tick (message thread): host-change hand-over, gesture ends and the
        program-change notice. Products that override it call this version first. */
    virtual void timerTick();
    /** Runs timerTick, then advances timerClock by the nominal interval. */
    void timerCallback() override;

    //==============================================================================
    // Start-up, parameters, hand-over

    /** Called once by the product at the end of its constructor: takes the default
        state, writes the Init preset on first run, loads Init (or the default state),
        and ends start-up. */
    void initialiseState();

    /** Binds placeholder number index to property propertyId of tree; null when index
        is outside the parameter list. Message thread, during construction. */
    HostParam* setupHostParam (juce::ValueTree tree, juce::Identifier propertyId, const ParameterRange* range,
                               juce::String name, juce::String shortName, int index);

    /** Reports a tree-side change of parameter index to the host, opening its change
        gesture once start-up has finished and no preset is loading. */
    void hostParamChangedFromTree (int index, float normalisedValue);

    /** Writes the values of host-changed parameters into "params", on the message thread
        only: at once when called there (or by a thread that holds the message manager
        lock) without async; otherwise, or with async, through a posted call that the
        message thread runs. Only one hand-over writes at a time. */
    void pushHostParameterChangesToPluginData (bool async);

    /** Sets the latency in samples that the plug-in reports. Any thread, lock-free (it
        takes no lock off the message thread): the product calls it on the audio thread
        while processing. The processing wrapper's dry path follows it from the next
        block; the host is told from the message thread only: at once when called there,
        else at the next timer tick, and at the end of prepareToPlay. */
    void setProcessingLatency (int samples) noexcept;
    /** The latency last set with setProcessingLatency (what the audio path uses; the
        host's getLatencySamples follows it from the message thread). */
    int getProcessingLatency() const noexcept { return processingLatency.load (std::memory_order_acquire); }

    /** Timer interval in ms for a display rate: 1000 below 1 Hz (and for non-finite
        rates), else 1000 / min (rate, 250) truncated, at least 1. */
    static int timerIntervalForRate (double ratePerSecond) noexcept;

    /** True when the root carries "magic" equal to the product name (case-sensitive). */
    static bool hasValidMagic (const juce::ValueTree& state);

    //==============================================================================
    // juce::AudioProcessor

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    /** The host's bypass switch is on for this block. With a bypass parameter given to
        the host, that parameter is the switch and the block runs as in processBlock.
        When the host is given none but the plug-in has its own (getOwnBypassParameter),
        the switch is the host's alone: the first block after it turns on or off writes
        the plug-in's parameter as a host change would (once, not per block, and without
        notifying anyone from the audio thread; the timer tells the host), so the later
        change of the switch and the parameter decides. Without either the buffer passes
        unchanged. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    /** One program, the current preset under its name (getProgramName), for hosts that
        show a program name; choosing it changes nothing (setCurrentProgram). None in the
        Audio Unit and the LV2 wrapper. JUCE's LV2 client writes each program into the
        bundle's manifest.ttl as a host preset that holds only the program number, and
        applies it by calling setCurrentProgram. An LV2 host that sets program 0 at start
        or after restoring a session sends that very preset (JUCE's LV2 hosting turns
        every setCurrentProgram into it), so such a preset cannot bring a sound without
        undoing a restored session: the bundle lists none, and Orvelle's presets are in
        its own preset bar. */
    int getNumPrograms() override;
    int getCurrentProgram() override;
    /** Does nothing: the one program is whatever state the instance holds. */
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // Members the product and the editor use directly, in declaration order.

    std::unique_ptr<GlobalSettings> globalSettings;
    std::unique_ptr<juce::UndoManager> undoManager;

    // Processing wrapper state (audio thread unless noted).
    bool insideWrapper = false;
    bool bypassed = false;
    int lastLatency = 0;
    int wetSampleCount = 0;
    float bypassRampSeconds = 0.05f;
    std::atomic<double> bypassGain { 1.0 };      // read by the product's timer tick
    double bypassTarget = 1.0;
    double bypassStep = 0.0;
    std::atomic<double> bypassRemaining { 0.0 }; // read by the product's timer tick
    double bypassRampLength = 1024.0;
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<double> dryBufferDouble;
    DelayLine<float> dryDelay[2];
    DelayLine<double> dryDelayDouble[2];
    juce::MidiBuffer subBlockMidi;
    int preparedBlockSize = 1024;
    int blockSizeCap = 1024;
    int subBlockOffset = 0;
    bool hostSwitchOff = false;      // the current host block came through processBlockBypassed
    bool hostSwitchWasOff = false;   // hostSwitchOff of the block before

    juce::ValueTree pluginData;
    juce::ValueTree guiEvents;
    juce::ValueTree globalParams;
    juce::ValueTree params;
    juce::ValueTree startupSnapshot;
    juce::ValueTree defaultState;

    std::atomic<bool> programChanged { false }; // set by tree listeners on any thread, cleared by the tick
    std::atomic<bool> presetLoading { false };  // read by the audio thread
    bool saveStateAsXml = false;

    std::vector<HostParam*> hostParams;          // not owning: JUCE's processor owns them

    std::atomic<double> timerClock { 0.0 };      // written by the tick, read where the tree changes
    std::atomic<double> lastTreeChangeTime { 0.0 };
    std::unique_ptr<HostParamChangeRecord> changeRecord;

    /** "params" "editorsopen", mirrored by the tree listener so that the audio thread
        never reads the tree. */
    std::atomic<int> editorsOpen { 0 };

    /** Stops everything that reaches this instance from the message thread: the timer,
        a posted hand-over, the settings file's change messages and the tree reactions.
        Runs under the message manager lock, so a callback that is running finishes
        first. A product calls it first in its destructor (its timer tick uses members
        that go before the base); the base destructor calls it again. Any thread.

        In Linux plug-in formats JUCE may run its own message thread beside the host's
        threads, so construction and destruction cannot rely on being on that thread. */
    void stopMessageThreadWork();

    /** True once initialiseState has finished (startupSnapshot is valid). */
    bool isStartupFinished() const noexcept { return startupFinished.load (std::memory_order_acquire); }

protected:
    /** Both sample types run the same wrapper steps. */
    template <typename SampleType>
    void processBlockImpl (juce::AudioBuffer<SampleType>& buffer, juce::MidiBuffer& midi);

    /** Largest latency (samples) the product can report at a rate; the wrapper reserves
        its dry delay lines for it in prepareToPlay, so latency changes never allocate on
        the audio thread. The default reserves nothing. */
    virtual int getMaximumLatencySamples (double sampleRate) const;

private:
    /** Runs the hand-over on the message thread for an offline block rendered while an
        editor is open. */
    struct AsyncHandOver final : juce::AsyncUpdater
    {
        explicit AsyncHandOver (PluginProcessor& p) : owner (p) {}
        void handleAsyncUpdate() override;
        PluginProcessor& owner;
    };

    //------------------------------------------------------------------------------
    // Processing wrapper helpers (ProcessingWrapper.cpp)
    void prepareDryPath (double sampleRate, int maxBlockSize);
    bool readBypassState() const;
    void followHostBypassSwitch();
    void setDryDelayLength (int samples);
    template <typename SampleType>
    void processSubBlocks (juce::AudioBuffer<SampleType>& buffer, juce::MidiBuffer& midi);
    template <typename SampleType>
    void runCoreStep (juce::AudioBuffer<SampleType>& buffer, juce::MidiBuffer& midi);
    template <typename SampleType>
    void crossfade (juce::AudioBuffer<SampleType>& buffer, juce::AudioBuffer<SampleType>& dry, int remaining);
    template <typename SampleType>
    juce::AudioBuffer<SampleType>& dryBufferFor() noexcept;
    template <typename SampleType>
    DelayLine<SampleType>* dryDelaysFor() noexcept;

    //------------------------------------------------------------------------------
    // Saved state and presets helpers (PluginState.cpp, Presets.cpp)

    /** The live tree as it is saved: without GUI events, settings and run-time data,
        with "magic", "version" and "pluginversion" set. */
    juce::ValueTree createSavedCopy();
    /** The steps of saving after the copy: run-time data and properties removed (with
        the numeric conversion in XML mode), "magic", "version" and "pluginversion" set. */
    void finishSavedCopy (juce::ValueTree& copy);
    /** True when the bypass parameter's normalised value is not 0 (NaN counts as on). */
    bool isBypassParameterOn() const;
    /** Checks a decoded state and applies it: as a preset while presetLoading is set
        (then presetName, when given, becomes "progname"), else as a host state. The load
        replaces the saved part of the live tree. False when it was refused and nothing
        changed: also when the state that the next save would write would not load
        again. */
    bool applyLoadedState (juce::ValueTree loaded, bool wasBypassed, const juce::String* presetName = nullptr);

    //------------------------------------------------------------------------------
    // Hand-over (HostChangeHandover.cpp)

    /** True when the calling thread may write the state tree: the message thread, a
        thread holding the message manager lock, or any thread when no message manager
        exists. */
    static bool mayWriteTreeHere() noexcept;
    /** Writes every marked parameter into the tree; the caller holds the claim. */
    void writePendingChangesToTree();
    /** Brings the host's latency in line with processingLatency (message thread, or
        under the message manager lock). */
    void announceLatencyToHost();
    void endAllGestures();
    void applyTuning (const juce::var& value);
    void applyGuiRate (const juce::var& value);

    std::atomic<bool> startupFinished { false };
    std::atomic<bool> handOverClaimed { false };  // makes the hand-over exclusive across threads
    /** Set by the audio thread when the host's own switch moved the plug-in's bypass
        parameter; the timer tells the host. */
    std::atomic<bool> hostSwitchToAnnounce { false };
    std::atomic<int> processingLatency { 0 };     // the latency the audio path uses; see setProcessingLatency
    /** The thread the timer runs on (the message thread), noted at every tick and at
        construction on it, so that setProcessingLatency can tell it without a lock. */
    std::atomic<juce::Thread::ThreadID> messageThread { nullptr };
    AsyncHandOver asyncHandOver { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
} // namespace tesk
