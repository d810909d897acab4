// JUCE's X11 declarations (XWindowSystem, X11Symbols) come with its headers
// only on request, and before anything else includes them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/controls/Keyboard_Capture.h"

#include <dlfcn.h>

namespace
{
// JUCE loads libX11 at run time and offers no keyboard grab of its own; the
// plug-in links no X library, so the grab is looked up in the loaded one.
struct Keyboard_Grab_Functions
{
    using Grab = int (*) (::Display*, ::Window, int, int, int, ::Time);
    using Ungrab = int (*) (::Display*, ::Time);
    Grab grab = nullptr;
    Ungrab ungrab = nullptr;

    static const Keyboard_Grab_Functions& get()
    {
        static const Keyboard_Grab_Functions functions = [] {
            Keyboard_Grab_Functions f;
            for (const char* name : { "libX11.so.6", "libX11.so" })
                if (void* lib = ::dlopen (name, RTLD_LAZY | RTLD_NOLOAD))
                {
                    f.grab = reinterpret_cast<Grab> (::dlsym (lib, "XGrabKeyboard"));
                    f.ungrab = reinterpret_cast<Ungrab> (::dlsym (lib, "XUngrabKeyboard"));
                    // The library stays loaded: JUCE holds it too.
                    ::dlclose (lib);
                    if (f.grab != nullptr && f.ungrab != nullptr)
                        break;
                    f = {};
                }
            return f;
        }();
        return functions;
    }
};

::Display* x_display()
{
    if (auto* xws = juce::XWindowSystem::getInstanceWithoutCreating())
        return xws->getDisplay();
    return nullptr;
}

bool is_viewable (::Display* d, ::Window w)
{
    XWindowAttributes a {};
    return w != 0 && juce::X11Symbols::getInstance()->xGetWindowAttributes (d, w, &a) != 0 && a.map_state == IsViewable;
}
} // namespace

void Keyboard_Capture::take (const juce::Component& c)
{
    auto* peer = c.getPeer();
    auto* d = x_display();
    if (peer == nullptr || d == nullptr)
        return;
    const auto w = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    if (w == 0 || ! is_viewable (d, w))
        return;

    if (window != w)
    {
        release();
        ::Window focus = 0;
        int revert = 0;
        x->xGetInputFocus (d, &focus, &revert);
        previous_focus = focus;
        previous_revert = revert;
        window = w;
        const auto& f = Keyboard_Grab_Functions::get();
        grabbed = f.grab != nullptr && f.grab (d, w, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    }
    x->xSetInputFocus (d, w, RevertToParent, CurrentTime);
    x->xFlush (d);
}

void Keyboard_Capture::release()
{
    if (window == 0)
        return;
    const auto w = (::Window) window;
    const auto previous = (::Window) previous_focus;
    const bool was_grabbed = grabbed;
    window = 0;
    previous_focus = 0;
    grabbed = false;

    auto* d = x_display();
    if (d == nullptr)
        return;
    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    if (was_grabbed)
        if (const auto& f = Keyboard_Grab_Functions::get(); f.ungrab != nullptr)
            f.ungrab (d, CurrentTime);

    // Only a focus that is still ours goes back; one the user or the host
    // moved meanwhile stays where they put it.
    ::Window focus = 0;
    int revert = 0;
    x->xGetInputFocus (d, &focus, &revert);
    if (focus == w && previous != w)
    {
        if (previous == PointerRoot || previous == None)
            x->xSetInputFocus (d, previous, previous_revert, CurrentTime);
        else if (is_viewable (d, previous))
            x->xSetInputFocus (d, previous, previous_revert, CurrentTime);
    }
    x->xFlush (d);
}

bool Keyboard_Capture::button_down_outside() const
{
    auto* d = x_display();
    if (window == 0 || d == nullptr)
        return false;
    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window root = 0, child = 0;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned int mask = 0;
    if (x->xQueryPointer (d, (::Window) window, &root, &child, &root_x, &root_y, &win_x, &win_y, &mask) == 0)
        return false; // the pointer is on another screen
    if ((mask & (Button1Mask | Button2Mask | Button3Mask)) == 0)
        return false;
    XWindowAttributes a {};
    if (x->xGetWindowAttributes (d, (::Window) window, &a) == 0)
        return false;
    return win_x < 0 || win_y < 0 || win_x >= a.width || win_y >= a.height;
}
