/*
 * Puts a runtime straight into the middle of a shared shift, with no boot, lobby record or start,
 * and supplies the payloads to feed it. The constructor writes the shift's fields directly,
 * from_server passes a payload to the real handler, and the overridden neighbours leave a note or
 * return a fixed answer. The builders nest: enemy records or motion rows go into a world, and the
 * world goes into a payload. Two lookups at the end read the outcome back from the runtime's
 * enemies and remote players.
 */
#pragma once
// A runtime in a running shared shift as the client "acct:1" beside the host "acct:2": the
// neighbours the payload handler calls outside the networking layer are recorded (the run's end,
// safe spots, expedition steps, the humanoid drawing); floaters and sounds come from
// RecordingRuntime. Payload builders give records as the bridge hands them over.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "plume/clock.hpp"
#include "plume/format.hpp"
#include "runtime/runtime.hpp"
#include "runtime/state/stand_ins.hpp"
#include "support/recording_runtime.hpp"

namespace coop_test {

using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

inline const std::string kSelf = "acct:1";
inline const std::string kHost = "acct:2";
inline const std::string kMate = "acct:3";

// The parts of one humanoid drawing that tests can inspect; direction, phase, shadow, items and
// appearance are dropped when the call is recorded.
struct HumanoidCall {
    Vector2 center;
    std::string officer;
    bool moving = false;
    Color tint;
    double scale = 1.0;
};

class CoopProbe : public marrowby::probe::RecordingRuntime {
public:
    // The answer given to the question whether this is an expedition run. It starts as false, so a
    // test must set it to reach the expedition paths.
    bool expedition = false;
    std::vector<HumanoidCall> humanoids;

    CoopProbe() {
        // The test clock is a member with its own initializer, so it already exists when this body
        // runs. Sharing the pointer lets a test step the time the runtime reads.
        clock = test_clock;
        mp_client_id = kSelf;
        mp_in_lobby = true;
        mp_game_active = true;
        // The host is another player, which makes the probe a guest. The lobby holds no player
        // rows, so names are absent unless a test adds them.
        mp_lobby = Dictionary{{"host_id", kHost}};
        screen = "game";
        current_room = "lobby";
        player_pos = Vector2(400, 300);
    }

    MARROWBY_OP_end_run { note(victory ? "end_run(win)" : "end_run(loss)"); }
    // The answer is always the asked position moved by 5 to the right, for example (400, 300)
    // becomes (405, 300). A test can thus see whether the caller used the answer or kept its own
    // position.
    MARROWBY_OP_find_safe_room_position {
        note("find_safe_room_position(" + room_id + ")");
        (void)radius;
        return base + Vector2(5, 0);
    }
    MARROWBY_OP_gain_xp { note(plume::format("gain_xp(%d)", {amount})); }
    MARROWBY_OP_is_expedition_run { return expedition; }
    MARROWBY_OP_expedition_do_action_at {
        note(plume::format("action(%s,%s,%d,%d)", {room_id, actor_id, actor_pos.x, actor_pos.y}));
    }
    MARROWBY_OP_expedition_on_actor_enter_room {
        note(plume::format("enter(%s,%s,%s)", {room_id, actor_id, authoritative ? "authoritative" : "local"}));
    }
    MARROWBY_OP_expedition_record_local_completion { note("record_local_completion"); }
    MARROWBY_OP_expedition_completion_text { return "EXPEDITION SECURED"; }
    MARROWBY_OP_draw_modular_humanoid {
        (void)direction, (void)phase, (void)show_shadow, (void)dynamic_items, (void)appearance;
        humanoids.push_back({center, archetype_id, moving, tint, scale});
    }
    // Does nothing and leaves no note, so gear drawing does not disturb checks on the recorded
    // calls.
    MARROWBY_OP_draw_expedition_officer_gear { (void)pos, (void)facing, (void)scale, (void)actor_id; }

    void from_server(Dictionary payload) { handle_multiplayer_game_payload("server", Variant(payload)); }

