// Reading what a test painted: the darkest pixel of a region and the
// pixels two images differ in.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace editor_test
{
// The darkest pixel of a region: 0 for black ink, 255 for white paper.
inline int darkest (const juce::Image& image, juce::Rectangle<int> r)
{
    int v = 255;
    r = r.getIntersection (image.getBounds());
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            v = juce::jmin (v, juce::roundToInt (image.getPixelAt (x, y).getPerceivedBrightness() * 255.0f));
    return v;
}

// Pixels that differ by more than the renderer's rounding: a shape's
// anti-aliased edge cut by a clip boundary may come out one level apart.
inline int differing_pixels (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    int n = 0;
    for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
        {
            const auto p = da.getPixelColour (x, y), q = db.getPixelColour (x, y);
            const int d = juce::jmax (std::abs ((int) p.getRed() - (int) q.getRed()), std::abs ((int) p.getGreen() - (int) q.getGreen()),
                                      std::abs ((int) p.getBlue() - (int) q.getBlue()), std::abs ((int) p.getAlpha() - (int) q.getAlpha()));
            n += d > 2 ? 1 : 0;
        }
    return n;
}

} // namespace editor_test
