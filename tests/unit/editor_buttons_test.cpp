// The editor-level buttons with several instances in one process: host mute
// and solo with their shortcuts, the module tabs (click, drag re-ordering,
// output), the compressor/gate wheel switch, the sort toggle and the resize
// corner.
#include "tests/support/editor_test_support.h"

#include <algorithm>

using namespace editor_test;

namespace
{
using juce::ModifierKeys;
const ModifierKeys left_button = ModifierKeys::leftButtonModifier;
const ModifierKeys ctrl_shift (ModifierKeys::leftButtonModifier | ModifierKeys::ctrlModifier | ModifierKeys::shiftModifier);

class Buttons : public Editor_Fixture
{
protected:
    // Instances on host tracks that report mute and solo back; the host
    // counts as one whose tracks the editor shows.
    void open_on_tracks (int n)
    {
        // The processors must exist first, since each fake host context is bound to one of them.
        // The registry flag and the visibility of the two buttons are set by hand here.
        open (n);
        for (auto& p : processors)
            tracks.push_back (std::make_unique<Fake_Host_Context> (*p));
        registry().host_supports_track_info = true;
        hub().presonus_mute_button.setVisible (true);
        hub().presonus_solo_button.setVisible (true);
    }

    void TearDown() override
    {
        // The contexts refer to the processors, so they go before the base class tears down.
        tracks.clear();
        Editor_Fixture::TearDown();
    }

    bool muted (int i) { return processors[(size_t) i]->processor_info.track_mute; }
    bool soloed (int i) { return processors[(size_t) i]->processor_info.track_solo; }

    std::vector<int> module_order()
    {
        // Position in the array is the slot and the entry is the module: { 1, 2, 0, 3 } puts
        // module 0 in the third slot.
        const auto& o = processors[0]->processor_info.module_order;
        return { o[0], o[1], o[2], o[3] };
    }
    void set_module_order (std::vector<int> order)
    {
        // Copies into a plain array of four without a size check, so the order passed in must have
        // exactly four entries. resized() then lays the tabs out again, which brings their slot
        // numbers in line with the new order.
        std::copy (order.begin(), order.end(), processors[0]->processor_info.module_order);
        editor->resized();
    }
    void show_module (int m)
    {
        // Whether a press on a tab switches its module or just shows it depends on which module is
        // shown, so the tests set this before using a tab.
        hub().module_change_callback (m);
        hub().selected_module_index = m;
    }

    // A left drag of a tab by a number of slots.
    void drag_tab (int module, float slots)
    {
        auto& tab = *hub().module_buttons[(size_t) module];
        const auto from = Synthetic_Mouse::centre (tab);
        // The slot pitch is in unscaled editor units and the mouse works in scaled ones, hence the
        // factor.
        const auto to = from.translated (slots * Module_Button::SLOT_PITCH * registry().resize_scale, 0.0f);
        mouse->move (tab, from);
        mouse->down (tab, from);
        // The halfway point makes the drag arrive in two moves, so the tab also passes through an
        // intermediate position.
        mouse->drag (tab, (from + to) * 0.5f);
        mouse->drag (tab, to);
        mouse->up (tab, to);
        // Moves the mouse's clock on, to keep the next press apart in time from this drag.
        mouse->time += 1000;
    }

    std::vector<std::unique_ptr<Fake_Host_Context>> tracks;
};

// A pulse is one finished gesture on the "notify" parameter. Counting the end events alone counts
// a begin and end pair once.
int pulses (const Gesture_Recorder& r)
{
    int n = 0;
    for (auto& e : r.of ("notify"))
        n += e.kind == Gesture_Recorder::Event::end ? 1 : 0;
    return n;
}

bool is_permutation_of_modules (const std::vector<int>& order)
{
    // Comparing the sorted copy catches a lost, a doubled and an out-of-range module alike: { 0,
    // 1, 1, 3 } fails because 2 is missing.
    auto sorted = order;
    std::sort (sorted.begin(), sorted.end());
    return sorted == std::vector<int> { 0, 1, 2, 3 };
}
} // namespace

