// The user manual as the build typesets it ("Orvelle Manual.pdf"), read back from the
// PDF with pdftotext the way a reader copies text out of it:
// - every path carries an ASCII tilde and is never broken by a hyphen;
// - a menu item that ends in ".." is not taken for the end of a sentence (no wider
//   space after it);
// - the statements about the editor and the engine say what the code does, with the
//   numbers taken from the code where it has them.
// The page with the preset path is kept as a review image (build folder's test-output/).

#include "install/InstallTestSupport.h"
#include "support/TestOutput.h"

#include "editor/OrvelleGUI.h"
#include "engine/OrvelleAudioProcessor.h"
#include "engine/OrvelleParameters.h"
#include "framework/processor/HostParam.h"
#include "framework/processor/PredefinedRanges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

namespace
{
using installtest::run;

const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
const juce::String plusMinus (juce::CharPointer_UTF8 ("\xc2\xb1"));
const juce::String times (juce::CharPointer_UTF8 ("\xc3\x97"));

struct Word
{
    juce::String text;
    double xMin = 0.0, xMax = 0.0;
};

using Line = std::vector<Word>;

/** The manual as laid out on its pages: the lines of each page with their words and
    positions, exactly as printed (a word hyphenated at a line end stays in two parts). */
struct Layout
{
    std::vector<std::vector<Line>> pages;

    std::vector<Word> allWords() const
    {
        std::vector<Word> words;
        for (const auto& page : pages)
            for (const auto& line : page)
                words.insert (words.end(), line.begin(), line.end());
        return words;
    }

    /** The first page (1-based) with a word that contains text, or 0. */
    int pageWith (const juce::String& text) const
    {
        for (size_t p = 0; p < pages.size(); ++p)
            for (const auto& line : pages[p])
                for (const auto& word : line)
                    if (word.text.contains (text))
                        return (int) p + 1;
        return 0;
    }
};

juce::File manualPdf()
{
    return juce::File (juce::String (ORVELLE_MANUAL_PDF));
}

/** Why the manual cannot be read here, or empty when it can. */
juce::String missingTools()
{
    if (juce::String (ORVELLE_MANUAL_PDF).isEmpty() || ! manualPdf().existsAsFile())
        return "the manual was not built (groff with its PDF output is missing)";
    if (! installtest::hasProgram ("pdftotext") || ! installtest::hasProgram ("pdftoppm"))
        return "pdftotext and pdftoppm (Debian package poppler-utils) are missing";
    return {};
}

Layout readLayout (const juce::File& pdf)
{
    Layout layout;
    const auto html = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("manual-layout.html");
    const auto result = run ({ "pdftotext", "-enc", "UTF-8", "-bbox-layout", pdf.getFullPathName(), html.getFullPathName() });
    EXPECT_EQ (result.exitCode, 0) << result.output;

    const auto document = juce::XmlDocument::parse (html);
    if (document == nullptr)
    {
        ADD_FAILURE() << "pdftotext wrote no readable layout";
        return layout;
    }

    const std::function<void (const juce::XmlElement&)> collect = [&] (const juce::XmlElement& element)
    {
        for (const auto* child : element.getChildIterator())
        {
            if (child->hasTagName ("page"))
                layout.pages.emplace_back();

            if (child->hasTagName ("line"))
            {
                Line line;
                for (const auto* word : child->getChildWithTagNameIterator ("word"))
                    line.push_back ({ word->getAllSubText(), word->getDoubleAttribute ("xMin"), word->getDoubleAttribute ("xMax") });
                if (! layout.pages.empty())
                    layout.pages.back().push_back (std::move (line));
                continue;
            }

            collect (*child);
        }
    };
    collect (*document);
    return layout;
}

/** The manual's running text with line breaks and runs of white space as single spaces,
    hyphens after a letter removed (pdftotext joins a word hyphenated at a line end, and
    "Double-click" may be one), minus signs as "-" (as pdftotext gives them) and
    typographic apostrophes as ASCII ones: phrases are compared in this form. */
juce::String normalise (juce::String text)
{
    text = text.replace (juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x99")), "'").replace (minus, "-");

    juce::String joined;
    juce::juce_wchar previous = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (! (c == '-' && juce::CharacterFunctions::isLetter (previous)))
            joined << juce::String::charToString (c);
        previous = c;
    }
    return juce::StringArray::fromTokens (joined, " \t\r\n\f", "").joinIntoString (" ").trim();
}

juce::String readText (const juce::File& pdf)
{
    const auto result = run ({ "pdftotext", "-enc", "UTF-8", pdf.getFullPathName(), "-" });
    EXPECT_EQ (result.exitCode, 0);
    return normalise (result.output);
}

juce::String number (float value)
{
    return juce::String (value, std::abs (value - std::round (value)) < 1.0e-4f ? 0 : 1);
}

/** "a, b and c". */
juce::String listOf (const juce::StringArray& items)
{
    if (items.size() < 2)
        return items.joinIntoString ("");
    juce::StringArray head (items);
    head.removeRange (items.size() - 1, 1);
    return head.joinIntoString (", ") + " and " + items[items.size() - 1];
}

std::vector<float> sortedGrid (const tesk::ParameterRange& range)
{
    std::vector<float> values;
    for (const auto& mark : range.gridValues)
        values.push_back (mark.value);
    std::sort (values.begin(), values.end());
    values.erase (std::unique (values.begin(), values.end()), values.end());
    return values;
}

/** The step of a grid that runs evenly from the range's start to its end, or 0. */
float evenStep (const tesk::ParameterRange& range)
{
    const auto grid = sortedGrid (range);
    if (grid.size() < 2 || grid.front() != range.minValue || grid.back() != range.maxValue)
        return 0.0f;
    const float step = grid[1] - grid[0];
    for (size_t i = 1; i < grid.size(); ++i)
        if (std::abs (grid[i] - grid[i - 1] - step) > 1.0e-5f)
            return 0.0f;
    return step;
}
} // namespace

