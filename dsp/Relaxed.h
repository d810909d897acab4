#pragma once

#include <atomic>

// A value that one thread writes and others read without a lock: single
// loads and stores, relaxed order.
template <typename T>
class Relaxed
{
public:
    Relaxed (T initial = T()) noexcept : value (initial) {}
    Relaxed (const Relaxed&) = delete;
    Relaxed& operator= (const Relaxed&) = delete;

    operator T() const noexcept { return value.load (std::memory_order_relaxed); }
    T load() const noexcept { return value.load (std::memory_order_relaxed); }
    Relaxed& operator= (T v) noexcept
    {
        value.store (v, std::memory_order_relaxed);
        return *this;
    }

private:
    std::atomic<T> value;
};

