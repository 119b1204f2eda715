// The LV2 binary's own entry point called as an LV2 host calls it, with the options
// hosts pass at instantiation. Hosts encode the maximum block length differently:
// Audacity 3.2 passes its 64-bit block counts labelled atom:Int, 8 bytes long. The
// plug-in instantiates whenever the value can be read at the size given, and then runs
// blocks of that length.

#include "host/PluginHosting.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace
{
/** The built LV2 binary and the port indices its dsp.ttl declares, by symbol. Loaded
    once for the process and kept, as hosts keep a plug-in library while they use it. */
struct Lv2Binary
{
    const LV2_Descriptor* descriptor = nullptr;
    std::map<std::string, uint32_t> ports;

    static const Lv2Binary& get()
    {
        static const Lv2Binary binary;
        return binary;
    }

private:
    Lv2Binary()
    {
        const auto bundle = hosttest::bundle (hosttest::Format::lv2);
        const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString().toStdString();
        std::smatch binaryName;
        if (! std::regex_search (manifest, binaryName, std::regex ("lv2:binary <([^>]+)>")))
            return;

        auto* library = dlopen (bundle.getChildFile (binaryName[1].str()).getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;

        if (auto* entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor")))
            descriptor = entry (0);

        // Port descriptions hold no nested brackets.
        const auto dsp = bundle.getChildFile ("dsp.ttl").loadFileAsString().toStdString();
        const std::regex portBlock ("\\[([^\\[\\]]*lv2:index[^\\[\\]]*)\\]");
        for (auto it = std::sregex_iterator (dsp.begin(), dsp.end(), portBlock); it != std::sregex_iterator(); ++it)
        {
            const auto text = (*it)[1].str();
            std::smatch index, symbol;
            if (std::regex_search (text, index, std::regex ("lv2:index (\\d+)"))
                && std::regex_search (text, symbol, std::regex ("lv2:symbol \"([^\"]+)\"")))
                ports[symbol[1].str()] = (uint32_t) std::stoul (index[1].str());
        }
    }
};

/** The URID map a host gives: every URI gets its own number, starting at 1. */
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle handle, const char* uri)
                           {
                               auto& ids = static_cast<UridMap*> (handle)->ids;
                               return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second;
                           } };

    LV2_URID operator() (const char* uri) { return feature.map (feature.handle, uri); }
};

/** One option's value as a host lays it out in memory. */
struct OptionValue
{
    const char* key;
    const char* type;
    std::vector<unsigned char> bytes;
};

template <typename T>
std::vector<unsigned char> bytesOf (T value)
{
    std::vector<unsigned char> bytes (sizeof value);
    std::memcpy (bytes.data(), &value, sizeof value);
    return bytes;
}

/** An instance made through the binary's entry point with the features JUCE's client
    requires (URID map, bounded block length, options) and the given options. */
struct Lv2Instance
{
    Lv2Instance (double sampleRate, const std::vector<OptionValue>& values)
    {
        descriptor = Lv2Binary::get().descriptor;
        if (descriptor == nullptr)
            return;

        for (const auto& v : values)
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, map (v.key), (uint32_t) v.bytes.size(), map (v.type), v.bytes.data() });
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

        const LV2_Feature mapFeature { LV2_URID__map, &map.feature };
        const LV2_Feature bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, options.data() };
        const LV2_Feature* features[] { &mapFeature, &bounded, &optionsFeature, nullptr };

        const auto bundlePath = hosttest::bundle (hosttest::Format::lv2).getFullPathName() + "/";
        handle = descriptor->instantiate (descriptor, sampleRate, bundlePath.toRawUTF8(), features);
    }

    ~Lv2Instance()
    {
        if (activated)
            descriptor->deactivate (handle);
        if (handle != nullptr)
            descriptor->cleanup (handle);
    }

    Lv2Instance (const Lv2Instance&) = delete;
    Lv2Instance& operator= (const Lv2Instance&) = delete;

    /** Runs input through the instance in blocks of blockLength samples (the last one
        shorter when the input ends; both input channels carry it) and returns the first
        output channel. */
    std::vector<float> run (const std::vector<float>& input, int blockLength)
    {
        const auto& ports = Lv2Binary::get().ports;
        std::vector<float> in (input.begin(), input.end()), out (input.size()), out2 (input.size());
        std::vector<std::uint64_t> eventsIn (64), eventsOut (2048); // 8-byte aligned atom buffers
        float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;

        auto* sequenceIn = reinterpret_cast<LV2_Atom_Sequence*> (eventsIn.data());
        auto* sequenceOut = reinterpret_cast<LV2_Atom_Sequence*> (eventsOut.data());

        descriptor->connect_port (handle, ports.at ("in"), sequenceIn);
        descriptor->connect_port (handle, ports.at ("out"), sequenceOut);
        descriptor->connect_port (handle, ports.at ("latency"), &latency);
        descriptor->connect_port (handle, ports.at ("freeWheeling"), &freeWheeling);
        descriptor->connect_port (handle, ports.at ("enabled"), &enabled);
        descriptor->activate (handle);
        activated = true;

        for (std::size_t start = 0; start < input.size(); start += (std::size_t) blockLength)
        {
            const auto count = (uint32_t) std::min<std::size_t> ((std::size_t) blockLength, input.size() - start);
            descriptor->connect_port (handle, ports.at ("audio_in_1"), in.data() + start);
            descriptor->connect_port (handle, ports.at ("audio_in_2"), in.data() + start);
            descriptor->connect_port (handle, ports.at ("audio_out_1"), out.data() + start);
            descriptor->connect_port (handle, ports.at ("audio_out_2"), out2.data() + start);

            *sequenceIn = {};
            sequenceIn->atom = { (uint32_t) sizeof (LV2_Atom_Sequence_Body), map (LV2_ATOM__Sequence) };
            *sequenceOut = {};
            sequenceOut->atom = { (uint32_t) (eventsOut.size() * sizeof (std::uint64_t) - sizeof (LV2_Atom)), map (LV2_ATOM__Chunk) };

            descriptor->run (handle, count);
        }
        return out;
    }

    UridMap map;
    std::vector<LV2_Options_Option> options;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    bool activated = false;
};
} // namespace

