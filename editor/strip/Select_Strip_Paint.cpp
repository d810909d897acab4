/*
 * Draws the strip in layers, back to front: frame, buttons outside the selection, line-break
 * arrows, then the selected buttons enlarged on top. The paint method gathers scale, fonts and
 * references into a painter that lives for one call, and holds the registry's lock while the
 * painter reads the shared lists. Positions run up to the count that the layout lists cover, and
 * each is mapped to an instance before drawing. The arrows depend on the gap that the strip's
 * mouse listener stored earlier.
 */
#include "editor/strip/Select_Strip.h"

#include <algorithm>

#include "editor/Custom_Font.h"
#include "editor/Editor_Children.h"
#include "editor/PluginEditor.h"
#include "editor/strip/Select_Strip_Lookups.h"
#include "panels/Paint_Helpers.h"
#include "processor/PluginProcessor.h"
#include "processor/Processor_Info.h"

// The strip's drawing: its frame, every track button, and the line-break
// arrows at the gap under the pointer.

using namespace Select_Strip;

namespace
{
const juce::Colour strip_grey { 0xffececec };
const juce::Colour half_grey { 0xff7f7f7f };
// Alpha 0x66 is 40 percent black and the dimming 0x40 about 25 percent, so what lies below shows
// through both.
const juce::Colour level_mark_colour { 0x66000000 };
const juce::Colour dim_colour { 0x40000000 };

// It holds references to the editor's and the registry's data and takes no lock itself: the caller
// must hold the registry's lock for as long as the draw methods run.
struct Strip_Painter
{
    juce::Graphics& g;
    const SolvaneAudioProcessorEditor& editor;
    const Editor_Children& hub;
    const Communication_Module& cm;
    float s;
    float lift;
    juce::Font font;
    juce::Font lifted_font;

    // Where a button is drawn: its slot, or lifted (k times larger, centred
    // on the slot and moved with the dragged group); m scales its insets.
    struct Box
    {
        juce::Rectangle<float> area;
        float m;
    };

    Box box_of (juce::Rectangle<float> slot, bool lifted) const
    {
        if (! lifted)
            return { slot, s };
        // With k = 1.3 and no drag, a 100 by 40 slot at (10, 20) becomes 130 by 52 at (-5, 14):
        // half of the growth goes to each side, so the centre stays put.
        const float k = lift;
        const float w = k * slot.getWidth(), h = k * slot.getHeight();
        return { { slot.getX() + hub.select_button_drag_offset.x + (slot.getWidth() - w) / 2.0f,
                   slot.getY() + hub.select_button_drag_offset.y + (slot.getHeight() - h) / 2.0f, w, h },
                 k * s };
    }

    // It grows as a square from the corner until -18 dB, then only widens.
    void draw_level_mark (const Processor_Info& info, juce::Rectangle<float> box) const
    {
        const float level = std::max (info.output_level_db.get (0), info.output_level_db.get (1));
        // The range is 42 dB from -60. In a box 40 high, -39 dB gives a 20 by 20 mark, -18 dB 40
        // by 40, and 0 dB about 57 by 40 if the box is that wide. At -60 dB or lower nothing is
        // drawn.
        const float t = box.getHeight() * (level + 60.0f) / 42.0f;
        if (t > 0.0f)
        {
            g.setColour (level_mark_colour);
            draw_rect_in_clip (g, box.withSize (juce::jlimit (0.0f, box.getWidth(), t), juce::jlimit (0.0f, box.getHeight(), t)), 2.0f * s);
        }
    }

    void draw_colour_mark (const Processor_Info& info, Box b) const
    {
        const auto& a = b.area;
        const float m = b.m;
        g.setColour (info.track_colour);
        g.fillRect (a.getX() + 8.0f * s, a.getY() + 8.0f * s, 12.0f * m, 12.0f * m);
        g.setColour (juce::Colours::white);
        // Laid over the level mark and the lower right corner of the colour square, this leaves a
        // white field for the label. The insets are taken off both sides, so a small box would
        // give a negative size without the clamp.
        g.fillRect (a.getX() + 12.0f * m, a.getY() + 17.0f * m, std::max (a.getWidth() - 24.0f * m, 0.0f),
                    std::max (a.getHeight() - 34.0f * m, 0.0f));
    }

