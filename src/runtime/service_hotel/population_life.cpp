// The hotel's life: the staff at their posts, guests alone and in families arriving, walking from
// activity to activity and room to room, asking for work, and leaving. Only the officer's room
// walks and is drawn; the rest of the hotel is ticked coarsely.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <deque>
#include <optional>
#include <vector>

#include "game/map_library.hpp"
#include "runtime/service_hotel/runtime_service_hotel.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

namespace {

using plume::Dictionary;
using plume::Vector2;

// Guests queue at FRONT_DESK while the worker stands at DESK_POST, 80 units to the left. The
// officer's distance is also measured from FRONT_DESK.
const Vector2 FRONT_DESK(330, 300);
const Vector2 DESK_POST(250, 300);
const Vector2 BACKROOM_POST(610, 520);
const Vector2 KITCHEN_HOME(650, 340);
// Both ends of a stay use this point: newcomers appear around it, and a departing guest is put
// here before walking 60 units further down.
const Vector2 ENTRANCE_POINT(640, 590);
const Vector2 LOUNGE_SEATS[] = {{780, 360}, {820, 410}, {1020, 410}, {1160, 570}};
const Vector2 COOK_STATIONS[] = {{360, 300}, {620, 390}, {900, 300}, {780, 540}};
// Seconds between decisions for people in other rooms. Their wait still changes every frame; only
// the acting on it is held back.
constexpr double OFFSCREEN_TICK = 0.28;

// initial is how many guests are placed at set-up; target is the number later arrivals fill up to.
struct GuestRow {
    const char* difficulty;
    int64_t initial, target;
};
constexpr GuestRow GUEST_ROWS[] = {{"weenie", 16, 20},        {"standard", 24, 32}, {"understaffed", 28, 38},
                                   {"crime", 32, 44},         {"mega", 36, 52},     {"raid", 40, 58},
                                   {"nightmare_raid", 44, 64}};

// A difficulty without a row gets the second one, standard, with 24 guests at first and 32 later.
const GuestRow& guest_row(const std::string& d) {
    for (const GuestRow& r : GUEST_ROWS)
        if (d == r.difficulty) return r;
    return GUEST_ROWS[1];
}

enum class Member { Adult, Child, Dog };
// The first member becomes the leader and must be an Adult: may_act accepts only the role "guest",
// so a family led by a child or dog would never decide anything.
const std::vector<std::vector<Member>> FAMILY_TEMPLATES = {{Member::Adult, Member::Adult, Member::Child},
                                                           {Member::Adult, Member::Adult, Member::Child, Member::Dog},
                                                           {Member::Adult, Member::Adult, Member::Child, Member::Child},
                                                           {Member::Adult, Member::Child, Member::Child, Member::Child},
                                                           {Member::Adult, Member::Adult},
                                                           {Member::Adult, Member::Child}};
// Indexed by a member's place in the template, so no template may be longer than this list. The
// leader's offset is zero because the others are placed relative to the leader.
const Vector2 MEMBER_OFFSETS[] = {{0, 0}, {-30, 20}, {28, 22}, {38, -18}, {-40, -18}};

// substr cuts at the end of s, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Key: a key's text, or a plume::HashedKey where a read repeats every frame.
template <class Key>
std::string text(const Dictionary& d, const Key& key) {
    return d.get(key, "").as_string();
}
template <class Key>
double real(const Dictionary& d, const Key& key, double fallback = 0.0) {
    return d.get(key, fallback).as_float(fallback);
}
template <class Key>
Vector2 point(const Dictionary& d, const Key& key) {
    return d.get(key, Vector2()).as_vector2();
}

// The prefix takes in guest_child and guest_dog too, so the whole family is bound by the door
// rules for guests.
bool is_guest(const Dictionary& npc) { return starts_with(text(npc, "role"), "guest"); }

// Only a lone guest or a family's leader decides for the family.
bool may_act(const Dictionary& npc) {
    // The exact role shuts out children and dogs. A second adult has the role but also a group_id
    // and no leader flag, so that one is refused as well.
    return text(npc, "role") == "guest" &&
           (npc.get("group_id", int64_t(-1)).as_int(-1) < 0 || npc.get("group_leader", false).booleanize());
}

// Checked against the room behind a door, for walked and for off-screen moves alike.
bool guest_may_enter(const std::string& room) { return room != "backroom" && room != "kitchen"; }

// Keys of the per-frame pass made once: every person is visited every frame, most off screen.
const plume::HashedKey kAge("age"), kRole("role"), kRoom("room"), kWait("wait"), kGroupId("group_id"),
    kGroupLeader("group_leader"), kGroupLeaderUid("group_leader_uid"), kGroupOffset("group_offset"), kUid("uid"),
    kTarget("target"), kPos("pos"), kActivity("activity"), kNavTimer("nav_timer"), kNavPoint("nav_point"),
    kSpeed("speed"), kPhase("phase"), kLastPos("last_pos"), kStuckTimer("stuck_timer");

// The same keys as the population pass finds them in each record's slots.
const plume::RecordField fAge{kAge, 0}, fRole{kRole, 1}, fRoom{kRoom, 2}, fWait{kWait, 3}, fGroupId{kGroupId, 4},
    fGroupLeader{kGroupLeader, 5}, fGroupLeaderUid{kGroupLeaderUid, 6}, fGroupOffset{kGroupOffset, 7}, fUid{kUid, 8},
    fTarget{kTarget, 9}, fPos{kPos, 10}, fActivity{kActivity, 11};

// An absent key reads as -1, the same value a record uses for no group and no leader.
template <class Record, class Key>
int64_t int_at(const Record& d, const Key& key) {
    const plume::Variant* v = d.find(key);
    return v ? v->as_int(-1) : -1;
}

template <class Record, class Key>
bool flag_at(const Record& d, const Key& key) {
    const plume::Variant* v = d.find(key);
    return v && v->booleanize();
}

template <class Record, class Key>
Vector2 point_at(const Record& d, const Key& key) {
    const plume::Variant* v = d.find(key);
    return v ? v->as_vector2() : Vector2();
}

// The text under key is `s` (an absent key reads as the empty text), without copying it.
template <class Record, class Key>
bool text_is(const Record& d, const Key& key, std::string_view s) {
    const plume::Variant* v = d.find(key);
    if (!v) return s.empty();
    return v->is_string() ? v->str() == s : v->as_string() == s;
}

// The desk worker and the cook keep their own time at their posts.
template <class Record>
bool is_staff_at_post(const Record& npc) {
    // The role is looked up once and compared through a view, so this per-frame question copies no
    // text. The slower comparison below handles a role that is absent or not a string.
    const plume::Variant* role = npc.find(fRole);
    if (role && role->is_string()) {
        const std::string_view r = role->str();
        return r == "desk_worker" || r == "cook";
    }
    return text_is(npc, fRole, "desk_worker") || text_is(npc, fRole, "cook");
}

// A key absent on one side equals an empty text on the other, as in text_is.
template <class A, class B>
bool same_text(const A& a, const B& b, const plume::RecordField& key) {
    const plume::Variant* va = a.find(key);
    if (va && va->is_string()) return text_is(b, key, va->str());
    return text_is(b, key, va ? va->as_string() : std::string());
}

// Adds to a number in place; an absent key counts as 0 and is added.
template <class Record, class Key>
void add_at(Record& d, const Key& key, double delta) {
    plume::Variant& v = d[key];
    v = v.as_float(0.0) + delta;
}

}  // namespace

