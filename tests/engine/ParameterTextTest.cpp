// The texts a host and the editor show for the product's parameters: no value reads
// as a negative zero, at the defaults and at every grid mark of every range; band
// frequencies read right next to the host's label "Hz" and read back to their value.

#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using enginetest::Harness;

namespace
{
/** "-0", "-0.0", "-0.00" and the like: a minus sign with no non-zero digit after it. */
bool readsAsNegativeZero (const juce::String& text)
{
    return text.startsWith ("-0") && ! text.substring (2).containsAnyOf ("123456789");
}
} // namespace

TEST (ParameterText, NoHostParameterReadsMinusZeroAtItsDefaultOrGridValues)
{
    Harness h;
    const auto& parameters = h.p().getParameters();
    ASSERT_EQ (parameters.size(), 32);

    int textsChecked = 0;
    const auto check = [&] (const juce::String& text, const juce::String& what)
    {
        ++textsChecked;
        EXPECT_FALSE (readsAsNegativeZero (text)) << what << " reads " << text;
    };

    for (auto* parameter : parameters)
    {
        auto* hostParam = dynamic_cast<tesk::HostParam*> (parameter);
        ASSERT_NE (hostParam, nullptr);
        ASSERT_NE (hostParam->range, nullptr);
        const auto& range = *hostParam->range;
        const auto name = hostParam->getName (100);

        // Plain values as the owner gives them, with their normalised positions.
        std::vector<std::pair<float, juce::String>> plainValues { { hostParam->defaultValue.load(), "default" } };
        for (const auto& grid : range.gridValues)
            plainValues.emplace_back (grid.value, "grid " + juce::String (grid.value));

        for (const auto& [plain, label] : plainValues)
        {
            const auto what = name + " at " + label;
            check (range.getText (plain), what);
            check (range.getTextFullPrecision (plain), what + " (full precision)");
            check (range.getDisplayText (plain), what + " (display)");

            // The host's route: the position, back to a plain value, to text.
            const float normalised = range.convertTo0to1 (plain);
            check (hostParam->getText (normalised, 100), what + " (host text)");
            const float backAgain = range.convertFrom0to1 (normalised);
            check (range.getText (backAgain), what + " (after the position)");
            check (range.getTextFullPrecision (backAgain), what + " (after the position, full precision)");

            // An automation lane writes the position; the host then reads the current text.
            hostParam->setValue (normalised);
            check (hostParam->getCurrentValueAsText(), what + " (current text after a host write)");
        }

        // The host's own default position.
        check (hostParam->getText (hostParam->getDefaultValue(), 100), name + " at the host's default position");
    }

    EXPECT_GT (textsChecked, 32 * 8);

    // The case that showed the fault: 0 dB does not survive the level curve exactly.
    auto& levelH1 = h.hostParam (orvelle::param::level (1));
    ASSERT_EQ (levelH1.getName (100), "Level H1");
    EXPECT_EQ (levelH1.getText (levelH1.getDefaultValue(), 100), "0");
}

namespace
{
/** The four "BandN Freq" host parameters, checked by name. */
std::vector<tesk::HostParam*> bandFrequencyParameters (Harness& h)
{
    std::vector<tesk::HostParam*> result;
    for (int band = 0; band < 4; ++band)
    {
        auto& hostParam = h.hostParam (orvelle::param::bandFreq (band));
        EXPECT_EQ (hostParam.getName (100), "Band" + juce::String (band + 1) + " Freq");
        EXPECT_TRUE (hostParam.range->isFrequency());
        result.push_back (&hostParam);
    }
    return result;
}
} // namespace

