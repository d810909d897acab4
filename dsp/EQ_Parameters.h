#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <array>
#include <atomic>
#include <cstdint>

#include "dsp/Filter_Design.h"
#include "dsp/Relaxed.h"
#include "processor/Parameter_IDs.h"

struct Processor_Info;


// Side-chain bands have fixed shapes: low cut, bell, high cut.
inline constexpr std::array<int, NUM_SC_EQ_BANDS> SC_EQ_SHAPES { 1, 3, 5 };
constexpr float EQ_GLIDE_COEFFICIENT_44K = 0.99886686f; // 20 ms at 44.1 kHz

// One band's settings, shared by its listener, the audio thread and the
// editor. Listeners write everything the audio thread reads under the
// callback lock; the editor reads without a lock, so every field is a single
// relaxed atomic.
struct EQ_Band_Record
{
    // The settings of a band that is off, at its default shape and frequency,
    // Q 0.71 and 0 dB, with derived values at `rate`.
    EQ_Band_Record (int shape, float freq, double rate = 44100.0) noexcept;

    Relaxed<int> shape;
    Relaxed<float> balance;
    Relaxed<int> stereo_mode; // 0 both, 1 left, 2 right, 3 mid, 4 side
    Relaxed<bool> enabled;
    Relaxed<float> gain; // linear
    Relaxed<float> freq;
    Relaxed<float> q;
    Relaxed<float> gain_nom;
    Relaxed<float> freq_nom;
    Relaxed<float> q_nom;
    Relaxed<float> gain_nom2;
    Relaxed<float> freq_nom2;
    Relaxed<float> fade_target;
    Relaxed<float> gain_nom_current, freq_nom_current, q_nom_current, gain_nom2_current, freq_nom2_current;
    Relaxed<float> fade_value;
    Relaxed<bool> fading;
    Relaxed<bool> listen;
    Relaxed<float> gain_db;
    Relaxed<float> gain2;
    Relaxed<float> freq2;
    Relaxed<float> listen_edge_freq;
    Relaxed<float> listen_high_freq, listen_low_freq;
    Relaxed<float> auto_gain, auto_gain2;
    Relaxed<bool> two_stage;
};

struct EQ_Parameters_ : EQ_Band_Record
{
    explicit EQ_Parameters_ (int band_index = 0) noexcept
        : EQ_Band_Record (EQ_INITIAL_SHAPES[(size_t) juce::jlimit (0, NUM_EQ_BANDS - 1, band_index)],
                          EQ_INITIAL_FREQS[(size_t) juce::jlimit (0, NUM_EQ_BANDS - 1, band_index)])
    {
    }
};

struct SC_EQ_Parameters : EQ_Band_Record
{
    explicit SC_EQ_Parameters (int band_index = 0) noexcept
        : EQ_Band_Record (SC_EQ_SHAPES[(size_t) juce::jlimit (0, NUM_SC_EQ_BANDS - 1, band_index)],
                          SC_EQ_INITIAL_FREQS[(size_t) juce::jlimit (0, NUM_SC_EQ_BANDS - 1, band_index)])
    {
    }
};

// What a section slot of a band was designed from, so that a glide step can
// skip a design whose inputs did not move.
struct Section_Recipe
{
    enum Kind : int
    {
        none = -1,
        high_pass,
        low_pass,
        band_pass,
        bell,
        low_shelf,
        high_shelf,
        fallback,
        identity
    };

    int kind = none;
    double f = 0.0, q = 0.0, g = 0.0;

    bool operator== (const Section_Recipe& o) const noexcept { return kind == o.kind && f == o.f && q == o.q && g == o.g; }
};

// The filter state of one band: two sections per channel (channel 0 is left
// or mid, channel 1 right or side), the sections the listener designed for
// the audio thread to install, and whether the audio thread must redesign
// the band every sample.
struct Band
{
    enum Slot
    {
        slot_ch0_stage1,
        slot_ch0_stage2,
        slot_ch1_stage1,
        slot_ch1_stage2
    };

    Biquad ch0_stage1, ch0_stage2, ch1_stage1, ch1_stage2;
    Biquad_Coefficients pending_ch0_stage1, pending_ch0_stage2, pending_ch1_stage1, pending_ch1_stage2;
    Relaxed<bool> gliding;
    // Set with every hand-over; cleared once the audio thread installed it.
    bool pending_fresh = false;
    // Inputs of the sections a glide step last designed into the filters.
    Section_Recipe installed[4];
    double installed_rate = 0.0;

    Biquad& filter (int slot) noexcept;
    Biquad_Coefficients& pending (int slot) noexcept;

