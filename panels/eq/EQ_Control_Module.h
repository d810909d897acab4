#pragma once

#include <array>
#include <memory>
#include <vector>

#include "editor/controls/Bypass_Button.h"
#include "editor/Control_Module_Base.h"
#include "panels/eq/EQ_Drawing.h"
#include "panels/eq/EQ_Band_Select_Button.h"
#include "panels/eq/EQ_Dot.h"
#include "panels/eq/EQXYPad.h"
#include "panels/eq/EQ_Side_Controls.h"
#include "panels/Meters.h"

struct Processor_Info;
struct EQ_Band_Record;

// The panel of one equaliser module ("EQ1" or "EQ2"): the display with the
// band curves, handles and the live spectrum, the small pad of the selected
// band with its strips and value boxes, band selectors, shape, stereo and
// output controls, the two switches and the level meter. The widgets are
// transparent; `draw` paints the panel from the shown instance.
class EQ_Control_Module : public Control_Module_Base
{
public:
    // Over the other equaliser's thumbnail: hovering previews it, a press
    // shows it.
    class Other_EQ_Module_Selector : public Custom_Component
    {
    public:
        std::function<void (const int&, const int&)> on_enter_callback;
        std::function<void (const int&, const int&)> on_down_callback;
        std::function<void (const int&, const int&)> on_exit_callback;
        EQ_Control_Module* owner = nullptr;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
    };

    EQ_Control_Module (Editor_Children& hub, Index::Modules const& module);
    ~EQ_Control_Module() override;

    std::array<std::unique_ptr<EQ_Band_Select_Button<EQ_Param_Handler>>, 6> band_select_buttons;
    EQXYPad<EQ_Param_Handler> xy_pad;
    EQXYPad<EQ_Param_Handler> gain_pad;
    EQXYPad<EQ_Param_Handler> freq_pad;
    EQXYPad<EQ_Param_Handler> q_pad;
    Eq_shape_button shape_button;
    EQ_LR_MS_Button lr_ms_button;
    std::array<std::unique_ptr<EQ_Dot>, 6> dots;
    EQXYPad<EQ_Param_Handler> gain_value_box;
    EQXYPad<EQ_Param_Handler> freq_value_box;
    EQXYPad<EQ_Param_Handler> q_value_box;
    EQ_Output_Slider output_slider;
    Bypass_Button<Bypass_EQ> bypass_button;
    Bypass_Button<Bypass_EQ_Auto_Gain> auto_gain_button;
    In_Out_Meter<EQ_In_Out> meter;
    juce::Rectangle<float> output_box_bounds;
    juce::Rectangle<float> output_label_bounds;
    juce::Rectangle<float> title_bounds;
    int band_of_rank[6] { 0, 1, 2, 3, 4, 5 };
    int rank_of_band[6] { 0, 1, 2, 3, 4, 5 };
    Other_EQ_Module_Selector other_eq_module_selector;
    int other_eq_module_index;
    float analyser_decay = 0.9636404514f;
    float analyser_magnitude_scale = 1.0f / 1024.0f;
    std::vector<juce::Point<float>> analyser_points;
    Scale_Animation_Task<Control_Module_Base> hover_scale_task;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void init_selected_band_index() override;
    void draw (juce::Graphics& g) override;
    void resized_by_parameter_change() override;
    void update_panel_bounds() override;
    void on_select() override;
    void on_deselect() override;
    // Only the shown equaliser moves with the audio: its spectrum and meter.
    void add_live_regions (Live_Regions& regions) const override;
    void take_frame_levels() override { meter.take_frame_levels(); }

    // The display, curves, handles and labels, then the control area.
    void draw_eq_panel (juce::Graphics& g);
    // Text centred in `area` over a halo of twelve copies in the outline
    // colour, `radius` around it.
    static void draw_outlined_text (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Colour text_colour,
                                    juce::Colour outline_colour, float radius);

    // Band selectors in frequency order, stable for equal frequencies.
    void sort_band_selector_by_freq (const Processor_Info& info);

    EQ_Control_Module& other_panel() const;
    // The rectangle an equaliser panel takes at its minimum scale.
    juce::Rectangle<float> thumbnail_bounds (int eq_index) const;
    // The shared editor scale times this panel's scale.
    float full_scale() const;
    // Where a band's handle square is, in editor pixels.
    juce::Rectangle<float> dot_bounds (int band) const { return dots[(size_t) band]->bounds; }