    void draw_outline (juce::Rectangle<float> slot, juce::Rectangle<float> box, bool lifted, juce::Colour outline) const
    {
        g.setColour (outline);
        if (lifted)
            draw_rect_in_clip (g, box, 4.0f * s);
        else
            draw_rect_in_clip (g, juce::Rectangle<float> (slot.getX() + 2.0f * s, slot.getY() + 2.0f * s, std::max (slot.getWidth() - 4.0f * s, 0.0f),
                                                          std::max (slot.getHeight() - 4.0f * s, 0.0f)),
                               2.0f * s);
    }

    // Right of the button: red when muted, gold below it when soloed.
    void draw_badges (const Processor_Info& info, juce::Rectangle<float> box) const
    {
        // Both badges lie outside the box. The red one pushes the gold one down by its height of 9
        // plus a space of 4; without it the gold one takes the top place.
        float bx = box.getRight() + 8.0f * s;
        float by = box.getY() + 1.6f * s;
        if (info.track_mute)
        {
            g.setColour (juce::Colours::red);
            g.fillRect (bx, by, 9.0f * s, 9.0f * s);
            by += 13.0f * s;
        }
        if (info.track_solo)
        {
            g.setColour (juce::Colours::gold);
            g.fillRect (bx, by, 18.0f * s, 9.0f * s);
        }
    }

    void draw_select_button (int position, bool lifted, juce::Colour outline) const
    {
        const int instance = instance_at (cm, position);
        if (instance < 0)
            return;
        const auto& info = *cm.instances[(size_t) instance];
        const auto slot = editor.get_select_button_bounds (position);
        const auto b = box_of (slot, lifted);
        const auto& box = b.area;

        g.setColour (juce::Colours::white);
        g.fillRect (box);
        draw_level_mark (info, box);
        draw_colour_mark (info, b);

        g.setColour (juce::Colours::black);
        g.setFont (lifted ? lifted_font : font);
        g.drawText (hub.select_button_label (instance).text, box, juce::Justification::centred, true);

        draw_outline (slot, box, lifted, outline);
        // A button is dimmed when it is muted, even if soloed too, or when some other instance is
        // soloed and this one is not. The badges come after the dimming and keep their full
        // colour.
        if (info.track_mute || (cm.any_instance_soloed && ! info.track_solo))
        {
            g.setColour (dim_colour);
            g.fillRect (box);
        }
        draw_badges (info, box);
    }

    // A return arrow: tip T, two head lines, the shaft to the right, then the
    // stem to `stem_end_y`.
    void draw_return_arrow (float X, float Y, float stem_end_y) const
    {
        // At s = 1 the tip lies about 13.8 below Y. The head lines end about 5.4 to the right of
        // it and 5.4 above and below, so they run at 45 degrees; the shaft is 16 long.
        const float Q = 18.983051f * s;
        const float t = 3.0f * s;
        const juce::Point<float> tip (X, Y + 0.72856796f * Q);
        const float head_x = X + 16.0f * s * 0.33898306f;
        draw_line_in_bounds (g, tip.x, tip.y, head_x, Y + 1.0142822f * Q, t);
        draw_line_in_bounds (g, tip.x, tip.y, head_x, Y + 0.44285366f * Q, t);
        draw_line_in_bounds (g, tip.x, tip.y, X + 16.0f * s, tip.y, t);
        draw_line_in_bounds (g, X + 16.0f * s, tip.y, X + 16.0f * s, stem_end_y, t);
    }

