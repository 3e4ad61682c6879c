/*
 * Keeps the expedition content in constant tables and answers lookups by map id, enemy kind or
 * stage. The maps, enemies and database rows are plain arrays, while pools() and objectives()
 * build their vector-holding rows on first use. find_map() and find_enemy() return a pointer into
 * a table or nullptr, and the getters turn that into a fresh record, a yes or no, or a fallback
 * for an unknown key. The tables are tied together by string ids alone, so a renamed id must be
 * changed in each table that uses it.
 */
#include "game/expedition_content.hpp"

#include <cmath>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plume/format.hpp"

namespace marrowby {

namespace {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

// Rows are filled by position, so the order of these fields must match the rows of MAPS. A new
// field reaches callers only once map_record() copies it.
struct MapRow {
    const char* id;
    const char* theme;
    const char* name;
    const char* desc;
    int64_t start_hour;
    const char* outfit;
    const char* objective_item;
    const char* secret_id;
    const char* secret_name;
    const char* accent;
};

// Ids must stay unique, because find_map() stops at the first match. The order of the rows is also
// the order in which map_definitions() and map_ids() hand them out.
const MapRow MAPS[] = {
    {"egyptian_tomb", "egypt", "TOMB OF TUMA-KA",
     "Carry the sacred sun disc through a cursed pyramid, find the hidden tomb and survive Pharaoh Tuma-Ka and "
     "Anubis.",
     20, "ARCHAEOLOGY FIELD KIT", "SACRED SUN DISC", "egypt_hidden_tomb", "HIDDEN SCRIBE'S TOMB", "#d9b55f"},
    {"sunken_ship", "underwater", "ABYSSAL WRECK",
     "Dive through the broken wreck, recover the Abyssal Diamond, cross the whale trench and challenge Poseidon.", 2,
     "CORVANE DEEP-DIVE SUIT", "ABYSSAL DIAMOND", "underwater_captain_vault", "CAPTAIN'S SEALED VAULT", "#62d5d3"},
    {"lunar_outpost", "space", "MOONSHIFT OUTPOST",
     "Restore three power relays, arm and defend the distress beacon, destroy the nest nodes, kill the alien "
     "lifeform and reach rescue.",
     21, "LUNAR RESPONSE SUIT", "DISTRESS BEACON", "space_sealed_lab", "SEALED XENOBIOLOGY LAB", "#a9b8ff"},
    {"paranormal_archive", "paranormal", "PARANORMAL ARCHIVE 9",
     "Seal three ectoplasmic rifts, stabilise containment and clock out the spectral supervisor.", 1,
     "PARANORMAL RESPONSE HARNESS", "CONTAINMENT METER", "paranormal_evidence_locker", "SEALED EVIDENCE LOCKER",
     "#8be0cd"},
    {"expedition_gauntlet", "gauntlet", "INCIDENT GAUNTLET",
     "Clear four connected trials against the threats of the other four maps, then survive the final extraction.", 23,
     "INCIDENT GAUNTLET FIELD KIT", "GAUNTLET CLEARANCE", "", "", "#efc85e"},
};

// hp, speed, damage and radius are four doubles in a row, so two swapped values still compile. In
// the mummy row, 92, 72, 14, 20 mean 92 hp, speed 72, damage 14 and radius 20; the 8 after them is
// xp.
struct EnemyRow {
    const char* kind;
    const char* name;
    double hp, speed, damage, radius;
    int64_t xp;
    const char* theme;
    bool boss, ranged;
};

// The pools also name skeleton, ghost and demon, which have no row here, so is_expedition_enemy()
// says false for them and enemy_definition() gives an empty record.
const EnemyRow ENEMIES[] = {
    {"mummy", "TOMB MUMMY", 92, 72, 14, 20, 8, "egypt", false, false},
    {"scarab_swarm", "SCARAB SWARM", 42, 152, 7, 14, 5, "egypt", false, false},
    {"pharaoh_boss", "PHARAOH TUMA-KA", 1850, 74, 22, 47, 165, "egypt", true, true},
    {"anubis_boss", "ANUBIS, TOMB WARDEN", 2350, 112, 26, 48, 210, "egypt", true, true},
    {"shark", "WRECK SHARK", 116, 154, 18, 25, 10, "underwater", false, false},
    {"mermaid", "ABYSSAL MERMAID", 98, 98, 14, 20, 10, "underwater", false, true},
    {"giant_crab_boss", "GIANT SALVAGE CRAB", 2150, 67, 27, 58, 185, "underwater", true, false},
    {"whale_boss", "THE TRENCH WHALE", 2700, 78, 33, 70, 225, "underwater", true, false},
    {"poseidon_boss", "POSEIDON, ABYSSAL WARDEN", 2900, 90, 29, 53, 255, "underwater", true, true},
    {"moon_alien", "LUNAR CRAWLER", 88, 122, 14, 18, 9, "space", false, false},
    {"squid_alien", "VACUUM SQUID", 128, 96, 18, 23, 12, "space", false, true},
    {"hostile_astronaut", "HOSTILE ASTRONAUT", 112, 98, 16, 20, 11, "space", false, true},
    {"large_alien_boss", "LARGE ALIEN LIFEFORM", 3150, 92, 31, 62, 285, "space", true, true},
    {"spectral_supervisor", "SPECTRAL SHIFT SUPERVISOR", 2750, 108, 24, 52, 245, "paranormal", true, true},
};

// The id and the archetype are separate keys. They are equal in most rows, but lunar_power_relay
// has the archetype power_relay, and alien_nest_node has nest_node.
struct DatabaseRow {
    const char* id;
    const char* category;
    const char* name;
    const char* archetype;
    const char* desc;
};

// The names of enemies and bosses repeat those in ENEMIES and nothing links the two tables, so a
// rename has to be made in both.
const DatabaseRow DATABASE[] = {
    {"mummy", "NPCS", "TOMB MUMMY", "mummy",
     "Wrapped tomb occupant that walks slowly and files no complaints about the lack of ventilation."},
    {"scarab_swarm", "NPCS", "SCARAB SWARM", "scarab_swarm",
     "A carpet of beetles moving faster than the incident report describing it."},
    {"shark", "NPCS", "WRECK SHARK", "shark",
     "Large predator patrolling the flooded decks. Considers diving suits a form of packaging."},
    {"mermaid", "NPCS", "ABYSSAL MERMAID", "mermaid",
     "Deep-water figure that throws pressurised bolts and declines every request for identification."},
    {"moon_alien", "NPCS", "LUNAR CRAWLER", "moon_alien",
     "Low-gravity crawler that reached the outpost before the staff did and intends to keep it."},
    {"squid_alien", "NPCS", "VACUUM SQUID", "squid_alien",
     "Floating cephalopod that spits in vacuum, which the safety manual said was not possible."},
    {"hostile_astronaut", "NPCS", "HOSTILE ASTRONAUT", "hostile_astronaut",
     "Former outpost employee in a cracked suit. Still armed, no longer answering radio checks."},
    {"pharaoh_boss", "BOSSES", "PHARAOH TUMA-KA", "pharaoh_boss",
     "Ruler of the tomb, awake again and unwilling to discuss the sun disc's ownership."},
    {"anubis_boss", "BOSSES", "ANUBIS, TOMB WARDEN", "anubis_boss",
     "Jackal-headed warden of the inner sanctum who weighs every intruder and finds them wanting."},
    {"giant_crab_boss", "BOSSES", "GIANT SALVAGE CRAB", "giant_crab_boss",
     "Armoured crab the size of a cargo container that claims the hold as salvage."},
    {"whale_boss", "BOSSES", "THE TRENCH WHALE", "whale_boss",
     "Enormous resident of the trench whose passing alone counts as a structural incident."},
    {"poseidon_boss", "BOSSES", "POSEIDON, ABYSSAL WARDEN", "poseidon_boss",
     "Warden of the deepest sanctum, armed with a trident and a low opinion of salvage rights."},
    {"large_alien_boss", "BOSSES", "LARGE ALIEN LIFEFORM", "large_alien_boss",
     "The reason the nest exists. Shielded by its nodes and entirely uninterested in rescue schedules."},
    {"spectral_supervisor", "BOSSES", "SPECTRAL SHIFT SUPERVISOR", "spectral_supervisor",
     "The archive's former night supervisor, still enforcing a shift that ended decades ago."},
    {"ecto_rift", "OBJECTS", "ECTOPLASMIC RIFT", "ecto_rift",
     "Tear in the archive's filing system that leaks manifestations until it is metered and sealed."},
    {"sacred_sun_disc", "OBJECTS", "SACRED SUN DISC", "sacred_sun_disc",
     "Gold ceremonial disc that loses integrity each time its carrier is struck. Handle with paperwork."},
    {"abyssal_diamond", "OBJECTS", "ABYSSAL DIAMOND", "abyssal_diamond",
     "Pressure-grown gem recovered from the wreck. Fragile in the way only priceless things are."},
    {"distress_beacon", "OBJECTS", "LUNAR DISTRESS BEACON", "distress_beacon",
     "Station transmitter that calls rescue once powered and held against everything it attracts."},
    {"lunar_power_relay", "OBJECTS", "LUNAR POWER RELAY", "power_relay",
     "Breaker cabinet feeding the outpost. Restoring one wakes the station and whatever lives in it."},
    {"alien_nest_node", "OBJECTS", "ALIEN NEST NODE", "nest_node",
     "Pulsing growth that shields the large lifeform. Destroying it is messy and strongly encouraged."},
    {"incident_gauntlet_console", "OBJECTS", "INCIDENT GAUNTLET CONSOLE", "gauntlet_console",
     "Authorisation terminal that opens the four trials in order and records every mistake."},
};

// One map's kinds for a run of stages. INT64_MIN as the first stage lets a row catch zero and
// negative stages too.
struct PoolRow {
    const char* map_id;
    int64_t first_stage, last_stage;  // inclusive; -1 for no upper end
    std::vector<const char*> kinds;
};

// Built once, on the first call, and kept until the program ends, so the reference stays valid.
// The ranges of one map do not overlap; if a change made them overlap, ordinary_enemy_pool() would
// take the earlier row.
const std::vector<PoolRow>& pools() {
    static const std::vector<PoolRow> rows = {
        {"egyptian_tomb", INT64_MIN, 2, {"mummy", "mummy", "skeleton", "scarab_swarm"}},
        {"egyptian_tomb", 3, -1, {"mummy", "skeleton", "scarab_swarm", "scarab_swarm"}},
        {"sunken_ship", INT64_MIN, 2, {"shark", "shark", "mermaid"}},
        {"sunken_ship", 3, -1, {"shark", "mermaid", "mermaid"}},
        {"lunar_outpost", INT64_MIN, 2, {"moon_alien", "moon_alien", "hostile_astronaut", "squid_alien"}},
        {"lunar_outpost", 3, -1, {"moon_alien", "squid_alien", "hostile_astronaut", "squid_alien", "moon_alien"}},
        {"paranormal_archive", INT64_MIN, 1, {"ghost", "ghost", "demon"}},
        {"paranormal_archive", 2, -1, {"ghost", "demon", "demon"}},
        {"expedition_gauntlet", 1, 1, {"mummy", "scarab_swarm", "mummy", "skeleton"}},
        {"expedition_gauntlet", 2, 2, {"shark", "mermaid", "shark", "mermaid"}},
        {"expedition_gauntlet", 3, 3, {"moon_alien", "hostile_astronaut", "squid_alien", "moon_alien"}},
        {"expedition_gauntlet", 4, 4, {"ghost", "demon", "ghost", "demon"}},
    };
    return rows;
}

// Texts per stage; the last one also serves every later stage. "%d" takes the stage's count.
struct ObjectiveRow {
    const char* map_id;
    // Must hold at least one text: objective_text() takes size() - 1 as the last index, which
    // would wrap round to a huge number for an empty list.
    std::vector<const char*> texts;
};

// The value for a "%d" is chosen in objective_text() by map id and position, not by wording.
// Moving such a text, or adding one, needs the matching change there.
const std::vector<ObjectiveRow>& objectives() {
    static const std::vector<ObjectiveRow> rows = {
        {"egyptian_tomb",
         {"BREACH THE GRAND GALLERY // CLEAR THE TOMB GUARDIANS", "LOCATE AND SECURE THE SACRED SUN DISC",
          "PROTECT THE SUN DISC // DEFEAT PHARAOH TUMA-KA", "PROTECT THE SUN DISC // DEFEAT ANUBIS",
          "RETURN THE SUN DISC TO THE EXPEDITION CRATE"}},
        {"sunken_ship",
         {"ENTER THE CARGO HOLD // DEFEAT THE GIANT CRAB", "RECOVER THE ABYSSAL DIAMOND",
          "PROTECT THE DIAMOND // CROSS THE WHALE TRENCH", "PROTECT THE DIAMOND // DEFEAT POSEIDON, ABYSSAL WARDEN",
          "RETURN THE ABYSSAL DIAMOND TO THE DIVE BELL // COMPLETE EXTRACTION"}},
        {"lunar_outpost",
         {"RESTORE STATION POWER RELAYS // %d OF 3 ONLINE", "POWER RESTORED // ACTIVATE THE DISTRESS BEACON",
          "DEFEND THE BEACON // %d SECONDS REMAIN", "DESTROY NEST NODES (%d/3) // ELIMINATE THE LARGE ALIEN",
          "RETURN TO THE RESCUE PAD // COMPLETE EXTRACTION"}},
        {"paranormal_archive",
         {"SEAL ARCHIVE RIFTS // %d OF 3 CONTAINED", "CLEAR THE CONTAINMENT WING // STABILIZE THE CONTROL ARRAY",
          "ROOF ARRAY // CLOCK OUT THE SPECTRAL SHIFT SUPERVISOR",
          "RETURN TO THE RESPONSE VAN // COMPLETE EXTRACTION"}},
        {"expedition_gauntlet",
         {"AUTHORIZE THE INCIDENT GAUNTLET", "TOMB TRIAL // DEFEAT PHARAOH TUMA-KA",
          "WRECK TRIAL // DEFEAT THE GIANT SALVAGE CRAB", "LUNAR TRIAL // ELIMINATE THE LARGE ALIEN",
          "PARANORMAL TRIAL // CLOCK OUT THE SPECTRAL SUPERVISOR", "ALL TRIALS CLEARED // COMPLETE FINAL EXTRACTION"}},
    };
    return rows;
}

// The match is exact, case included. The pointer leads into the constant array, so it stays valid
// for the whole run and nobody has to free it.
const MapRow* find_map(const std::string& id) {
    for (const MapRow& m : MAPS)
        if (id == m.id) return &m;
    return nullptr;
}

// Every enemy of every frame asks whether it is one of these: a table by kind, the first row of a
// kind winning as a search in order would.
const EnemyRow* find_enemy(const std::string& kind) {
    // The lambda runs once, on the first call, and C++ makes other threads wait for it to finish.
    // The string_view keys point at string literals, which outlive the table.
    static const std::unordered_map<std::string_view, const EnemyRow*> by_kind = [] {
        std::unordered_map<std::string_view, const EnemyRow*> rows;
        // emplace() leaves an existing key alone, which is what makes the first row win; assigning
        // through [] would let the last one win.
        for (const EnemyRow& e : ENEMIES) rows.emplace(e.kind, &e);
        return rows;
    }();
    // The kind is viewed, not copied, for the lookup, so asking costs no allocation.
    const auto found = by_kind.find(kind);
    return found == by_kind.end() ? nullptr : found->second;
}

// The one place where a map row becomes a record, so the full list and the single lookup show the
// same keys.
Dictionary map_record(const MapRow& m) {
    return Dictionary{{"id", m.id},
                      {"theme", m.theme},
                      {"name", m.name},
                      {"desc", m.desc},
                      {"start_hour", m.start_hour},
                      {"outfit", m.outfit},
                      {"objective_item", m.objective_item},
                      {"secret_id", m.secret_id},
                      {"secret_name", m.secret_name},
                      {"accent", m.accent}};
}

// A count read from the state record: a missing or non-numeric key counts as 0.
double number_in(const Dictionary& state, const char* key) {
    const Variant v = state.get(key, 0);
    return v.is_number() ? v.as_float() : 0.0;
}

}  // namespace

Array MarrowbyExpeditionContent::map_definitions() const {
    Array rows;
    for (const MapRow& m : MAPS) rows.append(map_record(m));
    return rows;
}

Array MarrowbyExpeditionContent::map_ids() const {
    Array ids;
    for (const MapRow& m : MAPS) ids.append(m.id);
    return ids;
}

bool MarrowbyExpeditionContent::is_expedition_map(const std::string& map_id) const {
    return find_map(map_id) != nullptr;
}

Dictionary MarrowbyExpeditionContent::map_definition(const std::string& map_id) const {
    const MapRow* m = find_map(map_id);
    return m ? map_record(*m) : Dictionary();
}

// The record does not contain the kind itself, so a caller that needs it later must keep the key
// it asked with. An unknown kind gives an empty record.
Dictionary MarrowbyExpeditionContent::enemy_definition(const std::string& kind) const {
    const EnemyRow* e = find_enemy(kind);
    if (!e) return {};
    Dictionary row{{"name", e->name},     {"hp", e->hp}, {"speed", e->speed}, {"damage", e->damage},
                   {"radius", e->radius}, {"xp", e->xp}, {"theme", e->theme}};
    // The two flags are written only when true, so a missing key means false. The mummy's record
    // has neither, the giant crab's has only "boss" and the mermaid's only "ranged".
    if (e->boss) row.set("boss", true);
    if (e->ranged) row.set("ranged", true);
    return row;
}

bool MarrowbyExpeditionContent::is_expedition_enemy(const std::string& kind) const {
    return find_enemy(kind) != nullptr;
}

std::string MarrowbyExpeditionContent::boss_name(const std::string& kind) const {
    if (const EnemyRow* e = find_enemy(kind)) return e->name;
    // A kind without a row still gets a readable name: "stone_guard" becomes "STONE GUARD".
    return plume::to_upper(plume::replace_all(kind, "_", " "));
}

// Only the tomb has a rule of its own; the other expedition maps get the same empty answer as an
// unknown id.
std::string MarrowbyExpeditionContent::patrol_boss_kind(const std::string& map_id, int64_t cycle,
                                                        bool final_boss) const {
    if (map_id != "egyptian_tomb") return {};
    // Settled before the cycle is looked at, so a final boss is Anubis on odd cycles too.
    if (final_boss) return "anubis_boss";
    // Odd cycles bring the pharaoh and even ones Anubis: cycle 1 gives pharaoh_boss, cycle 2
    // anubis_boss. Comparing with 0 rather than 1 also keeps negative odd cycles odd, since -3 % 2
    // is -1 in C++.
    return (cycle % 2 != 0) ? "pharaoh_boss" : "anubis_boss";
}

// Copies the kinds of the first row that fits both map and stage, keeping repeats because they are
// the weights. The gauntlet has rows for stages 1 to 4 only, so its stage 0 or 5 ends at the
// fallback, as an unknown map does.
Array MarrowbyExpeditionContent::ordinary_enemy_pool(const std::string& map_id, int64_t stage) const {
    for (const PoolRow& p : pools()) {
        // A negative last_stage switches the upper check off. For the tomb at stage 3 the first
        // row is skipped because 3 > 2; the second fits because 3 is its first stage and its end
        // is -1.
        if (map_id != p.map_id || stage < p.first_stage || (p.last_stage >= 0 && stage > p.last_stage)) continue;
        Array kinds;
        for (const char* k : p.kinds) kinds.append(k);
        return kinds;
    }
    // One kind rather than an empty list, so a draw from the result has something to pick.
    return Array{"trespasser"};
}

// Finds the map's texts, picks one by stage and, where it has a placeholder, fills in a count from
// the state record. An unknown map gets the general line at the end.
std::string MarrowbyExpeditionContent::objective_text(const std::string& map_id, int64_t stage,
                                                      const Dictionary& state) const {
    for (const ObjectiveRow& row : objectives()) {
        if (map_id != row.map_id) continue;
        const size_t last = row.texts.size() - 1;
        // Stages count from 0 and are held to the last text. The tomb has five texts: stage 1
        // gives index 1, stage 9 gives 4, and a negative stage also gives 4.
        const size_t index = stage < 0 ? last : std::min(size_t(stage), last);
        const std::string text = row.texts[index];
        // Texts without a placeholder leave here, so with the present rows only the lunar and
        // archive maps go further.
        if (text.find("%d") == std::string::npos) return text;
        if (map_id == "lunar_outpost" && index == 0)
            return plume::fmt(text, int64_t(number_in(state, "relays_restored")));
        // The seconds are rounded up, so the line shows 0 only once the timer has run out: 12.3
        // shows 13 and 0.2 shows 1. A negative timer is raised to 0 first.
        if (map_id == "lunar_outpost" && index == 2)
            return plume::fmt(text, int64_t(std::ceil(std::max(0.0, number_in(state, "defense_timer")))));
        // This can only be index 3, because the lunar texts at 1 and 4 have no placeholder.
        if (map_id == "lunar_outpost") return plume::fmt(text, int64_t(number_in(state, "nest_nodes_destroyed")));
        // The archive's count is the length of a list, not a number: two entries give "2 OF 3
        // CONTAINED". A missing key or a value that is not an array counts as 0.
        const Variant sealed = state.get("sealed_rifts", Variant());
        return plume::fmt(text, int64_t(sealed.is_array() ? sealed.as_array().size() : 0));
    }
    return "COMPLETE THE EXPEDITION";
}

std::string MarrowbyExpeditionContent::outfit_label(const std::string& map_id) const {
    const MapRow* m = find_map(map_id);
    // An unknown id gets a general label, so the caller has something to show.
    return m ? m->outfit : "EXPEDITION PPE";
}

plume::Color MarrowbyExpeditionContent::accent_color(const std::string& map_id) const {
    const MapRow* m = find_map(map_id);
    // Both the table's accents and the fallback are hex text and go through the same parser, so a
    // new row must use the same "#rrggbb" form.
    return plume::Color::from_hex(m ? m->accent : "#dfe970");
}

// Rows keep the table's order. The sprite is the same for each of them and is therefore set here
// instead of in the table; the archetype is what tells them apart.
Array MarrowbyExpeditionContent::database_entries() const {
    Array rows;
    for (const DatabaseRow& d : DATABASE)
        rows.append(Dictionary{{"id", d.id},
                               {"category", d.category},
                               {"name", d.name},
                               {"sprite", "expedition"},
                               {"archetype", d.archetype},
                               {"desc", d.desc}});
    return rows;
}

}  // namespace marrowby
