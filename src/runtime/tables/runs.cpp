/*
 * Keeps the choices for a run (modes, maps, difficulties and start hours) and hands them out as
 * arrays the caller owns. The first three live as JSON text in constants private to this source.
 * Each accessor turns its text into rows on its first call, through detail::parse_rows, and keeps
 * them in a function-local static master that later calls only deep-copy. The accessors share no
 * state and may be called in any order. A JSON mistake does not stop the build: the accessor logs
 * it once and then gives an empty array for the rest of the process.
 */
#include "runtime/tables/runtime_tables.hpp"

namespace marrowby::tables {

namespace {

// "endless" is true exactly for the modes whose run clock is not capped at the shift length.
// The unarmed mode takes its real length from the difficulty; 720.0 stands in for it here.
constexpr const char* GAME_MODES_JSON = R"json([
{"id": "standard", "name": "STANDARD PATROL", "desc": "Six in-game hours compressed into about three real minutes. Survive the shift and file the report.", "duration": 180.0, "endless": false, "credit_mult": 1.0},
{"id": "story", "name": "STORY MODE", "desc": "Fight through curated levels with cutscenes, transitions, and unlock-driven progression. Includes First Shift and Corvane Nights At Vavezira, with authored objectives, encounters, and cutscenes.", "duration": 210.0, "endless": false, "credit_mult": 1.1},
{"id": "unarmed", "name": "UNARMED", "desc": "Long-form work-site shifts with scheduled duties, random incidents, living NPCs, and occasional customer-service violence. Higher difficulty compresses the shift and stacks more tasks at once.", "duration": 720.0, "endless": false, "credit_mult": 1.0},
{"id": "unsecured", "name": "NIGHT OF THE UNSECURED", "desc": "Morning starts almost normal. Then the dead keep coming faster and faster. The clock reaches midnight, stops, and the night never ends.", "duration": 999999.0, "endless": true, "credit_mult": 1.4},
{"id": "endless", "name": "ENDLESS OVERTIME", "desc": "There is no relief officer. The clock keeps moving until you don't.", "duration": 999999.0, "endless": true, "credit_mult": 1.25},
{"id": "backrooms", "name": "BACKROOMS", "desc": "A chain of impossible rooms that gets worse with every door. Rumor says Room 100 has an exit, which Facilities denies exists.", "duration": 999999.0, "endless": true, "credit_mult": 1.5},
{"id": "postal", "name": "GOING POSTAL", "desc": "Keep BLOODLUST fed by resolving incidents. Let it collapse and your health starts going with it.", "duration": 999999.0, "endless": true, "credit_mult": 1.65},
{"id": "expedition", "name": "EXPEDITIONS", "desc": "Three objective-driven assignments: carry a sacred artifact through a pyramid, recover a diamond from a sunken ship, or defend a lunar distress beacon.", "duration": 1200.0, "endless": false, "credit_mult": 1.75}
])json";

// Every column here is text, so map_defs names no columns to retype. Quotes need no C++ escaping
// inside the raw string, but JSON's own rules still hold. One syntax error costs the whole table,
// not just its row, because parse_rows returns no rows at all when the parse fails.
constexpr const char* MAPS_JSON = R"json([
{"id": "corvane_plaza", "name": "CORVANE PLAZA", "desc": "Bargain center parking lot + security office. Threat level: embarrassing."},
{"id": "story_city_01", "name": "EASTGATE RETAIL DISTRICT", "desc": "The original First Shift retail district, available as a free-form patrol map outside Story Mode."},
{"id": "southside_quickmart", "name": "SOUTHSIDE QUICKMART", "desc": "Street front + convenience store interior. Threat level: yes."},
{"id": "grand_hotel", "name": "GRAND HARBOR HOTEL", "desc": "A sprawling multi-scene hotel property with public areas, back-of-house rooms, and exterior patrol space."},
{"id": "the_accordium", "name": "VEV URAVOZEVI", "desc": "Unarmed 6 PM–7 AM renovation-site shift. Drive in, secure access, manage heat/needs, and survive management decisions."},
{"id": "vavezira_corvane", "name": "CORVANE NIGHTS AT VAVEZIRA", "desc": "The closed family restaurant is now usable outside Story Mode too. Animatronics and bad maintenance decisions included."},
{"id": "egyptian_tomb", "name": "TOMB OF TUMA-KA", "desc": "Protect a sacred sun disc through a cursed pyramid and defeat Pharaoh Tuma-Ka and Anubis."},
{"id": "sunken_ship", "name": "ABYSSAL WRECK", "desc": "Recover the Abyssal Diamond from a broken ship while sharks, mermaids, and sea bosses close in."},
{"id": "lunar_outpost", "name": "MOONSHIFT OUTPOST", "desc": "Restore three power relays, defend the distress beacon, destroy the nest nodes, and reach rescue."},
{"id": "expedition_gauntlet", "name": "INCIDENT GAUNTLET", "desc": "Clear four connected escalating Expedition trials, then survive final extraction."}
])json";

