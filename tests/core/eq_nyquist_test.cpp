#include "tests/support/Null_Processor.h"
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dsp/EQ_Module.h"
#include "dsp/Filter_Design.h"
#include "dsp/Glide_Design.h"
#include "processor/Parameter_IDs.h"
#include "processor/Processor_Info.h"

// Bands set near or above the Nyquist frequency (20 kHz at host rates below
// 40 kHz): the section must follow the analogue prototype the response curves
// draw (band_shape_response) below Nyquist, nowhere more than 1 dB above it
// and within 0.5 dB at 1 kHz and below wherever it is above -30 dB.
namespace
{
constexpr double PI = 3.141592653589793;

double db (double x) { return 20.0 * std::log10 (x); }

double section_db (const Biquad_Coefficients& c, double fe, double fs)
{
    Biquad b;
    b.c = c;
    return db (std::abs (b.response (2.0 * PI * fe / fs)));
}

// Working rates where a band can sit at 0.455 of the rate or above: host
// rates below 44.1 kHz, and 8 kHz oversampled four times.
const double rates[] { 8000.0, 11025.0, 16000.0, 22050.0, 24000.0, 32000.0, 8000.0 * 4.0 };

// Nyquist itself, above it, and the top of the range.
std::vector<float> frequencies (double fs)
{
    std::vector<float> f;
    for (double r : { 0.5, 0.52, 0.6, 0.8, 1.0, 1.5, 2.5 })
        if (r * fs <= 20000.0)
            f.push_back ((float) (r * fs));
    f.push_back (20000.0f);
    return f;
}

const float qs[] { 0.025f, 0.1f, 0.71f, 2.0f, 10.0f, 40.0f };

// Evaluation frequencies below Nyquist: logarithmic, denser toward the top.
std::vector<double> evaluation_frequencies (double fs)
{
    std::vector<double> fe;
    const double top = 0.5 * fs;
    for (int i = 0; i < 160; ++i)
        fe.push_back (10.0 * std::pow (top / 10.0, i / 160.0));
    for (int i = 0; i <= 40; ++i)
        fe.push_back (top * (0.9 + 0.1 * i / 40.0));
    return fe;
}

struct Bounds
{
    double worst_above = -1e9; // section minus prototype, dB
    double worst_low = 0.0;    // |section - prototype| at 1 kHz and below, prototype above -30 dB
    double at_above = 0.0, at_low = 0.0;
};

// `prototype_db` and `sections_db` at fe; the checks the brief of this fix
// names, over the frequencies below Nyquist.
template <typename P, typename S>
Bounds measure (double fs, P prototype_db, S sections_db)
{
    Bounds b;
    for (double fe : evaluation_frequencies (fs))
    {
        const double p = prototype_db (fe), s = sections_db (fe);
        if (s - p > b.worst_above)
        {
            b.worst_above = s - p;
            b.at_above = fe;
        }
        if (fe <= 1000.0 && p > -30.0 && std::abs (s - p) > b.worst_low)
        {
            b.worst_low = std::abs (s - p);
            b.at_low = fe;
        }
    }
    return b;
}

void expect_within (const Bounds& b)
{
    EXPECT_LE (b.worst_above, 1.0) << "at " << b.at_above << " Hz";
    EXPECT_LE (b.worst_low, 0.5) << "at " << b.at_low << " Hz";
}

Glide_Design::Kind glide_kind (int shape)
{
    using namespace Glide_Design;
    return shape <= 1 ? high_pass : shape == 2 ? low_shelf : shape == 3 ? bell : shape == 4 ? high_shelf : low_pass;
}

// The band's stages as the listener designs them, and the gliding design of
// the same values, which must be the same sections bit for bit.
std::vector<Biquad_Coefficients> band_sections (double fs, int shape, float f, float q, float g)
{
    const bool two = Band_Shape::is_24db (shape);
    std::vector<Biquad_Coefficients> stages;
    for (const float stage_q : { two ? EQ_Scale::q1_of_q (q) : q, SECOND_STAGE_Q_24DB })
    {
        Biquad_Coefficients c;
        EXPECT_TRUE (design_coeff ((float) fs, f, stage_q, g, shape, c));
        EXPECT_TRUE (c.is_finite());
        EXPECT_TRUE (std::abs (c.a2) < 1.0 && std::abs (c.a1) < 1.0 + c.a2) << "unstable";
        const float glide_g = Band_Shape::is_cut (shape) ? 1.0f : g;
        const auto previous = Glide_Design::isa();
        for (const auto isa : { Glide_Design::Isa::baseline, Glide_Design::Isa::wide })
        {
            Glide_Design::use_isa (isa);
            Glide_Design::Run run;
            EXPECT_TRUE (Glide_Design::design_run (glide_kind (shape), fs, &f, &stage_q, &glide_g, 1, run));
            EXPECT_EQ (c, (Biquad_Coefficients { run.b0[0], run.b1[0], run.b2[0], run.a1[0], run.a2[0] }));
        }
        Glide_Design::use_isa (previous);
        stages.push_back (c);
        if (! two)
            break;
    }
    return stages;
}

// band_shape_response in dB: the squared magnitude of one stage for a cut
// (a 24 dB cut multiplies its two stages), the magnitude for the others.
double prototype_db (double fs, int shape, float f, float q, float g, double fe)
{
    if (! Band_Shape::is_cut (shape))
        return db (band_shape_response (g, f, q, shape, fs, (float) fe));
    const bool two = Band_Shape::is_24db (shape);
    double v = 0.5 * db (band_shape_response (1.0f, f, two ? EQ_Scale::q1_of_q (q) : q, shape, fs, (float) fe));
    if (two)
        v += 0.5 * db (band_shape_response (1.0f, f, SECOND_STAGE_Q_24DB, shape, fs, (float) fe));
    return v;
}

std::string describe (double fs, int shape, float f, float q, float gain_db)
{
    return "fs " + std::to_string (fs) + " shape " + std::to_string (shape) + " f " + std::to_string (f) + " q "
           + std::to_string (q) + " gain " + std::to_string (gain_db) + " dB";
}
} // namespace

