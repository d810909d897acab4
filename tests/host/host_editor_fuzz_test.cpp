// A user with no plan: hundreds of random pointer and keyboard gestures over
// the editor of two linked instances while audio runs, through the console
// host's X11 window with the real pointer and keyboard.
#include "tests/support/host_test_support.h"

#include <random>
#include <thread>

namespace host_test
{
namespace
{
using namespace std::chrono_literals;

// Puts two plug-in instances on separate fake tracks under random gestures while one runner feeds
// both with audio. The test first links Bravo to the shown Alpha and demands proof of the link,
// then lets a seeded user pick a point, modifiers and an action for each gesture. Every command
// goes through xdotool and is followed by pumping the view, so the editor gets time to react. At
// the end held inputs are released, the view closes and the audio stops, in that order, before
// output, solo states and parameter values are checked.
Loaded_Plugin::Options on_track (const std::string& name, int index)
{
    Loaded_Plugin::Options options;
    Fake_Track t;
    t.name = name;
    t.index = index;
    options.presonus_track = t;
    return options;
}

int gestures_to_run()
{
    // The ThreadSanitizer tree runs fewer stress rounds.
    const char* rounds = std::getenv ("SOLVANE_STRESS_ROUNDS");
    const int n = rounds != nullptr ? std::atoi (rounds) : 100;
    // atoi turns text that is no number into 0, and the clamp lifts that and negatives to 1, so at
    // least 3 gestures run. Unset gives 3 * 100 = 300; a value of 5 gives 15.
    return 3 * std::max (1, n);
}

class Random_User
{
public:
    Random_User (Plug_View_Host& v, unsigned seed) : view (v), random (seed) {}

    void one_gesture()
    {
        const auto size = view.window_size();
        // Both ends of pick are inclusive, hence the minus 1: a width of 800 gives 0 to 799. The
        // clamp keeps the upper end from falling below the lower, which the distribution does not
        // allow.
        const int x = pick (0, std::max (0, size.width - 1)), y = pick (0, std::max (0, size.height - 1));
        move (x, y);
        // No Ctrl+Shift: with it a click solos tracks on purpose.
        static const char* const modifier_sets[] = { "", "", "", "shift", "ctrl", "alt" };
        // Half of the entries are empty, so about half of the draws carry no modifier. The draw
        // happens even for actions that ignore it.
        const std::string mods = modifier_sets[pick (0, 5)];
        const std::string button = pick (0, 3) == 0 ? "3" : "1";
        // Seven equally likely values: 6 has no case of its own and lands in the default, a plain
        // left click.
        switch (pick (0, 6))
        {
            case 0: break; // the move alone
            case 1: with_modifiers (mods, "click " + button); break;
            case 2:
            {
                // Modifiers go down before the button and come up after it, so the whole drag runs
                // with them held.
                with_modifiers_down (mods);
                run ("mousedown " + button);
                for (int i = pick (1, 5); i > 0; --i)
                    run ("mousemove_relative -- " + std::to_string (pick (-40, 40)) + " " + std::to_string (pick (-40, 40)), 30ms);
                run ("mouseup " + button);
                with_modifiers_up (mods);
                break;
            }
            // Buttons 4 and 5 are the X11 wheel, up and down.
            case 3: with_modifiers (mods, std::string ("click ") + (pick (0, 1) == 0 ? "4" : "5")); break;
            case 4:
                // Typing into the value box a double-click opens.
                run ("click --repeat 2 --delay 40 1", 120ms);
                run ("type --delay 10 " + std::string (pick (0, 1) == 0 ? "3.5" : "-12"));
                run (pick (0, 3) == 0 ? "key Escape" : "key Return");
                break;
            case 5:
            {
                static const char* const keys[] = { "m", "a", "1", "Tab", "BackSpace", "Escape", "Return", "space" };
                run (std::string ("key ") + keys[pick (0, 7)]);
                break;
            }
            default: run ("click 1"); break;
        }
    }

    // Nothing left held down.
    void let_go()
    {
        // xdotool changes the display's own input state, which outlives the view; a button or key
        // left down would reach whatever uses the display next.
        run ("mouseup 1");
        run ("mouseup 3");
        run ("keyup shift ctrl alt");
    }

private:
    // The engine's sequence is fixed by the seed, but the distribution's mapping depends on the
    // standard library. An added or removed draw shifts all later gestures of the same seed.
    int pick (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); }

