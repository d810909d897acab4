#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "editor/Animation_Task.h"
#include "editor/Instance_Indexes.h"
#include "editor/controls/Editor_Buttons.h"
#include "editor/balloons/Fukidashi.h"
#include "editor/Mouse_Handler.h"
#include "editor/balloons/Parameter_Panel_Info.h"
#include "editor/strip/Select_Strip.h"
#include "processor/Communication_Module.h"

class SolvaneAudioProcessor;
class SolvaneAudioProcessorEditor;
struct Processor_Info;
struct EQ_Band_Record;

// One linked instance of an editor's selection.
struct Selected_Index
{
    int instance_index = 0;
    bool inverted = false;
    float x_start = 0.0f;
    float y_start = 0.0f;
    float value_before_reset = 0.0f;
    int reset_instance_index = 0;
    juce::String reset_parameter_id;
};

// Instance `removed` has left: its entries go, every index above it (the
// reset's too) moves down by one. An emptied selection stays empty.
void remove_instance_from (std::vector<Selected_Index>& selection, int removed);

// The editor's interaction hub. It holds the selection of linked instances
// (the first is the one shown), is the only road by which the editor changes
// parameters (gestures on every linked instance, then a "notify" pulse on the
// own instance), owns the shared interaction furniture (balloons, typing box,
// hint, host mute and solo, module tabs, strip buttons) and defines the mouse
// grammar the widgets follow.
//
// Message thread only. Instances are reached through the registry, whose
// lock is taken only to look them up, never while calling into JUCE.
class Editor_Children
{
public:
    using Animation_Task_Base = ::Animation_Task_Base;
    using Hint_Fade_Animation_Task = ::Hint_Fade_Animation_Task;
    using Fukidashi_Painter = ::Fukidashi_Painter;
    using Parameter_Text_Editor = ::Parameter_Text_Editor;
    using Cancel_Text_Input_Componenet = ::Cancel_Text_Input_Componenet;
    using Fukidashi_Fade_Out_Mouse_Listener = ::Fukidashi_Fade_Out_Mouse_Listener;
    template <typename H>
    using Presonus_Button = ::Presonus_Button<H>;
    using Presonus_Button_Mute_Handler = ::Presonus_Button_Mute_Handler;
    using Presonus_Button_Solo_Handler = ::Presonus_Button_Solo_Handler;
    using Presonus_Button_By_Shortcut_Listener = ::Presonus_Button_By_Shortcut_Listener;
    using Module_Button = ::Module_Button;
    using Comp_Gate_Switch_Listener = ::Comp_Gate_Switch_Listener;
    using Resize_Scale_Mouse_Listener = ::Resize_Scale_Mouse_Listener;
    using Select_Button = ::Select_Button;
    using Select_Button_New_Line_Mouse_Listener = ::Select_Button_New_Line_Mouse_Listener;
    using Select_Button_Scroll_Mouse_Listener = ::Select_Button_Scroll_Mouse_Listener;

    Editor_Children (SolvaneAudioProcessor& own_processor, SolvaneAudioProcessorEditor& owning_editor);
    ~Editor_Children();

    std::vector<Selected_Index> sel_inds;
    int editor_index = -1;
    float x_drag_offset = 0.0f;
    float y_drag_offset = 0.0f;
    // Set by the registry on whatever thread the host creates an instance;
    // the strip takes them (exchange) before it rebuilds, so a request made
    // during a rebuild is kept for the next tick.
    std::atomic<bool> recreate_select_buttons { true };
    std::atomic<bool> update_select_buttons { true };
    bool order_from_last_button_index = true;
    SolvaneAudioProcessor& processor;
    SolvaneAudioProcessorEditor& editor;
    MouseHandler mouse_handler;
    bool select_button_hovered = false;
    int hovered_select_instance_index = -1;
    bool slider_pressed = false;
    juce::SharedResourcePointer<Communication_Module> communication_module;
    int fallback_instance_index = 0;
    juce::Component::SafePointer<juce::Component> reset_component;
    Presonus_Button<Presonus_Button_Mute_Handler> presonus_mute_button;
    Presonus_Button<Presonus_Button_Solo_Handler> presonus_solo_button;
    Presonus_Button_By_Shortcut_Listener presonus_shortcut_listener;
    Comp_Gate_Switch_Listener comp_gate_switch_listener;
    Select_Button_New_Line_Mouse_Listener select_button_new_line_listener;
    Select_Button_Scroll_Mouse_Listener select_button_scroll_listener;
    std::vector<std::unique_ptr<Select_Button>> select_buttons;
    bool select_button_dragging = false;
    int dragged_select_button_index = -1;
    juce::Point<float> select_button_drag_offset;
    // ---- selector strip (defined in Select_Strip.cpp) ----
    // Label texts and widths by instance index, re-measured when a name or
    // the scale changes.
    mutable std::vector<Select_Button_Label> select_button_labels;
    const Select_Button_Label& select_button_label (int instance_index) const;
    // Pixel width of the button at a strip position: label width + 30 s.
    float get_select_button_w_by_button_index (const int& position) const;
    // Row under a pixel y (row 0 when none), and the position a button
    // dropped at (x, y) would go before (the end of that row when none).
    int get_mouse_over_row_index (float y) const;
    int get_mouse_over_button_index (float x, float y) const;
    void sort_sel_inds_by_button_i_ascending (std::vector<Selected_Index>& v) const;
    // ---- end of selector strip ----
    Hint_Fade_Animation_Task hint_fade_task;
    std::array<std::unique_ptr<Module_Button>, 4> module_buttons;
    Resize_Scale_Mouse_Listener resize_scale_listener;
    Fukidashi_Painter x_fukidashi_painter;
    Fukidashi_Painter y_fukidashi_painter;
    Fukidashi_Painter w_fukidashi_painter;
    Fukidashi_Painter text_input_fukidashi_painter;
    Fukidashi_Fade_Out_Mouse_Listener fukidashi_fade_out_listener;
    Parameter_Text_Editor parameter_text_editor;
    Cancel_Text_Input_Componenet cancel_text_input_component;
    int hovered_eq_band_index = -1;
    Parameter_Panel_Info eq_freq_panel_infos[2];
    Parameter_Panel_Info eq_gain_panel_infos[2];
    Parameter_Panel_Info eq_q_panel_infos[2];
    Parameter_Panel_Info comp_sc_eq_panel_infos[3];
    Parameter_Panel_Info gate_sc_eq_panel_infos[3];
    std::function<void()> track_select_callback = [] {};
    std::function<void (const int&)> module_change_callback = [] (const int&) {};
    int selected_module_index = 2;
    juce::String hint_text;
    // Listens to every mouse event of the editor (added by the editor):
    // keeps the pointer's events with the editor it is over, and notices
    // the pointer leaving the window.
    Pointer_Window_Listener pointer_window_listener { *this };

