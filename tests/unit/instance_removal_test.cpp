// An instance leaving the process (its track deleted) while an editor keeps
// instance indexes: a listening press, the reset memory, the strip's hover.
// Four instances, the editor on the first, showing the third.

#include <algorithm>

#include "tests/support/editor_test_support.h"
#include "processor/Processor_Info.h"

using namespace editor_test;

namespace
{
// The listening press is made with this button; the plain drag further down passes no modifier and
// works on another control.
const juce::ModifierKeys right_button { juce::ModifierKeys::rightButtonModifier };

using Calls = std::vector<std::pair<juce::String, int>>;

class Instance_Removal : public Editor_Fixture
{
protected:
    // With four instances, index 2 leaves 0 and 1 below the shown one and 3 above it, so a removal
    // can fall below, at or above it.
    static constexpr int shown = 2;

    // EQ1 shown on instance 2, linked with `linked`; every instance on a
    // host track; band 3 selected.
    void open_showing_third (std::vector<int> linked)
    {
        open (4, 0.4f);
        hub().module_change_callback (0);
        hub().selected_module_index = 0;
        settle_panels();
        for (auto& p : processors)
        {
            // Raw pointers in starting order. The processors vector closes up when an instance
            // leaves, so this copy is what lets a test keep calling an instance by its first
            // number.
            original.push_back (p.get());
            tracks.push_back (std::make_unique<Fake_Host_Context> (*p));
            recorders.push_back (std::make_unique<Gesture_Recorder> (*p));
        }
        // The shown instance goes to the front of the list, so its entry is the first in the
        // selection; the reset index test relies on that order.
        linked.insert (linked.begin(), shown);
        link (linked);
        // Band indexes count from 0 and parameter ids from 1: index 2 is the band whose parameters
        // start with "eqtop3".
        processors[shown]->processor_info.eq_selected_band_index[0] = 2;
        processors[shown]->processor_info.mark_changed();
        tick();
    }

    // The recorders and host contexts were built on the processors, so they go before the base
    // class tears down; as plain members they would outlive that call. The mouse and editor go
    // first, and a test that has already closed them loses nothing, since resetting an empty
    // pointer does nothing.
    void TearDown() override
    {
        mouse.reset();
        editor.reset();
        recorders.clear();
        tracks.clear();
        Editor_Fixture::TearDown();
        release_stray_button();
    }

    // An editor closed in a press leaves JUCE holding the button until the
    // user lets go: the release goes to a window of the test's own, not to
    // the next test's first control.
    static void release_stray_button()
    {
        // A bare component put on the desktop gets a window of its own, and leaves it again when
        // this function returns.
        juce::Component sink;
        sink.setBounds (0, 0, 40, 40);
        sink.addToDesktop (0);
        sink.setVisible (true);
        Synthetic_Mouse (sink).up (sink, { 5.0f, 5.0f });
    }

    // The host deletes the track of instance `k` (numbered as at the start).
    void remove (int k)
    {
        // The host's calls are copied before the context is destroyed, so removed_calls holds what
        // the track received up to the removal and nothing later. An instance can be removed once:
        // a second call with the same number would read through an emptied pointer.
        removed_calls = tracks[(size_t) k]->calls;
        // Recorder and context let go of the processor while it still exists; the erase below
        // destroys it.
        recorders[(size_t) k].reset();
        tracks[(size_t) k].reset();
        auto* p = original[(size_t) k];
        // The search goes by address because k stops being an index into processors after the
        // first removal: with 1 gone, instance 3 sits at index 2.
        processors.erase (std::find_if (processors.begin(), processors.end(), [p] (const auto& q) { return q.get() == p; }));
        // The slot is emptied, not erased, so the numbers of the others keep their meaning.
        original[(size_t) k] = nullptr;
    }

    // Works on an instance that is still there: remove() leaves a null pointer in its slot. The
    // value is JUCE's normalised one, 1 for on and 0 for off.
    float listen (int k)
    {
        auto* p = original[(size_t) k]->parameter_state.getParameter ("eqtop3listen");
        return p->getValue();
    }
    EQXYPad<EQ_Param_Handler>& pad() { return editor->eq_top_panel.xy_pad; }

