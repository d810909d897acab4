/*
 * Drives a real editor with a synthetic mouse and checks the parameter values, host gestures,
 * pointer state and balloons that result. A test first calls open() with a number of instances and
 * a scale, which creates the processors and the editor, then may link() instances so that one
 * control edits several. Mouse events go to a component in its own coordinates, and the outcome is
 * read back with value() on the 0 to 1 scale or plain() in the parameter's own units. Timers are
 * stepped by hand with tick() and run_to_end(), so fades and repaints do not depend on the clock.
 */
#include "tests/support/editor_test_support.h"

using namespace editor_test;

namespace
{
using Controls = Editor_Fixture;
using Balloons = Editor_Fixture;

const juce::ModifierKeys left_button { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };

// The left button is combined with the flags because a modifier key alone describes no pressed
// button.
juce::ModifierKeys with_left (int flags) { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | flags); }

// A press at the centre, a drag by (dx, dy) in steps, a release.
void drag (Synthetic_Mouse& mouse, juce::Component& c, float dx, float dy, juce::ModifierKeys keys = {}, int steps = 4)
{
    // Each position is measured from this press point, not from the previous step: a dx of 100 in
    // four steps visits 25, 50, 75 and 100. The keys go with the moves alone; the press and the
    // release are sent without them.
    const auto p = Synthetic_Mouse::centre (c);
    mouse.move (c, p);
    mouse.down (c, p);
    for (int i = 1; i <= steps; ++i)
        mouse.drag (c, p + juce::Point<float> (dx, dy) * ((float) i / (float) steps), keys);
    mouse.up (c, p + juce::Point<float> (dx, dy));
}
} // namespace

TEST_F (Controls, DragsMoveEveryLinkedInstanceAtTheFineRateInvertedOnesOpposite)
{
    // Instance 0 is the one shown by the editor. The second list given to link() names the
    // inverted instances, here instance 1.
    open (2, 0.5f);
    link ({ 0, 1 }, { 1 });
    struct Case
    {
        CSlider* slider;
        juce::String id;
        float dx, dy;
        juce::ModifierKeys keys;
        // Expected change of the shown instance on the 0 to 1 scale; the inverted one must change
        // by the same amount with the opposite sign.
        float shown_delta;
    };
    // The plain rate is 0.0006 per pixel, so 100 pixels give 0.06, and shift lowers it to 0.0002,
    // giving 0.02. Vertical sliders rise when dragged up: dy of -50 gives +0.03, and dy of +50
    // with shift gives -0.01.
    const Case cases[] {
        { &editor->lr_balance_slider, "lr balance", 100.0f, 0.0f, {}, 0.06f },
        { &editor->lr_balance_slider, "lr balance", 100.0f, 0.0f, shift, 0.02f },
        { &editor->input_slider, "input", 0.0f, -50.0f, {}, 0.03f },
        { &editor->master_out_slider, "master out", 0.0f, 50.0f, shift, -0.01f },
    };
    for (const auto& c : cases)
    {
        // Both instances go back to the middle for each case, as the first two cases share a
        // parameter. The recorder is made after these writes, so the first event it reports
        // belongs to the drag.
        param (0, c.id).setValueNotifyingHost (0.5f);
        param (1, c.id).setValueNotifyingHost (0.5f);
        Gesture_Recorder host (*processors[1]);
        drag (*mouse, *c.slider, c.dx, c.dy, c.keys);
        EXPECT_NEAR (value (0, c.id), 0.5f + c.shown_delta, 1e-4f) << c.id;
        EXPECT_NEAR (value (1, c.id), 0.5f - c.shown_delta, 1e-4f) << c.id << ": the inverted instance moves opposite";
        const auto events = host.of (c.id);
        // A drag needs at least a begin, one value and an end. The assertion also stops the test
        // before front() and back() are called on an empty list.
        ASSERT_GE (events.size(), 3u);
        EXPECT_EQ (events.front().kind, Gesture_Recorder::Event::begin);
        EXPECT_EQ (events.back().kind, Gesture_Recorder::Event::end);
        EXPECT_FALSE (pointer.unbounded) << "the pointer is shown again after the drag";
    }
}

