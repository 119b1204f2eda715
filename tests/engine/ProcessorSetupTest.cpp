// The product processor as a host and the editor see it: bus layouts, tail, bypass,
// the 32 host parameters, the default state, the global settings it forces and the
// band-mode behaviour towards the host.

#include "EngineHarness.h"

#include "framework/processor/GlobalSettings.h"

#include <gtest/gtest.h>

#include <cmath>

using enginetest::Harness;
namespace op = orvelle::param;

// The accepted layouts are mono to mono, mono to stereo and stereo to stereo. Equal counts alone
// are not enough: 3 to 3 and 6 to 6 are refused.
TEST (ProcessorSetup, AcceptsOnlyTheProductsBusLayouts)
{
    Harness h;
    struct Case { int in, out; bool accepted; };
    const Case cases[] = {
        { 1, 1, true }, { 1, 2, true }, { 2, 2, true },
        { 2, 1, false }, { 0, 2, false }, { 1, 0, false }, { 6, 6, false }, { 2, 6, false }, { 3, 3, false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // Zero channels are given here as a bus that exists but is disabled. Discrete sets carry
        // no speaker roles, so the answer has to come from the channel count.
        layout.inputBuses.add (c.in == 0 ? juce::AudioChannelSet::disabled() : juce::AudioChannelSet::discreteChannels (c.in));
        layout.outputBuses.add (c.out == 0 ? juce::AudioChannelSet::disabled() : juce::AudioChannelSet::discreteChannels (c.out));
        EXPECT_EQ (h.p().isBusesLayoutSupported (layout), c.accepted) << c.in << " in, " << c.out << " out";
    }

    // No bus at all counts as zero channels.
    juce::AudioProcessor::BusesLayout noInput;
    // The stereo output would be fine by itself, so the refusal can only come from the absent
    // input bus.
    noInput.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (h.p().isBusesLayoutSupported (noInput));
}

TEST (ProcessorSetup, TailBypassAndEditor)
{
    Harness h;
    EXPECT_DOUBLE_EQ (h.p().getTailLengthSeconds(), 0.2);
    // The host gets a plain parameter pointer. The cast shows that bypass is one of the product's
    // own parameters, and the assertion stops the test before a null pointer is used.
    auto* bypass = dynamic_cast<tesk::HostParam*> (h.p().getBypassParameter());
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->propertyId, tesk::id::bypass);
    EXPECT_EQ (bypass->getParameterIndex(), 0);
    EXPECT_TRUE (h.p().hasEditor()); // the editor factory is tested with the editor
    EXPECT_EQ (h.p().getParameters().size(), 32);
}

TEST (ProcessorSetup, ForcesDisplayRateAndPresetCyclingWhateverTheSettingsFileHeld)
{
    {
        // The inner block closes this file object before the harness starts, so the instance meets
        // values already saved to disk. Both differ from the forced ones, otherwise the checks
        // below would pass without any forcing.
        juce::PropertiesFile file (tesk::GlobalSettings::getSettingsFile(), tesk::GlobalSettings::getFileOptions());
        file.setValue ("guirate", 60.0);
        file.setValue ("cycleallpresets", false);
        ASSERT_TRUE (file.saveIfNeeded());
    }

    Harness h;
    EXPECT_DOUBLE_EQ ((double) h.p().globalParams.getProperty (tesk::id::guirate), 30.0);
    EXPECT_TRUE ((bool) h.p().globalParams.getProperty (tesk::id::cycleallpresets));
    // The timer runs at the display rate in whole milliseconds: 1000 / 30 = 33.3 becomes 33. The
    // 60 from the file would have given 16 or 17.
    EXPECT_EQ (h.p().getTimerInterval(), 33);

    // Written back for the user.
    auto* shared = tesk::GlobalSettings::getSharedFile();
    ASSERT_NE (shared, nullptr);
    EXPECT_DOUBLE_EQ (shared->getDoubleValue ("guirate"), 30.0);
    EXPECT_TRUE (shared->getBoolValue ("cycleallpresets"));
}

