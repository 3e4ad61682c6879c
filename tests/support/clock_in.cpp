/*
 * Walks the menus by clicking the rectangles the runtime lays out, running a frame after the taps
 * so that the next screen is there to read. The first function goes from the menu to a chosen
 * mode, the second from the map choice into the shift.
 */
#include "support/clock_in.hpp"

namespace marrowby::testing {

namespace {

plume::Vector2 centre(const plume::Variant& rect) { return rect.as_rect2().get_center(); }

}  // namespace

bool clock_in_to_mode(Harness& h, const std::string& mode_id) {
    auto& rt = h.runtime();
    if (rt.screen != "menu") return false;
    for (const plume::Variant& b : rt.menu_button_rects())
        if (b.as_dictionary().get("action", "").as_string() == "play") h.click(centre(b.as_dictionary().get("rect")));
    h.step();
    if (rt.screen != "player_mode_select") return false;
    h.click(centre(rt.player_mode_rects()[0]));
    h.step();
    if (rt.screen != "mode_select") return false;
    size_t mode = 0;
    // The position in the definitions is also the index into `mode_rects()`: an id found third is
    // clicked at rectangle 2.
    while (mode < rt.game_mode_defs.size() &&
           rt.game_mode_defs[mode].as_dictionary().get("id", "").as_string() != mode_id)
        ++mode;
    if (mode == rt.game_mode_defs.size()) return false;
    h.click(centre(rt.mode_rects()[mode]));
    h.step();
    return true;
}

bool start_on_map(Harness& h, const std::string& map_id) {
    auto& rt = h.runtime();
    const plume::Array offered = rt.get_visible_map_select_defs();
    size_t at = 0;
    while (at < offered.size() && offered[at].as_dictionary().get("id", "").as_string() != map_id) ++at;
    // Without this check an unknown map would index past the last rectangle.
    if (at == offered.size()) return false;
    h.click(centre(rt.map_select_rects()[at]));
    h.step();
    h.click(centre(rt.difficulty_rects()[0]));
    h.step();
    h.click(centre(plume::Variant(rt.start_shift_rect())));
    h.step();
    return rt.screen == "game" && rt.selected_map == map_id;
}

}  // namespace marrowby::testing
