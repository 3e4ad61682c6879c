/*
 * Picks a projectile colour from a fixed five-step ramp by upgrade rank.
 */
#include "game/combat.hpp"

#include <algorithm>
#include <array>

namespace marrowby {

plume::Color MarrowbyCombat::damage_upgrade_projectile_color(int64_t rank, plume::Color base_color) {
    static const std::array<plume::Color, 5> by_level = {
        plume::Color::from_hex("#76f0b1"), plume::Color::from_hex("#d6ea72"), plume::Color::from_hex("#ffd166"),
        plume::Color::from_hex("#ff9b5e"), plume::Color::from_hex("#ff6fae"),
    };
    const int64_t level = std::clamp<int64_t>(rank, 0, 5);
    // Level 1 maps to index 0; rank 9 clamps to 5 and reads index 4.
    return level == 0 ? base_color : by_level[static_cast<size_t>(level - 1)];
}

}  // namespace marrowby
