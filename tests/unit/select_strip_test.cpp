// The instance selector strip with several instances in one process: order,
// rows and columns, hit lookup, selection gestures, re-ordering by drag, line
// breaks, scrolling, the master out gestures and the drawing.
#include "tests/support/editor_test_support.h"

#include "editor/strip/Select_Strip.h"

using namespace editor_test;

namespace
{
using juce::ModifierKeys;
const ModifierKeys left_button = ModifierKeys::leftButtonModifier;
const ModifierKeys right_button = ModifierKeys::rightButtonModifier;
// The button flag is part of the value because a press reports both the button and the keys held.
const ModifierKeys with_ctrl (ModifierKeys::leftButtonModifier | ModifierKeys::ctrlModifier);
const ModifierKeys with_alt (ModifierKeys::leftButtonModifier | ModifierKeys::altModifier);
const ModifierKeys with_shift (ModifierKeys::leftButtonModifier | ModifierKeys::shiftModifier);
const ModifierKeys ctrl_right (ModifierKeys::rightButtonModifier | ModifierKeys::ctrlModifier);

// Fixture for a strip with several instances. Two kinds of number run through the tests: an
// instance index, and a position along the strip; order() maps a position to an instance. Helpers
// that touch the layout finish with tick(), which brings the buttons up to date, while the mouse
// helpers work on whatever layout stands.
class Strip : public Editor_Fixture
{
protected:
    // Opens `names.size()` instances on tracks 0, 1, 2, ... with these names
    // (empty: the host gives none), the strip sorted by track.
    void open_named (const std::vector<juce::String>& names, float scale = 0.4f)
    {
        open ((int) names.size(), scale);
        for (size_t i = 0; i < names.size(); ++i)
            set_track ((int) i, names[i], (int) i);
        tick();
    }

    void set_track (int instance, const juce::String& name, int index, bool mute = false, bool solo = false,
                    juce::Colour colour = juce::Colour (0xff3366cc))
    {
        Track_Properties t;
        // An empty string leaves the name unset instead of sending an empty one, as when a host
        // reports no name.
        if (name.isNotEmpty())
            t.name = name;
        t.colour = colour;
        t.index = index;
        t.mute = mute;
        t.solo = solo;
        processors[(size_t) instance]->update_track_properties (t);
    }

    // The user's own order with these row breaks, laid out.
    void user_lines (std::vector<int> lines)
    {
        registry().sort_buttons_by_track_order = false;
        registry().new_lines_by_user = std::move (lines);
        // The two writes above are plain assignments that request nothing themselves, so the
        // refresh is asked for by hand before the tick.
        hub().update_select_buttons = true;
        tick();
    }

    std::vector<int> order() { return registry().button_order; }
    std::vector<int> rows() { return registry().row_of_button; }
    // Reads through the pointer to the list in force, which is a different list in sorted mode
    // than in the user's own order.
    std::vector<int> lines() { return *registry().current_new_lines; }

    // Instance indexes of the selection, inverted ones negated minus one.
    std::vector<int> selection()
    {
        // The extra minus one keeps instance 0 distinguishable: inverted it reads -1, and instance
        // 2 inverted reads -3. The stored order is kept, and the first entry is the instance
        // shown.
        std::vector<int> out;
        for (auto& s : hub().sel_inds)
            out.push_back (s.inverted ? -s.instance_index - 1 : s.instance_index);
        return out;
    }

    // Takes a position along the strip, not an instance index; the two agree only while the order
    // is 0, 1, 2 and so on.
    juce::Rectangle<float> bounds (int position) { return editor->get_select_button_bounds (position); }
    juce::Point<float> centre (int position) { return bounds (position).getCentre(); }
    float s() { return registry().resize_scale; }

    void click (int position, ModifierKeys mods = left_button) { mouse->click (*editor, centre (position), mods); }

    // A plain drag of the button at `position` whose centre ends at `to`.
    void drag_button (int position, juce::Point<float> to)
    {
        // Measured once before the press, so the later points do not depend on what the drag does
        // to the layout.
        const auto from = centre (position);
        mouse->move (*editor, from);
        mouse->down (*editor, from);
        // A halfway step comes first, so the button sees movement under way before it reaches the
        // target.
        mouse->drag (*editor, from + (to - from) * 0.5f);
        mouse->drag (*editor, to);
        mouse->up (*editor, to);
        // Moves the simulated clock on, so the next press lies well apart in time from this one.
        mouse->time += 1000;
    }

    void right_drag (int position, float pixels_up)
    {
        const auto from = centre (position);
        mouse->move (*editor, from);
        mouse->down (*editor, from, right_button);
        mouse->drag (*editor, from.translated (0.0f, -pixels_up));
        mouse->up (*editor, from.translated (0.0f, -pixels_up));
        mouse->time += 1000;
    }

