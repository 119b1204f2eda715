// Cost of input the editor takes from outside: preset names from sessions and edits
// ("progname", unbounded) and colour-scheme files users put into the scheme folder.
//
// "EllipsisFit/N": tesk::LabelLeftEllipses::fitFromEnd for a preset path of N
// characters in the preset bar's name label (230 pixels, the interface font at 15),
// which the label runs on every paint ("us_per_fit").
// "EllipsisLabelPaint/N": one paint of that label into an image ("us_per_paint").
// "SchemeLoad/real": tesk::ColourScheme::loadFromFile on a scheme file as users write
// them (every framework and product colour once, about 7 kB). "SchemeLoad/nested": an
// 80 kB file of 27,000 nested elements. "SchemeLoad/huge": a 50 MB file. The editor
// loads the scheme file twice when it opens ("ms_per_load" is one load).

#include <benchmark/benchmark.h>

#include "framework/editor/ColourScheme.h"
#include "framework/editor/LabelLeftEllipses.h"
#include "framework/editor/LookNFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

namespace
{
/** The embedded interface typefaces serve the label's font, as in an open editor. */
struct InterfaceFonts
{
    InterfaceFonts()
    {
        juce::Desktop::getInstance().setDefaultLookAndFeel (lookAndFeel.get());
        juce::Typeface::clearTypefaceCache();
    }

    ~InterfaceFonts()
    {
        juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    std::unique_ptr<tesk::LookNFeel> lookAndFeel = std::make_unique<tesk::LookNFeel>();
};

/** A preset path of length characters: categories and names separated by "/". */
juce::String longPresetName (int length)
{
    const juce::String pieces[] = { "Warm Pads", "Bass", "Strings & Keys", "Lead", "Crunchy Drive", "Init" };
    juce::String name;
    for (int i = 0; name.length() < length; ++i)
        name << pieces[i % 6] << "/";
    return name.substring (name.length() - length);
}

void EllipsisFit (benchmark::State& state)
{
    InterfaceFonts fonts;
    const auto text = longPresetName ((int) state.range (0));
    const auto font = tesk::LookNFeel::getInterfaceFont();

    for (auto _ : state)
    {
        auto fitted = tesk::LabelLeftEllipses::fitFromEnd (text, font, 230.0f, juce::Justification::centredLeft);
        benchmark::DoNotOptimize (fitted);
    }
    state.counters["us_per_fit"] = benchmark::Counter (1.0e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void EllipsisLabelPaint (benchmark::State& state)
{
    InterfaceFonts fonts;
    tesk::LabelLeftEllipses label;
    label.setFont (tesk::LookNFeel::getInterfaceFont());
    label.setBounds (0, 0, 232, 18);
    label.setText (longPresetName ((int) state.range (0)), juce::dontSendNotification);
    juce::Image image (juce::Image::ARGB, 232, 18, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        label.paintEntireComponent (g, false);
    }
    state.counters["us_per_paint"] = benchmark::Counter (1.0e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

//==============================================================================
/** A scheme folder of its own below the benchmark's private HOME. */
juce::File schemeFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("BenchSchemes");
    folder.createDirectory();
    return folder;
}

juce::String realSchemeText()
{
    tesk::ColourScheme defaults { juce::File() };
    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<colorscheme>\n");
    int n = 0;
    for (const auto& [id, colour] : defaults.colours)
        text << "  <color id=\"" << id.toString() << "\" r=\"" << (int) colour.getRed() << "\" g=\"" << (int) colour.getGreen()
             << "\" b=\"" << (int) colour.getBlue() << "\" a=\"" << (int) colour.getAlpha() << "\"/>\n";
    for (; n < 30; ++n) // the product's own colours
        text << "  <color id=\"product" << n << "\" ok_h=\"" << n * 12 << "\" ok_s=\"60\" ok_l=\"50\" a=\"255\"/>\n";
    return text + "</colorscheme>\n";
}

void writeSchemeFiles (const juce::File& folder)
{
    folder.getChildFile ("real.xml").replaceWithText (realSchemeText());

    std::string nested = "<colorscheme><color id=\"dispbackground\" r=\"255\" g=\"0\" b=\"0\" a=\"255\"/>";
    for (int i = 0; i < 27000; ++i)
        nested += "<a>";
    folder.getChildFile ("nested.xml").replaceWithData (nested.data(), nested.size());

    const auto huge = folder.getChildFile ("huge.xml");
    if (huge.getSize() != 50 * 1024 * 1024)
    {
        juce::FileOutputStream out (huge);
        out.setPosition (0);
        out.truncate();
        const std::string head = "<?xml version=\"1.0\"?>\n<colorscheme>\n";
        out.write (head.data(), head.size());
        std::string entry = "<color id=\"dispbackground\" r=\"1\" g=\"2\" b=\"3\" a=\"255\"/>\n";
        const auto total = (juce::int64) 50 * 1024 * 1024;
        while (out.getPosition() + (juce::int64) entry.size() + 16 < total)
            out.write (entry.data(), entry.size());
        const std::string tail = "</colorscheme>\n";
        out.write (tail.data(), tail.size());
        while (out.getPosition() < total)
            out.writeByte ('\n');
    }
}

void SchemeLoad (benchmark::State& state, const char* name)
{
    const auto folder = schemeFolder();
    writeSchemeFiles (folder);

    for (auto _ : state)
    {
        tesk::ColourScheme scheme (folder);
        scheme.loadFromFile (name);
        benchmark::DoNotOptimize (scheme.colours.size());
    }
    state.counters["ms_per_load"] = benchmark::Counter (1.0e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (EllipsisFit)->Arg (64)->Arg (4095)->Arg (40000)->Unit (benchmark::kMicrosecond);
BENCHMARK (EllipsisLabelPaint)->Arg (64)->Arg (4095)->Arg (40000)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (SchemeLoad, real, "real")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (SchemeLoad, nested, "nested")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (SchemeLoad, huge, "huge")->Unit (benchmark::kMillisecond);
