// The EQ panel's drawing: the shape glyphs it shares with the side-chain pads,
// the panel's frame and steps, the listen veil, the band handles and the value
// box labels.

#include "panels/eq/EQ_Drawing.h"

#include <cmath>
#include <limits>

#include "dsp/Vector_Ops.h"
#include "editor/Custom_Font.h"
#include "editor/Editor_Children.h"
#include "editor/PluginEditor.h"
#include "panels/eq/EQ_Control_Module.h"
#include "panels/Paint_Helpers.h"
#include "panels/eq/EQ_Paint_Colours.h"
#include "processor/Processor_Info.h"

namespace
{
// The glyphs are drawn on the message thread only; their paths keep their
// storage from frame to frame.
juce::Path& glyph_line()
{
    // One path serves every glyph on every pad. Nothing carries over between glyphs because
    // stroke_polyline clears it before use.
    static juce::Path p;
    return p;
}

juce::Path& glyph_stroke()
{
    static juce::Path p;
    return p;
}

// The point list lives only for this call. That is enough, because stroke_polyline copies the
// points into the shared path before it returns.
void stroke_glyph (juce::Graphics& g, std::initializer_list<juce::Point<float>> points, float thickness,
                   const juce::Colour& colour)
{
    g.setColour (colour);
    stroke_polyline (g, points.begin(), (int) points.size(), thickness, glyph_line(), glyph_stroke());
}
} // namespace

// Lays the text out once with its baseline at y = 0. The box therefore usually starts above zero,
// and draw_centred has to subtract the box's own origin. Call this again whenever the font or the
// text changes.
void Text_Line::set (const juce::Font& f, const juce::String& t)
{
    text = t;
    font = f;
    glyphs.clear();
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    box = glyphs.getBoundingBox (0, -1, true);
}

void Text_Line::draw_centred (juce::Graphics& g, juce::Rectangle<float> area) const
{
    // Text wholly outside the clip is skipped before any glyph work, which counts for halos, where
    // each label is drawn thirteen times.
    if (text.isEmpty() || ! area.intersects (g.getClipBounds().toFloat()))
        return;
    // The stored layout cannot be shortened, so text wider than the area is laid out afresh by
    // drawText, at the cost of a new layout in each frame.
    if (box.getWidth() > area.getWidth())
    {
        g.setFont (font);
        g.drawText (text, area, juce::Justification::centred, true);
        return;
    }
    // Moves the box's left edge, not the text origin, to the centred place. With an area at x = 10
    // and 100 wide, and a box at x = 0 and 40 wide, dx is 10 + 30 - 0 = 40.
    const float dx = area.getX() + (area.getWidth() - box.getWidth()) * 0.5f - box.getX();
    const float dy = area.getY() + (area.getHeight() - box.getHeight()) * 0.5f - box.getY();
    glyphs.draw (g, juce::AffineTransform::translation (dx, dy));
}

void stroke_polyline (juce::Graphics& g, const juce::Point<float>* points, int n, float thickness, juce::Path& line,
                      juce::Path& stroked)
{
    // A single point has no segment to stroke. This check also keeps points[0] from being read
    // when n is 0.
    if (n < 2)
        return;
    line.clear();
    line.startNewSubPath (points[0]);
    for (int i = 1; i < n; ++i)
        line.lineTo (points[i]);
    stroked.clear();
    juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (stroked, line);
    fill_path_in_bounds (g, stroked);
}