// Identity and progression first, then the numbers the spawn, enemy and scoring rules read.
constexpr const char* DIFFICULTIES_JSON = R"json([
{"id": "weenie", "name": "EASY // WEENIE HUT", "desc": "New-player patrol. Lower damage and enemy pressure, slower threats, fewer special enemies, trainee recovery, and first-run guidance in Standard Patrol.", "tier": 0, "unlock_requires": "", "pool_label": "EASY", "enemy_hp": 0.78, "boss_hp": 0.5, "enemy_speed": 0.8, "enemy_damage": 0.48, "spawn": 0.58, "credits": 0.7, "pool_time_offset": -105.0, "special_pool_mult": 0.22, "rare_chance": 0.015, "batch_chance": 0.01, "unsecured_cap": 52, "unsecured_batch_offset": -1},
{"id": "standard", "name": "NORMAL // STANDARD CONTRACT", "desc": "The baseline contract. Normal threat timing, meaningful enemy durability, and recurring wave/boss pressure.", "tier": 1, "unlock_requires": "weenie", "pool_label": "NORMAL", "enemy_hp": 1.25, "boss_hp": 0.88, "enemy_speed": 0.98, "enemy_damage": 0.9, "spawn": 0.95, "credits": 1.0, "pool_time_offset": 0.0, "special_pool_mult": 0.75, "rare_chance": 0.055, "batch_chance": 0.05, "unsecured_cap": 84, "unsecured_batch_offset": 0},
{"id": "understaffed", "name": "HARD // UNDERSTAFFED", "desc": "Harder threats arrive earlier, health rises, waves grow faster, and bosses return more often.", "tier": 2, "unlock_requires": "standard", "pool_label": "HARD", "enemy_hp": 1.5, "boss_hp": 1.05, "enemy_speed": 1.04, "enemy_damage": 1.08, "spawn": 1.15, "credits": 1.3, "pool_time_offset": 45.0, "special_pool_mult": 1.0, "rare_chance": 0.085, "batch_chance": 0.1, "unsecured_cap": 100, "unsecured_batch_offset": 0},
{"id": "crime", "name": "INSANE // CRIME CENTRAL", "desc": "Dangerous variants arrive early and often. Larger waves, heavier damage, and aggressive boss cadence punish mistakes.", "tier": 3, "unlock_requires": "understaffed", "pool_label": "INSANE", "enemy_hp": 1.8, "boss_hp": 1.25, "enemy_speed": 1.1, "enemy_damage": 1.28, "spawn": 1.4, "credits": 1.7, "pool_time_offset": 95.0, "special_pool_mult": 1.35, "rare_chance": 0.125, "batch_chance": 0.17, "unsecured_cap": 112, "unsecured_batch_offset": 1},
{"id": "mega", "name": "MEGA DEATH", "desc": "The full hostile pool is active immediately with durable enemies and aggressive groups.", "tier": 4, "unlock_requires": "crime", "pool_label": "FULL", "enemy_hp": 2.2, "boss_hp": 1.65, "enemy_speed": 1.18, "enemy_damage": 1.52, "spawn": 1.72, "credits": 2.35, "pool_time_offset": 155.0, "special_pool_mult": 1.75, "rare_chance": 0.18, "batch_chance": 0.25, "unsecured_cap": 128, "unsecured_batch_offset": 2},
{"id": "raid", "name": "RAID", "desc": "Roughly five times the total combat pressure of Mega Death. Bring a plan and backup.", "tier": 5, "unlock_requires": "mega", "pool_label": "RAID", "enemy_hp": 4.6, "boss_hp": 1.82, "enemy_speed": 1.26, "enemy_damage": 2.35, "spawn": 2.55, "credits": 4.0, "pool_time_offset": 260.0, "special_pool_mult": 2.6, "rare_chance": 0.28, "batch_chance": 0.4, "unsecured_cap": 168, "unsecured_batch_offset": 4},
{"id": "nightmare_raid", "name": "NIGHTMARE RAID", "desc": "Approximately five times RAID pressure. The company has stopped pretending this is survivable.", "tier": 6, "unlock_requires": "raid", "pool_label": "NIGHTMARE", "enemy_hp": 9.5, "boss_hp": 2.05, "enemy_speed": 1.34, "enemy_damage": 3.65, "spawn": 3.8, "credits": 7.0, "pool_time_offset": 420.0, "special_pool_mult": 3.8, "rare_chance": 0.42, "batch_chance": 0.58, "unsecured_cap": 220, "unsecured_batch_offset": 7}
])json";

}  // namespace

// The master is built at the first call, and C++ runs that initialisation once even if threads
// race to it. No integer columns are named, so duration and credit_mult stay floats and endless
// stays a bool.
plume::Array game_mode_defs() {
    // The first argument only labels log lines and does not select the table, so it has to be kept
    // in step with the constant beside it.
    static const plume::Array rows = detail::parse_rows("game_mode_defs", GAME_MODES_JSON, {});
    // The flag asks for a deep copy. Copies of a row share storage, as the in-place retyping in
    // parse_rows relies on, so a shallow copy would let a caller's edit show up in the master and
    // in later results.
    return rows.duplicate(true);
}

// Works as game_mode_defs does, with its own master. If the text cannot be parsed, the static
// keeps the empty array, so later calls return it without parsing or logging again.
plume::Array map_defs() {
    static const plume::Array rows = detail::parse_rows("map_defs", MAPS_JSON, {});
    return rows.duplicate(true);
}

// In the first row tier becomes the int 0, unsecured_cap 52 and unsecured_batch_offset -1; the
// other numbers stay floats, pool_time_offset among them. From the second row on, tier is one more
// than in the row above and unlock_requires repeats that row's id, so adding, moving or renaming a
// difficulty means updating its neighbour too.
plume::Array difficulty_defs() {
    // A new integer column must also be named in this list, or it reads back as a float. A name
    // that no row has is skipped without a message.
    static const plume::Array rows =
        detail::parse_rows("difficulty_defs", DIFFICULTIES_JSON, {"tier", "unsecured_cap", "unsecured_batch_offset"});
    return rows.duplicate(true);
}

// Built from int literals on each call, with no master to protect. The hours are not evenly
// spaced: the first gap is six, the later ones are four, so an hour has to be read from the list
// and cannot be worked out from its index.
plume::Array shift_start_options() { return plume::Array{0, 6, 10, 14, 18, 22}; }

}  // namespace marrowby::tables
