/*
 * Pins down the parameter list that a host sees and the translation between normalised 0..1
 * values, plain values and text. Layout_Host builds a parameter state from
 * create_parameter_layout(), and the layout test compares each HOST_ORDER row with the parameter
 * at that index. The text tests go through the parameters with getText and getValueForText, and
 * call the value_text functions directly for inputs that a parameter's range would clamp or for
 * which no current value exists. The Log_Range and Linear_Range tests need no host and check the
 * mapping functions alone.
 */
#include "tests/support/Null_Processor.h"
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "processor/Parameter_IDs.h"
#include "processor/Parameter_Layout.h"
#include "processor/Value_Texts.h"

namespace
{
// The smallest processor that can own a parameter state.
class Layout_Host final : public Null_Processor
{
public:
    // The state registers the parameters of the layout with this processor, in layout order, which
    // is why getParameters() can be compared with the table by index. No undo manager is needed
    // here, hence the nullptr.
    Layout_Host() : state (*this, nullptr, "PARAMETERS", create_parameter_layout()) {}

    // Looks a parameter up by ID and throws if there is none, so a mistyped ID in a case table
    // fails with its name in the message instead of dereferencing null.
    juce::RangedAudioParameter& param (const juce::String& id)
    {
        auto* p = state.getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());
        return *p;
    }

    juce::AudioProcessorValueTreeState state;
};

// Googletest builds a new fixture for each test, so the values that one test sets on the
// parameters do not reach the next.
struct Layout_Test : ::testing::Test
{
    Layout_Host host;

    // Sends the value through the normalised scale and back, as a host does, so the rounding of
    // that trip is part of what is tested. The 0 passed to getText asks for no length limit.
    juce::String text_of (const juce::String& id, float value)
    {
        auto& p = host.param (id);
        return p.getText (p.convertTo0to1 (value), 0);
    }

    // The value in the parameter's own units that a typed text gives.
    float value_for (const juce::String& id, const juce::String& text)
    {
        // getValueForText answers on the 0..1 scale; converting back lets the tables give expected
        // values in Hz, dB or ratio. Clamping to the range is included, so "99" for an output of
        // at most 24 dB gives 24.
        auto& p = host.param (id);
        return p.convertFrom0to1 (p.getValueForText (text));
    }
};

// Selects the checks made on a row. Linear and Log are both AudioParameterFloat and differ in the
// grid: 0.01 for Linear, none for Log. Int stands for Whole_Number_Parameter, and Choice for the
// list of filter shapes.
enum class Kind { Bool, Linear, Log, Int, Choice };
constexpr auto Generic = juce::AudioProcessorParameter::genericParameter;
constexpr auto Meter = juce::AudioProcessorParameter::compressorLimiterGainReductionMeter;

// One expected parameter, with start, end and default in plain units. Bool rows use 0 and 1, and
// Choice rows use positions in the list of choices, so 0 to 6 covers seven shapes.
struct Row
{
    // Written out instead of taken from the position in the array, so a row can be found by number
    // and a parameter that has moved shows up as a mismatch. Each EQ takes 3 + 6 x 8 = 51 rows, so
    // the second one starts at 51 and the compressor at 102.
    int index;
    const char* id;
    // Names are not unique: rows 102 and 113 are both "Comp Enabled". Just the ID tells the two
    // compressor channels apart, so a lookup has to go by ID.
    const char* name;
    Kind kind;
    float start, end, default_value;
    // Generic except for the two gain reduction rows, 173 and 174, which are published as meters.
    juce::AudioProcessorParameter::Category category;
};