    // The drag ends 20 pixels right of the centre, and release() lifts the button at that same
    // point, so letting go adds no movement.
    void press_right()
    {
        mouse->move (pad(), Synthetic_Mouse::centre (pad()));
        mouse->down (pad(), Synthetic_Mouse::centre (pad()), right_button);
        mouse->drag (pad(), Synthetic_Mouse::centre (pad()) + juce::Point<float> (20.0f, 0.0f));
    }
    void release() { mouse->up (pad(), Synthetic_Mouse::centre (pad()) + juce::Point<float> (20.0f, 0.0f)); }

    // Gesture begins and ends of one parameter of instance k.
    std::pair<int, int> gestures (int k, const juce::String& id) const
    {
        // Each comparison adds 0 or 1. Equal counts mean that as many gestures were closed as
        // opened; the order of the events is not looked at.
        int begins = 0, ends = 0;
        for (const auto& e : recorders[(size_t) k]->of (id))
        {
            begins += e.kind == Gesture_Recorder::Event::begin;
            ends += e.kind == Gesture_Recorder::Event::end;
        }
        return { begins, ends };
    }

    // These three are indexed by starting number, and remove() leaves empty slots in them.
    std::vector<SolvaneAudioProcessor*> original;
    std::vector<std::unique_ptr<Fake_Host_Context>> tracks;
    std::vector<std::unique_ptr<Gesture_Recorder>> recorders;
    Calls removed_calls;
};

// How the press is brought to its end: by lifting the button, by giving the press's own clock time
// to notice first, or by destroying the editor with the button still down.
enum class End { release, clock, editor_closed };

struct Press_Case
{
    const char* name;
    int removed;              // below, at or above the shown instance 2
    std::vector<int> linked;  // besides the shown one
    End end;
};

class Listen_Press_Removal : public Instance_Removal, public ::testing::WithParamInterface<Press_Case>
{
};

void PrintTo (const Press_Case& c, std::ostream* os) { *os << c.name; }
} // namespace

