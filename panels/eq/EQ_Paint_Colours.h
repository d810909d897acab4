#pragma once

#include <juce_graphics/juce_graphics.h>

#include "processor/Processor_Info.h"

// Colours and band tests shared by the EQ panel's drawing files.
namespace EQ_Paint
{
// Channel colours: both, left, right, mid, side.
inline constexpr juce::uint32 strong_rgb[5] { 0x000000, 0xc61100, 0x0050c6, 0x00c506, 0x009dc5 };
inline constexpr juce::uint32 light_rgb[5] { 0xb6b6b6, 0xe5928b, 0x8bafe5, 0x8be48d, 0x8bd2e4 };
inline constexpr juce::uint32 grey_rgb = 0x808080;

inline juce::Colour with_alpha (juce::uint32 rgb, juce::uint8 alpha)
{
    return juce::Colour ((juce::uint32) ((juce::uint32) alpha << 24) | (rgb & 0xffffff));
}

inline juce::uint8 alpha_byte_of (float a)
{
    return a >= 1.0f ? (juce::uint8) 255 : a <= 0.0f ? (juce::uint8) 0 : (juce::uint8) juce::roundToInt (255.0f * a);
}

inline juce::uint8 scaled_alpha (juce::uint8 alpha, float factor)
{
    return (juce::uint8) juce::jmin (juce::roundToInt ((float) alpha * factor), 255);
}

inline int partner_of (int channel)
{
    switch (channel)
    {
        case 1: return 2;
        case 2: return 1;
        case 3: return 4;
        case 4: return 3;
        default: return 0;
    }
}

inline bool has_gain_shape (int shape)
{
    return shape == Band_Shape::low_shelf || shape == Band_Shape::peak || shape == Band_Shape::high_shelf;
}

// The band's own channel stands for both while the mode is 0 or the balance
// exactly 1.
inline bool drawn_as_both (const EQ_Band_Record& r)
{
    return r.stereo_mode == 0 || r.balance == 1.0f;
}

inline bool acts_on_partner (const EQ_Band_Record& r)
{
    return r.stereo_mode != 0 && r.balance != 0.0f && r.balance != 1.0f;
}

// Whether the partner's handle on the small pad is shown.
inline bool partner_shown (const EQ_Band_Record& r)
{
    return has_gain_shape (r.shape) ? r.balance != 0.0f : r.balance > 0.0f;
}
} // namespace EQ_Paint
