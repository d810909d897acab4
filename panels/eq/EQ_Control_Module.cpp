/*
 * Builds one equaliser panel from its pads, handles, selectors, value boxes, buttons and meter,
 * and keeps them in place. Layout has two stages: resized() places what depends only on the panel
 * rectangle and scale, and resized_by_parameter_change() then places what follows the band values,
 * using rectangles the first stage left behind. The band order by frequency is shared with the
 * pads through plain pointers. Selecting or deselecting a panel also changes the other equaliser's
 * panel, because their rectangles overlap.
 */
#include "panels/eq/EQ_Control_Module.h"

#include <algorithm>
#include <cmath>

#include "editor/Custom_Font.h"
#include "editor/Editor_Children.h"
#include "editor/PluginEditor.h"
#include "processor/Processor_Info.h"

// The three pointer events only forward the pair of module indices, this panel's first and the
// other one's second. The owner is set in the panel's constructor body, and an event without an
// owner or a callback does nothing.
void EQ_Control_Module::Other_EQ_Module_Selector::mouseEnter (const juce::MouseEvent&)
{
    if (on_enter_callback && owner != nullptr)
        on_enter_callback (owner->module_index, owner->other_eq_module_index);
}

void EQ_Control_Module::Other_EQ_Module_Selector::mouseExit (const juce::MouseEvent&)
{
    if (on_exit_callback && owner != nullptr)
        on_exit_callback (owner->module_index, owner->other_eq_module_index);
}

void EQ_Control_Module::Other_EQ_Module_Selector::mouseDown (const juce::MouseEvent&)
{
    if (on_down_callback && owner != nullptr)
        on_down_callback (owner->module_index, owner->other_eq_module_index);
}

namespace
{
juce::String band_id (int module, int band, const char* word)
{
    return ID::EQ::band_param (word) (module, band);
}

Parameter_Panel_Info record_at (juce::Point<float> tip, float angle, juce::Rectangle<float> ellipse, const juce::String& id)
{
    return Parameter_Panel_Info::make (tip, angle, ellipse, id);
}
} // namespace

