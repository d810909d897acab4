/*
 * Editors are opened on one or more processors, then driven by synthetic mouse events, key presses
 * or direct hub calls, and checked for window size, panel scale, parameter values and the gestures
 * the host receives. Animations are stepped by calling their timer callbacks by hand, so results
 * depend on tick counts and not on elapsed time. The registry's resize scale is shared between
 * editors, while a hub's selected indices decide which instances a change reaches. Drags go
 * through the hub as start, change, end; the "complete" calls do a whole edit at once. Shell and
 * Hub name the same fixture and only group the tests.
 */
#include "tests/support/editor_test_support.h"

using namespace editor_test;

namespace
{
using Shell = Editor_Fixture;

// Gives 0 for an editor without a constrainer, so a missing one fails the ratio comparison instead
// of crashing the test.
double aspect_of (SolvaneAudioProcessorEditor& e)
{
    return e.getConstrainer() != nullptr ? e.getConstrainer()->getFixedAspectRatio() : 0.0;
}
} // namespace

TEST_F (Shell, OpensAtTheSharedScaleWithinItsLimitsAndAspect)
{
    // Sizes are the full-scale 2199 x 2017.5 times the scale with the fraction dropped: at 0.4
    // that is 879.6 x 807.0, hence 879 x 807.
    open (2);
    EXPECT_EQ (editor->getWidth(), 879);
    EXPECT_EQ (editor->getHeight(), 807);
    auto* c = editor->getConstrainer();
    ASSERT_NE (c, nullptr);
    // The limits correspond to scales 0.3 and 1.0: 659.7 x 605.25 becomes 659 x 605, and 2199 x
    // 2017.5 becomes 2199 x 2017.
    EXPECT_EQ (c->getMinimumWidth(), 659);
    EXPECT_EQ (c->getMaximumWidth(), 2199);
    EXPECT_EQ (c->getMinimumHeight(), 605);
    EXPECT_EQ (c->getMaximumHeight(), 2017);
    EXPECT_DOUBLE_EQ (aspect_of (*editor), 1.0899628400802612);
    EXPECT_EQ (registry().resize_scale, 0.4f) << "opening an editor must not move the scale other editors draw with";

    // A resize sets the scale for every editor of the process; an editor
    // opened then takes that size and leaves the scale exact.
    editor->setSize (1099, 1008);
    // The scale is taken back from the width: 1099 / 2199 = 0.49977262.
    EXPECT_FLOAT_EQ (registry().resize_scale, 0.49977262f);
    const float s = registry().resize_scale;
    SolvaneAudioProcessorEditor second (*processors[1]);
    EXPECT_EQ (second.getWidth(), 1099);
    EXPECT_EQ (second.getHeight(), 1008);
    // Compared exactly, not within a tolerance: if opening wrote back a scale derived from its own
    // rounded size, the other editors would drift.
    EXPECT_EQ (registry().resize_scale, s);
}

TEST_F (Shell, ReopeningNeverShrinksTheWindow)
{
    // 1937 / 2199 x 2199 falls a hair short of 1937 in floats.
    open (1, 1937.0f / 2199.0f);
    // Dropping the fraction of the product as it stands would give 1936, and a scale derived from
    // that width would carry the loss into the next opening.
    EXPECT_EQ (editor->getWidth(), 1937);
    for (int i = 0; i < 3; ++i)
    {
        // The old editor is destroyed first; assigning the new one directly would construct it
        // while the old one still existed.
        editor.reset();
        editor = std::make_unique<SolvaneAudioProcessorEditor> (*processors.front());
        EXPECT_EQ (editor->getWidth(), 1937);
    }
}

TEST_F (Shell, EditorsAreNumberedInOpeningOrderAndRenumberedWhenOneCloses)
{
    open (2);
    // Held apart from the fixture's editor so that the first can be closed while this one lives
    // on.
    auto second = std::make_unique<SolvaneAudioProcessorEditor> (*processors[1]);
    EXPECT_EQ (hub().editor_index, 0);
    EXPECT_EQ (second->editor_children.editor_index, 1);
    ASSERT_EQ (second->editor_children.sel_inds.size(), 1u);
    EXPECT_EQ (second->editor_children.sel_inds[0].instance_index, 1) << "an editor shows its own instance";
    // Closing the first editor must move the second from index 1 to 0 and drop the closed one from
    // the registry's list.
    editor.reset();
    EXPECT_EQ (second->editor_children.editor_index, 0);
    EXPECT_EQ (registry().editors.size(), 1u);
}

