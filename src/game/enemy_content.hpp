#pragma once
#include <string>

#include "plume/random.hpp"
#include "plume/variant.hpp"

namespace marrowby {

class MarrowbyEnemyContent {
public:
    MarrowbyEnemyContent() = delete;

    // One entry of the pool, uniformly by position (a kind listed twice is twice as likely);
    // the fallback for an empty pool, without drawing from rng.
    static std::string pick_from_pool(const plume::Array& pool, const std::string& fallback,
                                      plume::RandomNumberGenerator& rng);
};

}  // namespace marrowby
