// JUCE's X11 declarations come with its headers only on request, and before
// anything else includes them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Pointer_Control.h"

#include <atomic>

namespace
{
class System_Pointer_Control final : public Pointer_Control
{
public:
    void set_unbounded_movement (bool enabled) override
    {
        if (has_display())
            main_source().enableUnboundedMouseMovement (enabled, false);
        // Recorded even with no display, so `is_unbounded` reports the last request, not what the
        // system did.
        unbounded = enabled;
    }

    bool is_unbounded() const override { return unbounded; }

    juce::Point<float> get_position() const override
    {
        // Without a display the position reads as (0, 0).
        return has_display() ? main_source().getScreenPosition() : juce::Point<float>();
    }

    void set_position (juce::Point<float> p) override
    {
        if (has_display())
            main_source().setScreenPosition (p);
    }

    Pointer_Window window_under_pointer() const override
    {
        auto* xws = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* d = xws != nullptr ? xws->getDisplay() : nullptr;
        if (d == nullptr)
            return {};
        auto* x = juce::X11Symbols::getInstance();
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        // Down from the root, one child at a time, to the window that has
        // no child under the pointer.
        ::Window w = x->xDefaultRootWindow (d);
        for (int depth = 0; depth < 32; ++depth)
        {
            ::Window root = 0, child = 0;
            int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
            unsigned int mask = 0;
            if (! x->xQueryPointer (d, w, &root, &child, &root_x, &root_y, &win_x, &win_y, &mask))
                return {};
            if (child == None)
                return { (juce::uint64) w, { win_x, win_y } };
            w = child;
        }
        return {};
    }

private:
    // False on a headless machine, where JUCE has no X display to talk to.
    static bool has_display() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }
    static juce::MouseInputSource main_source() { return juce::Desktop::getInstance().getMainMouseSource(); }

    bool unbounded = false;
};

std::atomic<Pointer_Control*> override_control { nullptr };
} // namespace

Pointer_Control& Pointer_Control::get()
{
    if (auto* o = override_control.load())
        return *o;
    static System_Pointer_Control system;
    return system;
}

void Pointer_Control::set_override (Pointer_Control* replacement)
{
    override_control.store (replacement);
}
