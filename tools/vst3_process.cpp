// Audio processing: the parameter queues of a process call, preparing and
// releasing, one process call, and a whole signal run through in blocks.
#include "vst3_plugin.h"
#include "vst3_internal.h"

#include <algorithm>
#include <cmath>

namespace vst3_host
{
using namespace Steinberg;

//==============================================================================
Param_Value_Queue::Param_Value_Queue (Vst::ParamID param_id) : id (param_id) { points.reserve (16); }

// An index out of range leaves both output arguments untouched.
tresult PLUGIN_API Param_Value_Queue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    if (index < 0 || index >= (int32) points.size())
        return kResultFalse;
    sampleOffset = points[(size_t) index].first;
    value = points[(size_t) index].second;
    return kResultTrue;
}

// With points at offsets 0 and 64, adding 32 inserts it and returns index 1; adding 32 again
// overwrites that value and returns index 1 once more. An insertion shifts the later points, so
// indices handed out earlier may no longer fit.
tresult PLUGIN_API Param_Value_Queue::addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    // Keep points ordered by offset; a point at an existing offset replaces it.
    auto it = std::lower_bound (points.begin(), points.end(), sampleOffset,
                                [] (const auto& p, int32 offset) { return p.first < offset; });
    if (it != points.end() && it->first == sampleOffset)
        it->second = value;
    else
        it = points.insert (it, { sampleOffset, value });
    index = (int32) (it - points.begin());
    return kResultTrue;
}

// Clearing keeps the vector's capacity, so a reused queue can take as many points as before
// without allocating.
void Param_Value_Queue::reset (Vst::ParamID new_id)
{
    id = new_id;
    points.clear();
}

// Room for 256 queue pointers up front, so the list itself does not reallocate until a 257th is
// added.
Parameter_Changes::Parameter_Changes() { queues.reserve (256); }

// The limit is `used`, not the vector's size: queues beyond it are spares left from earlier use
// and must stay hidden from the plug-in.
Vst::IParamValueQueue* PLUGIN_API Parameter_Changes::getParameterData (int32 index)
{
    if (index < 0 || index >= used)
        return nullptr;
    return queues[(size_t) index].get();
}

// Gives each parameter one queue: a linear search returns the existing one for a known id.
// Otherwise the next spare queue is reset to the new id, and a new one is allocated when no spare
// is left.
Vst::IParamValueQueue* PLUGIN_API Parameter_Changes::addParameterData (const Vst::ParamID& id, int32& index)
{
    for (int32 i = 0; i < used; ++i)
    {
        if (queues[(size_t) i]->getParameterId() == id)
        {
            index = i;
            return queues[(size_t) i].get();
        }
    }
    if (used == (int32) queues.size())
        queues.push_back (owned (new Param_Value_Queue (id)));
    else
        queues[(size_t) used]->reset (id);
    index = used++;
    return queues[(size_t) index].get();
}

void Parameter_Changes::add (Vst::ParamID id, int32 sample_offset, double value)
{
    int32 queue_index = 0, point_index = 0;
    if (auto* queue = addParameterData (id, queue_index))
        queue->addPoint (sample_offset, value, point_index);
}

// Since addPoint keeps the points in offset order, the last index holds the value at the latest
// offset. Queues without points add no entry.
std::map<Vst::ParamID, double> Parameter_Changes::last_values()
{
    std::map<Vst::ParamID, double> values;
    for (int32 i = 0; i < used; ++i)
    {
        auto& queue = *queues[(size_t) i];
        int32 offset = 0;
        double value = 0.0;
        if (queue.getPointCount() > 0 && queue.getPoint (queue.getPointCount() - 1, offset, value) == kResultTrue)
            values[queue.getParameterId()] = value;
    }
    return values;
}

