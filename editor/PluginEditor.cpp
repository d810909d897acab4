/*
 * Builds the plugin's main window, scales one fixed canvas to whatever size the host or the user
 * gives it, and redraws it from a timer. resized() turns the window size into the scale that all
 * editors of the process share, and lays out the children from it. Controls that move with
 * parameter values are placed in a second pass, which runs only while the shown instance is
 * flagged as changed. Each clock tick settles layout, pointer, select buttons, particles and meter
 * levels in that order, then repaints the whole window or only the regions that move. Setup and
 * teardown order matters, because the hub joins and leaves a registry shared between editors.
 */
#include "editor/PluginEditor.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "processor/PluginProcessor.h"
#include "processor/Processor_Info.h"
#include "wrapper/Presonus_Host_Context.h"

int Canvas::window_width (float s)
{
    // The cast truncates, so the small addition saves a product that float rounding left just
    // under a whole pixel: 799.99994 becomes 800, not 799.
    return (int) (WIDTH * s + 0.001f);
}

int Canvas::window_height (float s, bool with_hint)
{
    // Must round exactly as window_width does, because fit_scale compares both results with real
    // window sizes.
    return (int) ((with_hint ? HEIGHT * s + HINT_HEIGHT * s : HEIGHT * s) + 0.001f);
}

// Returns the largest scale at which the canvas fits a window of w by h pixels. The current scale
// is preferred wherever it already gives the size, so that repeated trips from scale to pixels and
// back do not make it drift.
float Canvas::fit_scale (int w, int h, bool with_hint, float current)
{
    // A window without a size says nothing about the scale, and a scale of 0 would collapse the
    // layout.
    if (w <= 0 || h <= 0)
        return current;
    // The width is already the current scale's own and the height has room, so the scale stays bit
    // for bit what it was.
    if (window_width (current) == w && window_height (current, with_hint) <= h)
        return current;
    // Try the width as the limiting side first. If the height that follows from it fits, no larger
    // scale can fit the width.
    const float by_width = (float) w / WIDTH;
    if (window_height (by_width, with_hint) <= h)
        return by_width;
    // The height limits here. Again the current scale is kept if it gives exactly this height and
    // is not too wide.
    if (window_height (current, with_hint) == h && window_width (current) <= w)
        return current;
    float s = (float) h / height (with_hint);
    // Rounding must not make the canvas a pixel larger than the window.
    for (int i = 0; i < 64 && (window_width (s) > w || window_height (s, with_hint) > h); ++i)
        s = std::nextafter (s, 0.0f);
    // After the loop the scale is at most 64 float steps below h divided by the design height, a
    // difference far too small to see.
    return s;
}

std::pair<float, float> get_meter_bounds_y (float const& s)
{
    const float H = Canvas::HEIGHT * s;
    return { 79.0f * s + 0.15790549f * H + 31.4f * 1.3f * s, 0.43555555f * H };
}

namespace
{
// About 30 ticks a second. The particles' speed and the 90-tick refresh in plan_repaint are
// counted in ticks, so changing this changes both.
constexpr int CLOCK_MS = 33;
constexpr int HOST_POLL_MS = 500;

// A design-unit balloon geometry record.
Parameter_Panel_Info balloon (float tip_x, float tip_y, float angle, float ellipse_x, float ellipse_y)
{
    // Takes plain design-unit numbers, so these records do not depend on the window's scale. The
    // ellipse is given by position only.
    return Parameter_Panel_Info::make ({ tip_x, tip_y }, angle, Fukidashi_Geometry::ellipse_at (ellipse_x, ellipse_y));
}

void set_record (Parameter_Panel_Info& info, const Parameter_Panel_Info& geometry)
{
    info.copy_geometry_from (geometry);
}
} // namespace

