// What the client does with every game payload of a shared shift: teammates' rows, the world,
// its own authoritative state and the authority's world events. Only the server speaks for the
// world and the officer's health; a teammate's id speaks only for that teammate's row.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "game/protocol/dispatch.hpp"
#include "game/protocol/marrowby_protocol.hpp"
#include "plume/format.hpp"
#include "runtime/networking/payload_reading.hpp"
#include "runtime/networking/runtime_networking.hpp"

namespace marrowby {

using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;
namespace read = payload_reading;

namespace {

// The sender id that marks a payload as the server's own. It also stands in as the actor id when
// an expedition payload names none.
const char* const SERVER = "server";
const Vector2 FLOATER_CENTRE(640, 185);

double clamp_bloodlust(double v) { return std::clamp(v, 0.0, 100.0); }

// Entries that are not dictionaries are left in place. An entry without a uid reads as -1, so
// callers must not pass -1 here; on_kill returns on a negative uid first.
void erase_enemy(Array& list, int64_t uid) {
    auto& items = list.items();
    items.erase(std::remove_if(
                    items.begin(), items.end(),
                    [uid](const Variant& e) { return e.is_dictionary() && read::whole(e.dict(), "uid", -1) == uid; }),
                items.end());
}

// The returned pointer refers to the caller's holder, so it is valid only while that holder lives.
// Null means that no entry has the uid.
Dictionary* enemy_with_uid(Array& list, int64_t uid, Dictionary& holder) {
    for (Variant& e : list.items()) {
        if (e.is_dictionary() && read::whole(e.dict(), "uid", -1) == uid) {
            holder = e.as_dictionary();
            return &holder;
        }
    }
    return nullptr;
}

// "mall_cop" -> "Mall Cop".
std::string words_of(const std::string& source) {
    std::string out = plume::replace_all(source, "_", " ");
    // True at the beginning and after each space, so only the first character of a word is raised
    // and the rest keep their case.
    bool start = true;
    for (char& c : out) {
        if (c == ' ') {
            start = true;
        } else if (start) {
            // toupper is undefined for negative values other than EOF, and a plain char above 127
            // may be negative, hence the cast.
            c = char(std::toupper(static_cast<unsigned char>(c)));
            start = false;
        }
    }
    return out;
}

// ---- a teammate's row ----

void on_teammate_state(RuntimeNetworking& rt, const std::string& from, const Dictionary& row) {
    // Only a real boolean false removes the teammate; a missing or differently typed "connected"
    // counts as still present. The next row from the same id then starts a fresh record.
    if (row.get("connected").is_bool() && !row.get("connected").as_bool(true)) {
        rt.mp_remote_players.erase(Variant(from));
        return;
    }
    const Variant* existing = rt.mp_remote_players.find(Variant(from));
    const bool fresh = existing == nullptr || !existing->is_dictionary();
    Dictionary record = fresh ? Dictionary{{"id", from}} : existing->as_dictionary();

    const std::string new_room = read::text(row, "room", "");
    // Each old value falls back to the new one, so a first row shows no room change, no distance
    // moved and no measured speed.
    const std::string old_room = read::text(record, "room", new_room);
    const Vector2 new_pos(float(read::number(row, "x", 0.0)), float(read::number(row, "y", 0.0)));
    const int64_t now = rt.clock->monotonic_ms();
    const Vector2 old_pos = read::point(record, "pos", new_pos);
    const int64_t old_at = read::whole(record, "sample_at_ms", now);

    // The clamp keeps the division sane: two rows in the same millisecond count as 16 ms apart,
    // and a two-second gap counts as 0.25 s. For example, 10 units in 50 ms measure as 200 units
    // per second.
    const double interval = std::clamp(double(std::max<int64_t>(1, now - old_at)) / 1000.0, 0.016, 0.25);
    const Vector2 measured = (new_pos - old_pos) / float(interval);
    Vector2 velocity;
    // A room change or a jump of more than 220 units is a relocation, not a walk: the drawn
    // position goes straight there and the velocity restarts from the default instead of taking a
    // huge measured value.
    if (new_room != old_room || new_pos.distance_to(old_pos) > 220.0f) {
        record.set("visual_pos", new_pos);
    } else {
        // Blends 45% of the new measurement into the kept velocity to damp jitter: 100 kept and
        // 200 measured give 145.
        velocity = read::point(record, "velocity", measured).lerp(measured, 0.45f);
    }
    record.set("room", new_room);
    record.set("velocity", velocity);
    record.set("sample_at_ms", now);
    record.set("pos", new_pos);
    if (fresh) record.set("visual_pos", new_pos);
    if (row.get("facing").is_string()) record.set("facing", row.get("facing"));

    // Position is taken from every row, but health only from one at least as new as the last
    // accepted. With health_tick at 50, a row of tick 48 moves the teammate and leaves the health
    // alone. A row without a tick reads as -1 and is accepted; the max below keeps it from
    // lowering the stored tick.
    const int64_t tick = read::whole(row, "server_tick", -1);
    const int64_t health_tick = read::whole(record, "health_tick", -1);
    if (tick < 0 || tick >= health_tick) {
        const double hp = read::number(row, "hp", read::number(record, "hp", 100.0));
        const double max_hp = std::max(1.0, read::number(row, "max_hp", read::number(record, "max_hp", 100.0)));
        std::string life = read::text(row, "life_state", read::text(record, "life_state", ""));
        // Derived from the health only when neither the row nor the record names a life state.
        if (life.empty()) life = hp > 0.0 ? "alive" : "eliminated";
        record.set("hp", hp);
        record.set("max_hp", max_hp);
        record.set("life_state", life);
        record.set("health_tick", std::max(health_tick, tick));
        record.set("health_snapshot_tick", std::max(read::whole(record, "health_snapshot_tick", -1), tick));
        // A teammate who is not alive must not keep the walking speed computed above.
        if (life != "alive") record.set("velocity", Vector2());
    }
    // Fields of the wrong type are passed over, so the record keeps its last good value.
    for (const char* key : {"name", "officer", "left", "right", "special"})
        if (row.get(key).is_string()) record.set(key, row.get(key));
    // Deep copies, so the record shares no nested arrays with the incoming row.
    for (const char* key : {"skills", "extra_specials"})
        if (row.get(key).is_array()) record.set(key, row.get(key).as_array().duplicate(true));
    // Measured on the runtime's own t in seconds, unlike sample_at_ms, which is in clock
    // milliseconds; the two must not be compared.
    record.set("seen_at", rt.t);
    if (fresh) rt.mp_remote_players.set(Variant(from), record);
}

// ---- the own authoritative state ----

void on_local_state(RuntimeNetworking& rt, const Dictionary& state) {
    // The timers travel with the health: when mp_apply_health turns the state down, they are
    // skipped too. The rewards and counters below are read either way.
    if (rt.mp_apply_health(state, "", true)) {
        if (read::has_number(state, "steroid_seconds"))
            rt.steroid_timer = std::max(0.0, read::number(state, "steroid_seconds", 0.0));
        if (read::has_number(state, "bloodlust")) rt.bloodlust = clamp_bloodlust(read::number(state, "bloodlust", 0.0));
    }
    // Receipts go through the same function as the separate crate event. They are handled before
    // the position because the position part returns early in several cases.
    const Variant& receipts = state.get("crate_rewards");
    if (receipts.is_array())
        for (const Variant& receipt : receipts.arr().items())
            if (receipt.is_dictionary()) rt.mp_apply_crate_reward(receipt.as_dictionary());
    // A counter missing from the state keeps its present value.
    rt.mp_authoritative_damage = read::whole(state, "damage", rt.mp_authoritative_damage);
    rt.mp_authoritative_kills = read::whole(state, "kills", rt.mp_authoritative_kills);
    rt.mp_authoritative_assists = read::whole(state, "assists", rt.mp_authoritative_assists);
    rt.mp_authoritative_pickups = read::whole(state, "pickups", rt.mp_authoritative_pickups);
    rt.mp_authoritative_objectives = read::whole(state, "objectives", rt.mp_authoritative_objectives);
    rt.mp_authoritative_reward_points = read::whole(state, "reward_points", rt.mp_authoritative_reward_points);

    // Position: the server may not have heard of the latest door yet; its older room never
    // pulls the officer back.
    const Vector2 server_pos(float(read::number(state, "x", rt.player_pos.x)),
                             float(read::number(state, "y", rt.player_pos.y)));
    const std::string server_room = read::text(state, "room", rt.current_room);
    const bool can_act = rt.mp_local_player_can_act();
    const int64_t serial = read::whole(state, "transition_serial", -1);
    // The serial numbers the officer's room changes. With the client at 4, a state that still says
    // 3 predates the latest door and its position is ignored; a state with 4 confirms the door.
    if (serial >= 0) {
        if (serial < rt.mp_room_transition_serial && can_act) return;
        // Puts the end of the grace period in the past, so own states are no longer sent as being
        // in a room transition.
        rt.mp_room_transition_grace_until = -999.0;
    } else if (server_room != rt.current_room && rt.t < rt.mp_room_transition_grace_until && can_act) {
        // Without a serial, time is the only guide: a differing room is ignored until the grace
        // period ends.
        return;
    }
    // An officer who cannot act has no local movement to protect, so the server's room and
    // position are taken as they are.
    if (!can_act) {
        rt.current_room = server_room;
        rt.player_pos = server_pos;
        return;
    }
    if (server_room != rt.current_room) {
        rt.current_room = server_room;
        // The server's point is passed through the safe-position search because the officer goes
        // on moving from it in the new room.
        rt.player_pos = rt.find_safe_room_position(server_room, server_pos, rt.player_radius);
        return;
    }
    const double error = rt.player_pos.distance_to(server_pos);
    // A negative latency means none has been measured; 100 ms is assumed.
    const double round_trip = rt.mp_latency_ms >= 0.0 ? rt.mp_latency_ms : 100.0;
    // The gap that ordinary lag explains: the distance walked in one round trip, half as much
    // again, plus 18 units. At speed 300 and 350 ms that is 175.5, so soft is 175.5 and hard about
    // 395. At speed 200 and 100 ms it is 48, so the minimums of 96 and 240 apply.
    const double expected = rt.player_speed * std::clamp(round_trip / 1000.0, 0.03, 0.35) * 1.5 + 18.0;
    const double soft = std::max(96.0, expected);
    const double hard = std::max(240.0, 2.25 * soft);
    // Beyond hard the officer jumps to the server's point. Between the limits each state closes 4%
    // of the gap, 6 units of 150, and up to soft the local position stands, so normal lag does not
    // tug at the player.
    if (error > hard) rt.player_pos = server_pos;
    else if (error > soft) rt.player_pos = rt.player_pos.lerp(server_pos, 0.04f);
}

// ---- world events ----

void on_pickup(RuntimeNetworking& rt, const Dictionary& payload) {
    // collect_pickup may change the health locally, so both values are kept here and put back
    // before the server's are applied.
    const double hp = rt.player_hp, max_hp = rt.player_max_hp;
    const Vector2 at(float(read::number(payload, "x", rt.player_pos.x)),
                     float(read::number(payload, "y", rt.player_pos.y)));
    rt.collect_pickup(read::text(payload, "pickup", ""), at);
    // Only the server's health counts, not the pickup's local healing.
    rt.player_hp = hp;
    rt.player_max_hp = max_hp;
    rt.mp_apply_health(payload, "", false);
}

void on_report(RuntimeNetworking& rt, const Dictionary& payload) {
    // The bloodlust is taken only from a report newer than the last local health snapshot, so a
    // late report cannot undo a fresher value. The experience below is granted regardless.
    if (read::has_number(payload, "bloodlust") &&
        read::whole(payload, "server_tick", -1) > rt.mp_last_local_health_snapshot_tick)
        rt.bloodlust = clamp_bloodlust(read::number(payload, "bloodlust", 0.0));
    rt.gain_xp(std::max(0.0, read::number(payload, "value", 0.0)));
    rt.play_sfx("pickup", -12.0);
}

void on_enemy_damage(RuntimeNetworking& rt, const Dictionary& payload) {
    rt.mp_apply_enemy_health(payload);
    Dictionary holder;
    if (Dictionary* enemy = enemy_with_uid(rt.enemies, read::whole(payload, "uid", -1), holder))
        enemy->set("flash", payload.get("critical").as_bool(false) ? 0.14 : 0.1);
}

void on_kill(RuntimeNetworking& rt, const Dictionary& payload) {
    const int64_t uid = read::whole(payload, "uid", -1);
    if (uid < 0) return;
    const int64_t tick = read::whole(payload, "server_tick", -1);
    // Counts each uid once: a repeated kill only renews the removal tick.
    if (!rt.mp_enemy_removed_ticks.has(Variant(uid))) ++rt.mp_crew_kills;
    // A kill without a tick is dated to the last known world tick.
    rt.mp_enemy_removed_ticks.set(Variant(uid), tick >= 0 ? tick : rt.mp_last_world_tick);
    erase_enemy(rt.enemies, uid);
}

void on_encounter(RuntimeNetworking& rt, const Dictionary& payload) {
    if (payload.get("phase").is_string()) rt.mp_wave_phase = payload.get("phase").str();
    rt.mp_wave_index = read::whole(payload, "wave", rt.mp_wave_index);
    rt.mp_wave_goal = read::whole(payload, "goal", rt.mp_wave_goal);
    rt.mp_wave_boss_cycle = read::whole(payload, "boss_cycle", rt.mp_wave_boss_cycle);
    if (payload.get("boss_name").is_string()) rt.mp_wave_boss_name = payload.get("boss_name").str();
    rt.mp_wave_intermission = read::number(payload, "seconds", rt.mp_wave_intermission);
    // Read from the payload again, not from mp_wave_phase, so an update that names no phase
    // changes the numbers without repeating the announcement.
    const std::string phase = read::text(payload, "phase", "");
    if (phase == "boss")
        rt.add_floater(
            plume::format("BOSS %d // %s", {std::max<int64_t>(1, rt.mp_wave_boss_cycle), rt.mp_wave_boss_name}),
            FLOATER_CENTRE, Color::from_hex("#ef777c"), 2.2, true);
    else if (phase == "wave")
        rt.add_floater(plume::format("WAVE %d // %d INCIDENTS", {rt.mp_wave_index, rt.mp_wave_goal}), FLOATER_CENTRE,
                       Color::from_hex("#e8ee79"), 1.7, true);
}

void on_match_complete(RuntimeNetworking& rt, const Dictionary& payload) {
    const bool success = payload.get("success").as_bool(false);
    const std::string reason = read::text(payload, "reason", "");
    rt.run_failure_reason = !reason.empty() ? reason : success ? "SHIFT COMPLETE" : "ALL GUARDS DOWN";
    // The larger value wins, so the shift's time and the wave below never step back at the end.
    rt.elapsed = std::max(rt.elapsed, read::number(payload, "duration_seconds", rt.elapsed));
    rt.kills = rt.mp_authoritative_kills;
    rt.mp_wave_index = std::max(rt.mp_wave_index, read::whole(payload, "wave", rt.mp_wave_index));
    rt.run_boss_kills = std::max(rt.run_boss_kills, read::whole(payload, "bosses_defeated", rt.mp_wave_boss_cycle));
    // Called last, once the reason, time, kills and boss count are all in place.
    rt.end_run(success);
}

void on_player_damage(RuntimeNetworking& rt, const Dictionary& payload) {
    if (!payload.get("authoritative").as_bool(false)) return;
    const std::string target = read::text(payload, "target", "");
    // Health is offered before the age check, so an old event can lose its visual effects but
    // still reaches mp_apply_health.
    rt.mp_apply_health(payload, target, false);
    const int64_t tick = read::whole(payload, "server_tick", -1);
    // With the world at tick 131, a hit from tick 100 is 31 ticks old and shows nothing; one from
    // 101 still shows. Hits without a tick are shown.
    if (tick >= 0 && rt.mp_last_world_tick - tick > 30) return;
    // Bounded before the cast, since converting a double outside the integer's range is undefined.
    // The fraction is cut: 7.9 shows as 7.
    const int64_t amount = int64_t(std::clamp(read::number(payload, "amount", 0.0), 0.0, 1.0e9));
    const Color red = Color::from_hex("#ef777c");
    // An empty target means the local officer.
    if (target.empty() || target == rt.mp_client_id) {
        // A longer flash already running is not shortened.
        rt.player_hurt_flash = std::max(rt.player_hurt_flash, 0.2);
        std::string text = plume::format("-%d HP", {amount});
        const std::string source = read::text(payload, "source_type", "");
        if (!source.empty()) text += " · " + words_of(source);
        rt.add_floater(text, rt.player_pos + Vector2(0, -48), red, 0.65, false);
        return;
    }
    const Variant* mate = rt.mp_remote_players.find(Variant(target));
    if (mate == nullptr || !mate->is_dictionary()) return;
    const Dictionary& record = mate->dict();
    if (read::text(record, "room", "") != rt.current_room) return;
    // Prefers the smoothed position, so the number appears over the teammate as drawn and not at
    // the last reported point.
    const Vector2 drawn = read::point(record, "visual_pos", read::point(record, "pos", Vector2()));
    rt.add_floater(plume::format("-%d", {amount}), drawn + Vector2(0, -50), red, 0.5, false);
}

// ---- the host's expedition end (no dedicated server forwards it) ----

void on_expedition_end(RuntimeNetworking& rt, const Dictionary& payload, bool complete) {
    // The host does not take its own ending from a message, and outside an expedition the payload
    // means nothing.
    if (rt.mp_is_host || !rt.is_expedition_run()) return;
    const Variant state = rt.mp_decode_variant(payload.get("state"));
    // Replaced before the completion is recorded and its text built, so that both follow the
    // host's final state.
    if (state.is_dictionary()) rt.expedition_state = state.as_dictionary();
    if (complete) {
        rt.expedition_record_local_completion();
        rt.run_failure_reason = rt.expedition_completion_text();
        rt.end_run(true);
        return;
    }
    const std::string reason = read::text(payload, "reason", "");
    rt.run_failure_reason = reason.empty() ? "THE EXPEDITION FAILED." : reason;
    rt.end_run(false);
}

// The server's own payloads take effect only from "server"; a teammate's row only from that
// teammate.
class Payloads final : public protocol::GamePayloadIn::Handler<RuntimeNetworking&, const std::string&> {
public:
    using Rt = RuntimeNetworking;
    using From = const std::string&;

