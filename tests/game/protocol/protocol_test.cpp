// The co-op messages as declared: every struct survives record -> bytes -> record, every bound of
// the declaration refuses with the field and the rule it broke, a receiver takes decoded
// structs only and counts what it refuses, and the declaration's fingerprint is pinned.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "game/protocol/dispatch.hpp"
#include "game/protocol/marrowby_protocol.hpp"
#include "plume/bytes_codec.hpp"
#include "plume/log.hpp"
#include "support/counting_handler.hpp"

namespace marrowby::protocol {
namespace {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

// Collects the keys in iteration order, so comparing the result with a literal list checks which
// keys exist and how they are ordered in a single step.
std::vector<std::string> keys_of(const Dictionary& d) {
    std::vector<std::string> out;
    for (const auto& [k, v] : d) {
        (void)v;
        out.push_back(k.as_string());
    }
    return out;
}

// gtest's ASSERT macros return without a value and cannot be used in a function that returns one,
// so a failed step is reported here and the caller still goes on.
Variant through_bytes(const Variant& record) {
    const plume::BytesEncodeResult bytes = plume::encode_bytes(record);
    EXPECT_TRUE(bytes.ok()) << bytes.error;
    const plume::BytesDecodeResult back = plume::decode_bytes(bytes.bytes, 65536);
    EXPECT_TRUE(back.ok()) << back.error;
    // Canonical bytes: the same record, key order included, gives the same bytes again.
    EXPECT_EQ(plume::encode_bytes(back.value).bytes, bytes.bytes);
    return back.value;
}

TEST(Protocol, EveryDeclaredMessageRoundTripsThroughRecordAndBytes) {
    const std::vector<SampleCase> cases = sample_cases();
    // Guards the loop below: with an empty sample list it would run zero times and the test would
    // pass without checking a message.
    ASSERT_GT(cases.size(), 40u);
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        // The comparison belongs to the sample case, since the messages have different types and
        // this loop sees only their records. It gets the record after the trip through bytes, so a
        // loss in either encoding layer shows up here under the message's name.
        EXPECT_TRUE(c.decodes_to_sample(through_bytes(c.record)));
    }
}

TEST(Protocol, TheFingerprintIsPinned) {
    // A change to marrowby.msgs changes this: update it in the same commit, on purpose, with the
    // server and the clients that speak the new table.
    EXPECT_EQ(PROTOCOL_FINGERPRINT, "496875e8f8730da7");
    EXPECT_EQ(PROTOCOL_NAME, "marrowby-v1");
    // The encoding named in the declaration is the one the records travel in.
    EXPECT_EQ(PROTOCOL_ENCODING, "bytes-" + std::to_string(plume::BYTES_FORMAT_VERSION));
}

TEST(Protocol, RecordsKeepTheOrderTheyTravelIn) {
    const Dictionary hit = GameMessage{EnemyDamage{77, 35.0, true}}.encode();
    EXPECT_EQ(keys_of(hit), (std::vector<std::string>{"type", "payload"}));
    EXPECT_EQ(keys_of(hit.get("payload").dict()), (std::vector<std::string>{"kind", "uid", "amount", "critical"}));

    // The last two optionals are empty and leave no key at all, while the 0.0 is a value like any
    // other and keeps its key: five values give five keys after kind.
    EnemyEffect effect{5, 1.1, 0.0, 2.0, 3.0, std::nullopt, std::nullopt};
    EXPECT_EQ(keys_of(effect.encode()),
              (std::vector<std::string>{"kind", "uid", "dazed", "lit_close", "content_slow", "incident_mark"}));

    ProfileEvent profile;
    profile.profile = LoadoutProfile{
        "company", "flashlight", "baton", "ballistic_vest", std::vector<std::string>{}, std::vector<std::string>{}};
    EXPECT_EQ(keys_of(profile.encode()), (std::vector<std::string>{"type", "profile"}));  // no empty action id
    EXPECT_EQ(keys_of(profile.encode().get("profile").dict()),
              (std::vector<std::string>{"officer", "left", "right", "special", "skills", "extra_specials"}));
}

// Wraps an inner action in its client event. The nesting is why refusals for these records name
// paths such as action.uid while their kind stays marrowby_action.
Dictionary action(Dictionary a) { return Dictionary{{"type", "marrowby_action"}, {"action", a}}; }

// Puts depth arrays around the number 1: nested(0) is 1 itself, nested(2) is [[1]]. The refusal
// table uses nested(17) to go past the depth a free value may have.
Variant nested(int depth) {
    Variant v = 1;
    for (int i = 0; i < depth; ++i) v = Array{v};
    return v;
}

// One malformed record and the refusal expected for it. kind is the outer event's type, even when
// the bad value sits in the inner action, and is empty when the type itself is missing, unknown or
// not text. field is a path: dots for nested records, a bracketed index for list elements, as in
// profile.skills[1].
struct RefusalRow {
    const char* what;
    Dictionary record;
    const char* kind;
    const char* field;
    std::string_view rule;
};

TEST(Protocol, EachBoundRefusesWithItsFieldAndRule) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::string long_id(97, 'a');
    std::string accented_id;
    for (int i = 0; i < 96; ++i) accented_id += "\xc3\xa9";  // 96 code points, 192 bytes: fits
    // Rows carry little beyond the value that breaks the rule, so no second refusal competes with
    // the expected one. For lists the path tells two cases apart: seventeen skills are refused at
    // profile.skills, a number in second place at profile.skills[1].
    const std::vector<RefusalRow> rows = {
        {"uid below its range", action({{"kind", "enemy_damage"}, {"uid", -2}}), "marrowby_action", "action.uid",
         wire::OUT_OF_RANGE},
        {"claim above its range", action({{"kind", "enemy_damage"}, {"uid", 1}, {"amount", 2.0e6}}), "marrowby_action",
         "action.amount", wire::OUT_OF_RANGE},
        {"daze not finite", action({{"kind", "enemy_effect"}, {"uid", 1}, {"dazed", nan}}), "marrowby_action",
         "action.dazed", wire::NOT_FINITE},
        {"push infinite", action({{"kind", "enemy_effect"}, {"uid", 1}, {"knockback_x", -inf}}), "marrowby_action",
         "action.knockback_x", wire::NOT_FINITE},
        {"uid not whole", action({{"kind", "enemy_damage"}, {"uid", 2.5}}), "marrowby_action", "action.uid",
         wire::NOT_WHOLE},
        {"uid missing", action({{"kind", "enemy_damage"}, {"amount", 3.0}}), "marrowby_action", "action.uid",
         wire::MISSING},
        {"uid as text", action({{"kind", "enemy_damage"}, {"uid", "7"}}), "marrowby_action", "action.uid",
         wire::WRONG_KIND},
        {"action id too long",
         {{"type", "marrowby_ready"}, {"ready", true}, {"action_id", long_id}},
         "marrowby_ready",
         "action_id",
         wire::TOO_LONG},
        {"ready as text", {{"type", "marrowby_ready"}, {"ready", "yes"}}, "marrowby_ready", "ready", wire::WRONG_KIND},
        {"profile not a record",
         {{"type", "marrowby_profile"}, {"profile", Array{"company"}}},
         "marrowby_profile",
         "profile",
         wire::WRONG_KIND},
        {"a skill that is a number",
         {{"type", "marrowby_profile"}, {"profile", Dictionary{{"skills", Array{"a", 3}}}}},
         "marrowby_profile",
         "profile.skills[1]",
         wire::WRONG_KIND},
        {"too many skills",
         {{"type", "marrowby_profile"},
          {"profile", Dictionary{{"skills", Array{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n",
                                                  "o", "p", "q"}}}}},
         "marrowby_profile",
         "profile.skills",
         wire::TOO_MANY},
        {"expedition state nested too deep", action({{"kind", "expedition_complete"}, {"state", nested(17)}}),
         "marrowby_action", "action.state", wire::TOO_DEEP},
        {"a point where a free value goes", action({{"kind", "expedition_complete"}, {"state", plume::Vector2(1, 2)}}),
         "marrowby_action", "action.state", wire::WRONG_KIND},
        {"settings hour far out",
         {{"type", "marrowby_settings"}, {"settings", Dictionary{{"shift_start", 1.0e7}}}},
         "marrowby_settings",
         "settings.shift_start",
         wire::OUT_OF_RANGE},
        {"text that is not UTF-8",
         {{"type", "marrowby_start_game"}, {"action_id", std::string("\xff\xfe")}},
         "marrowby_start_game",
         "action_id",
         wire::BAD_TEXT},
        {"an unknown action", action({{"kind", "teleport"}}), "marrowby_action", "action.kind", wire::UNKNOWN_KIND},
        {"an unknown event", {{"type", "marrowby_teleport"}}, "", "type", wire::UNKNOWN_KIND},
        {"a type that is not text", {{"type", 3}}, "", "type", wire::WRONG_KIND},
        {"no type", {{"ready", true}}, "", "type", wire::MISSING},
    };
    for (const RefusalRow& row : rows) {
        SCOPED_TRACE(row.what);
        const Decoded<ClientEvent::Message> d = ClientEvent::decode(row.record);
        // ASSERT ends the whole test here, because the lines after it read a refusal, which a
        // successful decode does not have.
        ASSERT_FALSE(d.ok());
        EXPECT_EQ(d.refusal().kind, row.kind);
        EXPECT_EQ(d.refusal().field, row.field);
        EXPECT_EQ(d.refusal().rule, row.rule);
    }

