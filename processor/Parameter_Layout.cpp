/*
 * Builds the plug-in's parameter list, module by module, and hands it to the value tree state as a
 * layout. Small adders append one parameter each to a shared vector, so the order of the calls is
 * the order of the list; larger ones group them by EQ module, dynamics module, side-chain EQ and
 * globals. Float and stereo mode parameters take a pair of text functions, wrapped so that
 * unreadable input keeps the current value. The stepped parameter class stores the host's
 * normalised value as it came and snaps it only when it is converted to a step.
 */
#include "processor/Parameter_Layout.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "processor/Parameter_IDs.h"
#include "processor/Value_Texts.h"

namespace
{
using namespace value_text;
using Category = juce::AudioProcessorParameter::Category;
using Parameters = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

// Only Audio Unit hosts read the hint; the plug-in records no version.
constexpr int VERSION_HINT = 0;

// The two directions of a value's text. The int given to `to_text` is JUCE's maximum text length;
// `from_text` yields nothing for text it can't read, which keep_current_on_failure() handles.
struct Float_Texts
{
    juce::String (*to_text) (float, int);
    std::optional<float> (*from_text) (const juce::String&);
};

// DB_OR_INF goes with the outputs, whose ranges start at -100 dB, and with the two gain reduction
// meters; DB goes with gains, thresholds and the input. Kinds that share a reader differ only in
// how the value is written.
constexpr Float_Texts DB_OR_INF { db_or_inf_text, db_or_inf_value };
constexpr Float_Texts DB { db_text, number_value };
constexpr Float_Texts RATIO { ratio_text, number_value };
constexpr Float_Texts MS { ms_text, number_value };
constexpr Float_Texts FREQUENCY { frequency_text, number_value };
constexpr Float_Texts Q { q_text, number_value };
constexpr Float_Texts PERCENT { percent_text, percent_value };
constexpr Float_Texts WHOLE_PERCENT { whole_percent_text, percent_value };
constexpr Float_Texts LR { lr_text, lr_value };
constexpr Float_Texts WIDTH { width_text, width_value };

juce::ParameterID make_id (const std::string& id) { return { id, VERSION_HINT }; }

// A text the parameter cannot use leaves it at its current value: the text
// reader yields nothing, and the parameter is asked for its value. The slot is
// filled right after construction, before anyone can ask for a text.
template <typename Parameter>
using Parameter_Slot = std::shared_ptr<Parameter*>;

// The attributes need this function before the parameter exists, so it captures a shared slot
// instead of the parameter. The slot holds a raw pointer, so the parameter and its own text
// function don't keep each other alive. `Value` follows the type of default_value: float for the
// float parameters, int for the stereo mode.
template <typename Parameter, typename Value, typename Reader>
auto keep_current_on_failure (Reader read, Parameter_Slot<Parameter> slot, Value default_value)
{
    return [read, slot, default_value] (const juce::String& t) -> Value {
        if (const auto v = read (t))
            return *v;
        // The slot is null only until the adder fills it; up to then the default stands in.
        if (*slot != nullptr)
            return (*slot)->get();
        return default_value;
    };
}

void add_float (Parameters& ps, const std::string& id, const std::string& name,
                juce::NormalisableRange<float> range, float default_value, Float_Texts texts,
                Category category = Category::genericParameter)
{
    auto slot = std::make_shared<juce::AudioParameterFloat*> (nullptr);
    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withStringFromValueFunction (texts.to_text)
                                .withValueFromStringFunction (keep_current_on_failure (texts.from_text, slot, default_value))
                                .withCategory (category);
    auto p = std::make_unique<juce::AudioParameterFloat> (make_id (id), name, std::move (range), default_value, attributes);
    *slot = p.get();
    // Moving the unique_ptr changes the owner, not the object's address, so the pointer in the
    // slot stays valid. The slot has to be filled first, because `p` is null after the move.
    ps.push_back (std::move (p));
}

void add_linear (Parameters& ps, const std::string& id, const std::string& name,
                 float minimum, float maximum, float default_value, Float_Texts texts,
                 Category category = Category::genericParameter)
{
    add_float (ps, id, name, linear_range (minimum, maximum), default_value, texts, category);
}

void add_log (Parameters& ps, const std::string& id, const std::string& name,
              float start, float end, float default_value, Float_Texts texts)
{
    add_float (ps, id, name, log_range (start, end), default_value, texts);
}

void add_bool (Parameters& ps, const std::string& id, const std::string& name, bool default_value)
{
    ps.push_back (std::make_unique<juce::AudioParameterBool> (make_id (id), name, default_value));
}

// Five codes, 0 to 4, with the same slot arrangement as add_float().
void add_stereo_mode (Parameters& ps, const std::string& id, const std::string& name)
{
    auto slot = std::make_shared<Whole_Number_Parameter*> (nullptr);
    const auto attributes = juce::AudioParameterIntAttributes()
                                .withStringFromValueFunction (stereo_mode_text)
                                .withValueFromStringFunction (keep_current_on_failure (stereo_mode_value, slot, 0));
    auto p = std::make_unique<Whole_Number_Parameter> (make_id (id), name, 0, NUM_STEREO_MODES - 1, 0, attributes);
    *slot = p.get();
    ps.push_back (std::move (p));
}

// Appends 3 module parameters and 8 for each of the 6 bands, 51 in all. IDs and names use
// different prefixes and sometimes different words: module 1, band 0 and "freq" give the ID
// "eqbot1freq" and the name "EQ2 1 Frequency". State is saved by ID, so a changed word no longer
// matches older sessions.
void add_eq_module (Parameters& ps, int m)
{
    using namespace ID::EQ;
    using namespace Name::EQ;

    add_bool (ps, module_param ("enabled") (m), module_name ("Enabled") (m), EQ_MODULE_INITIAL_ENABLEDS[(size_t) m]);
    add_linear (ps, module_param ("output") (m), module_name ("Output") (m), -100.0f, 24.0f, 0.0f, DB_OR_INF);
    add_bool (ps, module_param ("auto_gain_enabled") (m), module_name ("Auto Gain Enabled") (m), true);

    // A choice's position in this list is the shape code, so reordering the names would change
    // what the stored values mean.
    juce::StringArray shapes;
    for (auto* shape : EQ_SHAPE_NAMES)
        shapes.add (shape);

    for (int b = 0; b < NUM_EQ_BANDS; ++b)
    {
        // The arrays are indexed from 0, while band_param() and band_name() add 1 to the band
        // themselves.
        const auto i = (size_t) b;
        add_bool (ps, band_param ("enabled") (m, b), band_name ("Enabled") (m, b), false);
        add_linear (ps, band_param ("gain") (m, b), band_name ("Gain") (m, b), -30.0f, 30.0f, 0.0f, DB);
        add_log (ps, band_param ("freq") (m, b), band_name ("Frequency") (m, b), 20.0f, 20000.0f, EQ_INITIAL_FREQS[i], FREQUENCY);
        add_log (ps, band_param ("q") (m, b), band_name ("Q") (m, b), 0.025f, 40.0f, EQ_INITIAL_Q, Q);
        // The default is an index into `shapes`: band 0 starts at 1, "Low Cut 12dB", and band 5 at
        // 5, "High Cut 12dB".
        ps.push_back (std::make_unique<juce::AudioParameterChoice> (make_id (band_param ("shape") (m, b)),
                                                                    band_name ("Shape") (m, b), shapes, EQ_INITIAL_SHAPES[i]));
        add_stereo_mode (ps, band_param ("stereo mode") (m, b), band_name ("Stereo Mode") (m, b));
        add_linear (ps, band_param ("balance") (m, b), band_name ("LR/MS Balance") (m, b), -1.0f, 1.0f, 0.0f, WHOLE_PERCENT);
        add_bool (ps, band_param ("listen") (m, b), band_name ("Band Soloed") (m, b), false);
    }
}

// The values each caller chooses; the defaults of the outputs, mixes and link are fixed in
// add_dynamics_module().
struct Dynamics_Defaults
{
    bool enabled;
    float threshold, ratio, attack, release;
};

// The compressor's or the gate's eleven module parameters; `id` builds the ID
// from the word, `name_prefix` is "Comp " or "Gate ".
template <typename Make_ID>
void add_dynamics_module (Parameters& ps, Make_ID id, const std::string& name_prefix, const Dynamics_Defaults& d)
{
    const auto name = [&name_prefix] (const char* word) { return name_prefix + word; };

    // For the compressor, `id` turns "threshold" into "compthreshold" or, for the second set,
    // "compthreshold R/S". The name doesn't depend on the set, so both appear as "Comp Threshold"
    // and only the ID tells them apart.
    add_bool (ps, id ("enabled"), name ("Enabled"), d.enabled);
    add_linear (ps, id ("threshold"), name ("Threshold"), -60.0f, 0.0f, d.threshold, DB);
    add_log (ps, id ("ratio"), name ("Ratio"), 1.0f, 20.0f, d.ratio, RATIO);
    add_log (ps, id ("attack"), name ("Attack"), 0.1f, 100.0f, d.attack, MS);
    add_log (ps, id ("release"), name ("Release"), 10.0f, 2000.0f, d.release, MS);
    add_linear (ps, id ("output"), name ("Output"), -100.0f, 24.0f, 0.0f, DB_OR_INF);
    add_linear (ps, id ("mix"), name ("Mix"), 0.0f, 1.0f, 1.0f, PERCENT);
    add_linear (ps, id ("ext_sc_mix"), name ("External Sidechain Mix"), 0.0f, 1.0f, 0.0f, PERCENT);
    // Unlike the two mixes this runs to 2, with the default in the middle of the range.
    add_linear (ps, id ("lr_link"), name ("LR Link"), 0.0f, 2.0f, 1.0f, PERCENT);
    add_linear (ps, id ("final_output"), name ("Final Output"), -100.0f, 24.0f, 0.0f, DB_OR_INF);
    add_bool (ps, id ("sc_eq_listen_enabled"), name ("SC EQ Listen Enabled"), false);
}

// `id` and `name` are called in two steps, first with the word, then with the band: the gate's id
// ("q") (2) gives "gatesc_eq3q". Each call appends 4 parameters for 3 bands, 12 in all.
template <typename Make_ID, typename Make_Name>
void add_sc_eq_bands (Parameters& ps, Make_ID id, Make_Name name)
{
    for (int b = 0; b < NUM_SC_EQ_BANDS; ++b)
    {
        add_bool (ps, id ("enabled") (b), name ("Enabled") (b), false);
        add_linear (ps, id ("gain") (b), name ("Gain") (b), -30.0f, 30.0f, 0.0f, DB);
        add_log (ps, id ("freq") (b), name ("Frequency") (b), 20.0f, 20000.0f, SC_EQ_INITIAL_FREQS[(size_t) b], FREQUENCY);
        add_log (ps, id ("q") (b), name ("Q") (b), 0.025f, 40.0f, EQ_INITIAL_Q, Q);
    }
}

// The 17 parameters that belong to no module; their IDs are written out in full, spaces included.
void add_globals (Parameters& ps)
{
    add_bool (ps, "distortion enabled", Name::Distortion_Enabled, false);
    add_linear (ps, "distortion threshold", "Distortion Threshold", -60.0f, 0.0f, 0.0f, DB);
    // No attributes are passed, so the constructor's fallbacks apply: the value is shown as a bare
    // 0, 1 or 2, and text that doesn't start with a number reads as 0.
    ps.push_back (std::make_unique<Whole_Number_Parameter> (make_id ("distortion type"), "Distortion Type", 0, 2, 0));
    add_linear (ps, "distortion output", "Distortion Output", -100.0f, 24.0f, 0.0f, DB_OR_INF);
    add_linear (ps, "distortion mix", "Distortion Mix", 0.0f, 1.0f, 1.0f, PERCENT);
    add_linear (ps, "input", "Input", -24.0f, 24.0f, 0.0f, DB);
    add_linear (ps, "lr balance", Name::LR_Balance, -1.0f, 1.0f, 0.0f, LR);
    add_linear (ps, "pan", Name::Pan, -1.0f, 1.0f, 0.0f, LR);
    add_linear (ps, "width", "Width", -3.0f, 3.0f, 1.0f, WIDTH);
    add_linear (ps, "master out", Name::MasterOut, -100.0f, 24.0f, 0.0f, DB_OR_INF);
    add_bool (ps, "bypass", Name::Bypass, true);
    add_bool (ps, "oversampling enabled", Name::Oversampling_Enabled, false);
    add_bool (ps, "mute", Name::Mute, false);
    add_bool (ps, "solo", Name::Solo, false);
    // Both meters use the compressor/limiter category, the gate's included.
    add_linear (ps, "comp gain reduction", Name::Comp_Gain_Reduction, -24.0f, 24.0f, 0.0f, DB_OR_INF,
                Category::compressorLimiterGainReductionMeter);
    add_linear (ps, "gate gain reduction", Name::Gate_Gain_Reduction, -24.0f, 24.0f, 0.0f, DB_OR_INF,
                Category::compressorLimiterGainReductionMeter);
    add_bool (ps, "notify", Name::Notify, false);
}
} // namespace

