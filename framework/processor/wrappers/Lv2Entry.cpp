// The LV2 binary's entry point, in front of the one JUCE's LV2 client provides.
//
// JUCE's client reads the host's bufsz:maxBlockLength option only when its size is
// exactly its type's (4 bytes for atom:Int, 8 for atom:Long) and refuses to instantiate
// otherwise. Some hosts label a 64-bit count atom:Int (Audacity 3.2 passes its size_t
// block length that way), so the plug-in never loads there. The descriptor exported
// here is JUCE's own with one change: its instantiate hands JUCE a copy of the host's
// features in which every integer option whose size is the other integer type's is
// re-encoded at its own type's size. And its state interface hands JUCE's restore the
// host's state string only in the form JUCE's save writes: JUCE decodes the string from
// base 64 and trusts the byte count written in front of it (a session holding "-1."
// ends the host with a failed allocation of 2^64 bytes, a text longer than its count
// is written past the end of its block). Everything else (connect, run, saving state,
// the Turtle writer the build calls to make the bundle's .ttl files, the UI entry
// point) is JUCE's.
//
// This file is compiled into the LV2 binary only; CMakeLists.txt renames JUCE's entry
// point to ORVELLE_JUCE_LV2_DESCRIPTOR in JUCE's client source alone.

#include "framework/processor/PluginState.h"
#include "framework/processor/PropertiesFileGuard.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <cstring>
#include <limits>
#include <vector>

extern "C" const LV2_Descriptor* ORVELLE_JUCE_LV2_DESCRIPTOR (uint32_t index);

namespace
{
const void* findFeature (const LV2_Feature* const* features, const char* uri)
{
    if (features != nullptr)
        for (auto* const* f = features; *f != nullptr; ++f)
            if (std::strcmp ((*f)->URI, uri) == 0)
                return (*f)->data;

    return nullptr;
}

/** The host's instantiation features as JUCE's client can read them. When no option
    needs re-encoding, get() is the host's own array, untouched; otherwise it is a copy
    that differs only in the options feature, whose list differs only in the re-encoded
    options. A maximum block length JUCE's client reads today reaches it unchanged.

    An atom:Int option of 8 bytes is read as a 64-bit integer and kept only when it fits
    in 32 bits; an atom:Long option of 4 bytes is read as a 32-bit integer. Values are
    read in the machine's own byte order, as the host wrote its integer (only ever run
    on little-endian x86-64). Any other size, type or value is passed on as the host
    gave it, so JUCE decides about it as before.

    The copy lives as long as this object: JUCE reads the options during instantiate
    only. Instantiation runs outside the audio thread. */
class HostFeatures
{
public:
    explicit HostFeatures (const LV2_Feature* const* hostFeatures) : result (hostFeatures)
    {
        const auto* map = static_cast<const LV2_URID_Map*> (findFeature (hostFeatures, LV2_URID__map));
        const auto* hostOptions = static_cast<const LV2_Options_Option*> (findFeature (hostFeatures, LV2_OPTIONS__options));

        if (map == nullptr || map->map == nullptr || hostOptions == nullptr)
            return;

        const auto intType = map->map (map->handle, LV2_ATOM__Int);
        const auto longType = map->map (map->handle, LV2_ATOM__Long);

        // JUCE's client reads the list up to the first option without a value.
        std::size_t count = 0;
        while (hostOptions[count].value != nullptr)
            ++count;

        options.assign (hostOptions, hostOptions + count);
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
        values.resize (count);
        bool changed = false;

        for (std::size_t i = 0; i < count; ++i)
        {
            auto& option = options[i];

            if (option.type == intType && option.size == sizeof (std::int64_t))
            {
                std::int64_t value;
                std::memcpy (&value, option.value, sizeof value);

                if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max())
                {
                    values[i].asInt = (std::int32_t) value;
                    option.size = sizeof (std::int32_t);
                    option.value = &values[i].asInt;
                    changed = true;
                }
            }
            else if (option.type == longType && option.size == sizeof (std::int32_t))
            {
                std::int32_t value;
                std::memcpy (&value, option.value, sizeof value);
                values[i].asLong = value;
                option.size = sizeof (std::int64_t);
                option.value = &values[i].asLong;
                changed = true;
            }
        }

        if (! changed)
            return;

        optionsFeature = { LV2_OPTIONS__options, options.data() };

        for (auto* const* f = hostFeatures; *f != nullptr; ++f)
            features.push_back (std::strcmp ((*f)->URI, LV2_OPTIONS__options) == 0 ? &optionsFeature : *f);

        features.push_back (nullptr);
        result = features.data();
    }

    HostFeatures (const HostFeatures&) = delete;
    HostFeatures& operator= (const HostFeatures&) = delete;

    const LV2_Feature* const* get() const noexcept { return result; }

private:
    struct Value
    {
        std::int32_t asInt = 0;
        std::int64_t asLong = 0;
    };

    std::vector<Value> values;
    std::vector<LV2_Options_Option> options;
    LV2_Feature optionsFeature {};
    std::vector<const LV2_Feature*> features;
    const LV2_Feature* const* result;
};

