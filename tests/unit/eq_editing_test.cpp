// Editing equaliser bands with the mouse: pads, handles, selectors, the side
// controls and the side-chain pads, on one and on linked instances, as the
// host sees it (gestures, values, track solo).

#include <algorithm>

#include "tests/support/editor_test_support.h"
#include "processor/Processor_Info.h"

using namespace editor_test;

namespace
{
const juce::ModifierKeys left_button { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys right_button { juce::ModifierKeys::rightButtonModifier };
// The left button flag stays set here, so a press with this is still a left click, told apart only
// by the held ctrl key.
const juce::ModifierKeys ctrl_left { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };
const juce::ModifierKeys alt_key { juce::ModifierKeys::altModifier };

// Tests call show_eq1 first, because the editor behind eq1() and hub() is opened there. Values are
// then read back from the processors, so a check sees what reached each instance and not merely
// what a widget shows.
class EQ_Editing : public Editor_Fixture
{
protected:
    // EQ1 shown on the first of `instances`, all of them linked, `inverted`
    // moving opposite.
    void show_eq1 (int instances = 1, std::vector<int> inverted = {})
    {
        open (instances, 0.4f);
        hub().module_change_callback (0);
        hub().selected_module_index = 0;
        settle_panels();
        // A single instance stays unlinked. With more, the list runs 0, 1, ... and its first entry
        // is the shown instance, which is why info() defaults to 0.
        if (instances > 1)
        {
            std::vector<int> all;
            for (int i = 0; i < instances; ++i)
                all.push_back (i);
            link (all, inverted);
        }
        relayout();
    }

    EQ_Control_Module& eq1() { return editor->eq_top_panel; }
    Processor_Info& info (int i = 0) { return processors[(size_t) i]->processor_info; }
    // Bands count from 0 in the tests and from 1 in parameter names: band (2, "gain") gives
    // "eqtop3gain".
    static juce::String band (int b, const char* word) { return "eqtop" + juce::String (b + 1) + word; }

    void select_band (int b)
    {
        // The index is written directly, without a mouse event or gesture, so selecting a band
        // adds nothing to what a test later measures. The relayout then lets the widgets follow.
        info().eq_selected_band_index[0] = b;
        relayout();
    }

    void relayout()
    {
        // The mark has to come before the tick, so that this very tick finds something to update.
        info().mark_changed();
        tick();
    }

    // A plain or right drag on a widget by (dx, dy) pixels, in steps.
    void drag (juce::Component& c, float dx, float dy, juce::ModifierKeys mods = left_button)
    {
        const auto p = Synthetic_Mouse::centre (c);
        mouse->move (c, p);
        mouse->down (c, p, mods);
        // Each position is taken from the press point, not added to the last one, so rounding does
        // not build up. A drag of (50, -40) passes (10, -8), (20, -16) and so on, and ends exactly
        // at (50, -40), where the button is also released.
        for (int i = 1; i <= 5; ++i)
            mouse->drag (c, p + juce::Point<float> (dx, dy) * ((float) i / 5.0f));
        mouse->up (c, p + juce::Point<float> (dx, dy));
        mouse->time += 1000; // a later press is no double-click
    }

    void wheel (juce::Component& c, float delta_y, juce::ModifierKeys mods = {})
    {
        // The pointer is brought over the widget first, so a hover effect has already happened
        // when the wheel turns. No tick follows, so work left for the next tick is still pending
        // when this returns.
        mouse->move (c, Synthetic_Mouse::centre (c));
        mouse->wheel (c, Synthetic_Mouse::centre (c), delta_y, mods);
    }
};

int count (const std::vector<Gesture_Recorder::Event>& events, Gesture_Recorder::Event::Kind kind)
{
    return (int) std::count_if (events.begin(), events.end(), [kind] (const auto& e) { return e.kind == kind; });
}

// As many gesture ends as begins, at least one of each.
bool balanced (const std::vector<Gesture_Recorder::Event>& events)
{
    // Asking for at least one begin makes an empty list fail, so a gesture that was never recorded
    // cannot pass as balanced. Only the numbers are compared, not the order, and several gestures
    // in a row are accepted.
    const int begins = count (events, Gesture_Recorder::Event::begin);
    return begins > 0 && begins == count (events, Gesture_Recorder::Event::end);
}

bool in_unit_range (const std::vector<Gesture_Recorder::Event>& events)
{
    // The range test is written as a negation so that NaN fails too: both comparisons are false
    // for it, and the negation turns that into a rejection. A list without value events passes.
    for (const auto& e : events)
        if (e.kind == Gesture_Recorder::Event::value && ! (e.v >= 0.0f && e.v <= 1.0f))
            return false;
    return true;
}

// Begin first, end last, values between.
bool is_one_gesture (const std::vector<Gesture_Recorder::Event>& events)
{
    // The size check comes first because front() and back() must not be called on an empty list.
    if (events.size() < 2 || events.front().kind != Gesture_Recorder::Event::begin
        || events.back().kind != Gesture_Recorder::Event::end)
        return false;
    // The bound is written as i + 1 < size so that nothing is subtracted from an unsigned size.
    // With just a begin and an end the loop body never runs, so a gesture without values still
    // counts as one gesture.
    for (size_t i = 1; i + 1 < events.size(); ++i)
        if (events[i].kind != Gesture_Recorder::Event::value)
            return false;
    return true;
}
} // namespace

//==============================================================================
struct Drag_Case
{
    // Becomes the ending of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* name;
    int band;           // a bell drives gain vertically, a cut Q
    const char* y_word;
};

class Pad_Drag : public EQ_Editing, public ::testing::WithParamInterface<Drag_Case>
{
};

// Runs once for the gain of a bell and once for the Q of a cut. Both instances are measured before
// and after one diagonal drag, and the differences are compared in normalised values, where a
// pixel is worth 0.0006.
TEST_P (Pad_Drag, MovesFrequencyAlikeAndMirrorsTheVerticalValueOnAnInvertedLink)
{
    show_eq1 (2, { 1 });
    const int b = GetParam().band;
    const auto y_id = band (b, GetParam().y_word);
    // The second instance starts from other values than the first, so moving by the same amount
    // can be told from copying the first one's value.
    set_plain (1, band (b, "freq"), 900.0f);
    // The word is wrapped in a juce::String because comparing two const char pointers would
    // compare addresses, not text.
    set_plain (1, y_id, juce::String (GetParam().y_word) == "q" ? 2.0f : 6.0f);
    select_band (b);
    const float f0 = value (0, band (b, "freq")), f1 = value (1, band (b, "freq"));
    const float y0 = value (0, y_id), y1 = value (1, y_id);
    // The recorders are created after the set-up, so that its parameter changes are not counted
    // among the events of the drag.
    Gesture_Recorder host0 (*processors[0]), host1 (*processors[1]);

    drag (eq1().xy_pad, 50.0f, -40.0f);

    // 50 pixels to the right add 50 * 0.0006 = 0.03.
    EXPECT_NEAR (value (0, band (b, "freq")), f0 + 50.0f * 0.0006f, 1e-4f);
    EXPECT_NEAR (value (1, band (b, "freq")), f1 + 50.0f * 0.0006f, 1e-4f) << "frequency never mirrors";
    // Screen y grows downwards, so -40 pixels is an upward drag and adds 0.024 here, while the
    // inverted instance loses the same 0.024.
    EXPECT_NEAR (value (0, y_id), y0 + 40.0f * 0.0006f, 1e-4f);
    EXPECT_NEAR (value (1, y_id), y1 - 40.0f * 0.0006f, 1e-4f) << "the inverted link moves the other way";
    EXPECT_EQ (value (0, band (b, "enabled")), 1.0f) << "touching a band switches it on";
    EXPECT_EQ (value (1, band (b, "enabled")), 1.0f);
    EXPECT_FALSE (pointer.unbounded) << "the pointer is shown again";

    for (auto* host : { &host0, &host1 })
        for (const auto& id : { band (b, "freq"), y_id })
        {
            const auto events = host->of (id);
            EXPECT_TRUE (is_one_gesture (events)) << id;
            EXPECT_TRUE (in_unit_range (events)) << id;
        }
}

INSTANTIATE_TEST_SUITE_P (EQ_Editing, Pad_Drag,
                          ::testing::Values (Drag_Case { "bell_gain", 2, "gain" }, Drag_Case { "cut_q", 0, "q" }),
                          [] (const auto& i) { return std::string (i.param.name); });

// A click is a press and a release, and each can switch the band. The release has to leave a band
// alone that its own press switched on, or a click on a disabled band would end with it off again.
TEST_F (EQ_Editing, AClickOnThePadTogglesTheBandAndADragOnAHandleKeepsItOn)
{
    show_eq1();
    select_band (2);
    auto& pad = eq1().xy_pad;
    mouse->click (pad, Synthetic_Mouse::centre (pad));
    EXPECT_EQ (value (0, band (2, "enabled")), 1.0f) << "a disabled band is switched on at the press";
    mouse->click (pad, Synthetic_Mouse::centre (pad));
    EXPECT_EQ (value (0, band (2, "enabled")), 0.0f) << "an enabled one off at the release";

    // A drag on a disabled band's handle switches it on for good.
    relayout();
    // The handles are indexed by band. Band 2 is still selected at this point, so the index found
    // after the drag can only come from touching this handle.
    auto& dot = *eq1().dots[3];
    drag (dot, 20.0f, -10.0f);
    EXPECT_EQ (value (0, band (3, "enabled")), 1.0f);
    EXPECT_EQ (info().eq_selected_band_index[0], 3) << "the handle selects its band";
}

TEST_F (EQ_Editing, AltWheelStepsTheShapeAndStopsAtTheEnds)
{
    show_eq1();
    // The pad: wheel up lowers the code.
    select_band (0);
    wheel (eq1().xy_pad, 1.0f, alt_key);
    EXPECT_EQ (plain (0, band (0, "shape")), 0.0f);
    // The code is already 0, so another step would ask for -1.
    wheel (eq1().xy_pad, 1.0f, alt_key);
    EXPECT_EQ (plain (0, band (0, "shape")), 0.0f);
    // A sideways scroll is no step.
    wheel (eq1().xy_pad, 0.0f, alt_key);
    // If a zero delta were treated as "not up", it would count as a step down and raise the code
    // to 1.
    EXPECT_EQ (plain (0, band (0, "shape")), 0.0f);

    // A handle: wheel up raises it.
    auto& dot = *eq1().dots[5];
    // The same wheel direction works the opposite way on a handle. The second turn would ask for
    // 7, one past the highest code.
    wheel (dot, 1.0f, alt_key);
    EXPECT_EQ (plain (0, band (5, "shape")), 6.0f);
    wheel (dot, 1.0f, alt_key);
    EXPECT_EQ (plain (0, band (5, "shape")), 6.0f);
    // The wheel only leaves a request, which is still there because no tick has run since.
    EXPECT_TRUE (hub().mouse_handler.move_after_wheel) << "the pointer follows the handle at the next tick";
    EXPECT_EQ (hub().mouse_handler.wheel_component.getComponent(), &dot);
}

TEST_F (EQ_Editing, WheelOnThePadStepsBandsByFrequency)
{
    show_eq1();
    // The order by frequency becomes 0, 4, 1, which differs from the order by index, so the two
    // ways of stepping give different results below.
    set_plain (0, band (4, "freq"), 50.0f); // band 4 moves between bands 0 and 1
    select_band (0);
    wheel (eq1().xy_pad, 1.0f);
    EXPECT_EQ (info().eq_selected_band_index[0], 0) << "the lowest band stays selected";
    wheel (eq1().xy_pad, -1.0f);
    EXPECT_EQ (info().eq_selected_band_index[0], 4) << "down goes to the next higher frequency";
    wheel (eq1().xy_pad, -1.0f);
    // A step by index from band 4 would have reached 5.
    EXPECT_EQ (info().eq_selected_band_index[0], 1);
    wheel (eq1().xy_pad, 0.0f);
    EXPECT_EQ (info().eq_selected_band_index[0], 1);
}

TEST_F (EQ_Editing, WheelWithAButtonHeldOnTheGainPadSetsQFromTheShownInstance)
{
    show_eq1 (2);
    select_band (2);
    // Gives the linked instance a Q of its own. If the wheel moved each instance from its own
    // value, this one would not end at q0 + 0.06.
    set_plain (1, band (2, "q"), 3.0f);
    const float q0 = value (0, band (2, "q"));
    auto& pad = eq1().gain_pad;

    // Without a held button the gain pad's wheel does nothing.
    wheel (pad, 1.0f);
    EXPECT_EQ (value (0, band (2, "q")), q0);

    const auto p = Synthetic_Mouse::centre (pad);
    mouse->move (pad, p);
    mouse->down (pad, p);
    // The wheel turns between press and release, and the held button is also passed in its
    // modifiers. The wheel() helper sends no press, so the sequence is spelled out here.
    mouse->wheel (pad, p, 1.0f, left_button);
    mouse->up (pad, p);
    EXPECT_NEAR (value (0, band (2, "q")), q0 + 0.06f, 1e-5f);
    EXPECT_NEAR (value (1, band (2, "q")), q0 + 0.06f, 1e-5f) << "every linked instance ends at the shown one's Q";
}

TEST_F (EQ_Editing, BandSelectorPreviewsOnHoverKeepsOnClickAndTogglesOnTheNextClick)
{
    show_eq1();
    auto& sel = *eq1().band_select_buttons[4];
    // A point near the editor's corner, away from the selector, so that moving there ends the
    // hover.
    const auto away = juce::Point<float> (2.0f, 2.0f);
    mouse->move (sel, Synthetic_Mouse::centre (sel));
    EXPECT_EQ (info().eq_selected_band_index[0], 4);
    mouse->move (*editor, away);
    EXPECT_EQ (info().eq_selected_band_index[0], 0) << "leaving restores the band selected before";

    mouse->click (sel, Synthetic_Mouse::centre (sel));
    mouse->move (*editor, away);
    EXPECT_EQ (info().eq_selected_band_index[0], 4) << "a click keeps it";
    // Band 0 was the kept selection when this click came, so the click is used up by keeping band
    // 4. Only a click on a band that is already kept toggles it.
    EXPECT_EQ (value (0, band (4, "enabled")), 0.0f) << "the first click only selects";

    mouse->click (sel, Synthetic_Mouse::centre (sel));
    EXPECT_EQ (value (0, band (4, "enabled")), 1.0f);
    mouse->click (sel, Synthetic_Mouse::centre (sel));
    EXPECT_EQ (value (0, band (4, "enabled")), 0.0f);

    // Ctrl and right clicks are ignored, press and release.
    mouse->click (sel, Synthetic_Mouse::centre (sel), ctrl_left);
    mouse->click (sel, Synthetic_Mouse::centre (sel), right_button);
    EXPECT_EQ (value (0, band (4, "enabled")), 0.0f);
}

//==============================================================================
class EQ_Listen : public EQ_Editing
{
protected:
    // The processors must exist before the fake host contexts are built on them, so show_eq1 comes
    // first. The band is selected last, and listen() relies on it being band 2.
    void SetUp() override
    {
        show_eq1 (2);
        tracks.push_back (std::make_unique<Fake_Host_Context> (*processors[0]));
        tracks.push_back (std::make_unique<Fake_Host_Context> (*processors[1]));
        select_band (2);
    }

