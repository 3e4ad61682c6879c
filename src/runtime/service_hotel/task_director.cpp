// The hotel shift's task director: the arrival (park, then clock in), the scheduled walkthroughs,
// the random and reactive tasks, the angry-guest incident, the desk worker's disappearances and the
// working of the nearest task.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "game/map_library.hpp"
#include "plume/format.hpp"
#include "runtime/service_hotel/runtime_service_hotel.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

namespace {

using plume::Dictionary;
using plume::Vector2;

const plume::Color TASK_TEXT = plume::Color::from_hex("#e8ee79");
const Vector2 CENTRE_TEXT(640, 185);
const Vector2 FRONT_DESK(330, 300);
constexpr double PARKING_REACH = 86.0;

struct DirectorRow {
    const char* difficulty;
    int64_t cap;
    double timer_scale;
    double angry_chance;
};
constexpr DirectorRow DIRECTOR_ROWS[] = {
    {"weenie", 3, 1.45, 0.0}, {"standard", 4, 1.0, 0.05}, {"understaffed", 5, 0.85, 0.1},   {"crime", 6, 0.7, 0.2},
    {"mega", 7, 0.55, 0.32},  {"raid", 8, 0.45, 0.46},    {"nightmare_raid", 9, 0.35, 0.62}};

const DirectorRow& director_row(const std::string& difficulty) {
    for (const DirectorRow& r : DIRECTOR_ROWS)
        if (difficulty == r.difficulty) return r;
    return DIRECTOR_ROWS[1];
}

struct FixedTask {
    const char* id;
    const char* room;
    Vector2 pos;
    const char* label;
    const char* action;
    const char* icon;
    int64_t reward;
    double duration;
    double due;
};
constexpr FixedTask SCHEDULED_TASKS[] = {
    {"worker_call_scheduled",
     "backroom",
     {610, 520},
     "The front-desk worker disappeared into the backroom. Go tell them a guest is waiting.",
     "TELLING THE DESK WORKER TO COME BACK OUT...",
     "worker_call",
     45,
     2.2,
     0.18},
    {"convention_round",
     "convention_center",
     {1090, 350},
     "Complete the scheduled convention-center walkthrough.",
     "CHECKING CONVENTION CENTER...",
     "customer_task",
     50,
     2.5,
     0.34},
    {"kitchen_round",
     "kitchen",
     {660, 540},
     "Kitchen staff requested a security walkthrough of the service area.",
     "CHECKING KITCHEN SERVICE AREA...",
     "sink_task",
     50,
     2.5,
     0.52},
    {"pool_round",
     "pool_gym",
     {610, 510},
     "Complete the scheduled pool and fitness-center walkthrough.",
     "CHECKING POOL / GYM...",
     "toilet_task",
     50,
     2.5,
     0.7},
    {"bar_round",
     "bar",
     {600, 350},
     "Check in at the hotel bar before the end of the shift.",
     "CHECKING BAR AREA...",
     "front_desk",
     60,
     2.5,
     0.88},
    {"final_lobby_round",
     "lobby",
     {720, 500},
     "Make one final lobby walkthrough before relief arrives.",
     "FINAL LOBBY WALKTHROUGH...",
     "customer_task",
     60,
     2.4,
     0.94},
};

// The random kinds in the order the roll lists its candidates, with the family each belongs to.
constexpr std::pair<const char*, const char*> RANDOM_KINDS[] = {{"trash", "trash"},
                                                                {"spill", "spill"},
                                                                {"broken_window", "window"},
                                                                {"front_desk", "front_desk"},
                                                                {"bathroom_fixture", "bathroom"},
                                                                {"guest_complaint", "complaint"}};

std::string family_of_kind(const std::string& kind) {
    if (kind == "angry_guest") return "angry_guest";
    if (kind == "bathroom" || kind.rfind("bathroom_", 0) == 0) return "bathroom";
    for (const auto& [k, family] : RANDOM_KINDS)
        if (kind == k) return family;
    return "";
}

}  // namespace

// ---- set-up ----

