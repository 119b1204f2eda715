#pragma once

#include <juce_core/juce_core.h>

// Build settings of the product that the framework needs by name. The plug-in
// target defines them; the library, tests and benchmarks see the same values.

#ifndef JucePlugin_Name
 #error "The product's plug-in definitions are missing from this build"
#endif

namespace tesk::product
{
/** Product name: the processor's name, the saved state's "magic" and the settings file's name. */
inline constexpr const char* name = JucePlugin_Name;
/** Bundle identifier: names the folder of the user's data below "Dunmere". */
inline constexpr const char* bundleIdentifier = JUCE_STRINGIFY (JucePlugin_CFBundleIdentifier);
/** Product version written into saved states as "pluginversion". */
inline constexpr const char* version = JucePlugin_VersionString;
/** Maker's folder name below the user's application-data folder. */
inline constexpr const char* makerFolder = "Dunmere";
/** The maker's web site: the company web address the plug-in target is built with. */
inline constexpr const char* makerWebsite = JucePlugin_ManufacturerWebsite;
} // namespace tesk::product
