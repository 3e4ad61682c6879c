/*
 * Runs the real door check against rooms read from a JSON map and compares what it leaves behind:
 * room, position, cooldown, notices, sounds and the ordered log of hook calls. A test builds a
 * probe, sets mode and state, puts the officer in a door, calls check_doors once or frame by
 * frame, then reads the results. The cases cover which door is picked, the order in which refusals
 * are tried, and the extra hooks of the individual modes. The room must be chosen before the
 * officer is placed, because door indexes are looked up in the current room.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "frame_probe.hpp"
#include "plume/json.hpp"

namespace {

using frame_test::FrameProbe;
using plume::Vector2;
using Calls = std::vector<std::string>;

// The fixtures directory macro must be defined at build time, since the path is assembled from it.
// The text is read and parsed again on each call, so one probe's room data does not depend on what
// another test did.
plume::Dictionary fixture_rooms() {
    std::ifstream in(std::string(MARROWBY_FIXTURES_DIR) + "/maps/frame_doors/map.json");
    std::stringstream text;
    text << in.rdbuf();
    return plume::json_parse_value(text.str()).as_dictionary().get("rooms").as_dictionary();
}

// Starts on the "game" screen in the parking lot, with the fixture rooms in the knob that
// door_room answers from. Door indexes in the tests below therefore mean the parking lot's list
// unless current_room is changed first.
struct DoorProbe : FrameProbe {
    DoorProbe() {
        screen = "game";
        rooms = fixture_rooms();
        current_room = "parking_lot";
    }
    // Stands the officer in the middle of door `index` of the current room.
    void stand_in_door(int64_t index) {
        // A door's rect is an array of x, y, width and height. The centre is the corner plus half
        // the size, so a door of 600, 300, 60, 60 puts the officer at (630, 330).
        const plume::Array a = rooms.get(current_room)
                                   .as_dictionary()
                                   .get("doors")
                                   .as_array()
                                   .get(index)
                                   .as_dictionary()
                                   .get("rect")
                                   .as_array();
        player_pos =
            Vector2(a.get(0).as_float() + a.get(2).as_float() / 2, a.get(1).as_float() + a.get(3).as_float() / 2);
    }
};

// The lobby door spans 600 to 660 by 300 to 360, so (640, 340) lies inside it. Both doors there
// match, and the earlier list entry decides. The hook order matters: reverse transfers are
// cancelled before enemies are scheduled to follow, and objects are discovered last, once the safe
// position is known and the transition is marked.
TEST(Doors, FirstDoorInListOrderWinsAndTheRoomChangeRunsItsHooksInOrder) {
    DoorProbe p;
    p.player_pos = {640, 340};  // inside both the lobby door and the security office door
    p.joystick_vector = {1, 0};
    p.check_doors();
    EXPECT_EQ(p.current_room, "lobby");
    EXPECT_EQ(p.player_pos, Vector2(320, 410));
    EXPECT_DOUBLE_EQ(p.door_cooldown, 0.9);
    // A held stick is cleared by the room change, so the officer does not keep walking on the old
    // input after arriving.
    EXPECT_EQ(p.joystick_vector, Vector2());
    const Calls expected = {"cancel_reverse_door_transfers(parking_lot,lobby)",
                            "schedule_enemy_door_follow(parking_lot,lobby,600,300,60,60,320,410)",
                            "find_safe_room_position(lobby)", "mp_mark_room_transition",
                            "discover_room_objects(lobby)"};
    EXPECT_EQ(p.calls, expected);
    ASSERT_EQ(p.floater_texts(), Calls{"ENTERED FRONT LOBBY"});
    EXPECT_TRUE(p.floaters[0].center);
    EXPECT_DOUBLE_EQ(p.floaters[0].life, 3.0);
    EXPECT_EQ(p.sounds, Calls{"click@-14"});
}

// The lobby door's left edge is at 600, so the grown edge is at 592 and still counts as inside.
// Half a unit further left, at 591.5, nothing triggers. The y of 330 is mid-door, which leaves x
// alone to decide.
TEST(Doors, TriggerAreaIsTheRectGrownBy8) {
    DoorProbe p;
    p.player_pos = {592, 330};  // 8 left of the lobby door
    p.check_doors();
    EXPECT_EQ(p.current_room, "lobby");

    DoorProbe q;
    q.player_pos = {591.5, 330};
    q.check_doors();
    EXPECT_EQ(q.current_room, "parking_lot");

    DoorProbe bad;  // a door whose rect is malformed never triggers
    bad.player_pos = {110, 100};
    bad.check_doors();
    EXPECT_EQ(bad.current_room, "parking_lot");
    EXPECT_TRUE(bad.floaters.empty());
}

// Door 4 leads back into the parking lot. The fake safe position adds 12 to x, so ending at (712,
// 450) shows that the arrival point was (700, 450) and that the helper's result, not the raw
// point, is used. The cooldown and the entry notice still apply, but the click and the transition
// hooks do not.
TEST(Doors, SameRoomDoorReplacesTheOfficerWithoutRoomChangeHooks) {
    DoorProbe p;
    p.stand_in_door(4);
    p.safe_position = [](const std::string&, Vector2 base, double) { return base + Vector2(12, 0); };
    p.check_doors();
    EXPECT_EQ(p.current_room, "parking_lot");
    EXPECT_EQ(p.player_pos, Vector2(712, 450));  // the arrival point, made safe
    EXPECT_DOUBLE_EQ(p.door_cooldown, 0.9);
    EXPECT_EQ(p.calls, Calls{"find_safe_room_position(parking_lot)"});
    EXPECT_EQ(p.floater_texts(), Calls{"ENTERED PARKING LOT"});
    EXPECT_TRUE(p.sounds.empty());
}

// An unusable arrival point falls back to (640, 430). The second probe covers the notice text: it
// shows the room id in capitals with its underscore kept, whereas a named room shows its title, as
// with ENTERED FRONT LOBBY.
TEST(Doors, ArrivalDefaultsAndNamesFallBackToTheRoomId) {
    DoorProbe p;
    p.stand_in_door(6);  // "to_pos" is not a point
    p.check_doors();
    EXPECT_EQ(p.player_pos, Vector2(640, 430));

    DoorProbe q;
    q.current_room = "lobby";
    q.stand_in_door(2);
    q.check_doors();
    EXPECT_EQ(q.current_room, "outer_parking");
    EXPECT_EQ(q.floater_texts(), Calls{"ENTERED OUTER_PARKING"});
}

// Even a hundredth of a second left on the cooldown skips the check before any hook runs, which
// the empty call log shows.
TEST(Doors, NothingHappensWhileTheCooldownRuns) {
    DoorProbe p;
    p.stand_in_door(2);
    p.door_cooldown = 0.01;
    p.check_doors();
    EXPECT_EQ(p.current_room, "parking_lot");
    EXPECT_TRUE(p.calls.empty());
}

// One refusal case. The setup must leave the officer standing in the door under test; the other
// fields are the notice, the cooldown and the sounds expected after a single check.
struct RefusalRow {
    const char* name;
    std::function<void(DoorProbe&)> setup;
    const char* notice;  // "" when none
    double cooldown;
    Calls sounds;
};

// Each row makes every later rule apply too, so only the order picks the outcome.
TEST(Doors, RefusalsApplyInTheirOrder) {
    // The room is assigned before stand_in_door because the index is resolved against the current
    // room; swapped, it would pick a door of the parking lot. The officer stays the default male
    // one, for whom bathroom_b is closed.
    auto renovation = [](DoorProbe& p, int64_t door) {
        p.selected_game_mode = "unarmed";
        p.accordium_run = true;
        p.current_room = "lobby";
        p.stand_in_door(door);
    };
    const RefusalRow rows[] = {
        {"1 expedition seal before the story lock",
         [](DoorProbe& p) {
             // The story index is left at its start, so door 5 would also be refused by the story
             // lock. Seeing the expedition text proves that the seal is tested first.
             p.selected_game_mode = "story";
             p.block_reason = "SEALED ROUTE // INSPECT THE NEARBY WALL OR CONTROL PANEL";
             p.stand_in_door(5);
         },
         "SEALED ROUTE // INSPECT THE NEARBY WALL OR CONTROL PANEL",
         0.45,
         {"hit@-18"}},
        {"2 story lock",
         [](DoorProbe& p) {
             p.selected_game_mode = "story";
             // Index 2 is the last value that still refuses this door; the story test further down
             // opens the same door at 3.
             p.story_objective_index = 2;
             p.stand_in_door(5);
         },
         "ROUTE LOCKED // COMPLETE CURRENT OBJECTIVE",
         0.45,
         {"hit@-18"}},
        {"3 locked before the red light",
         [&](DoorProbe& p) {
             // The red light is on as well, yet the lock's own notice, cooldown and sound come
             // out. This door gives no reason text of its own, so the general ROOM LOCKED is
             // shown, unlike door 5 in the next row.
             renovation(p, 4);
             p.accordium_state.set("traffic_red", true);
         },
         "ROOM LOCKED",
         0.65,
         {"hit@-20"}},
        {"3 locked with its own reason",
         [&](DoorProbe& p) { renovation(p, 5); },
         "SITE OFFICE // SEALED",
         0.65,
         {"hit@-20"}},
        {"4 red light before the keycard and the bathroom",
         [&](DoorProbe& p) {
             // Door 6 would also fail for the missing keycard and for the bathroom behind it. The
             // red light wins, with a shorter cooldown and no sound.
             renovation(p, 6);
             p.accordium_state.set("traffic_red", true);
             p.accordium_state.set("car_speed", 40.0);
         },
         "RED LIGHT // WAIT FOR GREEN",
         0.25,
         {}},
        {"5 keycard before the bathroom",
         [&](DoorProbe& p) { renovation(p, 6); },
         "ACCESS DENIED // KEYCARD REQUIRED",
         0.35,
         {"hit@-18"}},
        {"7 bathroom on the renovation site",
         [&](DoorProbe& p) {
             renovation(p, 6);
             p.accordium_state.set("keycard", true);
         },
         "I probably shouldn't go in there.",
         0.35,
         {"hit@-18"}},
        {"6 hotel car before the bathroom",
         [](DoorProbe& p) {
             // The park_car task makes the hotel car rule apply. It ends the run instead of
             // showing a notice, so the row expects no floater, a cooldown still at zero and just
             // the defeat sound. Without the task, the next row gets the bathroom refusal from
             // this same door.
             p.selected_game_mode = "unarmed";
             p.existing_tasks.insert("park_car");
             p.current_room = "lobby";
             p.stand_in_door(1);
         },
         "",
         0.0,
         {"defeat@-2"}},
        {"7 bathroom at the hotel",
         [](DoorProbe& p) {
             p.selected_game_mode = "unarmed";
             p.current_room = "lobby";
             p.stand_in_door(1);
         },
         "I probably shouldn't go in there.",
         0.35,
         {"hit@-18"}},
        {"7 the hivis officer's other bathroom",
         [](DoorProbe& p) {
             p.selected_game_mode = "unarmed";
             // This skin makes the officer female, which closes the other bathroom, behind door 0,
             // rather than the one behind door 1.
             p.save_data.set("selected_skin", "hivis");
             p.current_room = "lobby";
             p.stand_in_door(0);
         },
         "I probably shouldn't go in there.",
         0.35,
         {"hit@-18"}},
    };
    for (const RefusalRow& r : rows) {
        SCOPED_TRACE(r.name);
        DoorProbe p;
        r.setup(p);
        // Room and position are captured after the setup has placed the officer, so the
        // comparisons below show that a refusal moves nothing.
        const std::string room = p.current_room;
        const Vector2 pos = p.player_pos;
        p.check_doors();
        EXPECT_EQ(p.current_room, room);
        EXPECT_EQ(p.player_pos, pos);
        EXPECT_DOUBLE_EQ(p.door_cooldown, r.cooldown);
        EXPECT_EQ(p.sounds, r.sounds);
        if (*r.notice) {
            // A fatal assertion, because the next line indexes the first floater. A failure here
            // leaves the whole test, so later rows are not run.
            ASSERT_EQ(p.floater_texts(), Calls{r.notice});
            EXPECT_TRUE(p.floaters[0].center);
        } else {
            EXPECT_TRUE(p.floaters.empty());
        }
    }
}

// Covers the side effects that the table does not compare: a red light sets the car speed from 40
// to 0, and the hotel car rule logs a lost run together with its failure text.
TEST(Doors, RedLightStopsTheCarAndTheHotelCarRuleEndsTheRun) {
    DoorProbe p;
    p.selected_game_mode = "unarmed";
    p.accordium_run = true;
    p.current_room = "lobby";
    p.stand_in_door(6);
    p.accordium_state.set("traffic_red", true);
    p.accordium_state.set("car_speed", 40.0);
    p.check_doors();
    EXPECT_DOUBLE_EQ(p.accordium_state.get("car_speed").as_float(), 0.0);

    DoorProbe h;
    h.selected_game_mode = "unarmed";
    h.existing_tasks.insert("park_car");
    h.current_room = "lobby";
    h.stand_in_door(1);
    h.check_doors();
    EXPECT_TRUE(h.called("end_run(false)"));
    EXPECT_EQ(h.run_failure_reason,
              "YOU DROVE THE PATROL CAR INTO THE HOTEL. THE LOBBY IS NOW A DRIVE-THRU AND YOU ARE NOW UNEMPLOYED.");
}

// Doors 2 and 3 of the lobby are the exceptions to the hotel car rule. The same task that ends the
// run at door 1 must let the officer through here.
TEST(Doors, HotelCarMayDriveIntoBothCarParks) {
    for (int64_t door : {2, 3}) {
        DoorProbe p;
        p.selected_game_mode = "unarmed";
        p.existing_tasks.insert("park_car");
        p.current_room = "lobby";
        p.stand_in_door(door);
        p.check_doors();
        EXPECT_FALSE(p.called("end_run(false)"));
        EXPECT_NE(p.current_room, "lobby");
    }
}

TEST(Doors, StoryDoorOpensOnceTheObjectiveIndexReachesItsStage) {
    DoorProbe p;
    p.selected_game_mode = "story";
    p.story_objective_index = 3;
    p.stand_in_door(5);
    p.check_doors();
    EXPECT_EQ(p.current_room, "vault");
    EXPECT_EQ(p.floater_texts(), Calls{"ENTERED EVIDENCE VAULT"});
}

// The first frame refuses at once and sets the cooldown to 0.45 seconds, about 27 frames at 60 per
// second. Further refusals follow near frames 27 and 54, giving three notices in 60 frames;
// rounding that delays each by a frame does not change the count.
TEST(Doors, StandingInARefusedDoorRepeatsTheNoticeAsTheCooldownRunsOut) {
    DoorProbe p;
    p.selected_game_mode = "story";
    p.stand_in_door(5);
    const double dt = 1.0 / 60.0;
    for (int frame = 0; frame < 60; ++frame) {
        p.door_cooldown = std::max(0.0, p.door_cooldown - dt);  // the frame step's share
        p.check_doors();
    }
    EXPECT_EQ(p.floaters.size(), 3u);
}

TEST(Doors, KeycardSwipeOnlyFromOutdoorsAndTheRenovationSiteHooks) {
    auto keycard_run = [](DoorProbe& p) {
        p.selected_game_mode = "unarmed";
        p.accordium_run = true;
        // With this skin bathroom_b is open, so the bathroom rule cannot hide the keycard
        // behaviour.
        p.save_data.set("selected_skin", "hivis");  // bathroom_b is the officer's
        p.current_room = "lobby";
        p.stand_in_door(6);
        p.accordium_state.set("keycard", true);
        p.accordium_state.set("driving", true);
        p.interior_rooms.insert("bathroom_b");
    };
    DoorProbe p;
    keycard_run(p);
    p.check_doors();
    EXPECT_EQ(p.current_room, "bathroom_b");
    EXPECT_DOUBLE_EQ(p.accordium_state.get("car_heading").as_float(), 1.5);
    const Calls expected = {"accordium_refresh_transition_guard",
                            "cancel_reverse_door_transfers(lobby,bathroom_b)",
                            "schedule_enemy_door_follow(lobby,bathroom_b,700,300,40,80,640,430)",
                            "find_safe_room_position(bathroom_b)",
                            "mp_mark_room_transition",
                            "accordium_set_transition_guard(lobby,bathroom_b)",
                            "accordium_record_access_flash(bathroom_b)",
                            "accordium_on_enter_building",
                            "discover_room_objects(bathroom_b)"};
    EXPECT_EQ(p.calls, expected);
    // The extra parentheses stop the preprocessor from splitting the two-element list at its comma
    // and seeing a third macro argument.
    EXPECT_EQ(p.floater_texts(), (Calls{"ENTERED BATHROOM_B", "KEYCARD ACCEPTED // EXTERIOR ACCESS"}));

    DoorProbe indoors;  // from an indoor room the keycard door needs no card and is no swipe
    keycard_run(indoors);
    // Taking the card away while marking the lobby as interior shows that the keycard rule depends
    // on the room being left: the same door now opens without a card, and no access flash is
    // recorded.
    indoors.accordium_state.set("keycard", false);
    indoors.interior_rooms.insert("lobby");
    indoors.check_doors();
    EXPECT_EQ(indoors.current_room, "bathroom_b");
    EXPECT_FALSE(indoors.called("accordium_record_access_flash(bathroom_b)"));
}

// The position is the one that leads to the lobby in the first test. With the guard beside the
// lobby door, the search skips that door and goes on to the next match instead of stopping. The
// faked refresh only logs its name, so it cannot clear the guard set here.
TEST(Doors, GuardPassesOverTheDoorTheOfficerArrivedThrough) {
    DoorProbe p;
    p.selected_game_mode = "unarmed";
    p.accordium_run = true;
    p.player_pos = {640, 340};
    p.accordium_door_guard_active = true;
    p.accordium_door_guard_room = "parking_lot";
    p.accordium_door_guard_rect = plume::Rect2(570, 270, 20, 20);  // near the lobby door only
    p.check_doors();
    EXPECT_EQ(p.current_room, "security_office");
}

TEST(Doors, ExpeditionRunReportsTheActorEnteringTheRoom) {
    DoorProbe p;
    p.selected_game_mode = "expedition";
    p.expedition_run = true;
    p.stand_in_door(2);
    p.check_doors();
    // Checking the last entry pins the report behind the ordinary room change hooks.
    EXPECT_EQ(p.calls.back(), "expedition_on_actor_enter_room(lobby,local)");
}

// From room 100 on, a door offers the exit if it is ready; at 99 the ready flag makes no
// difference. A living boss at 100 comes before that offer and seals the door. The advance is
// faked and sets no cooldown, hence 0.0 in those rows.
TEST(Doors, BackroomsDoorsAdvanceSealOrOfferTheExit) {
    struct Row {
        const char* name;
        int64_t room_count;
        bool roger;
        bool exit_ready;
        Calls calls;
        Calls sounds;
        double cooldown;
        bool choice_open;
    } rows[] = {
        {"room 99 advances", 99, false, true, {"advance_backrooms_room"}, {"click@-12"}, 0.0, false},
        {"room 100 sealed while the boss lives", 100, true, true, {}, {"hit@-16"}, 0.55, false},
        {"room 100 after the boss", 100, false, true, {}, {"radio@-10"}, 0.6, true},
        {"room 100 without the exit advances",
         100,
         false,
         false,
         {"advance_backrooms_room"},
         {"click@-12"},
         0.0,
         false},
        {"deeper rooms offer the exit again", 140, false, true, {}, {"radio@-10"}, 0.6, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        DoorProbe p;
        p.selected_game_mode = "backrooms";
        p.backrooms_room_count = r.room_count;
        p.backrooms_secret_exit_ready = r.exit_ready;
        if (r.roger) p.enemy_types.insert("jolly_roger");
        p.stand_in_door(2);
        p.check_doors();
        EXPECT_EQ(p.current_room, "parking_lot");  // the door's own destination is never used
        EXPECT_EQ(p.calls, r.calls);
        EXPECT_EQ(p.sounds, r.sounds);
        EXPECT_DOUBLE_EQ(p.door_cooldown, r.cooldown);
        EXPECT_EQ(p.backrooms_exit_choice_open, r.choice_open);
    }
}

// The probe's bathroom fake asks officer_gender, so this mapping decides which bathroom the
// refusal rows find closed.
TEST(Doors, OfficerGenderFollowsTheSelectedSkin) {
    DoorProbe p;
    EXPECT_EQ(p.officer_gender(), "male");
    p.save_data.set("selected_skin", "hivis");
    EXPECT_EQ(p.officer_gender(), "female");
    p.save_data.set("selected_skin", "director_zero");
    EXPECT_EQ(p.officer_gender(), "male");
}

}  // namespace
