/*
 * Keeps one image of a component's drawing and maps it onto whole physical pixels. place works out
 * the covering pixel rectangle, needsRender compares it with what the stored image was made for,
 * render draws through a transform into the image, and drawBack applies the inverse. All three
 * steps after place must get the same placement within a paint, or the image lands off the grid.
 */
#include "editor/PixelAlignedCache.h"

#include <cmath>

namespace tesk
{
namespace
{
const juce::Component* coordinateBase (const juce::Component& component)
{
    // The parent search skips the component itself, so an enclosing editor is preferred, then the
    // component if it is an editor, then the top-level component.
    if (auto* editor = component.findParentComponentOfClass<juce::AudioProcessorEditor>())
        return editor;

    if (auto* editor = dynamic_cast<const juce::AudioProcessorEditor*> (&component))
        return editor;

    return component.getTopLevelComponent();
}
} // namespace

PixelAlignedCache::Placement PixelAlignedCache::place (const juce::Component& component,
                                                       juce::Rectangle<float> region, juce::Graphics& g)
{
    return place (component, region, g.getInternalContext().getPhysicalPixelScaleFactor());
}

PixelAlignedCache::Placement PixelAlignedCache::place (const juce::Component& component,
                                                       juce::Rectangle<float> region, float scale)
{
    Placement placement;
    placement.region = region;
    placement.scale = (scale > 0.0f && std::isfinite (scale)) ? scale : 1.0f;

    if (region.isEmpty())
        return placement;

    const auto* base = coordinateBase (component);
    const auto inBase = base != nullptr && base != &component ? base->getLocalArea (&component, region) : region;

    const float s = placement.scale;
    // Rounding outwards keeps partly covered edge pixels. A span from 10.3 to 20.3 at scale 1.5
    // becomes 15.45 to 30.45, so it covers pixels 15 to 31: size 16, fraction 0.45.
    const float x0 = std::floor (inBase.getX() * s);
    const float y0 = std::floor (inBase.getY() * s);
    const float x1 = std::ceil (inBase.getRight() * s);
    const float y1 = std::ceil (inBase.getBottom() * s);

    placement.pixelSize = { (int) (x1 - x0), (int) (y1 - y0) };
    placement.fraction = { inBase.getX() * s - x0, inBase.getY() * s - y0 };
    return placement;
}

bool PixelAlignedCache::needsRender (const Placement& placement, int drawingKey) const noexcept
{
    // An empty placement leaves no valid image, so this stays true for it and render returns early
    // each time.
    return ! image.isValid()
        || image.getWidth() != placement.pixelSize.x
        || image.getHeight() != placement.pixelSize.y
        || key != drawingKey
        || fraction != placement.fraction;
}

void PixelAlignedCache::render (const Placement& placement, int drawingKey, bool withAlpha,
                                const std::function<void (juce::Graphics&)>& draw)
{
    key = drawingKey;
    fraction = placement.fraction;

    if (placement.isEmpty())
    {
        image = {};
        return;
    }

    image = juce::Image (withAlpha ? juce::Image::ARGB : juce::Image::RGB,
                         placement.pixelSize.x, placement.pixelSize.y, true);

    juce::Graphics g (image);
    const float s = placement.scale;
    // Puts the region's origin at the fraction inside pixel 0: with region x 10.3, scale 1.5 and
    // fraction 0.45, the shift is -15, and 10.3 lands on 0.45.
    g.addTransform (juce::AffineTransform::scale (s).translated (placement.fraction.x - s * placement.region.getX(),
                                                                 placement.fraction.y - s * placement.region.getY()));
    if (draw)
        draw (g);
}

void PixelAlignedCache::drawBack (juce::Graphics& g, const Placement& placement) const
{
    if (! image.isValid() || g.isClipEmpty())
        return;

    // Image pixel 0 belongs on the physical pixel that holds the region's origin, which
    // lies `fraction` physical pixels before the origin itself.
    const float s = placement.scale;
    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / s)
                                       .translated (placement.region.getX() - placement.fraction.x / s,
                                                    placement.region.getY() - placement.fraction.y / s));
}

void PixelAlignedCache::reset()
{
    // The missing image is what forces the next render; key 0 alone would not, as it can be a real
    // drawing state.
    image = {};
    key = 0;
    fraction = {};
}
} // namespace tesk
