#pragma once
// A hotel runtime over the authored maps with real collision and navigation; saves, floaters,
// sounds, discoveries and the run end are recorded, and the route search (built with the story
// mode) answers from a table the test fills.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "game/map_library.hpp"
#include "plume/log.hpp"
#include "plume/resources.hpp"
#include "runtime/state/stand_ins.hpp"
#include "support/recording_runtime.hpp"

namespace hotel_test {

using plume::Array;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

class HotelProbe : public marrowby::probe::RecordingRuntime {
public:
    int saves = 0;
    std::string ended;  // "won" / "lost" once end_run ran
    std::map<std::pair<std::string, std::string>, Dictionary> routes;

    void save_game() override { ++saves; }
    void discover_entity(const std::string& id) override { note("discover_entity(" + id + ")"); }
    void end_run(bool victory) override { ended = victory ? "won" : "lost"; }
    Dictionary first_door_toward_room(const std::string& from, const std::string& to) override {
        auto it = routes.find({from, to});
        return it == routes.end() ? Dictionary() : it->second;
    }

    // An unarmed hotel shift as the run start leaves it, without the run start's other work.
    void start_hotel(const std::string& difficulty, uint64_t seed = 7) {
        rng.set_seed(seed);
        screen = "game";
        selected_game_mode = "unarmed";
        selected_map = "grand_hotel";
        selected_difficulty = difficulty;
        shift_length = get_unarmed_shift_duration_for(difficulty);
        elapsed = 0.0;
        current_room = "outer_parking";
        player_pos = Vector2(150, 455);
        hotel_rng_task_timer = 20.0;
        hotel_next_worker_hide = 45.0;
        init_unarmed_service_tasks();
        init_hotel_population();
    }

    int64_t credits() const { return save_data.get("credits", 0).as_int(); }
    int64_t index_of(const std::string& id) {
        for (size_t i = 0; i < service_tasks.size(); ++i)
            if (service_tasks[i].dict().get("id", "").as_string() == id) return int64_t(i);
        return -1;
    }
    Dictionary task(const std::string& id) {
        const int64_t i = index_of(id);
        return i < 0 ? Dictionary() : service_tasks[size_t(i)].dict();
    }
    std::vector<std::string> task_ids() const {
        std::vector<std::string> ids;
        for (const Variant& t : service_tasks) ids.push_back(t.dict().get("id", "").as_string());
        return ids;
    }
    // Skips the arrival: parked and clocked in.
    void clock_in_now() {
        complete_service_task_by_index(index_of("park_car"));
        complete_service_task_by_index(index_of("clock_in"));
    }
    void frames(double seconds, double dt = 1.0 / 60.0) {
        for (double s = 0; s < seconds - 1e-9; s += dt) {
            update_service_tasks(dt);
            elapsed += dt;
        }
    }
};

class HotelTest : public ::testing::Test {
protected:
    void SetUp() override { plume::set_resources_dir(MARROWBY_SOURCE_DIR); }
    void TearDown() override { plume::set_resources_dir(""); }
    plume::LogCapture quiet;
};

}  // namespace hotel_test