// ---- tables ----

int64_t RuntimeServiceHotel::hotel_target_guest_count() { return guest_row(selected_difficulty).target; }
int64_t RuntimeServiceHotel::hotel_initial_guest_count() { return guest_row(selected_difficulty).initial; }

// A room's weight is how often it is repeated, 21 entries in all. init_hotel_population goes
// through them in this order, so the order counts too: with 16 guests it takes at most 16 turns
// and gets no further than east_hall, before the parking lots and bathrooms.
plume::Array RuntimeServiceHotel::hotel_guest_spawn_rooms() {
    plume::Array rooms;
    auto add = [&](const char* room, int times) {
        for (int i = 0; i < times; ++i) rooms.push_back(room);
    };
    add("lobby", 4);
    add("main_hall", 3);
    for (const char* room : {"entrance", "convention_center", "bar", "pool_gym", "east_hall"}) add(room, 2);
    for (const char* room : {"front_parking", "outer_parking", "bathroom_a", "bathroom_b"}) add(room, 1);
    return rooms;
}

// Wraps either way round the four stations: 4 gives 0, and -1 gives (-1 + 4) % 4 = 3.
plume::Vector2 RuntimeServiceHotel::hotel_cook_station(int64_t index) {
    return COOK_STATIONS[size_t(((index % 4) + 4) % 4)];
}

// The same flag sends the worker to the backroom in hold_hotel_staff, so the desk loses its
// service and its worker together.
bool RuntimeServiceHotel::hotel_get_desk_worker_available() { return !hotel_worker_hidden; }

// Chooses a spot and the activity name that goes with it, without changing npc. linger_hotel_npc
// later acts on some of these names, such as front_desk, lobby_seat and sink, so a name changed
// here must be changed there.
plume::Dictionary RuntimeServiceHotel::hotel_room_activity_target(const std::string& room_id, plume::Dictionary npc) {
    auto pick = [&](double x0, double x1, double y0, double y1) {
        return Vector2(float(rng.randf_range(x0, x1)), float(rng.randf_range(y0, y1)));
    };
    auto result = [](Vector2 target, const char* activity) {
        return Dictionary{{"target", target}, {"activity", activity}};
    };
    if (room_id == "lobby") {
        // One roll is split three ways: 28% go to the desk, the next 32% to a seat and the
        // remaining 40% wander. A roll of 0.5 gives a seat.
        const double roll = rng.randf();
        if (roll < 0.28) return result(FRONT_DESK, "front_desk");
        if (roll < 0.6) return result(LOUNGE_SEATS[rng.randi_range(0, 3)], "lobby_seat");
        return result(random_open_room_point(room_id), "wander");
    }
    if (room_id == "bathroom_a" || room_id == "bathroom_b")
        return rng.randf() < 0.65 ? result(Vector2(980, 500), "sink") : result(Vector2(420, 320), "bathroom");
    if (room_id == "bar") return result(pick(300, 1050, 350, 560), "bar");
    if (room_id == "pool_gym") return result(pick(650, 1100, 280, 560), "gym");
    if (room_id == "convention_center") return result(pick(220, 1080, 260, 560), "event");
    // Anyone else in the kitchen falls through to wandering.
    if (room_id == "kitchen" && text(npc, "role") == "cook") return result(pick(260, 1000, 260, 560), "cook");
    return result(random_open_room_point(room_id), "wander");
}

