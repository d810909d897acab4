/*
 * Runs a stereo effect chain on the host's audio: input gain, four re-orderable modules and a
 * distortion stage, optionally at four times the host rate, then balance, width and master gain.
 * processBlock cuts each host buffer into chunks that fit the prepared buffers; process_host_chunk
 * picks or fades between the processed and the host-bypassed path, and process_chunk does the
 * processing. Parameter listeners write into the shared processor_info, which the audio path
 * reads. prepareToPlay has to come first, because chunk size, delays and fade coefficients are set
 * there. Latency changes made off the message thread are left to a timer.
 */
#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"

#include "dsp/Dynamics.h"
#include "dsp/EQ_Module.h"
#include "processor/Parameter_IDs.h"
#include "processor/Parameter_Layout.h"

#include <utility>

namespace
{
// Samples beyond this are treated as a broken host buffer, not as audio.
constexpr float MAX_INPUT_SAMPLE = 65536.0f;

// Rises at once to a louder sample and otherwise falls by a fixed factor per sample, so the fall
// time depends on the host rate. From 1.0 it takes about 86,300 samples to reach 0.001, roughly
// 1.8 s at 48 kHz; from there it drops straight to 0 instead of decaying for ever. The caller
// keeps the peak between chunks.
void update_peak (float& peak, const float* x, int n) noexcept
{
    float p = peak;
    for (int i = 0; i < n; ++i)
    {
        const float a = std::abs (x[i]);
        if (a > p)
            p = a;
        else if (p <= 0.001f)
            p = 0.0f;
        else
            p *= 0.99992f;
    }
    peak = p;
}

// A peak of 0 never reaches the logarithm and reads -100 dB, which is also the floor for tiny
// peaks: 0.5 gives about -6 dB, while 0.000001 would be -120 and is raised to -100.
float peak_to_db (float peak) noexcept
{
    return peak > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (peak)) : -100.0f;
}

} // namespace

// The order of the inputs matters: processBlock looks up the side-chain as input bus 1, so it has
// to stay the second input added here.
juce::AudioProcessor::BusesProperties SolvaneAudioProcessor::make_buses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true);
}

// Goes through releaseResources, so it clears the oversamplers, the modules and the distortion
// stage but leaves the history of dry_delay as it is.
void reset_enable_owner (SolvaneAudioProcessor& owner) { owner.reset(); }

bool SolvaneAudioProcessor::host_supports_track_info (juce::PluginHostType::HostType type, const juce::String& host_path)
{
    using H = juce::PluginHostType;
    // The range test counts on JUCE listing its Live host types one after the other in the enum.
    if ((type >= H::AbletonLive6 && type <= H::AbletonLiveGeneric) || type == H::Reaper || type == H::StudioOne)
        return true;
    // JUCE recognises Reaper by its path only on macOS and Windows; Reaper
    // also runs on Linux.
    return juce::File (host_path).getFileName().containsIgnoreCase ("reaper");
}

juce::AudioProcessorValueTreeState::ParameterLayout SolvaneAudioProcessor::createParameterLayout()
{
    return create_parameter_layout();
}