// Members are initialised from the `module` argument. The body then fills the balloon records,
// adds the children in stacking order and hands out hints and band order pointers.
EQ_Control_Module::EQ_Control_Module (Editor_Children& hub, Index::Modules const& module)
    : Control_Module_Base (hub, SHRINK_SCALE_EQ_MIN, module),
      xy_pad (hub, module, EQ_Slider_Type::two_d),
      gain_pad (hub, module, EQ_Slider_Type::gain),
      freq_pad (hub, module, EQ_Slider_Type::freq),
      q_pad (hub, module, EQ_Slider_Type::q),
      shape_button (hub, module),
      lr_ms_button (hub, module),
      gain_value_box (hub, module, EQ_Slider_Type::gain),
      freq_value_box (hub, module, EQ_Slider_Type::freq),
      q_value_box (hub, module, EQ_Slider_Type::q),
      output_slider (hub, module),
      bypass_button (hub, (int) module),
      auto_gain_button (hub, (int) module),
      meter (hub, (int) module),
      other_eq_module_index (module == Index::EQ_Top ? 1 : 0),
      hover_scale_task (hub, this, 1.0f / 3.0f)
{
    const int m = module_index;
    for (int b = 0; b < 6; ++b)
        band_select_buttons[(size_t) b] = std::make_unique<EQ_Band_Select_Button<EQ_Param_Handler>> (hub, m, b);

    // The stored selection is clamped to 0..5 before it goes into the parameter ids of the
    // balloons.
    const int selected = juce::jlimit (0, 5, hub.shown_info().eq_selected_band_index[m]);
    shape_button.panel_info = record_at ({ 2577.9f, 1275.5f }, 142.4f, eq_shape_fukidashi_elipse_bounds_in_affinity,
                                         band_id (m, selected, "shape"));
    lr_ms_button.balance_panel_info = record_at ({ 2547.0f, 1352.2f }, 152.6f, eq_stereo_balance_fukidashi_elipse_bounds_in_affinity,
                                                 band_id (m, selected, "balance"));
    lr_ms_button.stereo_mode_panel_info = record_at ({ 2592.3f, 1518.1f }, 61.0f, eq_stereo_mode_fukidashi_elipse_bounds_in_affinity,
                                                     band_id (m, selected, "stereo mode"));

    for (int b = 0; b < 6; ++b)
        dots[(size_t) b] = std::make_unique<EQ_Dot> (hub, m, b);

    // Has to be filled before the bypass button copies it further down. Its parameter id is left
    // empty here.
    output_slider.panel_info = record_at ({ 2876.0f, 1292.7f }, 152.6f, eq_output_fukidashi_elipse_bounds_in_affinity, {});

    // The hub's balloon records of this module's band values.
    hub.eq_freq_panel_infos[m].copy_geometry_from (eq_freq_fukidashi);
    hub.eq_gain_panel_infos[m].copy_geometry_from (eq_gain_fukidashi);
    hub.eq_q_panel_infos[m].copy_geometry_from (eq_q_fukidashi);

    analyser_points.assign (1025, { 0.0f, 1136.5f });

    // Children, back to front; the module selector stays on top.
    addAndMakeVisible (meter);
    other_eq_module_selector.owner = this;
    addAndMakeVisible (other_eq_module_selector);
    addAndMakeVisible (q_value_box);
    addAndMakeVisible (gain_value_box);
    addAndMakeVisible (freq_value_box);
    // Siblings added later lie in front, so at first the pads win the pointer over a handle that
    // lies under them. The parameter layout later raises the selected handle above them.
    for (auto& d : dots)
        addAndMakeVisible (d.get());
    for (auto& b : band_select_buttons)
        addAndMakeVisible (b.get());
    for (juce::Component* c : std::initializer_list<juce::Component*> { &gain_pad, &freq_pad, &q_pad, &xy_pad, &shape_button,
                                                                        &lr_ms_button, &output_slider, &auto_gain_button,
                                                                        &bypass_button })
        addAndMakeVisible (c);

    // The wheel over the module switch adjusts the output, with its balloon.
    bypass_button.panel_info = output_slider.panel_info;

    const juce::String two_d_hint = "Drag: Adjust gain & frequency. Scroll: Change band. Alt + Scroll: Change shape. Mouse Wheel: Adjust Q. Right-click: Solo band (Auto-Listen).";
    xy_pad.hint = two_d_hint;
    for (auto& d : dots)
        d->hint = two_d_hint;
    gain_pad.hint = gain_value_box.hint = "Adjust EQ gain.";
    freq_pad.hint = freq_value_box.hint = "Adjust EQ frequency.";
    q_pad.hint = q_value_box.hint = "Adjust EQ Q.";
    output_slider.hint = "Adjust EQ output gain.";
    shape_button.hint = "Scroll to change band shape.";
    lr_ms_button.hint = "Scroll or long click: Change stereo mode. Drag: Adjust balance.";
    auto_gain_button.hint = "Toggle auto gain.";
    bypass_button.hint = "Bypass EQ module. Scroll to adjust output.";
    for (auto& b : band_select_buttons)
        b->hint = "Select EQ band.";

    for (auto* pad : { &xy_pad, &gain_pad, &freq_pad, &q_pad, &gain_value_box, &freq_value_box, &q_value_box })
    {
        // The pads read this module's own arrays, so each new sort reaches them without a further
        // call. The arrays must stay at the same address while the pads exist.
        pad->rank_of_band = rank_of_band;
        pad->band_of_rank = band_of_rank;
    }
}

EQ_Control_Module::~EQ_Control_Module() = default;

float EQ_Control_Module::full_scale() const
{
    return children.communication_module->resize_scale * scale;
}

