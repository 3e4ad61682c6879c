// The server's world on the client: replication ticks, health of the officer, teammates and
// enemies, full world states, the enemy merge and the delta's motion rows. Pieces arrive on
// different channels and out of order, so each is guarded by the server tick it belongs to.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "game/networking.hpp"
#include "runtime/state/enemy_keys.hpp"
#include "runtime/networking/payload_reading.hpp"
#include "runtime/networking/runtime_networking.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::HashedKey;
using plume::Variant;
using plume::Vector2;
namespace read = payload_reading;
using enemy_keys::kBoss;
using enemy_keys::kFlash;
using enemy_keys::kHp;
using enemy_keys::kMaxHp;
using enemy_keys::kPhase;
using enemy_keys::kPos;
using enemy_keys::kRadius;
using enemy_keys::kRoom;
using enemy_keys::kType;
using enemy_keys::kUid;

namespace {

const HashedKey kServerTick("server_tick"), kServerPos("server_pos"), kLifeState("life_state"),
    kHealthTick("health_tick"), kHealthSnapshotTick("health_snapshot_tick"), kVelocity("velocity"),
    kWindupRemaining("windup_remaining"), kWindupDuration("windup_duration"), kElapsed("elapsed"),
    kEnemyMotion("enemy_motion"), kEnemies("enemies");

// The local enemies' places by uid (the first of a uid wins), for a pass over the server's list.
class EnemyIndex {
public:
    explicit EnemyIndex(const Array& list) {
        at_.reserve(list.size());
        // Entries that are not records are left out. A record without a uid is filed under -1,
        // which the callers never look up because they drop negative uids first.
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].is_dictionary()) at_.emplace_back(read::whole(list[i].dict(), kUid, -1), i);
        std::sort(at_.begin(), at_.end());
    }
    const Dictionary* find(const Array& list, int64_t uid) const {
        // Pairs sort by uid and then by place, so searching from (uid, 0) lands on the lowest
        // place. With uid 7 at places 2 and 5, place 2 is found.
        const auto it = std::lower_bound(at_.begin(), at_.end(), std::pair<int64_t, size_t>(uid, 0));
        // The pointer leads into the list's own storage, so it must not be used after the list has
        // grown.
        return it != at_.end() && it->first == uid ? &list[it->second].dict() : nullptr;
    }
    void add(int64_t uid, size_t at) {
        const std::pair<int64_t, size_t> entry(uid, at);
        // Inserting at the sorted spot keeps the halving search valid without sorting again.
        at_.insert(std::lower_bound(at_.begin(), at_.end(), entry), entry);
    }

private:
    std::vector<std::pair<int64_t, size_t>> at_;
};

int64_t tick_in(const Dictionary& d, int64_t fallback) { return read::whole(d, kServerTick, fallback); }

// A uid with no entry gives -1, which is below any real tick, so the first ticked news about an
// enemy passes.
int64_t tick_of(const Dictionary& map, int64_t uid) {
    const Variant* v = map.find(Variant(uid));
    return v ? v->as_int(-1) : -1;
}

// Ticks only rise: a late or unticked (-1) message leaves a higher stored tick alone. A new uid
// gets its entry here.
void raise_tick(Dictionary& map, int64_t uid, int64_t tick) {
    Variant& slot = map[Variant(uid)];
    slot = std::max(slot.is_null() ? int64_t(-1) : slot.as_int(-1), tick);
}

// The payload's own word comes first, then the fallback, then hp. Both callers in this file pass
// an empty fallback, so a payload without life_state is judged by hp alone: above 0 is alive, 0 is
// eliminated.
std::string life_state_or_derived(const Dictionary& payload, const std::string& fallback, double hp) {
    const std::string given = read::text(payload, kLifeState, "");
    if (!given.empty()) return given;
    if (!fallback.empty()) return fallback;
    return hp > 0.0 ? "alive" : "eliminated";
}

// The stale-health rules shared by the officer and each teammate: an event the snapshot already
// holds, or anything older than what was applied, is refused.
bool health_is_stale(bool snapshot, int64_t tick, int64_t last_tick, int64_t last_snapshot_tick) {
    // A payload without a tick cannot be ordered, so it is let through.
    if (tick < 0) return false;
    // With both last ticks at 50, an event of tick 50 is refused because the snapshot already
    // includes it, while another snapshot of tick 50 passes. If the last snapshot was 48 and the
    // last health 50, a further event of tick 50 passes too, since one tick can bring several
    // hits.
    if (!snapshot && tick <= last_snapshot_tick) return true;
    return tick < last_tick;
}

}  // namespace

