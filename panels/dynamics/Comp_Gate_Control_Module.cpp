/*
 * Lays out and paints the dynamics panel, one template serving as compressor or gate according to
 * U. update_panel_bounds sets the panel's rectangle, resized places the widgets with fixed
 * positions, and resized_by_parameter_change places what depends on parameter values and stores
 * the threshold line's y. Painting reads those stored rectangles, so both layout steps have to run
 * after a change of scale and before the next draw. The child components take the mouse, while
 * draw paints their looks in one pass, back to front. add_live_regions names the areas the meters
 * need repainted.
 */
#include "panels/dynamics/Comp_Gate_Control_Module.h"

#include <cmath>

#include "editor/Custom_Font.h"
#include "editor/Editor_Children.h"
#include "editor/PluginEditor.h"
#include "panels/eq/SC_EQ_Pad_Drawing.h"
#include "panels/Paint_Helpers.h"
#include "processor/Processor_Info.h"

namespace
{
// Design-unit sizes of the panel.
constexpr float PANEL_W = 1699.5f;
constexpr float PANEL_H = 1136.5f;
constexpr float KNEE_X = 237.1f;
constexpr float FINAL_OUTPUT_X = 1561.9f;
constexpr float FINAL_OUTPUT_Y = 992.2f;
constexpr float FINAL_OUTPUT_W = 98.5f;
constexpr float METER_CENTRE_X = FINAL_OUTPUT_X + FINAL_OUTPUT_W / 2.0f;
// Shared foot of the attack and release bars, level with the bottom of the side-chain pad (888.1 +
// 77.0).
constexpr float BAR_FOOT_Y = 965.1f;
constexpr float LABEL_HEIGHT = 30.6f * 1.3f;

// Filled by position in the two tables below, so a member added or moved here needs the same
// change in both.
struct Hints
{
    const char* threshold;
    const char* ratio;
    const char* attack;
    const char* release;
    const char* output;
    const char* mix;
    const char* ext_sc_mix;
    const char* bypass;
    const char* band_select;
};

constexpr Hints compressor_hints {
    "Set the threshold level where compression starts.",
    "Set compression ratio.",
    "Adjust how fast compression applies.",
    "Adjust how fast compression recovers.",
    "Adjust output gain before blending dry and compressed signals.",
    "Blend dry and compressed signals.",
    "Control how much the compressor reacts to plugin input vs. external sidechain. 100% = only external.",
    "Bypass compressor. Scroll to adjust output.",
    "Select compressor sidechain EQ band.",
};

constexpr Hints gate_hints {
    "Set the threshold level where the gate opens.",
    "Set expansion ratio.",
    "Adjust how fast gate opens.",
    "Adjust how fast gate closes.",
    "Adjust output gain before blending dry and gated signals.",
    "Blend dry and gated signals.",
    "Control how much the gate reacts to plugin input vs. external sidechain. 100% = only external.",
    "Bypass gate. Scroll to adjust output.",
    "Select gate sidechain EQ band.",
};

// Label texts, built once rather than on every repaint.
struct Labels
{
    const juce::String threshold { "Threshold" }, ratio { "Ratio" }, attack { "Attack" }, release { "Release" }, sc_eq { "SC EQ" },
        listen { "Listen" }, output { "Output" }, mix { "Mix" }, ext_sc_mix { "Ext SC Mix" }, l { "L" }, r { "R" }, lr { "LR" },
        link { "Link" }, bypass { "Bypass" }, comp { "Comp" }, gate { "Gate" };
};

// Built on the first call and kept until the program ends, so the references that Draw_Frame takes
// stay valid.
const Labels& labels()
{
    static const Labels l;
    return l;
}

// Values outside 0 to 1 are held at the ends before the cast to a byte, which would otherwise
// wrap. 0.2, the strength of a module that is off, gives 51.
juce::Colour black_with_alpha (float a)
{
    const int byte = a <= 0.0f ? 0 : a >= 1.0f ? 255 : juce::roundToInt (255.0f * a);
    return juce::Colours::black.withAlpha ((juce::uint8) byte);
}

// A white box with an ink outline, the outline only when the box has an area.
void white_box (juce::Graphics& g, const juce::Rectangle<float>& r, juce::Colour ink, float thickness)
{
    g.setColour (juce::Colours::white);
    g.fillRect (r);
    if (r.getWidth() > 0.0f && r.getHeight() > 0.0f)
    {
        g.setColour (ink);
        draw_rect_in_clip (g, r, thickness);
    }
}

// Five per cent of the ink's own alpha, so the shading fades with the rest when the module is off:
// ink 255 gives 13, ink 51 gives 3.
juce::Colour shading (juce::Colour ink)
{
    return juce::Colours::black.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (0.05f * (float) ink.getAlpha())));
}

// One translucent fill doing what `second` over `first` does.
juce::Colour composed (juce::Colour first, juce::Colour second)
{
    // Ordinary "over" blending, solved for one colour and alpha. Panel white (alpha 0.8) under
    // black at 13/255 gives alpha 1 - 0.2 * 0.949 = 0.810 and channels of 0.949 * 0.8 * 255 /
    // 0.810, about 239.
    const float a1 = first.getFloatAlpha(), a2 = second.getFloatAlpha();
    const float a = 1.0f - (1.0f - a1) * (1.0f - a2);
    // Two fully transparent colours would make the channels below divide by zero.
    if (a <= 0.0f)
        return juce::Colours::transparentBlack;
    auto channel = [&] (juce::uint8 c1, juce::uint8 c2) {
        return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((a2 * (float) c2 + (1.0f - a2) * a1 * (float) c1) / a));
    };
    return juce::Colour (channel (first.getRed(), second.getRed()), channel (first.getGreen(), second.getGreen()),
                         channel (first.getBlue(), second.getBlue()), a);
}

