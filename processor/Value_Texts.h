#pragma once

#include <juce_core/juce_core.h>
#include <optional>

// Value texts of the parameters and the logarithmic ranges of frequency, Q,
// ratio, attack and release. Everything here is stateless, float-only where
// it maps values, and safe on any thread.
//
// Text-to-value functions return nothing for a text they cannot use (no
// number, a non-finite number, an unknown word); the parameter then keeps its
// current value. No function here ever yields a non-finite value.
namespace value_text
{
// ---- value to text (the maximum length is ignored) ----
juce::String db_or_inf_text (float v, int max_length = 0);
juce::String db_text (float v, int max_length = 0);
juce::String ratio_text (float v, int max_length = 0);
juce::String ms_text (float v, int max_length = 0);
juce::String frequency_text (float v, int max_length = 0);
juce::String q_text (float v, int max_length = 0);
juce::String percent_text (float v, int max_length = 0);
juce::String whole_percent_text (float v, int max_length = 0);
juce::String lr_text (float v, int max_length = 0);
juce::String width_text (float v, int max_length = 0);
juce::String stereo_mode_text (int v, int max_length = 0);

// ---- text to value ----
// The number at the start of the text (leading white space skipped, anything
// after the number such as a unit ignored); nothing when the text does not
// start with a number or the number is not finite. Numbers beyond the float
// range saturate at the largest float.
std::optional<float> number_value (const juce::String& t);
// "-INF" (exactly) is -100, else the number.
std::optional<float> db_or_inf_value (const juce::String& t);
// "35%" is 0.35.
std::optional<float> percent_value (const juce::String& t);
// "C" is the centre, "L 50%" -0.5, "R100" 1; spaces are ignored.
std::optional<float> lr_value (const juce::String& t);
// The inverse of width_text: "150%" is 1.5.
std::optional<float> width_value (const juce::String& t);
// "Stereo" 0, "L" 1, "R" 2, "M" 3, "S" 4 (whole text, case as written).
std::optional<int> stereo_mode_value (const juce::String& t);

// ---- logarithmic range: normalised = log2(v/s) / log2(e/s) ----
float log_range_from_0to1 (float s, float e, float x) noexcept;
float log_range_to_0to1 (float s, float e, float v) noexcept;
// A clamp to [s, e]; there is no grid.
float log_range_snap (float s, float e, float v) noexcept;

juce::NormalisableRange<float> log_range (float start, float end);

// A linear range with interval 0.01 and skew 1 that maps exactly like JUCE's
// plain NormalisableRange<float> (start, end, 0.01f), except that a NaN
// (e.g. a broken host value) maps to the start instead of passing through.
juce::NormalisableRange<float> linear_range (float start, float end);

inline constexpr float LINEAR_INTERVAL = 0.01f;
} // namespace value_text
