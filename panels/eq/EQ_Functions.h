#pragma once

#include "panels/eq/EQ_Param_Handler.h"

class Editor_Children;

// What a pad drives: both axes (frequency across; gain up, or Q for a band
// without gain), or one of gain, frequency and Q.
enum class EQ_Slider_Type : int
{
    two_d = 0,
    gain = 1,
    freq = 2,
    q = 3
};

// The band operations the widgets call, each on every linked instance through
// the hub. Frequency drags never mirror an inverted link; gain and Q drags do.
// Q operations of a band without Q do nothing.
template <typename H>
class EQ_Functions
{
public:
    EQ_Functions (Editor_Children& hub, const H& h) : children (hub), handler (h) {}

    Editor_Children& children;
    H handler;

    void set_enabled (int band, bool on);
    void start_change_freq (int band);
    void change_freq (int band, float delta);
    void end_change_freq (int band);
    void start_change_gain (int band);
    void change_gain (int band, float delta);
    void end_change_gain (int band);
    void start_change_q (int band);
    void change_q (int band, float delta);
    void end_change_q (int band);
    // Every linked instance gets the shown instance's Q plus the delta.
    void change_q_complete (int band, float delta);
    void reset_restore_q (int band);
    void reset_restore_gain (int band);
};

// Points the balloons at the shown instance's selected band for a pad kind.
template <typename H>
void update_eq_fukidashi (Editor_Children& hub, const H& handler, EQ_Slider_Type kind);

extern template class EQ_Functions<EQ_Param_Handler>;
extern template class EQ_Functions<Comp_SC_EQ_Param_Handler>;
extern template class EQ_Functions<Gate_SC_EQ_Param_Handler>;
