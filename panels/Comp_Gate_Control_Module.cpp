/*
 * Places the compressor's or the gate's panel at its current scale, and its selector at the place
 * the panel takes at minimum scale.
 */
#include "panels/Comp_Gate_Control_Module.h"

#include "editor/Editor_Children.h"

template <typename U>
Comp_Gate_Control_Module<U>::Comp_Gate_Control_Module (Editor_Children& hub)
    : Control_Module_Base (hub, SHRINK_SCALE_COMP_GATE_MIN, U::module_index)
{
}

template <typename U>
Comp_Gate_Control_Module<U>::~Comp_Gate_Control_Module() = default;

template <typename U>
void Comp_Gate_Control_Module<U>::update_panel_bounds()
{
    const float rs = children.communication_module->resize_scale;
    const float s = rs * scale;
    // The compressor keeps its right edge while it shrinks, the gate its left.
    const float x0 = U::module_index == Index::Comp ? 1699.5f * rs * (1.0f - scale) : 0.0f;
    // For the compressor at rs = 1 and scale 0.5, x0 and the width are both 849.75, so the right
    // edge stays at 1699.5.
    set_panel_bounds ({ x0, 0.0f, 1699.5f * s, 1136.5f * s });
}

template <typename U>
void Comp_Gate_Control_Module<U>::resized()
{
    const float rs = children.communication_module->resize_scale;
    const float x = U::module_index == Index::Comp ? 1699.5f * rs * (1.0f - SHRINK_SCALE_COMP_GATE_MIN) : 0.0f;
    // Uses the minimum scale, not the current one, so the selector does not move while the panel
    // is animated.
    module_selector.float_bounds = { x, 0.0f, 1699.5f * SHRINK_SCALE_COMP_GATE_MIN * rs, 1136.5f * SHRINK_SCALE_COMP_GATE_MIN * rs };
    place_child (module_selector, module_selector.float_bounds);
}

template class Comp_Gate_Control_Module<Comp_Control_Module_Utility>;
template class Comp_Gate_Control_Module<Gate_Control_Module_Utility>;
