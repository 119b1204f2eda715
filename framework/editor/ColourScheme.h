#pragma once

#include "framework/processor/XmlReader.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <map>

namespace tesk
{
/** Converts an Okhsl colour to sRGB. h is the hue as a fraction of a full turn (values
    outside 0..1 wrap around), s and l are saturation and lightness in 0..1; the result
    is {r, g, b}, each in 0..1.

    Lightness exactly 1 gives white and exactly 0 black, whatever the hue and saturation.
    Saturation and lightness outside 0..1 are clamped into it, and non-finite inputs
    count as 0, so no input gives a non-finite channel. Single precision throughout.
*/
std::array<float, 3> okhslToSrgb (float h, float s, float l) noexcept;

/** The colour of an Okhsl triple given in integers: hue in degrees, saturation and
    lightness in percent, alpha 0..255 (clamped). Channels are built as
    juce::Colour::fromFloatRGBA builds them. */
juce::Colour colourFromOkhsl (int hueDegrees, int saturationPercent, int lightnessPercent, int alpha) noexcept;

/** An editor's colours, looked up by name.

    Starts with the framework's defaults (tesk::colourid, in their listed order); the
    product adds and replaces colours; a colour-scheme file from `folder`, named by
    the "guicolorscheme" setting, overrides any of them. Transparent black stands for
    "no colour". Colours only change through the operations below; nothing is ever
    removed.

    Colour-scheme file: an XML document whose document element holds one child element
    per colour (element names do not matter) with the attributes "id", "a" (alpha,
    0 when missing) and either "ok_h", "ok_s", "ok_l" (Okhsl, chosen when "ok_h" is
    present) or "r", "g", "b" (sRGB; the lowest 8 bits of each value). Values are
    integers read like C's atoi, saturating instead of overflowing.

    Message thread only; each editor owns its scheme.
*/
class ColourScheme
{
public:
    /** Stores the folder of the scheme files and registers the 53 framework defaults. */
    explicit ColourScheme (juce::File folder);

    /** Sets the colour of id, registering id when it is new. */
    void setColour (const juce::Identifier& id, juce::Colour colour);
    /** Sets the colour of id only when id is not registered yet. */
    void addColour (const juce::Identifier& id, juce::Colour colour);
    /** setColour with an Okhsl colour: hue in degrees, saturation and lightness in percent, alpha 0..255. */
    void setColourOkhsl (const juce::Identifier& id, int hue, int saturation, int lightness, int alpha);
    /** addColour with an Okhsl colour: hue in degrees, saturation and lightness in percent, alpha 0..255. */
    void addColourOkhsl (const juce::Identifier& id, int hue, int saturation, int lightness, int alpha);

    /** The colour of id when id is registered, else that of fallbackId when it is not
        empty and registered, else transparent black. */
    juce::Colour getColour (const juce::Identifier& id, const juce::Identifier& fallbackId = {}) const;

    /** Reads the scheme file `name` with ".xml" added from `folder` and sets every
        colour it gives, in document order (a later entry for the same id wins). Names
        become files by the rule of tesk::getFileNamedInFolder, as preset names do: the
        whole name is the scheme's, so "night.blue" reads night.blue.xml, never
        night.xml; a name that ends in ".xml" (any case) after at least one more
        character already names its file, so "night.xml" and "night.XML" read
        night.xml, while ".xml" alone is a name (.xml.xml); a file whose extension
        differs only in case ("night.XML" for the name "night") is the scheme's file
        when there is no night.xml. "dark/night" reads night.xml in the sub-folder
        "dark". Nothing happens for an empty name, a name that would leave the folder
        (a ".." segment, an absolute or home-relative path), a missing file, a
        directory or anything else that is not a regular file, or a file without an
        XML document element.

        Scheme files come from anywhere (downloads, copies by hand), and the file named
        by the settings is read each time an editor opens: a file that breaks the
        bounds of fileLimits (or holds anything else parseBoundedXml refuses) is
        refused as a whole, unread beyond the first fileLimits.maxBytes + 1 bytes,
        and sets no colour. */
    void loadFromFile (const juce::String& name);

    /** Bounds of a scheme file. A real one names each of the hundred or so colours once,
        in a few kilobytes, two levels deep. */
    static constexpr XmlLimits fileLimits { 1024 * 1024, 16, 4096, 64, 65536 };

    /** The file loadFromFile reads for name, or an empty File when it reads nothing. */
    juce::File getSchemeFile (const juce::String& name) const;

    /** Reads an integer like C's atoi (leading white space, an optional sign, then
        digits; anything else ends the number; no digits give 0), saturating at the
        limits of int instead of overflowing. */
    static int parseInteger (const juce::String& text) noexcept;

    /** Orders identifiers by their text. */
    struct IdentifierOrder
    {
        bool operator() (const juce::Identifier& a, const juce::Identifier& b) const
        {
            return a.toString() < b.toString();
        }
    };

    /** Folder of the scheme files. */
    juce::File folder;
    /** Every identifier ever set, with its current colour. */
    std::map<juce::Identifier, juce::Colour, IdentifierOrder> colours;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColourScheme)
};
} // namespace tesk
