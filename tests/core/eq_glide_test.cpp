#include "tests/support/Null_Processor.h"
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dsp/EQ_Module.h"
#include "dsp/Glide_Design.h"
#include "processor/Parameter_IDs.h"
#include "processor/Processor_Info.h"

// The sections a band designs while it glides, against the matched designs
// evaluated straight from their formulas in quad precision. Long double is not
// enough for that reference: at 20 Hz and 384 kHz the formulas cancel away
// about 40 bits, and long double leaves errors near 1e-7.
namespace
{
#if defined(__SIZEOF_FLOAT128__)
using Exact = __float128;
constexpr bool have_exact = true;
#else
using Exact = long double;
constexpr bool have_exact = false;
#endif

Exact absolute (Exact x) { return x < 0 ? -x : x; }

// Quad-precision functions from their series; |x| stays below a few units
// for the trigonometric ones.
Exact exact_sqrt (Exact x)
{
    if (! (x > 0))
        return 0;
    Exact r = std::sqrt ((double) x);
    r = (r + x / r) / 2;
    return (r + x / r) / 2;
}

Exact exact_exp (Exact x)
{
    if (! (absolute (x) < 1e4))
        return x > 0 ? (Exact) std::numeric_limits<double>::infinity() : 0;
    int halvings = 0;
    while (absolute (x) > 0.5)
    {
        x /= 2;
        ++halvings;
    }
    Exact term = 1, sum = 1;
    for (int n = 1; n < 60 && absolute (term) > 1e-40; ++n)
    {
        term *= x / n;
        sum += term;
    }
    while (halvings-- > 0)
        sum *= sum;
    return sum;
}

Exact exact_sin (Exact x)
{
    Exact term = x, sum = x;
    for (int n = 1; n < 60 && absolute (term) > 1e-40; ++n)
    {
        term *= -x * x / ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

Exact exact_cos (Exact x)
{
    Exact term = 1, sum = 1;
    for (int n = 1; n < 60 && absolute (term) > 1e-40; ++n)
    {
        term *= -x * x / ((2 * n - 1) * (2 * n));
        sum += term;
    }
    return sum;
}

const Exact PI = (Exact) 3.141592653589793 + (Exact) 1.2246467991473532e-16;

struct Section
{
    Exact b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// The matched designs, each formula as written.
struct Reference
{
    struct Phi
    {
        Exact p0, p1, p2;
    };
    static Phi phi (Exact w)
    {
        const Exact s = exact_sin (w / 2), p1 = s * s;
        return { 1 - p1, p1, 4 * (1 - p1) * p1 };
    }
    struct Poles
    {
        Exact a1, a2, A0, A1, A2;
    };
    static Poles poles (Exact zeta, Exact w0)
    {
        const Exact c = zeta <= 1 ? exact_cos (w0 * exact_sqrt (1 - zeta * zeta))
                                  : (exact_exp (w0 * exact_sqrt (zeta * zeta - 1)) + exact_exp (-w0 * exact_sqrt (zeta * zeta - 1))) / 2;
        const Exact t = exact_exp (-zeta * w0);
        Poles p;
        p.a1 = -2 * t * c;
        p.a2 = t * t;
        p.A0 = (1 + p.a1 + p.a2) * (1 + p.a1 + p.a2);
        p.A1 = (1 - p.a1 + p.a2) * (1 - p.a1 + p.a2);
        p.A2 = -4 * p.a2;
        return p;
    }
    static Exact den (const Poles& p, const Phi& f) { return p.A0 * f.p0 + p.A1 * f.p1 + p.A2 * f.p2; }
    static Exact max0 (Exact x) { return x > 0 ? x : 0; }

    static Section high_pass (Exact w0, Exact q)
    {
        const auto p = poles (1 / (2 * q), w0);
        const auto f = phi (w0);
        const Exact b0 = q * exact_sqrt (den (p, f)) / (4 * f.p1);
        return { b0, -2 * b0, b0, p.a1, p.a2 };
    }

    static Section low_pass (Exact w0, Exact q)
    {
        const auto p = poles (1 / (2 * q), w0);
        const auto f = phi (w0);
        const Exact B1 = (q * q * den (p, f) - p.A0 * f.p0) / f.p1;
        const Exact b0 = (exact_sqrt (p.A0) + exact_sqrt (max0 (B1))) / 2;
        return { b0, exact_sqrt (p.A0) - b0, 0, p.a1, p.a2 };
    }

    static Section bell (Exact w0, Exact q, Exact G)
    {
        const auto p = poles (1 / (2 * q * exact_sqrt (G)), w0);
        const auto f = phi (w0);
        const Exact R1 = G * G * den (p, f), R2 = G * G * (p.A1 - p.A0 + 4 * (f.p0 - f.p1) * p.A2);
        const Exact B0 = p.A0, B2 = (R1 - R2 * f.p1 - B0) / (4 * f.p1 * f.p1), B1 = R2 + B0 + 4 * (f.p1 - f.p0) * B2;
        const Exact W = (exact_sqrt (B0) + exact_sqrt (max0 (B1))) / 2;
        const Exact b0 = (W + exact_sqrt (max0 (W * W + B2))) / 2;
        return { b0, (exact_sqrt (B0) - exact_sqrt (max0 (B1))) / 2, -B2 / (4 * b0), p.a1, p.a2 };
    }

    static Section shelf (Exact w0, float Q, Exact g, bool is_low)
    {
        const Exact G = g <= 1 ? g : 1 / g, e = exact_sqrt (exact_sqrt (G));
        const Exact q = (float) (std::sqrt ((double) Q * 1.4142135623730951) / 1.4142135623730951);
        const Exact d = e / (2 * q), t = exact_exp (-d * w0);
        const Exact c = e >= d ? exact_cos (w0 * exact_sqrt (e * e - d * d))
                               : (exact_exp (w0 * exact_sqrt (d * d - e * e)) + exact_exp (-w0 * exact_sqrt (d * d - e * e))) / 2;
        const Exact a1 = -2 * t * c, a2 = exact_exp (-2 * d * w0);
        const Exact A0 = (1 + a1 + a2) * (1 + a1 + a2), A1 = (1 - a1 + a2) * (1 - a1 + a2), A2 = -4 * a2;
        const Exact w04 = w0 * w0 * w0 * w0, k = w0 * w0 * exact_sqrt (G) * (1 / (q * q) - 2);
        const auto P = [&] (Exact w) { return (w04 + k * w * w + G * w * w * w * w) / (G * w04 + k * w * w + w * w * w * w); };
        const Exact h = 2 * w0 * w0 * (G + 1) / (exact_sqrt (G) * (1 / (q * q) - 2)), D = h * h - 4 * w04;
        Exact w1 = w0 / 2, w2 = w0;
        if (D > 0)
        {
            const Exact r1 = (exact_sqrt (D) - h) / 2, r2 = (-h - exact_sqrt (D)) / 2;
            Exact wa = w0, wb = w0 / 2;
            if (r1 >= 0 && r2 >= 0)
            {
                wa = exact_sqrt (r1) < PI ? exact_sqrt (r1) : PI;
                wb = exact_sqrt (r2);
            }
            w1 = wa >= PI && wb >= PI ? PI / 2 : wb;
            w2 = wa >= PI && wb >= PI ? PI : wa;
        }
        // Row 0 (angle 0) is (1, 0, 0): B0 directly, then the 2x2 rest.
        Exact B0 = 0, B1 = 0, B2 = 0, W = 0;
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            if (attempt == 19)
            {
                w1 = PI / 2;
                w2 = PI;
            }
            const auto f1 = phi (w1), f2 = phi (w2);
            B0 = A0 / G;
            const Exact c1 = P (w1) * (A0 * f1.p0 + A1 * f1.p1 + A2 * f1.p2) - f1.p0 * B0;
            const Exact c2 = P (w2) * (A0 * f2.p0 + A1 * f2.p1 + A2 * f2.p2) - f2.p0 * B0;
            const Exact det = f1.p1 * f2.p2 - f1.p2 * f2.p1;
            B1 = (c1 * f2.p2 - f1.p2 * c2) / det;
            B2 = (f1.p1 * c2 - c1 * f2.p1) / det;
            if (B0 > 0 && B1 > 0)
            {
                W = (exact_sqrt (B0) + exact_sqrt (B1)) / 2;
                if (W * W + B2 > 0)
                    break;
            }
            w2 = (w2 + PI) / 2;
        }
        const Exact b0 = (W + exact_sqrt (W * W + B2)) / 2, b1 = (exact_sqrt (B0) - exact_sqrt (B1)) / 2, b2 = -B2 / (4 * b0);
        const Exact s = g > 1 ? exact_sqrt (G) : 1 / exact_sqrt (G);
        if (is_low == (g > 1))
            return { b0 / s, b1 / s, b2 / s, a1, a2 };
        return { 1 / (s * b0), a1 / (s * b0), a2 / (s * b0), b1 / b0, b2 / b0 };
    }

    static Section of_shape (int shape, double fs, float f, float q, float g)
    {
        const Exact w0 = 2 * PI * (Exact) f / (Exact) fs;
        switch (shape)
        {
            case 0:
            case 1: return high_pass (w0, q);
            case 2: return shelf (w0, q, g, true);
            case 3: return bell (w0, q, g);
            case 4: return shelf (w0, q, g, false);
            default: return low_pass (w0, q);
        }
    }
};

Section exact_of (const Biquad_Coefficients& c) { return { c.b0, c.b1, c.b2, c.a1, c.a2 }; }

struct Exact_Filter
{
    Exact s1 = 0, s2 = 0;

    Exact run (const Section& c, Exact x)
    {
        const Exact y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }
};

using Lock_Owner = Null_Processor;

unsigned long band_kind (const std::string& word)
{
    return word == "enabled" ? 0 : word == "gain" ? 1 : word == "freq" ? 2 : word == "q" ? 3 : word == "shape" ? 4 : word == "stereo mode" ? 5 : 6;
}

// One equaliser at a working rate; band `k` is driven on its own through
// the band processing, as the module runs it.
struct Glide_Rig
{
    static constexpr int k = 2;

    explicit Glide_Rig (double rate)
    {
        info.processor = &owner;
        info.host_sample_rate = info.processing_sample_rate = rate;
        eq = std::make_unique<EQ_Module> (0, info);
        eq->prepare ({ rate, 4096, 2 });
    }

    void set (const std::string& word, float value)
    {
        eq->getParameterListener (0, (unsigned long) k, band_kind (word))->parameterChanged (ID::EQ::band_param (word.c_str()) (0, k), value);
    }

    void process (float* l, float* r, int n)
    {
        float* channels[] { l, r };
        juce::dsp::AudioBlock<float> block (channels, 2, (size_t) n);
        const juce::ScopedLock sl (owner.getCallbackLock());
        EQ_Band_Processor<Normal_EQ_Type>::configure_and_process_band (block, band(), record(), eq->band_listeners[k]);
    }

    void settle()
    {
        std::vector<float> l (4096), r (4096);
        while (band().gliding || record().fading)
        {
            std::fill (l.begin(), l.end(), 0.0f);
            std::fill (r.begin(), r.end(), 0.0f);
            process (l.data(), r.data(), 4096);
        }
    }

    Band& band() { return info.eq_bands[0][k]; }
    EQ_Parameters_& record() { return info.eq_parameters[0][k]; }

    Lock_Owner owner;
    Processor_Info info;
    std::unique_ptr<EQ_Module> eq;
};

struct Glide_Case
{
    int shape, mode;
    float balance;
    double rate;
    int oversampling;
    // From and to: frequency (Hz), gain (dB), Q.
    float f0, g0, q0, f1, g1, q1;
};

std::string describe (const Glide_Case& c)
{
    return "shape " + std::to_string (c.shape) + " mode " + std::to_string (c.mode) + " balance " + std::to_string (c.balance)
           + " at " + std::to_string (c.rate) + " x" + std::to_string (c.oversampling) + ": " + std::to_string (c.f0) + " Hz "
           + std::to_string (c.g0) + " dB Q " + std::to_string (c.q0) + " to " + std::to_string (c.f1) + " Hz "
           + std::to_string (c.g1) + " dB Q " + std::to_string (c.q1);
}

// Every shape at every rate, base and 4x; stereo modes and balances in turn;
// each case glides frequency, gain and Q together or one of them alone, from
// the low corners (20 Hz, Q 0.025 and 40, +-30 dB) where the formulas cancel
// most.
std::vector<Glide_Case> glide_cases()
{
    struct Glide
    {
        float f0, g0, q0, f1, g1, q1;
    };
    const Glide glides[] {
        { 20.0f, -12.0f, 0.3f, 2000.0f, 15.0f, 8.0f },     // all three
        { 3000.0f, 6.0f, 2.0f, 19000.0f, 6.0f, 2.0f },     // frequency, to near Nyquist
        { 40.0f, -30.0f, 0.71f, 40.0f, 30.0f, 0.71f },     // gain
        { 500.0f, -6.0f, 0.025f, 500.0f, -6.0f, 40.0f },   // Q
        { 25.0f, 30.0f, 40.0f, 60.0f, 24.0f, 20.0f },      // low, resonant, boosted
        { 8000.0f, -24.0f, 0.5f, 150.0f, -3.0f, 0.9f },    // down, through a pole pair's damping of 1
        { 1000.0f, 3.0f, 0.5f, 1010.0f, 3.2f, 30.0f },     // frequency and gain arrive long before Q
    };
    const float balances[] { 0.0f, 0.5f, 1.0f };
    std::vector<Glide_Case> cases;
    int row = 0;
    for (int shape = 0; shape <= 6; ++shape)
    {
        int r = 0;
        for (double rate : { 44100.0, 48000.0, 96000.0 })
            for (int os : { 1, 4 })
            {
                const auto& g = glides[(2 * shape + r++) % 7];
                cases.push_back ({ shape, row % 5, balances[row % 3], rate, os, g.f0, g.g0, g.q0, g.f1, g.g1, g.q1 });
                ++row;
            }
    }
    return cases;
}

// Largest difference between the outputs of the band's sections and of the
// reference sections, over one glide, for a noise input of peak 1, relative
// to the larger of the input's and the reference output's peaks. Compares the
// first `window` samples of the glide and its last step if it is reached.
double glide_error (const Glide_Case& c, int window)
{
    const double fs = c.rate * c.oversampling;
    Glide_Rig rig (fs);
    rig.set ("shape", (float) c.shape);
    rig.set ("stereo mode", (float) c.mode);
    rig.set ("balance", c.balance);
    rig.set ("freq", c.f0);
    rig.set ("gain", c.g0);
    rig.set ("q", c.q0);
    rig.set ("enabled", 1.0f);
    rig.settle();
    rig.set ("freq", c.f1);
    rig.set ("gain", c.g1);
    rig.set ("q", c.q1);

    const bool cut = c.shape == 0 || c.shape == 1 || c.shape == 5 || c.shape == 6;
    const bool two = c.shape == 0 || c.shape == 6;
    const bool cut_off_side = c.balance <= 0.0f && cut;
    const bool processed[2] { ! ((c.mode == 2 || c.mode == 4) && cut_off_side), ! ((c.mode == 1 || c.mode == 3) && cut_off_side) };

    std::mt19937 random (7);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    Exact_Filter mine[2][2], reference[2][2];
    double error = 0.0, peak = 1.0;
    const auto& p = rig.record();
    auto& band = rig.band();
    for (int j = 0; j < window && band.gliding; ++j)
    {
        float l = 0.0f, r = 0.0f;
        rig.process (&l, &r, 1);

        // The values this step designs from.
        const float g1 = EQ_Scale::nom_to_gain (p.gain_nom_current), f1 = EQ_Scale::nom_to_freq (p.freq_nom_current);
        const float g2 = EQ_Scale::nom_to_gain (p.gain_nom2_current), f2 = EQ_Scale::nom_to_freq (p.freq_nom2_current);
        const float qd = two ? EQ_Scale::q1_of_nom (p.q_nom_current) : EQ_Scale::nom_to_q (p.q_nom_current);
        const bool second_first = c.mode == 2 || c.mode == 4;
        const float f[2] { c.mode == 0 || ! second_first ? f1 : f2, c.mode == 0 || second_first ? f1 : f2 };
        const float g[2] { c.mode == 0 || ! second_first ? g1 : g2, c.mode == 0 || second_first ? g1 : g2 };
        const Biquad* stages[2][2] { { &band.ch0_stage1, &band.ch0_stage2 }, { &band.ch1_stage1, &band.ch1_stage2 } };

        const Exact x = noise (random);
        for (int ch = 0; ch < 2; ++ch)
        {
            if (! processed[ch])
                continue;
            Exact a = mine[ch][0].run (exact_of (stages[ch][0]->c), x);
            Exact b = reference[ch][0].run (Reference::of_shape (c.shape, fs, f[ch], qd, g[ch]), x);
            if (two)
            {
                a = mine[ch][1].run (exact_of (stages[ch][1]->c), a);
                b = reference[ch][1].run (Reference::of_shape (c.shape, fs, f[ch], SECOND_STAGE_Q_24DB, g[ch]), b);
            }
            error = std::max (error, (double) absolute (a - b));
            peak = std::max (peak, (double) absolute (b));
        }
    }
    return error / peak;
}
} // namespace

// While a band glides, every sample's sections produce, within 1e-9 of the
// signal's scale, what the matched designs made exactly from that sample's
// gliding values produce; with each of the vector kernels.
TEST (EQ_Glide, GlidingSectionsMatchTheMatchedDesigns)
{
    if (! have_exact)
        GTEST_SKIP() << "needs quad precision";
    const auto previous = Glide_Design::isa();
    for (const auto isa : { Glide_Design::Isa::baseline, Glide_Design::Isa::wide })
    {
        Glide_Design::use_isa (isa);
        SCOPED_TRACE (Glide_Design::isa() == Glide_Design::Isa::wide ? "wide" : "baseline");
        for (const auto& c : glide_cases())
        {
            SCOPED_TRACE (describe (c));
            EXPECT_LE (glide_error (c, 3000), 1e-9);
        }
    }
    Glide_Design::use_isa (previous);
}

namespace
{
struct Event
{
    int at;
    const char* word;
    float value;
};

// One band through a fixed programme of changes, in blocks of the given
// lengths (cycled; split where a change falls); returns both channels' output.
std::vector<float> run_programme (int shape, int mode, float balance, const std::vector<Event>& events,
                                  const std::vector<int>& blocks, int total)
{
    Glide_Rig rig (48000.0);
    rig.set ("shape", (float) shape);
    rig.set ("stereo mode", (float) mode);
    rig.set ("balance", balance);
    rig.set ("freq", 300.0f);
    rig.set ("gain", -9.0f);
    rig.set ("q", 0.35f);
    rig.set ("enabled", 1.0f);
    rig.settle();

    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> l ((size_t) total), r ((size_t) total);
    for (int i = 0; i < total; ++i)
    {
        l[(size_t) i] = noise (random);
        r[(size_t) i] = noise (random);
    }
    size_t next_event = 0, next_block = 0;
    for (int i = 0; i < total;)
    {
        while (next_event < events.size() && events[next_event].at == i)
        {
            rig.set (events[next_event].word, events[next_event].value);
            ++next_event;
        }
        int n = std::min (blocks[next_block++ % blocks.size()], total - i);
        if (next_event < events.size())
            n = std::min (n, events[next_event].at - i);
        rig.process (l.data() + i, r.data() + i, n);
        i += n;
    }
    l.insert (l.end(), r.begin(), r.end());
    return l;
}
} // namespace

// How a glide is split into runs (by block length) changes nothing: the same
// samples out, bit for bit, through glides that settle inside a run, fades
// during a glide, Q crossing a pole pair's critical damping, a stereo-mode
// swap and the second channel's catch-up at the glide's end.
TEST (EQ_Glide, BlockLengthsDoNotChangeTheAudio)
{
    struct Config
    {
        int shape, mode;
        float balance;
    };
    const Config configs[] { { 2, 1, 0.5f }, { 0, 4, 0.0f }, { 3, 0, 0.0f }, { 6, 3, 1.0f }, { 4, 2, 0.0f }, { 5, 1, 0.7f } };
    const std::vector<Event> events {
        { 0, "freq", 2500.0f }, { 0, "gain", 12.0f },  { 0, "q", 3.0f },          { 700, "freq", 2510.0f },
        { 1500, "enabled", 0.0f }, { 2600, "enabled", 1.0f }, { 3000, "gain", -4.0f }, { 3000, "q", 0.4f },
        { 4200, "stereo mode", 2.0f }, { 4300, "freq", 60.0f }, { 9000, "balance", 0.2f },
    };
    const int total = 16000;
    for (const auto& c : configs)
    {
        SCOPED_TRACE ("shape " + std::to_string (c.shape) + " mode " + std::to_string (c.mode));
        const auto single = run_programme (c.shape, c.mode, c.balance, events, { 1 }, total);
        for (const auto& blocks : { std::vector<int> { 512 }, std::vector<int> { 37, 5, 128, 1, 64, 301, 2048 } })
        {
            const auto out = run_programme (c.shape, c.mode, c.balance, events, blocks, total);
            int first_difference = -1;
            for (size_t i = 0; i < out.size() && first_difference < 0; ++i)
                if (std::memcmp (&out[i], &single[i], sizeof (float)) != 0)
                    first_difference = (int) i;
            EXPECT_EQ (first_difference, -1) << "blocks of " << blocks.front();
        }
    }
}

// A gliding band fed NaN and infinities keeps its output finite once the bad
// block has passed, and so it does at the largest input the processor lets
// through (65536), driving its resonance.
TEST (EQ_Glide, BadInputDuringAGlideStaysFinite)
{
    for (int shape : { 0, 2, 3 })
    {
        SCOPED_TRACE (shape);
        Glide_Rig rig (192000.0);
        rig.set ("shape", (float) shape);
        rig.set ("q", 40.0f);
        rig.set ("gain", 30.0f);
        rig.set ("enabled", 1.0f);
        rig.settle();
        rig.set ("freq", 20.0f);
        std::vector<float> l (300, 0.0f), r (300, 0.0f);
        l[10] = std::nanf ("");
        r[20] = std::numeric_limits<float>::infinity();
        rig.process (l.data(), r.data(), 300);
        for (int block = 0; block < 8; ++block)
        {
            ASSERT_TRUE (rig.band().gliding);
            for (int i = 0; i < 300; ++i)
                l[(size_t) i] = r[(size_t) i] = (block * 300 + i) / 2400 % 2 == 0 ? 65536.0f : -65536.0f;
            rig.process (l.data(), r.data(), 300);
            for (int i = 0; i < 300; ++i)
                ASSERT_TRUE (std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i])) << block << " " << i;
        }
    }
}

