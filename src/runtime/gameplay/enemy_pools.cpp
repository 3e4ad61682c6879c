// Pools of ordinary threats: lists of kinds picked uniformly, a kind listed twice weighing double.
#include <array>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "game/content_megapack.hpp"
#include "runtime/gameplay/runtime_gameplay.hpp"
#include "game/enemy_content.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

namespace {

// Kinds with their counts, in pool order.
using KindCounts = std::vector<std::pair<std::string_view, int>>;

// Writes each kind into the array as many times as its count says, which turns counts into odds
// for a uniform pick: {a 2, b 1} becomes a, a, b, so a comes up two times in three. A count of 0
// adds nothing, and all zeros give an empty array. The ids are turned into strings of their own,
// so the array does not lean on the table's views.
plume::Array pool_of(const KindCounts& counts) {
    plume::Array pool;
    for (const auto& [kind, n] : counts) {
        for (int i = 0; i < n; ++i) pool.push_back(std::string(kind));
    }
    return pool;
}

// Exact, case-sensitive match; an empty list gives false.
bool is_one_of(const std::string& id, std::initializer_list<std::string_view> ids) {
    for (std::string_view v : ids) {
        if (id == v) return true;
    }
    return false;
}

}  // namespace

// The fallback is handed on with the pool for the picker's use. Picks draw from the runtime's own
// rng, the same one the chance rolls below use, so adding or dropping a draw shifts the ones after
// it.
std::string RuntimeGameplay::pick_enemy_from_pool(plume::Array pool, const std::string& fallback) {
    return MarrowbyEnemyContent::pick_from_pool(pool, fallback, rng);
}

std::string RuntimeGameplay::random_animatronic_type() {
    // Four kinds listed once, so each has one chance in four. The array is built on the first call
    // and kept.
    static const plume::Array kinds{"animatronic_bear", "animatronic_bunny", "animatronic_chicken", "animatronic_fox"};
    return pick_enemy_from_pool(kinds, "animatronic_bunny");
}

// Looks up the difficulty's row, rolls once for an outsider, and otherwise picks among the four
// mascots by weight.
std::string RuntimeGameplay::random_vavezira_enemy_type() {
    struct Row {
        std::string_view id;
        std::array<int, 4> mascots;  // bear, bunny, chicken, fox
        KindCounts outsiders;
        double chance;
    };
    // Mascot numbers are weights, not percentages. "standard" has 1, 2, 2, 1, six entries in all,
    // so the bear comes up one time in six and the bunny one in three. "raid" gives the bunny 0,
    // which keeps it out of that pool.
    static const Row rows[] = {
        {"weenie", {1, 2, 2, 1}, {{"rat", 1}}, 0.01},
        {"standard", {1, 2, 2, 1}, {{"rat", 1}, {"ghost", 1}}, 0.03},
        {"understaffed", {2, 1, 1, 2}, {{"ghost", 1}, {"demon", 1}}, 0.05},
        {"crime", {2, 1, 1, 3}, {{"ghost", 1}, {"demon", 1}, {"zombie", 1}}, 0.075},
        {"mega", {3, 1, 1, 3}, {{"ghost", 1}, {"demon", 1}, {"xeno_stalker", 1}}, 0.1},
        {"raid", {3, 0, 1, 4}, {{"ghost", 1}, {"demon", 1}, {"xeno_stalker", 1}}, 0.13},
        {"nightmare_raid", {2, 1, 1, 4}, {{"ghost", 1}, {"demon", 1}, {"xeno_stalker", 1}}, 0.16},
    };
    // These starting values serve a difficulty with no row: four equal mascots and no outsiders.
    std::array<int, 4> mascots{1, 1, 1, 1};
    plume::Array outsiders;
    double chance = 0.0;
    for (const Row& row : rows) {
        if (selected_difficulty == row.id) {
            mascots = row.mascots;
            outsiders = pool_of(row.outsiders);
            chance = row.chance;
            break;
        }
    }
    // The one draw is taken whether or not the difficulty has outsiders.
    const double roll = rng.randf();
    // The chance is for any outsider at all, and the pool then decides which. On "crime" 0.075 is
    // shared by three kinds, about 2.5 percent of spawns each.
    if (!outsiders.empty() && roll < chance) return pick_enemy_from_pool(outsiders, "ghost");
    const plume::Array pool = pool_of({{"animatronic_bear", mascots[0]},
                                       {"animatronic_bunny", mascots[1]},
                                       {"animatronic_chicken", mascots[2]},
                                       {"animatronic_fox", mascots[3]}});
    return pick_enemy_from_pool(pool, "animatronic_bunny");
}

