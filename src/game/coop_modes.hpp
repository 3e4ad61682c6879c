#pragma once
// Which game modes a crew can play to an end on the co-op server. The server runs waves only in
// these; every other mode runs there without a goal and ends only when every officer is down, so
// a crew could start a shift it can never win.
#include <algorithm>
#include <array>
#include <string_view>

namespace marrowby {

inline constexpr std::array<std::string_view, 4> COOP_WAVE_MODES{"standard", "endless", "unsecured", "postal"};

inline bool coop_server_runs_mode(std::string_view mode) {
    return std::find(COOP_WAVE_MODES.begin(), COOP_WAVE_MODES.end(), mode) != COOP_WAVE_MODES.end();
}

}  // namespace marrowby
