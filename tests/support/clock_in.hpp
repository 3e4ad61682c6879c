#pragma once
// Clocking in the way a player does, each tap at the centre of the control's laid-out rectangle.
#include <string>

#include "support/harness.hpp"

namespace marrowby::testing {

// From the menu: CLOCK IN, single player and the mode's card. False when a screen on the way is not
// the expected one or the menus offer no such mode.
bool clock_in_to_mode(Harness& h, const std::string& mode_id);

// From the map select: the map's card, the first contract and the start button. False when the map
// is not offered or the shift did not start on it.
bool start_on_map(Harness& h, const std::string& map_id);

}  // namespace marrowby::testing