    // Lengths count code points: 96 two-byte letters are within the action id's 96.
    const auto accented = ClientEvent::decode(Dictionary{{"type", "marrowby_ready"}, {"action_id", accented_id}});
    EXPECT_TRUE(accented.ok()) << accented.refusal().text();
    // A whole float stands for an int (JSON's numbers), and undeclared keys are left behind.
    const auto lenient = ClientEvent::decode(action({{"kind", "enemy_damage"}, {"uid", 9.0}, {"hp", 1}, {"x", "y"}}));
    ASSERT_TRUE(lenient.ok()) << lenient.refusal().text();
    const auto& hit = std::get<EnemyDamage>(*std::get<ActionEvent>(lenient.value()).action);
    // uid 9.0 arrives as the integer 9, hp and x are gone, and the absent amount and critical are
    // empty optionals rather than zeros.
    EXPECT_EQ(hit, (EnemyDamage{9, std::nullopt, std::nullopt}));
}

// A player record that decodes as it stands. Each call builds a new one, so a test can spoil one
// field, as hurt does with hp, and know that this field is the reason for the refusal.
Dictionary local_state() {
    return Dictionary{{"x", 100.0},
                      {"y", 200.0},
                      {"room", "lobby"},
                      {"hp", 110.0},
                      {"max_hp", 110.0},
                      {"life_state", "alive"},
                      {"ack_input_sequence", 4},
                      {"steroid_seconds", 0.0},
                      {"bloodlust", 100.0},
                      {"transition_serial", 0}};
}

