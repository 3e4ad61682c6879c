// The end of a shift: pay, statistics, the run's score and the summary record, saved at once; the
// shift clock's texts; and the summary's one button back to the menu or the lobby.
#include <cmath>

#include "game/ambient_player.hpp"
#include "plume/format.hpp"
#include "runtime/session/runtime_session.hpp"
#include "runtime/session/save_values.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

namespace {

// Real seconds that move the story clock on by one hour. From a start at 18, 540 seconds give 18 +
// 540 / 180 = 21.
constexpr double STORY_SECONDS_PER_HOUR = 180.0;
constexpr double VICTORY_BONUS = 250.0;
// "FILE REPORT & RETURN", as the layout draws it.
constexpr plume::Rect2 SUMMARY_RETURN_AREA{455, 600, 370, 60};

// Halves away from zero; a broken product pays nothing rather than an undefined amount.
int64_t round_pay(double amount) {
    if (!std::isfinite(amount)) return 0;
    // The clamp has to come before the cast, because converting a double outside the range of
    // int64_t is undefined. The rounding takes 2.5 to 3 and -2.5 to -3.
    const double limit = double(save_values::INTEGER_LIMIT);
    return int64_t(std::round(std::clamp(amount, -limit, limit)));
}

// A statistic not yet in the record reads as 0, so a first run can add to it or beat it without
// special handling.
int64_t stat_int(const Dictionary& stats, const char* key) { return stats.get(key, 0).as_int(); }
double stat_real(const Dictionary& stats, const char* key) { return stats.get(key, 0.0).as_float(); }

// The earned amount is already net of the deductions. The deductions are kept beside it for the
// summary and must not be subtracted again.
struct Pay {
    int64_t earned = 0;
    int64_t deductions = 0;
};

// What the vev Uravozevi shift and the expedition add to the record; neutral outside them.
struct ModeTerms {
    // Filled when the accordium flag is set and empty otherwise, so readers test the flag first.
    Dictionary accordium_score;
    bool accordium = false;
    bool expedition = false;
};

// Adds up the pay in whole credits, rounding each part on its own. A solo win with 40 kills, 603
// seconds and a multiplier of 1.5 gives floor(150.75) = 150 for time, (80 + 150) * 1.5 = 345, then
// 375 for the victory, 720 in all.
Pay compute_pay(RuntimeSession& rt, bool victory, double base_time, const ModeTerms& terms) {
    const double time_share = std::floor(base_time / 4.0);
    int64_t earned;
    if (rt.mp_game_active) {
        // The shared run's kill pay is the server's; only the mode's own rate scales the time.
        const double mode_mult = save_values::real_or(rt.get_game_mode_def(), "credit_mult", 1.0);
        // A negative server figure counts as 0, so it cannot eat into the time share.
        earned = std::max<int64_t>(0, rt.mp_authoritative_reward_points) + round_pay(time_share * mode_mult);
    } else {
        earned = round_pay((double(rt.kills) * 2.0 + time_share) * rt.run_credit_mult);
    }
    if (victory) earned += round_pay(VICTORY_BONUS * rt.run_credit_mult);
    // The completion bonus is paid as it stands, without run_credit_mult, and a lost expedition
    // gets none.
    if (victory && terms.expedition)
        earned += round_pay(save_values::real_or(rt.expedition_state, "completion_bonus", 0.0));

    Pay pay;
    if (terms.accordium) {
        earned += round_pay(save_values::real_or(terms.accordium_score, "bonus", 0.0));
        // A negative deduction becomes 0, so it can never turn into extra pay.
        pay.deductions =
            std::max<int64_t>(0, round_pay(save_values::real_or(rt.accordium_state, "run_deductions", 0.0)));
        // Deductions can use up this run's pay but do not reach the saved balance: 300 earned
        // against 450 deducted pays 0, while the summary still shows 450. This step stays last so
        // that the bonuses above count against the deductions.
        earned = std::max<int64_t>(0, earned - pay.deductions);
    }
    pay.earned = save_values::clamp_integer(earned);
    return pay;
}

// Counts the run into the lasting record. Totals grow, while the best values keep the larger of
// old and new, so a weaker run leaves them alone. The run counter is not touched here, since
// count_and_save_run raised it at the start.
void record_statistics(RuntimeSession& rt, bool victory, double base_time) {
    Dictionary stats = save_values::stats_record(rt.save_data);
    stats.set("total_kills", save_values::clamp_integer(stat_int(stats, "total_kills") + rt.kills));
    stats.set("best_kills", std::max(stat_int(stats, "best_kills"), rt.kills));
    stats.set("best_time", std::max(stat_real(stats, "best_time"), base_time));
    if (rt.selected_game_mode == "unsecured")
        stats.set("unsecured_best_time", std::max(stat_real(stats, "unsecured_best_time"), base_time));
    if (rt.selected_game_mode == "backrooms")
        stats.set("backrooms_best_rooms", std::max(stat_int(stats, "backrooms_best_rooms"), rt.backrooms_room_count));
    // A lost run stops here: it has counted for totals and bests, but not as a win or a cleared
    // difficulty.
    if (!victory) return;
    stats.set("wins", stat_int(stats, "wins") + 1);
    rt.record_difficulty_clear(rt.selected_difficulty);
}

// Builds the record the summary screen shows. Outside their mode, accordium_score and
// expedition_integrity are -1, which tells "does not apply" from a real 0. Crate and incident
// credits are listed for display and are not part of the earned amount. The statuses are copied
// deeply, so later changes to the run's own list leave the record as it was.
Dictionary summary_record(RuntimeSession& rt, bool victory, double base_time, const Pay& pay, const ModeTerms& terms,
                          const Dictionary& performance) {
    const Dictionary& acc = terms.accordium_score;
    // Kept as Variant so the type can be tested below; a value that is not a string falls back to
    // the same default as a missing one.
    const Variant calling_card = performance.get("calling_card", "Officer");
    const Variant rating = performance.get("rating", "-F");
    return Dictionary{
        {"victory", victory},
        {"earned", pay.earned},
        {"deductions", pay.deductions},
        {"crate_credits", rt.run_crate_credits},
        {"incident_credits", rt.run_incident_credits},
        {"incidents_fixed", rt.run_incidents_fixed},
        {"kills", rt.kills},
        {"time", base_time},
        {"level", rt.level},
        {"statuses", rt.run_statuses.duplicate(true)},
        {"failure_reason", rt.run_failure_reason},
        {"backrooms_rooms", rt.selected_game_mode == "backrooms" ? rt.backrooms_room_count : int64_t(0)},
        {"accordium_score", terms.accordium ? round_pay(save_values::real_or(acc, "score", 0.0)) : int64_t(-1)},
        {"accordium_rating", terms.accordium ? acc.get("rating", "").as_string() : std::string()},
        {"accordium_bonus", terms.accordium ? round_pay(save_values::real_or(acc, "bonus", 0.0)) : int64_t(0)},
        {"accordium_tasks",
         terms.accordium ? round_pay(save_values::real_or(rt.accordium_state, "tasks_completed", 0.0)) : int64_t(0)},
        {"expedition_map", terms.expedition ? rt.selected_map : std::string()},
        {"expedition_bosses", terms.expedition ? rt.expedition_list_size("bosses_defeated") : int64_t(0)},
        {"expedition_secrets", terms.expedition ? rt.expedition_list_size("secrets_found") : int64_t(0)},
        {"expedition_integrity",
         terms.expedition ? round_pay(save_values::real_or(rt.expedition_state, "objective_integrity", 100.0))
                          : int64_t(-1)},
        {"police_calls", rt.run_police_calls},
        {"shift_chews", rt.run_shift_chews},
        {"final_score", performance.get("score", 0).as_int()},
        {"rating", rating.is_string() ? rating.str() : std::string("-F")},
        {"score_points", performance.get("points", 0).as_int()},
        {"calling_card", calling_card.is_string() ? calling_card.str() : std::string("Officer")},
    };
}

}  // namespace