// The second oversampler argument is an exponent: 2 means 2 x 2 = 4 times, which has to agree with
// the factor 4 used for the rates and block size in prepareToPlay and the oversampling listener.
// The last argument asks for a whole-sample latency, so the integer delay lines can match it.
SolvaneAudioProcessor::SolvaneAudioProcessor()
    : juce::AudioProcessor (make_buses()),
      parameter_state (*this, nullptr, "PARAMETERS", createParameterLayout()),
      oversampler (2, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, false, true),
      sidechain_oversampler (2, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, false, true),
      distortion_module (processor_info),
      input_gain_module (processor_info),
      master_out_gain (&processor_info.master_out_db),
      master_out_listener (&processor_info, &processor_info.master_out_db, false),
      lr_balance_module (processor_info),
      width_pan_module (processor_info),
      chain_enable (this, &processor_info, &processor_info.bypass),
      oversampling_listener (this)
{
    // The members built in the initialiser list received processor_info before these two pointers
    // were set; only the four modules created below are built with them in place.
    processor_info.parameters = &parameter_state;
    processor_info.processor = this;

    // ---- modules ----
    modules[Index::EQ_Top] = std::make_unique<EQ_Module> (0, processor_info);
    modules[Index::EQ_Bot] = std::make_unique<EQ_Module> (1, processor_info);
    modules[Index::Comp] = std::make_unique<Comp_Module> (processor_info);
    modules[Index::Gate] = std::make_unique<Gate_Module> (processor_info);
    // ---- end of modules ----

    width_pan_module.width_listener.parameterChanged ("width", processor_info.width);
    width_pan_module.pan_listener.parameterChanged ("pan", processor_info.pan);

    {
        const juce::PluginHostType host;
        communication_module->host_supports_track_info = host_supports_track_info (host.type, juce::PluginHostType::getHostPath());
    }

    // Comes after the modules are created, because the listeners are taken from them and an empty
    // slot is passed over.
    attach_listeners();
    communication_module->register_instance (processor_info);
    // If the constructor runs on another thread, message_thread stays null until the first timer
    // tick. Until then report_latency takes the deferred path, which is the harmless choice.
    if (const auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
        message_thread = juce::Thread::getCurrentThreadId();
    // About the editor's clock: a latency change from automation reaches the
    // host within a frame, and an idle session wakes no more for it.
    latency_reporter.startTimer (30);
}

SolvaneAudioProcessor::~SolvaneAudioProcessor()
{
    // The timer callback uses this processor, so it is stopped before anything is taken apart.
    latency_reporter.stopTimer();
    // Host calls still in flight finish before anything else goes.
    presonus_host_context.detach();
    communication_module->remove_instance (processor_info);
}

// Connects parameter ids to the listeners that carry their values into the modules.
// getParameterListener is asked with a band index and a kind number; the kinds are numbered
// differently for the EQ slots and the dynamics slots, so a number from one group must not be
// reused in the other.
void SolvaneAudioProcessor::attach_listeners()
{
    auto& ps = parameter_state;
    // A null listener or an id without a parameter is passed over silently, so a misspelt id shows
    // up only as a control without effect.
    auto attach = [&ps] (const std::string& id, juce::AudioProcessorValueTreeState::Listener* listener) {
        if (listener != nullptr && ps.getParameter (id) != nullptr)
            ps.addParameterListener (id, listener);
    };

    for (int m = 0; m < 2; ++m)
    {
        auto* module = modules[(size_t) m].get();
        if (module == nullptr)
            continue;
        attach (ID::EQ::module_param ("enabled") (m), module->getParameterListener (0, 0, 7));
        attach (ID::EQ::module_param ("output") (m), module->getParameterListener (0, 0, 8));
        attach (ID::EQ::module_param ("auto_gain_enabled") (m), module->getParameterListener (0, 0, 10));
        static const char* const band_words[] { "shape", "stereo mode", "balance", "enabled", "gain", "freq", "q", "listen" };
        // Runs parallel to band_words: "shape" is kind 4, "enabled" kind 0, "listen" kind 9.
        // Reordering one array without the other would wire controls to the wrong setting.
        static const unsigned long band_kinds[] { 4, 5, 6, 0, 1, 2, 3, 9 };
        for (int b = 0; b < 6; ++b)
            for (int w = 0; w < 8; ++w)
                attach (ID::EQ::band_param (band_words[w]) (m, b), module->getParameterListener (0, (unsigned long) b, band_kinds[w]));
    }

    for (int d = 0; d < 2; ++d)
    {
        // Slot 2 gets the compressor's ids and slot 3 the gate's, so these positions must agree
        // with the Index constants the constructor fills the array by.
        auto* module = modules[(size_t) (2 + d)].get();
        if (module == nullptr)
            continue;
        auto id = [d] (const char* word) { return d == 0 ? ID::Comp::param (word) (0) : std::string ("gate") + word; };
        auto sc_id = [d] (const char* word, int band) {
            return d == 0 ? ID::Comp::sc_eq_param (word) (band) : ID::Gate::sc_eq_param (word) (band);
        };
        // Here the position in the list is itself the kind number, "enabled" 0 up to "mix" 6, so
        // new words cannot be inserted in the middle.
        static const char* const words[] { "enabled", "threshold", "ratio", "attack", "release", "output", "mix" };
        for (unsigned long k = 0; k < 7; ++k)
            attach (id (words[k]), module->getParameterListener (0, 0, k));
        static const char* const sc_words[] { "enabled", "gain", "freq", "q" };
        // The four settings of one side-chain band share kind 7; only the band index tells the
        // requests apart.
        for (int b = 0; b < 3; ++b)
            for (auto* w : sc_words)
                attach (sc_id (w, b), module->getParameterListener (0, (unsigned long) b, 7));
        attach (id ("ext_sc_mix"), module->getParameterListener (0, 0, 9));
        attach (id ("lr_link"), module->getParameterListener (0, 0, 8));
        attach (id ("final_output"), module->getParameterListener (0, 0, 10));
        attach (id ("sc_eq_listen_enabled"), module->getParameterListener (0, 0, 11));
    }

    attach ("distortion enabled", distortion_module.enabled_listener());
    attach ("distortion threshold", &distortion_module.threshold_listener);
    attach ("distortion type", &distortion_module.type_listener);
    attach ("distortion output", &distortion_module.output_listener);
    attach ("distortion mix", &distortion_module.mix_listener);

    attach ("input", &input_gain_module.listener);
    attach ("master out", &master_out_listener);
    attach ("lr balance", &lr_balance_module.listener);
    attach ("pan", &width_pan_module.pan_listener);
    attach ("width", &width_pan_module.width_listener);
    attach ("bypass", &chain_enable.listener);
    attach ("oversampling enabled", &oversampling_listener);

    // The meters the audio thread sets every block are no change of what the
    // editor shows as settings.
    for (auto* p : getParameters())
        if (auto* with_id = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            if (with_id->paramID != "comp gain reduction" && with_id->paramID != "gate gain reduction")
                ps.addParameterListener (with_id->paramID, &generation_listener);
}

// The cast loses nothing, since the oversampler was built to have a whole-sample latency.
int SolvaneAudioProcessor::oversampler_latency() const
{
    return (int) oversampler.getLatencyInSamples();
}

// Sizes everything for either oversampling state, so that the switch can later be thrown during
// playback without preparing again. Rates fall into two groups: the modules and the distortion
// stage get the processing rate, while gains, balance, width and the chain switch run outside the
// oversampled part and get the host rate.
void SolvaneAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const int block = juce::jmax (1, samplesPerBlock);
    max_block_size = block;

    for (auto* b : { &work_buffer, &sidechain_buffer })
    {
        if (b->getNumChannels() != 2 || b->getNumSamples() != block)
            b->setSize (2, block);
        // process_chunk relies on this flag to tell whether the side-chain buffer still holds
        // silence.
        if (! b->hasBeenCleared())
            b->clear();
    }

    oversampler.initProcessing ((size_t) block);
    oversampler.reset();
    sidechain_oversampler.initProcessing ((size_t) block);
    sidechain_oversampler.reset();

    processor_info.host_sample_rate = sampleRate;
    const bool os = processor_info.oversampling_enabled;
    const auto channels = (juce::uint32) juce::jmax (2, getTotalNumOutputChannels());
    // The block size is four times the host's even with oversampling off, leaving room for a later
    // switch. For 48 kHz and 512 samples with oversampling on, the modules are prepared for 192
    // kHz and 2048 samples.
    const juce::dsp::ProcessSpec spec { os ? sampleRate * 4.0 : sampleRate, (juce::uint32) block * 4, channels };

    // Hosts ask for the latency as soon as they have activated us.
    wanted_latency = os ? oversampler_latency() : 0;
    set_latency_now();
    // Prepared for the full oversampling latency even when the current delay is 0, because the
    // oversampling listener may set that delay later without another prepare.
    dry_delay.prepare (oversampler_latency());
    dry_delay.set_delay (os ? oversampler_latency() : 0);
    bypass_delay.prepare (oversampler_latency());
    bypass_delay.set_delay (dry_delay.get_delay());
    if (bypass_buffer.getNumChannels() != 2 || bypass_buffer.getNumSamples() != block)
        bypass_buffer.setSize (2, block);
    host_bypass_coefficient = one_pole_coefficient (sampleRate);
    // Prepared afresh below; a fade out of the host's bypass waits for the
    // oversamplers as after a rest.
    chain_resting = false;
    // If the host's bypass had fully settled, the dry signal is held for twice the latency before
    // a fade out of it begins; with a delay of 60 samples that is 120. With oversampling off the
    // delay, and so the hold, is 0.
    host_bypass_hold = host_bypass_fade == 1.0f ? 2 * dry_delay.get_delay() : 0;
    processor_info.processing_sample_rate = spec.sampleRate;

    for (auto& m : modules)
        if (m != nullptr)
        {
            m->prepare (spec);
            m->reset_module();
        }
    distortion_module.prepare (spec);

    const float c = one_pole_coefficient (sampleRate);
    input_gain_module.input_gain.coefficient = c;
    input_gain_module.compensation.coefficient = c;
    master_out_gain.coefficient = c;

    lr_balance_module.prepare (sampleRate);
    width_pan_module.prepare (block, c);
    chain_enable.prepare ((int) channels, block, sampleRate);
    audio_activity.prepared (sampleRate, block);
}

// Also serves as reset(), after which processing may go on without a new prepareToPlay. The two
// delay lines are not cleared here; process_host_chunk clears dry_delay itself when the chain
// wakes.
void SolvaneAudioProcessor::releaseResources()
{
    oversampler.reset();
    sidechain_oversampler.reset();
    for (auto& m : modules)
        if (m != nullptr)
            m->reset_module();
    distortion_module.reset_module();
    lr_balance_module.snap();
    audio_activity.released();
}

void SolvaneAudioProcessor::reset()
{
    releaseResources();
}

// Moves a prepared processor between the two rates. Rate, module coefficients, dry delay and the
// flag belong together: process_chunk reads the flag to choose the path and takes the others as
// matching it.
void SolvaneAudioProcessor::Oversampling_Lisener::parameterChanged (const juce::String&, float value)
{
    auto& p = *processor;
    auto& info = p.processor_info;
    const bool on = value != 0.0f;
    // A repeated value ends here, so it neither reports a latency nor recalculates the modules.
    if (on == info.oversampling_enabled)
        return;

    const int latency = on ? p.oversampler_latency() : 0;
    // Done before the callback lock is taken, so that telling the host never happens while this
    // function is holding up the audio.
    p.report_latency (latency);
    const double rate = on ? info.host_sample_rate * 4.0 : info.host_sample_rate;

    // JUCE's wrappers hold this lock around processing, so no block sees a new rate with an old
    // delay. The lock is re-entrant, so automation arriving on the audio thread inside a block
    // does not block itself.
    const juce::ScopedLock sl (p.getCallbackLock());
    info.processing_sample_rate = rate;
    for (auto& m : p.modules)
        if (m != nullptr)
        {
            m->enable.coefficient = one_pole_coefficient (rate);
            m->sampling_rate_changed_module (rate);
        }
    p.distortion_module.enable.coefficient = one_pole_coefficient (rate);
    p.distortion_module.sampling_rate_changed_module (rate);
    // bypass_delay is not set here; it takes over this value at the start of the next chunk.
    p.dry_delay.set_delay (latency);
    info.oversampling_enabled = on;
}

// The value is stored before the flag is raised, so a timer tick that sees the flag also sees this
// latency or a newer one.
void SolvaneAudioProcessor::report_latency (int samples)
{
    wanted_latency = samples;
    if (juce::Thread::getCurrentThreadId() == message_thread.load())
        set_latency_now();
    else
        latency_pending = true;
}

void SolvaneAudioProcessor::set_latency_now()
{
    // The timer and a host's activation on another thread take turns.
    const juce::ScopedLock sl (latency_lock);
    // Read inside the lock, so that when two threads report in turn, the later one passes on the
    // newest value and not one fetched earlier.
    setLatencySamples (wanted_latency);
}

void SolvaneAudioProcessor::Latency_Reporter::timerCallback()
{
    // A Linux host's run loop can take the message thread over from JUCE's.
    processor.message_thread = juce::Thread::getCurrentThreadId();
    // The flag is cleared before the latency is read. A change that comes in between raises it
    // again and is reported at the next tick at the latest, so none is lost.
    if (processor.latency_pending.exchange (false))
        processor.set_latency_now();
}

void SolvaneAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The same road as processing, so that both paths stay current and the
    // change between them fades.
    host_bypass_call = true;
    processBlock (buffer, midi);
}

