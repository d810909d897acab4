#include "editor/strip/Select_Strip.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "editor/Custom_Font.h"
#include "editor/Editor_Children.h"
#include "editor/PluginEditor.h"
#include "panels/Paint_Helpers.h"
#include "processor/PluginProcessor.h"
#include "processor/Processor_Info.h"

using namespace Select_Strip;

juce::Font get_select_button_font (float const& s)
{
    return custom_font (s * LABEL_FONT_HEIGHT);
}

namespace
{
const juce::Colour strip_grey { 0xffececec };
const juce::Colour half_grey { 0xff7f7f7f };
const juce::Colour level_mark_colour { 0x66000000 };
const juce::Colour dim_colour { 0x40000000 };

// Positions the layout lists cover. Between an instance joining or leaving
// and the next rebuild the lists may be shorter or longer than the instance
// list; only positions valid in all of them are drawn or hit.
int laid_out_positions (const Communication_Module& cm)
{
    return (int) std::min ({ cm.instances.size(), cm.button_order.size(), cm.row_of_button.size(), cm.button_x.size(),
                             cm.button_draw_x.size() });
}

// The instance at a strip position, or -1.
int instance_at (const Communication_Module& cm, int position)
{
    if (position < 0 || position >= (int) cm.button_order.size())
        return -1;
    const int i = cm.button_order[(size_t) position];
    return i >= 0 && i < (int) cm.instances.size() ? i : -1;
}

// The strip position of an instance, or -1.
int position_of (const Communication_Module& cm, int instance)
{
    if (instance < 0)
        return -1;
    if (instance < (int) cm.button_index_of_instance.size())
    {
        const int p = cm.button_index_of_instance[(size_t) instance];
        if (p >= 0 && p < (int) cm.button_order.size() && cm.button_order[(size_t) p] == instance)
            return p;
    }
    const auto it = std::find (cm.button_order.begin(), cm.button_order.end(), instance);
    return it == cm.button_order.end() ? -1 : (int) std::distance (cm.button_order.begin(), it);
}

bool list_contains (const std::vector<int>& list, int value)
{
    return std::find (list.begin(), list.end(), value) != list.end();
}

bool is_linked (const std::vector<Selected_Index>& selection, int instance)
{
    return std::any_of (selection.begin(), selection.end(), [instance] (const Selected_Index& s) { return s.instance_index == instance; });
}

Selected_Index entry_of (int instance, bool inverted)
{
    Selected_Index s;
    s.instance_index = instance;
    s.inverted = inverted;
    return s;
}

void flag_update_on_every_editor (Communication_Module& cm)
{
    for (auto* e : cm.editors)
        e->update_select_buttons = true;
}

std::vector<int>& line_breaks_in_force (Communication_Module& cm)
{
    return cm.current_new_lines != nullptr ? *cm.current_new_lines : cm.new_lines;
}

// Instance indexes ascending by a key; equal keys keep their index order.
template <typename Key>
std::vector<int> instances_sorted_by (const Communication_Module& cm, Key key)
{
    std::vector<int> order ((size_t) cm.instances.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = (int) i;
    std::stable_sort (order.begin(), order.end(), [&] (int a, int b) {
        return key (*cm.instances[(size_t) a]) < key (*cm.instances[(size_t) b]);
    });
    return order;
}

std::vector<int> get_proc_index_sorted_by_track_index (const Communication_Module& cm)
{
    return instances_sorted_by (cm, [] (const Processor_Info& p) { return p.track_index.load(); });
}

std::vector<int> get_proc_index_sorted_by_last_button_index (const Communication_Module& cm)
{
    return instances_sorted_by (cm, [] (const Processor_Info& p) { return p.last_button_index; });
}

// The order is used to index per-instance lists: keep it a permutation of
// the instances (first occurrences of valid indexes, then any missing ones).
void keep_order_a_permutation (std::vector<int>& order, int n)
{
    std::vector<bool> seen ((size_t) n, false);
    bool valid = (int) order.size() == n;
    for (int i : order)
    {
        if (i < 0 || i >= n || seen[(size_t) i])
        {
            valid = false;
            break;
        }
        seen[(size_t) i] = true;
    }
    if (valid)
        return;

    std::vector<int> repaired;
    std::fill (seen.begin(), seen.end(), false);
    for (int i : order)
        if (i >= 0 && i < n && ! seen[(size_t) i])
        {
            seen[(size_t) i] = true;
            repaired.push_back (i);
        }
    for (int i = 0; i < n; ++i)
        if (! seen[(size_t) i])
            repaired.push_back (i);
    order = std::move (repaired);
}

// Every button of one editor at its laid-out place.
void place_select_buttons (SolvaneAudioProcessorEditor& editor)
{
    auto& hub = editor.editor_children;
    int n = 0;
    {
        auto& cm = *hub.communication_module;
        const juce::ScopedLock sl (cm.lock);
        n = juce::jmin ((int) hub.select_buttons.size(), laid_out_positions (cm));
    }
    for (int i = 0; i < n; ++i)
        hub.select_buttons[(size_t) i]->setBounds (editor.get_select_button_bounds (i).toNearestInt());
}

// The refresh after a click: tab slots from the shown instance, then the
// whole layout (the editor's resized does both).
void refresh_after_click (Editor_Children& hub)
{
    hub.editor.resized();
}
} // namespace

//==============================================================================
// Hub operations of the strip.

const Select_Button_Label& Editor_Children::select_button_label (int instance_index) const
{
    static const Select_Button_Label none;
    auto* info = instance_info (instance_index);
    if (info == nullptr)
        return none;
    if ((int) select_button_labels.size() <= instance_index)
        select_button_labels.resize ((size_t) instance_index + 1);
    auto& label = select_button_labels[(size_t) instance_index];
    const float s = communication_module->resize_scale;
    if (label.scale != s || label.text.isEmpty() || label.name != info->track_name)
    {
        label.name = info->track_name;
        label.scale = s;
        label.text = track_label (*info);
        label.width = get_select_button_font (s).getStringWidthFloat (label.text);
    }
    return label;
}

float Editor_Children::get_select_button_w_by_button_index (const int& position) const
{
    auto& cm = *communication_module;
    const juce::ScopedLock sl (cm.lock);
    const float s = cm.resize_scale;
    return select_button_label (instance_at (cm, position)).width + BUTTON_PADDING * s;
}

int Editor_Children::get_mouse_over_row_index (float y) const
{
    auto& cm = *communication_module;
    const float s = cm.resize_scale;
    const float scroll = cm.select_buttons_scroll_y;
    for (int r = 0; r < POINTER_ROWS; ++r)
        if (y < (ROW_TOP + ROW_PITCH * (float) r + scroll + BUTTON_HEIGHT) * s)
            return r;
    return 0;
}

int Editor_Children::get_mouse_over_button_index (float x, float y) const
{
    auto& cm = *communication_module;
    const juce::ScopedLock sl (cm.lock);
    const int n = laid_out_positions (cm);
    const int r = get_mouse_over_row_index (y);
    const auto& firsts = cm.row_first_buttons;
    if (firsts.empty() || r > (int) firsts.size() - 1)
        return n;
    const int begin = juce::jlimit (0, n, firsts[(size_t) r]);
    const int end = r + 1 < (int) firsts.size() ? juce::jlimit (begin, n, firsts[(size_t) r + 1]) : n;
    for (int p = begin; p < end; ++p)
        if (x < (float) cm.button_x[(size_t) p] + get_select_button_w_by_button_index (p) / 2.0f)
            return p;
    return end;
}

void Editor_Children::sort_sel_inds_by_button_i_ascending (std::vector<Selected_Index>& v) const
{
    auto& cm = *communication_module;
    const juce::ScopedLock sl (cm.lock);
    auto key = [&cm] (const Selected_Index& s) {
        const int p = position_of (cm, s.instance_index);
        return p < 0 ? INT_MAX : p;
    };
    std::stable_sort (v.begin(), v.end(), [&] (const Selected_Index& a, const Selected_Index& b) { return key (a) < key (b); });
}

//==============================================================================
// Rebuild, layout and bounds (the editor's side).

void SolvaneAudioProcessorEditor::recreate_or_update_select_buttons()
{
    auto& hub = editor_children;
    auto& cm = *hub.communication_module;
    if (! hub.recreate_select_buttons && ! hub.update_select_buttons)
        return;

    // A button in the middle of a press must see its mouse-up: the rebuild
    // waits for it, the lists follow the instances meanwhile.
    const bool pressed = std::any_of (hub.select_buttons.begin(), hub.select_buttons.end(),
                                      [] (const auto& b) { return b->in_press; });
    const bool rebuild = hub.recreate_select_buttons && ! pressed;

    std::vector<float> defaults;
    {
        const juce::ScopedLock sl (cm.lock);
        const int n = (int) cm.instances.size();
        if (! rebuild && ! hub.update_select_buttons && (int) cm.button_order.size() == n
            && (int) cm.button_index_of_instance.size() == n && (int) cm.row_of_button.size() == n)
            return;

        keep_order_a_permutation (cm.button_order, n);
        cm.button_index_of_instance.assign ((size_t) n, 0);
        if (hub.order_from_last_button_index)
            cm.last_button_order = get_proc_index_sorted_by_last_button_index (cm);
        if (cm.sort_buttons_by_track_order)
        {
            cm.button_order = get_proc_index_sorted_by_track_index (cm);
            cm.current_new_lines = &cm.new_lines;
        }
        else
        {
            if (hub.order_from_last_button_index)
                cm.button_order = cm.last_button_order;
            cm.current_new_lines = &cm.new_lines_by_user;
        }
        for (int i = 0; i < n; ++i)
        {
            const int instance = cm.button_order[(size_t) i];
            cm.button_index_of_instance[(size_t) instance] = i;
            if (! cm.sort_buttons_by_track_order)
                cm.instances[(size_t) instance]->last_button_index = i;
        }
        if (rebuild)
            for (int i = 0; i < n; ++i)
            {
                auto* p = Editor_Children::find_parameter (*cm.instances[(size_t) cm.button_order[(size_t) i]], "master out");
                defaults.push_back (p != nullptr ? p->getDefaultValue() : 0.0f);
            }
    }

    if (rebuild)
    {
        std::vector<std::unique_ptr<Select_Button>> fresh, old;
        for (size_t i = 0; i < defaults.size(); ++i)
        {
            auto button = std::make_unique<Select_Button> (hub, (int) i, defaults[i]);
            button->addMouseListener (&hub.select_button_scroll_listener, false);
            addAndMakeVisible (*button);
            fresh.push_back (std::move (button));
        }
        {
            // The registry renumbers what the buttons keep, under its lock.
            const juce::ScopedLock sl (cm.lock);
            old.swap (hub.select_buttons);
            hub.select_buttons.swap (fresh);
        }
        old.clear();
        // No button is pressed or hovered any more.
        hub.select_button_dragging = false;
        hub.select_button_drag_offset = {};
        hub.select_button_hovered = false;
    }

    store_row_and_x_of_each_select_buttons();
    place_select_buttons (*this);

    hub.update_select_buttons = false;
    if (rebuild)
        hub.recreate_select_buttons = false;
    hub.notify();
}

void SolvaneAudioProcessorEditor::store_row_and_x_of_each_select_buttons()
{
    auto& hub = editor_children;
    auto& cm = *hub.communication_module;
    const juce::ScopedLock sl (cm.lock);
    const int n = (int) cm.instances.size();
    const float s = cm.resize_scale;

    cm.row_of_button.assign ((size_t) n, 0);
    cm.button_x.assign ((size_t) n, 0);
    cm.button_draw_x.assign ((size_t) n, 0);
    if (n == 0)
    {
        cm.row_first_buttons.assign (1, 0);
        return;
    }

    std::vector<float> widths ((size_t) n);
    std::vector<bool> breaks ((size_t) n, false);
    for (int p = 0; p < n; ++p)
        widths[(size_t) p] = hub.get_select_button_w_by_button_index (p);
    for (int m : line_breaks_in_force (cm))
        if (m >= 0 && m < n)
            breaks[(size_t) m] = true;

    // Column maxima persist across the passes: each button starts at the
    // largest left edge any button of its column has needed in any row.
    std::array<float, COLUMNS> column_max {};
    const float left = ROW_LEFT * s;
    const float right = ROW_RIGHT * s;
    for (int pass = 0; pass < LAYOUT_PASSES; ++pass)
    {
        cm.row_first_buttons.assign (1, 0);
        int row = 0;
        int c = 0;
        float x = left;
        bool stable = true;
        for (int p = 0; p < n; ++p)
        {
            const float w = widths[(size_t) p];
            auto& b = column_max[(size_t) c];
            if (x > b)
            {
                b = x;
                if (row != 0)
                    stable = false;
            }
            else
            {
                x = b;
            }
            if (breaks[(size_t) p] || x + w + ROW_END_MARGIN * s > right)
            {
                cm.row_first_buttons.push_back (p);
                ++row;
                c = 0;
                x = left;
            }
            cm.row_of_button[(size_t) p] = row;
            cm.button_x[(size_t) p] = cm.button_draw_x[(size_t) p] = (int) column_max[(size_t) c];
            c = juce::jmin (c, COLUMNS - 2) + 1;
            x += w + BUTTON_GAP * s;
        }
        if (stable)
            break;
    }
}

juce::Rectangle<float> SolvaneAudioProcessorEditor::get_select_button_bounds (int position) const
{
    const auto& hub = editor_children;
    auto& cm = *hub.communication_module;
    const juce::ScopedLock sl (cm.lock);
    if (position < 0 || position >= laid_out_positions (cm))
        return {};
    const float s = cm.resize_scale;
    const auto p = (size_t) position;
    return { (float) cm.button_draw_x[p], s * (ROW_TOP + ROW_PITCH * (float) cm.row_of_button[p] + cm.select_buttons_scroll_y),
             hub.get_select_button_w_by_button_index (position), BUTTON_HEIGHT * s };
}

//==============================================================================
// Drawing.

namespace
{
struct Strip_Painter
{
    juce::Graphics& g;
    const SolvaneAudioProcessorEditor& editor;
    const Editor_Children& hub;
    const Communication_Module& cm;
    float s;
    float lift;
    juce::Font font;
    juce::Font lifted_font;

