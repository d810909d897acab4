#pragma once

#include <juce_graphics/juce_graphics.h>
#include <cmath>

// White at alpha 204: the panels' ground.
inline const juce::Colour panel_white { 0xccffffffu };

// The largest rectangle of whole pixels inside r.
inline juce::Rectangle<int> whole_pixels_inside (const juce::Rectangle<float>& r)
{
    const int x1 = (int) std::ceil (r.getX()), y1 = (int) std::ceil (r.getY());
    const int x2 = (int) std::floor (r.getRight()), y2 = (int) std::floor (r.getBottom());
    return { x1, y1, juce::jmax (0, x2 - x1), juce::jmax (0, y2 - y1) };
}

// What one translucent fill turns a pixel into, worked out by the renderer
// itself so that an opaque fill of it matches the blend to the byte.
inline juce::Colour blended (juce::Colour beneath, juce::Colour fill)
{
    juce::Image pixel (juce::Image::ARGB, 1, 1, false, juce::SoftwareImageType());
    juce::Graphics g (pixel);
    g.setColour (beneath);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, 1.0f, 1.0f));
    g.setColour (fill);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, 1.0f, 1.0f));
    return pixel.getPixelAt (0, 0);
}

// Fills `area` with `fill` as Graphics::fillRect would, over a canvas that is
// white except in `beneath`. Where the white shows, the blend's result is
// filled opaque (or nothing at all, where it stays white): a translucent fill
// costs the software renderer several times an opaque one.
inline void fill_rect_over_white (juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour fill,
                                  const juce::RectangleList<int>& beneath)
{
    // Message thread only, like every draw.
    static juce::Colour last_fill, over_white;
    if (fill != last_fill || over_white.isTransparent())
    {
        last_fill = fill;
        over_white = blended (juce::Colours::white, fill);
    }
    juce::RectangleList<int> plain (whole_pixels_inside (area));
    plain.subtract (beneath);
    if (over_white != juce::Colours::white)
    {
        g.setColour (over_white);
        for (const auto& r : plain)
            g.fillRect (r);
    }
    juce::Graphics::ScopedSaveState state (g);
    for (const auto& r : plain)
        g.excludeClipRegion (r);
    g.setColour (fill);
    g.fillRect (area);
}

// JUCE's software renderer builds a path's edge table over the whole clip's
// bounding box (every line of it allocated, walked and clipped), however
// small the path. These narrow the clip to the path's own pixels first:
// nothing of the path lies outside them, so every pixel comes out as
// Graphics would draw it, and a small path costs as little as it covers.

inline void fill_path_in_bounds (juce::Graphics& g, const juce::Path& path)
{
    if (path.isEmpty())
        return;
    const auto area = path.getBounds().getSmallestIntegerContainer().expanded (2);
    juce::Graphics::ScopedSaveState state (g);
    if (g.reduceClipRegion (area))
        g.fillPath (path);
}

// Graphics::drawLine (line, thickness).
inline void draw_line_in_bounds (juce::Graphics& g, juce::Line<float> line, float thickness)
{
    juce::Path p;
    p.addLineSegment (line, thickness);
    fill_path_in_bounds (g, p);
}

inline void draw_line_in_bounds (juce::Graphics& g, float x1, float y1, float x2, float y2, float thickness)
{
    draw_line_in_bounds (g, juce::Line<float> (x1, y1, x2, y2), thickness);
}

// Graphics::fillEllipse (area).
inline void fill_ellipse_in_bounds (juce::Graphics& g, juce::Rectangle<float> area)
{
    juce::Path p;
    p.addEllipse (area);
    fill_path_in_bounds (g, p);
}

// Graphics::drawEllipse (area, thickness).
inline void draw_ellipse_in_bounds (juce::Graphics& g, juce::Rectangle<float> area, float thickness)
{
    juce::Path p;
    if (area.getWidth() == area.getHeight())
    {
        p.addEllipse (area.expanded (thickness * 0.5f));
        p.addEllipse (area.reduced (thickness * 0.5f));
        p.setUsingNonZeroWinding (false);
        fill_path_in_bounds (g, p);
    }
    else
    {
        p.addEllipse (area);
        juce::Path stroke;
        juce::PathStrokeType (thickness).createStrokedPath (stroke, p, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
        fill_path_in_bounds (g, stroke);
    }
}

// Graphics::drawRect (r, thickness), leaving out the sides that lie wholly
// outside the clip: the renderer builds one edge table over all four sides'
// bounds, the whole rectangle, however little of it a repaint covers. A side
// left out covers no pixel inside the clip, so every pixel comes out the same.
inline void draw_rect_in_clip (juce::Graphics& g, juce::Rectangle<float> r, float thickness)
{
    juce::Rectangle<float> sides[4];
    sides[0] = r.removeFromTop (thickness);
    sides[1] = r.removeFromBottom (thickness);
    sides[2] = r.removeFromLeft (thickness);
    sides[3] = r.removeFromRight (thickness);
    juce::RectangleList<float> shown;
    for (const auto& side : sides)
        if (g.clipRegionIntersects (side.getSmallestIntegerContainer()))
            shown.addWithoutMerging (side);
    if (! shown.isEmpty())
        g.getInternalContext().fillRectList (shown);
}

inline void draw_rect_in_clip (juce::Graphics& g, juce::Rectangle<int> r, int thickness)
{
    draw_rect_in_clip (g, r.toFloat(), (float) thickness);
}

// A white box with a black outline; leaves the colour black for what is
// drawn in it.
inline void draw_white_box (juce::Graphics& g, juce::Rectangle<float> r, float outline)
{
    g.setColour (juce::Colours::white);
    g.fillRect (r);
    g.setColour (juce::Colours::black);
    draw_rect_in_clip (g, r, outline);
}
