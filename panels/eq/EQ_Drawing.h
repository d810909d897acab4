#pragma once

#include <juce_graphics/juce_graphics.h>

// Glyphs of a band shape on a small pad: the band's handle at (x, y) inside
// `area`, lines 4 x `scale` thick. Shared by the main EQ panels and the
// compressor's and gate's side-chain pads.

// Cuts 0, 1, 5, 6, shelves 2 and 4, the bell 3; any other code draws nothing.
void draw_curve_on_eq_pad (juce::Graphics& g, const juce::Rectangle<float>& area, const float& scale, const float& x,
                           const float& y, const float& q_nom, const juce::Colour& colour, const int& shape);

// A low cut (high-pass) when `low`, else a high cut; `steep` for 24 dB.
void draw_cut_curve_on_eq_pad (juce::Graphics& g, const juce::Rectangle<float>& area, const float& scale, const float& x,
                               const float& q_nom, const bool& low, const juce::Colour& colour, const bool& steep);

void draw_shelf_curve_on_eq_pad (juce::Graphics& g, const juce::Rectangle<float>& area, const float& scale, const float& y,
                                 const float& x, const float& q_nom, const bool& low, const juce::Colour& colour);

// Strokes a polyline of n points, mitered joints and butt ends, reusing the
// caller's paths so that a frame allocates nothing once they have grown.
void stroke_polyline (juce::Graphics& g, const juce::Point<float>* points, int n, float thickness, juce::Path& line,
                      juce::Path& stroked);

// One line of text laid out once and drawn centred in any box as drawText
// with Justification::centred draws it, without laying it out again each
// frame. Text too wide for the box goes through drawText (with its ellipsis).
struct Text_Line
{
    void set (const juce::Font& font, const juce::String& text);
    void draw_centred (juce::Graphics& g, juce::Rectangle<float> area) const;

    juce::String text;
    juce::Font font;
    juce::GlyphArrangement glyphs;
    juce::Rectangle<float> box;
};
