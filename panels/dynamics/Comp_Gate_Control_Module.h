#pragma once

#include <array>
#include <memory>

#include "editor/controls/Bypass_Button.h"
#include "editor/controls/CSlider.h"
#include "editor/Control_Module_Base.h"
#include "panels/eq/EQ_Band_Select_Button.h"
#include "panels/eq/EQXYPad.h"
#include "panels/Meters.h"

struct Comp_Gate_Parameters;
struct Processor_Info;

// The parameter IDs of one dynamics panel: the module prefix followed by
// the word, no separator ("compthreshold", "gatefinal_output").
struct Comp_Gate_Module_Utility_Base
{
    Comp_Gate_Module_Utility_Base (Editor_Children& hub, const juce::String& prefix, bool invert_ratio, int module)
        : ratio_id (prefix + "ratio"),
          threshold_id (prefix + "threshold"),
          attack_id (prefix + "attack"),
          release_id (prefix + "release"),
          output_id (prefix + "output"),
          mix_id (prefix + "mix"),
          ext_sc_mix_id (prefix + "ext_sc_mix"),
          lr_link_id (prefix + "lr_link"),
          final_output_id (prefix + "final_output"),
          invert_ratio_drag (invert_ratio),
          module_index (module),
          children (hub)
    {
    }

    juce::String ratio_id, threshold_id, attack_id, release_id, output_id, mix_id, ext_sc_mix_id, lr_link_id, final_output_id;
    bool invert_ratio_drag;
    int module_index;
    Editor_Children& children;
};

// The compressor panel: its ratio line bends above the threshold, so
// dragging down raises the ratio.
struct Comp_Control_Module_Utility : Comp_Gate_Module_Utility_Base
{
    static constexpr Index::Modules index = Index::Comp;
    static constexpr bool is_compressor = true;
    using SC_Handler = Comp_SC_EQ_Param_Handler;
    using Listen_Tag = Bypass_Comp_SC_EQ_Listen;
    using Bypass_Tag = Bypass_Comp;
    using Meter_Tag = Comp_In_Out;

    explicit Comp_Control_Module_Utility (Editor_Children& hub) : Comp_Gate_Module_Utility_Base (hub, "comp", true, index) {}

    static Comp_Gate_Parameters& record (Processor_Info& info) { return info.comp; }
    static int selected_sc_band (const Processor_Info& info) { return info.comp_selected_sc_band_index; }
    static Parameter_Panel_Info* sc_eq_panel_infos (Editor_Children& hub) { return hub.comp_sc_eq_panel_infos; }
};

// The gate panel: its expansion line bends below the threshold, so
// dragging up raises the ratio.
struct Gate_Control_Module_Utility : Comp_Gate_Module_Utility_Base
{
    static constexpr Index::Modules index = Index::Gate;
    static constexpr bool is_compressor = false;
    using SC_Handler = Gate_SC_EQ_Param_Handler;
    using Listen_Tag = Bypass_Gate_SC_EQ_Listen;
    using Bypass_Tag = Bypass_Gate;
    using Meter_Tag = Gate_In_Out;

    explicit Gate_Control_Module_Utility (Editor_Children& hub) : Comp_Gate_Module_Utility_Base (hub, "gate", false, index) {}

    static Comp_Gate_Parameters& record (Processor_Info& info) { return info.gate; }
    static int selected_sc_band (const Processor_Info& info) { return info.gate_selected_sc_band_index; }
    static Parameter_Panel_Info* sc_eq_panel_infos (Editor_Children& hub) { return hub.gate_sc_eq_panel_infos; }
};

// The panel of the compressor or of the gate: the static curve over a
// threshold line on the meter scale, time bars, level controls, the
// side-chain EQ pad with its band selectors, the switches and the meters.
// Children are transparent hit areas; `draw` paints everything from the
// shown instance.
template <typename U>
class Comp_Gate_Control_Module : public Control_Module_Base
{
public:
    explicit Comp_Gate_Control_Module (Editor_Children& hub, Index::Modules module = U::index);
    ~Comp_Gate_Control_Module() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void init_selected_band_index() override;
    void draw (juce::Graphics& g) override;
    void resized_by_parameter_change() override;
    void update_panel_bounds() override;
    // The meters and the gain-reduction readout, while they are drawn.
    void add_live_regions (Live_Regions& regions) const override;
    void take_frame_levels() override { in_out_meter.take_frame_levels(); }