//==============================================================================
bool Loaded_Plugin::prepare (double rate, int32 block, std::string* error)
{
    // Written as a negated test so that NaN, for which every comparison is false, is rejected
    // along with zero, negative and infinite rates.
    if (! (rate > 0.0 && std::isfinite (rate)) || block <= 0)
        return fail (error, "sample rate and block size must be positive");

    // VST3 wants setupProcessing called while the component is inactive, so an earlier preparation
    // is undone first.
    release();

    setup = {};
    setup.processMode = Vst::kRealtime;
    setup.symbolicSampleSize = Vst::kSample32;
    setup.maxSamplesPerBlock = block;
    setup.sampleRate = rate;

    if (proc->canProcessSampleSize (Vst::kSample32) != kResultTrue)
        return fail (error, "the plug-in cannot process 32-bit samples");
    if (const auto r = proc->setupProcessing (setup); r != kResultOk)
        return fail (error, "setupProcessing: " + tresult_name (r));

    // process_block sizes its buffers from these channel counts, so they are read again before
    // processing can begin.
    refresh_bus_channels();

    if (const auto r = comp->setActive (true); r != kResultOk)
        return fail (error, "setActive(true): " + tresult_name (r));
    // Set before setProcessing is tried, so that release() deactivates the component even if that
    // call fails.
    prepared = true;

    const auto r = proc->setProcessing (true);
    // kNotImplemented counts as success, since the SDK's own AudioEffect base class answers
    // setProcessing with it.
    if (r != kResultOk && r != kNotImplemented)
        return fail (error, "setProcessing(true): " + tresult_name (r));
    processing = true;

    // Sample positions restart at zero here and not in process(), so a second run without a new
    // prepare continues the timeline of the first.
    context = {};
    context.sampleRate = rate;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    return true;
}

// Undoes prepare in reverse order. The flags make repeated calls harmless and keep `proc`
// untouched when a failed creation left it null.
void Loaded_Plugin::release()
{
    if (processing)
        proc->setProcessing (false);
    processing = false;
    if (prepared)
        comp->setActive (false);
    prepared = false;
}

// Asked of the plug-in at each call and not cached, which lets process() report the latency before
// and after a run.
uint32 Loaded_Plugin::latency() const { return proc->getLatencySamples(); }
uint32 Loaded_Plugin::tail() const { return proc->getTailSamples(); }

//==============================================================================
namespace
{
// The buses of one direction as the plug-in sees them in a process call:
// channel pointers per bus, into the host's scratch memory.
struct Bus_Buffers
{
    // `buses` points into the inner vectors of `channels`, so these must not grow or go away until
    // the process call has returned.
    std::vector<std::vector<float*>> channels;
    std::vector<Vst::AudioBusBuffers> buses;
};

// Gives every bus its `counts` channels of `stride` samples each, taken in
// turn from `next` on.
void lay_out (Bus_Buffers& buffers, const std::vector<int32>& counts, float*& next, size_t stride)
{
    // With counts {2, 1} and a stride of 64, bus 0 gets next and next + 64, bus 1 gets next + 128,
    // and `next` ends 192 further on. As `next` is a reference, a second call for the outputs
    // carries on behind the inputs.
    buffers.channels.assign (counts.size(), {});
    buffers.buses.assign (counts.size(), {});
    for (size_t b = 0; b < counts.size(); ++b)
    {
        for (int32 c = 0; c < counts[b]; ++c)
        {
            buffers.channels[b].push_back (next);
            next += stride;
        }
        // A bus with a count of 0 keeps its entry, with a null channel list, so that the buses
        // after it keep their indices.
        buffers.buses[b].numChannels = counts[b];
        buffers.buses[b].silenceFlags = 0;
        buffers.buses[b].channelBuffers32 = buffers.channels[b].empty() ? nullptr : buffers.channels[b].data();
    }
}

// Channel `c` of the caller's buffers, or silence where there is none.
void copy_or_silence (const float* const* source, int source_channels, int c, float* dest, size_t n)
{
    // Serves both directions: it fills the plug-in's inputs from the caller, and the caller's
    // outputs from the plug-in's main bus.
    if (source != nullptr && c < source_channels && source[c] != nullptr)
        std::copy (source[c], source[c] + n, dest);
    else
        std::fill (dest, dest + n, 0.0f);
}
} // namespace