// The panel's translucent white and the shading of the ratio's side. Where
// nothing lies beneath, white on white stays white and the shading is filled
// opaque in its final colour; where something does, the shaded side takes
// one fill of both. A translucent fill costs the software renderer several
// times an opaque one, and these two cover most of the panel.
void fill_background (juce::Graphics& g, const juce::Rectangle<float>& panel, const juce::Rectangle<float>& ratio, juce::Colour shade,
                      const juce::RectangleList<int>& beneath)
{
    // Message thread only, like every draw.
    static const juce::Colour white_on_white = blended (juce::Colours::white, panel_white);
    // A one-entry cache shared by compressor and gate, since this function is no template. A blend
    // over white is opaque, so the transparency test below holds just until the first result is
    // stored; it also covers a first shade equal to the default colour.
    static juce::Colour last_shade, shaded_on_white, white_then_shade;
    if (shade != last_shade || shaded_on_white.isTransparent())
    {
        last_shade = shade;
        shaded_on_white = blended (white_on_white, shade);
        white_then_shade = composed (panel_white, shade);
    }

    const auto inside = whole_pixels_inside (panel);
    const auto ratio_inside = whole_pixels_inside (ratio);
    // The panel's whole pixels fall into two disjoint sets: plain, with white canvas under it, and
    // the rest, with something drawn beneath. Each is then cut to the ratio's side, so no pixel
    // gets the shading twice.
    juce::RectangleList<int> plain (inside);
    plain.subtract (beneath);
    juce::RectangleList<int> plain_shaded (plain);
    plain_shaded.clipTo (ratio_inside);
    juce::RectangleList<int> covered_shaded (inside);
    covered_shaded.subtract (plain);
    covered_shaded.clipTo (ratio_inside);

    // An opaque fill is right here because the canvas is known to be white. Plain pixels outside
    // the shading are not filled at all, as panel white over white leaves them unchanged.
    g.setColour (shaded_on_white);
    for (const auto& r : plain_shaded)
        g.fillRect (r);
    g.setColour (white_then_shade);
    for (const auto& r : covered_shaded)
        g.fillRect (r);
    // The rest: the panel's edges, what lies beneath outside the shading,
    // and the shading's fractional edge.
    {
        // Plain pixels need no panel white, and the covered shaded ones already hold it within
        // their combined fill; a second coat would hide more of what lies beneath.
        juce::Graphics::ScopedSaveState state (g);
        for (const auto& r : plain)
            g.excludeClipRegion (r);
        for (const auto& r : covered_shaded)
            g.excludeClipRegion (r);
        g.setColour (panel_white);
        g.fillRect (panel);
    }
    {
        // Both whole-pixel sets already carry the shading, so they are cut out and the translucent
        // fill reaches just the strip of partly covered pixels around them.
        juce::Graphics::ScopedSaveState state (g);
        for (const auto& r : plain_shaded)
            g.excludeClipRegion (r);
        for (const auto& r : covered_shaded)
            g.excludeClipRegion (r);
        g.setColour (shade);
        g.fillRect (ratio);
    }
}

// A text box of the text's width and the font's height, centred under a box.
juce::Rectangle<float> under (const juce::Rectangle<float>& box, float text_width, float font_height)
{
    // Text wider than the box sticks out equally on both sides.
    return { box.getCentreX() - text_width / 2.0f, box.getBottom(), text_width, font_height };
}
} // namespace

