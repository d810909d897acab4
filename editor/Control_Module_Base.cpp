/*
 * Switches a module panel between full size and its shrunk scale: entering the selector over a
 * shrunk panel reports that panel's module index, while selecting or deselecting toggles the
 * selector and starts the scale animation.
 */
#include "editor/Control_Module_Base.h"

#include "editor/Editor_Children.h"

void Control_Module_Base::Module_Selector::mouseEnter (const juce::MouseEvent&)
{
    if (on_enter_callback && owner != nullptr)
        on_enter_callback (owner->module_index);
}

Control_Module_Base::Control_Module_Base (Editor_Children& hub, float const& minimum_scale, Index::Modules index)
    : module_index (index),
      children (hub),
      scale_animation_task (hub, this, SCALE_STEP),
      min_scale (minimum_scale),
      scale (minimum_scale)
{
    setPaintingIsUnclipped (true);
    module_selector.owner = this;
    // With false, the listener hears the panel's own mouse events but not its children's.
    addMouseListener (&hub.fukidashi_fade_out_listener, false);
    addChildComponent (module_selector);
    module_selector.setAlwaysOnTop (true);
    // The hub's selection must already be set here.
    module_selector.setVisible (module_index != hub.selected_module_index);
}

Control_Module_Base::~Control_Module_Base()
{
    // Uses the hub, which must therefore outlive the panel.
    removeMouseListener (&children.fukidashi_fade_out_listener);
}

void Control_Module_Base::on_select()
{
    module_selector.setVisible (false);
    scale_animation_task.aim_at (1.0f);
    scale_animation_task.restart();
    // Behind every other child of the editor, so that the shrunk panels
    // drawn over it stay reachable.
    toBack();
}

void Control_Module_Base::on_deselect()
{
    module_selector.setVisible (true);
    // From scale 1 to a min_scale of 0.42, progress 0.5 gives 0.71.
    scale_animation_task.aim_at (min_scale);
    scale_animation_task.restart();
}