// One instance leaves while the button is down, then the press ends in one of three ways. For
// "at_linked_clock" the removed one is 2 and the linked are 1 and 3: pressed is {1, 3, 2},
// remaining is {1, 3}, and instance 0 must show no trace of the press.
TEST_P (Listen_Press_Removal, ThePressEndsCleanlyOnTheInstancesThatRemain)
{
    const auto& c = GetParam();
    open_showing_third (c.linked);
    std::vector<int> pressed = c.linked;
    pressed.push_back (shown);

    press_right();
    for (int k : pressed)
    {
        // Without these the checks at the end could pass on a press that had not reached every
        // selected instance.
        ASSERT_EQ (listen (k), 1.0f) << k;
        ASSERT_EQ (tracks[(size_t) k]->calls, (Calls { { "solo", 1 } })) << k;
    }

    remove (c.removed);
    std::vector<int> remaining;
    for (int k : pressed)
        if (k != c.removed)
            remaining.push_back (k);

    switch (c.end)
    {
        case End::release:
            release();
            break;
        case End::clock:
        {
            // The press checks its instance on its own clock; a loaded
            // machine runs it late.
            const bool shown_left = c.removed == shown;
            // Up to 150 rounds of 20 ms, left as soon as the press lets go of the pointer. If the
            // shown instance is still there the loop does not run at all.
            for (int waited = 0; waited < 3000 && shown_left && pointer.unbounded; waited += 20)
                pump_messages (20);
            // Pumped in both cases. For a press that should go on, this is the time in which the
            // clock could wrongly end it.
            pump_messages (120);
            if (shown_left)
            {
                EXPECT_FALSE (pointer.unbounded) << "the press whose shown instance left ended on the clock";
            }
            else
            {
                // The same instance is still shown: the press goes on.
                EXPECT_TRUE (pointer.unbounded);
                for (int k : remaining)
                    EXPECT_EQ (listen (k), 1.0f) << k;
            }
            // Where the clock has already ended the press, this release must add nothing: the
            // exact call lists below would show a second solo off.
            release();
            break;
        }
        // The mouse goes before the editor, as in TearDown, and no release is sent. Both pointers
        // are empty afterwards, which the check near the end of the test asks about.
        case End::editor_closed:
            mouse.reset();
            editor.reset();
            break;
    }

    for (int k : remaining)
    {
        EXPECT_EQ (listen (k), 0.0f) << "instance " << k << " left listening";
        // The whole list is compared, so a missing solo off, a repeated one or one in the wrong
        // order fails.
        EXPECT_EQ (tracks[(size_t) k]->calls, (Calls { { "solo", 1 }, { "solo", 0 } })) << "instance " << k;
        for (const char* id : { "eqtop3freq", "eqtop3listen" })
        {
            const auto [begins, ends] = gestures (k, id);
            EXPECT_GT (begins, 0) << k << " " << id;
            EXPECT_EQ (begins, ends) << "instance " << k << " " << id << ": a gesture left open";
        }
    }
    // The instances outside the press. In "below_alone_release" pressed is {2} and 1 has left, so
    // 0 and 3 are looked at.
    for (int k = 0; k < 4; ++k)
        if (k != c.removed && std::find (pressed.begin(), pressed.end(), k) == pressed.end())
        {
            EXPECT_TRUE (tracks[(size_t) k]->calls.empty()) << "instance " << k << " was never pressed";
            EXPECT_EQ (listen (k), 0.0f) << k;
            EXPECT_TRUE (recorders[(size_t) k]->of ("eqtop3freq").empty()) << k;
        }
    const bool removed_was_pressed = std::find (pressed.begin(), pressed.end(), c.removed) != pressed.end();
    // A pressed instance that left had its solo on and no solo off by the time it went; an
    // unpressed one had no call.
    EXPECT_EQ (removed_calls, (removed_was_pressed ? Calls { { "solo", 1 } } : Calls {}));
    EXPECT_FALSE (pointer.unbounded);

    // Nothing is left to end a second time.
    if (editor != nullptr)
    {
        // Messages still queued get their turn, then the editor closes after a finished press.
        // Neither may send another call, so the count stays at two.
        pump_messages (60);
        mouse.reset();
        editor.reset();
    }
    for (int k : remaining)
        EXPECT_EQ (tracks[(size_t) k]->calls.size(), 2u) << k;
}

