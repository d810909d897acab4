#pragma once

#include <vector>

class Communication_Module;
class Editor_Children;
class SolvaneAudioProcessorEditor;
struct Selected_Index;

// What the strip's files look up in the registry's lists and the selection.
// The registry's lock is held by the caller where the lists are read.
namespace Select_Strip
{
// Positions the layout lists cover. Between an instance joining or leaving
// and the next rebuild the lists may be shorter or longer than the instance
// list; only positions valid in all of them are drawn or hit.
int laid_out_positions (const Communication_Module& cm);
// The instance at a strip position, or -1.
int instance_at (const Communication_Module& cm, int position);
// The strip position of an instance, or -1.
int position_of (const Communication_Module& cm, int instance);
bool list_contains (const std::vector<int>& list, int value);
bool is_linked (const std::vector<Selected_Index>& selection, int instance);
// A selection entry of the instance; its other fields zero or empty.
Selected_Index entry_of (int instance, bool inverted);
std::vector<int>& line_breaks_in_force (Communication_Module& cm);
void flag_update_on_every_editor (Communication_Module& cm);
// The order is used to index per-instance lists: keep it a permutation of
// the instances (first occurrences of valid indexes, then any missing ones).
void keep_order_a_permutation (std::vector<int>& order, int n);
// Every button of one editor at its laid-out place.
void place_select_buttons (SolvaneAudioProcessorEditor& editor);
// The refresh after a click: tab slots from the shown instance, then the
// whole layout (the editor's resized does both).
void refresh_after_click (Editor_Children& hub);
} // namespace Select_Strip