//==============================================================================
TEST (ManualPdf, PathsCarryAnAsciiTildeAndAreNeverHyphenated)
{
    if (const auto why = missingTools(); why.isNotEmpty())
        GTEST_SKIP() << why;

    const auto layout = readLayout (manualPdf());
    const auto words = layout.allWords();
    ASSERT_FALSE (words.empty());

    const juce::String accent (juce::CharPointer_UTF8 ("\xcb\x9c")); // U+02DC, the tilde accent
    const juce::String data = "~/.config/Dunmere/com.dunmere.orvelle";

    // Each path is one printed word (a path that is set as a word of its own, or with
    // punctuation after it), so that it copies out of the PDF in one piece.
    const juce::String paths[] = { data, data + "/Presets", data + "/ColorSchemes", "~/.config/user-dirs.dirs",
                                   "~/.config", "~/.vst3", "~/.lv2" };
    for (const auto& path : paths)
    {
        const bool found = std::any_of (words.begin(), words.end(), [&] (const Word& w)
                                        { return w.text == path || (w.text.startsWith (path) && w.text.substring (path.length()).containsOnly (".,:;)")); });
        EXPECT_TRUE (found) << "no printed word is the path " << path;
    }

    for (const auto& word : words)
    {
        EXPECT_FALSE (word.text.contains (accent)) << "a tilde accent instead of '~' in \"" << word.text << "\"";
        EXPECT_FALSE (word.text.endsWith ("-") && word.text.containsAnyOf ("/~"))
            << "a path broken by a hyphen: \"" << word.text << "\"";
        if (word.text.containsIgnoreCase ("dunmere") && word.text != "Dunmere")
        {
            EXPECT_TRUE (word.text.startsWith ("~/")) << "the data folder is printed as \"" << word.text << "\"";
        }
    }

    // For review: how the page with the preset folder's path looks.
    if (const int page = layout.pageWith ("com.dunmere.orvelle/Presets"); page > 0)
    {
        const auto image = testutil::getTestOutputDirectory().getChildFile ("manual-paths-page.png");
        image.deleteFile();
        run ({ "pdftoppm", "-png", "-r", "110", "-f", juce::String (page), "-l", juce::String (page), "-singlefile",
               manualPdf().getFullPathName(), image.getFullPathName().dropLastCharacters (4) });
    }
}