    void move (int x, int y)
    {
        run ("mousemove --window " + std::to_string (view.x_window()) + " " + std::to_string (x) + " " + std::to_string (y), 30ms);
    }

    void with_modifiers_down (const std::string& mods)
    {
        if (! mods.empty())
            run ("keydown " + mods, 10ms);
    }
    void with_modifiers_up (const std::string& mods)
    {
        if (! mods.empty())
            run ("keyup " + mods, 10ms);
    }
    void with_modifiers (const std::string& mods, const std::string& action)
    {
        with_modifiers_down (mods);
        run (action);
        with_modifiers_up (mods);
    }

    // Pumping after the command lets the editor handle it before the next one is sent; a longer
    // settle suits actions that open something.
    void run (const std::string& arguments, std::chrono::milliseconds settle = 60ms)
    {
        xdotool (arguments);
        view.pump (settle);
    }

    Plug_View_Host& view;
    std::mt19937 random;
};
} // namespace

TEST (HostEditorFuzz, HundredsOfRandomGesturesOnTwoLinkedInstancesLeaveEverythingSound)
{
    if (! have_xdotool())
        GTEST_SKIP() << "needs an X display and xdotool";
    auto alpha = make_plugin (on_track ("Alpha", 1));
    auto bravo = make_plugin (on_track ("Bravo", 2));
    ASSERT_TRUE (alpha && bravo);
    std::string error;
    for (auto* p : { alpha.get(), bravo.get() })
        ASSERT_TRUE (p->prepare (48000.0, 256, &error)) << error;
    // Both instances are prepared with the same block size before the runner gets raw pointers to
    // them. They are declared first and so outlive it.
    Audio_Runner audio ({ alpha.get(), bravo.get() }, 256);

    Plug_View_Host view (*alpha);
    ASSERT_TRUE (view.open (&error)) << error;
    view.pump (500ms);
    // Bravo joins the shown Alpha: Ctrl+click on its strip button, the
    // second of the row.
    {
        // Positions are in design units of an editor 2199 wide. At a width of 733 the scale is
        // 1/3, so the button at 265, 1507 is clicked at pixel 88, 502.
        const double s = view.view_size()->width / 2199.0;
        xdotool ("mousemove --window " + std::to_string (view.x_window()) + " " + std::to_string ((int) std::lround (265 * s)) + " "
                 + std::to_string ((int) std::lround (1507 * s)) + " keydown ctrl click 1 keyup ctrl");
        view.pump (200ms);
        // Linked: a drag on the input knob moves both instances' input.
        bravo->handler().clear();
        xdotool ("mousemove --window " + std::to_string (view.x_window()) + " " + std::to_string ((int) std::lround (2067 * s)) + " "
                 + std::to_string ((int) std::lround (350 * s)) + " mousedown 1");
        view.pump (60ms);
        xdotool ("mousemove_relative -- 0 -20 mouseup 1");
        view.pump (200ms);
        // The drag was made in Alpha's view, so an input edit on Bravo's handler, emptied just
        // before, shows that the link carries it. Without this check the gestures could run on
        // unlinked instances unnoticed.
        const auto input = param (*bravo, "input").id;
        bool moved = false;
        for (const auto& e : bravo->handler().events())
            moved |= e.id == input && e.kind == Handler_Event::Kind::perform_edit;
        ASSERT_TRUE (moved) << "Bravo is not linked";
    }

    const unsigned seed = 20261219;
    Random_User user (view, seed);
    const int gestures = gestures_to_run();
    for (int i = 0; i < gestures && view.is_open(); ++i)
        user.one_gesture();
    user.let_go();
    view.pump (600ms);
    ASSERT_TRUE (view.is_open()) << "seed " << seed;
    view.close();
    audio.stop();

    EXPECT_GT (audio.blocks(), 10);
    EXPECT_TRUE (audio.all_finite());
    for (auto* p : { alpha.get(), bravo.get() })
    {
        EXPECT_EQ (p->handler().track().solo, 0) << "a track is left soloed";
        for (const auto& info : p->parameters())
        {
            // A NaN fails both comparisons, so it is caught here along with values out of range.
            const double v = p->normalized_value (info.id);
            EXPECT_TRUE (v >= 0.0 && v <= 1.0) << info.title << " = " << v;
            if (info.title.find ("Band Soloed") != std::string::npos)
            {
                EXPECT_EQ (v, 0.0) << info.title << " is left listening";
            }
        }
    }
}
} // namespace host_test