//==============================================================================
template <typename U>
Comp_Gate_Control_Module<U>::Comp_Gate_Control_Module (Editor_Children& hub, Index::Modules module)
    : Control_Module_Base (hub, SHRINK_SCALE_COMP_GATE_MIN, module),
      utility (hub),
      ratio_area (hub, {}, utility.ratio_id, {}, utility.ratio_id),
      threshold_area (hub, {}, utility.threshold_id, utility.output_id, utility.threshold_id),
      attack_slider (hub, {}, utility.attack_id, {}, utility.attack_id),
      release_slider (hub, {}, utility.release_id, {}, utility.release_id),
      output_slider (hub, {}, utility.output_id, {}, utility.output_id),
      mix_slider (hub, {}, utility.mix_id, {}, utility.mix_id),
      ext_sc_mix_slider (hub, utility.ext_sc_mix_id, {}, {}, utility.ext_sc_mix_id),
      lr_link_slider (hub, {}, utility.lr_link_id, {}, utility.lr_link_id),
      final_output_slider (hub, {}, utility.final_output_id, {}, utility.final_output_id),
      sc_eq_xy_pad (hub, EQ_Slider_Type::two_d, 0, &U::sc_eq_panel_infos (hub)[0], &U::sc_eq_panel_infos (hub)[1], &U::sc_eq_panel_infos (hub)[2]),
      sc_eq_gain_pad (hub, EQ_Slider_Type::gain, 0, &U::sc_eq_panel_infos (hub)[0], &U::sc_eq_panel_infos (hub)[1], &U::sc_eq_panel_infos (hub)[2]),
      sc_eq_freq_pad (hub, EQ_Slider_Type::freq, 0, &U::sc_eq_panel_infos (hub)[0], &U::sc_eq_panel_infos (hub)[1], &U::sc_eq_panel_infos (hub)[2]),
      sc_eq_q_pad (hub, EQ_Slider_Type::q, 0, &U::sc_eq_panel_infos (hub)[0], &U::sc_eq_panel_infos (hub)[1], &U::sc_eq_panel_infos (hub)[2]),
      listen_button (hub),
      bypass_button (hub),
      in_out_meter (hub),
      gain_reduction_meter (hub)
{
    band_select_area.setPaintingIsUnclipped (true);

    // Back to front.
    addAndMakeVisible (in_out_meter);
    addAndMakeVisible (gain_reduction_meter);
    // Set from the utility because the ratio's side lies above the threshold line in the
    // compressor and below it in the gate.
    ratio_area.invert_y = utility.invert_ratio_drag;
    // A child added later lies in front and gets the mouse first. The ratio and threshold areas
    // together span the whole panel, so they come before the widgets standing on them. The Q pad
    // comes after the listen button and wins the 14 units where the two overlap.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &ratio_area, &threshold_area, &attack_slider, &release_slider, &output_slider, &mix_slider, &ext_sc_mix_slider,
             &lr_link_slider, &final_output_slider, &band_select_area, &listen_button, &sc_eq_gain_pad, &sc_eq_freq_pad, &sc_eq_q_pad,
             &sc_eq_xy_pad })
        addAndMakeVisible (c);
    // Added after the pads on purpose: the second and third buttons (left edges at 688.8 and
    // 727.0) stand on the frequency pad, which spans 678.9 to 820.2, and would be hidden from the
    // mouse behind it.
    for (int band = 0; band < 3; ++band)
    {
        auto& b = sc_band_select_buttons[(size_t) band];
        b = std::make_unique<EQ_Band_Select_Button<typename U::SC_Handler>> (hub, band);
        addAndMakeVisible (*b);
    }
    // Added after the final output slider, whose lowest 19.1 units it overlaps, so the overlap
    // belongs to the bypass button.
    addAndMakeVisible (bypass_button);

    // Like every other drag of the panel, the side-chain mix reaches every
    // linked instance.
    ext_sc_mix_slider.link_x = true;
    ext_sc_mix_slider.allow_invert_x = true;

    // Balloons.
    ext_sc_mix_slider.typing_panel_info = &ext_sc_mix_slider.x_panel_info;
    {
        // The two places swap between the modules because their areas do: the compressor has its
        // ratio above the line and its threshold area below, the gate the reverse.
        // resized_by_parameter_change moves the tips later.
        const auto below = Parameter_Panel_Info::make ({ 1708.6f, 712.1f }, 31.6f, { 1643.7f, 742.8f, 369.9f, 118.4f });
        const auto above = Parameter_Panel_Info::make ({ 1852.0f, 293.9f }, 152.6f, { 1811.0f, 248.6f, 369.9f, 118.4f });
        threshold_area.y_panel_info.copy_geometry_from (U::is_compressor ? below : above);
        ratio_area.y_panel_info.copy_geometry_from (U::is_compressor ? above : below);
    }
    attack_slider.y_panel_info.copy_geometry_from (comp_gate_attack_fukidashi);
    release_slider.y_panel_info.copy_geometry_from (comp_gate_release_fukidashi);
    output_slider.y_panel_info.copy_geometry_from (comp_gate_output_fukidashi);
    mix_slider.y_panel_info.copy_geometry_from (comp_gate_mix_fukidashi);
    ext_sc_mix_slider.x_panel_info.copy_geometry_from (comp_gate_ext_sc_mix_fukidashi);
    lr_link_slider.y_panel_info.copy_geometry_from (comp_gate_lr_link_fukidashi);
    final_output_slider.y_panel_info.copy_geometry_from (comp_gate_final_output_fukidashi);
    {
        // The four pads were constructed with the addresses of these three entries, in the order
        // frequency, gain, Q, so the geometry is set here once rather than per pad.
        auto* sc = U::sc_eq_panel_infos (hub);
        sc[0].copy_geometry_from (comp_gate_sc_eq_pad_freq_fukidashi);
        sc[1].copy_geometry_from (comp_gate_sc_eq_pad_gain_fukidashi);
        sc[2].copy_geometry_from (comp_gate_sc_eq_pad_q_fukidashi);
    }
    // The threshold area and the bypass button also adjust the output, so each has a balloon for
    // that parameter at the place the output slider uses.
    threshold_area.w_panel_info.parameter_id = utility.output_id;
    threshold_area.w_panel_info.copy_geometry_from (comp_gate_output_fukidashi);
    bypass_button.panel_info.parameter_id = utility.output_id;
    bypass_button.panel_info.copy_geometry_from (comp_gate_output_fukidashi);

    // Has to follow the last addAndMakeVisible above: it walks the present children, and one added
    // afterwards would not switch modules on the wheel.
    init_mouse_listeners();

    // Chosen by the module index at run time, whereas the layout asks U::is_compressor; the index
    // passed to the constructor has to agree with U.
    const auto& h = module_index == Index::Comp ? compressor_hints : gate_hints;
    threshold_area.hint = h.threshold;
    ratio_area.hint = h.ratio;
    attack_slider.hint = h.attack;
    release_slider.hint = h.release;
    output_slider.hint = h.output;
    mix_slider.hint = h.mix;
    ext_sc_mix_slider.hint = h.ext_sc_mix;
    bypass_button.hint = h.bypass;
    lr_link_slider.hint = "Control stereo linking. 100% = fully linked. 0% = independent. 200% = cross-react (L responds to R, R to L).";
    final_output_slider.hint = "Adjust final output gain after blending.";
    listen_button.hint = "Listen to the side-chain signal.";
    for (auto& b : sc_band_select_buttons)
        b->hint = h.band_select;
    sc_eq_xy_pad.hint = "Drag: Adjust gain and frequency. Mouse Wheel: Adjust Q. Scroll: Change band.";
    sc_eq_gain_pad.hint = "Adjust sidechain EQ gain.";
    sc_eq_freq_pad.hint = "Adjust sidechain EQ frequency.";
    sc_eq_q_pad.hint = "Adjust sidechain EQ Q.";
}

template <typename U>
Comp_Gate_Control_Module<U>::~Comp_Gate_Control_Module() = default;

// Pixels per design unit of this panel: the editor's scale times the panel's own shrink scale.
template <typename U>
float Comp_Gate_Control_Module<U>::full_scale() const
{
    return children.communication_module->resize_scale * scale;
}

template <typename U>
void Comp_Gate_Control_Module<U>::init_mouse_listeners()
{
    // The wheel over the panel switches between compressor and gate, except
    // over the side-chain pads (Q and band) and the module switch (output).
    auto* listener = &children.comp_gate_switch_listener;
    // Each child gets the listener first and the exceptions lose it below, so a new child switches
    // modules by default. The false leaves out events from components nested inside a child.
    for (auto* child : getChildren())
        child->addMouseListener (listener, false);
    for (juce::Component* pad : { &sc_eq_xy_pad, &sc_eq_gain_pad, &sc_eq_freq_pad, &sc_eq_q_pad })
        pad->removeMouseListener (listener);
    bypass_button.removeMouseListener (listener);
}

