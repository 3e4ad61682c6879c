// libFuzzer target for what members send the authority world: any bytes become a run of movement
// inputs, actions, joins, disconnects and link reports on the authored yard map, with numbers of
// every kind (NaN and infinities included). Records go through the declared messages as the
// server node decodes them; half the time the decoded structs are made here directly instead, so
// the world's own guards meet what no decoder lets through. After each one every position of the
// world must be finite and inside the play field, and every health and enemy timer finite.
//
// The fuzz build makes it a libFuzzer program; the test build replays its corpus (see README).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "game/protocol/marrowby_protocol.hpp"
#include "plume/clock.hpp"
#include "plume/files.hpp"
#include "plume/json.hpp"
#include "server/authority/marrowby_authority_runtime.hpp"

namespace {

using marrowby::authority::AuthorityRuntime;
using plume::Dictionary;
using plume::Vector2;

// Turns a flat byte string into a repeatable session against one long-lived world. A cursor over
// the input feeds small builders, which draw field values from fixed lists and odd numbers and
// yield either loose records for the decoders or finished message structs. The entry point sets up
// players and enemies, then loops: pick an account and an event, apply it, advance the shared test
// clock and check the world. Reads past the end give zero, so a record cut short is still
// completed, and the loop looks for the end only between records.
struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // Takes eight bytes as the bit pattern of a double, in the host's byte order, so subnormals
    // and NaN payloads are reachable too.
    double raw_double() {
        uint8_t b[8] = {};
        for (uint8_t& x : b) x = byte();
        double d;
        std::memcpy(&d, b, sizeof d);
        return d;
    }
};

const char* const ROOMS[] = {"yard", "hall", "office", "vault", "bunker", "sealed", "nowhere", " yard ", ""};
const char* const KINDS[] = {"enemy_damage",          "enemy_effect",   "expedition_action",
                             "expedition_room_enter", "interact",       "pickup_collect",
                             "player_damage",         "world_interact", "dance"};
const char* const FACINGS[] = {"front", "back", "left", "right", "up"};
const char* const ITEMS[] = {"pistol", "rail_gun", "baton", "shotgun", "ballistic_vest", ""};

template <size_t N>
const char* pick(const char* const (&list)[N], Bytes& in) {
    // The remainder keeps any byte in range, with N taken from the array type so a list can grow
    // freely. Byte 10 on the nine rooms gives index 1, "hall".
    return list[in.byte() % N];
}

// A value for a number field, of any kind a hostile peer could send.
plume::Variant number(Bytes& in) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    switch (in.byte() % 9) {
        case 0: return in.raw_double();
        // The signed cast lets small negatives through: byte 255 becomes -1 and gives -37. The
        // range is -4736 to 4699.
        case 1: return int64_t(int8_t(in.byte())) * 37;
        case 2: return NAN;
        case 3: return inf;
        case 4: return -inf;
        // Plain values from 0 to 1530 in steps of 6; byte 100 gives 600.
        case 5: return double(in.byte()) * 6.0;
        case 6: return std::string(in.byte() % 2 ? "nan" : "1e999");
        case 7: return 1e308;
        default: return plume::Variant();
    }
}

void maybe_set(Dictionary& record, const char* key, Bytes& in) {
    plume::Variant v = number(in);
    // A null draw leaves the key out, so records with missing fields are tried as well.
    if (!v.is_null()) record[key] = v;
}

Dictionary movement(Bytes& in) {
    Dictionary s;
    if (in.byte() % 4) s["room"] = pick(ROOMS, in);
    maybe_set(s, "x", in);
    maybe_set(s, "y", in);
    if (in.byte() % 2) s["facing"] = pick(FACINGS, in);
    s["room_transition"] = in.byte() % 2 == 0;
    maybe_set(s, "transition_serial", in);
    return s;
}

Dictionary action(Bytes& in) {
    Dictionary a{{"kind", pick(KINDS, in)}};
    // Two times in three the uid is 1 to 3, the ids of the enemies placed for each input.
    // Otherwise it is any number kind, and a null is stored here rather than dropped.
    a["uid"] = in.byte() % 3 == 0 ? number(in) : plume::Variant(int64_t(1 + in.byte() % 3));
    for (const char* key : {"amount", "dazed", "lit_close", "knockback_x", "knockback_y", "x", "y"})
        if (in.byte() % 2) maybe_set(a, key, in);
    if (in.byte() % 2) a["room"] = pick(ROOMS, in);
    return a;
}

// A number as a struct field: any double, NaN and infinities included, or none.
std::optional<double> raw_number(Bytes& in) {
    const plume::Variant v = number(in);
    // Keeps an absent field apart from a present NaN, which are different cases for the world.
    if (v.is_null()) return std::nullopt;
    return v.as_float(NAN);
}

marrowby::protocol::Action::Message raw_action(Bytes& in) {
    namespace pr = marrowby::protocol;
    const int64_t uid = 1 + in.byte() % 3;
    switch (in.byte() % 4) {
        case 0: return pr::EnemyDamage{uid, raw_number(in), std::nullopt};
        case 1:
            // Braced initialisers are evaluated left to right, so the fields take their bytes in a
            // fixed order and an input replays the same under any compiler.
            return pr::EnemyEffect{uid,          raw_number(in), raw_number(in), std::nullopt,
                                   std::nullopt, raw_number(in), raw_number(in)};
        case 2: return pr::ExpeditionAction{std::string(pick(ROOMS, in)), raw_number(in), raw_number(in)};
        default: return pr::ExpeditionRoomEnter{std::string(pick(ROOMS, in)), raw_number(in), raw_number(in)};
    }
}

