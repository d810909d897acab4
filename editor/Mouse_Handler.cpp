#include "editor/Mouse_Handler.h"

#include "editor/Pointer_Control.h"

int Mouse_Mode::of (const juce::ModifierKeys& mods)
{
    if (mods.isAltDown())
        return alt;
    if (mods.isRightButtonDown())
        return mods.isCtrlDown() ? ctrl_right : right;
    if (mods.isCtrlDown())
        return mods.isShiftDown() ? ctrl_shift : ctrl;
    return plain;
}

MouseHandler::~MouseHandler()
{
    if (hiding)
    {
        auto& pointer = Pointer_Control::get();
        pointer.set_unbounded_movement (false);
        pointer.set_position (position_before_hiding);
    }
}

void MouseHandler::set_press (const juce::MouseEvent& e)
{
    mouse_down_position = e.getScreenPosition().toFloat();
    last_mouse_position = mouse_down_position;
    const auto* c = e.eventComponent;
    const float w = c != nullptr ? (float) c->getWidth() : 0.0f;
    const float h = c != nullptr ? (float) c->getHeight() : 0.0f;
    relative_position_on_down = { w > 0.0f ? e.position.x / w : 0.0f, h > 0.0f ? e.position.y / h : 0.0f };
}

void MouseHandler::hide_mouse_cursor()
{
    auto& pointer = Pointer_Control::get();
    if (! hiding)
        position_before_hiding = pointer.get_position();
    hiding = true;
    pointer.set_unbounded_movement (true);
}

namespace
{
// The last pixel inside `area` nearest to `p`: a pointer the editor moves
// never lands on other windows or beyond the editor's own edges.
juce::Point<float> inside (juce::Rectangle<int> area, juce::Point<float> p)
{
    if (area.isEmpty())
        return p;
    return { juce::jlimit ((float) area.getX(), (float) area.getRight() - 1.0f, p.x),
             juce::jlimit ((float) area.getY(), (float) area.getBottom() - 1.0f, p.y) };
}

// Moves the pointer onto `p`, kept within the window that holds `control`.
void move_pointer (const juce::Component& control, juce::Point<float> p)
{
    const auto* top = control.getTopLevelComponent();
    Pointer_Control::get().set_position (inside (top != nullptr ? top->getScreenBounds() : control.getScreenBounds(), p));
}
} // namespace

void MouseHandler::show_mouse_cursor (const juce::Component& control)
{
    auto& pointer = Pointer_Control::get();
    const auto p = pointer.get_position();
    pointer.set_unbounded_movement (false);
    hiding = false;

    // Showing the pointer again takes nothing more on X11. The remembered
    // position of an unbounded drag can lie far outside the control (or the
    // screen); it is kept on the control, so the pointer never visits
    // another window, a screen corner or another control of the editor.
    pointer.set_position (inside (control.getScreenBounds(), p));
}

void MouseHandler::set_mouse_position_on_up (const juce::Component& control)
{
    const auto origin = control.getScreenPosition().toFloat();
    move_pointer (control, origin + juce::Point<float> (relative_position_on_down.x * (float) control.getWidth(),
                                                        relative_position_on_down.y * (float) control.getHeight()));
}

void MouseHandler::set_mouse_position_given_mouse_wheel_move()
{
    if (move_after_wheel && wheel_component != nullptr)
    {
        const auto& c = *wheel_component;
        const auto origin = c.getScreenPosition().toFloat();
        move_pointer (c, origin + juce::Point<float> (wheel_relative_position.x * (float) c.getWidth(),
                                                      wheel_relative_position.y * (float) c.getHeight()));
    }
    move_after_wheel = false;
    wheel_component = nullptr;
}