void RuntimeServiceHotel::init_unarmed_service_tasks() {
    if (is_accordium_run()) {
        init_accordium_service_tasks();
        return;
    }
    service_task_uid = 1;
    service_task_family_cooldowns.clear();
    service_tasks.clear();
    active_service_task_index = -1;
    service_task_status_text.clear();
    hotel_clocked_in = false;
    scheduled_service_defs.clear();
    for (const FixedTask& f : SCHEDULED_TASKS) {
        const Dictionary task =
            make_service_task(f.id, f.room, f.pos, f.label, f.action, f.icon, f.reward, "scheduled", f.duration);
        scheduled_service_defs.push_back(Dictionary{{"due", f.due}, {"task", task}});
    }
    scheduled_service_cursor = 0;
    add_service_task(make_service_task("park_car", "front_parking", Vector2(640, 545),
                                       "Drive through the outer lot and park the patrol car in the marked employee "
                                       "space.",
                                       "PARK VEHICLE", "park_car", 35, "required", 0.0),
                     false);
}

int64_t RuntimeServiceHotel::get_service_task_max_active() { return director_row(selected_difficulty).cap; }

// ---- scheduled walkthroughs ----

void RuntimeServiceHotel::spawn_scheduled_service_tasks() {
    if (!hotel_clocked_in) return;
    const double fraction = elapsed / std::max(1.0, shift_length);
    const int64_t cap = get_service_task_max_active();
    while (scheduled_service_cursor < static_cast<int64_t>(scheduled_service_defs.size())) {
        const plume::Variant& def = scheduled_service_defs[size_t(scheduled_service_cursor)];
        const Dictionary entry = def.is_dictionary() ? def.dict() : Dictionary();
        if (fraction < entry.get("due", 0.0).as_float()) return;
        if (static_cast<int64_t>(service_tasks.size()) >= cap) return;
        Dictionary task = entry.get("task", Dictionary()).as_dictionary().duplicate(true);
        task.set("uid", service_task_uid);
        service_task_uid += 1;
        scheduled_service_cursor += 1;
        add_service_task(task, true);
        if (task.get("id", "").as_string() == "worker_call_scheduled") {
            hotel_worker_hidden = true;
            hotel_worker_hide_until = std::max(hotel_worker_hide_until, elapsed + 35.0);
        }
    }
}

// ---- random and reactive tasks ----

plume::Vector2 RuntimeServiceHotel::random_service_task_position(const std::string& room_id, const std::string& kind) {
    auto range = [&](double x0, double x1, double y0, double y1) {
        return Vector2(float(rng.randf_range(x0, x1)), float(rng.randf_range(y0, y1)));
    };
    Vector2 p;
    if (room_id == "lobby") {
        if (kind == "trash") p = range(720, 1160, 390, 590);
        else if (kind == "spill") p = range(500, 1120, 350, 600);
        else if (kind == "window") p = range(760, 1120, 230, 230);
        else p = FRONT_DESK;
    } else if (room_id == "entrance") p = range(420, 900, 220, 220);
    else if (room_id == "main_hall") p = range(300, 1080, 300, 560);
    else if (room_id == "convention_center") p = range(220, 1080, 250, 560);
    else if (room_id == "bar") p = range(300, 1050, 330, 560);
    else if (room_id == "kitchen") p = range(260, 1000, 300, 560);
    else if (room_id == "pool_gym") p = range(600, 1080, 260, 560);
    else if (room_id == "bathroom_a" || room_id == "bathroom_b") p = Vector2(980, 500);
    else p = map_lib ? map_lib->get_room_spawn(selected_map, room_id) : Vector2(640, 430);
    return find_safe_room_position(room_id, p, 18.0);
}

