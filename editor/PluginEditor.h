#pragma once

#include <array>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <cstdint>
#include <deque>
#include <utility>

#include "editor/controls/Bypass_Button.h"
#include "editor/controls/CSlider.h"
#include "editor/Control_Module_Base.h"
#include "editor/controls/Editor_Buttons.h"
#include "editor/Editor_Children.h"
#include "editor/Editor_Layout.h"
#include "panels/dynamics/Comp_Gate_Control_Module.h"
#include "panels/eq/EQ_Control_Module.h"
#include "panels/Meters.h"

class SolvaneAudioProcessor;

// One particle of the output meter's trail.
struct Rect_With_Alpha
{
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f, alpha = 0.0f;
};

// The design canvas: 2199 x 1957.5 design units, 60 more with the hint strip.
namespace Canvas
{
inline constexpr float WIDTH = Layout::CANVAS_WIDTH;
inline constexpr float HEIGHT = Layout::CANVAS_HEIGHT;
inline constexpr float HINT_HEIGHT = 60.0f;
inline constexpr int MIN_WIDTH = 659;
inline constexpr int MAX_WIDTH = 2199;

inline float height (bool with_hint) { return with_hint ? HEIGHT + HINT_HEIGHT : HEIGHT; }

// The window size of a scale. A scale taken from a width gives that width
// back even where 2199 x (w / 2199) falls a hair short of w in floats, so a
// window never shrinks by a pixel each time it is opened.
int window_width (float s);
int window_height (float s, bool with_hint);

// The scale at which the whole canvas fits a window of w x h pixels: the
// width's own when the canvas fits the height at it, else the height's. A
// scale that already fits one side to the pixel is kept exact.
float fit_scale (int w, int h, bool with_hint, float current);
} // namespace Canvas

// Pixel heights of 0 dB and -60 dB on every level meter of the editor.
std::pair<float, float> get_meter_bounds_y (float const& s);

// The plug-in's editor: one design canvas scaled by the process-wide editor
// scale, with every module shown at once (the selected one full size). All
// widgets are invisible hit areas; `paint` draws everything.
class SolvaneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    private juce::Timer
{
public:
    explicit SolvaneAudioProcessorEditor (SolvaneAudioProcessor& p);
    ~SolvaneAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void timerCallback() override;

    void set_bounds_of_all_the_transformable_components();
    void recreate_or_update_select_buttons();
    // Strip layout: rows and x of every position, and one button's rectangle.
    void store_row_and_x_of_each_select_buttons();
    juce::Rectangle<float> get_select_button_bounds (int position) const;
    // The strip's frame contents: labels, row-break markers, the dragged group.
    void paint_select_strip (juce::Graphics& g);

    // What every step of a paint reads, taken once at its start.
    struct Paint_Frame
    {
        Paint_Frame (const Processor_Info& p, const Communication_Module& c) : pi (p), cm (c) {}
        const Processor_Info& pi;
        const Communication_Module& cm;
        float s = 0.4f, W = 0.0f, H = 0.0f, outline = 0.0f;
        juce::Font label_font;
        float y0 = 0.0f, y60 = 0.0f;
        juce::Point<float> mouse;
        // The meters' scale: 0 dB at y0, -60 dB at y60.
        float level_y (float db) const { return y60 + (db + 60.0f) / 60.0f * (y0 - y60); }
    };
    Paint_Frame make_paint_frame() const;
    // The steps of a paint, back to front.
    void paint_background (juce::Graphics& g, const Paint_Frame& f);
    void paint_particles (juce::Graphics& g, const Paint_Frame& f);
    void paint_toggles (juce::Graphics& g, const Paint_Frame& f);
    void paint_panels (juce::Graphics& g);
    void paint_module_tabs (juce::Graphics& g, const Paint_Frame& f);
    void paint_distortion (juce::Graphics& g, const Paint_Frame& f);
    void paint_bypass_veil (juce::Graphics& g, const Paint_Frame& f);
    void paint_input_and_meters (juce::Graphics& g, const Paint_Frame& f);
    void paint_balance (juce::Graphics& g, const Paint_Frame& f);
    void paint_width_pan (juce::Graphics& g, const Paint_Frame& f);
    void paint_output (juce::Graphics& g, const Paint_Frame& f);
    void paint_track_solo_and_mute (juce::Graphics& g, const Paint_Frame& f);
    void paint_hint (juce::Graphics& g, const Paint_Frame& f);
    // The panels in the order paint draws them.
    std::array<Control_Module_Base*, 4> panels_in_paint_order() const;
    // Where the editor may have drawn before `self` in this paint; elsewhere
    // under the panel lies the editor's white.
    juce::RectangleList<int> drawn_beneath (const Control_Module_Base& self) const;
    // What of the strip moves with the audio alone (each button's level).
    void add_select_strip_live_regions (Live_Regions& regions) const;

    // The pointer relative to the editor, as the last mouse event left it.
    juce::Point<float> pointer_position() const;

