#pragma once

#include <juce_core/juce_core.h>

/** The editor framework's colour identifiers: the names under which components look
    their colours up in the editor's colour scheme (tesk::ColourScheme), and under which
    a colour-scheme file overrides them. One constant per name, shared by every editor.
    tesk::ColourScheme registers them with their defaults in the order below; products
    add identifiers of their own. "bandwithfilldisabled" is spelled as scheme files
    spell it.
*/
namespace tesk::colourid
{
extern const juce::Identifier backgroundbottommost;
extern const juce::Identifier backgroundbottom;
extern const juce::Identifier backgroundmiddle;
extern const juce::Identifier backgroundtop;
extern const juce::Identifier backgroundtopmost;
extern const juce::Identifier textmain;
extern const juce::Identifier texttitle;
extern const juce::Identifier buttoncontent;
extern const juce::Identifier dispbackground;
extern const juce::Identifier dispruler;
extern const juce::Identifier dispsignal;
extern const juce::Identifier disphinttext;
extern const juce::Identifier invaliddata;
extern const juce::Identifier handle;
extern const juce::Identifier bandwidthfill;
extern const juce::Identifier bandwithfilldisabled;
extern const juce::Identifier scrollbarrail;
extern const juce::Identifier scrollbarhandle;
extern const juce::Identifier scrollbarhandleselected;
extern const juce::Identifier scrollbarinternal;
extern const juce::Identifier mouseguidebackground;
extern const juce::Identifier mouseguideforeground;
extern const juce::Identifier dispzebrastripe;
extern const juce::Identifier selectionmain;
extern const juce::Identifier selectionglow;
extern const juce::Identifier selectiondisabled;
extern const juce::Identifier selectionlist;
extern const juce::Identifier calloutoutline;
extern const juce::Identifier sliderhandlearea;
extern const juce::Identifier displaydragrect;
extern const juce::Identifier displaydragrectframe;
extern const juce::Identifier popupbackground;
extern const juce::Identifier popuptext;
extern const juce::Identifier presettext;
extern const juce::Identifier presetbackground;
extern const juce::Identifier tooltiptext;
extern const juce::Identifier tooltipbackground;
extern const juce::Identifier thresholdflag;
extern const juce::Identifier thresholdtext;
extern const juce::Identifier xfadearea;
extern const juce::Identifier dynamiclevellines;
extern const juce::Identifier outsidethresholdarea;
extern const juce::Identifier hysteresisarea;
extern const juce::Identifier hysteresistext;
extern const juce::Identifier triggerfill;
extern const juce::Identifier waveformfill;
extern const juce::Identifier waveformfillinactive;
extern const juce::Identifier waveformbackgroundinactive;
extern const juce::Identifier waveformfadefill;
extern const juce::Identifier fftpre;
extern const juce::Identifier fftpost;
extern const juce::Identifier triggersignal;
extern const juce::Identifier filtersum;
} // namespace tesk::colourid
