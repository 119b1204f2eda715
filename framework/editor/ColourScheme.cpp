/*
 * Keeps one map from identifier to colour, fills it with defaults on construction and lets an XML
 * scheme file overwrite entries. Both the defaults and the file can give a colour as RGB or as
 * Okhsl; the latter goes through colourFromOkhsl and okhslToSrgb, which scale the requested
 * saturation to the chroma that sRGB can show at that hue and lightness. The set methods replace
 * an entry while the add methods only fill a gap, so a value from a file survives whether an
 * identifier is added before or after loadFromFile. Loading changes only the entries the file
 * names and clears nothing, so a second file is laid over the first.
 */
#include "framework/editor/ColourScheme.h"
#include "framework/editor/ColourIds.h"
#include "framework/processor/DataFolder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tesk
{
//==============================================================================
// Okhsl -> sRGB, after Björn Ottosson's published Oklab/Okhsl derivation. Single
// precision like the rest of the drawing code.
namespace
{
struct LinearRgb { float r, g, b; };
// Oklab lightness and chroma; the hue travels separately as the unit vector (a, b).
struct LC { float L, C; };
// The cusp expressed as two slopes: S = C / L from black and T = C / (1 - L) from white. At
// lightness L the gamut triangle is then min(L * S, (1 - L) * T) wide.
struct ST { float S, T; };

inline float cube (float x) noexcept { return x * x * x; }

// Results are not limited to 0..1: a colour outside sRGB gives a channel below 0 or above 1, and
// the gamut functions below rely on seeing that.
LinearRgb oklabToLinearSrgb (float L, float a, float b) noexcept
{
    const float l = cube (L + 0.3963377774f * a + 0.2158037573f * b);
    const float m = cube (L - 0.1055613458f * a - 0.0638541728f * b);
    const float s = cube (L - 0.0894841775f * a - 1.2914855480f * b);

    return { +4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
             -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
             -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s };
}

float srgbTransfer (float x) noexcept
{
    // Negative channels take the linear branch, so pow never gets a negative base, which would
    // yield NaN.
    return x >= 0.0031308f ? 1.055f * std::pow (x, 1.0f / 2.4f) - 0.055f : 12.92f * x;
}

// Lightness estimate of Okhsl from Oklab's L, and its inverse.
constexpr float toeK1 = 0.206f;
constexpr float toeK2 = 0.03f;
constexpr float toeK3 = (1.0f + toeK1) / (1.0f + toeK2);

// Maps 0 to 0 and 1 to 1, because toeK3 is chosen to make the fraction 1 at x = 1. In between it
// raises the value: 0.5 gives 0.353 / 0.6206, about 0.569.
float toeInverse (float x) noexcept
{
    return (x * x + toeK1 * x) / (toeK3 * (x + toeK2));
}

// Largest saturation S = C / L within sRGB for the hue (a, b), |(a, b)| = 1: a
// polynomial estimate refined by one Halley step on the channel that clips first.
float computeMaxSaturation (float a, float b) noexcept
{
    float k0, k1, k2, k3, k4, wl, wm, ws;

    // Picks the channel that first drops to zero as saturation grows: red here, then green, then
    // blue. The weights wl, wm and ws repeat that channel's row in oklabToLinearSrgb, so the two
    // places must stay in step.
    if (-1.88170328f * a - 0.80936493f * b > 1.0f)
    {
        k0 = 1.19086277f; k1 = 1.76576728f; k2 = 0.59662641f; k3 = 0.75515197f; k4 = 0.56771245f;
        wl = 4.0767416621f; wm = -3.3077115913f; ws = 0.2309699292f;
    }
    else if (1.81444104f * a - 1.19445276f * b > 1.0f)
    {
        k0 = 0.73956515f; k1 = -0.45954404f; k2 = 0.08285427f; k3 = 0.12541070f; k4 = 0.14503204f;
        wl = -1.2684380046f; wm = 2.6097574011f; ws = -0.3413193965f;
    }
    else
    {
        k0 = 1.35733652f; k1 = -0.00915799f; k2 = -1.15130210f; k3 = -0.50559606f; k4 = 0.00692167f;
        wl = -0.0041960863f; wm = -0.7034186147f; ws = 1.7076147010f;
    }

    float S = k0 + k1 * a + k2 * b + k3 * a * a + k4 * a * b;

    const float kl = 0.3963377774f * a + 0.2158037573f * b;
    const float km = -0.1055613458f * a - 0.0638541728f * b;
    const float ks = -0.0894841775f * a - 1.2914855480f * b;

    // The cone responses before cubing, at L = 1 and chroma S. Fixing L at 1 loses nothing, since
    // scaling L and C together scales all three linear channels by the same factor and leaves the
    // zero crossing where it is.
    const float l_ = 1.0f + S * kl;
    const float m_ = 1.0f + S * km;
    const float s_ = 1.0f + S * ks;

    const float l = l_ * l_ * l_;
    const float m = m_ * m_ * m_;
    const float s = s_ * s_ * s_;

    const float ldS = 3.0f * kl * l_ * l_;
    const float mdS = 3.0f * km * m_ * m_;
    const float sdS = 3.0f * ks * s_ * s_;

    const float ldS2 = 6.0f * kl * kl * l_;
    const float mdS2 = 6.0f * km * km * m_;
    const float sdS2 = 6.0f * ks * ks * s_;

    // f is the chosen channel's value at the estimate S, with f1 and f2 its first and second
    // derivatives by S. The step below moves S towards f = 0.
    const float f = wl * l + wm * m + ws * s;
    const float f1 = wl * ldS + wm * mdS + ws * sdS;
    const float f2 = wl * ldS2 + wm * mdS2 + ws * sdS2;

    S = S - f * f1 / (f1 * f1 - 0.5f * f * f2);
    return S;
}

// The cusp of the sRGB gamut for a hue: the point of largest chroma.
LC findCusp (float a, float b) noexcept
{
    const float sCusp = computeMaxSaturation (a, b);
    const auto rgb = oklabToLinearSrgb (1.0f, sCusp * a, sCusp * b);
    // Scaling L by x scales linear RGB by x cubed, so the cube root brings the largest channel to
    // exactly 1. If that channel were 1.728 at L = 1, the cusp would lie at L = 1 / 1.2, about
    // 0.833.
    const float lCusp = std::cbrt (1.0f / std::max (std::max (rgb.r, rgb.g), rgb.b));
    return { lCusp, lCusp * sCusp };
}

// Where the line from (L0, 0) towards (L1, C1) leaves the sRGB gamut, as the fraction t
// of that line.
float findGamutIntersection (float a, float b, float L1, float C1, float L0, LC cusp) noexcept
{
    float t;

    // The sign tells on which side of the cusp the line leaves. getCs passes L1 = L0 and C1 = 1,
    // which reduces the test to L0 <= cusp.L and makes t the chroma itself: a cusp of L 0.6, C 0.2
    // and L0 = 0.3 give t = 0.2 * 0.3 / 0.6 = 0.1.
    if (((L1 - L0) * cusp.C - (cusp.L - L0) * C1) <= 0.0f)
    {
        // Lower half: the gamut boundary is a straight line to black.
        t = cusp.C * L0 / (C1 * cusp.L + cusp.C * (L0 - L1));
    }
    else
    {
        // Upper half: start at the straight line to white, then one Halley step.
        t = cusp.C * (L0 - 1.0f) / (C1 * (cusp.L - 1.0f) + cusp.C * (L0 - L1));

        const float dL = L1 - L0;
        const float dC = C1;

        const float kl = 0.3963377774f * a + 0.2158037573f * b;
        const float km = -0.1055613458f * a - 0.0638541728f * b;
        const float ks = -0.0894841775f * a - 1.2914855480f * b;

        // Rates of change of l_, m_ and s_ along the line. They are constant because L and C are
        // both linear in t; the curvature comes only from the cubing.
        const float ldt = dL + dC * kl;
        const float mdt = dL + dC * km;
        const float sdt = dL + dC * ks;

        const float L = L0 * (1.0f - t) + t * L1;
        const float C = t * C1;

        const float l_ = L + C * kl;
        const float m_ = L + C * km;
        const float s_ = L + C * ks;

        const float l = l_ * l_ * l_;
        const float m = m_ * m_ * m_;
        const float s = s_ * s_ * s_;

        const float ldT = 3.0f * ldt * l_ * l_;
        const float mdT = 3.0f * mdt * m_ * m_;
        const float sdT = 3.0f * sdt * s_ * s_;

        const float ldT2 = 6.0f * ldt * ldt * l_;
        const float mdT2 = 6.0f * mdt * mdt * m_;
        const float sdT2 = 6.0f * sdt * sdt * s_;

        // Halley correction of t for one channel, given its matrix row; v is how far that channel
        // is from 1. A negative u means the channel does not give a usable crossing, and returning
        // the largest float keeps it from winning the minimum below.
        const auto step = [&] (float wl, float wm, float ws)
        {
            const float v = wl * l + wm * m + ws * s - 1.0f;
            const float v1 = wl * ldT + wm * mdT + ws * sdT;
            const float v2 = wl * ldT2 + wm * mdT2 + ws * sdT2;
            const float u = v1 / (v1 * v1 - 0.5f * v * v2);
            return u >= 0.0f ? -v * u : std::numeric_limits<float>::max();
        };

        const float tr = step (4.0767416621f, -3.3077115913f, 0.2309699292f);
        const float tg = step (-1.2684380046f, 2.6097574011f, -0.3413193965f);
        const float tb = step (-0.0041960863f, -0.7034186147f, 1.7076147010f);

        // The smallest correction belongs to the channel that reaches 1 first, and that one bounds
        // the gamut.
        t += std::min (tr, std::min (tg, tb));
    }

    return t;
}

ST toST (LC cusp) noexcept
{
    return { cusp.C / cusp.L, cusp.C / (1.0f - cusp.L) };
}

// A smooth approximation of the cusp's S and T, used for the mid chroma.
ST getStMid (float a, float b) noexcept
{
    const float S = 0.11516993f + 1.0f / (7.44778970f + 4.15901240f * b
        + a * (-2.19557347f + 1.75198401f * b
        + a * (-2.13704948f - 10.02301043f * b
        + a * (-4.24894561f + 5.38770819f * b + 4.69891013f * a))));

    const float T = 0.11239642f + 1.0f / (1.61320320f - 0.68124379f * b
        + a * (0.40370612f + 0.90148123f * b
        + a * (-0.27087943f + 0.61223990f * b
        + a * (0.00299215f - 0.45399568f * b - 0.14661872f * a))));

    return { S, T };
}

// Chroma anchors for one hue and lightness: c0 sets the slope at zero saturation, cMid is reached
// at 0.8 and cMax at 1.
struct Chromas { float c0, cMid, cMax; };

// L must lie strictly between 0 and 1, since both L and 1 - L end up in divisors. okhslToSrgb
// returns early for the two ends.
Chromas getCs (float L, float a, float b) noexcept
{
    const auto cusp = findCusp (a, b);
    // With a chroma of 1 as the target at constant lightness, the returned fraction is directly
    // the largest chroma in gamut.
    const float cMax = findGamutIntersection (a, b, L, 1.0f, L, cusp);
    const auto stMax = toST (cusp);

    // Scale so that the mid chroma stays inside the gamut.
    const float k = cMax / std::min (L * stMax.S, (1.0f - L) * stMax.T);

    float cMid;
    {
        const auto stMid = getStMid (a, b);
        const float ca = L * stMid.S;
        const float cb = (1.0f - L) * stMid.T;
        // A smooth minimum of the two triangle sides: the fourth powers let the smaller one
        // dominate without a kink where they meet. With equal sides x the root gives about 0.84 x,
        // before the factor 0.9 * k.
        cMid = 0.9f * k * std::sqrt (std::sqrt (1.0f / (1.0f / (ca * ca * ca * ca) + 1.0f / (cb * cb * cb * cb))));
    }

    float c0;
    {
        // The same idea with squares and fixed slopes, so c0 does not depend on hue. At L = 2/3
        // both sides are 0.267 and c0 is about 0.189.
        const float ca = L * 0.4f;
        const float cb = (1.0f - L) * 0.8f;
        c0 = std::sqrt (1.0f / (1.0f / (ca * ca) + 1.0f / (cb * cb)));
    }

    return { c0, cMid, cMax };
}

float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }
} // namespace

