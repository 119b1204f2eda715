#include "editor/GUIBlocker.h"

namespace tesk
{
GUIBlocker::GUIBlocker()
{
    setSize (600, 400);
}

GUIBlocker::~GUIBlocker()
{
    onClick = nullptr;
}

void GUIBlocker::mouseUp (const juce::MouseEvent&)
{
    // The callable may delete this blocker, and with it onClick: run a copy, which
    // keeps its own captures alive until it returns, and touch nothing afterwards.
    if (auto callback = onClick)
        callback();
}

void GUIBlocker::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x3f000000));
}
} // namespace tesk