// Every shape at and above Nyquist against the curve. Bells and shelves are
// held to the curve up to 12 dB and Q 2: beyond that their matched designs
// differ from band_shape_response at every rate (it is their own prototype
// only at the centre and on the plateaus), and there the next test holds
// them to the prototype they are designed on.
TEST (EQ_Nyquist, BandsAtAndAboveNyquistFollowTheCurve)
{
    for (double fs : rates)
        for (int shape = 0; shape <= 6; ++shape)
            for (float f : frequencies (fs))
                for (float q : qs)
                    for (float gain_db : { -12.0f, -6.0f, 0.0f, 6.0f, 12.0f })
                    {
                        const bool cut = Band_Shape::is_cut (shape);
                        if (cut != (gain_db == 0.0f) || (! cut && q > 2.0f))
                            continue;
                        SCOPED_TRACE (describe (fs, shape, f, q, gain_db));
                        const float g = std::pow (10.0f, gain_db / 20.0f);
                        const auto stages = band_sections (fs, shape, f, q, g);
                        expect_within (measure (
                            fs, [&] (double fe) { return prototype_db (fs, shape, f, q, g, fe); },
                            [&] (double fe) {
                                double s = 0.0;
                                for (const auto& c : stages)
                                    s += section_db (c, fe, fs);
                                return s;
                            }));
                    }
}

namespace
{
// The prototypes the bell and the shelves are designed on (squared
// magnitudes at angle w; w0 the band's angle): a bell with gain G at w0 and
// poles of damping 1/(2 Q sqrt(G)); a shelf of gain g with P(w) = (w0^4 +
// k w^2 + G w^4) / (G w0^4 + k w^2 + w^4), G = min(g, 1/g), k = w0^2 sqrt(G)
// (1/q^2 - 2) for the shelf's own q, times g, or g over it where the gain
// belongs at the other end.
double designed_prototype_power (int shape, double w0, double Q, double g, double w)
{
    const double W = w0 * w0, X = w * w;
    if (shape == Band_Shape::peak)
        return ((W - X) * (W - X) + g * W * X / (Q * Q)) / ((W - X) * (W - X) + W * X / (g * Q * Q));
    const double G = g <= 1.0 ? g : 1.0 / g;
    const double q = shelf_q (Q);
    const double k = W * std::sqrt (G) * (1.0 / (q * q) - 2.0);
    const double P = (W * W + k * X + G * X * X) / (G * W * W + k * X + X * X);
    const bool direct = (shape == Band_Shape::low_shelf) == (g > 1.0);
    return direct ? g * P : g / P;
}
} // namespace

