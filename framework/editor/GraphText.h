#pragma once

#include <juce_core/juce_core.h>

#include <charconv>

namespace tesk::graphtext
{
/** The value in fixed notation with the given number of decimals ("440", "1.50").
    Independent of the C locale, which hosts may switch to a decimal comma. */
inline juce::String fixed (double value, int decimals)
{
    char buffer[400];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, decimals);
    return result.ec == std::errc() ? juce::String (buffer, (size_t) (result.ptr - buffer)) : juce::String();
}

/** The shortest general notation with up to six significant digits, as printf's %g,
    independent of the C locale. */
inline juce::String general (double value)
{
    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::general, 6);
    return result.ec == std::errc() ? juce::String (buffer, (size_t) (result.ptr - buffer)) : juce::String();
}
} // namespace tesk::graphtext