void RuntimeServiceHotel::spawn_rng_service_task(const std::string& given_kind) {
    if (!hotel_clocked_in || static_cast<int64_t>(service_tasks.size()) >= get_service_task_max_active()) return;
    std::string kind = given_kind;
    if (kind.empty()) {
        std::vector<std::string> candidates;
        for (const auto& [k, family] : RANDOM_KINDS)
            if (service_task_family_ready(family)) candidates.push_back(k);
        if (service_task_family_ready("angry_guest") && rng.randf() < director_row(selected_difficulty).angry_chance)
            kind = "angry_guest";
        else if (!candidates.empty()) kind = candidates[size_t(rng.randi_range(0, int64_t(candidates.size()) - 1))];
        else return;
    }
    const std::string family = family_of_kind(kind);
    if (family.empty() || !service_task_family_ready(family)) return;
    if (kind == "angry_guest") {
        spawn_angry_guest_incident();
        return;
    }

    const int64_t uid = service_task_uid;
    const std::string suffix = plume::fmt("_%d", uid);
    Dictionary task;
    if (kind == "trash") {
        task = make_service_task("trash" + suffix, "lobby", random_service_task_position("lobby", "trash"),
                                 "Trash was left in the lobby seating area. Report it to hotel staff.",
                                 "REPORTING TRASH...", "trash_task", 30, "rng", 1.6);
    } else if (kind == "spill") {
        const std::string room = rng.randf() < 0.55 ? "main_hall" : "lobby";
        task = make_service_task("spill" + suffix, room, random_service_task_position(room, "spill"),
                                 "A guest spill was reported. Document the hazard so hotel staff can handle it.",
                                 "REPORTING SPILL...", "spill_task", 35, "rng", 1.8);
    } else if (kind == "broken_window") {
        const std::string room = rng.randf() < 0.55 ? "lobby" : "entrance";
        task = make_service_task("window" + suffix, room, random_service_task_position(room, "window"),
                                 "A window was damaged. Photograph and report it so hotel maintenance can secure it.",
                                 "REPORTING BROKEN WINDOW...", "broken_window", 40, "rng", 2.0);
    } else if (kind == "front_desk") {
        task = make_service_task("front_desk" + suffix, "lobby", FRONT_DESK,
                                 "A guest is waiting at the front desk and nobody is helping them.",
                                 "HELPING HOTEL GUEST...", "customer_task", 40, "rng", 2.0);
    } else if (family == "bathroom") {
        const int64_t variant = rng.randi_range(0, 2);  // sink, mirror or fixture
        const std::string room = active_bathroom_room();
        if (variant == 0)
            task = make_service_task("bathroom" + suffix, room, Vector2(980, 500),
                                     "A bathroom sink stopped working after a guest used it. Report it for "
                                     "maintenance.",
                                     "REPORTING BROKEN SINK...", "sink_task", 40, "rng", 2.2);
        else if (variant == 1)
            task = make_service_task("bathroom" + suffix, room, Vector2(1025, 390),
                                     "A bathroom mirror was damaged. Report it for maintenance.",
                                     "REPORTING DAMAGED MIRROR...", "mirror_task", 40, "rng", 2.2);
        else
            task = make_service_task("bathroom" + suffix, room, Vector2(470, 320),
                                     "A toilet or urinal fixture was reported broken. Document it for maintenance.",
                                     "REPORTING BATHROOM FIXTURE...", "toilet_task", 40, "rng", 2.2);
    } else {
        static const char* COMPLAINT_ROOMS[] = {"lobby", "bar", "convention_center", "pool_gym"};
        const std::string room = COMPLAINT_ROOMS[rng.randi_range(0, 3)];
        task = make_service_task("complaint" + suffix, room, random_service_task_position(room, "complaint"),
                                 "A hotel guest wants security for a minor issue they consider a federal emergency.",
                                 "DOCUMENTING GUEST COMPLAINT...", "customer_task", 40, "rng", 2.0);
    }
    add_service_task(task, true);
}

