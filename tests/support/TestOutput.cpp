/*
 * Gives tests a folder in the build tree and saves images there as PNG files, with failure
 * reported as an empty File.
 */
#include "support/TestOutput.h"

#ifndef ORVELLE_TEST_OUTPUT_DIR
 #error "The test build defines ORVELLE_TEST_OUTPUT_DIR (the build folder's test-output directory)"
#endif

namespace testutil
{
juce::File getTestOutputDirectory()
{
    const juce::File folder (ORVELLE_TEST_OUTPUT_DIR);
    if (! folder.isDirectory())
        folder.createDirectory();
    return folder;
}

juce::File saveImageForReview (const juce::Image& image, const juce::String& name)
{
    if (! image.isValid())
        return {};

    const auto file = getTestOutputDirectory().getChildFile (name + ".png");
    // FileOutputStream appends to an existing file, so without this a second run would leave the
    // new PNG behind the old one's bytes.
    file.deleteFile();

    juce::FileOutputStream stream (file);
    if (! stream.openedOk())
        return {};

    juce::PNGImageFormat png;
    if (! png.writeImageToStream (image, stream))
        return {};

    stream.flush();
    return file;
}
} // namespace testutil