    void wheel_over_strip (float delta_y, ModifierKeys mods = {}, float delta_x = 0.0f)
    {
        // A point just inside the bottom right corner of the frame, which strips with short names
        // leave free of buttons.
        const auto f = editor->select_strip_frame;
        mouse->wheel (*editor, { f.getRight() - 10.0f, f.getBottom() - 10.0f }, delta_y, mods, delta_x);
    }
};

// Short names give narrow buttons: four of them share one row at the default scale, so rows in
// those tests come from the stored breaks and not from lack of room.
std::vector<juce::String> short_names (int n)
{
    std::vector<juce::String> names;
    for (int i = 0; i < n; ++i)
        names.push_back ("T" + juce::String (i));
    return names;
}
} // namespace

//==============================================================================
TEST_F (Strip, OrderIsByTrackIndexWhenSortedElseByTheStoredUserOrder)
{
    open (4);
    // Sorting these gives instance 1 (-1), 2 (2), 0 (5) and 3 (9), which matches neither the
    // creation order nor its reverse.
    const int track_indexes[] { 5, -1, 2, 9 };
    for (int i = 0; i < 4; ++i)
        set_track (i, i == 2 ? juce::String() : "Track name " + juce::String (i), track_indexes[i]);
    tick();
    EXPECT_EQ (order(), (std::vector<int> { 1, 2, 0, 3 })) << "no track index (-1) first, then ascending";
    // The inverse of the order: entry i is the position of instance i. Instance 0 stands third, so
    // its entry is 2.
    EXPECT_EQ (registry().button_index_of_instance, (std::vector<int> { 2, 0, 1, 3 }));
    EXPECT_EQ (hub().select_buttons.size(), 4u);
    // The argument is an instance index, not a position; position 2 holds instance 0, which has a
    // name. The fallback label counts from one, so track index 2 reads as 3.
    EXPECT_EQ (hub().select_button_label (2).text, "Track 3") << "a nameless instance 2";

    // The user's own order, derived from the stored positions: an instance
    // never placed (-1) first; the positions are then written back.
    registry().sort_buttons_by_track_order = false;
    // Sorted by these values the instances come out as 1 (-1), 2 (0), 3 (1) and 0 (2).
    const int stored[] { 2, -1, 0, 1 };
    for (int i = 0; i < 4; ++i)
        processors[(size_t) i]->processor_info.last_button_index = stored[i];
    hub().update_select_buttons = true;
    tick();
    EXPECT_EQ (order(), (std::vector<int> { 1, 2, 3, 0 }));
    // After the layout the stored positions run from 0 to 3 without gaps, so the -1 of the
    // unplaced instance is gone.
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ (processors[(size_t) order()[(size_t) p]]->processor_info.last_button_index, p);
    // Compares addresses: the list in force has to be the user's list itself, not one with equal
    // contents.
    EXPECT_EQ (registry().current_new_lines, &registry().new_lines_by_user);
}

TEST_F (Strip, RowsBreakAtTheRightLimitAndAtLineBreaksAndColumnsAlign)
{
    // Long names: the strip needs several rows at this scale.
    std::vector<juce::String> names;
    for (int i = 0; i < 12; ++i)
        names.push_back (juce::String ("Background Vocals ") + juce::String (i));
    open_named (names, 0.5f);
    auto& cm = registry();
    const float S = s();
    ASSERT_GT (cm.row_first_buttons.size(), 1u);
    for (int p = 0; p < 12; ++p)
    {
        const float w = hub().get_select_button_w_by_button_index (p);
        // A row starts at position 0 and wherever the row number differs from that of the button
        // before.
        const bool first_of_row = p == 0 || cm.row_of_button[(size_t) p] != cm.row_of_button[(size_t) p - 1];
        if (first_of_row)
        {
            // Positions are whole pixels, cut off and not rounded: at a scale of 0.5 the left edge
            // is 34.7 and becomes 34.
            EXPECT_EQ (cm.button_x[(size_t) p], (int) (69.4f * S)) << p;
            if (p > 0)
            {
                // It would not have fitted behind the previous button.
                const float after_previous = (float) cm.button_x[(size_t) p - 1] + hub().get_select_button_w_by_button_index (p - 1) + 75.0f * S;
                // Shows that the break was needed: previous button, gap of 75, this button and a
                // margin of about 21.1 together pass the right limit of 1901.9, each length scaled
                // by S.
                EXPECT_GT (after_previous + w + 21.099976f * S, 1901.9f * S) << p;
            }
        }
        else
        {
            // The extra pixel allows for positions being held as whole numbers.
            EXPECT_LE ((float) cm.button_x[(size_t) p] + w + 21.099976f * S, 1901.9f * S + 1.0f) << p;
        }
        EXPECT_EQ (bounds (p).getX(), (float) cm.button_x[(size_t) p]);
        // Rows are 88.4 units apart and buttons 58.7 high. At a scale of 0.5, row 1 starts at 0.5
        // * (1478.5 + 88.4), about 783.45. Nothing is scrolled here, so no offset enters.
        EXPECT_FLOAT_EQ (bounds (p).getY(), S * (1478.5f + 88.40001f * (float) cm.row_of_button[(size_t) p]));
        EXPECT_FLOAT_EQ (bounds (p).getHeight(), 58.7f * S);
    }

    // Two rows whose first buttons differ in width: the second buttons line
    // up at the larger of their natural places; a break at a position starts
    // a row there even though the button would fit.
    TearDown();
    open_named ({ "Lead Vocal Double", "Kick", "Hat", "Sn", "Tom", "Ride" }, 0.5f);
    // The break at position 3 makes "Sn" the head of row 1, below the much wider "Lead Vocal
    // Double".
    user_lines ({ 3 });
    EXPECT_EQ (rows(), (std::vector<int> { 0, 0, 0, 1, 1, 1 }));
    const float w0 = hub().get_select_button_w_by_button_index (0);
    EXPECT_EQ (registry().button_x[1], registry().button_x[4]);
    // The sum is cut to whole pixels once, at the end. With a first button 100 wide at a scale of
    // 0.5 it is 34.7 + 100 + 37.5 = 172.2, so 172.
    EXPECT_EQ (registry().button_x[1], (int) (69.4f * s() + (w0 + 75.0f * s()))) << "the wider first button sets the column";
    EXPECT_EQ (registry().button_x[2], registry().button_x[5]);
    // Holds positions, one for each row, so its size is also the number of rows.
    EXPECT_EQ (registry().row_first_buttons, (std::vector<int> { 0, 3 }));
}

