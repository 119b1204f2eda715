// Colour-scheme files come from outside the program (downloads, copies by hand) and the
// one the settings name is read each time an editor opens. A file the editor cannot
// take must neither crash the host nor stall it, and must leave the editor and the
// settings as they would be without it. (bench/OutsideInputBench.cpp measures the
// loads, "SchemeLoad".)

#include "support/ProductEditorTestSupport.h"

#include "framework/editor/ColourIds.h"
#include "framework/editor/ColourScheme.h"
#include "framework/processor/GlobalSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace id = tesk::id;

namespace
{
using Colours = decltype (tesk::ColourScheme::colours);

/** The colours of the product editor opened as a host opens it. */
Colours editorColours (OrvelleAudioProcessor& processor)
{
    auto scaler = producttest::openEditor (processor);
    auto* editor = scaler != nullptr ? producttest::productEditorIn (*scaler) : nullptr;
    return editor != nullptr && editor->colourScheme != nullptr ? editor->colourScheme->colours : Colours();
}

const char* firstColour = "<color id=\"dispbackground\" r=\"255\" g=\"0\" b=\"0\" a=\"255\"/>";

/** 27,000 nested elements after one colour: about 80 kB. */
void writeNested (const juce::File& file)
{
    std::string text = std::string ("<colorscheme>") + firstColour;
    for (int i = 0; i < 27000; ++i)
        text += "<a>";
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
}

/** One colour, then text around a processing instruction: JUCE's parser never gets
    past it, and the reader takes no such file. */
void writeInstruction (const juce::File& file)
{
    const std::string text = std::string ("<colorscheme>") + firstColour + "x<?p?>y</colorscheme>";
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
}

/** One colour whose id holds 700 references of 1,400 zeros (JUCE's parser reads 12
    digits, takes the rest as text and copies the value for each): about 1 MB. */
void writeLongReferences (const juce::File& file)
{
    std::string id;
    for (int i = 0; i < 700; ++i)
        id += "&#" + std::string (1400, '0') + "65;";
    const std::string text = "<colorscheme><color id=\"dispbackground\" r=\"255\" g=\"0\" b=\"0\" a=\"255\" x=\"" + id + "\"/></colorscheme>";
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
}

/** A well-formed scheme of 50 MB: the same colour over and over. */
void writeHuge (const juce::File& file)
{
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    out.setPosition (0);
    out.truncate();
    std::string chunk;
    while (chunk.size() < 1024 * 1024 - 80)
        chunk += std::string (firstColour) + "\n";
    out << "<colorscheme>\n";
    for (int i = 0; i < 50; ++i)
        out.write (chunk.data(), chunk.size());
    out << "</colorscheme>\n";
    out.flush();
    ASSERT_GE (file.getSize(), 50 * 1000 * 1000);
}

/** A key of the settings file, read from the file as saved; empty when missing or when
    the file is not the properties document it should be. */
juce::String savedSetting (const juce::String& key)
{
    const auto xml = juce::parseXML (tesk::GlobalSettings::getSettingsFile());
    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
        return {};
    for (const auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == key)
            return value->getStringAttribute ("val");
    return {};
}
} // namespace

