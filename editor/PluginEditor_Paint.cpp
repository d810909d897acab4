/*
 * Draws the whole editor window back to front on one Graphics context. `paint` takes a Paint_Frame
 * once, so the steps that receive it share one scale, label font, meter range and pointer
 * position. The steps also share the context's current font and colour, and some draw with what an
 * earlier step left set, so moving a step can change how a later one looks.
 * `panels_in_paint_order` decides how the four panels overlap, and `drawn_beneath` walks the same
 * order to tell a panel which areas may already hold drawing. `paint_panels` then records the
 * shown module, which decides later orders.
 */
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "editor/Custom_Font.h"
#include "editor/Editor_Layout.h"
#include "editor/PluginEditor.h"
#include "panels/Paint_Helpers.h"
#include "processor/PluginProcessor.h"
#include "processor/Processor_Info.h"

namespace
{
// Indexed by module index, the numbering that `selected_module_index` and `module_order` also use,
// so the order here must match theirs.
const char* const moduleNames[] { "EQ1", "EQ2", "Comp", "Gate" };
// 0xe6 is 230 of 255, about 90 % opaque, so the controls under the veil stay faintly visible. The
// cast picks the byte overload of `withAlpha`; the float overload expects 0 to 1.
const juce::Colour bypass_shadow_colour = juce::Colours::white.withAlpha ((juce::uint8) 0xe6);
const juce::Colour half_grey { 0xff7f7f7f };

// A meter level below every floor: the bar is empty.
constexpr float no_level = -100.0f;

// Takes an alpha of 0 to 1 and clamps anything outside, because a value past 255 would wrap in the
// byte cast. An alpha of 0.5 gives 127.5, rounded to 128.
juce::Colour black_with_alpha (float a)
{
    const int byte = a <= 0.0f ? 0 : a >= 1.0f ? 255 : juce::roundToInt (255.0f * a);
    return juce::Colours::black.withAlpha ((juce::uint8) byte);
}

// A text centred under (or beside) a box, in the current font.
juce::Rectangle<float> label_under (const juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box)
{
    // Measures with the font now set on `g`, so the caller must set the font it will draw with
    // first. The result may be wider than the box: a text 80 wide under a box at x 100 and 60 wide
    // starts at 100 + 30 - 40 = 90.
    const auto f = g.getCurrentFont();
    const float tw = f.getStringWidthFloat (text);
    return { box.getX() + box.getWidth() / 2.0f - tw / 2.0f, box.getBottom(), tw, f.getHeight() };
}
} // namespace

std::array<Control_Module_Base*, 4> SolvaneAudioProcessorEditor::panels_in_paint_order() const
{
    // Module indexes: 0 EQ1, 1 EQ2, 2 compressor, 3 gate.
    const auto& cm = *editor_children.communication_module;
    // The member remembered as shown last goes on top of its pair, so the other one comes first: a
    // remembered 1 (EQ2) puts EQ1 (0) first.
    const int eqs_first = cm.last_other_eq_module_index == 1 ? 0 : 1;
    const int dynamics_first = cm.last_other_comp_gate_module_index == 1 ? 2 : 3;
    auto order = [this] (int a, int b, int c, int d) { return std::array { module_panels[a], module_panels[b], module_panels[c], module_panels[d] }; };
    // `5 - x` swaps 2 and 3, and `1 - x` swaps 0 and 1, giving the other member of a pair. With
    // EQ1 selected and the gate remembered, the order is 2, 3, 1, 0: compressor, gate, EQ2, EQ1.
    // The selected panel comes last and so lies on top.
    switch (editor_children.selected_module_index)
    {
        case 0: return order (dynamics_first, 5 - dynamics_first, 1, 0);
        case 1: return order (dynamics_first, 5 - dynamics_first, 0, 1);
        case 2: return order (eqs_first, 1 - eqs_first, 3, 2);
        default: return order (eqs_first, 1 - eqs_first, 2, 3);
    }
}