// ---- set-up ----

int64_t RuntimeServiceHotel::spawn_hotel_family_group(const std::string& room_id, plume::Vector2 pos) {
    // Creates one family around pos and returns its size, so the caller can count the places it
    // used. The members share the group number taken here.
    const int64_t group = hotel_group_uid;
    hotel_group_uid += 1;
    const std::vector<Member>& members =
        FAMILY_TEMPLATES[size_t(rng.randi_range(0, int64_t(FAMILY_TEMPLATES.size()) - 1))];
    // The leader is created first, with -1 here; the members after it get the leader's real uid.
    // This also puts the leader ahead of the family in the list, which update_hotel_population
    // depends on.
    int64_t leader = -1;
    for (size_t k = 0; k < members.size(); ++k) {
        const Vector2 offset = MEMBER_OFFSETS[k];
        // The offset can land in an obstacle, so each member's own spot is searched for instead of
        // trusting pos + offset.
        const Vector2 at = find_safe_room_position(room_id, pos + offset, 12.0);
        Dictionary data{{"group_id", group}, {"leader_uid", leader}, {"offset", offset}, {"leader", k == 0}};
        int64_t uid = -1;
        if (members[k] == Member::Dog) {
            static const char* BREEDS[] = {"dog_bulldog", "dog_shepherd", "dog_hound"};
            const std::string breed = BREEDS[rng.randi_range(0, 2)];
            data.set("special_sprite", breed);
            uid = spawn_hotel_npc(breed, "guest_dog", room_id, at, false, data);
        } else {
            uid = spawn_hotel_npc("hotel_guest", members[k] == Member::Child ? "guest_child" : "guest", room_id, at,
                                  false, data);
        }
        // This handle shares its data with the entry just appended, so the changes below reach the
        // list without being written back.
        Dictionary npc = hotel_population[hotel_population.size() - 1].as_dictionary();
        // Children and dogs get a quicker range than the 55 to 82 drawn for everyone, which helps
        // them keep up with a moving leader.
        if (members[k] == Member::Child) npc.set("speed", rng.randf_range(62.0, 88.0));
        if (members[k] == Member::Dog) npc.set("speed", rng.randf_range(72.0, 96.0));
        if (k == 0) {
            leader = uid;
            // The leader's uid is known only once the record has been made, so its link to itself
            // is filled in afterwards.
            npc.set("group_leader_uid", uid);
        }
    }
    return int64_t(members.size());
}

// Starts the population afresh. The list is emptied before the counters go back to 1, so no old
// record can share a uid with a new one.
void RuntimeServiceHotel::init_hotel_population() {
    hotel_population.clear();
    init_hotel_parked_cars();
    hotel_npc_uid = 1;
    hotel_group_uid = 1;

    // The five staff come first and take uids 1 to 5; guests start at 6.
    spawn_hotel_npc("brisa", "manager", "lobby", Vector2(560, 330), true);
    spawn_hotel_npc("hotel_staff", "desk_worker", "lobby", DESK_POST, true);
    spawn_hotel_npc("hotel_cook", "cook", "kitchen", KITCHEN_HOME, true);
    spawn_hotel_npc("hotel_staff", "staff_roamer", "lobby", Vector2(900, 330), true);
    spawn_hotel_npc("hotel_staff", "staff_roamer", "main_hall", Vector2(720, 390), true);

    const plume::Array rooms = hotel_guest_spawn_rooms();
    const int64_t wanted = hotel_initial_guest_count();
    int64_t placed = 0;
    // Each turn moves one entry on through the weighted rooms, whether it places one guest or a
    // family. A family needs only two free places, so the total can pass wanted: 22 of 24 placed
    // plus a family of four makes 26.
    for (size_t turn = 0; placed < wanted; ++turn) {
        const std::string room = rooms[turn % rooms.size()].as_string();
        if (rng.randf() < 0.52 && wanted - placed >= 2)
            placed += spawn_hotel_family_group(room, random_open_room_point(room));
        else {
            spawn_hotel_npc("hotel_guest", "guest", room, random_open_room_point(room));
            placed += 1;
        }
    }
    hotel_npc_spawn_timer = rng.randf_range(2.5, 5.0);
}

// ---- doors ----

