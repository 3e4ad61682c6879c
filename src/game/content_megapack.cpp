/*
 * Serves the pack's officers, items, maps, enemies and database entries from JSON text embedded in
 * the program, and its pools, bosses and shot intervals from plain C++ tables. A JSON table is
 * parsed the first time something asks for it, has its integer columns repaired, and then stays in
 * a function-local static for the rest of the run. Public getters copy out of those statics, so
 * the shared rows are never handed to a caller directly. Map ids and enemy kinds are the strings
 * that link the JSON tables to the C++ ones, and both sides must spell them alike.
 */
#include "game/content_megapack.hpp"

#include <cmath>
#include <initializer_list>
#include <string_view>

#include "plume/format.hpp"
#include "plume/json.hpp"
#include "plume/log.hpp"

namespace marrowby {

namespace {

// The raw string lets the quotes stand unescaped; the text may hold anything except the closing
// delimiter. A bonus such as +15% exists here only as wording, with no field behind it.
constexpr const char* OFFICERS_JSON = R"json([
{"id": "night_auditor", "name": "NIGHT AUDITOR NORA", "price": 0, "shirt": "#273f4e", "pants": "#111b25", "accent": "#79d7d0", "desc": "Report payout +15%, pickup reach +18%, and equipment pulses recharge 10% faster."},
{"id": "rift_marshal", "name": "RIFT MARSHAL RHEA", "price": 0, "shirt": "#303354", "pants": "#17182c", "accent": "#ba8cff", "desc": "Strong status/daze resistance and +18% damage against paranormal, Expedition, and DLC threats."},
{"id": "director_zero", "name": "DIRECTOR ZERO", "price": 0, "shirt": "#17191f", "pants": "#080a0e", "accent": "#efc85e", "desc": "+14% damage, +10% movement/action speed, but direct hits deal 8% more damage."}
])json";

// Each id reappears in the database table under OBJECTS, with the same name.
constexpr const char* SHOP_ITEMS_JSON = R"json([
{"id": "incident_beacon", "name": "INCIDENT BEACON", "category": "special", "price": 0, "desc": "Special: emits a reveal/slow pulse every 10 seconds and marks nearby threats for bonus report payout."},
{"id": "containment_projector", "name": "CONTAINMENT PROJECTOR", "category": "special", "price": 0, "desc": "Special: periodic paranormal damage/daze pulse and steadily shortens burn, poison, and daze effects."},
{"id": "executive_override", "name": "EXECUTIVE OVERRIDE", "category": "special", "price": 0, "desc": "Special: automatically authorizes a short damage/movement/action burst whenever its cooldown clears."}
])json";

// Each id needs a row in MAP_RULES as well. Without one the map would still be listed, but its
// enemy pool and final boss would come back empty.
constexpr const char* MAPS_JSON = R"json([
{"id": "overtime_annex", "name": "OVERTIME ANNEX", "desc": "Audit Gremlins have occupied Payroll Records and converted every discrepancy into a combat encounter."},
{"id": "containment_annex", "name": "CONTAINMENT ANNEX", "desc": "Stabilize a private paranormal wing while Rift Leeches feed on the containment grid."},
{"id": "blacksite_nine", "name": "BLACKSITE NINE", "desc": "Enter the executive blacksite and terminate the Board Chair Anomaly's permanent meeting."}
])json";

// An object keyed by kind, where the other tables are arrays of rows, so a lookup goes by key
// instead of scanning. Only xp is turned into an integer after parsing; hp, speed, damage and
// radius stay floats. The five kinds marked ranged are the same five that have a row in
// SHOT_INTERVALS, so a new ranged kind without one fires at the default interval.
constexpr const char* ENEMIES_JSON = R"json({
"clown": {"name": "PIE-CERTIFIED CLOWN", "hp": 86.0, "speed": 92.0, "damage": 12.0, "radius": 20.0, "xp": 9, "ranged": true, "boss": false},
"jester": {"name": "OVERTIME JESTER", "hp": 104.0, "speed": 116.0, "damage": 16.0, "radius": 20.0, "xp": 11, "ranged": false, "boss": false},
"mime": {"name": "NONVERBAL CONTRACTOR", "hp": 96.0, "speed": 82.0, "damage": 10.0, "radius": 19.0, "xp": 11, "ranged": false, "boss": false},
"audit_gremlin": {"name": "AUDIT GREMLIN", "hp": 82.0, "speed": 132.0, "damage": 12.0, "radius": 17.0, "xp": 10, "ranged": false, "boss": false},
"audit_gremlin_overseer": {"name": "SENIOR AUDIT GREMLIN", "hp": 1450.0, "speed": 104.0, "damage": 21.0, "radius": 38.0, "xp": 150, "ranged": true, "boss": true},
"rift_leech": {"name": "RIFT LEECH", "hp": 126.0, "speed": 108.0, "damage": 17.0, "radius": 22.0, "xp": 14, "ranged": true, "boss": false},
"rift_leech_prime": {"name": "RIFT LEECH PRIME", "hp": 2100.0, "speed": 98.0, "damage": 25.0, "radius": 46.0, "xp": 215, "ranged": true, "boss": true},
"board_chair_anomaly": {"name": "BOARD CHAIR ANOMALY", "hp": 3150.0, "speed": 92.0, "damage": 30.0, "radius": 53.0, "xp": 300, "ranged": true, "boss": true}
})json";

