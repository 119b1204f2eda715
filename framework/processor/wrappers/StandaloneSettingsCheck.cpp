// Part of the Standalone application only. JUCE's application opens its settings file
// (getStandaloneSettingsFile) before any of the plug-in's code runs, and its reader
// trusts the file: a crafted value crashed the application at every start. So the file
// is checked, and set aside when refused, while the program starts, before JUCE's
// application object is created.

#include "framework/processor/StandaloneSettings.h"

namespace
{
struct StandaloneSettingsCheck
{
    StandaloneSettingsCheck() { tesk::admitStandaloneSettingsFile(); }
};

const StandaloneSettingsCheck check;
} // namespace
