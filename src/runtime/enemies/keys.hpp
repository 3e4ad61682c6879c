#pragma once
// Small readers and writers of open enemy and projectile records, with keys built once: the enemy
// pass reads a few dozen keys of every enemy each frame.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "plume/math.hpp"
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
    kRushWindup("rush_windup"), kRushActive("rush_active"), kRushTimer("rush_timer"), kRushDir("rush_dir");

template <class Key>
inline double num(const plume::Dictionary& d, const Key& key, double fallback) {
    const plume::Variant* v = d.find(key);
    return v ? v->as_float(fallback) : fallback;
}

template <class Key>
inline bool flag(const plume::Dictionary& d, const Key& key) {
    const plume::Variant* v = d.find(key);
    return v && v->as_bool(false);
}

template <class Key>
inline plume::Vector2 point(const plume::Dictionary& d, const Key& key, plume::Vector2 fallback) {
    const plume::Variant* v = d.find(key);
    return v && v->is_vector2() ? v->as_vector2() : fallback;
}

// A text key; `fallback` when absent or not a text.
template <class Key>
inline std::string text(const plume::Dictionary& d, const Key& key, const std::string& fallback) {
    const plume::Variant* v = d.find(key);
    return v && v->is_string() ? v->str() : fallback;
}

// The record's room, or the current room for a record without one.
inline std::string room_of(const plume::Dictionary& d, const std::string& current_room) {
    const plume::Variant* v = d.find(kRoom);
    if (v == nullptr || v->is_null()) return current_room;
    return v->as_string();
}

// Counts a timer down by delta, stopping at 0; gives the new value.
template <class Key>
inline double tick(plume::Dictionary& d, const Key& key, double delta, double fallback = 0.0) {
    plume::Variant* slot = d.find(key);
    const double v = std::max(0.0, (slot ? slot->as_float(fallback) : fallback) - delta);
    if (slot) *slot = v;
    else d[key] = v;
    return v;
}

// Whether the record stands in `room` (a record without a room stands in the current room).
inline bool in_room(const plume::Dictionary& d, const std::string& room, const std::string& current_room) {
    const plume::Variant* v = d.find(kRoom);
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
