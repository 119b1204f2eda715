#pragma once

#include <juce_core/juce_core.h>

#include "framework/processor/ParameterRange.h"

/** The product's parameter vocabulary: tree identifiers, host parameter indices and
    value ranges. All of it is built once at load time and shared, read-only, by every
    instance and by the editor.
*/
namespace orvelle
{
namespace id
{
extern const juce::Identifier level_h1;
extern const juce::Identifier level_h2;
extern const juce::Identifier level_h3;
extern const juce::Identifier level_h4;
extern const juce::Identifier level_h5;
extern const juce::Identifier solo_h1;
extern const juce::Identifier solo_h2;
extern const juce::Identifier solo_h3;
extern const juce::Identifier solo_h4;
extern const juce::Identifier solo_h5;
extern const juce::Identifier dynamics;
extern const juce::Identifier stereospread;
extern const juce::Identifier phasemode;
extern const juce::Identifier f0trackfreq;
extern const juce::Identifier band1mode;
extern const juce::Identifier band2mode;
extern const juce::Identifier band3mode;
extern const juce::Identifier band4mode;
extern const juce::Identifier band1freq;
extern const juce::Identifier band2freq;
extern const juce::Identifier band3freq;
extern const juce::Identifier band4freq;
extern const juce::Identifier band1bw;
extern const juce::Identifier band2bw;
extern const juce::Identifier band3bw;
extern const juce::Identifier band4bw;
extern const juce::Identifier band1gain;
extern const juce::Identifier band2gain;
extern const juce::Identifier band3gain;
extern const juce::Identifier band4gain;
extern const juce::Identifier strength;
extern const juce::Identifier acurvesetdata;
extern const juce::Identifier envalgorithm;
extern const juce::Identifier envwindow;

/** Level property of harmonic k (1..5). */
const juce::Identifier& levelOf (int harmonic) noexcept;
/** Solo property of harmonic k (1..5). */
const juce::Identifier& soloOf (int harmonic) noexcept;
/** Mode, frequency, bandwidth and gain properties of band b (1..4). */
const juce::Identifier& modeOf (int band) noexcept;
const juce::Identifier& freqOf (int band) noexcept;
const juce::Identifier& bandwidthOf (int band) noexcept;
const juce::Identifier& gainOf (int band) noexcept;
} // namespace id

/** Host parameter indices. Band b (0..3) has its mode, frequency (Hz), bandwidth
    (octaves) and gain (dB) at bandMode (b) .. bandMode (b) + 3. */
namespace param
{
constexpr int bypass = 0;
constexpr int levelH1 = 1;    ///< harmonic k's level at levelH1 + k - 1
constexpr int soloH1 = 6;     ///< harmonic k's solo at soloH1 + k - 1
constexpr int dynamics = 11;
constexpr int drive = 12;
constexpr int stereoSpread = 13;
constexpr int strength = 14;
constexpr int phaseMode = 15;
constexpr int band1Mode = 16;
constexpr int count = 32;

constexpr int level (int harmonic) noexcept { return levelH1 + harmonic - 1; }
constexpr int solo (int harmonic) noexcept { return soloH1 + harmonic - 1; }
constexpr int bandMode (int band) noexcept { return band1Mode + 4 * band; }
constexpr int bandFreq (int band) noexcept { return band1Mode + 4 * band + 1; }
constexpr int bandBandwidth (int band) noexcept { return band1Mode + 4 * band + 2; }
constexpr int bandGain (int band) noexcept { return band1Mode + 4 * band + 3; }
} // namespace param

/** Band mode values as they are stored in the tree ints; the host sees 1 and 2 as "on". */
namespace bandmode
{
constexpr int off = 0;
constexpr int on = 1;
constexpr int track = 2;
} // namespace bandmode

/** Phase mode values: 0 "minimal", 1 "match" (40 ms of latency, phases matched). */
namespace phasemode
{
constexpr int minimal = 0;
constexpr int match = 1;
} // namespace phasemode

/** Value ranges of the product's parameters. */
namespace range
{
extern tesk::ParameterRangeMixerSoftkneeLevel level; ///< -80..12 dB, "-∞" at -80
extern tesk::ParameterRangeFrequency frequency;      ///< 20..20000 Hz, logarithmic
extern tesk::ParameterRangePower bandwidth;          ///< 1/6..12 oct, square law
extern tesk::ParameterRangePowerSym drive;           ///< -30..30 dB, square law around 0
extern tesk::ParameterRange bandGain;                ///< -20..20 dB
extern tesk::ParameterRangeStrings phaseMode;        ///< "minimal", "match"
extern tesk::ParameterRangeStrings bandModeNames;    ///< "off", "on", "track" (texts of the band mode values)
extern tesk::ParameterRangeStrings envelopeAlgorithm; ///< "Hilbert", "PeakMatch" (not bound to anything)
extern tesk::ParameterRangePower envelopeWindow;     ///< 0.5..100 ms (not bound to anything)
} // namespace range

/** Size names of the editor ("large", "normal", "small"). */
namespace text
{
extern const char* const sizeLarge;
extern const char* const sizeNormal;
extern const char* const sizeSmall;
} // namespace text
} // namespace orvelle
