/*
 * Turns mouse presses, drags, wheel steps and hovers on equaliser widgets into parameter edits on
 * the hub. A widget fixes the band, mouse mode and meaning of its vertical axis at the press, then
 * shared helpers carry the press, drag and release to EQ_Functions, which gets parameter IDs from
 * a handler type chosen at compile time. The handlers keep the selected band in the shown
 * instance's Processor_Info, so widgets of one equaliser share it. Drags measure from the mouse
 * handler's last position. A press must be closed by its release, or by EQ_Listen_Press when a
 * listening press loses its release.
 */
#include "panels/eq/EQ_Pad.h"

#include "editor/Editor_Children.h"
#include "processor/Processor_Info.h"
#include "wrapper/Presonus_Host_Context.h"

//==============================================================================
EQ_Param_Handler::EQ_Param_Handler (int module, Editor_Children& hub) noexcept
    : module_index (module == 0 ? 0 : 1), children (hub)
{
}

// The band is limited before the ID is built, so an out-of-range band addresses an end band rather
// than a parameter that does not exist: 7 becomes 5 and -1 becomes 0.
juce::String EQ_Param_Handler::id (int band, const char* word) const
{
    return ID::EQ::band_param (word) (module_index, juce::jlimit (0, num_bands - 1, band));
}

// Returns a reference into the caller's info, not a copy. It stays usable only as long as that
// Processor_Info does.
EQ_Band_Record& EQ_Param_Handler::record (Processor_Info& info, int band) const
{
    return info.eq_parameters[module_index][juce::jlimit (0, num_bands - 1, band)];
}

// The stored index is limited on reading as well as on writing, because it is a plain field of the
// instance that other code can set. Callers can use the result as an array index without a check.
int EQ_Param_Handler::selected_band() const
{
    return juce::jlimit (0, num_bands - 1, children.shown_info().eq_selected_band_index[module_index]);
}

// Const because the handler itself does not change: the selection lives in the shown instance, so
// every copy of a handler sees it at once. Nothing is notified here; callers that need a notify
// send it themselves.
void EQ_Param_Handler::select_band (int band) const
{
    children.shown_info().eq_selected_band_index[module_index] = juce::jlimit (0, num_bands - 1, band);
}

// The answer depends on the band's current shape, so it can change while a button is held. Code
// that must stay consistent through a drag keeps the answer in q_on_y at the press instead of
// asking again.
bool EQ_Param_Handler::has_gain (int band) const
{
    const int shape = record (children.shown_info(), band).shape;
    return shape == Band_Shape::low_shelf || shape == Band_Shape::peak || shape == Band_Shape::high_shelf;
}

Parameter_Panel_Info* EQ_Param_Handler::freq_info() const { return &children.eq_freq_panel_infos[module_index]; }
Parameter_Panel_Info* EQ_Param_Handler::gain_info() const { return &children.eq_gain_panel_infos[module_index]; }
Parameter_Panel_Info* EQ_Param_Handler::q_info() const { return &children.eq_q_panel_infos[module_index]; }

// Wheel steps pass the current shape plus or minus one without checking the range. The limit makes
// a step past either end send the end shape again; it does not wrap round.
void EQ_Param_Handler::change_shape (int band, int shape) const
{
    children.change_value_complete_by_int (id (band, "shape"), juce::jlimit (0, NUM_EQ_SHAPES - 1, shape));
}

void EQ_Param_Handler::solo_band (int band, bool on) const
{
    children.change_value_complete (id (band, "listen"), on ? 1.0f : 0.0f);
}

//==============================================================================
juce::String Comp_SC_EQ_Param_Handler::id (int band, const char* word) const
{
    return ID::Comp::sc_eq_param (word) (juce::jlimit (0, num_bands - 1, band));
}

EQ_Band_Record& Comp_SC_EQ_Param_Handler::record (Processor_Info& info, int band) const
{
    return info.comp.sc_eq_parameters[juce::jlimit (0, num_bands - 1, band)];
}

// The compressor has one side-chain equaliser, so its selection is a single index, kept apart from
// those of the gate and the main equalisers.
int Comp_SC_EQ_Param_Handler::selected_band() const
{
    return juce::jlimit (0, num_bands - 1, children.shown_info().comp_selected_sc_band_index);
}

void Comp_SC_EQ_Param_Handler::select_band (int band) const
{
    children.shown_info().comp_selected_sc_band_index = juce::jlimit (0, num_bands - 1, band);
}

