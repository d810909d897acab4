#include <cmath>
#include <cstdlib>

#include "editor/Custom_Font.h"
#include "editor/PluginEditor.h"
#include "panels/Paint_Helpers.h"
#include "processor/PluginProcessor.h"
#include "processor/Processor_Info.h"

namespace
{
const char* const moduleNames[] { "EQ1", "EQ2", "Comp", "Gate" };
const juce::Colour bypass_shadow_colour = juce::Colours::white.withAlpha ((juce::uint8) 0xe6);
const juce::Colour half_grey { 0xff7f7f7f };

// Which panel of each pair was shown last: it is drawn over the other.
unsigned char last_selected_eq_module_index = 0;
unsigned char last_other_eq_module_index = 0;
unsigned char last_selected_comp_gate_module_index = 0;
unsigned char last_other_comp_gate_module_index = 0;

juce::Colour black_with_alpha (float a)
{
    const int byte = a <= 0.0f ? 0 : a >= 1.0f ? 255 : juce::roundToInt (255.0f * a);
    return juce::Colours::black.withAlpha ((juce::uint8) byte);
}

// A text centred under (or beside) a box, in the current font.
juce::Rectangle<float> label_under (const juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box)
{
    const auto f = g.getCurrentFont();
    const float tw = f.getStringWidthFloat (text);
    return { box.getX() + box.getWidth() / 2.0f - tw / 2.0f, box.getBottom(), tw, f.getHeight() };
}
} // namespace