tresult Loaded_Plugin::process_block (int32 num_samples,
                                      const float* const* main_in, int main_in_channels,
                                      const float* const* side_in, int side_in_channels,
                                      float* const* main_out, int main_out_channels,
                                      Parameter_Changes* changes,
                                      Parameter_Changes* output_changes)
{
    if (! prepared || num_samples < 0)
        return kNotInitialized;
    // The plug-in sized its buffers for the prepared block.
    if (num_samples > setup.maxSamplesPerBlock)
        return kInvalidArgument;

    // Our own copies of every input and every output channel: the plug-in sees
    // separate buffers and can never write into the caller's input.
    const auto n = (size_t) num_samples;
    // At least one sample per channel, so that channels still have distinct addresses when a call
    // carries no samples.
    const auto stride = std::max<size_t> (n, 1);
    // Stereo input, mono side input and stereo output at 512 samples need 5 * 512 = 2560 floats.
    size_t total_channels = 0;
    for (auto c : input_channels) total_channels += (size_t) c;
    for (auto c : output_channels) total_channels += (size_t) c;
    // The scratch memory grows but does not shrink. The resize may move it, so it must come before
    // any channel pointer is taken from it.
    if (scratch.size() < total_channels * stride)
        scratch.resize (total_channels * stride);

    Bus_Buffers ins, outs;
    float* next = scratch.data();
    lay_out (ins, input_channels, next, stride);
    lay_out (outs, output_channels, next, stride);
    for (size_t b = 0; b < ins.channels.size(); ++b)
    {
        // Bus 0 reads the main input and bus 1 the side input; further input buses get silence.
        const float* const* source = b == 0 ? main_in : (b == 1 ? side_in : nullptr);
        const int source_channels = b == 0 ? main_in_channels : (b == 1 ? side_in_channels : 0);
        for (size_t c = 0; c < ins.channels[b].size(); ++c)
            copy_or_silence (source, source_channels, (int) c, ins.channels[b][c], n);
    }
    // The scratch memory still holds the previous call's samples, which would be heard on a
    // channel the plug-in leaves unwritten.
    for (const auto& bus : outs.channels)
        for (auto* channel : bus)
            std::fill (channel, channel + n, 0.0f);

    // Otherwise points reported for an earlier block would be taken for this block's.
    if (output_changes != nullptr)
        output_changes->clear();

    // The valid flags tell the plug-in that it may read the tempo and time signature that
    // prepare() stored.
    context.state = (transport_playing ? (uint32) Vst::ProcessContext::kPlaying : 0u)
                  | Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid;

    Vst::ProcessData data {};
    data.processMode = setup.processMode;
    data.symbolicSampleSize = setup.symbolicSampleSize;
    data.numSamples = num_samples;
    data.numInputs = (int32) ins.buses.size();
    data.numOutputs = (int32) outs.buses.size();
    data.inputs = ins.buses.empty() ? nullptr : ins.buses.data();
    data.outputs = outs.buses.empty() ? nullptr : outs.buses.data();
    // The plug-in gets a valid object even when the caller passes none, so it need not handle a
    // null pointer here.
    data.inputParameterChanges = changes != nullptr ? changes : empty_changes.get();
    data.outputParameterChanges = output_changes != nullptr ? output_changes : out_changes.get();
    data.inputEvents = input_events.get();
    data.outputEvents = output_events.get();
    data.processContext = &context;

    const auto result = proc->process (data);
    // The timeline moves on by the block's length whatever the plug-in returned.
    context.projectTimeSamples += num_samples;
    context.continousTimeSamples += num_samples;

    // The caller gets the main output bus alone. Channels it asks for beyond that bus's count are
    // filled with silence, and null channel pointers are skipped.
    if (main_out != nullptr && ! outs.channels.empty())
        for (int c = 0; c < main_out_channels; ++c)
            if (main_out[c] != nullptr)
                copy_or_silence (outs.channels[0].data(), (int) outs.channels[0].size(), c, main_out[c], n);
    return result;
}

