#pragma once
// Waiting in tests for what real processes and sockets do. A wait looks at its condition between
// frames until a deadline of real time, so a busy machine only makes it longer. A count of frames
// is no wait: frames take no time when the game's clock is the test's, and the other program
// answers when the machine lets it.
#include <chrono>
#include <functional>
#include <thread>

namespace marrowby::testing {

// Calls `frame` until `done` holds (true) or `timeout_ms` of real time passed (then the last
// answer of `done`), pausing `pause_ms` between frames so the other side gets the processor.
inline bool frames_until(const std::function<void()>& frame, const std::function<bool()>& done, int timeout_ms = 15000,
                         int pause_ms = 2) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return done();
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
    return true;
}

}  // namespace marrowby::testing
