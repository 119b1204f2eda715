/*
 * Checks a colour scheme's built-in defaults, its lookup and setting rules, the Okhsl conversion
 * and the loading of XML scheme files by name. Tests that touch the disk build a temporary folder
 * first, write files into it, make a scheme over that folder and call loadFromFile, then compare
 * colours with expected ARGB values. Failed loads report nothing to the caller here, so they are
 * recognised by the colours staying at their defaults. For that reason the files hold colours that
 * differ from the default, and a loop over names makes a new scheme for each one.
 */
#include "framework/editor/ColourIds.h"
#include "framework/editor/ColourScheme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <sys/stat.h>

using tesk::ColourScheme;

namespace
{
/** A scheme over a fresh temporary folder, removed afterwards. */
class SchemeFolder : public ::testing::Test
{
protected:
    // A failed assertion here keeps the test body from running, so tests can rely on both folders
    // being there.
    void SetUp() override
    {
        // createTempFile only picks an unused name; the directory is made in the next step.
        root = juce::File::createTempFile ("schemes");
        ASSERT_TRUE (root.createDirectory());
        // One level below root, so tests can put files beside the scheme folder, outside its
        // reach, and still have them removed with root.
        folder = root.getChildFile ("ColorSchemes");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { root.deleteRecursively(); }

    // Makes the sub-folders a relative path needs. An assertion that fails in here ends this
    // helper, not the test that called it, though the test is still marked as failed.
    void write (const juce::String& relativePath, const juce::String& text)
    {
        const auto file = folder.getChildFile (relativePath);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (text));
    }

    static juce::String scheme (const juce::String& elements)
    {
        return "<?xml version=\"1.0\"?>\n<colorscheme>\n" + elements + "</colorscheme>\n";
    }

    juce::File root, folder;
};

// Looks up without a fallback, so an id that was never stored reads as 0.
juce::uint32 argbOf (const ColourScheme& s, const juce::Identifier& id) { return s.getColour (id).getARGB(); }
} // namespace

//==============================================================================
TEST (ColourScheme, StartsWithTheFrameworkDefaults)
{
    using namespace tesk::colourid;
    // An empty File means there is no folder, and the scheme has only its built-in colours. The
    // braces matter: with round brackets this would declare a function.
    const ColourScheme s { juce::File() };

    struct Case { const juce::Identifier& id; juce::uint32 argb; };
    const Case cases[] = {
        { backgroundbottommost, 0xff808080 }, { backgroundbottom, 0xff9e9e9e }, { backgroundmiddle, 0xffbebebe },
        { backgroundtop, 0xffdcdcdc }, { backgroundtopmost, 0xffffffff }, { textmain, 0xff141414 },
        { texttitle, 0xff202020 }, { buttoncontent, 0xff141414 }, { dispbackground, 0xffffffff },
        { dispruler, 0xaa000000 }, { dispsignal, 0xffff0000 }, { disphinttext, 0xffffa500 },
        { invaliddata, 0xffdc2828 }, { handle, 0xff000000 }, { bandwidthfill, 0x1a008000 },
        { bandwithfilldisabled, 0x0d000000 }, { scrollbarrail, 0xffc8c8c8 }, { scrollbarhandle, 0xff404040 },
        { scrollbarhandleselected, 0xffc86400 }, { scrollbarinternal, 0x40000000 },
        { mouseguidebackground, 0xbfffffff }, { mouseguideforeground, 0xffc8281e }, { dispzebrastripe, 0x0d808080 },
        { selectionmain, 0xffffa52a }, { selectionglow, 0x59ffa52a }, { selectiondisabled, 0xff808080 },
        { selectionlist, 0xff7fbf7f }, { calloutoutline, 0x40000000 }, { sliderhandlearea, 0x33000000 },
        { displaydragrect, 0x66ffffff }, { displaydragrectframe, 0x66000000 }, { popupbackground, 0xffffffff },
        { popuptext, 0xff000000 }, { presettext, 0xff000000 }, { presetbackground, 0xffffffff },
        { tooltiptext, 0xff000000 }, { tooltipbackground, 0xffffe8be }, { thresholdflag, 0xff000000 },
        { thresholdtext, 0xffffffff }, { xfadearea, 0x1a808080 }, { dynamiclevellines, 0xff555555 },
        { outsidethresholdarea, 0xaf8c8c8c }, { hysteresisarea, 0x80808080 }, { hysteresistext, 0x66000000 },
        { triggerfill, 0x1aff0000 }, { waveformfill, 0x99ff0000 }, { waveformfillinactive, 0xff969696 },
        { waveformbackgroundinactive, 0xaf8c8c8c }, { waveformfadefill, 0x33008000 }, { fftpre, 0xff0000ff },
        { fftpost, 0xffff0000 }, { triggersignal, 0xffff0000 }, { filtersum, 0xff008000 },
    };

    // The two counts belong together: the loop shows that each listed colour is present, and equal
    // sizes show that the scheme holds no default missing from this table. A new default needs a
    // new row and both numbers raised.
    EXPECT_EQ (std::size (cases), 53u);
    EXPECT_EQ (s.colours.size(), 53u);
    for (const auto& c : cases)
        EXPECT_EQ (argbOf (s, c.id), c.argb) << c.id.toString();

    // The id is the text that scheme files use, so its spelling must stay as it is, or existing
    // files would no longer set this colour.
    EXPECT_EQ (bandwithfilldisabled.toString(), "bandwithfilldisabled");
}