//==============================================================================
SolvaneAudioProcessorEditor::SolvaneAudioProcessorEditor (SolvaneAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      audio_processor (p),
      editor_children (p, *this),
      distortion_threshold_slider (editor_children, {}, "distortion threshold", "distortion output"),
      distortion_type_button (editor_children),
      distortion_output_slider (editor_children, {}, "distortion output", {}),
      distortion_mix_slider (editor_children, {}, "distortion mix", {}),
      input_slider (editor_children, {}, "input", {}),
      master_out_slider (editor_children, {}, "master out", {}),
      lr_balance_slider (editor_children, "lr balance", {}, {}, "lr balance"),
      pan_slider (editor_children, "pan", {}, "width", "pan"),
      width_slider (editor_children, {}, "width", {}),
      oversampling_button (editor_children),
      hint_button (editor_children),
      sort_button (editor_children),
      bypass_all_button (editor_children),
      eq_top_panel (editor_children, Index::EQ_Top),
      eq_bottom_panel (editor_children, Index::EQ_Bot),
      comp_panel (editor_children),
      gate_panel (editor_children),
      module_panels { &eq_top_panel, &eq_bottom_panel, &comp_panel, &gate_panel },
      eq_control_modules { &eq_top_panel, &eq_bottom_panel },
      sidechain_meter (editor_children),
      master_meter (editor_children)
{
    auto& hub = editor_children;
    auto& cm = *hub.communication_module;

    // The first tick comes half a second from now, which is why the constructor also calls the
    // handler directly at its end.
    presonus_info_handler.startTimer (HOST_POLL_MS);

    place_balloons();
    // Balance and pan are driven along x, so typing a value uses their x balloon. The pointer
    // leads into the same slider and therefore lives as long as it does.
    lr_balance_slider.typing_panel_info = &lr_balance_slider.x_panel_info;
    pan_slider.typing_panel_info = &pan_slider.x_panel_info;
    pan_slider.wheel_factor = 100.0f;

    addMouseListener (&hub.presonus_shortcut_listener, true);
    addMouseListener (&activity_listener, true);
    // Registered without nested children, unlike its neighbours, so it hears only the editor's own
    // surface. That is why the tab area and the select strip add it again for themselves below.
    addMouseListener (&hub.fukidashi_fade_out_listener, false);
    addMouseListener (&hub.pointer_window_listener, true);

    set_hints();
    for (auto& b : hub.module_buttons)
        b->hint = "Drag to reorder modules. Right-click: Adjust module output.";

    // The clock may start before the children exist: JUCE calls timers from the message loop, so
    // no tick can run until this constructor has returned to it.
    startTimer (CLOCK_MS);

    // Children, back to front.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &sidechain_meter, &master_meter, &distortion_threshold_slider, &distortion_type_button,
             &distortion_output_slider, &distortion_mix_slider })
        addAndMakeVisible (c);
    for (auto* panel : module_panels)
        addAndMakeVisible (panel);
    module_tab_area.addMouseListener (&hub.fukidashi_fade_out_listener, false);
    addAndMakeVisible (module_tab_area);
    for (auto& b : hub.module_buttons)
        addAndMakeVisible (b.get());
    select_strip_area.addMouseListener (&hub.select_button_new_line_listener, false);
    select_strip_area.addMouseListener (&hub.select_button_scroll_listener, false);
    select_strip_area.addMouseListener (&hub.fukidashi_fade_out_listener, false);
    select_strip_area.setPaintingIsUnclipped (true);
    addAndMakeVisible (select_strip_area);
    recreate_or_update_select_buttons();
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &oversampling_button, &hint_button, &sort_button, &bypass_all_button, &input_slider, &master_out_slider,
             &lr_balance_slider, &pan_slider, &width_slider })
    {
        c->setPaintingIsUnclipped (true);
        addAndMakeVisible (c);
    }
    lr_balance_slider.link_x = true;
    lr_balance_slider.allow_invert_x = true;
    pan_slider.link_x = true;
    pan_slider.allow_invert_x = true;

    // Both buttons are added hidden and then follow what the host can do, so they do not show in a
    // host without track information.
    addChildComponent (hub.presonus_mute_button);
    addChildComponent (hub.presonus_solo_button);
    hub.presonus_mute_button.setVisible (cm.host_supports_track_info);
    hub.presonus_solo_button.setVisible (cm.host_supports_track_info);
    for (auto* painter : { &hub.x_fukidashi_painter, &hub.y_fukidashi_painter, &hub.w_fukidashi_painter,
                           &hub.text_input_fukidashi_painter })
    {
        // Shown by their first value; hidden again once faded out.
        addChildComponent (painter);
        painter->setAlwaysOnTop (true);
    }
    addChildComponent (hub.parameter_text_editor);
    hub.parameter_text_editor.setAlwaysOnTop (true);
    // resized() stretches this component over the whole editor. The text box stays in front of it
    // because it was set always on top above.
    addChildComponent (hub.cancel_text_input_component);

    // Join the registry with a selection of the own instance.
    {
        Selected_Index own;
        {
            // The index is read under the registry's lock because it falls by one whenever an
            // earlier instance leaves the process.
            const juce::ScopedLock sl (cm.lock);
            own.instance_index = audio_processor.processor_info.instance_index;
        }
        // The selection is filled before the hub is registered, so that nothing that goes through
        // the registered editors meets this one with an empty selection.
        hub.sel_inds.push_back (own);
        cm.add_editor (&hub, Editor_Children::registry_hooks());
    }

    for (auto* panel : module_panels)
        panel->init_selected_band_index();

    setup_callbacks();

    // The mute and solo keys reach the editor whatever control was clicked.
    setWantsKeyboardFocus (true);
    setResizable (true, true);
    // Sizing comes after children, selection and callbacks, because it runs resized(), which lays
    // out every panel, tab and select button and reads the shown instance.
    set_size_limits_and_size();

    // Every instance re-reads its host track now.
    presonus_info_handler.timerCallback();
}

// Where each slider's balloons point, in design units: the tip, the angle of
// the tail and the ellipse. Sliders that share a balloon share its record.
void SolvaneAudioProcessorEditor::place_balloons()
{
    // One geometry for three records: the distortion output's own balloon, the one the threshold
    // slider shows for its second parameter, and the mix slider's starting place.
    const auto out_y = balloon (3038.0f, 941.9f, -33.0f, 2792.0f, 960.0f);
    const auto pan_w = balloon (2984.9f, 1187.4f, -144.5f, 2743.0f, 1145.1f);
    // These are starting places. The tips of the distortion, pan and width balloons are moved by
    // set_bounds_of_all_the_transformable_components once their controls have pixel positions,
    // while those of input, master out and balance are not moved there.
    const std::pair<Parameter_Panel_Info*, Parameter_Panel_Info> places[] {
        { &distortion_threshold_slider.y_panel_info, balloon (2970.7f, 729.9f, -152.6f, 2738.0f, 696.0f) },
        { &distortion_threshold_slider.w_panel_info, out_y },
        { &distortion_output_slider.y_panel_info, out_y },
        { &distortion_mix_slider.y_panel_info, out_y },
        { &input_slider.y_panel_info, Parameter_Panel_Info::make ({ 3143.4f, 519.7f }, -44.8f, input_fukidashi_elipse_bounds_in_affinity) },
        { &master_out_slider.y_panel_info, Parameter_Panel_Info::make ({ 3105.1f, 1424.4f }, -59.2f, output_fukidashi_elipse_bounds_in_affinity) },
        { &lr_balance_slider.x_panel_info, Parameter_Panel_Info::make ({ 3154.0f, 874.2f }, -144.5f, lr_balance_fukidashi_elipse_bounds_in_affinity) },
        { &pan_slider.x_panel_info, balloon (3064.7f, 1335.1f, -37.7f, 2817.0f, 1375.3f) },
        { &pan_slider.w_panel_info, pan_w },
        { &width_slider.y_panel_info, pan_w },
    };
    for (const auto& [record, geometry] : places)
        set_record (*record, geometry);
}

void SolvaneAudioProcessorEditor::set_hints()
{
    // The hints of the module buttons are not in this table; the constructor sets them in its loop
    // over the hub's buttons.
    const std::pair<juce::String*, const char*> hints[] {
        { &distortion_threshold_slider.hint, "Adjust distortion amount." },
        { &distortion_output_slider.hint, "Adjust output level after distortion." },
        { &distortion_mix_slider.hint, "Blend dry and distorted signals." },
        { &distortion_type_button.hint, "Switch distortion type." },
        { &input_slider.hint, "Set input gain. Output is auto-compensated for gain staging." },
        { &master_out_slider.hint, "Adjust master output (acts as a channel fader)." },
        { &lr_balance_slider.hint, "Adjust left/right balance." },
        { &pan_slider.hint, "Adjust stereo pan." },
        { &width_slider.hint, "Adjust stereo width." },
        { &bypass_all_button.hint, "Bypass all effects except input, LR Balance, Width, Pan, and Master Out." },
        { &oversampling_button.hint, "Enable 4x oversampling." },
    };
    for (const auto& [hint, text] : hints)
        *hint = text;
}