    void on(const protocol::TeammateState& m, Rt& rt, From from) override {
        // The sender id becomes the key of the row, so an empty id, the server's and the client's
        // own must not create a teammate.
        if (from.empty() || from == SERVER || from == rt.mp_client_id) return;
        on_teammate_state(rt, from, m.encode());
    }
    void on(const protocol::WorldSnapshot& m, Rt& rt, From from) override {
        if (from == SERVER) rt.mp_apply_world_snapshot(m.world.encode());
    }
    void on(const protocol::AuthoritativeLocalState& m, Rt& rt, From from) override {
        if (from == SERVER) on_local_state(rt, m.state.encode());
    }
    void on(const protocol::AuthoritativeDamage& m, Rt& rt, From from) override {
        if (from == SERVER) on_enemy_damage(rt, m.encode());
    }
    void on(const protocol::AuthoritativeKill& m, Rt& rt, From from) override {
        if (from == SERVER) on_kill(rt, m.encode());
    }
    void on(const protocol::PlayerDamage& m, Rt& rt, From from) override {
        if (from == SERVER) on_player_damage(rt, m.encode());
    }
    void on(const protocol::AuthoritativePlayerLifeState& m, Rt& rt, From from) override {
        // The player id goes along as the target, so one message serves both the local officer and
        // teammates.
        if (from == SERVER) rt.mp_apply_health(m.encode(), m.player_id, false);
    }
    void on(const protocol::AuthoritativePickup& m, Rt& rt, From from) override {
        if (from == SERVER) on_pickup(rt, m.encode());
    }
    void on(const protocol::AuthoritativeReport& m, Rt& rt, From from) override {
        if (from == SERVER) on_report(rt, m.encode());
    }
    void on(const protocol::AuthoritativeCrate& m, Rt& rt, From from) override {
        if (from == SERVER) rt.mp_apply_crate_reward(m.encode());
    }
    void on(const protocol::AuthoritativeEncounter& m, Rt& rt, From from) override {
        if (from == SERVER) on_encounter(rt, m.encode());
    }
    void on(const protocol::AuthoritativeMatchComplete& m, Rt& rt, From from) override {
        if (from == SERVER) on_match_complete(rt, m.encode());
    }
    void on(const protocol::AuthoritativeExpeditionAction& m, Rt& rt, From from) override {
        if (from != SERVER || !rt.is_expedition_run()) return;
        const Dictionary p = m.encode();
        // Missing coordinates fall back to the local officer's position, and a missing room to the
        // current one.
        const Vector2 at(float(read::number(p, "x", rt.player_pos.x)), float(read::number(p, "y", rt.player_pos.y)));
        rt.expedition_do_action_at(read::text(p, "room", rt.current_room), at, read::text(p, "actor_id", SERVER));
    }
    void on(const protocol::AuthoritativeExpeditionRoomEnter& m, Rt& rt, From from) override {
        if (from != SERVER || !rt.is_expedition_run()) return;
        const Dictionary p = m.encode();
        rt.expedition_on_actor_enter_room(read::text(p, "room", rt.current_room), read::text(p, "actor_id", SERVER),
                                          true);
    }
    // The authority announces its interactions; the world snapshot already carries their effect.
    void on(const protocol::AuthoritativeInteraction&, Rt&, From) override {}
};

}  // namespace

void RuntimeNetworking::handle_multiplayer_game_payload(const std::string& from_id, const Variant& payload) {
    if (!mp_game_active || !payload.is_dictionary()) return;
    // Done before any number is read: a NaN fails every comparison and would pass through
    // std::clamp unchanged into positions and health.
    const Variant clean = payload_reading::without_non_finite(payload);
    if (!clean.is_dictionary()) return;
    const std::string kind = clean.dict().get_string("kind");
    // The host's expedition end is a client's message, not the server's: only the host sends it.
    if (kind == protocol::ExpeditionComplete::wire_name || kind == protocol::ExpeditionFailed::wire_name) {
        // Checked here because these two kinds return before the dispatcher and its handlers'
        // sender checks. An empty id is refused first, so it can never match an empty host id.
        if (from_id.empty() || from_id == mp_client_id || from_id != mp_host_id()) return;
        const bool complete = kind == protocol::ExpeditionComplete::wire_name;
        // The decoding serves only as a check of form; on_expedition_end reads the cleaned
        // dictionary itself.
        const bool decodes = complete ? protocol::ExpeditionComplete::decode(clean).ok()
                                      : protocol::ExpeditionFailed::decode(clean).ok();
        if (decodes) on_expedition_end(*this, clean.dict(), complete);
        return;
    }
    // Malformed and undeclared payloads are dropped.
    static Payloads payloads;
    (void)protocol::receive<protocol::GamePayloadIn>(clean, payloads, *this, from_id);
}

}  // namespace marrowby