TEST_F (Strip, PointerLookupGivesTheRowAndTheInsertionIndex)
{
    open_named (short_names (5));
    // Positions 0 to 2 form row 0, and 3 and 4 form row 1.
    user_lines ({ 3 });
    const float S = s();
    // Rows 0 and 1, a point below the 30th row counts as row 0.
    EXPECT_EQ (hub().get_mouse_over_row_index (centre (0).y), 0);
    EXPECT_EQ (hub().get_mouse_over_row_index (centre (3).y), 1);
    EXPECT_EQ (hub().get_mouse_over_row_index (S * (1478.5f + 88.40001f * 31.0f)), 0);
    // Left of a button's middle: before it; right of the last: the row's end.
    EXPECT_EQ (hub().get_mouse_over_button_index (centre (1).x - 1.0f, centre (1).y), 1);
    // The result is a place to insert at, not a button, so it runs from 0 up to the number of
    // buttons; the middle of a button divides the place before it from the place after it.
    EXPECT_EQ (hub().get_mouse_over_button_index (centre (1).x + 1.0f, centre (1).y), 2);
    // Place 3 is both the end of row 0 and the start of row 1. Only the row lookup tells the two
    // apart, which is why a drop needs both answers.
    EXPECT_EQ (hub().get_mouse_over_button_index (bounds (2).getRight() + 50.0f, centre (2).y), 3);
    EXPECT_EQ (hub().get_mouse_over_button_index (bounds (4).getRight() + 50.0f, centre (4).y), 5);
    // The x lies over button 0, yet the answer is the end of the strip: row 2 does not exist, so x
    // plays no part.
    EXPECT_EQ (hub().get_mouse_over_button_index (centre (0).x, S * (1478.5f + 88.40001f * 2.0f)), 5) << "below the last row";
}

//==============================================================================
TEST_F (Strip, ClicksWithCtrlShiftAndAltBuildTheSelection)
{
    // Press and release are checked separately because a plain press on a linked button changes
    // nothing until the release. That leaves room for dragging the whole linked group.
    struct Case
    {
        const char* what;
        std::vector<int> before;
        int position;
        ModifierKeys mods;
        std::vector<int> at_down, at_up;   // inverted entries as -i - 1
    };
    // The order of the entries counts, since the first is the instance shown. Filling up therefore
    // appends: with { 2, 7 } and a shift press on 5, the nearest link below is 2, so 3, 4 and 5 go
    // to the end and 2 stays shown. With { 7 } there is no link below, so 5 and 6 are added
    // towards the one above.
    const Case cases[] {
        { "plain on an unlinked button: shown at once", { 0, 1 }, 3, left_button, { 3 }, { 3 } },
        { "plain on a linked, not shown button: alone at release", { 0, 1 }, 1, left_button, { 0, 1 }, { 1 } },
        { "ctrl on the shown of two: the other is shown", { 0, 1 }, 0, with_ctrl, { 1 }, { 1 } },
        { "ctrl links an unlinked button", { 0 }, 4, with_ctrl, { 0, 4 }, { 0, 4 } },
        { "ctrl on the only entry does nothing", { 2 }, 2, with_ctrl, { 2 }, { 2 } },
        { "alt links inverted", { 0 }, 4, with_alt, { 0, -5 }, { 0, -5 } },
        { "alt on a linked button unlinks it", { 0, 1 }, 1, with_alt, { 0 }, { 0 } },
        { "shift fills up from the nearest link below", { 2, 7 }, 5, with_shift, { 2, 7, 3, 4, 5 }, { 2, 7, 3, 4, 5 } },
        { "shift fills down to the nearest link above", { 7 }, 5, with_shift, { 7, 5, 6 }, { 7, 5, 6 } },
        { "shift on a linked button adds nothing", { 2, 5 }, 5, with_shift, { 2, 5 }, { 2, 5 } },
    };

    open_named (short_names (8));
    // With this order, position and instance index are the same number, so the table can use one
    // for both.
    ASSERT_EQ (order(), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Sets the selection afresh, so no case inherits the result of the one before.
        link (c.before);
        const auto p = centre (c.position);
        // While hovering no button is held, so the button flag is taken out and only the keys
        // remain.
        mouse->move (*editor, p, c.mods.withoutMouseButtons());
        mouse->down (*editor, p, c.mods);
        EXPECT_EQ (selection(), c.at_down);
        mouse->up (*editor, p);
        mouse->time += 1000;
        EXPECT_EQ (selection(), c.at_up);
        EXPECT_TRUE (registry().button_order == (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 })) << "a click re-orders nothing";
    }
}