// Entry for single health events. They pass snapshot as false, so they face the stricter rule and
// leave the snapshot tick as it was.
bool RuntimeNetworking::mp_apply_health_state(Dictionary payload, const std::string& target_player_id) {
    return mp_apply_health(payload, target_player_id, false);
}

// An empty target means the local officer, as does the client's own id. Returns true when the
// payload was applied, false when it was stale or names a teammate with no record here.
bool RuntimeNetworking::mp_apply_health(const Dictionary& payload, const std::string& target, bool snapshot) {
    const int64_t tick = tick_in(payload, -1);
    if (target.empty() || target == mp_client_id) {
        if (health_is_stale(snapshot, tick, mp_last_local_health_tick, mp_last_local_health_snapshot_tick))
            return false;
        // The maximum is set before the health, because the health is clamped to it: hp 140 with a
        // new max_hp of 150 would otherwise be cut to the old maximum. A missing number leaves the
        // present value.
        if (read::has_number(payload, kMaxHp)) player_max_hp = std::max(1.0, read::number(payload, kMaxHp, 1.0));
        if (read::has_number(payload, kHp)) player_hp = std::clamp(read::number(payload, kHp, 0.0), 0.0, player_max_hp);
        mp_last_local_health_tick = std::max(mp_last_local_health_tick, tick);
        if (snapshot) mp_last_local_health_snapshot_tick = std::max(mp_last_local_health_snapshot_tick, tick);
        std::string reason = read::text(payload, "reason", "");
        if (reason.empty()) reason = read::text(payload, "elimination_reason", "");
        // With no reason sent, the one already known is passed on, so a later health message does
        // not wipe out why the officer went down.
        if (reason.empty()) reason = mp_local_life_reason;
        mp_apply_local_life_state(life_state_or_derived(payload, "", player_hp), reason);
        return true;
    }

    Variant* slot = mp_remote_players.find(Variant(target));
    // No record is made for an unknown teammate: health alone gives no room or position to draw.
    if (slot == nullptr || !slot->is_dictionary()) return false;
    Dictionary record = slot->as_dictionary();
    const int64_t last_tick = read::whole(record, kHealthTick, -1);
    const int64_t last_snapshot_tick = read::whole(record, kHealthSnapshotTick, -1);
    if (health_is_stale(snapshot, tick, last_tick, last_snapshot_tick)) return false;
    // A number missing from the payload falls back to the record, then to 100 for the maximum and
    // 0 for the health.
    const double max_hp = std::max(1.0, read::number(payload, kMaxHp, read::number(record, kMaxHp, 100.0)));
    const double hp = std::clamp(read::number(payload, kHp, read::number(record, kHp, 0.0)), 0.0, max_hp);
    const std::string life = life_state_or_derived(payload, "", hp);
    record.set(kMaxHp, max_hp);
    record.set(kHp, hp);
    record.set(kLifeState, life);
    // Both ticks are stored in the teammate's own record, so code that replaces the record must
    // carry them over or older events will be accepted again.
    record.set(kHealthTick, std::max(last_tick, tick));
    if (snapshot) record.set(kHealthSnapshotTick, std::max(last_snapshot_tick, tick));
    // A teammate who is not alive stands still; clearing the velocity leaves no old speed to carry
    // them on once they are alive again.
    if (life != "alive") record.set(kVelocity, Vector2());
    return true;
}