    void init_mouse_listeners();

    U utility;
    CSlider ratio_area;
    CSlider threshold_area;
    CSlider attack_slider;
    CSlider release_slider;
    CSlider output_slider;
    CSlider mix_slider;
    CSlider ext_sc_mix_slider;
    CSlider lr_link_slider;
    CSlider final_output_slider;
    EQXYPad<typename U::SC_Handler> sc_eq_xy_pad;
    EQXYPad<typename U::SC_Handler> sc_eq_gain_pad;
    EQXYPad<typename U::SC_Handler> sc_eq_freq_pad;
    EQXYPad<typename U::SC_Handler> sc_eq_q_pad;
    std::array<std::unique_ptr<EQ_Band_Select_Button<typename U::SC_Handler>>, 3> sc_band_select_buttons;
    Bypass_Button<typename U::Listen_Tag> listen_button;
    Bypass_Button<typename U::Bypass_Tag> bypass_button;
    In_Out_Meter<typename U::Meter_Tag> in_out_meter;
    Gain_Reduction_Meter<typename U::Meter_Tag> gain_reduction_meter;
    juce::Component band_select_area;

    // Layout the drawing reads, in editor pixels.
    float threshold_y = 0.0f;
    juce::Rectangle<float> ext_sc_mix_box;
    juce::Rectangle<float> final_output_label_box;
    juce::Rectangle<float> title_box;
    juce::Rectangle<int> gain_reduction_clip;
    juce::Rectangle<float> gain_reduction_readout_box;

    // The shared editor scale times this panel's scale.
    float full_scale() const;

private:
    // A text laid out once for its font and box size and drawn wherever the
    // box moves: a whole editor frame draws more texts than JUCE keeps laid
    // out in its own cache, so its drawText lays out every one of them anew.
    class Laid_Out_Text
    {
    public:
        void draw (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<float> box,
                   juce::Justification justification);

    private:
        juce::GlyphArrangement glyphs;
        juce::String laid_out_text;
        juce::Font laid_out_font;
        float width = -1.0f, height = -1.0f;
        int flags = -1;
    };

    enum Label_Index
    {
        threshold_label, ratio_label, attack_label, release_label, sc_eq_label, listen_label, output_label, mix_label,
        ext_sc_mix_label, l_label, r_label, link_label, final_output_label, title_label, bypass_label, num_labels
    };
    std::array<Laid_Out_Text, num_labels> laid_out;

    // Fonts and label widths of the current scale, rebuilt when it changes.
    struct Text_Cache
    {
        float scale = -1.0f;
        juce::Font label, listen, title;
        float threshold_w = 0, attack_w = 0, release_w = 0, sc_eq_w = 0, output_w = 0, mix_w = 0, ext_sc_mix_w = 0, lr_w = 0;
    };
    const Text_Cache& text_cache (float s);
    Text_Cache cache;

    // The steps of `draw`, back to front, and what they all read.
    struct Draw_Frame;
    void draw_ground_and_threshold (juce::Graphics& g, const Draw_Frame& f);
    void draw_static_curve (juce::Graphics& g, const Draw_Frame& f);
    void draw_time_bars (juce::Graphics& g, const Draw_Frame& f);
    void draw_side_chain_pad (juce::Graphics& g, const Draw_Frame& f);
    void draw_level_controls (juce::Graphics& g, const Draw_Frame& f);
    void draw_link (juce::Graphics& g, const Draw_Frame& f);
    void draw_band_selectors (juce::Graphics& g, const Draw_Frame& f);
    void draw_captions_and_outline (juce::Graphics& g, const Draw_Frame& f);
    void draw_meters (juce::Graphics& g, const Draw_Frame& f);

    JUCE_DECLARE_NON_COPYABLE (Comp_Gate_Control_Module)
};

extern template class Comp_Gate_Control_Module<Comp_Control_Module_Utility>;
extern template class Comp_Gate_Control_Module<Gate_Control_Module_Utility>;