std::array<Control_Module_Base*, 4> SolvaneAudioProcessorEditor::panels_in_paint_order() const
{
    // Module indexes: 0 EQ1, 1 EQ2, 2 compressor, 3 gate.
    const int eqs_first = last_other_eq_module_index == 1 ? 0 : 1;
    const int dynamics_first = last_other_comp_gate_module_index == 1 ? 2 : 3;
    auto order = [this] (int a, int b, int c, int d) { return std::array { module_panels[a], module_panels[b], module_panels[c], module_panels[d] }; };
    switch (editor_children.selected_module_index)
    {
        case 0: return order (dynamics_first, 5 - dynamics_first, 1, 0);
        case 1: return order (dynamics_first, 5 - dynamics_first, 0, 1);
        case 2: return order (eqs_first, 1 - eqs_first, 3, 2);
        default: return order (eqs_first, 1 - eqs_first, 2, 3);
    }
}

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
    for (auto* panel : panels_in_paint_order())
    {
        if (panel == &self)
            break;
        beneath.add (panel->panel_bounds.expanded (20.0f).getSmallestIntegerContainer());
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
        constexpr int group = 8;
        juce::Rectangle<float> box;
        int n = 0;
        for (const auto& p : particles)
        {
            const juce::Rectangle<float> r (p.x, p.y, p.w + 10.0f, p.h);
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

void SolvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    auto& hub = editor_children;
    auto& cm = *hub.communication_module;
    const auto& pi = hub.shown_info();
    const float s = cm.resize_scale;
    const float W = Canvas::WIDTH * s;
    const float H = Canvas::HEIGHT * s;
    const float outline = 4.0f * s;
    const float label_height = 31.4f * 1.3f * s;
    const auto label_font = custom_font (label_height);
    const auto [y0, y60] = get_meter_bounds_y (s);
    auto level_y = [y0 = y0, y60 = y60] (float db) { return y60 + (db + 60.0f) / 60.0f * (y0 - y60); };
    const auto mouse = pointer_position();

    // 1. Background.
    g.fillAll (juce::Colours::white);
    g.setFont (label_font);

    // 2. The output meter's particle trail (the clock spawns and moves it).
    {
        const float x0 = input_slider.bounds.getX() + input_slider.bounds.getWidth() / 2.0f;
        for (const auto& r : particles)
        {
            const float a = r.alpha * juce::jlimit (0.0f, 1.0f, (x0 - r.x) / (200.0f * s));
            g.setColour (black_with_alpha (a));
            g.fillRect (r.x, r.y, r.w, r.h);
        }
    }

    // 3. Toggles.
    g.setColour (juce::Colours::white);
    g.fillRect (toggle_box_bounds);
    g.setColour (juce::Colours::black);
    draw_rect_in_clip (g, toggle_box_bounds, outline);
    auto toggle = [&g] (const char* text, juce::Rectangle<float> box, bool on) {
        g.setColour (on ? juce::Colours::black : juce::Colours::grey);
        g.drawText (text, box, juce::Justification::centred, true);
    };
    toggle ("HQ", hq_label_bounds, pi.oversampling_enabled);
    toggle ("hint", hint_label_bounds, cm.show_hint);
    toggle ("sort", sort_label_bounds, cm.sort_buttons_by_track_order);

    // 4. The selector strip.
    paint_select_strip (g);
    g.setFont (label_font);

    // 5. Panels: the pair without the shown module first, its less recently
    // shown member first; then the shown pair, the shown panel last.
    for (auto* panel : panels_in_paint_order())
        panel->draw (g);
    switch (hub.selected_module_index)
    {
        case 0: last_selected_eq_module_index = last_other_eq_module_index = 0; break;
        case 1: last_selected_eq_module_index = last_other_eq_module_index = 1; break;
        case 2: last_selected_comp_gate_module_index = last_other_comp_gate_module_index = 0; break;
        default: last_selected_comp_gate_module_index = last_other_comp_gate_module_index = 1; break;
    }

    // 6. Module tabs in the shown instance's order.
    {
        const auto& frame = module_tab_area.float_bounds;
        g.setColour (juce::Colours::white);
        g.fillRect (frame);
        g.setColour (juce::Colours::black);
        draw_rect_in_clip (g, frame, outline);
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
        auto text_box = [&] (int j, int module) {
            auto& b = *hub.module_buttons[(size_t) module];
            float x = 0.4616189f * W + (float) j * Module_Button::SLOT_PITCH * s;
            float y = 0.0594636f * H;
            if (b.is_dragging)
            {
                x += b.drag_offset_x;
                y -= 40.0f * s;
            }
            const float tw = tab_font.getStringWidthFloat (moduleNames[module]);
            const juce::Rectangle<float> tab (x, y, 138.2f * s, 53.1f * s);
            return juce::Rectangle<float> (tw + 0.6f * fh, 1.2f * fh).withCentre (tab.getCentre());
        };
        for (int j = 0; j < 4; ++j)
        {
            const int n = pi.module_order[j];
            if (n < 0 || n > 3)
                continue;
            g.setColour (module_on (n) ? juce::Colours::black : half_grey);
            g.drawText (moduleNames[n], text_box (j, n), juce::Justification::centred, true);
        }
        for (int j = 0; j < 4; ++j)
            if (pi.module_order[j] == hub.selected_module_index)
            {
                g.setColour (juce::Colours::black);
                draw_rect_in_clip (g, text_box (j, hub.selected_module_index), outline);
            }
        g.setColour (juce::Colours::black);
        for (int j = 0; j < 3; ++j)
        {
            const float x = 0.5623768f * W + (float) j * Module_Button::SLOT_PITCH * s;
            const float y = 0.06845466f * H;
            juce::Path arrow;
            arrow.addTriangle (x, y, x + 15.0f * s, y + 9.0f * s, x, y + 18.0f * s);
            fill_path_in_bounds (g, arrow);
        }
    }

    // 7. Distortion.
    g.setFont (label_font);
    {
        const bool on = pi.distortion_enabled;
        const auto c = on ? juce::Colours::black : half_grey;
        const float e = level_y (pi.distortion_threshold_db.load()) + 40.0f * s;
        g.setColour (c);
        g.drawText ("distortion", distortion_label_bounds, juce::Justification::centredLeft, true);
        static const char* const type_names[] { "clip", "tape", "tube" };
        const int t = pi.distortion_type;
        g.drawText (type_names[t >= 0 && t <= 2 ? t : 0], juce::Rectangle<float> (0.7877671f * W, e + 57.5f * s, 67.5f * s, 23.6f * s),
                    juce::Justification::centredLeft, true);
        g.drawText ("out", distortion_output_slider.bounds, juce::Justification::centredLeft, true);
        g.drawText ("mix", distortion_mix_label_bounds.expanded (2.0f * s), juce::Justification::centredLeft, true);

        const auto& m = distortion_mix_bar_bounds;
        const float bottom = m.getY() + 4.0f * s + juce::jmax (m.getHeight() - 8.0f * s, 0.0f);
        const float top = bottom + pi.distortion_mix * ((m.getY() + 4.0f * s) - bottom);
        g.fillRect (juce::Rectangle<float> (m.getX() + 4.0f * s, top, juce::jmax (m.getWidth() - 8.0f * s, 0.0f), bottom - top));
        draw_rect_in_clip (g, m, outline);

        if (on)
        {
            const bool hovered = distortion_threshold_slider.isMouseOverOrDragging() || distortion_mix_slider.isMouseOverOrDragging()
                                 || distortion_output_slider.isMouseOverOrDragging() || distortion_type_button.isMouseOverOrDragging();
            if (hovered || (distortion_area_bounds.contains (mouse) && ! hub.slider_pressed))
                g.fillRect (juce::Rectangle<float> (0.0f, level_y (pi.distortion_threshold_db.load()), 2199.0f * s, 2.0f * s));

            const float level = pi.distortion_level.load (std::memory_order_acquire);
            const float d = level > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (level)) : -100.0f;
            const float wd = distortion_area_bounds.getWidth() * juce::jlimit (0.0f, 60.0f, d) / 18.0f;
            if (wd > 0.0f)
                g.fillRect (juce::Rectangle<float> (distortion_area_bounds.getCentreX() - wd / 2.0f, 300.0f * s, wd, 2.0f * s));
        }
    }

    // 8. Whole-chain bypass: veils the upper area while the chain is off.
    {
        const auto box = juce::Rectangle<float> (0.9471124f * W, 0.7175479f * H, 101.0f * s, 23.6f * s).expanded (14.0f * s);
        if (pi.bypass)
        {
            g.setColour (juce::Colours::grey);
        }
        else
        {
            g.setColour (bypass_shadow_colour);
            g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, 2199.0f * s, 1438.4f * s).expanded (14.0f * s));
            g.setColour (juce::Colours::black);
        }
        g.setFont (label_font);
        g.drawText ("Bypass", box, juce::Justification::centred, true);
    }

    // 9. Input knob and the level meters below it.
    {
        const auto& in = input_slider.bounds;
        g.setColour (juce::Colours::white);
        g.fillRect (in);
        g.setColour (juce::Colours::black);
        draw_rect_in_clip (g, in, outline);
        g.drawText ("Input", label_under (g, "Input", in), juce::Justification::centred, true);

        if (pi.bypass)
        {
            auto bar = [&g] (const Meter_Base<Master_In_Out>& m, float x, float db, bool limit) {
                const auto& b = m.bounds;
                const float hb = b.getHeight() * (db - m.min_db) / (0.0f - m.min_db);
                const float height = limit ? juce::jmax (juce::jmin (0.6f * b.getHeight(), hb), 0.0f) : juce::jmax (hb, 0.0f);
                g.fillRect (juce::Rectangle<float> (x, b.getY() + b.getHeight() - hb, m.bar_width, height));
            };
            const auto& b = master_meter.bounds;
            const float bw = master_meter.bar_width;
            const float inner = 0.2f * b.getWidth() + bw;
            bar (master_meter, b.getX(), pi.input_level_db.get (0), true);
            bar (master_meter, b.getX() + inner, pi.output_level_db.get (0), false);
            bar (master_meter, b.getRight() - bw - inner, pi.output_level_db.get (1), false);
            bar (master_meter, b.getRight() - bw, pi.input_level_db.get (1), true);

            sidechain_meter.has_signal = false;
            const auto& sb = sidechain_meter.bounds;
            const float sbw = sidechain_meter.bar_width;
            const float sinner = 0.2f * sb.getWidth() + sbw;
            for (int ch = 0; ch < 2; ++ch)
            {
                const float hb = sb.getHeight() * (pi.sidechain_level_db.get (ch) - sidechain_meter.min_db) / (0.0f - sidechain_meter.min_db);
                const float x = ch == 0 ? sb.getX() + sinner : sb.getRight() - sbw - sinner;
                g.fillRect (juce::Rectangle<float> (x, sb.getY() + sb.getHeight() - hb, sbw, juce::jmax (hb, 0.0f)));
                if (hb > 0.0f)
                    sidechain_meter.has_signal = true;
            }
        }
        if (sidechain_meter.has_signal)
            g.drawText ("sc", label_under (g, "sc", sidechain_meter.bounds), juce::Justification::centred, true);
    }

    // 10. Balance: the letters grow toward the side the balance leans to.
    {
        const auto& b = lr_balance_slider.bounds;
        g.setColour (juce::Colours::white);
        g.fillRect (b);
        g.setColour (juce::Colours::black);
        draw_rect_in_clip (g, b, outline);
        const float bal = pi.lr_balance;
        const float half = juce::jmax (b.getWidth() / 2.0f, 0.0f);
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
        g.setFont (label_font);
        g.drawText ("LR Balance", label_under (g, "LR Balance", b), juce::Justification::centred, true);
    }

    // 11. Width and pan.
    {
        const auto& b = pan_slider.bounds;
        g.setColour (juce::Colours::black);
        draw_rect_in_clip (g, b, outline);
        const bool swapped = pi.width <= 0.0f;
        if (width_pan_area_bounds.contains (mouse) || master_out_slider.hovered || pan_slider.hovered || width_slider.hovered)
        {
            const auto f = custom_font (31.4f * 1.3f * 0.9f * s);
            g.setFont (f);
            const float fh = f.getHeight();
            g.drawText (swapped ? "R" : "L", juce::Rectangle<float> (b.getX(), b.getY() - fh - 40.0f * s, fh, fh),
                        juce::Justification::centredLeft, true);
            g.drawText (swapped ? "L" : "R", juce::Rectangle<float> (b.getRight() - fh, b.getY() - fh - 40.0f * s, fh, fh),
                        juce::Justification::centredRight, true);
        }
        g.setFont (label_font);
        const float tc = juce::jmax (std::ceil (label_font.getStringWidthFloat ("Width/Pan")), 0.0f);
        g.drawText ("Width/Pan", juce::Rectangle<float> (b.getX() - 10.0f * s - tc, b.getY(), tc, juce::jmax (label_font.getHeight(), 0.0f)),
                    juce::Justification::centred, true);
    }

    // 12. Output.
    g.setColour (juce::Colours::black);
    draw_rect_in_clip (g, master_out_slider.bounds, outline);
    g.drawText ("Output", label_under (g, "Output", master_out_slider.bounds), juce::Justification::centred, true);

    // 13. The host track's solo and mute.
    if (cm.host_supports_track_info)
    {
        g.setColour (pi.track_solo ? juce::Colours::black : juce::Colours::grey);
        g.drawText ("solo", juce::Rectangle<float> (0.8332879f * W - 14.0f * s, 0.7175479f * H - 14.0f * s, 88.6f * s, 51.6f * s),
                    juce::Justification::centred, true);
        g.setColour (pi.track_mute ? juce::Colours::black : juce::Colours::grey);
        g.drawText ("mute", juce::Rectangle<float> (0.8723965f * W - 14.0f * s, 0.7175479f * H - 14.0f * s, 98.7f * s, 51.6f * s),
                    juce::Justification::centred, true);
    }

    // 14. Hint strip.
    if (cm.show_hint && hub.hint_text.isNotEmpty())
    {
        g.setColour (black_with_alpha (hub.hint_fade_task.progress));
        g.setFont (custom_font (30.6f * 1.3f * s));
        g.drawText (hub.hint_text, hint_strip_bounds, juce::Justification::centredLeft, true);
    }
}