// Takes the first entries of a full eleven-value enemy row, as many as asked for. Position alone
// names a value: enemy_row(5) stops at the second 40.0, so the room at index 5 and what follows it
// are absent. Five values decode and four are refused as too few. As full has eleven values, a
// longer row has to be made by appending to it.
Array enemy_row(int values) {
    const Array full{12, 300.0, 240.5, 40.0, 40.0, "lobby", "trespasser", 0.0, 0.3, 18.0, false};
    return full.slice(0, values);
}

TEST(Protocol, StatePacketsTakeShortEnemyRowsAnEmptyLocalRecordAndRefuseBrokenRows) {
    // Builds a complete packet around the two parts that vary, the local record and the enemy
    // rows. The rest stays valid, so a refusal points at one of those two.
    const auto packet = [](Dictionary local, Array rows) {
        return Dictionary{{"state_sequence", 30},
                          {"server_time_ms", 5000},
                          {"server_tick", 30},
                          {"full_state", false},
                          {"state", Dictionary{{"local", local},
                                               {"world", Dictionary{{"authoritative", true},
                                                                    {"server_tick", 30},
                                                                    {"delta", true},
                                                                    {"elapsed", 0.5},
                                                                    {"enemy_motion", rows}}},
                                               {"player_motion", Array{}}}},
                          {"lobby_id", "lob_1"},
                          {"packet_sequence", 10}};
    };
    const auto ok = StatePacket::decode(packet(local_state(), Array{enemy_row(11), enemy_row(5)}));
    ASSERT_TRUE(ok.ok()) << ok.refusal().text();
    ASSERT_TRUE(ok->state.local.has_value());
    const std::vector<EnemyMotionRow>& rows = *ok->state.world->enemy_motion;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].type, "trespasser");
    EXPECT_FALSE(rows[1].room.has_value());
    EXPECT_EQ(rows[1].encode(), enemy_row(5));  // a short row goes back out as short as it came

    // A packet for an account without a player record has an empty "local".
    const auto no_player = StatePacket::decode(packet(Dictionary{}, Array{}));
    ASSERT_TRUE(no_player.ok()) << no_player.refusal().text();
    EXPECT_FALSE(no_player->state.local.has_value());
    // The missing player is written back as an empty record and not as a dropped key, so the
    // packet keeps its shape through decode and encode.
    EXPECT_EQ(no_player->encode().get("state").dict().get("local"), Variant(Dictionary{}));

    struct Row {
        const char* what;
        Dictionary record;
        const char* field;
        std::string_view rule;
    };
    Dictionary hurt = local_state();
    hurt["hp"] = -1.0;
    // Index 10 is the last value of a full row, the boss flag. This row is sent behind a good one,
    // so the expected path ends in [1][10] and shows that row and position are both counted from
    // zero.
    Array boss_row = enemy_row(11);
    boss_row[10] = "yes";
    Array long_row = enemy_row(11);
    long_row.push_back(1);
    const std::vector<Row> rows_refused = {
        {"a row of four values", packet(local_state(), Array{enemy_row(4)}), "state.world.enemy_motion[0]",
         wire::TOO_FEW},
        {"a row of twelve values", packet(local_state(), Array{long_row}), "state.world.enemy_motion[0]",
         wire::TOO_MANY},
        {"a boss flag that is text", packet(local_state(), Array{enemy_row(11), boss_row}),
         "state.world.enemy_motion[1][10]", wire::WRONG_KIND},
        {"negative health", packet(hurt, Array{}), "state.local.hp", wire::OUT_OF_RANGE},
        {"a row where a record goes", packet(local_state(), Array{Dictionary{{"uid", 1}}}),
         "state.world.enemy_motion[0]", wire::WRONG_KIND},
    };
    for (const Row& row : rows_refused) {
        SCOPED_TRACE(row.what);
        const auto d = StatePacket::decode(row.record);
        ASSERT_FALSE(d.ok());
        EXPECT_EQ(d.refusal().field, row.field);
        EXPECT_EQ(d.refusal().rule, row.rule);
    }
}

