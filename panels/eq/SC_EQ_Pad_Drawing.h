#pragma once

#include <juce_graphics/juce_graphics.h>

class Editor_Children;

// The small side-chain EQ pad: one band's glyph, in black, on a white square
// whose x is the band's normalised frequency and whose y its normalised
// gain. `alpha` fades the glyph and the outline (not the white) with the
// module; `thickness` is the outline's.
template <typename Band_Record>
void draw_eq_pad (Editor_Children& hub, juce::Graphics& g, const Band_Record& band, const juce::Rectangle<float>& pad,
                  const float& thickness, const float& alpha, const float& scale);