void RuntimeServiceHotel::spawn_angry_guest_incident() {
    static const char* ROOMS[] = {"lobby", "main_hall", "bar", "front_parking"};
    const std::string room = ROOMS[rng.randi_range(0, 3)];
    int64_t count = 1;
    const std::string& d = selected_difficulty;
    if (d == "understaffed") count = rng.randf() < 0.35 ? 2 : 1;
    else if (d == "crime") count = rng.randi_range(1, 2);
    else if (d == "mega") count = rng.randi_range(2, 4);
    else if (d == "raid") count = rng.randi_range(3, 5);
    else if (d == "nightmare_raid") count = rng.randi_range(4, 6);
    const Vector2 centre = random_service_task_position(room, "complaint");

    plume::Array uids;
    for (int64_t i = 0; i < count; ++i) {
        Dictionary e = enemy_template("angry_guest");
        e.set("appearance", generate_npc_appearance("angry_guest"));
        e.set("room", room);
        const double radius = e.get("radius", 18.0).as_float(18.0);
        const Vector2 near = centre + Vector2(float(rng.randf_range(-45, 45)), float(rng.randf_range(-45, 45)));
        e.set("pos", find_safe_room_position(room, near, 0.72 * radius));
        uids.push_back(e.get("uid", int64_t(-1)));
        enemies.push_back(e);
    }
    const int64_t uid = service_task_uid;
    Dictionary task = make_service_task(
        plume::fmt("angry_guest_%d", uid), room, centre,
        plume::fmt("An angry guest%s has decided customer service is now combat.", count > 1 ? " group" : ""),
        "DE-ESCALATE THE GUEST...", "customer_task", 70 + 15 * count, "rng", 0.0);
    task.set("hostile_uids", uids);
    add_service_task(task, true);
    discover_entity("angry_guest");
    add_floater(plume::fmt("INCIDENT // ANGRY GUEST%s", count > 1 ? "S" : ""), CENTRE_TEXT,
                plume::Color::from_hex("#ef7e6f"), 2.2, true);
}

// ---- the arrival chain and the desk worker ----

void RuntimeServiceHotel::apply_hotel_task_completion(const plume::Dictionary& task) {
    const std::string id = task.get("id", "").as_string();
    if (id == "park_car") {
        hotel_player_parked_car_visible = true;
        hotel_player_parked_car_pos = task.get("pos", player_pos).as_vector2(player_pos);
        player_pos = find_nearby_open_position(hotel_player_parked_car_pos + Vector2(72, 0), player_radius);
        add_service_task(make_service_task("clock_in", "lobby", FRONT_DESK,
                                           "Walk through the entrance and clock in at the hotel front desk.",
                                           "CLOCKING IN...", "clock_in", 40, "required", 2.0),
                         true);
    } else if (id == "clock_in") {
        hotel_clocked_in = true;
        hotel_rng_task_timer = rng.randf_range(20.0, 32.0);
        hotel_next_worker_hide = elapsed + rng.randf_range(35.0, 65.0);
        add_floater("CLOCKED IN // TASK BOARD NOW LIVE", CENTRE_TEXT, TASK_TEXT, 2.8, true);
    } else if (id == "worker_call_rng" || id == "worker_call_scheduled") {
        hotel_next_worker_hide = elapsed + rng.randf_range(95.0, 155.0);
        if (rng.randf() < 0.32) {
            hotel_worker_hidden = true;
            hotel_worker_hide_until = elapsed + 28.0;
            add_floater("DESK WORKER: NO. YOU DO IT.", CENTRE_TEXT, plume::Color::from_hex("#efb56a"), 2.4, true);
            add_service_task(make_service_task(plume::fmt("front_desk_refusal_%d", service_task_uid), "lobby",
                                               FRONT_DESK, "The desk worker refused. Help the waiting guest yourself.",
                                               "HELPING WAITING GUEST...", "customer_task", 45, "rng", 2.0),
                             true);
        } else {
            hotel_worker_hidden = false;
            add_floater("DESK WORKER RETURNING TO LOBBY", CENTRE_TEXT, TASK_TEXT, 1.8, true);
        }
    }
}

void RuntimeServiceHotel::update_hotel_desk_worker() {
    if (elapsed >= hotel_next_worker_hide && !hotel_worker_hidden && service_task_family_ready("worker_call")) {
        hotel_worker_hidden = true;
        hotel_worker_hide_until = elapsed + rng.randf_range(24.0, 42.0);
        hotel_next_worker_hide = elapsed + rng.randf_range(90.0, 150.0);
        add_service_task(
            make_service_task("worker_call_rng", "backroom", Vector2(610, 520),
                              "The front-desk worker wandered into the backroom while guests are "
                              "arriving.",
                              "TELLING THE DESK WORKER THERE IS A CUSTOMER...", "worker_call", 45, "rng", 2.0),
            true);
    }
    if (hotel_worker_hidden && elapsed >= hotel_worker_hide_until && !service_task_family_active("worker_call"))
        hotel_worker_hidden = false;
}

