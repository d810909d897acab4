// Typed values on linked instances: a text the parameter cannot read changes
// no instance; a readable one sets every linked instance alike.

#include <cmath>

#include "tests/support/editor_test_support.h"

using namespace editor_test;

namespace
{
// Runs text typed for a parameter through the hub and the typing box, with three instances open
// and linked. spread gives the instances different values and keeps them in before, so a test can
// tell an untouched instance from one overwritten by another. Unreadable text must leave all three
// as kept; readable text must bring them to one plain value.
class Linked_Typing : public Editor_Fixture
{
protected:
    void SetUp() override
    {
        open (3, 0.5f);
        link ({ 0, 1, 2 });
    }

    // Three different values, the shown instance's in the middle.
    void spread (const juce::String& id)
    {
        const float v[3] { 0.55f, 0.2f, 0.85f };
        for (int k = 0; k < 3; ++k)
            param (k, id).setValueNotifyingHost (v[k]);
        // Read back only after all three writes, so before holds what the parameters kept, which
        // for a stepped one may differ from the fraction sent.
        for (int k = 0; k < 3; ++k)
            before[k] = value (k, id);
    }

    float before[3] {};
};

struct Typing_Case
{
    const char* id;
    const char* text;
};

class Unreadable_Text : public Linked_Typing, public ::testing::WithParamInterface<Typing_Case>
{
};
} // namespace

TEST_P (Unreadable_Text, LeavesEveryLinkedInstanceAsItWas)
{
    const auto& c = GetParam();
    spread (c.id);
    // Created after spread, whose own changes would otherwise be recorded as edits.
    Gesture_Recorder host1 (*processors[1]);
    hub().change_value_complete_by_text (c.id, c.text);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (value (k, c.id), before[k]) << c.id << " \"" << c.text << "\" instance " << k;
    EXPECT_TRUE (host1.of (c.id).empty()) << "a typo is no edit for the host";
}

// Texts like 1e999 look like numbers but overflow a double to infinity. Cases are named by index
// because the ids contain spaces, which test names may not; a row put in the middle renames those
// after it.
INSTANTIATE_TEST_SUITE_P (
    Linked_Typing, Unreadable_Text,
    ::testing::ValuesIn (std::vector<Typing_Case> {
        { "input", "nan" },                  // dB
        { "input", "inf" },
        { "master out", "1e999" },           // dB or -INF
        { "master out", "-inf" },
        { "eqtop3freq", "nan Hz" },          // frequency
        { "eqtop3q", "-1e400" },             // Q
        { "distortion mix", "inf %" },       // percent
        { "eqtop2balance", "nan" },          // whole percent
        { "lr balance", "L nan" },           // L/R
        { "pan", "R inf" },
        { "width", "1e999" },                // width
        { "compratio", "nan" },              // ratio
        { "gateattack", "inf" },             // milliseconds
        { "eqtop3gain", "inf dB" },
        { "compthreshold", "-nan" },
    }),
    [] (const auto& info) { return "case_" + std::to_string (info.index); });

TEST_F (Linked_Typing, AReadableTextSetsEveryLinkedInstanceAlike)
{
    for (const auto& [id, text, plain_value] : std::vector<std::tuple<const char*, const char*, float>> {
             { "input", "-6", -6.0f },
             { "eqtop3freq", "1000", 1000.0f },
             { "pan", "L50", -0.5f },
             { "eqtop1stereo mode", "M", 3.0f } })
    {
        spread (id);
        hub().change_value_complete_by_text (id, text);
        // The tolerance grows with the value: 1.0 for 1000, but 0.001 for -0.5.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR (plain (k, id), plain_value, 1e-3f * std::max (1.0f, std::abs (plain_value))) << id << " instance " << k;
    }
}

TEST_F (Linked_Typing, TheTypingBoxLeavesLinkedInstancesAsTheyWereOnATypo)
{
    auto& box = hub().parameter_text_editor;
    auto& s = editor->input_slider;
    mouse->double_click (s, Synthetic_Mouse::centre (s));
    ASSERT_TRUE (box.isVisible());
    ASSERT_NE (box.typing_panel_info, nullptr);
    const auto id = box.typing_panel_info->parameter_id;
    // Spread once the box is open, so before already includes whatever the double click did.
    spread (id);
    box.setText ("nan");
    box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pump_messages (30);
    EXPECT_FALSE (box.isVisible());
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (value (k, id), before[k]) << "instance " << k;

    // The same box must still take a readable text after the typo, which also shows that the
    // return key reaches the parameter.
    mouse->double_click (s, Synthetic_Mouse::centre (s));
    box.setText ("-3");
    box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pump_messages (30);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR (plain (k, id), -3.0f, 1e-3f) << "instance " << k;
}
