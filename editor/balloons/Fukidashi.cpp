/*
 * Draws the balloons that name a parameter or list its values, and runs the text box that types a
 * new value into one. A painter takes its subject through set_panel_info(), which starts a fade;
 * geometry() then works out the shape from the subject, the window scale and the linked instances,
 * for both the component's bounds and paint(). Opening the box with receive_input() captures the
 * keyboard, shows the typing balloon and raises a component that cancels on a click or wheel move.
 * Return applies the text to the parameter, and applying and cancelling both end in close(), which
 * undoes all of this.
 */
#include "editor/balloons/Fukidashi.h"

#include <cmath>

#include "editor/Custom_Font.h"
#include "editor/Editor_Children.h"
#include "processor/Processor_Info.h"

namespace
{
// Time from set_panel_info (nullptr) to the first tick of hide_timer; until the subject is
// dropped, the fade-out still has something to draw.
constexpr int HIDE_DELAY_MS = 253;
// Alpha moves by a seventh per animation call, so a full fade takes about seven calls.
constexpr float FADE_STEP = 1.0f / 7.0f;
} // namespace

//==============================================================================
void Fukidashi_Painter::Fade_In_Task::handle_animation()
{
    // The sum is clamped because the last step may pass 1; the end test reads the alpha back from
    // the component.
    const float a = juce::jlimit (0.0f, 1.0f, painter.getAlpha() + FADE_STEP);
    painter.setAlpha (a);
    if (painter.getAlpha() >= 1.0f)
        finish();
}

void Fukidashi_Painter::Fade_Out_Task::handle_animation()
{
    const float a = juce::jlimit (0.0f, 1.0f, painter.getAlpha() - FADE_STEP);
    painter.setAlpha (a);
    if (painter.getAlpha() <= 0.0f)
        finish();
}

Fukidashi_Painter::Fukidashi_Painter (Editor_Children& hub, const juce::String& painter_name)
    : fade_in_task (hub, *this),
      fade_out_task (hub, *this),
      name (painter_name),
      children (hub)
{
    // Clicks pass through to the widgets the balloon covers.
    setInterceptsMouseClicks (false, false);
}

Fukidashi_Painter::~Fukidashi_Painter()
{
    hide_timer.stopTimer();
}

// Keeps two pointers: panel_info is what was last asked for, shown_panel_info what is still drawn.
// On a hide the second outlives the first, so the balloon can fade with its content. Going
// straight from one panel to another swaps the content at once and fades in again from zero.
void Fukidashi_Painter::set_panel_info (Parameter_Panel_Info* p)
{
    // Repeated calls with the same panel must not restart the fade.
    if (p == panel_info)
        return;
    panel_info = p;

    if (p != nullptr)
    {
        shown_panel_info = p;
        // Needs shown_panel_info set first, since the bounds are computed from it.
        update_bounds();
        hide_timer.stopTimer();
        setAlpha (0.0f);
        setVisible (true);
        if (fade_out_task.is_running)
            fade_out_task.cancel();
        fade_in_task.restart();
    }
    else if (shown_panel_info != nullptr)
    {
        // Both tasks write the same alpha, so one is cancelled before the other starts.
        if (fade_in_task.is_running)
            fade_in_task.cancel();
        fade_out_task.restart();
        hide_timer.startTimer (HIDE_DELAY_MS);
    }
}

void Fukidashi_Painter::finish_hide()
{
    hide_timer.stopTimer();
    // Takes panel_info rather than null, so a panel requested in the meantime stays shown.
    shown_panel_info = panel_info;
    update_bounds();
    // A faded-out balloon left visible would still cost a transparency
    // layer over every repaint it overlaps.
    if (shown_panel_info == nullptr)
        setVisible (false);
}