// An event older than the applied health, or not newer than the last world state that covered this
// enemy, is dropped. With health at 20 and world state at 18, tick 19 is refused and tick 20
// passes.
void RuntimeNetworking::mp_apply_enemy_health(Dictionary payload) {
    const int64_t uid = read::whole(payload, kUid, -1);
    if (uid < 0) return;
    const int64_t tick = tick_in(payload, -1);
    if (tick >= 0 &&
        (tick < tick_of(mp_enemy_health_ticks, uid) || tick <= tick_of(mp_enemy_health_snapshot_ticks, uid)))
        return;
    for (Variant& entry : enemies.items()) {
        if (!entry.is_dictionary()) continue;
        Dictionary enemy = entry.as_dictionary();
        if (read::whole(enemy, kUid, -1) != uid) continue;
        double max_hp = read::number(enemy, kMaxHp, 1.0);
        if (read::has_number(payload, kMaxHp)) {
            max_hp = std::max(1.0, read::number(payload, kMaxHp, 1.0));
            enemy.set(kMaxHp, max_hp);
        }
        if (read::has_number(payload, kHp)) enemy.set(kHp, std::max(0.0, read::number(payload, kHp, 0.0)));
        // The tick is raised only once the enemy was found. An event for an unknown uid leaves no
        // mark, so it cannot hold back the health that arrives with the enemy itself.
        raise_tick(mp_enemy_health_ticks, uid, tick);
        return;
    }
}

// Takes a whole world state or a part of one: a field that is missing or of another kind leaves
// what the client has, while an empty list does replace the old one. A state of the same tick as
// the last passes, so one tick may come in several pieces; an older one is dropped whole.
void RuntimeNetworking::mp_apply_world_snapshot(Dictionary world) {
    const int64_t tick = tick_in(world, -1);
    if (tick >= 0 && tick < mp_last_world_tick) return;
    // This must come before the enemies are handled: both enemy passes read mp_last_world_tick as
    // the tick of the data they are given.
    mp_last_world_tick = std::max(mp_last_world_tick, tick);

    // The clock only moves forward; a state with a smaller elapsed time does not turn it back.
    if (read::has_number(world, kElapsed)) elapsed = std::max(elapsed, read::number(world, kElapsed, elapsed));
    // Motion rows hold plain values only, and the merge decodes each record it keeps: both are
    // handed over as sent, so no enemy is copied twice.
    const Variant& motion = world.get(kEnemyMotion);
    // Motion goes first and the full list second, so where a state has both, the list has the last
    // word: it decides which enemies remain, and its health replaces that of the rows unless a
    // newer event holds.
    if (motion.is_array()) mp_apply_enemy_motion(motion.as_array());
    const Variant& listed = world.get(kEnemies);
    if (listed.is_array()) mp_merge_authoritative_enemies(listed.as_array());

    // Gives null for a missing key, which neither helper below accepts, so the old value stays.
    auto decoded = [&](const char* key) {
        const Variant* v = world.find(Variant(key));
        return v ? mp_decode_variant(*v) : Variant();
    };
    auto replace_list = [&](const char* key, Array& into) {
        const Variant v = decoded(key);
        if (v.is_array()) into = v.as_array();
    };
    auto replace_record = [&](const char* key, Dictionary& into) {
        const Variant v = decoded(key);
        if (v.is_dictionary()) into = v.as_dictionary();
    };
    replace_list("reports", reports);
    replace_list("pickups", pickups);
    replace_list("carts", carts);
    replace_list("service_tasks", service_tasks);
    replace_list("hotel_population", hotel_population);
    replace_list("enemy_projectiles", enemy_projectiles);
    replace_list("mime_walls", mime_walls);
    replace_record("room_crates", room_crates);
    replace_record("room_incidents", room_incidents);
    replace_record("expedition_state", expedition_state);
    if (read::has_number(world, "story_objective_index"))
        story_objective_index = read::whole(world, "story_objective_index", story_objective_index);
    if (read::has_number(world, "story_objective_progress"))
        story_objective_progress = read::number(world, "story_objective_progress", story_objective_progress);

    const Variant encounter_value = decoded("encounter");
    // Leaves the function, not just this step: anything added below runs only when an encounter
    // record came.
    if (!encounter_value.is_dictionary()) return;
    const Dictionary encounter = encounter_value.as_dictionary();
    const std::string phase = read::text(encounter, "phase", "");
    // A missing phase keeps the old one, but a phase that is not text becomes empty. The numbers
    // below each fall back to their present value.
    if (encounter.has("phase")) mp_wave_phase = phase;
    mp_wave_index = read::whole(encounter, "wave", mp_wave_index);
    mp_wave_kills = read::whole(encounter, "kills", mp_wave_kills);
    mp_wave_goal = read::whole(encounter, "goal", mp_wave_goal);
    mp_wave_boss_cycle = read::whole(encounter, "boss_cycle", mp_wave_boss_cycle);
    if (encounter.get("boss_name").is_string()) mp_wave_boss_name = encounter.get("boss_name").str();
    mp_wave_intermission = read::number(encounter, "intermission_seconds", mp_wave_intermission);
}