// Draws a cut as a slope rising from the bottom edge to the middle line, then flat to the far
// edge. The sign d mirrors the x offsets, so one set of points serves both low and high cuts. The
// handle's height plays no part, as a cut has no gain.
void draw_cut_curve_on_eq_pad (juce::Graphics& g, const juce::Rectangle<float>& area, const float& scale, const float& x,
                               const float& q_nom, const bool& low, const juce::Colour& colour, const bool& steep)
{
    const float s = scale;
    const float t = 4.0f * s;
    const float mid = area.getY() + area.getHeight() / 2.0f;
    const float bottom = area.getBottom();
    const float d = low ? 1.0f : -1.0f;
    // Horizontal run of the slope from the bottom edge to the handle: half as long for a steep
    // cut, so it looks twice as steep while the Q stays at the threshold.
    const float m = (steep ? 15.0f : 30.0f) * s;
    const float far_edge = low ? area.getRight() : area.getX();
    // Turns the normalised Q into a real one on a logarithmic scale: 0 gives 0.025 and 1 gives
    // 0.025 x 1600 = 40. The threshold 0.71 is reached at q_nom = 0.453578, the constant used in
    // both branches below.
    const float qv = 0.025f * std::exp2 (q_nom * 10.643856f);

    if (qv > 0.71f)
    {
        // Resonant: a peak above the pass band that grows with Q.
        const float a = (steep ? 9.0f : 18.0f) * s;
        // The peak starts on the middle line at the threshold and is 120 x scale above it at q_nom
        // = 1. At about q_nom = 0.727, halfway, it is 60 x scale above.
        const float peak = mid - 120.0f * s * (q_nom - 0.453578f) / 0.546422f;
        stroke_glyph (g, { { x - d * m, bottom }, { x, peak }, { x + d * a, mid }, { far_edge, mid } }, t, colour);
    }
    else
    {
        // The knee lies 120 x scale inside the pass band at q_nom = 0 and reaches the handle at
        // the threshold. There both branches draw the same outline, so the glyph does not jump
        // while Q is dragged.
        const float a = s * 120.0f * (1.0f - q_nom / 0.453578f);
        stroke_glyph (g, { { x - d * m, bottom }, { x + d * a, mid }, { far_edge, mid } }, t, colour);
    }
}

// Draws a shelf at height y on the e0 side and at the middle line on the e1 side, with the
// transition centred on x. Swapping the edges and the sign of d turns a low shelf into a high one.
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
        // Overshoot at both ends of the step, from 0 at Q 0.71 to 12.5 times the shelf's height at
        // Q 40, where 39.29 = 40 - 0.71. It takes the sign of mid - y, so a boost overshoots
        // upwards at the shelf and dips below the middle line, and a cut does the reverse.
        const float o = (mid - y) * (qv - 0.71f) * 12.5f / 39.29f;
        stroke_glyph (g,
                      { { e0, y }, { x - d * r, y }, { x - d * r / 2.0f, y - o }, { x + d * r / 2.0f, mid + o },
                        { x + d * r, mid }, { e1, mid } },
                      t, colour);
    }
    else
    {
        // Half-width of the slope, 80 at Q 0.025 down to 9 at Q 0.71, times the scale. The 9
        // equals r / 2 in the resonant branch, so the two outlines meet at the threshold.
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
        case 2: draw_shelf_curve_on_eq_pad (g, area, scale, y, x, q_nom, true, colour); break;
        case 4: draw_shelf_curve_on_eq_pad (g, area, scale, y, x, q_nom, false, colour); break;
        case 3:
        {
            const float mid = area.getY() + area.getHeight() / 2.0f;
            // Half-width of the bell at its foot, from 80 x scale at q_nom = 0 to 2 x scale at 1.
            // It stays above zero over that range, so the two feet never cross.
            const float hw = scale * (80.0f - 78.0f * q_nom);
            stroke_glyph (g, { { area.getX(), mid }, { x - hw, mid }, { x, y }, { x + hw, mid }, { area.getRight(), mid } },
                          4.0f * scale, colour);
            break;
        }
        default: break;
    }
}

using namespace EQ_Paint;

// Logarithmic axis with 10 Hz at the left edge and f.octaves across the width. With 20 kHz at the
// right edge there are about 10.97 octaves, so 100 Hz falls at 3.32 / 10.97, or 30 % of the width.
// Zero and negative frequencies go to the left edge. Other values are not limited and may fall
// outside the panel.
float EQ_Control_Module::Frame::x_of_freq (float freq) const
{
    const double t = freq > 0.0f ? std::log2 ((double) freq / 10.0) / octaves : 0.0;
    return A.getX() + (float) t * A.getWidth();
}