// The pads are constructed on band 0. All four edit the same band, so their indices change
// together here.
template <typename U>
void Comp_Gate_Control_Module<U>::init_selected_band_index()
{
    const int band = U::selected_sc_band (children.shown_info());
    for (auto* pad : { &sc_eq_xy_pad, &sc_eq_gain_pad, &sc_eq_freq_pad, &sc_eq_q_pad })
        pad->band_index = band;
}

//==============================================================================
template <typename U>
void Comp_Gate_Control_Module<U>::update_panel_bounds()
{
    // With an editor scale of 1 and a panel scale of 0.5, the compressor starts at 849.75 and is
    // 849.75 wide, which keeps its right edge at 1699.5.
    const float rs = children.communication_module->resize_scale;
    const float s = rs * scale;
    // The compressor keeps its right edge while it shrinks, the gate its left.
    const float x0 = U::is_compressor ? PANEL_W * rs * (1.0f - scale) : 0.0f;
    const auto before = getBounds();
    set_panel_bounds ({ x0, 0.0f, PANEL_W * s, PANEL_H * s });
    // The drawn rectangles follow the float bounds even when the rounded
    // component bounds stay put and JUCE calls no resized.
    if (getBounds() == before)
        resized();
}

template <typename U>
void Comp_Gate_Control_Module<U>::resized()
{
    // du turns design units into editor pixels. It adds the panel's left edge but no top, because
    // the panel starts at y = 0. At s = 0.5 and x0 = 849.75 the output slider's left edge lands on
    // 849.75 + 459.45 = 1309.2.
    const float rs = children.communication_module->resize_scale;
    const float s = rs * scale;
    const float x0 = panel_bounds.getX();
    auto du = [x0, s] (float x, float y, float w, float h) { return juce::Rectangle<float> (x0 + x * s, y * s, w * s, h * s); };
    auto place = [this] (juce::Component& c, juce::Rectangle<float> r) { place_child (c, r); };
    // Widgets that the drawing reads keep their rectangle too.
    auto place_with_bounds = [this] (auto& c, juce::Rectangle<float> r) {
        c.bounds = r;
        place_child (c, r);
    };

    place_with_bounds (output_slider, du (918.9f, 863.7f, 101.5f, 101.5f));
    place_with_bounds (mix_slider, du (1114.6f, 906.6f, 58.6f, 58.6f));
    place_with_bounds (sc_eq_xy_pad, du (678.9f, 888.1f, 141.3f, 77.0f));
    place_with_bounds (sc_eq_gain_pad, du (820.2f, 888.1f, 64.0f, 77.0f));
    place_with_bounds (sc_eq_freq_pad, du (678.9f, 824.1f, 141.3f, 64.0f));
    place_with_bounds (sc_eq_q_pad, du (678.9f, 965.1f, 141.3f, 64.0f));
    place_with_bounds (listen_button, du (806.2f, 965.1f, 90.0f, 74.0f));
    for (int i = 0; i < 3; ++i)
        place_with_bounds (*sc_band_select_buttons[(size_t) i], du (650.6f + 38.2f * (float) i, 840.8f, 26.1f, 26.1f));
    // The caption's box grown by 14 units on each side to give the mouse a larger target. "Bypass"
    // is centred in these bounds, so the growth has to stay even or the text would shift.
    place_with_bounds (bypass_button, du (FINAL_OUTPUT_X - 14.0f, 1074.1f - 14.0f, 98.5f + 2.0f * 14.0f, 23.0f + 2.0f * 14.0f));
    place (band_select_area, du (631.7f, 821.3f, 140.5f, 65.0f));
    // Wider than the drawn box by 40 units on each side and taller by a label's height, so that
    // the caption under the box can be dragged too. The drawing uses ext_sc_mix_box instead, which
    // keeps the bare box.
    place_with_bounds (ext_sc_mix_slider, du (1297.2f - 40.0f, 947.3f, 50.2f + 2.0f * 40.0f, 24.3f + LABEL_HEIGHT));
    place_with_bounds (lr_link_slider, du (1294.4f, 800.1f, 55.8f, 61.3f));
    place_with_bounds (final_output_slider, du (FINAL_OUTPUT_X, FINAL_OUTPUT_Y, FINAL_OUTPUT_W, 87.0f));

    ext_sc_mix_box = du (1297.2f, 947.3f, 50.2f, 24.3f);
    final_output_label_box = du (FINAL_OUTPUT_X, 996.2f, FINAL_OUTPUT_W, 83.0f);
    title_box = du (56.9f, 49.1f, 109.3f, 30.3f);

    // Over the place the panel takes when shrunk.
    {
        // Uses the smallest scale rather than the current one, so the selector keeps its place
        // while the panel's scale changes.
        const float m = SHRINK_SCALE_COMP_GATE_MIN;
        const float x = U::is_compressor ? PANEL_W * rs * (1.0f - m) : 0.0f;
        module_selector.float_bounds = { x, 0.0f, PANEL_W * m * rs, PANEL_H * m * rs };
        place_child (module_selector, module_selector.float_bounds);
    }

    // Meters below the final output's centre, on the editor's meter scale.
    {
        const auto [y0, y60] = get_meter_bounds_y (rs);
        const float cx = x0 + METER_CENTRE_X * s;
        const float bottom = FINAL_OUTPUT_Y * s + 6.0f * s;
        in_out_meter.bounds = { cx - 20.0f * s, y0, 40.0f * s, bottom - y0 };
        // Extends the line through 0 dB at y0 and -60 dB at y60 down to the meter's foot, giving
        // the level there. With y0 = 100, y60 = 700 and a foot at 850 this is 150 * 60 / -600 - 60
        // = -75 dB. in_out_meter takes min_db as the bottom of its bounds, so the two have to be
        // set together.
        in_out_meter.min_db = (bottom - y60) * 60.0f / (y0 - y60) - 60.0f;
        in_out_meter.bar_width = 2.0f * s;
        in_out_meter.scale = s;

        // The reduction bars may reach 10 units below the level meter's foot and no further. setY
        // moves the rectangle without changing its height, hence the separate setHeight, which is
        // held at 0 or more.
        auto clip = getBounds();
        const int clip_bottom = (int) std::floor (FINAL_OUTPUT_Y * s + 16.0f * s);
        clip.setY (juce::jmin (clip.getY(), clip_bottom));
        clip.setHeight (juce::jmax (0, clip_bottom - clip.getY()));
        gain_reduction_clip = clip;
        gain_reduction_readout_box = { cx - 60.0f * s, 300.0f * s, 120.0f * s, 20.0f * s };
    }
}

