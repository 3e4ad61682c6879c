// Achievements: conditions over the save, turned into permanent unlocks by a check every 0.45 s,
// each new unlock announced by a 4-second pop-up and sent to the website with its evidence.
#include <cmath>

#include "runtime/session/runtime_session.hpp"
#include "runtime/session/save_values.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

namespace {

// What a condition reads: a stats counter, a top-level counter or flag, or an id in a list.
enum class Reads { Stat, Counter, Flag, ListHolds, ListCount };

// One unlock rule. `reads` decides which of the other fields count: Flag and ListHolds rows ignore
// `at_least` and write 0 there, and only ListHolds rows look at `holds`. The story_1 row, for
// example, is met once "story_completed_levels" contains "story_level_1", however many other
// entries that list has.
struct AchievementRow {
    // Stored in the save's "achievements_unlocked" list and compared there as text. A changed id
    // no longer matches old saves, so the row would unlock and announce itself a second time.
    const char* id;
    const char* name;
    const char* desc;
    const char* icon;
    Reads reads;
    // Looked up inside the "stats" record for Stat rows and at the top level of the save for the
    // other kinds.
    const char* key;
    // The bound is inclusive: 249 total_kills leave incident_250 locked, 250 unlock it.
    double at_least;         // counters and list counts
    const char* holds = "";  // ListHolds
};

// Table order is also display order and the order of simultaneous pop-ups.
const AchievementRow ACHIEVEMENTS[] = {
    {"first_day", "FIRST DAY PAPERWORK", "Attempt your first shift.", "achievement_first_day", Reads::Stat, "runs", 1},
    {"employed", "SOMEHOW EMPLOYED", "Complete a shift.", "achievement_employed", Reads::Stat, "wins", 1},
    {"incident_50", "INCIDENT ENTHUSIAST", "Resolve 50 incidents.", "achievement_incident", Reads::Stat, "total_kills",
     50},
    {"incident_250", "PAPERWORK INDUSTRIAL COMPLEX", "Resolve 250 incidents.", "achievement_incident", Reads::Stat,
     "total_kills", 250},
    {"database_15", "THE DATABASE KNOWS TOO MUCH", "Discover 15 Security Database records.", "achievement_database",
     Reads::ListCount, "discovered_database", 15},
    {"story_1", "FIRST SHIFT // CANON", "Complete Story Level 1.", "achievement_story", Reads::ListHolds,
     "story_completed_levels", 0, "story_level_1"},
    {"story_2", "CORVANE NIGHTS", "Survive Story Level 2: Corvane Nights At Vavezira.", "achievement_story",
     Reads::ListHolds, "story_completed_levels", 0, "story_level_2"},
    {"overtime_5", "OVERTIME WAS A CHOICE", "Survive at least 5 minutes in one run.", "achievement_overtime",
     Reads::Stat, "best_time", 300.0},
    {"career_25", "CAREER SECURITY PROFESSIONAL", "Attempt 25 shifts. Corporate still calls you entry level.",
     "achievement_career", Reads::Stat, "runs", 25},
    {"backup", "BACKUP!", "Called another officer in for backup (played multiplayer).", "achievement_backup",
     Reads::Stat, "multiplayer_runs", 1},
    {"menu_credits", "FOUND COMPANY PROPERTY", "Find loose Shift Credits while wandering the start menu.",
     "achievement_credits", Reads::Counter, "menu_credits_found", 1},
    {"menu_eap", "EMPLOYEE APPRECIATED", "Find an Employee Appreciation Point hidden on a property.", "achievement_eap",
     Reads::Counter, "menu_eap_found", 1},
    {"wrong_door", "THAT DOOR WAS NOT ON THE MAP", "Find the hidden door and enter the Backrooms.",
     "achievement_wrong_door", Reads::Flag, "backrooms_unlocked", 0},
    {"backrooms_10", "TEN ROOMS TOO DEEP", "Pass through 10 Backrooms rooms in one run.", "achievement_backrooms10",
     Reads::Stat, "backrooms_best_rooms", 10},
    {"corruption_25", "GENERATION ERROR", "Reach room 25 in the Backrooms.", "achievement_corruption", Reads::Stat,
     "backrooms_best_rooms", 25},
    {"accordium_play", "PLAY VEV URAVOZEVI", "Report for one shift at Vev Uravozevi.", "achievement_story", Reads::Stat,
     "accordium_runs", 1},
    {"accordium_cop_stop", "WHAT DID I EVEN DO...", "Get pulled over on the way to Vev Uravozevi.",
     "achievement_incident", Reads::Stat, "accordium_cop_stops", 1},
    {"accordium_cop_fled", "DID I JUST DO THAT?", "Drive away while the officer is back at the cruiser.",
     "achievement_overtime", Reads::Stat, "accordium_cop_fled", 1},
    {"accordium_turn_crash", "TOO FAST.....", "Crash while making the right turn into Vev Uravozevi.",
     "achievement_incident", Reads::Stat, "accordium_turn_crashes", 1},
    {"accordium_manager_q", "MANAGEMENT IS ON SITE", "Complete Property Manager Q's Accordium inspection tour.",
     "achievement_story", Reads::Stat, "accordium_manager_inspections", 1},
    {"accordium_strong_shift", "OVERNIGHT OVERACHIEVER", "Earn an A-or-better Accordium shift score of 3200+.",
     "achievement_employed", Reads::Stat, "accordium_best_score", 3200},
    {"accordium_improv_access", "KEYCARD OPTIONAL", "Get inside Vev Uravozevi without a working keycard.",
     "achievement_wrong_door", Reads::Stat, "accordium_access_improvisations", 1},
    {"accordium_pee", "UNIFORM INCIDENT REPORT", "Have a bathroom emergency during an Accordium shift.",
     "achievement_incident", Reads::Stat, "accordium_pee_accidents", 1},
    {"accordium_heat", "THE POST ORDERS SAID HYDRATE", "End an Accordium shift early from heat stroke.",
     "achievement_overtime", Reads::Stat, "accordium_heat_strokes", 1},
    {"accordium_bird", "NOT IN THE POST ORDERS", "Rescue the rare bird that gets inside Vev Uravozevi.",
     "achievement_incident", Reads::Stat, "accordium_bird_rescues", 1},
    {"accordium_wolf", "THAT IS NOT A STRAY DOG", "Witness the very rare wolf at Vev Uravozevi.",
     "achievement_database", Reads::Stat, "accordium_wolf_sightings", 1},
    {"accordium_paranormal", "NO INCIDENTS AND NOTHING FURTHER...",
     "Witness a ghost or alien during an Accordium shift.", "achievement_corruption", Reads::Stat,
     "accordium_paranormal_sightings", 1},
    {"unsecured_5", "MIDNIGHT IS A SUGGESTION", "Survive five minutes in Night of the Unsecured.",
     "achievement_unsecured", Reads::Stat, "unsecured_best_time", 300.0},
    {"difficulty_understaffed_clear", "SCHEDULE SAYS WE'RE FINE",
     "Complete any mode or level on Understaffed and unlock Crime Central.", "achievement_employed", Reads::ListHolds,
     "difficulty_clears", 0, "understaffed"},
    {"difficulty_crime_clear", "CRIME PAYS OVERTIME", "Complete any mode or level on Crime Central.",
     "achievement_incident", Reads::ListHolds, "difficulty_clears", 0, "crime"},
    {"difficulty_mega_clear", "MEGA DEATH, MINIMUM WAGE", "Complete any mode or level on Mega Death and unlock RAID.",
     "achievement_overtime", Reads::ListHolds, "difficulty_clears", 0, "mega"},
    {"difficulty_raid_clear", "RAID? CALL MY SUPERVISOR",
     "Complete any mode or level on RAID and unlock Nightmare RAID.", "achievement_unsecured", Reads::ListHolds,
     "difficulty_clears", 0, "raid"},
    {"difficulty_nightmare_raid_clear", "THIS IS ABOVE MY PAY GRADE", "Complete any mode or level on Nightmare RAID.",
     "achievement_corruption", Reads::ListHolds, "difficulty_clears", 0, "nightmare_raid"},
};

// Sent as whole numbers. A new Stat row needs its key in one of these three lists too, or the
// website receives the unlocked id without the number behind it.
constexpr const char* EVIDENCE_INTEGER_STATS[] = {"runs", "wins", "total_kills", "multiplayer_runs",
                                                  "backrooms_best_rooms"};
// Times keep their fraction, so a best_time of 299.6 is sent as just that and can still be told
// from the 300.0 the row asks for.
constexpr const char* EVIDENCE_REAL_STATS[] = {"best_time", "unsecured_best_time"};
// Wider than the table: accordium_shifts_completed is sent although no row reads it.
constexpr const char* EVIDENCE_ACCORDIUM_STATS[] = {"accordium_runs",
                                                    "accordium_cop_stops",
                                                    "accordium_cop_fled",
                                                    "accordium_turn_crashes",
                                                    "accordium_manager_inspections",
                                                    "accordium_bird_rescues",
                                                    "accordium_wolf_sightings",
                                                    "accordium_paranormal_sightings",
                                                    "accordium_shifts_completed",
                                                    "accordium_best_score",
                                                    "accordium_access_improvisations",
                                                    "accordium_pee_accidents",
                                                    "accordium_heat_strokes"};

// A number of the save (missing or of another kind: 0).
double number_in(const Dictionary& record, const char* key) {
    // The fallback of 0 can't unlock anything by itself, because each Stat and Counter row asks
    // for at least 1.
    return save_values::finite_number(record.get(key, 0)).value_or(0.0);
}

// A missing entry or one that isn't a list comes back as an empty list, so a membership test is
// false and a count is 0.
Array list_in(const Dictionary& save, const char* key) {
    const Variant& v = save.get(key, Variant());
    return v.is_array() ? v.as_array() : Array();
}

// Without a usable "stats" record this gives an empty one, and number_in then turns each stat into
// 0.
Dictionary stats_of(const Dictionary& save) {
    const Variant& v = save.get("stats", Variant());
    return v.is_dictionary() ? v.as_dictionary() : Dictionary();
}

// Tests the condition against the save as it is now and never looks at "achievements_unlocked". An
// id that is already unlocked stays in that list even if its condition reads false later.
bool is_done(const AchievementRow& row, const Dictionary& save) {
    switch (row.reads) {
        case Reads::Stat: return number_in(stats_of(save), row.key) >= row.at_least;
        case Reads::Counter: return number_in(save, row.key) >= row.at_least;
        case Reads::Flag: return save.get(row.key, false).booleanize();
        // Looks for the exact entry, so a save that lists only "story_level_2" meets story_2 but
        // not story_1.
        case Reads::ListHolds: return list_in(save, row.key).has(row.holds);
        // Counts list entries as they stand, so an id stored twice would count twice towards the
        // 15 of database_15.
        case Reads::ListCount: return double(list_in(save, row.key).size()) >= row.at_least;
    }
    // Each kind returns from its own case, so only a value outside the enum gets here. With no
    // default case, a compiler can warn when a new kind is added and not handled.
    return false;
}

// "done" is worked out afresh from the save on each call, not taken from the list of unlocked ids.
Dictionary def_of(const AchievementRow& row, const Dictionary& save) {
    return Dictionary{
        {"id", row.id}, {"name", row.name}, {"desc", row.desc}, {"icon", row.icon}, {"done", is_done(row, save)}};
}

}  // namespace