Parameter_Panel_Info* Comp_SC_EQ_Param_Handler::freq_info() const { return &children.comp_sc_eq_panel_infos[0]; }
Parameter_Panel_Info* Comp_SC_EQ_Param_Handler::gain_info() const { return &children.comp_sc_eq_panel_infos[1]; }
Parameter_Panel_Info* Comp_SC_EQ_Param_Handler::q_info() const { return &children.comp_sc_eq_panel_infos[2]; }

juce::String Gate_SC_EQ_Param_Handler::id (int band, const char* word) const
{
    return ID::Gate::sc_eq_param (word) (juce::jlimit (0, num_bands - 1, band));
}

EQ_Band_Record& Gate_SC_EQ_Param_Handler::record (Processor_Info& info, int band) const
{
    return info.gate.sc_eq_parameters[juce::jlimit (0, num_bands - 1, band)];
}

int Gate_SC_EQ_Param_Handler::selected_band() const
{
    return juce::jlimit (0, num_bands - 1, children.shown_info().gate_selected_sc_band_index);
}

void Gate_SC_EQ_Param_Handler::select_band (int band) const
{
    children.shown_info().gate_selected_sc_band_index = juce::jlimit (0, num_bands - 1, band);
}

// Same record order as the compressor's: frequency, gain, Q.
Parameter_Panel_Info* Gate_SC_EQ_Param_Handler::freq_info() const { return &children.gate_sc_eq_panel_infos[0]; }
Parameter_Panel_Info* Gate_SC_EQ_Param_Handler::gain_info() const { return &children.gate_sc_eq_panel_infos[1]; }
Parameter_Panel_Info* Gate_SC_EQ_Param_Handler::q_info() const { return &children.gate_sc_eq_panel_infos[2]; }

//==============================================================================
template <typename H>
void EQ_Functions<H>::set_enabled (int band, bool on)
{
    // A switch is sent as one complete change, so it needs no start or end call around it.
    children.change_value_complete (handler.id (band, "enabled"), on ? 1.0f : 0.0f);
}

template <typename H>
void EQ_Functions<H>::start_change_freq (int band)
{
    // Frequency uses the hub's x call while gain and Q use its y call. A two-dimensional drag
    // holds one of each open at the same time. Each start needs an end_change_freq for the same
    // band.
    children.start_change_x (handler.id (band, "freq"), true);
}

template <typename H>
void EQ_Functions<H>::change_freq (int band, float delta)
{
    // The last flag is false here and true for gain and Q, the one difference in the flags these
    // drags pass.
    children.change_value_x (handler.id (band, "freq"), delta, true, false);
}

template <typename H>
void EQ_Functions<H>::end_change_freq (int band)
{
    children.end_change (handler.id (band, "freq"), true);
}

template <typename H>
void EQ_Functions<H>::start_change_gain (int band)
{
    children.start_change_y (handler.id (band, "gain"), true);
}

template <typename H>
void EQ_Functions<H>::change_gain (int band, float delta)
{
    children.change_value_y (handler.id (band, "gain"), delta, true, true);
}

template <typename H>
void EQ_Functions<H>::end_change_gain (int band)
{
    children.end_change (handler.id (band, "gain"), true);
}

template <typename H>
void EQ_Functions<H>::start_change_q (int band)
{
    // Start, change and end all make the same has_q test, which depends on the band alone. A band
    // without Q therefore skips all three, and no gesture is opened without being closed.
    if (H::has_q (band))
        children.start_change_y (handler.id (band, "q"), true);
}

template <typename H>
void EQ_Functions<H>::change_q (int band, float delta)
{
    if (H::has_q (band))
        children.change_value_y (handler.id (band, "q"), delta, true, true);
}

template <typename H>
void EQ_Functions<H>::end_change_q (int band)
{
    if (H::has_q (band))
        children.end_change (handler.id (band, "q"), true);
}

template <typename H>
void EQ_Functions<H>::change_q_complete (int band, float delta)
{
    // One finished edit for each wheel step, not part of an open drag, so it can be used while a
    // gain or frequency drag is in progress.
    if (H::has_q (band))
        children.change_value_complete_by_delta_linked_to_top (handler.id (band, "q"), delta);
}

template <typename H>
void EQ_Functions<H>::reset_restore_q (int band)
{
    if (H::has_q (band))
        children.reset_restore_value_complete (handler.id (band, "q"));
}

template <typename H>
void EQ_Functions<H>::reset_restore_gain (int band)
{
    children.reset_restore_value_complete (handler.id (band, "gain"));
}

// The template bodies are in this source file and the header declares these instances extern. A
// new handler type needs its own line here and in the header, or its users will not link.
template class EQ_Functions<EQ_Param_Handler>;
template class EQ_Functions<Comp_SC_EQ_Param_Handler>;
template class EQ_Functions<Gate_SC_EQ_Param_Handler>;