TEST(Protocol, AServerEventBatchRefusesWholeForOneBadPayload) {
    const Dictionary kill{
        {"kind", "authoritative_kill"}, {"uid", 4}, {"killer_id", "acct:7"}, {"room", "lobby"}, {"server_tick", 90}};
    Dictionary batch{{"type", "marrowby_player_effect_batch"}, {"payloads", Array{kill, kill}}};
    const auto ok = ServerEvent::decode(batch);
    ASSERT_TRUE(ok.ok()) << ok.refusal().text();
    EXPECT_EQ(std::get<PlayerEffectBatch>(ok.value()).payloads.size(), 2u);

    // bad needs its own entries: if erasing the key also changed kill, the first payload would be
    // refused and the path would start with payloads[0].
    Dictionary bad = kill.duplicate();
    bad.erase("killer_id");
    batch["payloads"] = Array{kill, bad};
    const auto refused = ServerEvent::decode(batch);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.refusal().kind, "marrowby_player_effect_batch");
    EXPECT_EQ(refused.refusal().field, "payloads[1].killer_id");
    EXPECT_EQ(refused.refusal().rule, wire::MISSING);
}

TEST(Protocol, BytesThatDoNotDecodeAreRefused) {
    const std::vector<uint8_t> junk = {0x01, 0x0a, 0x05};
    const auto d = from_bytes(junk, 65536, [](const Variant& v) { return ClientEvent::decode(v); });
    ASSERT_FALSE(d.ok());
    EXPECT_EQ(d.refusal().rule, wire::UNDECODABLE);

    // One counter serves both deliveries below. If the refused bytes had reached a handler,
    // events.reached would be 2 at the end instead of 1.
    counting_handler::Counting<ClientEvent> events;
    const auto refused = receive_bytes<ClientEvent>(junk, 65536, events, 1);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->rule, wire::UNDECODABLE);
    const plume::BytesEncodeResult ready = to_bytes(ReadyEvent{true, std::nullopt});
    EXPECT_FALSE(receive_bytes<ClientEvent>(ready.bytes, 65536, events, 1).has_value());
    EXPECT_EQ(events.reached, 1);
}