SolvaneAudioProcessorEditor::~SolvaneAudioProcessorEditor()
{
    auto& hub = editor_children;
    // No tick may run while the editor is being taken apart, as a tick touches the registry, the
    // panels and the particles.
    stopTimer();
    // Open drags are ended while the hub is still registered and its selection still stands, so
    // this has to come before remove_editor.
    hub.end_open_drags();
    release_open_press();
    hub.communication_module->remove_editor (&hub);
    particles.clear();
    particles.shrink_to_fit();
    // The corner can have been replaced since the listener was attached. Only if the live corner
    // is the remembered one is there anything to detach; a deleted corner took its listener list
    // with it.
    if (listened_corner != nullptr && resizableCorner.get() == listened_corner)
        listened_corner->removeMouseListener (&hub.resize_scale_listener);
    // The listeners are members, and members are destroyed before the Component base. Without
    // these removals the base would hold pointers to dead listeners during its own destruction.
    removeMouseListener (&hub.presonus_shortcut_listener);
    removeMouseListener (&activity_listener);
    removeMouseListener (&hub.fukidashi_fade_out_listener);
    removeMouseListener (&hub.pointer_window_listener);
}

// Closed in the middle of a press, the release goes to a window that is
// gone: JUCE would keep the button down for every editor opened after this
// one in the process, and read their presses as moves.
void SolvaneAudioProcessorEditor::release_open_press()
{
    // Passing true counts a press on any child as well. Only the mouse flags are dropped, so
    // Shift, Ctrl and Alt stay as they are held.
    if (isMouseButtonDown (true))
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
}

//==============================================================================
void SolvaneAudioProcessorEditor::setup_callbacks()
{
    auto& hub = editor_children;

    for (auto* eq : eq_control_modules)
    {
        // In the three callbacks the first argument is the module the selector belongs to and the
        // second the EQ to act on. eq_control_modules holds top then bottom, so 0 picks the top
        // panel and anything else the bottom one.
        auto& selector = eq->other_eq_module_selector;
        selector.on_enter_callback = [this] (const int&, const int& o) {
            auto& other = *eq_control_modules[o == 0 ? 0 : 1];
            // Hovering makes the other EQ swell to 1.2 times its shrunken scale as a preview;
            // nothing is selected yet.
            other.hover_scale_task.aim_at (1.2f * SHRINK_SCALE_EQ_MIN);
            other.hover_scale_task.restart();
        };
        selector.on_exit_callback = [this] (const int& m, const int& o) {
            // Shrink back only if the selection has not moved. With module 0 selected, hovering EQ
            // 1 and pressing selects 1; the exit then arrives with m = 0, and without this test it
            // would shrink the panel just chosen.
            if (m != editor_children.selected_module_index)
                return;
            auto& other = *eq_control_modules[o == 0 ? 0 : 1];
            other.hover_scale_task.aim_at (other.min_scale);
            other.hover_scale_task.restart();
        };
        selector.on_down_callback = [this] (const int&, const int& o) {
            auto& other = *eq_control_modules[o == 0 ? 0 : 1];
            // Ends the hover growth first, so that no step of it lands after the module change
            // below.
            if (other.hover_scale_task.is_running)
                other.hover_scale_task.cancel();
            auto& h = editor_children;
            if (o != h.selected_module_index)
            {
                // The index changes only after the callback, which still reads the old one to know
                // which panel to deselect.
                h.module_change_callback (o);
                h.selected_module_index = o;
                h.hide_all_fukidashi();
            }
        };
    }

    for (auto* panel : module_panels)
        panel->module_selector.on_enter_callback = [this] (const int& m) {
            // Merely entering a panel selects it; no press is needed. Entering the one already
            // selected does nothing, so its animation is not started again.
            auto& h = editor_children;
            if (m == h.selected_module_index)
                return;
            h.module_change_callback (m);
            h.selected_module_index = m;
            h.hide_all_fukidashi();
        };

    // The first selection goes straight to the panel, since there is no earlier one to deselect.
    // The limit keeps the index within the four panels.
    module_panels[juce::jlimit (0, 3, hub.selected_module_index)]->on_select();

    hub.track_select_callback = [this] { pop_out_panels(); };
    hub.module_change_callback = [this] (const int& m) {
        // This must still be the old index. Going from 0 to 2, panel 0 is deselected and panel 2
        // selected; with the index already at 2, panel 2 would get both calls and panel 0 would
        // stay open.
        const int k = juce::jlimit (0, 3, editor_children.selected_module_index);
        module_panels[k]->on_deselect();
        module_panels[juce::jlimit (0, 3, m)]->on_select();
    };
}

// Shrinks all panels almost to nothing and lets them grow again, the selected one to full size and
// the others to their resting scale. It runs through the hub's track_select_callback.
void SolvaneAudioProcessorEditor::pop_out_panels()
{
    const int k = editor_children.selected_module_index;
    for (auto* panel : module_panels)
    {
        // The scale is set at once as well as in the task, so a frame painted before the task's
        // first step does not show the old size.
        panel->set_scale (0.01f);
        auto& task = panel->scale_animation_task;
        task.start_value = 0.01f;
        if (panel->module_index == k)
        {
            task.end_value = 1.0f;
            task.lower_bound = 0.01f;
            task.upper_bound = 1.0f;
        }
        else
        {
            task.end_value = panel->min_scale;
            // The bounds are sorted because a resting scale could lie on either side of the start:
            // 0.5 gives the range 0.01 to 0.5, and 0.005 gives 0.005 to 0.01.
            task.lower_bound = juce::jmin (panel->min_scale, 0.01f);
            task.upper_bound = juce::jmax (panel->min_scale, 0.01f);
        }
        // Restarted last, once start, end and bounds all belong to the new run.
        task.restart();
    }
}

