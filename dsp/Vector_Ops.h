#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Block arithmetic on float vectors. Every stage of the chain goes through
// these so that the platform's vector routines sit behind one small interface.
namespace vec
{
inline void scale (float* dst, const float* src, float gain, int n) noexcept
{
    juce::FloatVectorOperations::multiply (dst, src, gain, n);
}

inline void scale_in_place (float* data, float gain, int n) noexcept
{
    juce::FloatVectorOperations::multiply (data, gain, n);
}

// dst += src * gain
inline void scale_add (float* dst, const float* src, float gain, int n) noexcept
{
    juce::FloatVectorOperations::addWithMultiply (dst, src, gain, n);
}

inline void add (float* dst, const float* src, int n) noexcept
{
    juce::FloatVectorOperations::add (dst, src, n);
}

inline void multiply (float* dst, const float* src, int n) noexcept
{
    juce::FloatVectorOperations::multiply (dst, src, n);
}

inline void copy (float* dst, const float* src, int n) noexcept
{
    juce::FloatVectorOperations::copy (dst, src, n);
}

inline void clear (float* dst, int n) noexcept
{
    juce::FloatVectorOperations::clear (dst, n);
}

inline void abs (float* dst, const float* src, int n) noexcept
{
    juce::FloatVectorOperations::abs (dst, src, n);
}

// Replaces NaN by 0 and limits everything else to +-limit, so that one bad
// host block cannot leave non-finite values in filter or detector state.
inline void sanitise (float* data, int n, float limit) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float x = data[i];
        data[i] = (x == x) ? juce::jlimit (-limit, limit, x) : 0.0f;
    }
}
} // namespace vec