plume::Dictionary RuntimeServiceHotel::hotel_begin_visible_transition(plume::Dictionary npc) {
    // Sends someone on screen walking to a door; linger_hotel_npc completes the move on arrival.
    // Without a map or a door they may use, the record comes back unchanged.
    if (!map_lib) return npc;
    const std::string room = text(npc, "room");
    const bool guest = is_guest(npc);
    // Forbidden doors are dropped before the draw, so a guest who has some permitted door gets
    // one.
    std::vector<plume::VariantView> allowed;
    const plume::DictionaryView room_rec = map_lib->get_room(selected_map, room);
    for (const plume::VariantView door : room_rec.get("doors").arr()) {
        if (!door.is_dictionary()) continue;
        if (guest && !guest_may_enter(door.dict().get("to_room").as_string())) continue;
        allowed.push_back(door);
    }
    if (allowed.empty()) return npc;
    const plume::DictionaryView door = allowed[size_t(rng.randi_range(0, int64_t(allowed.size()) - 1))].dict();
    const plume::Rect2 rect = HeldMapLibrary::rect_from_value(door.get("rect"));
    const std::string to_room = door.get("to_room").as_string();
    npc.set("target", rect.get_center());
    npc.set("activity", "transition");
    // A door without a destination leads back into the same room, so the walk still ends in a
    // valid place.
    npc.set("next_room", to_room.empty() ? room : to_room);
    npc.set("next_pos", door.get("to_pos").as_point(Vector2(640, 430)));
    // Waiting is timed from the door, not from the activity just ended.
    npc.set("wait", 0.0);
    return npc;
}

// The off-screen counterpart of hotel_begin_visible_transition: nobody sees the walk, so the
// person changes rooms at once.
plume::Dictionary RuntimeServiceHotel::hotel_transition_npc(plume::Dictionary npc) {
    if (!map_lib) return npc;
    const plume::DictionaryView room_rec = map_lib->get_room(selected_map, text(npc, "room"));
    std::vector<plume::VariantView> doors;
    for (const plume::VariantView door : room_rec.get("doors").arr())
        if (door.is_dictionary()) doors.push_back(door);
    if (doors.empty()) return npc;
    const plume::DictionaryView door = doors[size_t(rng.randi_range(0, int64_t(doors.size()) - 1))].dict();
    const std::string to_room = door.get("to_room").as_string();
    // Here the door is drawn first and judged afterwards. A guest who draws the kitchen stays put
    // until the next attempt.
    if (to_room.empty() || (is_guest(npc) && !guest_may_enter(to_room))) return npc;
    enter_hotel_room(npc, to_room, door.get("to_pos").as_point(Vector2(640, 430)), 16.0);
    return npc;
}

void RuntimeServiceHotel::enter_hotel_room(plume::Dictionary& npc, const std::string& room, plume::Vector2 near,
                                           double radius) {
    // The room must be set before take_new_hotel_activity, which picks a target in whatever room
    // the record names. The pending door is erased so that it can't be used again.
    npc.set("room", room);
    npc.set("pos", find_safe_room_position(room, near, radius));
    npc.erase("next_room");
    npc.erase("next_pos");
    take_new_hotel_activity(npc);
}

// Gives the person something to do in the room they are in now, and restarts the wait so the old
// activity's time isn't counted towards the new one.
void RuntimeServiceHotel::take_new_hotel_activity(plume::Dictionary& npc) {
    const Dictionary next = hotel_room_activity_target(text(npc, "room"), npc);
    // If no target was given, the person's own position serves, which means staying where they
    // are.
    npc.set("target", next.get("target", npc.get("pos", Vector2())));
    npc.set("activity", next.get("activity", "wander"));
    npc.set("wait", 0.0);
}

// ---- per frame ----

void RuntimeServiceHotel::arrive_hotel_guests() {
    // The timer runs on below zero while the hotel is full and is reset only after an arrival.
    // Once a place opens, the next guest therefore comes without a further delay.
    if (!hotel_clocked_in || hotel_npc_spawn_timer > 0.0) return;
    const int64_t missing = hotel_target_guest_count() - hotel_group_member_count();
    if (missing <= 0) return;
    // Two lone guests come together only when at least eight are missing, and then in 38% of
    // cases.
    const int64_t singles = (missing >= 8 && rng.randf() < 0.38) ? 2 : 1;
    // Two free places are enough for a family of up to four, so the target can be passed by two.
    if (rng.randf() < 0.48 && missing >= 2) {
        spawn_hotel_family_group("entrance", find_safe_room_position("entrance", ENTRANCE_POINT, 15.0));
    } else {
        const Vector2 doors[] = {ENTRANCE_POINT, Vector2(674, 590)};
        // The count is taken again before each guest so that a pair stops at the target. The
        // second one uses the other point, 34 units to the right, and doors holds just the two
        // that singles can ask for.
        for (int64_t k = 0; k < singles && hotel_group_member_count() < hotel_target_guest_count(); ++k)
            spawn_hotel_npc("hotel_guest", "guest", "entrance", find_safe_room_position("entrance", doors[k], 15.0));
    }
    hotel_npc_spawn_timer = rng.randf_range(2.8, 6.0);
}

