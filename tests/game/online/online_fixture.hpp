#pragma once
// The bridge and the checker on a tree of their own, stepped until what a test waits for happens.
#include <gtest/gtest.h>

#include <functional>

#include "plume/main_loop.hpp"
#include "support/real_time_wait.hpp"

namespace marrowby::testing {

// Steps the tree at 60 frames a second of game time until `done`, for at most `seconds` of real time.
inline bool step_until(plume::SceneTree& tree, const std::function<bool()>& done, double seconds = 20.0) {
    return frames_until([&] { tree.step(1.0 / 60.0); }, done, static_cast<int>(seconds * 1000.0), 1);
}

}  // namespace marrowby::testing
