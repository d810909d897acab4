// The audio thread's work on a band: the per-sample step, the stereo modes,
// and the steady runs between the glides.
#include "dsp/EQ_Parameters.h"

#include <cmath>

#include "dsp/EQ_Band_Filtering.h"
#include "dsp/EQ_Glide_Run.h"
#include "processor/Processor_Info.h"

namespace
{
using EQ_Filtering::Fixed_Section;
using EQ_Filtering::Unfaded;
using EQ_Filtering::filter_band;

// Filters one band's share of a block in place, carrying its enable fade and parameter glide along
// sample by sample. configure_and_process_band picks the channels the stereo mode leaves in,
// encodes mid/side where needed and hands over to apply_band_processing. That one splits the block
// into gliding runs, single steps through update_coeff and run_sample, and one steady run for the
// rest, all sharing the filter states in the band and the fade in the record. Since those persist
// between blocks, each sample must be stepped and filtered once, in order.
void run_steady (Band& band, float* x0, float* x1, bool two, int n) noexcept
{
    if (n <= 0)
        return;
    const Fixed_Section c[4] { { &band.ch0_stage1.c }, { &band.ch0_stage2.c }, { &band.ch1_stage1.c }, { &band.ch1_stage2.c } };
    filter_band (band, c, x0, x1, two, n, Unfaded {});
}

// The value stays double between the stages and is rounded to float once at the end, as
// filter_channel and filter_pair do, so steady runs and single steps give matching results.
inline float run_sample (Biquad& a, Biquad& b, bool two, float x) noexcept
{
    double y = a.process (x);
    if (two)
        y = b.process (y);
    return (float) y;
}

// Looks at all four filters, even those the current shape or channel count leaves idle, so a bad
// state cannot lie in wait until its stage is used again.
bool states_finite (const Band& b) noexcept
{
    return b.ch0_stage1.state_is_finite() && b.ch0_stage2.state_is_finite()
           && b.ch1_stage1.state_is_finite() && b.ch1_stage2.state_is_finite();
}
} // namespace

template <typename T>
void EQ_Band_Processor<T>::update_coeff (Band& band, Record& record, EQ_Params_Listener<T>& listener, bool ch0, bool ch1) noexcept
{
    // The fade takes its step before the coefficients and also while gliding, since the caller
    // blends this same sample with the new fade_value.
    if (record.fading)
    {
        const float k = *listener.glide_coefficient;
        const float t = record.fade_target;
        // The distance to the target shrinks by the factor k: with k = 0.9, a fade from 0 to 1
        // goes 0.1, 0.19, 0.271. It would never quite arrive, hence the snap within 0.001 that
        // ends it.
        float v = t + k * (record.fade_value - t);
        if (std::abs (v - t) <= 0.001f)
        {
            v = t;
            record.fading = false;
        }
        record.fade_value = v;
    }
    // While gliding, the listener makes this sample's design and pending coefficients stay
    // waiting; they are taken over in the first step or steady run after the glide.
    if (band.gliding)
    {
        listener.update_coeff (false, ch0, ch1);
        return;
    }
    if (band.pending_fresh)
    {
        band.install_pending (record.two_stage);
        band.pending_fresh = false;
    }
}

