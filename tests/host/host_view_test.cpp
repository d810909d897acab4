// The editor as a Linux DAW shows it: created from the controller, embedded
// in an X11 window of ours, sized, resized and closed through IPlugView and
// IPlugFrame, with its events pumped through the frame's run loop.
#include "tests/support/host_test_support.h"

#include <unistd.h>

#include <algorithm>
#include <thread>

namespace vst3_host
{
// GoogleTest finds this overload by argument-dependent lookup, so it has to sit in the namespace
// of View_Size. Failed comparisons of sizes then read as text instead of a dump of bytes.
inline void PrintTo (const View_Size& size, std::ostream* os) { *os << to_string (size); }
}

namespace host_test
{
namespace
{
using namespace std::chrono_literals;

// The window at the first editor's scale of 0.4 with the hint strip shown:
// trunc (2199 x 0.4) by trunc ((1957.5 + 60) x 0.4).
constexpr View_Size default_size { 879, 807 };

// The resize limits with the hint strip, and its fixed aspect ratio as the
// editor's constrainer holds it (single precision).
constexpr int32 min_width = 659, max_width = 2199, min_height = 605, max_height = 2017;
// The ratio uses the full height of 2017.5 and not max_height, which has lost its half pixel: 2199
// / 2017.5 = 1.08996, while 2199 / 2017 would give 1.09023. The trip through float keeps the
// rounding of a single-precision value in the double arithmetic below.
constexpr double aspect = (double) (float) (2199.0 / 2017.5);

::testing::AssertionResult have_display()
{
    // An unset variable and an empty one both count as no display. Only the name is looked at, so
    // a name that no X server answers still passes here and fails later, when a view is opened.
    const char* display = std::getenv ("DISPLAY");
    if (display != nullptr && *display != 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no X display: run the tests through ctest or cmake/with_display.sh";
}

// Opens an editor or records a failure and returns null. ASSERT macros need a function that
// returns void, hence ADD_FAILURE here and an ASSERT_NE on the result in each caller. Callers
// declare the plug-in before the view, so the view is destroyed first.
std::unique_ptr<Plug_View_Host> open_view (Loaded_Plugin& plugin)
{
    auto host = std::make_unique<Plug_View_Host> (plugin);
    std::string error;
    if (! host->open (&error))
    {
        ADD_FAILURE() << "cannot open the editor: " << error;
        return nullptr;
    }
    return host;
}

// The plug-in's window inside ours reaches the size the view reports.
::testing::AssertionResult embedded_follows (Plug_View_Host& host)
{
    // The target is read once, before pumping; a size the view takes on later is not followed. As
    // it is known to hold a value from here on, a missing embedded window compares unequal and the
    // wait goes on until it appears or 3 seconds have passed.
    const auto wanted = host.view_size();
    if (! wanted)
        return ::testing::AssertionFailure() << "the view reports no size";
    if (host.pump_until ([&] { return host.embedded_size() == wanted; }, 3s))
        return ::testing::AssertionSuccess();
    const auto embedded = host.embedded_size();
    return ::testing::AssertionFailure() << "the view is " << to_string (*wanted) << ", its window "
                                         << (embedded ? to_string (*embedded) : std::string ("missing"));
}

// Built from the iterator range, so zero bytes in the state are kept and a later find() also
// searches the text behind them.
std::string text_of (const std::vector<uint8_t>& bytes)
{
    return std::string (bytes.begin(), bytes.end());
}

//==============================================================================
TEST (HostView, FreshProcessOpensAtTheFirstEditorsScale)
{
    ASSERT_TRUE (have_display());
    std::string output;
    // A process of its own is needed because the editor scale is shared by the whole process: a
    // resize in another test would otherwise change the size expected here.
    ASSERT_EQ (run_sv_host ("view --time 300", output), 0) << output;
    EXPECT_NE (output.find ("view: open at " + to_string (default_size) + ", resizable yes"), std::string::npos) << output;
    EXPECT_NE (output.find ("view: embedded window " + to_string (default_size)), std::string::npos) << output;
    EXPECT_NE (output.find ("view: closed"), std::string::npos) << output;
}

// JUCE's editor uses the X display without checking it has one: the host
// must refuse before the plug-in builds anything.
TEST (HostView, NoDisplayIsReportedNotCrashedOn)
{
    // One name is empty and the other is well formed but expected to have no server, so both the
    // missing and the unreachable display are covered. This test needs no display itself and so
    // does not call have_display().
    for (const char* display : { "", ":31999" })
    {
        SCOPED_TRACE (std::string ("DISPLAY=\"") + display + "\"");
        std::string output;
        // The exact exit code matters along with the message below: together they tell an orderly
        // refusal from a process that ended in some other way.
        EXPECT_EQ (run_sv_host ("view --time 100", output, std::string ("DISPLAY='") + display + "'"), 1) << output;
        EXPECT_NE (output.find ("cannot open the X display"), std::string::npos) << output;
    }
}

TEST (HostView, SizeConstraintKeepsTheLimitsAndTheAspectRatio)
{
    ASSERT_TRUE (have_display());
    auto plugin = make_plugin();
    ASSERT_NE (plugin, nullptr);
    auto host = open_view (*plugin);
    ASSERT_NE (host, nullptr);
    ASSERT_TRUE (host->can_resize());

    // JUCE's wrapper clamps, then brings the other side to the aspect ratio
    // and rounds up to whole pixels: at the smallest height of 605 that is
    // 605 x 1.0899628 = 659.43, so 660 wide.
    const struct
    {
        // Worked through with the ratio 1.08996: 2017 high gives 2198.5, so 2199 wide; 700 high
        // gives 762.97, so 763 wide; 800 wide gives 733.97, so 734 high; 1008 high gives 1098.7,
        // so 1099 wide, which is why the last row comes back unchanged.
        View_Size wanted, allowed;
    } cases[] = {
        { { 3000, 3000 }, { 2199, 2017 } },   // both too large
        { { 100, 100 }, { 660, 605 } },       // both too small
        { { 2000, 700 }, { 763, 700 } },      // too wide for its height
        { { 800, 1500 }, { 800, 734 } },      // too tall for its width
        { { 1099, 1008 }, { 1099, 1008 } },   // already right
    };
    for (const auto& c : cases)
    {
        std::string error;
        const auto allowed = host->check_size_constraint (c.wanted, &error);
        ASSERT_TRUE (allowed) << to_string (c.wanted) << ": " << error;
        EXPECT_EQ (*allowed, c.allowed) << to_string (c.wanted) << " became " << to_string (*allowed);
    }

    // Whatever a user drags the window to ends inside the limits at the
    // aspect ratio, to the pixel on the side derived from the other (a pixel
    // of height is `aspect` pixels of width).
    for (int32 w = 50; w <= 3200; w += 197)
        for (int32 h = 50; h <= 3200; h += 211)
        {
            // The steps give 16 widths from 50 to 3005 and 15 heights from 50 to 3004, so the 240
            // pairs fall below, inside and above the limits on both sides.
            const auto allowed = host->check_size_constraint ({ w, h });
            ASSERT_TRUE (allowed);
            EXPECT_TRUE (allowed->width >= min_width && allowed->width <= max_width && allowed->height >= min_height
                         && allowed->height <= max_height)
                << to_string ({ w, h }) << " became " << to_string (*allowed);
            // The error is measured in pixels of width. For 660 x 605 it is 660 - 659.43 = 0.57; a
            // height rounded up by nearly a whole pixel would come close to 1.09, the most that is
            // let through.
            EXPECT_LE (std::abs (allowed->width - allowed->height * aspect), aspect)
                << to_string ({ w, h }) << " became " << to_string (*allowed);
        }
}

// The scale is the process's: the window one editor is dragged to is the
// size the next editor opens at.
TEST (HostView, ResizingSetsTheScaleTheNextEditorOpensAt)
{
    ASSERT_TRUE (have_display());
    auto first = make_plugin();
    ASSERT_NE (first, nullptr);
    auto first_view = open_view (*first);
    ASSERT_NE (first_view, nullptr);
    EXPECT_TRUE (embedded_follows (*first_view));

    std::string error;
    // The size asked for already satisfies the constraint, so it must be granted unchanged. The
    // checks after it compare the view's own size, the host's window and the plug-in's embedded
    // window, which could each lag behind separately.
    const auto set = first_view->request_resize ({ 1099, 1008 }, &error);
    ASSERT_TRUE (set) << error;
    EXPECT_EQ (*set, (View_Size { 1099, 1008 }));
    EXPECT_EQ (first_view->view_size(), *set);
    EXPECT_EQ (first_view->window_size(), *set);
    EXPECT_TRUE (embedded_follows (*first_view));

    // 1099 / 2199 = 0.49977262, saved with every instance's state.
    EXPECT_NE (text_of (first->get_state()).find ("last_resize_scale=\"0.4997726"), std::string::npos);

    // trunc (2199 s) by trunc (1957.5 s + 60 s).
    auto second = make_plugin();
    ASSERT_NE (second, nullptr);
    auto second_view = open_view (*second);
    ASSERT_NE (second_view, nullptr);
    // The first editor is still open at this point. With s = 1099 / 2199 the height is 2017.5 x
    // 0.49977262 = 1008.29, cut to 1008, and the width comes back to 1099.
    EXPECT_EQ (second_view->view_size(), (View_Size { 1099, 1008 }));
    EXPECT_EQ (second_view->window_size(), (View_Size { 1099, 1008 }));
    EXPECT_TRUE (embedded_follows (*second_view));
}

TEST (HostView, OpensAndClosesFiftyTimesWhileAudioRuns)
{
    ASSERT_TRUE (have_display());
    auto plugin = make_plugin();
    ASSERT_NE (plugin, nullptr);
    constexpr int block = 256;
    std::string error;
    ASSERT_TRUE (plugin->prepare (48000.0, block, &error)) << error;

    // The runner gets a plain pointer and the block size the plug-in was prepared with. It spans
    // all fifty rounds, so the plug-in has to stay prepared until stop() below.
    Audio_Runner audio ({ plugin.get() }, block);

    for (int round = 0; round < 50; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        // A new host in each round takes the whole path from construction to destruction, so
        // anything left over from one editor meets the opening of the next.
        Plug_View_Host host (*plugin);
        ASSERT_TRUE (host.open (&error)) << error;
        host.pump (20ms);
        const auto size = host.view_size();
        ASSERT_TRUE (size);
        EXPECT_EQ (host.window_size(), *size);
        EXPECT_GT (host.registered_handlers(), 0) << "the editor gets its events through our run loop";
        // Closed explicitly, so that the closed state can be checked before the destructor runs.
        host.close();
        EXPECT_FALSE (host.is_open());
    }

    // Stopping comes first: the results are read once the runner has finished, and release() must
    // not take the plug-in away while blocks are still being processed.
    audio.stop();
    EXPECT_GT (audio.blocks(), 50);
    EXPECT_TRUE (audio.all_finite());
    plugin->release();
}

// JUCE keeps its descriptors on one frame's run loop; when that view
// closes, the other must get them and keep running.
TEST (HostView, SecondEditorKeepsWorkingAfterTheFirstCloses)
{
    ASSERT_TRUE (have_display());
    auto first = make_plugin();
    auto second = make_plugin();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    auto first_view = open_view (*first);
    auto second_view = open_view (*second);
    ASSERT_NE (first_view, nullptr);
    ASSERT_NE (second_view, nullptr);
    EXPECT_GT (first_view->pump (100ms), 0);
    // Either frame may hold the shared descriptors while both editors are open, so only the sum is
    // checked. After the first view has gone, the second must hold them alone.
    EXPECT_GT (first_view->registered_handlers() + second_view->registered_handlers(), 0);

    first_view->close();
    // Destroying the host as well as closing it makes sure that the remaining editor cannot go on
    // using the first frame.
    first_view.reset();
    EXPECT_GT (second_view->registered_handlers(), 0);
    EXPECT_GT (second_view->pump (200ms), 0) << "the editor's clock runs through the remaining frame";

    std::string error;
    // The request is too tall: 1320 / 1.08996 is about 1211. The width is therefore kept and the
    // height reduced, and the checks below take the height from the granted size.
    const auto set = second_view->request_resize ({ 1320, 1400 }, &error);
    ASSERT_TRUE (set) << error;
    EXPECT_EQ (set->width, 1320);
    EXPECT_EQ (second_view->view_size(), *set);
    EXPECT_TRUE (embedded_follows (*second_view));
    EXPECT_GT (second_view->pump (100ms), 0);

    second_view->close();
    EXPECT_EQ (second_view->registered_handlers(), 0);
}

//==============================================================================
// Broken plug-ins: refused, never crashed on, nothing left behind.
struct View_Probe
{
    // Shared between a test and its fake view: the test sets how the view behaves, and the view
    // records what the host did to it. The view holds only a reference, so the probe must be
    // declared before the controller and the host in order to outlive both.
    bool supports_x11 = true;
    tresult attach_result = Steinberg::kResultTrue;
    // Sizes the view asks the host for from inside attached().
    std::vector<Steinberg::ViewRect> resize_requests;
    // Holds one entry per request in the same order, so a result can be matched to its request by
    // index.
    std::vector<tresult> resize_results;
    int attached = 0, removed = 0, on_size = 0, alive = 0;
    // The pointer last given to setFrame, held without a reference count. It becomes null again
    // only if the host calls setFrame with null.
    Steinberg::IPlugFrame* frame = nullptr;
};

// A scripted editor view whose behaviour comes from the probe. Its constructor and destructor keep
// probe.alive in balance, so a test can see a leaked view after the host has let go of its
// pointer.
class Fake_View : public Com_Object<Steinberg::IPlugView>
{
public:
    explicit Fake_View (View_Probe& p) : probe (p) { ++probe.alive; }
    ~Fake_View() override { --probe.alive; }

    tresult PLUGIN_API isPlatformTypeSupported (Steinberg::FIDString type) override
    {
        // Converting to std::string compares the characters; comparing the two C strings directly
        // would compare addresses.
        return probe.supports_x11 && std::string (type) == Steinberg::kPlatformTypeX11EmbedWindowID ? Steinberg::kResultTrue
                                                                                                     : Steinberg::kResultFalse;
    }
    tresult PLUGIN_API attached (void*, Steinberg::FIDString) override
    {
        // Counted before the result is returned, so a refused attempt counts too.
        ++probe.attached;
        // Each rectangle is copied because resizeView takes a pointer to non-const, and the list
        // of requests should stay as the test wrote it. The calls are made inside attached(),
        // while the host is still in the middle of open(). Without a frame a failure is recorded,
        // which keeps results and requests paired.
        for (auto rect : probe.resize_requests)
            probe.resize_results.push_back (probe.frame != nullptr ? probe.frame->resizeView (this, &rect) : Steinberg::kResultFalse);
        return probe.attach_result;
    }
    tresult PLUGIN_API removed() override { ++probe.removed; return Steinberg::kResultTrue; }
    tresult PLUGIN_API onWheel (float) override { return Steinberg::kResultFalse; }
    tresult PLUGIN_API onKeyDown (Steinberg::char16, Steinberg::int16, Steinberg::int16) override { return Steinberg::kResultFalse; }
    tresult PLUGIN_API onKeyUp (Steinberg::char16, Steinberg::int16, Steinberg::int16) override { return Steinberg::kResultFalse; }
    tresult PLUGIN_API getSize (Steinberg::ViewRect* size) override
    {
        *size = current;
        return Steinberg::kResultTrue;
    }
    tresult PLUGIN_API onSize (Steinberg::ViewRect* size) override
    {
        ++probe.on_size;
        // Stored so that getSize reports the size the host has granted from now on, instead of the
        // initial 320 x 200.
        current = *size;
        return Steinberg::kResultTrue;
    }
    tresult PLUGIN_API onFocus (Steinberg::TBool) override { return Steinberg::kResultTrue; }
    tresult PLUGIN_API setFrame (Steinberg::IPlugFrame* frame) override { probe.frame = frame; return Steinberg::kResultTrue; }
    // This concerns resizing by the host only. The view may still ask for a new size itself
    // through its frame, as the resize test does.
    tresult PLUGIN_API canResize() override { return Steinberg::kResultFalse; }
    tresult PLUGIN_API checkSizeConstraint (Steinberg::ViewRect*) override { return Steinberg::kResultFalse; }

private:
    View_Probe& probe;
    Steinberg::ViewRect current { 0, 0, 320, 200 };
};

// A controller with no parameters and no state. The one method with an effect is createView; the
// others give fixed answers so that the class can stand in for a real controller.
class Fake_Controller : public Com_Object<Vst::IEditController>
{
public:
    Fake_Controller (View_Probe& p, bool has_view) : probe (p), with_view (has_view) {}
    int views_created = 0;

    tresult PLUGIN_API initialize (Steinberg::FUnknown*) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API terminate() override { return Steinberg::kResultOk; }
    tresult PLUGIN_API setComponentState (Steinberg::IBStream*) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API setState (Steinberg::IBStream*) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API getState (Steinberg::IBStream*) override { return Steinberg::kResultOk; }
    int32 PLUGIN_API getParameterCount() override { return 0; }
    tresult PLUGIN_API getParameterInfo (int32, Vst::ParameterInfo&) override { return Steinberg::kResultFalse; }
    tresult PLUGIN_API getParamStringByValue (Vst::ParamID, Vst::ParamValue, Vst::String128) override { return Steinberg::kResultFalse; }
    tresult PLUGIN_API getParamValueByString (Vst::ParamID, Vst::TChar*, Vst::ParamValue&) override { return Steinberg::kResultFalse; }
    Vst::ParamValue PLUGIN_API normalizedParamToPlain (Vst::ParamID, Vst::ParamValue v) override { return v; }
    Vst::ParamValue PLUGIN_API plainParamToNormalized (Vst::ParamID, Vst::ParamValue v) override { return v; }
    Vst::ParamValue PLUGIN_API getParamNormalized (Vst::ParamID) override { return 0.0; }
    tresult PLUGIN_API setParamNormalized (Vst::ParamID, Vst::ParamValue) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API setComponentHandler (Vst::IComponentHandler*) override { return Steinberg::kResultOk; }
    Steinberg::IPlugView* PLUGIN_API createView (Steinberg::FIDString) override
    {
        // Counts the requests, not the views: it also rises when null is returned. A value of zero
        // therefore proves that the host never asked.
        ++views_created;
        return with_view ? new Fake_View (probe) : nullptr;
    }

private:
    View_Probe& probe;
    bool with_view;
};

TEST (HostView, BrokenViewsAreRefusedAndReleased)
{
    ASSERT_TRUE (have_display());
    // The rows fail at successive stages of opening: getting a view, asking for the platform type,
    // and attaching. Each must undo just what was done before it.
    const struct
    {
        const char* name;
        bool has_view, supports_x11;
        tresult attach_result;
        const char* error;
    } cases[] = {
        { "no view", false, true, Steinberg::kResultTrue, "has no editor view" },
        { "no X11 embedding", true, false, Steinberg::kResultTrue, "does not support X11 embedding" },
        { "refuses to attach", true, true, Steinberg::kResultFalse, "refused to attach" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        View_Probe probe;
        probe.supports_x11 = c.supports_x11;
        probe.attach_result = c.attach_result;
        auto controller = owned (new Fake_Controller (probe, c.has_view));
        Plug_View_Host host (controller, std::this_thread::get_id());
        std::string error;
        EXPECT_FALSE (host.open (&error));
        EXPECT_NE (error.find (c.error), std::string::npos) << error;
        EXPECT_FALSE (host.is_open());
        // Host and controller both still exist here, so the view must have been released by the
        // failed open() itself and not by a destructor.
        EXPECT_EQ (probe.alive, 0) << "the view is released";
        EXPECT_EQ (probe.frame, nullptr) << "the view keeps no frame of ours";
        EXPECT_EQ (probe.removed, 0) << "a view that never attached is not removed";
        EXPECT_EQ (host.registered_handlers(), 0);
    }
}

TEST (HostView, NonsenseResizeRequestsAreRefused)
{
    ASSERT_TRUE (have_display());
    View_Probe probe;
    // The order is left, top, right, bottom. The rows are an empty area, a negative width of -5, a
    // width of 100000 beyond what the host accepts, and one usable size, which must still succeed
    // after three refusals.
    probe.resize_requests = { { 0, 0, 0, 0 }, { 0, 0, -5, 300 }, { 0, 0, 100000, 200 }, { 0, 0, 640, 480 } };
    auto controller = owned (new Fake_Controller (probe, true));
    Plug_View_Host host (controller, std::this_thread::get_id());
    std::string error;
    ASSERT_TRUE (host.open (&error)) << error;
    // Has to be an ASSERT, since the lines below index the vector.
    ASSERT_EQ (probe.resize_results.size(), 4u);
    EXPECT_EQ (probe.resize_results[0], Steinberg::kInvalidArgument);
    EXPECT_EQ (probe.resize_results[1], Steinberg::kInvalidArgument);
    EXPECT_EQ (probe.resize_results[2], Steinberg::kInvalidArgument);
    EXPECT_EQ (probe.resize_results[3], Steinberg::kResultTrue);
    EXPECT_EQ (host.window_size(), (View_Size { 640, 480 }));
    EXPECT_EQ (probe.on_size, 1) << "only the valid request reaches onSize";

    // Not resizable: the host does not drag it.
    EXPECT_FALSE (host.request_resize ({ 800, 600 }, &error));
    EXPECT_NE (error.find ("not resizable"), std::string::npos) << error;
    host.close();
    EXPECT_EQ (probe.removed, 1);
    EXPECT_EQ (probe.alive, 0);
}

TEST (HostView, ViewCallsFromAnotherThreadAreRefused)
{
    ASSERT_TRUE (have_display());
    View_Probe probe;
    auto controller = owned (new Fake_Controller (probe, true));
    Plug_View_Host host (controller, std::this_thread::get_id());
    // Starts as true so that only a real refusal can turn it false.
    bool opened = true;
    std::string error;
    std::thread other ([&] { opened = host.open (&error); });
    // Joining before the results are read makes the other thread's writes to opened and error
    // visible here without a lock.
    other.join();
    EXPECT_FALSE (opened);
    EXPECT_NE (error.find ("thread"), std::string::npos) << error;
    EXPECT_EQ (controller->views_created, 0);

    ASSERT_TRUE (host.open (&error)) << error;
    // Starts with a value, so finding it empty later shows that view_size() returned nothing on
    // the wrong thread.
    std::optional<View_Size> size_elsewhere { View_Size {} };
    std::thread again ([&] {
        size_elsewhere = host.view_size();
        host.close();   // refused: the view stays open
    });
    again.join();
    EXPECT_FALSE (size_elsewhere);
    EXPECT_TRUE (host.is_open());
    host.close();
    EXPECT_EQ (probe.alive, 0);
}

//==============================================================================
// The run loop itself: descriptors and timers registered by a plug-in are
// serviced on the pumping thread and stop the moment they are unregistered.
struct Fd_Probe : Com_Object<Steinberg::Linux::IEventHandler>
{
    int calls = 0, fd = -1;
    std::function<void()> on_call;
    void PLUGIN_API onFDIsSet (Steinberg::Linux::FileDescriptor d) override
    {
        ++calls;
        fd = d;
        char byte;
        // Takes one byte per call. The byte must be consumed, or the descriptor stays readable and
        // the handler is called again; any second byte stays in the pipe for a further call.
        [[maybe_unused]] const auto n = ::read (d, &byte, 1);
        if (on_call)
            on_call();
    }
};

struct Timer_Probe : Com_Object<Steinberg::Linux::ITimerHandler>
{
    int calls = 0;
    void PLUGIN_API onTimer() override { ++calls; }
};

TEST (HostView, RunLoopServicesDescriptorsAndTimersUntilUnregistered)
{
    auto& loop = Ui_Run_Loop::instance();
    int pipe_fds[2];
    ASSERT_EQ (::pipe (pipe_fds), 0);
    auto handler = owned (new Fd_Probe());
    auto timer = owned (new Timer_Probe());
    // Only the addresses are used, as keys that tell one owner's registrations from another's.
    int owner_a = 0, owner_b = 0;

    EXPECT_EQ (loop.add_handler (&owner_a, nullptr, pipe_fds[0]), Steinberg::kInvalidArgument);
    EXPECT_EQ (loop.add_timer (&owner_a, timer, 0), Steinberg::kInvalidArgument);
    ASSERT_EQ (loop.add_handler (&owner_a, handler, pipe_fds[0]), Steinberg::kResultTrue);
    ASSERT_EQ (loop.add_timer (&owner_a, timer, 10), Steinberg::kResultTrue);

    EXPECT_EQ (loop.pump (0ms), 0) << "nothing readable, no timer due";
    ASSERT_EQ (::write (pipe_fds[1], "x", 1), 1);
    // At 10 ms per tick about ten ticks fit into 105 ms, and the upper bound of 11 leaves one
    // spare. The lower bound is just 1 because a busy machine may deliver far fewer.
    loop.pump (105ms);
    EXPECT_EQ (handler->calls, 1);
    EXPECT_EQ (handler->fd, pipe_fds[0]);
    // Every 10 ms, and never in a burst to catch up.
    EXPECT_GE (timer->calls, 1);
    EXPECT_LE (timer->calls, 11);

    // Another owner's unregistering leaves ours alone; a handler that
    // unregisters itself from its callback is not called again.
    EXPECT_EQ (loop.remove_handler (&owner_b, handler), Steinberg::kInvalidArgument);
    // The handler is captured by reference, so it does not hold a counted reference to itself. The
    // local pointer keeps it alive while it is removed inside its own callback.
    handler->on_call = [&] { loop.remove_handler (&owner_a, handler); };
    // Two bytes are written but one is read per call, so the pipe is still readable after the
    // handler has removed itself. A total of 2 calls, not 3, shows that the removal took effect at
    // once.
    ASSERT_EQ (::write (pipe_fds[1], "yz", 2), 2);
    loop.pump (30ms);
    EXPECT_EQ (handler->calls, 2);
    EXPECT_EQ (loop.handler_count (&owner_a), 0);

    EXPECT_EQ (loop.remove_timer (&owner_a, timer), Steinberg::kResultTrue);
    const auto timer_calls = timer->calls;
    loop.pump (30ms);
    EXPECT_EQ (timer->calls, timer_calls);

    loop.add_handler (&owner_a, handler, pipe_fds[0]);
    loop.add_timer (&owner_a, timer, 5);
    // Clears both kinds of registration for one owner. It comes before the pipe is closed, as the
    // loop is shared by the process and would otherwise keep watching a descriptor number that can
    // be reused.
    loop.remove_all (&owner_a);
    EXPECT_EQ (loop.handler_count (&owner_a), 0);
    EXPECT_EQ (loop.timer_count (&owner_a), 0);
    ::close (pipe_fds[0]);
    ::close (pipe_fds[1]);
}

} // namespace
} // namespace host_test
