// The hotel's people: one record each in hotel_population, with a shift-unique uid, a look made on
// arrival and the first activity the hotel logic gives them.
#include <cmath>

#include "game/map_library.hpp"
#include "runtime/service_hotel/runtime_service_hotel.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

// Builds the record, appends it to the end of hotel_population and returns its uid.
// spawn_hotel_family_group relies on that place: right after the call it takes the last entry to
// adjust it.
int64_t RuntimeServiceHotel::spawn_hotel_npc(const std::string& archetype, const std::string& role,
                                             const std::string& room_id, plume::Vector2 pos, bool permanent,
                                             plume::Dictionary group_data) {
    std::string drawn_as = archetype;
    plume::Dictionary look;
    // Role is tested before archetype, so a guest's look comes from the role. Someone who matches
    // no branch, such as a dog or the manager, keeps the given archetype and an empty look.
    if (role == "guest_child") drawn_as = "child", look = generate_npc_appearance("child");
    else if (role == "guest") drawn_as = "hotel_guest", look = generate_npc_appearance("guest");
    else if (archetype == "hotel_staff") look = generate_npc_appearance("staff");
    else if (archetype == "hotel_cook") look = generate_npc_appearance("cook");

    // The counter only goes up between resets in init_hotel_population, so a uid is not handed out
    // again after its owner leaves. -1 stays free to mean nobody.
    const int64_t uid = hotel_npc_uid;
    hotel_npc_uid += 1;
    plume::Dictionary npc{
        {"uid", uid},
        {"archetype", drawn_as},
        {"role", role},
        {"room", room_id},
        {"pos", pos},
        {"appearance", look},
        {"target", pos},
        {"activity", ""},
        {"wait", 0.0},
        {"speed", rng.randf_range(55.0, 82.0)},
        {"phase", rng.randf_range(0.0, 2.0 * M_PI)},
        {"permanent", permanent},
        {"age", 0.0},
        {"leaving", false},
        {"nav_timer", rng.randf_range(0.0, 0.3)},
        {"nav_point", pos},
        {"group_id", group_data.get("group_id", int64_t(-1))},
        {"group_leader_uid", group_data.get("leader_uid", int64_t(-1))},
        {"group_offset", group_data.get("offset", plume::Vector2())},
        {"group_leader", group_data.get("leader", false)},
        {"special_sprite", group_data.get("special_sprite", "")},
        {"cook_station", rng.randi_range(0, 3)},
        {"stuck_timer", 0.0},
        {"last_pos", pos},
    };
    // The first activity: where the person walks and what they do there.
    const plume::Dictionary first = hotel_room_activity_target(room_id, npc);
    // Set only after the record exists, because the choice of activity reads the role from it. The
    // defaults above, standing at pos with no activity, remain when a key is absent.
    if (first.has("target")) npc.set("target", first.get("target", pos));
    if (first.has("activity")) npc.set("activity", first.get("activity", ""));
    hotel_population.push_back(npc);

    // Guests are reported under the shared name hotel_guest, a dog under its breed.
    if (role == "guest_dog") discover_entity(archetype);
    else if (role == "guest" || role == "guest_child") discover_entity("hotel_guest");
    else discover_entity(archetype);
    return uid;
}

// Searches from the front, since an index goes stale as soon as an earlier person is removed.
// Gives -1 when nobody has the uid.
int64_t RuntimeServiceHotel::hotel_npc_index_by_uid(int64_t uid) {
    for (size_t i = 0; i < hotel_population.size(); ++i) {
        const plume::Variant& v = hotel_population[i];
        if (!v.is_dictionary()) continue;
        if (v.dict().get("uid", int64_t(-1)).as_int(-1) == uid) return int64_t(i);
    }
    return -1;
}

// Counts people and dogs whose role begins with "guest", so a family of three with a dog counts as
// four. Staff are left out.
int64_t RuntimeServiceHotel::hotel_group_member_count() {
    // Asked every frame once the house is full: the role is read where it lies.
    static const plume::HashedKey kRole("role");
    int64_t n = 0;
    for (const plume::Variant& v : hotel_population) {
        if (!v.is_dictionary()) continue;
        const plume::Variant* role = v.dict().find(kRole);
        if (role == nullptr) continue;
        // rfind from position 0 can match only at the start, which makes it a prefix test. The
        // text is built anew only when the role is not stored as a string.
        if (role->is_string() ? role->str().rfind("guest", 0) == 0 : role->as_string().rfind("guest", 0) == 0) ++n;
    }
    return n;
}

}  // namespace marrowby
