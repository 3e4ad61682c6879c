// The expedition's rules on small maps of their own: the state record and its helpers, wave
// placement, the boss and rift rules, room entry, door locks and object interactions.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/expedition/expedition_probe.hpp"
#include "support/protocol_check.hpp"

namespace {

using expedition_test::ExpeditionProbe;
using expedition_test::open_room;
using expedition_test::pt;
using plume::Array;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

// The extra fields are written after the three base ones, so an extra named "pos" or "id" would
// replace the base value. The artifact test passes a "label" this way.
Dictionary object(const char* type, const char* id, double x, double y, Dictionary extra = {}) {
    Dictionary o{{"type", type}, {"id", id}, {"pos", pt(x, y)}};
    for (size_t i = 0; i < extra.size(); ++i) o.set(extra.key_at(i), extra.value_at(i));
    return o;
}

// The room comes in by value and goes back out, so a call can sit inside a map literal. Each
// caller passes a newly built open_room, which means the edited record belongs to that one test.
Dictionary with(Dictionary room, const char* key, const Variant& value) {
    room.set(key, value);
    return room;
}

Vector2 pos_of(const Variant& e) { return e.as_dictionary().get("pos").as_vector2(); }

// Fills several kinds of run state, starts the mode again, and checks that none of it survives.
// The rest covers the small helpers that read the run's mode, actor and positions.
TEST(ExpeditionState, EachRunStartsFreshAndCountsItself) {
    plume::LogCapture quiet;
    ExpeditionProbe rt;
    // use_map already calls init_expedition_mode, so this is the first counted run. The explicit
    // call further down is the second, which is why the expedition_runs stat must read 2.
    rt.use_map("sunken_ship", Dictionary{{"dive_bell_bay", open_room("Bay")}}, "dive_bell_bay");
    EXPECT_TRUE(rt.is_expedition_run());
    EXPECT_EQ(rt.expedition_state.get("theme"), Variant("underwater"));
    EXPECT_TRUE(rt.expedition_list_add("secrets_found", "vault"));
    // A second add of the same value changes nothing.
    EXPECT_FALSE(rt.expedition_list_add("secrets_found", "vault"));
    EXPECT_EQ(rt.expedition_list_size("secrets_found"), 1);
    // These four writes cover different kinds of leftovers: a field the fresh record resets, a
    // field the fresh record does not have, and two plain members kept outside the record. A reset
    // that only replaced the record would leave the last two stale.
    rt.expedition_state.set("stage", int64_t(4));
    rt.expedition_state.set("completion_bonus", int64_t(700));
    rt.expedition_action_text = "OLD";
    rt.expedition_local_oxygen = 12.0;

    rt.init_expedition_mode();
    EXPECT_EQ(rt.stage(), 0);
    EXPECT_EQ(rt.expedition_list_size("secrets_found"), 0);
    // The key must be gone, not set to zero, because has() is what is tested here.
    EXPECT_FALSE(rt.expedition_state.has("completion_bonus"));
    EXPECT_EQ(rt.expedition_action_text, "");
    EXPECT_EQ(rt.expedition_local_oxygen, 100.0);
    EXPECT_EQ(rt.expedition_spawn_timer, 1.2);
    EXPECT_EQ(rt.save_data.get("stats").as_dictionary().get("expedition_runs"), Variant(int64_t(2)));

    // A copy taken earlier does not see later changes.
    const Variant before = rt.expedition_state.get("secrets_found");
    // `before` was read straight from the state without a duplicate. The add therefore has to
    // leave an array it has already handed out untouched, for example by storing a new list.
    rt.expedition_list_add("secrets_found", "vault");
    EXPECT_TRUE(before.as_array().empty());

    EXPECT_EQ(rt.expedition_objective_text(), "ENTER THE CARGO HOLD // DEFEAT THE GIANT CRAB");
    rt.selected_game_mode = "story";
    EXPECT_FALSE(rt.is_expedition_run());
    EXPECT_EQ(rt.expedition_objective_text(), "");
    rt.selected_game_mode = "expedition";
    // With a shared game active but no client id yet, the actor is still "local". The id takes
    // over only once it is set.
    rt.mp_game_active = true;
    EXPECT_EQ(rt.expedition_local_actor_id(), "local");
    rt.mp_client_id = "acct:7";
    EXPECT_EQ(rt.expedition_local_actor_id(), "acct:7");
    // An array with two numbers becomes a vector. One with a single number is too short and gives
    // back the fallback passed as the second argument.
    EXPECT_EQ(rt.expedition_vector_from_array(Array{3, 4.5}), Vector2(3, 4.5));
    EXPECT_EQ(rt.expedition_vector_from_array(Array{3}, Vector2(1, 1)), Vector2(1, 1));
}

// Registers the expedition's rows twice over a list that already holds a row and a stray string.
// The string has to be stepped over without stopping the registration or being dropped.
TEST(ExpeditionState, DatabaseRowsJoinOnceBehindTheRowsAlreadyThere) {
    plume::LogCapture quiet;
    ExpeditionProbe rt;
    rt.database_defs = Array{Dictionary{{"id", "mummy"}, {"name", "KEPT"}}, "not a record"};
    rt.register_expedition_database_entries();
    rt.register_expedition_database_entries();
    // The 2 rows already there plus 20 appended ones make 22, so the second registration added
    // nothing. The new rows take indexes 2 to 21, which the checks below read at both ends.
    ASSERT_EQ(rt.database_defs.size(), 22u);
    EXPECT_EQ(rt.database_defs[0].as_dictionary().get("name"), Variant("KEPT"));
    EXPECT_EQ(rt.database_defs[2].as_dictionary().get("id"), Variant("scarab_swarm"));
    EXPECT_EQ(rt.database_defs[21].as_dictionary().get("id"), Variant("incident_gauntlet_console"));
    // Now known, an expedition kind is marked found in the database when it first spawns.
    rt.use_map("egyptian_tomb", Dictionary{{"tomb_entrance", open_room("Entrance")}}, "tomb_entrance");
    rt.expedition_spawn_enemy("scarab_swarm", "tomb_entrance", Vector2(640, 430), "");
    EXPECT_TRUE(rt.save_data.get("discovered_database", Array()).as_array().has("scarab_swarm"));
}

// Checks where the threats of a wave are put, first with three authored points and then with none.
// The positions are exact to half a unit because the placement is not random.
TEST(ExpeditionSpawning, WavesRingTheRoomsPointsAndFallBackToAnEllipse) {
    plume::LogCapture quiet;
    ExpeditionProbe rt;
    rt.use_map("sunken_ship",
               Dictionary{{"dive_bell_bay", with(open_room("Bay"), "spawn", pt(200, 430))},
                          {"cargo_hold", open_room("Hold", Array{pt(300, 300), pt(500, 300), pt(400, 500)})}},
               "dive_bell_bay");
    rt.selected_difficulty = "weenie";  // the variant floor: nothing here depends on it
    rt.expedition_spawn_wave("cargo_hold", Array{"shark", "shark", "shark", "shark", "shark", "shark", "shark"},
                             "test_wave");
    const Array wave = rt.tagged("test_wave");
    ASSERT_EQ(wave.size(), 7u);
    // Seven threats share three points. The first three stand on the points themselves, and the
    // next three are 64 away at 0, 120 and 240 degrees: 64 * cos 120 = -32 and 64 * sin 120 =
    // 55.4256. The seventh returns to the first point at twice the distance, 300 + 128 = 428.
    const Vector2 expected[] = {{300, 300},
                                {500, 300},
                                {400, 500},
                                {364, 300},
                                {500.0f - 32.0f, 300.0f + 55.4256f},
                                {400.0f - 32.0f, 500.0f - 55.4256f},
                                {428, 300}};
    for (size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(pos_of(wave[i]).x, expected[i].x, 0.5);
        EXPECT_NEAR(pos_of(wave[i]).y, expected[i].y, 0.5);
        const Dictionary e = wave[i].as_dictionary();
        EXPECT_EQ(e.get("room"), Variant("cargo_hold"));
        EXPECT_TRUE(e.get("expedition").as_bool());
        // The first ability cooldown differs from threat to threat, so only its range of 3.8 to
        // 6.6 is checked.
        EXPECT_GE(e.get("ability_cd").as_float(), 3.8);
        EXPECT_LE(e.get("ability_cd").as_float(), 6.6);
    }
    // use_map emptied the enemy list, so the seven sharks are the only threats this room can
    // count.
    EXPECT_EQ(rt.expedition_room_enemy_count("cargo_hold"), 7);

    // No authored points: an ellipse around the spawn point moved 420 to the right.
    rt.expedition_spawn_wave("dive_bell_bay", Array{"shark", "shark"}, "ellipse");
    const Array ring = rt.tagged("ellipse");
    ASSERT_EQ(ring.size(), 2u);
    // The centre is x = 200 + 420 = 620, and two threats sit on opposite sides of it at 860 and
    // 380. Both lie on the horizontal axis, so y stays at 430 and the ellipse's height does not
    // enter into the result.
    EXPECT_NEAR(pos_of(ring[0]).x, 200 + 420 + 240, 0.5);
    EXPECT_NEAR(pos_of(ring[1]).x, 200 + 420 - 240, 0.5);
    EXPECT_NEAR(pos_of(ring[1]).y, 430, 0.5);
}

// Variants are rolled at random, so the test measures the share over many spawns and compares it
// with wide bounds instead of expecting an exact count.
TEST(ExpeditionSpawning, VariantsHardenOnlyOrdinaryThreatsAndRiseWithStageAndDifficulty) {
    plume::LogCapture quiet;
    ExpeditionProbe rt;
    rt.use_map("lunar_outpost", Dictionary{{"landing_pad", open_room("Pad")}}, "landing_pad");
    // Spawns 400 threats of one kind and returns the fraction that carry an expedition_variant.
    // back() is the threat just spawned, which holds only while every call appends exactly one.
    auto variant_share = [&](const char* difficulty, int64_t stage, const char* kind) {
        rt.selected_difficulty = difficulty;
        rt.expedition_state.set("stage", stage);
        rt.enemies.clear();
        int hits = 0;
        for (int i = 0; i < 400; ++i) {
            rt.expedition_spawn_enemy(kind, "landing_pad", Vector2(640, 430), "");
            hits += rt.enemies.back().as_dictionary().has("expedition_variant") ? 1 : 0;
        }
        return hits / 400.0;
    };
    EXPECT_LT(variant_share("weenie", 0, "moon_alien"), 0.08);  // the 3% floor
    // At a chance of 48% the share over 400 spawns has a standard deviation of about 0.025, so
    // 0.38 to 0.58 leaves four deviations on each side. For the 3% floor it is about 0.009, which
    // puts 0.08 more than five above.
    EXPECT_GT(variant_share("mega", 4, "moon_alien"), 0.38);    // the 48% cap
    EXPECT_LT(variant_share("mega", 4, "moon_alien"), 0.58);
    // A boss kind must give exactly zero even at the settings that reach the cap, so no tolerance
    // is needed.
    EXPECT_EQ(variant_share("mega", 4, "large_alien_boss"), 0.0);

    rt.enemies.clear();
    rt.selected_difficulty = "mega";
    // An empty list doubles as "not found yet": any threat that is not hardened is removed and the
    // loop goes on. The stage is still 4 from the last variant_share call, which keeps the chance
    // of a variant high.
    for (int i = 0; i < 200 && rt.enemies.empty(); ++i) {
        rt.expedition_spawn_enemy("moon_alien", "landing_pad", Vector2(640, 430), "");
        const Dictionary e = rt.enemies.back().as_dictionary();
        if (e.get("expedition_variant", "").as_string() != "hardened") {
            rt.enemies.clear();
            continue;
        }
        // Hardening has to raise hp and max_hp together. If only max_hp grew, the threat would
        // appear already wounded.
        EXPECT_NEAR(e.get("max_hp").as_float(), e.get("hp").as_float(), 1e-9);
    }
    EXPECT_FALSE(rt.enemies.empty()) << "no hardened threat in 200 spawns";
}

// Two separate rules hold a boss back: one of its kind being alive, and its entry in the
// bosses_spawned list. Each is tested with the other one absent.
TEST(ExpeditionSpawning, ABossComesOncePerRun) {
    plume::LogCapture quiet;
    ExpeditionProbe rt;
    rt.use_map("egyptian_tomb", Dictionary{{"pharaoh_chamber", open_room("Chamber")}}, "pharaoh_chamber");
    // One of its kind alive anywhere holds it back without listing it.
    Dictionary alive = rt.enemy_template("pharaoh_boss");
    // The living boss is put in another room to show that the check looks at the whole enemy list
    // and not just at the target room.
    alive.set("room", "elsewhere");
    rt.enemies.append(alive);
    rt.expedition_spawn_boss("pharaoh_boss", "pharaoh_chamber", Vector2(940, 360));
    EXPECT_EQ(rt.enemies.size(), 1u);
    // The refused attempt must not be listed. Otherwise the boss could not come later in the run,
    // as it does right after the list is cleared.
    EXPECT_EQ(rt.expedition_list_size("bosses_spawned"), 0);

    rt.enemies.clear();
    rt.expedition_spawn_boss("pharaoh_boss", "pharaoh_chamber", Vector2(940, 360));
    ASSERT_EQ(rt.tagged("boss").size(), 1u);
    EXPECT_EQ(pos_of(rt.tagged("boss")[0]), Vector2(940, 360));
    ASSERT_NE(rt.floater("BOSS INCIDENT // PHARAOH TUMA-KA"), nullptr);
    EXPECT_EQ(rt.floater("BOSS INCIDENT // PHARAOH TUMA-KA")->pos, Vector2(640, 166));
    EXPECT_EQ(rt.sound_count("radio@-3"), 1);
    // Killed (gone from the list), it still does not come back.
    rt.enemies.clear();
    // No enemy is left, so only the bosses_spawned entry can stop this call. The position is left
    // out as well, using the parameter's default.
    rt.expedition_spawn_boss("pharaoh_boss", "pharaoh_chamber");
    EXPECT_TRUE(rt.enemies.empty());
}

// Rift threats are counted by rift id and room, while beacon waves are tagged with their running
// number. Both kinds spawn in one run here to show that the counts stay apart.
TEST(ExpeditionSpawning, RiftSurgesAndBeaconWavesKeepTheirOwnCounts) {
    plume::LogCapture quiet;
    ExpeditionProbe rt;
    rt.use_map("lunar_outpost",
               Dictionary{{"landing_pad", open_room("Pad")}, {"damaged_station", open_room("Station")}}, "landing_pad");
    // The last argument is the surge number, and it sets the size: surge 1 brings 3 threats and
    // surge 2 brings 4. It is also stored for the rift, where an id that was never used reads as
    // 0.
    rt.expedition_spawn_rift_wave("rift", "landing_pad", 2);
    rt.expedition_spawn_rift_wave("rift_b", "landing_pad", 1);
    EXPECT_EQ(rt.expedition_rift_wave_index("rift"), 2);
    EXPECT_EQ(rt.expedition_rift_wave_index("unknown"), 0);
    // The colon keeps "rift" from counting the threats of "rift_b".
    EXPECT_EQ(rt.expedition_rift_threat_count("rift", "landing_pad"), 4);
    EXPECT_EQ(rt.expedition_rift_threat_count("rift_b", "landing_pad"), 3);
    // The same rift id gives 0 in another room, since the room is part of the count.
    EXPECT_EQ(rt.expedition_rift_threat_count("rift", "damaged_station"), 0);
    EXPECT_NE(rt.floater("RIFT SURGE 2 OF 3 // CLEAR 4 MANIFESTATIONS"), nullptr);

    // The timer is 9.5 - 0.45 * n until it reaches 7.25 at wave 5. Wave 6 would give 6.8 but stays
    // at 7.25. The sizes go round 3, 4, 5 and start again at wave 4.
    const double timers[] = {9.05, 8.6, 8.15, 7.7, 7.25, 7.25};
    const size_t sizes[] = {3, 4, 5, 3, 4, 5};
    for (int n = 1; n <= 6; ++n) {
        rt.expedition_spawn_lunar_defense_wave();
        EXPECT_EQ(rt.tagged("space_beacon_" + std::to_string(n)).size(), sizes[n - 1]) << n;
        EXPECT_NEAR(rt.expedition_state.get("defense_wave_timer").as_float(), timers[n - 1], 1e-9) << n;
    }
    // The run stands in landing_pad, yet the beacon waves go to damaged_station.
    EXPECT_EQ(rt.tagged("space_beacon_4")[0].as_dictionary().get("room"), Variant("damaged_station"));
    EXPECT_NE(rt.floater("BEACON PRESSURE WAVE 6 // 5 THREATS"), nullptr);
}

// Each entry event is tried at least twice, so both a missing trigger and a repeated one would
// show.
TEST(ExpeditionRooms, EntryEventsFireOnceAndAtTheirStage) {
    plume::LogCapture quiet;
    ExpeditionProbe rt;
    rt.use_map("egyptian_tomb",
               Dictionary{{"tomb_entrance", open_room("Entrance")},
                          {"grand_gallery", open_room("Gallery", Array{pt(300, 300), pt(900, 300)})},
                          {"pharaoh_chamber", open_room("Chamber")},
                          {"scribe_tomb", with(open_room("Scribe"), "expedition_secret_room", true)}},
               "tomb_entrance");
    rt.expedition_on_actor_enter_room("grand_gallery", "local");
    EXPECT_EQ(rt.tagged("egypt_gallery").size(), 6u);
    EXPECT_EQ(rt.expedition_state.get("wave_remaining"), Variant(int64_t(6)));
    EXPECT_NE(rt.floater("TOMB GUARDIANS ACTIVE // CLEAR THE GALLERY"), nullptr);
    // The counter is moved from 6 to 2 before the second entry. If the event fired again, it would
    // put the 6 back and double the tagged threats to 12.
    rt.expedition_state.set("wave_remaining", int64_t(2));
    rt.expedition_on_actor_enter_room("grand_gallery", "local");
    EXPECT_EQ(rt.tagged("egypt_gallery").size(), 6u);
    EXPECT_EQ(rt.expedition_state.get("wave_remaining"), Variant(int64_t(2)));

    // One stage too early the chamber stays empty. That early entry must not use up the event,
    // because the same room has to bring the boss once the stage is 2.
    rt.expedition_state.set("stage", int64_t(1));
    rt.expedition_on_actor_enter_room("pharaoh_chamber", "local");
    EXPECT_TRUE(rt.tagged("boss").empty());
    rt.expedition_state.set("stage", int64_t(2));
    rt.expedition_on_actor_enter_room("pharaoh_chamber", "local");
    EXPECT_EQ(rt.tagged("boss").size(), 1u);

    rt.expedition_on_actor_enter_room("scribe_tomb", "local");
    rt.expedition_on_actor_enter_room("scribe_tomb", "local");
    EXPECT_EQ(rt.expedition_state.get("secrets_found"), Variant(Array{"egypt_hidden_tomb"}));
    // Two entries still give 125 and not 250, and the saved statistic also rises by one only.
    EXPECT_EQ(rt.expedition_state.get("secret_bonus"), Variant(int64_t(125)));
    EXPECT_EQ(rt.save_data.get("stats").as_dictionary().get("expedition_secrets"), Variant(int64_t(1)));
    ASSERT_NE(rt.floater("SECRET AREA FOUND // HIDDEN SCRIBE'S TOMB"), nullptr);
}

// Covers a boss with a second condition besides the stage, the pause after a contact wave, and a
// map whose rooms never count as secrets.
TEST(ExpeditionRooms, TheNestBossWaitsForEveryNodeAndTheGauntletHasNoSecret) {
    plume::LogCapture quiet;
    ExpeditionProbe rt;
    rt.use_map("lunar_outpost",
               Dictionary{{"landing_pad", open_room("Pad")},
                          {"alien_nest", open_room("Nest")},
                          {"crater_field", open_room("Crater")}},
               "landing_pad");
    // The stage already fits, so the number of destroyed nodes alone decides: 2 brings nothing, 3
    // brings the boss.
    rt.expedition_state.set("stage", int64_t(3));
    rt.expedition_state.set("nest_nodes_destroyed", int64_t(2));
    rt.expedition_on_actor_enter_room("alien_nest", "local");
    EXPECT_TRUE(rt.tagged("boss").empty());
    rt.expedition_state.set("nest_nodes_destroyed", int64_t(3));
    rt.expedition_on_actor_enter_room("alien_nest", "local");
    EXPECT_EQ(rt.tagged("boss").size(), 1u);

    // A contact wave holds ambient spawning back for 2.4 s.
    rt.expedition_state.set("stage", int64_t(0));
    // Starting from 0.5 makes the change visible: the contact wave has to lengthen the timer to
    // 2.4, not let it run on.
    rt.expedition_spawn_timer = 0.5;
    rt.expedition_on_actor_enter_room("crater_field", "local");
    EXPECT_EQ(rt.tagged("lunar_crater_contact").size(), 3u);
    EXPECT_EQ(rt.expedition_spawn_timer, 2.4);

    rt.use_map("expedition_gauntlet",
               Dictionary{{"gauntlet_lobby", with(open_room("Lobby"), "expedition_secret_room", true)}},
               "gauntlet_lobby");
    EXPECT_EQ(rt.expedition_list_size("secrets_found"), 0);
    // Unlike completion_bonus, this key is part of a fresh record and reads as integer 0 when no
    // secret was credited.
    EXPECT_EQ(rt.expedition_state.get("secret_bonus"), Variant(int64_t(0)));
}

// In a shared run, entering a room only reports the entry. Its effects wait for the confirmed
// call, so they are not applied once by the player's own step and again by the reply.
TEST(ExpeditionRooms, ASharedRunSendsItsEntryAndAppliesTheConfirmation) {
    plume::LogCapture quiet;
    ExpeditionProbe rt;
    rt.use_map("paranormal_archive",
               Dictionary{{"loading_dock", open_room("Dock")}, {"records_hall", open_room("Hall")}}, "loading_dock");
    rt.mp_game_active = true;
    // The position differs from the map's spawn point, so the x and y in the message can only come
    // from the player.
    rt.player_pos = Vector2(100, 200);
    rt.expedition_on_actor_enter_room("records_hall", "local");
    ASSERT_EQ(rt.sent.size(), 1u);
    EXPECT_EQ(rt.sent[0].get("type"), Variant("game"));
    EXPECT_EQ(rt.sent[0].get("payload").as_dictionary(),
              (Dictionary{{"kind", "expedition_room_enter"}, {"room", "records_hall"}, {"x", 100.0}, {"y", 200.0}}));
    EXPECT_EQ(protocol_check::keys(rt.sent[0].get("payload").as_dictionary()),
              (std::vector<std::string>{"kind", "room", "x", "y"}));
    // An empty string means the bridge check found no reason to refuse the message.
    EXPECT_EQ(protocol_check::bridge_refusal(rt.sent[0]), "");
    EXPECT_TRUE(rt.tagged("paranormal_records_contact").empty());
    // The final `true` marks the entry as confirmed. It spawns the wave here and sends nothing,
    // even though the shared game is active; sending again would make each confirmation cause
    // another message.
    rt.expedition_on_actor_enter_room("records_hall", "acct:9", true);
    EXPECT_EQ(rt.tagged("paranormal_records_contact").size(), 3u);
    EXPECT_EQ(rt.sent.size(), 1u);
}

// A door can carry both a secret and a stage condition. The test lifts them one at a time to show
// that the secret is checked first and that an empty string means the door is open.
TEST(ExpeditionRooms, DoorLocksNameTheFirstReason) {
    plume::LogCapture quiet;
    ExpeditionProbe rt;
    rt.use_map("egyptian_tomb", Dictionary{{"tomb_entrance", open_room("Entrance")}}, "tomb_entrance");
    const std::string sealed = "SEALED ROUTE // INSPECT THE NEARBY WALL OR CONTROL PANEL";
    const std::string locked = "ROUTE LOCKED // COMPLETE THE CURRENT EXPEDITION OBJECTIVE";
    const Dictionary both{{"secret_id", "egypt_hidden_tomb"}, {"min_expedition_stage", int64_t(2)}};
    EXPECT_EQ(rt.expedition_door_block_reason(both), sealed);
    rt.expedition_list_add("secrets_found", "egypt_hidden_tomb");
    EXPECT_EQ(rt.expedition_door_block_reason(both), locked);
    rt.expedition_state.set("stage", int64_t(2));
    EXPECT_EQ(rt.expedition_door_block_reason(both), "");
    EXPECT_EQ(rt.expedition_door_block_reason(Dictionary{{"min_expedition_stage", int64_t(3)}}), locked);
    // The stage in the state is still 2, below the 3 this door asks for, so the empty answer comes
    // from the mode alone.
    rt.selected_game_mode = "standard";
    EXPECT_EQ(rt.expedition_door_block_reason(Dictionary{{"min_expedition_stage", int64_t(3)}}), "");
}

// Walks through three relays and an oxygen station to show how an object is picked: unusable ones
// drop out first, then distance decides, then list order.
TEST(ExpeditionInteractions, TheNearestUsableObjectActsAndTiesGoToTheLaterOne) {
    plume::LogCapture quiet;
    ExpeditionProbe rt;
    // From (640, 430) both relay_a and relay_b are 40 away. The oxygen station is nearer at 30,
    // but with full oxygen it is not usable and cannot win.
    const Array objects{object("power_relay", "relay_a", 600, 430), object("power_relay", "relay_b", 680, 430),
                        object("power_relay", "relay_c", 640, 520), object("oxygen", "o2", 640, 400)};
    rt.use_map("lunar_outpost", Dictionary{{"landing_pad", with(open_room("Pad"), "expedition_objects", objects)}},
               "landing_pad");
    EXPECT_EQ(rt.expedition_nearby_object_at("landing_pad", Vector2(640, 430)).get("id"), Variant("relay_b"));
    EXPECT_EQ(rt.expedition_object_action_label(objects[0].as_dictionary()), "RESTORE POWER RELAY");
    rt.expedition_do_action();
    EXPECT_EQ(rt.expedition_state.get("restored_relays"), Variant(Array{"relay_b"}));
    // The wave tag is "relay_" followed by the object's id, which gives the doubled word here.
    EXPECT_EQ(rt.tagged("relay_relay_b").size(), 2u);
    EXPECT_NE(rt.floater("POWER RELAY ONLINE // 1 OF 3"), nullptr);
    // Restored once, it is no longer usable and the next one in range takes the key.
    EXPECT_EQ(rt.expedition_nearby_object_at("landing_pad", Vector2(640, 430)).get("id"), Variant("relay_a"));
    rt.expedition_do_action();
    // relay_c is 20 away from this spot. With a and b already restored, it is the third relay and
    // moves the run to stage 1.
    rt.player_pos = Vector2(640, 500);
    rt.expedition_do_action();
    EXPECT_EQ(rt.expedition_state.get("relays_restored"), Variant(int64_t(3)));
    EXPECT_EQ(rt.stage(), 1);
    EXPECT_NE(rt.floater("STATION POWER RESTORED // DISTRESS BEACON READY"), nullptr);

    // The oxygen station is the officer's own: used only below 99.5, refilled locally.
    rt.player_pos = Vector2(640, 400);
    rt.expedition_do_action();
    // The player stands right on the oxygen station, but it is unusable at 100 and the relays are
    // spent, so the key finds nothing and only gives a message and a sound.
    EXPECT_EQ(rt.expedition_action_text, "NO EXPEDITION OBJECT WITHIN INTERACTION RANGE");
    EXPECT_EQ(rt.sound_count("hit@-18"), 1);
    rt.expedition_local_oxygen = 40.0;
    rt.mp_game_active = true;
    rt.mp_local_life_state = "alive";
    rt.expedition_do_action();
    EXPECT_EQ(rt.expedition_local_oxygen, 100.0);
    // Although the shared game is active, the refill sends no message, unlike the other object
    // actions in such a run.
    EXPECT_TRUE(rt.sent.empty());
    ASSERT_NE(rt.floater("OXYGEN REFILLED // 100%"), nullptr);
    // The text appears 42 above the station: 400 - 42 = 358.
    EXPECT_EQ(rt.floater("OXYGEN REFILLED // 100%")->pos, Vector2(640, 358));
}

// A shared run sends the action first and applies it when it comes back for a given actor and
// position. The object is then picked again from that position, using this client's own values.
TEST(ExpeditionInteractions, AConfirmedActionIsJudgedByThisClientsOwnState) {
    plume::LogCapture quiet;
    ExpeditionProbe rt;
    const Array objects{object("gauntlet_console", "console", 640, 300), object("oxygen", "o2", 640, 360)};
    rt.use_map("expedition_gauntlet",
               Dictionary{{"gauntlet_lobby", with(open_room("Lobby"), "expedition_objects", objects)}},
               "gauntlet_lobby");
    rt.mp_game_active = true;
    // The console is 10 away and the only usable object, because oxygen is still full.
    rt.player_pos = Vector2(640, 310);
    rt.expedition_do_action();
    ASSERT_EQ(rt.sent.size(), 1u);
    EXPECT_EQ(rt.sent[0].get("payload").as_dictionary().get("kind"), Variant("expedition_action"));
    EXPECT_EQ(rt.expedition_action_text, "ACTION SENT TO DEDICATED SERVER");
    // Sending alone must not advance the run; the stage moves only in the confirmed call below.
    EXPECT_EQ(rt.stage(), 0);

    // Low on oxygen here, this client sees the station as the nearer usable object: nothing happens.
    rt.expedition_local_oxygen = 50.0;
    rt.expedition_do_action_at("gauntlet_lobby", Vector2(640, 350), "acct:2");
    EXPECT_EQ(rt.stage(), 0);
    // From (640, 350) the station is 10 away and the console 50. With oxygen back at 100 the
    // station drops out, so the same call now reaches the console.
    rt.expedition_local_oxygen = 100.0;
    rt.expedition_do_action_at("gauntlet_lobby", Vector2(640, 350), "acct:2");
    EXPECT_EQ(rt.stage(), 1);
    EXPECT_NE(rt.floater("INCIDENT GAUNTLET AUTHORIZED // TOMB TRIAL OPEN"), nullptr);
}

// Follows the artifact from pickup to extraction and shows that the actor who secured it is the
// only one who can finish, while caches pay credits and repair its integrity.
TEST(ExpeditionInteractions, ArtifactCachesAndExtractionOnTheTomb) {
    plume::LogCapture quiet;
    ExpeditionProbe rt;
    const Array objects{object("artifact", "disc", 300, 300, Dictionary{{"label", "SUN DISC"}}),
                        object("secret_cache", "cache", 640, 300), object("secret_cache", "cache_2", 900, 300),
                        object("extraction", "crate", 640, 600)};
    rt.use_map("egyptian_tomb",
               Dictionary{{"tomb_entrance", with(open_room("Entrance"), "expedition_objects", objects)}},
               "tomb_entrance");
    // A cache before the artifact leaves integrity at 100.
    rt.expedition_do_action_at("tomb_entrance", Vector2(640, 300), "local");
    EXPECT_EQ(rt.expedition_state.get("objective_integrity"), Variant(100.0));
    EXPECT_EQ(rt.expedition_state.get("secret_bonus"), Variant(int64_t(250)));
    EXPECT_NE(rt.floater("SECRET CACHE // +250 EXPEDITION CREDITS"), nullptr);
    EXPECT_FALSE(rt.expedition_object_is_interactable(objects[0].as_dictionary()));  // stage 0

    rt.expedition_state.set("stage", int64_t(1));
    EXPECT_EQ(rt.expedition_object_action_label(objects[0].as_dictionary()), "SECURE SUN DISC");
    // The actor passed in becomes the carrier, not the local player. The extraction checks below
    // rely on this.
    rt.expedition_do_action_at("tomb_entrance", Vector2(300, 300), "acct:1");
    EXPECT_EQ(rt.stage(), 2);
    EXPECT_EQ(rt.expedition_state.get("carrier_id"), Variant("acct:1"));
    EXPECT_TRUE(rt.expedition_state.get("objective_carried").as_bool());

    rt.expedition_state.set("objective_integrity", 70.0);
    rt.expedition_do_action_at("tomb_entrance", Vector2(900, 300), "local");
    // A cache opened while the artifact is carried restores 18 points: 70 + 18 = 88.
    EXPECT_DOUBLE_EQ(rt.expedition_state.get("objective_integrity").as_float(), 88.0);

    rt.expedition_state.set("stage", int64_t(4));
    // The crate has no label of its own, so a default name fills the text, whereas the artifact
    // above used its "SUN DISC" label.
    EXPECT_EQ(rt.expedition_object_action_label(objects[3].as_dictionary()), "COMPLETE EXTRACTION // EXPEDITION CRATE");
    rt.expedition_do_action_at("tomb_entrance", Vector2(640, 600), "local");
    // "local" stands in range at the right stage but is not the carrier, so the run does not
    // complete. The same call as "acct:1" does complete it.
    EXPECT_EQ(rt.completions, 0);
    EXPECT_NE(rt.floater("ARTIFACT CARRIER MUST COMPLETE EXTRACTION"), nullptr);
    rt.expedition_do_action_at("tomb_entrance", Vector2(640, 600), "acct:1");
    EXPECT_EQ(rt.completions, 1);
}

// The four steps are three surges and the final seal, and each surge must be cleared before the
// next action counts. The second half does the same for a console that needs its room's wave to
// have come and gone.
TEST(ExpeditionInteractions, ARiftTakesFourStepsAndTheConsoleWaitsForTheWing) {
    plume::LogCapture quiet;
    ExpeditionProbe rt;
    const Array hall_objects{object("ecto_rift", "rift", 640, 430), object("chew_dispenser", "chew", 1000, 430)};
    const Array wing_objects{object("containment_console", "console", 640, 430)};
    rt.use_map("paranormal_archive",
               Dictionary{{"records_hall", with(open_room("Hall"), "expedition_objects", hall_objects)},
                          {"containment_wing", with(open_room("Wing"), "expedition_objects", wing_objects)},
                          {"roof_array", open_room("Roof")}},
               "roof_array");
    // The room is assigned directly, without the entry call, so the contact wave that entering
    // records_hall brings does not mix with the rift's threats.
    rt.current_room = "records_hall";
    const Dictionary rift = hall_objects[0].as_dictionary();
    EXPECT_EQ(rt.expedition_object_action_label(rift), "ACTIVATE CONTAINMENT METER");
    // Stands in for the player killing everything in the hall. It collects the remaining threats
    // in a new array, so nothing is removed from the list while it is being walked.
    auto clear_room = [&] {
        plume::Array kept;
        for (const Variant& e : rt.enemies)
            if (e.as_dictionary().get("room", "").as_string() != "records_hall") kept.append(e);
        rt.enemies = kept;
    };
    rt.expedition_do_action();
    EXPECT_EQ(rt.expedition_rift_threat_count("rift", "records_hall"), 3);
    // `rift` is the same unchanged record throughout. Its label follows the run's state: the surge
    // reached and the threats still alive.
    EXPECT_EQ(rt.expedition_object_action_label(rift), "CLEAR RIFT MANIFESTATIONS");
    rt.expedition_do_action();
    EXPECT_NE(rt.floater("RIFT UNSTABLE // 3 MANIFESTATIONS REMAIN"), nullptr);
    // Acting while threats remain only reports them. The surge index stays at 1, so pressing again
    // cannot skip a fight.
    EXPECT_EQ(rt.expedition_rift_wave_index("rift"), 1);
    clear_room();
    EXPECT_EQ(rt.expedition_object_action_label(rift), "TRIGGER RIFT SURGE 2 OF 3");
    rt.expedition_do_action();
    clear_room();
    rt.expedition_do_action();
    clear_room();
    EXPECT_EQ(rt.expedition_object_action_label(rift), "SEAL ECTOPLASMIC RIFT");
    rt.expedition_do_action();
    EXPECT_EQ(rt.expedition_state.get("sealed_rifts"), Variant(Array{"rift"}));
    EXPECT_NE(rt.floater("ECTOPLASMIC RIFT SEALED // 1 OF 3"), nullptr);
    EXPECT_FALSE(rt.expedition_object_is_interactable(rift));

    // The dispenser works once, dropping a chew below itself.
    rt.expedition_do_action_at("records_hall", Vector2(1000, 430), "local");
    rt.expedition_do_action_at("records_hall", Vector2(1000, 430), "local");
    // Two uses leave one pickup, placed 52 below the dispenser: 430 + 52 = 482.
    ASSERT_EQ(rt.pickups.size(), 1u);
    EXPECT_EQ(rt.pickups[0].as_dictionary().get("pos").as_vector2(), Vector2(1000, 482));

    rt.expedition_list_add("sealed_rifts", "b");
    // The stage is set by hand, so the test need not seal every rift to reach the console.
    rt.expedition_state.set("stage", int64_t(1));
    rt.current_room = "containment_wing";
    rt.expedition_do_action();
    // The wing is empty at this point, but empty is not the same as cleared: its wave has not come
    // yet, so the console refuses.
    EXPECT_NE(rt.floater("CONTAINMENT WING HAS NOT BEEN CLEARED"), nullptr);
    rt.expedition_on_actor_enter_room("containment_wing", "local");
    rt.expedition_do_action();
    // Entering brings the wave of 5, and the console now refuses for a different reason. Once they
    // are gone, the same action moves the run to stage 2.
    EXPECT_NE(rt.floater("CONTROL ARRAY BLOCKED // 5 THREATS REMAIN"), nullptr);
    EXPECT_EQ(rt.stage(), 1);
    rt.enemies.clear();
    rt.expedition_do_action();
    EXPECT_EQ(rt.stage(), 2);
    EXPECT_TRUE(rt.expedition_state.get("containment_stabilized").as_bool());
}

}  // namespace
