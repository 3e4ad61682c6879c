#pragma once
// Time as the program reads it: a monotonic millisecond count for deadlines and the Unix time for
// stamps. Code that keeps deadlines or stamps takes a Clock by injection, so one clock serves a
// whole program and tests move time without waiting. Every clock here may be read from any thread.
#include <atomic>
#include <cstdint>
#include <memory>

namespace plume {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds from an arbitrary start; never goes back.
    virtual int64_t monotonic_ms() const = 0;
    // Seconds since the Unix epoch, with their fraction.
    virtual double unix_time() const = 0;
    // Whole seconds since the Unix epoch (rounded down), as stamps and signatures carry them.
    int64_t unix_seconds() const;
};

// The machine's clocks: steady time for the monotonic count, the system clock for Unix time.
class SystemClock final : public Clock {
public:
    int64_t monotonic_ms() const override;
    double unix_time() const override;
};

// The one system clock of the process.
const std::shared_ptr<Clock>& system_clock();

// A clock for tests: it stands still and moves only when told.
class TestClock final : public Clock {
public:
    explicit TestClock(double unix_time = 1'700'000'000.0, int64_t monotonic_ms = 0)
        : unix_time_(unix_time), monotonic_ms_(monotonic_ms) {}

    int64_t monotonic_ms() const override { return monotonic_ms_.load(); }
    double unix_time() const override { return unix_time_.load(); }

    // Both clocks move on by the same time (a negative step is ignored: time does not go back).
    void advance(double seconds);
    void advance_ms(int64_t ms);
    // The Unix time jumps (a wall clock may be set either way); the monotonic count stays.
    void set_unix_time(double seconds) { unix_time_.store(seconds); }

private:
    std::atomic<double> unix_time_;
    std::atomic<int64_t> monotonic_ms_;
};

}  // namespace plume