// The position of a row is the parameter's index, as the loop asks for hostParam (i). A parameter
// moved or inserted therefore fails here, even if its own properties are unchanged.
TEST (ProcessorSetup, HostParametersHaveTheirIdentifiersNamesAndRanges)
{
    Harness h;
    struct Row
    {
        const char* id;
        const char* name;
        // At most eight characters, so that getName (8) can return it whole: "Phase Mode" has ten,
        // "phsemode" eight.
        const char* shortName;
        float min, max;
        const char* label;
        // The band modes have two steps although the tree also knows a third value, track. The
        // host is offered only off and on.
        int steps; // 0: continuous
    };
    // clang-format off
    const Row rows[32] = {
        { "bypass", "Bypass", "Bypass", 0, 1, "", 2 },
        { "level_h1", "Level H1", "levh1", -80, 12, "dB", 0 },
        { "level_h2", "Level H2", "levh2", -80, 12, "dB", 0 },
        { "level_h3", "Level H3", "levh3", -80, 12, "dB", 0 },
        { "level_h4", "Level H4", "levh4", -80, 12, "dB", 0 },
        { "level_h5", "Level H5", "levh5", -80, 12, "dB", 0 },
        { "solo_h1", "Solo H1", "solh1", 0, 1, "", 2 },
        { "solo_h2", "Solo H2", "solh2", 0, 1, "", 2 },
        { "solo_h3", "Solo H3", "solh3", 0, 1, "", 2 },
        { "solo_h4", "Solo H4", "solh4", 0, 1, "", 2 },
        { "solo_h5", "Solo H5", "solh5", 0, 1, "", 2 },
        { "dynamics", "Dynamics", "dynmcs", 0, 1, "", 0 },
        { "drive", "Drive", "drive", -30, 30, "dB", 0 },
        { "stereospread", "Spread", "spread", -1, 1, "", 0 },
        { "strength", "Strength", "strength", 0, 200, "%", 0 },
        { "phasemode", "Phase Mode", "phsemode", 0, 1, "", 2 },
        { "band1mode", "Band1 Mode", "b1mode", 0, 1, "", 2 },
        { "band1freq", "Band1 Freq", "b1freq", 20, 20000, "Hz", 0 },
        { "band1bw", "Band1 BW", "b1bw", 1.0f / 6.0f, 12, "oct", 0 },
        { "band1gain", "Band1 Gain", "b1gain", -20, 20, "dB", 0 },
        { "band2mode", "Band2 Mode", "b2mode", 0, 1, "", 2 },
        { "band2freq", "Band2 Freq", "b2freq", 20, 20000, "Hz", 0 },
        { "band2bw", "Band2 BW", "b2bw", 1.0f / 6.0f, 12, "oct", 0 },
        { "band2gain", "Band2 Gain", "b2gain", -20, 20, "dB", 0 },
        { "band3mode", "Band3 Mode", "b3mode", 0, 1, "", 2 },
        { "band3freq", "Band3 Freq", "b3freq", 20, 20000, "Hz", 0 },
        { "band3bw", "Band3 BW", "b3bw", 1.0f / 6.0f, 12, "oct", 0 },
        { "band3gain", "Band3 Gain", "b3gain", -20, 20, "dB", 0 },
        { "band4mode", "Band4 Mode", "b4mode", 0, 1, "", 2 },
        { "band4freq", "Band4 Freq", "b4freq", 20, 20000, "Hz", 0 },
        { "band4bw", "Band4 BW", "b4bw", 1.0f / 6.0f, 12, "oct", 0 },
        { "band4gain", "Band4 Gain", "b4gain", -20, 20, "dB", 0 },
    };
    // clang-format on

    ASSERT_EQ (h.p().hostParams.size(), 32u);
    for (int i = 0; i < 32; ++i)
    {
        const auto& row = rows[i];
        auto& param = h.hostParam (i);
        SCOPED_TRACE (row.id);
        EXPECT_EQ (param.propertyId.toString(), row.id);
        EXPECT_EQ (param.getName (100), row.name);
        EXPECT_EQ (param.shortName, row.shortName);
        EXPECT_FLOAT_EQ (param.range->minValue, row.min);
        EXPECT_FLOAT_EQ (param.range->maxValue, row.max);
        EXPECT_EQ (param.getLabel(), row.label);
        // A continuous parameter reports 2147483647, the largest 32-bit integer, which is JUCE's
        // default step count. The table writes it as 0.
        EXPECT_EQ (param.getNumSteps(), row.steps == 0 ? 2147483647 : row.steps);
    }

    // Hosts with little room get the short name.
    EXPECT_EQ (h.hostParam (op::phaseMode).getName (8), "phsemode");
    // getText takes a position from 0 to 1, not a plain value, so 0 and 1 pick the two choices. A
    // maximum length of 0 leaves the text uncut.
    EXPECT_EQ (h.hostParam (op::phaseMode).getText (0.0f, 0), "minimal");
    EXPECT_EQ (h.hostParam (op::phaseMode).getText (1.0f, 0), "match");
}

