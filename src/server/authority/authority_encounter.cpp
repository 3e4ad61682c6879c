// Waves, bosses and the end of a shared shift: the kill goal of each wave, a boss every few waves,
// intermissions between, the standard shift's final boss, and the all-down failure.
#include <algorithm>
#include <cmath>

#include "plume/format.hpp"
#include "server/authority/marrowby_authority_runtime.hpp"

namespace marrowby::authority {

using plume::Dictionary;
using plume::Vector2;

// Grows with the wave and with the officers able to act at the moment of the call. Wave 1 with one
// officer and a factor of 1 gives 10 * 1.08 = 10.8, so 11; wave 5 with three gives 22 * 1.68 =
// 36.96, so 37.
int64_t AuthorityRuntime::_wave_goal_for(int64_t index) const {
    int64_t active = 0;
    for (const Player& p : players_)
        if (p.can_act()) ++active;
    const double factor = difficulty_row(settings_.get_string("difficulty")).wave_goal_factor;
    // Both counts are raised to at least 1, so a wave that begins with everyone down is sized as
    // for one officer.
    const double goal = (7.0 + 3.0 * double(std::max<int64_t>(1, index))) *
                        (0.78 + 0.3 * double(std::max<int64_t>(1, active))) * factor;
    // The upper bound keeps the rounded value within int64_t for the cast; the lower one gives
    // even the easiest wave five kills.
    return std::max<int64_t>(5, static_cast<int64_t>(std::round(std::min(goal, 1e15))));
}

int64_t AuthorityRuntime::_boss_every_waves() const {
    return difficulty_row(settings_.get_string("difficulty")).boss_every;
}

// Runs the cycle wave, then boss or intermission, then wave again. The branches exclude each
// other, so a call makes at most one phase change and the new phase is first handled on the next
// call.
void AuthorityRuntime::_update_encounter(double delta, plume::Array& events) {
    if (finished_) return;
    // Zero means the goal has not been set yet; a computed goal is at least 5, so the two can't be
    // confused.
    if (encounter_.wave_goal == 0) encounter_.wave_goal = _wave_goal_for(encounter_.wave_index);
    if (encounter_.phase == "wave") {
        // Reaching the goal is not enough: the wave also lasts until the last ordinary enemy is
        // gone. A boss still standing doesn't hold it up.
        if (encounter_.wave_kills < encounter_.wave_goal) return;
        for (const Enemy& e : enemies_)
            if (!e.boss) return;
        if (_should_boss_after_wave()) _start_boss(events);
        else _start_intermission(events);
    } else if (encounter_.phase == "boss") {
        // Covers a boss that is no longer in the enemy table while the phase is still "boss". A
        // defeat reported through `_on_boss_defeated` has already moved the phase on and doesn't
        // come here.
        if (encounter_.active_boss_uid < 0 || enemy(encounter_.active_boss_uid) == nullptr) _start_intermission(events);
    } else if (encounter_.phase == "intermission") {
        encounter_.encounter_timer = std::max(0.0, encounter_.encounter_timer - delta);
        if (encounter_.encounter_timer <= 0.0) _start_next_wave(events);
    }
}

// More than a query: it may arm the completion, so call it only when a wave has really ended.
bool AuthorityRuntime::_should_boss_after_wave() {
    // Once the standard shift's time is up, every boss is the final one.
    if (settings_.get_string("game_mode") == "standard" && elapsed_ >= STANDARD_SHIFT_SECONDS) {
        // Must be set before `_start_boss` runs, because the choice of boss kind reads it, and
        // `_on_boss_defeated` later uses it to end the match.
        encounter_.completion_armed = true;
        return true;
    }
    // With a boss every 5 waves, waves 5 and 10 qualify. The lower bound of 1 prevents a division
    // by zero.
    return encounter_.wave_index % std::max<int64_t>(1, _boss_every_waves()) == 0;
}

// `wave_index` keeps the finished wave's number through the break; `_start_next_wave` raises it,
// which is why the event announces the index plus one.
void AuthorityRuntime::_start_intermission(plume::Array& events) {
    encounter_.phase = "intermission";
    encounter_.encounter_timer = WAVE_INTERMISSION_SECONDS;
    encounter_.active_boss_uid = -1;
    encounter_.active_boss_kind.clear();
    protocol::AuthoritativeEncounter e;
    e.phase = "intermission";
    e.wave = encounter_.wave_index;
    e.next_wave = encounter_.wave_index + 1;
    e.seconds = WAVE_INTERMISSION_SECONDS;
    events.push_back(authority_event(0, e));
}

void AuthorityRuntime::_start_next_wave(plume::Array& events) {
    // Raised before the goal is computed, since the goal depends on the new index. Kills beyond
    // the old goal don't carry over.
    ++encounter_.wave_index;
    encounter_.wave_kills = 0;
    encounter_.wave_goal = _wave_goal_for(encounter_.wave_index);
    encounter_.phase = "wave";
    encounter_.encounter_timer = 0.0;
    // The new wave's first spawn pass comes at once.
    spawn_timer_ = 0.2;
    protocol::AuthoritativeEncounter e;
    e.phase = "wave";
    e.wave = encounter_.wave_index;
    e.goal = encounter_.wave_goal;
    events.push_back(authority_event(0, e));
}

// The order matters: the cycle is raised first because the boss's kind and growth depend on it,
// and the boss is spawned before the event is filled because spawning sets `active_boss_uid`.
void AuthorityRuntime::_start_boss(plume::Array& events) {
    encounter_.phase = "boss";
    encounter_.encounter_timer = 0.0;
    ++encounter_.boss_cycle;
    const std::string kind = _boss_kind_for_cycle(encounter_.boss_cycle);
    _spawn_authoritative_boss(kind);
    protocol::AuthoritativeEncounter e;
    e.phase = "boss";
    e.wave = encounter_.wave_index;
    e.boss_cycle = encounter_.boss_cycle;
    e.boss_uid = encounter_.active_boss_uid;
    e.boss_kind = kind;
    e.boss_name = _boss_display_name(kind);
    events.push_back(authority_event(0, e));
}

// Authored content comes first: the megapack's final boss for the map, then the expedition's
// patrol boss. Without either, odd cycles bring the property manager, and even ones the UFO on two
// maps or the supervisor elsewhere.
std::string AuthorityRuntime::_boss_kind_for_cycle(int64_t cycle) const {
    if (std::string kind = megapack_content_.final_boss(map_id_); !kind.empty()) return kind;
    if (std::string kind = expedition_content_.patrol_boss_kind(map_id_, cycle, encounter_.completion_armed);
        !kind.empty())
        return kind;
    if (cycle % 2 != 0) return "property_manager_q";
    if (map_id_ == "corvane_plaza" || map_id_ == "southside_quickmart") return "ufo_boss";
    return "supervisor";
}

// An authored definition wins even when its name is empty: the kind is then spelt out, and the
// fixed names below are not consulted.
std::string AuthorityRuntime::_boss_display_name(const std::string& kind) const {
    Dictionary authored = expedition_content_.enemy_definition(kind);
    if (authored.empty()) authored = megapack_content_.enemy_definition(kind);
    if (!authored.empty()) {
        const std::string name = authored.get_string("name");
        return name.empty() ? spelt_out(kind) : name;
    }
    if (kind == "property_manager_q") return "PROPERTY MANAGER Q";
    if (kind == "ufo_boss") return "UNAUTHORIZED UFO";
    if (kind == "supervisor") return "NIGHT SUPERVISOR";
    return spelt_out(kind);
}

Enemy& AuthorityRuntime::_spawn_authoritative_boss(const std::string& kind) {
    const EnemyStats stats = _enemy_stats(kind, true);
    const DifficultyRow& scale = difficulty_row(settings_.get_string("difficulty"));
    // The first boss has a growth of 1.0 and each further cycle adds 0.12, so the fifth gets 1.48.
    const double growth = 1.0 + 0.12 * double(std::max<int64_t>(0, encounter_.boss_cycle - 1));
    std::string room = "parking_lot";
    Vector2 anchor(640.0f, 430.0f);
    // Takes the first officer in table order who can act, not the nearest to anything. The parking
    // lot is the fallback when nobody can.
    for (const Player& p : players_)
        if (p.can_act()) {
            room = p.room;
            anchor = p.pos;
            break;
        }
    const Vector2 pos = _enemy_entry_position(room, anchor, stats.radius);
    const int64_t uid = next_enemy_uid_++;
    Enemy& boss = _add_enemy(uid, kind, room, pos, stats, scale, growth, true);
    // `_update_encounter` looks the boss up by this uid; without it the boss phase would end on
    // the next call.
    encounter_.active_boss_uid = uid;
    encounter_.active_boss_kind = kind;
    return boss;
}

// The count is raised and the active boss cleared before the match may finish, because the final
// event carries both the count and the public encounter.
void AuthorityRuntime::_on_boss_defeated(plume::Array& events) {
    ++encounter_.bosses_defeated;
    encounter_.active_boss_uid = -1;
    encounter_.active_boss_kind.clear();
    if (encounter_.completion_armed && settings_.get_string("game_mode") == "standard")
        _finish_match(true, "SHIFT COMPLETE // FINAL BOSS CLEARED", events);
    else _start_intermission(events);
}

// Disconnected officers are ignored: one gone and one down counts as all down. With nobody
// connected the answer is false, so an empty shift doesn't fail by this test.
bool AuthorityRuntime::_all_active_players_down() const {
    bool any_connected = false;
    for (const Player& p : players_) {
        if (!p.connected) continue;
        any_connected = true;
        if (p.can_act()) return false;
    }
    return any_connected;
}

// The first call decides the result; later ones change nothing and add no event. The flags, reason
// and phase are set before the event is built, since `_public_encounter` reads them.
void AuthorityRuntime::_finish_match(bool success, const std::string& reason, plume::Array& events) {
    if (finished_) return;
    finished_ = true;
    successful_ = success;
    completion_reason_ = plume::utf8_cut(reason, 160);
    encounter_.phase = success ? "complete" : "failed";
    events.push_back(authority_event(
        0, protocol::AuthoritativeMatchComplete{success, completion_reason_, elapsed_, encounter_.wave_index,
                                                encounter_.bosses_defeated, _public_encounter()}));
}

// `boss_every` is 0 outside wave mode, and the boss name is empty while no boss is active.
// `intermission_seconds` is the time left, which is 0 once a wave or boss has started.
Dictionary AuthorityRuntime::_public_encounter() const {
    const std::string boss_name =
        encounter_.active_boss_kind.empty() ? std::string() : _boss_display_name(encounter_.active_boss_kind);
    return Dictionary{{"phase", encounter_.phase},
                      {"wave", encounter_.wave_index},
                      {"kills", encounter_.wave_kills},
                      {"goal", encounter_.wave_goal},
                      {"boss_cycle", encounter_.boss_cycle},
                      {"bosses_defeated", encounter_.bosses_defeated},
                      {"boss_uid", encounter_.active_boss_uid},
                      {"boss_kind", encounter_.active_boss_kind},
                      {"boss_name", boss_name},
                      {"boss_every", _is_wave_mode() ? _boss_every_waves() : int64_t(0)},
                      {"intermission_seconds", encounter_.encounter_timer},
                      {"completion_armed", encounter_.completion_armed},
                      {"finished", finished_},
                      {"success", successful_},
                      {"reason", completion_reason_}};
}

}  // namespace marrowby::authority
