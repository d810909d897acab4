#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The controls the editor and the panels draw themselves: the owner draws
// from the exact rectangle, which is kept in `bounds`, while the component
// (the hit area) takes its nearest whole pixels. The rectangle is in editor
// pixels; the parent's top-left corner lies at `parent_origin` in them.
inline void apply_float_bounds (juce::Component& component, juce::Rectangle<float>& bounds, juce::Rectangle<float> r,
                                juce::Point<float> parent_origin = {})
{
    bounds = r;
    component.setBounds ((r - parent_origin).toNearestInt());
}
