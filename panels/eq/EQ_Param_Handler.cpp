/*
 * Turns a band number into the parameter ID, record and balloon record a band widget works with,
 * for the main equalisers and for the side chains. Band numbers are clamped before they index
 * anything, so a stray one reaches the nearest valid band instead of running past an array.
 * Records are looked up when asked for, while value changes go out through the hub by parameter
 * ID. The selected band is the exception: it is written straight into the shown instance.
 */
#include "panels/eq/EQ_Param_Handler.h"

#include "editor/Editor_Children.h"
#include "processor/Processor_Info.h"

// Any non-zero module becomes 1, so module_index can index the two-module arrays unchecked.
EQ_Param_Handler::EQ_Param_Handler (int module, Editor_Children& hub) noexcept
    : module_index (module == 0 ? 0 : 1), children (hub)
{
}

juce::String EQ_Param_Handler::id (int band, const char* word) const
{
    return ID::EQ::band_param (word) (module_index, juce::jlimit (0, num_bands - 1, band));
}

EQ_Band_Record& EQ_Param_Handler::record (Processor_Info& info, int band) const
{
    return info.eq_parameters[module_index][juce::jlimit (0, num_bands - 1, band)];
}

int EQ_Param_Handler::selected_band() const
{
    return juce::jlimit (0, num_bands - 1, children.shown_info().eq_selected_band_index[module_index]);
}

void EQ_Param_Handler::select_band (int band) const
{
    children.shown_info().eq_selected_band_index[module_index] = juce::jlimit (0, num_bands - 1, band);
}

bool EQ_Param_Handler::has_gain (int band) const
{
    // Read from the shown instance at each call, so the answer changes with the band's shape.
    const int shape = record (children.shown_info(), band).shape;
    return shape == Band_Shape::low_shelf || shape == Band_Shape::peak || shape == Band_Shape::high_shelf;
}

Parameter_Panel_Info* EQ_Param_Handler::freq_info() const { return &children.eq_freq_panel_infos[module_index]; }
Parameter_Panel_Info* EQ_Param_Handler::gain_info() const { return &children.eq_gain_panel_infos[module_index]; }
Parameter_Panel_Info* EQ_Param_Handler::q_info() const { return &children.eq_q_panel_infos[module_index]; }

void EQ_Param_Handler::change_shape (int band, int shape) const
{
    // The clamp lets callers step blindly: one below the first shape arrives as -1 and is sent as
    // 0.
    children.change_value_complete_by_int (id (band, "shape"), juce::jlimit (0, NUM_EQ_SHAPES - 1, shape));
}

void EQ_Param_Handler::solo_band (int band, bool on) const
{
    children.change_value_complete (id (band, "listen"), on ? 1.0f : 0.0f);
}

//==============================================================================
juce::String SC_EQ_Param_Handler_Base::id (int band, const char* word) const
{
    const int b = juce::jlimit (0, num_bands - 1, band);
    return compressor ? ID::Comp::sc_eq_param (word) (b) : ID::Gate::sc_eq_param (word) (b);
}

EQ_Band_Record& SC_EQ_Param_Handler_Base::record (Processor_Info& info, int band) const
{
    return module (info).sc_eq_parameters[juce::jlimit (0, num_bands - 1, band)];
}

int SC_EQ_Param_Handler_Base::selected_band() const
{
    return juce::jlimit (0, num_bands - 1, selected_band_index (children.shown_info()));
}

void SC_EQ_Param_Handler_Base::select_band (int band) const
{
    selected_band_index (children.shown_info()) = juce::jlimit (0, num_bands - 1, band);
}

Comp_Gate_Parameters& SC_EQ_Param_Handler_Base::module (Processor_Info& info) const
{
    return compressor ? info.comp : info.gate;
}

// Returns a reference so that select_band can assign through the same choice of module that
// selected_band reads.
int& SC_EQ_Param_Handler_Base::selected_band_index (Processor_Info& info) const
{
    return compressor ? info.comp_selected_sc_band_index : info.gate_selected_sc_band_index;
}

Parameter_Panel_Info* SC_EQ_Param_Handler_Base::panel_infos() const
{
    return compressor ? children.comp_sc_eq_panel_infos : children.gate_sc_eq_panel_infos;
}