// The rectangle of an equaliser at its resting scale, used for the hit areas that stand for the
// thumbnails. It has to follow the same formula as update_panel_bounds(), or those areas would no
// longer cover the shrunken panels. For example, with n0 = 0 index 0 starts at 565 * r and index 1
// at 65 * r, so the two lie side by side.
juce::Rectangle<float> EQ_Control_Module::thumbnail_bounds (int eq_index) const
{
    const float r = children.communication_module->resize_scale;
    const float n0 = (SHRINK_SCALE_EQ_MIN - min_scale) / (1.0f - min_scale);
    const float x = (eq_index == 1 ? 65.0f : 65.0f + 500.0f * (1.0f - n0)) * r;
    const float w = 1624.0f * r * SHRINK_SCALE_EQ_MIN;
    const float h = 915.5f * r * SHRINK_SCALE_EQ_MIN;
    const float bottom = 1957.5f * 0.7258237f * r;
    return { x, bottom - h, w, h };
}

// The bottom edge is fixed at about 1420.8 * r and the panel grows upwards from it. At full size
// the offset of 500 vanishes, so both equalisers cover the same rectangle: from 65 * r to 1689 * r
// across and from about 505.3 * r to 1420.8 * r down.
void EQ_Control_Module::update_panel_bounds()
{
    const float r = children.communication_module->resize_scale;
    const float x = module_index == Index::EQ_Bot ? 65.0f : 65.0f + 500.0f * (1.0f - normalised_scale);
    const float w = 1624.0f * r * scale;
    const float h = 915.5f * r * scale;
    const float bottom = 1957.5f * 0.7258237f * r;
    set_panel_bounds ({ x * r, bottom - h, w, h });
}

// Fonts and glyphs are rebuilt only when the scale differs from the cached one. The returned
// reference is to the single cache, so a later call with another scale changes what it shows. At s
// = 1 the labels are 33.15 high and the large ones 46.41. The two stored widths also serve the
// layout of the value boxes.
const EQ_Control_Module::Text_Cache& EQ_Control_Module::text_cache (float s)
{
    auto& t = texts;
    if (t.s != s)
    {
        t.s = s;
        const float h = 25.5f * 1.3f * s;
        t.label = custom_font (h);
        const auto large = custom_font (1.4f * h);
        t.freq_w = t.label.getStringWidthFloat ("Freq");
        t.gain_w = t.label.getStringWidthFloat ("Gain");
        t.freq.set (t.label, "Freq");
        t.q.set (t.label, "Q");
        t.gain.set (t.label, "Gain");
        t.freq_large.set (large, "Freq");
        t.q_large.set (large, "Q");
        t.gain_large.set (large, "Gain");
        const char* letters[] { "L", "R", "M", "S" };
        for (int i = 0; i < 4; ++i)
            t.letters[i].set (t.label, letters[i]);
        t.title.set (custom_font (40.4f * 1.3f * s), module_index == 0 ? "EQ1" : "EQ2");
        t.auto_gain.set (t.label, "Auto");
        t.output.set (t.label, "Output");
        t.bypass.set (t.label, "Bypass");
    }
    return t;
}

