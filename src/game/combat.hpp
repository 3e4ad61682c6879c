#pragma once
#include <cstdint>

#include "plume/math.hpp"

namespace marrowby {

class MarrowbyCombat {
public:
    MarrowbyCombat() = delete;

    // The officer's projectile colour by the level of the damage upgrade (clamped to 0..5):
    // level 0 keeps base_color.
    static plume::Color damage_upgrade_projectile_color(int64_t rank,
                                                        plume::Color base_color = plume::Color::from_hex("#72e7ee"));
};

}  // namespace marrowby
