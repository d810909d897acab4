/*
 * Runs one strip button from press to release: it picks or links instances, adjusts the master out
 * of a single track, or drags a group of buttons to a new place. The press stores the mode and the
 * instance, and the drag and release act on those, since the order under the button can change
 * meanwhile. Positions and instances are different numbers, translated through the shared button
 * order under the communication module's lock. A drag just moves drawing positions and records a
 * target; the drop rewrites the line breaks and then the order. The selection is narrowed for a
 * master-out gesture and put back afterwards.
 */
#include "editor/strip/Select_Strip.h"

#include <algorithm>
#include <climits>

#include "editor/Editor_Children.h"
#include "editor/PluginEditor.h"
#include "editor/strip/Select_Strip_Lookups.h"
#include "processor/PluginProcessor.h"
#include "processor/Processor_Info.h"

// The track button's gestures: choosing and linking instances, the master
// out under the right button, and dragging buttons to a new place.

using namespace Select_Strip;

// Until a reset here stores another value, value_before_reset holds the default passed in.
Select_Button::Select_Button (Editor_Children& hub, int strip_position, float master_out_default)
    : children (hub),
      button_index (strip_position),
      value_before_reset (master_out_default),
      panel_info (track_button_fukidashi.with_id ("master out"))
{
    setPaintingIsUnclipped (true);
}

Select_Button::~Select_Button() = default;

// The coordinates arrive relative to the button, so its position is added before comparing with
// the scaled frame. Parts of a button outside the frame do not react to the mouse. The left and
// top edges count as inside, the right and bottom ones do not.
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
        // A position without an instance gives a negative index, which becomes 0 so that the
        // hovered index stays usable.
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

//==============================================================================
// The press.

void Select_Button::mouseDown (const juce::MouseEvent& e)
{
    auto& cm = *children.communication_module;
    in_press = true;
    mode = Mouse_Mode::of (e);
    children.mouse_handler.set_press (e);
    children.shown_info().parameters_changed.store (true);

    int clicked = -1;
    {
        const juce::ScopedLock sl (cm.lock);
        clicked = instance_at (cm, button_index);
    }
    // The instance is remembered rather than the position, so a release still selects the track
    // that was pressed after a change of order.
    pressed_instance = clicked;
    if (clicked < 0)
    {
        // A position whose instance has gone since the last rebuild.
        shift_clicked = false;
        // A mode of -1 matches no branch in mouseDrag or mouseUp, so the rest of this gesture does
        // nothing but the common cleanup and refresh.
        mode = -1;
        return;
    }
    const bool linked = is_linked (children.sel_inds, clicked);

    // Shift is tested before the mode and wins over it. The drag and the release both return early
    // on this flag, so no other gesture may be opened in this branch.
    shift_clicked = e.mods.isShiftDown();
    if (shift_clicked)
    {
        take_moving_selection_sorted();
        if (! linked)
            add_shift_range (clicked);
        return;
    }

    switch (mode)
    {
        case Mouse_Mode::plain: press_plain (clicked, linked); break;
        case Mouse_Mode::ctrl:
        case Mouse_Mode::alt: press_to_link (clicked, linked); break;
        case Mouse_Mode::right: press_for_master_out (clicked); break;
        case Mouse_Mode::ctrl_right: reset_or_restore_master_out (clicked); break;
        default: break;
    }
}

void Select_Button::take_moving_selection_sorted()
{
    // The copy is sorted, not the selection itself, so the entries in sel_inds keep their own
    // order.
    moving_selection = children.sel_inds;
    children.sort_sel_inds_by_button_i_ascending (moving_selection);
}

// Links the clicked button and everything between it and the nearest linked button, preferring the
// one on the left. With 1 and 7 linked, a click on 4 adds 2, 3 and 4; with just 7 linked it adds
// 4, 5 and 6. Because the nearest neighbour is used, nothing already linked lies in the range. If
// no linked entry has a position, nothing is added.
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

void Select_Button::press_plain (int clicked, bool linked)
{
    // The drag adds its whole offset to these bounds, and a drop in the same place returns to
    // them.
    bounds_on_down = getBounds();
    if (linked)
    {
        // The selection changes at the release, unless the press drags.
        take_moving_selection_sorted();
        return;
    }
    // The callback runs while the old selection is still in place.
    children.track_select_callback();
    children.sel_inds = { entry_of (clicked, false) };
    moving_selection = children.sel_inds;
}