// Members are initialised in the order they are declared, and the order matters:
// default_normalised converts through `range`, and `value` starts from default_normalised. `range`
// is const, so a lambda called on the spot finishes it, interval included.
Whole_Number_Parameter::Whole_Number_Parameter (const juce::ParameterID& id, const juce::String& name, int minimum, int maximum,
                                                int default_value, const juce::AudioParameterIntAttributes& attributes)
    : RangedAudioParameter (id, name, attributes.getAudioProcessorParameterWithIDAttributes()),
      range ([minimum, maximum] {
          // The first two functions are plain linear conversions and only the third rounds. For 0
          // to 4, a normalised 0.3 becomes 1.2, which RangedAudioParameter::convertFrom0to1() then
          // snaps to 1; step 1 itself normalises to 0.25.
          juce::NormalisableRange<float> r { (float) minimum, (float) maximum,
                                             [] (float start, float end, float v) { return juce::jlimit (start, end, v * (end - start) + start); },
                                             [] (float start, float end, float v) { return juce::jlimit (0.0f, 1.0f, (v - start) / (end - start)); },
                                             [] (float start, float end, float v) { return (float) juce::roundToInt (juce::jlimit (start, end, v)); } };
          // This NormalisableRange constructor takes no interval, so the step size is set here for
          // code that reads it, such as JUCE's slider attachments.
          r.interval = 1.0f;
          return r;
      }()),
      default_normalised (range.convertTo0to1 ((float) default_value)),
      value (default_normalised),
      to_text (attributes.getStringFromValueFunction() != nullptr ? attributes.getStringFromValueFunction()
                                                                  : [] (int v, int) { return juce::String (v); }),
      from_text (attributes.getValueFromStringFunction() != nullptr ? attributes.getValueFromStringFunction()
                                                                    : [] (const juce::String& text) { return text.getIntValue(); })
{
    // Equal bounds would make the conversion to 0..1 divide by zero.
    jassert (minimum < maximum);
}