//==============================================================================
TEST_F (Buttons, MuteAndSoloActOnTheLinkedTracksAndDoubleClickUnsolosTheProcess)
{
    open_on_tracks (3);
    auto& mute = hub().presonus_mute_button;
    auto& solo = hub().presonus_solo_button;
    link ({ 0, 1 });
    tracks[0]->setContextInfoValue ("mute", 1);
    tracks[2]->setContextInfoValue ("solo", 1);
    // Drops whatever the set-up calls left behind, so the lists compared below hold just what the
    // clicks caused.
    for (auto& t : tracks)
        t->calls.clear();
    Gesture_Recorder host0 (*processors[0]);

    // The shown track is muted, the other linked one is not: both unmute.
    mouse->click (mute, Synthetic_Mouse::centre (mute));
    // The new state is the opposite of the shown track's, not of each track's own. Track 1 was not
    // muted, and still it is sent a 0 instead of being toggled to 1.
    EXPECT_FALSE (muted (0));
    EXPECT_FALSE (muted (1));
    EXPECT_EQ (tracks[1]->calls, (std::vector<std::pair<juce::String, int>> { { "mute", 0 } }));
    EXPECT_TRUE (tracks[2]->calls.empty()) << "an unlinked track is left alone";
    EXPECT_EQ (pulses (host0), 0) << "host track state is no parameter edit";

    // Ctrl, Alt and right presses are not presses of these buttons.
    for (auto mods : { ModifierKeys (ModifierKeys::leftButtonModifier | ModifierKeys::ctrlModifier),
                       ModifierKeys (ModifierKeys::leftButtonModifier | ModifierKeys::altModifier),
                       ModifierKeys (ModifierKeys::rightButtonModifier) })
        mouse->click (mute, Synthetic_Mouse::centre (mute), mods);
    EXPECT_FALSE (muted (0));

    // A double-click on solo: the two presses toggle the linked tracks on
    // and off, the double-click unsolos every track of the process.
    mouse->double_click (solo, Synthetic_Mouse::centre (solo));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (soloed (i)) << i;
    EXPECT_EQ (tracks[0]->calls.back(), (std::pair<juce::String, int> ("solo", 0)));
    // Track 2 is not linked, so the two presses pass it by and the double-click's unsolo is the
    // single call it gets.
    EXPECT_EQ (tracks[2]->calls, (std::vector<std::pair<juce::String, int>> { { "solo", 0 } }));
    EXPECT_FALSE (registry().any_instance_soloed);

    // A double-click on mute unmutes nothing beyond its two toggles.
    tracks[2]->setContextInfoValue ("mute", 1);
    mouse->double_click (mute, Synthetic_Mouse::centre (mute));
    EXPECT_TRUE (muted (2));
}

TEST_F (Buttons, CtrlShiftClickAnywhereTogglesSoloBesidesWhatTheControlDoes)
{
    open_on_tracks (3);
    // Lets the editor take in the new instances before the bounds of a select button are asked
    // for.
    tick();
    link ({ 0 });
    // On a track button the press is also a Shift range: 0..2 linked.
    const auto p = editor->get_select_button_bounds (2).getCentre();
    mouse->click (*editor, p, ctrl_shift);
    EXPECT_EQ (hub().sel_inds.size(), 3u);
    // Tracks 1 and 2 were not linked before the press, so all three being soloed means that the
    // range is linked first and the solo then acts on the new selection.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (soloed (i)) << i;

    // Ctrl+Shift over the background: toggles back.
    mouse->click (*editor, { 5.0f, 5.0f }, ctrl_shift);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (soloed (i)) << i;

    // A Ctrl+Shift double-click unsolos the whole process.
    link ({ 0 });
    // Track 2 is soloed from the host side and is not linked, so toggling the linked track alone
    // would leave it soloed.
    tracks[2]->setContextInfoValue ("solo", 1);
    mouse->double_click (*editor, { 5.0f, 5.0f }, ctrl_shift);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (soloed (i)) << i;

    // With Alt or the right button it is no shortcut.
    mouse->click (*editor, { 5.0f, 5.0f }, ModifierKeys (ctrl_shift.getRawFlags() | ModifierKeys::altModifier));
    EXPECT_FALSE (soloed (0));
}

