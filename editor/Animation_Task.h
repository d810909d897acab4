#pragma once

#include <juce_events/juce_events.h>

class Editor_Children;

// A 33 ms progress timer behind the panel scale animations, the balloon
// fades and the hint fade. Its timer runs only while it animates.
class Animation_Task_Base : public juce::Timer
{
public:
    static constexpr int TICK_MS = 33;

    Animation_Task_Base (Editor_Children& hub, float progress_step) noexcept : step (progress_step), children (hub) {}
    ~Animation_Task_Base() override { stopTimer(); }

    bool is_finished = false;
    bool is_running = false;
    float step;
    float progress = 0.0f;
    Editor_Children& children;

    void timerCallback() override;
    virtual void handle_animation() = 0;

    // Idle or finished -> running from progress 0; a running task keeps its
    // progress and takes the caller's new end points on its next tick.
    void restart();
    // Running -> finished, timer stopped.
    void cancel();
    // Finished without reaching the end: its handler stopped it.
    void finish();

    JUCE_DECLARE_NON_COPYABLE (Animation_Task_Base)
};

// Fade-in of the hint strip's text: its progress is the text's alpha. When
// the pointer leaves the window the text fades out by the same steps.
class Hint_Fade_Animation_Task final : public Animation_Task_Base
{
public:
    explicit Hint_Fade_Animation_Task (Editor_Children& hub) noexcept : Animation_Task_Base (hub, 0.12820514f) {}
    void handle_animation() override {}

    bool fading_out = false;
    // From the alpha it has down to 0; a fade-in (restart) ends it.
    void fade_out()
    {
        fading_out = true;
        if (progress <= 0.0f)
        {
            finish();
            return;
        }
        is_finished = false;
        is_running = true;
        if (! isTimerRunning())
            startTimer (TICK_MS);
    }

    void timerCallback() override
    {
        if (! fading_out)
        {
            Animation_Task_Base::timerCallback();
            return;
        }
        progress = juce::jlimit (0.0f, 1.0f, progress - step);
        if (progress <= 0.0f)
            finish();
    }
};
