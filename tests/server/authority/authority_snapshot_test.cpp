// State packets, world events and the match result, as the server node sends them: every packet
// is checked through the declared records and the byte encoding it travels in.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "authority_fixture.hpp"
#include "plume/bytes_codec.hpp"

namespace marrowby::authority::testing {
namespace {

using plume::Array;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

// Checks state packets, world events and the match result down to the order of their keys. A test
// builds a situation with join, spawn_enemy, act and step, takes a packet with snapshot_for and
// passes it to sent(), which proves that it survives the byte encoding and returns its encoded
// record. The fixture's accessors then pick the local, world and player parts out of that record.
// The world stays live between calls, so a packet has to be taken after the steps it is meant to
// show. Key lists are compared as ordered arrays, so moving a field fails a test just as dropping
// it does.
constexpr double DT = 1.0 / 60.0;

// The packet as it travels: its record, after the byte encoding and the receiver's decode.
Dictionary sent(const protocol::StatePacket& packet) {
    // These checks are EXPECTs because a gtest ASSERT can only stand in a function that returns
    // void. That is why ok() is tested again before value() is read below.
    const plume::BytesEncodeResult bytes = protocol::to_bytes(packet);
    EXPECT_TRUE(bytes.ok()) << bytes.error;
    const auto decoded = protocol::from_bytes(bytes.bytes, 65536, protocol::StatePacket::decode);
    EXPECT_TRUE(decoded.ok());
    if (decoded.ok()) {
        // Comparing whole packets catches a field that the encoding loses or alters, even when the
        // calling test never looks at that field.
        EXPECT_EQ(decoded.value(), packet);
    }
    // The caller gets the record encoded straight from the packet, not the decoded copy; the
    // equality check above ties the two together.
    return packet.encode();
}

// Every key at any depth, with the path it sits on.
void walk(const Variant& value, const std::string& path,
          const std::function<void(const std::string&, const Variant&, const Variant&)>& visit) {
    // An entry is visited before its contents, and the path passed along is that of the enclosing
    // table, without the key. Array elements get no visit of their own: their index only lengthens
    // the path, as in /state/players/0. A value of another type ends the recursion.
    if (value.is_dictionary()) {
        for (const auto& [key, item] : value.dict()) {
            visit(path, key, item);
            walk(item, path + "/" + key.as_text(), visit);
        }
    } else if (value.is_array()) {
        for (size_t i = 0; i < value.arr().size(); ++i) walk(value.arr()[i], path + "/" + std::to_string(i), visit);
    }
}

// A point travels as a table with the single key "__v2" holding two numbers. A second key beside
// it, or a third number, makes the value something else.
bool is_encoded_point(const Variant& value) {
    if (!value.is_dictionary() || value.dict().size() != 1) return false;
    const Variant& xy = value.dict().get("__v2");
    // The order matters: the type is tested before arr() is called, and the size before the two
    // elements are indexed.
    return xy.is_array() && xy.arr().size() == 2 && xy.arr()[0].is_number() && xy.arr()[1].is_number();
}

// The accessors follow the nesting packet, "state", then "local" or "world", and expect the
// encoded record that sent() returns.
class AuthoritySnapshot : public AuthorityWorldTest {
protected:
    Dictionary state(const Dictionary& packet) { return packet.get("state").dict(); }
    Dictionary local(const Dictionary& packet) { return state(packet).get("local").dict(); }
    Dictionary world_of(const Dictionary& packet) { return state(packet).get("world").dict(); }
    // Motion rows are arrays without keys, with the uid in the first cell. The packet's order is
    // kept, so a comparison checks the ranking as well as the selection. It suits delta packets,
    // as full ones carry "enemies" instead.
    std::vector<int64_t> motion_uids(const Dictionary& packet) {
        std::vector<int64_t> uids;
        for (const Variant& row : world_of(packet).get("enemy_motion").arr()) uids.push_back(row.arr()[0].as_int());
        return uids;
    }
};

// Fills the world with a hit enemy, a dead one, a pickup, a crate and an enemy in another room
// before taking the packet, so that each table has rows and the checks on keys and points have
// something to bite on.
TEST_F(AuthoritySnapshot, AFullPacketCarriesEveryTableInOrderWithoutPrivateKeys) {
    Dictionary doc = yard_document();
    // The assignment goes through a temporary Dictionary and relies on a copied Dictionary sharing
    // its entries with doc. A deep copy here would leave the yard's crate list as it was.
    Dictionary(doc.get("rooms").dict().get("yard").dict())["crates"] = Array{Array{700.0, 400.0}};
    world().map_library().inject_map_for_tests(YARD_MAP, doc);
    // The map has to be injected first, because configure only names it.
    world().configure("lobby-1", Dictionary{{"map", YARD_MAP}}, 1234);
    join(1, Vector2(640, 430), "pistol");
    join(2, Vector2(200, 600));
    // Hits leave contributions, steps leave the route and waypoint memory, kills leave drops.
    const std::string hunted = spawn_enemy(500, Vector2(900, 430), 1000.0);
    const std::string killed = spawn_enemy(501, Vector2(800, 430), 10.0);
    for (int i = 0; i < 30; ++i) world().step(DT);
    advance_ms(400);
    // 30 damage leaves enemy 500 alive with 970 of its 1000 hp, so its contributions stay in the
    // table; the same amount kills enemy 501, which has 10.
    act(1, Dictionary{{"kind", "enemy_damage"}, {"uid", int64_t(500)}, {"amount", 30.0}});
    // Both claims are made at the same clock time, so the cooldown left by the first is cleared
    // before the second.
    world().player(1)->cooldowns.clear();
    act(1, Dictionary{{"kind", "enemy_damage"}, {"uid", int64_t(501)}, {"amount", 30.0}});
    world()._spawn_crate_pickup("yard", Vector2(700, 400));
    spawn_enemy(502, Vector2(640, 430), 100.0, "vault");
    world().step(DT);
    // If no contributions or reports existed, the search for private keys below would pass without
    // having proved anything.
    ASSERT_FALSE(world().enemies().get(hunted).dict().get("contributions").dict().empty());
    ASSERT_FALSE(world().reports().empty());

    const Dictionary packet = sent(world().snapshot_for(1, true));
    EXPECT_EQ(packet.keys(),
              (Array{"state_sequence", "server_time_ms", "server_tick", "full_state", "state", "ack_input_sequence"}));
    EXPECT_TRUE(packet.get_bool("full_state"));
    EXPECT_EQ(packet.get_int("server_tick"), world().tick());
    EXPECT_EQ(state(packet).keys(), (Array{"local", "world", "players"}));
    // The first ten keys, up to "transition_serial", are the whole local record of a delta, in the
    // same order. The rest travel in full packets.
    EXPECT_EQ(local(packet).keys(), (Array{"x",
                                           "y",
                                           "room",
                                           "hp",
                                           "max_hp",
                                           "life_state",
                                           "ack_input_sequence",
                                           "steroid_seconds",
                                           "bloodlust",
                                           "transition_serial",
                                           "server_tick",
                                           "eliminated_at_ms",
                                           "elimination_reason",
                                           "accepted_transition_serial",
                                           "transition_accepted",
                                           "damage",
                                           "kills",
                                           "assists",
                                           "pickups",
                                           "objectives",
                                           "reward_points",
                                           "crate_rewards"}));
    const Dictionary world_record = world_of(packet);
    EXPECT_EQ(world_record.keys(), (Array{"authoritative", "server_tick", "delta", "elapsed", "enemies", "reports",
                                          "pickups", "room_crates", "encounter"}));
    // Every room's enemies go to every member, in the order they were made.
    std::vector<int64_t> uids;
    for (const Variant& e : world_record.get("enemies").arr()) uids.push_back(e.dict().get_int("uid"));
    // Enemy 502 stands in the vault, away from the receiver, so finding it shows that a full
    // packet is not filtered by room.
    EXPECT_EQ(std::count(uids.begin(), uids.end(), 502), 1);
    std::vector<int64_t> table_order;
    for (const auto& [key, e] : world().enemies()) table_order.push_back(e.dict().get_int("uid"));
    EXPECT_EQ(uids, table_order);
    EXPECT_EQ(world_record.get("room_crates").dict().get("yard").arr().size(), 1u);

    int points = 0;
    // The walk covers the whole packet rather than known tables, so a private key is found at
    // whatever depth it leaks. "__v2" is the one name with a leading underscore that is let
    // through, since it marks an encoded point.
    walk(packet, "", [&](const std::string& path, const Variant& key, const Variant& value) {
        const std::string k = key.as_text();
        EXPECT_NE(k, "contributions") << path;
        EXPECT_FALSE(!k.empty() && k.front() == '_' && k != "__v2") << path << "/" << k;
        if (k == "pos") {
            EXPECT_TRUE(is_encoded_point(value)) << path;
            ++points;
        }
    });
    // The visitor can only judge a "pos" that is present; the count catches a row that has lost
    // its own. The extra one is the yard's single crate, while player rows and the local record
    // use plain x and y.
    const size_t tables = world().enemies().size() + world().reports().size() + world().pickups().size() + 1;
    EXPECT_EQ(size_t(points), tables);

    const Array players = state(packet).get("players").arr();
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0].dict().keys(),
              (Array{"id",         "account_id",   "room",           "x",           "y",       "facing",  "hp",
                     "max_hp",     "life_state",   "connected",      "server_tick", "officer", "left",    "right",
                     "special",    "skills",       "extra_specials", "damage",      "kills",   "assists", "pickups",
                     "objectives", "reward_points"}));
    EXPECT_EQ(players[0].dict().get_string("officer"), "company");
    EXPECT_EQ(players[1].dict().get_string("id"), "acct:2");
}

