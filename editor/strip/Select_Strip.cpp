/*
 * Turns the registry's instance list into a strip of buttons: an order, a row and x for each
 * position, and bounds for each button. A tick enters through the recreate-or-update method, which
 * settles the order, rebuilds the buttons if asked, lays out rows and columns, then places the
 * buttons. Other code reaches the same lists through the lookups and the pointer queries. The
 * lists in the registry are shared state guarded by its lock, and the layout must follow the
 * ordering step, since widths are looked up by position.
 */
#include "editor/strip/Select_Strip.h"

#include <algorithm>
#include <array>
#include <climits>

#include "editor/Custom_Font.h"
#include "editor/Editor_Children.h"
#include "editor/PluginEditor.h"
#include "editor/strip/Select_Strip_Lookups.h"
#include "processor/PluginProcessor.h"
#include "processor/Processor_Info.h"

// The strip's order and layout: which instance stands at which position, in
// which row and column, and where its button lies.

using namespace Select_Strip;

juce::Font get_select_button_font (float const& s)
{
    return custom_font (s * LABEL_FONT_HEIGHT);
}

//==============================================================================
// Lookups the strip's files share.

int Select_Strip::laid_out_positions (const Communication_Module& cm)
{
    // The shortest list sets the limit, so a position below it can index all five without a
    // further check.
    return (int) std::min ({ cm.instances.size(), cm.button_order.size(), cm.row_of_button.size(), cm.button_x.size(),
                             cm.button_draw_x.size() });
}

int Select_Strip::instance_at (const Communication_Module& cm, int position)
{
    if (position < 0 || position >= (int) cm.button_order.size())
        return -1;
    const int i = cm.button_order[(size_t) position];
    return i >= 0 && i < (int) cm.instances.size() ? i : -1;
}

// The inverse list gives the answer in one step, but it may lag behind the order. Its entry counts
// only if the order names the same instance at that position; otherwise the order is searched.
int Select_Strip::position_of (const Communication_Module& cm, int instance)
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

bool Select_Strip::list_contains (const std::vector<int>& list, int value)
{
    return std::find (list.begin(), list.end(), value) != list.end();
}

bool Select_Strip::is_linked (const std::vector<Selected_Index>& selection, int instance)
{
    return std::any_of (selection.begin(), selection.end(), [instance] (const Selected_Index& s) { return s.instance_index == instance; });
}

Selected_Index Select_Strip::entry_of (int instance, bool inverted)
{
    Selected_Index s;
    s.instance_index = instance;
    s.inverted = inverted;
    return s;
}

// Returns the registry's own list, so a change made through the reference changes the breaks
// themselves. The pointer is set by take_order; while it is null the plain list stands in.
std::vector<int>& Select_Strip::line_breaks_in_force (Communication_Module& cm)
{
    return cm.current_new_lines != nullptr ? *cm.current_new_lines : cm.new_lines;
}

void Select_Strip::flag_update_on_every_editor (Communication_Module& cm)
{
    for (auto* e : cm.editors)
        e->update_select_buttons.store (true);
}

// With n = 4, {2, 2, 5, 0} fails the check at the second 2. The repair keeps 2 and 0, drops the
// repeat and the 5, then appends 1 and 3, giving {2, 0, 1, 3}.
void Select_Strip::keep_order_a_permutation (std::vector<int>& order, int n)
{
    std::vector<bool> seen ((size_t) n, false);
    bool valid = (int) order.size() == n;
    for (int i : order)
    {
        // The range tests must come first, as they guard the index into `seen`.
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
    // The check above stopped partway and left marks behind; without clearing them the repair
    // would drop valid entries as repeats.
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

void Select_Strip::place_select_buttons (SolvaneAudioProcessorEditor& editor)
{
    auto& hub = editor.editor_children;
    int n = 0;
    {
        auto& cm = *hub.communication_module;
        const juce::ScopedLock sl (cm.lock);
        // The count is taken under the lock, but setBounds runs after it is released. If the lists
        // shrink in between, the bounds query returns an empty rectangle for the lost positions.
        n = juce::jmin ((int) hub.select_buttons.size(), laid_out_positions (cm));
    }
    for (int i = 0; i < n; ++i)
        hub.select_buttons[(size_t) i]->setBounds (editor.get_select_button_bounds (i).toNearestInt());
}

void Select_Strip::refresh_after_click (Editor_Children& hub)
{
    hub.editor.resized();
}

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
    // Measuring text is the costly part, so it is redone only for a new scale, a changed track
    // name or a text that is still empty.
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
    // The label width is already in pixels at this scale and only the padding is scaled: a label
    // 80 wide at scale 0.5 gives 80 + 15 = 95. The lock is re-entrant, so callers may already hold
    // it.
    return select_button_label (instance_at (cm, position)).width + BUTTON_PADDING * s;
}

int Editor_Children::get_mouse_over_row_index (float y) const
{
    auto& cm = *communication_module;
    const float s = cm.resize_scale;
    const float scroll = cm.select_buttons_scroll_y;
    // Only each row's bottom edge is tested, so the gap above a row belongs to that row. At scale
    // 1 without scroll, row 0 ends at 1537.2 and row 1 at 1625.6, so y = 1540 gives row 1.
    for (int r = 0; r < POINTER_ROWS; ++r)
        if (y < (ROW_TOP + ROW_PITCH * (float) r + scroll + BUTTON_HEIGHT) * s)
            return r;
    return 0;
}

// The result is an insertion position from 0 to n, not necessarily a button under the pointer. A
// pointer left of a button's middle gives that button's position; right of the last middle it
// gives the end of the row, which is also where the next row begins.
int Editor_Children::get_mouse_over_button_index (float x, float y) const
{
    auto& cm = *communication_module;
    const juce::ScopedLock sl (cm.lock);
    const int n = laid_out_positions (cm);
    const int r = get_mouse_over_row_index (y);
    const auto& firsts = cm.row_first_buttons;
    if (firsts.empty() || r > (int) firsts.size() - 1)
        return n;
    // The row starts may stem from an earlier layout than the other lists, so both ends are
    // clamped to the positions that exist now.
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
        // An instance without a position sorts after all that have one, and the stable sort keeps
        // such entries in their given order.
        return p < 0 ? INT_MAX : p;
    };
    std::stable_sort (v.begin(), v.end(), [&] (const Selected_Index& a, const Selected_Index& b) { return key (a) < key (b); });
}

