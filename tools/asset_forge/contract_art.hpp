#pragma once
// The contract cards' art on the difficulty select: one night scene per difficulty, the same lot
// under a growing crowd, painted in the room art's chunky style at half the card's art box
// (326 x 150) and written doubled.
#include <string>
#include <vector>

#include "raster.hpp"

namespace forge {

inline constexpr int CONTRACT_ART_W = 163;
inline constexpr int CONTRACT_ART_H = 75;

struct ContractArt {
    std::string id;  // the difficulty id the card loads the picture by
    Raster art{CONTRACT_ART_W, CONTRACT_ART_H};
};

std::vector<ContractArt> paint_contract_art();
// Writes <out>/<difficulty id>.png for every difficulty; 0 on success.
int forge_contract_art(const std::string& out_dir);

}  // namespace forge
