/*
 * Paints the equaliser panel from a `Frame`, a snapshot of scales, colours and axis limits that
 * `make_frame` takes once and every drawing step reads. Inside the display the layers go from back
 * to front: spectrum, listen veil, response curves, handles, value labels; the small pad and the
 * controls follow outside that clip. The response curves are the costly part, so they are
 * evaluated per pixel column, turned into filled outlines and kept in `work` until one of the
 * values in `curve_inputs` changes. The curve buffers must be sized by `update_columns` before
 * anything is evaluated, and each curve must be outlined before its path is closed for the fill.
 * The text and glyph helpers at the top carry no panel state.
 */
#include "panels/eq/EQ_Drawing.h"

#include <cmath>
#include <limits>

#include "dsp/Vector_Ops.h"
#include "editor/Custom_Font.h"
#include "editor/Editor_Children.h"
#include "editor/PluginEditor.h"
#include "panels/eq/EQ_Control_Module.h"
#include "panels/Paint_Helpers.h"
#include "processor/Processor_Info.h"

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

void Text_Line::set (const juce::Font& f, const juce::String& t)
{
    text = t;
    font = f;
    glyphs.clear();
    // The line is laid out once with its baseline at the origin, and its box is measured here, so
    // that drawing it later costs only a translation. The box usually has a negative top, since
    // the letters stand above the baseline.
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    box = glyphs.getBoundingBox (0, -1, true);
}

void Text_Line::draw_centred (juce::Graphics& g, juce::Rectangle<float> area) const
{
    if (text.isEmpty() || ! area.intersects (g.getClipBounds().toFloat()))
        return;
    // A line wider than its area is laid out again by `drawText`, which can shorten it with an
    // ellipsis; the stored glyphs cannot be shortened.
    if (box.getWidth() > area.getWidth())
    {
        g.setFont (font);
        g.drawText (text, area, juce::Justification::centred, true);
        return;
    }
    // The box's own origin is subtracted because the glyphs do not start at the box's corner. With
    // an area at x 100, 50 wide, and a box at x 0, 30 wide, the shift is 100 + 10 - 0 = 110.
    const float dx = area.getX() + (area.getWidth() - box.getWidth()) * 0.5f - box.getX();
    const float dy = area.getY() + (area.getHeight() - box.getHeight()) * 0.5f - box.getY();
    glyphs.draw (g, juce::AffineTransform::translation (dx, dy));
}

void stroke_polyline (juce::Graphics& g, const juce::Point<float>* points, int n, float thickness, juce::Path& line,
                      juce::Path& stroked)
{
    // One point has no direction to stroke, so fewer than two draw nothing. Both paths belong to
    // the caller and are overwritten here; they must be two different objects, since one is read
    // while the other is written.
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

void draw_cut_curve_on_eq_pad (juce::Graphics& g, const juce::Rectangle<float>& area, const float& scale, const float& x,
                               const float& q_nom, const bool& low, const juce::Colour& colour, const bool& steep)
{
    const float s = scale;
    const float t = 4.0f * s;
    const float mid = area.getY() + area.getHeight() / 2.0f;
    const float bottom = area.getBottom();
    // `d` mirrors the glyph: with 1 the curve rises to the right and runs flat to the right edge,
    // with -1 it is the same to the left. Every x offset below is multiplied by it. The steep form
    // climbs over half the width, 15 instead of 30 units.
    const float d = low ? 1.0f : -1.0f;
    const float m = (steep ? 15.0f : 30.0f) * s;
    const float far_edge = low ? area.getRight() : area.getX();
    // Maps the 0 to 1 position onto Q on a logarithmic scale: 2 to the power 10.643856 is 1600, so
    // 0 gives 0.025 and 1 gives 40. The limit 0.71 is reached at 0.453578, the constant both
    // branches below are built on.
    const float qv = 0.025f * std::exp2 (q_nom * 10.643856f);

    if (qv > 0.71f)
    {
        // Resonant: a peak above the pass band that grows with Q.
        const float a = (steep ? 9.0f : 18.0f) * s;
        // The peak lies at `mid` when `q_nom` is 0.453578 and 120 units above it at 1, as 1 -
        // 0.453578 is 0.546422. At the lower end it joins the other branch without a jump.
        const float peak = mid - 120.0f * s * (q_nom - 0.453578f) / 0.546422f;
        stroke_glyph (g, { { x - d * m, bottom }, { x, peak }, { x + d * a, mid }, { far_edge, mid } }, t, colour);
    }
    else
    {
        // Below the limit the knee gets softer as Q falls: its far end is 120 units past `x` at
        // `q_nom` 0 and exactly at `x` at 0.453578.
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
        // The overshoot is proportional to the shelf's height, so it changes sign with it and a
        // cut is mirrored from a boost. It is 0 at Q 0.71 and 12.5 times the height at Q 40 (40 -
        // 0.71 = 39.29), which can run far past the pad; the caller's clip region cuts it off.
        const float o = (mid - y) * (qv - 0.71f) * 12.5f / 39.29f;
        stroke_glyph (g,
                      { { e0, y }, { x - d * r, y }, { x - d * r / 2.0f, y - o }, { x + d * r / 2.0f, mid + o },
                        { x + d * r, mid }, { e1, mid } },
                      t, colour);
    }
    else
    {
        // Half the width of the slope: 80 units at Q 0.025, falling in a straight line to 9 at
        // 0.71. That is the half width the resonant branch starts from with no overshoot, so the
        // glyph does not jump at the limit.
        const float a = s * ((9.0f - 80.0f) * (qv - 0.025f) / 0.685f + 80.0f);
        stroke_glyph (g, { { e0, y }, { x - d * a, y }, { x + d * a, mid }, { e1, mid } }, t, colour);
    }
}

void draw_curve_on_eq_pad (juce::Graphics& g, const juce::Rectangle<float>& area, const float& scale, const float& x,
                           const float& y, const float& q_nom, const juce::Colour& colour, const int& shape)
{
    // Shapes 0 and 1 mirror 6 and 5, and 2 mirrors 4. A number outside 0 to 6 draws nothing. Only
    // the shelves and shape 3 use `y`; the cuts ignore it.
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
            // Half the width of the peak's foot, narrowing from 80 units at `q_nom` 0 to 2 at 1,
            // so it never closes to a vertical line.
            const float hw = scale * (80.0f - 78.0f * q_nom);
            stroke_glyph (g, { { area.getX(), mid }, { x - hw, mid }, { x, y }, { x + hw, mid }, { area.getRight(), mid } },
                          4.0f * scale, colour);
            break;
        }
        default: break;
    }
}

