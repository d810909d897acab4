/*
 * Draws one side-chain band as a curve on a white pad, clipped to the area inside the outline, and
 * then the outline itself.
 */
#include "panels/eq/SC_EQ_Pad_Drawing.h"

#include "dsp/EQ_Parameters.h"
#include "panels/eq/EQ_Drawing.h"
#include "panels/Paint_Helpers.h"

template <typename Band_Record>
void draw_eq_pad (Editor_Children&, juce::Graphics& g, const Band_Record& band, const juce::Rectangle<float>& pad,
                  const float& thickness, const float& alpha, const float& scale)
{
    const float t = thickness;
    // The width and height stop at 0 when the outline is thicker than the pad can hold.
    const juce::Rectangle<float> inner (pad.getX() + t, pad.getY() + t, juce::jmax (0.0f, pad.getWidth() - 2.0f * t),
                                        juce::jmax (0.0f, pad.getHeight() - 2.0f * t));
    const float x = inner.getX() + band.freq_nom * inner.getWidth();
    // Gain grows upwards from the bottom edge: bottom 50, height 40 and gain_nom 0.75 give y 20.
    const float y = inner.getBottom() - band.gain_nom * inner.getHeight();
    const int a = alpha <= 0.0f ? 0 : alpha >= 1.0f ? 255 : juce::roundToInt (255.0f * alpha);
    const auto colour = juce::Colours::black.withAlpha ((juce::uint8) a);
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (inner.toNearestInt());
        g.setColour (juce::Colours::white);
        g.fillRect (inner);
        const float q_nom = band.q_nom;
        const int shape = band.shape;
        draw_curve_on_eq_pad (g, inner, scale, x, y, q_nom, colour, shape);
    }
    // Drawn after the saved state is restored, since the inner clip would cut the outline off.
    g.setColour (colour);
    draw_rect_in_clip (g, pad, t);
}

// The template's body is in this source file, so each band record type used elsewhere needs an
// instantiation here.
template void draw_eq_pad<SC_EQ_Parameters> (Editor_Children&, juce::Graphics&, const SC_EQ_Parameters&, const juce::Rectangle<float>&,
                                             const float&, const float&, const float&);