// The incoming list is complete: local enemies it does not name are gone afterwards. What the
// client knows better is carried into the new records, namely newer health, the running phase and
// flash, and the place where the enemy is drawn.
void RuntimeNetworking::mp_merge_authoritative_enemies(Array incoming) {
    // The new list is built apart from enemies, so the index and the pointers found through it
    // stay valid until the swap at the end.
    const EnemyIndex local(enemies);
    Array rebuilt;
    rebuilt.items().reserve(incoming.size());
    for (const Variant& entry : incoming.items()) {
        if (!entry.is_dictionary()) continue;
        const int64_t uid = read::whole(entry.dict(), kUid, -1);
        // A killed enemy stays gone, even when a later full state still lists it.
        if (uid < 0 || mp_enemy_removed_ticks.has(Variant(uid))) continue;
        // A new record with points decoded: the caller's stays as it was.
        const Variant decoded = mp_decode_variant(entry);
        if (!decoded.is_dictionary()) continue;
        Dictionary enemy = decoded.as_dictionary();
        const Vector2 server_pos = read::point(enemy, kPos, Vector2());
        enemy.set(kPos, server_pos);
        enemy.set(kServerPos, server_pos);

        if (const Dictionary* mine = local.find(enemies, uid)) {
            // Damage newer than this world keeps the health it brought.
            if (tick_of(mp_enemy_health_ticks, uid) > mp_last_world_tick) {
                // With an event at tick 42 and a world at tick 40, the enemy keeps the local hp;
                // otherwise it would seem to heal until the next state.
                enemy.set(kHp, mine->get(kHp, enemy.get(kHp, 0.0)));
                enemy.set(kMaxHp, mine->get(kMaxHp, enemy.get(kMaxHp, 1.0)));
            }
            enemy.set(kFlash, std::max(read::number(*mine, kFlash, 0.0), read::number(enemy, kFlash, 0.0)));
            // The phase runs on locally, so taking the server's value would make it skip at each
            // full state.
            enemy.set(kPhase, read::number(*mine, kPhase, 0.0));
            const Vector2 drawn = read::point(*mine, kPos, server_pos);
            const bool same_room = read::text(*mine, kRoom, "") == read::text(enemy, kRoom, "");
            // An enemy drawn at 100 and sent at 300 in the same room stays at 100, and the
            // smoothing brings it over. Past 240, or in another room, it starts at the server's
            // place, since there is no path to show.
            if (same_room && drawn.distance_to(server_pos) <= 240.0f) enemy.set(kPos, drawn);
        }
        // Raising keeps the higher tick, so a newer event's tick survives. The snapshot tick rises
        // even then: events up to this world's tick are part of it and must not be applied again.
        raise_tick(mp_enemy_health_ticks, uid, mp_last_world_tick);
        raise_tick(mp_enemy_health_snapshot_ticks, uid, mp_last_world_tick);
        rebuilt.push_back(std::move(enemy));
    }
    enemies = rebuilt;
}

