#include "processor/Value_Texts.h"

#include <cfloat>
#include <cmath>

namespace value_text
{
namespace
{
juce::String fixed (float v, int digits) { return juce::String ((double) v, digits); }

// At most six significant digits, no trailing zeros.
juce::String plain (float v) { return juce::String ((double) v, 0); }

// The digits of the int part; out-of-range and NaN inputs saturate instead of
// overflowing the conversion.
juce::String whole (float v)
{
    const double t = std::trunc ((double) v);
    if (std::isnan (t))
        return juce::String (0);
    return juce::String ((juce::int64) juce::jlimit (-9.0e18, 9.0e18, t));
}
} // namespace

// ---- value to text ----

juce::String db_or_inf_text (float v, int)
{
    if (! (v > -100.0f))
        return "-INF";
    return fixed (v, 1) + " dB";
}

juce::String db_text (float v, int) { return fixed (v, 1) + " dB"; }

juce::String ratio_text (float v, int) { return fixed (v, 2) + ":1"; }

juce::String ms_text (float v, int) { return fixed (v, 1) + " ms"; }

// The number of digits follows the size of the value as it will be printed,
// so that a value a float step below a decade (1000 Hz after a trip through
// the normalised scale is 999.99994) shows "1000.0Hz", not "1000.00Hz".
juce::String frequency_text (float v, int)
{
    juce::String s;
    if (v < 10.0f - 0.00005f)
        s = fixed (v, 4);
    else if (v < 100.0f - 0.0005f)
        s = fixed (v, 3);
    else if (v < 1000.0f - 0.005f)
        s = fixed (v, 2);
    else if (v < 10000.0f - 0.05f)
        s = fixed (v, 1);
    else
        s = whole (v + 0.5f);
    return s + "Hz";
}

juce::String q_text (float v, int)
{
    if (v < 10.0f - 0.0005f)
        return fixed (v, 3);
    if (v < 100.0f - 0.005f)
        return fixed (v, 2);
    if (v < 1000.0f - 0.05f)
        return fixed (v, 1);
    return whole (v + 0.5f);
}

juce::String percent_text (float v, int) { return plain (v * 100.0f) + "%"; }

juce::String whole_percent_text (float v, int) { return plain (std::floor (v * 100.0f + 0.5f)) + "%"; }

juce::String lr_text (float v, int)
{
    if (v == 0.0f)
        return "C";
    return juce::String (v < 0.0f ? "L " : "R ") + plain (std::abs (std::floor (v * 100.0f + 0.5f))) + "%";
}

// A whole percentage over the full range, so that every shown text reads back
// as the value that shows it.
juce::String width_text (float v, int) { return whole_percent_text (v); }

juce::String stereo_mode_text (int v, int)
{
    switch (v)
    {
        case 0: return "Stereo";
        case 1: return "L";
        case 2: return "R";
        case 3: return "M";
        case 4: return "S";
        default: return "Error";
    }
}

// ---- text to value ----

std::optional<float> number_value (const juce::String& t)
{
    auto p = t.getCharPointer();
    const auto number_start = p.findEndOfWhitespace();
    const double d = juce::CharacterFunctions::readDoubleValue (p);

    // A text that does not begin with a number reads as 0, as it always has;
    // only a number that is not finite ("nan", "inf", "1e999") is refused.
    if (p == number_start)
        return 0.0f;
    if (! std::isfinite (d))
        return std::nullopt;

    return (float) juce::jlimit ((double) -FLT_MAX, (double) FLT_MAX, d);
}

std::optional<float> db_or_inf_value (const juce::String& t)
{
    if (t == "-INF")
        return -100.0f;
    return number_value (t);
}

std::optional<float> percent_value (const juce::String& t)
{
    if (auto n = number_value (t))
        return *n / 100.0f;
    return std::nullopt;
}

std::optional<float> lr_value (const juce::String& t)
{
    const auto s = t.removeCharacters (" ");
    if (s.length() < 2)
        return 0.0f;

    const auto side = s[0];
    if (side != 'L' && side != 'R')
        return 0.0f;

    const auto n = number_value (s.substring (1));
    if (! n)
        return std::nullopt;

    const float magnitude = *n / 100.0f;
    return side == 'R' ? magnitude : -magnitude;
}

std::optional<float> width_value (const juce::String& t) { return percent_value (t); }

std::optional<int> stereo_mode_value (const juce::String& t)
{
    if (t == "L")
        return 1;
    if (t == "R")
        return 2;
    if (t == "M")
        return 3;
    if (t == "S")
        return 4;
    return 0;
}

// ---- ranges ----

float log_range_from_0to1 (float s, float e, float x) noexcept
{
    if (! (x > 0.0f))
        return s;
    return s * std::exp2 (juce::jmin (x, 1.0f) * std::log2 (e / s));
}

float log_range_to_0to1 (float s, float e, float v) noexcept
{
    if (! (v > 0.0f))
        return 0.0f;
    const float x = std::log2 (v / s) / std::log2 (e / s);
    // Clamped here already so that JUCE's own clamp never has to (it asserts).
    return juce::jlimit (0.0f, 1.0f, x);
}

float log_range_snap (float s, float e, float v) noexcept
{
    if (! (v > s))
        return s;
    if (v >= e)
        return e;
    const float octaves = std::log2 (e / s);
    return juce::jlimit (s, e, s * std::exp2 ((std::log2 (v / s) / octaves) * octaves));
}

juce::NormalisableRange<float> log_range (float start, float end)
{
    return { start, end, log_range_from_0to1, log_range_to_0to1, log_range_snap };
}

juce::NormalisableRange<float> linear_range (float start, float end)
{
    juce::NormalisableRange<float> range {
        start,
        end,
        [] (float s, float e, float x) { return std::isnan (x) ? s : s + (e - s) * x; },
        [] (float s, float e, float v) {
            const float x = (v - s) / (e - s);
            return std::isnan (x) ? 0.0f : juce::jlimit (0.0f, 1.0f, x);
        },
        [] (float s, float e, float v) {
            if (std::isnan (v))
                return s;
            v = s + LINEAR_INTERVAL * std::floor ((v - s) / LINEAR_INTERVAL + 0.5f);
            return (v <= s || e <= s) ? s : (v >= e ? e : v);
        }
    };
    range.interval = LINEAR_INTERVAL;
    return range;
}
} // namespace value_text
