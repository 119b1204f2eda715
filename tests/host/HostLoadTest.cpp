#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

namespace
{
juce::File vst3Bundle() { return juce::File (ORVELLE_VST3_BINARY_DIR).getParentDirectory().getParentDirectory(); }
juce::File lv2Bundle() { return juce::File (ORVELLE_LV2_BUNDLE_DIR); }
} // namespace

TEST (HostLoad, BundlesExist)
{
    EXPECT_TRUE (vst3Bundle().isDirectory()) << vst3Bundle().getFullPathName();
    EXPECT_TRUE (lv2Bundle().isDirectory()) << lv2Bundle().getFullPathName();
}