// Hue is in turns and needs no clamp, as sine and cosine repeat: 1.25 equals 0.25. The returned
// channels are finite but may lie slightly outside 0..1, so callers clamp them.
std::array<float, 3> okhslToSrgb (float h, float s, float l) noexcept
{
    // Saturation or lightness beyond the range would run the chroma formulas past
    // their poles; a non-finite input would spread into every channel.
    h = finiteOrZero (h);
    s = std::clamp (finiteOrZero (s), 0.0f, 1.0f);
    l = std::clamp (finiteOrZero (l), 0.0f, 1.0f);

    // At either end the divisor in getCs shrinks to zero or nearly so; white and black are exact
    // answers whatever the hue and saturation.
    if (l == 1.0f)
        return { 1.0f, 1.0f, 1.0f };
    if (l == 0.0f)
        return { 0.0f, 0.0f, 0.0f };

    const float twoPi = juce::MathConstants<float>::twoPi;
    const float a_ = std::cos (twoPi * h);
    const float b_ = std::sin (twoPi * h);
    const float L = toeInverse (l);

    const auto cs = getCs (L, a_, b_);

    constexpr float mid = 0.8f;
    constexpr float midInv = 1.25f;

    float C;
    // Two rational curves that join at s = 0.8 with equal value, cMid, and equal slope, so a
    // saturation sweep shows no step. With c0 = cMid = 0.1 and s = 0.4: t = 0.5, k1 = 0.08, k2 =
    // 0.2, and C = 0.04 / 0.9, about 0.044.
    if (s < mid)
    {
        const float t = midInv * s;
        const float k1 = mid * cs.c0;
        const float k2 = 1.0f - k1 / cs.cMid;
        C = t * k1 / (1.0f - k2 * t);
    }
    else
    {
        // t runs from 0 to 1 over the last fifth of the saturation range. At t = 1 the fraction
        // becomes k1 / (1 - k2) = cMax - cMid, so full saturation lands on cMax.
        const float t = (s - mid) / (1.0f - mid);
        const float k0 = cs.cMid;
        const float k1 = (1.0f - mid) * cs.cMid * cs.cMid * midInv * midInv / cs.c0;
        const float k2 = 1.0f - k1 / (cs.cMax - cs.cMid);
        C = k0 + t * k1 / (1.0f - k2 * t);
    }

    const auto rgb = oklabToLinearSrgb (L, C * a_, C * b_);
    return { finiteOrZero (srgbTransfer (rgb.r)), finiteOrZero (srgbTransfer (rgb.g)), finiteOrZero (srgbTransfer (rgb.b)) };
}