    // What a clock tick repaints: the whole window when anything it shows
    // may have changed (a setting of a linked instance, a track, the strip,
    // the pointer, an animation), otherwise only what moves with the audio
    // (meters, particles, drive bar, each panel's live parts).
    struct Repaint_Plan
    {
        bool full = true;
        juce::RectangleList<int> live;
    };
    Repaint_Plan plan_repaint();
    Repaint_Plan last_repaint_plan;
    // Gives each balloon painter the bounds of what it draws.
    void update_balloon_bounds();
    // Spawns and moves the output meter's particles, once per tick.
    void update_particles();
    // Instances the host stopped sending audio to show silence.
    void rest_meters_of_quiet_instances();
    std::uint32_t shown_audio_stops = 0;

    // The sliders' balloon records and hints, from tables.
    void place_balloons();
    void set_hints();

    // Resize limits, fixed aspect and size from the shared scale and the
    // hint flag (at opening and when the hint strip is switched).
    void set_size_limits_and_size();
    // A host that sized the window off the canvas's proportions is asked
    // for the nearest size of them; one that does not follow keeps its size,
    // with the spare band painted as the canvas, and is not asked again.
    void ask_host_for_own_proportions();
    void fill_host_area();
    bool proportions_request_pending = false;
    juce::Point<int> declined_size;

    class Presonus_Info_Handler : public juce::Timer
    {
    public:
        explicit Presonus_Info_Handler (SolvaneAudioProcessorEditor& e) : editor (e) {}
        ~Presonus_Info_Handler() override { stopTimer(); }
        void timerCallback() override;
        SolvaneAudioProcessorEditor& editor;
    };

    SolvaneAudioProcessor& audio_processor;
    Editor_Children editor_children;
    juce::Rectangle<float> toggle_box_bounds;
    juce::Rectangle<float> hq_label_bounds, hint_label_bounds, sort_label_bounds;
    juce::Rectangle<float> select_strip_frame;
    juce::Rectangle<float> distortion_label_bounds;
    juce::Rectangle<float> distortion_mix_label_bounds;
    juce::Rectangle<float> distortion_mix_bar_bounds;
    juce::Rectangle<float> distortion_area_bounds;
    juce::Rectangle<float> width_pan_area_bounds;
    juce::Rectangle<float> hint_strip_bounds;
    Presonus_Info_Handler presonus_info_handler { *this };
    Distortion_Slider distortion_threshold_slider;
    Distortion_Type_Button distortion_type_button;
    CSlider distortion_output_slider;
    CSlider distortion_mix_slider;
    CSlider input_slider;
    CSlider master_out_slider;
    CSlider lr_balance_slider;
    CSlider pan_slider;
    CSlider width_slider;
    juce::Component select_strip_area;
    Custom_Component module_tab_area;
    Bypass_Button<Bypass_Oversampling> oversampling_button;
    Hint_Button hint_button;
    Sort_Button sort_button;
    Bypass_Button<Bypass_All> bypass_all_button;
    EQ_Control_Module eq_top_panel;
    EQ_Control_Module eq_bottom_panel;
    Comp_Gate_Control_Module<Comp_Control_Module_Utility> comp_panel;
    Comp_Gate_Control_Module<Gate_Control_Module_Utility> gate_panel;
    Control_Module_Base* module_panels[4];
    EQ_Control_Module* eq_control_modules[2];
    In_Out_Meter<Sidechain_In_Out> sidechain_meter;
    In_Out_Meter<Master_In_Out> master_meter;
    std::deque<Rect_With_Alpha> particles;
    // Where particles that left the window this tick were last drawn.
    juce::Rectangle<float> dropped_particles;

private:
    // Any mouse event anywhere in the editor: what is drawn may follow it.
    // Each also tells where the pointer now is, so that painting never asks
    // the window system (a round trip to the X server every repaint).
    struct Activity_Listener : juce::MouseListener
    {
        explicit Activity_Listener (juce::Component& c) : owner (c) {}
        void mouseMove (const juce::MouseEvent& e) override { note (e); }
        void mouseEnter (const juce::MouseEvent& e) override { note (e); }
        // Leaving the window, the event holds where the pointer went.
        void mouseExit (const juce::MouseEvent& e) override { note (e); }
        void mouseDown (const juce::MouseEvent& e) override { note (e); }
        void mouseDrag (const juce::MouseEvent& e) override { note (e); }
        void mouseUp (const juce::MouseEvent& e) override { note (e); }
        void mouseDoubleClick (const juce::MouseEvent& e) override { note (e); }
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails&) override { note (e); }
        void note (const juce::MouseEvent& e)
        {
            active = true;
            pointer = e.getEventRelativeTo (&owner).position;
        }
        juce::Component& owner;
        bool active = true;
        // Far outside until the first event.
        juce::Point<float> pointer { -1.0e6f, -1.0e6f };
    };
    Activity_Listener activity_listener { *this };
    std::uint64_t last_signature = 0;
    int ticks_since_full_repaint = 0;
    bool any_animation_running() const;
    std::uint64_t shown_state_signature() const;

    void setup_callbacks();
    void release_open_press();
    void attach_resize_corner_listener();
    // Every panel pops out from almost nothing to its resting size.
    void pop_out_panels();
    juce::ResizableCornerComponent* listened_corner = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SolvaneAudioProcessorEditor)
};
