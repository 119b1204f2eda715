#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tesk
{
/** The framework's icons, drawn from code.

    Each function returns a new DrawablePath filled with the given colour (no stroke);
    the caller owns it and either shows it or takes its outline with getPath(). The
    coordinates are the icons' own units: users scale the icons to their bounds.
    Message thread only (they allocate).
*/
namespace Icons
{
    /** A cross of two bars 4 wide from (0, 0) to (20, 20) and from (0, 20) to (20, 0),
        corners rounded by 1.5. */
    std::unique_ptr<juce::DrawablePath> createCrossIcon (const juce::Colour& colour);

    /** The power symbol: a ring of radius 6 about (10, 10), open at the top, and a bar
        from (10, 3) to (10, 10), both 2 wide. With withDisc the symbol is cut out of a
        filled disc of diameter 20 (the path fills even-odd). */
    std::unique_ptr<juce::DrawablePath> createPowerIcon (const juce::Colour& colour, bool withDisc);

    /** A curved arrow, a half circle ending in an arrowhead, turned by 45 degrees about
        (20, 20); the redo arrow is the undo arrow mirrored about x = 20. */
    std::unique_ptr<juce::DrawablePath> createUndoRedoIcon (bool redo, const juce::Colour& colour);

    /** Two sine waves 5 wide over x 0..29, centred on y = -8 and y = 8, amplitude 6,
        each starting upwards. */
    std::unique_ptr<juce::DrawablePath> createTwoWavesIcon (const juce::Colour& colour);
} // namespace Icons
} // namespace tesk