// Main input and output must both be mono or both stereo; mono in with stereo out is refused. The
// side-chain is not checked, since process_chunk copes with any channel count: it doubles a mono
// one, uses the first two channels of a wider one and treats none as silence.
bool SolvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

void SolvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals no_denormals;
    // Taken and cleared before any early return; otherwise an empty bypassed block would leave the
    // flag set and the next normal block would be handled as bypassed.
    const bool host_bypassed = std::exchange (host_bypass_call, false);
    const int n = buffer.getNumSamples();
    if (n <= 0)
        return;

    const int total_in = getTotalNumInputChannels();
    // Output channels without a matching input may hold leftovers from the host. The input total
    // counts the side-chain too.
    for (int ch = total_in; ch < getTotalNumOutputChannels() && ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, n);

    const int num_in = getMainBusNumInputChannels();
    const int num_out = getMainBusNumOutputChannels();
    // max_block_size is 0 until prepareToPlay has run; without this test the chunk loop below
    // would advance by 0 and never end.
    if (num_in <= 0 || num_out <= 0 || max_block_size <= 0
        || buffer.getNumChannels() < juce::jmax (num_in, num_out))
        return;

    int sidechain_first = 0, num_sidechain = 0;
    if (auto* bus = getBus (true, 1); bus != nullptr && bus->isEnabled())
    {
        sidechain_first = getChannelIndexInProcessBlockBuffer (true, 1, 0);
        // If the buffer has fewer channels than the bus promises, the count shrinks, possibly to 0
        // or below, which process_chunk takes as no side-chain.
        num_sidechain = juce::jmin (bus->getNumberOfChannels(), buffer.getNumChannels() - sidechain_first);
    }

    // Hosts may pass more samples than announced: work through the block in
    // pieces the buffers were sized for.
    for (int start = 0; start < n; start += max_block_size)
        process_host_chunk (buffer, start, juce::jmin (max_block_size, n - start), num_in, num_out,
                            sidechain_first, num_sidechain, host_bypassed);
}