    void reset_filters() noexcept;
    void reset_second_stages() noexcept;
    // Stage 1 of both channels always, stage 2 only for a two-stage band.
    void install_pending (bool two_stage) noexcept;
};

template <size_t N>
using Bands = std::array<Band, N>;

// Tags of the two kinds of equaliser. Band words sit right after the prefix
// and band digit: "eqtop1gain", "compsc_eq1gain".
struct Normal_EQ_Type
{
    using Record = EQ_Parameters_;
    static constexpr int word_offset = 6;
    static constexpr int num_bands = NUM_EQ_BANDS;
};

struct SC_EQ_Type
{
    using Record = SC_EQ_Parameters;
    static constexpr int word_offset = 10;
    static constexpr int num_bands = NUM_SC_EQ_BANDS;
};

// Turns a band's parameter changes into its record, its sections and its
// auto-gain share; one per band, owned by the module.
template <typename T>
class EQ_Params_Listener : public juce::AudioProcessorValueTreeState::Listener
{
public:
    using Record = typename T::Record;

    // `all_parameters` is the first of the module's band records;
    // `auto_gain_db` is null for a side-chain equaliser.
    EQ_Params_Listener (float* glide_coefficient, int band_index, Band* band, Record* parameters,
                        Record* all_parameters, Relaxed<float>* auto_gain_db, Processor_Info* info) noexcept;

    void parameterChanged (const juce::String& parameter_id, float value) override;

    // true: design from the targets and hand the sections over (listener
    // side, takes the callback lock). false: one glide step on the audio
    // thread, designing straight into the filters; channels that are not
    // processed are left for the hand-over at the end of the glide.
    void update_coeff (bool on_listener, bool design_ch0 = true, bool design_ch1 = true) noexcept;

    float calc_auto_gain (const float& gain, const float& freq, const float& q, const int& shape) const;

    float* glide_coefficient;
    int band_index;
    Band* band;
    Record* parameters;
    Record* all_parameters;
    Relaxed<float>* auto_gain_db;
    Processor_Info* info;

private:
    // The band words, told apart by the characters after the prefix and band
    // digit.
    enum class Word { balance, rate, enabled, freq, gain, listen, q, stereo_mode, shape, none };
    static Word word_of (const juce::String& parameter_id);

    // The record's settings a change works on, written back together at its
    // end, and what the change asks of the band's filters.
    struct Working_Copies
    {
        int stereo_mode;
        float balance;
        float fade_target;
        bool enabled;
        bool start_fade; // the record's `fading`, or a new fade
        bool reset_filters;
        bool swap_channels;
    };

    // The steps of a change, all under the callback lock.
    static Working_Copies take_working_copies (const Record& p) noexcept;
    // Stores the change in the record's targets and in the copies; false
    // when it needs no new design (a cut's gain).
    static bool apply_word (Word word, float x, Working_Copies& copies, Record& p) noexcept;
    static void derive_second_channel (Record& p, float balance, double rate) noexcept;
    static void swap_gliding_channels (Record& p) noexcept;
    static void write_back_copies (const Working_Copies& copies, Record& p, Band& band) noexcept;
    static void settle_gains (Record& p) noexcept;
    static void update_display_values (Record& p) noexcept;
    static void reset_and_fade (const Working_Copies& copies, Record& p, Band& band) noexcept;

    void update_auto_gain (std::uint32_t sequence);

    // Orders the auto-gain results of overlapping calls: only the latest
    // change may publish.
    std::uint32_t auto_gain_sequence = 0;
};

// The per-band processing shared by the main and side-chain equalisers.
template <typename T>
struct EQ_Band_Processor
{
    using Record = typename T::Record;

    // One sample's coefficient step: fade, glide, or hand-over.
    static void update_coeff (Band& band, Record& record, EQ_Params_Listener<T>& listener,
                              bool ch0 = true, bool ch1 = true) noexcept;

    // Runs one band over the block in place, in its stereo mode.
    static void configure_and_process_band (juce::dsp::AudioBlock<float>& block, Band& band, Record& record,
                                            EQ_Params_Listener<T>& listener) noexcept;

    static void apply_band_processing (juce::dsp::AudioBlock<float>& block, Band& band, Record& record,
                                       EQ_Params_Listener<T>& listener, bool two_stage,
                                       bool process_ch0, bool process_ch1) noexcept;
};

// The second channel's normalised frequency for a balance: at 1 both channels
// are equal; toward 0 a low cut goes to 10 Hz and a high cut to the Nyquist
// frequency (at most 20 kHz).
float second_channel_freq_nom (int shape, float freq_nom, float balance, double rate) noexcept;