// False when the record was removed.
bool RuntimeServiceHotel::keep_hotel_follower(HotelRecord& npc, size_t index, std::vector<HotelLeader>& leaders) {
    // Keeps a family member beside its leader. The lookup is a binary search, so leaders must be
    // sorted by uid with no duplicates.
    const int64_t uid = int_at(npc, fGroupLeaderUid);
    const auto found = std::lower_bound(leaders.begin(), leaders.end(), uid,
                                        [](const HotelLeader& l, int64_t u) { return l.uid < u; });
    if (found == leaders.end() || found->uid != uid) {
        // This is how a family leaves: only the leader walks out, and the others are removed once
        // their leader is no longer found.
        hotel_population.remove_at(index);
        return false;
    }
    // A leader taken out this frame is still followed this frame, through slots of its own.
    std::optional<plume::RecordSlots<HOTEL_HOT_FIELDS>> spare;
    HotelRecord leader(found->record,
                       found->index < hotel_field_slots_.size() ? hotel_field_slots_[found->index] : spare.emplace());
    const Vector2 offset = point_at(npc, fGroupOffset);
    // When the leader has changed rooms, the follower is set down beside them instead of looking
    // for a door of its own.
    if (!same_text(leader, npc, fRoom)) {
        const std::string room = text(found->record, "room");
        npc[fRoom] = room;
        npc[fPos] = find_safe_room_position(room, point(found->record, "pos") + offset, 12.0);
    }
    // Renewed every frame, so the family trails a walking leader in formation, each at their own
    // offset.
    npc[fTarget] = point_at(leader, fPos) + offset;
    const plume::Variant* activity = npc.find(fActivity);
    // The text is written only when it differs, which spares a rewrite for each follower in each
    // frame.
    if (!activity || !activity->is_string() || activity->str() != "group_follow") npc[fActivity] = "group_follow";
    return true;
}

// Runs for the desk worker and the cook in whatever room they are, before the frame decides
// whether they are on screen, since it may move them to another room.
void RuntimeServiceHotel::hold_hotel_staff(plume::Dictionary& npc, double delta) {
    const bool desk_worker = text_is(npc, kRole, "desk_worker");
    if (!desk_worker && !text_is(npc, kRole, "cook")) return;
    const std::string role = text(npc, kRole);
    if (role == "desk_worker") {
        const std::string post_room = hotel_worker_hidden ? "backroom" : "lobby";
        const Vector2 post = hotel_worker_hidden ? BACKROOM_POST : DESK_POST;
        // The worker is moved at once, not walked, when hotel_worker_hidden changes. After that
        // the room matches and this is skipped.
        if (text(npc, kRoom) != post_room) {
            npc.set(kRoom, post_room);
            npc.set(kPos, find_safe_room_position(post_room, post, 16.0));
        }
        // Set again each frame, so a random target given by walk_hotel_npc to a stuck worker lasts
        // only until the next frame.
        npc.set(kTarget, post);
        npc.set(kActivity, "staff");
    } else if (role == "cook") {
        if (text(npc, kRoom) != "kitchen") {
            npc.set(kRoom, "kitchen");
            npc.set(kPos, find_safe_room_position("kitchen", KITCHEN_HOME, 15.0));
        }
        // Time at a station counts only within 12 units of it, or before the first cooking
        // activity is set. More than 1.8 seconds there sends the cook on to the next station.
        if (text(npc, kActivity) != "cook" || point(npc, kPos).distance_to(point(npc, kTarget)) <= 12.0) {
            npc.set(kWait, real(npc, kWait) + delta);
            if (real(npc, kWait) > 1.8) {
                const int64_t station = npc.get("cook_station", int64_t(0)).as_int() + 1;
                // After station 3 comes 4, stored as 0; hotel_cook_station wraps the unreduced 4
                // to the same place.
                npc.set("cook_station", station % 4);
                npc.set(kTarget, find_safe_room_position("kitchen", hotel_cook_station(station), 15.0));
                npc.set(kActivity, "cook");
                npc.set(kWait, 0.0);
            }
        }
    }
}

// False when the record was removed.
bool RuntimeServiceHotel::tick_offscreen_hotel_npc(plume::Dictionary& npc, size_t index, bool tick) {
    // Off screen, wait counts down every frame, so a negative value tells how long someone has
    // been idle there. Decisions on it are made only on a tick.
    if (!tick) return true;
    const double wait = real(npc, kWait);
    // Nobody sees this guest walk out, so three seconds below zero stand in for the walk. The
    // index is no longer valid after the removal, hence the false.
    if (is_guest(npc) && text(npc, kActivity) == "leave" && text(npc, kRoom) == "entrance" && wait < -3.0) {
        hotel_population.remove_at(index);
        return false;
    }
    // Followers are excluded because they change rooms with their leader; staff are excluded by
    // their role.
    if (may_act(npc) && wait <= -5.0) {
        npc = hotel_transition_npc(npc);
        // Starting from 2 to 6 and counting down to -5, the next attempt comes 7 to 11 seconds
        // later. This holds even when the door drawn was refused.
        npc.set("wait", rng.randf_range(2.0, 6.0));
    }
    return true;
}