// Has three cases: settled in bypass, where only the delayed input is passed on; settled in
// processing, where process_chunk's result stands; and the fade between, where both paths run and
// are mixed. A host block of 1100 samples prepared for 512 arrives here as 512, 512 and 76.
void SolvaneAudioProcessor::process_host_chunk (juce::AudioBuffer<float>& buffer, int start, int n, int num_in, int num_out,
                                                int sidechain_first, int num_sidechain, bool host_bypassed)
{
    const float target = host_bypassed ? 1.0f : 0.0f;
    // The exact comparison with 1 works because the fade below snaps to its target once it is
    // close enough.
    const bool resting = host_bypass_fade == 1.0f && host_bypassed;
    const int channels = juce::jmin (2, num_in, num_out);

    // The input at the chain's latency, kept current on both paths.
    bypass_delay.set_delay (dry_delay.get_delay());
    for (int ch = 0; ch < channels; ++ch)
    {
        // Copied before process_chunk runs, since that overwrites the host's buffer with its
        // output.
        float* dry = bypass_buffer.getWritePointer (ch);
        vec::copy (dry, buffer.getReadPointer (ch, start), n);
        vec::sanitise (dry, n, MAX_INPUT_SAMPLE);
        // Outside the resting state process_chunk updates these peaks, after the input gain; doing
        // it here as well would let them decay twice per sample.
        if (resting)
            update_peak (input_peak[ch], dry, n);
        bypass_delay.process (ch, dry, dry, n, ch == channels - 1);
    }

    if (resting)
    {
        // Settled in the host's bypass: the chain rests.
        chain_resting = true;
        for (int ch = 0; ch < channels; ++ch)
        {
            vec::copy (buffer.getWritePointer (ch, start), bypass_buffer.getReadPointer (ch), n);
            update_peak (output_peak[ch], bypass_buffer.getReadPointer (ch), n);
        }
        // The meters show what passes; the modules, which rest, show what
        // silence shows (no reduction held from before the bypass).
        const int last = channels - 1;
        rest_meters (processor_info);
        // With one channel, last is 0 and both sides of the meter show the same level.
        processor_info.input_level_db.set (peak_to_db (input_peak[0]), peak_to_db (input_peak[last]));
        processor_info.output_level_db.set (peak_to_db (output_peak[0]), peak_to_db (output_peak[last]));
        audio_activity.meters_published();
        return;
    }

    if (chain_resting)
    {
        // What the oversamplers, modules and dry delay hold dates from before
        // the bypass.
        reset();
        // Needed besides reset(), which does not touch this line.
        dry_delay.reset();
        chain_resting = false;
        // The oversamplers' filters ring in from silence for twice their
        // latency: the fade waits until they carry the input alone.
        host_bypass_hold = 2 * dry_delay.get_delay();
    }

    process_chunk (buffer, start, n, num_in, num_out, sidechain_first, num_sidechain);

    // Neither bypassed nor fading: the processed output already in the buffer stays as it is.
    if (host_bypass_fade == 0.0f && ! host_bypassed)
    {
        host_bypass_hold = 0;
        return;
    }
    // The fade law of "bypass", at the host rate.
    float* out[2] { buffer.getWritePointer (0, start), channels > 1 ? buffer.getWritePointer (1, start) : nullptr };
    for (int i = 0; i < n; ++i)
    {
        // During the hold the output is the delayed input alone and the fade value stands still.
        // The count carries over from chunk to chunk.
        if (host_bypass_hold > 0)
        {
            --host_bypass_hold;
            for (int ch = 0; ch < channels; ++ch)
                out[ch][i] = bypass_buffer.getReadPointer (ch)[i];
            continue;
        }
        // Each sample keeps the fraction host_bypass_coefficient of the remaining distance to the
        // target. With 0.99933326 a full fade comes within 0.001 after about 10,360 samples and is
        // then set to the target exactly, which lets the resting and processing shortcuts take
        // effect.
        float f = target + host_bypass_coefficient * (host_bypass_fade - target);
        if (std::abs (f - target) < 0.001f)
            f = target;
        host_bypass_fade = f;
        for (int ch = 0; ch < channels; ++ch)
            out[ch][i] = out[ch][i] * (1.0f - f) + bypass_buffer.getReadPointer (ch)[i] * f;
    }
}

