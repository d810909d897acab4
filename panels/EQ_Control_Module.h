#pragma once

#include "editor/Control_Module_Base.h"

// The panel of one equaliser module ("EQ1" or "EQ2").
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

    Other_EQ_Module_Selector other_eq_module_selector;
    int other_eq_module_index;
    Scale_Animation_Task<Control_Module_Base> hover_scale_task;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void init_selected_band_index() override {}
    void draw (juce::Graphics&) override {}
    void resized_by_parameter_change() override {}
    void update_panel_bounds() override;
    void on_select() override;
    void on_deselect() override;

    EQ_Control_Module& other_panel() const;
    // The rectangle an equaliser panel takes at its minimum scale.
    juce::Rectangle<float> thumbnail_bounds (int eq_index) const;
};