TEST_F (Controls, TheDragHidesThePointerAndPutsItBackWhereThePressBegan)
{
    open (1, 0.5f);
    auto& s = editor->input_slider;
    const auto p = Synthetic_Mouse::centre (s);
    mouse->move (s, p);
    mouse->down (s, p);
    EXPECT_TRUE (pointer.unbounded);
    // The drag goes 200 pixels up and the release happens there too, so a pointer left at the
    // release point would fail the position check below.
    mouse->drag (s, p.translated (0.0f, -200.0f));
    EXPECT_TRUE (pointer.unbounded);
    mouse->up (s, p.translated (0.0f, -200.0f));
    EXPECT_FALSE (pointer.unbounded);
    // The press point is local to the slider; adding the slider's screen position turns it into
    // the desktop coordinates that the pointer uses.
    EXPECT_EQ (pointer.position, s.getScreenPosition().toFloat() + p);
}

TEST_F (Controls, CtrlClickResetsThenRestoresWithoutHidingThePointer)
{
    open (2, 0.5f);
    link ({ 0, 1 });
    // The instances start from different values so that the second click can show that each gets
    // its own old value back, not a copy of the shown one.
    set_plain (0, "input", 6.0f);
    set_plain (1, "input", -3.0f);
    auto& s = editor->input_slider;
    mouse->click (s, Synthetic_Mouse::centre (s), with_left (juce::ModifierKeys::ctrlModifier));
    // This is a count, so zero also rules out a pointer that was hidden and shown again within the
    // click.
    EXPECT_EQ (pointer.hides, 0);
    EXPECT_FLOAT_EQ (plain (0, "input"), 0.0f);
    EXPECT_FLOAT_EQ (plain (1, "input"), 0.0f);
    EXPECT_EQ (hub().reset_component.getComponent(), nullptr) << "cleared at mouse-up";
    mouse->click (s, Synthetic_Mouse::centre (s), with_left (juce::ModifierKeys::ctrlModifier));
    // The stored value passes through the 0 to 1 range and back, hence a tolerance instead of an
    // exact match.
    EXPECT_NEAR (plain (0, "input"), 6.0f, 1e-3f);
    EXPECT_NEAR (plain (1, "input"), -3.0f, 1e-3f);
}

TEST_F (Controls, TheWheelActsOnlyWithAButtonHeldAndMovesEachInstanceFromItsOwnValue)
{
    open (2, 0.5f);
    link ({ 0, 1 });
    param (0, "width").setValueNotifyingHost (0.5f);
    // Unequal start values tell a step added to each instance apart from the shown value being
    // copied to both.
    param (1, "width").setValueNotifyingHost (0.3f);
    auto& pan = editor->pan_slider;
    const auto p = Synthetic_Mouse::centre (pan);
    mouse->move (pan, p);
    mouse->wheel (pan, p, 0.25f);
    EXPECT_FLOAT_EQ (value (0, "width"), 0.5f) << "no button held";

    // A button held on the slider (the press itself moves nothing).
    mouse->down (pan, p);
    mouse->wheel (pan, p, 0.25f, left_button);
    // A wheel delta of 0.25 counts as 25 pixels of drag: 25 * 0.0006 = 0.015, so the values become
    // 0.515 and 0.315.
    EXPECT_NEAR (value (0, "width"), 0.5f + 0.25f * 100.0f * 0.0006f, 1e-5f);
    EXPECT_NEAR (value (1, "width"), 0.3f + 0.25f * 100.0f * 0.0006f, 1e-5f);
    mouse->wheel (pan, p, 0.25f, with_left (juce::ModifierKeys::shiftModifier));
    // The expected value is the sum of both steps: 0.015 from the first and 25 * 0.0002 = 0.005
    // from the one with shift, 0.02 in total.
    EXPECT_NEAR (value (0, "width"), 0.5f + 0.25f * 100.0f * 0.0008f, 1e-5f);
    // The vertical delta is zero and the last argument is the horizontal one.
    mouse->wheel (pan, p, 0.0f, left_button, 0.5f);
    EXPECT_NEAR (value (0, "width"), 0.5f + 0.25f * 100.0f * 0.0008f, 1e-5f) << "a sideways scroll is no step";
    mouse->up (pan, p);
}