    void draw_select_button (int position, bool lifted, juce::Colour outline) const
    {
        const int instance = instance_at (cm, position);
        if (instance < 0)
            return;
        const auto& info = *cm.instances[(size_t) instance];
        const auto& label = hub.select_button_label (instance);
        const auto b = editor.get_select_button_bounds (position);
        const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();

        float k = 1.0f, x2 = x, y2 = y, w2 = w, h2 = h, m = s;
        if (lifted)
        {
            k = lift;
            w2 = k * w;
            h2 = k * h;
            x2 = x + hub.select_button_drag_offset.x + (w - w2) / 2.0f;
            y2 = y + hub.select_button_drag_offset.y + (h - h2) / 2.0f;
            m = k * s;
        }
        const juce::Rectangle<float> box (x2, y2, w2, h2);

        g.setColour (juce::Colours::white);
        g.fillRect (box);

        // The level mark grows as a square from the corner until -18 dB,
        // then only widens.
        const float level = std::max (info.output_level_db.get (0), info.output_level_db.get (1));
        const float t = h2 * (level + 60.0f) / 42.0f;
        if (t > 0.0f)
        {
            g.setColour (level_mark_colour);
            draw_rect_in_clip (g, juce::Rectangle<float> (x2, y2, juce::jlimit (0.0f, w2, t), juce::jlimit (0.0f, h2, t)), 2.0f * s);
        }

        g.setColour (info.track_colour);
        g.fillRect (x2 + 8.0f * s, y2 + 8.0f * s, 12.0f * m, 12.0f * m);
        g.setColour (juce::Colours::white);
        g.fillRect (x2 + 12.0f * m, y2 + 17.0f * m, std::max (w2 - 24.0f * m, 0.0f), std::max (h2 - 34.0f * m, 0.0f));

        g.setColour (juce::Colours::black);
        g.setFont (lifted ? lifted_font : font);
        g.drawText (label.text, box, juce::Justification::centred, true);

        g.setColour (outline);
        if (lifted)
            draw_rect_in_clip (g, box, 4.0f * s);
        else
            draw_rect_in_clip (g, juce::Rectangle<float> (x + 2.0f * s, y + 2.0f * s, std::max (w - 4.0f * s, 0.0f), std::max (h - 4.0f * s, 0.0f)),
                        2.0f * s);

        const bool muted = info.track_mute;
        const bool soloed = info.track_solo;
        if (muted || (cm.any_instance_soloed && ! soloed))
        {
            g.setColour (dim_colour);
            g.fillRect (box);
        }

        float bx = x2 + w2 + 8.0f * s;
        float by = y2 + 1.6f * s;
        if (muted)
        {
            g.setColour (juce::Colours::red);
            g.fillRect (bx, by, 9.0f * s, 9.0f * s);
            by += 13.0f * s;
        }
        if (soloed)
        {
            g.setColour (juce::Colours::gold);
            g.fillRect (bx, by, 18.0f * s, 9.0f * s);
        }
    }
};

// A return arrow: tip T, two head lines, the shaft to the right, then the
// stem to `stem_end_y`.
void draw_return_arrow (juce::Graphics& g, float X, float Y, float s, float stem_end_y)
{
    const float Q = 18.983051f * s;
    const float t = 3.0f * s;
    const juce::Point<float> tip (X, Y + 0.72856796f * Q);
    const float head_x = X + 16.0f * s * 0.33898306f;
    draw_line_in_bounds (g, tip.x, tip.y, head_x, Y + 1.0142822f * Q, t);
    draw_line_in_bounds (g, tip.x, tip.y, head_x, Y + 0.44285366f * Q, t);
    draw_line_in_bounds (g, tip.x, tip.y, X + 16.0f * s, tip.y, t);
    draw_line_in_bounds (g, X + 16.0f * s, tip.y, X + 16.0f * s, stem_end_y, t);
}
} // namespace

void SolvaneAudioProcessorEditor::paint_select_strip (juce::Graphics& g)
{
    auto& hub = editor_children;
    auto& cm = *hub.communication_module;
    const float s = cm.resize_scale;
    const float H = Canvas::HEIGHT * s;

    // White on the white background: the whole-pixel fill looks the same as
    // the fractional one and skips the edge-table path, a third of the
    // strip's cost at full size.
    g.setColour (juce::Colours::white);
    g.fillRect (select_strip_frame.toNearestInt());
    g.setColour (juce::Colours::black);
    draw_rect_in_clip (g, select_strip_frame, 4.0f * s);
    g.saveState();
    g.reduceClipRegion (select_strip_frame.toNearestInt());

    const juce::ScopedLock sl (cm.lock);
    const int n = laid_out_positions (cm);
    const float lift = cm.instances.size() > 1 ? 1.3f : 1.0f;
    const auto font = get_select_button_font (s);
    const Strip_Painter painter { g, *this, hub, cm, s, lift, font, lift == 1.0f ? font : custom_font (lift * s * LABEL_FONT_HEIGHT) };

    for (int i = 0; i < n; ++i)
    {
        const int instance = instance_at (cm, i);
        if (instance >= 0 && ! is_linked (hub.sel_inds, instance))
            painter.draw_select_button (i, false, strip_grey);
    }

    // The gap under the pointer, and whether it already starts a row.
    if (select_strip_frame.contains (pointer_position()) && ! hub.select_button_hovered)
    {
        const auto& listener = hub.select_button_new_line_listener;
        const int k = listener.hovered_button_index;
        const float scroll = cm.select_buttons_scroll_y;
        auto top = [&] (int row) { return 0.7553001f * H + ROW_PITCH * s * (float) row + scroll * s; };
        g.setColour (juce::Colours::black);
        if (k >= 1 && k < n)
        {
            const float X = (float) cm.button_x[(size_t) k] - 40.0f * s;
            const float Y = top (cm.row_of_button[(size_t) k]) + 30.0f * s;
            draw_return_arrow (g, X, Y, s, Y);
        }
        if (listener.hovered_gap_is_new_line && k >= 1 && k - 1 < n)
        {
            const float X = (float) cm.button_x[(size_t) k - 1] + hub.get_select_button_w_by_button_index (k - 1) + 30.0f * s;
            const float Y = top (cm.row_of_button[(size_t) k - 1]) + 4.0f * s;
            const float tip_y = Y + 0.72856796f * 18.983051f * s;
            draw_return_arrow (g, X, Y, s, 2.0f * tip_y - Y);
        }
    }

    // A dragged group may be drawn outside the strip.
    const bool dragging = hub.select_button_dragging;
    if (dragging)
        g.restoreState();

    for (size_t e = 0; e < hub.sel_inds.size(); ++e)
    {
        const auto& entry = hub.sel_inds[e];
        const int p = position_of (cm, entry.instance_index);
        if (p < 0 || p >= n)
            continue;
        const auto outline = e == 0 ? juce::Colours::black : entry.inverted ? juce::Colours::red : half_grey;
        painter.draw_select_button (p, true, outline);
    }

    if (! dragging)
        g.restoreState();
}

//==============================================================================
// The track button.

Select_Button::Select_Button (Editor_Children& hub, int strip_position, float master_out_default)
    : children (hub),
      button_index (strip_position),
      value_before_reset (master_out_default),
      panel_info (track_button_fukidashi.with_id ("master out"))
{
    setPaintingIsUnclipped (true);
}

Select_Button::~Select_Button() = default;

bool Select_Button::hitTest (int x, int y)
{
    const float s = children.communication_module->resize_scale;
    const float px = (float) (getX() + x);
    const float py = (float) (getY() + y);
    return px >= FRAME_X * s && px < FRAME_RIGHT * s && py >= FRAME_Y * s && py < FRAME_BOTTOM * s;
}

void Select_Button::mouseEnter (const juce::MouseEvent&)
{
    auto& cm = *children.communication_module;
    const float s = cm.resize_scale;
    const auto b = getBounds().toFloat();
    panel_info.move_tip_to (Affinity::from_pixels ({ b.getRight() + 30.0f * s, b.getBottom() - 60.0f * s }, s));
    children.show_fukidashi (nullptr, &panel_info, nullptr);
    children.select_button_hovered = true;
    {
        const juce::ScopedLock sl (cm.lock);
        children.hovered_select_instance_index = juce::jmax (0, instance_at (cm, button_index));
    }
    children.show_hint (hint);
}

void Select_Button::mouseExit (const juce::MouseEvent&)
{
    panel_info.show_linked_values = false;
    children.select_button_hovered = false;
    children.hovered_select_instance_index = 0;
}

void Select_Button::add_shift_range (int clicked)
{
    auto& cm = *children.communication_module;
    auto& sel = children.sel_inds;
    std::vector<int> added;
    {
        const juce::ScopedLock sl (cm.lock);
        const int P = position_of (cm, clicked);
        if (P < 0)
            return;
        int below = -1, above = INT_MAX;
        for (const auto& e : sel)
        {
            const int q = position_of (cm, e.instance_index);
            if (q >= 0 && q < P)
                below = std::max (below, q);
            else if (q > P)
                above = std::min (above, q);
        }
        if (below >= 0)
            for (int q = below + 1; q <= P; ++q)
                added.push_back (instance_at (cm, q));
        else if (above != INT_MAX)
            for (int q = P; q < above; ++q)
                added.push_back (instance_at (cm, q));
    }
    for (int instance : added)
        if (instance >= 0)
            sel.push_back (entry_of (instance, false));
}

void Select_Button::mouseDown (const juce::MouseEvent& e)
{
    auto& cm = *children.communication_module;
    auto& sel = children.sel_inds;
    in_press = true;
    mode = Mouse_Mode::of (e);
    children.mouse_handler.set_press (e);
    children.shown_info().parameters_changed.store (true);

    int clicked = -1;
    {
        const juce::ScopedLock sl (cm.lock);
        clicked = instance_at (cm, button_index);
    }
    pressed_instance = clicked;
    if (clicked < 0)
    {
        // A position whose instance has gone since the last rebuild.
        shift_clicked = false;
        mode = -1;
        return;
    }
    const bool linked = is_linked (sel, clicked);

    if (e.mods.isShiftDown())
    {
        shift_clicked = true;
        moving_selection = sel;
        children.sort_sel_inds_by_button_i_ascending (moving_selection);
        if (! linked)
            add_shift_range (clicked);
        return;
    }
    shift_clicked = false;

    switch (mode)
    {
        case Mouse_Mode::plain:
            bounds_on_down = getBounds();
            if (! linked)
            {
                children.track_select_callback();
                sel = { entry_of (clicked, false) };
                moving_selection = sel;
            }
            else
            {
                moving_selection = sel;
                children.sort_sel_inds_by_button_i_ascending (moving_selection);
            }
            break;

        case Mouse_Mode::ctrl:
        case Mouse_Mode::alt:
            if (! linked)
                sel.push_back (entry_of (clicked, mode == Mouse_Mode::alt));
            else if (sel.size() >= 2)
                sel.erase (std::remove_if (sel.begin(), sel.end(), [clicked] (const Selected_Index& s) { return s.instance_index == clicked; }),
                           sel.end());
            break;

        case Mouse_Mode::right:
            children.mouse_handler.hide_mouse_cursor();
            panel_info.show_linked_values = true;
            saved_selection = sel;
            sel = { entry_of (clicked, false) };
            children.start_change_y (master_out_id, true);
            break;

        case Mouse_Mode::ctrl_right:
        {
            panel_info.show_linked_values = true;
            saved_selection = sel;
            auto reset = entry_of (clicked, false);
            reset.reset_parameter_id = master_out_id;
            reset.reset_instance_index = clicked;
            reset.value_before_reset = value_before_reset;
            sel = { reset };
            children.reset_restore_value_complete (master_out_id);
            if (! sel.empty())
                value_before_reset = sel.front().value_before_reset;
            restore_saved_selection();
            break;
        }

        default:
            break;
    }
}

void Select_Button::gather_moving_group()
{
    auto& cm = *children.communication_module;
    const int n = laid_out_positions (cm);
    const int P = button_index;
    if (moving_selection.empty() || P < 0 || P >= n)
        return;
    const float s = cm.resize_scale;

    std::vector<int> positions;
    for (const auto& entry : moving_selection)
    {
        const int q = position_of (cm, entry.instance_index);
        if (q >= 0 && q < n)
            positions.push_back (q);
    }
    if (positions.empty())
        return;

    float x = (float) cm.button_x[(size_t) positions.front()];
    for (int q : positions)
    {
        cm.row_of_button[(size_t) q] = cm.row_of_button[(size_t) P];
        cm.button_draw_x[(size_t) q] = (int) x;
        x += children.get_select_button_w_by_button_index (q) + BUTTON_GAP * s;
    }
    const int shift = cm.button_x[(size_t) P] - cm.button_draw_x[(size_t) P];
    for (int q : positions)
        cm.button_draw_x[(size_t) q] += shift;
}

void Select_Button::mouseDrag (const juce::MouseEvent& e)
{
    if (shift_clicked || ! in_press)
        return;

    if (mode == Mouse_Mode::right)
    {
        // The pressed instance has left: its gesture is gone with it, and
        // the fallback selection must not move.
        if (pressed_instance < 0)
            return;
        auto& mh = children.mouse_handler;
        const auto p = e.getScreenPosition().toFloat();
        children.change_value_y (master_out_id, (mh.last_mouse_position.y - p.y) * Mouse_Mode::drag_rate (e.mods), true, true);
        mh.last_mouse_position = p;
    }
    else if (mode == Mouse_Mode::plain)
    {
        auto& cm = *children.communication_module;
        if (! dragged)
        {
            const juce::ScopedLock sl (cm.lock);
            rows_before_drag = cm.row_of_button;
        }
        dragged = true;
        children.hide_all_fukidashi();
        children.dragged_select_button_index = button_index;
        const auto d = e.getOffsetFromDragStart();
        children.select_button_dragging = true;
        children.select_button_drag_offset = d.toFloat();
        setBounds (bounds_on_down + d);
        {
            const juce::ScopedLock sl (cm.lock);
            gather_moving_group();
        }
        const auto c = getBounds().toFloat().getCentre();
        target_row = children.get_mouse_over_row_index (c.y);
        target_button_index = children.get_mouse_over_button_index (c.x, c.y);
    }
}

void Select_Button::restore_saved_selection()
{
    auto& sel = children.sel_inds;
    const int n = children.communication_module->num_instances();
    sel = std::move (saved_selection);
    saved_selection.clear();
    // Never an instance that does not exist; never an empty selection.
    sel.erase (std::remove_if (sel.begin(), sel.end(), [n] (const Selected_Index& s) { return s.instance_index < 0 || s.instance_index >= n; }),
               sel.end());
    if (sel.empty())
        sel.push_back (Selected_Index {});
}

void Select_Button::drop()
{
    auto& cm = *children.communication_module;
    {
        const juce::ScopedLock sl (cm.lock);
        const int n = (int) cm.instances.size();
        const int k = (int) moving_selection.size();
        const bool stay = k < 2 && target_button_index == button_index;

        if (! stay && cm.sort_buttons_by_track_order)
        {
            // The sorted order becomes the user's order to edit.
            cm.new_lines_by_user = cm.new_lines;
            cm.current_new_lines = &cm.new_lines_by_user;
            cm.sort_buttons_by_track_order = false;
        }

        // Line breaks follow the moved buttons, with the rows as they were.
        std::vector<bool> moving_at (rows_before_drag.size(), false);
        std::vector<bool> moving_instance ((size_t) n, false);
        for (const auto& entry : moving_selection)
        {
            const int q = position_of (cm, entry.instance_index);
            if (q >= 0 && q < (int) moving_at.size())
                moving_at[(size_t) q] = true;
            if (entry.instance_index >= 0 && entry.instance_index < n)
                moving_instance[(size_t) entry.instance_index] = true;
        }
        auto& lines = line_breaks_in_force (cm);
        std::vector<int> kept;
        for (int m : lines)
        {
            const int last_of_row = std::max (m, 1) - 1;
            if (last_of_row >= (int) rows_before_drag.size())
                continue;
            const int t = rows_before_drag[(size_t) last_of_row];
            int n_t = 0, g_t = 0, b = 0;
            for (size_t q = 0; q < rows_before_drag.size(); ++q)
            {
                if (rows_before_drag[q] == t)
                {
                    ++n_t;
                    g_t += moving_at[q] ? 1 : 0;
                }
                if ((int) q < m && moving_at[q])
                    ++b;
            }
            int moved = m - b;
            if (target_button_index < m || (target_button_index == m && target_row == t))
                moved += k;
            if (g_t == n_t || moved < 1 || moved > n)
                continue;
            kept.push_back (moved);
        }
        lines = std::move (kept);

        if (! stay)
        {
            children.order_from_last_button_index = false;
            std::vector<int> order;
            int insert = target_button_index;
            for (size_t p = 0; p < cm.button_order.size(); ++p)
            {
                const int instance = cm.button_order[p];
                if (instance >= 0 && instance < n && moving_instance[(size_t) instance])
                {
                    if ((int) p < target_button_index)
                        --insert;
                }
                else
                {
                    order.push_back (instance);
                }
            }
            insert = juce::jlimit (0, (int) order.size(), insert);
            auto group = moving_selection;
            children.sort_sel_inds_by_button_i_ascending (group);
            std::vector<int> inserted;
            for (const auto& entry : group)
                if (entry.instance_index >= 0 && entry.instance_index < n && ! list_contains (inserted, entry.instance_index))
                    inserted.push_back (entry.instance_index);
            order.insert (order.begin() + insert, inserted.begin(), inserted.end());
            cm.button_order = std::move (order);
            keep_order_a_permutation (cm.button_order, n);
            // The stored user order follows at once, so that no open editor
            // derives the old order from it before this one updates.
            for (int p = 0; p < n; ++p)
                cm.instances[(size_t) cm.button_order[(size_t) p]]->last_button_index = p;
        }
        flag_update_on_every_editor (cm);
        if (! stay)
            return;
    }
    setBounds (bounds_on_down);
}

void Select_Button::mouseUp (const juce::MouseEvent&)
{
    in_press = false;
    if (shift_clicked)
        return;

    auto& sel = children.sel_inds;
    switch (mode)
    {
        case Mouse_Mode::right:
        {
            auto& mh = children.mouse_handler;
            mh.show_mouse_cursor (*this);
            mh.set_mouse_position_on_up (*this);
            if (pressed_instance >= 0)
                children.end_change (master_out_id, true);
            else
                children.notify();
            restore_saved_selection();
            children.shown_info().parameters_changed.store (true);
            break;
        }

        case Mouse_Mode::plain:
            if (dragged)
            {
                children.show_fukidashi (nullptr, &panel_info, nullptr);
                children.select_button_dragging = false;
                children.select_button_drag_offset = {};
                drop();
            }
            else
            {
                children.shown_info().parameters_changed.store (true);
                if (pressed_instance >= 0)
                    sel = { entry_of (pressed_instance, false) };
            }
            break;

        default:
            break;
    }

    dragged = false;
    pressed_instance = -1;
    refresh_after_click (children);
}

void Select_Button::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (Mouse_Mode::is_plain_press (e))
        children.parameter_text_editor.receive_input (panel_info);
}

