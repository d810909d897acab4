/*
 * Keeps the undo record of a press that listens to a band, so that solo, listen and drag can be
 * taken back even if the release never arrives. begin records the selection and solos its tracks,
 * after which a timer polls still_live. The press ends either through finish, which only unsolos,
 * or through undo, which also resets the listen parameter and the pointer. Both act on the
 * recorded instances, not on the current selection, and both do nothing once the press is
 * inactive.
 */
#include "panels/eq/EQ_Listen_Press.h"

#include <algorithm>

#include "editor/Editor_Children.h"
#include "processor/Processor_Info.h"
#include "wrapper/Presonus_Host_Context.h"

EQ_Listen_Press::EQ_Listen_Press (Editor_Children& hub) : children (hub)
{
    children.add_index_holder (*this);
}

EQ_Listen_Press::~EQ_Listen_Press()
{
    // Undone while still registered, so that the recorded indexes are kept up to date until their
    // last use.
    undo (false);
    children.remove_index_holder (*this);
}

void EQ_Listen_Press::instance_removed (int removed)
{
    // Under the registry's lock: only the numbering here, the press itself
    // ends at its next check (clock, drag, release or close).
    remove_instance_from (selection, removed);
    // The removed instance is erased before the rest are renumbered, so that no entry is left
    // standing for an instance that has gone.
    soloed.erase (std::remove (soloed.begin(), soloed.end(), removed), soloed.end());
    for (auto& i : soloed)
        i = index_after_removal (i, removed);
    shown_instance = index_after_removal (shown_instance, removed);
}

bool EQ_Listen_Press::begin (juce::Component& w, const juce::String& freq, const juce::String& listen)
{
    // An earlier press is undone first; otherwise clearing its lists below would leave its tracks
    // soloed.
    abandon();
    widget = &w;
    freq_id = freq;
    listen_id = listen;
    shown_instance = children.shown_instance_index();
    selection = children.sel_inds;
    soloed.clear();
    // Set before the early return, so that a press that solos nothing is still watched and can be
    // undone.
    active = true;
    startTimer (33);

    // A track the user soloed before the press stays as it is.
    if (children.shown_info().track_solo)
        return false;
    const juce::String solo_id = children.presonus_solo_button.context_id;
    for (const auto& s : selection)
        if (auto* info = children.instance_info (s.instance_index))
            if (auto* m = host_context_modifier (*info))
            {
                m->setContextInfoValue (solo_id, 1);
                // Only tracks that were really sent a solo are listed, and unsolo touches no
                // others.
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

void EQ_Listen_Press::undo (bool end_drag)
{
    if (! active)
        return;
    // Cleared before calling out, so that a call that comes back here during the undo returns at
    // once.
    active = false;
    stopTimer();

    if (end_drag)
    {
        // Through the hub, so that it knows the drag is over, but on the
        // selection the drag was opened on.
        auto current = children.sel_inds;
        children.sel_inds = selection;
        children.end_change (freq_id, true);
        children.sel_inds = std::move (current);
    }
    if (listen_id.isNotEmpty())
        for (const auto& s : selection)
            if (auto* info = children.instance_info (s.instance_index))
                if (auto* p = Editor_Children::find_parameter (*info, listen_id))
                {
                    // The gesture brackets the change so that the host sees it as one complete
                    // edit.
                    p->beginChangeGesture();
                    p->setValue (0.0f);
                    p->sendValueChangedMessageToListeners (0.0f);
                    p->endChangeGesture();
                }
    unsolo();
    selection.clear();
    children.notify();

    if (widget != nullptr)
    {
        children.mouse_handler.show_mouse_cursor (*widget);
        children.mouse_handler.set_mouse_position_on_up (*widget);
    }
}

bool EQ_Listen_Press::still_live()
{
    if (active && children.shown_instance_index() != shown_instance)
        abandon();
    return active;
}