// Clamps without snapping: after 0.3, getValue() returns 0.3 while get() gives the nearest step,
// and 1.2 is stored as 1. NaN and infinities leave the old value in place; jlimit alone would let
// NaN through.
void Whole_Number_Parameter::setValue (float v)
{
    // A value that is no number has no step to read as.
    if (std::isfinite (v))
        value.store (juce::jlimit (0.0f, 1.0f, v));
}

juce::AudioProcessorValueTreeState::ParameterLayout create_parameter_layout()
{
    Parameters ps;
    ps.reserve ((size_t) NUM_PARAMETERS);

    for (int m = 0; m < NUM_EQ_MODULES; ++m)
        add_eq_module (ps, m);

    // The fields are positional: enabled, threshold, ratio, attack, release. The last four are all
    // floats, so a swapped pair would still compile.
    const Dynamics_Defaults comp { true, COMP_THRESHOLD_INIT, COMP_RATIO_INIT, COMP_ATTACK_INIT, COMP_RELEASE_INIT };
    const Dynamics_Defaults gate { false, GATE_THRESHOLD_INIT, GATE_RATIO_INIT, GATE_ATTACK_INIT, GATE_RELEASE_INIT };

    // The second compressor set (" R/S") is host-visible and saved, and read by nothing.
    for (int flag = 0; flag < 2; ++flag)
        add_dynamics_module (ps, [flag] (const char* word) { return ID::Comp::param (word) (flag); }, "Comp ", comp);
    add_sc_eq_bands (ps, ID::Comp::sc_eq_param, Name::Comp::sc_eq_name);

    // The gate has a single set, so its IDs are just "gate" and the word.
    add_dynamics_module (ps, [] (const char* word) { return std::string ("gate") + word; }, "Gate ", gate);
    add_sc_eq_bands (ps, ID::Gate::sc_eq_param, Name::Gate::sc_eq_name);

    add_globals (ps);

    // Two EQ modules of 51 make 102, the compressor's two sets and side-chain EQ 22 + 12, the gate
    // 11 + 12 and the globals 17: 176 together. Adding a parameter means changing NUM_PARAMETERS
    // as well.
    jassert (ps.size() == (size_t) NUM_PARAMETERS);
    // The layout moves the pointers out of the vector and so takes ownership of the parameters.
    return { ps.begin(), ps.end() };
}
