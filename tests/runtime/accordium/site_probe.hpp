#pragma once
// Runtimes for the renovation-site shift over the real task model and director: only the site's
// later steps (police stop, needs, encounters, radio calls, inspection) stand still. The one for
// single operations outside a booted program also notes each completed task.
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

    MARROWBY_OP_complete_service_task {
        completed.push_back(task.get("id", "").as_string());
        BootedSiteProbe::complete_service_task(task);
    }
};

}  // namespace accordium_test

#include <filesystem>
#include <gtest/gtest.h>

#include "plume/resources.hpp"

namespace accordium_test {

// A probe on the forged site map, on a shift of the given length, outside any booted program.
template <class Probe>
class SiteFixtureOf : public ::testing::Test {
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

    Probe rt;
};
using SiteFixture = SiteFixtureOf<SiteProbe>;

}  // namespace accordium_test