// Rows are read by place: uid, x, y, hp and max_hp, and in a full row of 11 also room, type,
// windup remaining, windup duration, radius and boss. Rows of 5 to 10 values are read as short
// ones. Enemies not named are left alone, unlike in the merge.
void RuntimeNetworking::mp_apply_enemy_motion(Array motion) {
    if (motion.empty()) return;
    EnemyIndex index(enemies);

    for (const Variant& row_value : motion.items()) {
        if (!row_value.is_array() || row_value.arr().size() < 5) continue;
        const Array& row = row_value.arr();
        const double uid_number = read::number_at(row, 0, -1.0);
        // The bound is checked before the cast, because turning a double beyond the range of
        // int64_t into one is undefined.
        if (uid_number < 0.0 || uid_number > 9.0e15) continue;
        const int64_t uid = int64_t(uid_number);
        if (uid < 0 || mp_enemy_removed_ticks.has(Variant(uid))) continue;
        double x = 0, y = 0, hp = 0, max_hp = 0;
        // All four numbers are checked before anything is written, so a bad row changes nothing.
        if (!read::finite_number(&row[1], x) || !read::finite_number(&row[2], y) || !read::finite_number(&row[3], hp) ||
            !read::finite_number(&row[4], max_hp))
            continue;
        const bool full = row.size() >= 11;
        const std::string row_room = full && row[5].is_string() ? row[5].str() : std::string();
        const std::string row_type = full && row[6].is_string() ? row[6].str() : std::string();
        const Vector2 pos{float(x), float(y)};

        Dictionary enemy;
        if (const Dictionary* known = index.find(enemies, uid)) {
            // This takes a handle to the record, so the set() calls below reach the list, and it
            // does not depend on the pointer, which a later push_back may leave dangling.
            enemy = *known;
        } else {
            // Only a full row says enough to draw an enemy the client has never seen.
            if (!full || row_room.empty() || row_type.empty()) continue;
            enemy = Dictionary{{"uid", uid},
                               {"room", row_room},
                               {"type", row_type},
                               {"pos", pos},
                               {"phase", 0.0},
                               {"flash", 0.0},
                               {"hp", std::max(0.0, hp)},
                               {"max_hp", std::max(1.0, max_hp)},
                               {"radius", read::number_at(row, 9, 18.0)},
                               {"boss", row[10].as_bool(false)}};
            enemies.push_back(enemy);
            // Indexing the new enemy at once lets a second row with the same uid find it;
            // otherwise it would be added twice.
            index.add(uid, enemies.size() - 1);
        }
        if (full) {
            // The old room must be compared before it is overwritten. An enemy in a new room
            // appears at its place there; in the same room only server_pos changes and the
            // smoothing moves it.
            if (read::text(enemy, kRoom, "") != row_room) enemy.set(kPos, pos);
            enemy.set(kRoom, row_room);
            enemy.set(kType, row_type);
            enemy.set(kWindupRemaining, std::max(0.0, read::number_at(row, 7, 0.0)));
            // The floor of 0.01 keeps the duration above zero for whatever divides by it.
            enemy.set(kWindupDuration, std::max(0.01, read::number_at(row, 8, 0.3)));
            enemy.set(kRadius, read::number_at(row, 9, read::number(enemy, kRadius, 18.0)));
            enemy.set(kBoss, row[10].as_bool(false));
        }
        enemy.set(kServerPos, pos);
        // Rows carry no tick and are judged by the last world tick. If an event of tick 42 was
        // applied and the world stands at 40, the position is taken but the health is not.
        if (mp_last_world_tick >= tick_of(mp_enemy_health_ticks, uid)) {
            enemy.set(kHp, std::max(0.0, hp));
            enemy.set(kMaxHp, std::max(1.0, max_hp));
            raise_tick(mp_enemy_health_ticks, uid, mp_last_world_tick);
            raise_tick(mp_enemy_health_snapshot_ticks, uid, mp_last_world_tick);
        }
    }
}

Variant RuntimeNetworking::mp_encode_variant(const Variant& value) { return MarrowbyNetworking::encode_variant(value); }

Variant RuntimeNetworking::mp_decode_variant(const Variant& value) { return MarrowbyNetworking::decode_variant(value); }

// Gathers the world under the keys mp_apply_world_snapshot reads, but without server_tick,
// encounter or motion rows. The whole record goes through the encoder in one call, and if that
// does not return a record, the result is an empty one.
Dictionary RuntimeNetworking::mp_build_world_snapshot() {
    const Dictionary world{{"elapsed", elapsed},
                           {"enemies", enemies},
                           {"reports", reports},
                           {"pickups", pickups},
                           {"carts", carts},
                           {"service_tasks", service_tasks},
                           {"hotel_population", hotel_population},
                           {"room_crates", room_crates},
                           {"room_incidents", room_incidents},
                           {"story_objective_index", story_objective_index},
                           {"story_objective_progress", story_objective_progress},
                           {"enemy_projectiles", enemy_projectiles},
                           {"mime_walls", mime_walls},
                           {"expedition_state", expedition_state}};
    const Variant encoded = mp_encode_variant(Variant(world));
    return encoded.is_dictionary() ? encoded.as_dictionary() : Dictionary();
}

}  // namespace marrowby
