/*
 * Turns the block and release counters into one notice per stop, after which the caller puts the
 * record's meters at silence with rest_meters(). `quiet` holds until a new block arrives, which
 * keeps one stop from being reported twice.
 */
#include "processor/Audio_Activity.h"

#include <algorithm>

#include "processor/Processor_Info.h"

bool Audio_Activity::went_quiet (double now_ms) noexcept
{
    const auto b = blocks.load (std::memory_order_acquire);
    const auto r = releases.load (std::memory_order_acquire);
    // Released with no block since the last look: the host stopped now.
    bool released_now = false;
    if (r != seen_releases)
    {
        seen_releases = r;
        // Equal block counts mean nothing was published since the last look; otherwise the stop is
        // left to the time limit.
        released_now = b == seen_blocks;
    }
    if (b != seen_blocks)
    {
        seen_blocks = b;
        last_block_at_ms = now_ms;
        quiet = false;
        return false;
    }
    if (quiet)
        return false;
    // With 8192 samples at 44100 Hz a block lasts about 186 ms, so the limit is about 557 ms;
    // unprepared, block_ms is 0 and 150 ms applies.
    const double limit = std::max (quiet_after_ms, 3.0 * block_ms.load (std::memory_order_relaxed));
    if (released_now || now_ms - last_block_at_ms > limit)
    {
        quiet = true;
        ++stop_count;
        return true;
    }
    return false;
}

void rest_meters (Processor_Info& info) noexcept
{
    constexpr float floor_db = -100.0f;
    for (auto* level : { &info.input_level_db, &info.output_level_db, &info.sidechain_level_db, &info.comp_input_level_db,
                         &info.comp_output_level_db, &info.gate_input_level_db, &info.gate_output_level_db })
        level->set (floor_db, floor_db);
    info.comp_gain_reduction_db.set (0.0f, 0.0f);
    info.gate_gain_reduction_db.set (0.0f, 0.0f);
    for (int c = 0; c < 2; ++c)
        for (auto* level : { &info.eq_input_level_db[c], &info.eq_output_level_db[c] })
            level->set (floor_db, floor_db);
    info.distortion_level.store (0.0f, std::memory_order_release);
}
