// The backrooms chain: room choice, corruption by room count, room set-up, the room-100 boss and
// the hazmat unlock, enemy glitches, and a long run through real doors to the exit choice.
#include <set>

#include "roomlife_probe.hpp"
#include "game/map_library.hpp"

namespace roomlife_test {
namespace {

// Two of the five source maps exist; each room has one door in the middle of the floor.
const char* kPlaza = R"({"start_room": "parking_lot", "rooms": {
  "parking_lot": {"spawn": [200, 400], "crates": [[300, 300]], "doors": [{"rect": [900, 380, 60, 60]}]},
  "security_office": {"spawn": [200, 400], "doors": [{"rect": [900, 380, 60, 60]}]}}})";
// The spawn and the door have the same coordinates here as in both plaza rooms, so a test can
// expect the player at (200, 400) and walk to the same door whichever room the random choice lands
// on.
const char* kQuickmart = R"({"start_room": "street", "rooms": {
  "street": {"spawn": [200, 400], "doors": [{"rect": [900, 380, 60, 60]}]}}})";

class Backrooms : public RoomLife {
protected:
    // The base set-up goes first because the lines after it work on rt. The mode matters as well:
    // in standard mode an enemy comes back without any glitch.
    void SetUp() override {
        RoomLife::SetUp();
        add_map("corvane_plaza", kPlaza);
        add_map("southside_quickmart", kQuickmart);
        rt->selected_game_mode = "backrooms";
    }
    // The corruption features of one roll at a room count.
    void roll(int64_t room_count, uint64_t seed) {
        // Count and seed must be in place before the roll. The fixed seed makes a failing case
        // repeat exactly.
        rt->backrooms_room_count = room_count;
        rt->rng.set_seed(seed);
        rt->generate_backrooms_room_corruption();
    }
};

TEST_F(Backrooms, CorruptionGrowsWithTheRoomCountAndStaysFullFromRoom29) {
    // The wanted value is (room - 1) / 28, capped at 1. Room 15 gives 14 / 28 = 0.5, room 29 gives
    // 28 / 28, and room 80 would give 79 / 28 without the cap.
    const std::pair<int64_t, double> rows[] = {{1, 0.0},        {2, 1.0 / 28}, {15, 0.5},
                                               {28, 27.0 / 28}, {29, 1.0},     {80, 1.0}};
    for (const auto& [room, want] : rows) {
        roll(room, 7);
        EXPECT_DOUBLE_EQ(rt->backrooms_corruption, want) << "room " << room;
    }
    roll(1, 7);
    // The room seed is held in a signed 64-bit integer but has to stay within the unsigned 32-bit
    // range.
    EXPECT_GE(rt->backrooms_room_seed, 0);
    EXPECT_LE(rt->backrooms_room_seed, int64_t{0xffffffff});
}

TEST_F(Backrooms, RoomOneIsCleanAndEachFeatureStartsAtItsRoom) {
    struct Seen {
        bool tint = false, rotation = false, props = false, object = false, recolour = false, upside_down = false;
    };
    // Merges what 600 seeds produce at one room count. A false flag means that none of them showed
    // the feature, a true one that at least one did; a single roll could tell neither, since the
    // features are drawn by chance.
    auto survey = [&](int64_t room) {
        Seen s;
        for (uint64_t seed = 1; seed <= 600; ++seed) {
            roll(room, seed);
            s.tint |= rt->backrooms_room_tint != Color::white();
            s.rotation |= rt->backrooms_props_rotation != 0.0;
            s.props |= !rt->backrooms_corruption_props.empty();
            const Dictionary d = rt->backrooms_player_corruption;
            s.object |= d.get("type", "").as_string() == "object";
            if (d.get("type", "").as_string() == "humanoid")
                s.recolour |= !d.get("appearance").dict().get("part_colors").dict().empty();
            // The enemy is built anew for each seed, so an effect from an earlier pass can't carry
            // over into this one.
            const Dictionary e = rt->apply_backrooms_enemy_corruption(Dictionary{{"type", "trespasser"}});
            s.upside_down |= e.get("corruption_effect", "").as_string() == "upside_down";
        }
        return s;
    };
    const Seen room1 = survey(1);
    EXPECT_FALSE(room1.tint || room1.rotation || room1.props || room1.object || room1.recolour || room1.upside_down);
    // The pairs below bracket a threshold: nothing in the room before it, something in the room
    // itself. Rotation starts at corruption 5 / 28 (about 0.18), recolouring at 8 / 28,
    // upside-down enemies at 10 / 28 and the object form at 14 / 28. Moving a threshold by one
    // room fails one half of its pair.
    EXPECT_FALSE(survey(5).rotation);
    EXPECT_TRUE(survey(6).rotation);
    EXPECT_FALSE(survey(8).recolour);
    EXPECT_TRUE(survey(9).recolour);
    EXPECT_FALSE(survey(10).upside_down);
    EXPECT_TRUE(survey(11).upside_down);
    EXPECT_FALSE(survey(14).object);
    EXPECT_TRUE(survey(15).object);
    const Seen deep = survey(29);
    EXPECT_TRUE(deep.tint && deep.props);
}

