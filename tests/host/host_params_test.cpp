// The parameter list as the host reads it from the controller. The full table
// is checked in-process; here a sample proves that IDs, titles, flags and the
// plug-in's own texts survive the VST3 wrapper.
#include "tests/support/host_test_support.h"

#include <set>

namespace host_test
{
namespace
{

// The sample table in the next test puts "notify" at index 175, the last of the plug-in's 176,
// which leaves the 177th entry for the wrapper's bypass.
TEST (HostParameters, ListHas176PlusTheWrappersBypass)
{
    auto plugin = make_plugin();
    ASSERT_NE (plugin, nullptr);
    const auto all = plugin->parameters();
    // Fatal on a mismatch, so the all.back() reads below never run on an empty list.
    ASSERT_EQ (all.size(), 177u);

    std::set<Vst::ParamID> ids;
    int bypass_flags = 0;
    for (const auto& p : all)
    {
        // The set drops repeats, so two parameters sharing an ID leave it smaller than the list.
        ids.insert (p.id);
        if ((p.flags & Vst::ParameterInfo::kIsBypass) != 0)
            ++bypass_flags;
    }
    EXPECT_EQ (ids.size(), all.size()) << "VST3 parameter IDs must be unique";

    // JUCE appends its own host bypass; the plug-in's "bypass" is an ordinary
    // parameter in its place in the list.
    EXPECT_EQ (bypass_flags, 1);
    EXPECT_EQ (all.back().title, "Bypass");
    EXPECT_NE (all.back().flags & Vst::ParameterInfo::kIsBypass, 0);
    // Both entries are titled "Bypass", so only their IDs can tell them apart.
    EXPECT_NE (param (*plugin, "bypass").id, all.back().id);
}

TEST (HostParameters, SampleOfIdsTitlesFlagsAndTexts)
{
    auto plugin = make_plugin();
    ASSERT_NE (plugin, nullptr);

    struct Row
    {
        // The plug-in's own string ID, which param() looks up; the numeric VST3 ID is p.id.
        const char* id;
        int index;
        const char* title;
        // VST3 counts steps, not states: 0 is continuous, 1 is an on/off switch, and 6 gives the
        // seven shapes.
        int32 step_count;
        bool meter;
        // Null skips the text check for that row.
        const char* default_text;
    };
    // Titles may repeat, as "Comp Enabled" does at 102 and 113, so rows are found by ID.
    const Row rows[] = {
        { "eqtopenabled", 0, "EQ1 Enabled", 1, false, "On" },
        { "eqtop1freq", 5, "EQ1 1 Frequency", 0, false, "20.000Hz" },
        { "eqtop1shape", 7, "EQ1 1 Shape", 6, false, "Low Cut 12dB" },
        { "eqbotenabled", 51, "EQ2 Enabled", 1, false, "Off" },
        { "eqbot6listen", 101, "EQ2 6 Band Soloed", 1, false, "Off" },
        { "compenabled", 102, "Comp Enabled", 1, false, "On" },
        { "compenabled R/S", 113, "Comp Enabled", 1, false, "On" },
        { "compratio", 104, "Comp Ratio", 0, false, nullptr },
        { "gatesc_eq3freq", 157, "Gate SC EQ 3 Frequency", 0, false, nullptr },
        { "distortion enabled", 159, "Distortion Enabled", 1, false, "Off" },
        { "pan", 166, "Pan", 0, false, "C" },
        { "bypass", 169, "Bypass", 1, false, "On" },
        { "oversampling enabled", 170, "Oversampling Enabled", 1, false, "Off" },
        { "comp gain reduction", 173, "Comp Gain Reduction", 0, true, nullptr },
        { "gate gain reduction", 174, "Gate Gain Reduction", 0, true, nullptr },
        { "notify", 175, "Notify", 1, false, "Off" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        const auto p = param (*plugin, row.id);
        EXPECT_EQ (p.index, row.index);
        EXPECT_EQ (p.title, row.title);
        // The value texts carry their own unit, as in "20.000Hz", so the units field stays empty.
        EXPECT_EQ (p.units, "");
        EXPECT_EQ (p.step_count, row.step_count);
        // Masking keeps just these two bits, so other flags cannot fail the row, while a parameter
        // with both set, or neither, does.
        const auto access = p.flags & (Vst::ParameterInfo::kIsReadOnly | Vst::ParameterInfo::kCanAutomate);
        EXPECT_EQ (access, row.meter ? Vst::ParameterInfo::kIsReadOnly : Vst::ParameterInfo::kCanAutomate);
        if (row.default_text != nullptr)
        {
            EXPECT_EQ (plugin->value_text (p.id, p.default_normalized), row.default_text);
        }
        // Nothing has been set on this instance, so the controller must still hold each default
        // exactly.
        EXPECT_DOUBLE_EQ (plugin->normalized_value (p.id), p.default_normalized);
    }
}

TEST (HostParameters, TextsBothWaysThroughTheController)
{
    auto plugin = make_plugin();
    ASSERT_NE (plugin, nullptr);

    struct Row
    {
        const char* id;
        double normalized;
        const char* text;
    };
    // Each pair must hold in both directions. For the shape, 0.5 is step 3 of 0 to 6, and 3/6
    // gives 0.5 again.
    const Row rows[] = {
        { "master out", 0.0, "-INF" },
        { "compratio", 0.0, "1.00:1" },
        { "eqtop1freq", 0.0, "20.000Hz" },
        { "pan", 0.5, "C" },
        { "pan", 0.0, "L 100%" },
        { "eqtop1shape", 0.5, "Peak" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::string (row.id) + " " + row.text);
        const auto p = param (*plugin, row.id);
        EXPECT_EQ (plugin->value_text (p.id, row.normalized), row.text);
        const auto back = plugin->text_value (p.id, row.text);
        // Stops before the dereference below if the text was refused.
        ASSERT_TRUE (back.has_value());
        EXPECT_NEAR (*back, row.normalized, 1e-6);
    }

    // Typed garbage must never reach the host as a non-finite value.
    for (const char* text : { "nan", "inf", "-inf", "garbage", "" })
    {
        SCOPED_TRACE (text);
        const auto p = param (*plugin, "input");
        // Refusing the text is a valid answer too; only a value that is returned has to be finite
        // and within 0 to 1.
        if (const auto v = plugin->text_value (p.id, text))
        {
            EXPECT_TRUE (std::isfinite (*v));
            EXPECT_GE (*v, 0.0);
            EXPECT_LE (*v, 1.0);
        }
    }
}

} // namespace
} // namespace host_test
