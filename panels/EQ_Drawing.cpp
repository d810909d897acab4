/*
 * Draws small filter-shape glyphs on the equaliser pad as stroked polylines. The shape number
 * picks a cut, shelf or bell function, which turns position, gain height and normalised Q into a
 * few corner points. These go through one shared stroking routine that reuses two paths, so a
 * glyph must be finished before the next one starts.
 */
#include "panels/EQ_Drawing.h"

#include <cmath>

namespace
{
// The glyphs are drawn on the message thread only; their paths keep their
// storage from frame to frame.
juce::Path& glyph_line()
{
    static juce::Path p;
    return p;
}

juce::Path& glyph_stroke()
{
    static juce::Path p;
    return p;
}

void stroke_glyph (juce::Graphics& g, std::initializer_list<juce::Point<float>> points, float thickness,
                   const juce::Colour& colour)
{
    g.setColour (colour);
    stroke_polyline (g, points.begin(), (int) points.size(), thickness, glyph_line(), glyph_stroke());
}
} // namespace

void stroke_polyline (juce::Graphics& g, const juce::Point<float>* points, int n, float thickness, juce::Path& line,
                      juce::Path& stroked)
{
    // One point makes no line, and with none points[0] could not be read.
    if (n < 2)
        return;
    line.clear();
    line.startNewSubPath (points[0]);
    for (int i = 1; i < n; ++i)
        line.lineTo (points[i]);
    stroked.clear();
    juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (stroked, line);
    g.fillPath (stroked);
}

void draw_cut_curve_on_eq_pad (juce::Graphics& g, const juce::Rectangle<float>& area, const float& scale, const float& x,
                               const float& q_nom, const bool& low, const juce::Colour& colour, const bool& steep)
{
    const float s = scale;
    const float t = 4.0f * s;
    const float mid = area.getY() + area.getHeight() / 2.0f;
    const float bottom = area.getBottom();
    // The sign mirrors the glyph, so one set of points serves both sides: with low the slope rises
    // from the left and the line runs on to the right edge.
    const float d = low ? 1.0f : -1.0f;
    const float m = (steep ? 15.0f : 30.0f) * s;
    const float far_edge = low ? area.getRight() : area.getX();
    // Normalised Q of 0 to 1 maps exponentially to 0.025 to 40. It reaches 0.71 at about 0.453578,
    // the constant used in both branches below.
    const float qv = 0.025f * std::exp2 (q_nom * 10.643856f);

    if (qv > 0.71f)
    {
        // Resonant: a peak above the pass band that grows with Q.
        const float a = (steep ? 9.0f : 18.0f) * s;
        // The peak starts at mid at the threshold and is 120 * s above it at q_nom 1, so the glyph
        // does not jump between the branches.
        const float peak = mid - 120.0f * s * (q_nom - 0.453578f) / 0.546422f;
        stroke_glyph (g, { { x - d * m, bottom }, { x, peak }, { x + d * a, mid }, { far_edge, mid } }, t, colour);
    }
    else
    {
        // The slope's upper end reaches 120 * s into the pass band at q_nom 0 and shrinks to 0 at
        // the threshold.
        const float a = s * 120.0f * (1.0f - q_nom / 0.453578f);
        stroke_glyph (g, { { x - d * m, bottom }, { x + d * a, mid }, { far_edge, mid } }, t, colour);
    }
}

void draw_shelf_curve_on_eq_pad (juce::Graphics& g, const juce::Rectangle<float>& area, const float& scale, const float& y,
                                 const float& x, const float& q_nom, const bool& low, const juce::Colour& colour)
{
    const float s = scale;
    const float t = 4.0f * s;
    const float mid = area.getY() + area.getHeight() / 2.0f;
    const float d = low ? 1.0f : -1.0f;
    const float e0 = low ? area.getX() : area.getRight();
    const float e1 = low ? area.getRight() : area.getX();
    const float qv = 0.025f * std::exp2 (q_nom * 10.643856f);

    if (qv > 0.71f)
    {
        const float r = 18.0f * s;
        // The overshoot is 0 at the threshold and 12.5 times the shelf's height at Q 40. It takes
        // its sign from the height: a raised shelf goes above y and then below mid.
        const float o = (mid - y) * (qv - 0.71f) * 12.5f / 39.29f;
        stroke_glyph (g,
                      { { e0, y }, { x - d * r, y }, { x - d * r / 2.0f, y - o }, { x + d * r / 2.0f, mid + o },
                        { x + d * r, mid }, { e1, mid } },
                      t, colour);
    }
    else
    {
        // Half the slope's width falls from 80 at Q 0.025 to 9 at 0.71, which matches the inner
        // points of the resonant form.
        const float a = s * ((9.0f - 80.0f) * (qv - 0.025f) / 0.685f + 80.0f);
        stroke_glyph (g, { { e0, y }, { x - d * a, y }, { x + d * a, mid }, { e1, mid } }, t, colour);
    }
}

void draw_curve_on_eq_pad (juce::Graphics& g, const juce::Rectangle<float>& area, const float& scale, const float& x,
                           const float& y, const float& q_nom, const juce::Colour& colour, const int& shape)
{
    switch (shape)
    {
        case 0: draw_cut_curve_on_eq_pad (g, area, scale, x, q_nom, true, colour, true); break;
        case 1: draw_cut_curve_on_eq_pad (g, area, scale, x, q_nom, true, colour, false); break;
        case 5: draw_cut_curve_on_eq_pad (g, area, scale, x, q_nom, false, colour, false); break;
        case 6: draw_cut_curve_on_eq_pad (g, area, scale, x, q_nom, false, colour, true); break;
        // The shelf function takes y before x, the reverse of this function's order.
        case 2: draw_shelf_curve_on_eq_pad (g, area, scale, y, x, q_nom, true, colour); break;
        case 4: draw_shelf_curve_on_eq_pad (g, area, scale, y, x, q_nom, false, colour); break;
        case 3:
        {
            const float mid = area.getY() + area.getHeight() / 2.0f;
            // The bell's half width goes from 80 at q_nom 0 to 2 at 1, so the corner points stay
            // on their own sides of x.
            const float hw = scale * (80.0f - 78.0f * q_nom);
            stroke_glyph (g, { { area.getX(), mid }, { x - hw, mid }, { x, y }, { x + hw, mid }, { area.getRight(), mid } },
                          4.0f * scale, colour);
            break;
        }
        default: break;
    }
}