TEST_F (Shell, HintToggleResizesTheWindowAndItsLimits)
{
    open (1, 0.5f);
    ASSERT_EQ (editor->getHeight(), 1008);
    // Attached before the click so that it records the edit the toggle sends.
    Gesture_Recorder host (*processors[0]);

    mouse->click (editor->hint_button, Synthetic_Mouse::centre (editor->hint_button));
    EXPECT_FALSE (registry().show_hint);
    // The width stays and the height gives way: without the hint the full-scale height is 1957.5,
    // so scale 0.5 gives 978.75, cut to 978. The height limits follow in the same way, 587.25 to
    // 587 and 1957.5 to 1957.
    EXPECT_EQ (editor->getWidth(), 1099);
    EXPECT_EQ (editor->getHeight(), 978);
    EXPECT_DOUBLE_EQ (aspect_of (*editor), 1.1233716011047363);
    EXPECT_EQ (editor->getConstrainer()->getMinimumHeight(), 587);
    EXPECT_EQ (editor->getConstrainer()->getMaximumHeight(), 1957);
    EXPECT_FALSE (host.of ("notify").empty()) << "the toggle reaches the host as an edit";

    // Ctrl and right clicks are not presses of a plain button.
    mouse->click (editor->hint_button, Synthetic_Mouse::centre (editor->hint_button),
                  juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    mouse->click (editor->hint_button, Synthetic_Mouse::centre (editor->hint_button), juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (registry().show_hint);

    mouse->click (editor->hint_button, Synthetic_Mouse::centre (editor->hint_button));
    EXPECT_TRUE (registry().show_hint);
    EXPECT_EQ (editor->getWidth(), 1099);
    EXPECT_EQ (editor->getHeight(), 1008);
    EXPECT_DOUBLE_EQ (aspect_of (*editor), 1.0899628400802612);
}

TEST_F (Shell, PointerOnAShrunkPanelSelectsItsModuleWithTheScaleAnimation)
{
    open();
    // Brings the panels to rest, so the scales read below are final values and not a step of an
    // animation.
    settle_panels();
    auto& comp = editor->comp_panel;
    auto& gate = editor->gate_panel;
    EXPECT_EQ (hub().selected_module_index, 2);
    EXPECT_FLOAT_EQ (comp.scale, 1.0f);
    EXPECT_FLOAT_EQ (gate.scale, SHRINK_SCALE_COMP_GATE_MIN);
    EXPECT_FALSE (comp.module_selector.isVisible());
    EXPECT_TRUE (gate.module_selector.isVisible());
    EXPECT_EQ (editor->getIndexOfChildComponent (&comp), 0) << "the shown panel lies behind every other child";

    // Entering the gate's thumbnail: the compressor shrinks, the gate grows.
    mouse->move (gate.module_selector, Synthetic_Mouse::centre (gate.module_selector));
    EXPECT_EQ (hub().selected_module_index, 3);
    std::vector<float> gate_scales;
    // Both panels are stepped in lockstep because each has its own task; the compressor reaches
    // its end only because its animation takes no more ticks than the gate's.
    while (gate.scale_animation_task.is_running)
    {
        gate.scale_animation_task.timerCallback();
        comp.scale_animation_task.timerCallback();
        gate_scales.push_back (gate.scale);
    }
    EXPECT_EQ (gate_scales.size(), 7u) << "a scale animation takes seven ticks";
    EXPECT_TRUE (std::is_sorted (gate_scales.begin(), gate_scales.end()));
    EXPECT_FLOAT_EQ (gate.scale, 1.0f);
    EXPECT_FLOAT_EQ (comp.scale, SHRINK_SCALE_COMP_GATE_MIN);
    // The normalised scale is 0 at the shrunk end, although the scale itself stops at the minimum
    // above 0.
    EXPECT_FLOAT_EQ (comp.normalised_scale, 0.0f);
    EXPECT_EQ (editor->getIndexOfChildComponent (&gate), 0);
    EXPECT_TRUE (comp.module_selector.isVisible());
    // The compressor keeps its right edge, the gate its left.
    const float s = registry().resize_scale;
    // Panel positions are in full-scale units times the shared scale. Checking one fixed edge of
    // each panel shows which side it grows or shrinks from.
    EXPECT_NEAR (comp.panel_bounds.getRight(), 1699.5f * s, 1e-3f);
    EXPECT_NEAR (gate.panel_bounds.getX(), 0.0f, 1e-6f);

    // Entering the selected module's own panel again starts nothing.
    mouse->move (gate.module_selector, Synthetic_Mouse::centre (gate.module_selector).translated (1.0f, 0.0f));
    EXPECT_FALSE (gate.scale_animation_task.is_running);
}

TEST_F (Shell, SelectingAShrinkingPanelTurnsItAroundWithoutAJump)
{
    open();
    settle_panels();
    auto& comp = editor->comp_panel;
    // The callback runs while the selected index still holds the old module; the index is written
    // only afterwards. The other direct module changes here keep the same order.
    hub().module_change_callback (3);
    hub().selected_module_index = 3;
    // Two of the seven ticks leave the compressor partly shrunk, which is the state the reversal
    // has to start from.
    comp.scale_animation_task.timerCallback();
    comp.scale_animation_task.timerCallback();
    const float mid = comp.scale;
    ASSERT_LT (mid, 1.0f);
    hub().module_change_callback (2);
    hub().selected_module_index = 2;
    EXPECT_TRUE (comp.scale_animation_task.is_running);
    // The new animation must begin at the scale reached so far; any other start value would show
    // as a jump on its first tick.
    EXPECT_FLOAT_EQ (comp.scale_animation_task.start_value, mid);
    comp.scale_animation_task.timerCallback();
    EXPECT_GT (comp.scale, mid);
    EXPECT_LT (comp.scale - mid, 0.5f) << "it continues from its progress, not from the start";
}

TEST_F (Shell, ShownInstanceChangePopsEveryPanelOut)
{
    open();
    settle_panels();
    hub().track_select_callback();
    auto& comp = editor->comp_panel;
    std::vector<float> scales;
    while (comp.scale_animation_task.is_running)
    {
        comp.scale_animation_task.timerCallback();
        // Rounding to hundredths removes accumulated float error, so the vector can be compared
        // with the literals by plain equality.
        scales.push_back (std::round (comp.scale * 100.0f) / 100.0f);
    }
    // Each tick adds 0.15 up to 0.91; another full step would give 1.06, so the seventh lands on
    // 1.0 instead.
    EXPECT_EQ (scales, (std::vector<float> { 0.16f, 0.31f, 0.46f, 0.61f, 0.76f, 0.91f, 1.0f }));
    run_to_end (editor->eq_top_panel.scale_animation_task);
    // A panel that is not selected pops out too, but its animation ends at the thumbnail scale and
    // not at 1.
    EXPECT_FLOAT_EQ (editor->eq_top_panel.scale, SHRINK_SCALE_EQ_MIN);
}

TEST_F (Shell, HoveringTheOtherEqualiserPreviewsItAndAPressShowsIt)
{
    open();
    hub().module_change_callback (0);
    hub().selected_module_index = 0;
    settle_panels();
    auto& eq1 = editor->eq_top_panel;
    auto& eq2 = editor->eq_bottom_panel;
    // While the first equaliser is shown, the marker inside its panel stands in for the second
    // one's thumbnail: hovering it scales the other panel.
    ASSERT_TRUE (eq1.other_eq_module_selector.isVisible());
    EXPECT_FALSE (eq2.module_selector.isVisible()) << "the marker, not the thumbnail's selector, takes the pointer";

    auto& marker = eq1.other_eq_module_selector;
    mouse->move (marker, Synthetic_Mouse::centre (marker));
    EXPECT_EQ (run_to_end (eq2.hover_scale_task), 3);
    EXPECT_FLOAT_EQ (eq2.scale, 0.32400003f);
    // A bare corner of the editor takes the pointer off the marker, which runs the same hover task
    // back to the resting scale.
    mouse->move (*editor, { 2.0f, 2.0f });
    run_to_end (eq2.hover_scale_task);
    EXPECT_FLOAT_EQ (eq2.scale, SHRINK_SCALE_EQ_MIN);

    mouse->move (marker, Synthetic_Mouse::centre (marker));
    mouse->down (marker, Synthetic_Mouse::centre (marker));
    // The press has to end the hover animation, since the selection's own animation drives the
    // same scale from here on.
    EXPECT_FALSE (eq2.hover_scale_task.is_running);
    // The selection changes on the press itself, before the button is released.
    EXPECT_EQ (hub().selected_module_index, 1);
    mouse->up (marker, Synthetic_Mouse::centre (marker));
    settle_panels();
    EXPECT_FLOAT_EQ (eq2.scale, 1.0f);
    EXPECT_FLOAT_EQ (eq1.scale, SHRINK_SCALE_EQ_MIN);
    // Both thumbnails rest at their places, bottoms on one line.
    const float s = registry().resize_scale;
    EXPECT_NEAR (eq1.panel_bounds.getX(), 565.0f * s, 1e-3f);
    EXPECT_NEAR (eq1.panel_bounds.getBottom(), 1420.8f * s, 0.01f);
}

TEST_F (Shell, MuteAndSoloKeysToggleTheLinkedTracksAndEveryKeyIsConsumed)
{
    open (2);
    Fake_Host_Context track0 (*processors[0]), track1 (*processors[1]);
    link ({ 0, 1 });
    // The tracks start out different, shown one muted and the other not, so that setting both to
    // one state can be told from flipping each.
    track0.setContextInfoValue ("mute", 1);
    // Forgets the call made by the setup, leaving only those the keys cause.
    track0.calls.clear();

    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('m', {}, 'm')));
    // The new state is the opposite of the shown track's and goes to every linked track: 1 becomes
    // 0 here, and the second track is sent 0 although it was never muted.
    EXPECT_FALSE (processors[0]->processor_info.track_mute) << "the shown track was muted: both are unmuted";
    ASSERT_EQ (track1.calls.size(), 1u);
    EXPECT_EQ (track1.calls[0], (std::pair<juce::String, int> ("mute", 0)));

    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('s', {}, 's')));
    EXPECT_TRUE (processors[0]->processor_info.track_solo);
    EXPECT_TRUE (processors[1]->processor_info.track_solo);

    // A shifted M and an unassigned key still return true, yet neither may add a call to the host,
    // so the total has to stay the same.
    const auto before = track0.calls.size() + track1.calls.size();
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('M', juce::ModifierKeys::shiftModifier, 'M')));
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('x', {}, 'x')));
    EXPECT_EQ (track0.calls.size() + track1.calls.size(), before);
}

