#pragma once
// The shop icons of every equipment item, painted in the room art's pixel style: a 32 x 32 art
// grid (one art pixel = 2 x 2 logical units) written doubled as a 64 x 64 PNG.
#include <string>
#include <vector>

#include "raster.hpp"

namespace forge {

struct ItemIcon {
    std::string item_id;
    Raster art{32, 32};
};

// One icon per item id, in a fixed order; the same call gives the same pixels.
std::vector<ItemIcon> paint_item_icons();

}  // namespace forge