void SolvaneAudioProcessorEditor::set_size_limits_and_size()
{
    auto& cm = *editor_children.communication_module;
    // Setting the limits can resize the window (and so write the shared
    // scale) and recreates the resize corner: read the scale first.
    const float s = cm.resize_scale;
    const bool with_hint = cm.show_hint;
    const float h = Canvas::height (with_hint);

    // The hint strip changes the canvas height, so both the limits and the aspect ratio below
    // depend on whether it is shown and must be set again when that changes.
    setResizeLimits (Canvas::MIN_WIDTH, (int) (0.3f * h), Canvas::MAX_WIDTH, (int) h);
    if (auto* c = getConstrainer())
        c->setFixedAspectRatio ((double) (Canvas::WIDTH / h));
    // Puts back the scale that a resize caused by the limits may have overwritten through
    // resized().
    cm.resize_scale = s;
    // This size is exactly the scale's own, so fit_scale in resized() returns the scale unchanged.
    setBounds (getX(), getY(), Canvas::window_width (s), Canvas::window_height (s, with_hint));
    fill_host_area();
    // Done last, because the limits above may have replaced the corner with one that has no
    // listener yet.
    attach_resize_corner_listener();
}

void SolvaneAudioProcessorEditor::ask_host_for_own_proportions()
{
    // Not in the middle of a drag of our own corner: ask once it is over.
    if (isMouseButtonDown (true))
        return;
    // Cleared only after the drag test, so a request made during a drag stays pending for the next
    // tick. From here it is used up, and only a later resized() can raise it again.
    proportions_request_pending = false;
    // Only an editor inside a host's window has a host to ask: JUCE's
    // wrapper asks it (resizeView) when the editor changes its size.
    auto* parent = getParentComponent();
    if (parent == nullptr || isOnDesktop())
        return;
    auto& cm = *editor_children.communication_module;
    const juce::Point<int> given (getWidth(), getHeight());
    // The fitted scale is held between the one that gives the minimum width and 1, so a host
    // window larger than the full canvas is asked to come down to it.
    const float s = juce::jlimit ((float) Canvas::MIN_WIDTH / Canvas::WIDTH, 1.0f,
                                  Canvas::fit_scale (given.x, given.y, cm.show_hint, cm.resize_scale));
    const juce::Point<int> wanted (Canvas::window_width (s), Canvas::window_height (s, cm.show_hint));
    // The window already has the canvas's proportions, so the host is not troubled.
    if (wanted == given)
        return;
    setSize (wanted.x, wanted.y);
    // setSize has told the host by now. If the host kept its window as it was, this takes the
    // host's size back.
    fill_host_area();
}

void SolvaneAudioProcessorEditor::fill_host_area()
{
    // A host that followed a size of ours has resized its window, and us
    // with it, by now. One that did not (or does so later) gets its own size
    // back at once, so that no part of its window is left unpainted.
    auto* parent = getParentComponent();
    if (parent == nullptr || isOnDesktop())
        return;
    // The parent's area is converted into this component's coordinates, so that a transform
    // between the two does not make equal sizes look different.
    const auto host_area = getLocalArea (parent, parent->getLocalBounds());
    if (host_area.getWidth() != getWidth() || host_area.getHeight() != getHeight())
    {
        // Must be stored before setSize, which runs resized() at once. If the host stays at 1000
        // by 700, resized() finds a spare band there but recognises the declined size and raises
        // no request; otherwise every tick would ask again.
        declined_size = { host_area.getWidth(), host_area.getHeight() };
        setSize (declined_size.x, declined_size.y);
    }
}

void SolvaneAudioProcessorEditor::attach_resize_corner_listener()
{
    auto* corner = resizableCorner.get();
    // The same corner already has the listener, so repeated calls change nothing. A null corner is
    // remembered too, and the next real one then counts as new.
    if (corner == listened_corner)
        return;
    listened_corner = corner;
    if (corner != nullptr)
        corner->addMouseListener (&editor_children.resize_scale_listener, false);
}