TEST_F (Shell, TheHostContextIsAskedToRereadAtOpeningAndEveryPoll)
{
    open (2);
    Fake_Host_Context track0 (*processors[0]), track1 (*processors[1]);
    // The poll is fired by hand, and the fakes were attached after opening, so one reread each
    // comes from this call. It asks every instance, not just the shown one.
    editor->presonus_info_handler.timerCallback();
    EXPECT_EQ (track0.rereads, 1);
    EXPECT_EQ (track1.rereads, 1);
    EXPECT_TRUE (editor->presonus_info_handler.isTimerRunning());
    EXPECT_EQ (editor->presonus_info_handler.getTimerInterval(), 500);
}

//==============================================================================
namespace
{
using Hub = Editor_Fixture;
// A pulse is a whole gesture on "notify"; counting only its end events counts each gesture once,
// whatever values lie between.
int pulses (const Gesture_Recorder& r)
{
    int n = 0;
    for (auto& e : r.of ("notify"))
        n += e.kind == Gesture_Recorder::Event::end ? 1 : 0;
    return n;
}
} // namespace

TEST_F (Hub, LinkedDragsShareOneOffsetLimitedByTheShownInstance)
{
    open (2);
    link ({ 0, 1 });
    // Different starting values make the two instances reach the upper limit at different offsets.
    param (0, "master out").setValueNotifyingHost (0.2f);
    param (1, "master out").setValueNotifyingHost (0.9f);
    Gesture_Recorder host0 (*processors[0]), host1 (*processors[1]);

    hub().start_change_y ("master out", true);
    // The offset of 0.5 takes the shown instance from 0.2 to 0.7, while the linked one would reach
    // 1.4 and is held at 1.
    hub().change_value_y ("master out", 0.5f, true, true);
    EXPECT_FLOAT_EQ (value (0, "master out"), 0.7f);
    EXPECT_FLOAT_EQ (value (1, "master out"), 1.0f);
    // Deltas add up to an offset of 1.0, but the shown instance has room for only 1 - 0.2 = 0.8.
    // Without that stop, dragging back would first have to use up the excess.
    hub().change_value_y ("master out", 0.5f, true, true);
    EXPECT_FLOAT_EQ (hub().y_drag_offset, 0.8f) << "the offset stops where the shown instance reaches 1";
    EXPECT_FLOAT_EQ (value (0, "master out"), 1.0f);
    hub().end_change ("master out", true);

    // The host sees begin, values inside 0..1, end, on both instances.
    for (auto* r : { &host0, &host1 })
    {
        const auto events = r->of ("master out");
        ASSERT_GE (events.size(), 3u);
        EXPECT_EQ (events.front().kind, Gesture_Recorder::Event::begin);
        EXPECT_EQ (events.back().kind, Gesture_Recorder::Event::end);
        for (auto& e : events)
            EXPECT_TRUE (e.v >= 0.0f && e.v <= 1.0f) << e.v;
    }
    // Two value changes make one pulse, because a drag pulses once as a whole and not per step.
    EXPECT_EQ (pulses (host0), 1);
    EXPECT_EQ (pulses (host1), 0) << "only the own instance is pulsed";
}