TEST_F (Strip, RightDragMovesOnlyTheClickedMasterOutAndGivesTheSelectionBack)
{
    open_named (short_names (3));
    // The second list names the inverted instances, so instance 2 reads as -3 in the selection.
    link ({ 0, 1, 2 }, { 2 });
    // One recorder on each instance shows which of them report gestures to the host, not merely
    // whose value changed.
    Gesture_Recorder host0 (*processors[0]), host1 (*processors[1]), host2 (*processors[2]);
    const float before0 = value (0, "master out"), before2 = value (2, "master out");
    const float before1 = value (1, "master out");

    mouse->move (*editor, centre (1));
    mouse->down (*editor, centre (1), right_button);
    EXPECT_TRUE (pointer.unbounded) << "the pointer hides for the drag";
    // For the length of the drag the selection shrinks to the pressed instance, which keeps the
    // linked ones out of it. The former selection waits in the button until the release.
    EXPECT_EQ (selection(), (std::vector<int> { 1 }));
    mouse->drag (*editor, centre (1).translated (0.0f, -100.0f));
    mouse->up (*editor, centre (1).translated (0.0f, -100.0f));

    // Each pixel upwards adds 0.0006 to the normalised value, so 100 pixels add 0.06.
    EXPECT_NEAR (value (1, "master out"), before1 + 100.0f * 0.0006f, 1e-5f);
    EXPECT_EQ (value (0, "master out"), before0);
    EXPECT_EQ (value (2, "master out"), before2);
    EXPECT_TRUE (host0.of ("master out").empty());
    EXPECT_TRUE (host2.of ("master out").empty());
    const auto events = host1.of ("master out");
    // At least the begin, one change and the end; the number of changes in between is left open.
    ASSERT_GE (events.size(), 3u);
    EXPECT_EQ (events.front().kind, Gesture_Recorder::Event::begin);
    EXPECT_EQ (events.back().kind, Gesture_Recorder::Event::end);
    EXPECT_EQ (selection(), (std::vector<int> { 0, 1, -3 })) << "the three linked instances are back, inversion kept";
    EXPECT_FALSE (pointer.unbounded);
    // Once handed back, the saved selection is emptied, so nothing of this drag remains in the
    // button.
    EXPECT_TRUE (hub().select_buttons[1]->saved_selection.empty());
}

TEST_F (Strip, CtrlRightClicksResetAndRestoreEachButtonsOwnInstance)
{
    open_named (short_names (3));
    link ({ 0 });
    const float d = param (0, "master out").getDefaultValue();
    // Two different normalised values, so a restore that mixed up the buttons would show.
    param (0, "master out").setValueNotifyingHost (0.3f);
    param (1, "master out").setValueNotifyingHost (0.8f);

    click (0, ctrl_right);
    // The first click remembers 0.3 and sets the default; the next one on the same button brings
    // 0.3 back.
    EXPECT_EQ (value (0, "master out"), d);
    click (1, ctrl_right);   // another button in between
    EXPECT_EQ (value (1, "master out"), d);
    // Resetting instance 1 neither moves instance 0 nor, as the next click shows, overwrites its
    // remembered value.
    EXPECT_EQ (value (0, "master out"), d);
    click (0, ctrl_right);
    EXPECT_FLOAT_EQ (value (0, "master out"), 0.3f) << "the first button still remembers its value";
    click (1, ctrl_right);
    EXPECT_FLOAT_EQ (value (1, "master out"), 0.8f);
    // Buttons 0 and 1 were both clicked, yet the selection is untouched; with the left button,
    // ctrl would have changed the links.
    EXPECT_EQ (selection(), (std::vector<int> { 0 }));

    // Never reset and at the default: it stays at the default.
    click (2, ctrl_right);
    EXPECT_EQ (value (2, "master out"), param (2, "master out").getDefaultValue());
    EXPECT_EQ (selection(), (std::vector<int> { 0 }));
}