// Gathers the scales, colours and axis that the drawing steps share, so that one repaint uses the
// same values throughout. It is built anew for each repaint, since it points into the shown
// instance's record.
EQ_Control_Module::Frame EQ_Control_Module::make_frame() const
{
    Frame f;
    f.info = &children.shown_info();
    f.module = module_index == 0 ? 0 : 1;
    f.R = children.communication_module->resize_scale;
    f.S = scale;
    f.s = f.R * f.S;
    // Line widths follow the panel's scale only between the minimum and 1, so they stay visible on
    // a shrunken panel. Sizes that use f.s shrink all the way.
    f.u = f.R * juce::jlimit (SHRINK_SCALE_COMP_GATE_MIN, 1.0f, f.S);
    f.alpha = f.info->eq_enabled[f.module] ? 1.0f : 0.2f;
    f.alpha_byte = alpha_byte_of (f.alpha);
    f.ink = with_alpha (0x000000, f.alpha_byte);
    f.A = panel_bounds;
    f.B = f.A.getBottom();
    f.right = f.A.getRight();
    // The 0 dB line lies 60 % of the height above the bottom: a panel from y = 100 to 300 has it
    // at 180.
    f.y0db = f.B - 0.6f * f.A.getHeight();
    f.fs = f.info->processing_sample_rate;
    // The axis ends at half the sample rate or 20 kHz, whichever is lower: 16 kHz at a rate of 32
    // kHz, but 20 kHz at 48 kHz.
    const double top = juce::jmin (f.fs / 2.0, 20000.0);
    const double octaves = top > 10.0 ? std::log2 (top / 10.0) : 0.0;
    // A rate no host should give still draws a defined (flat) axis.
    f.octaves = std::isfinite (octaves) && octaves > 1.0e-6 ? octaves : 1.0;
    return f;
}

namespace
{
// The twelve directions of a text's halo, 30 degrees apart.
const std::array<juce::Point<float>, 12>& halo_directions()
{
    static const auto offsets = [] {
        std::array<juce::Point<float>, 12> o;
        for (int i = 0; i < 12; ++i)
        {
            const double a = juce::degreesToRadians (30.0 * i);
            o[(size_t) i] = { (float) std::cos (a), (float) std::sin (a) };
        }
        return o;
    }();
    return offsets;
}

// The twelve shifted copies go first and the text last, so that the halo surrounds the letters
// without covering them.
void draw_outlined_line (juce::Graphics& g, const Text_Line& line, juce::Rectangle<float> area, juce::Colour text_colour,
                         juce::Colour outline_colour, float radius)
{
    g.setColour (outline_colour);
    for (const auto& o : halo_directions())
        line.draw_centred (g, area.translated (radius * o.x, radius * o.y));
    g.setColour (text_colour);
    line.draw_centred (g, area);
}
} // namespace

// Lays the text out on every call in the font currently set on g, so the caller must set the font
// first. Labels drawn in every frame use cached lines instead.
void EQ_Control_Module::draw_outlined_text (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                                            juce::Colour text_colour, juce::Colour outline_colour, float radius)
{
    Text_Line line;
    line.set (g.getCurrentFont(), text);
    draw_outlined_line (g, line, area, text_colour, outline_colour, radius);
}

void EQ_Control_Module::draw_eq_panel (juce::Graphics& g)
{
    const auto f = make_frame();
    const auto& A = f.A;
    if (A.getWidth() <= 0.0f || A.getHeight() <= 0.0f)
        return;

    fill_rect_over_white (g, A, panel_white, children.editor.drawn_beneath (*this));
    {
        // The clip holds only for this block. The small pad and the controls are drawn after it is
        // restored, so they may extend beyond the display.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (A.reduced (0.5f).toNearestInt());
        // Only the selected module shows the analyser. It comes first, so that the veil tints it
        // while curves, handles and labels stay on top.
        if (children.selected_module_index == module_index)
            draw_analyser (g, f);
        draw_listen_veil (g, f);
        draw_response_curves (g, f);
        draw_band_handles (g, f);
        draw_value_box_labels (g, f);
    }
    draw_small_pad (g, f);
    draw_controls (g, f);
}

