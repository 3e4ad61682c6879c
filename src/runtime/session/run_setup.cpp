// Pointer releases of the run set-up chain: player mode, game mode, story level, map, difficulty
// and the start button of the officer screen. Each screen fills part of the selection run start reads.
#include <algorithm>

#include "game/coop_modes.hpp"
#include "game/map_library.hpp"
#include "runtime/session/runtime_session.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

namespace {

// A control missing from its dictionary arrives as an empty Variant and simply counts as not hit.
bool inside(const Variant& rect, Vector2 p) { return rect.is_rect2() && rect.as_rect2().has_point(p); }

// Returns the first rectangle holding the point, or -1. The search stops at the shorter of the
// rectangles and the count, so callers can use the result to index their own list: with 6
// rectangles and 4 maps, just 0 to 3 are tested.
int64_t hit_index(const Array& rects, int64_t count, Vector2 p) {
    for (int64_t i = 0; i < std::min<int64_t>(count, int64_t(rects.size())); ++i)
        if (inside(rects[size_t(i)], p)) return i;
    return -1;
}

// Steps through the pages in a ring. The remainder of a negative number is negative in C++, hence
// the second addition: from page 0 of 3, a step of -1 gives (-1 + 3) % 3 = 2. A page count of 0 is
// treated as 1.
int64_t wrap_page(int64_t page, int64_t pages, int64_t direction) {
    const int64_t n = std::max<int64_t>(1, pages);
    return ((page + direction) % n + n) % n;
}

// The result is the step for wrap_page; 0 means neither arrow was hit, so callers can test it
// directly as a condition.
int64_t paging(const Dictionary& controls, Vector2 p) {
    if (inside(controls.get("prev", Variant()), p)) return -1;
    if (inside(controls.get("next", Variant()), p)) return 1;
    return 0;
}

}  // namespace

// Map and room change together, so that current_room does not keep naming a room of the previous
// map. Without a map library the room stays as it was; place_officer sets it again when the run
// starts.
void RuntimeSession::choose_run_map(const std::string& map_id) {
    selected_map = map_id;
    if (map_lib) current_room = map_lib->get_start_room(map_id);
}

void RuntimeSession::release_on_player_mode(Vector2 pos) {
    const int64_t card = hit_index(player_mode_rects(), 2, pos);
    if (card == 0) begin_single_player_flow();
    else if (card == 1) begin_multiplayer_flow();
}

// Applies while a host sets up a shared shift. Outside that flow every mode passes, including
// those the server does not run.
bool RuntimeSession::mode_is_solo_only(std::string_view mode) const {
    return mp_in_lobby && mp_flow_context == "host_config" && !coop_server_runs_mode(mode);
}

// Both refusals return before anything is selected, so a tap on a locked or solo mode keeps the
// earlier choice.
void RuntimeSession::release_on_mode_select(Vector2 pos) {
    const int64_t card = hit_index(mode_rects(), int64_t(game_mode_defs.size()), pos);
    if (card < 0 || !game_mode_defs[size_t(card)].is_dictionary()) return;
    const std::string mode = game_mode_defs[size_t(card)].as_dictionary().get("id", "").as_string();
    if (mode == "backrooms" && !save_data.get("backrooms_unlocked", false).booleanize()) {
        play_sfx("hit", -15.0);
        return;
    }
    if (mode_is_solo_only(mode)) {
        add_floater("SOLO ONLY // A CREW CANNOT FINISH THIS MODE YET", Vector2(640, 360),
                    plume::Color::from_hex("#efb56a"), 2.2, true);
        play_sfx("hit", -15.0);
        return;
    }
    selected_game_mode = mode;
    // Built from the new mode here, then again once a map or a difficulty is picked.
    run_statuses = build_run_statuses();
    // Modes go on to the map screen unless a branch below names another one.
    std::string next = "map_select";
    if (mode == "story") {
        selected_shift_start_hour = 18;
        choose_run_map("story_city_01");
        next = "story_level_select";
    } else if (mode == "unarmed") {
        selected_shift_start_hour = 14;
        // A starting choice, which the map screen can still replace.
        choose_run_map("grand_hotel");
    } else if (mode == "unsecured") {
        selected_shift_start_hour = 8;
    } else if (mode == "backrooms") {
        selected_shift_start_hour = 22;
        // No map is asked for: place_officer draws one when the run starts. The player goes back
        // to a minimized menu instead.
        menu_ui_minimized = true;
        add_floater("BACKROOMS ACCESS // FIND THE UNMARKED DOOR", Vector2(640, 360), plume::Color(0.9f, 0.95f, 0.5f),
                    2.8, true);
        next = "menu";
    } else if (mode == "postal" || mode == "expedition") {
        selected_shift_start_hour = 20;
        if (mode == "expedition") choose_run_map("egyptian_tomb");
    }
    // Starts at the first page, not the one left from an earlier visit.
    if (next == "map_select") map_select_page = 0;
    screen = next;
    play_sfx("click");
}