// Moves someone one frame's step towards the current waypoint, not straight at the target, then
// deals with being blocked or stuck.
void RuntimeServiceHotel::walk_hotel_npc(plume::Dictionary& npc, double delta) {
    const std::string role = text(npc, kRole);
    const std::string room = text(npc, kRoom);
    const bool small = role == "guest_child" || role == "guest_dog";
    const Vector2 pos = point(npc, kPos);
    const Vector2 target = point(npc, kTarget);

    double nav_timer = real(npc, kNavTimer) - delta;
    Vector2 waypoint = point(npc, kNavPoint);
    // The route is asked for again when the waypoint is nearly reached or its time is up. The
    // random part of 0.78 to 1.08 seconds keeps the whole crowd from asking in the same frame.
    if (nav_timer <= 0.0 || pos.distance_to(waypoint) < 18.0) {
        waypoint = navigation_waypoint(pos, target, 15.0, room);
        nav_timer = 0.78 + rng.randf_range(0.0, 0.3);
    }
    // Capped at the distance left, so a long frame can't carry the walker past the waypoint and
    // back.
    const double step = std::min(real(npc, kSpeed, 60.0) * delta, double(pos.distance_to(waypoint)));
    const Vector2 heading = (waypoint - pos).normalized();
    const double radius = small ? 12.0 : 15.0;
    Vector2 moved_to = resolve_map_collision(pos, pos + heading * float(step), radius);
    // Met head-on, a round edge stops the slide dead: the straight-line test samples every 30
    // units and the grid checks only cell centres, so a line the navigation calls clear, or the
    // way between two open cells, can graze a round obstacle. The walker stood against it until it
    // gave its spot up; it steps aside instead, to the side that gets it on.
    if (step > 0.0 && moved_to.distance_to(pos) < 0.25 * step) {
        // The heading turned a quarter: walking along (1, 0) gives (0, 1), and s picks that side
        // or its opposite.
        const Vector2 side(-heading.y, heading.x);
        float best = (moved_to - pos).dot(heading);
        for (const float s : {1.0f, -1.0f}) {
            const Vector2 tried =
                resolve_map_collision(pos, pos + (heading + side * s).normalized() * float(step), radius);
            // Only progress along the heading counts, so a sidestep is taken when it gains ground
            // over the best move so far. The small margin stops rounding from deciding between
            // equal moves.
            if ((tried - pos).dot(heading) > best + 1e-4f) {
                best = (tried - pos).dot(heading);
                moved_to = tried;
            }
        }
    }
    npc.set(kPos, moved_to);
    npc.set(kPhase, real(npc, kPhase) + 8.0 * delta);
    npc.set(kLastPos, pos);

    double stuck = real(npc, kStuckTimer);
    // Being stuck builds up at the rate of time and fades twice as fast: 0.6 seconds of standing
    // is forgotten after 0.3 seconds of walking. A brief block therefore doesn't cost the target.
    stuck = moved_to.distance_to(pos) < 0.16 ? stuck + delta : std::max(0.0, stuck - 2.0 * delta);
    if (stuck > 1.0) {
        // A spot that can't be reached is given up for a random one in the same room. The zeroed
        // timer forces a new route next frame, as the stored waypoint still belongs to the old
        // target.
        npc.set(kTarget, random_open_room_point(room));
        nav_timer = 0.0;
        stuck = 0.0;
    }
    npc.set(kStuckTimer, stuck);
    npc.set(kNavTimer, nav_timer);
    npc.set(kNavPoint, waypoint);

    // The chance is scaled by delta to be independent of the frame rate: 0.004 per second, or
    // about one spill in 250 seconds of walking for each lone guest.
    if (role == "guest" && npc.get(kGroupId, int64_t(-1)).as_int(-1) < 0 && (room == "lobby" || room == "main_hall") &&
        rng.randf() < 0.004 * delta)
        spawn_rng_service_task("spill");
}