// Builds a new list and tests each row's condition on every call, so the result is a snapshot that
// doesn't follow later changes of the save.
Array RuntimeSession::achievement_defs() {
    Array defs;
    for (const AchievementRow& row : ACHIEVEMENTS) defs.push_back(def_of(row, save_data));
    return defs;
}

// Goes through the table for an exact match. An unknown id gives an empty Dictionary, which
// callers have to check before they read its fields.
Dictionary RuntimeSession::achievement_by_id(const std::string& id) {
    for (const AchievementRow& row : ACHIEVEMENTS)
        if (id == row.id) return def_of(row, save_data);
    return Dictionary();
}

// Adds the id of each row that is met and not yet listed, so calling it again with nothing new
// changes nothing. With show_popup false the unlocks are still saved and sent, but no pop-up is
// queued.
void RuntimeSession::sync_achievements(bool show_popup) {
    // A reference into the save, so that the repair on the next line lands there. If the entry is
    // not a list it becomes an empty one, and each achievement whose condition holds now is
    // unlocked anew.
    Variant& unlocked_value = save_data["achievements_unlocked"];
    if (!unlocked_value.is_array()) unlocked_value = Array();
    // Nothing writes this list back after the loop: the code relies on an Array copy sharing its
    // elements with the list in the save.
    Array unlocked = unlocked_value.as_array();
    bool added = false;
    for (const AchievementRow& row : ACHIEVEMENTS) {
        // The unlocked test comes first, which makes an unlock permanent and keeps the list free
        // of duplicates.
        if (unlocked.has(row.id) || !is_done(row, save_data)) continue;
        unlocked.push_back(row.id);
        // Several rows can be met in one pass. If total_kills goes from 40 to 260 between two
        // checks, incident_50 is queued and then incident_250.
        if (show_popup) achievement_popup_queue.push_back(row.id);
        added = true;
    }
    // This runs at every check, so without the early return the game would save and queue a
    // website sync each time.
    if (!added) return;
    save_game();
    // Reads the unlocked list from save_data again, so it has to come after the loop has added the
    // new ids.
    queue_website_achievement_sync();
}