TEST_F (Strip, AnInstanceLeavingDuringARightDragLeavesAValidSelection)
{
    for (const int leaving : { 1, 2 })
    {
        SCOPED_TRACE (leaving == 1 ? "another instance leaves" : "the dragged instance leaves");
        open_named (short_names (4));
        link ({ 0, 2, 3 });
        // Held by pointer so that it can be dropped before TearDown, as it is built on processor
        // 0.
        auto host0 = std::make_unique<Gesture_Recorder> (*processors[0]);
        const float before3 = value (3, "master out");

        mouse->move (*editor, centre (2));
        mouse->down (*editor, centre (2), right_button);
        mouse->drag (*editor, centre (2).translated (0.0f, -20.0f));
        // Only the slot in processors is emptied; the vector keeps its length. The registry
        // renumbers, though: with 1 gone, { 0, 2, 3 } becomes { 0, 1, 2 }, and with 2 gone it
        // becomes { 0, 2 }.
        processors[(size_t) leaving].reset();
        tick();
        // There are four buttons for three instances at this point. The pressed button must live
        // on, because the drag and release events still to come are delivered to it.
        EXPECT_EQ (hub().select_buttons.size(), 4u) << "no rebuild under the pressed button";
        EXPECT_EQ (registry().button_order.size(), 3u);
        mouse->drag (*editor, centre (2).translated (0.0f, -60.0f));
        mouse->up (*editor, centre (2).translated (0.0f, -60.0f));
        mouse->time += 1000;

        // Checks that neither the live selection nor the one given back at release holds an index
        // past the shortened list.
        const int n = registry().num_instances();
        for (auto& entry : hub().sel_inds)
            EXPECT_TRUE (entry.instance_index >= 0 && entry.instance_index < n) << entry.instance_index;
        if (leaving == 1)
            EXPECT_EQ (selection(), (std::vector<int> { 0, 1, 2 })) << "renumbered";
        else
        {
            EXPECT_EQ (selection(), (std::vector<int> { 0, 2 })) << "the removed entry is dropped";
            // Slot 3 still holds the same processor, now registered as instance 2, the index the
            // dragged one had. A drag that went on with the old index would move it.
            EXPECT_EQ (value (3, "master out"), before3) << "the fallback instance is not dragged";
        }
        EXPECT_TRUE (host0->of ("master out").empty()) << "no gesture end on an instance that never began one";
        host0.reset();
        EXPECT_FALSE (pointer.unbounded);
        // The postponed rebuild needs a tick after the release; the release alone does not promise
        // it.
        tick();
        EXPECT_EQ (hub().select_buttons.size(), 3u) << "rebuilt once the press is over";
        // Run by hand so that the next pass opens a fresh strip. The framework calls it once more
        // after the test body, so it has to bear repeated calls.
        TearDown();
    }
}

TEST_F (Strip, DoubleClickTypesTheMasterOutOfTheClickedInstanceAlone)
{
    open_named (short_names (3), 0.5f);
    link ({ 0, 2 });
    auto& box = hub().parameter_text_editor;
    mouse->double_click (*editor, centre (1));
    ASSERT_TRUE (box.isVisible());
    // Compares addresses: the box has to belong to the clicked button's own panel, not to that of
    // the instance shown before.
    EXPECT_EQ (box.typing_panel_info, &hub().select_buttons[1]->panel_info);
    EXPECT_EQ (box.getText(), param (1, "master out").getCurrentValueAsText());
    box.setText ("-6");
    // Return commits the typed text; the messages pumped next give any deferred work time to run.
    box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pump_messages (30);
    EXPECT_NEAR (plain (1, "master out"), -6.0f, 1e-3f);
    EXPECT_EQ (value (0, "master out"), param (0, "master out").getDefaultValue());
    EXPECT_EQ (value (2, "master out"), param (2, "master out").getDefaultValue());
    // The double click starts with a plain press on an unlinked button, which shows that instance
    // alone. The formerly linked 0 and 2 therefore do not follow the typed value.
    EXPECT_EQ (selection(), (std::vector<int> { 1 }));
}