// Closes the run in a fixed order: final figures first, then pay, statistics and the summary made
// from them, then one save, and last the change of screen.
void RuntimeSession::end_run(bool victory) {
    // A run ends once: any later call finds the summary.
    if (screen != "game") return;

    checkpoint_resume_prompt = false;
    standard_checkpoint = Dictionary();
    if (ambient_player) ambient_player->stop();

    // A timed shift counts no more than its length: with a length of 600, an elapsed time of
    // 600.02 is recorded as 600. Endless modes count the full time.
    const double base_time = is_endless_game_mode() ? elapsed : std::min(elapsed, shift_length);
    ModeTerms terms;
    terms.accordium = is_accordium_run();
    terms.expedition = is_expedition_run();
    // Needed before compute_pay, which takes the bonus from this result.
    if (terms.accordium) terms.accordium_score = accordium_finalize_shift_score(victory);
    // The server's count replaces the local one before the statistics and the summary read it.
    if (mp_game_active) kills = mp_authoritative_kills;

    const Pay pay = compute_pay(*this, victory, base_time, terms);
    save_data.set("credits", save_values::clamp_integer(save_data.get("credits", 0).as_int() + pay.earned));
    record_statistics(*this, victory, base_time);
    const Dictionary performance = finalize_global_run_performance(victory, base_time);
    last_summary = summary_record(*this, victory, base_time, pay, terms, performance);
    // A shared shift's summary also shows what the server counted for the whole crew.
    if (mp_game_active)
        last_summary.set("crew", Dictionary{{"kills", std::max(mp_crew_kills, kills)},
                                            {"wave", mp_wave_index},
                                            {"bosses_defeated", run_boss_kills},
                                            {"officers", int64_t(mp_remote_players.size()) + 1}});

    // The loadout is stored after credits and statistics have changed, so the save that follows
    // holds the whole result of the run.
    save_active_loadout_to_officer(content_current_officer_id());
    save_game();

    // Leaving "game" is what makes a second call return at the top, so the pay cannot be added
    // twice.
    screen = "summary";
    game_paused = false;
    upgrade_open = false;
    joystick_vector = plume::Vector2();
    play_sfx(victory ? "victory" : "defeat", -3.0);
}