TEST (ColourScheme, LookupFallsBackThenGivesTransparentBlack)
{
    ColourScheme s { juce::File() };
    const juce::Identifier unknown ("neverset"), other ("alsoneverset");

    // The result is the same with no fallback, an empty one or one that is unknown too: no error,
    // just transparent black.
    EXPECT_EQ (s.getColour (unknown).getARGB(), 0u);
    EXPECT_EQ (s.getColour (unknown, {}).getARGB(), 0u);
    EXPECT_EQ (s.getColour (unknown, other).getARGB(), 0u);
    EXPECT_EQ (s.getColour (unknown, tesk::colourid::tooltipbackground).getARGB(), 0xffffe8beu);
    // The first id has a colour, so the fallback is ignored.
    EXPECT_EQ (s.getColour (tesk::colourid::handle, tesk::colourid::tooltipbackground).getARGB(), 0xff000000u);
}

TEST (ColourScheme, AddKeepsAndSetReplaces)
{
    ColourScheme s { juce::File() };
    const auto& id = tesk::colourid::dispbackground;

    // The id already has its default white, and adding leaves an existing entry alone, in both the
    // plain and the Okhsl form.
    s.addColour (id, juce::Colour (0xff123456));
    EXPECT_EQ (argbOf (s, id), 0xffffffffu);
    s.addColourOkhsl (id, 250, 80, 60, 255);
    EXPECT_EQ (argbOf (s, id), 0xffffffffu);

    // Setting overwrites that same entry, again in both forms.
    s.setColour (id, juce::Colour (0xff123456));
    EXPECT_EQ (argbOf (s, id), 0xff123456u);
    s.setColourOkhsl (id, 250, 80, 60, 255);
    EXPECT_EQ (argbOf (s, id), 0xff4495e3u);

    const juce::Identifier fresh ("productcolour");
    s.addColour (fresh, juce::Colour (0x13000000));
    EXPECT_EQ (argbOf (s, fresh), 0x13000000u);
    // The 53 defaults plus the one new id; the earlier calls on an existing id added no entry.
    EXPECT_EQ (s.colours.size(), 54u);
}