//==============================================================================
EQ_Listen_Press::EQ_Listen_Press (Editor_Children& hub) : children (hub) {}

// Does nothing if the owning widget has already closed the press in its own destructor, since undo
// returns at once when no press is active.
EQ_Listen_Press::~EQ_Listen_Press()
{
    undo (false);
}

// Call this before the frequency drag starts: the selection copied here is the one undo later ends
// that drag on. True means the shown track was not already soloed; the soloed list can still be
// empty if no linked instance offers a host context.
bool EQ_Listen_Press::begin (juce::Component& w, const juce::String& freq, const juce::String& listen)
{
    abandon();
    widget = &w;
    freq_id = freq;
    listen_id = listen;
    shown_instance = children.shown_instance_index();
    selection = children.sel_inds;
    soloed.clear();
    active = true;
    // Checks about 30 times a second whether the shown instance has changed, so a press is given
    // up even when the mouse does not move and no drag event arrives.
    startTimer (33);

    // A track the user soloed before the press stays as it is.
    if (children.shown_info().track_solo)
        return false;
    const juce::String solo_id = children.presonus_solo_button.context_id;
    // Only instances that were actually told to solo are listed, and unsolo touches no others.
    // Indices are kept rather than pointers, so an instance that disappears during the press is
    // looked up again and skipped.
    for (const auto& s : selection)
        if (auto* info = children.instance_info (s.instance_index))
            if (auto* m = host_context_modifier (*info))
            {
                m->setContextInfoValue (solo_id, 1);
                soloed.push_back (s.instance_index);
            }
    return true;
}

void EQ_Listen_Press::unsolo()
{
    const juce::String solo_id = children.presonus_solo_button.context_id;
    for (int i : soloed)
        if (auto* info = children.instance_info (i))
            if (auto* m = host_context_modifier (*info))
                m->setContextInfoValue (solo_id, 0);
    soloed.clear();
}

// Harmless after an abandoned press: the active flag is already down, so tracks are not unsoloed
// twice. The widget pointer stays set but is not used again until begin replaces it.
void EQ_Listen_Press::finish()
{
    if (! active)
        return;
    active = false;
    stopTimer();
    unsolo();
    selection.clear();
}

void EQ_Listen_Press::abandon()
{
    undo (true);
}

void EQ_Listen_Press::abandon_at_close()
{
    undo (false);
}

// Shared by both kinds of abandoning and by the destructor. end_drag is false when the widget is
// being destroyed, where the open drag is left to the editor's close. Everything else is put back
// in both cases.
void EQ_Listen_Press::undo (bool end_drag)
{
    if (! active)
        return;
    // Lowered before any call to the hub, so that if one of the calls below leads back to this
    // object, the second entry returns at once instead of undoing twice.
    active = false;
    stopTimer();

    if (end_drag)
    {
        // Through the hub, so that it knows the drag is over, but on the
        // selection the drag was opened on.
        auto current = children.sel_inds;
        // The hub ends a drag on its current selection, which may have moved on. If the drag began
        // on instances 1 and 2 and the user now shows 5, ending it on 5 would leave 1 and 2 with
        // an open gesture. The current selection is put back straight afterwards.
        children.sel_inds = selection;
        children.end_change (freq_id, true);
        children.sel_inds = std::move (current);
    }
    // Listen is written to the remembered instances directly, as the hub's own calls would follow
    // the current selection. Side chains pass an empty ID because they have no listen parameter,
    // and skip this step.
    if (listen_id.isNotEmpty())
        for (const auto& s : selection)
            if (auto* info = children.instance_info (s.instance_index))
                if (auto* p = Editor_Children::find_parameter (*info, listen_id))
                {
                    // setValue alone does not tell a parameter's listeners, so the message is sent
                    // separately. The gesture calls around it mark the write as a complete edit
                    // for the host.
                    p->beginChangeGesture();
                    p->setValue (0.0f);
                    p->sendValueChangedMessageToListeners (0.0f);
                    p->endChangeGesture();
                }
    unsolo();
    selection.clear();
    children.notify();

    // The pointer is restored on the widget the press began on, so that widget must still exist.
    // The pads and handles ensure this by closing the press in their destructors.
    if (widget != nullptr)
    {
        children.mouse_handler.show_mouse_cursor (*widget);
        children.mouse_handler.set_mouse_position_on_up (*widget);
    }
}

// More than a query: it abandons the press itself when the shown instance has changed. It also
// returns false when no press was ever begun, which makes drag_band and release_band skip a
// right-button press on a gain, frequency or Q strip.
bool EQ_Listen_Press::still_live()
{
    if (active && children.shown_instance_index() != shown_instance)
        abandon();
    return active;
}