TEST (ManualPdf, MenuItemsEndingInDotsAreNotSentenceEnds)
{
    if (const auto why = missingTools(); why.isNotEmpty())
        GTEST_SKIP() << why;

    // Within a justified line every space between words is equally wide, except after
    // what groff takes for the end of a sentence, where it is about twice as wide.
    int checked = 0;
    for (const auto& page : readLayout (manualPdf()).pages)
    {
        for (const auto& line : page)
        {
            std::vector<double> gaps;
            for (size_t i = 0; i + 1 < line.size(); ++i)
                gaps.push_back (line[i + 1].xMin - line[i].xMax);

            for (size_t i = 0; i + 1 < line.size(); ++i)
            {
                if (! line[i].text.endsWith (".."))
                    continue;

                auto others = gaps;
                others.erase (others.begin() + (std::ptrdiff_t) i);
                if (others.size() < 2)
                    continue;
                std::nth_element (others.begin(), others.begin() + (std::ptrdiff_t) others.size() / 2, others.end());
                const double typical = others[others.size() / 2];

                ++checked;
                EXPECT_LE (gaps[i], 1.25 * typical)
                    << "a sentence space after \"" << line[i].text << "\" before \"" << line[i + 1].text << "\"";
            }
        }
    }
    EXPECT_GE (checked, 2) << "the menu items ending in \"..\" were not found inside lines";
}