void Select_Button::press_to_link (int clicked, bool linked)
{
    auto& sel = children.sel_inds;
    // An unlinked button is added, with the flag set for Alt. A linked one is removed, except when
    // it is the sole entry, because the selection must not become empty.
    if (! linked)
        sel.push_back (entry_of (clicked, mode == Mouse_Mode::alt));
    else if (sel.size() >= 2)
        sel.erase (std::remove_if (sel.begin(), sel.end(), [clicked] (const Selected_Index& s) { return s.instance_index == clicked; }),
                   sel.end());
}

void Select_Button::press_for_master_out (int clicked)
{
    auto& sel = children.sel_inds;
    children.mouse_handler.hide_mouse_cursor();
    panel_info.show_linked_values = true;
    // The full selection is set aside and narrowed to the pressed track before the gesture opens.
    // The change is made with linking on, so otherwise it would reach the other linked tracks too.
    saved_selection = sel;
    sel = { entry_of (clicked, false) };
    children.start_change_y (master_out_id, true);
}

void Select_Button::reset_or_restore_master_out (int clicked)
{
    auto& sel = children.sel_inds;
    panel_info.show_linked_values = true;
    saved_selection = sel;
    // The temporary entry carries what the reset needs: the parameter, the instance and the value
    // remembered from an earlier reset.
    auto reset = entry_of (clicked, false);
    reset.reset_parameter_id = master_out_id;
    reset.reset_instance_index = clicked;
    reset.value_before_reset = value_before_reset;
    sel = { reset };
    children.reset_restore_value_complete (master_out_id);
    // The call may have stored a new value in the entry. It is read back before the entry is
    // discarded, so that the next press can hand it in again.
    if (! sel.empty())
        value_before_reset = sel.front().value_before_reset;
    // The selection returns within the press itself, so mouseUp has no branch for this mode.
    restore_saved_selection();
}

//==============================================================================
// The drag.

void Select_Button::mouseDrag (const juce::MouseEvent& e)
{
    if (shift_clicked || ! in_press)
        return;
    if (mode == Mouse_Mode::right)
        drag_master_out (e);
    else if (mode == Mouse_Mode::plain)
        drag_group (e);
}

void Select_Button::drag_master_out (const juce::MouseEvent& e)
{
    // The pressed instance has left: its gesture is gone with it, and the
    // fallback selection must not move.
    if (pressed_instance < 0)
        return;
    auto& mh = children.mouse_handler;
    const auto p = e.getScreenPosition().toFloat();
    // Upward movement is positive: going from y = 200 to 190 sends 10 times the drag rate.
    children.change_value_y (master_out_id, (mh.last_mouse_position.y - p.y) * Mouse_Mode::drag_rate (e.mods), true, true);
    mh.last_mouse_position = p;
}

void Select_Button::drag_group (const juce::MouseEvent& e)
{
    auto& cm = *children.communication_module;
    // The rows are copied on the first drag event, before gather_moving_group overwrites them. The
    // drop needs the original rows to tell which row each line break ended.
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
    // The offset is measured from the start of the drag and added to the saved bounds, so rounding
    // cannot build up over many events.
    setBounds (bounds_on_down + d);
    {
        const juce::ScopedLock sl (cm.lock);
        gather_moving_group();
    }
    const auto c = getBounds().toFloat().getCentre();
    // The target follows the centre of the dragged button, not the pointer.
    target_row = children.get_mouse_over_row_index (c.y);
    target_button_index = children.get_mouse_over_button_index (c.x, c.y);
}

void Select_Button::gather_moving_group()
{
    auto& cm = *children.communication_module;
    const int n = laid_out_positions (cm);
    const int P = button_index;
    // Every array below is indexed by position, so a dragged position outside the current layout
    // ends the work here, and the loop that follows drops linked positions outside it.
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

    // The group is packed side by side from the slot of its first button, in the order of
    // moving_selection, which was sorted at the press.
    float x = (float) cm.button_x[(size_t) positions.front()];
    for (int q : positions)
    {
        // The whole group takes the row of the dragged button, which is why the rows had to be
        // copied beforehand.
        cm.row_of_button[(size_t) q] = cm.row_of_button[(size_t) P];
        cm.button_draw_x[(size_t) q] = (int) x;
        x += children.get_select_button_w_by_button_index (q) + BUTTON_GAP * s;
    }
    // The dragged button keeps its own slot, the others line up beside it.
    const int shift = cm.button_x[(size_t) P] - cm.button_draw_x[(size_t) P];
    // With slots at 100 and 500, widths of 80 and a gap of 10, packing gives 100 and 190. If the
    // second button is the dragged one, the shift is 310 and the group ends up at 410 and 500.
    for (int q : positions)
        cm.button_draw_x[(size_t) q] += shift;
}