    // What every part of one frame's drawing shares.
    struct Frame
    {
        Processor_Info* info = nullptr;
        int module = 0;
        float R = 1.0f, S = 1.0f, s = 1.0f, u = 1.0f;
        float alpha = 1.0f;
        juce::uint8 alpha_byte = 255;
        juce::Colour ink;
        juce::Rectangle<float> A;
        float B = 0.0f, right = 0.0f, y0db = 0.0f;
        double fs = 44100.0;
        // log2 (min (fs / 2, 20000) / 10): the display's span in octaves.
        double octaves = 11.0;

        float x_of_freq (float f) const;
        float y_of_db (float db) const { return B + (db + 24.0f) * (A.getY() - B) / 40.0f; }
    };

    // The spectrum of the shown equaliser: takes a window the audio thread
    // handed over, or lets the trace sink, then strokes it.
    void draw_analyser (juce::Graphics& g, const Frame& f);
    // Steps 2 and 3 of the analyser alone (no drawing): true when a window
    // was taken.
    bool update_analyser_points (const Frame& f);

    Frame make_frame() const;
    // Everything the response curves are drawn from, and their outlines
    // worked out from it.
    std::vector<double> curve_inputs (const Frame& f) const;
    void build_response_curves (const Frame& f, int width);
    int evaluate_response_curves (const Frame& f, int width);
    void evaluate_band_curve (const Frame& f, int width, const EQ_Band_Record& r, float gain, float freq, std::vector<float>& out,
                              int channel);
    void outline_band_curves (const Frame& f, int width);
    void outline_selected_band_fill (const Frame& f);
    void outline_channel_totals (const Frame& f, int width, int mask);
    void add_stroked_piece (juce::Colour colour, const juce::Path& path, float thickness);
    // The steps of `draw_controls`.
    void draw_band_selectors (juce::Graphics& g, const Frame& f);
    void draw_shape_icon (juce::Graphics& g, const Frame& f);
    void draw_stereo_mode_letters (juce::Graphics& g, const Frame& f);
    void draw_captions_and_outline (juce::Graphics& g, const Frame& f);

    // What the last frame drew, per pixel column, as amplitude ratios: a
    // band's curve, and a channel's total (0 both, 1 L, 2 R, 3 M, 4 S).
    const std::vector<float>& drawn_band_curve (int band) const { return work.band_curves[juce::jlimit (0, 5, band)]; }
    const std::vector<float>& drawn_total (int channel) const { return work.totals[juce::jlimit (0, 4, channel)]; }

private:
    void draw_listen_veil (juce::Graphics& g, const Frame& f);
    void draw_response_curves (juce::Graphics& g, const Frame& f);
    void draw_band_handles (juce::Graphics& g, const Frame& f);
    void draw_value_box_labels (juce::Graphics& g, const Frame& f);
    void draw_small_pad (juce::Graphics& g, const Frame& f);
    void draw_controls (juce::Graphics& g, const Frame& f);

    // The display's column frequencies as the prototypes' X, kept while the
    // width and rate stay the same.
    void update_columns (const Frame& f, int width);

    // Reused every frame, so that drawing allocates nothing once grown.
    struct Workspace
    {
        int width = -1;
        double fs = 0.0;
        std::vector<float> column_x2;
        std::vector<float> totals[5];
        std::vector<float> band_curves[6];
        std::vector<float> partner_curves[6];
        std::vector<float> stage;
        juce::Path band_paths[6];
        juce::Path partner_paths[6];
        juce::Path line, stroked;
        // The response curves' outlines in drawing order with their colours,
        // and what they were worked out from.
        struct Curve_Piece
        {
            juce::Colour colour;
            juce::Path outline;
        };
        std::vector<Curve_Piece> curve_pieces;
        std::vector<double> curve_key;
    };
    Workspace work;

    // The panel's texts laid out at the current scale, and the label widths
    // the value boxes keep clear of the right edge.
    struct Text_Cache
    {
        float s = -1.0f;
        juce::Font label;
        float freq_w = 0.0f, gain_w = 0.0f;
        Text_Line freq, q, gain, freq_large, q_large, gain_large;
        Text_Line letters[4];
        Text_Line title, auto_gain, output, bypass;
    };
    const Text_Cache& text_cache (float s);
    Text_Cache texts;

    JUCE_DECLARE_NON_COPYABLE (EQ_Control_Module)
};
