// The response curves of the EQ panel: every band's level at each pixel
// column, the channel totals, and their outlines kept until the bands change.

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
#include "panels/eq/EQ_Paint_Colours.h"

using namespace EQ_Paint;

namespace
{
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
        float db = value > 0.0f ? 20.0f * std::log10 (value) : -100.0f;
        if (! (db > -100.0f))
            db = -100.0f;
        return juce::jlimit (y_min, y_max, f.y_of_db (db));
    };
    constexpr float tol = 0.1f;
    constexpr float inf = std::numeric_limits<float>::infinity();

    float ax = x0, ay = y_of (v[0]);
    path.startNewSubPath (ax, ay);
    float lo = -inf, hi = inf;
    float px = ax, py = ay;
    bool pending = false;
    for (int c = 1; c < n; ++c)
    {
        const float x = x0 + (float) c;
        const float y = y_of (v[c]);
        float dx = x - ax;
        const float slope = (y - ay) / dx;
        if (pending && (slope < lo || slope > hi))
        {
            path.lineTo (px, py);
            ax = px;
            ay = py;
            lo = -inf;
            hi = inf;
            dx = x - ax;
        }
        lo = juce::jmax (lo, (y - tol - ay) / dx);
        hi = juce::jmin (hi, (y + tol - ay) / dx);
        px = x;
        py = y;
        pending = true;
    }
    if (pending)
        path.lineTo (px, py);
}
} // namespace

void EQ_Control_Module::update_columns (const Frame& f, int width)
{
    auto& w = work;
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
        const float fc = (float) (10.0 * std::exp2 (((double) c / (double) width) * f.octaves));
        w.column_x2[(size_t) c] = Band_Shape_Prototype::x2_of (fc, f.fs);
    }
}

std::vector<double> EQ_Control_Module::curve_inputs (const Frame& f) const
{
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
    juce::Path stroked;
    juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (stroked, path);
    work.curve_pieces.push_back ({ colour, std::move (stroked) });
}

void EQ_Control_Module::build_response_curves (const Frame& f, int W)
{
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
        for (int c = 0; c < W; ++c)
            v[c] = std::sqrt (juce::jmax (0.0f, v[c]));
    }
    else if (shape == Band_Shape::peak)
    {
        // The peak reaches the set gain even between two columns.
        const float own = r.freq;
        const double t = own > 0.0f ? std::log2 ((double) own / 10.0) / f.octaves : 0.0;
        const int centre = (int) (t * (double) W);
        if (centre >= 0 && centre < W)
            v[centre] = band_shape_response (gain, freq, r.q, shape, f.fs, freq);
    }
    if (r.enabled)
        vec::multiply (w.totals[channel].data(), v, W);
}

// Every band's curve (and its partner's), and the channel totals; returns a
// bit for every channel whose total is drawn.
int EQ_Control_Module::evaluate_response_curves (const Frame& f, int W)
{
    auto& w = work;
    const auto* bands = f.info->eq_parameters[f.module];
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
            const int k = juce::jlimit (1, 4, (int) r.stereo_mode);
            const int p = partner_of (k);
            evaluate_band_curve (f, W, r, r.gain, r.freq, w.band_curves[b], k);
            evaluate_band_curve (f, W, r, r.gain2, r.freq2, w.partner_curves[b], p);
            if (r.enabled)
            {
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
            build_curve_path (w.line, w.totals[k].data(), W, f.A.getX(), f);
            add_stroked_piece (with_alpha (strong_rgb[k], f.alpha_byte), w.line, 4.0f * f.u);
        }
}