// The first word of a name places the removed instance against the shown 2; "itself" and
// "unlinked" tell whether it was in the press. The linked pair comes as {1, 3} and as {3, 1}, so
// the place of an instance in the selection varies too.
INSTANTIATE_TEST_SUITE_P (
    Instance_Removal, Listen_Press_Removal,
    ::testing::ValuesIn (std::vector<Press_Case> {
        { "below_alone_release", 1, {}, End::release },
        { "below_alone_clock", 1, {}, End::clock },
        { "below_alone_closed", 1, {}, End::editor_closed },
        { "below_linked_release", 1, { 3 }, End::release },
        { "below_linked_clock", 1, { 3 }, End::clock },
        { "below_linked_closed", 1, { 3 }, End::editor_closed },
        { "below_linked_itself_release", 1, { 1, 3 }, End::release },
        { "below_linked_itself_clock", 1, { 3, 1 }, End::clock },
        { "at_alone_release", 2, {}, End::release },
        { "at_alone_clock", 2, {}, End::clock },
        { "at_alone_closed", 2, {}, End::editor_closed },
        { "at_linked_release", 2, { 3, 1 }, End::release },
        { "at_linked_clock", 2, { 1, 3 }, End::clock },
        { "at_linked_closed", 2, { 3 }, End::editor_closed },
        { "above_linked_release", 3, { 3 }, End::release },
        { "above_linked_clock", 3, { 1, 3 }, End::clock },
        { "above_linked_closed", 3, { 3, 1 }, End::editor_closed },
        { "above_unlinked_release", 3, { 1 }, End::release },
        { "above_unlinked_clock", 3, { 1 }, End::clock },
        { "above_unlinked_closed", 3, { 1 }, End::editor_closed },
    }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
namespace
{
// As above, the removed number is a starting number, set against the shown instance 2.
struct Reset_Case
{
    const char* name;
    int removed;
    bool restored;  // the second Ctrl+click gives back the values before the reset
};

class Reset_Removal : public Instance_Removal, public ::testing::WithParamInterface<Reset_Case>
{
};

void PrintTo (const Reset_Case& c, std::ostream* os) { *os << c.name; }
} // namespace

// The first call resets the linked pair 2 and 3 to the default and remembers their values; an
// instance leaves; the second call either restores or, with the shown instance gone, leaves the
// other at the default. For "below", instance 2 goes 0.3, default, 0.3, although its index has
// become 1 in between.
TEST_P (Reset_Removal, TheResetMemoryFollowsItsInstance)
{
    const auto& c = GetParam();
    open_showing_third ({ 3 });
    const juce::String id = "input";
    // Four different values, so one restored to the wrong instance shows.
    const float before[4] { 0.1f, 0.2f, 0.3f, 0.4f };
    for (int k = 0; k < 4; ++k)
        param (k, id).setValueNotifyingHost (before[k]);
    // The normalised default, comparable with getValue(). It is read from instance 0 and holds for
    // the same parameter of the others.
    const float d = param (0, id).getDefaultValue();

    hub().reset_restore_value_complete (id);
    ASSERT_EQ (original[2]->parameter_state.getParameter (id)->getValue(), d);
    ASSERT_EQ (original[3]->parameter_state.getParameter (id)->getValue(), d);

    remove (c.removed);
    // The same call as before the removal: what it does now depends on whether the remembered
    // reset still matches the selection.
    hub().reset_restore_value_complete (id);

    for (int k : { 2, 3 })
        if (k != c.removed)
        {
            const float v = original[(size_t) k]->parameter_state.getParameter (id)->getValue();
            if (c.restored)
                EXPECT_NEAR (v, before[k], 1e-6f) << "instance " << k;
            else
                EXPECT_EQ (v, d) << "instance " << k << ": a reset on an instance that left is restored on none";
        }
    // These two were outside the selection, so neither the reset nor the restore may move them
    // from their starting values.
    for (int k : { 0, 1 })
        if (k != c.removed)
            EXPECT_NEAR (original[(size_t) k]->parameter_state.getParameter (id)->getValue(), before[k], 1e-6f)
                << "instance " << k << " was never linked";
}

INSTANTIATE_TEST_SUITE_P (Instance_Removal, Reset_Removal,
                          ::testing::ValuesIn (std::vector<Reset_Case> {
                              { "below", 1, true },
                              { "at", 2, false },
                              { "above", 3, true },
                          }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The two reset indexes are set crosswise, each entry naming the other's instance, so a
// renumbering that merely copied the entry's own index would fail. Removing 1 lowers every higher
// number by one: 2 becomes 1 and 3 becomes 2.
TEST_F (Instance_Removal, TheSelectionsResetIndexIsRenumbered)
{
    open_showing_third ({ 3 });
    auto& first = hub().sel_inds.front();
    first.reset_parameter_id = "input";
    first.reset_instance_index = 3;
    hub().sel_inds[1].reset_instance_index = 2;
    remove (1);
    ASSERT_EQ (hub().sel_inds.size(), 2u);
    EXPECT_EQ (hub().sel_inds[0].instance_index, 1);
    EXPECT_EQ (hub().sel_inds[0].reset_instance_index, 2);
    EXPECT_EQ (hub().sel_inds[1].instance_index, 2);
    EXPECT_EQ (hub().sel_inds[1].reset_instance_index, 1);
    // The instance that started as 2 is now at index 1. Its entry leaves the selection, so entry 0
    // is the one that was second, and its reset index of 1 named the instance that has just gone.
    remove (2);
    EXPECT_EQ (hub().sel_inds[0].reset_instance_index, -1) << "its instance left: it matches none";
}

// The hover is kept as an index, so it has to move when an instance below it leaves: 3 becomes 2
// and still finds the same processor.
TEST_F (Instance_Removal, TheHoveredTrackButtonFollowsItsInstance)
{
    open_showing_third ({});
    tick();
    ASSERT_EQ (hub().select_buttons.size(), 4u);
    auto& b = *hub().select_buttons[3];
    mouse->move (b, Synthetic_Mouse::centre (b));
    ASSERT_TRUE (hub().select_button_hovered);
    ASSERT_EQ (hub().hovered_select_instance_index, 3);
    remove (1);
    EXPECT_EQ (hub().hovered_select_instance_index, 2);
    // The address proves that the lowered index means the same instance and not merely a valid
    // one.
    EXPECT_EQ (hub().instance_info (hub().hovered_select_instance_index), &original[3]->processor_info);
    remove (3);
    // With the hovered instance itself gone, the index must lead to none, not to a neighbour that
    // moved into its place.
    EXPECT_EQ (hub().instance_info (hub().hovered_select_instance_index), nullptr);
}

//==============================================================================
// A plain drag's gestures end where they began, whatever the selection has
// become: never on the instance the editor falls back to.
namespace
{
struct Drag_Case
{
    const char* name;
    std::vector<int> linked;
    bool close_editor;
};

class Drag_Removal : public Instance_Removal, public ::testing::WithParamInterface<Drag_Case>
{
};

void PrintTo (const Drag_Case& c, std::ostream* os) { *os << c.name; }
} // namespace

// The shown instance leaves in the middle of the drag. Each linked one must then have exactly one
// begin and one end, and the rest none.
TEST_P (Drag_Removal, TheGesturesEndOnTheInstancesTheyBeganOn)
{
    const auto& c = GetParam();
    open_showing_third (c.linked);
    auto& knob = editor->input_slider;
    const auto p = Synthetic_Mouse::centre (knob);
    mouse->move (knob, p);
    mouse->down (knob, p);
    mouse->drag (knob, p + juce::Point<float> (0.0f, -20.0f));
    // One begin and no end: the gesture is open when the instance leaves. With nothing linked the
    // loop is empty.
    for (int k : c.linked)
        ASSERT_EQ (gestures (k, "input"), std::make_pair (1, 0)) << k;

    remove (shown);
    if (c.close_editor)
    {
        mouse.reset();
        editor.reset();
    }
    else
    {
        // The drag goes on for another 10 pixels before the release, so an instance that took the
        // place of the lost one would show a gesture it should not have.
        mouse->drag (knob, p + juce::Point<float> (0.0f, -30.0f));
        mouse->up (knob, p + juce::Point<float> (0.0f, -30.0f));
    }
    // Instance 2 is left out because its recorder went with it. With 3 linked, 3 must count (1, 1)
    // and 0 and 1 (0, 0); with none linked, each of the three counts (0, 0).
    for (int k : { 0, 1, 3 })
    {
        const bool linked = std::find (c.linked.begin(), c.linked.end(), k) != c.linked.end();
        EXPECT_EQ (gestures (k, "input"), linked ? std::make_pair (1, 1) : std::make_pair (0, 0))
            << "instance " << k << (linked ? ": its gesture ends once" : ": it had no gesture to end");
    }
}

// In the "alone" cases the removal takes the one selected instance; in the "linked" ones instance
// 3 is still selected when the drag ends.
INSTANTIATE_TEST_SUITE_P (Instance_Removal, Drag_Removal,
                          ::testing::ValuesIn (std::vector<Drag_Case> {
                              { "alone_release", {}, false },
                              { "alone_closed", {}, true },
                              { "linked_release", { 3 }, false },
                              { "linked_closed", { 3 }, true },
                          }),
                          [] (const auto& info) { return std::string (info.param.name); });
