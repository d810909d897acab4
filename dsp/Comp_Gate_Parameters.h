#pragma once

#include <cmath>

#include "dsp/EQ_Parameters.h"
#include "processor/Parameter_IDs.h"

// Which of the two dynamics modules a record belongs to.
enum class Dynamics_Kind
{
    compressor,
    gate
};

// Mirrors of one dynamics module's parameters. Listeners write them (the
// values the detector reads under the callback lock), the module reads them
// on the audio thread and the editor draws from them without a lock, so each
// is a relaxed atomic.
struct Comp_Gate_Parameters
{
    explicit Comp_Gate_Parameters (Dynamics_Kind kind) noexcept
        : enabled (kind == Dynamics_Kind::compressor),
          threshold_db (kind == Dynamics_Kind::compressor ? COMP_THRESHOLD_INIT : GATE_THRESHOLD_INIT),
          ratio (kind == Dynamics_Kind::compressor ? COMP_RATIO_INIT : GATE_RATIO_INIT),
          attack_ms (kind == Dynamics_Kind::compressor ? COMP_ATTACK_INIT : GATE_ATTACK_INIT),
          release_ms (kind == Dynamics_Kind::compressor ? COMP_RELEASE_INIT : GATE_RELEASE_INIT),
          attack_nom (attack_to_nom (attack_ms)),
          release_nom (release_to_nom (release_ms))
    {
    }

    Comp_Gate_Parameters (const Comp_Gate_Parameters&) = delete;
    Comp_Gate_Parameters& operator= (const Comp_Gate_Parameters&) = delete;

    // Knob positions of the editor: log scales over 0.1..100 ms and 10..2000 ms.
    static float attack_to_nom (float ms) noexcept { return ms > 0.0f ? std::log2 (ms / 0.1f) / 9.965784f : 0.0f; }
    static float release_to_nom (float ms) noexcept { return ms > 0.0f ? std::log2 (ms / 10.0f) / 7.643856f : 0.0f; }

    Relaxed<bool> enabled;
    Relaxed<float> threshold_db;
    Relaxed<float> ratio;
    Relaxed<float> attack_ms;
    Relaxed<float> release_ms;
    Relaxed<float> mix = 1.0f;             // wet share
    Relaxed<float> output_db = 0.0f;       // makeup
    Relaxed<float> lr_link = 1.0f;         // 0 apart, 1 mean of both, 2 crossed
    Relaxed<float> ext_sc_mix = 0.0f;      // share of the external side-chain
    Relaxed<float> final_output_db = 0.0f;
    Relaxed<bool> sc_eq_listen_enabled = false;
    Relaxed<float> attack_nom;
    Relaxed<float> release_nom;
    // Low cut, bell and high cut of the side-chain equaliser.
    SC_EQ_Parameters sc_eq_parameters[3] { SC_EQ_Parameters (0), SC_EQ_Parameters (1), SC_EQ_Parameters (2) };
};