//==============================================================================
template <typename H>
void update_eq_fukidashi (Editor_Children& hub, const H& handler, EQ_Slider_Type kind)
{
    // All three records are pointed at the selected band first, whichever are shown, because they
    // are shared and may still name the band that was selected before.
    const int b = handler.selected_band();
    auto* f = handler.freq_info();
    auto* g = handler.gain_info();
    auto* q = handler.q_info();
    f->parameter_id = handler.id (b, "freq");
    g->parameter_id = handler.id (b, "gain");
    q->parameter_id = handler.id (b, "q");

    const bool two_d = kind == EQ_Slider_Type::two_d;
    Parameter_Panel_Info* x = two_d || kind == EQ_Slider_Type::freq ? f : nullptr;
    if (! H::has_q (b))
    {
        // A side-chain cut: frequency only.
        hub.show_fukidashi (x, nullptr, nullptr);
        return;
    }
    // The vertical slot takes the value a vertical drag would change. For the two-dimensional
    // kind, a peak gives frequency, gain and Q in the third slot; a cut gives frequency and Q,
    // with the third slot empty.
    const bool gain = handler.has_gain (b);
    Parameter_Panel_Info* y = nullptr;
    if ((two_d || kind == EQ_Slider_Type::gain) && gain)
        y = g;
    else if (kind == EQ_Slider_Type::q || (two_d && ! gain))
        y = q;
    // Q goes in the third slot only if it is not already the vertical value, so it cannot appear
    // twice. A frequency strip gives frequency, nothing, Q; a Q strip gives Q alone.
    Parameter_Panel_Info* w = y != q && kind != EQ_Slider_Type::q ? q : nullptr;
    hub.show_fukidashi (x, y, w);
}

template void update_eq_fukidashi (Editor_Children&, const EQ_Param_Handler&, EQ_Slider_Type);
template void update_eq_fukidashi (Editor_Children&, const Comp_SC_EQ_Param_Handler&, EQ_Slider_Type);
template void update_eq_fukidashi (Editor_Children&, const Gate_SC_EQ_Param_Handler&, EQ_Slider_Type);