    // ---- parameter protocol (values normalised 0..1) ----
    void change_value_complete (const juce::String& id, float value);
    void change_value_complete_by_int (const juce::String& id, int value);
    void change_value_complete_by_delta (const juce::String& id, float delta);
    void change_value_complete_by_delta_linked_to_top (const juce::String& id, float delta);
    void start_change_x (const juce::String& id, const bool& link_all);
    void start_change_y (const juce::String& id, const bool& link_all);
    void change_value_x (const juce::String& id, float delta, const bool& link_all, const bool& allow_invert);
    void change_value_y (const juce::String& id, float delta, const bool& link_all, const bool& allow_invert);
    void end_change (const juce::String& id, const bool& link_all);
    void reset_restore_value_complete (const juce::String& id);
    // Typed text on every linked instance; a text the parameter cannot read
    // changes no instance.
    void change_value_complete_by_text (const juce::String& id, const juce::String& text);
    // Begin, 1.0, value-changed message, end on the own instance's "notify".
    void notify();
    // Ends every drag still open (an editor closed in the middle of one),
    // so that no host is left with a gesture that never ends.
    void end_open_drags();

    // Where an EQ band's handle sits inside the display rectangle.
    juce::Point<float> get_eq_dot_position (const EQ_Band_Record& band, const juce::Rectangle<float>& r) const;

    // ---- instances ----
    // The instance at a registry index, or null when there is none (an
    // instance may have left since the index was stored).
    Processor_Info* instance_info (int instance_index) const;
    // The shown instance: the first of the selection, else the fallback,
    // else the own instance.
    Processor_Info& shown_info() const;
    int shown_instance_index() const;
    // The linked instances, shown first (skipping any that no longer exist).
    std::vector<Processor_Info*> linked_infos() const;
    static juce::RangedAudioParameter* find_parameter (const Processor_Info& info, const juce::String& id);
    // The host track name, or "Track N" for an instance the host names not.
    static juce::String track_label (const Processor_Info& info);

    // What the registry calls on every open editor when instances come and
    // go, or tracks change (given with `add_editor`).
    static const Editor_Hooks& registry_hooks();
    // What else keeps instance indexes through a gesture; renumbered with
    // the selection when an instance leaves.
    void add_index_holder (Instance_Index_Holder& holder);
    void remove_index_holder (Instance_Index_Holder& holder);
    // The registry's removal of instance `removed`, under its lock: every
    // instance index the editor keeps is renumbered or dropped.
    void instance_removed (int removed);

    // ---- furniture ----
    // Entering a control: its hint goes to the strip, fading in.
    void show_hint (const juce::String& hint);
    void hide_all_fukidashi();
    // The pointer left the editor's window: the hover balloons hide (the
    // typing balloon stays while its box is open) and the hint fades out.
    void pointer_left_window();
    // Points the x, y and w balloons at these records (null hides one) and
    // hides the typing balloon.
    void show_fukidashi (Parameter_Panel_Info* x, Parameter_Panel_Info* y, Parameter_Panel_Info* w);

private:
    std::vector<Instance_Index_Holder*> index_holders;

    // The drags begun and not yet ended: their ID, whether they reach every
    // linked instance, and the instances whose gesture they began (what a
    // close ends, whatever the selection has become meanwhile).
    struct Open_Drag
    {
        juce::String id;
        bool link_all = false;
        std::vector<int> instances;
    };
    std::vector<Open_Drag> open_drags;
    void end_gestures (const juce::String& id, const std::vector<int>& instances);

    // One complete change (begin, value, message, end) on one instance.
    static void change_complete_on (juce::RangedAudioParameter& p, float value);
    void start_change (const juce::String& id, bool link_all, float& offset, float Selected_Index::*start);
    void change_value (const juce::String& id, float delta, bool link_all, bool allow_invert, float& offset,
                       float Selected_Index::*start);

    JUCE_DECLARE_NON_COPYABLE (Editor_Children)
};