//==============================================================================
TEST_F (Strip, DroppingButtonsReordersThemAndTheLineBreaksFollow)
{
    open_named (short_names (5));
    const float S = s();
    // Reads the layout at each call, so after a drop and a tick it gives the new row end. The
    // point lies 30 scaled units right of the last button, at the height of its row.
    auto row_end = [&] (int last) { return juce::Point<float> (bounds (last).getRight() + 30.0f * S, centre (last).y); };

    // Onto its own place: nothing changes, not even the sort.
    user_lines ({ 2 });
    drag_button (2, centre (2).translated (-3.0f, 2.0f));
    tick();
    EXPECT_EQ (order(), (std::vector<int> { 0, 1, 2, 3, 4 }));
    EXPECT_EQ (lines(), (std::vector<int> { 2 }));
    // The button component must return to its slot after the drop, not stay where it was let go.
    EXPECT_EQ (hub().select_buttons[2]->getBounds(), bounds (2).toNearestInt());

    // The first button of the second row to the end of the first row: the
    // break moves after it.
    drag_button (2, row_end (1));
    tick();
    // The order is unchanged because place 2 is where the button already was. Only the row
    // differs, so the break moves from 2 to 3.
    EXPECT_EQ (order(), (std::vector<int> { 0, 1, 2, 3, 4 }));
    EXPECT_EQ (lines(), (std::vector<int> { 3 }));
    EXPECT_EQ (rows(), (std::vector<int> { 0, 0, 0, 1, 1 }));

    // The only button of a row, dropped at the end of the last row: the
    // break after it goes, the one before it starts the next row.
    user_lines ({ 2, 3 });
    ASSERT_EQ (rows(), (std::vector<int> { 0, 0, 1, 2, 2 }));
    drag_button (2, row_end (4));
    tick();
    // Taking position 2 out leaves { 0, 1, 3, 4 }, and 2 goes to the end. Of the breaks 2 and 3
    // only 2 remains, now starting the row at instance 3; keeping both would split the last row
    // again.
    EXPECT_EQ (order(), (std::vector<int> { 0, 1, 3, 4, 2 }));
    EXPECT_EQ (lines(), (std::vector<int> { 2 }));
    EXPECT_EQ (rows(), (std::vector<int> { 0, 0, 1, 1, 1 }));
    // The stored positions follow the drop, since the user's order is derived from them later.
    for (int p = 0; p < 5; ++p)
        EXPECT_EQ (processors[(size_t) order()[(size_t) p]]->processor_info.last_button_index, p);
}

TEST_F (Strip, DraggingALinkedGroupMovesItTogetherAndLeavesTheSortedOrder)
{
    open_named (short_names (5));
    ASSERT_TRUE (registry().sort_buttons_by_track_order);
    // This list belongs to the sorted mode; the user's order has its own, new_lines_by_user.
    registry().new_lines = { 4 };
    hub().update_select_buttons = true;
    tick();
    link ({ 1, 3 });
    // Held by pointer so that it can be closed at the end of the test, while its processor still
    // exists.
    auto second = std::make_unique<SolvaneAudioProcessorEditor> (*processors[1]);
    second->recreate_or_update_select_buttons();

    // Drag instance 3's button to the front: 1 and 3 go there together.
    const auto from = centre (3);
    mouse->move (*editor, from);
    mouse->down (*editor, from);
    // Just inside the left edge of the first button, hence left of its middle, which gives
    // insertion place 0.
    mouse->drag (*editor, { bounds (0).getX() + 2.0f, from.y });
    EXPECT_TRUE (hub().select_button_dragging);
    // The drawn position is kept apart from the slot: during a drag the other linked buttons are
    // drawn relative to the dragged one, while the slots stay as laid out.
    EXPECT_EQ (registry().button_draw_x[3], registry().button_x[3]) << "the dragged button keeps its slot";
    EXPECT_EQ (registry().button_draw_x[3] - registry().button_draw_x[1],
               (int) (hub().get_select_button_w_by_button_index (1) + 75.0f * s()))
        << "the other linked button lines up beside it";
    mouse->up (*editor, { bounds (0).getX() + 2.0f, from.y });
    EXPECT_FALSE (hub().select_button_dragging);

    // Without the linked pair { 0, 2, 4 } remains; 1 and 3 go in at place 0 and keep their order
    // towards each other.
    EXPECT_EQ (order(), (std::vector<int> { 1, 3, 0, 2, 4 }));
    EXPECT_FALSE (registry().sort_buttons_by_track_order) << "the sorted order became the user's";
    EXPECT_EQ (registry().current_new_lines, &registry().new_lines_by_user);
    // The sorted mode's break is carried over into the user's list. Otherwise the switch would put
    // the buttons back on one row.
    EXPECT_EQ (registry().new_lines_by_user, (std::vector<int> { 4 }));
    // A plain click on this linked button would leave it selected alone at release; a drag must
    // not end that way.
    EXPECT_EQ (selection(), (std::vector<int> { 1, 3 })) << "a drop changes no selection";

    // Another open editor that updates first keeps the new order.
    second->recreate_or_update_select_buttons();
    tick();
    // Sorting by track again would bring back { 0, 1, 2, 3, 4 }.
    EXPECT_EQ (order(), (std::vector<int> { 1, 3, 0, 2, 4 }));
    second.reset();
}