// Bells over the whole range of gain and Q, shelves up to Q 2, against the
// prototypes they are designed on.
TEST (EQ_Nyquist, BellsAndShelvesAboveNyquistFollowTheirDesignPrototype)
{
    for (double fs : rates)
        for (int shape : { 2, 3, 4 })
            for (float f : frequencies (fs))
                for (float q : qs)
                    for (float gain_db : { -30.0f, -18.0f, -6.0f, -1.0f, 1.0f, 6.0f, 18.0f, 30.0f })
                    {
                        if (shape != 3 && q > 2.0f)
                            continue;
                        SCOPED_TRACE (describe (fs, shape, f, q, gain_db));
                        const float g = std::pow (10.0f, gain_db / 20.0f);
                        const auto stages = band_sections (fs, shape, f, q, g);
                        const double w0 = 2.0 * PI * f / fs;
                        expect_within (measure (
                            fs,
                            [&] (double fe) { return 10.0 * std::log10 (designed_prototype_power (shape, w0, q, g, 2.0 * PI * fe / fs)); },
                            [&] (double fe) { return section_db (stages[0], fe, fs); }));
                    }
}

// Listening to a band above Nyquist: the low-pass and high-pass stages of the
// listened cuts and shelves and the band-pass of a listened bell.
TEST (EQ_Nyquist, ListenSectionsAboveNyquistFollowTheirPrototypes)
{
    for (double fs : rates)
        for (float f : frequencies (fs))
        {
            for (double q : { BUTTERWORTH_Q1, BUTTERWORTH_Q2, (double) LISTEN_CUT_Q })
                for (int shape : { 1, 5 })
                {
                    SCOPED_TRACE (describe (fs, shape, f, (float) q, 0.0f) + " listen");
                    Biquad_Coefficients c;
                    ASSERT_TRUE (shape == 1 ? design_matched_high_pass (fs, f, q, c) : design_matched_low_pass (fs, f, q, c));
                    expect_within (measure (
                        fs, [&] (double fe) { return 0.5 * db (band_shape_response (1.0f, f, (float) q, shape, fs, (float) fe)); },
                        [&] (double fe) { return section_db (c, fe, fs); }));
                }
            for (float q : qs)
            {
                SCOPED_TRACE (describe (fs, 3, f, q, 0.0f) + " band-pass");
                Biquad_Coefficients c;
                ASSERT_TRUE (design_matched_band_pass (fs, f, q, c));
                const double W = std::pow (2.0 * PI * f / fs, 2.0);
                expect_within (measure (
                    fs,
                    [&] (double fe) {
                        const double X = std::pow (2.0 * PI * fe / fs, 2.0);
                        return 10.0 * std::log10 (W * X / (q * q) / ((W - X) * (W - X) + W * X / (q * q)));
                    },
                    [&] (double fe) { return section_db (c, fe, fs); }));
            }
        }
}

namespace
{
// One band of a main equaliser or of the compressor's side-chain equaliser,
// driven through its listener and the band processing at one rate.
struct Band_Rig
{
    Band_Rig (double rate, bool side_chain_) : side_chain (side_chain_)
    {
        info.processor = &owner;
        info.host_sample_rate = info.processing_sample_rate = rate;
        glide = std::exp (-1.0f / (float) (rate * 0.02));
        if (side_chain)
        {
            sc = std::make_unique<EQ_Params_Listener<SC_EQ_Type>> (&glide, k, &info.comp_sc_eq_bands[k], &info.comp.sc_eq_parameters[k],
                                                                    info.comp.sc_eq_parameters, nullptr, &info);
            set ("rate", 0.0f);
        }
        else
        {
            eq = std::make_unique<EQ_Module> (0, info);
            eq->prepare ({ rate, 4096, 2 });
        }
    }

    void set (const std::string& word, float value)
    {
        if (side_chain)
            sc->parameterChanged (ID::Comp::sc_eq_param (word.c_str()) (k), value);
        else
            main_listener().parameterChanged (ID::EQ::band_param (word.c_str()) (0, k), value);
    }