//==============================================================================
void SolvaneAudioProcessorEditor::resized()
{
    auto& hub = editor_children;
    auto& cm = *hub.communication_module;

    // The window sets the scale every editor of the process draws with: the
    // largest at which the whole canvas fits it. A size already the scale's
    // own leaves it exact.
    {
        const int w = getWidth(), h = getHeight();
        cm.resize_scale = Canvas::fit_scale (w, h, cm.show_hint, cm.resize_scale);
        // A spare band of more than a rounding pixel: the host sized us.
        const float fitted = cm.resize_scale;
        // One pixel of difference can come from rounding alone and is let pass. From two pixels
        // on, the window does not have the canvas's proportions.
        const bool off = w - Canvas::window_width (fitted) > 1 || h - Canvas::window_height (fitted, cm.show_hint) > 1;
        proportions_request_pending = off && juce::Point<int> (w, h) != declined_size;
    }
    const float s = cm.resize_scale;
    const float W = Canvas::WIDTH * s;
    // This is the canvas height without the hint strip, so at a given scale no control moves when
    // the strip is shown or hidden.
    const float H = Canvas::HEIGHT * s;

    // In this table and the calls after it, most positions are fractions of the canvas and sizes
    // are design units times the scale.
    toggle_box_bounds = { 0.891177833f * W, 0.742477655f * H, 187.8f * s, 437.1f * s };
    hq_label_bounds = { 0.9039882f * W, 0.8235334f * H - 30.0f * s, 131.46f * s, 79.1f * s };
    hint_label_bounds = { 0.9039882f * W, 0.8749596f * H - 30.0f * s, 131.46f * s, 79.1f * s };
    sort_label_bounds = { 0.9039882f * W, 0.9263857f * H - 30.0f * s, 131.46f * s, 79.1f * s };
    select_strip_frame = { 0.0219645519f * W, 0.742477655f * H, 1853.6f * s, 462.5f * s };
    width_pan_area_bounds = { 0.909140527f * W - 51.3f * s, 0.604393363f * H - 78.6499635f * s, 205.2f * s, 314.599854f * s };
    hint_strip_bounds = { 0.0219645519f * W, 0.978748441f * H, 1853.6f * s, 101.599854f * s };

    input_slider.set_float_bounds ({ 0.921919048f * W, 0.157905489f * H, 79.0f * s, 79.0f * s });
    master_out_slider.set_float_bounds ({ 0.909140527f * W, 0.632337153f * H, 102.6f * s, 102.6f * s });
    lr_balance_slider.set_float_bounds ({ 0.920782149f * W, 0.448582351f * H, 84.0f * s, 54.4f * s });
    hub.presonus_mute_button.setBounds (Layout::mute_button (s).toNearestInt());
    hub.presonus_solo_button.setBounds (Layout::solo_button (s).toNearestInt());
    module_tab_area.float_bounds = { 0.417917281f * W, 0.0175734367f * H, 1245.2f * s, 212.4f * s };
    module_tab_area.setBounds (module_tab_area.float_bounds.toNearestInt());

    // Meters hang below the input knob.
    {
        const auto [y0, y60] = get_meter_bounds_y (s);
        const auto& in = input_slider.bounds;
        // Centred on the input knob: half the knob's width, less half the meter's 40 units. The
        // knob's bounds must therefore be set before this block.
        master_meter.bounds = { in.getX() + in.getWidth() / 2.0f - 20.0f * s, y0, 40.0f * s, y60 - y0 };
        sidechain_meter.bounds = master_meter.bounds.translated (-71.0f * s, 0.0f);
        // Both meters end at -60 dB, the same floor the particle trail and the distortion row use,
        // so equal levels line up across them.
        master_meter.min_db = sidechain_meter.min_db = -60.0f;
        master_meter.bar_width = sidechain_meter.bar_width = 2.0f * s;
        master_meter.scale = sidechain_meter.scale = s;
    }

    for (auto* panel : module_panels)
        panel->update_panel_bounds();

    // Tabs in the shown instance's module order.
    {
        const auto& info = hub.shown_info();
        for (int j = 0; j < 4; ++j)
        {
            // The order maps slots to modules: with 2, 0, 1, 3 the tab of module 2 goes to slot 0
            // and that of module 0 to slot 1.
            const int module = info.module_order[j];
            // An entry outside 0 to 3 would index past the buttons; it is skipped and no tab is
            // placed in that slot.
            if (module < 0 || module > 3)
                continue;
            auto& b = *hub.module_buttons[(size_t) module];
            b.setBounds (Layout::module_tab (j, s).toNearestInt());
            b.slot = j;
        }
    }

    select_strip_area.setBounds (select_strip_frame.toNearestInt());
    store_row_and_x_of_each_select_buttons();
    {
        // The two counts can differ for a moment, because instances come and go in the process
        // while the buttons are rebuilt only on this editor's clock.
        const int n = juce::jmin (cm.num_instances(), (int) hub.select_buttons.size());
        for (int i = 0; i < n; ++i)
            hub.select_buttons[(size_t) i]->setBounds (get_select_button_bounds (i).toNearestInt());
    }

    oversampling_button.set_float_bounds (hq_label_bounds);
    hint_button.setBounds (hint_label_bounds.toNearestInt());
    sort_button.setBounds (sort_label_bounds.toNearestInt());
    hub.cancel_text_input_component.setBounds (getLocalBounds());

    // The pass below returns at once unless this flag is set. A new scale moves those controls
    // even though no parameter changed, so the flag is raised by hand.
    hub.shown_info().parameters_changed.store (true);
    set_bounds_of_all_the_transformable_components();
    update_balloon_bounds();
}

void SolvaneAudioProcessorEditor::update_balloon_bounds()
{
    // A balloon may lie over any part of the editor: its painter covers what
    // it draws, wherever its tip and rows have gone, so that every repaint
    // that meets it, partial or whole, paints it.
    auto& hub = editor_children;
    for (auto* painter : { &hub.x_fukidashi_painter, &hub.y_fukidashi_painter, &hub.w_fukidashi_painter, &hub.text_input_fukidashi_painter })
        painter->update_bounds();
}