// Places everything that depends on the panel rectangle and scale alone. P is the top-left and Q
// the bottom-right corner of the control block, D the side of the square pad and T the side of a
// band selector.
void EQ_Control_Module::resized()
{
    const float s = full_scale();
    const auto& A = panel_bounds;
    const juce::Point<float> P (A.getX() + 1177.6f * s, A.getY() + 681.8f * s);
    const juce::Point<float> Q = P + juce::Point<float> (395.0f * s, 189.0f * s);
    const float D = 121.4f * s;
    const float T = 31.6f * s;

    // The gain strip lies to the right of the square pad, the frequency strip fills the space
    // between the selectors and the pad, and the Q strip lies below it.
    const juce::Rectangle<float> xy (P.x + 255.6f * s - D, Q.y - D, D, D);
    xy_pad.bounds = xy;
    gain_pad.bounds = { xy.getX() + D, xy.getY(), 70.0f * s, D };
    freq_pad.bounds = { xy.getX(), P.y + T, D, xy.getY() - (P.y + T) };
    q_pad.bounds = { xy.getX(), xy.getY() + D, D, 70.0f * s };
    shape_button.bounds = { P.x, xy.getY(), 68.0f * s, D / 2.0f };
    lr_ms_button.bounds = { P.x, xy.getY() + D / 2.0f, 68.0f * s, D / 2.0f };
    for (auto* pad : { &xy_pad, &gain_pad, &freq_pad, &q_pad })
        place_child (*pad, pad->bounds);
    place_child (shape_button, shape_button.bounds);
    place_child (lr_ms_button, lr_ms_button.bounds);

    // Selectors by their current rank (the sort keeps it from layout to layout).
    const float e = T + (255.6f * s - 6.0f * T) / 5.0f;
    for (int k = 0; k < 6; ++k)
    {
        auto& b = *band_select_buttons[(size_t) juce::jlimit (0, 5, band_of_rank[k])];
        b.bounds = { P.x + (float) k * e, P.y, T, T };
        place_child (b, b.bounds);
    }

    title_bounds = { A.getX() + 47.0f * s, A.getY() + 40.0f * s, 73.7f * s, 30.3f * s };
    // At s = 1 this overlaps the gain strip by 12.6 pixels. The slider was added to the panel
    // after the strip, so it takes the pointer there.
    output_slider.bounds = { Q.x - 82.0f * s, P.y + 70.69995f * s, 82.0f * s, (65.5f + 19.1f) * s };
    const auto& os = output_slider.bounds;
    place_child (output_slider, os);
    output_box_bounds = { os.getX() + (82.0f - 44.0f) / 2.0f * s, os.getY() + (65.5f - 44.0f) / 2.0f * s, 44.0f * s, 44.0f * s };
    output_label_bounds = { os.getX(), os.getY() + 65.5f * s, 82.0f * s, 19.1f * s };
    // The hit area is an 82 by 19.1 rectangle grown by 14 units on each side; the auto gain button
    // below grows its 82 by 32.1 rectangle in the same way.
    bypass_button.bounds = { Q.x - 82.0f * s - 14.0f * s, Q.y - 19.1f * s - 14.0f * s, 110.0f * s, 47.1f * s };
    auto_gain_button.bounds = { Q.x - 96.0f * s, P.y - 14.0f * s, 110.0f * s, 60.1f * s };
    place_child (bypass_button, bypass_button.bounds);
    place_child (auto_gain_button, auto_gain_button.bounds);

    module_selector.float_bounds = thumbnail_bounds (module_index);
    place_child (module_selector, module_selector.float_bounds);
    other_eq_module_selector.float_bounds = thumbnail_bounds (other_eq_module_index);
    place_child (other_eq_module_selector, other_eq_module_selector.float_bounds);

    // The meter: right of the panel, from the display's 0 dB line down, on
    // the editor's meter scale.
    {
        const float R = children.communication_module->resize_scale;
        const auto [y0, y60] = get_meter_bounds_y (R);
        const float B = A.getBottom();
        // Maps y0 to 0 dB and y60 to -60 dB. The init captures copy the structured bindings, which
        // a C++17 lambda cannot capture by name.
        auto db_of = [y0 = y0, y60 = y60] (float y) { return (y - y60) * 60.0f / (y0 - y60) - 60.0f; };
        // The factor 0.6 is 24 / 40: the display spans 40 dB, from -24 at its bottom edge to +16
        // at its top.
        meter.bounds = { A.getRight() + 14.0f * s, B - 0.6f * A.getHeight(), 40.0f * s, 0.6f * A.getHeight() };
        // Only the difference counts, so the meter's length sets its range. If y0 lies 600 pixels
        // above y60, a meter 549.3 pixels high gets a minimum of about -54.9 dB.
        meter.min_db = db_of (B) - db_of (B - 0.6f * A.getHeight());
        meter.bar_width = 2.0f * s;
        meter.scale = s;
    }
}