//==============================================================================
// The panel's drawing.
namespace
{
// Channel colours: both, left, right, mid, side.
const juce::uint32 strong_rgb[5] { 0x000000, 0xc61100, 0x0050c6, 0x00c506, 0x009dc5 };
const juce::uint32 light_rgb[5] { 0xb6b6b6, 0xe5928b, 0x8bafe5, 0x8be48d, 0x8bd2e4 };
constexpr juce::uint32 grey_rgb = 0x808080;

juce::Colour with_alpha (juce::uint32 rgb, juce::uint8 alpha)
{
    return juce::Colour ((juce::uint32) ((juce::uint32) alpha << 24) | (rgb & 0xffffff));
}

juce::uint8 alpha_byte_of (float a)
{
    return a >= 1.0f ? (juce::uint8) 255 : a <= 0.0f ? (juce::uint8) 0 : (juce::uint8) juce::roundToInt (255.0f * a);
}

juce::uint8 scaled_alpha (juce::uint8 alpha, float factor)
{
    // Factors multiply on the rounded byte: 255 at 0.05 gives 13, and that at 0.2 gives 3. The
    // upper limit keeps a factor above 1 from wrapping round.
    return (juce::uint8) juce::jmin (juce::roundToInt ((float) alpha * factor), 255);
}

int partner_of (int channel)
{
    switch (channel)
    {
        case 1: return 2;
        case 2: return 1;
        case 3: return 4;
        case 4: return 3;
        default: return 0;
    }
}

bool has_gain_shape (int shape)
{
    return shape == Band_Shape::low_shelf || shape == Band_Shape::peak || shape == Band_Shape::high_shelf;
}

// The band's own channel stands for both while the mode is 0 or the balance
// exactly 1.
bool drawn_as_both (const EQ_Band_Record& r)
{
    // The comparison with 1 is exact on purpose: at 0.999 the band is still drawn as two curves,
    // at 1 as a single one in the colour for both.
    return r.stereo_mode == 0 || r.balance == 1.0f;
}

bool acts_on_partner (const EQ_Band_Record& r)
{
    return r.stereo_mode != 0 && r.balance != 0.0f && r.balance != 1.0f;
}

// Whether the partner's handle on the small pad is shown.
bool partner_shown (const EQ_Band_Record& r)
{
    // For the gain shapes a negative balance still gives the partner a mirrored gain, so only 0
    // hides it. A cut has nothing to mirror, so it needs a balance above 0. Unlike
    // `acts_on_partner`, this holds at a balance of 1 too, where the two handles coincide.
    return has_gain_shape (r.shape) ? r.balance != 0.0f : r.balance > 0.0f;
}

// A curve of one value per pixel column as a path. Runs of columns that a
// straight segment follows to within a tenth of a pixel become that segment:
// the drawn line is the same, the stroker has far less to do.
void build_curve_path (juce::Path& path, const float* v, int n, float x0, const EQ_Control_Module::Frame& f)
{
    path.clear();
    if (n <= 0)
        return;
    // Levels far outside the display are held just beyond its edges: what
    // is drawn inside stays the same, the runs outside become straight.
    const float margin = 8.0f * f.u;
    const float y_min = f.A.getY() - margin, y_max = f.B + margin;
    auto y_of = [&f, y_min, y_max] (float value) {
        // A ratio of 0.5 becomes -6.02 dB. Zero, negative and NaN values all fail the test and
        // become -100 dB, so no infinity or NaN gets into the path.
        float db = value > 0.0f ? 20.0f * std::log10 (value) : -100.0f;
        if (! (db > -100.0f))
            db = -100.0f;
        return juce::jlimit (y_min, y_max, f.y_of_db (db));
    };
    constexpr float tol = 0.1f;
    constexpr float inf = std::numeric_limits<float>::infinity();

    float ax = x0, ay = y_of (v[0]);
    path.startNewSubPath (ax, ay);
    // `lo` and `hi` bound the slopes a line from the anchor (`ax`, `ay`) may have and still pass
    // within `tol` of every column since. They start unbounded and each column can only narrow
    // them, so one pass over the columns is enough.
    float lo = -inf, hi = inf;
    float px = ax, py = ay;
    bool pending = false;
    for (int c = 1; c < n; ++c)
    {
        const float x = x0 + (float) c;
        const float y = y_of (v[c]);
        float dx = x - ax;
        const float slope = (y - ay) / dx;
        // Tested before this column narrows the range, as the range must describe the columns
        // already passed. From an anchor at y 100, a next column at 100 allows slopes from -0.1 to
        // 0.1; a second at 101 has slope 0.5, so the segment ends at the first.
        if (pending && (slope < lo || slope > hi))
        {
            path.lineTo (px, py);
            ax = px;
            ay = py;
            lo = -inf;
            hi = inf;
            // The previous column is the new anchor, so the distance must be taken again before
            // the limits are worked out; it is now one column.
            dx = x - ax;
        }
        lo = juce::jmax (lo, (y - tol - ay) / dx);
        hi = juce::jmin (hi, (y + tol - ay) / dx);
        px = x;
        py = y;
        pending = true;
    }
    // The last run has not been ended by a later column, so its end point is added here. A single
    // column leaves a path with just a start point.
    if (pending)
        path.lineTo (px, py);
}
} // namespace

