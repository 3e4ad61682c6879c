// The renovation-site shift's own work: the two building tasks, five patrol-photo rounds and a
// random handful of personal tasks, queued by due time and released over the night a few at a time.
#include <algorithm>
#include <cmath>

#include "game/map_library.hpp"
#include "game/world_geometry.hpp"
#include "plume/format.hpp"
#include "runtime/accordium/runtime_accordium.hpp"

namespace marrowby {

using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

namespace {

// Sits 20 units below the "NEW TASK" floater of add_service_task at y 185, so a note and an
// announcement can show together.
const Vector2 SECOND_LINE{640, 205};
const Color NOTE_COLOR = Color::from_hex("#9fd8ff");

// Ids of the tasks worked by a button or an escort, which the release limit does not count.
bool is_button_task(const std::string& id) {
    // A new task of this kind has to be listed here, or it takes up one of the open slots counted
    // in accordium_release_scheduled_tasks.
    return id == "accordium_arrive" || id == "accordium_lockbox" || id == "accordium_return_car" ||
           id == "accordium_manager_tour";
}

// One fixed personal task. The x and y are a wished-for spot, which find_safe_room_position may
// adjust before the task is built.
struct LifeRow {
    const char* key;
    const char* room;
    float x, y;
    const char* label;
    const char* action;
    int reward;
    double duration;
};

// Each key is used in three places: here, in the pool of accordium_seed_shift_life_tasks, and with
// the "accordium_life_" prefix in the completion handler. A renamed key must change in all of
// them.
const LifeRow LIFE_ROWS[] = {
    {"shave", "accordium_bathroom", 400, 495, "Shave once during the shift at the communal bathroom sink.",
     "SHAVING ON THE CLOCK...", 24, 3.2},
    {"paint_nails", "accordium_common", 520, 455, "Paint your nails while absolutely nothing urgent is happening.",
     "PAINTING NAILS...", 24, 3.6},
    {"dinner", "accordium_dining", 610, 430, "Eat dinner in the unfinished dining area.", "EATING DINNER...", 28, 4.0},
    {"nap", "accordium_common", 930, 475, "Take a quick nap. Time keeps moving even when security does not.",
     "TAKING A NAP...", 18, 5.0},
    {"smoke", "accordium_front", 1000, 505, "Smoke some extremely questionable tobacco outside.",
     "SMOKING QUESTIONABLE TOBACCO...", 18, 3.0},
    {"message_husband", "accordium_lobby", 505, 435,
     "Message your husband and confirm that you are, technically, still at work.", "TEXTING HUSBAND...", 24, 2.4},
    {"phone_games", "accordium_common", 410, 430,
     "Play phone games for a minute because patrol can wait thirty seconds.", "PLAYING PHONE GAMES...", 24, 3.4},
    {"laptop", "accordium_common", 760, 435, "Set up your folding table and laptop for the rest of the shift.",
     "SETTING UP TABLE + LAPTOP...", 30, 4.0},
};

// Shower variants carry no reward or duration of their own, because accordium_make_shift_life_task
// gives all of them the same values.
struct ShowerRow {
    const char* method;
    const char* room;
    float x, y;
    const char* label;
    const char* action;
};

// The draw in accordium_make_shift_life_task uses the index range 0 to 2, so adding or removing a
// row means changing that range too.
const ShowerRow SHOWER_ROWS[] = {
    {"communal", "accordium_bathroom", 1010, 505, "Take a quick shower in the communal bathroom.",
     "USING COMMUNAL SHOWER..."},
    {"sprinklers", "accordium_rear", 500, 285,
     "Cool off and shower under the rear-ground sprinklers. Security has standards.", "STANDING IN SPRINKLERS..."},
    {"water_jug", "accordium_utility", 520, 505, "Use the gallon water jug as an improvised shower.",
     "POURING WATER JUG OVER SELF..."},
};

}  // namespace

// Collects the interior windows that are currently unlocked and returns one at random as id, room
// and pos. An empty dictionary means there is nothing to lock, and the caller then makes no task.
Dictionary RuntimeAccordium::accordium_window_lock_task_target() {
    if (!map_lib) return {};
    const plume::VariantView rooms = map_lib->get_map("the_accordium").get("rooms");
    if (!rooms.is_dictionary()) return {};
    const Array unlocked = accordium_state.get("windows_unlocked", Array()).as_array();
    Array found;
    const plume::DictionaryView all = rooms.dict();
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string room_id = all.key_at(i).as_string();
        // Windows belonging to rooms that do not count as interior are skipped, even if they are
        // listed as unlocked.
        if (!room_is_interior("the_accordium", room_id)) continue;
        const plume::VariantView room = all.value_at(i);
        if (!room.is_dictionary()) continue;
        const plume::VariantView windows = room.dict().get("windows");
        if (!windows.is_array()) continue;
        for (const plume::VariantView w : windows.arr()) {
            if (!w.is_dictionary()) continue;
            const std::string id = w.dict().get("id").is_string() ? w.dict().get("id").as_string() : "";
            Vector2 pos;
            // A window qualifies with a string id, an entry in windows_unlocked and a readable
            // position. The last test also fills pos, so it has to succeed before pos is used.
            if (id.empty() || !unlocked.has(Variant(id)) || !world_geometry::point_from_value(w.dict().get("pos"), pos))
                continue;
            found.push_back(Dictionary{{"id", id}, {"room", room_id}, {"pos", pos}});
        }
    }
    if (found.empty()) return {};
    // The range is inclusive at both ends, hence the minus one. The empty check above must come
    // first, or the upper bound would be -1.
    return found.get(rng.randi_range(0, int64_t(found.size()) - 1)).as_dictionary();
}