TEST_F(Backrooms, EnemiesGlitchWithChanceFromOneFifthToNineTenths) {
    auto glitched_share = [&](int64_t room) {
        roll(room, 3);
        int glitched = 0;
        for (int i = 0; i < 4000; ++i) {
            const Dictionary e = rt->apply_backrooms_enemy_corruption(Dictionary{{"type", "zombie"}});
            glitched += e.has("corruption_effect") ? 1 : 0;
        }
        return glitched / 4000.0;
    };
    // Over 4000 draws the share strays by about 0.006 (one standard deviation) at 0.2 and 0.005 at
    // 0.9. The tolerance is at least four times that, so chance alone hardly fails it, while a
    // clearly changed probability does.
    EXPECT_NEAR(glitched_share(1), 0.2, 0.025);
    EXPECT_NEAR(glitched_share(29), 0.9, 0.025);
    // The corruption still has its room-29 value, so the mode alone keeps this enemy unchanged.
    rt->selected_game_mode = "standard";
    const Dictionary e = rt->apply_backrooms_enemy_corruption(Dictionary{{"type", "zombie"}});
    EXPECT_FALSE(e.has("corruption_effect"));
}

TEST_F(Backrooms, TheNextRoomIsNeverTheCurrentOneAndMissingMapsAreNeverChosen) {
    // Four of the five maps, so 14 attempts practically never all fail.
    add_map("story_city_01", R"({"rooms": {"alley": {}}})");
    add_map("vavezira_corvane", R"({"rooms": {"parking_lot": {}}})");
    rt->backrooms_room_count = 1;
    rt->selected_map = "corvane_plaza";
    rt->current_room = "parking_lot";
    std::set<std::string> seen;
    for (int i = 0; i < 300; ++i) {
        const Dictionary next = rt->random_backrooms_source();
        const std::string map = next.get("map").as_string(), room = next.get("room").as_string();
        ASSERT_NE(map, "grand_hotel");
        ASSERT_FALSE(map == rt->selected_map && room == rt->current_room);
        seen.insert(map + "/" + room);
        // Moving to the chosen room makes the next choice answer to it, so this is a chain of 300
        // steps and not 300 draws from one starting room.
        rt->selected_map = map;
        rt->current_room = room;
    }
    // Two plaza rooms plus one in each of the other three maps. Two maps have a parking_lot, which
    // is why map and room are compared together.
    EXPECT_EQ(seen.size(), 5u);

    // With nothing else to go to, the fallback may repeat the current room.
    for (const char* id : {"southside_quickmart", "story_city_01", "vavezira_corvane"})
        rt->map_lib->inject_map_for_tests(id, Dictionary());
    // With the other maps emptied and the plaza cut to one room, a single source is left, so the
    // result doesn't depend on where the 300 steps ended.
    add_map("corvane_plaza", R"({"start_room": "parking_lot", "rooms": {"parking_lot": {}}})");
    const Dictionary fallback = rt->random_backrooms_source();
    EXPECT_EQ(fallback.get("map").as_string(), "corvane_plaza");
    EXPECT_EQ(fallback.get("room").as_string(), "parking_lot");
}

TEST_F(Backrooms, ARoomChangeResetsTheRoomAndCountsIt) {
    rt->backrooms_room_count = 4;
    // The set writes into the save itself. A best of 3 lies below the coming room 5, so it has to
    // be raised, while the total just grows by one.
    rt->save_data.get("stats").as_dictionary().set("backrooms_best_rooms", 3);
    // Leftovers of the old room are planted first, since finding a list empty proves nothing if it
    // was empty all along.
    rt->enemies = Array{Dictionary{{"type", "zombie"}}};
    rt->pickups = Array{Dictionary{{"type", "donut"}}};
    rt->door_enemy_transfers = Array{Dictionary()};
    rt->navigation_grid_cache.put("k", 1);
    rt->joystick_vector = Vector2(1, 0);
    rt->advance_backrooms_room();

    EXPECT_EQ(rt->backrooms_room_count, 5);
    EXPECT_EQ(rt->stat("backrooms_total_rooms"), 1);
    EXPECT_EQ(rt->stat("backrooms_best_rooms"), 5);
    EXPECT_TRUE(rt->enemies.empty() && rt->pickups.empty() && rt->door_enemy_transfers.empty());
    EXPECT_TRUE(rt->navigation_grid_cache.empty());
    EXPECT_EQ(rt->player_pos, Vector2(200, 400));
    EXPECT_DOUBLE_EQ(rt->spawn_timer, 0.65);
    EXPECT_DOUBLE_EQ(rt->door_cooldown, 1.1);
    EXPECT_EQ(rt->joystick_vector, Vector2());
    EXPECT_TRUE(rt->room_crates.has(rt->current_room));
    EXPECT_EQ(rt->count("discover_room_objects(" + rt->current_room + ")"), 1);
    // Room 5 gives 4 / 28 = 0.1428..., which the floater below shows as 14%.
    EXPECT_DOUBLE_EQ(rt->backrooms_corruption, 4.0 / 28);
    EXPECT_EQ(rt->saves, 1);
    ASSERT_NE(rt->floater("BACKROOMS // ROOM 5 // CORRUPTION 14%"), nullptr);
    EXPECT_TRUE(rt->floater("BACKROOMS // ROOM 5 // CORRUPTION 14%")->center);
}