// Two stages as well: a rare kind from outside the theme once the run is old enough, otherwise a
// weighted pick among the zombies and dogs.
std::string RuntimeGameplay::random_unsecured_enemy_type() {
    struct Row {
        std::string_view id;
        std::array<int, 7> counts;  // zombie, officer, child, bulldog, shepherd, hound, hazmat
        double off_theme;
    };
    // The seven weights follow the order named in Row and must match the pool built at the end.
    // "crime" adds up to 10, so hazmat at 2 is one spawn in five. "nightmare_raid" has 0 for the
    // plain zombie, which can then appear only as the fallback.
    static const Row rows[] = {
        {"weenie", {6, 0, 2, 1, 0, 0, 0}, 0.005},        {"standard", {5, 2, 1, 1, 1, 1, 0}, 0.012},
        {"understaffed", {4, 2, 0, 1, 1, 1, 1}, 0.025},  {"crime", {3, 3, 0, 0, 1, 1, 2}, 0.04},
        {"mega", {2, 3, 0, 0, 1, 1, 3}, 0.06},           {"raid", {1, 4, 0, 0, 1, 1, 4}, 0.075},
        {"nightmare_raid", {0, 4, 0, 0, 1, 1, 5}, 0.09},
    };
    // For a difficulty with no row: zombie, officer and child equally likely, no dogs and no
    // hazmat.
    std::array<int, 7> counts{1, 1, 1, 0, 0, 0, 0};
    double off_theme = 0.005;
    for (const Row& row : rows) {
        if (selected_difficulty == row.id) {
            counts = row.counts;
            off_theme = row.off_theme;
            break;
        }
    }
    // The time test comes first and short-circuits, so up to and including 180 seconds no number
    // is drawn here. After that one draw is spent on every call, whether or not it hits.
    if (elapsed > 180.0 && rng.randf() < off_theme) {
        const bool night = is_night_hour(get_current_hour_float());
        // The bunny is listed unconditionally, so this pool is never empty. The others join by
        // hour and difficulty: "nightmare_raid" at night has bunny, vampire, demon and fox, a
        // quarter each of the 0.09 chance, while "weenie" by day has the bunny alone.
        plume::Array kinds{"animatronic_bunny"};
        if (night) kinds.push_back("vampire");
        // The demon needs both night and one of the harder five difficulties; the fox below needs
        // difficulty alone, and "understaffed" is not enough for it.
        if (night && is_one_of(selected_difficulty, {"understaffed", "crime", "mega", "raid", "nightmare_raid"}))
            kinds.push_back("demon");
        if (is_one_of(selected_difficulty, {"crime", "mega", "raid", "nightmare_raid"}))
            kinds.push_back("animatronic_fox");
        return pick_enemy_from_pool(kinds, "animatronic_bunny");
    }
    // The order of kinds here is tied to the order of counts: moving one without the other
    // silently gives a kind another's weight.
    const plume::Array pool = pool_of({{"zombie", counts[0]},
                                       {"officer_zombie", counts[1]},
                                       {"child_zombie", counts[2]},
                                       {"zombie_dog_bulldog", counts[3]},
                                       {"zombie_dog_shepherd", counts[4]},
                                       {"zombie_dog_hound", counts[5]},
                                       {"hazmat_zombie", counts[6]}});
    return pick_enemy_from_pool(pool, "zombie");
}