// Places whatever moves with a parameter: the two areas meeting at the threshold line, the time
// bars, the balloon tips and the reduction meter. It reads panel_bounds, so it has to run after
// update_panel_bounds whenever the scale changes.
template <typename U>
void Comp_Gate_Control_Module<U>::resized_by_parameter_change()
{
    const float rs = children.communication_module->resize_scale;
    const float s = rs * scale;
    const float x0 = panel_bounds.getX();
    auto& record = U::record (children.shown_info());
    const auto [y0, y60] = get_meter_bounds_y (s);

    // The threshold's place on the meter scale.
    const float ty = y60 + (record.threshold_db.load() + 60.0f) * (y0 - y60) / 60.0f;
    // Kept for draw, which takes the line from here and not from the parameter, so the line and
    // the areas around it agree. With y0 = 100 and y60 = 700, a threshold of -20 dB gives 700 + 40
    // * -600 / 60 = 300.
    threshold_y = ty;
    const juce::Rectangle<float> above (x0, 0.0f, PANEL_W * s, ty);
    const juce::Rectangle<float> below (x0, ty, PANEL_W * s, PANEL_H * s - ty);
    // The compressor bends above the line, the gate below it.
    ratio_area.bounds = U::is_compressor ? above : below;
    // Takes the half the ratio area left over, so the two areas share the line as an edge and
    // leave no gap.
    threshold_area.bounds = U::is_compressor ? below : above;
    place_child (ratio_area, ratio_area.bounds);
    place_child (threshold_area, threshold_area.bounds);

    // Attack and release bars stand on one line and grow with their time.
    auto bar = [x0, s] (float x, float nom) {
        // The top rises while the foot stays put: nom 0 gives 33.5 units, 0.5 gives 99.6 and 1
        // gives 165.7. The fixed 33.5 leaves something to grab at the shortest time.
        const float h = 33.5f + 132.2f * nom;
        return juce::Rectangle<float> (x0 + x * s, (BAR_FOOT_Y - h) * s, 53.5f * s, h * s);
    };
    attack_slider.bounds = bar (379.3f, record.attack_nom);
    release_slider.bounds = bar (477.6f, record.release_nom);
    place_child (attack_slider, attack_slider.bounds);
    place_child (release_slider, release_slider.bounds);

    // Balloons follow the threshold line and the ratio line's end.
    const float ratio = record.ratio;
    if constexpr (U::is_compressor)
    {
        // The angle of a line rising 1 for every `ratio` across: 45 degrees at ratio 1, about 14
        // at ratio 4. The tip sits 360 units along it, as the "Ratio" label does in
        // draw_static_curve. Dividing ty by rs takes the line from pixels back to the editor's
        // design units.
        const float theta = std::atan (1.0f / ratio);
        threshold_area.y_panel_info.move_tip_to ({ 1708.6f, 256.9f + ty / rs });
        ratio_area.y_panel_info.move_tip_to ({ 1545.2f + 360.0f * std::cos (theta), 31.9f + ty / rs - 360.0f * std::sin (theta) });
    }
    else
    {
        // Below the threshold the gate's line falls `ratio` for each 1 it goes left, so the angle
        // steepens from 45 degrees at ratio 1 to about 76 at ratio 4. The tip moves left and down
        // by 100 units along it.
        const float phi = std::atan (ratio);
        threshold_area.y_panel_info.move_tip_to ({ 1708.6f, ty / rs - 58.1f });
        ratio_area.y_panel_info.move_tip_to ({ 1565.2f - 100.0f * std::cos (phi), 196.9f + ty / rs + 100.0f * std::sin (phi) });
    }

    // The reduction bars hang from the threshold line.
    gain_reduction_meter.bounds = { x0 + METER_CENTRE_X * s - 30.0f * s, ty, 60.0f * s, 1.0f };
    gain_reduction_meter.min_db = 0.0f;
    gain_reduction_meter.bar_width = 2.0f * s;
    gain_reduction_meter.scale = s;
}

//==============================================================================
template <typename U>
void Comp_Gate_Control_Module<U>::Laid_Out_Text::draw (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                                                        juce::Rectangle<float> box, juce::Justification justification)
{
    // What Graphics::drawText does, with the layout kept.
    if (text.isEmpty() || ! g.clipRegionIntersects (box.getSmallestIntegerContainer()))
        return;
    // The position is left out of this test because the glyphs are laid out at the origin and
    // shifted when drawn. A label that merely moves, as with the threshold line, therefore keeps
    // its layout; a new size, text, font or justification rebuilds it.
    if (box.getWidth() != width || box.getHeight() != height || justification.getFlags() != flags || ! (font == laid_out_font)
        || text != laid_out_text)
    {
        glyphs.clear();
        // The final true ends a line too long for the box with an ellipsis.
        glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, box.getWidth(), true);
        glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), 0.0f, 0.0f, box.getWidth(), box.getHeight(), justification);
        laid_out_text = text;
        laid_out_font = font;
        width = box.getWidth();
        height = box.getHeight();
        flags = justification.getFlags();
    }
    // Uses the box's present corner, so this has to run on a cache hit as well.
    glyphs.draw (g, juce::AffineTransform::translation (box.getX(), box.getY()));
}

