/*
 * One class template serves both panels; the utility type passed to it supplies the module index,
 * from which the base class and the placement code take their side.
 */
#pragma once

#include "editor/Control_Module_Base.h"

// What tells the compressor's panel from the gate's.
struct Comp_Control_Module_Utility
{
    static constexpr Index::Modules module_index = Index::Comp;
};

struct Gate_Control_Module_Utility
{
    static constexpr Index::Modules module_index = Index::Gate;
};

// The panel of the compressor or of the gate.
template <typename U>
class Comp_Gate_Control_Module : public Control_Module_Base
{
public:
    explicit Comp_Gate_Control_Module (Editor_Children& hub);
    ~Comp_Gate_Control_Module() override;

    // The empty overrides leave this class with placement only.
    void paint (juce::Graphics&) override {}
    void resized() override;
    void init_selected_band_index() override {}
    void draw (juce::Graphics&) override {}
    void resized_by_parameter_change() override {}
    void update_panel_bounds() override;
};

// The method bodies are in the .cpp file, which instantiates these two; another utility type needs
// its own instantiation there.
extern template class Comp_Gate_Control_Module<Comp_Control_Module_Utility>;
extern template class Comp_Gate_Control_Module<Gate_Control_Module_Utility>;