// Reads shown_panel_info without a check, so callers must make sure it is not null. Results are in
// the editor's pixels, not relative to this component.
Fukidashi_Painter::Geometry Fukidashi_Painter::geometry() const
{
    auto& hub = children;
    const auto& info = *shown_panel_info;
    Geometry out;
    out.s = hub.communication_module->resize_scale;
    const float s = out.s;

    // Tail.
    const auto tip = Affinity::to_pixels (info.current_fukidashi_point, s);
    // The triangle points up in a box of 74.1 x 109.7 units and is turned about the box's centre.
    // An angle of 90 rotates it by 270 degrees clockwise, so it points left; 180 makes it point
    // down.
    out.tail.addTriangle (tip.x + 37.05f * s, tip.y, tip.x, tip.y + 109.7f * s, tip.x + 74.1f * s, tip.y + 109.7f * s);
    const float angle = info.fukidashi_angle;
    out.tail.applyTransform (juce::AffineTransform::rotation (juce::degreesToRadians (360.0f - angle), tip.x + 37.05f * s,
                                                              tip.y + 54.85f * s));

    // Ellipse, grown by one text line per linked instance (at most three).
    out.line = 30.6f * 1.3f * s;
    // While a strip button is hovered a single instance is described, hence one row whatever the
    // number linked.
    const int rows = juce::jlimit (0, 3, hub.select_button_hovered ? 1 : (int) hub.linked_infos().size());
    // Three added lines are enough for the four rows paint() may list: at scale 1 the height is 80
    // + 3 x 39.78 = 199.34, and four rows starting at 39.78 end at 198.9.
    const float h = 80.0f * s + (float) rows * out.line;
    const auto e = Affinity::to_pixels (info.current_elipse_bounds, s);
    const bool grows_up = std::abs (angle) > 90.0f;
    // With the tail pointing downwards the bottom edge stays put and the added height goes
    // upwards; otherwise the top edge stays put.
    out.ellipse = { e.getX(), grows_up ? e.getBottom() - h : e.getY(), e.getWidth(), h };
    out.text_top = out.ellipse.getY() + (grows_up ? 40.0f * s : out.line);
    out.corner = { out.ellipse.getRight() - 48.0f * s, out.ellipse.getY() - 16.0f * s, 40.0f * s, 40.0f * s };
    return out;
}

// Empty when there is nothing to draw. The corner label is part of the union because it reaches 16
// units above the ellipse.
juce::Rectangle<int> Fukidashi_Painter::drawn_area() const
{
    if (shown_panel_info == nullptr || shown_panel_info->parameter_id.isEmpty())
        return {};
    const auto g = geometry();
    // Anti-aliased edges and glyphs a little beyond their boxes.
    return g.tail.getBounds().getUnion (g.ellipse).getUnion (g.corner).expanded (2.0f + 4.0f * g.s).getSmallestIntegerContainer();
}

// The area depends on the scale, the linked instances and the strip hover as well as the panel, so
// it has to be run again when one of those changes.
void Fukidashi_Painter::update_bounds()
{
    const auto area = drawn_area();
    if (area != getBounds())
        setBounds (area);
}

