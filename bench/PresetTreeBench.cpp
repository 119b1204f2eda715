// Cost of listing the preset tree on the message thread, as one click does: the preset
// menu (a click on the name) and the list the step buttons search (a click on next or
// previous with "cycleallpresets" on). Counters: "items", the presets listed.
//
// Trees, made once in the benchmark's private HOME:
// - "Realistic": 20 folders of 50 presets.
// - "LinkLoops": one preset and four links back to the preset folder itself.
// - "LinkToUsr": one preset and a link to /usr, a large tree that holds no presets.

#include <benchmark/benchmark.h>

#include "editor/OrvelleGUI.h"
#include "engine/OrvelleAudioProcessor.h"
#include "framework/editor/PresetGUIManager.h"
#include "framework/editor/PresetSection.h"
#include "framework/processor/Identifiers.h"

#include <filesystem>
#include <memory>

namespace
{
enum class Tree
{
    realistic,
    linkLoops,
    linkToUsr
};

juce::File treeFolder (Tree tree)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("preset-trees");
    switch (tree)
    {
        case Tree::realistic: return home.getChildFile ("Realistic");
        case Tree::linkLoops: return home.getChildFile ("LinkLoops");
        case Tree::linkToUsr: return home.getChildFile ("LinkToUsr");
    }
    return {};
}

/** Makes the tree once per process; the files hold no state, listing does not read them. */
juce::File makeTree (Tree tree)
{
    const auto root = treeFolder (tree);
    if (root.isDirectory())
        return root;

    root.createDirectory();
    std::error_code ignored;
    switch (tree)
    {
        case Tree::realistic:
            for (int folder = 0; folder < 20; ++folder)
                for (int preset = 0; preset < 50; ++preset)
                    root.getChildFile ("Folder " + juce::String (folder)).getChildFile ("Preset " + juce::String (preset) + ".orvlpreset").create();
            break;

        case Tree::linkLoops:
            root.getChildFile ("One.orvlpreset").create();
            for (const auto* name : { "Loop1", "Loop2", "Loop3", "Loop4" })
                std::filesystem::create_symlink (".", root.getChildFile (name).getFullPathName().toStdString(), ignored);
            break;

        case Tree::linkToUsr:
            root.getChildFile ("One.orvlpreset").create();
            std::filesystem::create_symlink ("/usr", root.getChildFile ("Usr").getFullPathName().toStdString(), ignored);
            break;
    }
    return root;
}

struct PresetScene
{
    OrvelleAudioProcessor processor;
    std::unique_ptr<OrvelleGUI> editor = std::make_unique<OrvelleGUI> (&processor);
};

void PresetMenu (benchmark::State& state)
{
    const auto root = makeTree ((Tree) state.range (0));
    PresetScene scene;
    auto& manager = *scene.editor->presetManager;
    manager.presetFolder = root;

    std::size_t items = 0;
    for (auto _ : state)
    {
        auto menu = manager.buildPresetMenu();
        benchmark::DoNotOptimize (menu);
        items = manager.menuIdToPath.size();
    }
    state.counters["items"] = (double) items;
}

void PresetStepList (benchmark::State& state)
{
    const auto root = makeTree ((Tree) state.range (0));
    PresetScene scene;
    auto& section = *scene.editor->presetSection;

    int items = 0;
    for (auto _ : state)
    {
        juce::Array<juce::File> list;
        section.collectPresetFiles (list, root, "*.orvlpreset", 0);
        items = list.size();
    }
    state.counters["items"] = items;
}
} // namespace

BENCHMARK (PresetMenu)->Arg ((int) Tree::realistic)->Arg ((int) Tree::linkLoops)->Arg ((int) Tree::linkToUsr)->Unit (benchmark::kMillisecond);
BENCHMARK (PresetStepList)->Arg ((int) Tree::realistic)->Arg ((int) Tree::linkLoops)->Arg ((int) Tree::linkToUsr)->Unit (benchmark::kMillisecond);
