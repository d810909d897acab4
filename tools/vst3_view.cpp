// The editor side of the console host: the plug-in frame and X11 window of a
// Linux DAW. Its own file because Xlib's macros (None, Bool, Status...) must
// not meet the rest of the host.
#include "vst3_view.h"
#include "vst3_internal.h"
#include "vst3_plugin.h"

#include <cstdlib>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vst3_host
{
using namespace Steinberg;

std::string to_string (const View_Size& size)
{
    return std::to_string (size.width) + " x " + std::to_string (size.height);
}

//==============================================================================
// The frame a view gets: resize requests go to the view host, the run loop
// to the UI loop under this frame's name.
class Plug_Frame final : public IPlugFrame, public Linux::IRunLoop
{
public:
    explicit Plug_Frame (Plug_View_Host& owner) : host (owner) {}

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override { return host.on_resize_view (view, newSize); }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        return Ui_Run_Loop::instance().add_handler (this, handler, fd);
    }
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        return Ui_Run_Loop::instance().remove_handler (this, handler);
    }
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        return Ui_Run_Loop::instance().add_timer (this, handler, milliseconds);
    }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        return Ui_Run_Loop::instance().remove_timer (this, handler);
    }

    // The view host owns the frame and keeps it until the view is gone. The
    // count cannot decide that: JUCE takes a reference to the run loop on
    // every attach and never gives it back.
    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override { return --references; }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
            *obj = static_cast<IPlugFrame*> (this);
        else if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
            *obj = static_cast<Linux::IRunLoop*> (this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        addRef();
        return kResultOk;
    }

private:
    Plug_View_Host& host;
    std::atomic<uint32> references { 1 };
};

//==============================================================================
namespace
{
std::atomic<int> x_error_count { 0 };

// A DAW's handler: Xlib's default one ends the process on any error, also on
// one the plug-in causes on its own connection.
int count_x_error (Display*, XErrorEvent*)
{
    ++x_error_count;
    return 0;
}

void prepare_xlib()
{
    static std::once_flag once;
    std::call_once (once, [] {
        XInitThreads();
        XSetErrorHandler (count_x_error);
    });
}

Display* as_display (void* d) { return static_cast<Display*> (d); }

// Largest window side we create or accept from a plug-in.
constexpr int32 max_window_side = 16384;

bool valid (View_Size s) { return s.width > 0 && s.height > 0 && s.width <= max_window_side && s.height <= max_window_side; }
} // namespace

int Plug_View_Host::x_errors() { return x_error_count.load(); }

Plug_View_Host::Plug_View_Host (Loaded_Plugin& plugin) : Plug_View_Host (plugin.controller(), plugin.controller_thread()) {}

Plug_View_Host::Plug_View_Host (Vst::IEditController* edit_controller, std::thread::id thread)
    : controller (edit_controller), ui_thread (thread)
{
}

Plug_View_Host::~Plug_View_Host()
{
    close();
}

bool Plug_View_Host::on_ui_thread (std::string* error) const
{
    if (std::this_thread::get_id() == ui_thread)
        return true;
    return fail (error, "view calls belong on the thread that created the controller");
}

bool Plug_View_Host::view_ready (std::string* error) const
{
    if (! on_ui_thread (error))
        return false;
    if (view == nullptr)
        return fail (error, "the view is not open");
    return true;
}

//==============================================================================
bool Plug_View_Host::open (std::string* error)
{
    if (! on_ui_thread (error))
        return false;
    if (view != nullptr || display != nullptr)
        return fail (error, "the view is already open");
    if (controller == nullptr)
        return fail (error, "no controller");

    if (! open_display (error) || ! create_view (error) || ! create_window (error) || ! attach_view (error))
    {
        close();
        return false;
    }
    pump (std::chrono::milliseconds (0));
    return true;
}