// A receiver of ClientEvent as the server's would be: every message has its `on`.
struct EventLog final : Handler<ClientEvent, int64_t> {
    std::vector<std::string> seen;
    void note(int64_t peer, const std::string& what) { seen.push_back(std::to_string(peer) + " " + what); }
    void on(const ProfileEvent&, int64_t peer) override { note(peer, "profile"); }
    void on(const ReadyEvent& e, int64_t peer) override { note(peer, e.ready.value_or(false) ? "ready" : "unready"); }
    void on(const SettingsEvent&, int64_t peer) override { note(peer, "settings"); }
    void on(const StartGameEvent&, int64_t peer) override { note(peer, "start"); }
    // The name is looked up by the variant's index, so Action::names has to follow the order of
    // the alternatives. With an empty optional the ASSERT returns from this method only, and
    // nothing is noted.
    void on(const ActionEvent& e, int64_t peer) override {
        ASSERT_TRUE(e.action.has_value());
        note(peer, "action " + std::string(Action::names[e.action->index()]));
    }
    void on(const NetworkMetricsEvent&, int64_t peer) override { note(peer, "metrics"); }
};

// Every message of `F` but the `Skip`th, as a list of types.
template <class F, size_t Skip, size_t... I>
auto all_but(std::index_sequence<I...>) -> decltype(std::tuple_cat(
    std::declval<std::conditional_t<I == Skip, std::tuple<>,
                                    std::tuple<std::variant_alternative_t<I, typename F::Message>>>>()...));

template <class F, class List>
struct HandlerOf;
template <class F, class... Ms>
struct HandlerOf<F, std::tuple<Ms...>> {
    using type = counting_handler::Each<counting_handler::Root<F>, Ms...>;
};

// A receiver of F that handles every message but one cannot be made, whichever one it misses;
// with all of them it can.
template <class F, size_t... Skip>
constexpr bool each_missing_handler_is_abstract(std::index_sequence<Skip...>) {
    // all_but is declared without a body because only its return type is used, inside decltype.
    // For messages A, B, C and Skip 1 it joins tuple<A>, tuple<> and tuple<C> into tuple<A, C>;
    // the fold then repeats this for each Skip.
    constexpr auto all = std::make_index_sequence<std::variant_size_v<typename F::Message>>();
    // Both halves are needed. The first wants each receiver with one gap to be abstract; the
    // second wants the full one to be concrete, or a base that could not be created at all would
    // pass the first half for the wrong reason.
    return (std::is_abstract_v<typename HandlerOf<F, decltype(all_but<F, Skip>(all))>::type> && ...) &&
           !std::is_abstract_v<counting_handler::Counting<F>>;
}

