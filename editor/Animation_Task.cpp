/*
 * Advances progress on each timer tick, passes control to the subclass handler and stops the timer
 * at 1.
 */
#include "editor/Animation_Task.h"

void Animation_Task_Base::timerCallback()
{
    progress = juce::jlimit (0.0f, 1.0f, progress + step);
    // Runs before the end check, so the handler also sees progress 1.
    handle_animation();
    if (progress >= 1.0f)
        finish();
}

void Animation_Task_Base::restart()
{
    if (is_running)
        return;
    is_finished = false;
    is_running = true;
    progress = 0.0f;
    if (! isTimerRunning())
        startTimer (TICK_MS);
}

void Animation_Task_Base::cancel()
{
    finish();
}

void Animation_Task_Base::finish()
{
    is_finished = true;
    is_running = false;
    stopTimer();
}