//==============================================================================
// Rebuild or update.

namespace
{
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

bool any_button_pressed (const Editor_Children& hub)
{
    return std::any_of (hub.select_buttons.begin(), hub.select_buttons.end(), [] (const auto& b) { return b->in_press; });
}

// The lists already follow the instances: nothing to update.
bool order_lists_cover (const Communication_Module& cm, int n)
{
    return (int) cm.button_order.size() == n && (int) cm.button_index_of_instance.size() == n && (int) cm.row_of_button.size() == n;
}

// Steps 2 to 5: the order in force, and every instance's position in it.
void take_order (const Editor_Children& hub, Communication_Module& cm, int n)
{
    // Everything below uses the order's entries as indexes, so it has to be repaired before
    // anything reads it.
    keep_order_a_permutation (cm.button_order, n);
    cm.button_index_of_instance.assign ((size_t) n, 0);
    // Read before the loop at the end overwrites the instances' remembered positions.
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
        // Builds the inverse of the order: {2, 0, 1} gives {1, 2, 0}, as instance 0 stands at
        // position 1.
        cm.button_index_of_instance[(size_t) instance] = i;
        // Remembered only for the user's own order; sorting by track leaves the earlier positions
        // in the instances untouched.
        if (! cm.sort_buttons_by_track_order)
            cm.instances[(size_t) instance]->last_button_index = i;
    }
}

// What a Ctrl+right click on each new button restores before it has reset
// anything: the master out default of its instance, by position.
std::vector<float> master_out_defaults (const Communication_Module& cm)
{
    std::vector<float> defaults;
    for (size_t i = 0; i < cm.instances.size(); ++i)
    {
        // Relies on the order being a permutation as long as the instance list, so this must run
        // after take_order and under the same lock. An instance without the parameter gets 0.
        auto* p = Editor_Children::find_parameter (*cm.instances[(size_t) cm.button_order[i]], "master out");
        defaults.push_back (p != nullptr ? p->getDefaultValue() : 0.0f);
    }
    return defaults;
}

void rebuild_buttons (SolvaneAudioProcessorEditor& editor, const std::vector<float>& defaults)
{
    auto& hub = editor.editor_children;
    auto& cm = *hub.communication_module;
    std::vector<std::unique_ptr<Select_Button>> fresh, old;
    // One button is made per default, so the count matches the order those defaults were read
    // from, even if an instance joins before this runs.
    for (size_t i = 0; i < defaults.size(); ++i)
    {
        auto button = std::make_unique<Select_Button> (hub, (int) i, defaults[i]);
        button->addMouseListener (&hub.select_button_scroll_listener, false);
        editor.addAndMakeVisible (*button);
        fresh.push_back (std::move (button));
    }
    {
        // The registry renumbers what the buttons keep, under its lock.
        const juce::ScopedLock sl (cm.lock);
        // After the two swaps the hub owns the new buttons and `old` the previous ones, so the
        // lock is held only for the exchange and not while components are built or destroyed.
        old.swap (hub.select_buttons);
        hub.select_buttons.swap (fresh);
    }
    old.clear();
    // No button is pressed or hovered any more.
    hub.select_button_dragging = false;
    hub.select_button_drag_offset = {};
    hub.select_button_hovered = false;
}
} // namespace