//==============================================================================
// The release.

void Select_Button::mouseUp (const juce::MouseEvent&)
{
    in_press = false;
    if (shift_clicked)
        return;

    if (mode == Mouse_Mode::right)
        release_master_out();
    else if (mode == Mouse_Mode::plain && dragged)
        release_drag();
    else if (mode == Mouse_Mode::plain)
        release_click();

    // The branches above test dragged and pressed_instance, so both are reset after them.
    dragged = false;
    pressed_instance = -1;
    refresh_after_click (children);
}

void Select_Button::release_master_out()
{
    auto& mh = children.mouse_handler;
    mh.show_mouse_cursor (*this);
    mh.set_mouse_position_on_up (*this);
    if (pressed_instance >= 0)
        children.end_change (master_out_id, true);
    else
        children.notify();
    // The selection comes back after the gesture has ended, so the end meets the same single track
    // as the start.
    restore_saved_selection();
    children.shown_info().parameters_changed.store (true);
}

void Select_Button::release_drag()
{
    children.show_fukidashi (nullptr, &panel_info, nullptr);
    children.select_button_dragging = false;
    children.select_button_drag_offset = {};
    drop();
}

// A click on a linked button keeps only that one.
void Select_Button::release_click()
{
    children.shown_info().parameters_changed.store (true);
    if (pressed_instance >= 0)
        children.sel_inds = { entry_of (pressed_instance, false) };
}

void Select_Button::restore_saved_selection()
{
    auto& sel = children.sel_inds;
    // The count is read now, because instances may have left since the selection was saved.
    const int n = children.communication_module->num_instances();
    sel = std::move (saved_selection);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    saved_selection.clear();
    // Never an instance that does not exist; never an empty selection.
    sel.erase (std::remove_if (sel.begin(), sel.end(), [n] (const Selected_Index& s) { return s.instance_index < 0 || s.instance_index >= n; }),
               sel.end());
    if (sel.empty())
        sel.push_back (Selected_Index {});
}

void Select_Button::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (Mouse_Mode::is_plain_press (e))
        children.parameter_text_editor.receive_input (panel_info);
}

//==============================================================================
// The drop.

void Select_Button::drop()
{
    auto& cm = *children.communication_module;
    {
        const juce::ScopedLock sl (cm.lock);
        // A single button dropped on its own position keeps the order. A group of two or more
        // always goes on to the move, since its buttons may have been apart and now close up.
        const bool stay = moving_selection.size() < 2 && target_button_index == button_index;
        if (! stay && cm.sort_buttons_by_track_order)
        {
            // The sorted order becomes the user's order to edit.
            cm.new_lines_by_user = cm.new_lines;
            // This happens before move_line_breaks asks for the list in force, so the request is
            // made with the user's order active.
            cm.current_new_lines = &cm.new_lines_by_user;
            cm.sort_buttons_by_track_order = false;
        }
        // The breaks must be moved before the buttons: they look up the moving positions in the
        // current order, which move_buttons replaces. They are handled even when the order stays,
        // because a button at the edge of a row can change rows without changing its index.
        move_line_breaks();
        if (! stay)
            move_buttons();
        flag_update_on_every_editor (cm);
        if (! stay)
            return;
    }
    setBounds (bounds_on_down);
}

std::vector<bool> Select_Button::moving_positions_before_drag() const
{
    auto& cm = *children.communication_module;
    // The flags are indexed by position and sized like the saved rows, so both can be read with
    // the same index.
    std::vector<bool> moving (rows_before_drag.size(), false);
    for (const auto& entry : moving_selection)
    {
        const int q = position_of (cm, entry.instance_index);
        if (q >= 0 && q < (int) moving.size())
            moving[(size_t) q] = true;
    }
    return moving;
}

