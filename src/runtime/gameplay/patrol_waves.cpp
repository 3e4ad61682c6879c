// Patrol waves: kill goals, the boss cadence, intermissions and the banner over the play field.
#include <algorithm>
#include <string_view>

#include "game/content_megapack.hpp"
#include "runtime/gameplay/runtime_gameplay.hpp"
#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

namespace {

const plume::Vector2 WAVE_NOTICE_POS{640.0f, 185.0f};

// The goal factor in hundredths, so halves round away from zero exactly.
int64_t wave_goal_percent(const std::string& difficulty) {
    static constexpr std::pair<std::string_view, int64_t> factors[] = {
        {"weenie", 60}, {"understaffed", 116}, {"crime", 134}, {"mega", 152}, {"raid", 180}, {"nightmare_raid", 210},
    };
    for (const auto& [id, pct] : factors) {
        if (difficulty == id) return pct;
    }
    // An id missing from the table, "standard" among them, leaves the base goal unscaled.
    return 100;
}

}  // namespace

// The same four ids stand in is_patrol_mode_id in update.cpp, and mode_world_step asks both. A
// mode added to one list only would get no world step at all: no waves, no spawning and no enemy
// updates.
bool RuntimeGameplay::patrol_wave_mode_enabled() {
    return selected_game_mode == "standard" || selected_game_mode == "endless" || selected_game_mode == "unsecured" ||
           selected_game_mode == "postal";
}

// Computed in whole numbers: the 50 added before the division by 100 does the rounding. Wave 6 at
// "crime" has base 25, so 25 * 134 = 3350 becomes 3400 / 100 = 34. Wave 1 at "weenie" gives (600 +
// 50) / 100 = 6, the lowest goal the present table can yield, so the floor of 5 only bites if the
// factors or the base shrink.
int64_t RuntimeGameplay::patrol_wave_goal_for(int64_t wave) {
    const int64_t base = 7 + 3 * std::max<int64_t>(1, wave);
    const int64_t goal = (base * wave_goal_percent(selected_difficulty) + 50) / 100;
    return std::max<int64_t>(5, goal);
}

// The number of waves from one boss to the next, so a smaller value is harder. At "weenie" bosses
// follow waves 4, 8 and 12; at "raid" one follows each wave.
int64_t RuntimeGameplay::patrol_boss_every_waves() {
    const std::string& d = selected_difficulty;
    if (d == "weenie") return 4;
    if (d == "understaffed" || d == "crime" || d == "mega") return 2;
    if (d == "raid" || d == "nightmare_raid") return 1;
    return 3;
}

// An entry without a "boss" flag counts as an ordinary enemy, so a new kind of enemy holds the
// wave open unless it is marked.
int64_t RuntimeGameplay::patrol_remaining_non_boss_enemies() {
    int64_t count = 0;
    for (const plume::Variant& v : enemies) {
        if (!v.as_dictionary().get("boss", false).as_bool()) ++count;
    }
    return count;
}

// Not a pure query: once a standard shift's time is up it also arms completion, which makes the
// coming boss the last one whatever the cadence says. Call it only when a wave has really been
// won.
bool RuntimeGameplay::patrol_should_spawn_boss() {
    if (selected_game_mode == "standard" && elapsed >= shift_length) {
        patrol_wave_completion_armed = true;
        return true;
    }
    // Keeps the divisor of the modulo at 1 or more.
    const int64_t every = std::max<int64_t>(1, patrol_boss_every_waves());
    return patrol_wave_index % every == 0;
}

// Runs twice a frame from mode_world_step, the second time with a delta of 0 so that the
// intermission is not counted down twice. The "boss" phase has no branch here: it is left through
// patrol_wave_on_boss_defeated. While a finish is pending nothing moves, until decide_run_won
// takes the flag.
void RuntimeGameplay::update_patrol_wave_progression(double delta) {
    if (!patrol_wave_mode_enabled() || patrol_wave_finish_pending) return;
    // A goal of 0 or less means not yet set. It must be filled in before the comparison below,
    // which zero kills would otherwise already satisfy.
    if (patrol_wave_goal <= 0) patrol_wave_goal = patrol_wave_goal_for(patrol_wave_index);

    if (patrol_wave_phase == "wave") {
        // Every ordinary enemy on the map, also in rooms left behind, must be dealt with first.
        if (patrol_wave_kills >= patrol_wave_goal && patrol_remaining_non_boss_enemies() == 0) {
            if (patrol_should_spawn_boss()) patrol_wave_start_boss();
            else patrol_wave_start_intermission();
        }
    } else if (patrol_wave_phase == "intermission") {
        patrol_wave_intermission = std::max(0.0, patrol_wave_intermission - delta);
        if (patrol_wave_intermission <= 0.0) {
            // The index goes up before the goal is worked out, since the goal depends on it. The
            // kills must be back at 0 as well, because update_spawning stays paused while they
            // reach the goal.
            patrol_wave_index += 1;
            patrol_wave_kills = 0;
            patrol_wave_goal = patrol_wave_goal_for(patrol_wave_index);
            patrol_wave_phase = "wave";
            patrol_wave_boss_name.clear();
            spawn_timer = 0.2;
            add_floater(plume::fmt("WAVE %d // %d INCIDENTS", patrol_wave_index, patrol_wave_goal), WAVE_NOTICE_POS,
                        plume::Color::from_hex("#e8ee79"), 1.7, true);
        }
    }
}

