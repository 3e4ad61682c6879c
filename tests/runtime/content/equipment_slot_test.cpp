// The special slot's pulses and what they leave on threats and on the officer, the HUD's status
// text, mime walls, and the pack's threats' abilities and touch effects.
#include <gtest/gtest.h>

#include <cmath>

#include "plume/canvas_recording.hpp"
#include "plume/log.hpp"
#include "runtime/combat/combat_probe.hpp"

namespace {

using plume::Array;
using plume::Dictionary;
using plume::Vector2;

// Replaces the two expedition calls that boss summons go through: the room count becomes a number
// the test sets, and spawns are written down instead of made. A summon therefore leaves the enemy
// list untouched, and its kind, place and tag can be compared as text.
class PackProbe : public combat_test::CombatProbe {
public:
    // Returned for any room and never raised by recorded spawns, so a test must set it to reach a
    // summon cap.
    int64_t tagged_in_room = 0;
    std::vector<std::string> spawned;  // "kind@x,y#tag"

    PackProbe() {
        selected_map = "unmapped";  // no map: the play field is the room's only bound
        current_room = "lobby";
        player_pos = Vector2(640, 400);
        // Without criticals the damage a pulse deals does not vary by chance.
        crit_chance = 0.0;
    }
    MARROWBY_OP_expedition_room_enemy_count {
        (void)room_id;
        (void)include_bosses;
        return tagged_in_room;
    }
    // Coordinates are rounded to whole units so that positions found by trigonometry compare as
    // plain text. The result -1 stands for no enemy made.
    MARROWBY_OP_expedition_spawn_enemy {
        spawned.push_back(plume::format(
            "%s@%d,%d#%s", {kind, int64_t(std::lround(point.x)), int64_t(std::lround(point.y)), wave_tag}));
        (void)room_id;
        return -1;
    }
    // Both hands are filled with ordinary weapons, so only the third slot differs between tests.
    void special(const std::string& item) { set_loadout("pistol", "baton", item); }
    // Gives every threat 200 health and returns its index in the enemy list, which is what enemy()
    // takes. That is not the uid.
    int64_t at(const std::string& type, Vector2 pos, Dictionary extra = {}) {
        extra.set("pos", pos);
        return add_enemy(type, 200.0, extra);
    }
};

TEST(SpecialEquipment, CooldownsByItemAndOfficer) {
    PackProbe rt;
    struct Case {
        const char* officer;
        double beacon, projector, override_;
    };
    // The night auditor's cooldowns are nine tenths of the usual ones: 10 becomes 9, 8 becomes 7.2
    // and 16 becomes 14.4.
    for (const Case& c : {Case{"company", 10.0, 8.0, 16.0}, Case{"night_auditor", 9.0, 7.2, 14.4}}) {
        rt.save_data["selected_skin"] = c.officer;
        EXPECT_DOUBLE_EQ(rt.content_equipment_base_cooldown("incident_beacon"), c.beacon) << c.officer;
        EXPECT_DOUBLE_EQ(rt.content_equipment_base_cooldown("containment_projector"), c.projector) << c.officer;
        EXPECT_DOUBLE_EQ(rt.content_equipment_base_cooldown("executive_override"), c.override_) << c.officer;
    }
}

TEST(SpecialEquipment, BeaconMarksAndSlowsTheRoomsThreatsInRange) {
    PackProbe rt;
    rt.special("incident_beacon");
    rt.content_equipment_cooldown = 1.2;
    // The two distances pin the beacon's edge: 285 units is still inside, 286 is not.
    const int64_t near = rt.at("zombie", {640 + 285, 400});
    const int64_t far = rt.at("jester", {640 + 286, 400});
    const int64_t elsewhere = rt.at("clown", {650, 400}, {{"room", "office"}});
    const int64_t marked_longer = rt.at("mime", {600, 400}, {{"incident_mark_timer", 9.0}});

    rt.update_content_equipment(1.0);
    EXPECT_TRUE(rt.floaters.empty());
    EXPECT_EQ(rt.content_equipment_status_text(), "INCIDENT BEACON 0.2s");
    // Only 0.2 s was left, so this step overshoots by 0.05 s. The cooldown is still expected at a
    // full 10.0, which means the overshoot is not carried into the next cycle.
    rt.update_content_equipment(0.25);  // the first pulse comes 1.2 s in
    // The two are the zombie at the edge and the mime 40 units away. The clown is closer than
    // either but stands in another room.
    EXPECT_NE(rt.floater("INCIDENT BEACON // 2 THREATS MARKED"), nullptr);
    EXPECT_EQ(rt.floater("INCIDENT BEACON // 2 THREATS MARKED")->color, plume::Color::from_hex("#79d7d0"));
    EXPECT_EQ(rt.sounds, std::vector<std::string>{"radio@-11"});
    EXPECT_DOUBLE_EQ(rt.content_equipment_cooldown, 10.0);
    EXPECT_DOUBLE_EQ(rt.content_equipment_fx, 0.72);
    EXPECT_EQ(rt.content_equipment_fx_label, "INCIDENT BEACON");
    EXPECT_EQ(rt.content_equipment_status_text(), "INCIDENT BEACON 10.0s");

    EXPECT_DOUBLE_EQ(rt.enemy(near).get("content_slow_timer").as_float(), 4.0);
    EXPECT_DOUBLE_EQ(rt.enemy(near).get("incident_mark_timer").as_float(), 7.0);
    EXPECT_TRUE(rt.enemy(near).get("incident_marked").as_bool());
    EXPECT_FALSE(rt.enemy(near).has("dazed") && rt.enemy(near).get("dazed").as_float() > 0.0);
    // The mark is only ever lengthened: the beacon's 7.0 does not cut down the 9.0 already there.
    EXPECT_DOUBLE_EQ(rt.enemy(marked_longer).get("incident_mark_timer").as_float(), 9.0);
    for (int64_t i : {far, elsewhere}) EXPECT_FALSE(rt.enemy(i).has("incident_marked"));

    // A beacon's mark runs out on a kind outside the pack too, through the enemy step.
    plume::LogCapture quiet;  // the officer's harm is another layer's
    rt.update_enemies(3.0);
    // The two steps add up to 7.5 s, past both the 4.0 s slow and the 7.0 s mark. The timers must
    // stop at 0 instead of going negative, and the marked flag has to drop with its timer.
    rt.update_enemies(4.5);
    EXPECT_DOUBLE_EQ(rt.enemy(near).get("incident_mark_timer").as_float(), 0.0);
    EXPECT_FALSE(rt.enemy(near).get("incident_marked").as_bool());
    EXPECT_DOUBLE_EQ(rt.enemy(near).get("content_slow_timer").as_float(), 0.0);
}

TEST(SpecialEquipment, ContainmentPulseDazesAndHitsParanormalThreatsAndCleansTheOfficer) {
    PackProbe rt;
    rt.special("containment_projector");
    const int64_t ghost = rt.at("ghost", {700, 400});
    const int64_t boss = rt.at("rift_leech_prime", {700, 450}, {{"boss", true}});
    const int64_t rare = rt.at("demon", {700, 350}, {{"rare", true}});
    const int64_t zombie = rt.at("zombie", {650, 400});
    // The pulse takes 2.5 s off each effect. Poison has exactly that much left and its entry is
    // removed, while burn goes from 4.0 to 1.5.
    rt.player_status_effects = Dictionary{{"poison", Dictionary{{"remaining", 2.5}, {"potency", 1.0}, {"tick", 0.0}}},
                                          {"burn", Dictionary{{"remaining", 4.0}, {"potency", 1.0}, {"tick", 0.0}}}};
    rt.player_dazed_timer = 0.5;

    // The probe's cooldown has already run out, so the very first step pulses.
    rt.update_content_equipment(0.016);
    // The three are the ghost, the boss and the demon. The zombie is nearest of all but is not
    // paranormal, so it is neither counted nor dazed nor hurt.
    EXPECT_NE(rt.floater("CONTAINMENT PULSE // 3 THREATS DISRUPTED"), nullptr);
    EXPECT_NEAR(rt.enemy(ghost).get("dazed").as_float(), 1.15, 1e-12);
    // Tougher threats shake off part of the 1.15 s daze: a boss takes 0.4 of it, which is 0.46,
    // and a rare one 0.65, which is 0.7475.
    EXPECT_NEAR(rt.enemy(boss).get("dazed").as_float(), 0.46, 1e-12);
    EXPECT_NEAR(rt.enemy(rare).get("dazed").as_float(), 0.7475, 1e-12);
    EXPECT_DOUBLE_EQ(rt.enemy(ghost).get("content_slow_timer").as_float(), 1.8);
    EXPECT_LT(rt.enemy(ghost).get("hp").as_float(), 200.0 - 30.0);
    EXPECT_DOUBLE_EQ(rt.enemy(zombie).get("hp").as_float(), 200.0);
    EXPECT_FALSE(rt.enemy(zombie).has("dazed"));
    EXPECT_FALSE(rt.player_status_effects.has("poison"));
    EXPECT_DOUBLE_EQ(rt.player_status_effects.get("burn").as_dictionary().get("remaining").as_float(), 1.5);
    // The pulse removes 0.75 s of daze and stops at zero. Here 0.5 is used up; in the second probe
    // 2.0 leaves 1.25.
    EXPECT_DOUBLE_EQ(rt.player_dazed_timer, 0.0);

    // With nothing paranormal in range the officer is still cleaned and the count reads 0.
    PackProbe alone;
    alone.special("containment_projector");
    alone.at("zombie", {650, 400});
    alone.player_dazed_timer = 2.0;
    alone.update_content_equipment(0.016);
    EXPECT_NE(alone.floater("CONTAINMENT PULSE // 0 THREATS DISRUPTED"), nullptr);
    EXPECT_DOUBLE_EQ(alone.player_dazed_timer, 1.25);
}

TEST(SpecialEquipment, OverrideBurstAndItemsThatDoNotPulse) {
    PackProbe rt;
    rt.special("executive_override");
    rt.update_content_equipment(0.016);
    EXPECT_NE(rt.floater("EXECUTIVE OVERRIDE // ALL SYSTEMS AUTHORIZED"), nullptr);
    EXPECT_DOUBLE_EQ(rt.content_equipment_active_timer, 5.0);
    // While the burst lasts the text counts the burst itself; the cooldown is shown only
    // afterwards.
    EXPECT_EQ(rt.content_equipment_status_text(), "OVERRIDE 5.0s");
    // The cooldown runs during the burst and not after it: 16.0 - 5.0 leaves 11.0 at the moment
    // the burst ends.
    rt.update_content_equipment(5.0);
    EXPECT_EQ(rt.content_equipment_status_text(), "EXECUTIVE OVERRIDE 11.0s");

    // A base item in the special slot, or a pack item only in an extra slot: no text, no pulse.
    PackProbe plain;
    plain.special("body_camera");
    plain.special_equipment = {"incident_beacon"};
    plain.content_equipment_cooldown = 3.0;
    plain.content_equipment_active_timer = 2.0;
    // Without a pack item in the special slot both timers are reset outright. Counting down by
    // 0.016 would have left 2.984 and 1.984.
    plain.update_content_equipment(0.016);
    EXPECT_EQ(plain.content_equipment_status_text(), "");
    EXPECT_TRUE(plain.floaters.empty());
    EXPECT_TRUE(plain.sounds.empty());
    EXPECT_DOUBLE_EQ(plain.content_equipment_cooldown, 0.0);
    EXPECT_DOUBLE_EQ(plain.content_equipment_active_timer, 0.0);
}

TEST(SpecialEquipment, SharedRunSendsTheEffectItApplied) {
    PackProbe rt;
    rt.mp_game_active = true;
    const int64_t boss = rt.at("audit_gremlin_overseer", {700, 400}, {{"boss", true}});
    // The arguments after the index are slow, mark and daze, in that order.
    rt.content_apply_enemy_effect(boss, 1.8, 0.5, 1.15);
    // An index past the end of the list must neither change a threat nor send a message, so the
    // count below stays at one.
    rt.content_apply_enemy_effect(99, 1.0, 1.0, 1.0);  // no such threat: nothing
    ASSERT_EQ(rt.sent.size(), 1u);
    const Dictionary payload = rt.sent[0].get("payload").as_dictionary();
    EXPECT_EQ(payload.get("kind").as_string(), "enemy_effect");
    EXPECT_EQ(payload.get("uid"), rt.enemy(boss).get("uid"));
    // The message carries the daze after the boss's reduction, 1.15 * 0.4 = 0.46, not the value
    // asked for. The receiving side gets what was really applied.
    EXPECT_NEAR(payload.get("dazed").as_float(), 0.46, 1e-12);
    EXPECT_DOUBLE_EQ(payload.get("content_slow").as_float(), 1.8);
    EXPECT_DOUBLE_EQ(payload.get("incident_mark").as_float(), 0.5);
}

TEST(SpecialEquipment, PulseRingGrowsAndFades) {
    PackProbe rt;
    plume::RecordingCanvas canvas;
    rt.draw_canvas = &canvas;
    rt.draw_content_equipment_fx();
    // A spent effect timer draws nothing at all, not even an invisible ring.
    EXPECT_TRUE(canvas.calls().empty());
    // Half of the 0.72 s a pulse sets. The radius grows from 58 to 330 as the timer falls, so
    // halfway it is 58 + 272 * 0.5 = 194.
    rt.content_equipment_fx = 0.36;
    rt.content_equipment_fx_color = plume::Color::from_hex("#ba8cff");
    rt.content_equipment_fx_label = "CONTAINMENT PULSE";
    rt.draw_content_equipment_fx();
    const auto discs = canvas.find(plume::CanvasOp::CIRCLE);
    ASSERT_EQ(discs.size(), 1u);
    EXPECT_FLOAT_EQ(discs[0]->radius, 194.0f);  // halfway from 330 to 58
    EXPECT_FLOAT_EQ(discs[0]->color.a, 0.025f);
    ASSERT_TRUE(canvas.has_text("CONTAINMENT PULSE"));
    // The canvas is declared after the probe and so is destroyed first; clearing the pointer keeps
    // the probe from holding a dead one.
    rt.draw_canvas = nullptr;
}

// ---- mime walls ----

TEST(MimeWalls, StandAcrossTheLineShortOfTheTargetAndInsideTheField) {
    PackProbe rt;
    rt.player_pos = Vector2(900, 650);  // out of the way
    struct Case {
        Vector2 mime, target;
        std::string room;
        Vector2 centre, size;
    };
    // The centre lies 82 units short of the target on the mime's side: 600 - 82 = 518 in the first
    // row. The long side of 148 stands across the line of approach. In the last row 110 + 82 = 192
    // would be too near the top edge, so it is held at 195.
    const Case cases[] = {
        {{300, 400}, {600, 400}, "lobby", {518, 400}, {22, 148}},
        {{640, 600}, {640, 300}, "lobby", {640, 382}, {148, 22}},
        {{500, 500}, {500, 500}, "lobby", {418, 500}, {22, 148}},   // no direction: along +x
        {{300, 130}, {300, 110}, "office", {300, 195}, {148, 22}},  // held 90 inside the top edge
    };
    for (const Case& c : cases) {
        rt.mime_walls.clear();
        rt.spawn_mime_wall(Dictionary{{"pos", c.mime}, {"room", c.room}}, c.target);
        ASSERT_EQ(rt.mime_walls.size(), 1u);
        const Dictionary w = rt.mime_walls[0].as_dictionary();
        EXPECT_EQ(w.get("pos").as_vector2(), c.centre);
        EXPECT_EQ(w.get("size").as_vector2(), c.size);
        EXPECT_EQ(w.get("room").as_string(), c.room);
        EXPECT_DOUBLE_EQ(w.get("life").as_float(), 4.6);
    }
    EXPECT_NE(rt.floater("MIME WALL // TEMPORARY OBSTRUCTION"), nullptr);
    // A wall blocks its own room only.
    EXPECT_TRUE(rt.is_position_blocked_in_room({300, 195}, 5, "office"));
    EXPECT_FALSE(rt.is_position_blocked_in_room({300, 195}, 5, "lobby"));
}

TEST(MimeWalls, AWallNeverStandsOnTheOfficer) {
    PackProbe rt;
    // The radius the collision test really uses, so that the check below agrees with what would
    // block the officer's movement.
    const double t = rt.collision_test_radius(rt.player_radius);
    // Treats the officer as a square of side 2t round the position and the wall as a rectangle
    // round its centre, and reports whether they overlap.
    auto covers_officer = [&](const Dictionary& w) {
        const Vector2 size = w.get("size").as_vector2(), c = w.get("pos").as_vector2();
        return plume::Rect2(c - size * 0.5f, size)
            .intersects(plume::Rect2(rt.player_pos - Vector2(float(t), float(t)), Vector2(float(2 * t), float(2 * t))));
    };
    // Straight down at an officer 85 below the top edge: the clamp would drop the wall on the
    // officer and backing off along the line cannot clear it, so no wall is raised.
    rt.player_pos = Vector2(400, 190);
    // The wall would go to 190 - 82 = 108 and be clamped to 195. With a thickness of 22 it then
    // spans 184 to 206, right over the officer at 190. Any step back along the vertical line is
    // clamped to the same place.
    rt.spawn_mime_wall(Dictionary{{"pos", Vector2(400, 150)}, {"room", "lobby"}}, rt.player_pos);
    EXPECT_TRUE(rt.mime_walls.empty());
    EXPECT_TRUE(rt.floaters.empty());
    // At a slant the wall is moved back along the mime's line until the officer is clear.
    rt.spawn_mime_wall(Dictionary{{"pos", Vector2(360, 130)}, {"room", "lobby"}}, rt.player_pos);
    ASSERT_EQ(rt.mime_walls.size(), 1u);
    const Dictionary w = rt.mime_walls[0].as_dictionary();
    EXPECT_FALSE(covers_officer(w));
    EXPECT_FLOAT_EQ(w.get("pos").as_vector2().y, 195.0f);
    // The first try is centred near x = 354.5, and half of 148 reaches to about 428.5, past the
    // officer at 400. Only a centre further left clears the officer; y cannot change because the
    // clamp holds it at 195.
    EXPECT_LT(w.get("pos").as_vector2().x, 354.5f);
    EXPECT_FALSE(rt.is_position_blocked(rt.player_pos, rt.player_radius));
}

TEST(MimeWalls, AgeInEveryRoomAndDrawOnlyInTheCurrentOne) {
    PackProbe rt;
    rt.mime_walls = Array{Dictionary{{"room", "lobby"},
                                     {"pos", Vector2(500, 400)},
                                     {"size", Vector2(22, 148)},
                                     {"life", 2.3},
                                     {"max_life", 4.6}},
                          Dictionary{{"room", "office"},
                                     {"pos", Vector2(500, 400)},
                                     {"size", Vector2(148, 22)},
                                     {"life", 1.0},
                                     {"max_life", 4.6}},
                          Dictionary{{"room", "lobby"},
                                     {"pos", Vector2(800, 400)},
                                     {"size", Vector2(148, 22)},
                                     {"life", 0.5},
                                     {"max_life", 4.6}}};
    plume::RecordingCanvas canvas;
    rt.draw_canvas = &canvas;
    rt.draw_mime_walls();
    EXPECT_EQ(canvas.find(plume::CanvasOp::RECT).size(), 4u);  // fill and outline of the two lobby walls
    // Three lines for each of the two lobby walls; the office wall adds none.
    EXPECT_EQ(canvas.find(plume::CanvasOp::LINE).size(), 6u);
    EXPECT_FLOAT_EQ(canvas.find(plume::CanvasOp::RECT)[0]->color.a, 0.06f);  // half its life: half the alpha
    rt.draw_canvas = nullptr;

    // The third wall reaches exactly 0 and is removed. The office wall drops from 1.0 to 0.5
    // although the officer is not in that room, so a wall cannot outlive its time by being out of
    // sight.
    rt.update_mime_walls(0.5);
    ASSERT_EQ(rt.mime_walls.size(), 2u);
    EXPECT_DOUBLE_EQ(rt.mime_walls[1].as_dictionary().get("life").as_float(), 0.5);
    rt.update_mime_walls(0.5);
    ASSERT_EQ(rt.mime_walls.size(), 1u);
    EXPECT_EQ(rt.mime_walls[0].as_dictionary().get("room").as_string(), "lobby");
}

// ---- the pack's threats ----

TEST(PackThreats, TouchEffects) {
    PackProbe rt;
    // Whole dictionaries are compared, so an extra key would fail as surely as a wrong value. A
    // daze comes with a reason, a poison with a duration and a potency, and the leech prime brings
    // both sets at once.
    EXPECT_EQ(rt.content_enemy_contact_effect("jester"), (Dictionary{{"daze", 0.45}, {"reason", "JESTER LUNGE"}}));
    EXPECT_EQ(rt.content_enemy_contact_effect("mime"),
              (Dictionary{{"daze", 0.3}, {"reason", "INVISIBLE WALL IMPACT"}}));
    EXPECT_EQ(rt.content_enemy_contact_effect("rift_leech"),
              (Dictionary{{"status", "poison"}, {"duration", 4.5}, {"potency", 1.25}}));
    EXPECT_EQ(
        rt.content_enemy_contact_effect("rift_leech_prime"),
        (Dictionary{
            {"status", "poison"}, {"duration", 6.0}, {"potency", 1.65}, {"daze", 0.45}, {"reason", "RIFT IMPACT"}}));
    EXPECT_EQ(rt.content_enemy_contact_effect("board_chair_anomaly").get("reason").as_string(), "MANDATORY MEETING");
    EXPECT_EQ(rt.content_enemy_contact_effect("audit_gremlin_overseer").get("daze").as_float(), 0.55);
    // These kinds return an empty dictionary, including the plain audit gremlin, although its
    // overseer dazes for 0.55.
    for (const char* kind : {"clown", "audit_gremlin", "zombie"})
        EXPECT_TRUE(rt.content_enemy_contact_effect(kind).empty()) << kind;
}

TEST(PackThreats, BossPhasesOnlyRise) {
    PackProbe rt;
    Dictionary boss{{"type", "rift_leech_prime"},
                    {"boss", true},
                    {"hp", 2100.0},
                    {"max_hp", 2100.0},
                    {"content_boss_phase", 1},
                    {"ability_cd", 3.0},
                    {"pos", Vector2(600, 400)},
                    {"room", "lobby"}};
    boss = rt.update_content_enemy_abilities(boss, 0.016, rt.player_pos);
    EXPECT_EQ(boss.get("content_boss_phase").as_int(), 1);
    // 600 of 2100 is about 28.6%, so the boss jumps from phase 1 to 3. The step over phase 2 must
    // give a single announcement, for the phase reached.
    boss.set("hp", 600.0);  // from above 66% to below 33% in one frame
    boss = rt.update_content_enemy_abilities(boss, 0.016, rt.player_pos);
    EXPECT_EQ(boss.get("content_boss_phase").as_int(), 3);
    // A new phase cuts the running wait of almost 3 s down to 0.18 s, so the boss soon shows its
    // new ability.
    EXPECT_DOUBLE_EQ(boss.get("ability_cd").as_float(), 0.18);
    EXPECT_EQ(rt.floater_texts(), std::vector<std::string>{"RIFT LEECH PRIME // PHASE 3"});
    boss.set("hp", 2000.0);
    // Back at about 95% health the phase stays at 3 and nothing is announced again. This step also
    // uses 0.1 of the 0.18 s, so the ability is not yet due.
    boss = rt.update_content_enemy_abilities(boss, 0.1, rt.player_pos);
    EXPECT_EQ(boss.get("content_boss_phase").as_int(), 3);
    EXPECT_EQ(rt.floaters.size(), 1u);
    // 0.18 s on, the phase-3 ability: a charge at 2.15 + 0.66 and two leeches.
    boss = rt.update_content_enemy_abilities(boss, 0.1, rt.player_pos);
    EXPECT_DOUBLE_EQ(boss.get("content_charge_speed").as_float(), 2.15 + 0.22 * 3);
    // The leeches appear 105 units to either side of the boss and 60 below it: 600 - 105 = 495,
    // 600 + 105 = 705 and 400 + 60 = 460.
    EXPECT_EQ(rt.spawned,
              (std::vector<std::string>{"rift_leech@495,460#content_support", "rift_leech@705,460#content_support"}));
    // The wait shortens by 0.55 s per phase; in phase 3 it is 5.8 - 1.65 = 4.15 s.
    EXPECT_NEAR(boss.get("ability_cd").as_float(), 5.8 - 0.55 * 3, 1e-12);
}

TEST(PackThreats, SummonCaps) {
    struct Case {
        const char* kind;
        int64_t phase, tagged;
        size_t summoned;
        bool charges;
    };
    // The count is tested once, before the group is made. At 7 tagged the phase 2 overseer still
    // calls both gremlins and ends at 9, while at 8 it calls none. The chair's limit is one
    // higher: 8 allows all three supports, 9 none. The leech prime summons nothing in phase 1, and
    // a full room stops summons but not charges.
    const Case cases[] = {
        {"audit_gremlin_overseer", 1, 7, 1, false}, {"audit_gremlin_overseer", 2, 7, 2, false},
        {"audit_gremlin_overseer", 3, 8, 0, false}, {"rift_leech_prime", 1, 0, 0, true},
        {"rift_leech_prime", 2, 8, 0, true},        {"board_chair_anomaly", 3, 8, 3, true},
        {"board_chair_anomaly", 2, 9, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " phase " + std::to_string(c.phase));
        PackProbe rt;
        rt.tagged_in_room = c.tagged;
        // Health is chosen to fit the phase already stored: 100%, 50% and 10%. A mismatch would
        // start a phase change, which resets the ability timer that this test needs at 0.
        const double hp = c.phase == 1 ? 1000.0 : c.phase == 2 ? 500.0 : 100.0;
        Dictionary boss{{"type", c.kind},
                        {"boss", true},
                        {"hp", hp},
                        {"max_hp", 1000.0},
                        {"content_boss_phase", c.phase},
                        {"ability_cd", 0.0},
                        {"pos", Vector2(600, 400)},
                        {"room", "lobby"}};
        boss = rt.update_content_enemy_abilities(boss, 0.016, rt.player_pos);
        EXPECT_EQ(rt.spawned.size(), c.summoned);
        EXPECT_EQ(boss.get("content_charge_timer", 0.0).as_float() > 0.0, c.charges);
    }
    // The board chair's supports stand evenly round it, kinds in turn.
    PackProbe rt;
    Dictionary chair{{"type", "board_chair_anomaly"},
                     {"boss", true},
                     {"hp", 10.0},
                     {"max_hp", 1000.0},
                     {"content_boss_phase", 3},
                     {"ability_cd", 0.0},
                     {"pos", Vector2(600, 400)},
                     {"room", "lobby"}};
    rt.update_content_enemy_abilities(chair, 0.016, rt.player_pos);
    // The three stand 110 units from the chair at 120 degree steps. The second is at 600 - 55 =
    // 545 and 400 + 95.26, rounded to 495.
    EXPECT_EQ(rt.spawned, (std::vector<std::string>{"audit_gremlin@710,400#board_support",
                                                    "rift_leech@545,495#board_support", "mime@545,305#board_support"}));
}

TEST(PackThreats, OrdinaryAbilitiesAndSlows) {
    PackProbe rt;
    // A slowed jester that lunges runs at 0.62 x 2.65 from the next frame.
    Dictionary jester{
        {"type", "jester"}, {"ability_cd", 0.01}, {"content_slow_timer", 3.0}, {"pos", Vector2(600, 400)}};
    jester = rt.update_content_enemy_abilities(jester, 0.016, rt.player_pos);
    // The timer runs out in this step, but the speed was settled before the lunge began, so only
    // the slow shows. The next step gives 0.62 * 2.65 = 1.643.
    EXPECT_DOUBLE_EQ(jester.get("content_speed_mult").as_float(), 0.62);
    EXPECT_NE(rt.floater("JESTER FEINT // LUNGE"), nullptr);
    EXPECT_EQ(rt.floater("JESTER FEINT // LUNGE")->pos, Vector2(600, 348));
    jester = rt.update_content_enemy_abilities(jester, 0.016, rt.player_pos);
    EXPECT_NEAR(jester.get("content_speed_mult").as_float(), 1.643, 1e-12);
    const double cd = jester.get("ability_cd").as_float();
    // The new wait is random between 3.7 and 5.2 s. One 0.016 s step has already been taken off
    // it, hence the slack at the lower end.
    EXPECT_TRUE(cd >= 3.7 - 0.02 && cd <= 5.2) << cd;

    // The clown, the audit gremlin and the rift leech only restart their timer.
    for (const char* kind : {"clown", "audit_gremlin", "rift_leech"}) {
        PackProbe quiet;
        Dictionary e{{"type", kind}, {"ability_cd", 0.0}, {"pos", Vector2(600, 400)}};
        e = quiet.update_content_enemy_abilities(e, 0.016, quiet.player_pos);
        const double next = e.get("ability_cd").as_float();
        EXPECT_TRUE(next >= 4.0 && next <= 6.0) << kind << " " << next;
        EXPECT_TRUE(quiet.floaters.empty() && quiet.spawned.empty() && quiet.mime_walls.empty()) << kind;
        EXPECT_DOUBLE_EQ(e.get("content_speed_mult").as_float(), 1.0);
    }
    // The mime raises its wall; a kind outside the pack comes back as it went in.
    Dictionary mime{{"type", "mime"}, {"ability_cd", 0.0}, {"pos", Vector2(300, 400)}, {"room", "lobby"}};
    rt.update_content_enemy_abilities(mime, 0.016, rt.player_pos);
    EXPECT_EQ(rt.mime_walls.size(), 1u);
    const Dictionary zombie{{"type", "zombie"}, {"ability_cd", 0.0}};
    // The call gets a copy, so a change made in place would show against the untouched original.
    // Even the speed multiplier must not be added for such a kind.
    EXPECT_EQ(rt.update_content_enemy_abilities(zombie.duplicate(), 1.0, rt.player_pos), zombie);
}

TEST(PackThreats, SummonsArriveTaggedInTheBossRoom) {
    plume::LogCapture quiet;  // discovering the kind is another layer's
    // Uses the base probe because PackProbe replaces the spawn call with a recorder, and this test
    // needs the real enemy record.
    combat_test::CombatProbe rt;
    rt.selected_map = "unmapped";
    rt.current_room = "lobby";
    // The result is the new threat's uid, not its index; the record itself is read at index 0.
    const int64_t uid = rt.expedition_spawn_enemy("audit_gremlin", "lobby", Vector2(510, 455), "content_support");
    ASSERT_EQ(rt.enemies.size(), 1u);
    const Dictionary e = rt.enemy(0);
    EXPECT_EQ(e.get("uid").as_int(), uid);
    EXPECT_EQ(e.get("type").as_string(), "audit_gremlin");
    EXPECT_EQ(e.get("room").as_string(), "lobby");
    EXPECT_EQ(e.get("pos").as_vector2(), Vector2(510, 455));  // already free: kept
    EXPECT_TRUE(e.get("expedition").as_bool());
    EXPECT_EQ(e.get("expedition_wave").as_string(), "content_support");
    EXPECT_DOUBLE_EQ(e.get("hp").as_float(), e.get("max_hp").as_float());
    // Off the play field it is moved to the nearest free point.
    rt.expedition_spawn_enemy("rift_leech", "lobby", Vector2(5, 455), "content_support");
    EXPECT_GT(rt.enemy(1).get("pos").as_vector2().x, 38.0f);
}

}  // namespace
