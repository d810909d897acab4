/*
 * Forwards pointer reads, moves and unbounded dragging to JUCE's main mouse source, but only while
 * a primary display exists. Callers go through `get()`, which returns the installed override if
 * there is one and otherwise a single system control built on first use.
 */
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