TEST (ManualPdf, StatementsSayWhatTheCodeDoes)
{
    if (const auto why = missingTools(); why.isNotEmpty())
        GTEST_SKIP() << why;

    const auto text = readText (manualPdf());
    ASSERT_TRUE (text.isNotEmpty());

    // The screenshot is painted at a fixed scale from the editor's design size, whatever
    // size the window is shown at.
    const auto shotWidth = (int) ((float) OrvelleGUI::designWidth * OrvelleGUI::screenshotScale);
    const auto shotHeight = (int) ((float) OrvelleGUI::designHeight * OrvelleGUI::screenshotScale);
    const auto screenshot = "always " + juce::String (shotWidth) + " " + times + " " + juce::String (shotHeight) + " pixels";

    // Shift snaps a slider to its range's grid. The level sliders show the marks the
    // editor draws beside them (6, 0, -6, -12, -24, -48 dB and -inf, the range's -80 dB);
    // the manual names the grid values beyond those.
    const std::set<float> levelScale { 6.0f, 0.0f, -6.0f, -12.0f, -24.0f, -48.0f, -80.0f };
    juce::StringArray extraLevels;
    for (const float v : sortedGrid (orvelle::range::level))
        if (levelScale.count (v) == 0)
            extraLevels.add ((v < 0.0f ? minus : juce::String ("+")) + number (std::abs (v)));
    for (const float mark : levelScale)
        EXPECT_TRUE (std::count_if (orvelle::range::level.gridValues.begin(), orvelle::range::level.gridValues.end(),
                                    [mark] (const auto& g) { return g.value == mark; }) == 1)
            << "the level scale mark " << mark << " is not a grid value";
    const auto levelSnap = "the marks of the scale and also " + listOf (extraLevels) + " dB";

    EXPECT_EQ (evenStep (tesk::pr::zeroToOne), 0.125f);
    EXPECT_EQ (evenStep (tesk::pr::minusOneToOne), 0.25f);
    EXPECT_EQ (evenStep (tesk::pr::percent200), 25.0f);
    juce::StringArray driveSteps;
    for (const float v : sortedGrid (orvelle::range::drive))
    {
        if (v > 0.0f)
            driveSteps.add (plusMinus + number (v));
        EXPECT_EQ (std::count_if (orvelle::range::drive.gridValues.begin(), orvelle::range::drive.gridValues.end(),
                                  [v] (const auto& g) { return g.value == -v; }),
                   1) << "the drive grid is not mirrored at " << v;
    }
    const auto driveSnap = "Drive to " + listOf (driveSteps) + " dB";

    // "match": the latency is the phase-matching length (40 ms) instead of 5 samples; a
    // tracking band adds the pitch detector's frame, which grows with the sample rate.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        EXPECT_NEAR ((OrvelleAudioProcessor::matchLengthForRate (rate) - 1) / rate, 0.040, 0.5 / rate);
    juce::StringArray frames;
    for (const auto& [low, high] : { std::pair { 44100.0, 48000.0 }, { 88200.0, 96000.0 }, { 176400.0, 192000.0 } })
    {
        const int n = OrvelleAudioProcessor::trackerLatencyForRate (low);
        EXPECT_EQ (OrvelleAudioProcessor::trackerLatencyForRate (high), n);
        frames.add (juce::String (n) + " samples at " + number ((float) (low / 1000.0)) + " or "
                    + number ((float) (high / 1000.0)) + " kHz");
    }

    // Strength: its range as the host parameter has it, and the engine's gain at the top
    // of it in whole decibels.
    const OrvelleAudioProcessor processor;
    const auto& strength = *processor.hostParams[(size_t) orvelle::param::strength]->range;
    EXPECT_FLOAT_EQ (OrvelleAudioProcessor::strengthGain (100.0f), 1.0f);
    const double topDb = 20.0 * std::log10 ((double) OrvelleAudioProcessor::strengthGain (strength.maxValue));
    EXPECT_NEAR (topDb, std::round (topDb), 0.05) << "the manual gives the gain at " << strength.maxValue << " % in whole dB";
    const auto strengthStatement = number (strength.minValue) + " to " + number (strength.maxValue) + " %; 100 % is unity, "
                                   + number (strength.maxValue) + " % is " + (topDb < 0.0 ? minus : juce::String ("+"))
                                   + juce::String (std::abs (juce::roundToInt (topDb))) + " dB";

    const juce::String present[] = {
        screenshot,
        "2.4 times the window's design size of 500 " + times + " 400, whatever size the window is shown at",
        "edit it in place",
        "no preset file is renamed",
        levelSnap,
        "Dynamics in steps of 1/8",
        "Spread in steps of 1/4",
        "Strength in steps of 25 %",
        driveSnap,
        "the latency is then 40 ms",
        frames.joinIntoString (", "),
        strengthStatement,
        "Every change made in the Orvelle window can be undone",
        "Changes that come from the host",
        "many window managers take Altclicks for themselves (Alt+drag moves windows)",
    };
    for (const auto& phrase : present)
        EXPECT_TRUE (text.contains (normalise (phrase))) << "the manual does not say: " << phrase;

    const char* const absent[] = {
        "2.4 times its size",
        "rename the current preset",
        "snap to the scale marks",
        "adds 40 ms",
        "Every change can be undone",
        "Altclick or doubleclick",
    };
    for (const auto* phrase : absent)
        EXPECT_FALSE (text.contains (phrase)) << "the manual still says: " << phrase;

    // The reset gesture that works on every desktop comes first.
    const int doubleClick = text.indexOf ("Doubleclick a slider to return it to its default");
    const int altClick = text.indexOf ("Altclick");
    EXPECT_GE (doubleClick, 0);
    EXPECT_LT (doubleClick, altClick);
}