//==============================================================================
namespace
{
// The block sizes to use in turn.
std::vector<int> block_sizes (const Process_Settings& settings)
{
    // A pattern, when given, takes the place of the single block size.
    if (settings.block_pattern.empty())
        return { settings.block_size };
    return settings.block_pattern;
}

// The changes in the order of their samples. Changes past the end go with
// the last block, so none is lost.
std::vector<Param_Point> in_sample_order (std::vector<Param_Point> points, int64_t total)
{
    // For a total of 1000, a change at 1500 moves to 999 and one at -5 to 0. The inner max keeps
    // the upper bound at 0 for an empty run, since clamp needs ordered bounds.
    for (auto& p : points)
        p.sample = std::clamp<int64_t> (p.sample, 0, std::max<int64_t> (0, total - 1));
    // A stable sort keeps the caller's order among changes at the same sample. As addPoint
    // replaces a point at an equal offset, the last one given for a parameter wins.
    std::stable_sort (points.begin(), points.end(), [] (const auto& a, const auto& b) { return a.sample < b.sample; });
    return points;
}

// One block of a signal in buffers of our own; past the signal's end, silence.
struct Block_Input
{
    explicit Block_Input (int num_channels) : channels ((size_t) num_channels), pointers ((size_t) num_channels) {}

    // For a signal of 1000 samples, a block of 64 at 960 copies 40 samples and leaves 24 zeros.
    // The source must have at least as many channels as this object was built with.
    void take (const Audio& source, int64_t pos, int n)
    {
        for (size_t c = 0; c < channels.size(); ++c)
        {
            channels[c].assign ((size_t) n, 0.0f);
            const auto& ch = source.channels[c];
            for (int i = 0; i < n; ++i)
                if (pos + i < (int64_t) ch.size())
                    channels[c][(size_t) i] = ch[(size_t) (pos + i)];
            // Taken anew for each block, because assign may have moved the channel's memory.
            pointers[c] = channels[c].data();
        }
    }

    std::vector<std::vector<float>> channels;
    std::vector<const float*> pointers;
};

// The pending changes from `next` on that fall into the block of `n` samples
// at `pos`, at their offsets in it; an empty run still gets them all.
void queue_block_changes (const std::vector<Param_Point>& pending, size_t& next, int64_t pos, int n, bool empty_run,
                          Parameter_Changes& changes)
{
    changes.clear();
    // A change at sample 600 goes into the block of 256 at 512 with offset 88. The changes must be
    // sorted, since `next` only moves forward. A block of 0 samples within a longer run takes
    // none: whatever lies before its position has already been sent.
    while (next < pending.size() && (pending[next].sample < pos + n || (n == 0 && empty_run)))
    {
        changes.add (pending[next].id, (int32) (pending[next].sample - pos), pending[next].normalized);
        ++next;
    }
}

bool any_non_finite (const Audio& audio)
{
    for (const auto& ch : audio.channels)
        for (const auto s : ch)
            if (! std::isfinite (s))
                return true;
    return false;
}
} // namespace