bool Plug_View_Host::open_display (std::string* error)
{
    // Before anything of the plug-in's: JUCE's editor uses the X display
    // without checking that it has one.
    prepare_xlib();
    display = XOpenDisplay (nullptr);
    if (display != nullptr)
        return true;
    const char* name = std::getenv ("DISPLAY");
    return fail (error, std::string ("cannot open the X display \"") + (name != nullptr ? name : "")
                            + "\": there is no X server to show the editor on");
}

bool Plug_View_Host::create_view (std::string* error)
{
    auto* created = controller->createView (Vst::ViewType::kEditor);
    if (created == nullptr)
        return fail (error, "the plug-in has no editor view");
    view = owned (created);

    if (const auto r = view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID); r != kResultTrue)
        return fail (error, "the view does not support X11 embedding: " + tresult_name (r));

    frame = std::make_unique<Plug_Frame> (*this);
    view->setFrame (frame.get());
    return true;
}

bool Plug_View_Host::create_window (std::string* error)
{
    // The window starts at the view's size, as a DAW opens it.
    View_Size start { 400, 300 };
    if (const auto s = view_size(); s && valid (*s))
        start = *s;

    auto* dpy = as_display (display);
    const auto screen = DefaultScreen (dpy);
    window = XCreateSimpleWindow (dpy, RootWindow (dpy, screen), 0, 0, (unsigned) start.width, (unsigned) start.height, 0,
                                  BlackPixel (dpy, screen), BlackPixel (dpy, screen));
    if (window == 0)
        return fail (error, "cannot create an X window");
    window_extent = start;
    // Keys too: those that reach us are counted (the plug-in's window asks
    // for its own, which X then never passes on to ours).
    XSelectInput (dpy, window, StructureNotifyMask | KeyPressMask);
    XStoreName (dpy, window, "Sol Vane Console Host");
    XMapWindow (dpy, window);
    XSync (dpy, False);
    display_callback = Ui_Run_Loop::instance().add_host_callback (ConnectionNumber (dpy), [this] { drain_x_events(); });
    return true;
}

bool Plug_View_Host::attach_view (std::string* error)
{
    const auto r = view->attached (reinterpret_cast<void*> (window), kPlatformTypeX11EmbedWindowID);
    if (r != kResultTrue)
        return fail (error, "the view refused to attach to the X11 window: " + tresult_name (r));
    attached = true;

    if (const auto s = view_size(); s && valid (*s) && *s != window_extent)
        resize_window (*s);
    return true;
}

void Plug_View_Host::close()
{
    // Never touch the view from another thread, even to close it.
    if (! on_ui_thread (nullptr))
        return;

    if (view != nullptr)
    {
        if (attached)
            view->removed();
        view->setFrame (nullptr);
        view = nullptr;
    }
    attached = false;

    if (frame != nullptr)
    {
        Ui_Run_Loop::instance().remove_all (frame.get());
        frame.reset();
    }
    if (display_callback >= 0)
        Ui_Run_Loop::instance().remove_host_callback (display_callback);
    display_callback = -1;

    if (display != nullptr)
    {
        auto* dpy = as_display (display);
        if (window != 0)
            XDestroyWindow (dpy, window);
        XSync (dpy, False);
        XCloseDisplay (dpy);
    }
    window = 0;
    display = nullptr;
    window_extent = {};
    resize_view_calls = 0;
    key_presses = 0;
    sizes_requested.clear();
}

//==============================================================================
std::optional<View_Size> Plug_View_Host::view_size() const
{
    if (view == nullptr || ! on_ui_thread (nullptr))
        return std::nullopt;
    ViewRect rect;
    if (view->getSize (&rect) != kResultTrue)
        return std::nullopt;
    return View_Size { rect.getWidth(), rect.getHeight() };
}

void* Plug_View_Host::synced_display() const
{
    if (display == nullptr || window == 0 || ! on_ui_thread (nullptr))
        return nullptr;
    XSync (as_display (display), False);
    return display;
}

