#pragma once
// A runtime whose neighbours of the room-life operations are fakes: saves, floaters, sounds,
// database discoveries, the run start and the boss are recorded; collision and the doors stay
// real. Maps come from records put straight into the library's cache, over an empty resources
// folder, so no other map is ever found.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/map_library.hpp"
#include "runtime/runtime.hpp"
#include "support/recording_runtime.hpp"
#include "plume/format.hpp"
#include "plume/json.hpp"
#include "plume/resources.hpp"

namespace roomlife_test {

using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

using marrowby::probe::FloaterCall;

class RoomLifeProbe : public marrowby::probe::RecordingRuntime {
public:
    int saves = 0;
    double pickup_radius_knob = 0.0;
    std::function<bool(Vector2, double, const std::string&)> blocked_in_room;

    int64_t save_int(const std::string& key) const { return save_data.get(key, 0).as_int(); }
    int64_t stat(const std::string& key) const { return save_data.get("stats").dict().get(key, 0).as_int(); }

    // ---- recorded neighbours ----
    void save_game() override { ++saves; }
    void discover_entity(const std::string& id) override { calls.push_back("discover_entity(" + id + ")"); }
    void discover_room_objects(const std::string& room) override {
        calls.push_back("discover_room_objects(" + room + ")");
    }
    Dictionary random_donut_variant() override {
        return Dictionary{{"icing", "donut_icing_glaze"}, {"topping", ""}, {"scale", 1.0}};
    }
    void apply_police_call(bool force) override { calls.push_back(force ? "police_call(true)" : "police_call(false)"); }
    void apply_random_shift_chew() override { calls.push_back("shift_chew"); }
    void deal_enemy_damage(int64_t index, double amount) override {
        calls.push_back(plume::format("deal_enemy_damage(%d,%d)", {index, amount}));
        Dictionary e = enemies[static_cast<size_t>(index)].dict();
        e.set("hp", e.get("hp", 0.0).as_float() - amount);
    }
    void gain_xp(double amount) override {
        calls.push_back(plume::format("gain_xp(%d)", {amount}));
        xp += amount;
    }
    void sync_achievements(bool popup = true) override { calls.push_back(popup ? "sync_achievements(true)" : "sync"); }
    void ensure_officer_loadout(const std::string& id) override {
        calls.push_back("ensure_officer_loadout(" + id + ")");
    }
    void ensure_officer_progression(const std::string& id) override {
        calls.push_back("ensure_officer_progression(" + id + ")");
    }
    void spawn_boss(const std::string& kind) override {
        calls.push_back("spawn_boss(" + kind + ")");
        enemies.push_back(Dictionary{
            {"type", kind}, {"boss", true}, {"room", current_room}, {"hp", 900.0}, {"pos", Vector2(640, 300)}});
    }
    bool has_enemy_type(const std::string& kind) override {
        for (const Variant& e : enemies)
            if (e.dict().get("type", "").as_string() == kind) return true;
        return false;
    }
    // The run start of a backrooms run, as far as the chain needs it: the first room, its crates
    // and its corruption.
    void start_game() override {
        calls.push_back("start_game");
        screen = "game";
        if (selected_game_mode != "backrooms") return;
        const Dictionary first = random_backrooms_source();
        selected_map = first.get("map").as_string();
        current_room = first.get("room").as_string();
        backrooms_room_count = 1;
        backrooms_secret_exit_ready = false;
        backrooms_exit_choice_open = false;
        player_pos = map_lib->get_room_spawn(selected_map, current_room);
        init_room_crates();
        init_room_incidents();
        generate_backrooms_room_corruption();
    }
    void end_run(bool victory) override {
        calls.push_back(victory ? "end_run(true)" : "end_run(false)");
        if (screen == "game") screen = "summary";
    }
    double chaos_pickup_radius() override { return pickup_radius_knob; }
    bool is_position_blocked_in_room(Vector2 pos, double radius, const std::string& room) override {
        if (blocked_in_room) return blocked_in_room(pos, radius, room);
        return RuntimeChaos::is_position_blocked_in_room(pos, radius, room);
    }
    std::string direction_from_vector(Vector2 v) override {
        if (std::abs(v.x) > std::abs(v.y)) return v.x >= 0 ? "right" : "left";
        return v.y >= 0 ? "front" : "back";
    }

    // Feeds held keys through the runtime's own input path.
    void hold(plume::Key key, bool down = true) { input(plume::KeyEvent{key, down, false, 0}); }
};

// Each test gets an empty resources folder of its own and a fresh probe.
class RoomLife : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = std::filesystem::temp_directory_path() /
                ("marrowby_roomlife_" + std::to_string(::getpid()) + "_" + info->name());
        std::filesystem::create_directories(root_);
        plume::set_resources_dir(root_.string());
        rt = std::make_shared<RoomLifeProbe>();
        rt->map_lib = std::make_shared<marrowby::MarrowbyMapLibrary>();
        rt->rng.set_seed(1234);
    }
    void TearDown() override {
        plume::set_resources_dir("");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // Puts a map document (JSON text) into the library.
    void add_map(const std::string& id, const std::string& json) {
        const plume::JsonParseResult parsed = plume::json_parse(json);
        ASSERT_TRUE(parsed.ok) << json;
        ASSERT_TRUE(parsed.value.is_dictionary()) << json;
        rt->map_lib->inject_map_for_tests(id, parsed.value.dict());
    }

    std::shared_ptr<RoomLifeProbe> rt;
    std::filesystem::path root_;
};

}  // namespace roomlife_test