// Turns a short key into a full task. An empty result means an unknown key or, for
// "manager_window", no unlocked window; the seeding loop then tries another key.
Dictionary RuntimeAccordium::accordium_make_shift_life_task(const std::string& task_id) {
    // The prefix is what accordium_handle_shift_life_completion tests for, so a personal task
    // without it would finish with no effect there.
    const std::string id = "accordium_life_" + task_id;
    auto near = [&](const std::string& room, Vector2 p) { return find_safe_room_position(room, p, 18.0); };
    for (const LifeRow& row : LIFE_ROWS) {
        if (task_id != row.key) continue;
        Dictionary task = make_service_task(id, row.room, near(row.room, Vector2(row.x, row.y)), row.label, row.action,
                                            "customer_task", row.reward, "shift_life", row.duration);
        // The jump is rolled when the task is made and kept on it until completion. With a shift
        // length of 600 it lies between 33 and 57.
        if (task_id == "nap") task["nap_advance"] = shift_length * rng.randf_range(0.055, 0.095);
        return task;
    }
    if (task_id == "manager_window") {
        const Dictionary target = accordium_window_lock_task_target();
        if (target.empty()) return {};
        const std::string room = target.get("room", "accordium_lobby").as_string();
        // Starting value for the position, which stays in force if the target's pos cannot be
        // read.
        Vector2 pos(640, 430);
        world_geometry::point_from_value(target.get("pos", Variant()), pos);
        Dictionary task = make_service_task(id, room, near(room, pos),
                                            "Manager Q texted: lock the marked window before he notices it again.",
                                            "LOCKING MANAGER Q'S WINDOW...", "customer_task", 38, "shift_life", 2.2);
        // Carries the chosen window through to completion, where this id is taken out of
        // windows_unlocked.
        task["window_id"] = target.get("id", "");
        return task;
    }
    if (task_id == "shower") {
        const ShowerRow& row = SHOWER_ROWS[rng.randi_range(0, 2)];
        Dictionary task = make_service_task(id, row.room, near(row.room, Vector2(row.x, row.y)), row.label, row.action,
                                            "customer_task", 26, "shift_life", 4.0);
        // The completion note prints this word, so it should read well in capitals once its
        // underscores become spaces.
        task["shower_method"] = row.method;
        return task;
    }
    return {};
}

// Queues a task for accordium_release_scheduled_tasks. Due times are held at least one unit before
// the end, because release stops once elapsed reaches shift_length: with a length of 600, a due
// time of 650 becomes 599.
void RuntimeAccordium::accordium_schedule_shift_task(Dictionary task, double due) {
    if (task.empty()) return;
    const double last = std::max(0.0, shift_length - 1.0);
    // Taken by reference so that a missing or malformed queue is replaced in the state itself and
    // not in a local value.
    Variant& queue = accordium_state["scheduled_shift_tasks"];
    if (!queue.is_array()) queue = Array();
    queue.as_array().push_back(Dictionary{{"due", std::clamp(due, 0.0, last)}, {"task", task}});
}

