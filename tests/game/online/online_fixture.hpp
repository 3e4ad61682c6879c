#pragma once
// The bridge and the checker on a tree of their own, stepped until what a test waits for happens.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "plume/main_loop.hpp"

namespace marrowby::testing {

// Steps the tree at 60 frames a second of game time until `done`, for at most `seconds` of real time.
inline bool step_until(plume::SceneTree& tree, const std::function<bool()>& done, double seconds = 20.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        tree.step(1.0 / 60.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace marrowby::testing