void Fukidashi_Painter::paint (juce::Graphics& g)
{
    auto& hub = children;
    auto* typing = hub.text_input_fukidashi_painter.shown_panel_info;
    // While the typing balloon has a subject, balloons for other panels draw nothing. This lasts
    // through its fade-out, as shown_panel_info is cleared only at the end.
    if (typing != nullptr && typing != shown_panel_info)
        return;
    const auto* info = shown_panel_info;
    if (info == nullptr || info->parameter_id.isEmpty())
        return;

    // Drawn in the editor's pixels; the bounds only hold what is drawn.
    g.setOrigin (-getPosition());
    const auto geo = geometry();
    const float s = geo.s;
    const float line = geo.line;
    const auto& ellipse = geo.ellipse;
    const float text_top = geo.text_top;
    const auto linked = hub.linked_infos();
    g.setColour (juce::Colours::black);
    g.fillPath (geo.tail);
    g.setFont (custom_font (line));
    g.fillEllipse (ellipse);

    // The box shows the value itself, so only the black shape is drawn behind it.
    if (hub.parameter_text_editor.isVisible())
        return;

    // Restores white and the line font afterwards, which the text drawn next relies on.
    auto corner_label = [&] (const juce::String& text) {
        g.setColour (juce::Colours::black);
        g.setFont (custom_font (32.0f * s));
        g.drawText (text, geo.corner, juce::Justification::centred, true);
        g.setColour (juce::Colours::white);
        g.setFont (custom_font (line));
    };

    g.setColour (juce::Colours::white);
    // The instance under the pointer on the strip; an index that has gone
    // since counts as none.
    auto* hovered = hub.instance_info (hub.hovered_select_instance_index);

    if (hub.select_button_hovered)
    {
        if (hovered != nullptr)
            if (auto* p = Editor_Children::find_parameter (*hovered, info->parameter_id))
            {
                const auto text = info->show_linked_values ? p->getCurrentValueAsText()
                                                           : Editor_Children::track_label (*hovered) + " " + p->getName (20);
                g.drawText (text, ellipse, juce::Justification::centred, true);
            }
        corner_label ("ry");
        return;
    }

    corner_label (name);
    if (info->show_linked_values)
    {
        // Linked instances after the fourth are not listed.
        const int n = juce::jmin (4, (int) linked.size());
        for (int i = 0; i < n; ++i)
        {
            auto* p = Editor_Children::find_parameter (*linked[(size_t) i], info->parameter_id);
            // The row position comes from i, so an instance lacking the parameter leaves its row
            // blank.
            if (p == nullptr)
                continue;
            const float y = text_top + (float) i * line;
            if (linked.size() == 1)
            {
                g.drawText (p->getCurrentValueAsText(), juce::Rectangle<float> (ellipse.getX(), y, ellipse.getWidth(), line),
                            juce::Justification::centred, true);
            }
            else
            {
                // Label and value share the row, split at the centre and inset by 60 units: an
                // ellipse 400 units wide gives columns from 60 to 200 and from 200 to 340. jmax
                // keeps the widths from going negative in a narrow ellipse.
                const float left = ellipse.getX() + 60.0f * s;
                const float right = ellipse.getRight() - 60.0f * s;
                const float mid = ellipse.getCentreX();
                g.drawText (Editor_Children::track_label (*linked[(size_t) i]),
                            juce::Rectangle<float> (left, y, juce::jmax (0.0f, mid - left), line),
                            juce::Justification::centredLeft, true);
                g.drawText (p->getCurrentValueAsText(), juce::Rectangle<float> (mid, y, juce::jmax (0.0f, right - mid), line),
                            juce::Justification::centredRight, true);
            }
        }
    }
    else
    {
        const auto& source = hovered != nullptr ? *hovered : hub.shown_info();
        if (auto* p = Editor_Children::find_parameter (source, info->parameter_id))
            g.drawText (p->getName (20), ellipse, juce::Justification::centred, true);
    }
}

//==============================================================================
namespace
{
// Often enough to see a person's click outside the window (a press lasts
// 50 ms or more), which is the only sign of it that the grab leaves us.
constexpr int CHECK_MS = 20;
} // namespace