template <class... F>
constexpr bool receivers_must_be_complete() {
    return (each_missing_handler_is_abstract<F>(std::make_index_sequence<std::variant_size_v<typename F::Message>>()) &&
            ...);
}

// Checked while compiling, so a message whose handler may be left out breaks the build and not
// just a test run. A family is covered only if it is listed here; a new one must be added by hand.
static_assert(
    receivers_must_be_complete<PlayerInput, Action, ClientEvent, BrowserClientPacket, GamePayloadOut, BridgeMessage,
                               WorldEvent, ServerEvent, BrowserServerPacket, GamePayloadIn, BridgeRecord>());
static_assert(std::is_same_v<ClientEvent::Handler<int64_t>, Handler<ClientEvent, int64_t>>);

TEST(Protocol, ReceiveHandsOnlyDecodedStructsAndCountsRefusalsPerPeerAndKind) {
    EventLog events;
    // The log's clock reads this variable by reference, so the test moves time by changing it and
    // needs no sleeping.
    int64_t now = 10'000;
    RefusalLog refusals("server", [&] { return now; });
    plume::LogCapture log;
    // receive returns a value only on refusal, so accepted messages go to events and leave the
    // counts untouched.
    const auto deliver = [&](const Dictionary& record, int64_t peer) {
        if (auto refused = receive<ClientEvent>(record, events, peer)) refusals.record(peer, *refused);
    };
    deliver({{"type", "marrowby_ready"}, {"ready", true}}, 3);
    deliver(action({{"kind", "enemy_effect"}, {"uid", 4}, {"dazed", 0.5}}), 3);
    deliver({{"type", "marrowby_SECRET_TOKEN_abc"}}, 3);              // unknown kind
    deliver({{"type", "marrowby_ready"}, {"ready", 1}}, 3);           // wrong kind of value
    deliver({{"type", "marrowby_start_game"}, {"action_id", 5}}, 3);  // a declared kind, malformed
    deliver({{"type", "marrowby_teleport"}}, 4);
    deliver({{"type", "marrowby_start_game"}}, 4);
    EXPECT_EQ(events.seen, (std::vector<std::string>{"3 ready", "3 action enemy_effect", "4 start"}));

    // A type that was not recognised is counted under the empty kind, so text chosen by a peer
    // does not become a key of the counts. A known type with a bad field is counted under its own
    // name.
    EXPECT_EQ(refusals.count(3, ""), 1);
    EXPECT_EQ(refusals.count(3, "marrowby_ready"), 1);
    EXPECT_EQ(refusals.count(3, "marrowby_start_game"), 1);
    EXPECT_EQ(refusals.total(3), 3);
    EXPECT_EQ(refusals.total(4), 1);

    // One line per peer per second, naming no word of what the peer sent.
    ASSERT_EQ(log.err().size(), 2u);
    EXPECT_NE(log.err()[0].find("peer 3"), std::string::npos);
    EXPECT_NE(log.err()[1].find("peer 4"), std::string::npos);
    for (const std::string& line : log.err()) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
    now += 1000;
    deliver({{"type", "marrowby_teleport"}}, 3);
    ASSERT_EQ(log.err().size(), 3u);
    // Peer 3 has now been refused four times. The first had its own line, so this one accounts for
    // the two held back plus the new one: 3.
    EXPECT_NE(log.err()[2].find("refused 3 message(s) from peer 3"), std::string::npos) << log.err()[2];

    refusals.forget(3);
    EXPECT_EQ(refusals.total(3), 0);
}

}  // namespace
}  // namespace marrowby::protocol