// Moves due tasks from the queue to the live list, at most two a call and while fewer than four
// countable tasks are open. Tasks that are due but do not fit stay queued for a later call.
void RuntimeAccordium::accordium_release_scheduled_tasks() {
    if (accordium_state.get("shift_over", false).booleanize() || elapsed >= shift_length) return;
    Variant& queue_slot = accordium_state["scheduled_shift_tasks"];
    if (!queue_slot.is_array() || queue_slot.as_array().empty()) return;
    Array queue = queue_slot.as_array();
    int open = 0;
    // Counts live tasks from any source, not just scheduled ones, so ordinary service work also
    // holds back the queue.
    for (const Variant& t : service_tasks)
        if (t.is_dictionary() && !is_button_task(t.as_dictionary().get("id", "").as_string())) ++open;
    int released = 0;
    while (!queue.empty() && open < 4 && released < 2) {
        // The queue is not kept sorted, since photo rounds and personal tasks are appended in
        // separate runs, so each pass searches for the smallest due time. On a tie the entry
        // queued first wins.
        size_t earliest = 0;
        double earliest_due = 0.0;
        for (size_t i = 0; i < queue.size(); ++i) {
            const double due = queue.get(i).as_dictionary().get("due", 0.0).as_float();
            if (i == 0 || due < earliest_due) {
                earliest = i;
                earliest_due = due;
            }
        }
        // If the earliest entry is not due yet, none of the others can be, so the search ends
        // here.
        if (elapsed < earliest_due) break;
        Dictionary task = queue.get(earliest).as_dictionary().get("task", Dictionary()).as_dictionary().duplicate(true);
        // The entry leaves the queue before the add, so the loop moves on even when
        // add_service_task refuses a task whose id is already live.
        queue.remove_at(earliest);
        // The uid given at seeding is replaced, so uids follow the order of release and not the
        // order in which the tasks were planned.
        task["uid"] = service_task_uid;
        service_task_uid += 1;
        add_service_task(task, true);
        ++released;
        ++open;
    }
}

// Picks the night's personal tasks once and spreads them over the shift. The flag is set before
// any work, so a second call changes nothing.
void RuntimeAccordium::accordium_seed_shift_life_tasks() {
    if (accordium_state.get("life_tasks_seeded", false).booleanize()) return;
    accordium_state["life_tasks_seeded"] = true;
    std::vector<std::string> pool = {"shave",          "paint_nails",     "dinner",      "nap",
                                     "smoke",          "message_husband", "phone_games", "laptop",
                                     "manager_window", "shower"};
    // Both ends are included, so a night aims for four to seven tasks out of the pool of ten.
    const int64_t wanted = rng.randi_range(4, 7);
    Array selected;
    while (int64_t(selected.size()) < wanted && !pool.empty()) {
        const size_t pick = size_t(rng.randi_range(0, int64_t(pool.size()) - 1));
        const std::string key = pool[pick];
        pool.erase(pool.begin() + long(pick));
        Dictionary task = accordium_make_shift_life_task(key);
        // The key is already out of the pool, but selected has not grown, so another key takes the
        // vacant place.
        if (task.empty()) continue;
        selected.push_back(key);
        const double k = double(selected.size());
        // Spreads the tasks evenly and then shifts each a little. With four wanted, the first is
        // centred on 0.1 + 0.73 * 1 / 5 = 0.246 of the shift and the fourth on 0.684, each up to
        // 0.045 either way.
        double fraction = 0.1 + 0.73 * k / double(wanted + 1) + rng.randf_range(-0.045, 0.045);
        fraction = std::clamp(fraction, 0.1, 0.88);
        accordium_schedule_shift_task(task, shift_length * fraction);
    }
    accordium_state["life_task_ids"] = selected;
    if (!selected.empty())
        add_floater("SHIFT TASKS RANDOMIZED // PERSONAL WORK WILL ARRIVE THROUGHOUT THE NIGHT", SECOND_LINE, NOTE_COLOR,
                    2.8, true);
}

