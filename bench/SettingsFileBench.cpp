// Cost of opening the settings file, which the first instance of every process does
// (a VST3 host's plug-in scan among them): tesk::GlobalSettings created from a file and
// deleted again, as the first and only mirror of the process ("ms_per_open"; "keys_read"
// is 0 when the file was refused).
//
// "SettingsOpen/real": the file as the product writes it (eight keys).
// "SettingsOpen/alike500": the costliest file within the bounds: 500 keys of 80
// characters that differ only at their ends (JUCE's reader compares each key with all
// keys before it).
// "SettingsOpen/xmlvalues": the costliest for the guard within the bounds: 83 keys
// whose values are XML of five elements each (50 kB), which the guard parses and
// writes out as JUCE would save them.
// "SettingsOpen/longest": the plug-in's own keys at their longest, an export folder
// and a scheme name of 4095 bytes of quotation marks ("&quot;" each in the file).
// "SettingsOpen/keys300k": 300,000 keys (12 MB). "SettingsOpen/nested": 200,000
// nested elements (1.4 MB). "SettingsOpen/entity": a value with a document type whose
// entity names itself (JUCE's save expanded it until the stack overflowed). These are
// refused and set aside; the benchmark puts them back before each opening.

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
    if (name == "longest")
    {
        std::string path = "/";
        for (int i = 1; i < 4095; ++i)
            path += i % 256 == 0 ? "/" : "&quot;";
        return std::string (header) + "  <VALUE name=\"guiscale\" val=\"125.0\"/>\n  <VALUE name=\"lastexportfolder\" val=\"" + path
               + "\"/>\n  <VALUE name=\"guicolorscheme\" val=\"" + path + "\"/>\n</PROPERTIES>\n";
    }
    if (name == "alike500")
        return withKeys (500, std::string (80, 'k'));
    if (name == "keys300k")
        return withKeys (300000, "key");
    if (name == "xmlvalues")
    {
        std::string text = header;
        const std::string padding (480, 'x');
        for (int i = 0; i < 83; ++i)
            text += "  <VALUE name=\"key" + std::to_string (i) + "\" val=\"&lt;a&gt;&lt;b text=&quot;" + padding
                    + "&quot;/&gt;&lt;b/&gt;&lt;b/&gt;&lt;b/&gt;&lt;/a&gt;\"/>\n";
        return text + "</PROPERTIES>\n";
    }
    if (name == "entity")
        return std::string (header)
               + "  <VALUE name=\"guiscale\" val=\"150.0\"/>\n"
                 "  <VALUE name=\"zz\" val=\"&lt;!DOCTYPE a [&lt;!ENTITY e &quot;&amp;xe;&quot;&gt;]&gt;&lt;a&gt;&amp;e;&lt;/a&gt;\"/>\n"
                 "</PROPERTIES>\n";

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

    int keysRead = 0;
    for (auto _ : state)
    {
        {
            tesk::GlobalSettings settings (pluginData);
            keysRead = pluginData.getChild (0).getNumProperties();
            benchmark::DoNotOptimize (keysRead);
        }

        state.PauseTiming();
        // A refused file went aside: put it back for the next opening.
        for (const auto& refused : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, file.getFileName() + ".refused*"))
            refused.moveFileTo (file);
        pluginData.getChild (0).removeAllProperties (nullptr);
        state.ResumeTiming();
    }
    state.counters["keys_read"] = keysRead; // 0 when the file was refused
    state.counters["ms_per_open"] = benchmark::Counter (1.0e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    file.deleteFile();
}
} // namespace

BENCHMARK_CAPTURE (SettingsOpen, real, "real")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (SettingsOpen, alike500, "alike500")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (SettingsOpen, longest, "longest")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (SettingsOpen, xmlvalues, "xmlvalues")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (SettingsOpen, keys300k, "keys300k")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (SettingsOpen, nested, "nested")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (SettingsOpen, entity, "entity")->Unit (benchmark::kMillisecond);