// Collects generous integer rectangles in editor coordinates. Anything a step before the panels,
// or an earlier panel, newly draws outside its present area must be added here too, or the caller
// will take that spot for plain white.
juce::RectangleList<int> SolvaneAudioProcessorEditor::drawn_beneath (const Control_Module_Base& self) const
{
    juce::RectangleList<int> beneath;
    if (editor_children.select_button_dragging)
    {
        // A dragged track label may be anywhere.
        beneath.add (self.panel_bounds.getSmallestIntegerContainer());
        return beneath;
    }
    // What the editor draws before any panel.
    beneath.add (toggle_box_bounds.getSmallestIntegerContainer().expanded (4));
    beneath.add (select_strip_frame.getSmallestIntegerContainer().expanded (4));
    // The panels painted before this one, with a margin, and the dynamics
    // panels' threshold lines among them, which run on to the canvas's
    // right edge.
    const float rs = editor_children.communication_module->resize_scale;
    // Stops at `self`, since panels later in the order have not been drawn yet when `self` draws.
    for (auto* panel : panels_in_paint_order())
    {
        if (panel == &self)
            break;
        beneath.add (panel->panel_bounds.expanded (20.0f).getSmallestIntegerContainer());
        // Takes `auto` because the compressor and gate panels are different template types. The
        // rectangle runs from the panel's left edge to 2 pixels past the canvas's right edge, and
        // leaves 2 pixels above and below a line `2 * s` thick.
        auto line_of = [&] (const auto& dynamics) {
            const float x0 = dynamics.panel_bounds.getX();
            const float s = rs * dynamics.scale;
            beneath.add (juce::Rectangle<float> (x0, dynamics.threshold_y - 2.0f, 2199.0f * rs - x0 + 2.0f, 2.0f * s + 4.0f)
                             .getSmallestIntegerContainer());
        };
        if (panel == &comp_panel)
            line_of (comp_panel);
        else if (panel == &gate_panel)
            line_of (gate_panel);
    }
    // Particles come in spawn order, which is also their order along x: a
    // box around every few of them follows the trail closely.
    {
        // With 20 particles this adds boxes around 8, 8 and 4 of them; the check after the loop
        // adds the incomplete last group.
        constexpr int group = 8;
        juce::Rectangle<float> box;
        int n = 0;
        for (const auto& p : particles)
        {
            const juce::Rectangle<float> r (p.x, p.y, p.w + 10.0f, p.h);
            // The first particle of a group replaces the old box, as a union would stretch it back
            // over the previous group.
            box = n == 0 ? r : box.getUnion (r);
            if (++n == group)
            {
                beneath.add (box.expanded (1.0f).getSmallestIntegerContainer());
                n = 0;
            }
        }
        if (n > 0)
            beneath.add (box.expanded (1.0f).getSmallestIntegerContainer());
    }
    // Particles dropped at the left edge after their last drawing.
    beneath.add ({ 0, 0, 12, juce::roundToInt (self.panel_bounds.getBottom()) + 1 });
    return beneath;
}

SolvaneAudioProcessorEditor::Paint_Frame SolvaneAudioProcessorEditor::make_paint_frame() const
{
    auto& cm = *editor_children.communication_module;
    // The frame keeps references to the processor info and the communication module, not copies,
    // so it must not outlive them. It is meant for a single paint.
    Paint_Frame f (editor_children.shown_info(), cm);
    f.s = cm.resize_scale;
    f.W = Canvas::WIDTH * f.s;
    // Leaves out the hint strip even when that is shown. At a scale of 0.5 the canvas is 1099.5 x
    // 978.75 pixels.
    f.H = Canvas::HEIGHT * f.s;
    f.outline = 4.0f * f.s;
    f.label_font = custom_font (31.4f * 1.3f * f.s);
    // `level_y` interpolates between these two heights, so they must be set before it is called;
    // -30 dB then lands halfway between them.
    std::tie (f.y0, f.y60) = get_meter_bounds_y (f.s);
    f.mouse = pointer_position();
    return f;
}

void SolvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto f = make_paint_frame();
    paint_background (g, f);
    paint_particles (g, f);
    paint_toggles (g, f);
    paint_select_strip (g);
    // The select strip draws on the same context and may leave another font set, so the label font
    // is set again before the panels.
    g.setFont (f.label_font);
    paint_panels (g);
    paint_module_tabs (g, f);
    paint_distortion (g, f);
    paint_bypass_veil (g, f);
    paint_input_and_meters (g, f);
    paint_balance (g, f);
    paint_width_pan (g, f);
    paint_output (g, f);
    paint_track_solo_and_mute (g, f);
    paint_hint (g, f);
}

// 1. Background.
void SolvaneAudioProcessorEditor::paint_background (juce::Graphics& g, const Paint_Frame& f)
{
    g.fillAll (juce::Colours::white);
    g.setFont (f.label_font);
}

// 2. The output meter's particle trail (the clock spawns and moves it).
void SolvaneAudioProcessorEditor::paint_particles (juce::Graphics& g, const Paint_Frame& f)
{
    // Particles fade out as they near the centre of the input knob. At a scale of 0.5 the fade
    // spans 100 pixels: a particle 50 pixels left of the centre keeps half its alpha, and one at
    // or past the centre is invisible.
    const float x0 = input_slider.bounds.getX() + input_slider.bounds.getWidth() / 2.0f;
    for (const auto& r : particles)
    {
        const float a = r.alpha * juce::jlimit (0.0f, 1.0f, (x0 - r.x) / (200.0f * f.s));
        g.setColour (black_with_alpha (a));
        g.fillRect (r.x, r.y, r.w, r.h);
    }
}

// 3. Toggles.
void SolvaneAudioProcessorEditor::paint_toggles (juce::Graphics& g, const Paint_Frame& f)
{
    draw_white_box (g, toggle_box_bounds, f.outline);
    auto toggle = [&g] (const char* text, juce::Rectangle<float> box, bool on) {
        g.setColour (on ? juce::Colours::black : juce::Colours::grey);
        g.drawText (text, box, juce::Justification::centred, true);
    };
    toggle ("HQ", hq_label_bounds, f.pi.oversampling_enabled);
    toggle ("hint", hint_label_bounds, f.cm.show_hint);
    toggle ("sort", sort_label_bounds, f.cm.sort_buttons_by_track_order);
}

// 5. Panels: the pair without the shown module first, its less recently
// shown member first; then the shown pair, the shown panel last. The pair
// shown now is the one remembered, for every editor of the process.
void SolvaneAudioProcessorEditor::paint_panels (juce::Graphics& g)
{
    for (auto* panel : panels_in_paint_order())
        panel->draw (g);
    // Done after drawing, and only for the selected module's own pair, whose order the selection
    // already fixes. The order just used therefore stays the same when `drawn_beneath` asks for it
    // again under this selection.
    auto& cm = *editor_children.communication_module;
    switch (editor_children.selected_module_index)
    {
        case 0: cm.last_other_eq_module_index = 0; break;
        case 1: cm.last_other_eq_module_index = 1; break;
        case 2: cm.last_other_comp_gate_module_index = 0; break;
        default: cm.last_other_comp_gate_module_index = 1; break;
    }
}