// Works in stereo whatever the host's layout and writes back to the buffer only at the end. Needs
// n no larger than max_block_size and at least one main channel each way, which processBlock sees
// to.
void SolvaneAudioProcessor::process_chunk (juce::AudioBuffer<float>& buffer, int start, int n,
                                           int num_in, int num_out, int sidechain_first, int num_sidechain)
{
    auto& info = processor_info;

    for (int ch = 0; ch < 2; ++ch)
    {
        float* dst = work_buffer.getWritePointer (ch);
        // A mono input is read twice: with num_in 1 both channels take index 0.
        vec::copy (dst, buffer.getReadPointer (juce::jmin (ch, num_in - 1), start), n);
        vec::sanitise (dst, n, MAX_INPUT_SAMPLE);
    }

    if (num_sidechain > 0)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            float* dst = sidechain_buffer.getWritePointer (ch);
            vec::copy (dst, buffer.getReadPointer (sidechain_first + juce::jmin (ch, num_sidechain - 1), start), n);
            vec::sanitise (dst, n, MAX_INPUT_SAMPLE);
        }
    }
    else if (! sidechain_buffer.hasBeenCleared())
    {
        // Writing to the buffer drops its cleared flag, so silence is written once after the
        // side-chain goes away and not on every chunk.
        sidechain_buffer.clear();
    }

    // These blocks refer to the buffers without copying, so everything below works in place on
    // work_buffer, limited to the n samples of this chunk.
    juce::dsp::AudioBlock<float> block = juce::dsp::AudioBlock<float> (work_buffer).getSubBlock (0, (size_t) n);
    juce::dsp::AudioBlock<float> sidechain = juce::dsp::AudioBlock<float> (sidechain_buffer).getSubBlock (0, (size_t) n);

    // Comes before the peak update, so the input meter shows the level after the input gain.
    input_gain_module.input_gain.process (block);

    for (int ch = 0; ch < 2; ++ch)
    {
        update_peak (input_peak[ch], block.getChannelPointer ((size_t) ch), n);
        update_peak (sidechain_peak[ch], sidechain.getChannelPointer ((size_t) ch), n);
    }
    info.input_level_db.set (peak_to_db (input_peak[0]), peak_to_db (input_peak[1]));
    info.sidechain_level_db.set (peak_to_db (sidechain_peak[0]), peak_to_db (sidechain_peak[1]));

    // Whole-chain switch. With oversampling on, the dry path goes through a
    // delay equal to the reported latency so that switching the chain off or
    // fading it never moves the signal in time.
    const bool os = info.oversampling_enabled;
    const bool fading = chain_enable.fading;
    // A chain that has just been switched off still counts as active until its fade ends;
    // otherwise there would be no processed signal to fade from.
    const bool active = fading || *chain_enable.enabled;
    auto& dry = chain_enable.dry_buffer;
    if (os && ! active)
    {
        // The chain is off: the output is the input, delayed in place.
        for (int ch = 0; ch < 2; ++ch)
        {
            float* x = block.getChannelPointer ((size_t) ch);
            dry_delay.process (ch, x, x, n, ch == 1);
        }
    }
    else if (os && fading)
    {
        // The delayed copy goes to the dry buffer while the block itself stays undelayed, because
        // the oversampler adds the same latency to the processed side.
        for (int ch = 0; ch < 2; ++ch)
            dry_delay.process (ch, block.getChannelPointer ((size_t) ch), dry.getWritePointer (ch), n, ch == 1);
    }
    else
    {
        // Nothing needs the delayed signal now; keep the line's history.
        for (int ch = 0; ch < 2; ++ch)
            dry_delay.push (ch, block.getChannelPointer ((size_t) ch), n, ch == 1);
        if (fading)
            chain_enable.copy_dry (block);
    }

    if (active)
    {
        if (os)
        {
            // This block refers to the oversampler's own storage. The modules change it in place,
            // and processSamplesDown then reads it from there.
            auto up = oversampler.processSamplesUp (block);
            // Only the dynamics modules read the side-chain, and only with an
            // external mix above 0: otherwise its up-sampling is skipped and
            // they get an empty block, which reads as silence.
            juce::dsp::AudioBlock<float> sc_up;
            if (sidechain_in_use())
            {
                // After a pause the filters still hold old side-chain audio; they are cleared on
                // the first chunk in use only, as doing so on every chunk would break up the
                // signal.
                if (! sidechain_oversampling)
                    sidechain_oversampler.reset();
                sidechain_oversampling = true;
                sc_up = sidechain_oversampler.processSamplesUp (sidechain);
            }
            else
            {
                sidechain_oversampling = false;
            }
            if (up.getNumSamples() > 0)
            {
                process_block_need_to_be_upsampled (up, sc_up);
                oversampler.processSamplesDown (block);
            }
        }
        else
        {
            process_block_need_to_be_upsampled (block, sidechain);
        }
        // Runs after down-sampling, so the switch fades at the host rate against a dry signal of
        // the same length.
        chain_enable.enable_with_smoothing (block);
    }

    // Balance, width and master gain lie outside the chain switch and work on the signal even when
    // the chain is off.
    lr_balance_module.process (block);
    width_pan_module.process (block);
    master_out_gain.process (block);

    for (int ch = 0; ch < 2; ++ch)
        update_peak (output_peak[ch], block.getChannelPointer ((size_t) ch), n);
    info.output_level_db.set (peak_to_db (output_peak[0]), peak_to_db (output_peak[1]));
    audio_activity.meters_published();

    // Applied after the output peaks are taken, so the output meter does not include this gain.
    input_gain_module.compensation.process (block);

    const float* l = block.getChannelPointer (0);
    const float* r = block.getChannelPointer (1);
    // Mono output is the average of both sides: a mono input that stayed equal on both, x and x,
    // comes out as 0.5x + 0.5x = x, at its own level.
    if (num_out == 1)
    {
        float* out = buffer.getWritePointer (0, start);
        vec::scale (out, l, 0.5f, n);
        vec::scale_add (out, r, 0.5f, n);
    }
    else
    {
        vec::copy (buffer.getWritePointer (0, start), l, n);
        vec::copy (buffer.getWritePointer (1, start), r, n);
    }
}