TEST_F (Strip, DoubleClicksInAGapAddAndRemoveALineBreak)
{
    open_named (short_names (4));
    auto& area = editor->select_strip_area;
    // The gap is worked out in editor coordinates but the click goes to the area, so the point is
    // converted. It lies 20 units left of the button, well inside the 75 unit gap.
    auto gap_before = [&] (int p) {
        return area.getLocalPoint (editor.get(), juce::Point<float> (bounds (p).getX() - 20.0f * s(), centre (p).y));
    };

    mouse->double_click (area, gap_before (2));
    EXPECT_EQ (lines(), (std::vector<int> { 2 }));
    // The hover state has to follow at once, without another mouse move, as the pointer still
    // rests on the gap.
    EXPECT_TRUE (hub().select_button_new_line_listener.hovered_gap_is_new_line);
    tick();
    EXPECT_EQ (rows(), (std::vector<int> { 0, 0, 1, 1 }));

    // The lambda measures again, so this click lands left of the button in its new place at the
    // start of row 1.
    mouse->double_click (area, gap_before (2));
    EXPECT_TRUE (lines().empty());
    tick();
    EXPECT_EQ (rows(), (std::vector<int> { 0, 0, 0, 0 }));

    // Before the first button: nothing.
    mouse->double_click (area, gap_before (0));
    // Row 0 starts there in any case, so a break at 0 would only put an empty row in front.
    EXPECT_TRUE (lines().empty());
}

TEST_F (Strip, WheelScrollsByWholeRowsAndShiftWheelStepsThroughInstances)
{
    // Five rows fit into the frame, so seven rows can scroll by two steps and five rows by none.
    for (const int n_rows : { 7, 5 })
    {
        SCOPED_TRACE (n_rows);
        open_named (short_names (n_rows));
        std::vector<int> breaks;
        // A break before each button but the first puts one button in each row.
        for (int i = 1; i < n_rows; ++i)
            breaks.push_back (i);
        user_lines (breaks);
        ASSERT_EQ (registry().row_first_buttons.size(), (size_t) n_rows);

        std::vector<float> offsets;
        for (int i = 0; i < 3; ++i)
        {
            // A small turn still moves one full row; the size of the delta does not scale the
            // step.
            wheel_over_strip (-0.1f);
            offsets.push_back (registry().select_buttons_scroll_y);
        }
        if (n_rows == 7)
        {
            // The offset is in unscaled units, one row pitch for each step. It stops at two rows,
            // so the third turn changes nothing.
            EXPECT_EQ (offsets, (std::vector<float> { -88.40001f, -176.80002f, -176.80002f }));
            EXPECT_EQ (hub().select_buttons[2]->getBounds(), bounds (2).toNearestInt()) << "the buttons follow the rows";
            // Two rows of offset cancel the 2 * 88.4 of row 2, which puts it at the top of the
            // frame.
            EXPECT_FLOAT_EQ (bounds (2).getY(), s() * (1478.5f));
        }
        else
        {
            EXPECT_EQ (offsets, (std::vector<float> { 0.0f, 0.0f, 0.0f }));
        }
        wheel_over_strip (0.0f, {}, 0.5f);
        EXPECT_EQ (registry().select_buttons_scroll_y, offsets.back()) << "a sideways scroll is no step";
        wheel_over_strip (0.1f);
        wheel_over_strip (0.1f);
        EXPECT_EQ (registry().select_buttons_scroll_y, 0.0f);
        TearDown();
    }

    // Shift+wheel: one instance shown steps along the strip and wraps.
    open_named (short_names (3));
    // The last position is shown, so the step down has to wrap.
    link ({ 2 });
    wheel_over_strip (-0.1f, ModifierKeys::shiftModifier);
    EXPECT_EQ (selection(), (std::vector<int> { 0 })) << "down on the last wraps to the first";
    wheel_over_strip (0.1f, ModifierKeys::shiftModifier);
    EXPECT_EQ (selection(), (std::vector<int> { 2 }));
    // The pointer is over button 1, yet the step starts from the instance shown: 2 wraps to 0
    // again.
    mouse->wheel (*editor, centre (1), -0.1f, ModifierKeys::shiftModifier);
    EXPECT_EQ (selection(), (std::vector<int> { 0 })) << "also over a track button";
    wheel_over_strip (0.0f, ModifierKeys::shiftModifier, 0.3f);
    EXPECT_EQ (selection(), (std::vector<int> { 0 }));
    link ({ 0, 1 });
    wheel_over_strip (-0.1f, ModifierKeys::shiftModifier);
    EXPECT_EQ (selection(), (std::vector<int> { 0, 1 })) << "nothing while several are linked";
}

TEST_F (Strip, ScrollingInOneEditorMovesTheOtherEditorsHitAreasToo)
{
    open_named (short_names (7));
    user_lines ({ 1, 2, 3, 4, 5, 6 });
    // A local object, so it is closed before the fixture takes its processor down.
    SolvaneAudioProcessorEditor second (*processors[1]);
    second.recreate_or_update_select_buttons();
    wheel_over_strip (-0.1f);
    ASSERT_EQ (registry().select_buttons_scroll_y, -88.40001f);
    // The scroll offset is shared through the registry, but each editor owns its button
    // components. No tick or update of the second editor lies in between, so the scroll itself
    // must have moved them.
    for (int p = 0; p < 7; ++p)
        EXPECT_EQ (second.editor_children.select_buttons[(size_t) p]->getBounds(), second.get_select_button_bounds (p).toNearestInt());
}