// Turns run seconds into the text of the shift clock. The backrooms show the room count and ignore
// the time; the expedition shows a duration instead of an hour.
std::string RuntimeSession::get_shift_time(double seconds) {
    const std::string& mode = selected_game_mode;
    const double start = double(selected_shift_start_hour);
    if (mode == "backrooms") return plume::fmt("ROOM %03d", backrooms_room_count);
    if (mode == "expedition") return "FIELD " + format_duration(std::max(0.0, seconds));
    if (mode == "story") return format_clock_hour(start + seconds / STORY_SECONDS_PER_HOUR);
    if (mode == "unsecured") return format_clock_hour(get_unsecured_clock_hour(seconds));
    // Timed shifts stop the clock at the end hour, while endless ones let it run on.
    const double counted = is_endless_game_mode() ? seconds : std::min(seconds, shift_length);
    // Spreads the mode's hours over the shift length. With a start at 20, 8 hours and a length of
    // 600, second 300 gives 20 + 300 * (8 / 600) = 24. The lower bound of 1 prevents a division by
    // zero.
    return format_clock_hour(start + counted * (get_mode_shift_hours() / std::max(1.0, shift_length)));
}

// Modes without a fixed end hour get a text. For the others this is the hour get_shift_time
// reaches once the seconds equal a shift length of at least 1.
std::string RuntimeSession::get_shift_end_time() {
    const std::string& mode = selected_game_mode;
    if (mode == "story") return "MISSION END";
    if (mode == "expedition") return "EXTRACTION";
    if (mode == "unsecured") return "MIDNIGHT // LOCKED";
    if (mode == "backrooms") return "NO EXIT";
    if (mode == "endless") return "RELIEF UNKNOWN";
    return format_clock_hour(double(selected_shift_start_hour) + get_mode_shift_hours());
}

// ---- the summary's button ----

void RuntimeSession::file_report_and_return() {
    if (mp_in_lobby) {
        // The shared shift is over here; the player stands unready in the lobby again.
        mp_game_active = false;
        // The wanted, confirmed and pending ready values are reset together, so no request from
        // the finished shift is left waiting.
        mp_ready = false;
        mp_ready_authoritative = false;
        mp_ready_desired = false;
        mp_ready_pending_action = "";
        mp_ready_pending_since = -999.0;
        mp_ready_retry_count = 0;
        const Variant status = mp_lobby.get("status", "lobby");
        // A status that is missing or not a string counts as an open lobby.
        const bool open = !status.is_string() || status.str() == "lobby";
        mp_status = open ? "LOBBY READY FOR ANOTHER SHIFT" : "SAVING PREVIOUS SHIFT // LOBBY REOPENS AUTOMATICALLY";
        screen = "multiplayer_lobby";
    } else {
        // Choosing the backrooms minimizes the menu, so it is restored here on the way back.
        menu_ui_minimized = false;
        screen = "menu";
    }
    play_sfx("click");
}

// Acts on the release of the left button or a touch, and returns true when the event was used.
// Presses are left unused.
bool RuntimeSession::handle_summary_input(const plume::InputEvent& event) {
    if (screen != "summary") return false;
    plume::Vector2 at;
    if (const auto* button = std::get_if<plume::MouseButtonEvent>(&event)) {
        if (button->pressed || button->button != plume::MOUSE_BUTTON_LEFT) return false;
        at = button->position;
    } else if (const auto* touch = std::get_if<plume::TouchEvent>(&event)) {
        if (touch->pressed) return false;
        at = touch->position;
    } else {
        return false;
    }
    // The area runs from x 455 to 825 and y 600 to 660: a release at (640, 630) hits, one at (640,
    // 670) does not.
    if (!SUMMARY_RETURN_AREA.has_point(at)) return false;
    // This changes the screen, so a second release arriving for the same tap fails the first test
    // above.
    file_report_and_return();
    return true;
}

}  // namespace marrowby