//==============================================================================
// The press, drag and release of a band widget, shared by the pads and the
// band handles. W has the pad's fields; `band` is the band it works on.
namespace
{
// Turns linked values on for the records this press will change. A gain strip on a band without
// gain turns on none. The flags stay up after the release until the pointer leaves the widget.
template <typename W>
void show_linked (W& w, EQ_Slider_Type kind)
{
    switch (kind)
    {
        case EQ_Slider_Type::two_d:
            w.freq_panel_info->show_linked_values = true;
            (w.q_on_y ? w.q_panel_info : w.gain_panel_info)->show_linked_values = true;
            break;
        case EQ_Slider_Type::gain:
            if (! w.q_on_y)
                w.gain_panel_info->show_linked_values = true;
            break;
        case EQ_Slider_Type::freq: w.freq_panel_info->show_linked_values = true; break;
        case EQ_Slider_Type::q: w.q_panel_info->show_linked_values = true; break;
    }
}

// Ctrl resets or restores the vertical value, the right button listens while sweeping frequency,
// and a plain press opens the drag. Other modes do nothing. The caller must have set mode and
// q_on_y, and must have read was_enabled, since both the plain and the listening press switch the
// band on.
template <typename W>
void press_by_mode (W& w, EQ_Slider_Type kind, int band)
{
    auto& hub = w.children;
    auto& fn = w.functions;
    const bool two_d = kind == EQ_Slider_Type::two_d;
    switch (w.mode)
    {
        case Mouse_Mode::ctrl:
            // Held for the length of the press; release_band clears it.
            hub.reset_component = &w;
            if (two_d)
            {
                if (w.q_on_y)
                    fn.reset_restore_q (band);
                else
                    fn.reset_restore_gain (band);
            }
            else if (kind == EQ_Slider_Type::gain)
                fn.reset_restore_gain (band);
            else if (kind == EQ_Slider_Type::q)
                fn.reset_restore_q (band);
            break;

        case Mouse_Mode::right:
            if (! two_d)
                break;
            // A press whose release never arrived is closed before this one.
            w.listen_press.abandon();
            // The earlier press has to be closed before this point. begin would close it too, but
            // only after the new listen is on and the pointer hidden, and its undo would then show
            // the pointer again and could switch that listen off.
            hub.mouse_handler.hide_mouse_cursor();
            fn.set_enabled (band, true);
            w.handler.solo_band (band, true);
            w.host_soloed = w.listen_press.begin (w, w.handler.id (band, "freq"),
                                                  std::decay_t<decltype (w.handler)>::side_chain ? juce::String()
                                                                                                  : w.handler.id (band, "listen"));
            fn.start_change_freq (band);
            break;

        case Mouse_Mode::plain:
            hub.mouse_handler.hide_mouse_cursor();
            // Touching a band switches it on.
            fn.set_enabled (band, true);
            switch (kind)
            {
                case EQ_Slider_Type::two_d:
                    if (w.q_on_y)
                        fn.start_change_q (band);
                    else
                        fn.start_change_gain (band);
                    fn.start_change_freq (band);
                    break;
                case EQ_Slider_Type::gain: fn.start_change_gain (band); break;
                case EQ_Slider_Type::freq: fn.start_change_freq (band); break;
                case EQ_Slider_Type::q: fn.start_change_q (band); break;
            }
            break;

        default:
            break;
    }
}

// Works in steps from the last position, not from where the press began. Changing the modifier
// keys in mid-drag therefore changes the rate of later movement only, and the value does not jump.
template <typename W>
void drag_band (W& w, const juce::MouseEvent& e, EQ_Slider_Type kind, int band)
{
    auto& mh = w.children.mouse_handler;
    if (w.mode == Mouse_Mode::right && ! w.listen_press.still_live())
        return;
    w.dragged = true;
    const float k = Mouse_Mode::drag_rate (e.mods);
    const auto p = e.getScreenPosition().toFloat();
    const float dx = (p.x - mh.last_mouse_position.x) * k;
    // Screen y grows downwards, so the subtraction is reversed to make upward movement raise the
    // value: from y 300 to y 290 at a rate of 1 gives +10.
    const float dy = (mh.last_mouse_position.y - p.y) * k;
    auto& fn = w.functions;

    if (w.mode == Mouse_Mode::right)
    {
        if (kind == EQ_Slider_Type::two_d)
            fn.change_freq (band, dx);
    }
    else if (w.mode == Mouse_Mode::plain)
    {
        switch (kind)
        {
            case EQ_Slider_Type::two_d:
                if (w.q_on_y)
                    fn.change_q (band, dy);
                else
                    fn.change_gain (band, dy);
                fn.change_freq (band, dx);
                break;
            case EQ_Slider_Type::gain: fn.change_gain (band, dy); break;
            case EQ_Slider_Type::freq: fn.change_freq (band, dx); break;
            case EQ_Slider_Type::q: fn.change_q (band, dy); break;
        }
    }
    mh.last_mouse_position = p;
}

// Closes exactly what press_by_mode opened, using the same mode, kind, band and q_on_y. If any of
// these changed between the two, one gesture would stay open and another would be ended without a
// start.
template <typename W>
void release_band (W& w, EQ_Slider_Type kind, int band)
{
    auto& hub = w.children;
    auto& mh = hub.mouse_handler;
    auto& fn = w.functions;
    if (w.mode == Mouse_Mode::ctrl)
    {
        hub.reset_component = nullptr;
    }
    else if (w.mode == Mouse_Mode::right)
    {
        // A press already abandoned (the shown instance changed) is over.
        if (kind == EQ_Slider_Type::two_d && w.listen_press.still_live())
        {
            mh.show_mouse_cursor (w);
            mh.set_mouse_position_on_up (w);
            // The drag and the listen are ended here while the press is still active; finish then
            // only unsolos the tracks and stops the timer.
            fn.end_change_freq (band);
            w.handler.solo_band (band, false);
            w.listen_press.finish();
        }
    }
    else if (w.mode == Mouse_Mode::plain)
    {
        mh.show_mouse_cursor (w);
        mh.set_mouse_position_on_up (w);
        switch (kind)
        {
            case EQ_Slider_Type::two_d:
                if (w.q_on_y)
                    fn.end_change_q (band);
                else
                    fn.end_change_gain (band);
                // The band was switched on at the press, so its present state cannot tell what the
                // click should do. With was_enabled, a click on a band that was off leaves it on,
                // and one on a band that was on turns it off.
                fn.end_change_freq (band);
                // A click without movement on an enabled band switches it off.
                if (! w.dragged && w.was_enabled)
                    fn.set_enabled (band, false);
                break;
            case EQ_Slider_Type::gain: fn.end_change_gain (band); break;
            case EQ_Slider_Type::freq: fn.end_change_freq (band); break;
            case EQ_Slider_Type::q: fn.end_change_q (band); break;
        }
    }
    w.dragged = false;
}

// Opens text entry for one value. A two-dimensional widget has two to choose from and takes gain
// where the band has it, otherwise frequency. The record's ID is rewritten first because hovering
// may have left it on another band.
template <typename W>
void open_typing (W& w, const juce::MouseEvent& e, EQ_Slider_Type kind, int band)
{
    if (! Mouse_Mode::is_plain_press (e))
        return;
    Parameter_Panel_Info* info = nullptr;
    const char* word = "freq";
    switch (kind)
    {
        case EQ_Slider_Type::two_d:
            if (w.handler.has_gain (band))
            {
                info = w.gain_panel_info;
                word = "gain";
            }
            else
            {
                info = w.freq_panel_info;
            }
            break;
        case EQ_Slider_Type::gain: info = w.gain_panel_info; word = "gain"; break;
        case EQ_Slider_Type::freq: info = w.freq_panel_info; break;
        case EQ_Slider_Type::q: info = w.q_panel_info; word = "q"; break;
    }
    info->parameter_id = w.handler.id (band, word);
    w.children.parameter_text_editor.receive_input (*info);
}

// Shift gives a third of the normal rate: a wheel delta of 0.5 changes Q by 0.03, or by 0.01 with
// Shift.
float wheel_q_rate (const juce::MouseEvent& e)
{
    return e.mods.isShiftDown() ? 0.02f : 0.060000002f;
}
} // namespace

