#pragma once

#include <juce_graphics/juce_graphics.h>

// Places on the design canvas that the editor's layout and its paint both
// use, in editor pixels at the editor scale s: the hit area a control gets
// and the box its drawing fills are one rectangle.
namespace Layout
{
inline constexpr float CANVAS_WIDTH = 2199.0f;
inline constexpr float CANVAS_HEIGHT = 1957.5f;
// Horizontal distance between two module tab slots, in design units.
inline constexpr float MODULE_TAB_PITCH = 304.9334f;

// The canvas's size at scale s (every place below is a fraction of these).
inline float width (float s) { return CANVAS_WIDTH * s; }
inline float height (float s) { return CANVAS_HEIGHT * s; }

// The whole-chain switch's label.
inline juce::Rectangle<float> bypass_label (float s)
{
    return juce::Rectangle<float> (0.9471124f * width (s), 0.7175479f * height (s), 101.0f * s, 23.6f * s).expanded (14.0f * s);
}

// The upper area the switched-off chain veils (and its switch then covers).
inline juce::Rectangle<float> upper_area (float s)
{
    return juce::Rectangle<float> (0.0f, 0.0f, 2199.0f * s, 1438.4f * s).expanded (14.0f * s);
}

// The host track's solo and mute buttons.
inline juce::Rectangle<float> solo_button (float s)
{
    return { 0.8332879f * width (s) - 14.0f * s, 0.7175479f * height (s) - 14.0f * s, 88.6f * s, 51.6f * s };
}

inline juce::Rectangle<float> mute_button (float s)
{
    return { 0.8723965f * width (s) - 14.0f * s, 0.7175479f * height (s) - 14.0f * s, 98.7f * s, 51.6f * s };
}

// The module tab in slot 0 to 3, from the left.
inline juce::Rectangle<float> module_tab (int slot, float s)
{
    return { 0.4616189f * width (s) + (float) slot * MODULE_TAB_PITCH * s, 0.0594636f * height (s), 138.2f * s, 53.1f * s };
}

// The distortion type's label, whose row follows the threshold: `e` is 40
// design units below the threshold's level.
inline juce::Rectangle<float> distortion_type (float s, float e)
{
    return { 0.7877671f * width (s), e + 57.5f * s, 67.5f * s, 23.6f * s };
}
} // namespace Layout