    // A test may call this itself and then SetUp to start over with a new editor. Tests that have
    // already reset the mouse and the editor are fine too, since resetting an empty pointer does
    // nothing.
    void TearDown() override
    {
        // The tracks outlive the editor (closing it may unsolo them) but not
        // their processors.
        mouse.reset();
        editor.reset();
        tracks.clear();
        // The base class comes last because the contexts just cleared refer to its processors.
        EQ_Editing::TearDown();
    }

    // Leaves the button down. Each test decides how the press ends: by a release, by closing the
    // editor or by a change of the shown instance.
    void press_right()
    {
        auto& pad = eq1().xy_pad;
        mouse->move (pad, Synthetic_Mouse::centre (pad));
        mouse->down (pad, Synthetic_Mouse::centre (pad), right_button);
    }

    // Returns a copy of the log, in call order, so a comparison checks both which calls were made
    // and that there were no others.
    std::vector<std::pair<juce::String, int>> calls (int i) const { return tracks[(size_t) i]->calls; }
    float listen (int i) { return value (i, band (2, "listen")); }

    using Calls = std::vector<std::pair<juce::String, int>>;
    // Entry i is the host context of processors[i].
    std::vector<std::unique_ptr<Fake_Host_Context>> tracks;
};

TEST_F (EQ_Listen, ARightPressSolosEveryLinkedTrackUntilTheRelease)
{
    auto& pad = eq1().xy_pad;
    const float f0 = value (0, band (2, "freq"));
    press_right();
    EXPECT_EQ (listen (0), 1.0f);
    EXPECT_EQ (listen (1), 1.0f);
    EXPECT_EQ (calls (0), (Calls { { "solo", 1 } }));
    EXPECT_EQ (calls (1), (Calls { { "solo", 1 } }));
    EXPECT_TRUE (pointer.unbounded);

    mouse->drag (pad, Synthetic_Mouse::centre (pad) + juce::Point<float> (30.0f, -30.0f));
    // 30 pixels give 30 * 0.0006 = 0.018.
    EXPECT_NEAR (value (0, band (2, "freq")), f0 + 30.0f * 0.0006f, 1e-4f) << "a right drag moves frequency only";
    mouse->up (pad, Synthetic_Mouse::centre (pad) + juce::Point<float> (30.0f, -30.0f));
    EXPECT_EQ (listen (0), 0.0f);
    EXPECT_EQ (listen (1), 0.0f);
    // The exact list also rules out repeated solo calls while the pointer was being dragged.
    EXPECT_EQ (calls (0), (Calls { { "solo", 1 }, { "solo", 0 } }));
    EXPECT_EQ (calls (1), (Calls { { "solo", 1 }, { "solo", 0 } }));
    EXPECT_FALSE (pointer.unbounded);
}

TEST_F (EQ_Listen, AShownTrackTheUserSoloedIsLeftAlone)
{
    tracks[0]->setContextInfoValue ("solo", 1);
    // The user's own solo call was logged as well, so the log is emptied to leave only what the
    // press and release cause.
    tracks[0]->calls.clear();
    press_right();
    EXPECT_EQ (listen (0), 1.0f);
    mouse->up (eq1().xy_pad, Synthetic_Mouse::centre (eq1().xy_pad));
    EXPECT_TRUE (calls (0).empty());
    // The second track was not soloed by the user, yet it gets no call either: the state of the
    // shown track decides for the whole link.
    EXPECT_TRUE (calls (1).empty());
    EXPECT_TRUE (processors[0]->processor_info.track_solo);
}

TEST_F (EQ_Listen, ClosingTheEditorDuringThePressUndoesIt)
{
    // Created before the press, so that the begin of every gesture is recorded and can be matched
    // with its end.
    Gesture_Recorder host0 (*processors[0]), host1 (*processors[1]);
    press_right();
    auto& pad = eq1().xy_pad;
    // Read while the editor is still open, because the hub is reached through it. The position is
    // a fraction of the pad's size: 0.5 on a pad 200 pixels wide means 100 pixels from its left
    // edge.
    const auto rel = hub().mouse_handler.relative_position_on_down;
    const auto expected = pad.getScreenPosition().toFloat()
                          + juce::Point<float> (rel.x * (float) pad.getWidth(), rel.y * (float) pad.getHeight());
    // The mouse goes away without sending a release, so the press is still active when the editor
    // closes. The processors stay, which is why their values can be checked afterwards.
    mouse.reset();
    editor.reset();

    EXPECT_EQ (listen (0), 0.0f);
    EXPECT_EQ (listen (1), 0.0f);
    EXPECT_EQ (calls (0), (Calls { { "solo", 1 }, { "solo", 0 } }));
    EXPECT_EQ (calls (1), (Calls { { "solo", 1 }, { "solo", 0 } }));
    EXPECT_FALSE (pointer.unbounded);
    // An assertion that stops the test, because back() must not be called on an empty list.
    ASSERT_FALSE (pointer.moves.empty());
    EXPECT_EQ (pointer.moves.back(), expected) << "the pointer reappears where the press began";
    for (auto* host : { &host0, &host1 })
    {
        EXPECT_TRUE (balanced (host->of (band (2, "freq")))) << "the frequency drag's gesture is closed, once";
        // Listen is switched on and later off, which may take more than one gesture, so only equal
        // numbers of begins and ends are asked for.
        EXPECT_TRUE (balanced (host->of (band (2, "listen"))));
    }
}

TEST_F (EQ_Listen, ChangingTheShownInstanceDuringThePressUndoesIt)
{
    Gesture_Recorder host0 (*processors[0]), host1 (*processors[1]);
    press_right();
    // The same two instances in a new order: instance 1 now comes first and becomes the shown one.
    link ({ 1, 0 });
    // The editor's clock finds the change; a loaded machine runs it late.
    for (int waited = 0; waited < 3000 && (listen (0) != 0.0f || listen (1) != 0.0f || pointer.unbounded); waited += 20)
        pump_messages (20);
    // The loop above stops as soon as the press is undone. The extra time lets a second, unwanted
    // undo happen, which would then show up in the call lists.
    pump_messages (100);
    EXPECT_EQ (listen (0), 0.0f);
    EXPECT_EQ (listen (1), 0.0f);
    EXPECT_EQ (calls (0), (Calls { { "solo", 1 }, { "solo", 0 } }));
    EXPECT_EQ (calls (1), (Calls { { "solo", 1 }, { "solo", 0 } }));
    EXPECT_FALSE (pointer.unbounded);

    // The late release belongs to nothing any more.
    const float f1 = value (1, band (2, "freq"));
    auto& pad = eq1().xy_pad;
    mouse->drag (pad, Synthetic_Mouse::centre (pad) + juce::Point<float> (40.0f, 0.0f));
    mouse->up (pad, Synthetic_Mouse::centre (pad) + juce::Point<float> (40.0f, 0.0f));
    // A drag still attached to the old press would have added 40 * 0.0006 = 0.024 here.
    EXPECT_EQ (value (1, band (2, "freq")), f1);
    EXPECT_EQ (calls (1).size(), 2u);

    // Closing the editor later ends nothing a second time.
    mouse.reset();
    editor.reset();
    for (auto* host : { &host0, &host1 })
    {
        // A second end sent on closing would leave more ends than begins.
        EXPECT_TRUE (balanced (host->of (band (2, "freq"))));
    }
}

TEST_F (EQ_Listen, AReleaseWhosePressWentWithAClosedEditorIsNotTaken)
{
    press_right();
    TearDown();

    // The system still holds the button of the closed editor's press; the
    // next editor's pad sees a release it never saw pressed.
    SetUp();
    // SetUp has opened a new editor, so the recorder is attached only now.
    Gesture_Recorder host (*processors[0]);
    press_right();
    const auto freq = host.of (band (2, "freq"));
    ASSERT_FALSE (freq.empty());
    // If the lost press were still being tracked, its closing end could arrive ahead of this
    // begin.
    EXPECT_EQ (freq.front().kind, Gesture_Recorder::Event::begin);
    EXPECT_TRUE (host.of (band (2, "gain")).empty());
}

//==============================================================================
TEST_F (EQ_Editing, ShapeControlWheelStepsAndStopsAtTheLastShape)
{
    show_eq1();
    select_band (2);
    wheel (eq1().shape_button, 1.0f);
    // Wheel up lowers the code, as on the pad: from 3 to 2.
    EXPECT_EQ (plain (0, band (2, "shape")), 2.0f) << "Peak becomes Low Shelf";
    wheel (eq1().shape_button, 0.0f);
    EXPECT_EQ (plain (0, band (2, "shape")), 2.0f);

    set_plain (0, band (5, "shape"), 6.0f);
    select_band (5);
    Gesture_Recorder host (*processors[0]);
    // Wheel down would ask for code 7. Its normalised value would lie above 1, which the range
    // check on the recorded events would catch.
    wheel (eq1().shape_button, -1.0f);
    EXPECT_EQ (plain (0, band (5, "shape")), 6.0f) << "High Cut 24dB stays";
    EXPECT_TRUE (in_unit_range (host.of (band (5, "shape"))));
}

TEST_F (EQ_Editing, StereoControlLongPressChoosesTheQuarterAndShortPressesChangeNothing)
{
    show_eq1();
    select_band (2);
    auto& lr = eq1().lr_ms_button;
    const float w = (float) lr.getWidth(), h = (float) lr.getHeight();
    // Moves the clock by hand, so that the length of a press is exact and does not depend on the
    // machine. For 450 ms it adds 430 before the release, which brings the other 20.
    auto press = [&] (juce::Point<float> at, juce::Point<float> release, int ms) {
        mouse->move (lr, at);
        mouse->down (lr, at);
        mouse->time += ms - 20; // the release's own step is 20 ms
        mouse->up (lr, release);
        mouse->time += 1000;
    };

    const auto bottom_right = juce::Point<float> (0.75f * w, 0.75f * h);
    press (bottom_right, bottom_right, 450);
    EXPECT_EQ (plain (0, band (2, "stereo mode")), 4.0f) << "side";
    EXPECT_NE (hub().y_fukidashi_painter.panel_info, nullptr) << "the balance balloon shows";

    // 399 ms: no choice, but the (empty) balance drag is closed.
    Gesture_Recorder host (*processors[0]);
    // Another quarter than before: if this short press did choose, the mode would no longer be 4.
    const auto top_left = juce::Point<float> (0.25f * w, 0.25f * h);
    press (top_left, top_left, 399);
    EXPECT_EQ (plain (0, band (2, "stereo mode")), 4.0f);
    const auto balance = host.of (band (2, "balance"));
    // Exactly two events means a begin and an end without a value between them. The assertion
    // stops the test before the list is indexed out of range.
    ASSERT_EQ (balance.size(), 2u);
    EXPECT_EQ (balance[0].kind, Gesture_Recorder::Event::begin);
    EXPECT_EQ (balance[1].kind, Gesture_Recorder::Event::end);

    // Released outside: both channels, and no balance balloon.
    press (top_left, { w + 20.0f, h + 20.0f }, 450);
    // The press was in the top left quarter, so it is the place of the release that decides.
    EXPECT_EQ (plain (0, band (2, "stereo mode")), 0.0f);
    EXPECT_EQ (hub().y_fukidashi_painter.panel_info, nullptr);

    // The wheel walks the modes and stops at side.
    for (int i = 0; i < 6; ++i)
        wheel (lr, 1.0f);
    // From 0, four steps reach 4 and the last two must be held there.
    EXPECT_EQ (plain (0, band (2, "stereo mode")), 4.0f);
    wheel (lr, 0.0f);
    EXPECT_EQ (plain (0, band (2, "stereo mode")), 4.0f);
}

TEST_F (EQ_Editing, ACutBandsBalanceStartsAtZeroAndIsHeldThereWhenDraggedDown)
{
    show_eq1 (2);
    select_band (0);
    set_plain (0, band (0, "stereo mode"), 1.0f);
    set_plain (0, band (0, "balance"), -0.4f);
    // Both instances start below zero, which a cut does not keep once its balance is touched. Both
    // have to be lifted, not just the shown one.
    set_plain (1, band (0, "balance"), -0.4f);
    auto& lr = eq1().lr_ms_button;

    drag (lr, 0.0f, 60.0f);
    EXPECT_EQ (plain (0, band (0, "balance")), 0.0f) << "set to 0 at the press on every linked instance, held there";
    EXPECT_EQ (plain (1, band (0, "balance")), 0.0f);
    drag (lr, 0.0f, -50.0f);
    // Plain 0 is 0.5 normalised, and 50 pixels up add 0.03. The drag starts from there, so the 60
    // pixels pulled below zero earlier leave no debt to make up first.
    EXPECT_NEAR (value (0, band (0, "balance")), 0.5f + 50.0f * 0.0006f, 1e-4f) << "and raised again";
}

TEST_F (EQ_Editing, CtrlClickOnTheOutputResetsAndRestoresEveryLinkedInstance)
{
    show_eq1 (2);
    set_plain (0, "eqtopoutput", -6.0f);
    // Different outputs show that each instance gets its own former value back, not the shown
    // one's.
    set_plain (1, "eqtopoutput", 3.0f);
    auto& out = eq1().output_slider;
    mouse->click (out, Synthetic_Mouse::centre (out), ctrl_left);
    EXPECT_NEAR (plain (0, "eqtopoutput"), 0.0f, 1e-3f);
    EXPECT_NEAR (plain (1, "eqtopoutput"), 0.0f, 1e-3f);
    mouse->click (out, Synthetic_Mouse::centre (out), ctrl_left);
    EXPECT_NEAR (plain (0, "eqtopoutput"), -6.0f, 1e-3f);
    EXPECT_NEAR (plain (1, "eqtopoutput"), 3.0f, 1e-3f);
}

//==============================================================================
TEST_F (EQ_Editing, SideChainPadDrivesOnlyTheBellVerticallyAndStepsBandsByIndex)
{
    // No EQ panel is opened, since the test places its own widgets in the editor. They are local,
    // so they are destroyed, and leave their parent, before the fixture closes the editor.
    open (1, 0.4f);
    EQXYPad<Comp_SC_EQ_Param_Handler> pad (hub(), EQ_Slider_Type::two_d, 0);
    EQ_Band_Select_Button<Gate_SC_EQ_Param_Handler> gate_band_2 (hub(), 2);
    editor->addAndMakeVisible (pad);
    editor->addAndMakeVisible (gate_band_2);
    // The pad covers 20 to 140 and the selector 200 to 230 horizontally, so they do not overlap,
    // and the point (300, 300) used at the end is outside both.
    pad.setBounds (20, 20, 120, 120);
    gate_band_2.setBounds (200, 20, 30, 30);

    // Band 0 (low cut): a drag moves frequency, nothing vertical.
    const float q = value (0, "compsc_eq1q"), g = value (0, "compsc_eq1gain"), f = value (0, "compsc_eq1freq");
    drag (pad, 40.0f, -60.0f);
    EXPECT_NEAR (value (0, "compsc_eq1freq"), f + 40.0f * 0.0006f, 1e-4f);
    // 60 pixels upwards would have added 0.036 to a value that follows vertical movement.
    EXPECT_EQ (value (0, "compsc_eq1q"), q);
    EXPECT_EQ (value (0, "compsc_eq1gain"), g);
    const auto p = Synthetic_Mouse::centre (pad);
    mouse->time += 1000; // no double-click
    mouse->down (pad, p);
    mouse->wheel (pad, p, 1.0f, left_button);
    mouse->up (pad, p);
    mouse->time += 1000;
    EXPECT_EQ (value (0, "compsc_eq1q"), q) << "no Q step on a cut";

    // Band steps by index, without a notify pulse.
    Gesture_Recorder host (*processors[0]);
    wheel (pad, -1.0f);
    EXPECT_EQ (info().comp_selected_sc_band_index, 1);
    wheel (pad, -1.0f);
    wheel (pad, -1.0f);
    // Three steps from band 0 would give 3, so the last one is held at band 2.
    EXPECT_EQ (info().comp_selected_sc_band_index, 2);
    EXPECT_TRUE (host.of ("notify").empty());

    // The bell has gain: vertical drags set it.
    info().comp_selected_sc_band_index = 1;
    // Band index 1 is "eq2" in the parameter name, which counts from 1.
    const float g2 = value (0, "compsc_eq2gain");
    drag (pad, 0.0f, -30.0f);
    EXPECT_NEAR (value (0, "compsc_eq2gain"), g2 + 30.0f * 0.0006f, 1e-4f);

    // A gate selector selects its band.
    mouse->click (gate_band_2, Synthetic_Mouse::centre (gate_band_2));
    mouse->move (*editor, { 300.0f, 300.0f });
    // Checked after the pointer has left, so a mere hover preview would not be enough.
    EXPECT_EQ (info().gate_selected_sc_band_index, 2);
}
