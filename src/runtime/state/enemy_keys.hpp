#pragma once
// Small readers and writers of open enemy and projectile records, with keys built once: the enemy
// pass reads a few dozen keys of every enemy each frame.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "plume/math.hpp"
#include "plume/record_slots.hpp"
#include "plume/variant.hpp"

namespace marrowby::enemy_keys {

inline const plume::HashedKey kUid("uid"), kType("type"), kRoom("room"), kPos("pos"), kHp("hp"), kMaxHp("max_hp"),
    kSpeed("speed"), kDamage("damage"), kRadius("radius"), kBoss("boss"), kTouchCd("touch_cd"), kFlash("flash"),
    kDazed("dazed"), kLitClose("lit_close"), kProjectileCd("projectile_cd"), kPhase("phase"), kNavTimer("nav_timer"),
    kNavPoint("nav_point"), kStuckTimer("stuck_timer"), kAnimTrait("anim_trait"), kRareVariant("rare_variant"),
    kExpeditionSpeedMult("expedition_speed_mult"), kContentSpeedMult("content_speed_mult"),
    kContentBossPhase("content_boss_phase"), kExpeditionBossPhase("expedition_boss_phase"),
    kPhaseDashCd("phase_dash_cd"), kPhaseDashWindup("phase_dash_windup"), kPhaseDashCharging("phase_dash_charging"),
    kPhaseDashTrigger("phase_dash_trigger"), kPhaseDashFx("phase_dash_fx"), kRushCd("rush_cd"),
    kRushWindup("rush_windup"), kRushActive("rush_active"), kRushTimer("rush_timer"), kRushDir("rush_dir"),
    kContentSlowTimer("content_slow_timer"), kIncidentMarkTimer("incident_mark_timer");

// The keys the enemy step reads and writes of every enemy each frame, each with its place in a
// FieldSlots table.
using Field = plume::RecordField;
namespace hot {
inline constexpr uint8_t FIELD_COUNT = 37;
inline const Field kUid{enemy_keys::kUid, 0}, kType{enemy_keys::kType, 1}, kRoom{enemy_keys::kRoom, 2},
    kPos{enemy_keys::kPos, 3}, kHp{enemy_keys::kHp, 4}, kMaxHp{enemy_keys::kMaxHp, 5}, kSpeed{enemy_keys::kSpeed, 6},
    kDamage{enemy_keys::kDamage, 7}, kRadius{enemy_keys::kRadius, 8}, kBoss{enemy_keys::kBoss, 9},
    kTouchCd{enemy_keys::kTouchCd, 10}, kFlash{enemy_keys::kFlash, 11}, kDazed{enemy_keys::kDazed, 12},
    kLitClose{enemy_keys::kLitClose, 13}, kProjectileCd{enemy_keys::kProjectileCd, 14}, kPhase{enemy_keys::kPhase, 15},
    kNavTimer{enemy_keys::kNavTimer, 16}, kNavPoint{enemy_keys::kNavPoint, 17},
    kStuckTimer{enemy_keys::kStuckTimer, 18}, kAnimTrait{enemy_keys::kAnimTrait, 19},
    kRareVariant{enemy_keys::kRareVariant, 20}, kExpeditionSpeedMult{enemy_keys::kExpeditionSpeedMult, 21},
    kContentSpeedMult{enemy_keys::kContentSpeedMult, 22}, kContentBossPhase{enemy_keys::kContentBossPhase, 23},
    kExpeditionBossPhase{enemy_keys::kExpeditionBossPhase, 24}, kPhaseDashCd{enemy_keys::kPhaseDashCd, 25},
    kPhaseDashWindup{enemy_keys::kPhaseDashWindup, 26}, kPhaseDashCharging{enemy_keys::kPhaseDashCharging, 27},
    kPhaseDashTrigger{enemy_keys::kPhaseDashTrigger, 28}, kPhaseDashFx{enemy_keys::kPhaseDashFx, 29},
    kRushCd{enemy_keys::kRushCd, 30}, kRushWindup{enemy_keys::kRushWindup, 31},
    kRushActive{enemy_keys::kRushActive, 32}, kRushTimer{enemy_keys::kRushTimer, 33},
    kRushDir{enemy_keys::kRushDir, 34}, kContentSlowTimer{enemy_keys::kContentSlowTimer, 35},
    kIncidentMarkTimer{enemy_keys::kIncidentMarkTimer, 36};
}  // namespace hot

// Where each hot field sits in one enemy record (see plume::RecordSlots), and which pack the
// record's kind belongs to, asked again when the kind or a pack changes.
struct FieldSlots : plume::RecordSlots<hot::FIELD_COUNT> {
    struct KindFacts {
        bool known = false;
        std::string kind;
        const void* expedition = nullptr;
        const void* pack = nullptr;
        bool expedition_kind = false, content_kind = false;
    } kind;
};
using HotRecord = plume::SlottedRecord<hot::FIELD_COUNT>;

template <class Record, class Key>
inline double num(const Record& d, const Key& key, double fallback) {
    const plume::Variant* v = d.find(key);
    return v ? v->as_float(fallback) : fallback;
}

template <class Record, class Key>
inline bool flag(const Record& d, const Key& key) {
    const plume::Variant* v = d.find(key);
    return v && v->as_bool(false);
}

template <class Record, class Key>
inline plume::Vector2 point(const Record& d, const Key& key, plume::Vector2 fallback) {
    const plume::Variant* v = d.find(key);
    return v && v->is_vector2() ? v->as_vector2() : fallback;
}

// A text key; `fallback` when absent or not a text.
template <class Record, class Key>
inline std::string text(const Record& d, const Key& key, const std::string& fallback) {
    const plume::Variant* v = d.find(key);
    return v && v->is_string() ? v->str() : fallback;
}

// The room's key as each kind of record reads it.
inline const plume::HashedKey& room_key(const plume::Dictionary&) { return kRoom; }
inline const Field& room_key(const HotRecord&) { return hot::kRoom; }

// The record's room, or the current room for a record without one.
template <class Record>
inline std::string room_of(const Record& d, const std::string& current_room) {
    const plume::Variant* v = d.find(room_key(d));
    if (v == nullptr || v->is_null()) return current_room;
    return v->as_string();
}

// Counts a timer down by delta, stopping at 0; gives the new value.
template <class Record, class Key>
inline double tick(Record& d, const Key& key, double delta, double fallback = 0.0) {
    plume::Variant* slot = d.find(key);
    const double v = std::max(0.0, (slot ? slot->as_float(fallback) : fallback) - delta);
    if (slot) *slot = v;
    else d[key] = v;
    return v;
}

// Whether the record stands in `room` (a record without a room stands in the current room).
template <class Record>
inline bool in_room(const Record& d, const std::string& room, const std::string& current_room) {
    const plume::Variant* v = d.find(room_key(d));
    if (v == nullptr || v->is_null()) return current_room == room;
    return v->is_string() ? v->str() == room : v->as_string() == room;
}

// Steps the records of `list` from the last down as step(index, record): a slot that holds no record
// is dropped, and a step may shrink the list under the loop (each index is checked before its step).
template <class Step>
void step_records_from_last(plume::Array& list, Step&& step) {
    for (int64_t i = static_cast<int64_t>(list.size()) - 1; i >= 0; --i) {
        if (i >= static_cast<int64_t>(list.size())) continue;
        const plume::Variant& slot = list[static_cast<size_t>(i)];
        if (!slot.is_dictionary()) {
            list.remove_at(static_cast<size_t>(i));
            continue;
        }
        step(static_cast<size_t>(i), slot.dict());
    }
}

inline double dist(plume::Vector2 a, plume::Vector2 b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The unit vector of v when it is longer than 0.01, else zero.
inline plume::Vector2 unit_or_zero(plume::Vector2 v) {
    const double l = std::sqrt(double(v.x) * v.x + double(v.y) * v.y);
    if (!(l > 0.01)) return {};
    return {v.x / l, v.y / l};
}

inline plume::Vector2 above(plume::Vector2 p, double units) { return {p.x, p.y - static_cast<float>(units)}; }

}  // namespace marrowby::enemy_keys