// The sort starts from the previous order and is stable, so bands of equal frequency do not swap
// places. It only rearranges band_of_rank, which must already hold each band 0..5 once. The loop
// then writes the inverse: an order of 2, 0, 1, 3, 4, 5 gives band 2 rank 0 and band 0 rank 1.
void EQ_Control_Module::sort_band_selector_by_freq (const Processor_Info& info)
{
    const auto* bands = info.eq_parameters[module_index];
    std::stable_sort (std::begin (band_of_rank), std::end (band_of_rank),
                      [bands] (int a, int b) { return bands[a].freq_nom.load() < bands[b].freq_nom.load(); });
    for (int k = 0; k < 6; ++k)
        rank_of_band[band_of_rank[k]] = k;
}

// Places what moves with the band values. The order of the steps matters: the handles need the
// current panel rectangle, the value boxes need the selected handle's new bounds, and the balloon
// tips need both the handles and the button rectangles set by resized().
void EQ_Control_Module::resized_by_parameter_change()
{
    auto& hub = children;
    auto& info = hub.shown_info();
    const int m = module_index;
    const auto* bands = info.eq_parameters[m];
    const float R = hub.communication_module->resize_scale;
    const float s = full_scale();
    const auto& A = panel_bounds;
    const float B = A.getBottom();
    const float right = A.getRight();

    // 1. Selectors from the lowest to the highest frequency.
    sort_band_selector_by_freq (info);
    {
        const juce::Point<float> P (A.getX() + 1177.6f * s, A.getY() + 681.8f * s);
        const float T = 31.6f * s;
        const float e = T + (255.6f * s - 6.0f * T) / 5.0f;
        for (int k = 0; k < 6; ++k)
        {
            auto& b = *band_select_buttons[(size_t) band_of_rank[k]];
            b.bounds = { P.x + (float) k * e, P.y, T, T };
            place_child (b, b.bounds);
        }
    }

    // 2. Handles: cut in half at the right edge, held on the top and bottom
    // edges.
    for (int b = 0; b < 6; ++b)
    {
        const auto p = hub.get_eq_dot_position (bands[b], A);
        const float half = 35.0f * s;
        // x is the handle's left edge while cy is its centre, so half the size is taken off y only
        // when the rectangle is made.
        float x = p.x - half;
        float cy = p.y;
        if (p.x > right)
            x = right - half;
        if (p.y < A.getY())
            cy = A.getY();
        else if (p.y > B)
            cy = B;
        auto& d = *dots[(size_t) b];
        d.set_float_bounds ({ x, cy - half, 70.0f * s, 70.0f * s }, A.getPosition());
    }

    // 3. Value boxes around the selected band's handle.
    const int selected = juce::jlimit (0, 5, info.eq_selected_band_index[m]);
    const auto& sel = bands[selected];
    const auto H = dots[(size_t) selected]->bounds;
    {
        const auto c = H.getCentre();
        const auto& tc = text_cache (s);
        const float h = 25.5f * 1.3f * s / 2.0f;
        const float box = 68.0f * s;

        // The overshoot past the right edge, including a margin of 20 units, moves the box left.
        // At s = 1, a handle 30 pixels from the edge and a label 60 wide give 30 + 20 - 30 = 20
        // pixels.
        const float oF = juce::jmax (0.0f, c.x + tc.freq_w / 2.0f + 20.0f * s - right);
        float fy = c.y - 50.0f * s;
        // The box normally sits above the handle. It flips below when its text would cross the top
        // edge, at s = 1 when the handle's centre is less than about 66.6 pixels from it.
        if (c.y - 50.0f * s - h < A.getY())
            fy = c.y + 50.0f * s;
        freq_value_box.set_float_bounds (juce::Rectangle<float> (box, box).withCentre ({ c.x - oF, fy }), A.getPosition());

        const float oG = juce::jmax (0.0f, c.x + 43.3f * s + tc.gain_w / 2.0f + 16.0f * s + 20.0f * s - right);
        const float gx = c.x + 43.3f * s - oG;
        // The box on the left gives way only after the right one has used up 20 units of the space
        // between them. At s = 1, an overshoot of 30 moves the right one by 30 and the left one by
        // 10.
        const float qx = c.x - 43.3f * s - juce::jmax (0.0f, oG - 20.0f * s);
        float yc = c.y + 25.0f * s;
        if (c.y + 25.0f * s + h + 16.0f * s > B)
            yc = B - h - 16.0f * s;
        const float top = yc - 26.0f * s;
        // On a high cut the two boxes change sides, gain to the left and Q to the right. Each
        // keeps its own outward offset, 16 units for gain and 10 for Q.
        const bool high_cut = sel.shape == Band_Shape::high_cut_12 || sel.shape == Band_Shape::high_cut_24;
        const float gain_cx = high_cut ? qx - 16.0f * s : gx + 16.0f * s;
        const float q_cx = high_cut ? gx + 10.0f * s : qx - 10.0f * s;
        gain_value_box.set_float_bounds ({ gain_cx - box / 2.0f, top, box, box }, A.getPosition());
        q_value_box.set_float_bounds ({ q_cx - box / 2.0f, top, box, box }, A.getPosition());
    }
    // The selected handle is raised last, so it wins the pointer where it overlaps its value
    // boxes. The argument false keeps the keyboard focus where it is.
    gain_value_box.toFront (false);
    freq_value_box.toFront (false);
    q_value_box.toFront (false);
    dots[(size_t) selected]->toFront (false);

    // 4. Balloon anchors, in affinity units.
    auto aff = [R] (float x, float y) { return Affinity::from_pixels ({ x, y }, R); };
    auto& freq_info = hub.eq_freq_panel_infos[m];
    auto& gain_info = hub.eq_gain_panel_infos[m];
    auto& q_info = hub.eq_q_panel_infos[m];
    const bool box_active = gain_value_box.isMouseOverOrDragging() || freq_value_box.isMouseOverOrDragging()
                            || q_value_box.isMouseOverOrDragging();
    // With no handle hovered and no value box in use, the balloons point at the pads. Otherwise
    // they point into the display, at the hovered band or, if there is none, at the selected one.
    if (! box_active && hub.hovered_eq_band_index == -1)
    {
        const auto& xy = xy_pad.bounds;
        // The tip follows the value along the pad: a normalised frequency of 0.5 puts it at half
        // the pad's width, plus the fixed offset.
        freq_info.move_tip_to (aff (xy.getX() + xy.getWidth() * sel.freq_nom + 20.0f * R, xy.getY() - 20.0f * s - 100.0f * R));
        gain_info.move_tip_to (aff (xy.getX() + xy.getWidth() - 40.0f * s + 80.0f * R,
                                    xy.getY() + xy.getHeight() - sel.gain_nom * xy.getHeight() - 20.0f * R));
        q_info.move_tip_to (eq_q_fukidashi.fukidashi_point);
    }
    else
    {
        const int hb = hub.hovered_eq_band_index;
        const int b = hb >= 0 && hb < 6 ? hb : selected;
        const auto& hr = dots[(size_t) b]->bounds;
        freq_info.move_tip_to (aff (hr.getRight() - 40.0f * R, A.getY() - 110.0f * R));
        // 0 dB lies at 24 / 40 = 0.6 of the display's height above the bottom edge, which matches
        // the top of the meter.
        gain_info.move_tip_to (aff (right + 30.0f * R, B - A.getHeight() * (bands[b].gain_db + 24.0f) / 40.0f - 37.0f * R));
        q_info.move_tip_to (aff (hr.getRight() - 45.0f * R, B));
    }
    shape_button.panel_info.move_tip_to (aff (shape_button.bounds.getRight(), shape_button.bounds.getY() - 95.0f * R));
    lr_ms_button.balance_panel_info.move_tip_to (aff (lr_ms_button.bounds.getRight() - 12.0f * R, lr_ms_button.bounds.getY() - 110.0f * R));
    lr_ms_button.stereo_mode_panel_info.move_tip_to (aff (lr_ms_button.bounds.getRight() + 30.0f * R, lr_ms_button.bounds.getY() + 50.0f * R));
    output_slider.panel_info.move_tip_to (aff (output_slider.bounds.getRight() - 27.0f * R, output_slider.bounds.getY() - 100.0f * R));
    // The bypass button holds its own copy of the output balloon's record, so the moved tip has to
    // be carried over after each change.
    bypass_button.panel_info.copy_geometry_from (output_slider.panel_info);
}

