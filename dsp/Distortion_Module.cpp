/*
 * Runs the first two channels of a block through a drive gain, one of three saturation processors
 * and a make-up gain, then blends the result with a copy of the untouched input. The listeners at
 * the end turn parameter values into gains, a type code and mix weights in the shared `info`,
 * writing them under the callback lock; the audio path reads them chunk by chunk. `process_module`
 * cuts a block into pieces no longer than `dry_copy`, and `process_chunk` does the work in place,
 * which fixes its order: meter, dry copy, drive, processor, make-up, mix.
 */
#include "dsp/Distortion_Module.h"

#include <atomic>
#include <chrono>
#include <cmath>

namespace
{
// Blocks longer than the prepared size are worked through in pieces of this
// size at most (also before the first prepare).
constexpr int INITIAL_BLOCK = 2048;

void scale_block (juce::dsp::AudioBlock<float>& block, float gain) noexcept
{
    const auto n = static_cast<int> (block.getNumSamples());
    for (size_t ch = 0; ch < 2; ++ch)
        vec::scale_in_place (block.getChannelPointer (ch), gain, n);
}
} // namespace

// XORs the clock with a call count times an odd constant. An odd multiplier maps distinct counts
// to distinct products, so two modules built within the same clock tick still get different seeds.
// Relaxed order is enough, since nothing but the uniqueness of the count matters.
std::uint64_t Dither_Seed_Generator::fresh_seed() noexcept
{
    static std::atomic<std::uint64_t> counter { 0 };
    const auto ticks = static_cast<std::uint64_t> (std::chrono::steady_clock::now().time_since_epoch().count());
    return ticks ^ (counter.fetch_add (1, std::memory_order_relaxed) * 0xd1b54a32d192ed03ull);
}

Distortion_Module::Distortion_Module (Processor_Info& info_, std::uint64_t dither_seed)
    : DSP_Module (info_, &info_.distortion_enabled),
      pre_gain_glider (&info_.distortion_drive_db),
      post_gain_glider (&info_.distortion_post_gain_db),
      seeds (dither_seed)
{
    // `process_module` advances by this buffer's length, so it needs a non-zero size from
    // construction on.
    dry_copy.setSize (2, INITIAL_BLOCK);
    set_rate (info_.processing_sample_rate);
    reset_processors();
}

void Distortion_Module::set_rate (double rate)
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // rates. The processors and gliders then keep the rate they had.
    if (! (rate > 0.0) || ! std::isfinite (rate))
        return;
    to_tape.set_sample_rate (rate);
    tube.set_sample_rate (rate);
    channel.set_sample_rate (rate);
    pre_gain_glider.coefficient = one_pole_coefficient (rate);
    post_gain_glider.coefficient = one_pole_coefficient (rate);
}

void Distortion_Module::prepare_module (const juce::dsp::ProcessSpec& spec)
{
    // `process_chunk` copies channels 0 and 1 whatever the host announces, hence at least two. At
    // least one sample, because a length of 0 would keep the chunk loop from advancing.
    const int channels = juce::jmax (2, static_cast<int> (spec.numChannels));
    const int samples = juce::jmax (1, static_cast<int> (spec.maximumBlockSize));
    if (dry_copy.getNumChannels() != channels || dry_copy.getNumSamples() != samples)
        dry_copy.setSize (channels, samples);
    set_rate (spec.sampleRate);
}

void Distortion_Module::sampling_rate_changed_module (double rate)
{
    set_rate (rate);
}

// Draws six seeds in a fixed order, so the same starting seed and the same number of resets give
// the same dither. The parameter values are applied again after the processors have been reset.
void Distortion_Module::reset_processors()
{
    // Left seed first, then right: argument order would leave it to the compiler.
    auto reseed = [this] (auto& processor) {
        const auto left = seeds.next_seed();
        const auto right = seeds.next_seed();
        processor.reset (left, right);
    };
    reseed (to_tape);
    reseed (tube);
    reseed (channel);

    for (int p = 1; p <= 7; ++p)
        to_tape.setParameter (p, 0.5f);
    // Has to follow the loop, which would otherwise put parameter 3 back to 0.5.
    to_tape.setParameter (3, 0.1f);
    tube.set_tube_amount (0.5f);
    channel.setParameter (0, 0.5f);
    channel.setParameter (1, 0.75f);
}

void Distortion_Module::reset_module()
{
    reset_processors();
}

// Finds one peak for the whole block, then lets the level decay once per sample towards it, so the
// fall rate follows the sample count and not the block size. With a level of 0.5 and a driven peak
// of 0.2, 512 samples give 0.5 * 0.99992^512, about 0.48.
void Distortion_Module::update_meter (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto n = block.getNumSamples();
    if (n == 0)
    {
        info.distortion_level.store (level, std::memory_order_release);
        return;
    }

    // Signed maximum: a block of only negative samples lets the meter decay.
    float peak = block.getSample (0, 0);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        const float* x = block.getChannelPointer (ch);
        for (size_t i = 0; i < n; ++i)
            peak = x[i] > peak ? x[i] : peak;
    }
    const float b = peak * info.distortion_drive_gain;

    float l = level;
    for (size_t i = 0; i < n; ++i)
    {
        if (b > l)
        {
            l = b;
        }
        else
        {
            l *= METER_DECAY;
            if (l < METER_FLOOR)
                l = 0.0f;
        }
    }
    level = l;
    info.distortion_level.store (level, std::memory_order_release);
}