// Uses the same readers as is_done, so the numbers sent agree with the ones the conditions saw.
// Each key is present even in a new save: absent numbers go out as 0 and absent lists as empty
// lists.
Dictionary RuntimeSession::website_achievement_evidence() {
    const Dictionary stats = stats_of(save_data);
    Dictionary evidence;
    // The cast drops any fraction towards zero.
    for (const char* key : EVIDENCE_INTEGER_STATS) evidence[key] = int64_t(number_in(stats, key));
    for (const char* key : EVIDENCE_REAL_STATS) evidence[key] = number_in(stats, key);
    for (const char* key : EVIDENCE_ACCORDIUM_STATS) evidence[key] = int64_t(number_in(stats, key));
    // Only the number of records goes out for the database, while the two lists below are sent in
    // full.
    evidence["discovered_database_count"] = int64_t(list_in(save_data, "discovered_database").size());
    // A deep copy, so that later changes to the save don't alter evidence that is still waiting to
    // be sent.
    evidence["story_completed_levels"] = list_in(save_data, "story_completed_levels").duplicate(true);
    evidence["difficulty_clears"] = list_in(save_data, "difficulty_clears").duplicate(true);
    // These two counters sit at the top level of the save, not in "stats".
    for (const char* key : {"menu_credits_found", "menu_eap_found"}) evidence[key] = int64_t(number_in(save_data, key));
    evidence["backrooms_unlocked"] = save_data.get("backrooms_unlocked", false).booleanize();
    return evidence;
}

