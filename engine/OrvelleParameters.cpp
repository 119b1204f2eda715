// The product's identifiers, value ranges and host parameters, and the default state
// that a new instance starts from (the content of the Init preset).

#include "engine/OrvelleParameters.h"

#include "engine/OrvelleAudioProcessor.h"
#include "framework/processor/HostParam.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/PredefinedRanges.h"

namespace orvelle
{
namespace id
{
// Names the properties of the state tree, gives them their limits and texts, and joins them to
// numbered host parameters. An identifier and its range meet in createHostParameters, which writes
// a default into params and binds the property to an index from orvelle::param.
// updateDspParameters later reads most values back by those indices and clamps them to limits of
// its own, so an index, limit or default changed here has to be matched there. The identifiers and
// ranges are shared globals, while the trees that get filled belong to one processor.
const juce::Identifier level_h1 ("level_h1");
const juce::Identifier level_h2 ("level_h2");
const juce::Identifier level_h3 ("level_h3");
const juce::Identifier level_h4 ("level_h4");
const juce::Identifier level_h5 ("level_h5");
const juce::Identifier solo_h1 ("solo_h1");
const juce::Identifier solo_h2 ("solo_h2");
const juce::Identifier solo_h3 ("solo_h3");
const juce::Identifier solo_h4 ("solo_h4");
const juce::Identifier solo_h5 ("solo_h5");
const juce::Identifier dynamics ("dynamics");
const juce::Identifier stereospread ("stereospread");
const juce::Identifier phasemode ("phasemode");
const juce::Identifier f0trackfreq ("f0trackfreq");
const juce::Identifier band1mode ("band1mode");
const juce::Identifier band2mode ("band2mode");
const juce::Identifier band3mode ("band3mode");
const juce::Identifier band4mode ("band4mode");
const juce::Identifier band1freq ("band1freq");
const juce::Identifier band2freq ("band2freq");
const juce::Identifier band3freq ("band3freq");
const juce::Identifier band4freq ("band4freq");
const juce::Identifier band1bw ("band1bw");
const juce::Identifier band2bw ("band2bw");
const juce::Identifier band3bw ("band3bw");
const juce::Identifier band4bw ("band4bw");
const juce::Identifier band1gain ("band1gain");
const juce::Identifier band2gain ("band2gain");
const juce::Identifier band3gain ("band3gain");
const juce::Identifier band4gain ("band4gain");
const juce::Identifier strength ("strength");
// Unlike the property names above, this one is used as the type of a child tree under the runtime
// tree.
const juce::Identifier acurvesetdata ("acurvesetdata");
const juce::Identifier envalgorithm ("envalgorithm");
const juce::Identifier envwindow ("envwindow");

namespace
{
// Numbers count from 1 and are clamped to the list, whose length N is deduced from the array. With
// five entries, 0 gives the first and 7 gives the fifth, so a wrong number yields a neighbour's
// identifier and not an error.
template <std::size_t N>
const juce::Identifier& pick (const juce::Identifier* const (&list)[N], int number) noexcept
{
    const int i = number < 1 ? 0 : (number > (int) N ? (int) N - 1 : number - 1);
    return *list[i];
}
} // namespace

// The table holds addresses, so the result is the global identifier itself and not a copy.
const juce::Identifier& levelOf (int harmonic) noexcept
{
    static const juce::Identifier* const list[] = { &level_h1, &level_h2, &level_h3, &level_h4, &level_h5 };
    return pick (list, harmonic);
}

const juce::Identifier& soloOf (int harmonic) noexcept
{
    static const juce::Identifier* const list[] = { &solo_h1, &solo_h2, &solo_h3, &solo_h4, &solo_h5 };
    return pick (list, harmonic);
}

// Bands count from 1 here but from 0 in orvelle::param and the engine; passing an engine band 0
// would quietly return band 1.
const juce::Identifier& modeOf (int band) noexcept
{
    static const juce::Identifier* const list[] = { &band1mode, &band2mode, &band3mode, &band4mode };
    return pick (list, band);
}

const juce::Identifier& freqOf (int band) noexcept
{
    static const juce::Identifier* const list[] = { &band1freq, &band2freq, &band3freq, &band4freq };
    return pick (list, band);
}

const juce::Identifier& bandwidthOf (int band) noexcept
{
    static const juce::Identifier* const list[] = { &band1bw, &band2bw, &band3bw, &band4bw };
    return pick (list, band);
}

const juce::Identifier& gainOf (int band) noexcept
{
    static const juce::Identifier* const list[] = { &band1gain, &band2gain, &band3gain, &band4gain };
    return pick (list, band);
}
} // namespace id

namespace range
{
tesk::ParameterRangeMixerSoftkneeLevel level = [] {
    tesk::ParameterRangeMixerSoftkneeLevel r (-80.0f, 12.0f, "dB", 0.4f, -20.0f, 0.1f);
    r.significantDigits = 2;
    r.defaultValue = 0.0f;
    r.setGridValues (false, { -80.0f, 0.0f, 12.0f }, { -60.0f, -48.0f, -24.0f, -12.0f, -6.0f, 6.0f },
                     { -36.0f, -18.0f, -3.0f, 3.0f });
    // The minimum reads as minus infinity because levelGain turns -80 dB into a gain of exactly 0.
    // Moving the minimum means changing levelGain and the clamp in updateDspParameters as well.
    // The UTF-8 wrapper is needed because the text is not plain ASCII.
    r.addSpecialValue (-80.0f, juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e")));
    return r;
}();

tesk::ParameterRangeFrequency frequency = [] {
    tesk::ParameterRangeFrequency r (20.0f, 20000.0f, "Hz");
    r.defaultValue = 0.0f;
    return r;
}();

// The width spans both edges, half on each side of the centre: 2 octaves around 500 Hz reach from
// 250 Hz to 1000 Hz.
tesk::ParameterRangePower bandwidth = [] {
    tesk::ParameterRangePower r (1.0f / 6.0f, 12.0f, "oct", 2.0f);
    r.defaultValue = 1.0f;
    r.setGridValues (false, { 0.01f, 1.0f, 4.0f }, { 0.1f, 0.25f, 0.5f, 2.0f }, { 0.02f, 0.05f, 0.2f, 0.5f });
    return r;
}();

// The value is raised to the power of Dynamics before use. At 20 dB and Dynamics 0.5 the band is
// driven by about 3.16 and its harmonics are scaled by about 0.316. The limits of 30 dB keep that
// factor within the bounds noted in updateDspParameters.
tesk::ParameterRangePowerSym drive = [] {
    tesk::ParameterRangePowerSym r (-30.0f, 30.0f, "dB", 0.0f, 2.0f);
    r.defaultValue = 0.0f;
    r.setGridValues (true, { 30.0f, 6.0f }, { 3.0f, 12.0f, 18.0f, 24.0f }, {});
    return r;
}();

// For a tracking band this gain also sets the target of trackGainRamp, besides going into the
// filter's settings.
tesk::ParameterRange bandGain = [] {
    tesk::ParameterRange r (-20.0f, 20.0f, "dB");
    r.defaultValue = 0.0f;
    r.setGridValues (true, { 0.0f, 20.0f }, { 6.0f, 12.0f, 18.0f }, { 3.0f, 9.0f, 15.0f });
    return r;
}();

// The order of the texts is the stored value, so it must follow the constants in
// orvelle::phasemode, and in the next line those in orvelle::bandmode.
tesk::ParameterRangeStrings phaseMode ({ "minimal", "match" });
tesk::ParameterRangeStrings bandModeNames ({ "off", "on", "track" });
tesk::ParameterRangeStrings envelopeAlgorithm ({ "Hilbert", "PeakMatch" });

tesk::ParameterRangePower envelopeWindow = [] {
    tesk::ParameterRangePower r (0.5f, 100.0f, "ms", 2.0f);
    r.defaultValue = 0.0f;
    return r;
}();
} // namespace range

namespace text
{
// The extern declarations in the header give these constants external linkage; const alone would
// keep them local to this source file.
const char* const sizeLarge = "large";
const char* const sizeNormal = "normal";
const char* const sizeSmall = "small";
} // namespace text
} // namespace orvelle

//==============================================================================
void OrvelleAudioProcessor::createHostParameters()
{
    namespace oid = orvelle::id;
    namespace op = orvelle::param;

    paramsTree.setTree (params, nullptr);

    // A ValueTree is a handle to shared data, so runtime still refers to the node inside
    // pluginData after the append, and the child added to it further down lands there too.
    auto runtime = pluginData.getChildWithName (tesk::id::vd);
    if (! runtime.isValid())
    {
        runtime = juce::ValueTree (tesk::id::vd);
        pluginData.appendChild (runtime, nullptr);
    }
    runtimeTree.setTree (runtime, nullptr);

    // Each property is written before its parameter is bound: binding takes the
    // parameter's default from the tree.
    const auto bind = [this] (const juce::Identifier& property, const juce::var& value, const tesk::ParameterRange* r,
                              const juce::String& name, const juce::String& shortName, int index)
    {
        params.setProperty (property, value, nullptr);
        setupHostParam (params, property, r, name, shortName, index);
    };

    params.setProperty (tesk::id::progname, "Init", nullptr);
    params.setProperty (tesk::id::presetdesc, "Click to edit this preset description.", nullptr);
    bind (tesk::id::bypass, false, &tesk::pr::onOff, "Bypass", "Bypass", op::bypass);

    // 1 / k^2 for harmonic k, as single-precision decibels.
    static constexpr float levelDefaults[] = { 0.0f, -12.041f, -19.084f, -24.082f, -27.959f };
    // Binding does not run in index order: harmonic 2 gets index 2 for its level and 7 for its
    // solo. The index passed is what the engine reads by.
    for (int k = 1; k <= 5; ++k)
    {
        const auto number = juce::String (k);
        // These defaults are repeated in updateDspParameters as the fallback for a level that is
        // NaN; keep both lists equal.
        bind (oid::levelOf (k), (double) levelDefaults[k - 1], &orvelle::range::level,
              "Level H" + number, "levh" + number, op::level (k));
        bind (oid::soloOf (k), false, &tesk::pr::onOff, "Solo H" + number, "solh" + number, op::solo (k));
    }

    // At 0 the drive factor is anything to the power of 0, which is 1, so Drive has no effect
    // until this is raised.
    bind (oid::dynamics, 0.0, &tesk::pr::zeroToOne, "Dynamics", "dynmcs", op::dynamics);
    bind (oid::stereospread, 0.0, &tesk::pr::minusOneToOne, "Spread", "spread", op::stereoSpread);
    bind (tesk::id::drive, 0.0, &orvelle::range::drive, "Drive", "drive", op::drive);
    // 100 percent leaves harmonics 2 to 5 at their own levels, and 50 percent lowers them by about
    // 10 dB.
    bind (oid::strength, 100.0, &tesk::pr::percent200, "Strength", "strength", op::strength);
    bind (oid::phasemode, orvelle::phasemode::minimal, &orvelle::range::phaseMode, "Phase Mode", "phsemode", op::phaseMode);

    for (int b = 1; b <= 4; ++b)
    {
        const auto number = juce::String (b);
        // The bases are 16, 20, 24 and 28, so the gain of band 4 takes index 31, the last of the
        // 32.
        const int base = op::bandMode (b - 1);
        // The host gets a plain switch although the tree can also hold 2 for track, which is why
        // the engine asks getBandMode for the mode.
        bind (oid::modeOf (b), orvelle::bandmode::off, &tesk::pr::onOff, "Band" + number + " Mode", "b" + number + "mode", base);
        bind (oid::freqOf (b), 500.0 * b, &orvelle::range::frequency, "Band" + number + " Freq", "b" + number + "freq", base + 1);
        bind (oid::bandwidthOf (b), 0.5, &orvelle::range::bandwidth, "Band" + number + " BW", "b" + number + "bw", base + 2);
        bind (oid::gainOf (b), 0.0, &orvelle::range::bandGain, "Band" + number + " Gain", "b" + number + "gain", base + 3);
    }

    // Band 1 starts on, from 15 Hz to 300 Hz: its edges are the centre times 2 to the
    // power of minus and plus half the bandwidth.
    params.setProperty (oid::band1mode, orvelle::bandmode::on, nullptr);
    // The lower edge of 15 Hz lies under the 15.1 Hz limit in updateDspParameters. As the only
    // band switched on, band 1 therefore becomes a low-pass at 67.08 / 0.2236, about 300 Hz.
    params.setProperty (oid::band1freq, 67.08203887939453, nullptr);
    params.setProperty (oid::band1bw, 4.321928024291992, nullptr);
    params.setProperty (oid::band1gain, 0.0, nullptr);

    // The runtime tree may have existed before this call, so the check prevents a second child of
    // the same type.
    if (! runtime.getChildWithName (oid::acurvesetdata).isValid())
        runtime.appendChild (juce::ValueTree (oid::acurvesetdata), nullptr);

    // A new instance opens its editor at the user's current global scale.
    const auto globalScale = (float) static_cast<double> (globalParams.getProperty (tesk::id::guiscale));
    // The scale is copied once, rounded to single precision, so a later change of the global
    // property does not alter this one by itself.
    params.setProperty (tesk::id::guiscaleinst, (double) globalScale, nullptr);
    params.setProperty (tesk::id::timestamp, 0.0, nullptr);
}
