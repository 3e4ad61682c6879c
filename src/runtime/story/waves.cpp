// The story levels' authored waves: who appears where when an objective calls for them, the
// repeating office-defence wave with its growing size, and the final show's boss.
#include <algorithm>
#include <cmath>

#include "plume/format.hpp"
#include "runtime/story/runtime_story.hpp"

namespace marrowby {

using plume::Color;
using plume::Dictionary;
using plume::Vector2;

namespace {

const Vector2 NOTICE_POS{640, 360};

// The position is a wish: spawn_story_enemy passes it through find_safe_room_position before
// placing anyone.
struct Slot {
    const char* kind;
    Vector2 pos;
};

struct Wave {
    const char* id;
    const char* room;
    std::vector<Slot> slots;
    const char* notice;
    const char* colour;
    double seconds;
    double blackout;  // 0: the wave leaves the lights alone
};

// Built on the first call and shared by reference from then on. The ids "office_defense" and
// "finale" have no row, because spawn_story_wave handles them in code before it searches here.
const std::vector<Wave>& wave_table() {
    static const std::vector<Wave> table{
        {"storefront",
         "retail_strip",
         {{"trespasser", {760, 470}}, {"shoplifter", {890, 530}}, {"trespasser", {1050, 420}}},
         "DISTURBANCE CONFIRMED // THREE SUBJECTS",
         "#efb56a",
         2.0,
         0.0},
        {"alley",
         "service_alley",
         {{"trespasser", {640, 430}}, {"shoplifter", {790, 520}}, {"rat", {960, 540}}},
         "THEY RAN INTO THE ALLEY // GREAT",
         "#efb56a",
         2.0,
         0.0},
        {"store",
         "metro_mart",
         {{"shoplifter", {510, 430}}, {"trespasser", {730, 350}}, {"shoplifter", {930, 500}}, {"rat", {1060, 360}}},
         "STORE ALARM // MULTIPLE SUBJECTS INSIDE",
         "#efb56a",
         2.0,
         0.0},
        {"stage_wake",
         "dining_room",
         {{"animatronic_bear", {430, 360}}, {"animatronic_bunny", {850, 360}}},
         "STAGE INVENTORY UPDATED // THEY FOUND YOU",
         "#d49adf",
         2.2,
         0.8},
        {"arcade_motion",
         "arcade",
         {{"animatronic_bunny", {1030, 320}}, {"animatronic_chicken", {1130, 500}}, {"animatronic_fox", {520, 500}}},
         "CAMERA MOTION // DEFINITELY NOT THE CABINETS",
         "#efb56a",
         2.2,
         0.0},
    };
    return table;
}

// Four kinds against five slots: walking both lists with the same counter changes the pairing each
// round, and it repeats only after 20 steps. The lengths 4 and 5 are written out where the lists
// are indexed and must follow any change here.
const char* const DEFENCE_KINDS[] = {"animatronic_bear", "animatronic_bunny", "animatronic_chicken", "animatronic_fox"};
const Vector2 DEFENCE_SLOTS[] = {{220, 210}, {1060, 210}, {240, 560}, {1040, 560}, {640, 535}};

// A missing or non-finite entry counts as 1.0, so it leaves the boss's numbers unchanged instead
// of spoiling them.
double multiplier(const Dictionary& difficulty, const char* key) {
    const double m = difficulty.get(key, 1.0).as_float(1.0);
    return std::isfinite(m) ? m : 1.0;
}

}  // namespace

// A kind with no template is dropped entirely: nothing is placed and nothing is marked as
// discovered.
void RuntimeStory::spawn_story_enemy(const std::string& kind, const std::string& room_id, Vector2 pos) {
    Dictionary e = enemy_template(kind);
    if (e.empty()) return;
    const double radius = e.get("radius", 17.0).as_float(17.0);
    // First-level enemies get nine tenths of their health, so 30 becomes 27; the second level uses
    // the full value.
    const double hp = e.get("hp", 30.0).as_float(30.0) * (current_story_level_number() == 2 ? 1.0 : 0.9);
    // This mark is what has_story_enemies counts. Without it a clear objective would ignore the
    // enemy and finish early.
    e["story_enemy"] = true;
    e["room"] = room_id;
    e["pos"] = find_safe_room_position(room_id, pos, 0.75 * radius);
    e["hp"] = hp;
    e["max_hp"] = hp;
    enemies.push_back(e);
    discover_entity(kind);
}

void RuntimeStory::spawn_story_wave(const std::string& wave_id) {
    if (wave_id == "office_defense") {
        // Never below zero, since a negative count would index in front of both lists.
        const int64_t n = std::max<int64_t>(0, story_defense_wave_count);
        // Waves grow by one enemy every second wave up to three: one each for n = 0 and 1, two for
        // 2 and 3, three from 4 on. With n = 3 the fox takes slot 3 and the bear slot 4.
        const int64_t count = 1 + std::min<int64_t>(2, n / 2);
        for (int64_t k = 0; k < count; ++k)
            spawn_story_enemy(DEFENCE_KINDS[(n + k) % 4], "security_office", DEFENCE_SLOTS[(n + k) % 5]);
        // Raised after the spawn, so the notice counts from 1 and the caller computes the next gap
        // from the new number.
        story_defense_wave_count = n + 1;
        story_blackout_flash = 0.35;
        add_floater(plume::fmt("OFFICE MOTION ALERT // WAVE %d", story_defense_wave_count), NOTICE_POS,
                    Color::from_hex("#d49adf"), 1.4, true);
        return;
    }
    if (wave_id == "finale") {
        const Dictionary difficulty = get_difficulty_def();
        Dictionary boss = enemy_template("animatronic_bear");
        // If the template is missing only the boss is skipped; the two companions, the power
        // change and the notice still follow.
        if (!boss.empty()) {
            const double run_seconds = std::isfinite(elapsed) ? std::max(0.0, elapsed) : 0.0;
            // Health grows with the length of the run, by the base amount again for every 900
            // seconds. With a multiplier of 1, a boss met at once has 397.5 and one met after 450
            // seconds 596.25.
            const double hp = 150.0 * (1.0 + run_seconds / 900.0) * multiplier(difficulty, "boss_hp") * 2.65;
            boss["story_enemy"] = true;
            boss["room"] = "dining_room";
            boss["pos"] = find_safe_room_position("dining_room", Vector2(640, 300),
                                                  0.75 * boss.get("radius", 17.0).as_float(17.0));
            boss["hp"] = hp;
            boss["max_hp"] = hp;
            // At a multiplier of 1 this gives 26 damage, and the next line a speed of 70.56.
            boss["damage"] = 20.0 * multiplier(difficulty, "enemy_damage") * 1.3;
            boss["speed"] = 63.0 * multiplier(difficulty, "enemy_speed") * 1.12;
            boss["radius"] = 27.0;
            boss["boss"] = true;
            // Overrides whatever the template holds, so the boss never appears as a rare variant.
            boss["rare"] = false;
            boss["rare_variant"] = "";
            boss["story_name"] = "OVERTIME FREDDIE-ISH";
            enemies.push_back(boss);
        }
        spawn_story_enemy("animatronic_bunny", "dining_room", Vector2(350, 500));
        spawn_story_enemy("animatronic_fox", "dining_room", Vector2(930, 500));
        // Set outright, not subtracted, so the last fight starts at 18 whatever the hold left
        // over, even when that was less.
        story_power = 18.0;
        story_blackout_flash = 1.0;
        // The boss did not go through spawn_story_enemy, so its discovery is recorded here.
        discover_entity("animatronic_bear");
        add_floater("FINAL SHOW // MANAGEMENT REQUESTS APPLAUSE", NOTICE_POS, Color::from_hex("#ef6d72"), 2.6, true);
        return;
    }
    for (const Wave& wave : wave_table()) {
        if (wave_id != wave.id) continue;
        for (const Slot& slot : wave.slots) spawn_story_enemy(slot.kind, wave.room, slot.pos);
        // Waves with a zero leave a flash that is already fading alone, instead of cutting it
        // short.
        if (wave.blackout > 0.0) story_blackout_flash = wave.blackout;
        add_floater(wave.notice, NOTICE_POS, Color::from_hex(wave.colour), wave.seconds, true);
        return;
    }
}

// Counts living story enemies in every room. Entries at zero health, or with no health stored, are
// ignored, so a defeated enemy still in the list does not block a clear objective.
bool RuntimeStory::has_story_enemies() {
    for (const plume::Variant& v : enemies) {
        if (!v.is_dictionary()) continue;
        const Dictionary e = v.as_dictionary();
        if (e.get("story_enemy", false).booleanize() && e.get("hp", 0.0).as_float() > 0.0) return true;
    }
    return false;
}

}  // namespace marrowby
