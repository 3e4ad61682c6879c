#pragma once
// Runtimes for the renovation-site shift. The booted one runs the real task model and director;
// only the site's later steps (police stop, needs, encounters, radio calls, inspection) stand
// still. The bare one, for single operations outside a booted program, also fakes the shared task
// model and the director's hand-over by their documented rules (made, added unless the id is
// live, worked by the site's own step, completed with pay, count, cooldown and the site's
// completion effects).
#include <algorithm>
#include <string>

#include "game/map_library.hpp"
#include "support/recording_runtime.hpp"

namespace accordium_test {

using plume::Array;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

class BootedSiteProbe : public marrowby::probe::RecordingRuntime {
public:
    int saves = 0;
    int run_ends = 0;

    MARROWBY_OP_save_game {
        ++saves;
        RuntimeChaos::save_game();
    }
    MARROWBY_OP_end_run {
        ++run_ends;
        RuntimeChaos::end_run(victory);
    }
    MARROWBY_OP_add_floater {
        RecordingRuntime::add_floater(text, pos, color, life, center);
        RuntimeChaos::add_floater(text, pos, color, life, center);
    }

    // ---- the site's later steps stand still ----
    MARROWBY_OP_accordium_seed_rabbits { return {}; }
    MARROWBY_OP_accordium_seed_officer_calls { return {}; }
    MARROWBY_OP_update_accordium_police { (void)delta; }
    MARROWBY_OP_update_accordium_speed_car { (void)delta; }
    MARROWBY_OP_accordium_apply_needs { (void)delta; }
    MARROWBY_OP_update_accordium_ambient_events { (void)delta; }
    MARROWBY_OP_accordium_update_officer_calls { (void)delta; }
    MARROWBY_OP_update_accordium_manager_inspection { (void)delta; }
    MARROWBY_OP_accordium_make_puddle {
        (void)pos;
        (void)room_id;
        note("puddle " + source);
    }

    // ---- reading ----
    Dictionary& state() { return accordium_state; }
    int64_t stat(const char* key) { return save_data.get("stats", Dictionary()).as_dictionary().get(key, 0).as_int(); }
    int64_t task_index(const std::string& id) { return service_task_index_by_id(id); }
};

class SiteProbe : public BootedSiteProbe {
public:
    std::vector<std::string> completed;

    // ---- the shared task model ----
    MARROWBY_OP_make_service_task {
        Dictionary t{{"uid", service_task_uid}, {"id", id},         {"room", room_id},   {"pos", pos},
                     {"label", label},          {"action", action}, {"icon", icon},      {"reward", reward},
                     {"progress", 0.0},         {"source", source}, {"duration", duration}, {"hostile_uids", Array()}};
        service_task_uid += 1;
        return t;
    }
    MARROWBY_OP_add_service_task {
        if (service_task_exists(task.get("id", "").as_string())) return;
        service_tasks.push_back(task);
        if (announce)
            add_floater("NEW TASK // " + task.get("label", "CHECK THE PROPERTY").as_string(), Vector2(640, 176),
                        plume::Color::from_hex("#dfe970"), 2.8, true);
    }
    MARROWBY_OP_service_task_exists {
        for (const Variant& t : service_tasks)
            if (t.as_dictionary().get("id", "").as_string() == id) return true;
        return false;
    }
    MARROWBY_OP_complete_service_task_by_index {
        if (index < 0 || index >= int64_t(service_tasks.size())) return;
        Dictionary task = service_tasks[size_t(index)].as_dictionary();
        service_tasks.remove_at(size_t(index));
        complete_service_task(task);
    }
    MARROWBY_OP_complete_service_task {
        const std::string id = task.get("id", "").as_string();
        completed.push_back(id);
        const int64_t reward = task.get("reward", 35).as_int();
        save_data["credits"] = save_data.get("credits", 0).as_int() + reward;
        run_incident_credits += reward;
        run_incidents_fixed += 1;
        kills += 1;
        service_task_status_text.clear();
        if (id.rfind("accordium_", 0) == 0) {
            accordium_state["tasks_completed"] = accordium_state.get("tasks_completed", 0).as_int() + 1;
            if (id == "accordium_rearm_doors") {
                accordium_state["doors_rearmed"] = true;
                accordium_state["door_rearm_deadline"] = -1.0;
                accordium_state["door_rearm_warning_stage"] = int64_t(0);
            } else if (id == "accordium_fire_alarm") {
                accordium_state["fire_alarm_silenced"] = true;
                accordium_state["fire_alarm_active"] = false;
            } else if (id.rfind("accordium_photo_", 0) == 0) {
                accordium_state["photos_completed"] = accordium_state.get("photos_completed", 0).as_int() + 1;
            }
            if (id.rfind("accordium_life_", 0) == 0) accordium_handle_shift_life_completion(task);
        }
        save_game();
    }
    MARROWBY_OP_get_active_service_task {
        if (service_tasks.empty()) return {};
        return service_tasks[0].as_dictionary();
    }
    MARROWBY_OP_random_open_room_point {
        for (int i = 0; i < 30; ++i) {
            Vector2 p(float(rng.randf_range(90, 1190)), float(rng.randf_range(160, 620)));
            if (!is_position_blocked_in_room(p, 18.0, room_id)) return p;
        }
        return map_lib ? map_lib->get_room_spawn("the_accordium", room_id) : Vector2(640, 430);
    }
    MARROWBY_OP_init_unarmed_service_tasks { init_accordium_service_tasks(); }
    MARROWBY_OP_update_service_tasks { update_accordium_service_tasks(delta); }
    MARROWBY_OP_accordium_all_windows {
        Array ids;
        if (!map_lib) return ids;
        const plume::DictionaryView rooms = map_lib->get_map("the_accordium").get("rooms").dict();
        for (size_t i = 0; i < rooms.size(); ++i)
            for (const plume::VariantView w : rooms.value_at(i).dict().get("windows").arr())
                if (w.dict().get("exterior").as_bool()) ids.push_back(w.dict().get("id").as_string());
        return ids;
    }
    MARROWBY_OP_accordium_random_unlocked_windows {
        Array pool = accordium_all_windows();
        Array kept;
        while (!pool.empty()) {
            const size_t pick = size_t(rng.randi_range(0, int64_t(pool.size()) - 1));
            kept.push_back(pool[pick]);
            pool.remove_at(pick);
            if (int64_t(kept.size()) >= std::min<int64_t>(10, int64_t(pool.size()))) break;
        }
        return kept;
    }

    MARROWBY_OP_generate_npc_appearance { return Dictionary{{"kind", kind}}; }
};

}  // namespace accordium_test

#include <filesystem>
#include <gtest/gtest.h>

#include "plume/resources.hpp"

namespace accordium_test {

// A probe on the forged site map, on a shift of the given length, outside any booted program.
class SiteFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path res = std::filesystem::path(MARROWBY_BUILD_DIR) / "res";
        ASSERT_TRUE(std::filesystem::exists(res / "assets/maps/the_accordium/map.json"));
        plume::set_resources_dir(res.string());
        rt.map_lib = std::make_shared<marrowby::MarrowbyMapLibrary>();
        rt.selected_game_mode = "unarmed";
        rt.selected_map = "the_accordium";
        rt.screen = "game";
        rt.shift_length = 720.0;
        rt.rng.set_seed(7);
    }
    void TearDown() override { plume::set_resources_dir(""); }
    // In a room at a point, on foot.
    void stand(const std::string& room, Vector2 p) {
        rt.current_room = room;
        rt.player_pos = p;
        rt.accordium_state["driving"] = false;
    }

    SiteProbe rt;
};

}  // namespace accordium_test