TEST_F(Backrooms, Room100SpawnsTheBossAndUnlocksHazmatOnce) {
    rt->backrooms_room_count = 99;
    // Set beforehand to show that entering room 100 seals the exit again.
    rt->backrooms_secret_exit_ready = true;
    rt->advance_backrooms_room();
    EXPECT_EQ(rt->count("spawn_boss(jolly_roger)"), 1);
    EXPECT_FALSE(rt->backrooms_secret_exit_ready);
    EXPECT_TRUE(rt->save_data.get("owned_skins").as_array().has("hazmat"));
    EXPECT_EQ(rt->count("ensure_officer_loadout(hazmat)"), 1);
    EXPECT_EQ(rt->count("ensure_officer_progression(hazmat)"), 1);
    EXPECT_EQ(rt->count("discover_entity(hazmat)"), 1);
    ASSERT_NE(rt->floater("ROOM 100 // BACKROOMS HAZMAT TECH UNLOCKED"), nullptr);

    // Without this the message from room 100 would still be found after the next room change.
    rt->floaters.clear();
    rt->advance_backrooms_room();
    EXPECT_EQ(rt->backrooms_room_count, 101);
    EXPECT_EQ(rt->count("spawn_boss(jolly_roger)"), 1);
    EXPECT_EQ(rt->floater("ROOM 100 // BACKROOMS HAZMAT TECH UNLOCKED"), nullptr);
    EXPECT_EQ(rt->save_data.get("owned_skins").as_array().count("hazmat"), 1);
}

// A run entered through the menu door, 100 rooms deep through the rooms' own doors (a test hook
// clears each room), to the boss, the sealed exit, and the exit choice after the boss falls.
TEST_F(Backrooms, AHundredRoomsThroughRealDoorsReachTheBossAndTheExitChoice) {
    rt->selected_difficulty = "weenie";
    rt->enter_backrooms_from_menu();
    ASSERT_EQ(rt->screen, "game");
    ASSERT_EQ(rt->backrooms_room_count, 1);
    EXPECT_EQ(rt->selected_difficulty, "standard");

    auto walk_into_door = [&] {
        // A room change leaves a cooldown of 1.1 seconds, zeroed here in place of waiting it out.
        rt->door_cooldown = 0.0;
        // The list is kept as long as jolly_roger is in it, so the hook can't remove the boss on
        // the way to a door.
        rt->enemies = rt->has_enemy_type("jolly_roger") ? rt->enemies : Array();  // the hook clears the room
        // The middle of the 60 by 60 door whose corner is at (900, 380).
        rt->player_pos = Vector2(930, 410);
        rt->check_doors();
    };
    std::string last = rt->selected_map + "/" + rt->current_room;
    while (rt->backrooms_room_count < 100) {
        const int64_t before = rt->backrooms_room_count;
        walk_into_door();
        // Also ends the test when a door fails to advance; the loop condition would otherwise stay
        // true forever.
        ASSERT_EQ(rt->backrooms_room_count, before + 1);
        const std::string now = rt->selected_map + "/" + rt->current_room;
        ASSERT_NE(now, last);
        last = now;
    }
    EXPECT_EQ(rt->count("spawn_boss(jolly_roger)"), 1);
    EXPECT_EQ(rt->stat("backrooms_best_rooms"), 100);

    // Sealed while the boss lives.
    walk_into_door();
    EXPECT_EQ(rt->backrooms_room_count, 100);
    EXPECT_FALSE(rt->backrooms_exit_choice_open);

    // The boss falls (the kill handling opens the exit); the next door offers the choice.
    rt->enemies = Array();
    // Emptying the enemy list by hand bypasses the kill handling, so the test has to set the flag
    // itself.
    rt->backrooms_secret_exit_ready = true;
    walk_into_door();
    EXPECT_TRUE(rt->backrooms_exit_choice_open);
    EXPECT_EQ(rt->backrooms_room_count, 100);

    // Going deeper: room 101, and its door offers the choice again.
    rt->resolve_backrooms_exit_choice(false);
    // Declining moves on by one room without a door. The exit flag isn't set again before the next
    // walk, so the choice at room 101 shows that the exit stays open.
    EXPECT_EQ(rt->backrooms_room_count, 101);
    EXPECT_FALSE(rt->backrooms_exit_choice_open);
    walk_into_door();
    EXPECT_TRUE(rt->backrooms_exit_choice_open);
    EXPECT_EQ(rt->backrooms_room_count, 101);
    rt->resolve_backrooms_exit_choice(true);
    EXPECT_EQ(rt->count("end_run(true)"), 1);
}

}  // namespace
}  // namespace roomlife_test