// 6. Module tabs in the shown instance's order.
void SolvaneAudioProcessorEditor::paint_module_tabs (juce::Graphics& g, const Paint_Frame& f)
{
    auto& hub = editor_children;
    const auto& pi = f.pi;
    const float s = f.s;
    const auto& frame = module_tab_area.float_bounds;
    draw_white_box (g, frame, f.outline);
    const auto tab_font = custom_font (38.7f * 1.3f * s);
    g.setFont (tab_font);
    const float fh = tab_font.getHeight();
    auto module_on = [&pi] (int m) {
        switch (m)
        {
            case 0: return pi.eq_enabled[0].load();
            case 1: return pi.eq_enabled[1].load();
            case 2: return pi.comp.enabled.load();
            default: return pi.gate.enabled.load();
        }
    };
    // A tab's name centred on its slot, lifted and following the pointer
    // while the tab is dragged.
    auto text_box = [&] (int j, int module) {
        // The button is looked up by module but the slot by position `j`, since the user's order
        // can put any module in any slot.
        auto& b = *hub.module_buttons[(size_t) module];
        auto tab = Layout::module_tab (j, s);
        if (b.is_dragging)
            tab = tab.translated (b.drag_offset_x, -40.0f * s);
        const float tw = tab_font.getStringWidthFloat (moduleNames[module]);
        // The box is padded by the font height so the name fits without being shortened: a name 60
        // wide in a font 20 high gets a box of 72 x 24.
        return juce::Rectangle<float> (tw + 0.6f * fh, 1.2f * fh).withCentre (tab.getCentre());
    };
    for (int j = 0; j < 4; ++j)
    {
        const int n = pi.module_order[j];
        // An index outside 0 to 3 must not reach `moduleNames` or `module_buttons`, so its slot
        // stays empty.
        if (n < 0 || n > 3)
            continue;
        g.setColour (module_on (n) ? juce::Colours::black : half_grey);
        g.drawText (moduleNames[n], text_box (j, n), juce::Justification::centred, true);
    }
    // A second pass, so that the selected tab's frame lies over all the names, even when a dragged
    // tab overlaps its neighbours.
    for (int j = 0; j < 4; ++j)
        if (pi.module_order[j] == hub.selected_module_index)
        {
            g.setColour (juce::Colours::black);
            draw_rect_in_clip (g, text_box (j, hub.selected_module_index), f.outline);
        }
    g.setColour (juce::Colours::black);
    // Three right-pointing arrows, one per gap between the four slots. The fractions of the canvas
    // put the first at about x 1236.7, y 134 in design units; each next one is a slot pitch
    // further right.
    for (int j = 0; j < 3; ++j)
    {
        const float x = 0.5623768f * f.W + (float) j * Module_Button::SLOT_PITCH * s;
        const float y = 0.06845466f * f.H;
        juce::Path arrow;
        arrow.addTriangle (x, y, x + 15.0f * s, y + 9.0f * s, x, y + 18.0f * s);
        fill_path_in_bounds (g, arrow);
    }
}

// 7. Distortion: labels, the mix bar and, while on, the threshold line under
// the pointer and the drive bar.
void SolvaneAudioProcessorEditor::paint_distortion (juce::Graphics& g, const Paint_Frame& f)
{
    const auto& pi = f.pi;
    const float s = f.s;
    g.setFont (f.label_font);
    const bool on = pi.distortion_enabled;
    const auto c = on ? juce::Colours::black : half_grey;
    // The type label hangs 40 design units below the threshold's height on the meter scale, so it
    // moves with the threshold.
    const float e = f.level_y (pi.distortion_threshold_db.load()) + 40.0f * s;
    g.setColour (c);
    g.drawText ("distortion", distortion_label_bounds, juce::Justification::centredLeft, true);
    static const char* const type_names[] { "clip", "tape", "tube" };
    const int t = pi.distortion_type;
    g.drawText (type_names[t >= 0 && t <= 2 ? t : 0], Layout::distortion_type (s, e), juce::Justification::centredLeft, true);
    g.drawText ("out", distortion_output_slider.bounds, juce::Justification::centredLeft, true);
    g.drawText ("mix", distortion_mix_label_bounds.expanded (2.0f * s), juce::Justification::centredLeft, true);

    const auto& m = distortion_mix_bar_bounds;
    // The fill stays 4 design units inside the frame and grows upward. At a scale of 0.5, a bar at
    // y 100 and 104 high has its inside from 102 to 202, so a mix of 0.25 puts the top at 177. A
    // mix of 0 leaves the fill empty.
    const float bottom = m.getY() + 4.0f * s + juce::jmax (m.getHeight() - 8.0f * s, 0.0f);
    const float top = bottom + pi.distortion_mix * ((m.getY() + 4.0f * s) - bottom);
    g.fillRect (juce::Rectangle<float> (m.getX() + 4.0f * s, top, juce::jmax (m.getWidth() - 8.0f * s, 0.0f), bottom - top));
    draw_rect_in_clip (g, m, f.outline);

    if (! on)
        return;
    const bool hovered = distortion_threshold_slider.isMouseOverOrDragging() || distortion_mix_slider.isMouseOverOrDragging()
                         || distortion_output_slider.isMouseOverOrDragging() || distortion_type_button.isMouseOverOrDragging();
    // The pointer merely being in the area does not count while a slider is pressed, so dragging
    // some other slider across it does not bring up the line.
    if (hovered || (distortion_area_bounds.contains (f.mouse) && ! editor_children.slider_pressed))
        g.fillRect (juce::Rectangle<float> (0.0f, f.level_y (pi.distortion_threshold_db.load()), 2199.0f * s, 2.0f * s));

    const float level = pi.distortion_level.load (std::memory_order_acquire);
    // The logarithm is taken only of a positive level; zero or less becomes -100 dB, which draws
    // no bar.
    const float d = level > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (level)) : -100.0f;
    // Only levels above 0 dB show, and 18 dB fills the area's width. A level of 2 is about 6 dB,
    // so the bar takes a third of it, growing from the centre to both sides. Above 18 dB it runs
    // past the area.
    const float wd = distortion_area_bounds.getWidth() * juce::jlimit (0.0f, 60.0f, d) / 18.0f;
    if (wd > 0.0f)
        g.fillRect (juce::Rectangle<float> (distortion_area_bounds.getCentreX() - wd / 2.0f, 300.0f * s, wd, 2.0f * s));
}

