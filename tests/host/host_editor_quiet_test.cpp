// The editor when the host stops sending audio: meters, gain reduction and
// the output's particle trail must come to rest as with silent audio, not
// keep the last loud block on screen.
#include "tests/support/host_test_support.h"
#include "tests/support/png_writer.h"

#include <cmath>

namespace host_test
{
namespace
{
using namespace std::chrono_literals;
using Image = Plug_View_Host::Window_Image;

// Audio on a thread of its own, as a host's: a sine at `amplitude`, until
// stopped. Paced like a real-time host (a block of 256 at 48 kHz is 5.3 ms).
class Sine_Runner
{
public:
    Sine_Runner (Loaded_Plugin& p, float level) : plugin (p), amplitude (level), thread ([this] { run(); }) {}
    ~Sine_Runner() { stop(); }
    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }
    int blocks() const { return done.load(); }

private:
    void run()
    {
        constexpr int block = 256;
        std::vector<std::vector<float>> in (2, std::vector<float> (block)), out (2, std::vector<float> (block));
        const float* ins[] = { in[0].data(), in[1].data() };
        float* outs[] = { out[0].data(), out[1].data() };
        double phase = 0.0;
        while (running)
        {
            for (int i = 0; i < block; ++i)
            {
                const auto v = (float) (amplitude * std::sin (phase));
                in[0][(size_t) i] = in[1][(size_t) i] = v;
                phase += 2.0 * M_PI * 220.0 / 48000.0;
            }
            plugin.process_block (block, ins, 2, nullptr, 0, outs, 2, nullptr);
            ++done;
            std::this_thread::sleep_for (5ms);
        }
    }