// Five cards are hit-tested, but just the first two lead anywhere; a miss ends in the same branch
// as the remaining cards.
void RuntimeSession::release_on_story_level(Vector2 pos) {
    const int64_t card = hit_index(story_level_rects(), 5, pos);
    if (card == 0) {
        story_level_id = "story_level_1";
        choose_run_map("story_city_01");
    } else if (card == 1) {
        // Level 2 opens once the first level's id is in the saved list. A saved value that is not
        // an array counts as nothing completed.
        bool done = false;
        const Variant levels = save_data.get("story_completed_levels", Array());
        if (levels.is_array())
            for (const Variant& id : levels.as_array()) done = done || id.as_string() == "story_level_1";
        if (!done) {
            add_floater("LEVEL 2 LOCKED // COMPLETE FIRST SHIFT", Vector2(640, 360), plume::Color::from_hex("#efb56a"),
                        1.6, true);
            play_sfx("hit", -16.0);
            return;
        }
        story_level_id = "story_level_2";
        // impose_mode_map_and_hour sets the same hour at the start of the run, so a change has to
        // be made in both places.
        selected_shift_start_hour = 23;
        choose_run_map("vavezira_corvane");
    } else {
        return;  // the classified levels take no tap
    }
    play_sfx("click");
    screen = "difficulty_select";
}

void RuntimeSession::release_on_map_select(Vector2 pos) {
    const Array maps = get_visible_map_select_defs();
    // The arrows take part when there is more than one page, and they are tested first, so a tap
    // on one does not also pick a card.
    if (map_select_pages() > 1) {
        if (const int64_t d = paging(map_select_page_controls(), pos)) {
            map_select_page = wrap_page(map_select_page, map_select_pages(), d);
            play_sfx("click", -14.0);
            return;
        }
    }
    const int64_t card = hit_index(map_select_rects(), int64_t(maps.size()), pos);
    if (card < 0 || !maps[size_t(card)].is_dictionary()) return;
    const std::string id = maps[size_t(card)].as_dictionary().get("id", "").as_string();
    // The same rule stands in impose_mode_map_and_hour, which has the last word at the start; keep
    // the two alike.
    if (selected_game_mode == "unarmed") selected_shift_start_hour = id == "the_accordium" ? 18 : 14;
    choose_run_map(id);
    // Read after choose_run_map, because the definition is fetched without a map id and has to
    // come from the run's own state.
    if (selected_game_mode == "expedition")
        selected_shift_start_hour = expedition_map_definition().get("start_hour", 20).as_int();
    run_statuses = build_run_statuses();
    play_sfx("click");
    screen = "difficulty_select";
}

