// Cost of loading a saved state on the message thread, as a host's session load does
// (tesk::PluginProcessor::setStateInformation, "ms_per_load"), and of loading a preset
// file, as a click in the preset menu does (loadProgramFromFile). "applied" is 1 when
// the state was taken, 0 when it was refused.
//
// "StateLoad/product": the product's own state, as it saves it, into the product.
// The other states go into a small framework processor, a new one for each load:
// - At the bounds, each as XML and as JUCE's tree stream: "wide" 1022 sibling nodes
//   under "params" (every path lookup of the merge walks them); "full" 127 nodes of
//   512 properties; "escaped" one attribute of 6000 "&amp;"; "cjk" a description of
//   CJK characters as long as the size bound allows (8 MB, a million references).
// - Large, loaded whole (references and CDATA sections count as characters):
//   "entities_xml" an attribute of a million entities; "cdata_xml" 500,000 CDATA
//   sections.
// - Hostile, all refused: "nested_xml" 1,000,000 nested elements; "big_xml" 20 MB;
//   "count_stream" a child count of 2^31 - 1; "nested_stream" 100,000 nested nodes.
// "XmlRead/<case>": the reader of outside XML alone (tesk::parseBoundedXml within the
// state bounds) on the XML of "product" and "cjk", and "XmlReadJuce/<case>" JUCE's own
// parser on the same text, for comparison ("ms_per_read").
// "PresetLoad/real": a preset the product saved. "PresetLoad/newer": one of a newer
// format (read, then refused). "PresetLoad/huge": 24 MB (refused by its size).
// "PresetLoad/pipe": a named pipe (never opened).

#include <benchmark/benchmark.h>

#include "tests/support/ProbeProcessor.h"
#include "tests/support/StateBytes.h"

#include "engine/OrvelleAudioProcessor.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/PluginState.h"
#include "framework/processor/XmlReader.h"
#include "framework/processor/Presets.h"
#include "framework/processor/DataFolder.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
namespace id = tesk::id;
using namespace tesk::statelimits;
using testutil::bytesOf;
using testutil::xmlState;

juce::ValueTree root()
{
    juce::ValueTree tree (id::plugindata);
    tree.setProperty (id::magic, "Orvelle", nullptr);
    return tree;
}

juce::MemoryBlock stateBytes (const std::string& name)
{
    const bool xml = name.size() > 4 && name.compare (name.size() - 4, 4, "_xml") == 0;
    const auto kind = name.substr (0, name.find ('_'));

    if (kind == "wide")
    {
        auto tree = root();
        juce::ValueTree params (id::params);
        for (int i = 0; i < maxNodes - 2; ++i)
            params.appendChild (juce::ValueTree ("n"), nullptr);
        tree.appendChild (params, nullptr);
        return testutil::encodeState (tree, xml);
    }
    if (kind == "full")
    {
        auto tree = root();
        for (int n = 0; n < maxValues / maxPropertiesPerNode - 1; ++n)
        {
            juce::ValueTree node ("n");
            for (int i = 0; i < maxPropertiesPerNode; ++i)
                node.setProperty ("p" + juce::String (i), i, nullptr);
            tree.appendChild (node, nullptr);
        }
        return testutil::encodeState (tree, xml);
    }
    if (kind == "escaped")
    {
        auto tree = root();
        juce::ValueTree params (id::params);
        params.setProperty ("text", juce::String::repeatedString ("x&", 6000), nullptr);
        tree.appendChild (params, nullptr);
        return testutil::encodeState (tree, xml);
    }
    if (kind == "cjk")
    {
        auto tree = root();
        juce::ValueTree params (id::params);
        // "&#20013;" is 8 bytes; the rest of the state stays below 200.
        params.setProperty (id::presetdesc, juce::String::repeatedString (juce::String::charToString (0x4e2d), (int) (maxBytes - 200) / 8), nullptr);
        tree.appendChild (params, nullptr);
        return testutil::encodeState (tree, xml);
    }
    if (name == "nested_xml")
        return bytesOf (xmlState (juce::String::repeatedString ("<n>", 1000000) + juce::String::repeatedString ("</n>", 1000000)));
    if (name == "entities_xml")
        return bytesOf (xmlState ("<n a=\"" + juce::String::repeatedString ("&amp;", 1000000) + "\"/>"));
    if (name == "cdata_xml")
        return bytesOf (xmlState (juce::String::repeatedString ("<![CDATA[x]]>", 500000)));
    if (name == "big_xml")
    {
        juce::MemoryBlock large (20u * 1024u * 1024u, true);
        std::memcpy (large.getData(), "<?xml", 5);
        return large;
    }

    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeString ("plugindata");
    out.writeCompressedInt (1);
    out.writeString ("magic");
    juce::var ("Orvelle").writeToStream (out);
    if (name == "count_stream")
    {
        out.writeCompressedInt (0x7fffffff);
    }
    else // nested_stream
    {
        out.writeCompressedInt (1);
        for (int i = 1; i < 100000; ++i)
        {
            out.writeString ("n");
            out.writeCompressedInt (0);
            out.writeCompressedInt (i + 1 < 100000 ? 1 : 0);
        }
    }
    out.flush();
    return block;
}

