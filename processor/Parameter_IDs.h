#pragma once

// Parameter IDs, display names, defaults and module indexes shared by the
// processor, the DSP listeners and the editor. Plain C++ only, so that any
// source file can include it without pulling in JUCE or the processor.
//
// IDs are concatenations without separators. The band listeners tell band
// words apart by the characters at fixed positions after the prefix, which
// relies on "eqtop"/"eqbot" and "comp"/"gate" having equal lengths and on
// one-digit band numbers.

#include <array>
#include <string>

namespace Index
{
// The four re-orderable modules; the values are what the module order stores.
enum Modules : int
{
    EQ_Top = 0,
    EQ_Bot = 1,
    Comp = 2,
    Gate = 3
};

namespace EQ::Module
{
// The two equaliser modules: 0 is "eqtop", 1 is "eqbot".
enum Left_Right : int
{
    Left = 0,
    Right = 1
};
} // namespace EQ::Module
} // namespace Index

inline constexpr int NUM_PARAMETERS = 176;
inline constexpr int NUM_EQ_MODULES = 2;
inline constexpr int NUM_EQ_BANDS = 6;
inline constexpr int NUM_SC_EQ_BANDS = 3;
inline constexpr int NUM_EQ_SHAPES = 7;
inline constexpr int NUM_STEREO_MODES = 5;

inline constexpr std::array<bool, NUM_EQ_MODULES> EQ_MODULE_INITIAL_ENABLEDS { true, false };
inline constexpr std::array<int, NUM_EQ_BANDS> EQ_INITIAL_SHAPES { 1, 2, 3, 3, 4, 5 };
inline constexpr std::array<float, NUM_EQ_BANDS> EQ_INITIAL_FREQS { 20.0f, 80.0f, 330.0f, 1200.0f, 4000.0f, 16000.0f };
inline constexpr std::array<float, NUM_SC_EQ_BANDS> SC_EQ_INITIAL_FREQS { 100.0f, 1000.0f, 10000.0f };
// Every band's default Q, main and side-chain (deliberately not 1/sqrt 2).
inline constexpr float EQ_INITIAL_Q = 0.71f;

inline constexpr float COMP_THRESHOLD_INIT = 0.0f;
inline constexpr float GATE_THRESHOLD_INIT = -60.0f;
inline constexpr float COMP_RATIO_INIT = 4.0f;
inline constexpr float GATE_RATIO_INIT = 4.0f;
inline constexpr float COMP_ATTACK_INIT = 10.0f;
inline constexpr float GATE_ATTACK_INIT = 10.0f;
inline constexpr float COMP_RELEASE_INIT = 200.0f;
inline constexpr float GATE_RELEASE_INIT = 200.0f;

// Choice names of a band's "shape", indexed by the band shape code.
inline constexpr std::array<const char*, NUM_EQ_SHAPES> EQ_SHAPE_NAMES {
    "Low Cut 24dB", "Low Cut 12dB", "Low Shelf", "Peak", "High Shelf", "High Cut 12dB", "High Cut 24dB"
};

inline std::string append_number (std::string text, int n)
{
    return text + std::to_string (n);
}

namespace ID
{
namespace EQ
{
inline const char* prefix (int module) { return module == 0 ? "eqtop" : "eqbot"; }

// "eqtop" + word
inline auto module_param (const char* word)
{
    return [word] (int module) { return std::string (prefix (module)) + word; };
}

// "eqtop" + (band + 1) + word
inline auto band_param (const char* word)
{
    return [word] (int module, int band) { return append_number (prefix (module), band + 1) + word; };
}
} // namespace EQ

namespace Comp
{
// "comp" + word, and " R/S" for the second, unread set.
inline auto param (const char* word)
{
    return [word] (int flag) { return std::string ("comp") + word + (flag != 0 ? " R/S" : ""); };
}

inline auto sc_eq_param (const char* word)
{
    return [word] (int band) { return append_number ("compsc_eq", band + 1) + word; };
}
} // namespace Comp

namespace Gate
{
inline auto sc_eq_param (const char* word)
{
    return [word] (int band) { return append_number ("gatesc_eq", band + 1) + word; };
}
} // namespace Gate
} // namespace ID

namespace Name
{
namespace EQ
{
inline const char* prefix (int module) { return module == 0 ? "EQ1 " : "EQ2 "; }

inline auto module_name (const char* word)
{
    return [word] (int module) { return std::string (prefix (module)) + word; };
}

inline auto band_name (const char* word)
{
    return [word] (int module, int band) { return append_number (prefix (module), band + 1) + " " + word; };
}
} // namespace EQ

namespace Comp
{
inline auto sc_eq_name (const char* word)
{
    return [word] (int band) { return append_number ("Comp SC EQ ", band + 1) + " " + word; };
}
} // namespace Comp

namespace Gate
{
inline auto sc_eq_name (const char* word)
{
    return [word] (int band) { return append_number ("Gate SC EQ ", band + 1) + " " + word; };
}
} // namespace Gate

inline constexpr const char* Distortion_Enabled = "Distortion Enabled";
inline constexpr const char* LR_Balance = "LR Balance";
inline constexpr const char* Pan = "Pan";
inline constexpr const char* MasterOut = "Master Out";
inline constexpr const char* Bypass = "Bypass";
inline constexpr const char* Oversampling_Enabled = "Oversampling Enabled";
inline constexpr const char* Mute = "Mute";
inline constexpr const char* Solo = "Solo";
inline constexpr const char* Comp_Gain_Reduction = "Comp Gain Reduction";
inline constexpr const char* Gate_Gain_Reduction = "Gate Gain Reduction";
inline constexpr const char* Notify = "Notify";
} // namespace Name