// Sends the whole unlocked list, not just the new ids. Without an account bridge nothing is
// queued, but the ids stay in the save and go out with the next sync that finds a bridge.
void RuntimeSession::queue_website_achievement_sync() {
    if (!account_bridge) return;
    account_bridge->queue_achievement_sync(list_in(save_data, "achievements_unlocked").duplicate(true),
                                           website_achievement_evidence());
}

// The order is check, expire, start: an unlock found in this call can be shown in this same call,
// and a pop-up that ends makes room for the next one at once.
void RuntimeSession::update_achievement_popups(double delta) {
    // A NaN subtracted from a timer would stay in it, and since NaN <= 0.0 is false, the check
    // would never run again.
    if (!std::isfinite(delta)) delta = 0.0;
    achievement_check_timer -= delta;
    if (achievement_check_timer <= 0.0) {
        // Restarts the full interval and drops any overshoot, so a single 2-second frame causes
        // one check, not four.
        achievement_check_timer = ACHIEVEMENT_CHECK_SECONDS;
        sync_achievements(true);
    }
    if (!achievement_popup_id.empty()) {
        // With 0.01 s left and a delta of 0.016 the timer stops at 0 and the id is cleared.
        achievement_popup_timer = std::max(0.0, achievement_popup_timer - delta);
        if (achievement_popup_timer <= 0.0) achievement_popup_id.clear();
    }
    // One pop-up is shown at a time and the rest wait in the queue, so three unlocks from one
    // check take about 12 seconds.
    if (achievement_popup_id.empty() && !achievement_popup_queue.empty()) {
        achievement_popup_id = achievement_popup_queue[0].as_string();
        achievement_popup_queue.remove_at(0);
        // Set after the countdown above, so the frame that starts a pop-up takes nothing off its
        // time.
        achievement_popup_timer = ACHIEVEMENT_POPUP_SECONDS;
        play_sfx("levelup", -14.0);
    }
}

}  // namespace marrowby
