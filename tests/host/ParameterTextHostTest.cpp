// What hosts show of the band frequencies, through the built VST3 and LV2 binaries:
// a VST3 host asks the plug-in for the text of a position and for the position of a
// typed text, and shows the text next to the parameter's label; an LV2 host gets no
// texts for continuous parameters and formats the bare position itself.

#include "host/PluginHosting.h"

#include <gtest/gtest.h>

#include <cmath>

using hosttest::findParameter;
using hosttest::Format;

namespace
{
const char* const bandFrequencyNames[] = { "Band1 Freq", "Band2 Freq", "Band3 Freq", "Band4 Freq" };
} // namespace

TEST (ParameterTextHost, Vst3ShowsBandFrequenciesInKiloHertzAndReadsTheTextsBack)
{
    auto plugin = hosttest::load (Format::vst3, 48000.0, 512);
    ASSERT_NE (plugin, nullptr);

    // The label is the unit; the text read next to it gives the right frequency. Band 1
    // starts from the Init state, the others at 500 Hz times the band number.
    const char* const defaults[] = { "67.1", "1k", "1.5k", "2k" };
    for (int band = 0; band < 4; ++band)
    {
        auto* param = findParameter (*plugin, bandFrequencyNames[band]);
        ASSERT_NE (param, nullptr) << bandFrequencyNames[band];
        SCOPED_TRACE (bandFrequencyNames[band]);
        EXPECT_EQ (param->getLabel(), juce::String ("Hz"));
        EXPECT_EQ (param->getText (param->getDefaultValue(), 128), juce::String (defaults[band]));
        EXPECT_EQ (param->getCurrentValueAsText(), juce::String (defaults[band]));
        EXPECT_EQ (param->getText (0.0f, 128), juce::String ("20"));
        EXPECT_EQ (param->getText (1.0f, 128), juce::String ("20k"));
    }

    auto* band2 = findParameter (*plugin, "Band2 Freq");
    ASSERT_NE (band2, nullptr);

    // Typed texts land on the frequency they name, and show as they were typed.
    const float oneKilohertz = band2->getValueForText ("1k");
    EXPECT_NEAR (oneKilohertz, band2->getDefaultValue(), 1e-6f);
    EXPECT_EQ (band2->getValueForText ("1000"), oneKilohertz);
    for (const char* typed : { "20", "440", "1k", "3.56k", "12.3k", "20k" })
        EXPECT_EQ (band2->getText (band2->getValueForText (typed), 128), juce::String (typed));

    // Text -> position -> text across the range: the position read back from a shown
    // text lies within the text's three digits (0.5 % of the frequency, 0.00072 of the
    // logarithmic position over 20 Hz..20 kHz), and its text reads back unchanged.
    constexpr int points = 200;
    const float withinShownDigits = (float) (std::log2 (1.005) / std::log2 (1000.0));
    for (int i = 0; i <= points; ++i)
    {
        const float position = (float) i / (float) points;
        const auto shown = band2->getText (position, 128);
        const float readBack = band2->getValueForText (shown);
        const auto shownAgain = band2->getText (readBack, 128);
        ASSERT_NEAR (readBack, position, withinShownDigits) << shown;
        ASSERT_EQ (band2->getText (band2->getValueForText (shownAgain), 128), shownAgain) << shown;
    }
}

TEST (ParameterTextHost, Lv2CarriesBandFrequenciesAsBarePositions)
{
    // JUCE's LV2 client describes a parameter of this kind in the bundle by name,
    // default and the bounds 0..1 only: no unit and no texts (scale points are written
    // for switches and lists alone). An LV2 host therefore shows the position as a
    // number, and the plug-in's frequency texts never reach it.
    auto plugin = hosttest::load (Format::lv2, 48000.0, 512);
    ASSERT_NE (plugin, nullptr);

    const auto description = hosttest::bundle (Format::lv2).getChildFile ("dsp.ttl").loadFileAsString();
    ASSERT_TRUE (description.contains ("lv2:Parameter")) << "no parameters in the bundle's description";

    for (const char* name : bandFrequencyNames)
    {
        SCOPED_TRACE (name);
        auto* param = findParameter (*plugin, name);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getLabel(), juce::String());
        EXPECT_FALSE (param->isDiscrete());
        for (const float position : { 0.0f, 0.25f, 0.566323f, 1.0f })
        {
            const auto shown = param->getText (position, 1024);
            EXPECT_EQ (shown, juce::String (position));
            EXPECT_FLOAT_EQ (param->getValueForText (shown), position);
        }

        // The parameter's block in the bundle: up to the "." that ends it.
        const auto block = description.fromFirstOccurrenceOf ("rdfs:label \"" + juce::String (name) + "\"", true, false)
                               .upToFirstOccurrenceOf (" .\n", false, false);
        ASSERT_TRUE (block.isNotEmpty());
        EXPECT_TRUE (block.contains ("lv2:minimum 0.0 ;") && block.contains ("lv2:maximum 1.0")) << block;
        EXPECT_FALSE (block.contains ("units:") || block.contains ("scalePoint")) << block;
    }
}