TEST_F (Strip, ButtonsOutsideTheFrameLetThePointerThrough)
{
    open_named (short_names (7));
    user_lines ({ 1, 2, 3, 4, 5, 6 });
    // Row 5 and 6 lie below the frame's bottom.
    auto& b6 = *hub().select_buttons[6];
    // The point is local to the button and lies inside its own bounds, so the refusal comes from
    // the button being outside the frame.
    EXPECT_FALSE (b6.hitTest (3, 3));
    EXPECT_TRUE (hub().select_buttons[0]->hitTest (3, 3));
    // Two steps bring rows 2 to 6 into the frame and push rows 0 and 1 out above it.
    wheel_over_strip (-0.1f);
    wheel_over_strip (-0.1f);
    EXPECT_TRUE (b6.hitTest (3, 3)) << "scrolled into view";
    EXPECT_FALSE (hub().select_buttons[0]->hitTest (3, 3));
}

//==============================================================================
TEST_F (Strip, TheClockRebuildsTheStripAndPaintCopesWithAnInstanceListInFlux)
{
    open_named (short_names (3));
    processors.push_back (std::make_unique<SolvaneAudioProcessor>());
    // Constructing the processor is enough to raise the flag in an editor that is already open.
    ASSERT_TRUE (hub().recreate_select_buttons);
    auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    // Paint meets four instances with three buttons and must neither index past the buttons nor
    // create any. The flag stays up for the tick to handle.
    EXPECT_EQ (hub().select_buttons.size(), 3u) << "paint builds no buttons";
    EXPECT_TRUE (hub().recreate_select_buttons);
    tick();
    EXPECT_EQ (hub().select_buttons.size(), 4u);
    EXPECT_FALSE (hub().recreate_select_buttons);

    // Now the mismatch is the other way round: four buttons stand for two remaining instances
    // while the next snapshot is painted.
    processors[1].reset();
    processors[2].reset();
    image = editor->createComponentSnapshot (editor->getLocalBounds());
    tick();
    EXPECT_EQ (hub().select_buttons.size(), 2u);
    EXPECT_EQ (order().size(), 2u);
}

TEST_F (Strip, SnapshotsOfTwoRowsWithLinkedInvertedMutedAndSoloedButtons)
{
    open_named ({ "Kick", "Snare Top", "", "Bass DI", "Lead Vocal", "Pad", "Strings", "", "Choir", "Room" }, 0.6f);
    // Name and index repeat what open_named gave, so the order holds and only mute, solo and
    // colour change.
    set_track (3, "Bass DI", 3, true, false, juce::Colour (0xffcc3333));
    set_track (4, "Lead Vocal", 4, false, true, juce::Colour (0xffe0a000));
    set_track (6, "Strings", 6, false, true, juce::Colour (0xff33aa55));
    // The strip is in sorted mode, so the break goes into this list; it splits the ten buttons
    // into two rows of five.
    registry().new_lines = { 5 };
    hub().update_select_buttons = true;
    // The levels are set directly, as no audio is processed in this test.
    processors[1]->processor_info.output_level_db.set (-6.0f, -9.0f);
    processors[4]->processor_info.output_level_db.set (-30.0f, -40.0f);
    tick();
    link ({ 1, 4, 8 }, { 8 });
    ASSERT_EQ (registry().row_first_buttons, (std::vector<int> { 0, 5 }));
    snapshot ("strip_two_rows");

    // The real pointer in a gap of the strip: the row-break arrows show.
    if (std::system ("command -v xdotool > /dev/null 2>&1") == 0)
    {
        auto& area = editor->select_strip_area;
        // The gap left of position 5, where the break was set above, so it has to be reported as
        // an existing one.
        const auto gap = juce::Point<float> (bounds (5).getX() - 20.0f * s(), centre (5).y);
        mouse->move (area, area.getLocalPoint (editor.get(), gap));
        EXPECT_EQ (hub().select_button_new_line_listener.hovered_button_index, 5);
        EXPECT_TRUE (hub().select_button_new_line_listener.hovered_gap_is_new_line);
        // Moving the real pointer takes screen coordinates, while the gap is known in those of the
        // editor.
        const auto screen = editor->localPointToGlobal (gap.toInt());
        std::system (("xdotool mousemove " + std::to_string (screen.x) + " " + std::to_string (screen.y)).c_str());
        pump_messages (50);
        // Paint reads the pointer through the pointer seam.
        pointer.position = screen.toFloat();
        snapshot ("strip_row_break_arrows");
    }

    // The same at full scale, in the middle of a drag of the linked group.
    editor->setSize (2199, 2017);
    tick();
    // Measured after the resize and its tick, because the earlier positions belong to the smaller
    // scale.
    const auto from = centre (4);
    mouse->move (*editor, from);
    mouse->down (*editor, from);
    // Instance 4 is linked with 1 and 8, so the picture shows the group gathered round it, and it
    // is taken before the release lets the buttons drop.
    mouse->drag (*editor, from.translated (120.0f, -60.0f));
    snapshot ("strip_dragging");
    mouse->up (*editor, from.translated (120.0f, -60.0f));
}
