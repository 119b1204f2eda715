#pragma once

// The X server's clock as its SYNC extension counts it (the system counter SERVERTIME:
// 64 bits of milliseconds, whose low 32 bits are the times X events carry), read on a
// connection of its own through libXext, opened at run time as JUCE opens its
// libraries. The server counts a wrap of the low 32 bits only when it is asked before
// and after it. Header-only, so the host tests (which do not link the test support
// library) can use it too.

#include "support/XConnection.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace testutil
{
class ServerClock
{
public:
    explicit ServerClock (const std::string& displayName = {}) : connection ({ "libXext.so.6" }, displayName)
    {
        using QueryExtension = int (*) (void*, int*, int*);
        using Initialize = int (*) (void*, int*, int*);
        auto queryExtension = connection.symbol<QueryExtension> ("XSyncQueryExtension");
        auto initialize = connection.symbol<Initialize> ("XSyncInitialize");
        auto listCounters = connection.symbol<ListCounters> ("XSyncListSystemCounters");
        auto freeCounters = connection.symbol<FreeCounters> ("XSyncFreeSystemCounterList");
        queryCounter = connection.symbol<QueryCounter> ("XSyncQueryCounter");
        if (! connection.isOpen() || queryExtension == nullptr || initialize == nullptr || listCounters == nullptr
            || freeCounters == nullptr || queryCounter == nullptr)
            return;

        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        if (queryExtension (connection.get(), &eventBase, &errorBase) == 0 || initialize (connection.get(), &major, &minor) == 0)
            return;

        int n = 0;
        if (auto* counters = listCounters (connection.get(), &n))
        {
            for (int i = 0; i < n; ++i)
                if (counters[i].name != nullptr && std::strcmp (counters[i].name, "SERVERTIME") == 0)
                    serverTime = counters[i].counter;
            freeCounters (counters);
        }
    }

    bool isAvailable() const { return serverTime != 0; }

    /** The server's time now, in milliseconds: all 64 bits as the server counts them. */
    std::optional<std::uint64_t> now()
    {
        Value value {};
        if (serverTime == 0 || queryCounter (connection.get(), serverTime, &value) == 0)
            return {};
        return ((std::uint64_t) (std::uint32_t) value.hi << 32) | value.lo;
    }

private:
    // XSyncValue and XSyncSystemCounter.
    struct Value
    {
        int hi;
        unsigned int lo;
    };
    struct SystemCounter
    {
        char* name;
        unsigned long counter;
        Value resolution;
    };
    using ListCounters = SystemCounter* (*) (void*, int*);
    using FreeCounters = void (*) (SystemCounter*);
    using QueryCounter = int (*) (void*, unsigned long, Value*);

    XConnection connection;
    QueryCounter queryCounter = nullptr;
    unsigned long serverTime = 0;
};
} // namespace testutil