// True if either dynamics module is active and its external mix is not exactly 0. Both conditions
// matter, as a mix left up on an inactive module should not cost the up-sampling.
bool SolvaneAudioProcessor::sidechain_in_use() const noexcept
{
    const auto reads = [] (const DSP_Module* m, float ext_mix) { return m != nullptr && m->enable.is_active() && ext_mix != 0.0f; };
    return reads (modules[Index::Comp].get(), processor_info.comp.ext_sc_mix)
        || reads (modules[Index::Gate].get(), processor_info.gate.ext_sc_mix);
}

// Each position in module_order names the slot to run: 2, 0, 1, 3 runs the compressor first, then
// both EQs, then the gate. Values outside 0 to 3 are skipped, and a slot named twice would run
// twice. Distortion comes last whatever the order. Block and side-chain must be at the rate the
// modules were last set to.
void SolvaneAudioProcessor::process_block_need_to_be_upsampled (juce::dsp::AudioBlock<float>& block,
                                                                juce::dsp::AudioBlock<float>& sidechain)
{
    for (int k = 0; k < 4; ++k)
    {
        const int index = processor_info.module_order[k];
        if (index < 0 || index > 3)
            continue;
        if (auto* m = modules[(size_t) index].get())
            m->run (block, sidechain);
    }
    distortion_module.run (block, sidechain);
}