// The lowest level is silence and not just a small gain: the parameter update turns -80 dB into a
// target of exactly 0. The text has to say the same.
TEST (ProcessorSetup, LevelAtItsMinimumReadsMinusInfinity)
{
    Harness h;
    auto& level = h.hostParam (op::level (2));
    // The three escaped bytes are the UTF-8 form of the infinity sign, which keeps the test
    // independent of the source file's encoding. CharPointer_UTF8 is needed because a juce::String
    // made from a plain char pointer expects ASCII.
    EXPECT_EQ (level.getText (level.range->convertTo0to1 (-80.0f), 0), juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e")));
    EXPECT_NE (level.getText (level.range->convertTo0to1 (-79.0f), 0), level.getText (level.range->convertTo0to1 (-80.0f), 0));
    // Strength 0 silences harmonics 2 to 5, so it reads "off" instead of a percentage.
    EXPECT_EQ (h.hostParam (op::strength).getText (0.0f, 0), "off");
}

TEST (ProcessorSetup, FreshInstanceHoldsTheDefaultState)
{
    Harness h;
    const auto& params = h.p().params;
    namespace oid = orvelle::id;

    struct Expect { juce::Identifier id; juce::var value; };
    // The level defaults are single-precision numbers widened to double, hence casts such as
    // (double) -12.041f. The double -12.041 differs from that around the eighth digit, too much
    // for EXPECT_DOUBLE_EQ.
    const Expect expected[] = {
        { tesk::id::progname, "Init" },
        { tesk::id::presetdesc, "Click to edit this preset description." },
        { tesk::id::bypass, false },
        { oid::level_h1, 0.0 }, { oid::level_h2, (double) -12.041f }, { oid::level_h3, (double) -19.084f },
        { oid::level_h4, (double) -24.082f }, { oid::level_h5, (double) -27.959f },
        { oid::solo_h1, false }, { oid::solo_h2, false }, { oid::solo_h3, false }, { oid::solo_h4, false }, { oid::solo_h5, false },
        { oid::dynamics, 0.0 }, { oid::stereospread, 0.0 }, { tesk::id::drive, 0.0 }, { oid::strength, 100.0 },
        { oid::phasemode, 0 },
        { oid::band1mode, 1 }, { oid::band1freq, 67.08203887939453 }, { oid::band1bw, 4.321928024291992 }, { oid::band1gain, 0.0 },
        { oid::band2mode, 0 }, { oid::band2freq, 1000.0 }, { oid::band2bw, 0.5 }, { oid::band2gain, 0.0 },
        { oid::band3mode, 0 }, { oid::band3freq, 1500.0 }, { oid::band3bw, 0.5 }, { oid::band3gain, 0.0 },
        { oid::band4mode, 0 }, { oid::band4freq, 2000.0 }, { oid::band4bw, 0.5 }, { oid::band4gain, 0.0 },
    };

    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.id.toString());
        // A missing property would read as an empty var, which converts to 0 and would pass for
        // every default of 0 or false.
        ASSERT_TRUE (params.hasProperty (e.id));
        const auto& v = params.getProperty (e.id);
        // Text is compared as text, because "Init" would convert to 0 like any other word.
        // Switches, modes and numbers are all compared as doubles, so false and 0 count as equal.
        if (e.value.isString())
            EXPECT_EQ (v.toString(), e.value.toString());
        else
            EXPECT_DOUBLE_EQ ((double) v, (double) e.value);
    }

    // The run-time node exists and is never part of a saved state.
    const auto runtime = h.p().pluginData.getChildWithName (tesk::id::vd);
    ASSERT_TRUE (runtime.isValid());
    EXPECT_TRUE (runtime.getChildWithName (oid::acurvesetdata).isValid());

    // The saved state is searched as text, so the node would be found at any depth.
    juce::MemoryBlock state;
    h.p().getStateInformation (state);
    EXPECT_FALSE (state.toString().contains ("acurvesetdata"));

    // Band 1's host default follows the state the instance started with: on, 67.08 Hz.
    EXPECT_FLOAT_EQ (h.hostParam (op::bandMode (0)).getDefaultValue(), 1.0f);
    // The host's default is a position from 0 to 1, so it goes back through the frequency range to
    // give Hz. The tolerance allows for the rounding of that round trip.
    EXPECT_NEAR (orvelle::range::frequency.convertFrom0to1 (h.hostParam (op::bandFreq (0)).getDefaultValue()), 67.082f, 0.01f);

    // Band 1 is the edge band and becomes a low-pass at 300 Hz.
    h.p().updateDspParameters();
    // The upper edge is 67.082 * 2^(4.3219 / 2) = 300 Hz, and the lower edge of 15 Hz is too low
    // for a band-pass.
    EXPECT_EQ (h.p().bandFilters[0].type, tesk::BandFilter::LowPass);
    EXPECT_NEAR (h.p().bandFilters[0].frequency, 300.0f, 0.01f);
}