// Returns the whole pool rather than a pick. A map and difficulty with a row of their own get that
// row; anything else gets the content pack's pool for the map.
plume::Array RuntimeGameplay::difficulty_content_enemy_pool(const std::string& map_id) {
    struct Row {
        std::string_view map;
        std::string_view difficulty;
        KindCounts pool;
    };
    // Rows are keyed by map and difficulty together. On "blacksite_nine" the demon goes from one
    // entry in six on "standard" to five in eleven on "nightmare_raid".
    static const Row rows[] = {
        {"overtime_annex", "weenie", {{"audit_gremlin", 4}, {"clown", 1}}},
        {"overtime_annex", "standard", {{"audit_gremlin", 3}, {"clown", 1}, {"jester", 1}, {"mime", 1}}},
        {"overtime_annex", "understaffed", {{"audit_gremlin", 2}, {"clown", 1}, {"jester", 2}, {"mime", 1}}},
        {"overtime_annex", "crime", {{"audit_gremlin", 1}, {"clown", 1}, {"jester", 2}, {"mime", 2}}},
        {"overtime_annex", "mega", {{"audit_gremlin", 1}, {"jester", 3}, {"mime", 2}, {"clown", 1}}},
        {"overtime_annex", "raid", {{"jester", 3}, {"mime", 3}, {"clown", 2}}},
        {"overtime_annex", "nightmare_raid", {{"jester", 2}, {"mime", 4}, {"clown", 3}}},
        {"containment_annex", "weenie", {{"rift_leech", 2}, {"ghost", 3}}},
        {"containment_annex", "standard", {{"rift_leech", 3}, {"ghost", 2}, {"demon", 1}, {"mime", 1}}},
        {"containment_annex", "understaffed", {{"rift_leech", 3}, {"ghost", 1}, {"demon", 2}, {"mime", 1}}},
        {"containment_annex", "crime", {{"rift_leech", 4}, {"demon", 2}, {"mime", 1}}},
        {"containment_annex", "mega", {{"rift_leech", 5}, {"demon", 2}, {"mime", 2}}},
        {"containment_annex", "raid", {{"rift_leech", 4}, {"demon", 3}, {"mime", 2}}},
        {"containment_annex", "nightmare_raid", {{"rift_leech", 3}, {"demon", 4}, {"mime", 3}}},
        {"blacksite_nine", "weenie", {{"audit_gremlin", 2}, {"clown", 2}, {"mime", 1}}},
        {"blacksite_nine",
         "standard",
         {{"audit_gremlin", 1}, {"rift_leech", 1}, {"clown", 1}, {"jester", 1}, {"mime", 1}, {"demon", 1}}},
        {"blacksite_nine",
         "understaffed",
         {{"audit_gremlin", 1}, {"rift_leech", 2}, {"jester", 1}, {"mime", 1}, {"demon", 2}}},
        {"blacksite_nine", "crime", {{"rift_leech", 2}, {"jester", 2}, {"mime", 1}, {"demon", 2}}},
        {"blacksite_nine", "mega", {{"rift_leech", 3}, {"jester", 2}, {"mime", 1}, {"demon", 3}}},
        {"blacksite_nine", "raid", {{"rift_leech", 2}, {"jester", 2}, {"mime", 2}, {"demon", 4}}},
        {"blacksite_nine", "nightmare_raid", {{"rift_leech", 1}, {"jester", 2}, {"mime", 3}, {"demon", 5}}},
    };
    // Both keys must match exactly. A listed map under an unlisted difficulty falls through to the
    // content pack below.
    for (const Row& row : rows) {
        if (map_id == row.map && selected_difficulty == row.difficulty) return pool_of(row.pool);
    }
    // Without a content pack the result is an empty array, which callers must be ready for.
    if (!content_megapack) return {};
    // This pool is asked for by map alone; the difficulty is not passed on.
    return content_megapack->normal_enemy_pool(map_id);
}

}  // namespace marrowby
