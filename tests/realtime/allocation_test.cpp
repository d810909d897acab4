// Proves that the audio thread neither allocates nor frees once prepared.
// operator new/delete are replaced for this whole binary; only calls made
// while `audio_thread_scope` is active are counted.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <pthread.h>
#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "tests/support/editor_test_support.h"

#include "tests/realtime/audio_thread_probe.h"

// Shared with the other real-time tests of this binary.
namespace audio_probe
{
thread_local bool in_audio_thread = false;
std::atomic<long> audio_allocations { 0 };
std::atomic<long> audio_frees { 0 };
std::atomic<long> audio_foreign_locks { 0 };
std::atomic<pthread_mutex_t*> allowed_audio_mutex { nullptr };
std::atomic<pthread_mutex_t*> last_foreign_mutex { nullptr };
} // namespace audio_probe
using namespace audio_probe;

void* operator new (std::size_t size)
{
    if (in_audio_thread)
        audio_allocations.fetch_add (1);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (in_audio_thread)
        audio_allocations.fetch_add (1);
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& t) noexcept { return operator new (size, t); }
void operator delete (void* p) noexcept
{
    if (p != nullptr && in_audio_thread)
        audio_frees.fetch_add (1);
    std::free (p);
}
void operator delete[] (void* p) noexcept { operator delete (p); }
void operator delete (void* p, std::size_t) noexcept { operator delete (p); }
void operator delete[] (void* p, std::size_t) noexcept { operator delete (p); }

// Every mutex the process takes passes here first (glibc's own entry points
// under their versioned internal names).
extern "C" int real_pthread_mutex_lock (pthread_mutex_t*);
extern "C" int real_pthread_mutex_trylock (pthread_mutex_t*);
__asm__ (".symver real_pthread_mutex_lock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__ (".symver real_pthread_mutex_trylock, __pthread_mutex_trylock@GLIBC_2.2.5");

extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    if (in_audio_thread && m != allowed_audio_mutex.load())
    {
        audio_foreign_locks.fetch_add (1);
        last_foreign_mutex.store (m);
    }
    return real_pthread_mutex_lock (m);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* m)
{
    if (in_audio_thread && m != allowed_audio_mutex.load())
    {
        audio_foreign_locks.fetch_add (1);
        last_foreign_mutex.store (m);
    }
    return real_pthread_mutex_trylock (m);
}

namespace
{
struct Host_Block
{
    SolvaneAudioProcessor& p;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::Random random { 11 };

    Host_Block (SolvaneAudioProcessor& proc, int max_block) : p (proc), buffer (4, max_block) {}

    // Runs one block of n samples as the host's audio thread would, with
    // every parameter change of `changes` delivered inside the callback.
    template <typename Changes>
    void run (int n, Changes&& changes)
    {
        buffer.setSize (4, n, false, false, true);
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
        const Audio_Thread_Scope scope;
        changes();
        const juce::ScopedLock sl (p.getCallbackLock());
        p.processBlock (buffer, midi);
    }
};
} // namespace

TEST (Realtime, NoAllocationOnTheAudioThreadWhileEveryParameterMoves)
{
    SolvaneAudioProcessor p;
    const int max_block = 512;
    p.prepareToPlay (48000.0, max_block);
    auto params = p.getParameters();
    ASSERT_GE (params.size(), 176);

    Host_Block host (p, max_block);
    // Warm-up: the first blocks with default settings.
    for (int i = 0; i < 4; ++i)
        host.run (max_block, [] {});
    audio_allocations = 0;
    audio_frees = 0;

    juce::Random r (5);
    const int sizes[] { 1, 7, 64, 333, 512, 2048 };
    for (int round = 0; round < 40; ++round)
    {
        const int n = sizes[round % 6];
        host.run (n, [&] {
            // Automation as a host delivers it: from the audio thread, on
            // every parameter, including enables, shapes, types and bypass.
            for (auto* param : params)
                param->setValueNotifyingHost (r.nextFloat());
        });
        host.run (n, [] {});
    }
    EXPECT_EQ (audio_allocations.load(), 0);
    EXPECT_EQ (audio_frees.load(), 0);
}

TEST (Realtime, AnAnimatingEditorAddsNoLockAndNoAllocationToTheAudioThread)
{
    // The callback lock is a CriticalSection around one pthread mutex.
    static_assert (sizeof (juce::CriticalSection) == sizeof (pthread_mutex_t));
    editor_test::Fake_Pointer pointer;
    SolvaneAudioProcessor p;
    const int max_block = 256;
    p.prepareToPlay (48000.0, max_block);
    allowed_audio_mutex = reinterpret_cast<pthread_mutex_t*> (const_cast<juce::CriticalSection*> (&p.getCallbackLock()));

    auto editor = std::make_unique<SolvaneAudioProcessorEditor> (p);
    editor->addToDesktop (0);
    editor->setVisible (true);

    Host_Block host (p, max_block);
    for (int i = 0; i < 4; ++i)
        host.run (max_block, [] {});
    audio_allocations = 0;
    audio_frees = 0;
    audio_foreign_locks = 0;

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        while (running.load())
        {
            host.run (max_block, [] {});
            blocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // The message thread meanwhile: the clock, panel animations, balloons
    // and the hint, the strip rebuilt.
    auto& hub = editor->editor_children;
    for (int round = 0; round < 8; ++round)
    {
        const int next = (hub.selected_module_index + 1) % 4;
        hub.module_change_callback (next);
        hub.selected_module_index = next;
        hub.show_hint ("round");
        hub.show_fukidashi (&editor->input_slider.y_panel_info, nullptr, nullptr);
        hub.recreate_select_buttons = true;
        editor_test::pump_messages (150);
        hub.hide_all_fukidashi();
    }
    running.store (false);
    audio.join();

    EXPECT_GT (blocks.load(), 100);
    EXPECT_EQ (audio_allocations.load(), 0);
    EXPECT_EQ (audio_frees.load(), 0);
    EXPECT_EQ (audio_foreign_locks.load(), 0) << "the audio thread takes only the callback lock";
    allowed_audio_mutex = nullptr;
    editor.reset();
}