// Each pad and value box keeps its own band index and is constructed with 0, so the stored
// selection has to be copied into them before they act on the right band.
void EQ_Control_Module::init_selected_band_index()
{
    const int b = children.shown_info().eq_selected_band_index[module_index];
    for (auto* pad : { &xy_pad, &gain_pad, &freq_pad, &q_pad, &gain_value_box, &freq_value_box, &q_value_box })
        pad->band_index = juce::jlimit (0, 5, b);
    lr_ms_button.band_index = juce::jlimit (0, 5, b);
}

void EQ_Control_Module::draw (juce::Graphics& g)
{
    // A repaint elsewhere (what moves with the audio, while this panel rests
    // as a thumbnail) draws nothing here: skipping it saves every path and
    // text the clip would throw away.
    auto drawn = panel_bounds.expanded (8.0f);
    if (meter.module_shown_and_running())
    {
        // Bars above 0 dB reach above the meter, up to the window's top.
        const auto& m = meter.bounds;
        drawn = drawn.getUnion (juce::Rectangle<float> (m.getX(), 0.0f, m.getWidth(), m.getBottom()).expanded (2.0f));
    }
    // Whatever the panel paints has to stay inside this rectangle, or a repaint that touches only
    // the part outside it would leave that part undrawn.
    if (! g.clipRegionIntersects (drawn.getSmallestIntegerContainer()))
        return;
    draw_eq_panel (g);
    meter.draw (g);
}

