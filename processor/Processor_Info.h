#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <cstdint>

// ---- record headers of the modules (EQ, dynamics, distortion) go here ----
#include "dsp/EQ_Parameters.h"
#include "dsp/FFT_Fifo.h"
#include "dsp/Comp_Gate_Parameters.h"
#include "dsp/Relaxed.h"
// ---- end of record headers ----

using Atomic_Level = std::atomic<float>;

// A stereo meter value in dB, written by the audio thread with release order
// and read by editors with acquire order.
struct Stereo_Level
{
    explicit Stereo_Level (float initial = -120.0f) noexcept
    {
        set (initial, initial);
    }

    void set (float left, float right) noexcept
    {
        values[0].store (left, std::memory_order_release);
        values[1].store (right, std::memory_order_release);
    }

    float get (int channel) const noexcept { return values[(size_t) channel].load (std::memory_order_acquire); }
    Atomic_Level& operator[] (int channel) noexcept { return values[(size_t) channel]; }
    const Atomic_Level& operator[] (int channel) const noexcept { return values[(size_t) channel]; }

    std::array<Atomic_Level, 2> values;
};

// The per-instance record: registry place, host track, published meters,
// module order and rates, and the mirrors and DSP records that listeners
// write, modules read and editors draw from.
struct Processor_Info
{
    int instance_index = -1;
    int last_button_index = -1;
    juce::AudioProcessorValueTreeState* parameters = nullptr;

    juce::Colour track_colour { 0xff000000 };
    juce::String track_name;
    Relaxed<bool> track_mute = false;
    Relaxed<bool> track_solo = false;
    Relaxed<int> track_index = -1;

    Stereo_Level input_level_db;
    Stereo_Level output_level_db;
    Stereo_Level sidechain_level_db;
    Stereo_Level comp_input_level_db;
    Stereo_Level comp_output_level_db;
    Stereo_Level gate_input_level_db;
    Stereo_Level gate_output_level_db;
    Stereo_Level comp_gain_reduction_db { 0.0f };
    Stereo_Level gate_gain_reduction_db { 0.0f };
    // [channel][module]
    Stereo_Level eq_input_level_db[2];
    Stereo_Level eq_output_level_db[2];
    Atomic_Level distortion_level { 0.0f };

    int module_order[4] { 0, 1, 2, 3 };
    double host_sample_rate = 44100.0;
    Relaxed<double> processing_sample_rate = 44100.0;

    // ---- EQ records ----
    // [module][band]
    Band eq_bands[2][6];
    EQ_Parameters_ eq_parameters[2][6] {
        { EQ_Parameters_ (0), EQ_Parameters_ (1), EQ_Parameters_ (2), EQ_Parameters_ (3), EQ_Parameters_ (4), EQ_Parameters_ (5) },
        { EQ_Parameters_ (0), EQ_Parameters_ (1), EQ_Parameters_ (2), EQ_Parameters_ (3), EQ_Parameters_ (4), EQ_Parameters_ (5) }
    };
    int eq_selected_band_index[2] { 0, 0 };
    Relaxed<bool> eq_enabled[2] { true, false };
    Relaxed<bool> eq_auto_gain_enabled[2] { true, true };
    Relaxed<float> eq_output_db[2] { 0.0f, 0.0f };
    Relaxed<float> eq_auto_gain_db[2] { 0.0f, 0.0f };
    FFT_Fifo spectrum_fifos[2];
    // ---- end of EQ records ----

    // ---- dynamics records ----
    Comp_Gate_Parameters comp { Dynamics_Kind::compressor };
    Bands<3> comp_sc_eq_bands;
    int comp_selected_sc_band_index = 0;
    Comp_Gate_Parameters gate { Dynamics_Kind::gate };
    Bands<3> gate_sc_eq_bands;
    int gate_selected_sc_band_index = 0;
    // ---- end of dynamics records ----

    std::atomic<bool> parameters_changed { true };
    // Counts every parameter change but the gain-reduction meters', from
    // whichever thread sets it: tells an editor that what it shows moved.
    std::atomic<std::uint32_t> parameter_generation { 0 };

    // ---- distortion records ----
    Relaxed<bool> distortion_enabled = false;
    // Written by listeners before they take the lock, read by the other
    // listener and the editor: atomic.
    std::atomic<float> distortion_threshold_db { 0.0f };
    Relaxed<int> distortion_type = 0;
    std::atomic<float> distortion_output_db { 0.0f };
    Relaxed<float> distortion_mix = 1.0f;
    Relaxed<float> distortion_drive_db = 0.0f;
    float distortion_drive_gain = 1.0f;
    float distortion_dry = 0.0f;
    Relaxed<float> distortion_post_gain_db = 0.0f;
    // ---- end of distortion records ----

    Relaxed<float> input_gain_db = 0.0f;
    Relaxed<float> master_out_db = 0.0f;
    Relaxed<float> lr_balance = 0.0f;
    Relaxed<float> pan = 0.0f;
    Relaxed<float> width = 1.0f;
    Relaxed<bool> bypass = true;
    Relaxed<bool> oversampling_enabled = false;

    juce::AudioProcessor* processor = nullptr;

    void mark_changed() noexcept { parameters_changed.store (true); }
    const juce::CriticalSection& callback_lock() const noexcept { return processor->getCallbackLock(); }
};
