#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <vector>

#include "editor/Animation_Task.h"
#include "processor/Parameter_IDs.h"

class Editor_Children;

// The boxes of what moves with the audio alone, in editor pixels. Boxes that
// overlap are joined into their bounding box, so that a repaint's clip never
// cuts across one moving thing: JUCE's software renderer rounds the edge rows
// of a float rectangle differently where a clip edge runs across it. A clip
// edge running down through one is harmless, and that is all there is where
// a box crosses a taller one and joining the two would cost many times their
// area (the drive bar across a meter column): the crossing box is cut back to
// the parts on either side of the taller one.
class Live_Regions
{
public:
    void add (juce::Rectangle<int> r)
    {
        if (! r.isEmpty())
            boxes.push_back (r);
    }
    void add (juce::Rectangle<float> r) { add (r.getSmallestIntegerContainer()); }

    // Joins or cuts back overlapping boxes until none overlap, then clips
    // them to `area`.
    juce::RectangleList<int> disjoint_within (juce::Rectangle<int> area) const
    {
        auto joined = boxes;
        // Cutting back never undoes a join, but a bound keeps any odd layout
        // from going round: past it, boxes are only joined.
        int cuts_left = 64;
        for (bool changed = true; changed;)
        {
            changed = false;
            for (size_t i = 0; i < joined.size() && ! changed; ++i)
                for (size_t j = i + 1; j < joined.size() && ! changed; ++j)
                {
                    const auto a = joined[i], b = joined[j];
                    if (! a.intersects (b))
                        continue;
                    changed = true;
                    if (cuts_left > 0 && wasteful_union (a, b) && (spans_within (a, b) || spans_within (b, a)))
                    {
                        --cuts_left;
                        const bool cut_a = spans_within (a, b);
                        const auto crossing = cut_a ? a : b, tall = cut_a ? b : a;
                        joined.erase (joined.begin() + (std::ptrdiff_t) (cut_a ? i : j));
                        const auto left = crossing.withRight (juce::jmin (crossing.getRight(), tall.getX()));
                        const auto right = crossing.withLeft (juce::jmax (crossing.getX(), tall.getRight()));
                        for (const auto& part : { left, right })
                            if (! part.isEmpty())
                                joined.push_back (part);
                    }
                    else
                    {
                        joined[i] = a.getUnion (b);
                        joined.erase (joined.begin() + (std::ptrdiff_t) j);
                    }
                }
        }
        juce::RectangleList<int> list;
        for (const auto& b : joined)
            list.addWithoutMerging (b.getIntersection (area));
        return list;
    }

    bool empty() const { return boxes.empty(); }

private:
    static bool wasteful_union (juce::Rectangle<int> a, juce::Rectangle<int> b)
    {
        auto area = [] (juce::Rectangle<int> r) { return (std::int64_t) r.getWidth() * r.getHeight(); };
        return 4 * area (a.getUnion (b)) > 5 * (area (a) + area (b));
    }

    // a's rows all lie within b's.
    static bool spans_within (juce::Rectangle<int> a, juce::Rectangle<int> b)
    {
        return a.getY() >= b.getY() && a.getBottom() <= b.getBottom();
    }

    std::vector<juce::Rectangle<int>> boxes;
};

inline constexpr float SHRINK_SCALE_EQ_MIN = 0.27f;
inline constexpr float SHRINK_SCALE_COMP_GATE_MIN = 0.42f;

// A transparent overlay that keeps its rectangle in editor pixels.
class Custom_Component : public juce::Component
{
public:
    Custom_Component() { setPaintingIsUnclipped (true); }
    juce::Rectangle<float> float_bounds;
    virtual void set_visible (bool const& v) { setVisible (v); }
};

// Animates a panel's scale between two values, with the panel's layout
// following every tick.
template <typename Panel>
class Scale_Animation_Task final : public Animation_Task_Base
{
public:
    Scale_Animation_Task (Editor_Children& hub, Panel* panel, float progress_step) noexcept
        : Animation_Task_Base (hub, progress_step), component (panel)
    {
    }

    Panel* component;
    float start_value = 0.0f;
    float end_value = 1.0f;
    float lower_bound = 0.0f;
    float upper_bound = 1.0f;

    // Points the task from the panel's current scale to `end`.
    void aim_at (float end)
    {
        start_value = component->scale;
        end_value = end;
        lower_bound = juce::jmin (start_value, end);
        upper_bound = juce::jmax (start_value, end);
    }

    void handle_animation() override
    {
        const float v = start_value + progress * (end_value - start_value);
        component->set_scale (juce::jlimit (lower_bound, upper_bound, v));
        component->update_panel_bounds();
        component->resized_by_parameter_change();
    }
};

// The base of the four module panels. The selected panel is drawn full
// size, the others shrunk to `min_scale`; selection animates between them.
// Panels paint nothing themselves: the editor calls `draw`.
class Control_Module_Base : public juce::Component
{
public:
    // Over a shrunk panel: entering it selects its module.
    class Module_Selector : public Custom_Component
    {
    public:
        std::function<void (const int&)> on_enter_callback;
        Control_Module_Base* owner = nullptr;
        void mouseEnter (const juce::MouseEvent&) override;
    };

    static constexpr float SCALE_STEP = 0.15151516f;

    Control_Module_Base (Editor_Children& hub, float const& min_scale, Index::Modules module_index);
    ~Control_Module_Base() override;

    int module_index;
    Editor_Children& children;
    Module_Selector module_selector;
    Scale_Animation_Task<Control_Module_Base> scale_animation_task;
    juce::Rectangle<float> panel_bounds;
    float min_scale;
    float scale;
    float normalised_scale = 0.0f;

    virtual void init_selected_band_index() = 0;
    virtual void draw (juce::Graphics& g) = 0;
    virtual void resized_by_parameter_change() = 0;
    virtual void update_panel_bounds() = 0;
    virtual void on_select();
    virtual void on_deselect();
    // What of the panel moves with the audio alone (meters, readouts, the
    // spectrum), in editor pixels: repainted on every tick while everything
    // else rests. By default the whole panel.
    virtual void add_live_regions (Live_Regions& regions) const
    {
        regions.add (panel_bounds);
    }
    // Once per clock tick, before the repaint is planned: what moves with
    // the audio takes the values the tick's repaints draw.
    virtual void take_frame_levels() {}

    void paint (juce::Graphics&) override {}

    // Scale and its normalised form together.
    void set_scale (float v)
    {
        scale = v;
        normalised_scale = (scale - min_scale) / (1.0f - min_scale);
    }

    // The panel's rectangle as component bounds: its nearest integers.
    void set_panel_bounds (juce::Rectangle<float> r)
    {
        panel_bounds = r;
        setBounds (r.toNearestInt());
    }

    // A child's component bounds from its rectangle in editor pixels.
    void place_child (juce::Component& child, juce::Rectangle<float> r) const
    {
        child.setBounds (r.translated (-panel_bounds.getX(), -panel_bounds.getY()).toNearestInt());
    }
};
