// What the editor costs when windows of other programs come and go on the desktop
// (needs an X server, such as Xvfb): JUCE's connection hears of every top-level window
// that is mapped or unmapped anywhere (it asks for the root window's substructure), and
// the editor's focus keeper reads those reports to see its own window appear.
//
// "ForeignWindowMaps/editors:N/maps:1": N product editors open, each embedded in a
// window of a host's (a top-level with a socket, made on a connection of its own, as a
// plug-in host embeds an editor), while another program maps and unmaps a small window
// of its own over and over. Each iteration is one map and one unmap, with JUCE's message
// loop run until both reports have been handled. "requests_per_cycle" counts the requests
// made on JUCE's connection meanwhile (each question the keeper asks is a round trip to
// the server, which costs a network's latency on a remote display); "us_per_cycle" is
// the message thread's CPU time. editors:0 is JUCE alone; maps:0 runs the same loop with
// nothing mapped, for what the open editors cost anyway (their timers, painting).

#include <benchmark/benchmark.h>

#include "engine/OrvelleAudioProcessor.h"
#include "framework/editor/JuceDisplay.h"
#include "tests/support/XConnection.h"

#include <ctime>
#include <memory>
#include <vector>

namespace
{
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** A host's side of the X server: windows made on a connection of its own. */
struct HostConnection
{
    HostConnection()
    {
        defaultRoot = x.symbol<DefaultRoot> ("XDefaultRootWindow");
        createWindow = x.symbol<CreateWindow> ("XCreateSimpleWindow");
        mapWindow = x.symbol<WindowCall> ("XMapWindow");
        unmapWindow = x.symbol<WindowCall> ("XUnmapWindow");
        destroyWindow = x.symbol<WindowCall> ("XDestroyWindow");
        sync = x.symbol<Sync> ("XSync");
        ready = x.isOpen() && defaultRoot != nullptr && createWindow != nullptr && mapWindow != nullptr
                && unmapWindow != nullptr && destroyWindow != nullptr && sync != nullptr;
    }

    unsigned long window (unsigned long parent, int x0, int y0, int w, int h)
    {
        const auto made = createWindow (x.get(), parent != 0 ? parent : defaultRoot (x.get()), x0, y0, (unsigned) w,
                                        (unsigned) h, 0, 0, 0);
        made_.push_back (made);
        return made;
    }

    ~HostConnection()
    {
        if (ready)
        {
            for (auto w = made_.rbegin(); w != made_.rend(); ++w)
                destroyWindow (x.get(), *w);
            sync (x.get(), 0);
        }
    }

    using DefaultRoot = unsigned long (*) (void*);
    using CreateWindow = unsigned long (*) (void*, unsigned long, int, int, unsigned, unsigned, unsigned, unsigned long,
                                            unsigned long);
    using WindowCall = int (*) (void*, unsigned long);
    using Sync = int (*) (void*, int);

    testutil::XConnection x;
    DefaultRoot defaultRoot = nullptr;
    CreateWindow createWindow = nullptr;
    WindowCall mapWindow = nullptr, unmapWindow = nullptr, destroyWindow = nullptr;
    Sync sync = nullptr;
    bool ready = false;
    std::vector<unsigned long> made_;
};

/** The serial number of the next request on JUCE's connection. */
unsigned long nextRequestOnJucesConnection()
{
    using NextRequest = unsigned long (*) (void*);
    static const auto nextRequest = reinterpret_cast<NextRequest> (tesk::juceXlibFunction ("XNextRequest"));
    auto* display = tesk::juceDisplay();
    return nextRequest != nullptr && display != nullptr ? nextRequest (display) : 0;
}

/** Runs JUCE's message loop until JUCE's connection has read everything the server
    sent so far and the messages that posted have run. */
void handleEverythingSent (HostConnection& host)
{
    host.sync (host.x.get(), 0);
    for (int i = 0; i < 3; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

void ForeignWindowMaps (benchmark::State& state)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        state.SkipWithError ("needs an X server (run under xvfb-run)");
        return;
    }

    HostConnection host;
    if (! host.ready)
    {
        state.SkipWithError ("no X connection of the host's");
        return;
    }

    struct Instance
    {
        OrvelleAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };
    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < (int) state.range (0); ++i)
    {
        const auto top = host.window (0, 20 + 30 * i, 20 + 30 * i, 625, 500);
        const auto socket = host.window (top, 0, 0, 625, 500);
        host.mapWindow (host.x.get(), socket);
        host.mapWindow (host.x.get(), top);
        host.sync (host.x.get(), 0);

        auto& instance = *instances.emplace_back (std::make_unique<Instance>());
        instance.editor.reset (instance.processor.createEditor());
        instance.editor->setTopLeftPosition (0, 0);
        instance.editor->addToDesktop (0, reinterpret_cast<void*> (socket));
        instance.editor->setVisible (true);
    }
    const auto foreign = host.window (0, 1000, 900, 50, 50);
    const bool mapping = state.range (1) != 0;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    handleEverythingSent (host);

    double cpu = 0.0;
    unsigned long requests = 0;
    for (auto _ : state)
    {
        const auto cpu0 = threadCpuSeconds();
        const auto requests0 = nextRequestOnJucesConnection();
        if (mapping)
            host.mapWindow (host.x.get(), foreign);
        handleEverythingSent (host);
        if (mapping)
            host.unmapWindow (host.x.get(), foreign);
        handleEverythingSent (host);
        requests += nextRequestOnJucesConnection() - requests0;
        cpu += threadCpuSeconds() - cpu0;
    }

    for (auto& instance : instances)
        instance->editor->removeFromDesktop();
    instances.clear();

    const auto cycles = (double) state.iterations();
    state.counters["requests_per_cycle"] = (double) requests / cycles;
    state.counters["us_per_cycle"] = 1.0e6 * cpu / cycles;
}
} // namespace

BENCHMARK (ForeignWindowMaps)
    ->ArgNames ({ "editors", "maps" })
    ->ArgsProduct ({ { 0, 1, 4 }, { 0, 1 } })
    ->Iterations (200)
    ->Unit (benchmark::kMillisecond);
