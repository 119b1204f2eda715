// The per-block parameter update: host parameter values to filter designs, generator
// activity and ramp targets. Runs on the audio thread at the start of every block (and
// in prepare); it compares every derived value with the stored one and acts only on a
// change, so a block with unchanged parameters costs comparisons only.

#include "engine/OrvelleAudioProcessor.h"

#include "dsp/FastMath.h"
#include "engine/OrvelleParameters.h"

#include <cmath>

namespace
{
namespace op = orvelle::param;

/** A parameter value brought into its range before it reaches a design or a ramp:
    NaN becomes the fallback (the parameter's default), everything else, infinities
    included, is clamped. Values can arrive from hosts, state files and presets. */
inline float sanitised (float v, float lo, float hi, float fallback) noexcept
{
    if (! (v == v))
        return fallback;
    return v < lo ? lo : (v > hi ? hi : v);
}

/** x dB as a linear gain, an approximation of 10^(x/20). */
inline float gainFromDb (float db) noexcept
{
    return tesk::fastExp2 (db * 0.1660964f);
}

/** A harmonic level in dB as a gain; the range's minimum (-80 dB) is silence. */
inline float levelGain (float db) noexcept
{
    return db > -80.0f ? gainFromDb (db) : 0.0f;
}

constexpr float lowestEdgeHz = 15.1f;    // a lower band edge below this turns the edge band into a low-pass
constexpr float highestEdgeHz = 21999.9f; // an upper edge above this on top makes it flat
} // namespace

float OrvelleAudioProcessor::strengthGain (float strengthPercent) noexcept
{
    return std::pow (strengthPercent * 0.01f, 1.660964f);
}

void OrvelleAudioProcessor::updateDspParameters() noexcept
{
    // Drive acts through Dynamics only: the band is driven by D^d and the harmonics get
    // 1/(D^d) back inside their amplitude limit. With d = 0 the drive changes nothing.
    const float dynamics = sanitised (getPlainParameter (op::dynamics), 0.0f, 1.0f, 0.0f);
    const float driveDb = sanitised (getPlainParameter (op::drive), -30.0f, 30.0f, 0.0f);
    const float driveFactor = std::pow (gainFromDb (driveDb), dynamics);
    const float harmonicGain = 1.0f / driveFactor; // driveFactor lies in [0.03, 32]

    const bool matched = isPhaseMatched();

    int mode[numBands];
    float frequency[numBands], bandwidth[numBands], gainDb[numBands];
    for (int b = 0; b < numBands; ++b)
    {
        mode[b] = getBandMode (b);
        frequency[b] = sanitised (getPlainParameter (op::bandFreq (b)), 20.0f, 20000.0f, 500.0f * (float) (b + 1));
        bandwidth[b] = sanitised (getPlainParameter (op::bandBandwidth (b)), 1.0f / 6.0f, 12.0f, 0.5f);
        gainDb[b] = sanitised (getPlainParameter (op::bandGain (b)), -20.0f, 20.0f, 0.0f);
    }

    // The edge band: the lowest-frequency band that is on (the lower number on a tie).
    int edgeBand = -1;
    for (int b = 0; b < numBands; ++b)
        if (mode[b] != orvelle::bandmode::off && (edgeBand < 0 || frequency[b] < frequency[edgeBand]))
            edgeBand = b;

    for (int b = 0; b < numBands; ++b)
    {
        auto& filter = bandFilters[b];
        const int m = mode[b];
        const float w = bandwidth[b];
        const float g = gainDb[b];

        int type = tesk::BandFilter::BandPass;
        float designFrequency = frequency[b];

        if (b == edgeBand)
        {
            // A band reaching below the audible range becomes a low-pass at its upper
            // edge, or a flat gain when it also reaches past the top.
            const float e = std::exp2 (-0.5f * w);
            if (frequency[b] * e < lowestEdgeHz)
            {
                designFrequency = frequency[b] / e;
                type = designFrequency > highestEdgeHz ? tesk::BandFilter::FlatGain : tesk::BandFilter::LowPass;
            }
        }

        if (type != filter.type)
        {
            filter.type = type;
            filter.design();
            filter.cascade.resetState (filter.numChannels);
        }

        if (designFrequency != filter.frequency || w != filter.bandwidth || g != filter.gainDb)
        {
            filter.frequency = designFrequency;
            filter.bandwidth = w;
            filter.gainDb = g;
            filter.design();
        }

        const bool enabled = m != orvelle::bandmode::off;
        if (enabled != filter.enabled)
        {
            if (enabled)
                filter.cascade.resetState (filter.numChannels);
            filter.enabled = enabled;
        }

        if (matched != filter.phaseMatched)
        {
            filter.phaseMatched = matched;
            filter.design();
        }

        // Entering or leaving track mode changes the band's phase-matching response (the
        // tracking band's response is the dry chain's alone), though no designed value
        // moves: ask for a new capture.
        const bool tracking = m == orvelle::bandmode::track;
        if (tracking != bandTracking[b])
        {
            bandTracking[b] = tracking;
            if (filter.phaseMatched)
                filter.captureRequested = true;
        }

        if (tracking)
            trackGainRamp.setTarget (gainFromDb (g));

        for (auto& generator : generators[b])
        {
            if (generator.active != enabled)
            {
                if (enabled)
                    generator.activationReset();
                generator.active = enabled;
            }

            generator.dynamicsRamp.setTarget (dynamics);
            generator.inputGainRamp.setTarget (enabled ? driveFactor : 0.0f);
            for (auto& ramp : generator.harmonicGainRamps)
                ramp.setTarget (harmonicGain);
        }
    }

    // Solos: with none set every harmonic is audible, otherwise only the soloed ones.
    bool soloed[6] {};
    bool anySolo = false;
    for (int k = 1; k <= 5; ++k)
    {
        soloed[k] = getPlainParameter (op::solo (k)) > 0.5f;
        anySolo = anySolo || soloed[k];
    }
    const auto audible = [&] (int k) { return ! anySolo || soloed[k]; };

    const auto levelDb = [this] (int k)
    {
        static constexpr float defaults[] = { 0.0f, -12.041f, -19.084f, -24.082f, -27.959f };
        return sanitised (getPlainParameter (op::level (k)), -80.0f, 12.0f, defaults[k - 1]);
    };

    // Harmonic 1 is the dry signal; Strength does not apply to it.
    dryLevelRamp.setTarget (audible (1) ? levelGain (levelDb (1)) : 0.0f);

    const float strength = sanitised (getPlainParameter (op::strength), 0.0f, 200.0f, 100.0f);
    const float harmonicsGain = strengthGain (strength);

    for (int k = 2; k <= 5; ++k)
    {
        const float level = audible (k) ? levelGain (levelDb (k)) * harmonicsGain : 0.0f;
        for (auto& band : generators)
            for (auto& generator : band)
                generator.harmonicLevelRamps[k - 2].setTarget (generator.active ? level : 0.0f);
    }

    // Harmonics 2 and 5 go to the Spread side, 3 and 4 to the opposite one.
    const float spread = sanitised (getPlainParameter (op::stereoSpread), -1.0f, 1.0f, 0.0f);
    spreadRamp25.setTarget (spread);
    spreadRamp34.setTarget (-spread);
}
