#pragma once

#include <juce_graphics/juce_graphics.h>

namespace testutil
{
/** The build folder's "test-output" directory, created when missing: where tests put
    images and other files for a person to review (never read back by a test). The
    build folder is the CMake binary directory the tests were built in. */
juce::File getTestOutputDirectory();

/** Writes image as "<name>.png" into getTestOutputDirectory(), replacing an older
    file of that name. Returns the file, or an empty File when it could not be written. */
juce::File saveImageForReview (const juce::Image& image, const juce::String& name);
} // namespace testutil