// The host's parameter list as the plug-in publishes it.
const Row HOST_ORDER[] = {
    {   0, "eqtopenabled", "EQ1 Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, Generic },
    {   1, "eqtopoutput", "EQ1 Output", Kind::Linear, -100.0f, 24.0f, 0.0f, Generic },
    {   2, "eqtopauto_gain_enabled", "EQ1 Auto Gain Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, Generic },
    {   3, "eqtop1enabled", "EQ1 1 Enabled", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    {   4, "eqtop1gain", "EQ1 1 Gain", Kind::Linear, -30.0f, 30.0f, 0.0f, Generic },
    {   5, "eqtop1freq", "EQ1 1 Frequency", Kind::Log, 20.0f, 20000.0f, 20.0f, Generic },
    {   6, "eqtop1q", "EQ1 1 Q", Kind::Log, 0.025f, 40.0f, 0.71f, Generic },
    {   7, "eqtop1shape", "EQ1 1 Shape", Kind::Choice, 0.0f, 6.0f, 1.0f, Generic },
    {   8, "eqtop1stereo mode", "EQ1 1 Stereo Mode", Kind::Int, 0.0f, 4.0f, 0.0f, Generic },
    {   9, "eqtop1balance", "EQ1 1 LR/MS Balance", Kind::Linear, -1.0f, 1.0f, 0.0f, Generic },
    {  10, "eqtop1listen", "EQ1 1 Band Soloed", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    {  11, "eqtop2enabled", "EQ1 2 Enabled", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    {  12, "eqtop2gain", "EQ1 2 Gain", Kind::Linear, -30.0f, 30.0f, 0.0f, Generic },
    {  13, "eqtop2freq", "EQ1 2 Frequency", Kind::Log, 20.0f, 20000.0f, 80.0f, Generic },
    {  14, "eqtop2q", "EQ1 2 Q", Kind::Log, 0.025f, 40.0f, 0.71f, Generic },
    {  15, "eqtop2shape", "EQ1 2 Shape", Kind::Choice, 0.0f, 6.0f, 2.0f, Generic },
    {  16, "eqtop2stereo mode", "EQ1 2 Stereo Mode", Kind::Int, 0.0f, 4.0f, 0.0f, Generic },
    {  17, "eqtop2balance", "EQ1 2 LR/MS Balance", Kind::Linear, -1.0f, 1.0f, 0.0f, Generic },
    {  18, "eqtop2listen", "EQ1 2 Band Soloed", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    {  19, "eqtop3enabled", "EQ1 3 Enabled", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    {  20, "eqtop3gain", "EQ1 3 Gain", Kind::Linear, -30.0f, 30.0f, 0.0f, Generic },
    {  21, "eqtop3freq", "EQ1 3 Frequency", Kind::Log, 20.0f, 20000.0f, 330.0f, Generic },
    {  22, "eqtop3q", "EQ1 3 Q", Kind::Log, 0.025f, 40.0f, 0.71f, Generic },
    {  23, "eqtop3shape", "EQ1 3 Shape", Kind::Choice, 0.0f, 6.0f, 3.0f, Generic },
    {  24, "eqtop3stereo mode", "EQ1 3 Stereo Mode", Kind::Int, 0.0f, 4.0f, 0.0f, Generic },
    {  25, "eqtop3balance", "EQ1 3 LR/MS Balance", Kind::Linear, -1.0f, 1.0f, 0.0f, Generic },
    {  26, "eqtop3listen", "EQ1 3 Band Soloed", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    {  27, "eqtop4enabled", "EQ1 4 Enabled", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    {  28, "eqtop4gain", "EQ1 4 Gain", Kind::Linear, -30.0f, 30.0f, 0.0f, Generic },
    {  29, "eqtop4freq", "EQ1 4 Frequency", Kind::Log, 20.0f, 20000.0f, 1200.0f, Generic },
    {  30, "eqtop4q", "EQ1 4 Q", Kind::Log, 0.025f, 40.0f, 0.71f, Generic },
    {  31, "eqtop4shape", "EQ1 4 Shape", Kind::Choice, 0.0f, 6.0f, 3.0f, Generic },
    {  32, "eqtop4stereo mode", "EQ1 4 Stereo Mode", Kind::Int, 0.0f, 4.0f, 0.0f, Generic },
    {  33, "eqtop4balance", "EQ1 4 LR/MS Balance", Kind::Linear, -1.0f, 1.0f, 0.0f, Generic },
    {  34, "eqtop4listen", "EQ1 4 Band Soloed", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    {  35, "eqtop5enabled", "EQ1 5 Enabled", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    {  36, "eqtop5gain", "EQ1 5 Gain", Kind::Linear, -30.0f, 30.0f, 0.0f, Generic },
    {  37, "eqtop5freq", "EQ1 5 Frequency", Kind::Log, 20.0f, 20000.0f, 4000.0f, Generic },
    {  38, "eqtop5q", "EQ1 5 Q", Kind::Log, 0.025f, 40.0f, 0.71f, Generic },
    {  39, "eqtop5shape", "EQ1 5 Shape", Kind::Choice, 0.0f, 6.0f, 4.0f, Generic },
    {  40, "eqtop5stereo mode", "EQ1 5 Stereo Mode", Kind::Int, 0.0f, 4.0f, 0.0f, Generic },
    {  41, "eqtop5balance", "EQ1 5 LR/MS Balance", Kind::Linear, -1.0f, 1.0f, 0.0f, Generic },
    {  42, "eqtop5listen", "EQ1 5 Band Soloed", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    {  43, "eqtop6enabled", "EQ1 6 Enabled", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    {  44, "eqtop6gain", "EQ1 6 Gain", Kind::Linear, -30.0f, 30.0f, 0.0f, Generic },
    {  45, "eqtop6freq", "EQ1 6 Frequency", Kind::Log, 20.0f, 20000.0f, 16000.0f, Generic },
    {  46, "eqtop6q", "EQ1 6 Q", Kind::Log, 0.025f, 40.0f, 0.71f, Generic },
    {  47, "eqtop6shape", "EQ1 6 Shape", Kind::Choice, 0.0f, 6.0f, 5.0f, Generic },
    {  48, "eqtop6stereo mode", "EQ1 6 Stereo Mode", Kind::Int, 0.0f, 4.0f, 0.0f, Generic },
    {  49, "eqtop6balance", "EQ1 6 LR/MS Balance", Kind::Linear, -1.0f, 1.0f, 0.0f, Generic },
    {  50, "eqtop6listen", "EQ1 6 Band Soloed", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    {  51, "eqbotenabled", "EQ2 Enabled", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    {  52, "eqbotoutput", "EQ2 Output", Kind::Linear, -100.0f, 24.0f, 0.0f, Generic },
    {  53, "eqbotauto_gain_enabled", "EQ2 Auto Gain Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, Generic },
    {  54, "eqbot1enabled", "EQ2 1 Enabled", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    {  55, "eqbot1gain", "EQ2 1 Gain", Kind::Linear, -30.0f, 30.0f, 0.0f, Generic },
    {  56, "eqbot1freq", "EQ2 1 Frequency", Kind::Log, 20.0f, 20000.0f, 20.0f, Generic },
    {  57, "eqbot1q", "EQ2 1 Q", Kind::Log, 0.025f, 40.0f, 0.71f, Generic },
    {  58, "eqbot1shape", "EQ2 1 Shape", Kind::Choice, 0.0f, 6.0f, 1.0f, Generic },
    {  59, "eqbot1stereo mode", "EQ2 1 Stereo Mode", Kind::Int, 0.0f, 4.0f, 0.0f, Generic },
    {  60, "eqbot1balance", "EQ2 1 LR/MS Balance", Kind::Linear, -1.0f, 1.0f, 0.0f, Generic },
    {  61, "eqbot1listen", "EQ2 1 Band Soloed", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    {  62, "eqbot2enabled", "EQ2 2 Enabled", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    {  63, "eqbot2gain", "EQ2 2 Gain", Kind::Linear, -30.0f, 30.0f, 0.0f, Generic },
    {  64, "eqbot2freq", "EQ2 2 Frequency", Kind::Log, 20.0f, 20000.0f, 80.0f, Generic },
    {  65, "eqbot2q", "EQ2 2 Q", Kind::Log, 0.025f, 40.0f, 0.71f, Generic },
    {  66, "eqbot2shape", "EQ2 2 Shape", Kind::Choice, 0.0f, 6.0f, 2.0f, Generic },
    {  67, "eqbot2stereo mode", "EQ2 2 Stereo Mode", Kind::Int, 0.0f, 4.0f, 0.0f, Generic },
    {  68, "eqbot2balance", "EQ2 2 LR/MS Balance", Kind::Linear, -1.0f, 1.0f, 0.0f, Generic },
    {  69, "eqbot2listen", "EQ2 2 Band Soloed", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    {  70, "eqbot3enabled", "EQ2 3 Enabled", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    {  71, "eqbot3gain", "EQ2 3 Gain", Kind::Linear, -30.0f, 30.0f, 0.0f, Generic },
    {  72, "eqbot3freq", "EQ2 3 Frequency", Kind::Log, 20.0f, 20000.0f, 330.0f, Generic },
    {  73, "eqbot3q", "EQ2 3 Q", Kind::Log, 0.025f, 40.0f, 0.71f, Generic },
    {  74, "eqbot3shape", "EQ2 3 Shape", Kind::Choice, 0.0f, 6.0f, 3.0f, Generic },
    {  75, "eqbot3stereo mode", "EQ2 3 Stereo Mode", Kind::Int, 0.0f, 4.0f, 0.0f, Generic },
    {  76, "eqbot3balance", "EQ2 3 LR/MS Balance", Kind::Linear, -1.0f, 1.0f, 0.0f, Generic },
    {  77, "eqbot3listen", "EQ2 3 Band Soloed", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    {  78, "eqbot4enabled", "EQ2 4 Enabled", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    {  79, "eqbot4gain", "EQ2 4 Gain", Kind::Linear, -30.0f, 30.0f, 0.0f, Generic },
    {  80, "eqbot4freq", "EQ2 4 Frequency", Kind::Log, 20.0f, 20000.0f, 1200.0f, Generic },
    {  81, "eqbot4q", "EQ2 4 Q", Kind::Log, 0.025f, 40.0f, 0.71f, Generic },
    {  82, "eqbot4shape", "EQ2 4 Shape", Kind::Choice, 0.0f, 6.0f, 3.0f, Generic },
    {  83, "eqbot4stereo mode", "EQ2 4 Stereo Mode", Kind::Int, 0.0f, 4.0f, 0.0f, Generic },
    {  84, "eqbot4balance", "EQ2 4 LR/MS Balance", Kind::Linear, -1.0f, 1.0f, 0.0f, Generic },
    {  85, "eqbot4listen", "EQ2 4 Band Soloed", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    {  86, "eqbot5enabled", "EQ2 5 Enabled", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    {  87, "eqbot5gain", "EQ2 5 Gain", Kind::Linear, -30.0f, 30.0f, 0.0f, Generic },
    {  88, "eqbot5freq", "EQ2 5 Frequency", Kind::Log, 20.0f, 20000.0f, 4000.0f, Generic },
    {  89, "eqbot5q", "EQ2 5 Q", Kind::Log, 0.025f, 40.0f, 0.71f, Generic },
    {  90, "eqbot5shape", "EQ2 5 Shape", Kind::Choice, 0.0f, 6.0f, 4.0f, Generic },
    {  91, "eqbot5stereo mode", "EQ2 5 Stereo Mode", Kind::Int, 0.0f, 4.0f, 0.0f, Generic },
    {  92, "eqbot5balance", "EQ2 5 LR/MS Balance", Kind::Linear, -1.0f, 1.0f, 0.0f, Generic },
    {  93, "eqbot5listen", "EQ2 5 Band Soloed", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    {  94, "eqbot6enabled", "EQ2 6 Enabled", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    {  95, "eqbot6gain", "EQ2 6 Gain", Kind::Linear, -30.0f, 30.0f, 0.0f, Generic },
    {  96, "eqbot6freq", "EQ2 6 Frequency", Kind::Log, 20.0f, 20000.0f, 16000.0f, Generic },
    {  97, "eqbot6q", "EQ2 6 Q", Kind::Log, 0.025f, 40.0f, 0.71f, Generic },
    {  98, "eqbot6shape", "EQ2 6 Shape", Kind::Choice, 0.0f, 6.0f, 5.0f, Generic },
    {  99, "eqbot6stereo mode", "EQ2 6 Stereo Mode", Kind::Int, 0.0f, 4.0f, 0.0f, Generic },
    { 100, "eqbot6balance", "EQ2 6 LR/MS Balance", Kind::Linear, -1.0f, 1.0f, 0.0f, Generic },
    { 101, "eqbot6listen", "EQ2 6 Band Soloed", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    { 102, "compenabled", "Comp Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, Generic },
    { 103, "compthreshold", "Comp Threshold", Kind::Linear, -60.0f, 0.0f, 0.0f, Generic },
    { 104, "compratio", "Comp Ratio", Kind::Log, 1.0f, 20.0f, 4.0f, Generic },
    { 105, "compattack", "Comp Attack", Kind::Log, 0.1f, 100.0f, 10.0f, Generic },
    { 106, "comprelease", "Comp Release", Kind::Log, 10.0f, 2000.0f, 200.0f, Generic },
    { 107, "compoutput", "Comp Output", Kind::Linear, -100.0f, 24.0f, 0.0f, Generic },
    { 108, "compmix", "Comp Mix", Kind::Linear, 0.0f, 1.0f, 1.0f, Generic },
    { 109, "compext_sc_mix", "Comp External Sidechain Mix", Kind::Linear, 0.0f, 1.0f, 0.0f, Generic },
    { 110, "complr_link", "Comp LR Link", Kind::Linear, 0.0f, 2.0f, 1.0f, Generic },
    { 111, "compfinal_output", "Comp Final Output", Kind::Linear, -100.0f, 24.0f, 0.0f, Generic },
    { 112, "compsc_eq_listen_enabled", "Comp SC EQ Listen Enabled", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    { 113, "compenabled R/S", "Comp Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, Generic },
    { 114, "compthreshold R/S", "Comp Threshold", Kind::Linear, -60.0f, 0.0f, 0.0f, Generic },
    { 115, "compratio R/S", "Comp Ratio", Kind::Log, 1.0f, 20.0f, 4.0f, Generic },
    { 116, "compattack R/S", "Comp Attack", Kind::Log, 0.1f, 100.0f, 10.0f, Generic },
    { 117, "comprelease R/S", "Comp Release", Kind::Log, 10.0f, 2000.0f, 200.0f, Generic },
    { 118, "compoutput R/S", "Comp Output", Kind::Linear, -100.0f, 24.0f, 0.0f, Generic },
    { 119, "compmix R/S", "Comp Mix", Kind::Linear, 0.0f, 1.0f, 1.0f, Generic },
    { 120, "compext_sc_mix R/S", "Comp External Sidechain Mix", Kind::Linear, 0.0f, 1.0f, 0.0f, Generic },
    { 121, "complr_link R/S", "Comp LR Link", Kind::Linear, 0.0f, 2.0f, 1.0f, Generic },
    { 122, "compfinal_output R/S", "Comp Final Output", Kind::Linear, -100.0f, 24.0f, 0.0f, Generic },
    { 123, "compsc_eq_listen_enabled R/S", "Comp SC EQ Listen Enabled", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    { 124, "compsc_eq1enabled", "Comp SC EQ 1 Enabled", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    { 125, "compsc_eq1gain", "Comp SC EQ 1 Gain", Kind::Linear, -30.0f, 30.0f, 0.0f, Generic },
    { 126, "compsc_eq1freq", "Comp SC EQ 1 Frequency", Kind::Log, 20.0f, 20000.0f, 100.0f, Generic },
    { 127, "compsc_eq1q", "Comp SC EQ 1 Q", Kind::Log, 0.025f, 40.0f, 0.71f, Generic },
    { 128, "compsc_eq2enabled", "Comp SC EQ 2 Enabled", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    { 129, "compsc_eq2gain", "Comp SC EQ 2 Gain", Kind::Linear, -30.0f, 30.0f, 0.0f, Generic },
    { 130, "compsc_eq2freq", "Comp SC EQ 2 Frequency", Kind::Log, 20.0f, 20000.0f, 1000.0f, Generic },
    { 131, "compsc_eq2q", "Comp SC EQ 2 Q", Kind::Log, 0.025f, 40.0f, 0.71f, Generic },
    { 132, "compsc_eq3enabled", "Comp SC EQ 3 Enabled", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    { 133, "compsc_eq3gain", "Comp SC EQ 3 Gain", Kind::Linear, -30.0f, 30.0f, 0.0f, Generic },
    { 134, "compsc_eq3freq", "Comp SC EQ 3 Frequency", Kind::Log, 20.0f, 20000.0f, 10000.0f, Generic },
    { 135, "compsc_eq3q", "Comp SC EQ 3 Q", Kind::Log, 0.025f, 40.0f, 0.71f, Generic },
    { 136, "gateenabled", "Gate Enabled", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    { 137, "gatethreshold", "Gate Threshold", Kind::Linear, -60.0f, 0.0f, -60.0f, Generic },
    { 138, "gateratio", "Gate Ratio", Kind::Log, 1.0f, 20.0f, 4.0f, Generic },
    { 139, "gateattack", "Gate Attack", Kind::Log, 0.1f, 100.0f, 10.0f, Generic },
    { 140, "gaterelease", "Gate Release", Kind::Log, 10.0f, 2000.0f, 200.0f, Generic },
    { 141, "gateoutput", "Gate Output", Kind::Linear, -100.0f, 24.0f, 0.0f, Generic },
    { 142, "gatemix", "Gate Mix", Kind::Linear, 0.0f, 1.0f, 1.0f, Generic },
    { 143, "gateext_sc_mix", "Gate External Sidechain Mix", Kind::Linear, 0.0f, 1.0f, 0.0f, Generic },
    { 144, "gatelr_link", "Gate LR Link", Kind::Linear, 0.0f, 2.0f, 1.0f, Generic },
    { 145, "gatefinal_output", "Gate Final Output", Kind::Linear, -100.0f, 24.0f, 0.0f, Generic },
    { 146, "gatesc_eq_listen_enabled", "Gate SC EQ Listen Enabled", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    { 147, "gatesc_eq1enabled", "Gate SC EQ 1 Enabled", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    { 148, "gatesc_eq1gain", "Gate SC EQ 1 Gain", Kind::Linear, -30.0f, 30.0f, 0.0f, Generic },
    { 149, "gatesc_eq1freq", "Gate SC EQ 1 Frequency", Kind::Log, 20.0f, 20000.0f, 100.0f, Generic },
    { 150, "gatesc_eq1q", "Gate SC EQ 1 Q", Kind::Log, 0.025f, 40.0f, 0.71f, Generic },
    { 151, "gatesc_eq2enabled", "Gate SC EQ 2 Enabled", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    { 152, "gatesc_eq2gain", "Gate SC EQ 2 Gain", Kind::Linear, -30.0f, 30.0f, 0.0f, Generic },
    { 153, "gatesc_eq2freq", "Gate SC EQ 2 Frequency", Kind::Log, 20.0f, 20000.0f, 1000.0f, Generic },
    { 154, "gatesc_eq2q", "Gate SC EQ 2 Q", Kind::Log, 0.025f, 40.0f, 0.71f, Generic },
    { 155, "gatesc_eq3enabled", "Gate SC EQ 3 Enabled", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    { 156, "gatesc_eq3gain", "Gate SC EQ 3 Gain", Kind::Linear, -30.0f, 30.0f, 0.0f, Generic },
    { 157, "gatesc_eq3freq", "Gate SC EQ 3 Frequency", Kind::Log, 20.0f, 20000.0f, 10000.0f, Generic },
    { 158, "gatesc_eq3q", "Gate SC EQ 3 Q", Kind::Log, 0.025f, 40.0f, 0.71f, Generic },
    { 159, "distortion enabled", "Distortion Enabled", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    { 160, "distortion threshold", "Distortion Threshold", Kind::Linear, -60.0f, 0.0f, 0.0f, Generic },
    { 161, "distortion type", "Distortion Type", Kind::Int, 0.0f, 2.0f, 0.0f, Generic },
    { 162, "distortion output", "Distortion Output", Kind::Linear, -100.0f, 24.0f, 0.0f, Generic },
    { 163, "distortion mix", "Distortion Mix", Kind::Linear, 0.0f, 1.0f, 1.0f, Generic },
    { 164, "input", "Input", Kind::Linear, -24.0f, 24.0f, 0.0f, Generic },
    { 165, "lr balance", "LR Balance", Kind::Linear, -1.0f, 1.0f, 0.0f, Generic },
    { 166, "pan", "Pan", Kind::Linear, -1.0f, 1.0f, 0.0f, Generic },
    { 167, "width", "Width", Kind::Linear, -3.0f, 3.0f, 1.0f, Generic },
    { 168, "master out", "Master Out", Kind::Linear, -100.0f, 24.0f, 0.0f, Generic },
    { 169, "bypass", "Bypass", Kind::Bool, 0.0f, 1.0f, 1.0f, Generic },
    { 170, "oversampling enabled", "Oversampling Enabled", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    { 171, "mute", "Mute", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    { 172, "solo", "Solo", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
    { 173, "comp gain reduction", "Comp Gain Reduction", Kind::Linear, -24.0f, 24.0f, 0.0f, Meter },
    { 174, "gate gain reduction", "Gate Gain Reduction", Kind::Linear, -24.0f, 24.0f, 0.0f, Meter },
    { 175, "notify", "Notify", Kind::Bool, 0.0f, 1.0f, 0.0f, Generic },
};

// The tolerance is relative for large expected values and absolute below 1. With the default
// 1.0e-5, 20000 may be off by 0.2, while 0.025 may be off by 0.00001. A NaN in `a` makes the
// comparison false, so it counts as not near.
bool near (float a, float b, float relative = 1.0e-5f)
{
    return std::abs (a - b) <= relative * juce::jmax (1.0f, std::abs (b));
}
} // namespace

// Walks the table and checks first what all kinds have in common, then the type, range and default
// that belong to the row's kind. A change to the layout has to be matched here, in the table and
// in NUM_PARAMETERS.
TEST_F (Layout_Test, EveryParameterHasItsHostPlaceIdNameKindRangeDefaultAndCategory)
{
    const auto& params = host.getParameters();
    // Both lengths are asserted before the loop. The loop visits table rows, so a parameter
    // without a row would otherwise go unnoticed.
    ASSERT_EQ (params.size(), NUM_PARAMETERS);
    ASSERT_EQ ((int) std::size (HOST_ORDER), NUM_PARAMETERS);

    for (const auto& row : HOST_ORDER)
    {
        // Adds the ID to each failure below, since most of the expectations print just two values.
        SCOPED_TRACE (row.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[row.index]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (row.index, p->getParameterIndex());
        EXPECT_EQ (p->paramID, juce::String (row.id));
        // The argument is a maximum length, chosen far longer than any name in the table so that
        // nothing is cut off.
        EXPECT_EQ (p->getName (1000), juce::String (row.name));
        EXPECT_EQ (p->getVersionHint(), 0);
        EXPECT_TRUE (p->getLabel().isEmpty());
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getCategory(), row.category);
        EXPECT_EQ (p->isBoolean(), row.kind == Kind::Bool);
        // JUCE counts integer parameters as continuous.
        EXPECT_EQ (p->isDiscrete(), row.kind == Kind::Bool || row.kind == Kind::Choice);

        const auto& range = p->getNormalisableRange();
        // getDefaultValue() is on the 0..1 scale. Converting it back can miss a float default by a
        // rounding step, so those are compared with near(), while whole numbers and choices must
        // come back exactly.
        const float denormalised_default = p->convertFrom0to1 (p->getDefaultValue());
        switch (row.kind)
        {
            case Kind::Bool:
            {
                auto* b = dynamic_cast<juce::AudioParameterBool*> (p);
                ASSERT_NE (b, nullptr);
                EXPECT_EQ (b->get(), row.default_value != 0.0f);
                // For a bool the normalised and the plain value are the same, 0 or 1, so no
                // conversion is needed.
                EXPECT_EQ (p->getDefaultValue(), row.default_value);
                EXPECT_EQ (p->getNumSteps(), 2);
                break;
            }
            case Kind::Linear:
            case Kind::Log:
            {
                auto* f = dynamic_cast<juce::AudioParameterFloat*> (p);
                ASSERT_NE (f, nullptr);
                EXPECT_EQ (range.start, row.start);
                EXPECT_EQ (range.end, row.end);
                // The skew stays 1 for the logarithmic rows too: their curve comes from the
                // range's own conversion functions, not from JUCE's skew factor.
                EXPECT_EQ (range.skew, 1.0f);
                EXPECT_FALSE (range.symmetricSkew);
                // Linear values snap to hundredths. Log rows have interval 0, meaning no grid,
                // because a fixed step would be coarse at the low end: the Q range starts at
                // 0.025.
                EXPECT_EQ (range.interval, row.kind == Kind::Linear ? 0.01f : 0.0f);
                EXPECT_EQ (f->get(), row.default_value);
                EXPECT_TRUE (near (denormalised_default, row.default_value)) << denormalised_default;
                // JUCE's default step count is what it reports for a continuous parameter, even
                // for the Linear rows with their 0.01 grid.
                EXPECT_EQ (p->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
                break;
            }
            case Kind::Int:
            {
                // getRange() here is the integer range, unlike the normalisable `range` above.
                // Both ends count as values, so stereo mode 0 to 4 has five steps and distortion
                // type 0 to 2 has three.
                auto* i = dynamic_cast<Whole_Number_Parameter*> (p);
                ASSERT_NE (i, nullptr);
                EXPECT_EQ (i->getRange().getStart(), (int) row.start);
                EXPECT_EQ (i->getRange().getEnd(), (int) row.end);
                EXPECT_EQ (i->get(), (int) row.default_value);
                EXPECT_EQ (denormalised_default, row.default_value);
                EXPECT_EQ (p->getNumSteps(), (int) (row.end - row.start) + 1);
                break;
            }
            case Kind::Choice:
            {
                auto* c = dynamic_cast<juce::AudioParameterChoice*> (p);
                ASSERT_NE (c, nullptr);
                // The order is part of the contract, because the value is a position in this list:
                // default 1 is "Low Cut 12dB" and 3 is "Peak". Reordering the names would give
                // stored values another shape.
                EXPECT_EQ (c->choices,
                           juce::StringArray ({ "Low Cut 24dB", "Low Cut 12dB", "Low Shelf", "Peak", "High Shelf",
                                                "High Cut 12dB", "High Cut 24dB" }));
                EXPECT_EQ (c->getIndex(), (int) row.default_value);
                EXPECT_EQ (denormalised_default, row.default_value);
                EXPECT_EQ (p->getNumSteps(), 7);
                break;
            }
        }
    }
}

// The builders return functions that take zero-based module and band numbers, while the IDs count
// bands from 1: module 1, band 2 gives "eqbot3q". For EQ modules 0 is "eqtop" and other numbers,
// even -1, give "eqbot"; a compressor channel other than 0 adds " R/S".
TEST_F (Layout_Test, SharedBuildersProduceTheLayoutsIds)
{
    // `built` is a std::string, so the comparison with the literal below looks at the characters
    // and not at two addresses.
    struct Case { std::string built; const char* expected; };
    const Case cases[] = {
        { ID::EQ::band_param ("q") (1, 2), "eqbot3q" },
        { ID::EQ::band_param ("stereo mode") (0, 0), "eqtop1stereo mode" },
        { ID::EQ::module_param ("enabled") (7), "eqbotenabled" },     // any module but 0 is the second
        { ID::EQ::module_param ("output") (-1), "eqbotoutput" },
        { ID::Comp::param ("threshold") (0), "compthreshold" },
        { ID::Comp::param ("threshold") (2), "compthreshold R/S" },
        { ID::Comp::sc_eq_param ("freq") (1), "compsc_eq2freq" },
        { ID::Gate::sc_eq_param ("q") (2), "gatesc_eq3q" },
        { append_number ("eqbot", 3) + "q", "eqbot3q" },
        { Name::EQ::module_name ("Auto Gain Enabled") (0), "EQ1 Auto Gain Enabled" },
        { Name::EQ::module_name ("Output") (5), "EQ2 Output" },
        { Name::EQ::band_name ("LR/MS Balance") (1, 3), "EQ2 4 LR/MS Balance" },
        { Name::Comp::sc_eq_name ("Frequency") (1), "Comp SC EQ 2 Frequency" },
        { Name::Gate::sc_eq_name ("Frequency") (2), "Gate SC EQ 3 Frequency" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.built, c.expected);

    // The band listeners' pseudo ID is never a parameter.
    EXPECT_EQ (host.state.getParameter (ID::EQ::band_param ("rate") (0, 0)), nullptr);
    // Ties the builders to the real layout: the built ID must find a parameter, or param() throws,
    // and its name must be the one from row 73.
    EXPECT_EQ (host.param (ID::EQ::band_param ("q") (1, 2)).getName (100), "EQ2 3 Q");
}

// Compares the shown text at range ends, defaults and rounding edges. Just the exact minimum of an
// output reads "-INF": -99.99 is rounded to "-100.0 dB". Frequencies keep five significant digits,
// so the decimals shrink as the value grows: 20.000, 330.00, 1200.0, 16000.
TEST_F (Layout_Test, ParametersShowTheirValuesAsText)
{
    struct Case { const char* id; float value; const char* text; };
    const Case cases[] = {
        { "eqtopoutput", -100.0f, "-INF" },          { "eqtopoutput", -99.99f, "-100.0 dB" },
        { "eqtopoutput", -0.01f, "-0.0 dB" },        { "master out", -6.0f, "-6.0 dB" },
        { "compfinal_output", 24.0f, "24.0 dB" },    { "comp gain reduction", -24.0f, "-24.0 dB" },
        { "eqtop1gain", -30.0f, "-30.0 dB" },        { "gatethreshold", -60.0f, "-60.0 dB" },
        { "input", 0.0f, "0.0 dB" },
        { "compratio", 1.0f, "1.00:1" },             { "compratio R/S", 4.0f, "4.00:1" },
        { "compratio", 20.0f, "20.00:1" },
        { "compattack", 0.1f, "0.1 ms" },            { "gaterelease", 200.0f, "200.0 ms" },
        { "eqtop1freq", 20.0f, "20.000Hz" },         { "eqbot3freq", 330.0f, "330.00Hz" },
        { "eqtop4freq", 1200.0f, "1200.0Hz" },       { "compsc_eq3freq", 16000.0f, "16000Hz" },
        { "gatesc_eq1freq", 20000.0f, "20000Hz" },
        // Decades, which come back from the normalised scale a float step low.
        { "compsc_eq2freq", 1000.0f, "1000.0Hz" },   { "gatesc_eq1freq", 100.0f, "100.00Hz" },
        { "gatesc_eq3freq", 10000.0f, "10000Hz" },   { "eqtop1q", 10.0f, "10.00" },
        { "compattack", 100.0f, "100.0 ms" },
        { "eqtop1q", 0.025f, "0.025" },              { "eqtop1q", 0.71f, "0.710" },
        { "gatesc_eq2q", 40.0f, "40.00" },
        { "compmix", 1.0f, "100%" },                 { "gateext_sc_mix", 0.35f, "35%" },
        { "complr_link", 2.0f, "200%" },             { "distortion mix", 0.0f, "0%" },
        { "eqtop2balance", -1.0f, "-100%" },         { "eqbot6balance", 0.5f, "50%" },
        { "pan", 0.0f, "C" },                        { "pan", -1.0f, "L 100%" },
        { "lr balance", 0.5f, "R 50%" },
        { "width", 1.0f, "100%" },                   { "width", 0.0f, "0%" },
        { "width", -1.0f, "-100%" },                 { "width", 1.5f, "150%" },
        { "width", 2.5f, "250%" },                   { "width", -3.0f, "-300%" },
        { "eqtop1stereo mode", 0.0f, "Stereo" },     { "eqtop1stereo mode", 1.0f, "L" },
        { "eqtop1stereo mode", 2.0f, "R" },          { "eqtop1stereo mode", 3.0f, "M" },
        { "eqbot6stereo mode", 4.0f, "S" },
        { "eqtop3shape", 3.0f, "Peak" },             { "distortion type", 2.0f, "2" },
        { "bypass", 1.0f, "On" },                    { "mute", 0.0f, "Off" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (text_of (c.id, c.value), juce::String (c.text)) << c.id << " at " << c.value;

    // Direct calls: values no range reaches, and decade edges.
    using namespace value_text;
    // Modes run from 0 to 4. The parameter's range keeps other numbers out, so the fallback text
    // can be reached just by a direct call.
    EXPECT_EQ (stereo_mode_text (5), "Error");
    EXPECT_EQ (stereo_mode_text (-1), "Error");
    EXPECT_EQ (frequency_text (1000.0f), "1000.0Hz");
    // Below the 20 Hz end of the range the rule of five digits still holds, here with four
    // decimals.
    EXPECT_EQ (frequency_text (5.0f), "5.0000Hz");
    // Digits follow the printed size: a float step below a decade is the decade.
    EXPECT_EQ (frequency_text (999.99994f), "1000.0Hz");
    // The counterpart to the line above: with two decimals this value still prints below 1000, so
    // it keeps both of them.
    EXPECT_EQ (frequency_text (999.99f), "999.99Hz");
    EXPECT_EQ (frequency_text (9999.9f), "9999.9Hz");
    // With three decimals this would print as 10.000, so it takes the two decimals of the next
    // decade. The 9.999 below does not round up and keeps three.
    EXPECT_EQ (q_text (9.99996f), "10.00");
    EXPECT_EQ (q_text (9.999f), "9.999");
    // Above the parameter's limit of 40 the decimals go on shrinking, to one from 100 and none
    // from 1000.
    EXPECT_EQ (q_text (150.0f), "150.0");
    EXPECT_EQ (q_text (1500.0f), "1500");
    // The side comes from the sign and the number from the rounded percentage, so 0.4% still names
    // a side although it shows as 0.
    EXPECT_EQ (lr_text (0.004f), "R 0%");
    EXPECT_EQ (lr_text (-0.004f), "L 0%");
    // -0.4% rounds to zero and loses its minus sign, unlike the dB text, which shows "-0.0 dB".
    // The next case, -0.6%, rounds to -1.
    EXPECT_EQ (whole_percent_text (-0.004f), "0%");
    EXPECT_EQ (whole_percent_text (-0.006f), "-1%");
    // Unlike the whole percentages above, this text keeps decimals, four of them here.
    EXPECT_EQ (percent_text (1.0f / 3.0f), "33.3333%");
    // Non-finite values still give a defined text.
    EXPECT_EQ (db_or_inf_text (std::numeric_limits<float>::quiet_NaN()), "-INF");
    // Infinity is held to a finite number that still fits in a 64-bit integer, so the text
    // consists of digits and the unit.
    EXPECT_EQ (frequency_text (std::numeric_limits<float>::infinity()), "9000000000000000000Hz");
    // The fallback for NaN depends on the text: a dB value gives "-INF", a Q value gives "0".
    EXPECT_EQ (q_text (std::numeric_limits<float>::quiet_NaN()), "0");
}

// Reads typed text as a host would pass it on. Units, spaces and what follows the number are
// ignored, so "4:1" is 4, and results outside the range are clamped, so "10" for a frequency gives
// 20. Percent parameters take a bare number as a percentage: "300" for width is 3.0. In "L-50" the
// letter negates the minus, which gives +0.5, to the right.
TEST_F (Layout_Test, TypedTextsGiveTheirValues)
{
    struct Case { const char* id; const char* text; float value; };
    const Case cases[] = {
        { "eqtopoutput", "-INF", -100.0f },         { "eqtopoutput", "-6 dB", -6.0f },
        { "master out", "  12.5dB", 12.5f },        { "master out", "99", 24.0f },
        { "eqtop1gain", "-3.25 dB", -3.25f },       { "input", "-40", -24.0f },
        { "eqtop1freq", "1234.5Hz", 1234.5f },      { "eqtop1freq", "10", 20.0f },
        { "eqtop1freq", "30000 Hz", 20000.0f },     { "eqtop1freq", "2e3", 2000.0f },
        { "compratio", "4:1", 4.0f },               { "gateattack", "0.5 ms", 0.5f },
        { "eqtop1q", "0.0", 0.025f },               { "eqtop1q", "-5", 0.025f },
        { "compmix", "35%", 0.35f },                { "complr_link", "150 %", 1.5f },
        { "eqtop1balance", "-100%", -1.0f },
        { "pan", "L 50%", -0.5f },                  { "pan", "R100", 1.0f },
        { "pan", "R 25 %", 0.25f },                 { "lr balance", "C", 0.0f },
        { "lr balance", " C ", 0.0f },              { "pan", "L-50", 0.5f },
        { "width", "150%", 1.5f },                  { "width", "-250%", -2.5f },
        { "width", "300", 3.0f },                   { "width", "1000%", 3.0f },
        { "eqtop1stereo mode", "M", 3.0f },         { "eqtop1stereo mode", "S", 4.0f },
        { "eqtop1stereo mode", "Stereo", 0.0f },
        { "eqtop2shape", "High Shelf", 4.0f },      { "distortion type", "1", 1.0f },
    };
    // The tolerance is wider than near()'s default because the value passes through the normalised
    // scale, where a small rounding error grows on the long logarithmic ranges.
    for (const auto& c : cases)
        EXPECT_TRUE (near (value_for (c.id, c.text), c.value, 1.0e-4f))
            << c.id << " '" << c.text << "' gave " << value_for (c.id, c.text);
}

// Every text a parameter shows reads back as a value that shows the same text.
TEST_F (Layout_Test, EveryShownTextReadsBackAsItself)
{
    // Compares text with text instead of value with value, since the shown text is rounded and
    // cannot give back each exact float.
    for (auto* base : host.getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (base);
        // Bool parameters use JUCE's own texts and are left out.
        if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
            continue;
        // 201 evenly spaced positions, with both ends included, so the texts at the minimum and
        // maximum are covered as well.
        for (int k = 0; k <= 200; ++k)
        {
            const float x = (float) k / 200.0f;
            const auto text = p->getText (x, 0);
            const auto again = p->getText (p->getValueForText (text), 0);
            EXPECT_EQ (again, text) << p->paramID << " at " << x;
        }
    }

    // Width shows whole percentages on its 0.01 grid, so the text of every
    // value gives back that very value, beyond 100% too.
    auto& width = host.param ("width");
    // Covers the 601 grid values from -3.00 to 3.00. Here the value itself must survive too: 1.5
    // shows as "150%" and reads back as 1.5. Counting in whole numbers and dividing keeps rounding
    // errors from adding up along the loop.
    for (int k = -300; k <= 300; ++k)
    {
        const float v = (float) k / 100.0f;
        const auto text = width.getText (width.convertTo0to1 (v), 0);
        EXPECT_EQ (text, juce::String (k) + "%");
        EXPECT_NEAR (width.convertFrom0to1 (width.getValueForText (text)), v, 1.0e-4f) << text;
    }
}

// Separates two kinds of unusable text. A text that gives NaN or infinity leaves the parameter's
// value as it is, while a text without a number counts as 0. Float parameters and stereo modes are
// tested; bools, choices and the distortion type are skipped.
TEST_F (Layout_Test, NonFiniteTextsKeepTheCurrentValueGarbageReadsAsZero)
{
    // "1e999" looks like an ordinary number but is beyond the range of a double and becomes
    // infinity, so it belongs with the non-finite texts.
    const char* const non_finite[] = { "nan", "NaN", "-nan", "inf", "-inf", "+INF", "1e999", "-1e999" };
    // Texts without a number read as 0 in every parameter's own units
    // (clamped into its range); for balance and pan these are the centre.
    const char* const no_number[] = { "abc", "", "   ", " dB", "%", "-", "." };
    // Balance and pan need a side letter and a number. Each of these lacks one of them or starts
    // with another letter, and so gives the centre.
    const char* const centre[] = { "50%", "-50", "L", "R", "Labc", "x5" };
    // Stereo modes match their exact names: lower case, a leading space or the mode's number is
    // not recognised and gives 0, Stereo.
    const char* const stereo_zero[] = { "l", " L", "stereo", "2", "Error", "LR" };

    // Counts the parameters tested, so that a filter which skips too many cannot let the test pass
    // without checking anything.
    int checked = 0;
    for (auto* base : host.getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (base);
        const bool is_float = dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr;
        const bool is_stereo_mode = p->paramID.endsWith ("stereo mode");
        if (! is_float && ! is_stereo_mode)
            continue;   // JUCE's own texts

        // Away from the default and from 0, so that neither could pass by accident.
        p->setValueNotifyingHost (0.73f);
        // Read back instead of assumed to be 0.73, because the parameter may snap the value: a
        // stereo mode becomes 0.73 x 4 = 2.92, rounded to 3, which is 0.75.
        const float current = p->getValue();
        // If the current value were the default, a reader that fell back to the default would look
        // as if it had kept the current value.
        ASSERT_NE (current, p->getDefaultValue()) << p->paramID;

        // Stereo mode reads letters and balance and pan a side letter first:
        // for them a bare "nan" is just another text without a side.
        const bool is_lr = p->paramID == "pan" || p->paramID == "lr balance";
        for (auto* t : non_finite)
        {
            if (is_stereo_mode || is_lr)
                continue;
            const float v = p->getValueForText (t);
            // Checked apart from the equality so that a NaN or infinity is reported as such.
            EXPECT_TRUE (std::isfinite (v)) << p->paramID << " '" << t << "'";
            EXPECT_EQ (v, current) << p->paramID << " '" << t << "'";
        }
        if (p->paramID == "pan" || p->paramID == "lr balance")
        {
            // Once a side letter has been read, the rest is parsed as a number, so a non-finite
            // one keeps the current value as it does elsewhere.
            for (auto* t : { "R nan", "L inf" })
                EXPECT_EQ (p->getValueForText (t), current) << p->paramID << " '" << t << "'";
            // These texts must give the centre even though the parameter currently sits away from
            // it, so keeping the current value would fail here.
            for (auto* t : centre)
                EXPECT_EQ (p->getValueForText (t), p->convertTo0to1 (0.0f)) << p->paramID << " '" << t << "'";
        }
        // The normalised position of 0 in the parameter's own units, clamped first because 0 can
        // lie outside the range. For a frequency it becomes 20 Hz and thus 0.0, for a gain of -30
        // to 30 dB it is 0.5, and for a threshold of -60 to 0 dB it is 1.0.
        const float zero = p->convertTo0to1 (p->getNormalisableRange().snapToLegalValue (0.0f));
        for (auto* t : no_number)
            EXPECT_EQ (p->getValueForText (t), zero) << p->paramID << " '" << t << "'";
        if (is_stereo_mode)
            for (auto* t : stereo_zero)
                EXPECT_EQ (p->getValueForText (t), 0.0f) << p->paramID << " '" << t << "'";
        ++checked;
    }
    // EQ modules 2 x (output + 6 x (gain, freq, q, balance, stereo mode)), compressor
    // 2 x 9, gate 9, side-chain bands 2 x 3 x (gain, freq, q), 10 global floats.
    EXPECT_EQ (checked, 2 * (1 + 6 * 5) + 2 * 9 + 9 + 2 * 3 * 3 + 10);

    // Without a parameter there is no current value: the readers report the text unusable.
    using namespace value_text;
    // The readers return an optional: empty means non-finite, which the parameter answers with its
    // current value. Garbage such as "abc" gives a real 0 instead, as the checks further down
    // show.
    EXPECT_FALSE (number_value ("nan").has_value());
    EXPECT_FALSE (db_or_inf_value ("-inf").has_value());
    EXPECT_FALSE (percent_value ("inf%").has_value());
    EXPECT_FALSE (lr_value ("Rnan").has_value());
    EXPECT_FALSE (width_value ("inf%").has_value());
    EXPECT_EQ (number_value ("abc"), 0.0f);
    EXPECT_EQ (lr_value ("50%"), 0.0f);
    EXPECT_EQ (stereo_mode_value ("l"), 0);
    // 1e39 is finite as a double but too large for a float, so it is limited to the largest float
    // instead of being refused like "1e999".
    EXPECT_EQ (number_value ("1e39"), std::numeric_limits<float>::max());
}

// The scale is ln(v / start) / ln(end / start), so equal ratios take equal distances. For 20 to
// 20000, 80 Hz gives ln 4 / ln 1000 = 0.20069, and the midpoint is the geometric mean, sqrt(20 x
// 20000) = 632.4555.
TEST (Log_Range, MapsOnTheSharedNormalisedScalesAndClampsWithoutAGrid)
{
    using namespace value_text;
    struct Case { float s, e, v, normalised; };
    const Case cases[] = {
        { 20.0f, 20000.0f, 20.0f, 0.0f },       { 20.0f, 20000.0f, 80.0f, 0.20069f },
        { 20.0f, 20000.0f, 100.0f, 0.23299f },  { 20.0f, 20000.0f, 330.0f, 0.40583f },
        { 20.0f, 20000.0f, 632.4555f, 0.5f },   { 20.0f, 20000.0f, 1000.0f, 0.56632f },
        { 20.0f, 20000.0f, 1200.0f, 0.59272f }, { 20.0f, 20000.0f, 4000.0f, 0.76701f },
        { 20.0f, 20000.0f, 10000.0f, 0.89966f },{ 20.0f, 20000.0f, 16000.0f, 0.96770f },
        { 20.0f, 20000.0f, 20000.0f, 1.0f },
        { 0.025f, 40.0f, 1.0f, 0.5f },          { 0.025f, 40.0f, 0.71f, 0.45358f },
        { 1.0f, 20.0f, 4.0f, 0.46276f },        { 1.0f, 20.0f, 4.4721f, 0.5f },
        { 0.1f, 100.0f, 10.0f, 0.66667f },      { 0.1f, 100.0f, 3.1623f, 0.5f },
        { 10.0f, 2000.0f, 200.0f, 0.56541f },   { 10.0f, 2000.0f, 141.4214f, 0.5f },
    };
    for (const auto& c : cases)
    {
        const auto range = log_range (c.s, c.e);
        // The table holds five decimals, which sets both tolerances. An error of 0.000005 in the
        // normalised value shifts a frequency by that times ln 1000, about 0.0035%, which is
        // within the 0.01% allowed on the way back.
        EXPECT_NEAR (range.convertTo0to1 (c.v), c.normalised, 2.0e-5f) << c.s << ".." << c.e << " at " << c.v;
        EXPECT_TRUE (near (range.convertFrom0to1 (c.normalised), c.v, 1.0e-4f)) << c.s << ".." << c.e << " at " << c.v;
    }

    const auto freq = log_range (20.0f, 20000.0f);
    EXPECT_EQ (freq.snapToLegalValue (10.0f), 20.0f);
    EXPECT_EQ (freq.snapToLegalValue (30000.0f), 20000.0f);
    // A legal value passes unchanged apart from float rounding, since there is no grid; snapping
    // does no more than clamp to the two ends.
    EXPECT_TRUE (near (freq.snapToLegalValue (1234.5f), 1234.5f));
    // Zero and negative values have no usable logarithm, so they have to be caught before the
    // formula and placed at the start of the range.
    EXPECT_EQ (freq.convertTo0to1 (0.0f), 0.0f);
    EXPECT_EQ (freq.convertTo0to1 (-5.0f), 0.0f);
    EXPECT_EQ (freq.convertTo0to1 (10.0f), 0.0f);
    EXPECT_EQ (freq.convertTo0to1 (1.0e6f), 1.0f);

    // NaN, e.g. from a broken host, lands on the start instead of spreading.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Comparisons with NaN are false, so an ordinary clamp can let it through. Each of the three
    // functions therefore has to handle it: the start in plain units, 0 on the normalised scale.
    EXPECT_EQ (log_range_from_0to1 (20.0f, 20000.0f, nan), 20.0f);
    EXPECT_EQ (log_range_to_0to1 (20.0f, 20000.0f, nan), 0.0f);
    EXPECT_EQ (log_range_snap (20.0f, 20000.0f, nan), 20.0f);
    // Infinity does compare properly and is clamped to the end like any other value that is too
    // large.
    EXPECT_EQ (log_range_to_0to1 (20.0f, 20000.0f, std::numeric_limits<float>::infinity()), 1.0f);
}

// Holds linear_range to JUCE's own range with exact equality, so existing positions and grid
// values stay the same to the last bit. The one intended difference is NaN, which must give the
// start of the range.
TEST (Linear_Range, MapsLikeJucesPlainRangeButTurnsNanIntoTheStart)
{
    const std::pair<float, float> ranges[] = { { -100.0f, 24.0f }, { -30.0f, 30.0f }, { -1.0f, 1.0f },
                                               { 0.0f, 2.0f }, { -3.0f, 3.0f }, { -60.0f, 0.0f } };
    for (const auto& [s, e] : ranges)
    {
        const auto ours = value_text::linear_range (s, e);
        const juce::NormalisableRange<float> plain (s, e, 0.01f);
        EXPECT_EQ (ours.interval, plain.interval);
        // Runs from 5% below the range to 5% above it, so clamping at both ends is covered.
        for (int k = -50; k <= 1050; ++k)
        {
            const float x = (float) k / 1000.0f;
            // The extra 0.0037 keeps each test value off the 0.01 grid, so snapping has something
            // to round at each step.
            const float v = s + (e - s) * x + 0.0037f;
            EXPECT_EQ (ours.snapToLegalValue (v), plain.snapToLegalValue (v)) << v;
            // The conversion is given values inside the range, as JUCE's version expects;
            // snapToLegalValue above clamps by itself and so gets the raw value.
            EXPECT_EQ (ours.convertTo0to1 (juce::jlimit (s, e, v)), plain.convertTo0to1 (juce::jlimit (s, e, v))) << v;
            const float xc = juce::jlimit (0.0f, 1.0f, x);
            EXPECT_EQ (ours.convertFrom0to1 (xc), plain.convertFrom0to1 (xc)) << x;
        }
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // The plain range is not compared here, because for NaN the two are meant to differ.
        EXPECT_EQ (ours.snapToLegalValue (nan), s);
        EXPECT_EQ (ours.convertTo0to1 (nan), 0.0f);
    }
}

// Follows NaN through the whole parameter instead of the range functions alone: what the audio
// code reads with get() must be the start of the range, such as 20 Hz for a frequency.
TEST_F (Layout_Test, NanFromTheHostGivesAFiniteValue)
{
    for (auto* base : host.getParameters())
    {
        auto* f = dynamic_cast<juce::AudioParameterFloat*> (base);
        if (f == nullptr)
            continue;
        // AudioParameterFloat makes its setValue private, so the call goes through the base class,
        // where it is public. This is also the entry that a host's change takes.
        static_cast<juce::AudioProcessorParameter*> (f)->setValue (std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ (f->get(), f->getNormalisableRange().start) << f->paramID;
    }
}
