/*
 * Adapts the standard steady and system clocks to the units the interface promises, and steps the
 * test clock's two readings, each held in its own atomic.
 */
#include "plume/clock.hpp"

#include <chrono>
#include <cmath>

namespace plume {

// Floor matters before the epoch: -0.5 becomes -1, where a bare cast would give 0.
int64_t Clock::unix_seconds() const { return static_cast<int64_t>(std::floor(unix_time())); }

int64_t SystemClock::monotonic_ms() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

double SystemClock::unix_time() const {
    using namespace std::chrono;
    return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
}

const std::shared_ptr<Clock>& system_clock() {
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

// The negated comparison refuses NaN along with zero and negative steps.
void TestClock::advance(double seconds) {
    // Steps past a few centuries are refused with the rest: they cannot be counted in ms.
    if (!(seconds > 0.0) || seconds > 1e10) return;
    monotonic_ms_.fetch_add(static_cast<int64_t>(std::llround(seconds * 1000.0)));
    // A failed exchange reloads now, so the step is added to the latest value.
    double now = unix_time_.load();
    while (!unix_time_.compare_exchange_weak(now, now + seconds)) {
    }
}

void TestClock::advance_ms(int64_t ms) {
    if (ms <= 0) return;
    monotonic_ms_.fetch_add(ms);
    double now = unix_time_.load();
    while (!unix_time_.compare_exchange_weak(now, now + static_cast<double>(ms) / 1000.0)) {
    }
}

}  // namespace plume