// Entry ids are the ids of what they describe, so meeting a thing discovers its entry.
constexpr const char* DATABASE_JSON = R"json([
{"id": "night_auditor", "category": "OFFICERS", "name": "NIGHT AUDITOR NORA", "sprite": "humanoid", "archetype": "night_auditor", "desc": "A night auditor trained to turn paperwork, missing inventory and minor hauntings into billable incident reports."},
{"id": "rift_marshal", "category": "OFFICERS", "name": "RIFT MARSHAL RHEA", "sprite": "humanoid", "archetype": "rift_marshal", "desc": "A containment officer issued equipment that Legal insists is not technically an exorcism device."},
{"id": "director_zero", "category": "OFFICERS", "name": "DIRECTOR ZERO", "sprite": "humanoid", "archetype": "director_zero", "desc": "An executive-response officer with the authority to override safety limits, common sense and several ordinary approval chains."},
{"id": "clown", "category": "NPCS", "name": "PIE-CERTIFIED CLOWN", "sprite": "special", "archetype": "clown", "desc": "Former party contractor who treats cream pies as ranged incident-resolution equipment."},
{"id": "jester", "category": "NPCS", "name": "OVERTIME JESTER", "sprite": "special", "archetype": "jester", "desc": "Fast melee performer who feints, lunges, and has never respected a posted closing time."},
{"id": "mime", "category": "NPCS", "name": "NONVERBAL CONTRACTOR", "sprite": "special", "archetype": "mime", "desc": "Builds temporary invisible walls without a permit, a work order, or any audible explanation."},
{"id": "audit_gremlin", "category": "NPCS", "name": "AUDIT GREMLIN", "sprite": "special", "archetype": "audit_gremlin", "desc": "An Annex pest that nests in filing cabinets. Eats receipts, duplicates discrepancies, and attacks anyone holding a balanced spreadsheet."},
{"id": "rift_leech", "category": "NPCS", "name": "RIFT LEECH", "sprite": "special", "archetype": "rift_leech", "desc": "A containment parasite that drains the stability of anything nearby and fires compressed paranormal residue."},
{"id": "audit_gremlin_overseer", "category": "BOSSES", "name": "SENIOR AUDIT GREMLIN", "sprite": "special", "archetype": "audit_gremlin_overseer", "desc": "Overtime Annex lead auditor. Every phase introduces a new reason your totals do not match."},
{"id": "rift_leech_prime", "category": "BOSSES", "name": "RIFT LEECH PRIME", "sprite": "special", "archetype": "rift_leech_prime", "desc": "Containment Annex apex parasite. Splits pressure between projectile barrages, charges, and summoned leeches."},
{"id": "board_chair_anomaly", "category": "BOSSES", "name": "BOARD CHAIR ANOMALY", "sprite": "special", "archetype": "board_chair_anomaly", "desc": "An executive entity that has chaired the same meeting since before the building existed. The meeting cannot be adjourned until the chair is physically removed from reality."},
{"id": "incident_beacon", "category": "OBJECTS", "name": "INCIDENT BEACON", "sprite": "special", "archetype": "incident_beacon", "desc": "Special equipment that marks and slows every nearby threat at regular intervals."},
{"id": "containment_projector", "category": "OBJECTS", "name": "CONTAINMENT PROJECTOR", "sprite": "special", "archetype": "containment_projector", "desc": "Special equipment that damages paranormal threats and cleans up harmful status effects on the officer."},
{"id": "executive_override", "category": "OBJECTS", "name": "EXECUTIVE OVERRIDE", "sprite": "special", "archetype": "executive_override", "desc": "Special equipment that periodically authorizes a temporary all-systems performance burst."}
])json";