//==============================================================================
template <typename H>
EQXYPad<H>::EQXYPad (Editor_Children& hub, const H& h, EQ_Slider_Type k, int band, Parameter_Panel_Info* f,
                     Parameter_Panel_Info* g, Parameter_Panel_Info* q)
    : children (hub),
      band_index (juce::jlimit (0, H::num_bands - 1, band)),
      functions (hub, h),
      handler (h),
      kind (k),
      freq_panel_info (f != nullptr ? f : h.freq_info()),
      gain_panel_info (g != nullptr ? g : h.gain_info()),
      q_panel_info (q != nullptr ? q : h.q_info()),
      listen_press (hub)
{
    // Lets JUCE skip setting up a clip region for this component, which paints nothing itself.
    setPaintingIsUnclipped (true);
}

template <typename H>
EQXYPad<H>::~EQXYPad()
{
    // Done in the destructor body, while the widget is still whole, because undoing the press
    // shows the pointer on it.
    listen_press.abandon_at_close();
}

template <typename H>
void EQXYPad<H>::set_float_bounds (juce::Rectangle<float> r, juce::Point<float> parent_origin)
{
    bounds = r;
    // Example: a rectangle at (100.4, 50.6) in a parent at (90, 40) gives (10.4, 10.6) and is
    // placed at (10, 11). The exact rectangle remains in bounds.
    setBounds ((r - parent_origin).toNearestInt());
}

template <typename H>
void EQXYPad<H>::mouseEnter (const juce::MouseEvent&)
{
    // A pad belongs to no fixed band: it takes up whichever band is selected now, which may have
    // changed through a handle or selector since the pointer was last here.
    band_index = handler.selected_band();
    update_eq_fukidashi (children, handler, kind);
    children.shown_info().mark_changed();
    children.show_hint (hint);
}

template <typename H>
void EQXYPad<H>::mouseExit (const juce::MouseEvent&)
{
    freq_panel_info->show_linked_values = false;
    gain_panel_info->show_linked_values = false;
    q_panel_info->show_linked_values = false;
}

template <typename H>
void EQXYPad<H>::mouseDown (const juce::MouseEvent& e)
{
    button_held = true;
    dragged = false;
    was_enabled = handler.record (children.shown_info(), band_index).enabled;
    mode = Mouse_Mode::of (e);
    children.mouse_handler.set_press (e);
    band_index = handler.selected_band();
    // Fixed for the whole press. An Alt wheel step can change a main band's shape while the button
    // is down, and asking again at the release could then end Q for a drag that began on gain.
    q_on_y = ! handler.has_gain (band_index);
    show_linked (*this, kind);
    press_by_mode (*this, kind, band_index);
}

template <typename H>
void EQXYPad<H>::mouseDrag (const juce::MouseEvent& e)
{
    if (button_held)
        drag_band (*this, e, kind, band_index);
}

template <typename H>
void EQXYPad<H>::mouseUp (const juce::MouseEvent&)
{
    // A release whose press this pad did not receive has nothing to close, so it must not reach
    // release_band with a mode left from an earlier press.
    if (! button_held)
        return;
    button_held = false;
    release_band (*this, kind, band_index);
}

template <typename H>
void EQXYPad<H>::mouseDoubleClick (const juce::MouseEvent& e)
{
    open_typing (*this, e, kind, handler.selected_band());
}

