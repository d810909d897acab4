#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/balloons/Parameter_Panel_Info.h"

class Editor_Children;
struct Comp_Gate_Parameters;
struct EQ_Band_Record;
struct Processor_Info;

// Which equaliser a band widget edits: its IDs, records, selected band and
// balloon records. Every read is of the shown instance.

// One of the two six-band main equalisers ("eqtop", "eqbot").
struct EQ_Param_Handler
{
    EQ_Param_Handler (int module, Editor_Children& hub) noexcept;

    int module_index;
    Editor_Children& children;

    static constexpr int num_bands = 6;
    static constexpr bool side_chain = false;

    // "eqtop" + (band + 1) + word.
    juce::String id (int band, const char* word) const;
    EQ_Band_Record& record (Processor_Info& info, int band) const;
    // The shown instance's selected band, limited to 0..5.
    int selected_band() const;
    void select_band (int band) const;
    // Shelves and the bell have gain; cuts have none.
    bool has_gain (int band) const;
    static bool has_q (int) noexcept { return true; }
    Parameter_Panel_Info* freq_info() const;
    Parameter_Panel_Info* gain_info() const;
    Parameter_Panel_Info* q_info() const;

    // Shape by code, limited to 0..6 before it is sent.
    void change_shape (int band, int shape) const;
    // The band's "listen" on every linked instance.
    void solo_band (int band, bool on) const;
};

// The three-band side-chain equalisers of the compressor and the gate: low
// cut, bell, high cut. Only the bell has gain and Q. The two differ only in
// the module whose IDs, records and selected band they reach.
struct SC_EQ_Param_Handler_Base
{
    SC_EQ_Param_Handler_Base (Editor_Children& hub, bool of_compressor) noexcept
        : children (hub), compressor (of_compressor)
    {
    }

    Editor_Children& children;

    static constexpr int num_bands = 3;
    static constexpr bool side_chain = true;

    // "compsc_eq" or "gatesc_eq" + (band + 1) + word.
    juce::String id (int band, const char* word) const;
    EQ_Band_Record& record (Processor_Info& info, int band) const;
    int selected_band() const;
    void select_band (int band) const;
    static bool has_gain (int band) noexcept { return band == 1; }
    static bool has_q (int band) noexcept { return band == 1; }
    // The hub's records: [0] frequency, [1] gain, [2] Q.
    Parameter_Panel_Info* freq_info() const { return panel_infos(); }
    Parameter_Panel_Info* gain_info() const { return panel_infos() + 1; }
    Parameter_Panel_Info* q_info() const { return panel_infos() + 2; }
    // No shape change and no listen parameter on a side chain.
    void change_shape (int, int) const {}
    void solo_band (int, bool) const {}

private:
    bool compressor;

    Comp_Gate_Parameters& module (Processor_Info& info) const;
    int& selected_band_index (Processor_Info& info) const;
    Parameter_Panel_Info* panel_infos() const;
};

struct Comp_SC_EQ_Param_Handler : SC_EQ_Param_Handler_Base
{
    explicit Comp_SC_EQ_Param_Handler (Editor_Children& hub) noexcept : SC_EQ_Param_Handler_Base (hub, true) {}
};

struct Gate_SC_EQ_Param_Handler : SC_EQ_Param_Handler_Base
{
    explicit Gate_SC_EQ_Param_Handler (Editor_Children& hub) noexcept : SC_EQ_Param_Handler_Base (hub, false) {}
};
