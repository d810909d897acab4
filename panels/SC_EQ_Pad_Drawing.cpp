/*
 * Draws one side-chain EQ band in its pad: a white ground, a glyph placed by freq_nom and
 * gain_nom, and an outline. The glyph is held inside the outline by a clip, and the outline itself
 * follows once that clip is gone. The template's body lives here, so a band record type is usable
 * elsewhere through an instantiation at the end.
 */
#include "panels/SC_EQ_Pad_Drawing.h"

#include "dsp/EQ_Parameters.h"

namespace
{
// Stands in for the band glyph until the equaliser's glyph drawing lands.
void draw_band_glyph (juce::Graphics& g, const juce::Rectangle<float>& area, float scale, float x, float y, float, juce::Colour colour, int)
{
    g.setColour (colour);
    g.fillEllipse (juce::Rectangle<float> (x - 6.0f * scale, y - 6.0f * scale, 12.0f * scale, 12.0f * scale));
    g.drawLine (area.getX(), area.getCentreY(), area.getRight(), area.getCentreY(), 4.0f * scale);
}
} // namespace

template <typename Band_Record>
void draw_eq_pad (Editor_Children&, juce::Graphics& g, const Band_Record& band, const juce::Rectangle<float>& pad,
                  const float& thickness, const float& alpha, const float& scale)
{
    const float t = thickness;
    const juce::Rectangle<float> inner (pad.getX() + t, pad.getY() + t, juce::jmax (0.0f, pad.getWidth() - 2.0f * t),
                                        juce::jmax (0.0f, pad.getHeight() - 2.0f * t));
    // freq_nom from 0 to 1 runs left to right, gain_nom from 0 to 1 bottom to top: 0.25 and 0.75
    // put the glyph a quarter in from the left and a quarter down from the top.
    const float x = inner.getX() + band.freq_nom * inner.getWidth();
    const float y = inner.getBottom() - band.gain_nom * inner.getHeight();
    const int a = alpha <= 0.0f ? 0 : alpha >= 1.0f ? 255 : juce::roundToInt (255.0f * alpha);
    const auto colour = juce::Colours::black.withAlpha ((juce::uint8) a);
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (inner.toNearestInt());
        g.setColour (juce::Colours::white);
        g.fillRect (inner);
        draw_band_glyph (g, inner, scale, x, y, band.q_nom, colour, band.shape);
    }
    g.setColour (colour);
    g.drawRect (pad, t);
}

template void draw_eq_pad<SC_EQ_Parameters> (Editor_Children&, juce::Graphics&, const SC_EQ_Parameters&, const juce::Rectangle<float>&,
                                             const float&, const float&, const float&);
