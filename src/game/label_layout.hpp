#pragma once
// Where small labels over figures go so that none covers another or a label already placed, and
// every one stays inside the view.
#include <vector>

#include "plume/math.hpp"

namespace marrowby {

// One rectangle per wanted one, in order: the wanted place when it is free, else the nearest free
// place of a few tried above, beside and below it, each kept inside `bounds`. `taken` holds what
// must stay uncovered (the officer's own plate); every placed label is added to it.
std::vector<plume::Rect2> place_labels(const std::vector<plume::Rect2>& wanted, std::vector<plume::Rect2> taken,
                                       const plume::Rect2& bounds);

}  // namespace marrowby
