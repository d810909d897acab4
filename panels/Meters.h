#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Editor_Children;
class Live_Regions;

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

    // Peak hold of the readout: a deeper reduction shows at once, a shallower
    // one replaces the held value after 61 repaints. Returns the held value.
    float hold (float reduction_db) noexcept
    {
        if (reduction_db < held_gain_reduction_db)
        {
            held_gain_reduction_db = reduction_db;
            hold_counter = 0;
        }
        else if (hold_counter++ >= 60)
        {
            held_gain_reduction_db = reduction_db;
            hold_counter = 0;
        }
        return held_gain_reduction_db;
    }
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

// Levels of one module's meter, in dB, each loaded once per repaint.
struct Meter_Levels
{
    float input_left = -100.0f, output_left = -100.0f, output_right = -100.0f, input_right = -100.0f;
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

    // Four bars of width `bar_width`: inputs outside, outputs inside. 0 dB
    // is the top of `bounds` and `min_db` its bottom; an input hangs at most
    // 0.6 of the height below its level. A meter whose floor is not below
    // 0 dB has no scale and draws nothing; a negative height counts as 0.
    void draw_bars (juce::Graphics& g, const Meter_Levels& levels);

    // The bars of the tag's module, while the chain runs, the module is on
    // and shown (EQ, compressor and gate tags), at the frame's levels.
    void draw (juce::Graphics& g);

    // Whether the tag's module shows its meters now, and its levels.
    bool module_shown_and_running() const;
    Meter_Levels read_levels() const;

    // Once per clock tick: the levels every paint until the next tick
    // draws, so that what a tick plans to repaint and what is painted agree.
    void take_frame_levels();
    // The rows of each bar that the last tick changed (all of the column
    // while the meter appears or goes), in editor pixels.
    void add_changed_rows (Live_Regions& regions) const;

    Meter_Levels frame_levels, previous_frame_levels;
    bool frame_shown = false, previous_frame_shown = false;

private:
    // A bar's rows [top, top + length) for a level; length 0 when empty.
    struct Bar_Extent
    {
        float top = 0.0f, length = 0.0f;
    };
    Bar_Extent bar_extent (float level, bool input) const;
};

template <typename T>
class Gain_Reduction_Meter : public Meter_Base<T>
{
public:
    using Meter_Base<T>::Meter_Base;

    // Grey bars hanging from the top of `bounds` by as many meter-scale dB
    // as the gain is reduced (reductions are 0 or negative), inside `clip`.
    void draw_bars (juce::Graphics& g, float reduction_left_db, float reduction_right_db, juce::Rectangle<int> clip) const;

    // The held reduction as text in `box` (compressor only): nothing while
    // the held value is above -0.01 dB, "-INF" at -100 dB or below.
    void draw_readout (juce::Graphics& g, float reduction_left_db, float reduction_right_db, juce::Rectangle<float> box,
                       const juce::Font& font);

    // The text last drawn by the readout, kept so that an unchanged value
    // builds no new string.
    juce::String readout_text;
    float readout_text_db = 1.0f;
};

template <> bool In_Out_Meter<EQ_In_Out>::module_shown_and_running() const;
template <> bool In_Out_Meter<Comp_In_Out>::module_shown_and_running() const;
template <> bool In_Out_Meter<Gate_In_Out>::module_shown_and_running() const;
template <> Meter_Levels In_Out_Meter<EQ_In_Out>::read_levels() const;
template <> Meter_Levels In_Out_Meter<Comp_In_Out>::read_levels() const;
template <> Meter_Levels In_Out_Meter<Gate_In_Out>::read_levels() const;
extern template class In_Out_Meter<EQ_In_Out>;
extern template class In_Out_Meter<Comp_In_Out>;
extern template class In_Out_Meter<Gate_In_Out>;

// The one-decimal text of a held reduction: "-3.3 dB", or "-INF".
juce::String gain_reduction_text (float held_db);
