#include <gtest/gtest.h>

#include <set>

#include "runtime/runtime.hpp"
#include "plume/log.hpp"
#include "plume/resources.hpp"
#include "game/map_library.hpp"

namespace {

using plume::Key;
using plume::Vector2;

// The whole chain with the authored maps, real collision, navigation and doors. Only the speed
// factors of neighbours not in the build yet are pinned to the plain officer's 1.
struct Walker : marrowby::RuntimeChaos {
    double fitness_action_speed_multiplier() override { return 1.0; }
    double content_officer_move_multiplier() override { return 1.0; }
    std::string direction_from_vector(Vector2 v) override {
        if (std::abs(v.x) > std::abs(v.y)) return v.x >= 0 ? "right" : "left";
        return v.y >= 0 ? "front" : "back";
    }
    void key(Key k, bool down) { input(plume::KeyEvent{k, down, false, 0}); }
};

class WalkThrough : public ::testing::Test {
protected:
    void SetUp() override { plume::set_resources_dir(MARROWBY_SOURCE_DIR); }
    void TearDown() override { plume::set_resources_dir(""); }
};

TEST_F(WalkThrough, ParkingLotToSecurityOfficeByKeysAlone) {
    plume::LogCapture quiet;  // the layers still missing say so every frame
    Walker w;
    w.screen = "game";
    w.selected_game_mode = "standard";
    w.selected_map = "corvane_plaza";
    w.current_room = w.map_lib->get_start_room("corvane_plaza");
    ASSERT_EQ(w.current_room, "parking_lot");

    plume::Rect2 door;
    for (const plume::VariantView d : w.map_lib->get_room("corvane_plaza", "parking_lot").get("doors").arr())
        if (d.dict().get("to_room").as_string() == "security_office")
            door = w.map_lib->rect_from_array(d.dict().get("rect"));
    ASSERT_TRUE(door.has_area());
    const Vector2 goal = door.get_center();
    // The walk starts on the store front's walkway east of the office door: the hedge median
    // cuts it off from the lot's spawn, which reaches it only past the loading-dock door.
    w.player_pos = Vector2(380, 270);
    ASSERT_FALSE(w.is_position_blocked(w.player_pos, w.player_radius));

    const double dt = 1.0 / 60.0;
    std::set<Key> held;
    auto hold_only = [&](const std::set<Key>& want) {
        for (Key k : held)
            if (!want.contains(k)) w.key(k, false);
        for (Key k : want)
            if (!held.contains(k)) w.key(k, true);
        held = want;
    };
    int room_changes = 0;
    std::string room = w.current_room;
    auto frame = [&] {
        w.door_cooldown = std::max(0.0, w.door_cooldown - dt);  // the frame step's share
        w.update_game(dt);
        if (w.current_room != room) {
            ++room_changes;
            room = w.current_room;
        }
    };
    // Along the walkway to the door's column, then up into the doorway.
    for (int i = 0; i < 600 && w.player_pos.x > goal.x + 4 && room_changes == 0; ++i) {
        hold_only({Key::A});
        frame();
    }
    EXPECT_NEAR(w.player_pos.x, goal.x, 8.0);
    for (int i = 0; i < 600 && room_changes == 0; ++i) {
        hold_only({Key::W});
        frame();
    }
    EXPECT_EQ(w.player_pos, Vector2(640, 588));
    // Standing still afterwards takes no door back.
    hold_only({});
    for (int i = 0; i < 120; ++i) frame();
    EXPECT_EQ(w.current_room, "security_office");
    EXPECT_EQ(room_changes, 1);
    EXPECT_FALSE(w.is_position_blocked(w.player_pos, w.player_radius));
}

}  // namespace