TEST (ProcessorSetup, InstanceScaleCopiesTheGlobalScaleInSinglePrecision)
{
    {
        Harness first;
        // 133.3 has no exact float form, so a copy in double precision and one in single precision
        // can be told apart. The value must be set before the second instance is built, as that is
        // when it is copied.
        first.p().globalParams.setProperty (tesk::id::guiscale, 133.3, nullptr);
        Harness second;
        // The expected value is about 133.300003, the float nearest to 133.3. A copy of the double
        // itself would fail.
        EXPECT_DOUBLE_EQ ((double) second.p().params.getProperty (tesk::id::guiscaleinst), (double) 133.3f);
    }
}

TEST (ProcessorSetup, HostSeesTrackModeAsOnAndWritesOnlyOnOrOff)
{
    Harness h;
    auto& mode = h.hostParam (op::bandMode (1));

    // The editor's tracking control writes 2 into the tree.
    h.set (orvelle::id::band2mode, orvelle::bandmode::track);
    // Track is 2 in the tree, but the host's range ends at 1, so the host reads "on". getBandMode
    // still tells the two apart, and the engine needs that difference.
    EXPECT_FLOAT_EQ (mode.getValue(), 1.0f);
    EXPECT_EQ (mode.getText (mode.getValue(), 0), "on");
    EXPECT_EQ (h.p().getBandMode (1), orvelle::bandmode::track);

    // A host write over a tracking band gives on, never track.
    mode.setValueNotifyingHost (1.0f);
    // The host wrote the 1 it was already being shown, and the write still ended tracking. The
    // mode changes at once, while the tree follows only with the timer tick.
    EXPECT_EQ (h.p().getBandMode (1), orvelle::bandmode::on);
    h.p().timerTick(); // the hand-over writes the tree
    EXPECT_EQ ((int) h.p().params.getProperty (orvelle::id::band2mode), orvelle::bandmode::on);

    // Back to track first, since the write above left the band on. This way the write of 0 is also
    // tested over a tracking band.
    h.set (orvelle::id::band2mode, orvelle::bandmode::track);
    mode.setValueNotifyingHost (0.0f);
    EXPECT_EQ (h.p().getBandMode (1), orvelle::bandmode::off);
    h.p().timerTick();
    EXPECT_EQ ((int) h.p().params.getProperty (orvelle::id::band2mode), orvelle::bandmode::off);
}

