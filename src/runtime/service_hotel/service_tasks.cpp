// Working and finishing service tasks: the active task, what a completion pays and sets off, and
// the random open point of a room that both job shifts place people and tasks on.
#include <algorithm>
#include <string_view>

#include "game/map_library.hpp"
#include "plume/format.hpp"
#include "runtime/service_hotel/runtime_service_hotel.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

namespace {

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

const plume::Color TASK_TEXT = plume::Color::from_hex("#e8ee79");

}  // namespace

plume::Dictionary RuntimeServiceHotel::get_active_service_task() {
    if (service_tasks.empty()) {
        active_service_task_index = -1;
        return {};
    }
    for (size_t i = 0; i < service_tasks.size(); ++i) {
        const plume::Variant& t = service_tasks[i];
        if (t.is_dictionary() && t.dict().get("room", "").as_string() == current_room) {
            active_service_task_index = int64_t(i);
            return t.dict();
        }
    }
    active_service_task_index = 0;
    return service_tasks[0].is_dictionary() ? service_tasks[0].dict() : plume::Dictionary();
}

void RuntimeServiceHotel::complete_service_task_by_index(int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(service_tasks.size())) return;
    const plume::Variant entry = service_tasks[size_t(index)];
    service_tasks.remove_at(size_t(index));
    if (active_service_task_index >= static_cast<int64_t>(service_tasks.size())) active_service_task_index = -1;
    complete_service_task(entry.is_dictionary() ? entry.dict() : plume::Dictionary());
}

void RuntimeServiceHotel::complete_service_task(plume::Dictionary task) {
    const std::string id = task.get("id", "").as_string();
    const int64_t reward = task.get("reward", int64_t(35)).as_int(35);
    const plume::Vector2 pos = task.get("pos", player_pos).as_vector2(player_pos);

    // The pay; each task also counts as a fixed incident and a kill of the run.
    save_data.set("credits", save_data.get("credits", 0).as_int() + reward);
    run_incident_credits += reward;
    run_incidents_fixed += 1;
    kills += 1;

    service_task_status_text.clear();
    play_sfx("levelup", -10.0);
    add_floater(plume::fmt("TASK COMPLETE // +%d CREDITS", reward), pos - plume::Vector2(0, 38), TASK_TEXT, 1.4);
    const std::string family = service_task_family_from_id(id);
    service_task_family_cooldowns.set(family, elapsed + service_task_family_cooldown_seconds(family));

    if (is_accordium_run() && starts_with(id, "accordium_")) apply_accordium_task_completion(task);
    apply_hotel_task_completion(task);
    save_game();
}

void RuntimeServiceHotel::apply_accordium_task_completion(const plume::Dictionary& task) {
    const std::string id = task.get("id", "").as_string();
    plume::Dictionary& st = accordium_state;
    st.set("tasks_completed", st.get("tasks_completed", 0).as_int() + 1);
    if (id == "accordium_rearm_doors") {
        st.set("doors_rearmed", true);
        st.set("door_rearm_deadline", -1.0);
        st.set("door_rearm_warning_stage", int64_t(0));
        std::string text = "DOOR LOCKING SYSTEM REARMED // EXTERIOR SECURE";
        const int64_t lost = st.get("theft_loss", 0).as_int();
        if (lost > 0) text += plume::fmt(" // %d CREDITS ALREADY LOST", lost);
        add_floater(text, plume::Vector2(640, 185), TASK_TEXT, 2.6, true);
    } else if (id == "accordium_fire_alarm") {
        st.set("fire_alarm_silenced", true);
        st.set("fire_alarm_active", false);
        st.set("fire_alarm_beep_timer", 0.0);
        add_floater("FALSE FIRE ALARM SILENCED // PANEL NORMAL-ISH", plume::Vector2(640, 185), TASK_TEXT, 2.2, true);
    } else if (starts_with(id, "accordium_photo_")) {
        st.set("photos_completed", st.get("photos_completed", 0).as_int() + 1);
    } else if (id == "accordium_bird_rescue") {
        st.set("bird_rescue_done", true);
        plume::Dictionary stats = save_data.get("stats", plume::Dictionary()).as_dictionary();
        stats.set("accordium_bird_rescues", stats.get("accordium_bird_rescues", 0).as_int() + 1);
        save_data.set("stats", stats);
        add_floater("BIRD RESCUED // RELEASED BACK OUTSIDE", plume::Vector2(640, 185), TASK_TEXT, 2.4, true);
        save_game();
    }
    if (starts_with(id, "accordium_life_")) accordium_handle_shift_life_completion(task);
}

plume::Vector2 RuntimeServiceHotel::random_open_room_point(const std::string& room_id) {
    for (int attempt = 0; attempt < 30; ++attempt) {
        const plume::Vector2 p(float(rng.randf_range(90.0, 1190.0)), float(rng.randf_range(160.0, 620.0)));
        if (!is_position_blocked_in_room(p, 18.0, room_id)) return p;
    }
    return map_lib ? map_lib->get_room_spawn(selected_map, room_id) : plume::Vector2(640, 430);
}

}  // namespace marrowby