TEST_F (Controls, TypedValuesReachEveryLinkedInstanceAndCancelLeavesThemAlone)
{
    open (2, 0.5f);
    link ({ 0, 1 });
    auto& box = hub().parameter_text_editor;
    auto& s = editor->input_slider;

    mouse->double_click (s, Synthetic_Mouse::centre (s));
    ASSERT_TRUE (box.isVisible());
    EXPECT_TRUE (hub().cancel_text_input_component.isVisible());
    // The box opens with the current value in the parameter's own text form.
    EXPECT_EQ (box.getText(), param (0, "input").getCurrentValueAsText());
    box.setText ("-6");
    box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The message loop gets a turn after a key press before the result is checked. The click on
    // the cancel component further down is expected to close the box at once.
    pump_messages (30);
    EXPECT_FALSE (box.isVisible());
    EXPECT_NEAR (plain (0, "input"), -6.0f, 1e-3f);
    EXPECT_NEAR (plain (1, "input"), -6.0f, 1e-3f);

    // Escape, a click outside and an empty text all leave the value.
    mouse->double_click (s, Synthetic_Mouse::centre (s));
    // The typed 3 differs from the -6 in force, so a cancel that applied the text would show up in
    // the value checks after the third attempt.
    box.setText ("3");
    box.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pump_messages (30);
    EXPECT_FALSE (box.isVisible());
    mouse->double_click (s, Synthetic_Mouse::centre (s));
    box.setText ("3");
    mouse->click (hub().cancel_text_input_component, { 5.0f, 5.0f });
    EXPECT_FALSE (box.isVisible());
    EXPECT_FALSE (hub().cancel_text_input_component.isVisible());
    mouse->double_click (s, Synthetic_Mouse::centre (s));
    box.setText ("");
    box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pump_messages (30);
    // One pair of checks serves the three attempts, since no step in between sets the value back
    // to -6.
    EXPECT_NEAR (plain (0, "input"), -6.0f, 1e-3f);
    EXPECT_NEAR (plain (1, "input"), -6.0f, 1e-3f);

    // A text that is no number keeps the value (the parameter refuses it).
    mouse->double_click (s, Synthetic_Mouse::centre (s));
    box.setText ("loud");
    box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pump_messages (30);
    EXPECT_TRUE (std::isfinite (plain (0, "input")));
}

TEST_F (Controls, SwitchesSetEveryLinkedInstanceToTheInverseOfTheShownOne)
{
    open (2, 0.5f);
    link ({ 0, 1 });
    // The instances start opposite to each other. The shown one is off, so both must end on;
    // toggling each by itself would have switched instance 1 off.
    set_plain (0, "oversampling enabled", 0.0f);
    set_plain (1, "oversampling enabled", 1.0f);
    auto& hq = editor->oversampling_button;
    mouse->click (hq, Synthetic_Mouse::centre (hq));
    EXPECT_EQ (plain (0, "oversampling enabled"), 1.0f);
    EXPECT_EQ (plain (1, "oversampling enabled"), 1.0f);
    // Clicks with ctrl, alt or the right button must leave the switch as it is. It is on at this
    // point, so a click taken by mistake would turn it off.
    for (auto mods : { with_left (juce::ModifierKeys::ctrlModifier), with_left (juce::ModifierKeys::altModifier),
                       juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier) })
    {
        mouse->click (hq, Synthetic_Mouse::centre (hq), mods);
        EXPECT_EQ (plain (0, "oversampling enabled"), 1.0f);
    }
    mouse->click (hq, Synthetic_Mouse::centre (hq));
    EXPECT_EQ (plain (0, "oversampling enabled"), 0.0f);
    EXPECT_EQ (plain (1, "oversampling enabled"), 0.0f);

    // The whole-chain switch grows over the veiled area while the chain is off.
    auto& all = editor->bypass_all_button;
    mouse->click (all, Synthetic_Mouse::centre (all));
    // A bypass value of 0 means that the chain is off. Instance 1 is read to show that the switch
    // reaches linked instances as well.
    EXPECT_EQ (plain (1, "bypass"), 0.0f);
    // The editor gets a tick to enlarge the switch before the next click, whose point is local to
    // the switch.
    tick();
    mouse->click (all, { 30.0f, 30.0f });
    EXPECT_EQ (plain (0, "bypass"), 1.0f) << "a click anywhere on the veil switches the chain back on";
    // No wheel over a switch without an output changes anything.
    const float before = value (0, "master out");
    mouse->wheel (hq, Synthetic_Mouse::centre (hq), 0.25f);
    EXPECT_EQ (value (0, "master out"), before);
}

