/*
 * Draws the level meters and the gain reduction bars, and works out which pixels of a level meter
 * must be repainted. For each frame take_frame_levels comes first: it keeps the last levels and
 * reads new ones. Then add_changed_rows compares the two sets and draw paints the new one. Drawing
 * and comparing share one calculation of a bar's edges, so the repainted rows match the bars.
 */
#include "panels/Meters.h"

#include <cmath>

#include "editor/Control_Module_Base.h"
#include "editor/Editor_Children.h"
#include "editor/PluginEditor.h"
#include "processor/Processor_Info.h"

template <typename T>
typename In_Out_Meter<T>::Bar_Extent In_Out_Meter<T>::bar_extent (float level, bool input) const
{
    const float f = this->min_db;
    const auto& r = this->bounds;
    const float h = juce::jmax (r.getHeight(), 0.0f);
    // With a floor of -60, a height of 300 and a level of -20, ht is 200 and the top lies 100
    // below the meter's. An output bar is 200 long and reaches the bottom; an input bar stops at
    // 0.6 * 300 = 180. The floor must be below 0 here, which the callers check.
    const float ht = h * (level - f) / (0.0f - f);
    const float length = input ? juce::jmax (juce::jmin (0.6f * h, ht), 0.0f) : juce::jmax (ht, 0.0f);
    return { r.getY() + h - ht, length };
}

template <typename T>
void In_Out_Meter<T>::draw_bars (juce::Graphics& g, const Meter_Levels& levels)
{
    has_signal = false;
    const float f = this->min_db;
    // A floor at or above 0 dB gives no scale: the length would divide by
    // zero or turn the bars upside down.
    if (! (f < 0.0f))
        return;

    const auto& r = this->bounds;
    const float h = juce::jmax (r.getHeight(), 0.0f);
    const float b = this->bar_width;
    // For a width of 40 and bars of 6 the step is 14, which puts the bars at 0, 14, 20 and 34:
    // inputs outside, outputs inside.
    const float gap = 0.2f * r.getWidth() + b;

    g.setColour (juce::Colours::black);
    auto bar = [&] (float x, float level, bool input) {
        if (h * (level - f) / (0.0f - f) > 0.0f)
            has_signal = true;
        const auto e = bar_extent (level, input);
        if (e.length > 0.0f)
            g.fillRect (juce::Rectangle<float> (x, e.top, b, e.length));
    };
    bar (r.getX(), levels.input_left, true);
    bar (r.getX() + gap, levels.output_left, false);
    bar (r.getRight() - b - gap, levels.output_right, false);
    bar (r.getRight() - b, levels.input_right, true);
}

template <typename T>
void In_Out_Meter<T>::take_frame_levels()
{
    // Call this once a frame. A second call would overwrite the levels last painted, and the rows
    // that changed since then would not be found.
    previous_frame_levels = frame_levels;
    previous_frame_shown = frame_shown;
    frame_shown = module_shown_and_running();
    frame_levels = frame_shown ? read_levels() : Meter_Levels {};
}

template <typename T>
void In_Out_Meter<T>::add_changed_rows (Live_Regions& regions) const
{
    const auto& r = this->bounds;
    // A meter that appears or disappears needs its whole area. So does one with a floor at or
    // above 0 dB, for which bar_extent gives no usable edges.
    if (frame_shown != previous_frame_shown || ! (this->min_db < 0.0f))
    {
        // Levels above 0 dB reach above the meter's top.
        regions.add (juce::Rectangle<float> (r.getX(), 0.0f, r.getWidth(), juce::jmax (0.0f, r.getBottom())).getSmallestIntegerContainer().expanded (2));
        return;
    }
    if (! frame_shown)
        return;
    const float b = this->bar_width;
    const float gap = 0.2f * r.getWidth() + b;
    // Rows between two edges, with the pixel either side that an edge's
    // anti-aliasing touches.
    auto rows = [&] (float x, float y0, float y1) {
        if (y0 != y1)
            regions.add (juce::Rectangle<float> (x, juce::jmin (y0, y1), b, std::abs (y1 - y0)).getSmallestIntegerContainer().expanded (1));
    };
    auto bar = [&] (float x, float before, float now, bool input) {
        if (before == now)
            return;
        const auto a = bar_extent (before, input), c = bar_extent (now, input);
        if (a.length <= 0.0f && c.length <= 0.0f)
            return;
        // When a bar appears or vanishes there is just one extent, and all of it has changed.
        if (a.length <= 0.0f || c.length <= 0.0f)
        {
            const auto& e = a.length > 0.0f ? a : c;
            rows (x, e.top, e.top + e.length);
            return;
        }
        // Both ends are compared because a capped input bar moves as a whole. With height 300 and
        // floor -60, going from -20 to -14 dB moves its top from 100 to 70 and its bottom from 280
        // to 250, so two strips of 30 rows are added.
        rows (x, a.top, c.top);
        rows (x, a.top + a.length, c.top + c.length);
    };
    const auto& p = previous_frame_levels;
    const auto& n = frame_levels;
    bar (r.getX(), p.input_left, n.input_left, true);
    bar (r.getX() + gap, p.output_left, n.output_left, false);
    bar (r.getRight() - b - gap, p.output_right, n.output_right, false);
    bar (r.getRight() - b, p.input_right, n.input_right, true);
}

