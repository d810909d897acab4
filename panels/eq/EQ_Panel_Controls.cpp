// The EQ panel's controls: the small pad, the band selectors, the shape
// icon and the stereo-mode letters.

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

// Draws the selected band as one or two glyphs on a white pad. The band's own glyph sits at its
// normalised frequency and gain; the partner's position is worked out from the balance. The index
// is limited to 0..5 because it subscripts the module's six bands directly.
void EQ_Control_Module::draw_small_pad (juce::Graphics& g, const Frame& f)
{
    const auto& info = *f.info;
    const auto& r = info.eq_parameters[f.module][juce::jlimit (0, 5, info.eq_selected_band_index[f.module])];
    const auto P = xy_pad.bounds;
    auto I = P.reduced (4.0f * f.u);
    // A pad smaller than its two margins ends up with zero size here, not a negative one.
    I.setSize (juce::jmax (0.0f, I.getWidth()), juce::jmax (0.0f, I.getHeight()));
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (I.toNearestInt());
        g.setColour (juce::Colours::white);
        g.fillRect (I);

        const float gain_nom = r.gain_nom, freq_nom = r.freq_nom, q_nom = r.q_nom, b = r.balance;
        const int shape = r.shape;
        const juce::Point<float> own (I.getX() + freq_nom * I.getWidth(), I.getBottom() - gain_nom * I.getHeight());

        // The partner keeps the band's frequency unless the shape is a cut, codes 0, 1, 5 and 6.
        // There a balance of 1 gives the own frequency, and zero or less holds the partner at the
        // end of the range.
        float partner_freq = freq_nom;
        if (shape == 0 || shape == 1)
            partner_freq = b >= 0.0f ? b * (freq_nom - FREQ_NOM_OF_10_HZ) + FREQ_NOM_OF_10_HZ : FREQ_NOM_OF_10_HZ;
        else if (shape == 5 || shape == 6)
        {
            const double half = f.fs / 2.0;
            // Upper end for the partner, limited to 1 so that it stays on the pad. With f.fs at
            // 48000, half is 24000, log2 (1200) is about 10.23, the quotient about 1.03, and N
            // becomes 1.
            const float N = half > 0.0 ? juce::jmin ((float) (std::log2 (half / 20.0) / 9.965784), 1.0f) : 0.0f;
            partner_freq = b >= 0.0f ? N + b * (freq_nom - N) : N;
        }
        // The balance scales the distance from the middle: gain_nom 0.75 with balance 0.5 gives
        // 0.625, and with balance -1 it gives 0.25, mirrored below the middle.
        const float partner_gain = (gain_nom - 0.5f) * b + 0.5f;
        const juce::Point<float> partner (I.getX() + partner_freq * I.getWidth(), I.getBottom() - partner_gain * I.getHeight());
        const bool shown = partner_shown (r);
        const int mode = r.stereo_mode;

        auto glyph = [&] (juce::Point<float> at, int channel) {
            draw_curve_on_eq_pad (g, I, f.s, at.x, at.y, q_nom, with_alpha (strong_rgb[channel], f.alpha_byte), shape);
        };
        if (mode == 0)
            glyph (own, 0);
        // Glyphs are drawn in channel order, not own before partner. At a balance of 1, where the
        // two meet, channel 2 covers 1 and channel 4 covers 3, whichever is the band's own.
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
    // Drawn after the saved state is restored; the clip to the inner area would otherwise cut the
    // frame away.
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
        // band_of_rank turns a place in the frequency order into a band number, so the box, the
        // record and the selected test must all use b, not k.
        const int b = juce::jlimit (0, 5, band_of_rank[k]);
        const auto rect = band_select_buttons[(size_t) b]->bounds;
        g.setColour (juce::Colours::white);
        g.fillRect (rect);
        const auto outline = b == selected ? f.ink : with_alpha (0x7f7f7f, f.alpha_byte);
        g.setColour (outline);
        draw_rect_in_clip (g, rect, t);
        if (! bands[b].enabled)
        {
            // The clip keeps the thick diagonal inside its box. The state is restored on each
            // pass, so the next selector isn't clipped to this one.
            juce::Graphics::ScopedSaveState state (g);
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
    // at() gives a point relative to the button's centre, off() a bare offset; both scale by f.s.
    // Negative dy is upwards.
    auto at = [&] (float dx, float dy) { return C + juce::Point<float> (dx * s, dy * s); };
    auto off = [s] (float dx, float dy) { return juce::Point<float> (dx * s, dy * s); };
    g.setColour (f.ink);
    // Shared scratch paths: outline_channel_totals builds its curves in work.line too, so nothing
    // may rely on their contents between calls.
    auto& line = work.line;
    auto& stroked = work.stroked;
    switch ((int) r.shape)
    {
        case 0:
        case 1:
        {
            const auto P1 = at (-14.0f, 16.0f);
            const auto P2 = P1 + off (8.9001465f, -21.5f);
            // Shape 0 moves the foot 6 units right, so the same 21.5 unit rise takes 2.9 units
            // across and not 8.9, a steeper slope.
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
            // K is not a corner itself: it lends its x to the left foot and its y to the peak,
            // which stands on the button's centre line.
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
            // Mirror image of codes 0 and 1, with the order reversed: here the higher code, 6, has
            // the steep slope.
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
    // Slide of the partner's letter: a width of 80 and a balance of 0.5 give 20. At 1 it is half
    // the width, which puts the letter exactly on the own one. A negative balance pushes it
    // outwards for gain shapes, while cuts stay put.
    const float o = balance < 0.0f && ! has_gain_shape (r.shape) ? 0.0f : b.getWidth() * balance / 2.0f;
    // Each letter's box is a quarter of the button, 4 units larger each way and started 2 units
    // earlier, so its centre doesn't move.
    const float bw = b.getWidth() / 2.0f + 4.0f * s;
    const float bh = b.getHeight() / 2.0f + 4.0f * s;
    // -1 matches no channel.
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
    // Only the partner's letter moves: letter 1 slides right when the mode is 2, letter 2 slides
    // left when it is 1. The lower row does the same for 3 and 4.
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
    // Reversed compared with auto gain: the caption is grey while the EQ runs and solid black once
    // it is off, and that black ignores f.alpha_byte.
    g.setColour (info.eq_enabled[f.module] ? grey : juce::Colour (0xff000000));
    tc.bypass.draw_centred (g, bypass_button.bounds);
    g.setColour (juce::Colour (0xff000000));
    draw_rect_in_clip (g, f.A, t);
}
