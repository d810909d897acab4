/*
 * Builds a parameter id from a band number and a name through the handler and passes it to the
 * hub, which carries out the change. A drag is a start, changes by delta and an end, each building
 * the id anew, so the band must stay the same throughout. The last function chooses which of the
 * selected band's infos the hub shows for a pad kind.
 */
#include "panels/eq/EQ_Functions.h"

#include "editor/Editor_Children.h"

template <typename H>
void EQ_Functions<H>::set_enabled (int band, bool on)
{
    children.change_value_complete (handler.id (band, "enabled"), on ? 1.0f : 0.0f);
}

template <typename H>
void EQ_Functions<H>::start_change_freq (int band)
{
    children.start_change_x (handler.id (band, "freq"), true);
}

template <typename H>
void EQ_Functions<H>::change_freq (int band, float delta)
{
    // The last flag is false here but true for gain and Q, so an inverted link does not mirror a
    // frequency drag.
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
    // Start, change and end make the same test, so a band without Q never ends a drag it did not
    // start.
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

// The member bodies are in this file, so another handler type needs its own line here or its
// callers will not link.
template class EQ_Functions<EQ_Param_Handler>;
template class EQ_Functions<Comp_SC_EQ_Param_Handler>;
template class EQ_Functions<Gate_SC_EQ_Param_Handler>;

//==============================================================================
template <typename H>
void update_eq_fukidashi (Editor_Children& hub, const H& handler, EQ_Slider_Type kind)
{
    const int b = handler.selected_band();
    auto* f = handler.freq_info();
    auto* g = handler.gain_info();
    auto* q = handler.q_info();
    // All three ids are set whatever the pad kind, so the handler must return three non-null
    // infos.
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
    const bool gain = handler.has_gain (b);
    Parameter_Panel_Info* y = nullptr;
    if ((two_d || kind == EQ_Slider_Type::gain) && gain)
        y = g;
    else if (kind == EQ_Slider_Type::q || (two_d && ! gain))
        y = q;
    // Q takes the third place unless it is already y: a 2D pad gives frequency, gain, Q, or
    // frequency, Q, null on a band without gain; a frequency pad gives frequency, null, Q.
    Parameter_Panel_Info* w = y != q && kind != EQ_Slider_Type::q ? q : nullptr;
    hub.show_fukidashi (x, y, w);
}

template void update_eq_fukidashi (Editor_Children&, const EQ_Param_Handler&, EQ_Slider_Type);
template void update_eq_fukidashi (Editor_Children&, const Comp_SC_EQ_Param_Handler&, EQ_Slider_Type);
template void update_eq_fukidashi (Editor_Children&, const Gate_SC_EQ_Param_Handler&, EQ_Slider_Type);