TEST_F (Controls, TheDistortionSliderSwitchesTheStageByClicksNotByDrags)
{
    open (1, 0.5f);
    auto& d = editor->distortion_threshold_slider;
    const auto p = Synthetic_Mouse::centre (d);
    mouse->move (d, p);
    mouse->down (d, p);
    // The press and the release are checked apart: the press turns the stage on, and the release
    // of that same click must not turn it off again.
    EXPECT_EQ (plain (0, "distortion enabled"), 1.0f) << "on at the press";
    mouse->up (d, p);
    EXPECT_EQ (plain (0, "distortion enabled"), 1.0f) << "and it stays on";
    tick();
    mouse->pause();

    auto& d2 = editor->distortion_threshold_slider;
    mouse->move (d2, Synthetic_Mouse::centre (d2));
    mouse->down (d2, Synthetic_Mouse::centre (d2));
    mouse->up (d2, Synthetic_Mouse::centre (d2));
    // The state is read after the release, because a press on a running stage may still become a
    // drag, which has to leave the stage on.
    EXPECT_EQ (plain (0, "distortion enabled"), 0.0f) << "a click on a running stage switches it off";

    // The click above left the stage off, so it is switched on again to make the drag start from a
    // running stage.
    set_plain (0, "distortion enabled", 1.0f);
    tick();
    const float threshold = value (0, "distortion threshold");
    drag (*mouse, editor->distortion_threshold_slider, 0.0f, 40.0f);
    EXPECT_EQ (plain (0, "distortion enabled"), 1.0f) << "a drag only moves the threshold";
    // Dragging 40 pixels down lowers the threshold. Its value was read just before the drag, so
    // the check does not depend on the default.
    EXPECT_LT (value (0, "distortion threshold"), threshold);
}

