/*
 * Places an equaliser's panel and the two hit areas over the minimum-size thumbnails, its own and
 * the other equaliser's. Hovering or pressing the other thumbnail is passed to callbacks with both
 * module indexes. Selecting or deselecting a panel also changes the other one, so that the
 * thumbnail on top does not block the pointer.
 */
#include "panels/EQ_Control_Module.h"

#include "editor/Editor_Children.h"
#include "editor/PluginEditor.h"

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

EQ_Control_Module::EQ_Control_Module (Editor_Children& hub, Index::Modules const& module)
    : Control_Module_Base (hub, SHRINK_SCALE_EQ_MIN, module),
      other_eq_module_index (module == Index::EQ_Top ? 1 : 0),
      hover_scale_task (hub, this, 1.0f / 3.0f)
{
    // The marker's handlers do nothing without an owner, as they read both indexes from it.
    other_eq_module_selector.owner = this;
    addAndMakeVisible (other_eq_module_selector);
}

EQ_Control_Module::~EQ_Control_Module() = default;

juce::Rectangle<float> EQ_Control_Module::thumbnail_bounds (int eq_index) const
{
    const float r = children.communication_module->resize_scale;
    // Normalises the thumbnail's scale as a position between min_scale and 1. If the two minimums
    // are equal this is 0, and the panel that is not at index 1 starts at 565 * r.
    const float n0 = (SHRINK_SCALE_EQ_MIN - min_scale) / (1.0f - min_scale);
    const float x = (eq_index == 1 ? 65.0f : 65.0f + 500.0f * (1.0f - n0)) * r;
    const float w = 1624.0f * r * SHRINK_SCALE_EQ_MIN;
    const float h = 915.5f * r * SHRINK_SCALE_EQ_MIN;
    const float bottom = 1957.5f * 0.7258237f * r;
    return { x, bottom - h, w, h };
}

void EQ_Control_Module::update_panel_bounds()
{
    const float r = children.communication_module->resize_scale;
    // One panel keeps its left edge at 65; the other slides from 565 at normalised scale 0 to 65
    // at 1. The bottom edge is fixed, so both grow upwards.
    const float x = module_index == Index::EQ_Bot ? 65.0f : 65.0f + 500.0f * (1.0f - normalised_scale);
    const float w = 1624.0f * r * scale;
    const float h = 915.5f * r * scale;
    const float bottom = 1957.5f * 0.7258237f * r;
    set_panel_bounds ({ x * r, bottom - h, w, h });
}

void EQ_Control_Module::resized()
{
    module_selector.float_bounds = thumbnail_bounds (module_index);
    place_child (module_selector, module_selector.float_bounds);
    other_eq_module_selector.float_bounds = thumbnail_bounds (other_eq_module_index);
    place_child (other_eq_module_selector, other_eq_module_selector.float_bounds);
}

EQ_Control_Module& EQ_Control_Module::other_panel() const
{
    // Both panels must be in the editor's list before either is selected or deselected, as the
    // entry is dereferenced unchecked.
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
    // The other thumbnail stays hidden if its equaliser is the selected module at this moment.
    other.module_selector.setVisible (other.module_index != children.selected_module_index);
    other.setInterceptsMouseClicks (true, true);
}