TEST_F (Hub, InvertedInstancesMoveOppositeOnlyWhereTheControlAllowsIt)
{
    open (2);
    // The second list marks the linked instances that are inverted, here the second one.
    link ({ 0, 1 }, { 1 });
    for (bool allow : { false, true })
    {
        // Both values are set back in each pass, since the pass before has moved them.
        param (0, "lr balance").setValueNotifyingHost (0.5f);
        param (1, "lr balance").setValueNotifyingHost (0.5f);
        hub().start_change_x ("lr balance", true);
        hub().change_value_x ("lr balance", 0.1f, true, allow);
        hub().end_change ("lr balance", true);
        EXPECT_FLOAT_EQ (value (0, "lr balance"), 0.6f);
        // With inversion allowed the 0.1 is subtracted, 0.5 to 0.4; otherwise it is added as for
        // the shown instance, giving 0.6.
        EXPECT_FLOAT_EQ (value (1, "lr balance"), allow ? 0.4f : 0.6f) << allow;
    }

    // Without link_all only the shown instance moves and gestures.
    Gesture_Recorder host1 (*processors[1]);
    hub().start_change_x ("lr balance", false);
    hub().change_value_x ("lr balance", 0.1f, false, true);
    hub().end_change ("lr balance", false);
    EXPECT_TRUE (host1.of ("lr balance").empty());
}

