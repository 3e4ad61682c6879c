#pragma once
// The ids of every achievement the game can unlock, in table order: what the website accepts from
// a badge sync.
#include <string_view>
#include <vector>

namespace marrowby {

std::vector<std::string_view> achievement_ids();

}  // namespace marrowby