//==============================================================================
template <typename U>
const typename Comp_Gate_Control_Module<U>::Text_Cache& Comp_Gate_Control_Module<U>::text_cache (float s)
{
    // The label texts are fixed, so the scale alone decides whether fonts and widths still hold.
    // Widths are measured just for captions whose box is made from their own width; "Listen", the
    // title and others are centred in boxes of set size.
    if (cache.scale != s)
    {
        const auto& t = labels();
        cache.scale = s;
        cache.label = custom_font (LABEL_HEIGHT * s);
        cache.listen = custom_font (LABEL_HEIGHT * 0.88f * s);
        cache.title = custom_font (38.7f * 1.3f * s);
        const auto& f = cache.label;
        cache.threshold_w = f.getStringWidthFloat (t.threshold);
        cache.attack_w = f.getStringWidthFloat (t.attack);
        cache.release_w = f.getStringWidthFloat (t.release);
        cache.sc_eq_w = f.getStringWidthFloat (t.sc_eq);
        cache.output_w = f.getStringWidthFloat (t.output);
        cache.mix_w = f.getStringWidthFloat (t.mix);
        cache.ext_sc_mix_w = f.getStringWidthFloat (t.ext_sc_mix);
        cache.lr_w = f.getStringWidthFloat (t.lr);
    }
    return cache;
}

// What every drawing step reads, taken once per draw.
template <typename U>
struct Comp_Gate_Control_Module<U>::Draw_Frame
{
    // Filled by position in draw, so the order of these members matters. It holds references to
    // the cache, the record and the labels, and must not be kept beyond the draw that made it.
    float rs, s, x0;
    Processor_Info& info;
    Comp_Gate_Parameters& record;
    bool enabled;
    float a;
    // Black at full strength, or at alpha 51 while the module is off. Most parts take their fading
    // from this one colour.
    juce::Colour ink;
    float outline;
    const Labels& t;
    const Text_Cache& tc;
    float fh, ty;
};

template <typename U>
void Comp_Gate_Control_Module<U>::draw (juce::Graphics& g)
{
    const float rs = children.communication_module->resize_scale;
    const float s = rs * scale;
    auto& info = children.shown_info();
    auto& record = U::record (info);
    const bool enabled = record.enabled;
    const float a = enabled ? 1.0f : 0.2f;
    const auto& tc = text_cache (s);
    // The line's y is the one stored at the last resized_by_parameter_change, which also placed
    // the areas that the steps below read.
    const Draw_Frame f { rs, s, panel_bounds.getX(), info, record, enabled, a, black_with_alpha (a), 4.0f * s, labels(), tc,
                         tc.label.getHeight(), threshold_y };

    // The order is back to front. The curve comes before the widgets so that their white boxes
    // cover its lines, and the meters come last so that they stay visible over everything else.
    draw_ground_and_threshold (g, f);
    draw_static_curve (g, f);
    draw_time_bars (g, f);
    draw_side_chain_pad (g, f);
    draw_level_controls (g, f);
    draw_link (g, f);
    draw_band_selectors (g, f);
    draw_captions_and_outline (g, f);
    draw_meters (g, f);
}

// 1-4. Background, the shading of the ratio's side of the line, the
// threshold line across to the canvas's right edge and "Threshold" beside it
// on the threshold area's side.
template <typename U>
void Comp_Gate_Control_Module<U>::draw_ground_and_threshold (juce::Graphics& g, const Draw_Frame& f)
{
    // The list of what is drawn beneath has to be complete: on the shaded side, pixels missing
    // from it are taken for white canvas and overwritten with an opaque colour.
    fill_background (g, panel_bounds, ratio_area.bounds, shading (f.ink), children.editor.drawn_beneath (*this));
    g.setColour (f.ink);
    // The width is measured from the panel's left edge to 2199 units of the editor's scale, so the
    // line runs on past the panel. Its 2 units of thickness lie below ty.
    g.fillRect (juce::Rectangle<float> (f.x0, f.ty, 2199.0f * f.rs - f.x0, 2.0f * f.s));
    const float s = f.s;
    const juce::Point<float> corner = U::is_compressor ? juce::Point<float> (f.x0 + 334.7f * s, f.ty + 49.8f * s)
                                                        : juce::Point<float> (f.x0 + 394.7f * s, f.ty - 60.0f * s);
    laid_out[threshold_label].draw (g, f.t.threshold, f.tc.label, { corner.x, corner.y, f.tc.threshold_w, f.fh }, juce::Justification::centred);
}

// 5-6. The static curve: the 45-degree line through the knee K and the
// ratio's line from K, with "Ratio" beside its end.
template <typename U>
void Comp_Gate_Control_Module<U>::draw_static_curve (juce::Graphics& g, const Draw_Frame& f)
{
    const float s = f.s, x0 = f.x0, ty = f.ty;
    const float ratio = f.record.ratio;
    const juce::Point<float> knee (x0 + KNEE_X * s, ty);
    // Starts KNEE_X below the line at the left edge and climbs as far as it goes right, so it
    // crosses the threshold exactly at the knee and meets the panel's top ty further on.
    draw_line_in_bounds (g, x0, ty + KNEE_X * s, x0 + KNEE_X * s + ty, 0.0f, 2.0f * s);
    juce::Point<float> ratio_corner;
    if constexpr (U::is_compressor)
    {
        // Climbs ty while going ty * ratio to the right: with ty = 200 and ratio 4 it runs 800
        // across. At ratio 1 it lies on the 45-degree line.
        draw_line_in_bounds (g, knee.x, knee.y, x0 + KNEE_X * s + ty * ratio, 0.0f, 2.0f * s);
        const float theta = std::atan (1.0f / ratio);
        ratio_corner = knee + juce::Point<float> (360.0f * s * std::cos (theta) + 30.0f * s, -360.0f * s * std::sin (theta) + 25.0f * s);
    }
    else
    {
        // The expansion line drops ratio times as far as it goes left; it
        // never shows above the threshold.
        juce::Graphics::ScopedSaveState state (g);
        // The clip also cuts the line at the panel's foot. At ratio 4 its far end lies 4 * 237.1 =
        // 948.4 units below the threshold, which is beyond the panel for all but high lines.
        g.reduceClipRegion (ratio_area.bounds.reduced (0.5f).toNearestInt());
        draw_line_in_bounds (g, knee.x, knee.y, x0, ty + KNEE_X * s * ratio, 2.0f * s);
        const float phi = std::atan (ratio);
        ratio_corner = knee + juce::Point<float> (-100.0f * s * std::cos (phi) + 30.0f * s, 100.0f * s * std::sin (phi) + 25.0f * s);
    }
    laid_out[ratio_label].draw (g, f.t.ratio, f.tc.label, { ratio_corner.x, ratio_corner.y, 78.8f * s, 23.0f * s }, juce::Justification::centred);
}

