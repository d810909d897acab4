#pragma once

#include <type_traits>

#include "editor/Editor_Children.h"
#include "panels/eq/EQ_Functions.h"

// The press, drag, release, typing and wheel steps of a band widget, shared
// by the pads and the band handles. W has the pad's fields (`children`,
// `handler`, `functions`, `mode`, `q_on_y`, `dragged`, `was_enabled`,
// `button_held`, `listen_press` and the three balloon records); `band` is the
// band it works on.
namespace EQ_Band_Gestures
{
// Steps 1 and 2 of a press: `was_enabled` is of the band the widget held
// before the press.
template <typename W>
void begin_press (W& w, const juce::MouseEvent& e, int band)
{
    w.button_held = true;
    w.dragged = false;
    w.was_enabled = w.handler.record (w.children.shown_info(), band).enabled;
    w.mode = Mouse_Mode::of (e);
    w.children.mouse_handler.set_press (e);
}

template <typename W>
void hide_linked (W& w)
{
    w.freq_panel_info->show_linked_values = false;
    w.gain_panel_info->show_linked_values = false;
    w.q_panel_info->show_linked_values = false;
}

// What a widget's press drives: vertically gain or Q, horizontally
// frequency. The two-dimensional one drives Q instead of gain on a band
// without gain.
struct Axes
{
    bool gain = false;
    bool q = false;
    bool freq = false;
};

template <typename W>
Axes axes_of (const W& w, EQ_Slider_Type kind)
{
    switch (kind)
    {
        case EQ_Slider_Type::two_d: return { ! w.q_on_y, w.q_on_y, true };
        case EQ_Slider_Type::gain: return { true, false, false };
        case EQ_Slider_Type::freq: return { false, false, true };
        case EQ_Slider_Type::q: return { false, true, false };
    }
    return {};
}

// The balloons of what the press drives list the linked values; a gain
// strip's only on a band with gain.
template <typename W>
void show_linked (W& w, EQ_Slider_Type kind)
{
    const auto a = axes_of (w, kind);
    if (a.freq)
        w.freq_panel_info->show_linked_values = true;
    if (a.q)
        w.q_panel_info->show_linked_values = true;
    if (a.gain && ! w.q_on_y)
        w.gain_panel_info->show_linked_values = true;
}

// Ctrl: the vertical value reset, or restored (held until the release).
template <typename W>
void press_reset (W& w, EQ_Slider_Type kind, int band)
{
    const auto a = axes_of (w, kind);
    w.children.reset_component = &w;
    if (a.q)
        w.functions.reset_restore_q (band);
    if (a.gain)
        w.functions.reset_restore_gain (band);
}

// Right button on a two-dimensional widget: the band switched on and
// listened to, the host tracks soloed, a frequency drag.
template <typename W>
void press_listen (W& w, int band)
{
    auto& fn = w.functions;
    // A press whose release never arrived is closed before this one.
    w.listen_press.abandon();
    w.children.mouse_handler.hide_mouse_cursor();
    fn.set_enabled (band, true);
    w.handler.solo_band (band, true);
    w.host_soloed = w.listen_press.begin (w, w.handler.id (band, "freq"),
                                          std::decay_t<decltype (w.handler)>::side_chain ? juce::String()
                                                                                          : w.handler.id (band, "listen"));
    fn.start_change_freq (band);
}

// Plain: the band switched on and the drags of what the press drives begun.
template <typename W>
void press_plain (W& w, EQ_Slider_Type kind, int band)
{
    const auto a = axes_of (w, kind);
    auto& fn = w.functions;
    w.children.mouse_handler.hide_mouse_cursor();
    // Touching a band switches it on.
    fn.set_enabled (band, true);
    if (a.q)
        fn.start_change_q (band);
    if (a.gain)
        fn.start_change_gain (band);
    if (a.freq)
        fn.start_change_freq (band);
}

template <typename W>
void press_by_mode (W& w, EQ_Slider_Type kind, int band)
{
    if (w.mode == Mouse_Mode::ctrl)
        press_reset (w, kind, band);
    else if (w.mode == Mouse_Mode::right && kind == EQ_Slider_Type::two_d)
        press_listen (w, band);
    else if (w.mode == Mouse_Mode::plain)
        press_plain (w, kind, band);
}

template <typename W>
void drag_band (W& w, const juce::MouseEvent& e, EQ_Slider_Type kind, int band)
{
    auto& mh = w.children.mouse_handler;
    if (w.mode == Mouse_Mode::right && ! w.listen_press.still_live())
        return;
    w.dragged = true;
    const float k = Mouse_Mode::drag_rate (e.mods);
    const auto p = e.getScreenPosition().toFloat();
    const float dx = (p.x - mh.last_mouse_position.x) * k;
    const float dy = (mh.last_mouse_position.y - p.y) * k;
    auto& fn = w.functions;

    if (w.mode == Mouse_Mode::right)
    {
        if (kind == EQ_Slider_Type::two_d)
            fn.change_freq (band, dx);
    }
    else if (w.mode == Mouse_Mode::plain)
    {
        const auto a = axes_of (w, kind);
        if (a.q)
            fn.change_q (band, dy);
        if (a.gain)
            fn.change_gain (band, dy);
        if (a.freq)
            fn.change_freq (band, dx);
    }
    mh.last_mouse_position = p;
}

// The end of a listening press, unless it was abandoned (the shown instance
// changed) meanwhile.
template <typename W>
void release_listen (W& w, int band)
{
    if (! w.listen_press.still_live())
        return;
    auto& mh = w.children.mouse_handler;
    mh.show_mouse_cursor (w);
    mh.set_mouse_position_on_up (w);
    w.functions.end_change_freq (band);
    w.handler.solo_band (band, false);
    w.listen_press.finish();
}

template <typename W>
void release_plain (W& w, EQ_Slider_Type kind, int band)
{
    const auto a = axes_of (w, kind);
    auto& mh = w.children.mouse_handler;
    auto& fn = w.functions;
    mh.show_mouse_cursor (w);
    mh.set_mouse_position_on_up (w);
    if (a.q)
        fn.end_change_q (band);
    if (a.gain)
        fn.end_change_gain (band);
    if (a.freq)
        fn.end_change_freq (band);
    // A click without movement on an enabled band switches it off.
    if (kind == EQ_Slider_Type::two_d && ! w.dragged && w.was_enabled)
        fn.set_enabled (band, false);
}

template <typename W>
void release_band (W& w, EQ_Slider_Type kind, int band)
{
    if (w.mode == Mouse_Mode::ctrl)
        w.children.reset_component = nullptr;
    else if (w.mode == Mouse_Mode::right && kind == EQ_Slider_Type::two_d)
        release_listen (w, band);
    else if (w.mode == Mouse_Mode::plain)
        release_plain (w, kind, band);
    w.dragged = false;
}

template <typename W>
void open_typing (W& w, const juce::MouseEvent& e, EQ_Slider_Type kind, int band)
{
    if (! Mouse_Mode::is_plain_press (e))
        return;
    Parameter_Panel_Info* info = nullptr;
    const char* word = "freq";
    switch (kind)
    {
        case EQ_Slider_Type::two_d:
            if (w.handler.has_gain (band))
            {
                info = w.gain_panel_info;
                word = "gain";
            }
            else
            {
                info = w.freq_panel_info;
            }
            break;
        case EQ_Slider_Type::gain: info = w.gain_panel_info; word = "gain"; break;
        case EQ_Slider_Type::freq: info = w.freq_panel_info; break;
        case EQ_Slider_Type::q: info = w.q_panel_info; word = "q"; break;
    }
    info->parameter_id = w.handler.id (band, word);
    w.children.parameter_text_editor.receive_input (*info);
}

// A wheel step of Q while the widget is held (pads) or over it (handles).
template <typename W>
void wheel_q_step (W& w, const juce::MouseEvent& e, int band, float d)
{
    w.q_panel_info->show_linked_values = true;
    w.functions.change_q_complete (band, d * (e.mods.isShiftDown() ? 0.02f : 0.060000002f));
}
} // namespace EQ_Band_Gestures