TEST (ParameterText, BandFrequenciesReachTheHostInKiloHertzWithTheirPrefix)
{
    Harness h;
    const auto parameters = bandFrequencyParameters (h);

    // Hosts show text and label together: the label stays the unit at 0, and a
    // frequency shown in kHz carries its "k". Band 1 starts from the Init state.
    const char* const defaults[] = { "67.1", "1k", "1.5k", "2k" };
    for (int band = 0; band < 4; ++band)
    {
        auto& p = *parameters[(size_t) band];
        EXPECT_EQ (p.getLabel(), juce::String ("Hz"));
        EXPECT_EQ (p.getText (p.getDefaultValue(), 0), juce::String (defaults[band]));
        EXPECT_EQ (p.getCurrentValueAsText(), juce::String (defaults[band]));
    }

    // The host's text of a position next to the editor's text of the same value: the
    // editor keeps the bare number with its own unit.
    struct Case
    {
        float hz;
        const char* hostText;
        const char* editorText;
        const char* editorUnit;
    };
    const Case cases[] = {
        { 20.0f, "20", "20", "Hz" },        { 440.0f, "440", "440", "Hz" },
        { 999.8f, "1000", "1000", "Hz" },   { 1000.0f, "1k", "1", "kHz" },
        { 1500.0f, "1.5k", "1.5", "kHz" },  { 3560.0f, "3.56k", "3.56", "kHz" },
        { 12345.0f, "12.3k", "12.3", "kHz" }, { 20000.0f, "20k", "20", "kHz" },
    };
    const auto& range = *parameters[1]->range;
    for (auto* p : parameters)
    {
        for (const auto& c : cases)
        {
            const auto what = p->getName (100) + " at " + juce::String (c.hz) + " Hz";
            EXPECT_EQ (p->getText (range.convertTo0to1 (c.hz), 0), juce::String (c.hostText)) << what;
            EXPECT_EQ (p->range->getText (c.hz), juce::String (c.editorText)) << what;
            EXPECT_EQ (p->range->getDisplayText (c.hz), juce::String (c.editorText)) << what;
            EXPECT_EQ (p->range->getUnit (c.hz), juce::String (c.editorUnit)) << what;
        }
    }

    // 999.9 Hz is the first value shown in kHz. Through the host's position it may come
    // back a hair on either side of that edge, and either side reads 1000 Hz; just above
    // it the text keeps the zeros that say the value is not quite 1 kHz.
    const auto edge = parameters[1]->getText (range.convertTo0to1 (999.9f), 0);
    EXPECT_TRUE (edge == "1.00k" || edge == "1000") << edge;
    EXPECT_EQ (parameters[1]->getText (range.convertTo0to1 (999.95f), 0), juce::String ("1.00k"));
    EXPECT_EQ (range.getText (999.9f), juce::String ("1.00"));

    // A VST3 host turns a shown text back into a value.
    auto& band2 = *parameters[1];
    for (const auto& c : cases)
        EXPECT_NEAR (range.convertFrom0to1 (band2.getValueForText (c.hostText)), c.hz, c.hz * 0.005f) << c.hostText;
}

TEST (ParameterText, BandFrequencyHostTextsReadBackToTheirValueOverTheWholeRange)
{
    Harness h;
    const auto parameters = bandFrequencyParameters (h);

    // Text -> value -> text, as a host that shows a value and lets the user type it back.
    // The value read back lies within half a step of the three shown digits, and its own
    // text reads back to the same value: one round settles it for good.
    constexpr int points = 2000;
    for (auto* p : parameters)
    {
        const auto& range = *p->range;
        for (int i = 0; i <= points; ++i)
        {
            const float position = (float) i / (float) points;
            const float hz = range.convertFrom0to1 (position);
            const auto shown = p->getText (position, 0);
            const float readBack = p->getValueForText (shown);
            const float readBackHz = range.convertFrom0to1 (readBack);
            const auto shownAgain = p->getText (readBack, 0);
            const auto what = p->getName (100) + " at " + juce::String (hz, 2) + " Hz, shown " + shown + ", again " + shownAgain;

            ASSERT_LE (std::abs (readBackHz - hz), hz * 0.005f) << what;
            ASSERT_EQ (range.getValueForText (shownAgain), range.getValueForText (shown)) << what;
            ASSERT_EQ (p->getText (p->getValueForText (shownAgain), 0), shownAgain) << what;
            // Every text fits the shortest room hosts commonly give (VST2's eight characters).
            ASSERT_LE (shown.length(), 5) << what;
        }
    }
}