// The "4" in the notice is plain text, so change it together with the 4.0 seconds.
void RuntimeGameplay::patrol_wave_start_intermission() {
    patrol_wave_phase = "intermission";
    patrol_wave_intermission = 4.0;
    patrol_wave_boss_name.clear();
    add_floater("AREA CLEAR // NEXT WAVE IN 4", WAVE_NOTICE_POS, plume::Color::from_hex("#80d9c7"), 1.4, true);
}

void RuntimeGameplay::patrol_wave_start_boss() {
    patrol_wave_phase = "boss";
    // Raised before the boss is chosen, because both the expedition choice and the odd or even
    // fallback use the new number.
    patrol_wave_boss_cycle += 1;

    // The first source that names a boss wins: the megapack's boss for this map, then the
    // expedition content, then the built-in pair. In that pair odd cycles bring
    // "property_manager_q" and even ones patrol_final_boss_kind().
    std::string kind = content_megapack ? content_megapack->final_boss(selected_map) : std::string();
    if (kind.empty() && expedition_content)
        kind = expedition_content->patrol_boss_kind(selected_map, patrol_wave_boss_cycle, patrol_wave_completion_armed);
    if (kind.empty()) kind = patrol_wave_boss_cycle % 2 == 1 ? "property_manager_q" : patrol_final_boss_kind();

    patrol_wave_boss_name = difficulty_boss_display_name(kind);
    spawn_boss(kind);
    add_floater(plume::fmt("BOSS %d // %s", patrol_wave_boss_cycle, patrol_wave_boss_name), WAVE_NOTICE_POS,
                plume::Color::from_hex("#ef777c"), 2.2, true);
}

// The final boss only sets the pending flag; decide_run_won ends the run at the end of the frame,
// after the common tail. After any other boss the checkpoint is secured last, when the phase and
// countdown are already those of the intermission.
void RuntimeGameplay::patrol_wave_on_boss_defeated() {
    if (patrol_wave_completion_armed && selected_game_mode == "standard") {
        patrol_wave_phase = "complete";
        patrol_wave_finish_pending = true;
        return;
    }
    patrol_wave_start_intermission();
    secure_standard_checkpoint();
}

// Fixed names come first, then the content that knows the kind. A kind with no name there falls
// back to its id, so "night_clerk" would read "NIGHT CLERK".
std::string RuntimeGameplay::difficulty_boss_display_name(const std::string& kind) {
    if (kind == "property_manager_q") return "PROPERTY MANAGER Q";
    if (kind == "ufo_boss") return "UNAUTHORIZED UFO";
    if (kind == "supervisor") return "NIGHT SUPERVISOR";
    std::string name;
    if (content_megapack && content_megapack->is_content_enemy(kind))
        name = content_megapack->enemy_definition(kind).get("name", "").as_string();
    else if (expedition_content && expedition_content->is_expedition_enemy(kind))
        name = expedition_content->enemy_definition(kind).get("name", "").as_string();
    if (!name.empty()) return name;
    return plume::to_upper(plume::replace_all(kind, "_", " "));
}

void RuntimeGameplay::draw_wave_progression_overlay() {
    if (screen != "game" || draw_canvas == nullptr) return;
    std::string phase = patrol_wave_phase;
    int64_t wave = patrol_wave_index, kills = patrol_wave_kills, goal = patrol_wave_goal;
    int64_t cycle = patrol_wave_boss_cycle;
    std::string boss_name = patrol_wave_boss_name;
    double intermission = patrol_wave_intermission;
    // In a shared run update_game returns before the world step, so the local wave fields are not
    // advanced there and the mp_ set is shown instead.
    if (mp_game_active) {
        phase = mp_wave_phase;
        wave = mp_wave_index;
        kills = mp_wave_kills;
        goal = mp_wave_goal;
        cycle = mp_wave_boss_cycle;
        boss_name = mp_wave_boss_name;
        intermission = mp_wave_intermission;
    }
    if (phase.empty() || phase == "authored" || !patrol_wave_mode_enabled()) return;

    std::string text;
    if (phase == "wave")
        text = plume::fmt("WAVE %d  //  %d / %d", std::max<int64_t>(1, wave), std::max<int64_t>(0, kills),
                          std::max<int64_t>(1, goal));
    else if (phase == "boss")
        text = plume::fmt("BOSS %d  //  %s", std::max<int64_t>(1, cycle),
                          boss_name.empty() ? std::string("INCIDENT ESCALATION") : boss_name);
    else if (phase == "intermission") text = plume::fmt("AREA CLEAR  //  NEXT WAVE %.1f", std::max(0.0, intermission));
    else if (phase == "complete") text = "SHIFT COMPLETE";
    else if (phase == "failed") text = "SHIFT FAILED";
    // A phase with no text above draws nothing, not even an empty box.
    if (text.empty()) return;

    const plume::Color accent = phase == "boss"           ? plume::Color::from_hex("#ef777c")
                                : phase == "intermission" ? plume::Color::from_hex("#80d9c7")
                                                          : plume::Color::from_hex("#e8ee79");
    const plume::Rect2 box(430, 108, 420, 28);
    plume::Canvas& canvas = *draw_canvas;
    canvas.draw_rect(box, plume::Color(0.02, 0.04, 0.045, 0.9), true);
    canvas.draw_rect(box, accent, false, 1.0f);
    // The 400 wide text area leaves 10 on either side of the 420 wide box.
    canvas.draw_string(plume::Vector2(440, 128), text, 11, accent, plume::TextAlign::CENTER, 400.0f);
}

}  // namespace marrowby