const LV2_Descriptor& juceDescriptor()
{
    return *ORVELLE_JUCE_LV2_DESCRIPTOR (0);
}

/** The host's numbers for what a restore of an instance is checked by: the key of
    JUCE's state string and the type of a text. */
struct StateKeys
{
    LV2_Handle instance;
    LV2_URID stateString;
    LV2_URID text;
};

/** The keys of every instance made through instantiate. Instances are made and ended
    and their state restored on host threads, never on the audio thread. */
class StateKeyTable
{
public:
    void add (const StateKeys& keys)
    {
        const std::lock_guard<std::mutex> hold (lock);
        entries.push_back (keys);
    }

    void remove (LV2_Handle instance)
    {
        const std::lock_guard<std::mutex> hold (lock);
        entries.erase (std::remove_if (entries.begin(), entries.end(), [instance] (const StateKeys& k) { return k.instance == instance; }),
                       entries.end());
    }

    bool find (LV2_Handle instance, StateKeys& keys)
    {
        const std::lock_guard<std::mutex> hold (lock);
        for (const auto& k : entries)
        {
            if (k.instance == instance)
            {
                keys = k;
                return true;
            }
        }
        return false;
    }

private:
    std::mutex lock;
    std::vector<StateKeys> entries;
};

StateKeyTable& stateKeys()
{
    static StateKeyTable table;
    return table;
}

const LV2_State_Interface* juceStateInterface()
{
    const auto& juce = juceDescriptor();
    return juce.extension_data != nullptr ? static_cast<const LV2_State_Interface*> (juce.extension_data (LV2_STATE__interface))
                                          : nullptr;
}

/** The host's retrieve function, passing JUCE's state string on only in the form
    JUCE's save writes it: its byte count, at most a saved state's largest, then exactly
    the characters of that many bytes in JUCE's base 64. Any other string is reported
    missing, so JUCE's restore changes nothing. */
struct CheckedRetrieve
{
    LV2_State_Retrieve_Function retrieve;
    LV2_State_Handle handle;
    StateKeys keys;

    static const void* call (LV2_State_Handle self, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        const auto& r = *static_cast<const CheckedRetrieve*> (self);
        const auto* data = r.retrieve (r.handle, key, size, type, flags);
        if (data == nullptr || key != r.keys.stateString || type == nullptr || *type != r.keys.text || size == nullptr)
            return data;

        // As JUCE's restore reads it: the text up to its terminating zero.
        const auto* text = static_cast<const char*> (data);
        const auto length = (std::size_t) (std::find (text, text + *size, '\0') - text);
        if (! tesk::isJuceBase64Block (juce::String::fromUTF8 (text, (int) std::min<std::size_t> (length, INT32_MAX)),
                                       tesk::statelimits::maxBytes))
            return nullptr;
        return data;
    }
};

LV2_State_Status restore (LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                          uint32_t flags, const LV2_Feature* const* features)
{
    const auto* juce = juceStateInterface();
    if (juce == nullptr || juce->restore == nullptr)
        return LV2_STATE_ERR_UNKNOWN;

    CheckedRetrieve checked { retrieve, handle, {} };
    if (retrieve == nullptr || ! stateKeys().find (instance, checked.keys))
        return LV2_STATE_ERR_UNKNOWN; // an instance this entry did not make: nothing is read
    return juce->restore (instance, &CheckedRetrieve::call, &checked, flags, features);
}

LV2_State_Status save (LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t flags,
                       const LV2_Feature* const* features)
{
    const auto* juce = juceStateInterface();
    return juce != nullptr && juce->save != nullptr ? juce->save (instance, store, handle, flags, features)
                                                    : LV2_STATE_ERR_UNKNOWN;
}

const void* extensionData (const char* uri)
{
    if (uri != nullptr && std::strcmp (uri, LV2_STATE__interface) == 0)
    {
        static const LV2_State_Interface checkedState { save, restore };
        return juceStateInterface() != nullptr ? &checkedState : nullptr;
    }
    const auto& juce = juceDescriptor();
    return juce.extension_data != nullptr ? juce.extension_data (uri) : nullptr;
}

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                        const LV2_Feature* const* features)
{
    const HostFeatures readable { features };
    const auto& juce = juceDescriptor();
    auto* instance = juce.instantiate (&juce, sampleRate, bundlePath, readable.get());

    // JUCE's client makes no instance without the host's URID map.
    const auto* map = static_cast<const LV2_URID_Map*> (findFeature (features, LV2_URID__map));
    if (instance != nullptr && map != nullptr && map->map != nullptr)
    {
        const auto stateString = juce::String (JucePlugin_LV2URI) + ":StateString";
        stateKeys().add ({ instance, map->map (map->handle, stateString.toRawUTF8()), map->map (map->handle, LV2_ATOM__String) });
    }
    return instance;
}

void cleanup (LV2_Handle instance)
{
    stateKeys().remove (instance);
    const auto& juce = juceDescriptor();
    juce.cleanup (instance);
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;

    static const LV2_Descriptor descriptor = []
    {
        auto d = juceDescriptor();
        d.instantiate = instantiate;
        d.cleanup = cleanup;
        d.extension_data = extensionData;
        return d;
    }();

    return &descriptor;
}
