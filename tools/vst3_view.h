// The editor side of a Linux DAW: the plug-in's view in an X11 window of its
// own, driven by the host's UI run loop. Xlib stays inside vst3_view.cpp.
#pragma once

#include "vst3_common.h"
#include "vst3_run_loop.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vst3_host
{

class Loaded_Plugin;

struct View_Size
{
    int32 width = 0;
    int32 height = 0;
    bool operator== (const View_Size& other) const { return width == other.width && height == other.height; }
    bool operator!= (const View_Size& other) const { return ! (*this == other); }
};

std::string to_string (const View_Size& size);

class Plug_Frame;

// The plug-in's editor in a top-level X11 window of its own: createView,
// attached with an X11 embed window ID, sizing through IPlugFrame and
// checkSizeConstraint/onSize, events through the frame's IRunLoop, and
// removed/release on close. Every call must come from the controller's
// thread; calls from other threads are refused. Close it (or let it go)
// before the plug-in's controller is terminated.
class Plug_View_Host
{
public:
    explicit Plug_View_Host (Loaded_Plugin& plugin);
    // Any controller, created on `ui_thread` (tests of broken plug-ins).
    Plug_View_Host (Vst::IEditController* controller, std::thread::id ui_thread);
    ~Plug_View_Host();

    Plug_View_Host (const Plug_View_Host&) = delete;
    Plug_View_Host& operator= (const Plug_View_Host&) = delete;

    // Fails, with the reason, when there is no X display, the plug-in has no
    // view, the view refuses X11 embedding or refuses to attach.
    bool open (std::string* error);
    void close();
    bool is_open() const { return view != nullptr; }

    // The size the view reports (getSize).
    std::optional<View_Size> view_size() const;
    // Our window, as we last sized it.
    View_Size window_size() const { return window_extent; }
    // The plug-in's own window inside ours, as the X server has it.
    std::optional<View_Size> embedded_size() const;
    bool can_resize() const;

    // checkSizeConstraint on a rectangle of this size.
    std::optional<View_Size> check_size_constraint (View_Size wanted, std::string* error = nullptr) const;
    // What a DAW does while the user drags the window's edge:
    // checkSizeConstraint, resize the window, onSize. Returns the size set.
    std::optional<View_Size> request_resize (View_Size wanted, std::string* error = nullptr);
    // What a DAW that does not ask the view first does (Ardour 7, whose
    // window frame the user drags): resize the window, onSize.
    bool force_resize (View_Size size, std::string* error = nullptr);
    // Whether the plug-in's resizeView is followed (the default) or refused
    // with kResultFalse, the window left as it is.
    void follow_resize_requests (bool follow) { follows_resize_requests = follow; }

    // The UI run loop, from this host's thread.
    int pump (std::chrono::milliseconds duration);
    bool pump_until (const std::function<bool()>& done, std::chrono::milliseconds timeout);

    // resizeView calls from the plug-in since open, and the sizes asked for.
    int resize_requests() const { return resize_view_calls; }
    const std::vector<View_Size>& requested_sizes() const { return sizes_requested; }
    // What the plug-in registered through this view's frame.
    int registered_handlers() const;
    int registered_timers() const;
    Steinberg::IPlugView* plug_view() const { return view.get(); }
    // Our X11 window (0 while closed), e.g. for pointer tools to aim at.
    unsigned long x_window() const { return window; }
    // Moves our window to a place on the screen, as a window manager or the
    // user would, and says where the X server has it afterwards.
    bool move_window (int x, int y);
    std::optional<std::pair<int, int>> window_position() const;
    // What the screen shows of our window and the plug-in's inside it, as
    // 0xRRGGBB pixels row by row.
    struct Window_Image
    {
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;
        uint32_t at (int x, int y) const { return pixels[(size_t) y * (size_t) width + (size_t) x]; }
    };
    std::optional<Window_Image> capture() const;

    // Key presses X delivered to our own window since open (the plug-in's
    // window inside it takes its own): keys that reached the host.
    int host_key_presses() const { return key_presses; }
    // Gives X's input focus to our own window, as a host that keeps the
    // keyboard for itself does.
    bool focus_host_window();

    // X errors seen by the process (plug-in and host alike) since start.
    static int x_errors();

private:
    friend class Plug_Frame;
    tresult on_resize_view (Steinberg::IPlugView* from, Steinberg::ViewRect* rect);
    bool on_ui_thread (std::string* error) const;
    // On the UI thread with the view open; else says which is missing.
    bool view_ready (std::string* error) const;
    // The steps of open.
    bool open_display (std::string* error);
    bool create_view (std::string* error);
    bool create_window (std::string* error);
    bool attach_view (std::string* error);
    // The X display (a Display*) with our window, synchronised; null when
    // closed or called off the UI thread.
    void* synced_display() const;
    void resize_window (View_Size size);
    void drain_x_events();

    Steinberg::IPtr<Vst::IEditController> controller;
    std::thread::id ui_thread;
    std::unique_ptr<Plug_Frame> frame;
    Steinberg::IPtr<Steinberg::IPlugView> view;
    void* display = nullptr;           // Display*
    unsigned long window = 0;          // X11 Window
    int display_callback = -1;
    bool attached = false;
    int on_size_depth = 0;
    int resize_view_calls = 0;
    int key_presses = 0;
    bool follows_resize_requests = true;
    std::vector<View_Size> sizes_requested;
    View_Size window_extent;
};

} // namespace vst3_host
