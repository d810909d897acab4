// A user preset in Ardour 7: saved from the insert, a value changed, and the
// preset loaded back. Ardour 7.3 holds a lock across its load that its own
// restartComponent waits for, so a plug-in that calls the host back from
// inside setComponentState freezes it for good.
#include "ardour_test_support.h"

#include <cmath>

namespace ardour_test
{
TEST_F (Ardour_Test, LoadingAUserPresetReturnsAndRestoresTheValue)
{
    const auto p = our_parameter ("compthreshold");
    const auto saved = our_value ("compthreshold", "-20");
    const auto changed = our_value ("compthreshold", "-5");
    ASSERT_GT (std::abs (saved - changed), 1e-2);

    // Short limit: the fault is a hang, which otherwise takes the whole 90 s.
    const auto run = run_lua ("preset.lua", { (folder / "session").string(), std::to_string (p.index), number (saved), number (changed) },
                              std::chrono::seconds (45));
    ASSERT_FALSE (run.timed_out) << "Ardour did not come back from load_preset; " << run.describe();

    const auto saved_rows = records (run.output, "saved");
    ASSERT_EQ (saved_rows.size(), 1u) << run.describe();
    EXPECT_EQ (saved_rows.front().at (1), "true") << "Ardour did not save the preset";
    EXPECT_TRUE (fs::exists (home / ".vst3" / "presets" / "Tarkel Sound" / "Sol Vane" / "Sol Vane test preset.vstpreset"));

    const auto changed_rows = records (run.output, "changed");
    ASSERT_EQ (changed_rows.size(), 1u);
    EXPECT_NEAR (to_double (changed_rows.front().at (1)), changed, 1e-6);

    const auto loaded = records (run.output, "loaded");
    ASSERT_EQ (loaded.size(), 1u) << run.describe();
    EXPECT_EQ (loaded.front().at (1), "true");
    // Ardour learns of the loaded values from the plug-in's restart, which
    // comes once load_preset has returned.
    const auto value = records (run.output, "value");
    ASSERT_EQ (value.size(), 1u) << run.describe();
    ASSERT_EQ (value.front().size(), 3u);
    EXPECT_NEAR (to_double (value.front()[1]), saved, 1e-6) << "Ardour's value after the load (waited " << value.front()[2] << " ms)";
}

} // namespace ardour_test