template <>
bool In_Out_Meter<EQ_In_Out>::module_shown_and_running() const
{
    const auto& hub = this->children;
    const auto& info = hub.shown_info();
    // Index 0 stays 0 and all others become 1, as in read_levels, so the test and the levels
    // concern the same equaliser.
    const int m = this->tag.module_index == 0 ? 0 : 1;
    // The bars need info.bypass to be true, the module enabled and its panel selected.
    return info.bypass && info.eq_enabled[m] && hub.selected_module_index == m;
}

template <>
bool In_Out_Meter<Comp_In_Out>::module_shown_and_running() const
{
    const auto& hub = this->children;
    const auto& info = hub.shown_info();
    return info.bypass && info.comp.enabled && hub.selected_module_index == Index::Comp;
}

template <>
bool In_Out_Meter<Gate_In_Out>::module_shown_and_running() const
{
    const auto& hub = this->children;
    const auto& info = hub.shown_info();
    return info.bypass && info.gate.enabled && hub.selected_module_index == Index::Gate;
}

namespace
{
Meter_Levels levels_of (const Stereo_Level& input, const Stereo_Level& output)
{
    // The order is that of the bars from left to right, with the right output before the right
    // input.
    return { input.get (0), output.get (0), output.get (1), input.get (1) };
}
} // namespace

template <>
Meter_Levels In_Out_Meter<EQ_In_Out>::read_levels() const
{
    const auto& info = this->children.shown_info();
    const int m = this->tag.module_index == 0 ? 0 : 1;
    return levels_of (info.eq_input_level_db[m], info.eq_output_level_db[m]);
}

template <>
Meter_Levels In_Out_Meter<Comp_In_Out>::read_levels() const
{
    const auto& info = this->children.shown_info();
    return levels_of (info.comp_input_level_db, info.comp_output_level_db);
}

template <>
Meter_Levels In_Out_Meter<Gate_In_Out>::read_levels() const
{
    const auto& info = this->children.shown_info();
    return levels_of (info.gate_input_level_db, info.gate_output_level_db);
}

template <typename T>
void In_Out_Meter<T>::draw (juce::Graphics& g)
{
    // The levels are those stored for the frame, not fresh ones, so the bars agree with the rows
    // that add_changed_rows reported.
    if (module_shown_and_running())
        draw_bars (g, frame_levels);
}

template <typename T>
void Gain_Reduction_Meter<T>::draw_bars (juce::Graphics& g, float reduction_left_db, float reduction_right_db,
                                         juce::Rectangle<int> clip) const
{
    const auto [y0, y60] = get_meter_bounds_y (this->scale);
    // One dB of the meter scale, negative since the scale grows upwards.
    const float p = (y60 + (y0 - y60) * 61.0f / 60.0f) - (y60 + (y0 - y60) * 60.0f / 60.0f);
    // Reductions are negative dB, so their product with p is a positive height that grows down
    // from the top. If one dB is 5 pixels, p is -5 and -6 dB gives 30.
    const auto& r = this->bounds;
    const float b = this->bar_width;

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (clip);
    g.setColour (juce::Colours::grey);
    g.fillRect (juce::Rectangle<float> (r.getX(), r.getY(), b, p * reduction_left_db));
    g.fillRect (juce::Rectangle<float> (r.getRight() - b, r.getY(), b, p * reduction_right_db));
}

juce::String gain_reduction_text (float held_db)
{
    // One decimal is kept, so -3.14 reads "-3.1 dB"; -100 or lower reads "-INF".
    return held_db > -100.0f ? juce::String (held_db, 1) + " dB" : juce::String ("-INF");
}

template <typename T>
void Gain_Reduction_Meter<T>::draw_readout (juce::Graphics& g, float reduction_left_db, float reduction_right_db,
                                            juce::Rectangle<float> box, const juce::Font& font)
{
    // The larger value is the smaller reduction: -6 and -4 give -4. hold is called before the
    // early return, so it also receives values too small to show.
    const float held = this->tag.hold (juce::jmax (reduction_left_db, reduction_right_db));
    if (held > -0.01f)
        return;
    // Only a new held value builds a new text.
    if (held != readout_text_db || readout_text.isEmpty())
    {
        readout_text = gain_reduction_text (held);
        readout_text_db = held;
    }
    g.setFont (font);
    g.setColour (juce::Colours::black);
    g.drawText (readout_text, box, juce::Justification::centred, true);
}

// The full instantiations need the specialisations of module_shown_and_running and read_levels
// above, which exist for these three tags. The master and side-chain tags have none, so just their
// draw_bars is instantiated.
template class In_Out_Meter<EQ_In_Out>;
// The editor draws the master and side-chain meters by the same rule.
template void In_Out_Meter<Master_In_Out>::draw_bars (juce::Graphics&, const Meter_Levels&);
template void In_Out_Meter<Sidechain_In_Out>::draw_bars (juce::Graphics&, const Meter_Levels&);
template class In_Out_Meter<Comp_In_Out>;
template class In_Out_Meter<Gate_In_Out>;
template void Gain_Reduction_Meter<Comp_In_Out>::draw_bars (juce::Graphics&, float, float, juce::Rectangle<int>) const;
template void Gain_Reduction_Meter<Gate_In_Out>::draw_bars (juce::Graphics&, float, float, juce::Rectangle<int>) const;
template void Gain_Reduction_Meter<Comp_In_Out>::draw_readout (juce::Graphics&, float, float, juce::Rectangle<float>, const juce::Font&);