TEST (Lv2HostOptions, InstantiatesWhenTheBlockLengthCanBeReadAtTheSizeGiven)
{
    // The default state adds harmonic k at 1/k^2 of a tone below its 300 Hz low-pass.
    constexpr double rate = 44100.0, tone = 110.0, amplitude = 0.5;

    struct Case
    {
        const char* what;
        const char* type;
        std::vector<unsigned char> maxBlockLength;
        bool asAudacity; // the other options Audacity 3.2 passes too, in its order
        int blockLength; // 0: the plug-in must refuse
    };
    const std::vector<unsigned char> threeBytes { 0x00, 0x02, 0x00 }; // 512, little-endian

    const Case cases[] {
        { "as Audacity 3.2 passes it: 8-byte Int", LV2_ATOM__Int, bytesOf<std::int64_t> (1 << 20), true, 1 << 20 },
        { "8-byte Int", LV2_ATOM__Int, bytesOf<std::int64_t> (4096), false, 4096 },
        { "4-byte Long", LV2_ATOM__Long, bytesOf<std::int32_t> (1024), false, 1024 },
        { "4-byte Int", LV2_ATOM__Int, bytesOf<std::int32_t> (512), false, 512 },
        { "8-byte Long", LV2_ATOM__Long, bytesOf<std::int64_t> (2048), false, 2048 },
        { "3-byte Int", LV2_ATOM__Int, threeBytes, false, 0 },
        // Its low half alone reads 512.
        { "8-byte Int beyond int range", LV2_ATOM__Int, bytesOf<std::int64_t> ((std::int64_t (1) << 32) + 512), false, 0 },
    };

    ASSERT_NE (Lv2Binary::get().descriptor, nullptr) << "no lv2_descriptor in the built binary";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Audacity labels its 64-bit block counts atom:Int; its sequence size is 32-bit.
        std::vector<OptionValue> options;
        if (c.asAudacity)
            options = { { LV2_BUF_SIZE__sequenceSize, LV2_ATOM__Int, bytesOf<std::int32_t> (8192) },
                        { LV2_BUF_SIZE__minBlockLength, LV2_ATOM__Int, bytesOf<std::int64_t> (1) } };
        options.push_back ({ LV2_BUF_SIZE__maxBlockLength, c.type, c.maxBlockLength });
        if (c.asAudacity)
            options.push_back ({ LV2_BUF_SIZE__nominalBlockLength, LV2_ATOM__Int, bytesOf<std::int64_t> (8192) });
        options.push_back ({ LV2_PARAMETERS__sampleRate, LV2_ATOM__Float, bytesOf<float> ((float) rate) });

        Lv2Instance instance (rate, options);
        if (c.blockLength == 0)
        {
            EXPECT_EQ (instance.handle, nullptr) << "a block length that cannot be read is refused";
            continue;
        }
        EXPECT_NE (instance.handle, nullptr);
        if (instance.handle == nullptr)
            continue;

        // At least one whole block of the length given, and 1.5 s.
        const auto input = testutil::sine (tone, rate, std::max (c.blockLength, (int) (1.5 * rate)), amplitude);
        const auto out = instance.run (input, c.blockLength);
        const int start = (int) out.size() - (int) rate;
        const double fundamental = testutil::amplitudeAt (out, start, (int) rate, tone, rate);
        EXPECT_NEAR (fundamental, amplitude, 0.005);
        for (int k = 2; k <= 5; ++k)
        {
            const double level = testutil::gainToDb (testutil::amplitudeAt (out, start, (int) rate, tone * k, rate) / fundamental);
            EXPECT_NEAR (level, testutil::gainToDb (1.0 / (k * k)), 0.3) << "harmonic " << k;
        }
    }
}