void EQ_Control_Module::add_live_regions (Live_Regions& regions) const
{
    // Only the selected equaliser reports areas that move with the audio; a resting thumbnail adds
    // none.
    if (children.selected_module_index != module_index)
        return;
    // The trace can cross the whole display; a level above 0 dB takes a
    // meter bar above the meter's top, up to the window's top at most.
    regions.add (panel_bounds);
    const auto& m = meter.bounds;
    regions.add (juce::Rectangle<float> (m.getX(), 0.0f, m.getWidth(), m.getBottom()).expanded (1.0f));
}

// Dereferences the editor's entry without a check, so both panels must exist before either one is
// selected or deselected.
EQ_Control_Module& EQ_Control_Module::other_panel() const
{
    return *children.editor.eq_control_modules[other_eq_module_index];
}

void EQ_Control_Module::on_select()
{
    Control_Module_Base::on_select();
    other_eq_module_selector.setVisible (true);
    // This panel lies behind the other equaliser's thumbnail; the marker over
    // that thumbnail previews it and a press shows it, so the thumbnail lets
    // the pointer through while this equaliser is shown.
    setInterceptsMouseClicks (true, true);
    other_panel().module_selector.setVisible (false);
    other_panel().setInterceptsMouseClicks (false, false);
}

void EQ_Control_Module::on_deselect()
{
    Control_Module_Base::on_deselect();
    other_eq_module_selector.setVisible (false);
    auto& other = other_panel();
    // When the other equaliser is the one now shown, its own selector stays hidden; when some
    // other module is shown, it comes back. This needs selected_module_index to name the new
    // module already.
    other.module_selector.setVisible (other.module_index != children.selected_module_index);
    other.setInterceptsMouseClicks (true, true);
}