template <typename H>
void EQXYPad<H>::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const float d = wheel.deltaY;
    // A sideways scroll has no direction to step in.
    if (d == 0.0f)
        return;
    wheel_mode = Mouse_Mode::of (e.mods);
    const int b = handler.selected_band();

    if (wheel_mode == Mouse_Mode::plain || wheel_mode == Mouse_Mode::right)
    {
        // With a button held the wheel adjusts Q beside the drag. It is ignored where the drag
        // itself already moves Q: on the Q strip, and on the two-dimensional pad of a band without
        // gain.
        if (button_held || e.mods.isAnyMouseButtonDown())
        {
            if (kind == EQ_Slider_Type::q || (kind == EQ_Slider_Type::two_d && ! handler.has_gain (b)))
                return;
            q_panel_info->show_linked_values = true;
            functions.change_q_complete (b, d * wheel_q_rate (e));
            return;
        }
        if (kind != EQ_Slider_Type::two_d)
            return;

        // A band step: up to the next lower band, down to the next higher.
        constexpr int n = H::num_bands;
        const int step = d > 0.0f ? -1 : 1;
        int next;
        if (rank_of_band != nullptr && band_of_rank != nullptr)
        {
            // Steps through the bands in frequency order rather than by number. If band 2 has rank
            // 4, a step up goes to rank 3 and selects whichever band holds it. At either end the
            // limit keeps the current rank. Both arrays must have an entry for each band.
            const int r = juce::jlimit (0, n - 1, rank_of_band[b] + step);
            next = juce::jlimit (0, n - 1, band_of_rank[r]);
        }
        else
        {
            next = juce::jlimit (0, n - 1, b + step);
        }
        // The selection is stored first because update_eq_fukidashi reads it back to decide which
        // band the balloons show.
        handler.select_band (next);
        if (! H::side_chain)
            children.notify();
        band_index = next;
        children.shown_info().mark_changed();
        update_eq_fukidashi (children, handler, kind);
    }
    else if (wheel_mode == Mouse_Mode::alt)
    {
        const int shape = handler.record (children.shown_info(), b).shape;
        handler.change_shape (b, d > 0.0f ? shape - 1 : shape + 1);
    }
}

template class EQXYPad<EQ_Param_Handler>;
template class EQXYPad<Comp_SC_EQ_Param_Handler>;
template class EQXYPad<Gate_SC_EQ_Param_Handler>;

//==============================================================================
EQ_Dot::EQ_Dot (Editor_Children& hub, int module, int band)
    : children (hub),
      functions (hub, EQ_Param_Handler (module, hub)),
      handler (module, hub),
      module_index (module),
      band_index (juce::jlimit (0, EQ_Param_Handler::num_bands - 1, band)),
      freq_panel_info (handler.freq_info()),
      gain_panel_info (handler.gain_info()),
      q_panel_info (handler.q_info()),
      listen_press (hub)
{
    // In the initialiser list, functions gets a handler of its own because that member is
    // declared, and so built, before handler. The panel records come after handler and can be
    // taken from it.
    setPaintingIsUnclipped (true);
}

EQ_Dot::~EQ_Dot()
{
    listen_press.abandon_at_close();
}

void EQ_Dot::set_float_bounds (juce::Rectangle<float> r, juce::Point<float> parent_origin)
{
    bounds = r;
    setBounds ((r - parent_origin).toNearestInt());
}

void EQ_Dot::mouseEnter (const juce::MouseEvent&)
{
    // Entering the handle changes the selection for good; unlike the band selector, leaving it
    // does not bring the earlier band back.
    children.shown_info().mark_changed();
    handler.select_band (band_index);
    children.notify();
    update_eq_fukidashi (children, handler, EQ_Slider_Type::two_d);
    children.hovered_eq_band_index = band_index;
    children.show_hint (hint);
}

void EQ_Dot::mouseExit (const juce::MouseEvent&)
{
    freq_panel_info->show_linked_values = false;
    gain_panel_info->show_linked_values = false;
    q_panel_info->show_linked_values = false;
    // -1 means that no handle is under the pointer.
    children.hovered_eq_band_index = -1;
}

void EQ_Dot::mouseDown (const juce::MouseEvent& e)
{
    button_held = true;
    dragged = false;
    // Must be read before press_by_mode, which switches the band on and would make every click
    // look like one on an enabled band.
    was_enabled = handler.record (children.shown_info(), band_index).enabled;
    mode = Mouse_Mode::of (e);
    children.mouse_handler.set_press (e);
    q_on_y = ! handler.has_gain (band_index);
    show_linked (*this, EQ_Slider_Type::two_d);
    handler.select_band (band_index);
    children.notify();
    press_by_mode (*this, EQ_Slider_Type::two_d, band_index);
}

void EQ_Dot::mouseDrag (const juce::MouseEvent& e)
{
    if (button_held)
        drag_band (*this, e, EQ_Slider_Type::two_d, band_index);
}

