#include "editor/Mouse_Handler.h"

#include "editor/Editor_Children.h"
#include "editor/PluginEditor.h"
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

//==============================================================================
namespace
{
bool holds (const juce::Component& editor, const juce::Component* c)
{
    return c != nullptr && (c == &editor || editor.isParentOf (c));
}

juce::uint64 window_of (const juce::ComponentPeer& peer)
{
    return (juce::uint64) (juce::pointer_sized_uint) peer.getNativeHandle();
}

bool is_front (juce::ComponentPeer& peer)
{
    auto& desktop = juce::Desktop::getInstance();
    const int n = desktop.getNumComponents();
    return n > 0 && desktop.getComponent (n - 1) == &peer.getComponent();
}
} // namespace

Pointer_Window_Listener::~Pointer_Window_Listener() = default;

juce::Component* Pointer_Window_Listener::editor_under_pointer (const Editor_Children& hub, Pointer_Control::Pointer_Window& where)
{
    std::vector<Editor_Children*> editors;
    {
        auto& cm = *hub.communication_module;
        const juce::ScopedLock sl (cm.lock);
        editors = cm.editors;
    }
    // One window cannot be mistaken for another.
    if (editors.size() < 2)
        return nullptr;
    where = Pointer_Control::get().window_under_pointer();
    if (where.window == 0)
        return nullptr;
    for (auto* other : editors)
    {
        juce::Component& e = other->editor;
        if (auto* peer = e.getPeer(); peer != nullptr && window_of (*peer) == where.window)
            return &e;
    }
    return nullptr;
}

void Pointer_Window_Listener::mouseEnter (const juce::MouseEvent& e)
{
    // Only while a button is up: a drag stays with the editor it began in.
    if (e.mods.isAnyMouseButtonDown())
        return;
    Pointer_Control::Pointer_Window where;
    auto* target = editor_under_pointer (children, where);
    juce::Component& own = children.editor;
    if (target != nullptr && target != &own)
        hand_over (*target);
}

void Pointer_Window_Listener::mouseExit (const juce::MouseEvent& e)
{
    juce::Component& own = children.editor;
    // JUCE names the component the pointer went to before it tells the one
    // it left: none, or one outside this editor, is a leave of the window.
    if (holds (own, e.source.getComponentUnderMouse()))
        return;
    children.pointer_left_window();
    if (e.mods.isAnyMouseButtonDown())
        return;
    Pointer_Control::Pointer_Window where;
    if (auto* target = editor_under_pointer (children, where); target != nullptr && target != &own)
        if (auto* peer = target->getPeer(); peer != nullptr && ! is_front (*peer))
            peer->handleBroughtToFront();
}

void Pointer_Window_Listener::hand_over (juce::Component& editor)
{
    if (auto* peer = editor.getPeer(); peer != nullptr && ! is_front (*peer))
        peer->handleBroughtToFront();

    // The event that came here is still being delivered: the move follows
    // it, and only if the pointer is still over that editor and nothing of
    // it has heard so meanwhile.
    juce::Component::SafePointer<juce::Component> safe_editor (&editor);
    juce::WeakReference<Pointer_Window_Listener> self (this);
    juce::MessageManager::callAsync ([safe_editor, self] {
        if (safe_editor == nullptr || self == nullptr)
            return;
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        if (holds (*safe_editor, source.getComponentUnderMouse()) || source.isDragging())
            return;
        Pointer_Control::Pointer_Window where;
        if (editor_under_pointer (self->children, where) != safe_editor.getComponent())
            return;
        if (auto* peer = safe_editor->getPeer())
        {
            if (! is_front (*peer))
                peer->handleBroughtToFront();
            const float scale = (float) peer->getPlatformScaleFactor();
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where.position.toFloat() / juce::jmax (scale, 0.01f),
                                    juce::ModifierKeys::currentModifiers.withoutMouseButtons(), juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        }
    });
}