struct MapRules {
    const char* map;
    // An initializer_list owns nothing. These stay valid because the table is brace-initialised at
    // namespace scope, which gives the backing arrays the table's lifetime; a list assigned later
    // from a temporary would dangle.
    std::initializer_list<const char*> pool;
    const char* final_boss;
};

// Repeats are the weights: two of the five overtime_annex entries are audit_gremlin, so an even
// pick gives it 40%. Pools may also name kinds that ENEMIES_JSON does not define, as "ghost" and
// "demon" do here; for those enemy_definition returns an empty record.
const MapRules MAP_RULES[] = {
    {"overtime_annex", {"audit_gremlin", "audit_gremlin", "clown", "jester", "mime"}, "audit_gremlin_overseer"},
    {"containment_annex", {"rift_leech", "rift_leech", "ghost", "demon", "mime"}, "rift_leech_prime"},
    {"blacksite_nine", {"audit_gremlin", "rift_leech", "clown", "jester", "mime", "demon"}, "board_chair_anomaly"},
};

struct ShotIntervals {
    const char* kind;
    double early, phase_three;  // phases 1 and 2, then phase 3
};

// Ordinary kinds repeat one value in both columns, so the phase makes no difference to them.
// Bosses speed up: the overseer goes from 1.25 to 0.78 in phase 3.
const ShotIntervals SHOT_INTERVALS[] = {
    {"clown", 1.45, 1.45},           {"rift_leech", 1.55, 1.55},          {"audit_gremlin_overseer", 1.25, 0.78},
    {"rift_leech_prime", 1.18, 0.7}, {"board_chair_anomaly", 1.05, 0.58},
};
// Used for a kind with no row above, such as "mime", so a caller gets a positive interval even for
// a kind that is not listed.
constexpr double DEFAULT_SHOT_INTERVAL = 1.7;

// JSON reads every number as a float; the integer columns must read back as ints.
void integer_columns(plume::Dictionary row, std::initializer_list<std::string_view> keys) {
    // The record comes in by value, yet the writes must reach the caller's row. That relies on
    // copied Dictionary handles sharing their contents, which is also why the getters ask for an
    // explicit duplicate.
    for (std::string_view key : keys) {
        plume::Variant* v = row.find(plume::Variant(key));
        // Missing keys and values that are not floats are left alone, so a second pass changes
        // nothing. Rounding, unlike a bare cast, would not turn 149.9999 into 149.
        if (v != nullptr && v->is_float()) *v = plume::Variant(static_cast<int64_t>(std::llround(v->as_float())));
    }
}

plume::Variant parse_table(const char* table, const char* json) {
    const plume::JsonParseResult parsed = plume::json_parse(json);
    // A parse error is logged with the table's name and does not stop the program; the parser's
    // value is passed on either way.
    if (!parsed.ok) plume::print_error(std::string("Marrowby content table ") + table + " unreadable: " + parsed.error);
    return parsed.value;
}

// int_keys names the columns to convert and may be empty, as it is for maps and the database,
// whose rows hold only text.
plume::Array parse_rows(const char* table, const char* json, std::initializer_list<std::string_view> int_keys) {
    plume::Array rows = parse_table(table, json).as_array();
    for (const plume::Variant& row : rows)
        if (row.is_dictionary()) integer_columns(row.dict(), int_keys);
    return rows;
}

// The static is initialised once, on the first call, and C++ makes other threads wait for that to
// finish. The reference stays valid until the program exits. The three accessors below work the
// same way.
const plume::Array& officers() {
    static const plume::Array rows = parse_rows("officers", OFFICERS_JSON, {"price"});
    return rows;
}
const plume::Array& shop_items() {
    static const plume::Array rows = parse_rows("shop items", SHOP_ITEMS_JSON, {"price"});
    return rows;
}
const plume::Array& maps() {
    static const plume::Array rows = parse_rows("maps", MAPS_JSON, {});
    return rows;
}
const plume::Array& database() {
    static const plume::Array rows = parse_rows("database", DATABASE_JSON, {});
    return rows;
}
const plume::Dictionary& enemies() {
    // The lambda lets the whole repair happen inside the static's initialiser, so no caller can
    // see the table with xp still a float.
    static const plume::Dictionary rows = [] {
        plume::Dictionary table = parse_table("enemies", ENEMIES_JSON).as_dictionary();
        // Walks by index because the rows are the values of a dictionary here, not elements of an
        // array.
        for (size_t i = 0; i < table.size(); ++i)
            if (table.value_at(i).is_dictionary()) integer_columns(table.value_at(i).dict(), {"xp"});
        return table;
    }();
    return rows;
}

