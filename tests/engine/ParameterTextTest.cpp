// The texts a host and the editor show for the product's parameters: no value reads
// as a negative zero, at the defaults and at every grid mark of every range.

#include "EngineHarness.h"

#include <gtest/gtest.h>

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