//==============================================================================
TEST (Okhsl, KnownColours)
{
    struct Case { int h, s, l, a; juce::uint32 argb; };
    // Hue is in degrees, saturation and lightness in percent, alpha from 0 to 255. Both 428 - 360
    // and -292 + 360 give 68, so those rows must match the first one. The alpha 89 is 0x59 and
    // leaves the other channels unchanged.
    const Case cases[] = {
        { 68, 100, 76, 255, 0xffffa52a },
        { 68, 100, 76, 89, 0x59ffa52a },
        { 250, 80, 60, 255, 0xff4495e3 },
        { 428, 100, 76, 255, 0xffffa52a },  // hues wrap around
        { -292, 100, 76, 255, 0xffffa52a },
        { 68, 100, 76, 300, 0xffffa52a },   // alpha clamped
        { 68, 100, 76, -5, 0x00ffa52a },
        { 123, 45, 100, 255, 0xffffffff },  // lightness 100: white whatever else
        { 0, 100, 100, 255, 0xffffffff },
        { 123, 45, 0, 255, 0xff000000 },    // lightness 0: black
        { 300, 100, 0, 255, 0xff000000 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tesk::colourFromOkhsl (c.h, c.s, c.l, c.a).getARGB(), c.argb)
            << c.h << "," << c.s << "," << c.l << "," << c.a;
}

TEST (Okhsl, NoSaturationGivesGreysThatRiseWithLightness)
{
    // Below any channel value, so the first grey passes the rising check even if it were 0.
    int previous = -1;
    for (int l = 5; l <= 95; l += 10)
    {
        for (int h : { 0, 68, 200, 359 })
        {
            // Without saturation the hue must not matter for greyness, so four hues are tried at
            // each lightness.
            const auto c = tesk::colourFromOkhsl (h, 0, l, 255);
            EXPECT_EQ (c.getRed(), c.getGreen()) << h << "," << l;
            EXPECT_EQ (c.getGreen(), c.getBlue()) << h << "," << l;
        }
        const int grey = tesk::colourFromOkhsl (0, 0, l, 255).getRed();
        EXPECT_GT (grey, previous);
        previous = grey;
    }
}

TEST (Okhsl, OutOfRangeAndNonFiniteInputsGiveFiniteChannels)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Case { float h, s, l; };
    // Here hue, saturation and lightness are fractions, not degrees and percent. An infinite hue
    // cannot be wrapped by subtracting its whole part, since infinity minus infinity is not a
    // number, so it needs handling of its own.
    const Case cases[] = {
        { 0.2f, 1.5f, 0.5f }, { 0.7f, 5.0f, 0.9f }, { 0.2f, 0.5f, 1.5f }, { 0.2f, -1.0f, 0.5f },
        { 0.2f, 0.5f, -0.5f }, { nan, 0.5f, 0.5f }, { 0.2f, nan, 0.5f }, { 0.2f, 0.5f, nan },
        { inf, 1.0f, 0.5f }, { 0.2f, inf, 0.5f }, { 0.2f, 0.5f, -inf }, { 1.0e9f, 1.0f, 0.5f },
    };

    // The bounds leave 0.0001 on either side for floating-point error in the conversion.
    for (const auto& c : cases)
        for (const float channel : tesk::okhslToSrgb (c.h, c.s, c.l))
        {
            EXPECT_TRUE (std::isfinite (channel)) << c.h << "," << c.s << "," << c.l;
            EXPECT_GE (channel, -1.0e-4f);
            EXPECT_LE (channel, 1.0f + 1.0e-4f);
        }

    // Saturation above 100 % reads as 100 %, lightness above as white.
    EXPECT_EQ (tesk::colourFromOkhsl (68, 250, 76, 255).getARGB(), 0xffffa52au);
    EXPECT_EQ (tesk::colourFromOkhsl (68, 100, 400, 255).getARGB(), 0xffffffffu);
    EXPECT_EQ (tesk::colourFromOkhsl (68, 100, -40, 255).getARGB(), 0xff000000u);
}

