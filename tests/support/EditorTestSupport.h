#pragma once

// Shared pieces for editor tests (tests/editor). Editor tests run under Xvfb; they
// build editors directly on a framework-only test processor (testutil::ProbeProcessor)
// and paint components into images. Review images go to the build folder's
// test-output/ directory (support/TestOutput.h).

#include "support/MessagePump.h"
#include "support/ProbeProcessor.h"
#include "support/TestOutput.h"

#include "framework/editor/PluginEditor.h"
#include "framework/editor/ScalablePluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

namespace testutil
{
/** A product-like editor on the editor base: a fixed design size, a count of editor
    ticks, and a switch for the undo-grouping hook. */
class ProbeEditor : public tesk::PluginEditor
{
public:
    explicit ProbeEditor (tesk::PluginProcessor* pluginProcessor, int width = 600, int height = 400)
        : tesk::PluginEditor (pluginProcessor)
    {
        setSize (width, height);
    }

    void editorTick() override { ++ticks; }
    bool isUndoGroupingSuspended() override { return suspendUndoGrouping; }

    int ticks = 0;
    bool suspendUndoGrouping = false;
};

/** The editor a host would receive for processor: a ProbeEditor of the given design
    size inside a tesk::ScalablePluginEditor scaled by "params" "guiscaleinst". */
inline std::unique_ptr<tesk::ScalablePluginEditor> makeScaledProbeEditor (tesk::PluginProcessor& processor,
                                                                          int width = 600, int height = 400)
{
    return std::make_unique<tesk::ScalablePluginEditor> (
        &processor, std::make_unique<ProbeEditor> (&processor, width, height), true);
}

/** Sets juce::ModifierKeys::currentModifiers (held mouse buttons, Alt, ...) for its
    lifetime, as if the user held them, and restores the previous set afterwards. */
class ScopedModifiers
{
public:
    explicit ScopedModifiers (int flags) : previous (juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags);
    }

    ~ScopedModifiers() { juce::ModifierKeys::currentModifiers = previous; }

    ScopedModifiers (const ScopedModifiers&) = delete;
    ScopedModifiers& operator= (const ScopedModifiers&) = delete;

private:
    juce::ModifierKeys previous;
};

/** Paints component and its children into a new ARGB image of its size times scale,
    cleared to transparent first. */
inline juce::Image paintToImage (juce::Component& component, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB,
                       juce::jmax (1, juce::roundToInt ((float) component.getWidth() * scale)),
                       juce::jmax (1, juce::roundToInt ((float) component.getHeight() * scale)),
                       true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
    return image;
}

/** A mouse event for calling component's handlers directly, as the toolkit would
    deliver it: position in component's coordinates, the modifier keys and held buttons
    in mods, the click count of the press, and the event's time stamp. */
inline juce::MouseEvent mouseEventFor (juce::Component& component, juce::Point<float> position,
                                      juce::ModifierKeys mods = {}, int numberOfClicks = 1,
                                      juce::Time eventTime = juce::Time::getCurrentTime())
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, eventTime, position, eventTime, numberOfClicks, false);
}

/** True when no channel (alpha included) of a and b differs by more than tolerance. */
inline bool coloursNear (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getAlpha() - b.getAlpha()) <= tolerance && std::abs (a.getRed() - b.getRed()) <= tolerance
        && std::abs (a.getGreen() - b.getGreen()) <= tolerance && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace testutil
