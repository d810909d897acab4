// One whole editor frame as the 33 ms clock runs it: the clock's own work
// (re-layout when parameters moved, the deferred pointer move, the strip's
// rebuild check) and a paint of the whole window into an image with JUCE's
// software renderer. Every module is on and the meters move. Figures: ms per
// frame at editor scales 0.4 and 1.0, in the views a user keeps open.

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "processor/Processor_Info.h"

namespace
{
enum View
{
    compressor = 0, // what the editor opens with
    eq1 = 1,        // all twelve bands on, mixed shapes and stereo modes, analyser running
    gate = 2,
    strip16 = 3     // sixteen instances in the strip, two rows
};

const char* view_name (int v)
{
    static const char* names[] { "compressor", "eq1_12_bands_analyser", "gate", "strip_16_instances" };
    return names[v];
}

void set (SolvaneAudioProcessor& p, const juce::String& id, float value)
{
    if (auto* param = p.parameter_state.getParameter (id))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void every_module_on (SolvaneAudioProcessor& p)
{
    for (const char* m : { "eqtop", "eqbot" })
    {
        set (p, juce::String (m) + "enabled", 1.0f);
        for (int b = 0; b < 6; ++b)
        {
            const auto band = juce::String (m) + juce::String (b + 1);
            set (p, band + "enabled", 1.0f);
            set (p, band + "shape", (float) ((b + (m[2] == 'b' ? 3 : 0)) % 7));
            set (p, band + "stereo mode", (float) (b % 5));
            set (p, band + "gain", (float) (b * 3 - 7));
            set (p, band + "q", 0.5f + 0.4f * (float) b);
        }
    }
    set (p, "compenabled", 1.0f);
    set (p, "compthreshold", -24.0f);
    set (p, "gateenabled", 1.0f);
    set (p, "gatethreshold", -50.0f);
    set (p, "distortion enabled", 1.0f);
}

struct Editor_Frame
{
    Editor_Frame (int view, float scale)
    {
        const int instances = view == strip16 ? 16 : 1;
        for (int i = 0; i < instances; ++i)
        {
            processors.push_back (std::make_unique<SolvaneAudioProcessor>());
            processors.back()->prepareToPlay (48000.0, 512);
            every_module_on (*processors.back());
        }
        auto& cm = *processors.front()->communication_module;
        cm.resize_scale = scale;
        if (view == strip16)
        {
            cm.new_lines = { 8 };
            for (int i = 0; i < instances; ++i)
            {
                Track_Properties t;
                t.name = juce::String ("Track ") + juce::String (i + 1);
                t.index = i;
                processors[(size_t) i]->update_track_properties (t);
            }
        }
        editor = std::make_unique<SolvaneAudioProcessorEditor> (*processors.front());
        auto& hub = editor->editor_children;
        if (view == strip16)
            for (int i = 1; i < 4; ++i)
            {
                Selected_Index s;
                s.instance_index = i;
                s.inverted = i == 3;
                hub.sel_inds.push_back (s);
            }
        const int module = view == eq1 ? 0 : view == gate ? 3 : 2;
        if (module != hub.selected_module_index)
        {
            hub.module_change_callback (module);
            hub.selected_module_index = module;
        }
        for (auto* panel : editor->module_panels)
            while (panel->scale_animation_task.is_running)
                panel->scale_animation_task.timerCallback();
        image = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
        signal.resize (256);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = 0.3f * std::sin (0.07f * (float) i) + 0.1f * std::sin (1.3f * (float) i);
    }

    ~Editor_Frame()
    {
        editor.reset();
        processors.clear();
    }

    // What the audio thread publishes between two frames.
    void audio_moves (int frame)
    {
        auto& info = processors.front()->processor_info;
        const float wobble = (float) (frame % 30) * 0.8f;
        info.input_level_db.set (-12.0f - wobble, -14.0f + wobble * 0.5f);
        info.output_level_db.set (-6.0f - wobble, -9.0f);
        info.sidechain_level_db.set (-30.0f + wobble, -40.0f);
        info.comp_input_level_db.set (-10.0f - wobble, -12.0f);
        info.comp_output_level_db.set (-14.0f - wobble, -15.0f);
        info.comp_gain_reduction_db.set (-3.0f - wobble * 0.2f, -2.5f);
        info.gate_input_level_db.set (-20.0f, -22.0f + wobble);
        info.gate_output_level_db.set (-20.0f, -25.0f);
        info.gate_gain_reduction_db.set (-1.0f, -wobble);
        for (int m = 0; m < 2; ++m)
        {
            info.eq_input_level_db[m].set (-9.0f - wobble, -10.0f);
            info.eq_output_level_db[m].set (-8.0f, -11.0f + wobble * 0.3f);
            info.spectrum_fifos[m].push (signal.data(), signal.data(), (int) signal.size());
        }
        info.distortion_level.store (2.0f + 0.1f * wobble, std::memory_order_release);
    }

    void frame()
    {
        editor->timerCallback();
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }

    // A tick as the window peer carries it out: only what the clock asked
    // to repaint is cleared and painted (all of it every three seconds).
    __attribute__ ((noinline)) void frame_at_rest()
    {
        editor->timerCallback();
        const auto& plan = editor->last_repaint_plan;
        juce::RectangleList<int> region (image.getBounds());
        if (! plan.full)
            region = plan.live;
        for (const auto& r : region)
            image.clear (r);
        juce::Graphics g (image);
        g.reduceClipRegion (region);
        editor->paintEntireComponent (g, true);
    }

    std::vector<std::unique_ptr<SolvaneAudioProcessor>> processors;
    std::unique_ptr<SolvaneAudioProcessorEditor> editor;
    juce::Image image;
    std::vector<float> signal;
};

// Frames of one kind after five to warm up, with the audio moving between
// any two of them.
template <typename Frame_Kind>
void run_frames (benchmark::State& state, Frame_Kind frame_kind, const char* label_suffix)
{
    const int view = (int) state.range (0);
    const float scale = (float) state.range (1) / 10.0f;
    Editor_Frame f (view, scale);
    int n = 0;
    for (int i = 0; i < 5; ++i)
    {
        f.audio_moves (n++);
        (f.*frame_kind)();
    }
    for (auto _ : state)
    {
        f.audio_moves (n++);
        (f.*frame_kind)();
    }
    state.SetLabel ((juce::String (view_name (view)) + " scale " + juce::String (scale, 1) + label_suffix).toStdString());
}

void BM_Editor_Frame (benchmark::State& state)
{
    run_frames (state, &Editor_Frame::frame, "");
}

// The editor at rest as a user leaves it open: the pointer away, nothing
// changed, the meters moving with the audio.
void BM_Editor_Rest_Frame (benchmark::State& state)
{
    run_frames (state, &Editor_Frame::frame_at_rest, " at rest");
}
} // namespace

BENCHMARK (BM_Editor_Frame)
    ->ArgNames ({ "view", "scale_x10" })
    ->ArgsProduct ({ { compressor, eq1, gate, strip16 }, { 4, 10 } })
    ->Unit (benchmark::kMillisecond);

BENCHMARK (BM_Editor_Rest_Frame)
    ->ArgNames ({ "view", "scale_x10" })
    ->ArgsProduct ({ { compressor, eq1 }, { 4, 10 } })
    ->Unit (benchmark::kMicrosecond);