//==============================================================================
TEST_F (Buttons, TabDragsMoveByTheNearestWholeSlotOrShowTheModule)
{
    struct Case
    {
        const char* what;
        int module;
        float slots;
        std::vector<int> order_after;
        int shown_after;
    };
    const Case cases[] {
        { "first tab by 1.6 slots: to slot 2", 0, 1.6f, { 1, 2, 0, 3 }, 2 },
        { "shown tab by 0.4 slots: nothing", 2, 0.4f, { 0, 1, 2, 3 }, 2 },
        { "another tab by 0.4 slots: shows it", 3, -0.4f, { 0, 1, 2, 3 }, 3 },
        { "last tab by -3 slots: to the front", 3, -3.0f, { 3, 0, 1, 2 }, 2 },
        { "beyond the row: stops at the last slot", 1, 5.0f, { 0, 2, 3, 1 }, 2 },
    };

    open (2);
    link ({ 0, 1 });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        set_module_order ({ 0, 1, 2, 3 });
        show_module (2);
        // Module 2 is the shown one, and a plain click on its tab would switch it. The value is
        // kept to show that even the 0.4-slot drag of that tab is not taken for a click.
        const float comp_on = value (0, "compenabled");
        Gesture_Recorder host0 (*processors[0]);

        drag_tab (c.module, c.slots);
        EXPECT_EQ (module_order(), c.order_after);
        EXPECT_EQ (hub().selected_module_index, c.shown_after);
        EXPECT_EQ (value (0, "compenabled"), comp_on) << "a drag switches no module";
        const auto& second = processors[1]->processor_info.module_order;
        EXPECT_EQ (std::vector<int> (second, second + 4), (std::vector<int> { 0, 1, 2, 3 })) << "only the shown instance's order";
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ (hub().module_buttons[(size_t) module_order()[(size_t) j]]->slot, j);
        auto& tab = *hub().module_buttons[(size_t) c.module];
        // The offsets exist during a drag only. Left behind, they would draw the tab away from its
        // slot or make the next press look like a running drag.
        EXPECT_EQ (tab.drag_offset_x, 0.0f);
        EXPECT_EQ (tab.slot_shift, 0);
        EXPECT_FALSE (tab.is_dragging);
        // Holds for the drags that move nothing as well, so the test asks for at least one pulse
        // and not for an exact number.
        EXPECT_GE (pulses (host0), 1);
    }
}

TEST_F (Buttons, TabDraggingOnlyEverWritesAPermutationOfTheModules)
{
    open (2);
    // Every tab, every shift, from an order that is not the identity.
    for (int module = 0; module < 4; ++module)
        for (int shift = -3; shift <= 3; ++shift)
        {
            SCOPED_TRACE (juce::String (module) + " by " + juce::String (shift));
            set_module_order ({ 2, 0, 3, 1 });
            // Shows a module other than the dragged one, so the tab under test is never the shown
            // tab.
            show_module (module == 2 ? 3 : 2);
            const auto before = module_order();
            const int from = (int) (std::find (before.begin(), before.end(), module) - before.begin());
            drag_tab (module, (float) shift);
            // Has to come before the indexing below, and stops the test at the first order that is
            // damaged.
            ASSERT_TRUE (is_permutation_of_modules (module_order()));
            const auto after = module_order();
            // From { 2, 0, 3, 1 }, module 3 starts in slot 2: a shift of 3 gives 5 and is limited
            // to slot 3, a shift of -3 gives -1 and is limited to slot 0.
            EXPECT_EQ (after[(size_t) juce::jlimit (0, 3, from + shift)], module);
        }

    // The tab's slot is from another instance's order (the shown instance
    // changed, no re-layout yet): the tab still moves its own module.
    set_module_order ({ 0, 1, 2, 3 });
    auto& other = processors[1]->processor_info.module_order;
    const int swapped[] { 1, 0, 3, 2 };
    std::copy (swapped, swapped + 4, other);
    link ({ 1 });
    ASSERT_EQ (hub().module_buttons[0]->slot, 0);
    drag_tab (0, 1.0f);
    // Module 0 is in slot 1 of this order, so one slot to the right takes it to slot 2. Going by
    // the tab's old slot 0 would have moved module 1 instead and given { 0, 1, 3, 2 }.
    EXPECT_EQ (std::vector<int> (other, other + 4), (std::vector<int> { 1, 3, 0, 2 }));
}