// 7-8. Attack and release bars.
template <typename U>
void Comp_Gate_Control_Module<U>::draw_time_bars (juce::Graphics& g, const Draw_Frame& f)
{
    {
        const auto& r = attack_slider.bounds;
        white_box (g, r, f.ink, f.outline);
        g.setColour (f.ink);
        // Ends at the bar's right edge, while "Release" starts at its own bar's left edge. Both
        // captions are free to be wider than their bars, and this choice fixes which edge they
        // share.
        laid_out[attack_label].draw (g, f.t.attack, f.tc.label, { r.getRight() - f.tc.attack_w, r.getBottom(), f.tc.attack_w, f.fh },
                                     juce::Justification::centred);
    }
    const auto& r = release_slider.bounds;
    white_box (g, r, f.ink, f.outline);
    g.setColour (f.ink);
    laid_out[release_label].draw (g, f.t.release, f.tc.label, { r.getX(), r.getBottom(), f.tc.release_w, f.fh }, juce::Justification::centred);
}

// 9-10. The side-chain pad with the selected band's glyph, and "Listen":
// black while the side chain is heard, else grey.
template <typename U>
void Comp_Gate_Control_Module<U>::draw_side_chain_pad (juce::Graphics& g, const Draw_Frame& f)
{
    {
        // Limited to 0 to 2 because it indexes the three band records below.
        const int band = juce::jlimit (0, 2, U::selected_sc_band (f.info));
        // draw_eq_pad whitens just the inside of its outline. Without this fill the ground would
        // show through the outline's strip when the ink is translucent.
        g.setColour (juce::Colours::white);
        const auto& pad = sc_eq_xy_pad.bounds;
        g.fillRect (pad);
        draw_eq_pad (children, g, f.record.sc_eq_parameters[band], pad, f.outline, f.a, f.s);
        g.setColour (f.ink);
        laid_out[sc_eq_label].draw (g, f.t.sc_eq, f.tc.label, under (pad, f.tc.sc_eq_w, f.fh), juce::Justification::centred);
    }
    const auto base = f.record.sc_eq_listen_enabled ? juce::Colours::black : juce::Colours::grey;
    // Takes over the ink's alpha, so both the black and the grey fade while the module is off.
    g.setColour (base.withAlpha (f.ink.getAlpha()));
    laid_out[listen_label].draw (g, f.t.listen, f.tc.listen, listen_button.bounds, juce::Justification::centred);
}

// 11-13. The output knob, the mix filled from the bottom and the external
// side-chain mix filled from the left.
template <typename U>
void Comp_Gate_Control_Module<U>::draw_level_controls (juce::Graphics& g, const Draw_Frame& f)
{
    const float outline = f.outline;
    white_box (g, output_slider.bounds, f.ink, outline);
    g.setColour (f.ink);
    laid_out[output_label].draw (g, f.t.output, f.tc.label, under (output_slider.bounds, f.tc.output_w, f.fh), juce::Justification::centred);

    // The fills start inside the outline. Drawn under it, they would show through as a darker
    // strip wherever the ink is translucent.
    auto inside = [outline] (const juce::Rectangle<float>& r) {
        return juce::Rectangle<float> (r.getX() + outline, r.getY() + outline, juce::jmax (0.0f, r.getWidth() - 2.0f * outline),
                                       juce::jmax (0.0f, r.getHeight() - 2.0f * outline));
    };
    {
        const auto& r = mix_slider.bounds;
        white_box (g, r, f.ink, outline);
        const auto inner = inside (r);
        // The top moves and the bottom stays: the inside is 50.6 units high, so a mix of 0.25
        // fills the lowest 12.65.
        const float h = f.record.mix * inner.getHeight();
        g.setColour (f.ink);
        g.fillRect (inner.withTop (inner.getBottom() - h));
        laid_out[mix_label].draw (g, f.t.mix, f.tc.label, under (r, f.tc.mix_w, f.fh), juce::Justification::centred);
    }
    // The bare box, not the slider's bounds, which are widened for the mouse.
    const auto& r = ext_sc_mix_box;
    white_box (g, r, f.ink, outline);
    const auto inner = inside (r);
    g.setColour (f.ink);
    g.fillRect (inner.withWidth (f.record.ext_sc_mix * inner.getWidth()));
    laid_out[ext_sc_mix_label].draw (g, f.t.ext_sc_mix, f.tc.label, under (r, f.tc.ext_sc_mix_w, f.fh), juce::Justification::centred);
}

// 14. Link: "L" and "R" side by side at 100 %, parting towards 0 % and
// swapping sides above 100 %.
template <typename U>
void Comp_Gate_Control_Module<U>::draw_link (juce::Graphics& g, const Draw_Frame& f)
{
    const float s = f.s;
    const auto& r = lr_link_slider.bounds;
    // bw is one letter's share of the pair's width plus 4 units of slack, and s0 centres the pair
    // in the slider.
    const float bw = 0.55f * f.tc.lr_w + 4.0f * s;
    const float s0 = r.getX() + (r.getWidth() - 1.1f * f.tc.lr_w) / 2.0f;
    const float s1 = s0 + bw;
    const float top = r.getY() - 4.0f * s;
    const float k = f.record.lr_link;
    // At k = 1 the letters stand at s0 and s1. At k = 0 each has moved 30 units outwards; at k = 2
    // they are as far apart with the sides exchanged. The exchange happens at once just above 1,
    // and the distance then grows from nothing again.
    const float l_x = k <= 1.0f ? s0 - 30.0f * s * (1.0f - k) : s1 + 30.0f * s * (k - 1.0f);
    const float r_x = k <= 1.0f ? s1 + 30.0f * s * (1.0f - k) : s0 - 30.0f * s * (k - 1.0f);
    const float fh = f.fh;
    // Cut to whole pixels. The size does not depend on the link value, so moving the letters
    // reuses their layouts.
    auto letter_box = [&] (float x) { return juce::Rectangle<int> ((int) (x - 2.0f * s), (int) top, (int) bw, (int) fh); };
    g.setColour (f.ink);
    laid_out[l_label].draw (g, f.t.l, f.tc.label, letter_box (l_x).toFloat(), juce::Justification::centredTop);
    laid_out[r_label].draw (g, f.t.r, f.tc.label, letter_box (r_x).toFloat(), juce::Justification::centredTop);
    laid_out[link_label].draw (g, f.t.link, f.tc.label, r, juce::Justification::centredBottom);
}