void SolvaneAudioProcessorEditor::set_bounds_of_all_the_transformable_components()
{
    auto& hub = editor_children;
    auto& info = hub.shown_info();
    if (! info.parameters_changed.load())
        return;

    const float s = hub.communication_module->resize_scale;
    const float W = Canvas::WIDTH * s;
    const float H = Canvas::HEIGHT * s;
    const auto [y0, y60] = get_meter_bounds_y (s);
    // Straight line from decibels to y: 0 dB gives y0, -60 dB gives y60 and -30 dB the middle. The
    // captures are spelled out because C++17 does not let a lambda capture structured bindings by
    // name.
    auto level_y = [y0 = y0, y60 = y60] (float db) { return y60 + (db + 60.0f) / 60.0f * (y0 - y60); };
    // Top of the distortion row: 40 units below the threshold's level on the meter scale, so the
    // whole row rides up and down with the threshold.
    const float e = level_y (info.distortion_threshold_db.load()) + 40.0f * s;
    // Margin added around each drawn box to give a larger area for the pointer. The label bounds
    // further down leave it out.
    const int grow = (int) (14.0f * s);

    for (auto* panel : module_panels)
        panel->resized_by_parameter_change();

    // Distortion controls follow the threshold's level.
    const juce::Rectangle<int> threshold_box (juce::roundToInt (0.7877671f * W), juce::roundToInt (e), juce::roundToInt (152.0f * s),
                                              juce::roundToInt (23.6f * s));
    distortion_threshold_slider.bounds = threshold_box.expanded (grow).toFloat();
    distortion_threshold_slider.setBounds (threshold_box.expanded (grow));
    {
        const auto type = Layout::distortion_type (s, e);
        distortion_type_button.setBounds (juce::Rectangle<int> (juce::roundToInt (type.getX()), juce::roundToInt (type.getY()),
                                                                juce::roundToInt (type.getWidth()), juce::roundToInt (type.getHeight()))
                                              .expanded (grow));
    }
    distortion_output_slider.set_float_bounds (juce::Rectangle<float> (0.8338336f * W, e + 57.5f * s, 50.7f * s, 23.6f * s).expanded (14.0f * s));
    distortion_mix_slider.set_float_bounds (juce::Rectangle<float> (0.8717144f * W, e - 5.4000244f * s, 43.9f * s, 86.5f * s).expanded (14.0f * s));

    distortion_label_bounds = { 0.7877671f * W, e, 152.0f * s, 23.6f * s };
    distortion_mix_bar_bounds = { 0.8738973f * W, e - 5.4000244f * s, 34.3f * s, 34.3f * s };
    distortion_area_bounds = juce::Rectangle<float> (0.7877671f * W, e - 5.4000244f * s, 248.5f * s, 106.5f * s).expanded (30.0f * s, 50.0f * s);
    distortion_mix_label_bounds = { 0.8717144f * W, e + 57.5f * s, 43.9f * s, 23.6f * s };

    // Width and pan: the slider narrows with width and slides with pan.
    {
        // The sign of the width does not affect the drawing; -0.5 looks like 0.5.
        const float w = std::abs ((float) info.width);
        const float p = info.pan;
        const float ap = std::abs (p);
        // Length from width alone: 34.3 units at 0, 102.6 at 1, and 34.3 more for each step
        // beyond, so 136.9 at 2. The two branches meet at 1.
        const float ww = w < 1.0f ? 34.3f + 68.3f * w : 102.6f + (w - 1.0f) * 68.6f * 0.5f;
        // Length from pan, falling to 34.3 units at either end. Width 2 with pan 0.5 starts from
        // 136.9 and gives 85.6.
        const float wp = ww < 102.6f ? 102.6f - 68.3f * ap : ww + ap * (34.3f - ww);
        // The shorter one wins: width 0.5 asks for 68.45 and pan 0.8 for 47.96, so the slider is
        // 47.96 units long.
        const float d = juce::jmin (ww, wp);
        // Left edge in design units, from 3217.3 - d at full left to 3319.9 at full right. At
        // width 1 and centre pan d is 102.6 and the edge 3217.3; at full right d is 34.3 and the
        // edge 3319.9.
        const float a = (3217.3f - d) + (p + 1.0f) * (3319.9001f - (3217.3f - d)) * 0.5f;
        // Keeps the slider on its track. Left of 3183 the edge takes a constant place, and on the
        // right it stops at 3354.2 - d, so the right end does not pass 3354.2 units.
        const float f = a < 3183.0f ? 0.8935425f : (juce::jmin (3319.9001f - d + 34.3f, a) - Affinity::X) / Canvas::WIDTH;
        pan_slider.set_float_bounds ({ f * W, 0.6043934f * H, d * s, 34.3f * s });
        width_slider.set_float_bounds ({ f * W, 0.6043934f * H - 33.15f * s - 40.0f * s, d * s, 34.3f * s });
    }

    // The whole-chain switch: its label while running, the whole veiled upper
    // area while off, so a click anywhere there switches the chain back on.
    bypass_all_button.set_float_bounds (info.bypass ? Layout::bypass_label (s) : Layout::upper_area (s));

    // Balloon tips follow their controls.
    auto aff = [s] (float x, float y) { return Affinity::from_pixels ({ x, y }, s); };
    // Read after the slider has been placed above. Balloon records are in design units, so each
    // pixel position goes through aff first.
    const auto& pb = pan_slider.bounds;
    pan_slider.w_panel_info.move_tip_to (aff (pb.getX() - 200.0f * s, pb.getY() - 110.0f * s));
    width_slider.y_panel_info.move_tip_to (aff (pb.getX() - 200.0f * s, pb.getY() - 110.0f * s));
    pan_slider.x_panel_info.move_tip_to (aff (pb.getX() - 110.0f * s, pb.getY() + 35.0f * s));
    distortion_threshold_slider.y_panel_info.move_tip_to (aff ((float) threshold_box.getX() - 40.0f * s, (float) threshold_box.getY() - 115.0f * s));
    distortion_output_slider.y_panel_info.move_tip_to (aff (0.8338336f * W - 55.0f * s, e + 57.5f * s + 30.0f * s));
    // The threshold shows the output's balloon for its second parameter, so it copies the geometry
    // after the output's tip has moved.
    distortion_threshold_slider.w_panel_info.copy_geometry_from (distortion_output_slider.y_panel_info);
    distortion_mix_slider.y_panel_info.move_tip_to (aff (0.8717144f * W - 55.0f * s, e + 57.5f * s + 30.0f * s));

    // Puts the pointer back on the spot of the control where the press began. It uses the
    // control's current bounds, so it has to follow all the placing above.
    if (hub.reset_component != nullptr)
        hub.mouse_handler.set_mouse_position_on_up (*hub.reset_component);

    info.parameters_changed.store (false);
}

void SolvaneAudioProcessorEditor::timerCallback()
{
    rest_meters_of_quiet_instances();
    if (proportions_request_pending)
        ask_host_for_own_proportions();
    // Controls move first, because the balloons and a pointer move left over from a wheel step
    // both go by where the controls are now.
    set_bounds_of_all_the_transformable_components();
    update_balloon_bounds();
    editor_children.mouse_handler.set_mouse_position_given_mouse_wheel_move();
    // The strip is rebuilt here, never inside paint, so a button is never
    // deleted in the middle of a paint or of its own mouse event.
    recreate_or_update_select_buttons();
    update_particles();
    for (auto* panel : module_panels)
        panel->take_frame_levels();

    // Planned last, when everything this frame draws has settled. The plan also compares against
    // the previous tick, so it must be made exactly once per tick.
    last_repaint_plan = plan_repaint();
    if (last_repaint_plan.full)
        repaint();
    else
        for (const auto& r : last_repaint_plan.live)
            repaint (r);
}