// A spawned enemy's row keeps the key order its bytes have always had: the spawn's fields, then
// the windup fields in the order the step first set them.
TEST_F(AuthoritySnapshot, AnEnemyRowKeepsItsKeyOrderAsTheWindupFieldsJoin) {
    const Array spawned{"uid",      "type",          "room",   "pos",   "hp",        "max_hp",
                        "speed",    "damage",        "radius", "xp",    "boss",      "rare",
                        "touch_cd", "projectile_cd", "flash",  "dazed", "lit_close", "phase"};
    struct Case {
        const char* what;
        const char* officer_room;
        Array late;
    };
    // With an officer in reach the step sets all three windup fields. With the officer in the
    // vault nobody can be attacked, so "windup_duration" is never set and the row gains two keys
    // instead of three.
    const Case cases[] = {
        {"winding up at an officer", "yard", Array{"windup_duration", "windup_remaining", "attack_target"}},
        {"no officer in its room", "vault", Array{"windup_remaining", "attack_target"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world().configure("lobby-1", Dictionary{{"map", YARD_MAP}}, 1234);
        Player& p = join(1, Vector2(640, 430));
        p.room = c.officer_room;
        Enemy& e = world()._spawn_enemy_near("yard", Vector2(640, 430));
        const int64_t uid = e.uid;
        // Looks the row up by uid in a fresh packet on each call. If the enemy is missing, the
        // empty Dictionary makes the key comparison fail with a readable message.
        auto row = [&] {
            const Array rows = world_of(sent(world().snapshot_for(1, true))).get("enemies").arr();
            for (const Variant& r : rows)
                if (r.dict().get_int("uid") == uid) return r.dict();
            return Dictionary();
        };
        EXPECT_EQ(row().keys(), spawned);
        e.pos = Vector2(670, 430);
        // A spawned enemy starts with a touch_cd of 0.35 s, about 21 steps. Clearing it lets the
        // wind-up begin in the single step that follows.
        e.touch_cd = 0.0;
        world().step(DT);
        // The duplicate keeps the appended keys out of spawned, which the next case still needs
        // with its original 18 keys.
        Array expected = spawned.duplicate();
        for (const Variant& key : c.late) expected.push_back(key);
        EXPECT_EQ(row().keys(), expected);
    }
}

// A delta's enemies are filtered by the receiver's room, ranked by distance and cut at the limit.
// The three in the hall stand 10 units from the receiver's coordinates, nearer than the yard's
// own, so a missing room filter would put them first.
TEST_F(AuthoritySnapshot, ADeltaCarriesTheNearestEnemiesOfTheReceiversRoom) {
    Player& receiver = join(1, Vector2(640, 430));
    join(2, Vector2(640, 430));
    world().player(2)->room = "hall";
    // Twelve in the receiver's room at growing distances, listed farthest first, and three elsewhere.
    for (int i = 0; i < 12; ++i) spawn_enemy(100 + i, Vector2(float(1100 - 40 * i), 430));
    for (int i = 0; i < 3; ++i) spawn_enemy(200 + i, Vector2(650, 430), 100.0, "hall");

    struct Case {
        int64_t limit;
        std::vector<int64_t> expected;
    };
    // Enemy 100 + i stands at x = 1100 - 40 * i, so 111 is at 660, 20 units from the receiver, and
    // 104 is at 940, 300 units away. A limit of 8 stops there, one of 20 returns the twelve there
    // are, and zero or less returns none.
    const Case cases[] = {
        {8, {111, 110, 109, 108, 107, 106, 105, 104}},
        {20, {111, 110, 109, 108, 107, 106, 105, 104, 103, 102, 101, 100}},
        {0, {}},
        {-3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        const Dictionary packet = sent(world().snapshot_for(1, false, c.limit));
        EXPECT_EQ(motion_uids(packet), c.expected);
    }

    const Dictionary delta = sent(world().snapshot_for(1, false));
    EXPECT_EQ(state(delta).keys(), (Array{"local", "world", "player_motion"}));
    EXPECT_EQ(local(delta).keys(), (Array{"x", "y", "room", "hp", "max_hp", "life_state", "ack_input_sequence",
                                          "steroid_seconds", "bloodlust", "transition_serial"}));
    EXPECT_EQ(world_of(delta).keys(), (Array{"authoritative", "server_tick", "delta", "elapsed", "enemy_motion"}));
    const Array row = world_of(delta).get("enemy_motion").arr()[0].arr();
    // The row has no keys, so a reader depends on the position of each cell. Here x is 1100 - 40 *
    // 11 = 660.
    EXPECT_EQ(row, (Array{int64_t(111), 660.0, 430.0, 1000.0, 1000.0, "yard", "clown", 0.0, 0.3, 18.0, false}));
    const Array motion = state(delta).get("player_motion").arr();
    ASSERT_EQ(motion.size(), 2u);
    // Player rows are not filtered by room as enemy rows are: the officer in the hall is still
    // sent to the receiver in the yard.
    EXPECT_EQ(motion[1].arr(), (Array{"acct:2", "hall", 640.0, 430.0, "front", 110.0, 110.0, "alive", true}));

    // An eliminated receiver still watches the room it fell in.
    receiver.hp = 0.0;
    receiver.life_state = PLAYER_LIFE_ELIMINATED;
    EXPECT_EQ(motion_uids(sent(world().snapshot_for(1, false))).size(), 8u);
    // The other member sees only its own room's enemies.
    EXPECT_EQ(motion_uids(sent(world().snapshot_for(2, false))), (std::vector<int64_t>{200, 201, 202}));
}

// Account 99 never joined. The shared tables are still sent, but what depends on a receiver is
// left empty or out.
TEST_F(AuthoritySnapshot, APacketForAnAccountWithoutAPlayerHasNoLocalState) {
    join(1, Vector2(640, 430));
    spawn_enemy(100, Vector2(700, 430));
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full);
        const Dictionary packet = sent(world().snapshot_for(99, full));
        EXPECT_TRUE(local(packet).empty());
        EXPECT_FALSE(packet.has("ack_input_sequence"));
        EXPECT_EQ(state(packet).get(full ? "players" : "player_motion").arr().size(), 1u);
        // The one enemy is in the world, but without a player there is no room to select it by.
        if (!full) {
            EXPECT_TRUE(world_of(packet).get("enemy_motion").arr().empty());
        }
    }
}

TEST_F(AuthoritySnapshot, TheInputAcknowledgementFollowsTheLastInputTaken) {
    join(1, Vector2(640, 430));
    Dictionary packet = sent(world().snapshot_for(1, false));
    // Until an input has been taken the acknowledgement is -1, both at the top of the packet and
    // in the local record; the two must agree.
    EXPECT_EQ(packet.get_int("ack_input_sequence"), -1);
    EXPECT_EQ(local(packet).get_int("ack_input_sequence"), -1);
    advance_ms(50);
    ASSERT_TRUE(move(1, 7, Dictionary{{"room", "yard"}, {"x", 650.0}, {"y", 430.0}}));
    packet = sent(world().snapshot_for(1, true));
    EXPECT_EQ(packet.get_int("ack_input_sequence"), 7);
    EXPECT_EQ(local(packet).get_int("ack_input_sequence"), 7);
}

TEST_F(AuthoritySnapshot, DamageTotalsTravelRoundedAndTheResultCountsShiftTime) {
    world().configure("lobby-1", Dictionary{{"map", YARD_MAP}, {"game_mode", "patrol"}}, 1234);
    // Hits do not land during a steroid, and 100 s outlasts the 150 steps, so no hit disturbs the
    // officer's record.
    join(1, Vector2(640, 430)).steroid_seconds = 100.0;
    // A half shows which way the total is rounded: truncation and rounding to the nearest even
    // number would both give 12, not 13. The stored damage stays fractional, and the packet
    // carries an integer.
    world().player(1)->damage = 12.5;
    world().player(1)->display_name = "";
    for (int i = 0; i < 150; ++i) world().step(DT);

    const Dictionary packet = sent(world().snapshot_for(1, true));
    EXPECT_EQ(local(packet).get("damage"), Variant(int64_t(13)));
    EXPECT_EQ(state(packet).get("players").arr()[0].dict().get("damage"), Variant(int64_t(13)));

    const protocol::MatchResult result = world().result_payload();
    const Dictionary record = result.encode();
    EXPECT_TRUE(protocol::MatchResult::decode(Variant(record)).ok());
    EXPECT_EQ(record.keys(), (Array{"match_id", "lobby_id", "duration_ms", "settings", "players", "authoritative",
                                    "success", "completion_reason", "encounter"}));
    // 150 steps of 1/60 s make 2.5 s. The test never advances the clock, so the duration must come
    // from the stepped time.
    EXPECT_EQ(result.duration_ms, 2500);
    EXPECT_EQ(result.match_id, world().match_id());
    EXPECT_EQ(result.lobby_id, "lobby-1");
    EXPECT_EQ(result.settings.game_mode, "patrol");
    EXPECT_EQ(result.completion_reason, "");
    ASSERT_EQ(result.players.size(), 1u);
    const Dictionary row = record.get("players").arr()[0].dict();
    EXPECT_EQ(row.keys(), (Array{"account_id", "display_name", "damage", "kills", "assists", "pickups", "objectives",
                                 "reward_points", "life_state", "reconnects", "average_ping_ms", "jitter_ms",
                                 "packet_loss_percent", "stats"}));
    EXPECT_EQ(row.get_string("display_name"), "Guard");
    EXPECT_EQ(row.get("damage"), Variant(int64_t(13)));
    EXPECT_EQ(row.get("stats").dict(), (Dictionary{{"authoritative", true},
                                                   {"server_tick", int64_t(150)},
                                                   {"wave", int64_t(1)},
                                                   {"bosses_defeated", int64_t(0)}}));
}

// A crate's receipt is sent once as an event but repeated in later full packets, and only to the
// officer who opened it.
TEST_F(AuthoritySnapshot, AnOpenedCrateStaysInTheOpenersFullPackets) {
    Dictionary doc = yard_document();
    Dictionary(doc.get("rooms").dict().get("yard").dict())["crates"] = Array{Array{700.0, 400.0}};
    world().map_library().inject_map_for_tests(YARD_MAP, doc);
    world().configure("lobby-1", Dictionary{{"map", YARD_MAP}}, 1234);
    join(1, Vector2(660, 400)).steroid_seconds = 100.0;
    join(2, Vector2(200, 600)).steroid_seconds = 100.0;
    Dictionary receipt;
    // No officer acts: standing 40 units from the crate while the world steps is enough to open
    // it. The loop stops at the first receipt and gives up after 3 s.
    for (int i = 0; i < 60 * 3 && receipt.empty(); ++i)
        for (const Variant& e : world().step(DT))
            if (e.dict().get("payload").dict().get_string("kind") == "authoritative_crate")
                receipt = e.dict().get("payload").dict();
    ASSERT_FALSE(receipt.empty());
    for (int later = 0; later < 3; ++later) {
        for (int i = 0; i < 20; ++i) world().step(DT);
        // Comparing with a one-element array shows that the receipt is neither lost nor added
        // again as steps go by, and that it equals the event's payload.
        EXPECT_EQ(local(sent(world().snapshot_for(1, true))).get("crate_rewards").arr(), Array{receipt});
        EXPECT_TRUE(local(sent(world().snapshot_for(2, true))).get("crate_rewards").arr().empty());
    }
}

// The catalogue of world events: each kind's payload, "kind" first, the fields in their order.
TEST_F(AuthoritySnapshot, EveryWorldEventKindHasItsFieldsInOrder) {
    using protocol::WorldEvent;
    struct Kind {
        WorldEvent::Message sample;
        std::vector<std::string> fields;
    };
    // The entries must stand in the order of WorldEvent::names, because one index serves both
    // lists below.
    const std::vector<Kind> kinds = {
        {protocol::AuthoritativeDamage::sample(),
         {"kind", "uid", "amount", "critical", "hp", "max_hp", "room", "server_tick"}},
        {protocol::AuthoritativeKill::sample(), {"kind", "uid", "killer_id", "room", "server_tick"}},
        {protocol::PlayerDamage::sample(),
         {"kind", "target", "amount", "authoritative", "source_uid", "source_type", "room", "x", "y", "hp", "max_hp",
          "life_state", "server_tick", "bloodlust"}},
        {protocol::AuthoritativePlayerLifeState::sample(),
         {"kind", "player_id", "life_state", "hp", "max_hp", "server_tick", "reason"}},
        {protocol::AuthoritativePickup::sample(), {"kind", "pickup", "x", "y", "hp", "max_hp", "server_tick"}},
        {protocol::AuthoritativeReport::sample(), {"kind", "value", "bloodlust", "server_tick"}},
        {protocol::AuthoritativeCrate::sample(),
         {"kind", "match_id", "crate_uid", "room", "x", "y", "credits", "reward_points", "opener_id", "server_tick"}},
        {protocol::AuthoritativeEncounter::sample(),
         {"kind", "phase", "wave", "next_wave", "seconds", "goal", "boss_cycle", "boss_uid", "boss_kind", "boss_name"}},
        {protocol::AuthoritativeMatchComplete::sample(),
         {"kind", "success", "reason", "duration_seconds", "wave", "bosses_defeated", "encounter"}},
        {protocol::AuthoritativeExpeditionAction::sample(), {"kind", "actor_id", "room", "x", "y", "reward_points"}},
        {protocol::AuthoritativeExpeditionRoomEnter::sample(), {"kind", "actor_id", "room"}},
        {protocol::AuthoritativeInteraction::sample(), {"kind", "accepted"}},
    };
    // A kind added to the names without a row here stops the test, so no payload goes unchecked.
    ASSERT_EQ(kinds.size(), WorldEvent::names.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(WorldEvent::names[i]);
        const Dictionary event = authority_event(7, kinds[i].sample);
        EXPECT_EQ(event.keys(), (Array{"target", "payload"}));
        EXPECT_EQ(event.get_int("target"), 7);
        const Dictionary payload = event.get("payload").dict();
        EXPECT_EQ(payload.get_string("kind"), WorldEvent::names[i]);
        Array expected;
        for (const std::string& f : kinds[i].fields) expected.push_back(f);
        EXPECT_EQ(payload.keys(), expected);
        // Decoding must give back the same alternative with the same values, so the "kind" written
        // first is enough to choose the right record.
        EXPECT_EQ(WorldEvent::decode(Variant(payload)).value(), kinds[i].sample);
    }
}

}  // namespace
}  // namespace marrowby::authority::testing
