/*
 * Defines three separate upgrade tables: training skills, the permanent upgrades of older saves
 * and the cards offered on level-up. Each is parsed from its JSON text on first use and then
 * handed out as a duplicate. The tables hold names, texts, rank limits and, for the first two,
 * base prices; the effects themselves are not computed here. Training skills are identified by
 * "id", while the other two use "key", so a lookup written for one does not fit all three.
 */
#include "runtime/tables/runtime_tables.hpp"

namespace marrowby::tables {

namespace {

// Rank r -> r + 1 costs base x (r + 1).
constexpr const char* TRAINING_SKILLS_JSON = R"json([
{"id": "heavy_lifting", "name": "HEAVY LIFTING", "desc": "Time in the gym has given you increased strength. +5% melee damage per rank.", "base": 180, "max": 5},
{"id": "pistol_tolland", "name": "PISTOL TOLLAND", "desc": "Range-day muscle memory. +1% ranged weapon attack speed per rank.", "base": 120, "max": 10},
{"id": "flee", "name": "FLEE", "desc": "Professional tactical relocation. +3% movement speed per rank.", "base": 160, "max": 5},
{"id": "hard_head", "name": "HARD HEAD", "desc": "Repeated workplace exposure has built character. +8 starting max HP per rank.", "base": 170, "max": 5},
{"id": "long_arms", "name": "LONG ARMS", "desc": "Reach problems before they become paperwork. +4% melee reach per rank.", "base": 180, "max": 5},
{"id": "paper_pusher", "name": "PAPER PUSHER", "desc": "You can smell an unfinished report. +10 pickup range per rank.", "base": 120, "max": 5},
{"id": "trigger_discipline", "name": "TRIGGER DISCIPLINE", "desc": "Less panic, more placement. +3% ranged damage per rank.", "base": 200, "max": 5},
{"id": "shake_it_off", "name": "SHAKE IT OFF", "desc": "Mandatory concussion awareness. Recover from daze 5% faster per rank.", "base": 150, "max": 5},
{"id": "critical_incident", "name": "CRITICAL INCIDENT", "desc": "Find the weak point before writing the report. +2% critical-hit chance per rank.", "base": 230, "max": 5},
{"id": "last_warning", "name": "LAST WARNING", "desc": "Low health increases all outgoing damage, up to +5% per rank at zero health.", "base": 220, "max": 5},
{"id": "fitness_test", "name": "FITNESS TEST", "desc": "+2% movement and action speed per rank, but direct hits hurt 2% more per rank.", "base": 190, "max": 5}
])json";

// Permanent upgrades of older saves: their ranks do nothing any more and are only refunded.
constexpr const char* META_JSON = R"json([
{"key": "vest", "name": "DISCOUNT BALLISTIC VEST", "desc": "+10 starting max HP per rank", "base": 180, "max": 5},
{"key": "boots", "name": "TACTICAL-ISH BOOTS", "desc": "+8 starting movement speed per rank", "base": 160, "max": 5},
{"key": "training", "name": "MANDATORY TRAINING VIDEO", "desc": "+5% starting damage per rank", "base": 220, "max": 5},
{"key": "paperwork", "name": "CLIPBOARD CERTIFICATION", "desc": "+10 pickup range per rank", "base": 140, "max": 5}
])json";

