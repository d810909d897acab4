// Whether audio still reaches an instance. The meters in its record keep the
// last values the audio thread published, so once the host stops calling
// process (transport off, plug-in deactivated or released) an editor would
// show the last audio for good. The audio thread only bumps a counter; the
// editors' clock compares it and puts the meters at rest when it stalls.
#pragma once

#include <atomic>
#include <cstdint>

struct Processor_Info;

class Audio_Activity
{
public:
    // No block for this long (or for three of the host's blocks, whichever
    // is longer) means the host has stopped: a few of the editor's ticks.
    static constexpr double quiet_after_ms = 150.0;

    // Audio thread, each time the meters have been published: no lock, no
    // allocation.
    void meters_published() noexcept { blocks.fetch_add (1, std::memory_order_release); }
    // The host prepares the processor: the longest block it will send.
    void prepared (double sample_rate, int block_size) noexcept
    {
        block_ms.store (sample_rate > 0.0 ? 1000.0 * (double) block_size / sample_rate : 0.0, std::memory_order_relaxed);
    }
    // The host released, reset or deactivated the processor.
    void released() noexcept { releases.fetch_add (1, std::memory_order_release); }

    // Message thread. True once each time the audio has stopped: when no
    // block came since the last release, or for longer than the quiet time.
    // The caller then puts the meters at rest.
    bool went_quiet (double now_ms) noexcept;
    bool is_quiet() const noexcept { return quiet; }
    // How many times the audio has stopped so far.
    std::uint32_t stops() const noexcept { return stop_count; }

private:
    std::atomic<std::uint32_t> blocks { 0 };
    std::atomic<std::uint32_t> releases { 0 };
    std::atomic<double> block_ms { 0.0 };

    // Message thread only.
    std::uint32_t seen_blocks = 0;
    std::uint32_t seen_releases = 0;
    double last_block_at_ms = 0.0;
    bool quiet = true;
    std::uint32_t stop_count = 0;
};

// What the meters of a record read after silence: levels at the floor the
// meters publish for silence, no gain reduction, no drive.
void rest_meters (Processor_Info& info) noexcept;