// Takes the integer units of scheme files: hue 68, saturation 100, lightness 76 become 0.189, 1
// and 0.76. Out-of-range saturation, lightness and alpha are clamped, while hue wraps around.
juce::Colour colourFromOkhsl (int hueDegrees, int saturationPercent, int lightnessPercent, int alpha) noexcept
{
    const auto rgb = okhslToSrgb ((float) hueDegrees * (1.0f / 360.0f),
                                  (float) saturationPercent * 0.01f,
                                  (float) lightnessPercent * 0.01f);

    return juce::Colour::fromFloatRGBA (std::clamp (rgb[0], 0.0f, 1.0f),
                                        std::clamp (rgb[1], 0.0f, 1.0f),
                                        std::clamp (rgb[2], 0.0f, 1.0f),
                                        (float) std::clamp (alpha, 0, 255) / 255.0f);
}

//==============================================================================
ColourScheme::ColourScheme (juce::File schemeFolder)
    : folder (std::move (schemeFolder))
{
    using namespace colourid;

    // Literals are 0xAARRGGBB. A leading 0x1a, as in bandwidthfill, is alpha 26 of 255, about 10
    // percent opaque.
    setColour (backgroundbottommost, juce::Colour (0xff808080));
    setColour (backgroundbottom, juce::Colour (0xff9e9e9e));
    setColour (backgroundmiddle, juce::Colour (0xffbebebe));
    setColour (backgroundtop, juce::Colour (0xffdcdcdc));
    setColour (backgroundtopmost, juce::Colour (0xffffffff));
    setColour (textmain, juce::Colour (0xff141414));
    setColour (texttitle, juce::Colour (0xff202020));
    setColour (buttoncontent, juce::Colour (0xff141414));
    setColour (dispbackground, juce::Colour (0xffffffff));
    setColour (dispruler, juce::Colour (0xaa000000));
    setColour (dispsignal, juce::Colour (0xffff0000));
    setColour (disphinttext, juce::Colour (0xffffa500));
    setColour (invaliddata, juce::Colour (0xffdc2828));
    setColour (handle, juce::Colour (0xff000000));
    setColour (bandwidthfill, juce::Colour (0x1a008000));
    setColour (bandwithfilldisabled, juce::Colour (0x0d000000));
    setColour (scrollbarrail, juce::Colour (0xffc8c8c8));
    setColour (scrollbarhandle, juce::Colour (0xff404040));
    setColour (scrollbarhandleselected, juce::Colour (0xffc86400));
    setColour (scrollbarinternal, juce::Colour (0x40000000));
    setColour (mouseguidebackground, juce::Colour (0xbfffffff));
    setColour (mouseguideforeground, juce::Colour (0xffc8281e));
    setColour (dispzebrastripe, juce::Colour (0x0d808080));
    setColourOkhsl (selectionmain, 68, 100, 76, 255);
    // Same hue, saturation and lightness as selectionmain, at about 35 percent opacity (89 / 255).
    // The glow is computed separately, so a file that overrides selectionmain leaves it unchanged.
    setColourOkhsl (selectionglow, 68, 100, 76, 89);
    setColour (selectiondisabled, juce::Colour (0xff808080));
    setColour (selectionlist, juce::Colour (0xff008000).interpolatedWith (juce::Colour (0xffffffff), 0.5f));
    setColour (calloutoutline, juce::Colour (0x40000000));
    setColour (sliderhandlearea, juce::Colour (0x33000000));
    setColour (displaydragrect, juce::Colour (0x66ffffff));
    setColour (displaydragrectframe, juce::Colour (0x66000000));
    setColour (popupbackground, juce::Colour (0xffffffff));
    setColour (popuptext, juce::Colour (0xff000000));
    setColour (presettext, juce::Colour (0xff000000));
    setColour (presetbackground, juce::Colour (0xffffffff));
    setColour (tooltiptext, juce::Colour (0xff000000));
    setColour (tooltipbackground, juce::Colour (0xffffe8be));
    setColour (thresholdflag, juce::Colour (0xff000000));
    setColour (thresholdtext, juce::Colour (0xffffffff));
    setColour (xfadearea, juce::Colour (0x1a808080));
    setColour (dynamiclevellines, juce::Colour (0xff555555));
    setColour (outsidethresholdarea, juce::Colour (0xaf8c8c8c));
    setColour (hysteresisarea, juce::Colour (0x80808080));
    setColour (hysteresistext, juce::Colour (0x66000000));
    setColour (triggerfill, juce::Colour (0x1aff0000));
    setColour (waveformfill, juce::Colour (0x99ff0000));
    setColour (waveformfillinactive, juce::Colour (0xff969696));
    setColour (waveformbackgroundinactive, juce::Colour (0xaf8c8c8c));
    setColour (waveformfadefill, juce::Colour (0x33008000));
    setColour (fftpre, juce::Colour (0xff0000ff));
    setColour (fftpost, juce::Colour (0xffff0000));
    setColour (triggersignal, juce::Colour (0xffff0000));
    setColour (filtersum, juce::Colour (0xff008000));
}