float EQ_Control_Module::Frame::x_of_freq (float freq) const
{
    // The position on the octave axis that starts at 10 Hz. At 44100 Hz the axis spans log2 (2000)
    // = 10.966 octaves, so 20 Hz lies at 1 / 10.966 = 0.091 of the width. Zero and negative
    // frequencies go to the left edge; values beyond the axis are not clamped and land outside the
    // display.
    const double t = freq > 0.0f ? std::log2 ((double) freq / 10.0) / octaves : 0.0;
    return A.getX() + (float) t * A.getWidth();
}

EQ_Control_Module::Frame EQ_Control_Module::make_frame() const
{
    Frame f;
    f.info = &children.shown_info();
    f.module = module_index == 0 ? 0 : 1;
    f.R = children.communication_module->resize_scale;
    f.S = scale;
    f.s = f.R * f.S;
    // Line widths use `u`, which stops shrinking at the minimum gate, while positions and text use
    // `s`. On a panel scaled down further the lines therefore stay thicker than strict scaling
    // would make them.
    f.u = f.R * juce::jlimit (SHRINK_SCALE_COMP_GATE_MIN, 1.0f, f.S);
    f.alpha = f.info->eq_enabled[f.module] ? 1.0f : 0.2f;
    f.alpha_byte = alpha_byte_of (f.alpha);
    f.ink = with_alpha (0x000000, f.alpha_byte);
    f.A = panel_bounds;
    f.B = f.A.getBottom();
    f.right = f.A.getRight();
    // The display covers 40 dB from -24 at the bottom to +16 at the top, so 0 dB is 24 / 40 = 0.6
    // of the height up. This must agree with `y_of_db`, or the fill would not meet the curves at 0
    // dB.
    f.y0db = f.B - 0.6f * f.A.getHeight();
    f.fs = f.info->processing_sample_rate;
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
    // Worked out on the first call and kept, so no sines and cosines are taken per text drawn.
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

void draw_outlined_line (juce::Graphics& g, const Text_Line& line, juce::Rectangle<float> area, juce::Colour text_colour,
                         juce::Colour outline_colour, float radius)
{
    // The halo copies come first so that the text itself lies on top of them.
    g.setColour (outline_colour);
    for (const auto& o : halo_directions())
        line.draw_centred (g, area.translated (radius * o.x, radius * o.y));
    g.setColour (text_colour);
    line.draw_centred (g, area);
}
} // namespace

