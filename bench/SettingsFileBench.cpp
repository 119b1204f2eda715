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
// "SettingsOpen/controls": the export folder and the scheme name at their longest
// with 3,200 control characters each ("&#1;" each in the file).
// "SettingsOpen/keys300k": 300,000 keys (12 MB). "SettingsOpen/nested": 200,000
// nested elements (1.4 MB). "SettingsOpen/pi": a processing instruction inside the
// document element (JUCE's parser never returned on it). These are refused and set
// aside. "SettingsOpen/entity": a value with a document type whose entity names itself
// (JUCE's save expanded it until the stack overflowed): the value is dropped, the file
// set aside and the rest written in its place. The benchmark puts a file that was set
// aside back before each opening.
//
// "StandaloneOpen/<case>": the Standalone application's start with its settings file:
// the check, then juce::PropertiesFile opening the file, the audio setup read as XML
// and the state decoded from base 64, as the application does ("ms_per_open";
// "state_bytes" the size of the state decoded, 0 when the file or the value was
// refused). "real": the file the application writes (a setup, a state of 2 kB, the
// window position). "largest": a state of statelimits::maxBytes (11 MB in base 64).
// "longrefs": 8,000 references of "&#" and 1,400 zeros in 11 MB (JUCE's parser took
// seconds to minutes on them), refused. "badstate": a state whose byte count is -1
// (JUCE's decoder allocated 2^64 - 1 bytes), dropped.

#include <benchmark/benchmark.h>

#include "framework/processor/GlobalSettings.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/PluginState.h"
#include "framework/processor/StandaloneSettings.h"

#include <juce_data_structures/juce_data_structures.h>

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
    if (name == "controls")
    {
        std::string path = "/";
        for (int i = 1; i < 4095; ++i)
            path += i % 256 == 0 ? "/" : (i % 5 == 0 ? "x" : "&#1;");
        return std::string (header) + "  <VALUE name=\"guiscale\" val=\"125.0\"/>\n  <VALUE name=\"lastexportfolder\" val=\"" + path
               + "\"/>\n  <VALUE name=\"guicolorscheme\" val=\"" + path + "\"/>\n</PROPERTIES>\n";
    }
    if (name == "pi")
        return std::string (header) + "  <VALUE name=\"guiscale\" val=\"150.0\"/>x<?p?>y\n</PROPERTIES>\n";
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

//==============================================================================
/** The Standalone application's settings file of the case name. */
std::string standaloneText (const std::string& name)
{
    const auto withState = [] (const juce::String& filterState)
    {
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA");
        setup.setAttribute ("audioOutputDeviceName", "Built-in Audio Analog Stereo");
        setup.setAttribute ("audioDeviceRate", 48000.0);
        setup.setAttribute ("audioDeviceBufferSize", 512);
        juce::XmlElement document ("PROPERTIES");
        const auto add = [&document] (const char* key) -> juce::XmlElement&
        {
            auto* e = document.createNewChildElement ("VALUE");
            e->setAttribute ("name", key);
            return *e;
        };
        add ("audioSetup").addChildElement (new juce::XmlElement (setup));
        add ("filterState").setAttribute ("val", filterState);
        add ("shouldMuteInput").setAttribute ("val", "0");
        add ("windowX").setAttribute ("val", "120");
        add ("windowY").setAttribute ("val", "80");
        return document.toString().toStdString();
    };
    const auto state = [] (std::size_t bytes)
    {
        juce::MemoryBlock block (bytes);
        for (std::size_t i = 0; i < bytes; ++i)
            block[i] = (char) ('a' + i % 26);
        return block.toBase64Encoding();
    };

    if (name == "real")
        return withState (state (2048));
    if (name == "largest")
        return withState (state (tesk::statelimits::maxBytes));
    if (name == "badstate")
        return withState ("-1.");

    std::string text = std::string (header) + "  <VALUE name=\"audioSetup\" val=\"";
    const std::string reference = "&#" + std::string (1400, '0') + "65;";
    for (int i = 0; i < 8000; ++i)
        text += reference;
    return text + "\"/>\n</PROPERTIES>\n";
}

void StandaloneOpen (benchmark::State& state, const char* name)
{
    const auto file = tesk::getStandaloneSettingsFile();
    file.getParentDirectory().createDirectory();
    const auto text = standaloneText (name);
    const auto putBack = [&] { file.replaceWithData (text.data(), text.size()); };
    putBack();

    juce::PropertiesFile::Options options;
    options.applicationName = "Orvelle";
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";

    std::size_t stateBytes = 0;
    for (auto _ : state)
    {
        tesk::admitStandaloneSettingsFile();
        juce::PropertiesFile settings (file, options);
        const auto setup = settings.getXmlValue ("audioSetup");
        benchmark::DoNotOptimize (setup.get());
        juce::MemoryBlock data;
        stateBytes = data.fromBase64Encoding (settings.getValue ("filterState")) ? data.getSize() : 0;

        state.PauseTiming();
        for (const auto& refused : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, file.getFileName() + ".refused*"))
            refused.deleteFile();
        putBack();
        state.ResumeTiming();
    }
    state.counters["state_bytes"] = (double) stateBytes;
    state.counters["ms_per_open"] = benchmark::Counter (1.0e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    file.deleteFile();
}
} // namespace

BENCHMARK_CAPTURE (SettingsOpen, real, "real")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (SettingsOpen, alike500, "alike500")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (SettingsOpen, longest, "longest")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (SettingsOpen, controls, "controls")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (SettingsOpen, xmlvalues, "xmlvalues")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (SettingsOpen, keys300k, "keys300k")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (SettingsOpen, nested, "nested")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (SettingsOpen, entity, "entity")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (SettingsOpen, pi, "pi")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (StandaloneOpen, real, "real")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (StandaloneOpen, largest, "largest")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (StandaloneOpen, longrefs, "longrefs")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (StandaloneOpen, badstate, "badstate")->Unit (benchmark::kMillisecond);
