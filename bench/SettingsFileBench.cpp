// Cost of opening the settings file, which the first instance of every process does
// (a VST3 host's plug-in scan among them): tesk::GlobalSettings created from a file and
// deleted again, as the first and only mirror of the process ("ms_per_open").
//
// "SettingsOpen/real": the file as the product writes it (eight keys).
// "SettingsOpen/alike500": the costliest file within the bounds: 500 keys of 80
// characters that differ only at their ends (JUCE's reader compares each key with all
// keys before it).
// "SettingsOpen/keys300k": 300,000 keys (12 MB). "SettingsOpen/nested": 200,000
// nested elements (1.4 MB). Both are refused and set aside; the benchmark puts them
// back before each opening.

#include <benchmark/benchmark.h>

#include "framework/processor/GlobalSettings.h"
#include "framework/processor/Identifiers.h"

#include <string>

namespace
{
const char* header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";

std::string withKeys (int numKeys, const std::string& prefix)
{
    std::string text = header;
    for (int i = 0; i < numKeys; ++i)
        text += "  <VALUE name=\"" + prefix + std::to_string (i) + "\" val=\"value\"/>\n";
    return text + "</PROPERTIES>\n";
}

std::string settingsText (const std::string& name)
{
    if (name == "real")
        return std::string (header)
               + "  <VALUE name=\"tooltips\" val=\"1\"/>\n  <VALUE name=\"cycleallpresets\" val=\"1\"/>\n"
                 "  <VALUE name=\"guiscale\" val=\"125.0\"/>\n  <VALUE name=\"tuning\" val=\"440.0\"/>\n"
                 "  <VALUE name=\"guicolorscheme\" val=\"bright\"/>\n  <VALUE name=\"guirate\" val=\"30.0\"/>\n"
                 "  <VALUE name=\"initpresetcreated\" val=\"1\"/>\n"
                 "  <VALUE name=\"lastexportfolder\" val=\"/home/user/Documents/Orvelle presets\"/>\n</PROPERTIES>\n";
    if (name == "alike500")
        return withKeys (500, std::string (80, 'k'));
    if (name == "keys300k")
        return withKeys (300000, "key");

    std::string text = header;
    for (int i = 0; i < 200000; ++i)
        text += "<VALUE>";
    return text;
}

void SettingsOpen (benchmark::State& state, const char* name)
{
    const auto file = tesk::GlobalSettings::getSettingsFile();
    const auto text = settingsText (name);
    file.replaceWithData (text.data(), text.size());

    juce::ValueTree pluginData (tesk::id::plugindata);
    pluginData.appendChild (juce::ValueTree (tesk::id::globalparams), nullptr);

    for (auto _ : state)
    {
        {
            tesk::GlobalSettings settings (pluginData);
            benchmark::DoNotOptimize (pluginData.getChild (0).getNumProperties());
        }

        state.PauseTiming();
        // A refused file went aside: put it back for the next opening.
        for (const auto& refused : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, file.getFileName() + ".refused*"))
            refused.moveFileTo (file);
        pluginData.getChild (0).removeAllProperties (nullptr);
        state.ResumeTiming();
    }
    state.counters["ms_per_open"] = benchmark::Counter (1.0e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    file.deleteFile();
}
} // namespace

BENCHMARK_CAPTURE (SettingsOpen, real, "real")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (SettingsOpen, alike500, "alike500")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (SettingsOpen, keys300k, "keys300k")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (SettingsOpen, nested, "nested")->Unit (benchmark::kMillisecond);