void EQ_Control_Module::draw_outlined_text (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                                            juce::Colour text_colour, juce::Colour outline_colour, float radius)
{
    Text_Line line;
    // The text takes the font currently set on `g`, so the caller has to set it first.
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
        juce::Graphics::ScopedSaveState state (g);
        // Curves and handles can reach past the display, so everything in this block is clipped
        // just inside its edge. The clip ends with the block, because the pad and the controls
        // must not be limited by it.
        g.reduceClipRegion (A.reduced (0.5f).toNearestInt());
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
    g.setColour (with_alpha (0x000000, (juce::uint8) juce::jmin (juce::roundToInt (20.0f * f.alpha), 255)));
    const auto& A = f.A;
    // Darkens a vertical strip from `x0` to `x1`. An empty or reversed strip is skipped, for
    // instance when a low limit lies at or left of the display's edge.
    auto veil = [&] (float x0, float x1) {
        if (x1 - x0 > 0.0f)
            g.fillRect (juce::Rectangle<float> (x0, A.getY(), x1 - x0, A.getHeight()));
    };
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

void EQ_Control_Module::update_columns (const Frame& f, int width)
{
    auto& w = work;
    // `octaves` depends only on the sample rate, so width and rate are enough to tell whether the
    // columns still hold. All the curve buffers are resized here too, and the evaluation writes
    // one value per column into them without checking their size.
    if (w.width == width && w.fs == f.fs)
        return;
    w.width = width;
    w.fs = f.fs;
    const auto n = (size_t) width;
    w.column_x2.resize (n);
    w.stage.resize (n);
    for (auto& t : w.totals)
        t.resize (n);
    for (auto& c : w.band_curves)
        c.resize (n);
    for (auto& c : w.partner_curves)
        c.resize (n);
    for (int c = 0; c < width; ++c)
    {
        // The inverse of `x_of_freq` at each column's left edge: column 0 is 10 Hz and the last is
        // one step short of the top. At 44100 Hz and 1000 columns, column 500 is 10 * 2^5.483,
        // about 447 Hz.
        const float fc = (float) (10.0 * std::exp2 (((double) c / (double) width) * f.octaves));
        w.column_x2[(size_t) c] = Band_Shape_Prototype::x2_of (fc, f.fs);
    }
}

std::vector<double> EQ_Control_Module::curve_inputs (const Frame& f) const
{
    // Every value the outlines depend on has to be in this list: one that is left out could change
    // without the curves following. Values used only elsewhere, such as the listen edges or the
    // nominal positions, stay out so that they cause no rebuild. The order is fixed, since two
    // lists are compared place by place.
    std::vector<double> key;
    key.reserve (6 * 9 + 16);
    for (const double v : { (double) f.module, (double) f.A.getX(), (double) f.A.getY(), (double) f.A.getWidth(), (double) f.A.getHeight(),
                            (double) f.B, (double) f.right, (double) f.y0db, (double) f.u, f.fs, f.octaves, (double) f.alpha_byte,
                            (double) f.info->eq_selected_band_index[f.module] })
        key.push_back (v);
    for (int b = 0; b < 6; ++b)
    {
        const auto& r = f.info->eq_parameters[f.module][b];
        for (const double v : { (double) r.shape, (double) r.enabled, (double) r.stereo_mode, (double) r.balance, (double) r.gain,
                                (double) r.freq, (double) r.q, (double) r.gain2, (double) r.freq2 })
            key.push_back (v);
    }
    return key;
}

void EQ_Control_Module::draw_response_curves (juce::Graphics& g, const Frame& f)
{
    const int W = juce::roundToInt (f.A.getWidth());
    if (W <= 0)
        return;
    // The curves change only with the bands and the layout: their outlines
    // are worked out again only then, and filled every frame.
    auto key = curve_inputs (f);
    // A NaN among the inputs is unequal even to itself, so the curves would then be rebuilt on
    // every frame rather than kept.
    if (key != work.curve_key)
    {
        build_response_curves (f, W);
        work.curve_key = std::move (key);
    }
    for (const auto& piece : work.curve_pieces)
    {
        g.setColour (piece.colour);
        fill_path_in_bounds (g, piece.outline);
    }
}

namespace
{
// The colour channel a band's own curve is drawn in: 0 both, else its mode.
int curve_channel (const EQ_Band_Record& r)
{
    return drawn_as_both (r) ? 0 : juce::jlimit (1, 4, (int) r.stereo_mode);
}
} // namespace

// The stroked outline of a curve, with its colour, as the next piece drawn.
void EQ_Control_Module::add_stroked_piece (juce::Colour colour, const juce::Path& path, float thickness)
{
    // A local path, not one from `work`, because its storage is moved into the piece and has to
    // live as long as the piece does.
    juce::Path stroked;
    juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (stroked, path);
    work.curve_pieces.push_back ({ colour, std::move (stroked) });
}

void EQ_Control_Module::build_response_curves (const Frame& f, int W)
{
    // The order matters. The columns size the buffers, the evaluation fills them, the band
    // outlines build the paths, and the fill then closes those same paths. As pieces are painted
    // in the order they are added, the totals end up on top.
    update_columns (f, W);
    work.curve_pieces.clear();
    const int mask = evaluate_response_curves (f, W);
    outline_band_curves (f, W);
    outline_selected_band_fill (f);
    outline_channel_totals (f, W, mask);
}

// One band's curve at every column: its level as an amplitude ratio, so that
// a cut (whose prototype is a squared magnitude per stage) is drawn at the
// level the audio has. An enabled band multiplies its channel's total.
void EQ_Control_Module::evaluate_band_curve (const Frame& f, int W, const EQ_Band_Record& r, float gain, float freq,
                                             std::vector<float>& out, int channel)
{
    auto& w = work;
    const float* X = w.column_x2.data();
    const int shape = r.shape;
    float* v = out.data();
    if (Band_Shape::is_24db (shape))
    {
        // A 24 dB shape is two stages in series, so their responses are multiplied. The set Q
        // shapes only the first stage, through `q1_of_q`; the second has a fixed Q.
        Band_Shape_Prototype (gain, freq, EQ_Scale::q1_of_q (r.q), shape, f.fs).at_x2 (X, W, v);
        Band_Shape_Prototype (gain, freq, SECOND_STAGE_Q_24DB, shape, f.fs).at_x2 (X, W, w.stage.data());
        vec::multiply (v, w.stage.data(), W);
    }
    else
    {
        Band_Shape_Prototype (gain, freq, r.q, shape, f.fs).at_x2 (X, W, v);
    }
    if (Band_Shape::is_cut (shape))
    {
        // The root comes after the stages are multiplied, so it turns one or two stages alike into
        // an amplitude: a squared magnitude of 0.25 becomes 0.5, or -6.02 dB. A slightly negative
        // rounding result is raised to 0, since its root would be NaN.
        for (int c = 0; c < W; ++c)
            v[c] = std::sqrt (juce::jmax (0.0f, v[c]));
    }
    else if (shape == Band_Shape::peak)
    {
        // The peak reaches the set gain even between two columns.
        const float own = r.freq;
        // The same axis position as in `x_of_freq`, turned into a column: 1000 Hz at a rate of
        // 44100 and 1000 columns is 0.6058 of the width, column 605. A peak outside the display
        // has no column to correct.
        const double t = own > 0.0f ? std::log2 ((double) own / 10.0) / f.octaves : 0.0;
        const int centre = (int) (t * (double) W);
        if (centre >= 0 && centre < W)
            v[centre] = band_shape_response (gain, freq, r.q, shape, f.fs, freq);
    }
    // Multiplying ratios adds decibels: a boost to 2 and a cut to 0.5 cancel to 1. A disabled band
    // still gets its curve, but leaves the total alone.
    if (r.enabled)
        vec::multiply (w.totals[channel].data(), v, W);
}

// Every band's curve (and its partner's), and the channel totals; returns a
// bit for every channel whose total is drawn.
int EQ_Control_Module::evaluate_response_curves (const Frame& f, int W)
{
    auto& w = work;
    const auto* bands = f.info->eq_parameters[f.module];
    // The totals are running products, so they have to start from 1 (0 dB) on each evaluation, or
    // the last result would be multiplied in again.
    for (auto& t : w.totals)
        std::fill (t.begin(), t.end(), 1.0f);
    int mask = 0;
    for (int b = 0; b < 6; ++b)
    {
        const auto& r = bands[b];
        if (drawn_as_both (r))
        {
            evaluate_band_curve (f, W, r, r.gain, r.freq, w.band_curves[b], 0);
            if (r.enabled)
                mask |= 1;
        }
        else
        {
            // A total collects only the bands assigned to its channel: a band drawn as both goes
            // into total 0 and is not mixed into the left, right, mid or side ones.
            const int k = juce::jlimit (1, 4, (int) r.stereo_mode);
            const int p = partner_of (k);
            evaluate_band_curve (f, W, r, r.gain, r.freq, w.band_curves[b], k);
            evaluate_band_curve (f, W, r, r.gain2, r.freq2, w.partner_curves[b], p);
            if (r.enabled)
            {
                // Bit `k` stands for channel `k`. An enabled band in mode 1 with balance 0.5 sets
                // bits 1 and 2, giving 6; with balance 0 it sets bit 1 alone.
                mask |= 1 << k;
                if (acts_on_partner (r))
                    mask |= 1 << p;
            }
        }
    }
    return mask;
}

// Each band's curve, thin and light, and its partner's while it acts.
void EQ_Control_Module::outline_band_curves (const Frame& f, int W)
{
    auto& w = work;
    const auto* bands = f.info->eq_parameters[f.module];
    const float x0 = f.A.getX();
    const float thin = 2.0f * f.u;
    for (int b = 0; b < 6; ++b)
    {
        const auto& r = bands[b];
        const int k = curve_channel (r);
        // The path is kept per band because the fill uses the selected one again. Disabled bands
        // are outlined like the others.
        build_curve_path (w.band_paths[b], w.band_curves[b].data(), W, x0, f);
        add_stroked_piece (with_alpha (light_rgb[k], f.alpha_byte), w.band_paths[b], thin);
        if (acts_on_partner (r))
        {
            build_curve_path (w.partner_paths[b], w.partner_curves[b].data(), W, x0, f);
            add_stroked_piece (with_alpha (light_rgb[partner_of (k)], f.alpha_byte), w.partner_paths[b], thin);
        }
    }
}

// The selected band's fill: to 0 dB for the gain shapes, down to the
// display's bottom for the cuts.
void EQ_Control_Module::outline_selected_band_fill (const Frame& f)
{
    auto& w = work;
    const auto& info = *f.info;
    const int sb = juce::jlimit (0, 5, info.eq_selected_band_index[f.module]);
    const auto& r = info.eq_parameters[f.module][sb];
    const int shape = r.shape;
    const float x0 = f.A.getX();
    // Extends the curve along the base line and back to the left edge to make an area. It changes
    // the stored path, so it may run only after the curve has been stroked, or the base line and
    // sides would be outlined as well.
    auto close = [&] (juce::Path& path) {
        if (has_gain_shape (shape))
        {
            path.lineTo (f.right, f.y0db);
            path.lineTo (x0, f.y0db);
            path.closeSubPath();
        }
        else if (Band_Shape::is_cut (shape))
        {
            path.lineTo (f.right, f.B);
            path.lineTo (x0, f.B);
            path.closeSubPath();
        }
    };
    const int k = curve_channel (r);
    // An enabled band on an enabled equaliser fills with alpha 13 of 255, a disabled one with 3.
    // Only the band's own fill is faded this way.
    auto fill_alpha = scaled_alpha (f.alpha_byte, 0.05f);
    if (! r.enabled)
        fill_alpha = scaled_alpha (fill_alpha, 0.2f);
    close (w.band_paths[sb]);
    w.curve_pieces.push_back ({ with_alpha (strong_rgb[k], fill_alpha), w.band_paths[sb] });
    if (acts_on_partner (r))
    {
        close (w.partner_paths[sb]);
        w.curve_pieces.push_back ({ with_alpha (strong_rgb[partner_of (k)], scaled_alpha (f.alpha_byte, 0.05f)), w.partner_paths[sb] });
    }
}

// Channel totals, both channels on top.
void EQ_Control_Module::outline_channel_totals (const Frame& f, int W, int mask)
{
    auto& w = work;
    for (int k : { 4, 3, 2, 1, 0 })
        if ((mask & (1 << k)) != 0)
        {
            // One scratch path serves all the totals, as each stroked outline is stored
            // separately. A channel without a bit in the mask is skipped, so no flat line appears
            // for it.
            build_curve_path (w.line, w.totals[k].data(), W, f.A.getX(), f);
            add_stroked_piece (with_alpha (strong_rgb[k], f.alpha_byte), w.line, 4.0f * f.u);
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
        // Hovering wins over selection: 32 units across, else 26 for the selected band and 18 for
        // the rest. The size does not affect `bounds`, so the area that takes the pointer stays
        // the same.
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
            // The strike runs between the corners of the circle's square, so it is clipped to the
            // circle. The scope restores the clip for the handles drawn after it. The scratch path
            // is free to use here, since the cached curves hold paths of their own.
            juce::Graphics::ScopedSaveState state (g);
            work.line.clear();
            work.line.addEllipse (circle);
            g.reduceClipRegion (work.line);
            draw_line_in_bounds (g, { circle.getTopLeft(), circle.getBottomRight() }, t);
        }
    };

    for (int b = 0; b < 6; ++b)
        if (b != selected)
            handle (b, false);
    // The selected band comes last so that no other handle covers it. Its vertical guide, 2 `u`
    // wide and centred on the handle, goes over the other handles but under its own.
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
        // The area is larger than the box by 10 units on each side, which leaves room for the
        // larger label before it would be shortened with an ellipsis.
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

void EQ_Control_Module::draw_small_pad (juce::Graphics& g, const Frame& f)
{
    const auto& info = *f.info;
    const auto& r = info.eq_parameters[f.module][juce::jlimit (0, 5, info.eq_selected_band_index[f.module])];
    const auto P = xy_pad.bounds;
    auto I = P.reduced (4.0f * f.u);
    I.setSize (juce::jmax (0.0f, I.getWidth()), juce::jmax (0.0f, I.getHeight()));
    {
        // The glyphs are clipped to the pad's inside, because overshoots and edges can run past
        // it. The clip is released before the frame is drawn, as the frame lies outside this area.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (I.toNearestInt());
        g.setColour (juce::Colours::white);
        g.fillRect (I);

        const float gain_nom = r.gain_nom, freq_nom = r.freq_nom, q_nom = r.q_nom, b = r.balance;
        const int shape = r.shape;
        // Nominal values run from 0 to 1; the gain is taken from the bottom because y grows
        // downward.
        const juce::Point<float> own (I.getX() + freq_nom * I.getWidth(), I.getBottom() - gain_nom * I.getHeight());

        float partner_freq = freq_nom;
        if (shape == 0 || shape == 1)
            partner_freq = b >= 0.0f ? b * (freq_nom - FREQ_NOM_OF_10_HZ) + FREQ_NOM_OF_10_HZ : FREQ_NOM_OF_10_HZ;
        else if (shape == 5 || shape == 6)
        {
            const double half = f.fs / 2.0;
            // The nominal position of half the sample rate on an axis where 20 Hz is 0 and 20 kHz
            // is 1, as log2 (1000) is 9.965784. At 32000 Hz it is 0.968; at 44100 Hz it would be
            // 1.014 and is held at 1. A high cut's partner starts from there: with `freq_nom` 0.6,
            // N 1 and balance 0.5 it is at 0.8.
            const float N = half > 0.0 ? juce::jmin ((float) (std::log2 (half / 20.0) / 9.965784), 1.0f) : 0.0f;
            partner_freq = b >= 0.0f ? N + b * (freq_nom - N) : N;
        }
        // Scales the distance from the flat middle at 0.5, so a negative balance mirrors it: 0.8
        // at balance -0.5 gives 0.35.
        const float partner_gain = (gain_nom - 0.5f) * b + 0.5f;
        const juce::Point<float> partner (I.getX() + partner_freq * I.getWidth(), I.getBottom() - partner_gain * I.getHeight());
        const bool shown = partner_shown (r);
        const int mode = r.stereo_mode;

        auto glyph = [&] (juce::Point<float> at, int channel) {
            draw_curve_on_eq_pad (g, I, f.s, at.x, at.y, q_nom, with_alpha (strong_rgb[channel], f.alpha_byte), shape);
        };
        // The glyphs go down in channel order, not own band first, so which colour lies on top
        // does not depend on which of the two is the band's own.
        if (mode == 0)
            glyph (own, 0);
        if (mode == 1)
            glyph (own, 1);
        else if (mode == 2 && shown)
            glyph (partner, 1);
        if (mode == 2)
            glyph (own, 2);
        else if (mode == 1 && shown)
            glyph (partner, 2);
        if (mode == 3)
            glyph (own, 3);
        else if (mode == 4 && shown)
            glyph (partner, 3);
        if (mode == 4)
            glyph (own, 4);
        else if (mode == 3 && shown)
            glyph (partner, 4);
    }
    g.setColour (f.ink);
    draw_rect_in_clip (g, P, 4.0f * f.u);
}

void EQ_Control_Module::draw_controls (juce::Graphics& g, const Frame& f)
{
    const auto& tc = text_cache (f.s);
    // Title, never faded.
    g.setColour (juce::Colour (0xff000000));
    tc.title.draw_centred (g, title_bounds);
    draw_band_selectors (g, f);
    draw_shape_icon (g, f);
    draw_stereo_mode_letters (g, f);
    draw_captions_and_outline (g, f);
}

// Band selectors, lowest frequency first: the selected one outlined black, a
// disabled band struck through.
void EQ_Control_Module::draw_band_selectors (juce::Graphics& g, const Frame& f)
{
    const auto* bands = f.info->eq_parameters[f.module];
    const int selected = juce::jlimit (0, 5, f.info->eq_selected_band_index[f.module]);
    const float t = 4.0f * f.u;
    for (int k = 0; k < 6; ++k)
    {
        // The loop counts ranks, while the button, the selection and the enabled state are all
        // looked up by band number, so the rank is translated first.
        const int b = juce::jlimit (0, 5, band_of_rank[k]);
        const auto rect = band_select_buttons[(size_t) b]->bounds;
        g.setColour (juce::Colours::white);
        g.fillRect (rect);
        const auto outline = b == selected ? f.ink : with_alpha (0x7f7f7f, f.alpha_byte);
        g.setColour (outline);
        draw_rect_in_clip (g, rect, t);
        if (! bands[b].enabled)
        {
            juce::Graphics::ScopedSaveState state (g);
            // Keeps the ends of the thick diagonal from sticking out past the corners of the box.
            g.reduceClipRegion (rect.reduced (0.5f).toNearestInt());
            draw_line_in_bounds (g, { rect.getTopLeft(), rect.getBottomRight() }, t);
        }
    }
}

// The selected band's shape as an icon on the shape button.
void EQ_Control_Module::draw_shape_icon (juce::Graphics& g, const Frame& f)
{
    const auto& r = f.info->eq_parameters[f.module][juce::jlimit (0, 5, f.info->eq_selected_band_index[f.module])];
    const float s = f.s;
    const float t = 4.0f * f.u;
    const auto C = shape_button.bounds.getCentre();
    // `at` gives a point relative to the button's centre and `off` a bare distance, both in
    // unscaled units. All the icons are built from these, so they move and scale with the button,
    // while the line width follows `u`.
    auto at = [&] (float dx, float dy) { return C + juce::Point<float> (dx * s, dy * s); };
    auto off = [s] (float dx, float dy) { return juce::Point<float> (dx * s, dy * s); };
    g.setColour (f.ink);
    auto& line = work.line;
    auto& stroked = work.stroked;
    switch ((int) r.shape)
    {
        case 0:
        case 1:
        {
            const auto P1 = at (-14.0f, 16.0f);
            const auto P2 = P1 + off (8.9001465f, -21.5f);
            // The steep variant moves the foot 6 units toward the knee, so the slope covers 2.9
            // units across instead of 8.9 for the same rise of 21.5. Shape 6 does the same,
            // mirrored.
            const juce::Point<float> pts[] { r.shape == 0 ? P1 + off (6.0f, 0.0f) : P1, P2, P2 + off (22.199951f, 0.0f) };
            stroke_polyline (g, pts, 3, t, line, stroked);
            break;
        }
        case 2:
        {
            const auto D = at (-6.3f, -6.3f), E = at (6.3f, 6.3f);
            const juce::Point<float> pts[] { D - off (20.3f, 0.0f), D, E, E + off (20.3f, 0.0f) };
            stroke_polyline (g, pts, 4, t, line, stroked);
            break;
        }
        case 3:
        {
            const auto K = at (-13.150146f, -8.0f);
            const auto J = K + off (-13.150146f, 14.400024f);
            // Five points spaced 13.15 units apart across the button, with the tip at the centre's
            // x, so the peak is symmetric.
            const juce::Point<float> pts[] { J, { K.x, J.y }, { C.x, K.y }, { C.x + 13.150146f * s, J.y }, { C.x + 26.300293f * s, J.y } };
            stroke_polyline (g, pts, 5, t, line, stroked);
            break;
        }
        case 4:
        {
            const auto D = at (6.3f, -6.3f), E = at (-6.3f, 6.3f);
            const juce::Point<float> pts[] { D + off (20.3f, 0.0f), D, E, E - off (20.3f, 0.0f) };
            stroke_polyline (g, pts, 4, t, line, stroked);
            break;
        }
        case 5:
        case 6:
        {
            const auto P1 = at (14.0f, 16.0f);
            const auto P2 = P1 + off (-8.9001465f, -21.5f);
            const juce::Point<float> pts[] { r.shape == 6 ? P1 - off (6.0f, 0.0f) : P1, P2, P2 - off (22.199951f, 0.0f) };
            stroke_polyline (g, pts, 3, t, line, stroked);
            break;
        }
        default: break;
    }
}

// Stereo-mode letters: the band's own black, the partner's black while it
// acts, sliding toward the own letter as the balance grows.
void EQ_Control_Module::draw_stereo_mode_letters (juce::Graphics& g, const Frame& f)
{
    const auto& r = f.info->eq_parameters[f.module][juce::jlimit (0, 5, f.info->eq_selected_band_index[f.module])];
    const float s = f.s;
    const auto& tc = text_cache (s);
    const auto grey = with_alpha (grey_rgb, f.alpha_byte);
    const auto& b = lr_ms_button.bounds;
    const int mode = r.stereo_mode;
    const float balance = r.balance;
    // How far the partner's letter moves: half the width at balance 1, which puts it exactly on
    // the own letter, and 20 for a width of 80 at 0.5. A negative balance moves it the other way
    // for the gain shapes and not at all for the cuts.
    const float o = balance < 0.0f && ! has_gain_shape (r.shape) ? 0.0f : b.getWidth() * balance / 2.0f;
    // Each cell is a quarter of the button grown by 2 units on every side, which is why the
    // corners below start 2 units early.
    const float bw = b.getWidth() / 2.0f + 4.0f * s;
    const float bh = b.getHeight() / 2.0f + 4.0f * s;
    const int partner = mode == 0 ? -1 : partner_of (mode);
    const bool shown = partner_shown (r);
    auto colour_of = [&] (int channel) {
        if (mode == 0)
            return grey;
        if (channel == mode || (channel == partner && shown))
            return f.ink;
        return grey;
    };
    auto letter = [&] (const Text_Line& text, int channel, float x, float y) {
        g.setColour (colour_of (channel));
        text.draw_centred (g, juce::Rectangle<float> (x, y, bw, bh));
    };
    const float left = b.getX() - 2.0f * s;
    const float middle = b.getX() + b.getWidth() / 2.0f - 2.0f * s;
    const float top = b.getY() - 2.0f * s;
    const float lower = b.getY() + b.getHeight() / 2.0f - 2.0f * s;
    // Letter `i` belongs to channel `i + 1`. Only the partner's letter gets the offset: in mode 2
    // the left column's letter moves right, in mode 1 the right one moves left. Mode 0 moves none.
    letter (tc.letters[0], 1, left + (mode == 2 ? o : 0.0f), top);
    letter (tc.letters[1], 2, middle - (mode == 1 ? o : 0.0f), top);
    letter (tc.letters[2], 3, left + (mode == 4 ? o : 0.0f), lower);
    letter (tc.letters[3], 4, middle - (mode == 3 ? o : 0.0f), lower);
}

// Auto gain, the output box, "Bypass" and the display's outline.
void EQ_Control_Module::draw_captions_and_outline (juce::Graphics& g, const Frame& f)
{
    const auto& info = *f.info;
    const auto& tc = text_cache (f.s);
    const float t = 4.0f * f.u;
    const auto grey = with_alpha (grey_rgb, f.alpha_byte);
    g.setColour (info.eq_auto_gain_enabled[f.module] ? f.ink : grey);
    tc.auto_gain.draw_centred (g, auto_gain_button.bounds);
    g.setColour (juce::Colours::white);
    g.fillRect (output_box_bounds);
    g.setColour (f.ink);
    draw_rect_in_clip (g, output_box_bounds, t);
    tc.output.draw_centred (g, output_label_bounds);
    // Works the other way round from auto gain: the caption is black while the equaliser is off.
    // It uses opaque black because `f.ink` is faded to a fifth just then.
    g.setColour (info.eq_enabled[f.module] ? grey : juce::Colour (0xff000000));
    tc.bypass.draw_centred (g, bypass_button.bounds);
    g.setColour (juce::Colour (0xff000000));
    // Drawn last and outside the display's clip, so the border covers the cut edges of curves and
    // fills, and it stays opaque when the equaliser is off.
    draw_rect_in_clip (g, f.A, t);
}