Parameter_Text_Editor::Parameter_Text_Editor (Editor_Children& hub)
    : juce::TextEditor ("Parameter_Text_Editor"),
      children (hub)
{
    setMultiLine (false);
    setJustification (juce::Justification::centred);
    setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::textColourId, juce::Colours::white);
    setColour (juce::TextEditor::highlightColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x66));
    setColour (juce::CaretComponent::caretColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    setColour (juce::TextEditor::outlineColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
    setFont (custom_font (12.0f));
    setVisible (false);
    setAlwaysOnTop (true);
    onReturnKey = [this] { apply(); };
    // JUCE's box hands the text it was given to its value listener later,
    // on the message loop, and puts that text back then unless its value
    // follows every edit: keys typed before the loop ran (right after the
    // double-click) would be lost. A second reference makes it follow.
    text_value.referTo (getTextValue());
    // A typed value is dropped by Escape as by a click outside the box.
    onEscapeKey = [this] { cancel(); };
    // Already runs before the box is first shown; afterwards visibilityChanged() stops and starts
    // it.
    startTimer (CHECK_MS);
}

Parameter_Text_Editor::~Parameter_Text_Editor()
{
    stopTimer();
    // The parents hold a plain pointer to key_router, so it must be unregistered before it is
    // destroyed.
    stop_routing_keys();
    keyboard_capture.release();
}

void Parameter_Text_Editor::visibilityChanged()
{
    juce::TextEditor::visibilityChanged();
    if (isVisible())
    {
        update_font();
        if (! isTimerRunning())
            startTimer (CHECK_MS);
    }
    else
    {
        stopTimer();
        // However the box was hidden, the keyboard goes back.
        stop_routing_keys();
        keyboard_capture.release();
    }
}

void Parameter_Text_Editor::timerCallback()
{
    update_font();
    // A click outside the window drops the typed value, as a click outside
    // the box inside it does, and gives the keyboard back to the host.
    if (is_open() && keyboard_capture.button_down_outside())
        cancel();
}

void Parameter_Text_Editor::update_font()
{
    // Follows the box's height as the window is resized.
    const float h = 0.9f * (float) getHeight();
    // The tolerance keeps the timer from reapplying an unchanged font on every tick; a box 20
    // pixels high gets an 18 pixel font.
    if (h > 0.0f && std::abs (getFont().getHeight() - h) > 0.01f)
        applyFontToAllText (custom_font (h), true);
}

// Opens the box over the balloon's ellipse. The address of info is kept until close(), so it must
// stay valid that long.
void Parameter_Text_Editor::receive_input (Parameter_Panel_Info& info)
{
    if (info.parameter_id.isEmpty())
        return;

    const float s = children.communication_module->resize_scale;
    const auto& e = info.current_elipse_bounds;
    const int a = juce::roundToInt (s * e.getWidth());
    // The box takes 65% of the ellipse's width and 40% of its height, centred: 200 x 80 pixels
    // give a box of 130 x 32, offset by 35 and 24.
    const int b = (int) ((float) a * 0.65f);
    const int c = juce::roundToInt (s * e.getHeight());
    const int d = (int) ((float) c * 0.4f);
    const int x = juce::roundToInt ((e.getX() - Affinity::X) * s) + (a - b) / 2;
    const int y = juce::roundToInt ((e.getY() - Affinity::Y) * s) + (c - d) / 2;
    setBounds (x, y, b, d);

    typing_panel_info = &info;
    setVisible (true);
    // Focus can only be grabbed by a component that is on screen.
    if (isShowing())
    {
        keyboard_capture.take (*this);
        grabKeyboardFocus();
        route_keys();
    }

    juce::String text;
    if (auto* p = Editor_Children::find_parameter (children.shown_info(), info.parameter_id))
        text = p->getCurrentValueAsText();
    setText (text, true);
    // With everything selected, the first character typed replaces the old value.
    selectAll();

    children.text_input_fukidashi_painter.set_panel_info (&info);

    auto& catcher = children.cancel_text_input_component;
    // The false leaves keyboard focus where it is, with the box.
    catcher.toFront (false);
    catcher.setVisible (true);
}

// Empty text changes nothing and just closes the box. The value is applied before close(), which
// clears typing_panel_info.
void Parameter_Text_Editor::apply()
{
    const auto text = getText();
    if (text.isNotEmpty() && typing_panel_info != nullptr)
    {
        children.change_value_complete_by_text (typing_panel_info->parameter_id, text);
    }
    close();
}

void Parameter_Text_Editor::cancel()
{
    close();
}

// Returns false while closed, so the key carries on to others; while open every key counts as
// used, whatever the box does with it.
bool Parameter_Text_Editor::take_key (const juce::KeyPress& key)
{
    if (! is_open())
        return false;
    if (! hasKeyboardFocus (false))
    {
        keyboard_capture.take (*this);
        grabKeyboardFocus();
    }
    // What the box has no use for (function keys, Tab) is dropped too.
    keyPressed (key);
    return true;
}

void Parameter_Text_Editor::route_keys()
{
    // Drops earlier registrations first, as the box may be opened again while open or under
    // different parents.
    stop_routing_keys();
    for (auto* c = getParentComponent(); c != nullptr; c = c->getParentComponent())
    {
        c->addKeyListener (&key_router);
        routed.emplace_back (c);
    }
}

void Parameter_Text_Editor::stop_routing_keys()
{
    for (auto& c : routed)
        if (c != nullptr)
            c->removeKeyListener (&key_router);
    routed.clear();
}

// Hiding the box also stops its timer and hands the keyboard back, through visibilityChanged().
// Calling this on a closed box does nothing more.
void Parameter_Text_Editor::close()
{

    typing_panel_info = nullptr;
    setVisible (false);
    children.text_input_fukidashi_painter.set_panel_info (nullptr);
    children.cancel_text_input_component.setVisible (false);
}

//==============================================================================
void Cancel_Text_Input_Componenet::mouseDown (const juce::MouseEvent&)
{
    children.parameter_text_editor.cancel();
}

void Cancel_Text_Input_Componenet::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    // Scrolling could change what lies under the box, so it ends typing just as a click does.
    children.parameter_text_editor.cancel();
}

void Fukidashi_Fade_Out_Mouse_Listener::mouseEnter (const juce::MouseEvent&)
{
    children.hide_all_fukidashi();
}