// 15. Band selectors: the selected one outlined black, a disabled band
// struck through.
template <typename U>
void Comp_Gate_Control_Module<U>::draw_band_selectors (juce::Graphics& g, const Draw_Frame& f)
{
    // Compared but not used as an index here, so a value outside 0 to 2 would simply leave all
    // three boxes grey.
    const int selected = U::selected_sc_band (f.info);
    const auto grey = juce::Colour ((juce::uint8) 127, (juce::uint8) 127, (juce::uint8) 127, f.ink.getAlpha());
    for (int i = 0; i < 3; ++i)
    {
        const auto& r = sc_band_select_buttons[(size_t) i]->bounds;
        g.setColour (juce::Colours::white);
        g.fillRect (r);
        g.setColour (i == selected ? f.ink : grey);
        draw_rect_in_clip (g, r, f.outline);
        if (! f.record.sc_eq_parameters[i].enabled)
        {
            // The stroke has thickness at its ends, and without the clip it would stick out past
            // the box's corners.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (r.reduced (0.5f).toNearestInt());
            draw_line_in_bounds (g, r.getX(), r.getY(), r.getRight(), r.getBottom(), f.outline);
        }
    }
}

// 16-19. The final output's caption, the title (always opaque), "Bypass"
// and the outline: grey while on, black while off.
template <typename U>
void Comp_Gate_Control_Module<U>::draw_captions_and_outline (juce::Graphics& g, const Draw_Frame& f)
{
    g.setColour (f.ink);
    laid_out[final_output_label].draw (g, f.t.output, f.tc.label, final_output_label_box, juce::Justification::centred);
    g.setColour (juce::Colours::black);
    laid_out[title_label].draw (g, U::is_compressor ? f.t.comp : f.t.gate, f.tc.title, title_box, juce::Justification::centred);
    // Stays fully opaque in both states, unlike the ink. The outline at the end of this method
    // uses this colour too, so a setColour added in between would change it.
    g.setColour (f.enabled ? juce::Colours::grey : juce::Colours::black);
    laid_out[bypass_label].draw (g, f.t.bypass, f.tc.label, bypass_button.bounds, juce::Justification::centred);
    const auto& panel = panel_bounds;
    if (panel.getWidth() > 0.0f && panel.getHeight() > 0.0f)
        draw_rect_in_clip (g, panel, f.outline);
}

// 20. Meters, while the chain runs and this module is on and shown.
template <typename U>
void Comp_Gate_Control_Module<U>::draw_meters (juce::Graphics& g, const Draw_Frame& f)
{
    if (! in_out_meter.module_shown_and_running())
        return;
    // The levels taken at the last clock tick, the same ones add_changed_rows compares, so the
    // painted bars match the rows reported for repainting.
    in_out_meter.draw_bars (g, in_out_meter.frame_levels);
    const auto& gr = U::is_compressor ? f.info.comp_gain_reduction_db : f.info.gate_gain_reduction_db;
    // Each side is read once and passed on, so the bars and the readout of one draw show the same
    // reduction.
    const float left = gr.get (0);
    const float right = gr.get (1);
    gain_reduction_meter.draw_bars (g, left, right, gain_reduction_clip);
    if constexpr (U::is_compressor)
        gain_reduction_meter.draw_readout (g, left, right, gain_reduction_readout_box, f.tc.label);
}

template <typename U>
void Comp_Gate_Control_Module<U>::add_live_regions (Live_Regions& regions) const
{
    // The same test as in draw_meters: while it fails, no meter is painted.
    if (! in_out_meter.module_shown_and_running())
        return;
    // Only the rows each bar's ends moved through.
    in_out_meter.add_changed_rows (regions);
    // The reduction bars hang from the threshold line, inside their clip.
    const auto& gr = gain_reduction_meter.bounds;
    // Covers the full reach from the threshold line to the clip's foot rather than the current bar
    // length. A line below the clip's foot gives a height of 0.
    const auto bars = juce::Rectangle<float> (gr.getX(), gr.getY(), gr.getWidth(),
                                              juce::jmax (0.0f, (float) gain_reduction_clip.getBottom() - gr.getY()));
    // The 2 extra pixels take in soft edges; cutting to the equally widened clip keeps the region
    // from growing past what the bars can touch.
    regions.add (bars.getSmallestIntegerContainer().expanded (2).getIntersection (gain_reduction_clip.expanded (2)));
    if constexpr (U::is_compressor)
    {
        // The readout's text is a font height tall, centred on its box.
        const auto& box = gain_reduction_readout_box;
        // The same height as the label font passed to draw_readout. At 39.78 units it exceeds the
        // box's 20, so the box alone would leave the top and bottom of the digits stale.
        const float fh = LABEL_HEIGHT * full_scale();
        regions.add (box.withSizeKeepingCentre (box.getWidth(), juce::jmax (box.getHeight(), fh)).getSmallestIntegerContainer().expanded (2));
    }
}

// The member definitions are in this file, so a further utility type needs its own line here to
// link.
template class Comp_Gate_Control_Module<Comp_Control_Module_Utility>;
template class Comp_Gate_Control_Module<Gate_Control_Module_Utility>;
