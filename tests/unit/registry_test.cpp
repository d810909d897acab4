/*
 * Checks how the processors living in one process share a single registry: the instance list, the
 * button orders, the editors' selections and a solo flag derived from the tracks. A new processor
 * goes to the end of the list and a destroyed one leaves no gap, so indexes stored elsewhere have
 * to shift with it. The registry lasts only while some processor holds it, which is why the tests
 * steer lifetimes with unique_ptr and scopes. The host check at the end is a static call and needs
 * no instance.
 */
#include "tests/support/test_helpers.h"

#include "editor/PluginEditor.h"

namespace
{
// Keeps the stored order, so comparisons against the result also check the order of the entries.
std::vector<int> selection (const Editor_Children& e)
{
    std::vector<int> v;
    for (auto& s : e.sel_inds)
        v.push_back (s.instance_index);
    return v;
}

// Writes the entries directly, without any mouse gesture; fields other than the index keep their
// defaults.
void select (Editor_Children& e, std::vector<int> indexes)
{
    e.sel_inds.clear();
    for (int i : indexes)
    {
        Selected_Index s;
        s.instance_index = i;
        e.sel_inds.push_back (s);
    }
}
} // namespace

TEST (Registry, RemovingAnInstanceRenumbersEveryIndexList)
{
    auto a = std::make_unique<SolvaneAudioProcessor>();
    auto b = std::make_unique<SolvaneAudioProcessor>();
    auto c = std::make_unique<SolvaneAudioProcessor>();
    auto& cm = *a->communication_module;
    ASSERT_EQ (cm.instances.size(), 3u);
    EXPECT_EQ (b->processor_info.instance_index, 1);
    EXPECT_EQ (cm.button_order, (std::vector<int> { 0, 1, 2 }));

    // The editors sit on a, which stays alive, so b can be destroyed under them. Declared after a,
    // they are also destroyed before it.
    SolvaneAudioProcessorEditor ed1 (*a), ed2 (*a), ed3 (*a);
    auto& e1 = ed1.editor_children;
    auto& e2 = ed2.editor_children;
    auto& e3 = ed3.editor_children;
    select (e1, { 2, 1 });
    select (e2, { 0, 1, 2 });
    select (e3, { 1 });
    // Reversed so that renumbering differs from cutting the list short: dropping 1 and lowering 2
    // gives { 1, 0 }, whereas losing the last entry would give { 2, 1 }.
    cm.last_button_order = { 2, 1, 0 };
    // Cleared by hand, so that finding it set below proves the removal raised it.
    e1.recreate_select_buttons = false;

    b.reset();

    ASSERT_EQ (cm.instances.size(), 2u);
    EXPECT_EQ (cm.instances[1], &c->processor_info);
    EXPECT_EQ (c->processor_info.instance_index, 1);
    EXPECT_EQ (cm.button_order, (std::vector<int> { 0, 1 }));
    EXPECT_EQ (cm.last_button_order, (std::vector<int> { 1, 0 }));
    EXPECT_EQ (selection (e1), (std::vector<int> { 1 }));
    EXPECT_EQ (selection (e2), (std::vector<int> { 0, 1 }));
    EXPECT_EQ (selection (e3), (std::vector<int> { 0 })) << "an emptied selection falls back to instance 0";
    EXPECT_TRUE (e1.recreate_select_buttons);
    // Editors have their own numbering, which an instance leaving does not shift.
    EXPECT_EQ (e2.editor_index, 1);
}

TEST (Registry, LastHolderGoneStartsAFreshRegistry)
{
    {
        auto a = std::make_unique<SolvaneAudioProcessor>();
        // These values differ from the defaults expected below (0.8 against 0.4, false against
        // true), so a registry that survived the scope would be noticed.
        a->communication_module->resize_scale = 0.8f;
        a->communication_module->show_hint = false;
        a->communication_module->new_lines = { 3 };
    }
    auto b = std::make_unique<SolvaneAudioProcessor>();
    auto& cm = *b->communication_module;
    EXPECT_EQ (b->processor_info.instance_index, 0);
    EXPECT_FLOAT_EQ (cm.resize_scale, 0.4f);
    EXPECT_TRUE (cm.show_hint);
    EXPECT_TRUE (cm.sort_buttons_by_track_order);
    EXPECT_TRUE (cm.new_lines.empty());
    EXPECT_EQ (cm.instances.size(), 1u);
}