//==============================================================================
TEST (ColourScheme, ParsesIntegersLikeAtoiWithoutOverflow)
{
    struct Case { const char* text; int value; };
    // Leading white space and one sign are skipped, then digits are read up to the first other
    // character: "0x10" stops at the x and gives 0, and "- 5" has no digit right after its sign.
    // Values beyond the range of int stop at its ends. The lowest int is written as a subtraction
    // because 2147483648 does not fit an int before it is negated.
    const Case cases[] = {
        { "12", 12 }, { "  12abc", 12 }, { "+7", 7 }, { "-1", -1 }, { "\t\n 42", 42 }, { "abc", 0 },
        { "", 0 }, { "0x10", 0 }, { "- 5", 0 }, { "3.9", 3 },
        { "2147483647", 2147483647 }, { "2147483648", 2147483647 }, { "99999999999999999999999", 2147483647 },
        { "-2147483648", -2147483647 - 1 }, { "-99999999999999999999999", -2147483647 - 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ColourScheme::parseInteger (c.text), c.value) << '"' << c.text << '"';
}

TEST_F (SchemeFolder, FileEntriesOverrideAndAddColours)
{
    // One entry for each reading rule, each with its own id so that the results can be checked
    // apart; only "dispruler" comes twice, to show which entry wins.
    write ("night.xml", scheme (
        "<color id=\"dispbackground\" r=\"24\" g=\"22\" b=\"32\" a=\"255\"/>\n"
        "<color id=\"selectionmain\" ok_h=\"250\" ok_s=\"80\" ok_l=\"60\" a=\"255\"/>\n"
        "<color id=\"handle\" ok_h=\"40\" ok_l=\"50\" a=\"255\"/>\n"          // no ok_s: a grey
        "<color id=\"textmain\" r=\"300\" g=\"-1\" b=\"256\" a=\"511\"/>\n"   // lowest 8 bits
        "<color id=\"popuptext\" r=\"10\" g=\"20\" b=\"30\"/>\n"              // no alpha: transparent
        "<color id=\"dispruler\" r=\"1\" g=\"1\" b=\"1\" a=\"255\"/>\n"
        "<anything id=\"dispruler\" r=\"2\" g=\"2\" b=\"2\" a=\"255\"/>\n"     // later entry wins, element name free
        "<color id=\"brandnew\" r=\"5\" g=\"6\" b=\"7\" a=\"8\"/>\n"            // unknown ids are stored
        "<color id=\"presettext\" R=\"200\" G=\"200\" B=\"200\" A=\"200\"/>\n" // names are case-sensitive
        "<color id=\"fftpre\" r=\"99999999999999999999\" g=\"-99999999999999999999\" b=\" 17px\" a=\"255\"/>\n"
        "text between elements\n"));

    ColourScheme s (folder);
    s.loadFromFile ("night");

    EXPECT_EQ (argbOf (s, "dispbackground"), 0xff181620u);
    EXPECT_EQ (argbOf (s, "selectionmain"), 0xff4495e3u);
    const auto grey = s.getColour ("handle");
    // Equal channels show a grey, and the comparison after them shows that a missing ok_s counts
    // as saturation 0, not as an entry to be read as plain RGB.
    EXPECT_EQ (grey.getRed(), grey.getGreen());
    EXPECT_EQ (grey.getGreen(), grey.getBlue());
    EXPECT_EQ (grey.getARGB(), tesk::colourFromOkhsl (40, 0, 50, 255).getARGB());
    // Only the low byte of each number counts: 300 - 256 = 44 = 0x2c, -1 gives 0xff, 256 gives 0
    // and 511 gives 0xff.
    EXPECT_EQ (argbOf (s, "textmain"), 0xff2cff00u);
    EXPECT_EQ (argbOf (s, "popuptext"), 0x000a141eu);
    EXPECT_EQ (argbOf (s, "dispruler"), 0xff020202u);
    EXPECT_EQ (argbOf (s, "brandnew"), 0x08050607u);
    // None of the capital names is found, so all four channels read as 0. The entry still replaces
    // the default, which was opaque black.
    EXPECT_EQ (argbOf (s, "presettext"), 0x00000000u);
    // The numbers stop at the ends of int before the low byte is taken: the highest int ends in
    // 0xff and the lowest in 0x00. " 17px" reads as 17 = 0x11.
    EXPECT_EQ (argbOf (s, "fftpre"), 0xffff0011u);
    EXPECT_EQ (argbOf (s, "tooltipbackground"), 0xffffe8beu); // untouched defaults stay

    // Loading the same file again gives the same colours.
    const auto before = s.colours;
    // The map must be equal as a whole, so ids that came from the file, such as "brandnew", are
    // replaced and not doubled.
    s.loadFromFile ("night");
    EXPECT_EQ (s.colours, before);
}

TEST_F (SchemeFolder, TheWholeNameWithXmlAddedNamesTheFile)
{
    // Each file sets "dispbackground" to a red of its own, so the colour tells which
    // file a name read.
    const juce::String files[] = { "night.xml", "night.blue.xml", "Dark.xml", "Dark.v2.xml", "Lead 1.xml",
                                   "Lead 1.5.xml", "Mr.xml", "Mr. Bass.xml", "Dark..xml", "dark/deep.xml",
                                   "dark/deep.v2.xml", "v1.0/deep.xml", "night.xml.xml" };
    // The position in the list, plus one, becomes the red channel: "night.xml" at index 0 gives
    // 0xff010001 and "night.blue.xml" gives 0xff020001. A name not in the list would give a red
    // that no file has.
    const auto colourOf = [&] (const juce::String& file)
    {
        const auto index = (juce::uint32) (std::find (std::begin (files), std::end (files), file) - std::begin (files));
        return 0xff000001u | ((index + 1) << 16);
    };
    // Writes the same red as a decimal number, so the file and the expected colour come from one
    // place.
    for (const auto& f : files)
        write (f, scheme ("<color id=\"dispbackground\" r=\"" + juce::String ((colourOf (f) >> 16) & 0xff)
                          + "\" g=\"0\" b=\"1\" a=\"255\"/>\n"));

    struct Case
    {
        juce::String name;
        juce::String file; // the file read, relative to the folder; empty: none
    };
    // The rule behind the table: ".xml" is added unless the name already ends with it in any case,
    // and nothing is ever cut off. "Dark.v2" therefore never turns into "Dark.xml", and "Dark."
    // gets a second dot.
    const Case cases[] {
        { "night", "night.xml" },
        { "night.xml", "night.xml" },        // a stored name with the extension keeps its file
        { "night.XML", "night.xml" },
        { "night.xml.xml", "night.xml.xml" },
        { "night.blue", "night.blue.xml" },  // a dot starts no extension
        { "Dark.v2", "Dark.v2.xml" },
        { "Dark.v2.xml", "Dark.v2.xml" },
        { "Dark.v3", "" },                   // never Dark.xml
        { "Dark.", "Dark..xml" },
        { "Lead 1.5", "Lead 1.5.xml" },
        { "Mr. Bass", "Mr. Bass.xml" },
        { "Mr.", "" },
        { "dark/deep", "dark/deep.xml" },    // a sub-folder
        { "dark/deep.v2", "dark/deep.v2.xml" },
        { "v1.0/deep", "v1.0/deep.xml" },    // a dot in a folder's name
        { "./night", "night.xml" },
        { "Night", "" },                     // file names are case-sensitive here
        { "missing", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.toStdString());
        // A new scheme for each name, since a colour loaded earlier would hide a name that loads
        // nothing.
        ColourScheme s (folder);
        // The path is given even when no such file exists, as for "missing"; only names that leave
        // the folder get an empty File.
        EXPECT_EQ (s.getSchemeFile (c.name).getFullPathName(),
                   folder.getChildFile (c.file.isEmpty() ? c.name + ".xml" : c.file).getFullPathName());
        s.loadFromFile (c.name);
        // White is the built-in default, which stays when nothing was read.
        EXPECT_EQ (argbOf (s, "dispbackground"), c.file.isEmpty() ? 0xffffffffu : colourOf (c.file));
    }
}

TEST_F (SchemeFolder, ALastPartStartingWithATildeIsAFileInTheFolder)
{
    // Only a name that starts with "~" is a home folder. A last part "~..." longer than
    // the folder's path once made the check for leaving the folder recurse until the
    // stack overflowed, at every opening of the editor.
    const auto tildes = [] (const juce::String& prefix, int length)
    {
        // The length counts the x characters, so the last part is one longer with its tilde.
        return prefix + "~" + juce::String::repeatedString ("x", length);
    };
    // The longest last parts have 200 characters after the tilde. They cover the case of a part
    // longer than the folder's path only while that path is shorter than this.
    ASSERT_LT (folder.getFullPathName().length(), 200);
    // Short and long parts, a tilde in the middle of a path, and names with a dot or the extension
    // at the end.
    const juce::String names[] = { "a/~", "a/~root", "a/~/b", "a/~.v2", tildes ("a/", 80), tildes ("a/", 200),
                                   tildes ("a/b/", 120) + ".v2", tildes ("a/", 200) + ".xml" };

    for (const auto& name : names)
    {
        SCOPED_TRACE (name.toStdString());
        // Follows the naming rule of the test above, so the file is written where the scheme
        // should look for it.
        const auto fileName = name.endsWith (".xml") ? name : name + ".xml";
        write (fileName, scheme ("<color id=\"dispbackground\" r=\"1\" g=\"2\" b=\"3\" a=\"255\"/>\n"));

        ColourScheme s (folder);
        EXPECT_EQ (s.getSchemeFile (name).getFullPathName(), folder.getChildFile (fileName).getFullPathName());
        s.loadFromFile (name);
        EXPECT_EQ (argbOf (s, "dispbackground"), 0xff010203u);
        // Each file holds the same colour, so it is removed before the next round; otherwise a
        // name that read a leftover file would still pass.
        ASSERT_TRUE (folder.getChildFile (fileName).deleteFile());
    }
}

TEST_F (SchemeFolder, NamesThatLeaveTheFolderLoadNothing)
{
    // Valid content with a colour unlike the default, so a name that got out of the folder would
    // change "dispbackground".
    const auto evil = scheme ("<color id=\"dispbackground\" r=\"66\" g=\"6\" b=\"6\" a=\"255\"/>\n");
    ASSERT_TRUE (root.getChildFile ("evil.xml").replaceWithText (evil));
    ASSERT_TRUE (root.getChildFile ("ColorSchemes.xml").replaceWithText (evil)); // where "" would point
    const auto outside = root.getChildFile ("outside");
    ASSERT_TRUE (outside.createDirectory());
    ASSERT_TRUE (outside.getChildFile ("abs.xml").replaceWithText (evil));
    // Creates the folder "sub", so that "sub/../../evil" starts from a folder that exists.
    write ("sub/inner.xml", evil);

    // Covers the empty name, steps upwards with both kinds of slash, a full path, home folders and
    // names that end at the folder itself.
    const juce::String names[] = { "", "../evil", "sub/../../evil", "..", "../ColorSchemes",
                                   outside.getChildFile ("abs").getFullPathName(), "~/evil", "~", "~root", ".",
                                   "./", "a/..", "a\\..\\..\\evil" };

    for (const auto& name : names)
    {
        ColourScheme s (folder);
        s.loadFromFile (name);
        EXPECT_EQ (argbOf (s, "dispbackground"), 0xffffffffu) << name;
        // An empty File, not a path, marks a refused name. This holds whether or not a file lies
        // where the name points.
        EXPECT_EQ (s.getSchemeFile (name), juce::File()) << name;
    }

    // A folder that could not be made loads nothing either.
    ColourScheme noFolder { juce::File() };
    noFolder.loadFromFile ("evil");
    EXPECT_EQ (argbOf (noFolder, "dispbackground"), 0xffffffffu);
}

TEST_F (SchemeFolder, UnreadableFilesChangeNothing)
{
    write ("notxml.xml", "this is not xml at all { }");
    write ("empty.xml", "");
    write ("emptyroot.xml", scheme (""));
    // A directory whose name looks like a scheme file's: it exists, but there is nothing in it to
    // parse.
    ASSERT_TRUE (folder.getChildFile ("adir.xml").createDirectory());

    for (const auto* name : { "notxml", "empty", "emptyroot", "adir" })
    {
        ColourScheme s (folder);
        // The whole map is kept, not a single colour, so a partly applied file would show as well.
        const auto before = s.colours;
        s.loadFromFile (name);
        EXPECT_EQ (s.colours, before) << name;
    }
}

TEST_F (SchemeFolder, FilesBeyondTheBoundsOfASchemeAreRefusedWhole)
{
    // Each file starts with a colour the loader would take; refused, it sets nothing.
    const juce::String firstColour = "<color id=\"dispbackground\" r=\"255\" g=\"0\" b=\"0\" a=\"255\"/>\n";
    // Taken from the scheme's own limit, so the two size cases follow when the limit is changed.
    const auto cap = (int) ColourScheme::fileLimits.maxBytes;
    const auto paddedTo = [&] (int bytes)
    {
        // A valid scheme padded with a comment to exactly that many bytes.
        const auto head = "<colorscheme>" + firstColour + "<!--";
        const juce::String tail = "--></colorscheme>";
        // The filler is plain ASCII, one byte for each x, so its length is what remains after head
        // and tail are counted in bytes.
        return head + juce::String::repeatedString ("x", bytes - head.getNumBytesAsUTF8() - tail.getNumBytesAsUTF8()) + tail;
    };

    struct Case
    {
        const char* name;
        juce::String text;
        juce::uint32 dispbackground; // 0xffff0000 when the file loads
    };
    // With the root element, 17 nested elements make 18 levels and are refused, while 14 make 15
    // and load. The size pair is exact: the cap itself loads, one byte more does not. A document
    // type declaration or thousands of small elements are refused too, and a byte order mark is
    // accepted.
    const Case cases[] {
        // Tens of thousands of nested elements (80 kB) overflow the parser's stack.
        { "nested", "<colorscheme>" + firstColour + juce::String::repeatedString ("<a>", 27000), 0xffffffff },
        { "nestedclosed", "<colorscheme>" + firstColour + juce::String::repeatedString ("<a>", 17)
                              + juce::String::repeatedString ("</a>", 17) + "</colorscheme>", 0xffffffff },
        { "nestedwithin", "<colorscheme>" + firstColour + juce::String::repeatedString ("<a>", 14)
                              + juce::String::repeatedString ("</a>", 14) + "</colorscheme>", 0xffff0000 },
        { "atcap", paddedTo (cap), 0xffff0000 },
        { "overcap", paddedTo (cap + 1), 0xffffffff },
        { "doctype", "<?xml version=\"1.0\"?><!DOCTYPE c [<!ENTITY e \"x\">]><colorscheme>" + firstColour + "</colorscheme>",
          0xffffffff },
        { "manyelements", "<colorscheme>" + firstColour + juce::String::repeatedString ("<color/>", 5000) + "</colorscheme>",
          0xffffffff },
        { "bom", juce::String::fromUTF8 ("\xef\xbb\xbf") + "<colorscheme>" + firstColour + "</colorscheme>", 0xffff0000 },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (juce::String (c.name) + ".xml");
        // Written as raw bytes, because writing as text may change line endings, and one extra
        // byte would push "atcap" over the limit.
        ASSERT_TRUE (file.replaceWithData (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8()));
        ColourScheme s (folder);
        s.loadFromFile (c.name);
        EXPECT_EQ (argbOf (s, "dispbackground"), c.dispbackground) << c.name << ", " << file.getSize() << " bytes";
        // For refused files every colour must match a new scheme, not just the one the file tried
        // to set.
        if (c.dispbackground == 0xffffffff)
            EXPECT_EQ (s.colours, ColourScheme (folder).colours) << c.name;
    }
}

TEST_F (SchemeFolder, OnlyRegularFilesAreRead)
{
    // A pipe would block the editor's opening for as long as nobody writes to it, and a
    // device may never end.
    const auto pipe = folder.getChildFile ("pipe.xml");
    // mkfifo returns 0 on success. Nobody opens the other end, so a loader that tried to read the
    // pipe would hang this test instead of failing it.
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    // The File the call is made on is the target, and the argument is where the link goes.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (folder.getChildFile ("zero.xml"), true));
    write ("real.xml", scheme ("<color id=\"dispbackground\" r=\"1\" g=\"2\" b=\"3\" a=\"255\"/>\n"));
    ASSERT_TRUE (folder.getChildFile ("real.xml").createSymbolicLink (folder.getChildFile ("link.xml"), true));

    for (const auto* name : { "pipe", "zero" })
    {
        ColourScheme s (folder);
        s.loadFromFile (name);
        // Returning at all is part of the check; after that, the colours must still be the
        // defaults.
        EXPECT_EQ (s.colours, ColourScheme (folder).colours) << name;
    }

    // A link to a scheme file is followed.
    ColourScheme linked (folder);
    // What counts is the kind of file at the end of the link: "zero" leads to a device and is
    // refused, this one leads to a regular file and loads.
    linked.loadFromFile ("link");
    EXPECT_EQ (argbOf (linked, "dispbackground"), 0xff010203u);
}
