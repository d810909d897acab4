#include "tests/support/editor_test_support.h"
#include "tests/support/test_helpers.h"

#include <set>
#include <thread>

namespace
{
juce::MemoryBlock save (SolvaneAudioProcessor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation (m);
    return m;
}

juce::String xml_text (const juce::MemoryBlock& m)
{
    return juce::String::fromUTF8 (static_cast<const char*> (m.getData()) + 8, (int) m.getSize() - 9);
}

juce::MemoryBlock wrap (const juce::String& xml)
{
    juce::MemoryBlock m;
    const auto utf8 = xml.toRawUTF8();
    const auto len = (juce::uint32) strlen (utf8);
    juce::uint32 header[2] { juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356), juce::ByteOrder::swapIfBigEndian (len) };
    m.append (header, 8);
    m.append (utf8, len);
    m.append ("", 1);
    return m;
}

// Every parameter's value in its own units, as the state stores it.
std::vector<float> all_values (SolvaneAudioProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            // Meters are outputs of the audio thread, not settings.
            v.push_back ((param->getCategory() & 0x20000) != 0 ? 0.0f : ranged->convertFrom0to1 (ranged->getValue()));
    return v;
}
} // namespace

TEST (State, ContainerHeaderAndXmlShape)
{
    SolvaneAudioProcessor p;
    const auto m = save (p);
    ASSERT_GT (m.getSize(), 9u);
    const auto* bytes = static_cast<const juce::uint8*> (m.getData());
    EXPECT_EQ (juce::String ((const char*) bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) m.getSize() - 9);
    EXPECT_EQ (bytes[m.getSize() - 1], 0);
    const auto text = xml_text (m);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS "));
    EXPECT_FALSE (text.containsChar ('\n'));
    for (auto* a : { "module0=\"0\"", "module3=\"3\"", "eq_module_1_selected_band_index=\"0\"", "last_button_index=\"-1\"",
                     "num_new_lines=\"0\"", "num_new_lines_by_user=\"0\"", "last_resize_scale=\"0.4",
                     "last_select_buttons_scroll_y_in_aff=\"0", "last_show_hint=\"1\"", "last_sort_buttons_by_track_order=\"1\"",
                     "<PARAM id=\"bypass\" value=\"1", "<PARAM id=\"master out\" value=\"0" })
        EXPECT_TRUE (text.contains (a)) << a;
}

TEST (State, RoundTripRestoresEverythingAndIsStable)
{
    std::vector<float> saved_values;
    juce::MemoryBlock saved;
    {
        SolvaneAudioProcessor a;
        juce::Random r (3);
        for (auto* param : a.getParameters())
            param->setValueNotifyingHost (r.nextFloat());
        a.processor_info.module_order[0] = 3;
        a.processor_info.module_order[3] = 0;
        a.processor_info.eq_selected_band_index[1] = 4;
        a.processor_info.last_button_index = 2;
        auto& cm = *a.communication_module;
        cm.new_lines = { 2 };
        cm.new_lines_by_user = { 1, 3 };
        cm.resize_scale = 0.55f;
        cm.select_buttons_scroll_y = -88.40001f;
        cm.show_hint = false;
        cm.sort_buttons_by_track_order = false;
        saved_values = all_values (a);
        saved = save (a);
    }

    SolvaneAudioProcessor b;
    b.setStateInformation (saved.getData(), (int) saved.getSize());
    const auto values = all_values (b);
    ASSERT_EQ (values.size(), saved_values.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR (values[i], saved_values[i], 1e-5f * (1.0f + std::abs (saved_values[i]))) << b.getParameters()[(int) i]->getName (64);
    EXPECT_EQ (b.processor_info.module_order[0], 3);
    EXPECT_EQ (b.processor_info.module_order[3], 0);
    EXPECT_EQ (b.processor_info.eq_selected_band_index[1], 4);
    EXPECT_EQ (b.processor_info.last_button_index, 2);
    auto& cm = *b.communication_module;
    EXPECT_EQ (cm.new_lines, (std::vector<int> { 2 }));
    EXPECT_EQ (cm.new_lines_by_user, (std::vector<int> { 1, 3 }));
    EXPECT_FLOAT_EQ (cm.resize_scale, 0.55f);
    EXPECT_FLOAT_EQ (cm.select_buttons_scroll_y, -88.40001f);
    EXPECT_FALSE (cm.show_hint);
    EXPECT_FALSE (cm.sort_buttons_by_track_order);

    // Saving right after a restore, and restoring the same data again, are stable.
    const auto again = save (b);
    b.setStateInformation (again.getData(), (int) again.getSize());
    const auto third = save (b);
    EXPECT_EQ (again, third);
}

TEST (State, AttributesAreReadAsTheyAlwaysWere)
{
    SolvaneAudioProcessor p;
    auto& cm = *p.communication_module;
    cm.new_lines = { 5 };
    p.processor_info.eq_selected_band_index[1] = 2;
    auto blob = wrap ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <parameters eq_module_0_selected_band_index=\"9\" "
                      "last_show_hint=\"no\" last_sort_buttons_by_track_order=\" true\" module0=\"+1\" module1=\"0x\"/>");
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (p.processor_info.eq_selected_band_index[0], 5) << "clamped to the sixth band";
    EXPECT_EQ (p.processor_info.eq_selected_band_index[1], 2) << "absent keeps the current band";
    EXPECT_TRUE (cm.new_lines.empty()) << "absent line breaks empty the list";
    EXPECT_FALSE (cm.show_hint);
    EXPECT_TRUE (cm.sort_buttons_by_track_order);
    EXPECT_EQ (p.processor_info.module_order[0], 1);
    EXPECT_EQ (p.processor_info.module_order[1], 0);
}