void EQ_Control_Module::draw_listen_veil (juce::Graphics& g, const Frame& f)
{
    const auto& info = *f.info;
    const auto& r = info.eq_parameters[f.module][juce::jlimit (0, 5, info.eq_selected_band_index[f.module])];
    if (! r.listen)
        return;
    // The veil's alpha is 20 of 255 on an enabled EQ and 4 on a disabled one, whose f.alpha is
    // 0.2.
    g.setColour (with_alpha (0x000000, (juce::uint8) juce::jmin (juce::roundToInt (20.0f * f.alpha), 255)));
    const auto& A = f.A;
    auto veil = [&] (float x0, float x1) {
        // An edge frequency beyond the panel gives an empty or negative width, which is skipped.
        if (x1 - x0 > 0.0f)
            g.fillRect (juce::Rectangle<float> (x0, A.getY(), x1 - x0, A.getHeight()));
    };
    // The veil covers what is not being listened to: everything above the edge for low shapes,
    // everything below it for high ones, and both sides of the bell.
    switch ((int) r.shape)
    {
        case 0:
        case 1:
        case 2: veil (f.x_of_freq (r.listen_edge_freq), f.right); break;
        case 4:
        case 5:
        case 6: veil (A.getX(), f.x_of_freq (r.listen_edge_freq)); break;
        case 3:
            veil (A.getX(), f.x_of_freq (r.listen_low_freq));
            veil (f.x_of_freq (r.listen_high_freq), f.right);
            break;
        default: break;
    }
}

void EQ_Control_Module::draw_band_handles (juce::Graphics& g, const Frame& f)
{
    const auto& info = *f.info;
    const auto* bands = info.eq_parameters[f.module];
    const int selected = juce::jlimit (0, 5, info.eq_selected_band_index[f.module]);
    const float s = f.s;
    const float t = 4.0f * f.u;
    const auto grey = with_alpha (grey_rgb, f.alpha_byte);

    auto handle = [&] (int b, bool is_selected) {
        const auto c = dots[(size_t) b]->bounds.getCentre();
        const bool hovered = children.hovered_eq_band_index == b;
        // Hovering takes precedence over selection, so a selected handle also grows from 26 to 32
        // under the pointer.
        const float d = hovered ? 32.0f * s : is_selected ? 26.0f * s : 18.0f * s;
        const auto circle = juce::Rectangle<float> (d, d).withCentre (c);
        g.setColour (juce::Colours::white);
        fill_ellipse_in_bounds (g, circle);
        if (bands[b].enabled)
        {
            g.setColour (is_selected ? f.ink : grey);
            draw_ellipse_in_bounds (g, circle, t);
        }
        else
        {
            g.setColour (grey);
            draw_ellipse_in_bounds (g, circle, t);
            // The slash runs between the corners of the circle's bounding square, so it is clipped
            // to the circle. The saved state ends with this branch, and the next handle is drawn
            // unclipped.
            juce::Graphics::ScopedSaveState state (g);
            work.line.clear();
            work.line.addEllipse (circle);
            g.reduceClipRegion (work.line);
            draw_line_in_bounds (g, { circle.getTopLeft(), circle.getBottomRight() }, t);
        }
    };

    // The selected handle is left for last, so that it and its vertical guide line lie over any
    // handles they overlap.
    for (int b = 0; b < 6; ++b)
        if (b != selected)
            handle (b, false);
    const auto c = dots[(size_t) selected]->bounds.getCentre();
    g.setColour (with_alpha (0x000000, scaled_alpha (f.alpha_byte, 0.2f)));
    g.fillRect (juce::Rectangle<float> (c.x - f.u, f.A.getY(), 2.0f * f.u, f.A.getHeight()));
    handle (selected, true);
}

void EQ_Control_Module::draw_value_box_labels (juce::Graphics& g, const Frame& f)
{
    const auto& tc = text_cache (f.s);
    const auto ink = f.ink;
    const auto halo = with_alpha (0xffffff, f.alpha_byte);
    // A box under the pointer or being dragged has its label larger.
    auto label = [&] (const EQXYPad<EQ_Param_Handler>& box, const Text_Line& normal, const Text_Line& large) {
        // The wider area gives the larger text room before draw_centred falls back to an ellipsis.
        // It grows equally on all sides, so the label stays centred on its box.
        auto area = box.bounds.expanded (10.0f * f.s);
        area.setSize (juce::jmax (0.0f, area.getWidth()), juce::jmax (0.0f, area.getHeight()));
        draw_outlined_line (g, box.isMouseOverOrDragging() ? large : normal, area, ink, halo, 2.0f * f.s);
    };
    label (freq_value_box, tc.freq, tc.freq_large);
    label (q_value_box, tc.q, tc.q_large);
    const auto& r = f.info->eq_parameters[f.module][juce::jlimit (0, 5, f.info->eq_selected_band_index[f.module])];
    if (has_gain_shape (r.shape))
        label (gain_value_box, tc.gain, tc.gain_large);
}
