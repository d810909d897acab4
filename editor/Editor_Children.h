#pragma once

#include <juce_core/juce_core.h>
#include <vector>

#include "processor/Communication_Module.h"

// One linked instance of an editor's selection.
struct Selected_Index
{
    int instance_index = 0;
    bool inverted = false;
    float x_start = 0.0f;
    float y_start = 0.0f;
    float value_before_reset = 0.0f;
    int reset_instance_index = 0;
    juce::String reset_parameter_id;
};

// The editor's interaction hub. This holds what the registry reaches of an
// open editor: its place in the list of editors, its selection of linked
// instances and the flags that ask its selector strip to rebuild.
class Editor_Children
{
public:
    Editor_Children();
    ~Editor_Children();

    juce::SharedResourcePointer<Communication_Module> communication_module;
    int editor_index = -1;
    std::vector<Selected_Index> sel_inds;
    bool recreate_select_buttons = true;
    bool update_select_buttons = true;

    JUCE_DECLARE_NON_COPYABLE (Editor_Children)
};