TEST_F (Hub, CtrlClickResetsToTheShownDefaultAndASecondRestoresEachInstance)
{
    open (2);
    link ({ 0, 1 });
    Gesture_Recorder host0 (*processors[0]);
    const float d = param (0, "input").getDefaultValue();

    // Never reset and already at the default: nothing at all.
    hub().reset_restore_value_complete ("input");
    EXPECT_EQ (pulses (host0), 0);

    param (0, "input").setValueNotifyingHost (0.8f);
    param (1, "input").setValueNotifyingHost (0.3f);
    // The first reset moves both instances to the default and remembers 0.8 and 0.3; the next call
    // finds the value at its default and gives each instance its own back.
    hub().reset_restore_value_complete ("input");
    EXPECT_FLOAT_EQ (value (0, "input"), d);
    EXPECT_FLOAT_EQ (value (1, "input"), d);
    hub().reset_restore_value_complete ("input");
    EXPECT_FLOAT_EQ (value (0, "input"), 0.8f);
    EXPECT_FLOAT_EQ (value (1, "input"), 0.3f);
    EXPECT_EQ (pulses (host0), 2);

    // Another parameter's reset replaces the memory.
    param (0, "master out").setValueNotifyingHost (0.9f);
    hub().reset_restore_value_complete ("master out");
    // Placed at the default by hand, so the next call would bring back 0.8 if the earlier reset
    // were still remembered.
    param (0, "input").setValueNotifyingHost (d);
    hub().reset_restore_value_complete ("input");
    EXPECT_FLOAT_EQ (value (0, "input"), d);
}