void ColourScheme::setColour (const juce::Identifier& id, juce::Colour colour)
{
    colours[id] = colour;
}

void ColourScheme::addColour (const juce::Identifier& id, juce::Colour colour)
{
    // try_emplace leaves an existing entry alone, which protects a colour already loaded from a
    // file from being reset to its default.
    colours.try_emplace (id, colour);
}

void ColourScheme::setColourOkhsl (const juce::Identifier& id, int hue, int saturation, int lightness, int alpha)
{
    setColour (id, colourFromOkhsl (hue, saturation, lightness, alpha));
}

void ColourScheme::addColourOkhsl (const juce::Identifier& id, int hue, int saturation, int lightness, int alpha)
{
    addColour (id, colourFromOkhsl (hue, saturation, lightness, alpha));
}

// Tries the identifier, then the fallback, and otherwise returns a default Colour, which is
// transparent black. It uses find, so a failed lookup adds no entry.
juce::Colour ColourScheme::getColour (const juce::Identifier& id, const juce::Identifier& fallbackId) const
{
    if (const auto found = colours.find (id); found != colours.end())
        return found->second;

    if (fallbackId.isValid())
        if (const auto found = colours.find (fallbackId); found != colours.end())
            return found->second;

    return {};
}

//==============================================================================
int ColourScheme::parseInteger (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();

    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');

    long long value = 0;
    while (*p >= '0' && *p <= '9')
    {
        value = value * 10 + (long long) (p.getAndAdvance() - '0');
        // The cap is one above INT_MAX so that -2147483648 can still be reached after negation.
        // Capping at each digit also keeps the next multiplication by ten far inside long long.
        if (value > (long long) INT_MAX + 1)
            value = (long long) INT_MAX + 1; // saturate; keeps going through the remaining digits
    }

    if (negative)
        return (int) std::max (-value, (long long) INT_MIN);

    return (int) std::min (value, (long long) INT_MAX);
}

