// The live task list both job shifts share: families and their cooldowns, the rules that refuse a
// duplicate, the bathroom the officer may use, and vev Uravozevi's unlocked exterior windows.
#include <algorithm>
#include <string_view>

#include "game/map_library.hpp"
#include "runtime/accordium/runtime_accordium.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

namespace {

// substr clamps its count, so an s shorter than the prefix compares unequal instead of throwing.
// An empty prefix matches every string.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Families of which only one task may be live at a time.
bool family_is_exclusive(const std::string& family) {
    // The names have to match what service_task_family_from_id returns. "window" is left out, so
    // tasks for several different windows can be live together.
    for (const char* f : {"worker_call", "front_desk", "trash", "spill", "bathroom", "complaint", "angry_guest"})
        if (family == f) return true;
    return false;
}

}  // namespace

std::string RuntimeAccordium::service_task_family_from_id(const std::string& id) {
    // There is no trailing underscore here, so the bare id and anything that continues it both
    // match. The same goes for the two front-desk spellings below.
    if (starts_with(id, "worker_call")) return "worker_call";
    if (starts_with(id, "front_desk") || starts_with(id, "customer_help")) return "front_desk";
    // The underscore is part of each prefix: "trash_3" becomes "trash", while an id such as
    // "trashcan" would fall through and stay its own family.
    static constexpr std::pair<const char*, const char*> PREFIXES[] = {
        {"trash_", "trash"},       {"spill_", "spill"},         {"window_", "window"},
        {"bathroom_", "bathroom"}, {"complaint_", "complaint"}, {"angry_guest_", "angry_guest"}};
    for (const auto& [prefix, family] : PREFIXES)
        if (starts_with(id, prefix)) return family;
    // An unmatched id is its own family. "accordium_photo_2", for example, shares nothing with the
    // other photo rounds and gets the default cooldown.
    return id;
}

double RuntimeAccordium::service_task_family_cooldown_seconds(const std::string& family) {
    if (family == "worker_call") return 95.0;
    if (family == "front_desk") return 45.0;
    if (family == "bathroom") return 55.0;
    if (family == "complaint") return 50.0;
    if (family == "angry_guest") return 70.0;
    if (family == "trash" || family == "spill" || family == "window") return 35.0;
    // This is the fallback for families not named above, including the ids that stand as their own
    // family.
    return 20.0;
}

// The argument must be a family name, not a task id. Passing "trash_3" finds nothing, because a
// live "trash_3" is reduced to "trash" before the comparison.
bool RuntimeAccordium::service_task_family_active(const std::string& family) {
    for (const plume::Variant& t : service_tasks)
        if (t.is_dictionary() && service_task_family_from_id(t.dict().get("id", "").as_string()) == family) return true;
    return false;
}

bool RuntimeAccordium::service_task_family_ready(const std::string& family) {
    if (service_task_family_active(family)) return false;
    // The table holds the time on the elapsed clock from which the family may return, not a
    // remaining duration. A family without an entry reads 0.0 and is ready at once.
    return elapsed >= service_task_family_cooldowns.get(family, 0.0).as_float();
}

// This builds the dictionary but does not queue it; add_service_task does that. Each call uses up
// a uid even when the task is later refused, so uids may have gaps.
plume::Dictionary RuntimeAccordium::make_service_task(const std::string& id, const std::string& room_id,
                                                      plume::Vector2 pos, const std::string& label,
                                                      const std::string& action, const std::string& icon,
                                                      int64_t reward, const std::string& source, double duration) {
    plume::Dictionary task{
        {"uid", service_task_uid}, {"id", id},         {"room", room_id},      {"pos", pos},
        {"label", label},          {"action", action}, {"icon", icon},         {"reward", reward},
        {"progress", 0.0},         {"source", source}, {"duration", duration}, {"hostile_uids", plume::Array()}};
    service_task_uid += 1;
    return task;
}

bool RuntimeAccordium::service_task_exists(const std::string& id) {
    for (const plume::Variant& t : service_tasks)
        if (t.is_dictionary() && t.dict().get("id", "").as_string() == id) return true;
    return false;
}

void RuntimeAccordium::add_service_task(plume::Dictionary task, bool announce) {
    const std::string id = task.get("id", "").as_string();
    // Several angry-guest incidents may share an id; nothing else may.
    if (!starts_with(id, "angry_guest_") && service_task_exists(id)) return;
    const std::string family = service_task_family_from_id(id);
    // A refused task is dropped silently and the caller gets no signal. Cooldowns are not looked
    // at here; service_task_family_ready is the test for those.
    if (family_is_exclusive(family) && service_task_family_active(family)) return;
    service_tasks.push_back(task);
    if (announce)
        add_floater("NEW TASK // " + task.get("label", "CHECK THE PROPERTY").as_string(), plume::Vector2(640, 185),
                    plume::Color::from_hex("#e8ee79"), 2.8, true);
}

// ---- bathrooms ----

std::string RuntimeAccordium::active_bathroom_room() {
    // Any value other than "female" selects bathroom_a. inactive_bathroom_room must stay the exact
    // opposite, since the blocking rule is built on it.
    return officer_gender() == "female" ? "bathroom_b" : "bathroom_a";
}

std::string RuntimeAccordium::inactive_bathroom_room() {
    return officer_gender() == "female" ? "bathroom_a" : "bathroom_b";
}

// Outside the "unarmed" mode neither bathroom is blocked, whatever the officer's gender.
bool RuntimeAccordium::is_bathroom_blocked_for_officer(const std::string& room_id) {
    return selected_game_mode == "unarmed" && room_id == inactive_bathroom_room();
}

// ---- vev Uravozevi's exterior windows ----

plume::Array RuntimeAccordium::accordium_all_windows() {
    plume::Array ids;
    // Without a map library the result is an empty list, which accordium_random_unlocked_windows
    // passes through as no windows.
    if (!map_lib) return ids;
    const plume::DictionaryView map = map_lib->get_map("the_accordium");
    const plume::DictionaryView rooms = map.get("rooms").dict();
    for (const auto& [room_id, room] : rooms) {
        (void)room_id;
        if (!room.is_dictionary()) continue;
        for (const auto& w : room.dict().get("windows").arr()) {
            if (!w.is_dictionary()) continue;
            const auto window = w.dict();
            if (window.get("exterior").booleanize()) ids.push_back(window.get("id").as_string());
        }
    }
    return ids;
}

plume::Array RuntimeAccordium::accordium_random_unlocked_windows() {
    plume::Array pool = accordium_all_windows();
    plume::Array kept;
    while (!pool.empty() && static_cast<int64_t>(kept.size()) < std::min<int64_t>(10, int64_t(pool.size()))) {
        const size_t pick = static_cast<size_t>(rng.randi_range(0, int64_t(pool.size()) - 1));
        const std::string id = pool[pick].as_string();
        // Taking the pick out of the pool makes this a draw without replacement. It happens before
        // the empty-id test, so a blank id is used up and cannot be drawn again.
        pool.remove_at(pick);
        if (!id.empty()) kept.push_back(id);
    }
    return kept;
}

}  // namespace marrowby
