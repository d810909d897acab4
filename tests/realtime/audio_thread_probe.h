// What the replaced operator new/delete and pthread_mutex_lock of the
// real-time tests count while a thread marks itself as the audio thread.
#pragma once

#include <pthread.h>
#include <atomic>

namespace audio_probe
{
extern thread_local bool in_audio_thread;
extern std::atomic<long> audio_allocations;
extern std::atomic<long> audio_frees;
// Mutexes the audio thread takes, but the one it may take.
extern std::atomic<long> audio_foreign_locks;
extern std::atomic<pthread_mutex_t*> allowed_audio_mutex;
// The last of those, so that a test can learn a lock it cannot name.
extern std::atomic<pthread_mutex_t*> last_foreign_mutex;

struct Audio_Thread_Scope
{
    Audio_Thread_Scope() { in_audio_thread = true; }
    ~Audio_Thread_Scope() { in_audio_thread = false; }
};
} // namespace audio_probe