// Sets up the shift's work once: the two required tasks go live at once, while patrol photos and
// personal tasks go to the queue.
void RuntimeAccordium::accordium_seed_shift_tasks() {
    if (accordium_state.get("task_seeded", false).booleanize()) return;
    accordium_state["task_seeded"] = true;
    accordium_state["task_board_live"] = true;
    // This is a point on the elapsed clock, not a countdown, so a nap that moves the clock forward
    // also brings the deadline closer.
    accordium_state["door_rearm_deadline"] = elapsed + 78.0;
    accordium_state["fire_alarm_active"] = true;
    accordium_state["fire_alarm_beep_timer"] = 1.0;

    const std::string hub = "accordium_nurse_hub_a";
    // Added directly and not through the queue. Neither of the two building tasks is a button
    // task, so while both are open they take two of the four slots that scheduled work may use.
    add_service_task(
        make_service_task("accordium_rearm_doors", hub, find_safe_room_position(hub, Vector2(1080, 345), 18.0),
                          "The exterior door locking system is disabled. Rearm it at the nurses-station "
                          "access controls before the building becomes an open invitation.",
                          "REARMING DOOR LOCK SYSTEM...", "customer_task", 90, "required", 4.2),
        true);
    add_service_task(
        make_service_task("accordium_fire_alarm", hub, find_safe_room_position(hub, Vector2(935, 345), 18.0),
                          "A false-positive fire alarm is sounding. Silence the nurses-station panel and "
                          "document the trouble condition.",
                          "SILENCING FALSE FIRE ALARM...", "customer_task", 75, "required", 3.2),
        true);

    std::vector<std::string> pool = {"accordium_lobby",       "accordium_common",         "accordium_main_hall",
                                     "accordium_nurse_hub_a", "accordium_dining",         "accordium_center_hall",
                                     "accordium_nurse_hub_b", "accordium_secondary_hall", "accordium_courtyard",
                                     "accordium_east",        "accordium_rear",           "accordium_west"};
    // Each room is erased once drawn, so the five rounds visit five different rooms out of the
    // twelve. The count of five also appears in the label and in patrol_rounds_seeded and has to
    // change with them.
    for (int n = 0; n < 5; ++n) {
        const size_t pick = size_t(rng.randi_range(0, int64_t(pool.size()) - 1));
        const std::string room = pool[pick];
        pool.erase(pool.begin() + long(pick));
        const plume::VariantView name = accordium_site_room(room).get("name");
        // The room's own name goes into the label; a missing, non-string or empty one is replaced
        // by a general phrase.
        const std::string shown = name.is_string() && !name.str().empty() ? name.str() : "PROPERTY AREA";
        Dictionary task = make_service_task(
            plume::format("accordium_photo_%d", {n}), room, random_open_room_point(room),
            plume::format("Complete patrol round %d/%d and take a property-report photo in %s.", {n + 1, 5, shown}),
            "TAKING PATROL PHOTO...", "customer_task", 45, "patrol", 1.7);
        // Ids count from 0 and labels from 1, so accordium_photo_0 is round 1. Rounds fall due at
        // 9% of the shift and every 16.5% after that; with a length of 600 that is 54, 153, 252,
        // 351 and 450.
        accordium_schedule_shift_task(task, shift_length * (0.09 + 0.165 * n));
    }
    accordium_state["patrol_rounds_seeded"] = int64_t(5);
    accordium_seed_shift_life_tasks();
}