void SolvaneAudioProcessorEditor::rest_meters_of_quiet_instances()
{
    auto& cm = *editor_children.communication_module;
    const double now = juce::Time::getMillisecondCounterHiRes();
    // Other editors and instances change the list too, so it is walked under the registry's lock.
    const juce::ScopedLock sl (cm.lock);
    for (auto* info : cm.instances)
        if (auto* p = dynamic_cast<SolvaneAudioProcessor*> (info->processor))
            if (p->audio_activity.went_quiet (now))
                rest_meters (*info);

    // The readout's hold would keep the last reduction 2 s more; whichever
    // editor saw the stop first, each lets go of its own.
    if (auto* p = dynamic_cast<SolvaneAudioProcessor*> (editor_children.shown_info().processor))
        if (const auto stops = p->audio_activity.stops(); stops != shown_audio_stops)
        {
            // Each editor compares the count of stops with the one it last saw, so several editors
            // showing the same instance each notice the same stop.
            shown_audio_stops = stops;
            auto& held = comp_panel.gain_reduction_meter.tag;
            held.held_gain_reduction_db = 0.0f;
            held.hold_counter = 0;
        }
}

// Advances the trail of rectangles that runs left from the input knob and records the area of
// those that have left, so that the repaint can clear it.
void SolvaneAudioProcessorEditor::update_particles()
{
    const auto& pi = editor_children.shown_info();
    const float s = editor_children.communication_module->resize_scale;
    const auto [y0, y60] = get_meter_bounds_y (s);
    const float x0 = input_slider.bounds.getX() + input_slider.bounds.getWidth() / 2.0f;

    // Each tick the trail moves 10 pixels left; while the output is above
    // -60 dB a new particle joins it at the output's level nine times in ten.
    for (auto& r : particles)
        r.x -= 10.0f;
    dropped_particles = {};
    // New particles join at the back, on the right, so the oldest at the front are the ones that
    // leave first.
    while (! particles.empty() && particles.front().x + particles.front().w < 0.0f)
    {
        const auto& r = particles.front();
        // The 10 pixels are added back because the particle was last painted before this tick's
        // move.
        dropped_particles = dropped_particles.getUnion ({ r.x + 10.0f, r.y, r.w, r.h });
        particles.pop_front();
    }

    // With glibc's RAND_MAX of 2147483647 this spans 0 to 1.
    auto unit = [] { return (float) std::rand() / 2147483648.0f; };
    // The louder of the two channels sets the height of the trail.
    const float lmax = juce::jmax (pi.output_level_db.get (0), pi.output_level_db.get (1));
    if (unit() < 0.9f && lmax > -60.0f)
    {
        const float u1 = unit(), u2 = unit(), u3 = unit();
        Rect_With_Alpha r;
        r.w = 11.111112f * s + u1 * (44.444447f * s - 11.111112f * s);
        // Between 0.65 and about 1.54 times the width, so the shapes run from flat to tall.
        r.h = r.w * (0.65f + u2 * 0.8884616f);
        // Centred on the level's y, with the same mapping as the meters: -30 dB puts the centre
        // halfway between y0 and y60.
        r.y = y60 + (lmax + 60.0f) / 60.0f * (y0 - y60) - r.h / 2.0f;
        // The right edge starts at the centre of the input knob.
        r.x = x0 - r.w;
        r.alpha = 0.2f + u3 * 0.5f;
        particles.push_back (r);
    }
}

// True while something scales or fades. Such motion is not confined to the live regions, so
// plan_repaint answers it with a whole frame.
bool SolvaneAudioProcessorEditor::any_animation_running() const
{
    const auto& hub = editor_children;
    for (auto* panel : module_panels)
        if (panel->scale_animation_task.is_running)
            return true;
    for (auto* eq : eq_control_modules)
        if (eq->hover_scale_task.is_running)
            return true;
    for (auto* p : { &hub.x_fukidashi_painter, &hub.y_fukidashi_painter, &hub.w_fukidashi_painter, &hub.text_input_fukidashi_painter })
        if (p->fade_in_task.is_running || p->fade_out_task.is_running || p->is_hide_pending())
            return true;
    return hub.hint_fade_task.is_running;
}

namespace
{
// An order-dependent hash in the FNV-1a manner: each byte is mixed in by exclusive or, then
// multiplied. It serves only to compare one tick with the last, so its values need not last.
struct Signature
{
    std::uint64_t h = 1469598103934665603ull;
    template <typename T>
    void add (T v)
    {
        // The bytes are hashed as they lie in memory, which is meaningful only for plain values.
        // Strings are therefore passed in as their hash codes.
        static_assert (std::is_trivially_copyable_v<T>);
        unsigned char bytes[sizeof (T)];
        std::memcpy (bytes, &v, sizeof (T));
        for (auto b : bytes)
            h = (h ^ b) * 1099511628211ull;
    }
};
} // namespace

// Hashes the state the window draws outside the live regions. State that is drawn but not added
// here would appear only with the next full repaint, up to 90 ticks later.
std::uint64_t SolvaneAudioProcessorEditor::shown_state_signature() const
{
    const auto& hub = editor_children;
    auto& cm = *hub.communication_module;
    Signature sig;

    sig.add (hub.selected_module_index);
    sig.add (hub.hint_text.hashCode64());
    sig.add (hub.select_button_hovered);
    sig.add (hub.hovered_select_instance_index);
    sig.add (hub.hovered_eq_band_index);
    sig.add (hub.select_button_dragging);
    sig.add (hub.slider_pressed);
    sig.add (hub.parameter_text_editor.isVisible());
    // What the animations move: their tasks run on timers of their own, so
    // a last step may land after the clock's tick that saw them running.
    for (auto* p : { &hub.x_fukidashi_painter, &hub.y_fukidashi_painter, &hub.w_fukidashi_painter, &hub.text_input_fukidashi_painter })
    {
        sig.add (p->shown_panel_info);
        sig.add (p->getAlpha());
        sig.add (p->isVisible());
    }
    sig.add (hub.hint_fade_task.progress);
    for (auto* panel : module_panels)
        sig.add (panel->scale);

    // From here on the data belongs to the registry shared by all editors, so the lock is held
    // until the hash is returned.
    const juce::ScopedLock sl (cm.lock);
    sig.add ((float) cm.resize_scale);
    sig.add ((bool) cm.show_hint);
    sig.add ((bool) cm.sort_buttons_by_track_order);
    sig.add ((bool) cm.any_instance_soloed);
    sig.add ((float) cm.select_buttons_scroll_y);
    for (auto* list : { &cm.new_lines, &cm.new_lines_by_user, &cm.button_order })
    {
        // The length goes in before the items so that lists cannot run together: {1, 2}, {3} and
        // {1}, {2, 3} hold the same numbers but hash differently.
        sig.add (list->size());
        for (int v : *list)
            sig.add (v);
    }
    sig.add (cm.instances.size());
    for (const auto* info : cm.instances)
    {
        sig.add (info->track_name.hashCode64());
        sig.add (info->track_colour.getARGB());
        sig.add (info->track_mute.load());
        sig.add (info->track_solo.load());
        sig.add (info->track_index.load());
        sig.add (info->last_button_index);
    }
    // Every setting of every linked instance: the shown one draws from its
    // own, the balloons list the others'.
    for (const auto& entry : hub.sel_inds)
    {
        sig.add (entry.instance_index);
        sig.add (entry.inverted);
        // A linked index may not match the registry at this moment. The index itself is hashed
        // above either way; the instance is read only if it exists.
        if (entry.instance_index >= 0 && entry.instance_index < (int) cm.instances.size())
        {
            const auto* info = cm.instances[(size_t) entry.instance_index];
            // Relaxed order is enough, as the number is only compared with its earlier value. A
            // change missed now is caught on the next tick.
            sig.add (info->parameter_generation.load (std::memory_order_relaxed));
            for (int k = 0; k < 4; ++k)
                sig.add (info->module_order[k]);
            sig.add (info->eq_selected_band_index[0]);
            sig.add (info->eq_selected_band_index[1]);
            sig.add (info->comp_selected_sc_band_index);
            sig.add (info->gate_selected_sc_band_index);
        }
    }
    return sig.h;
}