void EQ_Dot::mouseUp (const juce::MouseEvent&)
{
    if (! button_held)
        return;
    button_held = false;
    release_band (*this, EQ_Slider_Type::two_d, band_index);
}

void EQ_Dot::mouseDoubleClick (const juce::MouseEvent& e)
{
    open_typing (*this, e, EQ_Slider_Type::two_d, band_index);
}

void EQ_Dot::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const float d = wheel.deltaY;
    if (d == 0.0f)
        return;
    wheel_mode = Mouse_Mode::of (e.mods);

    // The band may move away from the pointer: the next tick puts the
    // pointer back on the handle.
    auto& mh = children.mouse_handler;
    mh.wheel_screen_position = e.getScreenPosition().toFloat();
    // The position is kept as a fraction of the handle's size: 6 pixels into a 20-pixel handle is
    // 0.3. A handle without width or height gives 0 instead of a division by zero.
    mh.wheel_relative_position = { getWidth() > 0 ? e.position.x / (float) getWidth() : 0.0f,
                                   getHeight() > 0 ? e.position.y / (float) getHeight() : 0.0f };
    mh.wheel_component = this;
    mh.move_after_wheel = true;

    if (wheel_mode == Mouse_Mode::alt)
    {
        const int shape = handler.record (children.shown_info(), band_index).shape;
        handler.change_shape (band_index, d > 0.0f ? shape + 1 : shape - 1);
    }
    else if ((wheel_mode == Mouse_Mode::plain || wheel_mode == Mouse_Mode::right) && handler.has_gain (band_index))
    {
        q_panel_info->show_linked_values = true;
        functions.change_q_complete (band_index, d * wheel_q_rate (e));
    }
}

//==============================================================================
template <typename H>
EQ_Band_Select_Button<H>::EQ_Band_Select_Button (Editor_Children& hub, const H& h, int band)
    : children (hub),
      functions (hub, h),
      handler (h),
      band_index (juce::jlimit (0, H::num_bands - 1, band))
{
    setPaintingIsUnclipped (true);
}

template <typename H>
void EQ_Band_Select_Button<H>::set_float_bounds (juce::Rectangle<float> r, juce::Point<float> parent_origin)
{
    bounds = r;
    setBounds ((r - parent_origin).toNearestInt());
}

template <typename H>
void EQ_Band_Select_Button<H>::select (int band)
{
    // Select first, then update: the balloons are set from the stored selection. The hub is
    // notified for the main equalisers only.
    handler.select_band (band);
    if (! H::side_chain)
        children.notify();
    update_eq_fukidashi (children, handler, EQ_Slider_Type::two_d);
}

template <typename H>
void EQ_Band_Select_Button<H>::mouseEnter (const juce::MouseEvent&)
{
    // Remembers the band to go back to. With band 2 selected, entering the selector of band 4
    // shows 4, and leaving without a click selects 2 again.
    band_before_hover = handler.selected_band();
    select (band_index);
    pressed = false;
    children.show_hint (hint);
}

template <typename H>
void EQ_Band_Select_Button<H>::mouseExit (const juce::MouseEvent&)
{
    if (! pressed)
        select (band_before_hover);
}

template <typename H>
void EQ_Band_Select_Button<H>::mouseDown (const juce::MouseEvent& e)
{
    ignored_press = ! Mouse_Mode::is_plain_press (e);
    button_held = true;
    if (ignored_press)
        return;
    was_enabled = handler.record (children.shown_info(), handler.selected_band()).enabled;
    // A first click only keeps the hovered band: it becomes the band to return to, and
    // selected_by_press stops the release from switching it. On a later click the two already
    // match, so that release toggles the band.
    if (band_before_hover != band_index)
    {
        band_before_hover = band_index;
        selected_by_press = true;
        select (band_index);
    }
    pressed = true;
}

template <typename H>
void EQ_Band_Select_Button<H>::mouseUp (const juce::MouseEvent&)
{
    // Clears both flags even when the release is ignored, so a right-button or modified press
    // cannot affect the next plain one.
    if (! button_held || ignored_press)
    {
        button_held = ignored_press = false;
        return;
    }
    button_held = false;
    // Uses the state read at the press, so the result is the opposite of what the user saw when
    // clicking, even if the band was switched while the button was down.
    if (! selected_by_press)
        functions.set_enabled (band_index, ! was_enabled);
    selected_by_press = false;
}

template class EQ_Band_Select_Button<EQ_Param_Handler>;
template class EQ_Band_Select_Button<Comp_SC_EQ_Param_Handler>;
template class EQ_Band_Select_Button<Gate_SC_EQ_Param_Handler>;