// Applies the effect of a finished personal task, chosen by its id. Each known id shows a note;
// nap, smoke, laptop, window and shower also change state.
void RuntimeAccordium::accordium_handle_shift_life_completion(Dictionary task) {
    const std::string id = task.get("id", "").as_string();
    // rfind with position 0 is a prefix test. Photo rounds and building tasks leave here without
    // being counted.
    if (id.rfind("accordium_life_", 0) != 0) return;
    // Each one is worth 50 points in accordium_calculate_shift_score. The PC game follow-up has
    // the same prefix, so it counts as a task of its own.
    accordium_state["life_tasks_completed"] = accordium_state.get("life_tasks_completed", 0).as_int() + 1;
    auto note = [&](const std::string& text, double life) { add_floater(text, SECOND_LINE, NOTE_COLOR, life, true); };
    const bool over = accordium_state.get("shift_over", false).booleanize();
    if (id == "accordium_life_shave") {
        note("SHAVED // SOMEHOW MORE PROFESSIONAL", 1.8);
    } else if (id == "accordium_life_paint_nails") {
        note("NAILS DONE // PATROL GLAMOUR +1", 1.8);
    } else if (id == "accordium_life_dinner") {
        note("DINNER FINISHED // BACK TO PRETENDING TO PATROL", 1.9);
    } else if (id == "accordium_life_nap") {
        // The fallback of 7% applies to a nap task that carries no rolled value.
        const double advance = task.get("nap_advance", 0.07 * shift_length).as_float();
        // The clock is held at shift_length, so a late nap can end the shift but not run past it.
        // The clock text is refreshed next, before the note prints it.
        elapsed = std::min(shift_length, elapsed + advance);
        shift_clock_text = get_shift_time(elapsed);
        note(plume::format("NAP COMPLETE // CLOCK JUMPED TO %s", {shift_clock_text}), 2.4);
    } else if (id == "accordium_life_smoke") {
        accordium_state["heat"] = std::clamp(accordium_state.get("heat", 0.0).as_float() + 4.0, 0.0, 100.0);
        note("BREAK OVER // THE TOBACCO REMAINS LEGALLY AMBIGUOUS", 2.2);
    } else if (id == "accordium_life_message_husband") {
        note("MESSAGE SENT // HUSBAND UPDATED", 1.7);
    } else if (id == "accordium_life_phone_games") {
        note("PHONE GAME ROUND COMPLETE // VERY PRODUCTIVE", 1.8);
    } else if (id == "accordium_life_laptop") {
        // The follow-up appears with a 62% chance, and not once the shift is over. It goes live
        // directly beside the laptop's place, without passing through the queue or its limits.
        if (!over && rng.randf() < 0.62) {
            Vector2 pos(640, 430);
            world_geometry::point_from_value(task.get("pos", Variant()), pos);
            add_service_task(make_service_task("accordium_life_pc_games", task.get("room", "").as_string(), pos,
                                               "The laptop is set up. Play a PC game while the property stays quiet.",
                                               "PLAYING PC GAME...", "customer_task", 24, "shift_life_followup", 4.2),
                             true);
        }
        note("TABLE + LAPTOP READY // TOTALLY FOR REPORT WRITING", 2.0);
    } else if (id == "accordium_life_pc_games") {
        note("PC GAME SESSION COMPLETE // NO INCIDENTS OCCURRED SOMEHOW", 2.0);
    } else if (id == "accordium_life_manager_window") {
        Variant& slot = accordium_state["windows_unlocked"];
        if (slot.is_array()) {
            Array unlocked = slot.as_array();
            const Variant wid = task.get("window_id", "");
            // Walks backwards so a removal does not shift entries still to be visited. The
            // decrement inside the test lets the unsigned index stop cleanly at 0 and skips an
            // empty list.
            for (size_t i = unlocked.size(); i-- > 0;)
                if (unlocked.get(i) == wid) unlocked.remove_at(i);
        }
        note("WINDOW LOCKED // MANAGER Q HAS ONE LESS THING TO TEXT ABOUT", 2.3);
    } else if (id == "accordium_life_shower") {
        // Heat drops by 58 but not below zero: 80 becomes 22 and 40 becomes 0.
        accordium_state["heat"] = std::max(0.0, accordium_state.get("heat", 0.0).as_float() - 58.0);
        // Clearing the stain also avoids the 150 points that accordium_calculate_shift_score takes
        // off for it.
        accordium_state["stained"] = false;
        std::string method = task.get("shower_method", "").as_string();
        if (method.empty()) method = "IMPROVISED";
        // Turns the stored key into words for the note, so "water_jug" is shown as "WATER JUG".
        std::replace(method.begin(), method.end(), '_', ' ');
        note(plume::format("SHOWER COMPLETE // %s // HEAT RELIEF", {plume::to_upper(method)}), 2.2);
    }
}

}  // namespace marrowby