void StateLoad (benchmark::State& state, const char* name)
{
    const std::string caseName (name);
    bool applied = false;

    if (caseName == "product")
    {
        OrvelleAudioProcessor processor;
        const auto bytes = testutil::saveState (processor);
        for (auto _ : state)
            processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
        applied = tesk::decodeState (bytes.getData(), bytes.getSize()).isValid();
    }
    else
    {
        const auto bytes = stateBytes (caseName);
        for (auto _ : state)
        {
            state.PauseTiming();
            auto processor = std::make_unique<testutil::ProbeProcessor>();
            processor->params.setProperty (id::progname, "Init", nullptr);
            processor->initialiseState();
            state.ResumeTiming();

            processor->setStateInformation (bytes.getData(), (int) bytes.getSize());

            state.PauseTiming();
            processor.reset();
            state.ResumeTiming();
        }
        applied = tesk::decodeState (bytes.getData(), bytes.getSize()).isValid();
    }

    state.counters["applied"] = applied ? 1.0 : 0.0;
    state.counters["ms_per_load"] = benchmark::Counter (1.0e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

juce::MemoryBlock xmlOf (const std::string& caseName)
{
    if (caseName == "product")
    {
        OrvelleAudioProcessor processor;
        return testutil::saveState (processor);
    }
    return stateBytes (caseName + "_xml");
}

void XmlRead (benchmark::State& state, const char* name)
{
    const auto bytes = xmlOf (name);
    constexpr tesk::XmlLimits limits { maxBytes, maxDepth, maxNodes, maxPropertiesPerNode, maxValues };
    for (auto _ : state)
    {
        auto tree = tesk::parseBoundedXml (bytes.getData(), bytes.getSize(), limits);
        benchmark::DoNotOptimize (tree);
    }
    state.counters["ms_per_read"] = benchmark::Counter (1.0e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void XmlReadJuce (benchmark::State& state, const char* name)
{
    const auto text = xmlOf (name).toString();
    for (auto _ : state)
    {
        auto tree = juce::parseXML (text);
        benchmark::DoNotOptimize (tree);
    }
    state.counters["ms_per_read"] = benchmark::Counter (1.0e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void PresetLoad (benchmark::State& state, const char* name)
{
    const std::string caseName (name);
    OrvelleAudioProcessor processor;
    const auto folder = tesk::getDataSubFolder (tesk::presets::folderName);
    const auto file = folder.getChildFile ("Bench " + juce::String (name) + ".orvlpreset");
    file.deleteFile();

    if (caseName == "real" || caseName == "newer")
    {
        auto text = testutil::saveState (processor).toString();
        if (caseName == "newer")
            text = text.replace ("version=\"0.9.0\"", "version=\"2.0\"");
        file.replaceWithText (text);
    }
    else if (caseName == "huge")
    {
        juce::FileOutputStream out (file);
        const juce::MemoryBlock chunk (1 << 20, true);
        out.write ("<?xml", 5);
        for (int i = 0; i < 24; ++i)
            out.write (chunk.getData(), chunk.getSize());
    }
    else
    {
        mkfifo (file.getFullPathName().toRawUTF8(), 0600);
    }

    bool applied = false;
    for (auto _ : state)
        applied = processor.loadProgramFromFile (file);

    state.counters["applied"] = applied ? 1.0 : 0.0;
    state.counters["ms_per_load"] = benchmark::Counter (1.0e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    file.deleteFile();
}
} // namespace

BENCHMARK_CAPTURE (StateLoad, product, "product")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (StateLoad, wide_xml, "wide_xml")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (StateLoad, wide_stream, "wide_stream")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (StateLoad, full_xml, "full_xml")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (StateLoad, full_stream, "full_stream")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (StateLoad, escaped_xml, "escaped_xml")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (StateLoad, escaped_stream, "escaped_stream")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (StateLoad, cjk_xml, "cjk_xml")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (StateLoad, cjk_stream, "cjk_stream")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (StateLoad, nested_xml, "nested_xml")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (StateLoad, entities_xml, "entities_xml")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (StateLoad, cdata_xml, "cdata_xml")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (StateLoad, big_xml, "big_xml")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (StateLoad, count_stream, "count_stream")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (StateLoad, nested_stream, "nested_stream")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (XmlRead, product, "product")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (XmlRead, cjk, "cjk")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (XmlReadJuce, product, "product")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (XmlReadJuce, cjk, "cjk")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (PresetLoad, real, "real")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (PresetLoad, newer, "newer")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (PresetLoad, huge, "huge")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (PresetLoad, pipe, "pipe")->Unit (benchmark::kMillisecond);