void Distortion_Module::process_module (juce::dsp::AudioBlock<float>& block, juce::dsp::AudioBlock<float>&)
{
    if (block.getNumChannels() < 2)
        return;
    const auto capacity = static_cast<size_t> (dry_copy.getNumSamples());
    const auto n = block.getNumSamples();
    // With a capacity of 2048, a block of 5000 samples becomes pieces of 2048, 2048 and 904.
    for (size_t start = 0; start < n; start += capacity)
    {
        auto chunk = block.getSubBlock (start, juce::jmin (capacity, n - start));
        process_chunk (chunk);
    }
}

void Distortion_Module::process_chunk (juce::dsp::AudioBlock<float>& full)
{
    auto block = full.getSubsetChannelBlock (0, 2);
    const auto n = static_cast<int> (block.getNumSamples());

    // Measured ahead of the drive stage, because the meter multiplies by the drive gain itself;
    // later on, the drive would count twice.
    update_meter (block);

    for (int ch = 0; ch < 2; ++ch)
        vec::copy (dry_copy.getWritePointer (ch), block.getChannelPointer (static_cast<size_t> (ch)), n);

    pre_gain_glider.process (block);

    // The trims around a processor do not cancel: clip nets -3 dB, tape -0.1 dB and tube -7.2 dB.
    // An unknown type leaves just the drive and make-up gains acting on the signal.
    switch (info.distortion_type)
    {
        case 0:
            scale_block (block, CLIP_INPUT_TRIM);
            channel.processReplacing (block);
            scale_block (block, CLIP_OUTPUT_TRIM);
            break;
        case 1:
            scale_block (block, TAPE_INPUT_TRIM);
            to_tape.processReplacing (block);
            scale_block (block, TAPE_OUTPUT_TRIM);
            break;
        case 2:
            scale_block (block, TUBE_INPUT_TRIM);
            tube.processReplacing (block);
            scale_block (block, TUBE_OUTPUT_TRIM);
            break;
        default:
            break;
    }

    post_gain_glider.process (block);

    const float mix = info.distortion_mix;
    const float dry = info.distortion_dry;
    // Fully wet, the block already holds the result. The fully dry case below copies the input
    // back bit for bit instead of scaling it.
    if (mix == 1.0f && dry == 0.0f)
        return;
    for (int ch = 0; ch < 2; ++ch)
    {
        float* wet = block.getChannelPointer (static_cast<size_t> (ch));
        const float* d = dry_copy.getReadPointer (ch);
        if (mix == 0.0f && dry == 1.0f)
        {
            vec::copy (wet, d, n);
        }
        else
        {
            vec::scale_in_place (wet, mix, n);
            vec::scale_add (wet, d, dry, n);
        }
    }
}

// The drive is the negated threshold and the make-up gain adds it back: at -12 dB with 0 dB
// output, drive is +12 dB, make-up -12 dB and the meter's gain about 3.98. Both change under one
// lock, so a reader holding it sees a matching pair.
void Distortion_Module::Distortion_Threshold_Listener::parameterChanged (const juce::String&, float x)
{
    if (! std::isfinite (x))
        return;
    auto& info = module->info;
    info.mark_changed();
    const float g = x < 100.0f ? std::pow (10.0f, -x / 20.0f) : 0.0f;
    // Stored before the lock is taken, as the output listener does with its own value. Whichever
    // of the two enters the lock last then sees both new values when it forms the sum.
    info.distortion_threshold_db.store (x);
    const juce::ScopedLock sl (info.callback_lock());
    info.distortion_drive_gain = g;
    info.distortion_drive_db = -x;
    info.distortion_post_gain_db = info.distortion_output_db.load() + x;
}

void Distortion_Module::Distortion_Output_Listener::parameterChanged (const juce::String&, float x)
{
    if (! std::isfinite (x))
        return;
    auto& info = module->info;
    info.distortion_output_db.store (x);
    const juce::ScopedLock sl (info.callback_lock());
    info.distortion_post_gain_db = info.distortion_threshold_db.load() + x;
}

void Distortion_Module::Distortion_Type_Listener::parameterChanged (const juce::String&, float x)
{
    if (! std::isfinite (x))
        return;
    auto& info = module->info;
    // Out-of-range codes select no processor; keep the cast defined.
    const int type = static_cast<int> (juce::jlimit (-1000.0f, 1000.0f, x));
    // The cast above truncates towards zero, so 1.9 selects type 1 and -0.5 selects type 0.
    const juce::ScopedLock sl (info.callback_lock());
    info.distortion_type = type;
}

void Distortion_Module::Distortion_Mix_Listener::parameterChanged (const juce::String&, float x)
{
    if (! std::isfinite (x))
        return;
    auto& info = module->info;
    const juce::ScopedLock sl (info.callback_lock());
    info.distortion_mix = x;
    // The weights sum to one; at 0 and 1 they come out exact, which the equality tests in
    // `process_chunk` rely on.
    info.distortion_dry = 1.0f - x;
}