void SolvaneAudioProcessorEditor::recreate_or_update_select_buttons()
{
    auto& hub = editor_children;
    auto& cm = *hub.communication_module;
    if (! hub.recreate_select_buttons.load() && ! hub.update_select_buttons.load())
        return;

    // A button in the middle of a press must see its mouse-up: the rebuild
    // waits for it, the lists follow the instances meanwhile.
    const bool pressed = any_button_pressed (hub);
    // The requests are taken before the lists are read: an instance that
    // joins meanwhile (on the host's thread) asks again for the next tick.
    const bool rebuild = ! pressed && hub.recreate_select_buttons.exchange (false);
    // Taken even during a press, while a recreate request stays set until the press ends.
    const bool update = hub.update_select_buttons.exchange (false);

    std::vector<float> defaults;
    {
        const juce::ScopedLock sl (cm.lock);
        const int n = (int) cm.instances.size();
        // Reached without work when a recreate request waits for a mouse-up. If the lists already
        // fit the instances, this avoids laying the strip out again on each call.
        if (! rebuild && ! update && order_lists_cover (cm, n))
            return;
        take_order (hub, cm, n);
        if (rebuild)
            defaults = master_out_defaults (cm);
    }
    if (rebuild)
        rebuild_buttons (*this, defaults);

    // Comes after the order and any rebuild: the layout reads widths by position, and the placing
    // needs both the new rows and the new buttons.
    store_row_and_x_of_each_select_buttons();
    place_select_buttons (*this);
    hub.notify();
}

//==============================================================================
// Layout.

namespace
{
// Flows the buttons left to right into rows whose columns line up. It holds references to the
// caller's data, so it must not outlive them, and run() writes its results straight into the
// registry's lists.
struct Layout_Pass
{
    Communication_Module& cm;
    const std::vector<float>& widths;
    const std::vector<bool>& breaks;
    // Column maxima persist across the passes: each button starts at the
    // largest left edge any button of its column has needed in any row.
    std::array<float, COLUMNS>& column_max;
    float left, right, s;

    // One pass over the positions; true when no lower row moved a column.
    bool run() const
    {
        const int n = (int) widths.size();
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
                // Rows above were placed with the smaller maximum, so another pass is needed. At
                // scale 1, a first button 100 wide puts column 1 at 244.4; if the next row's first
                // is 150 wide, column 1 moves to 294.4 and row 0 must follow. A raise in row 0 has
                // no rows above it to correct.
                if (row != 0)
                    stable = false;
            }
            else
            {
                x = b;
            }
            // The column maximum just raised stays raised though the button
            // leaves the column for a new row.
            if (breaks[(size_t) p] || x + w + ROW_END_MARGIN * s > right)
            {
                // The button opens the new row, at column 0 and the left edge, and its position is
                // recorded as that row's first.
                cm.row_first_buttons.push_back (p);
                ++row;
                c = 0;
                x = left;
            }
            cm.row_of_button[(size_t) p] = row;
            // Only the stored positions are cut to whole pixels; the maxima keep their fraction,
            // so rounding does not build up along a row.
            cm.button_x[(size_t) p] = cm.button_draw_x[(size_t) p] = (int) column_max[(size_t) c];
            // Stops at the last column: 31 becomes 30 + 1 = 31 again, so further buttons in a long
            // row share it instead of indexing past the array.
            c = juce::jmin (c, COLUMNS - 2) + 1;
            x += w + BUTTON_GAP * s;
        }
        return stable;
    }
};
} // namespace

void SolvaneAudioProcessorEditor::store_row_and_x_of_each_select_buttons()
{
    auto& hub = editor_children;
    auto& cm = *hub.communication_module;
    const juce::ScopedLock sl (cm.lock);
    const int n = (int) cm.instances.size();
    const float s = cm.resize_scale;

    // The pass writes these lists by index, so they must have their full size before it runs.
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
    // Break positions outside the strip are ignored here but stay in their list, and repeated ones
    // count once.
    for (int m : line_breaks_in_force (cm))
        if (m >= 0 && m < n)
            breaks[(size_t) m] = true;

    // Starts from zero at each layout, so columns can move back left when labels or the scale
    // shrink.
    std::array<float, COLUMNS> column_max {};
    const Layout_Pass pass { cm, widths, breaks, column_max, ROW_LEFT * s, ROW_RIGHT * s, s };
    // Ends at the first pass that leaves the rows above valid. If none does, the result of the
    // last permitted pass stands.
    for (int i = 0; i < LAYOUT_PASSES; ++i)
        if (pass.run())
            break;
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
    // The stored x is already in pixels, while y is worked out here in design units and then
    // scaled. Scrolling therefore needs no new layout: row 2 with scroll -88.4 at scale 0.5 lies
    // at 0.5 * (1478.5 + 176.8 - 88.4) = 783.45.
    return { (float) cm.button_draw_x[p], s * (ROW_TOP + ROW_PITCH * (float) cm.row_of_button[p] + cm.select_buttons_scroll_y),
             hub.get_select_button_w_by_button_index (position), BUTTON_HEIGHT * s };
}