    // The gap under the pointer before button k, and a second arrow after
    // the previous button when the gap already starts a row.
    void draw_line_break_arrows (int n, float H) const
    {
        const auto& listener = hub.select_button_new_line_listener;
        const int k = listener.hovered_button_index;
        const float scroll = cm.select_buttons_scroll_y;
        auto top = [&] (int row) { return 0.7553001f * H + ROW_PITCH * s * (float) row + scroll * s; };
        g.setColour (juce::Colours::black);
        // The stored index may be older than the last layout, so it is checked against n before it
        // indexes the lists. Gap 0 has no button before it and gets no arrow.
        if (k >= 1 && k < n)
        {
            const float X = (float) cm.button_x[(size_t) k] - 40.0f * s;
            const float Y = top (cm.row_of_button[(size_t) k]) + 30.0f * s;
            // Ending the stem at Y, above the tip, makes it rise from the shaft.
            draw_return_arrow (X, Y, Y);
        }
        if (listener.hovered_gap_is_new_line && k >= 1 && k - 1 < n)
        {
            const float X = (float) cm.button_x[(size_t) k - 1] + hub.get_select_button_w_by_button_index (k - 1) + 30.0f * s;
            const float Y = top (cm.row_of_button[(size_t) k - 1]) + 4.0f * s;
            const float tip_y = Y + 0.72856796f * 18.983051f * s;
            // The stem end is Y mirrored about the tip, so this stem hangs down as far as the
            // other one rises.
            draw_return_arrow (X, Y, 2.0f * tip_y - Y);
        }
    }

    void draw_unlinked_buttons (int n) const
    {
        for (int i = 0; i < n; ++i)
        {
            const int instance = instance_at (cm, i);
            if (instance >= 0 && ! is_linked (hub.sel_inds, instance))
                draw_select_button (i, false, strip_grey);
        }
    }

    // Lifted, the shown instance's first.
    void draw_linked_buttons (int n) const
    {
        for (size_t e = 0; e < hub.sel_inds.size(); ++e)
        {
            const auto& entry = hub.sel_inds[e];
            const int p = position_of (cm, entry.instance_index);
            if (p < 0 || p >= n)
                continue;
            // The first entry is the shown instance and stays black even if inverted; the others
            // are red when inverted and grey when not.
            const auto outline = e == 0 ? juce::Colours::black : entry.inverted ? juce::Colours::red : half_grey;
            draw_select_button (p, true, outline);
        }
    }
};
} // namespace

void SolvaneAudioProcessorEditor::paint_select_strip (juce::Graphics& g)
{
    auto& hub = editor_children;
    auto& cm = *hub.communication_module;
    const float s = cm.resize_scale;

    // White on the white background: the whole-pixel fill looks the same as
    // the fractional one and skips the edge-table path, a third of the
    // strip's cost at full size.
    g.setColour (juce::Colours::white);
    g.fillRect (select_strip_frame.toNearestInt());
    g.setColour (juce::Colours::black);
    draw_rect_in_clip (g, select_strip_frame, 4.0f * s);
    g.saveState();
    g.reduceClipRegion (select_strip_frame.toNearestInt());

    // Taken before the first list is read and held to the end of the method, since the painter
    // follows indexes and pointers from those lists.
    const juce::ScopedLock sl (cm.lock);
    const int n = laid_out_positions (cm);
    // A lone instance is not enlarged: at 1.0 the lifted box has the size of its slot, and the
    // normal font serves for both.
    const float lift = cm.instances.size() > 1 ? 1.3f : 1.0f;
    const auto font = get_select_button_font (s);
    const Strip_Painter painter { g, *this, hub, cm, s, lift, font, lift == 1.0f ? font : custom_font (lift * s * LABEL_FONT_HEIGHT) };

    painter.draw_unlinked_buttons (n);
    if (select_strip_frame.contains (pointer_position()) && ! hub.select_button_hovered)
        painter.draw_line_break_arrows (n, Canvas::HEIGHT * s);

    // A dragged group may be drawn outside the strip.
    const bool dragging = hub.select_button_dragging;
    // The saved state is restored once on either path: before the selected buttons when they may
    // leave the frame, after them otherwise. The flag is copied first so that both tests agree.
    if (dragging)
        g.restoreState();
    painter.draw_linked_buttons (n);
    if (! dragging)
        g.restoreState();
}