void Select_Button::move_line_breaks()
{
    auto& cm = *children.communication_module;
    const auto moving = moving_positions_before_drag();
    auto& lines = line_breaks_in_force (cm);
    std::vector<int> kept;
    for (int m : lines)
    {
        const int moved = moved_line_break (m, moving);
        if (moved >= 0)
            kept.push_back (moved);
    }
    lines = std::move (kept);
}

// A break m starts a new row at position m. With six buttons and a break at 3, moving button 0 to
// target 5 takes one away in front and gives 2; moving button 4 to target 1 adds one in front and
// gives 4. A result of -1 tells the caller to drop the break.
int Select_Button::moved_line_break (int m, const std::vector<bool>& moving) const
{
    const int n = (int) children.communication_module->instances.size();
    const int k = (int) moving_selection.size();
    // t: the row this break ends, as it was when the drag began.
    const int last_of_row = std::max (m, 1) - 1;
    // The max above makes a break of 0 look at position 0 instead of -1; a break past the saved
    // rows has no row to refer to and is dropped.
    if (last_of_row >= (int) rows_before_drag.size())
        return -1;
    const int t = rows_before_drag[(size_t) last_of_row];
    int n_t = 0, g_t = 0, b = 0;
    for (size_t q = 0; q < rows_before_drag.size(); ++q)
    {
        if (rows_before_drag[q] == t)
        {
            // n_t counts the buttons of that row and g_t those of them that move; equal counts
            // mean that the row leaves as a whole.
            ++n_t;
            g_t += moving[q] ? 1 : 0;
        }
        if ((int) q < m && moving[q])
            ++b;
    }
    int moved = m - b;
    // A target equal to m is ambiguous: it is both the end of this row and the start of the next.
    // The target row decides: with m = 3 and one button coming from behind, a drop in row t gives
    // 4, and one in the next row leaves 3.
    if (target_button_index < m || (target_button_index == m && target_row == t))
        moved += k;
    // Gone with a row that moves away whole, or beyond either end.
    if (g_t == n_t || moved < 1 || moved > n)
        return -1;
    return moved;
}

void Select_Button::move_buttons()
{
    auto& cm = *children.communication_module;
    const int n = (int) cm.instances.size();
    children.order_from_last_button_index = false;

    // These flags are indexed by instance, unlike the position flags used for the line breaks.
    std::vector<bool> moving ((size_t) n, false);
    for (const auto& entry : moving_selection)
        if (entry.instance_index >= 0 && entry.instance_index < n)
            moving[(size_t) entry.instance_index] = true;

    // The others in their order; the insertion index counts only them.
    std::vector<int> order;
    // For the order {0, 1, 2, 3, 4}, moving instance 1 to target 3 leaves {0, 2, 3, 4}. One moved
    // button stood before the target, so the insertion index drops to 2 and the result is {0, 2,
    // 1, 3, 4}.
    int insert = target_button_index;
    for (size_t p = 0; p < cm.button_order.size(); ++p)
    {
        const int instance = cm.button_order[p];
        if (instance >= 0 && instance < n && moving[(size_t) instance])
        {
            if ((int) p < target_button_index)
                --insert;
        }
        else
        {
            order.push_back (instance);
        }
    }
    // A target before the start or past the end becomes the nearest valid place, since an iterator
    // outside the vector must not be passed to insert.
    insert = juce::jlimit (0, (int) order.size(), insert);

    auto group = moving_selection;
    children.sort_sel_inds_by_button_i_ascending (group);
    std::vector<int> inserted;
    // An instance selected twice is inserted once, and an index that no longer exists is left out.
    for (const auto& entry : group)
        if (entry.instance_index >= 0 && entry.instance_index < n && ! list_contains (inserted, entry.instance_index))
            inserted.push_back (entry.instance_index);
    order.insert (order.begin() + insert, inserted.begin(), inserted.end());
    cm.button_order = std::move (order);
    // The loop below reads n entries and uses each as an index into instances, so the order must
    // hold each of 0 to n - 1 exactly once by then.
    keep_order_a_permutation (cm.button_order, n);
    // The stored user order follows at once, so that no open editor derives
    // the old order from it before this one updates.
    for (int p = 0; p < n; ++p)
        cm.instances[(size_t) cm.button_order[(size_t) p]]->last_button_index = p;
}
