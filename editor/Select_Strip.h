#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Editor_Children;

// One track button of the instance selector strip (an invisible hit area;
// the editor's paint draws its label).
class Select_Button : public juce::Component
{
public:
    Select_Button (Editor_Children& hub, int strip_position);
    ~Select_Button() override = default;

    Editor_Children& children;
    int position;
};

// Double-clicks in the strip's gaps add and remove row breaks.
class Select_Button_New_Line_Mouse_Listener : public juce::MouseListener
{
public:
    explicit Select_Button_New_Line_Mouse_Listener (Editor_Children& hub) : children (hub) {}
    ~Select_Button_New_Line_Mouse_Listener() override = default;
    Editor_Children& children;
};

// Shift+wheel over the strip scrolls its rows.
class Select_Button_Scroll_Mouse_Listener : public juce::MouseListener
{
public:
    explicit Select_Button_Scroll_Mouse_Listener (Editor_Children& hub) : children (hub) {}
    ~Select_Button_Scroll_Mouse_Listener() override = default;
    Editor_Children& children;
};