//==============================================================================
// The strip's listeners.

void Select_Button_New_Line_Mouse_Listener::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (&children.editor).position;
    hovered_button_index = children.get_mouse_over_button_index (p.x, p.y);
    auto& cm = *children.communication_module;
    const juce::ScopedLock sl (cm.lock);
    hovered_gap_is_new_line = list_contains (line_breaks_in_force (cm), hovered_button_index);
}

void Select_Button_New_Line_Mouse_Listener::mouseEnter (const juce::MouseEvent&)
{
    children.show_hint (hint);
}

void Select_Button_New_Line_Mouse_Listener::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! Mouse_Mode::is_plain_press (e))
        return;
    auto& cm = *children.communication_module;
    const juce::ScopedLock sl (cm.lock);
    const int g = hovered_button_index;
    if (g <= 0 || g >= (int) cm.instances.size())
        return;
    auto& lines = line_breaks_in_force (cm);
    if (list_contains (lines, g))
        lines.erase (std::remove (lines.begin(), lines.end(), g), lines.end());
    else
        lines.push_back (g);
    hovered_gap_is_new_line = list_contains (lines, g);
    flag_update_on_every_editor (cm);
}

void Select_Button_Scroll_Mouse_Listener::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A sideways scroll is no step.
    if (wheel.deltaY == 0.0f)
        return;
    auto& cm = *children.communication_module;
    auto& sel = children.sel_inds;

    if (e.mods.isShiftDown())
    {
        if (sel.size() != 1)
            return;
        const int shown = sel.front().instance_index;
        int next = -1;
        {
            const juce::ScopedLock sl (cm.lock);
            const int n = (int) cm.button_order.size();
            const int P = position_of (cm, shown);
            if (n == 0 || P < 0)
                return;
            int Q = wheel.deltaY < 0.0f ? P + 1 : P - 1;
            if (Q < 0)
                Q = n - 1;
            else if (Q > n - 1)
                Q = 0;
            next = instance_at (cm, Q);
        }
        if (next >= 0 && next != shown)
        {
            children.shown_info().parameters_changed.store (true);
            sel.front().instance_index = next;
            children.track_select_callback();
        }
        refresh_after_click (children);
        return;
    }

    const float v = cm.select_buttons_scroll_y;
    int rows = 0;
    {
        const juce::ScopedLock sl (cm.lock);
        rows = (int) cm.row_first_buttons.size();
    }
    const float lowest = (float) (VISIBLE_ROWS - std::max (rows, VISIBLE_ROWS)) * ROW_PITCH;
    const float next = juce::jlimit (lowest, 0.0f, wheel.deltaY < 0.0f ? v - ROW_PITCH : v + ROW_PITCH);
    cm.select_buttons_scroll_y = next;
    if (std::abs (next - v) > 0.1f)
    {
        // Every open editor draws the shared offset: its hit areas follow.
        std::vector<Editor_Children*> editors;
        {
            const juce::ScopedLock sl (cm.lock);
            editors = cm.editors;
        }
        for (auto* hub : editors)
            place_select_buttons (hub->editor);
        children.notify();
    }
}