// Samples the vector lanes do not cover fall back to the scalar design of the
// same sections, and a sample's section never depends on its neighbours.
TEST (EQ_Glide, RunsFallBackSampleBySample)
{
    using namespace Glide_Design;
    const double fs = 32000.0;
    // Fine, above Nyquist, no Q, no frequency, no gain, NaN, fine again.
    const float f[] { 1000.0f, 19000.0f, 1000.0f, 0.0f, 1000.0f, std::nanf (""), 60.0f };
    const float q[] { 0.7f, 2.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.3f };
    const float g[] { 2.0f, 0.5f, 2.0f, 2.0f, 0.0f, 2.0f, 0.25f };
    const int n = 7;
    for (const Kind kind : { high_pass, low_pass, bell, low_shelf, high_shelf })
    {
        SCOPED_TRACE (kind);
        Glide_Design::Run run;
        design_run (kind, fs, f, q, g, n, run);
        const bool gain_kind = kind == bell || kind == low_shelf || kind == high_shelf;
        const bool expected[] { true, true, false, false, ! gain_kind, false, true };
        for (int i = 0; i < n; ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (run.ok[i], expected[i]);
            if (! run.ok[i])
                continue;
            Glide_Design::Run alone;
            design_run (kind, fs, f + i, q + i, g + i, 1, alone);
            EXPECT_EQ (alone.b0[0], run.b0[i]);
            EXPECT_EQ (alone.b1[0], run.b1[i]);
            EXPECT_EQ (alone.b2[0], run.b2[i]);
            EXPECT_EQ (alone.a1[0], run.a1[i]);
            EXPECT_EQ (alone.a2[0], run.a2[i]);
            const int shape = kind == high_pass ? 1 : kind == low_pass ? 5 : kind == bell ? 3 : kind == low_shelf ? 2 : 4;
            if (6.283185307179586 * f[i] / fs > MATCHED_ANGLE_LIMIT)
            {
                // Above the matched designs' range: the listener's own design.
                Biquad_Coefficients c;
                ASSERT_TRUE (design_coeff ((float) fs, f[i], q[i], g[i], shape, c));
                EXPECT_EQ (c, (Biquad_Coefficients { run.b0[i], run.b1[i], run.b2[i], run.a1[i], run.a2[i] }));
                continue;
            }
            const auto reference = Reference::of_shape (shape, fs, f[i], q[i], g[i]);
            for (const auto& [mine, theirs] : { std::pair { run.b0[i], reference.b0 }, { run.b1[i], reference.b1 }, { run.b2[i], reference.b2 },
                                                { run.a1[i], reference.a1 }, { run.a2[i], reference.a2 } })
                EXPECT_NEAR (mine, (double) theirs, 1e-9);
        }
    }
}