    EQ_Params_Listener<Normal_EQ_Type>& main_listener() { return eq->band_listeners[(size_t) k]; }

    void process (float* l, float* r, int n)
    {
        float* channels[] { l, r };
        juce::dsp::AudioBlock<float> block (channels, 2, (size_t) n);
        const juce::ScopedLock sl (owner.getCallbackLock());
        if (side_chain)
            EQ_Band_Processor<SC_EQ_Type>::configure_and_process_band (block, info.comp_sc_eq_bands[k], info.comp.sc_eq_parameters[k], *sc);
        else
            EQ_Band_Processor<Normal_EQ_Type>::configure_and_process_band (block, info.eq_bands[0][k], info.eq_parameters[0][k],
                                                                           main_listener());
    }

    // Gain in dB of a sine at `fe` once the band has settled.
    double gain_db (double fe)
    {
        const double fs = info.processing_sample_rate;
        const int n = (int) fs; // one second: the glide, then the steady part
        std::vector<float> l ((size_t) n), r ((size_t) n);
        for (int i = 0; i < n; ++i)
            l[(size_t) i] = r[(size_t) i] = (float) (0.05 * std::sin (2.0 * PI * fe * i / fs));
        for (int i = 0; i < n; i += 512)
            process (l.data() + i, r.data() + i, std::min (512, n - i));
        double in = 0.0, out = 0.0;
        for (int i = n / 2; i < n; ++i)
        {
            const double x = 0.05 * std::sin (2.0 * PI * fe * i / fs);
            in += x * x;
            out += (double) l[(size_t) i] * l[(size_t) i];
        }
        return 10.0 * std::log10 (out / in);
    }

    static constexpr int k = 1;
    const bool side_chain;
    float glide = EQ_GLIDE_COEFFICIENT_44K;
    Null_Processor owner;
    Processor_Info info;
    std::unique_ptr<EQ_Module> eq;
    std::unique_ptr<EQ_Params_Listener<SC_EQ_Type>> sc;
};
} // namespace

// The faults as heard: at 22.05 kHz bands at 20 kHz (and at Nyquist) boosted
// sines they should cut. Through the band processing of the main equaliser
// (every shape) and of the side-chain equaliser (its band 2 is a bell: the
// rig sets its frequency, Q and gain; its cuts are tested through the main
// one, which shares their designs and processing).
TEST (EQ_Nyquist, BandsAboveNyquistCutWhatTheCurveCuts)
{
    const double fs = 22050.0;
    struct Case
    {
        bool side_chain;
        int shape;
        float f, q, gain_db;
    };
    const Case cases[] {
        { false, 1, 20000.0f, 0.71f, 0.0f },  { false, 0, 20000.0f, 0.71f, 0.0f }, { false, 3, 20000.0f, 0.71f, 12.0f },
        { false, 6, 20000.0f, 40.0f, 0.0f },  { false, 5, 20000.0f, 40.0f, 0.0f }, { false, 2, 20000.0f, 0.71f, -12.0f },
        { false, 4, 20000.0f, 0.71f, 12.0f }, { false, 1, 11025.0f, 10.0f, 0.0f }, { false, 3, 11025.0f, 2.0f, -12.0f },
        { true, 3, 20000.0f, 0.71f, 12.0f },  { true, 3, 15000.0f, 2.0f, -6.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (describe (fs, c.shape, c.f, c.q, c.gain_db) + (c.side_chain ? " side chain" : ""));
        for (double fe : { 1000.0, 3000.0, 6000.0, 10000.0 })
        {
            Band_Rig rig (fs, c.side_chain);
            if (! c.side_chain)
                rig.set ("shape", (float) c.shape);
            rig.set ("freq", c.f);
            rig.set ("q", c.q);
            rig.set ("gain", c.gain_db);
            rig.set ("enabled", 1.0f);
            const float g = std::pow (10.0f, c.gain_db / 20.0f);
            const double expected = prototype_db (fs, c.shape, c.f, c.q, g, fe);
            const double got = rig.gain_db (fe);
            EXPECT_LE (got, std::max (expected, -120.0) + 1.0) << fe << " Hz";
            if (fe <= 1000.0 && expected > -30.0)
                EXPECT_NEAR (got, expected, 0.5) << fe << " Hz";
        }
    }
}