std::optional<View_Size> Plug_View_Host::embedded_size() const
{
    auto* dpy = as_display (synced_display());
    if (dpy == nullptr)
        return std::nullopt;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree (dpy, window, &root, &parent, &children, &count) == 0)
        return std::nullopt;
    std::optional<View_Size> size;
    XWindowAttributes attributes {};
    // The plug-in may destroy its window meanwhile: the query then fails
    // through our error handler instead of ending the process.
    if (count > 0 && XGetWindowAttributes (dpy, children[count - 1], &attributes) != 0)
        size = View_Size { attributes.width, attributes.height };
    if (children != nullptr)
        XFree (children);
    return size;
}

bool Plug_View_Host::move_window (int x, int y)
{
    auto* dpy = as_display (synced_display());
    if (dpy == nullptr)
        return false;
    XMoveWindow (dpy, window, x, y);
    XSync (dpy, False);
    const auto now = window_position();
    return now && now->first == x && now->second == y;
}

bool Plug_View_Host::focus_host_window()
{
    auto* dpy = as_display (synced_display());
    if (dpy == nullptr)
        return false;
    XSetInputFocus (dpy, window, RevertToParent, CurrentTime);
    XSync (dpy, False);
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus (dpy, &focus, &revert);
    return focus == window;
}

std::optional<std::pair<int, int>> Plug_View_Host::window_position() const
{
    auto* dpy = as_display (synced_display());
    if (dpy == nullptr)
        return std::nullopt;
    int x = 0, y = 0;
    ::Window child = 0;
    if (XTranslateCoordinates (dpy, window, DefaultRootWindow (dpy), 0, 0, &x, &y, &child) == 0)
        return std::nullopt;
    return std::pair<int, int> { x, y };
}

