#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>
#include <optional>
#include <vector>

#include "dsp/Relaxed.h"

struct Processor_Info;
class Editor_Children;

// What a host tells an instance about its track. JUCE's own record carries
// only name and colour; the host-context extension adds mute, solo and index.
struct Track_Properties
{
    std::optional<juce::String> name;
    std::optional<juce::Colour> colour;
    bool mute = false;
    bool solo = false;
    int index = -1;
};

// How the registry reaches an open editor, given by the editor layer when it
// registers one: the processor layer knows editors by these calls alone.
struct Editor_Hooks
{
    // Instance `removed` has left: the editor drops it from what it holds
    // and moves every index above it down by one.
    void (*instance_removed) (Editor_Children&, int removed) = nullptr;
    // The selector strip must be rebuilt (`rebuild`) or re-labelled and
    // re-placed. Called under the lock on whatever thread the host creates
    // the instance on, while the editor's clock takes the request unlocked.
    void (*strip_changed) (Editor_Children&, bool rebuild) = nullptr;
    // The editor's position in the list of open editors.
    void (*renumbered) (Editor_Children&, int editor_index) = nullptr;
};

// The process-wide registry of instances and open editors, shared through a
// juce::SharedResourcePointer. Hosts may create, destroy and restore
// instances on threads other than JUCE's message thread, so every access that
// reads or changes the lists holds `lock` (never taken on the audio thread).
class Communication_Module
{
public:
    Communication_Module() = default;

    juce::CriticalSection lock;

    std::vector<Processor_Info*> instances;
    std::vector<Editor_Children*> editors;
    // Written by every new instance, whatever thread the host creates it on.
    Relaxed<bool> host_supports_track_info = false;

    std::vector<int> new_lines;
    std::vector<int> new_lines_by_user;
    std::vector<int>* current_new_lines = &new_lines;
    std::vector<int> row_of_button;
    std::vector<int> button_x;
    std::vector<int> button_draw_x;
    std::vector<int> button_order;
    std::vector<int> button_index_of_instance;
    std::vector<int> row_first_buttons;
    std::vector<int> last_button_order;

    // Restored on whatever thread the host restores on, read by every paint.
    Relaxed<float> resize_scale = 0.4f;
    float select_buttons_scroll_y = 0.0f;
    bool show_hint = true;
    bool sort_buttons_by_track_order = true;
    bool any_instance_soloed = false;
    // Which panel of each pair every editor showed last (0 the first EQ or
    // the compressor, 1 the second EQ or the gate): it is drawn over the other.
    unsigned char last_other_eq_module_index = 0;
    unsigned char last_other_comp_gate_module_index = 0;

    // Registration and removal of an instance; removal renumbers every list
    // that holds instance indexes.
    void register_instance (Processor_Info& info);
    void remove_instance (Processor_Info& info);

    // Replaces all five track fields of one instance.
    void update_track_properties (Processor_Info& info, const Track_Properties& properties);

    // Every editor registers with the same hooks.
    void add_editor (Editor_Children* editor, const Editor_Hooks& hooks);
    void remove_editor (Editor_Children* editor);

    int num_instances() const;

    JUCE_DECLARE_NON_COPYABLE (Communication_Module)

private:
    Editor_Hooks editor_hooks;
    void flag_editors_recreate();
    void recompute_any_soloed();
};
