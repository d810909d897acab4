// In-process editor tests: processors and an open editor on the desktop of
// the test's X server, mouse events fed through the editor's window peer as
// the system would deliver them, timers driven by calling their callbacks,
// and PNG snapshots under the build folder.
#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <cmath>
#include <memory>
#include <vector>

#include "editor/PluginEditor.h"
#include "editor/Pointer_Control.h"
#include "processor/PluginProcessor.h"
#include "tests/support/pixel_test_support.h"

namespace juce
{
// JUCE's own step of its Linux message loop (no public way to pump it in a
// test without modal loops).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace editor_test
{
// Runs the message loop for a while: timers fire, posted calls run.
inline void pump_messages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// Stands in for the system pointer: records hiding and moves.
class Fake_Pointer final : public Pointer_Control
{
public:
    Fake_Pointer() { Pointer_Control::set_override (this); }
    ~Fake_Pointer() override { Pointer_Control::set_override (nullptr); }

    void set_unbounded_movement (bool enabled) override
    {
        unbounded = enabled;
        ++(enabled ? hides : shows);
    }
    bool is_unbounded() const override { return unbounded; }
    juce::Point<float> get_position() const override { return position; }
    void set_position (juce::Point<float> p) override
    {
        position = p;
        moves.push_back (p);
    }

    bool unbounded = false;
    int hides = 0, shows = 0;
    juce::Point<float> position;
    std::vector<juce::Point<float>> moves;
};

// What a host would see of one instance's parameters: gestures and values.
class Gesture_Recorder final : public juce::AudioProcessorListener
{
public:
    struct Event
    {
        enum Kind { begin, value, end } kind;
        int index;
        float v;
    };

    explicit Gesture_Recorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~Gesture_Recorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override { events.push_back ({ Event::value, index, v }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.push_back ({ Event::begin, index, 0.0f }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.push_back ({ Event::end, index, 0.0f }); }

    // The events of one parameter, by its ID.
    std::vector<Event> of (const juce::String& id) const
    {
        std::vector<Event> out;
        auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (find (id));
        if (p == nullptr)
            return out;
        for (auto& e : events)
            if (e.index == p->getParameterIndex())
                out.push_back (e);
        return out;
    }

    juce::AudioProcessorParameter* find (const juce::String& id) const
    {
        for (auto* p : processor.getParameters())
            if (auto* w = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); w != nullptr && w->paramID == id)
                return p;
        return nullptr;
    }

    juce::AudioProcessor& processor;
    std::vector<Event> events;
};

// A host's track behind one instance: records what the editor sets and, like
// a host, reports the new mute and solo back to the instance.
class Fake_Host_Context final : public PresonusHostContextModifier
{
public:
    explicit Fake_Host_Context (SolvaneAudioProcessor& p) : processor (p) { processor.set_presonus_host_context_modifier (this); }
    ~Fake_Host_Context() override { processor.set_presonus_host_context_modifier (nullptr); }

    void notifyContextInfoChange() override { ++rereads; }
    bool getContextInfoValue (int& value, const juce::String& id) override
    {
        value = id == "mute" ? track.mute : id == "solo" ? track.solo : 0;
        return id == "mute" || id == "solo";
    }
    bool setContextInfoValue (const juce::String& id, int value) override
    {
        calls.push_back ({ id, value });
        if (id == "mute")
            track.mute = value != 0;
        else if (id == "solo")
            track.solo = value != 0;
        processor.update_track_properties (track);
        return true;
    }

    SolvaneAudioProcessor& processor;
    Track_Properties track;
    int rereads = 0;
    std::vector<std::pair<juce::String, int>> calls;
};

// Feeds mouse events to a component on the desktop through its window peer,
// so that enter and exit, listeners, click counting and drags all go the way
// the system's events go. Positions are relative to `target`.
class Synthetic_Mouse
{
public:
    explicit Synthetic_Mouse (juce::Component& window) : top (window) {}

    void move (juce::Component& target, juce::Point<float> p, juce::ModifierKeys keys = {}) { send (target, p, keys); }
    void down (juce::Component& target, juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        buttons = mods;
        send (target, p, mods);
    }
    void drag (juce::Component& target, juce::Point<float> p, juce::ModifierKeys keys = {})
    {
        send (target, p, juce::ModifierKeys (buttons.getRawFlags() | (keys.getRawFlags() & juce::ModifierKeys::allKeyboardModifiers)));
    }
    void up (juce::Component& target, juce::Point<float> p)
    {
        buttons = buttons.withoutMouseButtons();
        send (target, p, buttons);
        buttons = {};
    }
    void click (juce::Component& target, juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        move (target, p, mods.withoutMouseButtons());
        down (target, p, mods);
        up (target, p);
        time += 1000; // a later click is no double-click
    }
    void double_click (juce::Component& target, juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        move (target, p, mods.withoutMouseButtons());
        down (target, p, mods);
        up (target, p);
        down (target, p, mods);
        up (target, p);
        time += 1000;
    }
    void wheel (juce::Component& target, juce::Point<float> p, float delta_y, juce::ModifierKeys mods = {}, float delta_x = 0.0f)
    {
        juce::ModifierKeys::currentModifiers = mods;
        juce::MouseWheelDetails w;
        w.deltaX = delta_x;
        w.deltaY = delta_y;
        w.isReversed = false;
        w.isSmooth = false;
        w.isInertial = false;
        if (auto* peer = top.getPeer())
            peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, to_peer (target, p), time += 20, w);
        juce::ModifierKeys::currentModifiers = {};
    }
    // Long enough that the next press is no double-click.
    void pause() { time += 1000; }
    // The centre of a component, in its own coordinates.
    static juce::Point<float> centre (const juce::Component& c) { return c.getLocalBounds().toFloat().getCentre(); }

    juce::int64 time = 100000;

private:
    juce::Point<float> to_peer (juce::Component& target, juce::Point<float> p) const
    {
        return top.getLocalPoint (&target, p);
    }

    void send (juce::Component& target, juce::Point<float> p, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        if (auto* peer = top.getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, to_peer (target, p), mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time += 20);
    }

    juce::Component& top;
    juce::ModifierKeys buttons;
};

// The editor painted into `image` only inside `region`, as a window peer
// repaints part of its window: the rest keeps what was drawn before.
inline void paint_into (juce::Component& editor, juce::Image& image, const juce::RectangleList<int>* region)
{
    juce::Graphics g (image);
    if (region != nullptr)
        g.reduceClipRegion (*region);
    g.setColour (juce::Colours::transparentBlack);
    g.getInternalContext().fillRect (image.getBounds(), true);
    editor.paintEntireComponent (g, true);
}

// What the audio thread publishes between two frames: every meter, the
// gain reductions, the drive and both spectra, moving with `frame`.
inline void publish_audio (Processor_Info& info, int frame)
{
    const float wobble = (float) (frame % 30) * 0.8f;
    info.input_level_db.set (-12.0f - wobble, -14.0f + wobble * 0.5f);
    info.output_level_db.set (-6.0f - wobble, -9.0f);
    info.sidechain_level_db.set (-30.0f + wobble, -40.0f);
    info.comp_input_level_db.set (-10.0f - wobble, 2.0f);
    info.comp_output_level_db.set (-14.0f - wobble, -15.0f);
    info.comp_gain_reduction_db.set (-3.0f - wobble * 0.2f, -2.5f);
    info.gate_input_level_db.set (-20.0f, -22.0f + wobble);
    info.gate_output_level_db.set (-20.0f, 1.5f);
    info.gate_gain_reduction_db.set (-1.0f, -wobble);
    for (int m = 0; m < 2; ++m)
    {
        info.eq_input_level_db[m].set (-9.0f - wobble, -10.0f);
        info.eq_output_level_db[m].set (1.0f, -11.0f + wobble * 0.3f);
        auto& fifo = info.spectrum_fifos[m];
        if (! fifo.data_ready.load (std::memory_order_acquire))
        {
            for (int i = 0; i < 2 * FFT_Fifo::fft_size; ++i)
                fifo.fft_data[i] = i < FFT_Fifo::fft_size
                                       ? 0.3f * std::sin (0.07f * (float) (i + 40 * frame)) + 0.1f * std::sin (1.3f * (float) i)
                                             + 0.05f * std::sin (0.41f * (float) i * (float) (1 + m))
                                       : 0.0f;
            fifo.data_ready.store (true, std::memory_order_release);
        }
    }
    info.distortion_level.store (2.0f + 0.1f * wobble, std::memory_order_release);
}

// What a silent input leaves: every meter at rest, nothing reduced.
inline void publish_silence (Processor_Info& info)
{
    for (auto* m : { &info.input_level_db, &info.output_level_db, &info.sidechain_level_db, &info.comp_input_level_db,
                     &info.comp_output_level_db, &info.gate_input_level_db, &info.gate_output_level_db,
                     &info.eq_input_level_db[0], &info.eq_output_level_db[0], &info.eq_input_level_db[1],
                     &info.eq_output_level_db[1] })
        m->set (-100.0f, -100.0f);
    info.comp_gain_reduction_db.set (0.0f, 0.0f);
    info.gate_gain_reduction_db.set (0.0f, 0.0f);
    info.distortion_level.store (0.0f, std::memory_order_release);
}

// Processors in one process (one registry) and an editor open on the first,
// on the desktop. The registry starts fresh when no instance is alive.
class Editor_Fixture : public ::testing::Test
{
protected:
    void open (int instances = 1, float scale = 0.4f)
    {
        for (int i = 0; i < instances; ++i)
            processors.push_back (std::make_unique<SolvaneAudioProcessor>());
        registry().resize_scale = scale;
        editor = std::make_unique<SolvaneAudioProcessorEditor> (*processors.front());
        editor->addToDesktop (0);
        editor->setVisible (true);
        mouse = std::make_unique<Synthetic_Mouse> (*editor);
        // The shown panel grows in on opening; tests start from rest.
        settle_panels();
    }

    void TearDown() override
    {
        mouse.reset();
        editor.reset();
        processors.clear();
    }

    Communication_Module& registry() { return *processors.front()->communication_module; }
    Editor_Children& hub() { return editor->editor_children; }

    // Links instances to the editor: the first is shown; `inverted` marks
    // instances whose values move opposite.
    void link (std::vector<int> instances, std::vector<int> inverted = {})
    {
        auto& sel = hub().sel_inds;
        sel.clear();
        for (int i : instances)
        {
            Selected_Index s;
            s.instance_index = i;
            s.inverted = std::find (inverted.begin(), inverted.end(), i) != inverted.end();
            sel.push_back (s);
        }
    }

    juce::RangedAudioParameter& param (int instance, const juce::String& id)
    {
        auto* p = processors[(size_t) instance]->parameter_state.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }
    float value (int instance, const juce::String& id) { return param (instance, id).getValue(); }
    // The parameter's value in its own units.
    float plain (int instance, const juce::String& id)
    {
        auto& p = param (instance, id);
        return p.convertFrom0to1 (p.getValue());
    }
    void set_plain (int instance, const juce::String& id, float v)
    {
        auto& p = param (instance, id);
        p.setValueNotifyingHost (p.convertTo0to1 (v));
    }

    // One tick of the editor's clock.
    void tick() { editor->timerCallback(); }
    // Runs an animation task to its end, tick by tick.
    static int run_to_end (Animation_Task_Base& task, int limit = 1000)
    {
        int ticks = 0;
        while (task.is_running && ticks < limit)
        {
            task.timerCallback();
            ++ticks;
        }
        return ticks;
    }
    // Runs every running scale task of the panels to its end.
    void settle_panels()
    {
        for (auto* p : editor->module_panels)
            run_to_end (p->scale_animation_task);
        for (auto* eq : editor->eq_control_modules)
            run_to_end (eq->hover_scale_task);
    }

    // Shows a module full size, as its tab or thumbnail does, at rest.
    void show_module (int module)
    {
        if (module != hub().selected_module_index)
        {
            hub().module_change_callback (module);
            hub().selected_module_index = module;
        }
        settle_panels();
    }

    // One clock tick and one paint of the whole editor into an image.
    juce::Image render()
    {
        tick();
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    }

    // Paints the editor into an image and writes it as a PNG under the
    // build folder's test output.
    juce::Image snapshot (const juce::String& name)
    {
        auto image = render();
        const auto dir = juce::File (SOLVANE_TEST_OUTPUT_DIR).getChildFile ("editor");
        dir.createDirectory();
        auto file = dir.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        if (out.openedOk())
            png.writeImageToStream (image, out);
        return image;
    }

    Fake_Pointer pointer;
    std::vector<std::unique_ptr<SolvaneAudioProcessor>> processors;
    std::unique_ptr<SolvaneAudioProcessorEditor> editor;
    std::unique_ptr<Synthetic_Mouse> mouse;
};
} // namespace editor_test