template <typename T>
void EQ_Band_Processor<T>::configure_and_process_band (juce::dsp::AudioBlock<float>& block, Band& band, Record& record,
                                                       EQ_Params_Listener<T>& listener) noexcept
{
    // A disabled band still has to run while it fades out; only afterwards may it be skipped.
    if (! record.enabled && ! record.fading)
        return;
    const auto n = block.getNumSamples();
    const auto channels = block.getNumChannels();
    if (n == 0 || channels == 0)
        return;

    const int mode = record.stereo_mode;
    // A cut's recipe has its gain fixed at 1, so gain cannot flatten it on one side. With the
    // balance at or below 0 that side's channel is left unfiltered instead.
    const bool cut_off_side = record.balance <= 0.0f && Band_Shape::is_cut (record.shape);
    bool p0 = true, p1 = true;
    // Modes 1 and 3 drop channel 1, modes 2 and 4 channel 0, because order_by_stereo_mode
    // exchanges the two settings in the latter. Other modes filter both.
    switch (mode)
    {
        case 1:
        case 3: p1 = ! cut_off_side; break;
        case 2:
        case 4: p0 = ! cut_off_side; break;
        default: break;
    }
    const bool stereo = channels >= 2;
    if (! stereo)
        p1 = false;

    const bool mid_side = stereo && (mode == 3 || mode == 4);
    float* l = block.getChannelPointer (0);
    float* r = stereo ? block.getChannelPointer (1) : nullptr;
    // The sums are left unscaled and the halving comes on the way back: 0.5 and 0.25 become 0.75
    // and 0.25, then (0.75 + 0.25) * 0.5 = 0.5 and (0.75 - 0.25) * 0.5 = 0.25. The decoding must
    // follow on every path, even if one channel was not filtered.
    if (mid_side)
        for (size_t i = 0; i < n; ++i)
        {
            const float a = l[i], b = r[i];
            l[i] = a + b;
            r[i] = a - b;
        }

    apply_band_processing (block, band, record, listener, record.two_stage, p0, p1);

    if (mid_side)
        for (size_t i = 0; i < n; ++i)
        {
            const float m = l[i], s = r[i];
            l[i] = (m + s) * 0.5f;
            r[i] = (m - s) * 0.5f;
        }
}

template <typename T>
void EQ_Band_Processor<T>::apply_band_processing (juce::dsp::AudioBlock<float>& block, Band& band, Record& record,
                                                  EQ_Params_Listener<T>& listener, bool two_stage,
                                                  bool process_ch0, bool process_ch1) noexcept
{
    const int n = (int) block.getNumSamples();
    const auto channels = block.getNumChannels();
    // A null pointer stands for a channel left out, and the code below tests the pointers, not the
    // flags.
    float* x0 = process_ch0 && channels > 0 ? block.getChannelPointer (0) : nullptr;
    float* x1 = process_ch1 && channels > 1 ? block.getChannelPointer (1) : nullptr;

    int i = 0;
    while (i < n)
    {
        if (! record.fading && ! band.gliding)
        {
            // Nothing moves for the rest of the block: hand-over once, then
            // plain filtering (or nothing, once a band has faded out).
            if (band.pending_fresh)
            {
                band.install_pending (two_stage);
                band.pending_fresh = false;
            }
            if (record.enabled)
                run_steady (band, x0 != nullptr ? x0 + i : nullptr, x1 != nullptr ? x1 + i : nullptr, two_stage, n - i);
            break;
        }

        // A glide in which nothing moves (a change that left the values where
        // they were, a new rate) ends with its first step: that one design
        // is made as the listener makes its own, so that bands which never
        // glided sound as they always did, bit for bit.
        if (band.gliding && ! record.listen && EQ_Glide::values_move (record))
        {
            // Returns the samples it consumed, at least one here, so the loop advances. It steps
            // the fade itself; calling update_coeff as well would fade twice as fast. The state is
            // then checked anew, as the glide may have ended mid-block.
            i += EQ_Glide::glide_run (band, record, *listener.glide_coefficient, listener.info->processing_sample_rate,
                                      x0 != nullptr ? x0 + i : nullptr, x1 != nullptr ? x1 + i : nullptr, n - i, two_stage);
            continue;
        }

        update_coeff (band, record, listener, x0 != nullptr, x1 != nullptr);
        // Read after the step, so the sample in which a fade-in arrives is already the plain
        // filtered one, while a disabled band goes on blending at its final fade value.
        const bool blend = record.fading || ! record.enabled;
        const float fade = record.fade_value;
        if (x0 != nullptr)
        {
            const float x = x0[i];
            const float y = run_sample (band.ch0_stage1, band.ch0_stage2, two_stage, x);
            x0[i] = blend ? x + fade * (y - x) : y;
        }
        if (x1 != nullptr)
        {
            const float x = x1[i];
            const float y = run_sample (band.ch1_stage1, band.ch1_stage2, two_stage, x);
            x1[i] = blend ? x + fade * (y - x) : y;
        }
        ++i;
    }

    // A state that went non-finite would silence the band for good.
    if (! states_finite (band))
        band.reset_filters();
}

// The templates are defined in this .cpp, so other translation units can link only the types
// instantiated here.
template struct EQ_Band_Processor<Normal_EQ_Type>;
template struct EQ_Band_Processor<SC_EQ_Type>;
