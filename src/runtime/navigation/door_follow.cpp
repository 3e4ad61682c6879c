// Enemies following the officer through a door: queued with a delay that grows with their distance
// to the door, cancelled by going straight back, landed at the officer's arrival point.
#include "runtime/state/enemy_keys.hpp"
#include "runtime/navigation/runtime_navigation.hpp"
#include "plume/format.hpp"
#include "game/map_library.hpp"

namespace marrowby {

namespace {

using namespace enemy_keys;
using plume::Color;
using plume::Dictionary;
using plume::Vector2;

// Built once, so lookups during the countdown need not make a key each time. The texts have to
// match the literal keys with which schedule_enemy_door_follow writes its records.
const plume::Variant kFromRoom("from_room"), kToRoom("to_room"), kDelay("delay"), kEntry("entry");

const Vector2 FOLLOW_NOTICE_POS{640.0f, 200.0f};

}  // namespace

// A record without a uid reads as -1 and would match a query for -1; the scheduler turns negative
// uids away before it asks.
bool RuntimeNavigation::is_enemy_transfer_pending(int64_t uid) {
    for (const plume::Variant& v : door_enemy_transfers) {
        if (v.is_dictionary() && static_cast<int64_t>(num(v.dict(), kUid, -1.0)) == uid) return true;
    }
    return false;
}

// Drops the transfers that run against the given move: for a move from A to B, records queued from
// B to A go, and those from A to B stay.
void RuntimeNavigation::cancel_reverse_door_transfers(const std::string& from_room, const std::string& to_room) {
    // Walks from the end, so a removal does not shift the entries still to be visited. The
    // references v and tr must not be used after remove_at.
    for (int64_t i = static_cast<int64_t>(door_enemy_transfers.size()) - 1; i >= 0; --i) {
        const plume::Variant& v = door_enemy_transfers[static_cast<size_t>(i)];
        if (!v.is_dictionary()) continue;
        const Dictionary& tr = v.dict();
        if (text(tr, kFromRoom, "") == to_room && text(tr, kToRoom, "") == from_room)
            door_enemy_transfers.remove_at(static_cast<size_t>(i));
    }
}

// Queues the living enemies of the room being left, each with its own delay, and leaves the
// enemies themselves unchanged. update_door_enemy_transfers moves them once the delay has run out.
void RuntimeNavigation::schedule_enemy_door_follow(const std::string& from_room, const std::string& to_room,
                                                   plume::Rect2 source_door, plume::Vector2 target_pos) {
    const Vector2 centre = source_door.get_center();
    // Grown by 26 on each side: a door of 40 by 80 gives an area of 92 by 132 in which an enemy
    // counts as already at the door.
    const plume::Rect2 doorway = source_door.grow(26.0f);
    int64_t queued = 0;
    for (size_t i = 0; i < enemies.size(); ++i) {
        const plume::Variant& v = enemies[i];
        if (!v.is_dictionary()) continue;
        const Dictionary& e = v.dict();
        // Written as a negated comparison so that a NaN health is skipped along with zero and
        // negative ones.
        if (room_of(e, current_room) != from_room || !(num(e, kHp, 0.0) > 0.0)) continue;
        const plume::Variant* uid_value = e.find(kUid);
        const int64_t uid = uid_value ? uid_value->as_int(-1) : -1;
        // Landing finds the enemy again by uid, so one without a usable uid cannot be queued. One
        // already waiting keeps its first record and is not queued twice.
        if (uid < 0 || is_enemy_transfer_pending(uid)) continue;

        const Vector2 pos = point(e, kPos, Vector2());
        const double distance = dist(pos, centre);
        double delay;
        if (doorway.has_point(pos)) {
            delay = rng.randf_range(0.12, 0.32);
        } else {
            // The floor of 55 keeps the division sound for a zero or tiny speed. At distance 300,
            // speed 100 gives 3 seconds and speed 20 gives about 5.45, each plus the random 0.06
            // to 0.38.
            const double speed = std::max(55.0, num(e, kSpeed, 90.0));
            delay = std::clamp(distance / speed, 0.18, 6.5) + rng.randf_range(0.06, 0.38);
        }
        // The arrival point is stored now, so where the officer walks during the delay does not
        // change it.
        door_enemy_transfers.push_back(Dictionary{{"uid", uid},
                                                  {"from_room", from_room},
                                                  {"to_room", to_room},
                                                  {"delay", delay},
                                                  {"entry", target_pos},
                                                  {"distance", distance}});
        ++queued;
    }
    if (queued > 0)
        add_floater(plume::fmt("%d THREAT%s FOLLOWING THROUGH", queued, queued == 1 ? "" : "S"), FOLLOW_NOTICE_POS,
                    Color::from_hex("#e5b16b"), 1.25, true);
}

// Counts the records down and lands the enemies whose time is up. A record is removed before its
// enemy is checked, so a transfer whose enemy has gone or changed rooms is dropped, not tried
// again.
void RuntimeNavigation::update_door_enemy_transfers(double delta) {
    step_records_from_last(door_enemy_transfers, [&](size_t i, Dictionary tr) {
        const double delay = num(tr, kDelay, 0.0) - delta;
        // Written into the shared record, so the rest carries over to the next call: 0.3 with a
        // delta of 0.1 leaves 0.2.
        tr[kDelay] = delay;
        if (delay > 0.0) return;
        door_enemy_transfers.remove_at(i);

        const plume::Variant* uid_value = tr.find(kUid);
        const int64_t uid = uid_value ? uid_value->as_int(-1) : -1;
        // The enemy list may have changed during the delay, so the enemy is looked up by uid
        // instead of by a remembered position.
        const int64_t index = get_enemy_index_by_uid(uid);
        if (index < 0 || index >= static_cast<int64_t>(enemies.size())) return;
        const plume::Variant& enemy_slot = enemies[static_cast<size_t>(index)];
        if (!enemy_slot.is_dictionary()) return;
        // The list's own record: the edits below land in place, no index is kept.
        Dictionary e = enemy_slot.dict();
        if (static_cast<int64_t>(num(e, kUid, -1.0)) != uid) return;
        // An enemy that is no longer in the room it was queued from stays where it is.
        if (room_of(e, current_room) != text(tr, kFromRoom, "")) return;

        std::string room = text(tr, kToRoom, "");
        if (room.empty()) room = current_room;
        const plume::Variant* entry_value = tr.find(kEntry);
        const Vector2 entry = entry_value && entry_value->is_vector2() ? entry_value->as_vector2()
                                                                       : map_lib->get_room_spawn(selected_map, room);
        e[kRoom] = room;
        // The arrival point suited the officer, not necessarily this enemy, so a free spot is
        // searched around it with the enemy's own radius.
        e[kPos] = find_safe_room_position(room, entry, enemy_navigation_radius(e));
        // No hurting the officer at the instant of arrival.
        e[kTouchCd] = std::max(0.65, num(e, kTouchCd, 0.0));
        // Announced only when the enemy lands in the room the officer is in now, which may differ
        // from the one at queueing.
        if (room == current_room)
            add_floater("THREAT ENTERED FROM LAST AREA", above(point(e, kPos, entry), 42.0), Color::from_hex("#e0ad68"),
                        0.85);
    });
}

}  // namespace marrowby