TEST (SchemeFileGuard, UnusableFilesOpenTheEditorWithTheBuiltInColours)
{
    Colours builtIn;
    {
        OrvelleAudioProcessor reference;
        builtIn = editorColours (reference);
    }
    ASSERT_FALSE (builtIn.empty());

    struct Case
    {
        const char* what;
        const char* setting;  // "guicolorscheme"; null: not set, so the default "bright"
        const char* fileName; // in the scheme folder
        std::function<void (const juce::File&)> write;
    };
    const Case cases[] {
        { "nested elements (named by the settings)", "nested", "nested.xml", writeNested },
        { "nested elements (named like the default scheme)", nullptr, "bright.xml", writeNested },
        { "50 MB", "huge", "huge.xml", writeHuge },
        { "a processing instruction between text", "instruction", "instruction.xml", writeInstruction },
        { "references longer than JUCE's parser reads", "references", "references.xml", writeLongReferences },
    };

    const auto folder = tesk::getDataSubFolder ("ColorSchemes");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        tesk::GlobalSettings::getSettingsFile().deleteFile(); // each case from no settings
        const auto file = folder.getChildFile (c.fileName);
        c.write (file);
        const juce::String scheme = c.setting != nullptr ? c.setting : "bright";

        {
            OrvelleAudioProcessor processor;
            if (c.setting != nullptr)
                processor.globalParams.setProperty (id::guicolorscheme, c.setting, nullptr);

            EXPECT_EQ (editorColours (processor), builtIn);
        }

        // The last processor has saved the settings: the file still reads, names the same
        // scheme, and the next instance's editor opens again.
        EXPECT_EQ (savedSetting (id::guicolorscheme.toString()), scheme);
        EXPECT_EQ (savedSetting (id::guirate.toString()), "30.0");
        {
            OrvelleAudioProcessor next;
            EXPECT_EQ (next.globalParams.getProperty (id::guicolorscheme).toString(), scheme);
            EXPECT_EQ (editorColours (next), builtIn);

            // A usable scheme in the file's place is taken at the next opening.
            producttest::writeColourScheme (scheme, { { "dispbackground", juce::Colour (0xff102030) } });
            const auto colours = editorColours (next);
            ASSERT_TRUE (colours.count (tesk::colourid::dispbackground) == 1);
            EXPECT_EQ (colours.at (tesk::colourid::dispbackground).getARGB(), 0xff102030u);
        }

        file.deleteFile();
    }
}

TEST (SchemeFileGuard, ASchemeNameFromTheSettingsReadsOnlyItsOwnFile)
{
    // The settings value is text from a file anybody can edit: a dotted name must not
    // take another scheme's colours, and a last part starting with "~" must neither
    // crash the editor (the check for leaving the folder once recursed without end)
    // nor reach a home folder.
    Colours builtIn;
    {
        OrvelleAudioProcessor reference;
        builtIn = editorColours (reference);
    }
    ASSERT_FALSE (builtIn.empty());

    const auto folder = tesk::getDataSubFolder ("ColorSchemes");
    ASSERT_TRUE (folder.getChildFile ("a").createDirectory());
    producttest::writeColourScheme ("Dark", { { "dispbackground", juce::Colour (0xff0a0b0c) } });
    const juce::String longTilde = "a/~" + juce::String::repeatedString ("x", 200);

    const auto dispbackgroundWith = [&] (const juce::String& setting)
    {
        tesk::GlobalSettings::getSettingsFile().deleteFile();
        OrvelleAudioProcessor processor;
        processor.globalParams.setProperty (id::guicolorscheme, setting, nullptr);
        const auto colours = editorColours (processor);
        EXPECT_EQ (colours.size(), builtIn.size()) << setting;
        return colours.count (tesk::colourid::dispbackground) == 1 ? colours.at (tesk::colourid::dispbackground).getARGB() : 0u;
    };
    const auto builtInBackground = builtIn.at (tesk::colourid::dispbackground).getARGB();
    ASSERT_NE (builtInBackground, 0xff0a0b0cu);

    EXPECT_EQ (dispbackgroundWith ("Dark"), 0xff0a0b0cu);
    EXPECT_EQ (dispbackgroundWith ("Dark.xml"), 0xff0a0b0cu);
    EXPECT_EQ (dispbackgroundWith ("Dark.v2"), builtInBackground);
    EXPECT_EQ (dispbackgroundWith (longTilde), builtInBackground);

    producttest::writeColourScheme ("Dark.v2", { { "dispbackground", juce::Colour (0xff203040) } });
    producttest::writeColourScheme (longTilde, { { "dispbackground", juce::Colour (0xff405060) } });
    EXPECT_EQ (dispbackgroundWith ("Dark.v2"), 0xff203040u);
    EXPECT_EQ (dispbackgroundWith ("Dark"), 0xff0a0b0cu);
    EXPECT_EQ (dispbackgroundWith (longTilde), 0xff405060u);

    folder.deleteRecursively();
}
