#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace tesk
{
/** A cached image of static drawing (shadows, grooves, icons) in part of a component,
    rendered at the display's physical pixel scale and aligned to the physical pixel
    grid of the enclosing plug-in editor.

    The scale is that of the graphics context the component paints into, so it includes
    the scaling editor's transform and the display's own scale. The region is placed in
    the coordinates of the nearest enclosing juce::AudioProcessorEditor (the product
    editor; the top-level component when there is none), scaled, and widened to whole
    physical pixels. The image is rendered again only when the pixel size, the
    position within a pixel or the caller's drawing-state key changes; every other paint
    draws the image back, pixel for pixel.

    Usage, inside paint:
        auto placement = PixelAlignedCache::place (*this, region, g);
        if (cache.needsRender (placement, key))
            cache.render (placement, key, hasAlpha, [&] (juce::Graphics& ig) { drawStatic (ig); });
        cache.drawBack (g, placement);
    drawStatic draws in the component's own coordinates.

    Message thread only.
*/
class PixelAlignedCache
{
public:
    /** Where a region of a component lands on the physical pixel grid. */
    struct Placement
    {
        /** The region in the component's own coordinates. */
        juce::Rectangle<float> region;
        /** Physical pixels per component unit (always above 0). */
        float scale = 1.0f;
        /** Size of the covering rectangle of whole physical pixels. */
        juce::Point<int> pixelSize;
        /** How far the region's origin lies inside its first physical pixel (0..1). */
        juce::Point<float> fraction;

        bool isEmpty() const noexcept { return pixelSize.x <= 0 || pixelSize.y <= 0; }
    };

    /** The placement of region (component coordinates) for painting through g; an
        empty region gives an empty placement. */
    static Placement place (const juce::Component& component, juce::Rectangle<float> region, juce::Graphics& g);
    /** As above with a known physical pixel scale. */
    static Placement place (const juce::Component& component, juce::Rectangle<float> region, float scale);

    /** True when there is no image for this placement and key. */
    bool needsRender (const Placement& placement, int drawingKey) const noexcept;

    /** Makes a new cleared image for placement (ARGB when withAlpha, else RGB) and
        calls draw with a context that maps the component's
        coordinates onto it; remembers key and placement. Nothing for an empty
        placement (the image is dropped). */
    void render (const Placement& placement, int drawingKey, bool withAlpha,
                 const std::function<void (juce::Graphics&)>& draw);

    /** Draws the image back through g, pixel-aligned, with low resampling quality,
        inside a saved and restored state; nothing when the clip is empty or there is
        no image. */
    void drawBack (juce::Graphics& g, const Placement& placement) const;

    /** Drops the image; the next paint renders again. */
    void reset();

    /** Key of the drawing state the image was rendered for. */
    int key = 0;
    /** The rendering; null until the first render. */
    juce::Image image;
    /** Placement fraction the image was rendered for. */
    juce::Point<float> fraction;
};
} // namespace tesk
