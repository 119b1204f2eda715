/*
 * Defines the shared keys that connect three places: the defaults set in the ColourScheme
 * constructor, the lookups through getColour, and the "id" attributes read by loadFromFile. Each
 * constant's text equals its C++ name, and identifiers compare equal when their text does, so an
 * Identifier built from a file's attribute finds the same map entry as the constant. The constants
 * are built during static initialisation, whose order across source files is unspecified. A global
 * object elsewhere must therefore not use them in its constructor, which rules out a global
 * ColourScheme.
 */
#include "framework/editor/ColourIds.h"

namespace tesk::colourid
{
// A const at namespace scope has internal linkage by default. The extern declaration in the
// included header is what makes each of these definitions visible to other source files, so a new
// name needs both, plus a default in ColourScheme if lookups are to find it without a scheme file.
const juce::Identifier backgroundbottommost { "backgroundbottommost" };
const juce::Identifier backgroundbottom { "backgroundbottom" };
const juce::Identifier backgroundmiddle { "backgroundmiddle" };
const juce::Identifier backgroundtop { "backgroundtop" };
const juce::Identifier backgroundtopmost { "backgroundtopmost" };
const juce::Identifier textmain { "textmain" };
const juce::Identifier texttitle { "texttitle" };
const juce::Identifier buttoncontent { "buttoncontent" };
const juce::Identifier dispbackground { "dispbackground" };
const juce::Identifier dispruler { "dispruler" };
const juce::Identifier dispsignal { "dispsignal" };
const juce::Identifier disphinttext { "disphinttext" };
const juce::Identifier invaliddata { "invaliddata" };
const juce::Identifier handle { "handle" };
const juce::Identifier bandwidthfill { "bandwidthfill" };
// The quoted text is what a file's id must match. Correcting only the string would leave the code
// compiling while existing scheme files silently stopped overriding this colour.
const juce::Identifier bandwithfilldisabled { "bandwithfilldisabled" };
const juce::Identifier scrollbarrail { "scrollbarrail" };
const juce::Identifier scrollbarhandle { "scrollbarhandle" };
const juce::Identifier scrollbarhandleselected { "scrollbarhandleselected" };
const juce::Identifier scrollbarinternal { "scrollbarinternal" };
const juce::Identifier mouseguidebackground { "mouseguidebackground" };
const juce::Identifier mouseguideforeground { "mouseguideforeground" };
const juce::Identifier dispzebrastripe { "dispzebrastripe" };
const juce::Identifier selectionmain { "selectionmain" };
const juce::Identifier selectionglow { "selectionglow" };
const juce::Identifier selectiondisabled { "selectiondisabled" };
const juce::Identifier selectionlist { "selectionlist" };
const juce::Identifier calloutoutline { "calloutoutline" };
const juce::Identifier sliderhandlearea { "sliderhandlearea" };
const juce::Identifier displaydragrect { "displaydragrect" };
const juce::Identifier displaydragrectframe { "displaydragrectframe" };
const juce::Identifier popupbackground { "popupbackground" };
const juce::Identifier popuptext { "popuptext" };
const juce::Identifier presettext { "presettext" };
const juce::Identifier presetbackground { "presetbackground" };
const juce::Identifier tooltiptext { "tooltiptext" };
const juce::Identifier tooltipbackground { "tooltipbackground" };
const juce::Identifier thresholdflag { "thresholdflag" };
const juce::Identifier thresholdtext { "thresholdtext" };
const juce::Identifier xfadearea { "xfadearea" };
const juce::Identifier dynamiclevellines { "dynamiclevellines" };
const juce::Identifier outsidethresholdarea { "outsidethresholdarea" };
const juce::Identifier hysteresisarea { "hysteresisarea" };
const juce::Identifier hysteresistext { "hysteresistext" };
const juce::Identifier triggerfill { "triggerfill" };
const juce::Identifier waveformfill { "waveformfill" };
const juce::Identifier waveformfillinactive { "waveformfillinactive" };
const juce::Identifier waveformbackgroundinactive { "waveformbackgroundinactive" };
const juce::Identifier waveformfadefill { "waveformfadefill" };
const juce::Identifier fftpre { "fftpre" };
const juce::Identifier fftpost { "fftpost" };
const juce::Identifier triggersignal { "triggersignal" };
const juce::Identifier filtersum { "filtersum" };
} // namespace tesk::colourid