std::optional<Plug_View_Host::Window_Image> Plug_View_Host::capture() const
{
    auto* dpy = as_display (synced_display());
    if (dpy == nullptr)
        return std::nullopt;
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (dpy, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return std::nullopt;
    const auto at = window_position();
    if (! at)
        return std::nullopt;
    // From the root window: what a window of another depth inside ours
    // shows is undefined when read through ours.
    XImage* image = XGetImage (dpy, DefaultRootWindow (dpy), at->first, at->second, (unsigned) attributes.width,
                               (unsigned) attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return std::nullopt;
    Window_Image out;
    out.width = attributes.width;
    out.height = attributes.height;
    out.pixels.resize ((size_t) out.width * (size_t) out.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.pixels[(size_t) y * (size_t) out.width + (size_t) x] = (uint32_t) (XGetPixel (image, x, y) & 0xffffff);
    XDestroyImage (image);
    return out;
}

//==============================================================================
bool Plug_View_Host::can_resize() const
{
    return view != nullptr && on_ui_thread (nullptr) && view->canResize() == kResultTrue;
}

std::optional<View_Size> Plug_View_Host::check_size_constraint (View_Size wanted, std::string* error) const
{
    const auto refuse = [&] (const std::string& message) -> std::optional<View_Size> {
        fail (error, message);
        return std::nullopt;
    };
    if (! view_ready (error))
        return std::nullopt;
    if (! valid (wanted))
        return refuse ("no window can be " + to_string (wanted));
    ViewRect rect (0, 0, wanted.width, wanted.height);
    if (const auto r = view->checkSizeConstraint (&rect); r != kResultTrue)
        return refuse ("checkSizeConstraint: " + tresult_name (r));
    return View_Size { rect.getWidth(), rect.getHeight() };
}

std::optional<View_Size> Plug_View_Host::request_resize (View_Size wanted, std::string* error)
{
    const auto refuse = [&] (const std::string& message) -> std::optional<View_Size> {
        fail (error, message);
        return std::nullopt;
    };
    if (! view_ready (error))
        return std::nullopt;
    if (view->canResize() != kResultTrue)
        return refuse ("the view is not resizable");

    std::string constraint_error;
    const auto allowed = check_size_constraint (wanted, &constraint_error);
    if (! allowed)
        return refuse (constraint_error);
    if (! valid (*allowed))
        return refuse ("checkSizeConstraint gave " + to_string (*allowed));

    resize_window (*allowed);
    ViewRect rect (0, 0, allowed->width, allowed->height);
    ++on_size_depth;
    const auto r = view->onSize (&rect);
    --on_size_depth;
    if (r != kResultTrue)
        return refuse ("onSize: " + tresult_name (r));
    return allowed;
}

bool Plug_View_Host::force_resize (View_Size size, std::string* error)
{
    if (! view_ready (error))
        return false;
    if (! valid (size))
        return fail (error, "no window can be " + to_string (size));
    resize_window (size);
    ViewRect rect (0, 0, size.width, size.height);
    ++on_size_depth;
    const auto r = view->onSize (&rect);
    --on_size_depth;
    if (r != kResultTrue)
        return fail (error, "onSize: " + tresult_name (r));
    return true;
}

tresult Plug_View_Host::on_resize_view (IPlugView* from, ViewRect* rect)
{
    if (! on_ui_thread (nullptr))
        return kResultFalse;
    if (from == nullptr || rect == nullptr || from != view.get() || window == 0)
        return kInvalidArgument;
    ++resize_view_calls;
    const View_Size size { rect->getWidth(), rect->getHeight() };
    if (! valid (size))
        return kInvalidArgument;
    sizes_requested.push_back (size);
    if (! follows_resize_requests)
        return kResultFalse;

    // The window follows, then the view is told, in the same call as the
    // interface asks. A plug-in that answers onSize with another
    // resizeView gets one more round, not an endless one.
    resize_window (size);
    if (on_size_depth < 2)
    {
        ViewRect new_size (0, 0, size.width, size.height);
        ++on_size_depth;
        view->onSize (&new_size);
        --on_size_depth;
    }
    return kResultTrue;
}

void Plug_View_Host::resize_window (View_Size size)
{
    if (display == nullptr || window == 0)
        return;
    auto* dpy = as_display (display);
    XResizeWindow (dpy, window, (unsigned) size.width, (unsigned) size.height);
    // Synchronously, so that the window's own configure events are queued
    // before any later size of ours (see drain_x_events).
    XSync (dpy, False);
    window_extent = size;
}

void Plug_View_Host::drain_x_events()
{
    if (display == nullptr)
        return;
    auto* dpy = as_display (display);
    std::optional<View_Size> configured;
    while (XPending (dpy) > 0)
    {
        XEvent event;
        XNextEvent (dpy, &event);
        if (event.type == ConfigureNotify && event.xconfigure.window == window)
            configured = View_Size { event.xconfigure.width, event.xconfigure.height };
        else if (event.type == KeyPress && event.xkey.window == window)
            ++key_presses;
    }
    // Only the last size counts: earlier ones are our own, already replaced.
    // A different one came from a window manager or the user.
    if (configured && *configured != window_extent && can_resize())
        request_resize (*configured);
}

int Plug_View_Host::pump (std::chrono::milliseconds duration)
{
    if (! on_ui_thread (nullptr))
        return 0;
    // Events Xlib already read off the connection leave nothing readable.
    drain_x_events();
    return Ui_Run_Loop::instance().pump (duration);
}

bool Plug_View_Host::pump_until (const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    if (! on_ui_thread (nullptr))
        return false;
    drain_x_events();
    return Ui_Run_Loop::instance().pump_until (done, timeout);
}

int Plug_View_Host::registered_handlers() const
{
    return frame != nullptr ? Ui_Run_Loop::instance().handler_count (frame.get()) : 0;
}

int Plug_View_Host::registered_timers() const
{
    return frame != nullptr ? Ui_Run_Loop::instance().timer_count (frame.get()) : 0;
}

} // namespace vst3_host