// ---- the per-frame director ----

// Hostile tasks follow their survivors and finish with the last of them. False when the list ran
// empty.
bool RuntimeServiceHotel::track_hostile_tasks() {
    for (int64_t i = int64_t(service_tasks.size()) - 1; i >= 0; --i) {
        if (!service_tasks[size_t(i)].is_dictionary()) continue;
        Dictionary task = service_tasks[size_t(i)].dict();
        const plume::Array hostiles = task.get("hostile_uids", plume::Array()).as_array();
        if (hostiles.empty()) continue;
        plume::Array alive;
        for (const plume::Variant& uid : hostiles) {
            for (const plume::Variant& e : enemies) {
                if (!e.is_dictionary() || e.dict().get("uid", int64_t(-1)).as_int(-1) != uid.as_int(-2)) continue;
                alive.push_back(uid);
                task.set("pos", e.dict().get("pos", task.get("pos", Vector2())));
                task.set("room", e.dict().get("room", task.get("room", "")));
                break;
            }
        }
        task.set("hostile_uids", alive);
        if (alive.empty()) complete_service_task_by_index(i);
    }
    return !service_tasks.empty();
}

void RuntimeServiceHotel::work_nearest_service_task(double delta) {
    int64_t nearest = -1;
    double best = 0.0;
    for (size_t i = 0; i < service_tasks.size(); ++i) {
        if (!service_tasks[i].is_dictionary()) continue;
        const Dictionary& t = service_tasks[i].dict();
        if (t.get("room", "").as_string() != current_room) continue;
        if (!t.get("hostile_uids", plume::Array()).as_array().empty()) continue;
        const double d = t.get("pos", Vector2()).as_vector2().distance_to(player_pos);
        if (nearest < 0 || d < best) nearest = int64_t(i), best = d;
    }
    if (nearest < 0) {
        get_active_service_task();
        return;
    }
    active_service_task_index = nearest;
    Dictionary task = service_tasks[size_t(nearest)].dict();
    if (task.get("id", "").as_string() == "park_car") {
        if (best <= PARKING_REACH) service_task_status_text = "ALIGNED WITH EMPLOYEE SPACE // TAP PARK VEHICLE";
        return;
    }
    const double progress = task.get("progress", 0.0).as_float();
    if (best <= INTERACTION_RANGE) {
        const double worked = progress + delta;
        const double needed = std::max(0.25, task.get("duration", 2.0).as_float(2.0));
        task.set("progress", worked);
        const int64_t percent = int64_t(std::clamp(worked / needed, 0.0, 1.0) * 100.0 + 1e-9);
        service_task_status_text = plume::fmt("%s %d%%", task.get("action", "WORKING...").as_string(), percent);
        if (worked >= needed - 1e-9) complete_service_task_by_index(nearest);  // frame sums fall a hair short
    } else {
        task.set("progress", std::max(0.0, progress - 0.2 * delta));
    }
}

void RuntimeServiceHotel::update_service_tasks(double delta) {
    service_task_status_text.clear();
    if (selected_game_mode != "unarmed") return;
    if (is_accordium_run()) {
        update_accordium_service_tasks(delta);
        return;
    }
    spawn_scheduled_service_tasks();
    if (hotel_clocked_in) {
        hotel_rng_task_timer -= delta;
        if (hotel_rng_task_timer <= 0.0) {
            spawn_rng_service_task("");
            hotel_rng_task_timer = rng.randf_range(28.0, 48.0) * director_row(selected_difficulty).timer_scale;
        }
        update_hotel_desk_worker();
    }
    if (service_tasks.empty()) {
        active_service_task_index = -1;
        return;
    }
    if (!track_hostile_tasks()) return;
    work_nearest_service_task(delta);
}

}  // namespace marrowby