// False when the record was removed.
bool RuntimeServiceHotel::linger_hotel_npc(plume::Dictionary& npc, size_t index, double delta) {
    // Called for someone on screen who has reached the target. Here wait counts up, and the
    // activity decides what its passing leads to.
    const std::string activity = text(npc, "activity");
    double wait = real(npc, "wait") + delta;
    npc.set("wait", wait);
    // Second half of hotel_begin_visible_transition: the door has been reached, so the stored room
    // and position are used now.
    if (activity == "transition") {
        const std::string next = npc.get("next_room", npc.get("room", "")).as_string();
        enter_hotel_room(npc, next, npc.get("next_pos", Vector2(640, 430)).as_vector2(Vector2(640, 430)), 15.0);
        return true;
    }
    if (activity == "front_desk") {
        const bool worker = hotel_get_desk_worker_available();
        const bool officer = current_room == "lobby" && player_pos.distance_to(FRONT_DESK) <= 75.0;
        // Worker and officer each add one to the pace. One delta was already added above, so only
        // the surplus follows. A guest is done after about 8 seconds with nobody there, 4 with one
        // of them and 2.7 with both.
        const double speed = 1.0 + (worker ? 1.0 : 0.0) + (officer ? 1.0 : 0.0);
        wait += delta * (speed - 1.0);
        npc.set("wait", wait);
        // True in many frames between 5 and 8 seconds, so service_task_family_ready is asked
        // before each task is made.
        if (!worker && !officer && wait > 5.0 && service_task_family_ready("front_desk"))
            add_service_task(make_service_task("front_desk_waiting", "lobby", FRONT_DESK,
                                               "A guest has been waiting at the front desk while the worker is "
                                               "missing.",
                                               "HELPING WAITING GUEST...", "customer_task", 40, "npc", 2.0),
                             true);
        if (wait > 8.0) take_new_hotel_activity(npc);
        return true;
    }
    // A follower takes up nothing alone; its next target comes from the leader.
    if (activity == "group_follow") {
        npc.set("wait", 0.0);
        return true;
    }
    // The limit is drawn anew each frame: nobody moves on before 3 seconds and nobody stays past
    // 7. At 4 seconds the chance is a quarter per frame, so most stays end soon after 3.
    if (wait <= rng.randf_range(3.0, 7.0)) return true;

    const bool acts = may_act(npc);
    if (acts) {
        if (activity == "lobby_seat" && rng.randf() < 0.25) spawn_rng_service_task("trash");
        if (activity == "sink" && rng.randf() < 0.3) spawn_rng_service_task("bathroom_fixture");
        // The wish to leave is considered only as an activity ends, never before an age of 120
        // seconds, and the flag is acted on further down in this same call.
        if (real(npc, "age") > rng.randf_range(120.0, 220.0) && rng.randf() < 0.18) npc.set("leaving", true);
    }
    // Must come before the test of leaving, which stays true: otherwise a guest at the exit would
    // be put back at the entrance point to walk out again.
    if (activity == "leave" && current_room == "entrance") {
        hotel_population.remove_at(index);
        return false;
    }
    if (acts && npc.get("leaving", false).booleanize()) {
        // The guest is moved to the entrance directly from any room, so only the last few steps
        // are walked. A family follows through keep_hotel_follower.
        npc.set("room", "entrance");
        npc.set("pos", ENTRANCE_POINT);
        npc.set("target", Vector2(640, 650));
        npc.set("activity", "leave");
        npc.set("wait", 0.0);
    } else if (acts && rng.randf() < 0.32) {
        // Of those who may act and aren't leaving, 32% head for a door; the rest find something
        // else to do in the room.
        npc = hotel_begin_visible_transition(npc);
    } else {
        take_new_hotel_activity(npc);
    }
    return true;
}