TEST (State, BadBlobsChangeNothing)
{
    SolvaneAudioProcessor p;
    test::set_param (p, "master out", -12.0f);
    p.processor_info.module_order[0] = 1;
    p.processor_info.module_order[1] = 0;
    p.communication_module->new_lines = { 4 };
    p.communication_module->resize_scale = 0.5f;
    const auto before = save (p);
    const auto good = save (p);

    std::vector<juce::MemoryBlock> blobs;
    blobs.emplace_back();                                     // empty
    blobs.emplace_back ("VC2!", 4);                           // header only
    blobs.emplace_back (good.getData(), good.getSize() / 2);  // truncated
    {
        auto m = good;
        static_cast<char*> (m.getData())[0] = 'X';            // foreign magic
        blobs.push_back (m);
    }
    {
        auto m = good;
        juce::uint32 zero = 0;
        memcpy (static_cast<char*> (m.getData()) + 4, &zero, 4); // empty length
        blobs.push_back (m);
    }
    {
        auto m = good;
        juce::uint32 huge = 0xffffffffu;
        memcpy (static_cast<char*> (m.getData()) + 4, &huge, 4); // length past the end
        blobs.push_back (m);
    }
    blobs.push_back (wrap ("<?xml version=\"1.0\"?> <OTHER module0=\"2\"/>"));
    blobs.push_back (wrap ("not xml at all <<<"));
    blobs.push_back (wrap ("<?xml version=\"1.0\"?> <PARAMETERS module0=\"1\""));
    blobs.push_back (wrap ("<?xml version=\"1.0\"?> <PARAMETERS module0=\"1\"><PARAM id=\"master out\" value=\"3\"/>"));

    for (size_t i = 0; i < blobs.size(); ++i)
    {
        p.setStateInformation (blobs[i].getData(), (int) blobs[i].getSize());
        EXPECT_EQ (save (p), before) << "blob " << i;
    }
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (save (p), before);
}

TEST (State, OutOfRangeValuesAreRepairedNotTrusted)
{
    SolvaneAudioProcessor p;
    auto& cm = *p.communication_module;
    const auto blob = wrap ("<?xml version=\"1.0\"?> <PARAMETERS module0=\"3\" module1=\"3\" module2=\"1\" module3=\"0\" "
                            "num_new_lines=\"2000000000\" button_i_to_go_to_new_line0=\"1\" "
                            "num_new_lines_by_user=\"2\" button_i_to_go_to_new_line_by_user0=\"-5\" button_i_to_go_to_new_line_by_user1=\"99999999\" "
                            "last_resize_scale=\"nan\" last_select_buttons_scroll_y_in_aff=\"1e30\" last_button_index=\"-7\"/>");
    cm.new_lines = { 1 };
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ ((std::vector<int> (p.processor_info.module_order, p.processor_info.module_order + 4)), (std::vector<int> { 0, 1, 2, 3 }))
        << "a module order that is not a permutation is ignored";
    EXPECT_EQ (cm.new_lines, (std::vector<int> { 1 })) << "an absurd count is not allocated";
    ASSERT_EQ (cm.new_lines_by_user.size(), 2u);
    EXPECT_GE (cm.new_lines_by_user[0], 0);
    EXPECT_LT (cm.new_lines_by_user[1], 4096);
    EXPECT_FLOAT_EQ (cm.resize_scale, 0.4f);
    EXPECT_FLOAT_EQ (cm.select_buttons_scroll_y, 0.0f);
    EXPECT_EQ (p.processor_info.last_button_index, -1);
}

// A restore on another thread than the message thread (a host's loader, or
// a validator's background test) settles every value at once, and listeners
// hear of the ones that changed on that thread, before the restore returns
// (as the parameter state tells them of the settings it restores). Each
// switch gets back the normalised value it was saved with, between steps.
TEST (State, ARestoreOnAnotherThreadSettlesValuesAndTellsListenersOnThatThread)
{
    SolvaneAudioProcessor p;
    std::vector<juce::AudioProcessorParameter*> switches;
    for (auto* param : p.getParameters())
        if (param->getNumSteps() == 2 && (param->getCategory() & 0x20000) == 0)
            switches.push_back (param);
    ASSERT_GT (switches.size(), 30u);
    for (auto* s : switches)
        s->setValueNotifyingHost (0.83f);
    const auto saved = save (p);
    for (auto* s : switches)
        s->setValueNotifyingHost (0.9f);

    struct Listener final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override
        {
            const juce::ScopedLock sl (lock);
            heard.push_back ({ index, v, std::this_thread::get_id() });
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        struct Change
        {
            int index;
            float value;
            std::thread::id thread;
        };
        juce::CriticalSection lock;
        std::vector<Change> heard;
    } listener;
    p.addListener (&listener);

    std::thread loader ([&] { p.setStateInformation (saved.getData(), (int) saved.getSize()); });
    const auto loader_id = loader.get_id();
    loader.join();
    for (auto* s : switches)
        EXPECT_EQ (s->getValue(), 0.83f) << s->getName (30);

    p.removeListener (&listener);

    std::set<int> told, expected;
    for (auto* sw : switches)
        expected.insert (sw->getParameterIndex());
    for (const auto& c : listener.heard)
    {
        EXPECT_EQ (c.thread, loader_id);
        if (expected.count (c.index) != 0)
        {
            EXPECT_EQ (c.value, 0.83f);
            told.insert (c.index);
        }
    }
    EXPECT_EQ (told, expected);
}
