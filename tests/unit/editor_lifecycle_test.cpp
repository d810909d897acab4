/*
 * Destroys editors and processors at awkward moments and checks what is left behind: open host
 * gestures, a hidden pointer, half-typed text, or links to an instance that is gone. The tests
 * reset the fixture's mouse, editor and processors by hand, in that order, because each is built
 * on the next. What they check afterwards lives outside the destroyed object: the recorders, the
 * pointer, the parameters or a second editor.
 */
#include "tests/support/editor_test_support.h"

using namespace editor_test;

namespace
{
using Lifecycle = Editor_Fixture;

int count (const std::vector<Gesture_Recorder::Event>& events, Gesture_Recorder::Event::Kind kind)
{
    return (int) std::count_if (events.begin(), events.end(), [kind] (const auto& e) { return e.kind == kind; });
}
} // namespace

TEST_F (Lifecycle, AnEditorClosedInTheMiddleOfADragEndsItsGesturesAndShowsThePointer)
{
    open (2, 0.5f);
    link ({ 0, 1 });
    // Each linked instance has its own host, so each gets its own recorder; a gesture left open on
    // instance 1 would not show in the first one.
    Gesture_Recorder host0 (*processors[0]), host1 (*processors[1]);
    auto& s = editor->master_out_slider;
    const auto p = Synthetic_Mouse::centre (s);
    const auto before = pointer.position;
    mouse->move (s, p);
    mouse->down (s, p);
    mouse->drag (s, p.translated (0.0f, -30.0f));
    ASSERT_TRUE (pointer.unbounded);

    // No release is sent before the teardown, so the gesture end found below can come from the
    // closing editor alone.
    mouse.reset();
    editor.reset();
    for (auto* host : { &host0, &host1 })
    {
        const auto events = host->of ("master out");
        EXPECT_EQ (count (events, Gesture_Recorder::Event::begin), 1);
        EXPECT_EQ (count (events, Gesture_Recorder::Event::end), 1) << "the host's gesture is closed";
    }
    EXPECT_FALSE (pointer.unbounded) << "the pointer is visible again";
    EXPECT_EQ (pointer.position, before) << "where it was when the drag hid it";
}

TEST_F (Lifecycle, AnEditorClosedWhileTypingAppliesNothing)
{
    open (1, 0.5f);
    auto& s = editor->input_slider;
    mouse->double_click (s, Synthetic_Mouse::centre (s));
    ASSERT_TRUE (hub().parameter_text_editor.isVisible());
    // The text is typed but not confirmed; the parameter must stay at its default of 0.
    hub().parameter_text_editor.setText ("-12");
    mouse.reset();
    editor.reset();
    pump_messages (50);
    EXPECT_FLOAT_EQ (plain (0, "input"), 0.0f);
}

TEST_F (Lifecycle, AnInstanceDestroyedWhileAnotherInstancesEditorStaysOpen)
{
    open (2, 0.5f);
    auto second = std::make_unique<SolvaneAudioProcessorEditor> (*processors[1]);
    second->addToDesktop (0);
    second->setVisible (true);
    // The second editor shows the first instance, linked with its own.
    auto& hub2 = second->editor_children;
    // The first entry is the instance shown, so the second editor shows instance 0 although it
    // belongs to instance 1.
    hub2.sel_inds.clear();
    for (int i : { 0, 1 })
    {
        Selected_Index e;
        e.instance_index = i;
        hub2.sel_inds.push_back (e);
    }

    mouse.reset();
    editor.reset();
    processors[0].reset();

    // The list goes from {0, 1} to {0}: the entry of the destroyed instance is dropped and the
    // other moves down by one.
    ASSERT_EQ (hub2.sel_inds.size(), 1u);
    EXPECT_EQ (hub2.sel_inds[0].instance_index, 0) << "renumbered: the remaining instance is now 0";
    EXPECT_EQ (&hub2.shown_info(), &processors[1]->processor_info);
    EXPECT_EQ (hub2.editor_index, 0);
    // The timer callback is called directly to let the editor rebuild its strip.
    for (int i = 0; i < 3; ++i)
        second->timerCallback();
    EXPECT_EQ (hub2.select_buttons.size(), 1u) << "the strip lists the one instance left";
    auto image = second->createComponentSnapshot (second->getLocalBounds());
    EXPECT_EQ (image.getWidth(), second->getWidth());

    // Its controls still edit the instance it shows.
    Synthetic_Mouse mouse2 (*second);
    mouse2.click (second->oversampling_button, Synthetic_Mouse::centre (second->oversampling_button));
    EXPECT_EQ (processors[1]->parameter_state.getParameter ("oversampling enabled")->getValue(), 1.0f);
    // The editor refers to processors[1], so it is closed before the fixture destroys that
    // processor.
    second.reset();
}