// A change that moves no gliding value (here a new stereo mode at balance 1)
// ends its glide in one step with the designs of design_coeff, bit for bit,
// and the band then runs the listener's sections: bands that do not glide
// sound as before.
TEST (EQ_Glide, AChangeThatMovesNothingKeepsTheListenersDesigns)
{
    for (int shape : { 0, 2, 3 })
    {
        SCOPED_TRACE (shape);
        const double fs = 192000.0;
        Glide_Rig rig (fs);
        rig.set ("shape", (float) shape);
        rig.set ("balance", 1.0f);
        rig.set ("freq", 45.0f);
        rig.set ("gain", 7.0f);
        rig.set ("q", 2.5f);
        rig.set ("enabled", 1.0f);
        rig.settle();
        rig.set ("stereo mode", 1.0f);
        ASSERT_TRUE (rig.band().gliding);

        // Channel 1 takes the second channel's values (for a cut at balance
        // 1 they differ from the first's by rounding).
        const auto& p = rig.record();
        const bool two = shape == 0;
        const float q = two ? EQ_Scale::q1_of_nom (p.q_nom) : p.q.load();
        const float q_step = two ? q : EQ_Scale::nom_to_q (p.q_nom_current);
        const auto design = [&] (float f, float qq, float g) {
            Biquad_Coefficients c;
            EXPECT_TRUE (design_coeff ((float) fs, f, qq, g, shape, c));
            return c;
        };
        const auto step0 = design (EQ_Scale::nom_to_freq (p.freq_nom_current), q_step, EQ_Scale::nom_to_gain (p.gain_nom_current));
        const auto step1 = design (EQ_Scale::nom_to_freq (p.freq_nom2_current), q_step, EQ_Scale::nom_to_gain (p.gain_nom2_current));
        const auto target0 = design (p.freq, q, p.gain);
        const auto target1 = design (EQ_Scale::nom_to_freq (p.freq_nom2), q, EQ_Scale::nom_to_gain (p.gain_nom2));
        float l = 0.0f, r = 0.0f;
        rig.process (&l, &r, 1);
        EXPECT_FALSE (rig.band().gliding);
        EXPECT_EQ (rig.band().ch0_stage1.c, step0);
        EXPECT_EQ (rig.band().ch1_stage1.c, step1);
        rig.process (&l, &r, 1);
        EXPECT_EQ (rig.band().ch0_stage1.c, target0);
        EXPECT_EQ (rig.band().ch1_stage1.c, target1);
    }
}