TEST (Registry, TrackPropertiesReplaceAllFieldsAndTrackSolo)
{
    auto a = std::make_unique<SolvaneAudioProcessor>();
    auto b = std::make_unique<SolvaneAudioProcessor>();
    auto& cm = *a->communication_module;
    SolvaneAudioProcessorEditor open_editor (*a);
    auto& editor = open_editor.editor_children;
    // Cleared so that only the property updates below can have raised it.
    editor.update_select_buttons = false;

    Track_Properties p;
    p.name = juce::String ("Bass");
    p.colour = juce::Colour (0xff112233);
    p.solo = true;
    p.index = 4;
    a->update_track_properties (p);
    b->update_track_properties (p);
    EXPECT_EQ (a->processor_info.track_name, "Bass");
    EXPECT_EQ (a->processor_info.track_colour.getARGB(), 0xff112233u);
    EXPECT_EQ (a->processor_info.track_index, 4);
    EXPECT_TRUE (cm.any_instance_soloed);
    EXPECT_TRUE (editor.update_select_buttons);

    // A host that reports nothing: empty name, transparent black, unsoloed.
    a->update_track_properties (Track_Properties {});
    EXPECT_TRUE (a->processor_info.track_name.isEmpty());
    EXPECT_EQ (a->processor_info.track_colour.getARGB(), 0u);
    EXPECT_EQ (a->processor_info.track_index, -1);
    // The flag covers all instances, so it cannot simply copy the latest update: a is now unsoloed
    // while b still has solo set.
    EXPECT_TRUE (cm.any_instance_soloed) << "the other track is still soloed";

    // The soloed instance leaving must clear the derived flag.
    b.reset();
    EXPECT_FALSE (cm.any_instance_soloed);

    // JUCE's own track record (name and colour only) goes the same way.
    juce::AudioProcessor::TrackProperties juce_props;
    juce_props.name = "Keys";
    juce_props.colour = juce::Colours::red;
    a->updateTrackProperties (juce_props);
    EXPECT_EQ (a->processor_info.track_name, "Keys");
    EXPECT_EQ (a->processor_info.track_colour, juce::Colours::red);
    EXPECT_FALSE (a->processor_info.track_mute);
}

TEST (Registry, InstancesMayComeAndGoFromSeveralThreads)
{
    // Holds the registry for the whole test. Without it the count could drop to zero between
    // threads and a fresh registry would start each time.
    auto keeper = std::make_unique<SolvaneAudioProcessor>();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([] {
            // Each pass constructs and destroys one instance, so twelve come and go in total, with
            // at most four of them alive beside the keeper.
            for (int i = 0; i < 3; ++i)
                SolvaneAudioProcessor p;
        });
    for (auto& t : threads)
        t.join();
    auto& cm = *keeper->communication_module;
    ASSERT_EQ (cm.instances.size(), 1u);
    EXPECT_EQ (keeper->processor_info.instance_index, 0);
    EXPECT_EQ (cm.button_order, (std::vector<int> { 0 }));
}

TEST (Registry, HostKindShowingTrackInformation)
{
    using H = juce::PluginHostType;
    // The path matters when the type is unknown. A directory that merely contains the word, as in
    // reaper-fan, must not count as a match.
    struct Case { H::HostType type; const char* path; bool expected; };
    const Case cases[] {
        { H::AbletonLive10, "", true },
        { H::AbletonLiveGeneric, "", true },
        { H::Reaper, "", true },
        { H::StudioOne, "", true },
        { H::BitwigStudio, "/opt/bitwig-studio/bitwig-studio", false },
        { H::UnknownHost, "/opt/REAPER/reaper", true }, // Reaper on Linux
        { H::UnknownHost, "/usr/bin/ardour8", false },
        { H::UnknownHost, "/home/reaper-fan/bin/carla", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SolvaneAudioProcessor::host_supports_track_info (c.type, c.path), c.expected) << c.path << " " << (int) c.type;
}