TEST_F (Hub, CompleteChangesReachEveryLinkedInstanceWithinZeroToOne)
{
    open (3);
    // The middle instance is left out, which shows that changes follow the link and not the order
    // of the instances.
    link ({ 0, 2 });
    Gesture_Recorder host0 (*processors[0]), host2 (*processors[2]);
    param (0, "width").setValueNotifyingHost (0.3f);
    param (2, "width").setValueNotifyingHost (0.6f);

    hub().change_value_complete_by_delta ("width", 0.1f);
    EXPECT_FLOAT_EQ (value (0, "width"), 0.4f);
    EXPECT_FLOAT_EQ (value (2, "width"), 0.7f) << "each instance keeps its difference";
    EXPECT_FLOAT_EQ (value (1, "width"), param (1, "width").getDefaultValue()) << "unlinked instances stay";

    // The shown value goes from 0.4 to 0.5 and is copied to the others; moving by its own delta,
    // the linked instance would have gone from 0.7 to 0.8.
    hub().change_value_complete_by_delta_linked_to_top ("width", 0.1f);
    EXPECT_FLOAT_EQ (value (2, "width"), 0.5f) << "every instance takes the shown one's value";

    // The target of 1.4 is limited before it is sent: the recorder also checks that the host never
    // saw a value above 1 on the way.
    hub().change_value_complete ("width", 1.4f);
    EXPECT_FLOAT_EQ (value (2, "width"), 1.0f);
    for (auto& e : host2.of ("width"))
        EXPECT_LE (e.v, 1.0f);

    // The changes above have pulsed as well, so the next counts are taken relative to this one.
    const int before = pulses (host0);
    // The integer is the plain choice index, not a value normalised to 0..1.
    hub().change_value_complete_by_int ("distortion type", 2);
    EXPECT_FLOAT_EQ (plain (0, "distortion type"), 2.0f);
    EXPECT_FLOAT_EQ (plain (2, "distortion type"), 2.0f);
    EXPECT_EQ (pulses (host0) - before, 2) << "a choice change pulses twice";

    hub().change_value_complete ("no such parameter", 0.5f);
    EXPECT_EQ (pulses (host0) - before, 3) << "an unknown ID changes nothing but still pulses";
}

TEST_F (Hub, AnInstanceThatLeftIsSkippedNotDereferenced)
{
    open (2);
    link ({ 0, 1 });
    // Destroying a processor also removes its entry from the hub's selection, leaving one of two.
    processors[1].reset();
    ASSERT_EQ (hub().sel_inds.size(), 1u);
    // An index stored before the instance left.
    Selected_Index stale;
    stale.instance_index = 1;
    // Put back by hand to get an index whose instance no longer exists; each call below then meets
    // it while walking the selection.
    hub().sel_inds.push_back (stale);
    hub().change_value_complete ("width", 0.25f);
    EXPECT_FLOAT_EQ (value (0, "width"), 0.25f);
    hub().start_change_y ("width", true);
    hub().change_value_y ("width", 0.1f, true, true);
    hub().end_change ("width", true);
    // A null result is how callers learn that the instance is gone, so they must check it before
    // use; the shown instance is still found.
    EXPECT_EQ (hub().instance_info (1), nullptr);
    EXPECT_EQ (&hub().shown_info(), &processors[0]->processor_info);
}