// Advances everyone by one frame: arrivals first, so newcomers are included in the slots and
// leaders built next, then one pass over the list in which each person is followed up, held,
// walked or left to linger.
void RuntimeServiceHotel::update_hotel_population(double delta) {
    if (selected_game_mode != "unarmed") return;
    hotel_npc_spawn_timer -= delta;
    hotel_background_tick_timer -= delta;
    const bool tick = hotel_background_tick_timer <= 0.0;
    // Set to the full interval rather than added to, so a long frame brings one tick and not
    // several in a row.
    if (tick) hotel_background_tick_timer = OFFSCREEN_TICK;

    arrive_hotel_guests();

    // The slots follow the list's indices; a record that moved to another index is found anew.
    std::deque<plume::RecordSlots<HOTEL_HOT_FIELDS>>& slots = hotel_field_slots_;
    if (slots.size() > hotel_population.size())
        slots.erase(slots.begin() + static_cast<long>(hotel_population.size()), slots.end());
    slots.resize(hotel_population.size());

    // Leaders by uid, once a frame (the first of a uid counts): a leader removed this frame is
    // behind its followers in the list, so they notice in the next frame either way.
    std::vector<HotelLeader>& leaders = hotel_leaders_;
    leaders.clear();
    for (size_t i = 0; i < hotel_population.size(); ++i) {
        const plume::Variant& v = hotel_population[i];
        if (!v.is_dictionary()) continue;
        Dictionary npc = v.dict();
        const HotelRecord h(npc, slots[i]);
        // The entry holds a handle to the record as well as its index, so followers can still read
        // a leader who is taken out of the list during this pass.
        if (flag_at(h, fGroupLeader)) leaders.push_back({int_at(h, fUid), i, npc});
    }
    // The stable sort keeps list order among equal uids, which lets unique keep the first of them.
    // keep_hotel_follower needs the result for its binary search.
    std::stable_sort(leaders.begin(), leaders.end(),
                     [](const HotelLeader& a, const HotelLeader& b) { return a.uid < b.uid; });
    leaders.erase(std::unique(leaders.begin(), leaders.end(),
                              [](const HotelLeader& a, const HotelLeader& b) { return a.uid == b.uid; }),
                  leaders.end());

    // Goes from the end so that a removal shifts only people already handled. It also means
    // followers come before their leader and use the position the leader had at the end of the
    // last frame.
    for (int64_t i = int64_t(hotel_population.size()) - 1; i >= 0; --i) {
        if (size_t(i) >= hotel_population.size() || !hotel_population[size_t(i)].is_dictionary()) continue;
        Dictionary npc = hotel_population[size_t(i)].dict();
        const size_t before = hotel_population.size();
        // Its destructor runs however the pass over this person ends, including by continue, so
        // each place that removes a record needn't repair the slots itself.
        struct Removed {
            RuntimeServiceHotel& rt;
            size_t index, before;
            // A record taken out moves the ones above it down a place: so do their slots.
            ~Removed() {
                // Acts only when the list has become exactly one shorter than before this person's
                // turn.
                if (rt.hotel_population.size() + 1 != before || index >= rt.hotel_field_slots_.size()) return;
                rt.hotel_field_slots_.erase(rt.hotel_field_slots_.begin() + static_cast<long>(index));
                for (HotelLeader& l : rt.hotel_leaders_) {
                    // The removed leader is marked SIZE_MAX, which sends keep_hotel_follower to
                    // its spare slots. Others move with the list: with 5 removed, a leader at 7 is
                    // now at 6.
                    if (l.index == index) l.index = SIZE_MAX;
                    else if (l.index > index && l.index != SIZE_MAX) --l.index;
                }
            }
        } removed{*this, size_t(i), before};
        if (size_t(i) >= slots.size()) slots.resize(hotel_population.size());
        HotelRecord h(npc, slots[size_t(i)]);
        add_at(h, fAge, delta);
        const bool keeps_own_time = is_staff_at_post(h);
        const bool follower = int_at(h, fGroupId) >= 0 && !flag_at(h, fGroupLeader);
        // A removed follower must not be touched further, since the index now belongs to someone
        // else or to nobody.
        if (follower && !keep_hotel_follower(h, size_t(i), leaders)) continue;
        // Only the desk worker and the cook are held at their posts.
        if (keeps_own_time) hold_hotel_staff(npc, delta);

        if (!text_is(h, fRoom, current_room)) {
            // wait counts down here but up in linger_hotel_npc, so its sign tells idling off
            // screen from staying at an activity.
            add_at(h, fWait, -delta);
            tick_offscreen_hotel_npc(npc, size_t(i), tick);
        } else if (point_at(h, fPos).distance_to(point_at(h, fTarget)) > 7.0) {
            walk_hotel_npc(npc, delta);
        } else if (!keeps_own_time) {
            // The desk worker's post and the cook's stations keep their own time.
            linger_hotel_npc(npc, size_t(i), delta);
        }
        // npc shares its data with the list entry: every change above is already stored.
    }
}

// ---- drawing ----

void RuntimeServiceHotel::draw_hotel_population() {
    if (selected_game_mode != "unarmed" || !draw_canvas) return;
    for (const plume::Variant& entry : hotel_population) {
        if (!entry.is_dictionary()) continue;
        const Dictionary& npc = entry.dict();
        if (text(npc, "room") != current_room) continue;
        const Vector2 pos = point(npc, "pos");
        const Vector2 to_target = point(npc, "target") - pos;
        // Slightly more than the 7 units at which update_hotel_population stops the walk, so
        // someone who has halted short of the target is drawn standing.
        const bool moving = to_target.length() > 8.0f;
        // At a tenth of a unit or less there is no useful direction, so the person faces front.
        const std::string facing = to_target.length() <= 0.1f ? "front" : direction_from_vector(to_target);
        const double phase = real(npc, "phase");
        // A bob of up to 0.8 units. phase grows only in walk_hotel_npc, by 8 per second, so it
        // repeats about every 0.79 seconds of walking and holds still otherwise.
        Vector2 p = pos + Vector2(0.0f, float(0.8 * std::sin(phase)));
        const std::string role = text(npc, "role");
        double scale = 0.96;
        // Lowered and shrunk to look seated, but only after reaching the seat. The role scales
        // below are set later and take precedence over this one.
        if (text(npc, "activity") == "lobby_seat" && !moving) p.y += 9.0f, scale = 0.88;
        if (role == "manager") scale = 1.02;
        if (role == "guest_child") scale = 0.94;
        // Dogs are a single sprite, not built from body parts, so the rest of the loop is skipped.
        // One without a breed is drawn as a shepherd.
        if (role == "guest_dog") {
            const std::string sprite = text(npc, "special_sprite");
            draw_special_sprite(sprite.empty() ? "dog_shepherd" : sprite, p, 0.82, plume::Color::white());
            continue;
        }
        draw_modular_humanoid(p, text(npc, "archetype"), facing, phase, moving, scale, plume::Color::white(), true,
                              Dictionary(), npc.get("appearance", Dictionary()).as_dictionary());
    }
}

void RuntimeServiceHotel::draw_unarmed_room_npcs() { draw_hotel_population(); }

}  // namespace marrowby
