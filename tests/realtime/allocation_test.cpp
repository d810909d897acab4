// Proves that the audio thread neither allocates nor frees once prepared.
// operator new/delete are replaced for this whole binary; only calls made
// while `audio_thread_scope` is active are counted.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <cstdlib>
#include <new>

#include "processor/PluginProcessor.h"

namespace
{
thread_local bool in_audio_thread = false;
std::atomic<long> audio_allocations { 0 };
std::atomic<long> audio_frees { 0 };

struct Audio_Thread_Scope
{
    Audio_Thread_Scope() { in_audio_thread = true; }
    ~Audio_Thread_Scope() { in_audio_thread = false; }
};
} // namespace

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
