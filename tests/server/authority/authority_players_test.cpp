// The authority world's set-up, players, movement input and actions on the authored yard map.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "authority_fixture.hpp"
#include "plume/text_rules.hpp"
#include "server/authority/marrowby_authority_world.hpp"

namespace marrowby::authority::testing {
namespace {

using plume::Array;
using plume::Dictionary;
using plume::Vector2;

// Builds the wire records these tests send. They are plain dictionaries, so that act() and move()
// put them through the same decoding as a member's message.
class AuthorityPlayers : public AuthorityWorldTest {
protected:
    // Carries no transition fields, so it suits moves within a room; tests that change rooms write
    // out their own records. Facing is "left", so a test can see that the input's facing was
    // taken.
    Dictionary state(double x, double y, const std::string& room = "yard") {
        return Dictionary{{"room", room}, {"x", x}, {"y", y}, {"facing", "left"}};
    }
    // Without an amount the key is left out altogether, which is the "no claim" case, rather than
    // sent as 0. The uid goes from the string key that spawn_enemy returns back to the integer the
    // message carries.
    Dictionary hit(const std::string& uid, std::optional<double> amount = std::nullopt) {
        Dictionary a{{"kind", "enemy_damage"}, {"uid", int64_t(std::stoll(uid))}};
        if (amount) a["amount"] = *amount;
        return a;
    }
    // The payload of the only event, or empty.
    static Dictionary only_payload(const Array& events) {
        // A killing hit yields two events and so comes back empty here, just like a refused one.
        // Tests that read a hit through this helper therefore give the enemy more health than the
        // hit takes.
        return events.size() == 1 ? events[0].dict().get("payload").dict() : Dictionary();
    }
};

// Text settings lose spaces and punctuation, so "story/level 2" becomes "storylevel2". An unknown
// difficulty falls back to "weenie", and the start hour is held within 0 to 23, so 31 gives 23 and
// -4 gives 0.
TEST_F(AuthorityPlayers, ConfigureSanitisesSettingsAndSeedsTheMatch) {
    world().configure("  lobby-with-a-long-name  ",
                      Dictionary{{"game_mode", " endless!! "},
                                 {"map", YARD_MAP},
                                 {"difficulty", "MEGA"},
                                 {"shift_start", 31.0},
                                 {"story_level", "story/level 2"}},
                      77);
    const Dictionary& s = world().settings();
    EXPECT_EQ(s.get_string("game_mode"), "endless");
    EXPECT_EQ(s.get_string("difficulty"), "weenie");
    EXPECT_EQ(s.get_int("shift_start"), 23);
    EXPECT_EQ(s.get_string("story_level"), "storylevel2");

    // Settings left out take their defaults and not the values of the earlier call: the map is no
    // longer the yard, and the mode goes from "endless" back to "standard".
    world().configure("lobby-1", Dictionary{{"difficulty", "nightmare_raid"}, {"shift_start", -4.0}}, 77);
    EXPECT_EQ(world().settings().get_string("map"), "corvane_plaza");
    EXPECT_EQ(world().settings().get_string("game_mode"), "standard");
    EXPECT_EQ(world().settings().get_string("difficulty"), "nightmare_raid");
    EXPECT_EQ(world().settings().get_int("shift_start"), 0);

    // The match id: the lobby's last 12 characters and the generator's first draw in hexadecimal.
    plume::RandomNumberGenerator rng;
    // The expected id is rebuilt with a second generator on the same seed. It matches only while
    // configure draws the id before anything else, so a new draw placed ahead of it would break
    // this. Of the 16 letters "abcd" is cut and "efghijklmnop" remains.
    rng.set_seed(77);
    world().configure("abcdefghijklmnop", Dictionary{{"map", YARD_MAP}}, 77);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", rng.randi());
    EXPECT_EQ(world().match_id(), std::string("mbm_efghijklmnop_") + hex);
    world().configure("short", Dictionary{{"map", YARD_MAP}}, 77);
    EXPECT_EQ(world().match_id().rfind("mbm_short_", 0), 0u);

    // Seed 0: Unix time ^ hash of the lobby id.
    const int64_t seed = int64_t(1700000000) ^ int64_t(plume::fnv1a_32("short"));
    // The fixture's clock starts at Unix second 1700000000 and is not advanced in this test, so
    // the seed that configure derives from 0 can be worked out here. Passing that value openly
    // must give the same id, while the id from seed 77 must differ.
    const std::string seeded = world().match_id();
    world().configure("short", Dictionary{{"map", YARD_MAP}}, 0);
    const std::string from_time = world().match_id();
    world().configure("short", Dictionary{{"map", YARD_MAP}}, seed);
    EXPECT_EQ(world().match_id(), from_time);
    EXPECT_NE(from_time, seeded);
}

TEST_F(AuthorityPlayers, ANewWorldForgetsTheOldMatch) {
    join(1, Vector2(640, 430));
    spawn_enemy(1, Vector2(700, 430));
    // The waypoint query brings navigation into use before the second configure, so that the grid
    // count below has something to forget. Players and enemies are added for the same reason.
    world()._navigation_waypoint("yard", Vector2(500, 400), Vector2(800, 400), 10);
    world().configure("lobby-2", Dictionary{{"map", YARD_MAP}}, 8);
    EXPECT_TRUE(world().players().empty());
    EXPECT_EQ(world().enemies().size(), 0u);
    EXPECT_EQ(world().navigation_grid_count(), 0u);
    EXPECT_TRUE(world().started());
}

TEST_F(AuthorityPlayers, NewAndReturningPlayers) {
    // Account numbers must be above zero: 0 and -3 add nobody.
    world().add_player(0, "Nobody", "host", {}, 1);
    world().add_player(-3, "Nobody", "host", {}, 1);
    EXPECT_TRUE(world().players().empty());

    // The profile is cleaned as it comes in. Of the skills, the second "a" is a duplicate, 5 turns
    // into text, "b c" closes up to "bc", and the list stops at four entries, so "e" and "f" are
    // lost. A value that is not a list becomes an empty one, and the unknown role "admin" becomes
    // "player".
    world().add_player(7, std::string(100, 'n'), "admin",
                       Dictionary{{"officer", "ace!"},
                                  {"left", " pistol "},
                                  {"skills", Array{"a", "a", 5, "b c", "d", "e", "f"}},
                                  {"extra_specials", "not a list"}},
                       41);
    const Dictionary r = world().player_record(7);
    EXPECT_EQ(r.get_string("id"), "acct:7");
    EXPECT_EQ(r.get_string("display_name").size(), 80u);
    EXPECT_EQ(r.get_string("role"), "player");
    EXPECT_EQ(r.get_string("room"), "yard");
    EXPECT_EQ(r.get_point("pos"), Vector2(640, 430));
    EXPECT_EQ(r.get_float("hp"), 110.0);
    // Starting at -1 lets a first input numbered 0 count as newer.
    EXPECT_EQ(r.get_int("last_sequence"), -1);
    EXPECT_EQ(r.get_float("contact_recovery"), 1.0);
    EXPECT_EQ(r.get_float("bloodlust"), 100.0);
    const Dictionary profile = r.get("profile").dict();
    EXPECT_EQ(profile.get_string("officer"), "ace");
    EXPECT_EQ(profile.get_string("left"), "pistol");
    EXPECT_EQ(profile.get("skills"), plume::Variant(Array{"a", "5", "bc", "d"}));
    EXPECT_EQ(profile.get("extra_specials"), plume::Variant(Array()));
    // The order of the record's keys is part of what is promised, with the account number first.
    EXPECT_EQ(r.keys()[0], plume::Variant("account_id"));

    // A member coming back keeps what the shift gave it.
    Player& p = *world().player(7);
    // These fields are set to values a new player would not have, so that each check after the
    // return can tell a kept value from a reset one.
    p.room = "hall";
    p.pos = Vector2(300, 300);
    p.hp = 0;
    p.life_state = PLAYER_LIFE_ELIMINATED;
    p.kills = 3;
    p.last_sequence = 40;
    p.transition_serial = 5;
    world().set_player_connected(7, false);
    EXPECT_EQ(world().player(7)->peer_id, 0);
    advance_ms(900);
    // Coming back splits the state in two. What belongs to the connection starts afresh: peer,
    // name, input sequence, transition serial and time of last input. What belongs to the shift
    // stays: room, place, life state, kills and loadout. The knife sent here is therefore ignored
    // and the pistol remains, and an eliminated member cannot get back up by reconnecting.
    world().add_player(7, "Back", "bogus", Dictionary{{"left", "knife"}}, 42);
    const Player& back = *world().player(7);
    EXPECT_EQ(world().players().size(), 1u);
    EXPECT_TRUE(back.connected);
    EXPECT_EQ(back.peer_id, 42);
    EXPECT_EQ(back.display_name, "Back");
    EXPECT_EQ(back.role, "player");
    EXPECT_EQ(back.reconnects, 1);
    EXPECT_EQ(back.last_sequence, -1);
    EXPECT_EQ(back.last_input_ms, now_ms());
    EXPECT_EQ(back.transition_serial, 0);
    EXPECT_TRUE(back.transition_accepted);
    EXPECT_EQ(back.room, "hall");
    EXPECT_EQ(back.pos, Vector2(300, 300));
    EXPECT_EQ(back.life(), PLAYER_LIFE_ELIMINATED);
    EXPECT_EQ(back.kills, 3);
    EXPECT_EQ(back.profile.get_string("left"), "pistol");
    EXPECT_FALSE(back.can_act());

    // An update replaces the loadout instead of merging into it: the pistol in the left slot is
    // gone, and the empty slot adds no entry to weapon_slots.
    world().update_profile(7, Dictionary{{"right", "rail_gun"}});
    EXPECT_EQ(world().player(7)->weapon_slots, std::vector<std::string>{"rail_gun"});
    // A world that was never configured answers for an unknown account with an empty record.
    MarrowbyAuthorityWorld named;
    EXPECT_EQ(named.player_record(7).size(), 0u);
}

TEST_F(AuthorityPlayers, LifeStatesAndContributions) {
    Player& p = join(1, Vector2(640, 430));
    // An unknown life state on a player with health does not take away the right to act.
    p.life_state = "confused";
    EXPECT_TRUE(p.can_act());
    // Health decides first: at 0 the player counts as eliminated, although the stored state still
    // says "confused".
    p.hp = 0;
    EXPECT_EQ(p.life(), PLAYER_LIFE_ELIMINATED);
    p.hp = 50;
    // The reverse case: 50 health does not help a player whose stored state is downed.
    p.life_state = PLAYER_LIFE_DOWNED;
    EXPECT_FALSE(p.can_act());

    // Damage keeps its fraction, while kills are whole numbers, so 2.9 counts as 2. A NaN adds
    // nothing, and an account that is not in the world is passed over.
    world()._increment_contribution(1, "damage", 2.5);
    world()._increment_contribution(1, "kills", 2.9);
    world()._increment_contribution(1, "reward_points", NAN);
    world()._increment_contribution(99, "kills", 1);
    EXPECT_EQ(p.damage, 2.5);
    EXPECT_EQ(p.kills, 2);
    EXPECT_EQ(p.reward_points, 0);
}

TEST_F(AuthorityPlayers, NetworkMetricsAreBounded) {
    join(1, Vector2(640, 430));
    struct Case {
        Dictionary metrics;
        int64_t ping, jitter;
        double loss;
    };
    // The order of the cases matters, since the last one sends only the jitter and expects the
    // ping of 0 and the loss of 100 left by the case before it. Fractions of a ping are cut, so
    // 42.7 gives 42, and jitter stops at 60000.
    const Case cases[] = {
        {Dictionary{{"ping_ms", 42.7}, {"jitter_ms", 3}, {"packet_loss_percent", 1.5}}, 42, 3, 1.5},
        {Dictionary{{"ping_ms", -1}, {"jitter_ms", 70000}, {"packet_loss_percent", 100.0}}, 0, 60000, 100.0},
        {Dictionary{{"jitter_ms", 9}}, 0, 9, 100.0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(report_metrics(1, c.metrics));
        const Player& p = *world().player(1);
        EXPECT_EQ(p.average_ping_ms, c.ping);
        EXPECT_EQ(p.jitter_ms, c.jitter);
        EXPECT_EQ(p.packet_loss_percent, c.loss);
    }
    // Readings that are not finite keep the stored ones, whether refused on the way or not.
    EXPECT_FALSE(report_metrics(1, Dictionary{{"ping_ms", NAN}}));
    // The call skips decoding to reach the world's own check. An infinite jitter must not be
    // clamped to 60000 like a large finite one: the stored 9 stays.
    world().update_network_metrics(1, protocol::NetworkMetrics{NAN, INFINITY, -INFINITY});
    EXPECT_EQ(world().player(1)->average_ping_ms, 0);
    EXPECT_EQ(world().player(1)->jitter_ms, 9);
    EXPECT_EQ(world().player(1)->packet_loss_percent, 100.0);
}

// The tests hold on to the player while inputs are applied and read the new values through the
// same reference.
TEST_F(AuthorityPlayers, MovementIsLimitedBySpeedAndGrace) {
    const Player& p = join(1, Vector2(300, 640));
    advance_ms(100);
    move(1, 1, state(1300, 640));
    // The input asks for 1000 units in 100 ms. The player goes 132 units in the asked direction
    // and stops at 432, so an excessive move is shortened and not refused.
    EXPECT_NEAR(p.pos.x, 300 + 132, 0.01);
    EXPECT_EQ(p.pos.y, 640);
    EXPECT_EQ(p.facing, "left");
    EXPECT_EQ(p.last_sequence, 1);
    // After a long silence at most 340 units.
    advance_ms(60000);
    // The target is 540 units away and a minute has passed, yet only 340 are granted. Without this
    // cap a silent client could save up time and then cross the map in one input.
    move(1, 2, state(432, 100));
    EXPECT_NEAR(p.pos.distance_to(Vector2(432, 640)), 340, 0.01);
    // Short moves are taken whole, clamped into the play field; colliders are not consulted.
    world().player(1)->pos = Vector2(400, 150);
    advance_ms(50);
    // From (400, 150) the target is about 71 units off, which 50 ms allows. Only the height is
    // changed, from 80 to 105, the edge of the play field.
    move(1, 3, state(390, 80));
    EXPECT_EQ(p.pos, Vector2(390, 105));
    world().player(1)->pos = Vector2(580, 400);
    advance_ms(50);
    move(1, 4, state(610, 400));
    EXPECT_EQ(p.pos, Vector2(610, 400));
    world().player(1)->pos = Vector2(390, 105);
    // Facing: unknown gives "front", missing keeps it.
    move(1, 5, Dictionary{{"facing", "up"}});
    // The input has no coordinates, so the position stays as it was set, but its sequence is still
    // recorded.
    EXPECT_EQ(p.last_sequence, 5);
    EXPECT_EQ(p.facing, "front");
    EXPECT_EQ(p.pos, Vector2(390, 105));
}

TEST_F(AuthorityPlayers, StaleInputsAreDroppedUnseen) {
    const Player& p = join(1, Vector2(640, 430));
    move(1, 7, state(650, 430));
    advance_ms(50);
    // One input is older than the stored sequence 7 and the other equal to it; both are dropped.
    // The check comes before anything is stored, so even the serial 9 and the arrival time leave
    // no trace.
    move(1, 5, Dictionary{{"x", 700.0}, {"transition_serial", 9}});
    move(1, 7, Dictionary{{"x", 700.0}, {"transition_serial", 9}});
    EXPECT_EQ(p.pos.x, 650);
    EXPECT_EQ(p.last_sequence, 7);
    EXPECT_EQ(p.transition_serial, 0);
    EXPECT_EQ(p.last_input_ms, now_ms() - 50);
    // A member who comes back starts over, so its new client's first input is taken.
    world().add_player(1, "Again", "player", {}, 3);
    move(1, 1, state(660, 430));
    EXPECT_EQ(p.pos.x, 660);
    EXPECT_EQ(p.last_sequence, 1);
}

TEST_F(AuthorityPlayers, RoomChangesNeedAFreshDeclaredTransition) {
    Player& p = join(1, Vector2(1200, 400));
    // The stored serial starts at 2 so that a later input can fail to rise above it, and the
    // recovery time is cleared so that the 0.75 granted by an accepted change can be seen.
    p.transition_serial = 2;
    p.contact_recovery = 0;
    struct Case {
        Dictionary input;
        const char* why;
    };
    const Case refused[] = {
        {Dictionary{{"room", "hall"}, {"x", 90.0}, {"y", 400.0}, {"transition_serial", 3}}, "no room_transition"},
        {Dictionary{{"room", "hall"}, {"x", 90.0}, {"y", 400.0}, {"room_transition", true}, {"transition_serial", 2}},
         "serial not above the stored one"},
        {Dictionary{{"room", "nowhere"}, {"x", 90.0}, {"room_transition", true}, {"transition_serial", 9}},
         "a room the map does not have"},
    };
    int64_t sequence = 0;
    for (const Case& c : refused) {
        // Set back to true before each input, so that a false afterwards comes from this refusal
        // and not from the one before.
        p.transition_accepted = true;
        ASSERT_TRUE(move(1, ++sequence, c.input)) << c.why;
        EXPECT_EQ(p.room, "yard") << c.why;
        EXPECT_EQ(p.pos, Vector2(1200, 400)) << c.why;
        EXPECT_FALSE(p.transition_accepted) << c.why;
    }
    // A point that is not finite (only a struct made here can hold one: the wire refuses it).
    p.transition_accepted = true;
    world().apply_player_state(1, ++sequence, protocol::PlayerState{"hall", NAN, 400.0, std::nullopt, true, 9});
    EXPECT_EQ(p.room, "yard");
    EXPECT_EQ(p.pos, Vector2(1200, 400));
    EXPECT_FALSE(p.transition_accepted);
    // The stored serial still rose with the refused inputs.
    EXPECT_EQ(p.transition_serial, 9);
    // Serial 10 is above the stored 9, the declaration is present and the room name is trimmed to
    // "hall", so the change is accepted. The checks ask for an arrival point where the player's
    // body is not blocked, not for exactly (45, 200).
    move(1, ++sequence,
         Dictionary{
             {"room", " hall "}, {"x", 45.0}, {"y", 200.0}, {"room_transition", true}, {"transition_serial", 10}});
    EXPECT_EQ(p.room, "hall");
    EXPECT_FALSE(world()._map_position_blocked("hall", p.pos, PLAYER_BODY_RADIUS));
    EXPECT_EQ(p.accepted_transition_serial, 10);
    EXPECT_TRUE(p.transition_accepted);
    EXPECT_EQ(p.contact_recovery, 0.75);
    // A fresh serial in the same room is accepted with the move.
    advance_ms(50);
    // No room_transition is needed when the room stays the same: the serial 11 is accepted along
    // with an ordinary move.
    move(1, ++sequence, Dictionary{{"x", 120.0}, {"y", 200.0}, {"transition_serial", 11}});
    EXPECT_EQ(p.accepted_transition_serial, 11);
    EXPECT_EQ(p.pos.x, 120);
}

// Inputs from such players are recorded but have no effect in the world. If the sequence and
// serial stood still, old inputs would count as new once the player could act again.
TEST_F(AuthorityPlayers, PlayersWhoCannotActStillAdvanceTheirInputs) {
    // This reference is used after a second player has joined, so the world must not move its
    // players in memory when one is added.
    Player& gone = join(1, Vector2(640, 430), "pistol");
    Player& out = join(2, Vector2(640, 430), "pistol");
    world().set_player_connected(1, false);
    out.hp = 0;
    out.life_state = PLAYER_LIFE_ELIMINATED;
    // The enemy stands 60 units away, within reach of the pistols both players hold, so only their
    // state can be the cause of the empty answers.
    const std::string enemy = spawn_enemy(1, Vector2(700, 430));
    for (Player* p : {&gone, &out}) {
        advance_ms(50);
        move(p->account_id, 4,
             Dictionary{{"room", "hall"}, {"x", 700.0}, {"room_transition", true}, {"transition_serial", 6}});
        EXPECT_EQ(p->last_sequence, 4);
        EXPECT_EQ(p->transition_serial, 6);
        EXPECT_EQ(p->last_input_ms, now_ms());
        EXPECT_FALSE(p->transition_accepted);
        EXPECT_EQ(p->room, "yard");
        EXPECT_EQ(p->pos, Vector2(640, 430));
        EXPECT_TRUE(act(p->account_id, hit(enemy)).empty());
        EXPECT_TRUE(world()._handle_interaction(p->account_id, std::nullopt, 640.0, std::nullopt).empty());
    }
    EXPECT_EQ(enemy_hp(enemy), 1000.0);
}

// The pistol's own damage is 32, and a claim is held between 0.55 and 1.35 times that, which is
// 17.6 to 43.2. A claim of 96 gives 43.2, 3.2 gives 17.6, and 20 passes unchanged. A claim of 0 or
// below counts as none and gives the full 32.
TEST_F(AuthorityPlayers, ClaimsAreBoundedToTheServerDamage) {
    Player& p = join(1, Vector2(300, 640), "pistol");
    // The health is far beyond what the loops below can take away, so the enemy survives and each
    // hit gives a single event.
    const std::string enemy = spawn_enemy(1, Vector2(500, 640), 1e12);
    struct Case {
        std::optional<double> claim;
        double dealt;
    };
    // Negative and non-finite claims are refused on the wire; the world still reads them as none.
    const Case cases[] = {
        {3 * 32.0, 1.35 * 32}, {0.1 * 32, 0.55 * 32}, {0.0, 32}, {-50.0, 32}, {std::nullopt, 32}, {20.0, 20}, {NAN, 32},
        {INFINITY, 32},
    };
    for (const Case& c : cases) {
        // Draw again until the hit is not critical; the generator decides that, not the claim.
        for (;;) {
            // Without this the second draw would be refused by the weapon's cool-down.
            p.cooldowns.clear();
            const Dictionary payload =
                only_payload(world().handle_action(1, protocol::EnemyDamage{1, c.claim, std::nullopt}));
            // Also ends the loop: a refused hit has an empty payload, which would otherwise fail
            // the kind check on each pass without leaving it.
            ASSERT_EQ(payload.get_string("kind"), "authoritative_damage");
            if (payload.get_bool("critical")) continue;
            EXPECT_NEAR(payload.get_float("amount"), c.dealt, 1e-9) << (c.claim ? *c.claim : -1);
            break;
        }
    }
    // A critical hit: the bounded claim times 1.65, with the enemy's health after it.
    for (int tries = 0; tries < 1000; ++tries) {
        // The claim of 96 is bounded to 43.2 first and multiplied afterwards, giving 71.28. The
        // other way round, the bound would swallow the critical bonus.
        p.cooldowns.clear();
        const Dictionary payload = only_payload(act(1, hit(enemy, 3 * 32.0)));
        if (!payload.get_bool("critical")) continue;
        EXPECT_NEAR(payload.get_float("amount"), 1.35 * 32 * 1.65, 1e-9);
        EXPECT_EQ(payload.get_float("hp"), enemy_hp(enemy));
        EXPECT_EQ(enemy_record(enemy).get_float("flash"), 0.14);
        EXPECT_EQ(payload.get_string("room"), "yard");
        EXPECT_EQ(payload.get_int("uid"), 1);
        // One critical hit is enough; the failure below is reached only when none came up.
        return;
    }
    FAIL() << "no critical hit in 1000 draws";
}

TEST_F(AuthorityPlayers, TheStrongestWeaponInReachHits) {
    struct Case {
        const char* left;
        const char* right;
        float distance;
        std::optional<double> damage;
        Array skills;
    };
    // The rail gun deals 120 and wins in the right hand over a pistol in the left, at 500 as at
    // 700, but does not reach 950. An item that is no weapon leaves a bare-handed hit of 6, which
    // lands at 50 and not at 59. A skill raises only its own kind of weapon: a baton gets 18 *
    // 1.05 = 18.9, while a pistol gets 32 * 1.03 = 32.96 and nothing from "heavy_lifting".
    const Case cases[] = {
        {"pistol", "rail_gun", 700, 120, {}},
        {"pistol", "rail_gun", 500, 120, {}},
        {"pistol", "rail_gun", 950, std::nullopt, {}},
        {"ballistic_vest", "", 50, 6, {}},
        {"ballistic_vest", "", 59, std::nullopt, {}},
        {"baton", "", 80, 18 * 1.05, Array{"heavy_lifting"}},
        {"pistol", "", 80, 32 * 1.03, Array{"trigger_discipline", "heavy_lifting"}},
        {"flashlight", "", 60, 7 * 1.03, Array{"trigger_discipline"}},
        {"", "", 30, 6 * 1.05, Array{"heavy_lifting"}},
    };
    int64_t account = 0;
    for (const Case& c : cases) {
        ++account;
        join(account, Vector2(100, 640), c.left, c.right, c.skills);
        // Claims left out: the server's damage decides; critical hits are drawn again.
        for (int tries = 0; tries < 50; ++tries) {
            world().player(account)->cooldowns.clear();
            // Each try has a fresh enemy under its own uid. With at most 50 tries the ranges 100
            // to 149, 200 to 249 and so on do not meet.
            const std::string enemy = spawn_enemy(account * 100 + tries, Vector2(100 + c.distance, 640));
            const Dictionary payload = only_payload(act(account, hit(enemy)));
            // Being out of reach does not depend on the draw, so one try settles it.
            if (!c.damage) {
                EXPECT_TRUE(payload.empty()) << c.left << " at " << c.distance;
                break;
            }
            // The table lists plain damage, so a critical result is thrown away and drawn again.
            if (payload.get_bool("critical")) continue;
            EXPECT_NEAR(payload.get_float("amount"), *c.damage, 1e-9) << c.left << " at " << c.distance;
            break;
        }
        world().player(account)->room = "vault";
    }
}

TEST_F(AuthorityPlayers, ACoolingWeaponRefusesTheHitEvenWithAWeakerOneReady) {
    Player& p = join(1, Vector2(300, 640), "pistol", "rail_gun");
    const std::string enemy = spawn_enemy(1, Vector2(500, 640));
    ASSERT_EQ(act(1, hit(enemy)).size(), 1u);
    // Only the weapon that hit gets a cool-down; the pistol has no entry at all. The second hit
    // must still fail: the strongest weapon in reach is chosen first and its cool-down checked
    // after, with no falling back to the pistol.
    EXPECT_EQ(*p.cooldown("rail_gun"), 1.05);
    EXPECT_EQ(p.cooldown("pistol"), nullptr);
    EXPECT_TRUE(act(1, hit(enemy)).empty());
    // Behind the inner wall, or in another room: nothing, and no cool-down spent.
    *p.cooldown("rail_gun") = 0;
    const std::string hidden = spawn_enemy(2, Vector2(800, 400));
    // The two are 400 units apart, well within the rail gun's reach, so it is the wall between
    // them that stops the hit.
    p.pos = Vector2(400, 400);
    EXPECT_TRUE(act(1, hit(hidden)).empty());
    const std::string away = spawn_enemy(3, Vector2(450, 400), 1000, "hall");
    EXPECT_TRUE(act(1, hit(away)).empty());
    // No enemy has this uid; the action is ignored like the others.
    EXPECT_TRUE(act(1, hit("99")).empty());
    // The cool-down was set to 0 above, so any of the refused hits that had spent it would show
    // here.
    EXPECT_EQ(*p.cooldown("rail_gun"), 0);
}

TEST_F(AuthorityPlayers, CriticalIncidentHitsCriticallySevenPercentOfTheTime) {
    Player& p = join(1, Vector2(300, 640), "pistol", "", Array{"critical_incident"});
    const std::string enemy = spawn_enemy(1, Vector2(320, 640), 1e12);
    int critical = 0;
    // With this many draws the standard deviation of the share is about 0.0008, so the tolerance
    // of 0.003 is nearly four of them. The fixture's fixed seed makes the run repeatable.
    constexpr int HITS = 100000;
    const Dictionary action = hit(enemy);
    for (int i = 0; i < HITS; ++i) {
        // A hit refused by the cool-down would be counted as not critical and pull the share down.
        p.cooldowns.clear();
        critical += only_payload(act(1, action)).get_bool("critical") ? 1 : 0;
    }
    EXPECT_NEAR(double(critical) / HITS, 0.07, 0.003);
    // What the player is credited with must equal what the enemy lost. The margin is for rounding,
    // as some 3.3 million points are summed over 100000 hits and taken from a very large number.
    EXPECT_NEAR(p.damage, 1e12 - enemy_hp(enemy), 1.0);
}

TEST_F(AuthorityPlayers, AKillingHitReportsTheKillAfterTheDamage) {
    join(1, Vector2(300, 640), "rail_gun");
    // The rail gun's 120 exceeds this health of 50, so one hit kills, critical or not.
    const std::string enemy = spawn_enemy(5, Vector2(500, 640), 50);
    const Array events = act(1, hit(enemy));
    ASSERT_EQ(events.size(), 2u);
    const Dictionary damage = events[0].dict().get("payload").dict();
    // The reported health stops at 0 and does not show the 70 or more left over.
    EXPECT_EQ(damage.get_float("hp"), 0.0);
    const Dictionary kill = events[1].dict().get("payload").dict();
    EXPECT_EQ(kill.get_string("kind"), "authoritative_kill");
    EXPECT_EQ(kill.get_string("killer_id"), "acct:1");
    EXPECT_EQ(events[1].dict().get_int("target"), 0);
    // The enemy is already gone from the world when the events are returned, so whoever handles
    // them must rely on the payload.
    EXPECT_FALSE(world().enemies().has(enemy));
}

TEST_F(AuthorityPlayers, EnemyEffectsDazeLightAndKnockBack) {
    join(1, Vector2(500, 400));
    const std::string enemy = spawn_enemy(1, Vector2(580, 400));
    const Array none = act(1, Dictionary{{"kind", "enemy_effect"},
                                         {"uid", 1},
                                         {"dazed", 9.0},
                                         {"lit_close", 0.4},
                                         {"knockback_x", 500.0},
                                         {"knockback_y", 0.0}});
    EXPECT_TRUE(none.empty());
    const Dictionary e = enemy_record(enemy);
    // The daze of 9 is capped at 2.2, while 0.4 is below its own cap of 1.1 and is kept.
    EXPECT_EQ(e.get_float("dazed"), 2.2);
    EXPECT_EQ(e.get_float("lit_close"), 0.4);
    // Pushed 80 toward the inner wall, stopped by it at its navigation radius.
    const Vector2 pushed = e.get_point("pos");
    // An unhindered push would end at 660, on the far side of the wall at 600. The enemy's centre
    // has to stay 12.96 short of it, at about 587.
    EXPECT_LT(pushed.x, 600 - 12.96f + 0.01f);
    EXPECT_GT(pushed.x, 580.0f);
    EXPECT_EQ(pushed.y, 400.0f);
    // A smaller daze keeps the larger; beyond 160 no knock-back, beyond 280 nothing at all.
    act(1, Dictionary{{"kind", "enemy_effect"}, {"uid", 1}, {"dazed", 1.0}, {"lit_close", 2.0}});
    EXPECT_EQ(enemy_record(enemy).get_float("dazed"), 2.2);
    EXPECT_EQ(enemy_record(enemy).get_float("lit_close"), 1.1);
    const std::string far = spawn_enemy(2, Vector2(300, 600));
    // The distance is now 180, between the two limits: effects could still apply, but the push is
    // left out.
    world().player(1)->pos = Vector2(300, 420);
    act(1, Dictionary{{"kind", "enemy_effect"}, {"uid", 2}, {"knockback_x", 40.0}});
    EXPECT_EQ(enemy_record(far).get_point("pos"), Vector2(300, 600));
    world().player(1)->pos = Vector2(100, 640);
    // At 300 units the enemy is beyond the outer limit as well, so the daze does not arrive
    // either.
    const std::string farther = spawn_enemy(3, Vector2(400, 640));
    act(1, Dictionary{{"kind", "enemy_effect"}, {"uid", 3}, {"dazed", 1.0}});
    EXPECT_EQ(enemy_record(farther).get_float("dazed"), 0.0);
}

TEST_F(AuthorityPlayers, ExpeditionEchoesInteractionsAndIgnoredKinds) {
    const Player& p = join(1, Vector2(640, 430));
    // The point is about 92 units from the player, near enough to count. The action names no room,
    // which is accepted, and the answer then carries an empty one.
    const Dictionary action =
        only_payload(act(1, Dictionary{{"kind", "expedition_action"}, {"x", 700.0}, {"y", 500.0}}));
    EXPECT_EQ(action.get_string("kind"), "authoritative_expedition_action");
    EXPECT_EQ(action.get_string("actor_id"), "acct:1");
    EXPECT_EQ(action.get_string("room"), "");
    EXPECT_EQ(action.get_float("x"), 700.0);
    EXPECT_EQ(action.get_int("reward_points"), 4);
    EXPECT_EQ(p.objectives, 1);
    EXPECT_EQ(p.reward_points, 4);
    // Too far, or for another room: nothing.
    EXPECT_TRUE(act(1, Dictionary{{"kind", "expedition_action"}, {"x", 800.0}}).empty());
    EXPECT_TRUE(act(1, Dictionary{{"kind", "expedition_action"}, {"room", "hall"}}).empty());

    const Dictionary enter = only_payload(act(1, Dictionary{{"kind", "expedition_room_enter"}, {"room", "yard"}}));
    EXPECT_EQ(enter.get_string("kind"), "authoritative_expedition_room_enter");
    EXPECT_EQ(enter.get_string("room"), "yard");
    EXPECT_TRUE(act(1, Dictionary{{"kind", "expedition_room_enter"}, {"room", "hall"}}).empty());
    // The room name must match exactly here: the leading space is not trimmed, unlike in a
    // movement input.
    EXPECT_TRUE(act(1, Dictionary{{"kind", "expedition_room_enter"}, {"room", " yard"}}).empty());

    // Interactions: no declared message carries one, so only the world's own callers reach them.
    const Array interaction = world()._handle_interaction(1, std::nullopt, 700.0, std::nullopt);
    ASSERT_EQ(interaction.size(), 1u);
    // The answer is addressed to the acting account, number 1, whereas a kill event carries target
    // 0.
    EXPECT_EQ(interaction[0].dict().get_int("target"), 1);
    EXPECT_EQ(interaction[0].dict().get("payload").dict().get_string("kind"), "authoritative_interaction");
    EXPECT_TRUE(interaction[0].dict().get("payload").dict().get_bool("accepted"));
    EXPECT_EQ(p.objectives, 2);
    EXPECT_TRUE(world()._handle_interaction(1, std::nullopt, 800.0, std::nullopt).empty());
    EXPECT_TRUE(act(1, Dictionary{{"kind", "interact"}, {"x", 700.0}}).empty());

    // The amount of 500 is more than the player's 110 health, so a damage kind that was obeyed by
    // mistake would show in the checks after the loop.
    for (const char* kind : {"expedition_artifact_damage", "expedition_complete", "expedition_failed", "world_snapshot",
                             "player_damage", "pickup_collect", "report_collect", "world_interact", "dance", ""})
        EXPECT_TRUE(act(1, Dictionary{{"kind", kind}, {"amount", 500.0}}).empty()) << kind;
    EXPECT_EQ(p.hp, 110.0);
    EXPECT_EQ(p.objectives, 2);
    // The kind is a valid one, so the empty answer comes from the account, which is not in the
    // world.
    EXPECT_TRUE(act(42, Dictionary{{"kind", "expedition_action"}}).empty());
}

TEST_F(AuthorityPlayers, NumbersThatAreNotFiniteNeverReachTheWorld) {
    join(1, Vector2(500, 400), "pistol");
    spawn_enemy(1, Vector2(560, 400));
    const double inf = std::numeric_limits<double>::infinity();
    // On the wire: refused whole, so nothing of them arrives.
    const Dictionary records[] = {
        Dictionary{{"x", NAN}, {"y", 400.0}},
        Dictionary{{"x", inf}, {"y", -inf}},
        Dictionary{{"x", "NaN"}, {"y", "inf"}},
        Dictionary{{"transition_serial", NAN}, {"room", "hall"}, {"room_transition", true}},
    };
    int64_t sequence = 0;
    // The sequence rises with refused records too, which does no harm: the world accepts gaps and
    // asks only for a higher number.
    for (const Dictionary& record : records) EXPECT_FALSE(move(1, ++sequence, record));
    for (const Dictionary& action : {Dictionary{{"kind", "enemy_damage"}, {"uid", 1}, {"amount", NAN}},
                                     Dictionary{{"kind", "enemy_damage"}, {"uid", NAN}},
                                     Dictionary{{"kind", "enemy_effect"}, {"uid", 1}, {"knockback_x", inf}}})
        EXPECT_TRUE(act(1, action).empty());
    EXPECT_EQ(world().player(1)->pos, Vector2(500, 400));
    EXPECT_EQ(enemy_hp("1"), 1000.0);

    // Made here, the world's own guards hold: a non-finite point is refused, a non-finite claim is
    // no claim and a non-finite effect value counts as 0.
    using protocol::PlayerState;
    // 1e308 is finite and so passes a plain finiteness check, but it overflows when squared for a
    // distance and does not fit in a float. The position must stay inside the play field all the
    // same.
    const PlayerState states[] = {
        PlayerState{"yard", NAN, 400.0, "left", false, std::nullopt},
        PlayerState{"yard", inf, -inf, std::nullopt, false, std::nullopt},
        PlayerState{"yard", 1e308, 1e308, std::nullopt, false, std::nullopt},
        PlayerState{"yard", -1e308, 5.0, std::nullopt, false, std::nullopt},
        PlayerState{"hall", inf, 400.0, std::nullopt, true, 9},
        PlayerState{std::nullopt, std::nullopt, -inf, std::nullopt, std::nullopt, -1},
    };
    for (const PlayerState& state : states) {
        advance_ms(50);
        world().apply_player_state(1, ++sequence, state);
        // Checked after each state, so a failure points to the input that caused it and is not
        // hidden by a later one.
        expect_world_sound();
    }
    // The finite inputs above may have moved the player, so it goes back to 60 units from where
    // the enemy was placed, within the pistol's reach.
    world().player(1)->pos = Vector2(500, 400);
    const protocol::Action::Message actions[] = {
        protocol::EnemyDamage{1, NAN, std::nullopt},
        protocol::EnemyDamage{1, inf, true},
        protocol::EnemyDamage{1, -inf, std::nullopt},
        protocol::EnemyEffect{1, NAN, inf, std::nullopt, std::nullopt, NAN, inf},
        protocol::EnemyEffect{1, -inf, NAN, std::nullopt, std::nullopt, -inf, 1e308},
        protocol::ExpeditionAction{std::nullopt, NAN, inf},
    };
    for (const auto& action : actions) {
        // Each claim must be judged on its own and not be turned away by the cool-down of the one
        // before.
        world().player(1)->cooldowns.clear();
        world().handle_action(1, action);
        expect_world_sound();
    }
    EXPECT_TRUE(world()._handle_interaction(1, std::nullopt, inf, NAN).empty());
    // The enemy did lose health: a claim that is not finite does not cancel the hit, which lands
    // with the server's damage.
    EXPECT_LT(enemy_hp("1"), 1000.0);
    expect_world_sound();
}

}  // namespace
}  // namespace marrowby::authority::testing
