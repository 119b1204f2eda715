#pragma once

// What an X server shows on its screen, for tests that check a window drawn by another
// copy of JUCE (the editor of a hosted plug-in, which the host's own component tree
// cannot paint). Header-only, so the host tests (which do not link the test support
// library) can use it too.

#include "support/XConnection.h"

#include <juce_graphics/juce_graphics.h>

namespace testutil
{
/** The area (in screen pixels) of the root window of DISPLAY, as an RGB image; invalid
    when the server cannot be reached or the area lies outside the screen. Pixels are
    read as 24-bit TrueColor (0xRRGGBB), the visual of the test servers
    ("-screen 0 1280x1024x24"). Call it on the thread that makes the process's other X
    calls (JUCE's message thread). */
inline juce::Image grabScreenArea (juce::Rectangle<int> area)
{
    XConnection connection;
    using Sync = int (*) (void*, int);
    using DefaultRoot = unsigned long (*) (void*);
    using GetImage = void* (*) (void*, unsigned long, int, int, unsigned int, unsigned int, unsigned long, int);
    using GetPixel = unsigned long (*) (void*, int, int);
    using DestroyImage = int (*) (void*);
    using DefaultScreen = int (*) (void*);
    using DisplaySize = int (*) (void*, int);

    const auto sync = connection.symbol<Sync> ("XSync");
    const auto defaultRoot = connection.symbol<DefaultRoot> ("XDefaultRootWindow");
    const auto getImage = connection.symbol<GetImage> ("XGetImage");
    const auto getPixel = connection.symbol<GetPixel> ("XGetPixel");
    const auto destroyImage = connection.symbol<DestroyImage> ("XDestroyImage");
    const auto defaultScreen = connection.symbol<DefaultScreen> ("XDefaultScreen");
    const auto displayWidth = connection.symbol<DisplaySize> ("XDisplayWidth");
    const auto displayHeight = connection.symbol<DisplaySize> ("XDisplayHeight");
    auto* display = connection.get();
    if (display == nullptr || sync == nullptr || defaultRoot == nullptr || getImage == nullptr || getPixel == nullptr
        || destroyImage == nullptr || defaultScreen == nullptr || displayWidth == nullptr || displayHeight == nullptr)
        return {};

    // An area outside the screen would be an X error, which ends the process.
    const auto screen = defaultScreen (display);
    if (area.isEmpty() || ! juce::Rectangle<int> (displayWidth (display, screen), displayHeight (display, screen)).contains (area))
        return {};

    constexpr unsigned long allPlanes = ~0ul;
    constexpr int zPixmap = 2;
    sync (display, 0);
    auto* xImage = getImage (display, defaultRoot (display), area.getX(), area.getY(), (unsigned int) area.getWidth(),
                             (unsigned int) area.getHeight(), allPlanes, zPixmap);
    if (xImage == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) (0xff000000u | (getPixel (xImage, x, y) & 0xffffffu))));
    destroyImage (xImage);
    return image;
}
} // namespace testutil