void SolvaneAudioProcessorEditor::add_select_strip_live_regions (Live_Regions& regions) const
{
    // Every button shows its instance's level as a mark across its box; a
    // linked one is drawn lifted, 1.3 times its size about its centre.
    const int n = (int) editor_children.select_buttons.size();
    for (int i = 0; i < n; ++i)
    {
        const auto b = get_select_button_bounds (i);
        // 0.15 of the size on each side makes 1.3 times, plus 3 pixels for the edges: a 100 by 40
        // box becomes 136 by 58. Buttons with empty bounds add nothing.
        if (! b.isEmpty())
            regions.add (b.expanded (0.15f * b.getWidth() + 3.0f, 0.15f * b.getHeight() + 3.0f));
    }
}

SolvaneAudioProcessorEditor::Repaint_Plan SolvaneAudioProcessorEditor::plan_repaint()
{
    Repaint_Plan plan;
    const auto signature = shown_state_signature();
    // Reads and clears the flag in one step, so activity asks for one full frame and is not
    // counted again on the next tick.
    const bool active = std::exchange (activity_listener.active, false);
    // Now and then the whole window, whatever the checks say: every three
    // seconds, as a whole frame at a large scale costs as much as a
    // second of the partial ones.
    const bool refresh = ++ticks_since_full_repaint >= 90;
    plan.full = active || refresh || signature != last_signature || any_animation_running();
    // Stored on every tick, even when something else forced the full frame, so that the same
    // change does not cause a second one.
    last_signature = signature;
    if (plan.full)
    {
        // A full frame for any reason starts the count again, so the periodic one comes only after
        // a stretch of partial repaints.
        ticks_since_full_repaint = 0;
        return plan;
    }

    const auto& pi = editor_children.shown_info();
    const float s = editor_children.communication_module->resize_scale;

    Live_Regions live;
    // The trail: each particle where it is drawn now and where it was.
    for (const auto& r : particles)
        live.add (juce::Rectangle<float> (r.x, r.y, r.w + 10.0f, r.h));
    if (! dropped_particles.isEmpty())
        live.add (dropped_particles);
    // The level meters under the input knob, with the "sc" label.
    live.add (master_meter.bounds.getSmallestIntegerContainer().expanded (1));
    // Made taller by the 40.82 units that get_meter_bounds_y leaves above the scale, here taken
    // below the meter for the label, and rounded outwards to whole pixels.
    live.add (sidechain_meter.bounds.withHeight (sidechain_meter.bounds.getHeight() + 31.4f * 1.3f * s)
                  .getSmallestIntegerContainer()
                  .expanded (1));
    // The distortion's drive bar, at most 60/18 of its area wide.
    if (pi.distortion_enabled)
    {
        const auto& a = distortion_area_bounds;
        const float w = a.getWidth() * 60.0f / 18.0f;
        live.add (juce::Rectangle<float> (a.getCentreX() - w / 2.0f, 300.0f * s, w, 2.0f * s).getSmallestIntegerContainer().expanded (1));
    }
    add_select_strip_live_regions (live);
    for (auto* panel : module_panels)
        panel->add_live_regions (live);
    // Clipped to the window, since particles and the widened button boxes can reach past its
    // edges.
    plan.live = live.disjoint_within (getLocalBounds());
    return plan;
}

juce::Point<float> SolvaneAudioProcessorEditor::pointer_position() const
{
    return activity_listener.pointer;
}

bool SolvaneAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // A key can change what is drawn, so the next tick repaints the whole window.
    activity_listener.active = true;
    // While a value is typed every key is the box's, none a shortcut.
    if (editor_children.parameter_text_editor.is_open())
        return editor_children.parameter_text_editor.take_key (key);
    // Compares the typed character, so a capital M or S does not match.
    const auto c = key.getTextCharacter();
    if (c == 'm')
        editor_children.presonus_mute_button.toggle_presonus();
    else if (c == 's')
        editor_children.presonus_solo_button.toggle_presonus();
    // Every key is reported as used, even one that did nothing, so JUCE does not pass it on to a
    // parent component.
    return true;
}

// Goes through all instances of the process and not just the editor's own, because the select
// strip shows every track's name, colour, mute and solo.
void SolvaneAudioProcessorEditor::Presonus_Info_Handler::timerCallback()
{
    auto& hub = editor.editor_children;
    // The count is taken once and instances may leave meanwhile, so each lookup is tested for
    // null. Instances without a host context are passed over in the same way.
    const int n = hub.communication_module->num_instances();
    for (int i = 0; i < n; ++i)
        if (auto* info = hub.instance_info (i))
            if (auto* m = host_context_modifier (*info))
                m->notifyContextInfoChange();
}
