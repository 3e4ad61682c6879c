/*
 * Draws one kind at random from a pool.
 */
#include "game/enemy_content.hpp"

namespace marrowby {

std::string MarrowbyEnemyContent::pick_from_pool(const plume::Array& pool, const std::string& fallback,
                                                 plume::RandomNumberGenerator& rng) {
    if (pool.empty()) return fallback;
    // The upper bound is the last index: three entries give 0 to 2.
    const int64_t index = rng.randi_range(0, static_cast<int64_t>(pool.size()) - 1);
    return pool[static_cast<size_t>(index)].as_string();
}

}  // namespace marrowby