// The field is grown by 0.001, so a position off the edge by rounding alone still passes.
bool inside(Vector2 p) { return p.is_finite() && marrowby::authority::GAME_RECT.grow(0.001f).has_point(p); }

// Uses abort rather than assert, so the checks also hold in builds with NDEBUG. Health is tested
// for being finite, not for its range.
void check_world(AuthorityRuntime& world) {
    for (const marrowby::authority::Player& p : world.players())
        if (!inside(p.pos) || !std::isfinite(p.hp) || !std::isfinite(p.damage)) std::abort();
    for (const marrowby::authority::Enemy& e : world.enemy_list()) {
        if (!inside(e.pos)) std::abort();
        for (const double v : {e.hp, e.dazed, e.lit_close, e.flash})
            if (!std::isfinite(v)) std::abort();
    }
}

// Shared by the world and the loop that advances it. It is not reset between inputs, so time
// carries on from one input to the next.
const std::shared_ptr<plume::TestClock> test_clock = std::make_shared<plume::TestClock>();

AuthorityRuntime& world_on_yard() {
    // Built on the first call and kept, so the map is read and parsed once per process, not once
    // per input.
    static std::unique_ptr<AuthorityRuntime> world = [] {
        auto w = std::make_unique<AuthorityRuntime>();
        w->set_clock(test_clock);
        const std::string path = std::string(MARROWBY_FIXTURES_DIR) + "/maps/authority_yard/map.json";
        w->map_library().inject_map_for_tests(
            "authority_yard", plume::json_parse_value(plume::read_text_file(path).value_or("")).as_dictionary());
        return w;
    }();
    return *world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes in{data, size};
    AuthorityRuntime& world = world_on_yard();
    world.configure("fuzz-lobby", Dictionary{{"map", "authority_yard"}}, 1 + in.byte());
    // Only accounts 1 and 2 join here, while the loop draws 1 to 3, so account 3 starts out as a
    // stranger to the world.
    for (int64_t account = 1; account <= 2; ++account)
        world.add_player(account, "Fuzz", "player", Dictionary{{"left", pick(ITEMS, in)}, {"right", pick(ITEMS, in)}},
                         account);
    // Indexed by uid - 1 below, so it needs one entry for each enemy uid.
    const Vector2 spots[] = {{700, 430}, {580, 400}, {640, 180}};
    for (int64_t uid = 1; uid <= 3; ++uid)
        world.put_enemy(marrowby::authority::Enemy::from_record(Dictionary{{"uid", uid},
                                                                           {"room", "yard"},
                                                                           {"pos", spots[uid - 1]},
                                                                           {"hp", 80.0},
                                                                           {"max_hp", 80.0},
                                                                           {"radius", 18.0},
                                                                           {"boss", uid == 3},
                                                                           {"flash", 0.0},
                                                                           {"dazed", 0.0},
                                                                           {"lit_close", 0.0}}));
    // Shared by all accounts and raised by 0, 1 or 2 before each movement, which yields repeated,
    // next and skipped numbers but never a lower one.
    int64_t sequence = 0;
    while (in.more()) {
        // Each pass reads at least two bytes, so the loop ends. Bytes 3 and 9 mean account 1 and
        // case 3, a directly built action.
        const int64_t account = 1 + in.byte() % 3;
        switch (in.byte() % 6) {
            case 0: {
                sequence += in.byte() % 3;
                const auto decoded = marrowby::protocol::PlayerState::decode(plume::Variant(movement(in)));
                if (decoded) world.apply_player_state(account, sequence, decoded.value());
                break;
            }
            case 1: {
                sequence += in.byte() % 3;
                // Skips the decoder, so the NaN and infinite coordinates reach the world as they
                // are. The last field runs from -1 to 254.
                const marrowby::protocol::PlayerState state{
                    std::string(pick(ROOMS, in)),   raw_number(in),     raw_number(in),
                    std::string(pick(FACINGS, in)), in.byte() % 2 == 0, int64_t(in.byte()) - 1};
                world.apply_player_state(account, sequence, state);
                break;
            }
            case 2: {
                const auto decoded = marrowby::protocol::Action::decode(plume::Variant(action(in)));
                if (decoded) world.handle_action(account, decoded.value());
                break;
            }
            case 3: world.handle_action(account, raw_action(in)); break;
            case 4:
                world.update_network_metrics(
                    account, marrowby::protocol::NetworkMetrics{raw_number(in), raw_number(in), raw_number(in)});
                break;
            default:
                if (in.byte() % 2) world.set_player_connected(account, in.byte() % 2);
                else world.add_player(account, "Back", "host", Dictionary{{"right", pick(ITEMS, in)}}, 7);
                break;
        }
        test_clock->advance_ms(in.byte());
        // Only player 1 has its cooldowns cleared, so its actions can follow each other at once;
        // the others keep theirs and depend on the clock.
        if (auto* p = world.player(1)) p->cooldowns.clear();
        // Checked after each event, so an abort points at the event that broke the world.
        check_world(world);
    }
    return 0;
}

#include "fuzz_replay.hpp"