// 8. Whole-chain bypass: veils the upper area while the chain is off.
void SolvaneAudioProcessorEditor::paint_bypass_veil (juce::Graphics& g, const Paint_Frame& f)
{
    // Mind the sense of the flag: the veil is drawn while `bypass` is false, and the meter bars
    // further on only while it is true. The font set below also serves the input and meter labels.
    if (f.pi.bypass)
    {
        g.setColour (juce::Colours::grey);
    }
    else
    {
        g.setColour (bypass_shadow_colour);
        g.fillRect (Layout::upper_area (f.s));
        g.setColour (juce::Colours::black);
    }
    g.setFont (f.label_font);
    g.drawText ("Bypass", Layout::bypass_label (f.s), juce::Justification::centred, true);
}

// 9. Input knob and the level meters below it.
void SolvaneAudioProcessorEditor::paint_input_and_meters (juce::Graphics& g, const Paint_Frame& f)
{
    const auto& pi = f.pi;
    const auto& in = input_slider.bounds;
    draw_white_box (g, in, f.outline);
    g.drawText ("Input", label_under (g, "Input", in), juce::Justification::centred, true);

    if (pi.bypass)
    {
        // The bars go from left to right: input left, output left, output right, input right, so
        // the input pair encloses the output pair.
        master_meter.draw_bars (g, { pi.input_level_db.get (0), pi.output_level_db.get (0), pi.output_level_db.get (1),
                                     pi.input_level_db.get (1) });
        // The side-chain meter has its two inner bars only.
        sidechain_meter.draw_bars (g, { no_level, pi.sidechain_level_db.get (0), pi.sidechain_level_db.get (1), no_level });
    }
    // Depends on `has_signal` alone, so the label can appear even while the bars are not drawn.
    if (sidechain_meter.has_signal)
        g.drawText ("sc", label_under (g, "sc", sidechain_meter.bounds), juce::Justification::centred, true);
}

// 10. Balance: the letters grow toward the side the balance leans to.
void SolvaneAudioProcessorEditor::paint_balance (juce::Graphics& g, const Paint_Frame& f)
{
    const float s = f.s;
    const auto& b = lr_balance_slider.bounds;
    draw_white_box (g, b, f.outline);
    const float bal = f.pi.lr_balance;
    const float half = juce::jmax (b.getWidth() / 2.0f, 0.0f);
    // At a balance of 0.5 and a scale of 1, L is 12.5 high and R 37.5. At either extreme one
    // height reaches 0 and that letter is skipped.
    const float hl = 25.0f * s * (1.0f - bal);
    const float hr = 25.0f * s * (1.0f + bal);
    if (hl > 0.0f)
    {
        g.setFont (custom_font (hl));
        g.drawText ("L", juce::Rectangle<float> (b.getX() + 4.0f * s, b.getY(), half, b.getHeight()), juce::Justification::centred, true);
    }
    if (hr > 0.0f)
    {
        g.setFont (custom_font (hr));
        g.drawText ("R", juce::Rectangle<float> (b.getX() + b.getWidth() / 2.0f - 4.0f * s, b.getY(), half, b.getHeight()),
                    juce::Justification::centred, true);
    }
    // Must come before `label_under`, which would otherwise measure the label in the size of the
    // last letter drawn. The same holds for the label font set in `paint_width_pan`, which the
    // output, solo and mute labels go on using.
    g.setFont (f.label_font);
    g.drawText ("LR Balance", label_under (g, "LR Balance", b), juce::Justification::centred, true);
}