juce::File ColourScheme::getSchemeFile (const juce::String& name) const
{
    // The name comes from the settings file: it may only pick a file inside the folder.
    // It is read as preset names are (getFileNamedInFolder): "Dark.v2" is Dark.v2.xml,
    // never Dark.xml; a name stored with the extension ("night.xml") names its file.
    return getFileNamedInFolder (folder, name, "xml", ItemName::typed);
}

void ColourScheme::loadFromFile (const juce::String& name)
{
    const auto file = getSchemeFile (name);
    // An empty File means there is no scheme file to read; here, as when reading yields no
    // document, the present colours stay in force.
    if (file == juce::File())
        return;

    const auto document = readBoundedXmlFile (file, fileLimits);
    if (document == nullptr)
        return;

    const auto attribute = [] (const juce::XmlElement& e, const char* key)
    {
        // An absent attribute reads as an empty text and so as 0. An element without "a" is
        // therefore fully transparent, and one with "ok_h" but no "ok_s" is a grey.
        return parseInteger (e.getStringAttribute (key));
    };

    for (const auto* element : document->getChildIterator())
    {
        // Text between the elements also appears as child nodes and carries no colour.
        if (element->isTextElement())
            continue;

        const juce::String idText = element->getStringAttribute ("id");
        // juce::Identifier asserts on an empty string in debug builds, so a missing id uses the
        // null Identifier instead. getColour does not accept that one as a fallback.
        const juce::Identifier id = idText.isEmpty() ? juce::Identifier() : juce::Identifier (idText);
        const int alpha = attribute (*element, "a");

        juce::Colour colour;
        // The presence of "ok_h" alone selects the Okhsl form; any r, g and b on the same element
        // are then ignored.
        if (element->hasAttribute ("ok_h"))
        {
            colour = colourFromOkhsl (attribute (*element, "ok_h"), attribute (*element, "ok_s"),
                                      attribute (*element, "ok_l"), alpha);
        }
        else
        {
            // Channels here keep their low eight bits rather than being clamped: 300 becomes 44
            // and -1 becomes 255. In the Okhsl form an alpha of 300 becomes 255.
            colour = juce::Colour ((juce::uint8) (attribute (*element, "r") & 0xff),
                                   (juce::uint8) (attribute (*element, "g") & 0xff),
                                   (juce::uint8) (attribute (*element, "b") & 0xff),
                                   (juce::uint8) (alpha & 0xff));
        }

        // Replaces the default or an earlier value, so when a file repeats an id its last element
        // wins. Identifiers without a default are stored as well.
        setColour (id, colour);
    }
}
} // namespace tesk