TEST (ProcessorSetup, StateHooks)
{
    Harness h;

    // Only the format version counts: newer formats are refused.
    struct Case { const char* version; bool supported; };
    // 1.1.2 is the newest format accepted and 1.1.3 the first refused, so the last part of the
    // number counts as well. The empty string stands for a state with no version property, which
    // is accepted.
    const Case cases[] = { { "0.9.0", true }, { "1.1.2", true }, { "", true }, { "1.1.3", false }, { "2.0", false } };
    for (const auto& c : cases)
    {
        juce::ValueTree state (tesk::id::plugindata);
        if (*c.version != 0)
            state.setProperty (tesk::id::version, c.version, nullptr);
        // A product version far above the format versions goes into every state. If it were looked
        // at, the accepted cases would fail.
        state.setProperty (tesk::id::pluginversion, "9.9.9", nullptr);
        EXPECT_EQ (h.p().isStateSupported (state), c.supported) << c.version;
    }
    EXPECT_TRUE (h.p().isStateSupported (juce::ValueTree (tesk::id::plugindata)));

    // The run-time node goes from a saved or loaded state.
    juce::ValueTree state (tesk::id::plugindata);
    state.appendChild (juce::ValueTree (tesk::id::params), nullptr);
    state.appendChild (juce::ValueTree (tesk::id::vd), nullptr);
    h.p().removeRuntimeProperties (state);
    EXPECT_FALSE (state.getChildWithName (tesk::id::vd).isValid());

    // A preset keeps the instance's GUI scale; a host state brings its own.
    juce::ValueTree loaded (tesk::id::plugindata);
    // A ValueTree refers to shared data, so this variable still sees the node after it is appended
    // to the loaded tree, and shows what beforeStateLoad removes from it.
    juce::ValueTree loadedParams (tesk::id::params);
    loadedParams.setProperty (tesk::id::guiscaleinst, 200.0, nullptr);
    loaded.appendChild (loadedParams, nullptr);
    // The same tree serves both calls, so the host route has to come first: the preset route
    // removes the property for good.
    h.p().beforeStateLoad (loaded);
    EXPECT_TRUE (loadedParams.hasProperty (tesk::id::guiscaleinst));
    h.p().presetLoading.store (true);
    h.p().beforeStateLoad (loaded);
    // The flag is what marks a load as a preset. It goes back to false at once, or later loads on
    // this instance would also count as presets.
    h.p().presetLoading.store (false);
    EXPECT_FALSE (loadedParams.hasProperty (tesk::id::guiscaleinst));
}

TEST (ProcessorSetup, StateOfANewerVersionIsNotLoaded)
{
    Harness h;
    juce::MemoryBlock saved;
    h.p().getStateInformation (saved);
    // The saved block is XML text. Parsing it lets the test change single attributes and keep the
    // rest as the processor wrote it.
    auto xml = juce::parseXML (saved.toString());
    ASSERT_NE (xml, nullptr);

    auto* params = xml->getChildByName ("params");
    ASSERT_NE (params, nullptr);
    // 0.75 differs from the default of 0, so finding it afterwards proves that the state was
    // loaded.
    params->setAttribute ("dynamics", 0.75);

    xml->setAttribute ("version", "1.1.2");
    auto accepted = xml->toString();
    // The text is held in a named string because toRawUTF8 points into it and must stay valid
    // during the call. The size is in bytes, not characters.
    h.p().setStateInformation (accepted.toRawUTF8(), (int) accepted.getNumBytesAsUTF8());
    EXPECT_DOUBLE_EQ ((double) h.p().params.getProperty (orvelle::id::dynamics), 0.75);

    params->setAttribute ("dynamics", 0.25);
    xml->setAttribute ("version", "1.1.3");
    auto refused = xml->toString();
    h.p().setStateInformation (refused.toRawUTF8(), (int) refused.getNumBytesAsUTF8());
    // Three results can be told apart here: 0.25 if the newer state was loaded, 0 if the refusal
    // reset the instance, and 0.75 if the state from before was left alone.
    EXPECT_DOUBLE_EQ ((double) h.p().params.getProperty (orvelle::id::dynamics), 0.75);
}