// Cuts the signal and its tail into blocks, hands each to process_block with the changes due in
// it, and passes the parameter values on to the controller after each one. An error ends the run
// at once, and `out` then holds the blocks done so far followed by silence.
bool Loaded_Plugin::process (const Audio& main_in, const Audio* side_in,
                             const std::vector<Param_Point>& params,
                             const Process_Settings& settings,
                             Audio& out, Process_Report* report, std::string* error)
{
    if (! prepared)
        return fail (error, "not prepared");
    const auto pattern = block_sizes (settings);
    // Sizes of zero are allowed among others, but a pattern without a positive one would never
    // advance `pos` and the loop would not end.
    if (std::none_of (pattern.begin(), pattern.end(), [] (int b) { return b > 0; }))
        return fail (error, "block sizes must include a positive size");

    // Stands in for a missing report, so the code below can fill `rep` without null checks.
    Process_Report local;
    auto& rep = report != nullptr ? *report : local;
    rep = {};
    rep.latency_before = (int32) latency();

    const auto out_channels = output_channels.empty() ? 0 : output_channels[0];
    // A negative tail counts as none.
    const auto total = main_in.length() + std::max<int64_t> (0, settings.tail_samples);
    // The full length is allocated now, because each block is written straight into this memory.
    out = Audio::silence (out_channels, total, setup.sampleRate);

    auto changes = owned (new Parameter_Changes());
    auto outputs = owned (new Parameter_Changes());
    const auto pending = in_sample_order (params, total);
    const auto side_channels = side_in != nullptr ? side_in->num_channels() : 0;
    Block_Input main_block (main_in.num_channels()), side_block (side_channels);
    std::vector<float*> out_ptrs ((size_t) out_channels);

    int64_t pos = 0;
    size_t pattern_index = 0, next_param = 0;
    bool first = true;
    // `first` lets a run of zero length make one call, which still delivers its parameter changes.
    while (pos < total || first)
    {
        const auto wanted = pattern[pattern_index++ % pattern.size()];
        // With the pattern {64, 0, 128} and 150 samples, the blocks are 64, 0 and 86: the last is
        // cut to what remains. Negative sizes count as 0.
        const auto n = (int) std::min<int64_t> (std::max (wanted, 0), total - pos);
        first = false;
        // Tested after the cut, so a size above the prepared maximum passes if few enough samples
        // remain.
        if (n > setup.maxSamplesPerBlock)
            return fail (error, "a block of " + std::to_string (n) + " samples is larger than the prepared "
                                    + std::to_string (setup.maxSamplesPerBlock));

        queue_block_changes (pending, next_param, pos, n, total == 0, *changes);

        main_block.take (main_in, pos, n);
        if (side_in != nullptr)
            side_block.take (*side_in, pos, n);
        // process_block writes from the start of each pointer, so the pointers are moved to this
        // block's place in the output.
        for (int c = 0; c < out_channels; ++c)
            out_ptrs[(size_t) c] = out.channels[(size_t) c].data() + pos;

        const auto result = process_block (n,
                                           main_block.pointers.data(), (int) main_block.pointers.size(),
                                           side_in != nullptr ? side_block.pointers.data() : nullptr, side_channels,
                                           out_ptrs.data(), out_channels,
                                           changes.get(), outputs.get());
        if (result != kResultOk)
            return fail (error, "process returned " + tresult_name (result) + " at sample " + std::to_string (pos));
        ++rep.blocks;
        // Must come before the next round, which clears both sets of changes.
        follow_block_changes (*changes, *outputs, rep);

        pos += n;
        if (total == 0)
            break;
    }

    // One NaN or infinite sample in any channel is enough to set this.
    rep.non_finite_output = any_non_finite (out);
    rep.latency_after = (int32) latency();
    return true;
}

// Only the last value of each parameter in the block reaches the controller. What the plug-in
// reported is applied after what was sent, so it wins where both name the same parameter. Over a
// whole run, output_params keeps the latest reported value of each.
void Loaded_Plugin::follow_block_changes (Parameter_Changes& sent, Parameter_Changes& reported, Process_Report& report)
{
    // Keep the controller in step with what the processor was sent and
    // what it reported, as a DAW does; once it is gone, only report.
    for (const auto& [id, value] : sent.last_values())
        if (ctrl != nullptr)
            ctrl->setParamNormalized (id, value);
    for (const auto& [id, value] : reported.last_values())
    {
        report.output_params[id] = value;
        if (ctrl != nullptr)
            ctrl->setParamNormalized (id, value);
    }
}

} // namespace vst3_host