TEST_F (Controls, TheTypeButtonStepsAndWrapsBothWays)
{
    open (1, 0.5f);
    auto& t = editor->distortion_type_button;
    // Type 2 is the last one, so the next click has to wrap to 0. The wheel runs the other way: a
    // step up from 0 wraps back to 2 and a step down from 2 gives 0. Unlike on the sliders, it
    // works with no button held.
    set_plain (0, "distortion type", 2.0f);
    mouse->click (t, Synthetic_Mouse::centre (t));
    EXPECT_EQ (plain (0, "distortion type"), 0.0f) << "Tube, then Clip";
    mouse->wheel (t, Synthetic_Mouse::centre (t), 0.25f);
    EXPECT_EQ (plain (0, "distortion type"), 2.0f) << "Clip and a step up: Tube";
    mouse->wheel (t, Synthetic_Mouse::centre (t), -0.25f);
    EXPECT_EQ (plain (0, "distortion type"), 0.0f);
    mouse->wheel (t, Synthetic_Mouse::centre (t), 0.0f, {}, 1.0f);
    EXPECT_EQ (plain (0, "distortion type"), 0.0f);
    mouse->click (t, Synthetic_Mouse::centre (t), juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (plain (0, "distortion type"), 0.0f);
}

//==============================================================================
TEST_F (Balloons, HoverNamesTheParameterAndAPressListsTheLinkedValues)
{
    // Instance 1 stays outside the link, so the linked values belong to instances 0 and 2.
    open (3, 0.5f);
    link ({ 0, 2 });
    processors[0]->update_track_properties ({ juce::String ("Vocals"), {}, false, false, 1 });
    auto& painter = hub().y_fukidashi_painter;
    auto& s = editor->master_out_slider;

    mouse->move (s, Synthetic_Mouse::centre (s));
    // The painter points at the panel info owned by the slider, so comparing addresses tells which
    // control the balloon belongs to.
    ASSERT_EQ (painter.shown_panel_info, &s.y_panel_info);
    EXPECT_FALSE (s.y_panel_info.show_linked_values);
    EXPECT_EQ (run_to_end (painter.fade_in_task), 8) << "a fade takes eight ticks";
    EXPECT_FLOAT_EQ (painter.getAlpha(), 1.0f);
    snapshot ("balloon_name");

    mouse->down (s, Synthetic_Mouse::centre (s));
    EXPECT_TRUE (s.y_panel_info.show_linked_values);
    // Instance 2 was given no name, so its label falls back to its index plus one.
    EXPECT_EQ (Editor_Children::track_label (processors[2]->processor_info), "Track 3");
    EXPECT_EQ (Editor_Children::track_label (processors[0]->processor_info), "Vocals");
    auto pressed = snapshot ("balloon_values");
    mouse->up (s, Synthetic_Mouse::centre (s));

    // Leaving for the background hides it, 253 ms after the fade starts.
    mouse->move (*editor, { 5.0f, 5.0f });
    EXPECT_FALSE (s.y_panel_info.show_linked_values);
    EXPECT_TRUE (painter.is_hide_pending());
    EXPECT_NE (painter.shown_panel_info, nullptr) << "still drawn while it fades";
    run_to_end (painter.fade_out_task);
    EXPECT_FLOAT_EQ (painter.getAlpha(), 0.0f);
    // Called directly instead of waiting for the painter's timer. The end of the fade makes the
    // balloon transparent, and this step is what lets go of the panel info.
    painter.finish_hide();
    EXPECT_EQ (painter.shown_panel_info, nullptr);
}

TEST_F (Balloons, AShowDuringTheFadeOutTurnsBackToAFadeIn)
{
    open (1, 0.5f);
    auto& painter = hub().y_fukidashi_painter;
    auto& s = editor->input_slider;
    mouse->move (s, Synthetic_Mouse::centre (s));
    run_to_end (painter.fade_in_task);
    mouse->move (*editor, { 5.0f, 5.0f });
    // One tick by hand leaves the fade-out under way when the pointer comes back.
    painter.fade_out_task.timerCallback();
    mouse->move (s, Synthetic_Mouse::centre (s));
    EXPECT_FALSE (painter.fade_out_task.is_running);
    EXPECT_TRUE (painter.fade_in_task.is_running);
    // The pending hide has to be dropped, or it would clear the balloon that has just been asked
    // for again.
    EXPECT_FALSE (painter.is_hide_pending());
    // The new fade-in starts from zero, not from the level that the fade-out had reached.
    EXPECT_FLOAT_EQ (painter.getAlpha(), 0.0f);
    EXPECT_EQ (painter.shown_panel_info, &s.y_panel_info);
}

TEST_F (Balloons, WhileTypingOnlyTheTypedBalloonIsDrawn)
{
    open (1, 0.5f);
    auto& s = editor->input_slider;
    mouse->double_click (s, Synthetic_Mouse::centre (s));
    ASSERT_EQ (hub().text_input_fukidashi_painter.shown_panel_info, &s.y_panel_info);
    // The balance slider's balloons are pointed at but stay invisible.
    mouse->move (editor->lr_balance_slider, Synthetic_Mouse::centre (editor->lr_balance_slider));
    auto image = snapshot ("typing");
    // The balloon's bounds are kept in design units, so they are scaled by the same 0.5 that the
    // editor was opened with.
    const auto balance_balloon = Affinity::to_pixels (editor->lr_balance_slider.x_panel_info.current_elipse_bounds, 0.5f).toNearestInt();
    const auto centre = balance_balloon.getCentre();
    // White is the plain background, which shows that no balloon covers this point.
    EXPECT_EQ (image.getPixelAt (centre.x, centre.y), juce::Colours::white);
    hub().parameter_text_editor.cancel();
}

TEST_F (Balloons, AnEditorClosedDuringAFadeLeavesNothingBehind)
{
    open (1, 0.5f);
    auto& s = editor->input_slider;
    mouse->move (s, Synthetic_Mouse::centre (s));
    mouse->move (*editor, { 5.0f, 5.0f });
    ASSERT_TRUE (hub().y_fukidashi_painter.is_hide_pending());
    // The editor goes while the hide is still pending. The wait that follows is longer than the
    // 253 ms hide delay, so a timer that outlived its painter would have time to fire.
    editor.reset();
    // The hide step was the painter's own timer: gone with it.
    pump_messages (300);
    SUCCEED();
}