// Shared by the map, officer and item lookups. It scans in table order and copies only the row it
// returns.
plume::Dictionary row_with_id(const plume::Array& rows, const std::string& id) {
    for (const plume::Variant& row : rows) {
        if (!row.is_dictionary()) continue;
        const plume::Variant* row_id = row.dict().find("id");
        // The type is checked before the text is read, so a row whose id is missing or not a
        // string is passed over.
        if (row_id != nullptr && row_id->is_string() && row_id->str() == id) return row.dict().duplicate(true);
    }
    return {};
}

// The pointer leads into the constant table, so it stays valid and must not be freed. Null means
// the map has no rules, and both callers test for it.
const MapRules* rules_of(const std::string& map_id) {
    for (const MapRules& rules : MAP_RULES)
        if (map_id == rules.map) return &rules;
    return nullptr;
}

}  // namespace

// Passing true asks for nested rows to be copied too. With a shallow copy a caller's edit to one
// row would alter the cached table for everyone after it.
plume::Array MarrowbyContentMegaPack::officer_definitions() const { return officers().duplicate(true); }
plume::Array MarrowbyContentMegaPack::shop_definitions() const { return shop_items().duplicate(true); }
plume::Array MarrowbyContentMegaPack::map_definitions() const { return maps().duplicate(true); }
plume::Array MarrowbyContentMegaPack::database_entries() const { return database().duplicate(true); }

plume::Dictionary MarrowbyContentMegaPack::enemy_definition(const std::string& kind) const {
    const plume::Variant* row = enemies().find(kind);
    // An unknown kind and a row that is not a dictionary both end as an empty record, so callers
    // test for emptiness, not for an error.
    return row != nullptr && row->is_dictionary() ? row->dict().duplicate(true) : plume::Dictionary();
}

// Answers for the enemies table alone: "ghost" gives false although the containment_annex pool
// contains it.
bool MarrowbyContentMegaPack::is_content_enemy(const std::string& kind) const { return enemies().has(kind); }

std::string MarrowbyContentMegaPack::enemy_name(const std::string& kind) const {
    const plume::Variant* row = enemies().find(kind);
    if (row != nullptr && row->is_dictionary()) {
        const plume::Variant* name = row->dict().find("name");
        if (name != nullptr && name->is_string()) return name->str();
    }
    // Reached by kinds outside the table, or by a row without a text name. "vault_ghost" becomes
    // "VAULT GHOST", so there is something readable to show.
    return plume::to_upper(plume::replace_all(kind, "_", " "));
}

plume::Dictionary MarrowbyContentMegaPack::map_definition(const std::string& map_id) const {
    return row_with_id(maps(), map_id);
}
plume::Dictionary MarrowbyContentMegaPack::officer_definition(const std::string& officer_id) const {
    return row_with_id(officers(), officer_id);
}
plume::Dictionary MarrowbyContentMegaPack::item_definition(const std::string& item_id) const {
    return row_with_id(shop_items(), item_id);
}

plume::Array MarrowbyContentMegaPack::normal_enemy_pool(const std::string& map_id) const {
    plume::Array pool;
    // Repeats are appended as they stand; removing duplicates would flatten the weights.
    // blacksite_nine yields six entries, each once.
    if (const MapRules* rules = rules_of(map_id))
        for (const char* kind : rules->pool) pool.append(kind);
    return pool;
}

std::string MarrowbyContentMegaPack::final_boss(const std::string& map_id) const {
    const MapRules* rules = rules_of(map_id);
    // The std::string() arm makes the whole expression a string, so the C string is copied and the
    // result does not depend on the table.
    return rules != nullptr ? rules->final_boss : std::string();
}

double MarrowbyContentMegaPack::projectile_interval(const std::string& kind, int64_t boss_phase) const {
    // Phases are split by one comparison, so out-of-range values need no clamping: 0 and 2 read
    // the early column, 3 and 7 the phase_three one. For "rift_leech_prime" that is 1.18 against
    // 0.7.
    for (const ShotIntervals& row : SHOT_INTERVALS)
        if (kind == row.kind) return boss_phase >= 3 ? row.phase_three : row.early;
    return DEFAULT_SHOT_INTERVAL;
}

}  // namespace marrowby