void RuntimeSession::release_on_difficulty_select(Vector2 pos) {
    if (difficulty_select_pages() > 1) {
        if (const int64_t d = paging(difficulty_page_controls(), pos)) {
            difficulty_select_page = wrap_page(difficulty_select_page, difficulty_select_pages(), d);
            play_sfx("click", -14.0);
            return;
        }
    }
    const int64_t chip = hit_index(difficulty_progression_rects(), int64_t(difficulty_defs.size()), pos);
    if (chip >= 0) {
        // A chip just turns to the page holding its difficulty and selects nothing. With four to a
        // page, chip 5 opens page 5 / 4 = 1.
        difficulty_select_page = chip / DIFFICULTIES_PER_SELECT_PAGE;
        play_sfx("click", -14.0);
        return;
    }
    const Array shown = difficulty_visible_indices();
    const int64_t card = hit_index(difficulty_rects(), int64_t(shown.size()), pos);
    if (card < 0) return;
    // The card number is a position on the page, not a row of difficulty_defs. If the page shows
    // rows 4, 5 and 6, card 1 means row 5. The row is checked against the list before use.
    const int64_t row = shown[size_t(card)].as_int();
    if (row < 0 || row >= int64_t(difficulty_defs.size()) || !difficulty_defs[size_t(row)].is_dictionary()) return;
    const std::string id = difficulty_defs[size_t(row)].as_dictionary().get("id", "").as_string();
    // Locked difficulties stay visible and explain themselves; selected_difficulty is left
    // unchanged.
    if (!difficulty_is_unlocked(id)) {
        add_floater("LOCKED // " + difficulty_unlock_requirement_text(id), Vector2(640, 360),
                    plume::Color(1.0f, 0.45f, 0.4f), 1.8, true);
        play_sfx("error");
        return;
    }
    selected_difficulty = id;
    run_statuses = build_run_statuses();
    play_sfx("click");
    screen = "officer_select";
}

// The rest of the officer screen: its paging, loadout rows, quick links and the start button.
bool RuntimeSession::release_on_officer_setup(Vector2 pos) {
    // Returns true as soon as one control has used the tap and false when none did, which leaves
    // the tap to the caller.
    if (const int64_t d = paging(officer_select_page_controls(), pos)) {
        // Rounds up: 13 officers at 6 to a page need (13 + 5) / 6 = 3 pages. An empty list still
        // has one page.
        const int64_t pages =
            std::max<int64_t>(1, (int64_t(skins.size()) + OFFICERS_PER_SELECT_PAGE - 1) / OFFICERS_PER_SELECT_PAGE);
        officer_select_page = wrap_page(officer_select_page, pages, d);
        play_sfx("click", -14.0);
        return true;
    }
    if (release_on_loadout_rows(pos)) return true;
    const Dictionary quick = officer_select_quick_rects();
    if (inside(quick.get("training", Variant()), pos)) {
        // Remembers this screen as the place to return to after training.
        training_return_screen = "officer_select";
        play_sfx("click", -14.0);
        screen = "training";
        return true;
    }
    if (inside(quick.get("classes", Variant()), pos)) {
        class_return_screen = "officer_select";
        play_sfx("click", -14.0);
        screen = "officer_classes";
        return true;
    }
    if (!start_shift_rect().has_point(pos)) return false;
    // In a lobby the button does not start a shift. It sends the player's profile, and the shared
    // settings too if this is the host setting one up, then goes back to the lobby.
    if (mp_in_lobby && !mp_game_active) {
        mp_submit_profile();
        if (mp_is_host && mp_flow_context == "host_config") mp_submit_shared_settings();
        // Cleared after the test above has read it; this also ends the limit of mode_is_solo_only.
        mp_flow_context.clear();
        play_sfx("click", -12.0);
        screen = "multiplayer_lobby";
    } else if (selected_game_mode == "story") {
        // Story runs go through their introduction instead of straight into start_game.
        begin_story_intro();
    } else {
        start_game();
    }
    return true;
}

}  // namespace marrowby