TEST_F (Buttons, TabClicksSwitchTheShownModuleOrShowAnotherAndRightDragsAdjustItsOutput)
{
    open (2);
    link ({ 0, 1 });
    show_module (2);
    auto& comp = *hub().module_buttons[2];
    auto& gate = *hub().module_buttons[3];
    // The clicks below toggle, so their expected values depend on the compressor being on at the
    // start.
    ASSERT_EQ (plain (0, "compenabled"), 1.0f);

    mouse->click (comp, Synthetic_Mouse::centre (comp));
    EXPECT_EQ (plain (0, "compenabled"), 0.0f);
    EXPECT_EQ (plain (1, "compenabled"), 0.0f) << "every linked instance";
    mouse->click (comp, Synthetic_Mouse::centre (comp));
    EXPECT_EQ (plain (1, "compenabled"), 1.0f);

    const float gate_on = plain (0, "gateenabled");
    mouse->click (gate, Synthetic_Mouse::centre (gate));
    EXPECT_EQ (hub().selected_module_index, 3);
    EXPECT_EQ (plain (0, "gateenabled"), gate_on) << "a click on another tab only shows it";

    // Right drag: the output of every linked instance; Ctrl+right resets it.
    const float out0 = value (0, "compoutput"), out1 = value (1, "compoutput");
    const auto c = Synthetic_Mouse::centre (comp);
    mouse->move (comp, c);
    mouse->down (comp, c, ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (pointer.unbounded);
    EXPECT_TRUE (comp.output_panel_info.show_linked_values);
    mouse->drag (comp, c.translated (0.0f, -50.0f));
    mouse->up (comp, c.translated (0.0f, -50.0f));
    EXPECT_FALSE (pointer.unbounded);
    // Each pixel upwards adds 0.0006 to the normalised value, so 50 pixels add 0.03. The step is
    // added to each instance's own value, which keeps a difference between linked instances.
    EXPECT_NEAR (value (0, "compoutput"), out0 + 50.0f * 0.0006f, 1e-5f);
    EXPECT_NEAR (value (1, "compoutput"), out1 + 50.0f * 0.0006f, 1e-5f);

    // A right drag leaves no drag behind: the next click on the shown tab
    // switches its module.
    show_module (2);
    mouse->click (comp, c);
    EXPECT_EQ (plain (0, "compenabled"), 0.0f);

    mouse->click (comp, c, ModifierKeys (ModifierKeys::rightButtonModifier | ModifierKeys::ctrlModifier));
    EXPECT_EQ (value (0, "compoutput"), param (0, "compoutput").getDefaultValue());
    EXPECT_EQ (value (1, "compoutput"), param (1, "compoutput").getDefaultValue());

    // Entering a tab points the output balloon at its slot.
    mouse->move (*editor, { 2.0f, 2.0f });
    mouse->move (gate, Synthetic_Mouse::centre (gate));
    EXPECT_EQ (hub().y_fukidashi_painter.panel_info, &gate.output_panel_info);
    EXPECT_FLOAT_EQ (gate.output_panel_info.current_fukidashi_point.x, 2175.0f + (float) gate.slot * 304.9334f);
}

//==============================================================================
TEST_F (Buttons, WheelOverACompressorOrGateControlAlternatesThePanels)
{
    open();
    juce::Component control;
    editor->addAndMakeVisible (control);
    control.setBounds (10, 10, 40, 40);
    // A bare component carries the hub's listener, which tests the switching apart from any real
    // control's own wheel handling. It is detached again at the end, before the component goes out
    // of scope.
    control.addMouseListener (&hub().comp_gate_switch_listener, false);
    // Module 0 is neither of the two panels, so the first step has to pick one: it lands on the
    // compressor, 2, and later steps swap between 2 and 3.
    show_module (0);

    std::vector<int> shown;
    for (float delta : { 0.2f, -0.2f, 0.2f })
    {
        mouse->wheel (control, { 20.0f, 20.0f }, delta);
        shown.push_back (hub().selected_module_index);
    }
    EXPECT_EQ (shown, (std::vector<int> { 2, 3, 2 })) << "the direction does not matter";

    mouse->wheel (control, { 20.0f, 20.0f }, 0.0f, {}, 0.3f);
    EXPECT_EQ (hub().selected_module_index, 2) << "a sideways scroll is no step";
    hub().slider_pressed = true;
    mouse->wheel (control, { 20.0f, 20.0f }, 0.2f);
    EXPECT_EQ (hub().selected_module_index, 2) << "not while a slider is held";
    hub().slider_pressed = false;
    control.removeMouseListener (&hub().comp_gate_switch_listener);
}

TEST_F (Buttons, SortOnThenOffReturnsToTheUsersOrder)
{
    open (3);
    auto& cm = registry();
    // Sorted by rising track index, 3, 5, 7 belong to instances 1, 2, 0, which is the order
    // expected after the first click.
    const int indexes[] { 7, 3, 5 };
    for (int i = 0; i < 3; ++i)
    {
        Track_Properties t;
        t.index = indexes[i];
        processors[(size_t) i]->update_track_properties (t);
    }
    // The user's own order.
    cm.sort_buttons_by_track_order = false;
    hub().order_from_last_button_index = false;
    cm.button_order = { 2, 0, 1 };
    hub().update_select_buttons = true;
    tick();
    auto& sort = editor->sort_button;
    Gesture_Recorder host0 (*processors[0]);

    mouse->click (sort, Synthetic_Mouse::centre (sort));
    EXPECT_TRUE (cm.sort_buttons_by_track_order);
    // The click just requests the rebuild, and the tick carries it out, so button_order must not
    // be read before the tick.
    EXPECT_TRUE (hub().update_select_buttons);
    tick();
    EXPECT_EQ (cm.button_order, (std::vector<int> { 1, 2, 0 }));
    mouse->click (sort, Synthetic_Mouse::centre (sort));
    tick();
    EXPECT_FALSE (cm.sort_buttons_by_track_order);
    EXPECT_EQ (cm.button_order, (std::vector<int> { 2, 0, 1 }));

    // An instance joining in between: the sorted order stays.
    mouse->click (sort, Synthetic_Mouse::centre (sort));
    tick();
    processors.push_back (std::make_unique<SolvaneAudioProcessor>());
    tick();
    mouse->click (sort, Synthetic_Mouse::centre (sort));
    tick();
    // The new instance stands in front and the sorted order follows. The earlier { 2, 0, 1 } is
    // not restored, since it does not cover instance 3.
    EXPECT_EQ (cm.button_order, (std::vector<int> { 3, 1, 2, 0 }));

    // Ctrl and right presses do nothing.
    mouse->click (sort, Synthetic_Mouse::centre (sort), ModifierKeys (ModifierKeys::leftButtonModifier | ModifierKeys::ctrlModifier));
    mouse->click (sort, Synthetic_Mouse::centre (sort), ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (cm.sort_buttons_by_track_order);
}

TEST_F (Buttons, AFinishedResizeReachesTheHostAsOneEdit)
{
    open();
    juce::ResizableCornerComponent* corner = nullptr;
    // The corner is not reached through a member of the editor, so it is looked up among the
    // children by its type.
    for (auto* c : editor->getChildren())
        if (auto* r = dynamic_cast<juce::ResizableCornerComponent*> (c))
            corner = r;
    ASSERT_NE (corner, nullptr);
    Gesture_Recorder host0 (*processors[0]);
    // A press and release without any movement is enough to count as a finished resize.
    mouse->click (*corner, Synthetic_Mouse::centre (*corner));
    EXPECT_EQ (pulses (host0), 1);
}
