#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Editor_Children;

// Tags of the meter family: which levels a meter shows.
struct EQ_In_Out
{
    EQ_In_Out (Editor_Children& hub, int module) : module_index (module), children (hub) {}
    int module_index;
    Editor_Children& children;
};

struct Comp_In_Out
{
    explicit Comp_In_Out (Editor_Children& hub) : children (hub) {}
    float held_gain_reduction_db = 0.0f;
    int hold_counter = 0;
    Editor_Children& children;
};

struct Gate_In_Out
{
    explicit Gate_In_Out (Editor_Children& hub) : children (hub) {}
    Editor_Children& children;
};

struct Master_In_Out
{
    explicit Master_In_Out (Editor_Children& hub) : children (hub) {}
    Editor_Children& children;
};

struct Sidechain_In_Out
{
    explicit Sidechain_In_Out (Editor_Children& hub) : children (hub) {}
    Editor_Children& children;
};

// A level meter's geometry; its owner draws it. The component itself stays
// a 1 x 1 pixel at the origin.
template <typename T>
class Meter_Base : public juce::Component
{
public:
    template <typename... Tag_Args>
    explicit Meter_Base (Editor_Children& hub, Tag_Args... tag_args)
        : children (hub), tag (hub, tag_args...)
    {
        setBounds (0, 0, 1, 1);
        setPaintingIsUnclipped (true);
        setInterceptsMouseClicks (false, false);
    }

    juce::Rectangle<float> bounds;
    float min_db = -60.0f;
    float bar_width = 1.0f;
    float scale = 1.0f;
    Editor_Children& children;
    T tag;
};

template <typename T>
class In_Out_Meter : public Meter_Base<T>
{
public:
    using Meter_Base<T>::Meter_Base;
    bool has_signal = false;
};

template <typename T>
class Gain_Reduction_Meter : public Meter_Base<T>
{
public:
    using Meter_Base<T>::Meter_Base;
};