juce::AudioProcessorEditor* SolvaneAudioProcessor::createEditor()
{
    return new SolvaneAudioProcessorEditor (*this);
}

// An empty name or JUCE's default colour means the host gave none. Those fields stay unset, and as
// the update replaces the whole record, an earlier name or colour does not linger.
void SolvaneAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    Track_Properties p;
    if (properties.name.isNotEmpty())
        p.name = properties.name;
    if (properties.colour != juce::Colour())
        p.colour = properties.colour;
    update_track_properties (p);
}

void SolvaneAudioProcessor::update_track_properties (const Track_Properties& properties)
{
    communication_module->update_track_properties (processor_info, properties);
}

int32_t SolvaneAudioProcessor::queryIEditController (const Steinberg::TUID iid, void** obj)
{
    return presonus_host_context.query_interface (iid, obj);
}

// JUCE calls this when it connects a controller to us.
void SolvaneAudioProcessor::setIComponentHandler (Steinberg::FUnknown* handler)
{
    presonus_host_context.controller_connected (handler);
}

// Right after setIComponentHandler, with the controller's host context.
void SolvaneAudioProcessor::setIHostApplication (Steinberg::FUnknown* context)
{
    presonus_host_context.set_host_application (context);
}

// The entry point JUCE's wrappers call for each new instance; the caller takes ownership.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SolvaneAudioProcessor();
}