// 11. Width and pan, with the channel letters while the pointer is near.
void SolvaneAudioProcessorEditor::paint_width_pan (juce::Graphics& g, const Paint_Frame& f)
{
    const float s = f.s;
    const auto& b = pan_slider.bounds;
    g.setColour (juce::Colours::black);
    draw_rect_in_clip (g, b, f.outline);
    // A width of zero or below swaps the two channel letters.
    const bool swapped = f.pi.width <= 0.0f;
    if (width_pan_area_bounds.contains (f.mouse) || master_out_slider.hovered || pan_slider.hovered || width_slider.hovered)
    {
        const auto font = custom_font (31.4f * 1.3f * 0.9f * s);
        g.setFont (font);
        const float fh = font.getHeight();
        // Each letter gets a square one font height wide, flush with its end of the pan slider and
        // ending 40 design units above it.
        g.drawText (swapped ? "R" : "L", juce::Rectangle<float> (b.getX(), b.getY() - fh - 40.0f * s, fh, fh),
                    juce::Justification::centredLeft, true);
        g.drawText (swapped ? "L" : "R", juce::Rectangle<float> (b.getRight() - fh, b.getY() - fh - 40.0f * s, fh, fh),
                    juce::Justification::centredRight, true);
    }
    g.setFont (f.label_font);
    // Rounded up so a fraction of a pixel does not get the text shortened. The label ends 10
    // design units left of the pan slider.
    const float tc = juce::jmax (std::ceil (f.label_font.getStringWidthFloat ("Width/Pan")), 0.0f);
    g.drawText ("Width/Pan", juce::Rectangle<float> (b.getX() - 10.0f * s - tc, b.getY(), tc, juce::jmax (f.label_font.getHeight(), 0.0f)),
                juce::Justification::centred, true);
}

// 12. Output.
void SolvaneAudioProcessorEditor::paint_output (juce::Graphics& g, const Paint_Frame& f)
{
    g.setColour (juce::Colours::black);
    draw_rect_in_clip (g, master_out_slider.bounds, f.outline);
    g.drawText ("Output", label_under (g, "Output", master_out_slider.bounds), juce::Justification::centred, true);
}

// 13. The host track's solo and mute.
void SolvaneAudioProcessorEditor::paint_track_solo_and_mute (juce::Graphics& g, const Paint_Frame& f)
{
    if (! f.cm.host_supports_track_info)
        return;
    g.setColour (f.pi.track_solo ? juce::Colours::black : juce::Colours::grey);
    g.drawText ("solo", Layout::solo_button (f.s), juce::Justification::centred, true);
    g.setColour (f.pi.track_mute ? juce::Colours::black : juce::Colours::grey);
    g.drawText ("mute", Layout::mute_button (f.s), juce::Justification::centred, true);
}

// 14. Hint strip.
void SolvaneAudioProcessorEditor::paint_hint (juce::Graphics& g, const Paint_Frame& f)
{
    auto& hub = editor_children;
    if (! f.cm.show_hint || hub.hint_text.isEmpty())
        return;
    // The fade task's progress serves directly as the alpha, so the hint is invisible at 0 and
    // solid black at 1.
    g.setColour (black_with_alpha (hub.hint_fade_task.progress));
    g.setFont (custom_font (30.6f * 1.3f * f.s));
    g.drawText (hub.hint_text, hint_strip_bounds, juce::Justification::centredLeft, true);
}