// In-run level-up cards; which keys are offered and what a rank does live with the level-up rules.
constexpr const char* UPGRADES_JSON = R"json([
{"key": "flashlight", "name": "HIGH OUTPUT BULB", "desc": "Flashlight daze lasts longer and close-range illumination stays useful longer when the light is actually in use.", "max": 7},
{"key": "beam", "name": "WIDER BEAM", "desc": "Company approves a wider flashlight cone.", "max": 4},
{"key": "range", "name": "SEARCHLIGHT LENS", "desc": "Longer flashlight range.", "max": 4},
{"key": "rate", "name": "AGGRESSIVE CLICKING", "desc": "Flashlight fires more often.", "max": 5},
{"key": "radio", "name": "DISPATCH PRIORITY", "desc": "Radio backup becomes stronger and answers more often.", "max": 5},
{"key": "camera", "name": "CCTV DRONE FIRMWARE", "desc": "Equipped CCTV drone fires faster and hits harder.", "max": 5},
{"key": "golf", "name": "GOLF CART AUTHORIZATION", "desc": "Equipped golf-cart keys summon harder-hitting patrol traffic more often.", "max": 4},
{"key": "boots", "name": "BETTER BOOTS", "desc": "Move faster. Still no reimbursement.", "max": 4},
{"key": "vest", "name": "EXTRA VEST PANEL", "desc": "Increase max HP and heal 20.", "max": 5},
{"key": "paperwork", "name": "PAPERWORK MAGNET", "desc": "Collect reports farther away and gain more XP.", "max": 5},
{"key": "overtime", "name": "UNAPPROVED OVERTIME", "desc": "Increase all damage by 18%.", "max": 5},
{"key": "reach", "name": "PERSONAL SPACE VIOLATION", "desc": "Increase melee attack reach by 12% per rank. The range cone grows with it.", "max": 5},
{"key": "coffee", "name": "DOUBLE-SHOT BREAKROOM COFFEE", "desc": "Coffee gives +15% movement and +18% weapon speed, then a short crash. Each rank extends the boost by 2 sec and refreshes it.", "max": 4},
{"key": "serial_killer", "name": "SERIAL KILLER TRAINING VIDEO", "desc": "Kills build a short attack-speed streak. Stop resolving incidents and the bonus disappears.", "max": 1},
{"key": "employee_month", "name": "EMPLOYEE OF THE MONTH", "desc": "Once per shift, lethal damage sends you to a three-wave Hell reinstatement trial. Clear it to return at 35% health with brief protection.", "max": 1},
{"key": "door_dash", "name": "DOOR DASH BENEFIT", "desc": "Occasionally delivers a healing doughnut near your Officer during the shift.", "max": 1},
{"key": "parkour", "name": "UNPAID PARKOUR TRAINING", "desc": "Unlock VAULT: hop over one short obstacle when the landing is clear. 12 second cooldown. Shift/J on keyboard or VAULT on mobile.", "max": 1}
])json";

}  // namespace

// Cost grows with the rank being bought, so heavy_lifting with base 180 and max 5 costs 180, 360,
// 540, 720 and 900, or 2700 in total. Raising max is therefore dearer for the player than it
// looks: pistol_tolland starts at only 120, but its ten ranks add up to 6600. Changing a base also
// changes what every rank of that skill costs.
plume::Array training_skill_defs() {
    // Both base and max go in the column list because cost and rank limit are arithmetic inputs.
    // The percentages in desc are text, so editing one there changes what the player reads and not
    // what a rank does.
    static const plume::Array rows = detail::parse_rows("training_skill_defs", TRAINING_SKILLS_JSON, {"base", "max"});
    return rows.duplicate(true);
}

// These rows have to stay for as long as older saves can contain their keys, since base and max
// describe the ranks being refunded. Three of the keys, vest, boots and paperwork, also appear in
// upgrade_defs() with other names and meanings, so ranks from the two tables must not be kept in
// one map by key alone.
plume::Array meta_defs() {
    // The base column is kept alongside max even though the upgrades no longer act, because a
    // refund needs the price.
    static const plume::Array rows = detail::parse_rows("meta_defs", META_JSON, {"base", "max"});
    return rows.duplicate(true);
}

// Cards have a rank limit but no price. The limits run from 1 to 7, and the four with max 1,
// serial_killer, employee_month, door_dash and parkour, are on-or-off perks without further ranks.
// The limit is plain data in the row, so whoever offers cards has to compare it with the rank
// already held.
plume::Array upgrade_defs() {
    // Only max is listed, as these rows have no base field, unlike those of the two tables above.
    static const plume::Array rows = detail::parse_rows("upgrade_defs", UPGRADES_JSON, {"max"});
    // Ranks gained in a run do not belong in the cached rows, which last as long as the program;
    // the duplicate keeps the definitions the same from one run to the next.
    return rows.duplicate(true);
}

}  // namespace marrowby::tables