    Loaded_Plugin& plugin;
    float amplitude;
    std::atomic<bool> running { true };
    std::atomic<int> done { 0 };
    std::thread thread;
};

void save_png (const Image& image, const std::string& name)
{
    const std::string dir = SOLVANE_HOST_TEST_OUTPUT_DIR;
    EXPECT_TRUE (png_writer::write (dir + "/" + name + ".png", image.width, image.height, image.pixels)) << name;
}

// Within what partial and whole repaints round differently.
bool alike (uint32_t a, uint32_t b)
{
    for (int shift : { 0, 8, 16 })
        if (std::abs ((int) ((a >> shift) & 0xff) - (int) ((b >> shift) & 0xff)) > 3)
            return false;
    return true;
}

struct Box
{
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    int count = 0;
};

// Where two images of one size differ visibly (within `region`, when given).
Box difference (const Image& a, const Image& b, int rx0 = 0, int ry0 = 0, int rx1 = 1 << 20, int ry1 = 1 << 20)
{
    Box box { 1 << 20, 1 << 20, -1, -1, 0 };
    for (int y = std::max (0, ry0); y < std::min ({ a.height, b.height, ry1 }); ++y)
        for (int x = std::max (0, rx0); x < std::min ({ a.width, b.width, rx1 }); ++x)
            if (! alike (a.at (x, y), b.at (x, y)))
            {
                box.x0 = std::min (box.x0, x);
                box.y0 = std::min (box.y0, y);
                box.x1 = std::max (box.x1, x);
                box.y1 = std::max (box.y1, y);
                ++box.count;
            }
    return box;
}

std::string describe (const Box& b)
{
    if (b.count == 0)
        return "no pixel differs";
    return std::to_string (b.count) + " pixels differ in " + std::to_string (b.x0) + "," + std::to_string (b.y0) + " .. "
         + std::to_string (b.x1) + "," + std::to_string (b.y1);
}

// A pixel of the particle trail: the reference darkened, as the trail's
// black with alpha does over whatever lies beneath it.
bool darkened (uint32_t pixel, uint32_t reference)
{
    for (int shift : { 0, 8, 16 })
        if ((int) ((pixel >> shift) & 0xff) > (int) ((reference >> shift) & 0xff) + 1)
            return false;
    return true;
}

// Where `image` differs from `reference`, leaving aside the particles that
// were spawned before the audio stopped and drift left: darkened pixels in
// the trail's rows, left of where new particles appear. A particle moves 10
// pixels a tick, so after the stop the old ones leave that place within a
// few ticks, even on a slow machine; a new one would sit in it.
Box difference_but_drifting_particles (const Image& image, const Image& reference)
{
    const double s = image.width / 2199.0;
    const int spawn_x = (int) ((0.921919048 * 2199.0 + 39.5) * s);
    const int top = (int) ((428.9 - 60.0) * s), bottom = (int) ((852.6 + 60.0) * s);
    Box box { 1 << 20, 1 << 20, -1, -1, 0 };
    for (int y = 0; y < std::min (image.height, reference.height); ++y)
        for (int x = 0; x < std::min (image.width, reference.width); ++x)
        {
            const auto p = image.at (x, y), r = reference.at (x, y);
            if (alike (p, r) || (y >= top && y <= bottom && x < spawn_x - 60 && darkened (p, r)))
                continue;
            box.x0 = std::min (box.x0, x);
            box.y0 = std::min (box.y0, y);
            box.x1 = std::max (box.x1, x);
            box.y1 = std::max (box.y1, y);
            ++box.count;
        }
    return box;
}

// Loud audio with the editor open, then the host stops: after a second the
// window is what a fresh editor shows with silent audio, but for the trail
// drifting away, and once that has gone, exactly that.
TEST (HostEditorQuiet, StoppedAudioShowsAsSilence)
{
    const char* display = std::getenv ("DISPLAY");
    ASSERT_TRUE (display != nullptr && *display != 0) << "no X display: run the tests through ctest or cmake/with_display.sh";

    const struct
    {
        const char* name;
        bool release;   // setProcessing(false), setActive(false); else the host just stops calling
    } ways[] = { { "calls stop", false }, { "released", true } };

    // Where an earlier test left the pointer, over the window's place, the
    // editors would show its hover: it goes towards the screen's far corner
    // (X keeps it on the screen; far larger numbers wrap to the origin).
    if (have_xdotool())
        xdotool ("mousemove 2500 2100");

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        const std::string tag = way.release ? "released" : "stopped";
        std::string error;

        // The editor at rest with silent audio: an instance that never had
        // any other.
        std::optional<Image> reference;
        {
            auto fresh = make_plugin();
            ASSERT_NE (fresh, nullptr);
            ASSERT_TRUE (fresh->prepare (48000.0, 256, &error)) << error;
            Plug_View_Host view (*fresh);
            ASSERT_TRUE (view.open (&error)) << error;
            Sine_Runner audio (*fresh, 0.0f);
            view.pump (1500ms);
            reference = view.capture();
            // Where the clock runs slow (a sanitizer, a loaded machine) the
            // editor may still be opening its panel: at rest is when two
            // looks agree.
            for (int look = 0; look < 20 && reference; ++look)
            {
                view.pump (500ms);
                auto next = view.capture();
                if (! next || difference (*next, *reference).count == 0)
                    break;
                reference = std::move (next);
            }
            audio.stop();
            view.close();
            fresh->release();
        }
        ASSERT_TRUE (reference);

        auto plugin = make_plugin();
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (plugin->prepare (48000.0, 256, &error)) << error;
        Plug_View_Host view (*plugin);
        ASSERT_TRUE (view.open (&error)) << error;

        std::optional<Image> loud, after_1s, later;
        {
            Sine_Runner audio (*plugin, 0.9f);
            view.pump (1500ms);
            loud = view.capture();
            audio.stop();
            ASSERT_GT (audio.blocks(), 20);
        }
        if (way.release)
            plugin->release();
        view.pump (1000ms);
        after_1s = view.capture();
        // The trail moves 10 pixels a tick: gone from the window in about
        // three seconds (later where the clock runs slow).
        for (int look = 0; look < 20; ++look)
        {
            view.pump (look == 0 ? 3000ms : 500ms);
            later = view.capture();
            if (! later || difference (*later, *reference).count == 0)
                break;
        }
        ASSERT_TRUE (loud && after_1s && later);

        save_png (*reference, "quiet_" + tag + "_0_fresh_silent");
        save_png (*loud, "quiet_" + tag + "_1_loud");
        save_png (*after_1s, "quiet_" + tag + "_2_after_1s");
        save_png (*later, "quiet_" + tag + "_3_trail_gone");

        ASSERT_EQ (loud->width, reference->width);
        ASSERT_EQ (loud->height, reference->height);
        // The loud audio showed: meters, readout, trail.
        EXPECT_GT (difference_but_drifting_particles (*loud, *reference).count, 200);
        const auto soon = difference_but_drifting_particles (*after_1s, *reference);
        EXPECT_EQ (soon.count, 0) << "after 1 s: " << describe (soon);
        const auto settled = difference (*later, *reference);
        EXPECT_EQ (settled.count, 0) << "once the trail has gone: " << describe (settled);
        view.close();
    }
}
} // namespace
} // namespace host_test
