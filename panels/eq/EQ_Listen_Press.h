#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

#include "editor/Instance_Indexes.h"

class Editor_Children;
struct Selected_Index;

// A right-button press that listens to a band: it soloed the linked host
// tracks (unless the shown one already was) and holds a frequency drag. A
// release that never comes - the widget, its panel or the editor destroyed,
// or the shown instance changed meanwhile - must not leave the band
// listening, the tracks soloed or the pointer hidden; the press undoes all
// of it on the instances it began on. An instance that leaves meanwhile is
// dropped from them; when it was the shown one the press ends on the rest.
class EQ_Listen_Press : private juce::Timer,
                        private Instance_Index_Holder
{
public:
    explicit EQ_Listen_Press (Editor_Children& hub);
    ~EQ_Listen_Press() override;

    // Remembers the selection and the shown instance; solos the host tracks
    // unless the shown track is soloed. Returns whether it soloed.
    bool begin (juce::Component& widget, const juce::String& freq_id, const juce::String& listen_id);
    // The normal release: unsolos what `begin` soloed (the widget ends the
    // drag and the listen itself).
    void finish();
    // The release will not come while the editor stays: ends the frequency
    // drag where it began, sets listen back to 0, unsolos and shows the
    // pointer where the press began.
    void abandon();
    // The same as the widget goes with the editor, whose close ends every
    // open drag itself.
    void abandon_at_close();
    // Abandons the press when the shown instance is no longer the one it
    // began on; true while the press is still live.
    bool still_live();

    bool is_active() const noexcept { return active; }

private:
    void timerCallback() override { still_live(); }
    void instance_removed (int removed) override;
    void undo (bool end_drag);
    void unsolo();

    Editor_Children& children;
    juce::Component* widget = nullptr;
    bool active = false;
    // -1 once the shown instance has left.
    int shown_instance = -1;
    juce::String freq_id, listen_id;
    std::vector<Selected_Index> selection;
    std::vector<int> soloed;
};