    // The platform's milliseconds, stepped by the test.
    std::shared_ptr<plume::TestClock> test_clock = std::make_shared<plume::TestClock>();
};

inline std::shared_ptr<CoopProbe> make_probe() { return std::make_shared<CoopProbe>(); }

// A teammate's row as the bridge makes it from a state packet.
inline Dictionary teammate_row(double x, double y, const std::string& room = "lobby", int64_t tick = -1) {
    Dictionary row{{"kind", "player_state"}, {"id", kMate}, {"room", room}, {"x", x}, {"y", y}, {"facing", "left"}};
    // A negative tick leaves the key out altogether, which stands for a row that carries no server
    // tick. Tick 0 is a real value and is written.
    if (tick >= 0) row.set("server_tick", tick);
    return row;
}

// The own row of a state packet.
inline Dictionary local_state(double x, double y, const std::string& room, int64_t serial, int64_t tick = -1) {
    // The room serial is the caller's choice, so a test can send a state from before or after a
    // room change. The other values are fixed, among them 80 of 110 hit points and an acknowledged
    // input of -1.
    Dictionary state{{"x", x},
                     {"y", y},
                     {"room", room},
                     {"hp", 80.0},
                     {"max_hp", 110.0},
                     {"life_state", "alive"},
                     {"ack_input_sequence", int64_t(-1)},
                     {"steroid_seconds", 0.0},
                     {"bloodlust", 50.0},
                     {"transition_serial", serial}};
    if (tick >= 0) state.set("server_tick", tick);
    return Dictionary{{"kind", "authoritative_local_state"}, {"state", state}};
}

// The position stays a plain vector here. That suits an enemy placed directly in the runtime;
// full_world turns it into the wire form.
inline Dictionary enemy_record(int64_t uid, Vector2 pos, double hp = 30.0, const std::string& room = "lobby") {
    return Dictionary{{"uid", uid},     {"room", room},   {"type", "trespasser"}, {"pos", pos},   {"hp", hp},
                      {"max_hp", 30.0}, {"radius", 18.0}, {"boss", false},        {"phase", 0.0}, {"flash", 0.0}};
}

// A full world state as the bridge hands it over: positions in the value codec.
inline Dictionary full_world(int64_t tick, const Array& enemy_records, double elapsed = 10.0) {
    Array encoded;
    for (const Variant& e : enemy_records.items()) {
        // A deep copy, so that encoding the position does not alter the caller's record, which may
        // be used again for a second world or a comparison.
        Dictionary copy = e.as_dictionary().duplicate(true);
        const Vector2 p = copy.get("pos").as_vector2();
        // A position of (120, 80) becomes a record with the key __v2 holding the list 120.0, 80.0.
        copy.set("pos", Dictionary{{"__v2", Array{double(p.x), double(p.y)}}});
        encoded.push_back(copy);
    }
    return Dictionary{
        {"authoritative", true}, {"server_tick", tick}, {"delta", false}, {"elapsed", elapsed}, {"enemies", encoded}};
}

inline Dictionary world_payload(const Dictionary& world) {
    return Dictionary{{"kind", "world_snapshot"}, {"world", world}};
}

inline Array motion_row(int64_t uid, double x, double y, double hp, bool full = true,
                        const std::string& room = "lobby") {
    // The row is read by place, not by key, so the order must match what the handler expects. The
    // short form has 5 entries.
    Array row{uid, x, y, hp, 30.0};
    // The full form appends 6 more, 11 in all, among them the room and the type. Pass false to
    // test a row that relies on what is already known about that enemy.
    if (full) row.append_array(Array{room, "trespasser", 0.0, 0.3, 18.0, false});
    return row;
}

inline Dictionary delta_world(int64_t tick, const Array& rows, double elapsed = 10.0) {
    // A delta carries motion rows under enemy_motion in place of the full enemy records, and its
    // delta flag is true.
    return Dictionary{
        {"authoritative", true}, {"server_tick", tick}, {"delta", true}, {"elapsed", elapsed}, {"enemy_motion", rows}};
}

// The pointer leads into the runtime's own list, so do not keep it across a step or payload that
// may change the enemies. A record without a uid reads as -1, so -1 is no useful search value.
// Null means no match.
inline const Dictionary* enemy_with(const marrowby::RuntimeState& rt, int64_t uid) {
    for (const Variant& e : rt.enemies.items())
        if (e.is_dictionary() && e.dict().get("uid").as_int(-1) == uid) return &e.dict();
    return nullptr;
}

// An unknown teammate gives an empty record and not a null, so callers can read fields at once but
// must test for emptiness to detect absence.
inline Dictionary mate_of(const marrowby::RuntimeState& rt, const std::string& id = kMate) {
    const Variant v = rt.mp_remote_players.get(Variant(id), Variant());
    return v.is_dictionary() ? v.as_dictionary() : Dictionary();
}

}  // namespace coop_test
