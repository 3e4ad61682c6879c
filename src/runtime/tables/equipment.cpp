/*
 * Holds what an officer can be or carry: the officer looks, the depot's items, the weapon
 * combinations and the icon paths. The three JSON tables are parsed once each and handed out as
 * duplicates, while the icon dictionary is assembled from a plain id list on every call. Item ids
 * tie the parts together: a combo names its weapons by shop id, and the first 25 icon ids repeat
 * the shop rows in the same order. A new shop item therefore needs a row and an icon id, and a
 * renamed one needs the change in each place that uses the id.
 */
#include <string>

#include "runtime/tables/runtime_tables.hpp"

namespace marrowby::tables {

namespace {

// Officers in the order of the officer and depot screens. "unlock" only on a row that cannot be bought.
constexpr const char* SKINS_JSON = R"json([
{"id": "company", "name": "OFFICER CORVANE", "price": 0, "shirt": "#384a54", "pants": "#161c22", "accent": "#d7df74", "desc": "The default night officer. Company-issue uniform, company-issue flashlight, company-issue lack of backup."},
{"id": "mall", "name": "MALL OFFICER MASON", "price": 450, "shirt": "#365d86", "pants": "#172332", "accent": "#f3dd78", "desc": "Transferred in from a dying mall. Still patrols like the food court might reopen."},
{"id": "retro", "name": "OLD-TIMER RICK", "price": 900, "shirt": "#a88d62", "pants": "#5a4936", "accent": "#f0dca6", "desc": "A veteran from the days of training tapes. Has rewound every safety video at least twice."},
{"id": "corporate", "name": "CORPORATE CONTRACTOR", "price": 1400, "shirt": "#22252a", "pants": "#0b0d0f", "accent": "#d8e56b", "desc": "A contractor sent down by head office. Bills by the quarter hour and calls it oversight."},
{"id": "hivis", "name": "HI-VIS HERO", "price": 2200, "shirt": "#c9de31", "pants": "#202426", "accent": "#ff7c38", "desc": "High-visibility clothing, high-visibility confidence. Trouble sees this officer coming, which counts as deterrence."},
{"id": "vell", "name": "OFFICER VELL", "price": 2800, "shirt": "#15171b", "pants": "#090a0c", "accent": "#dedbd2", "desc": "A plague-doctor officer: white mask, wide-brim hat and a long coat. The eyes behind the mask react when a threat gets close."},
{"id": "knight", "name": "SIR NIGHTWATCH", "price": 3600, "shirt": "#8e9699", "pants": "#363d40", "accent": "#b5212d", "desc": "A fair-costume knight who never returned the armour. Takes the night watch very literally."},
{"id": "alien_officer", "name": "OFFICER X-CORVANE", "price": 4200, "shirt": "#344d57", "pants": "#171d29", "accent": "#75e2c3", "desc": "An extraterrestrial on transfer. The background check came back blank, which HR accepted."},
{"id": "brit_constable", "name": "CONSTABLE NINE", "price": 4600, "shirt": "#17283f", "pants": "#0f1828", "accent": "#c7d4dc", "desc": "A constable-style guard in a custodian helmet. Asks trouble to move along politely, once."},
{"id": "cyborg", "name": "OFFICER UNIT-CORVANE", "price": 5200, "shirt": "#30383d", "pants": "#171c20", "accent": "#7fe7ff", "desc": "Rebuilt as a cybernetic officer after a workplace incident. Head office calls it a wellness upgrade."},
{"id": "violet_9", "name": "OFFICER VIOLET-9", "price": 5800, "shirt": "#4b245c", "pants": "#221329", "accent": "#f0b84f", "desc": "A purple uniform bolted into spare mascot shell parts. Nobody asks where the rest of the mascot went."},
{"id": "hazmat", "name": "BACKROOMS HAZMAT TECH", "price": 0, "shirt": "#d6d23c", "pants": "#777832", "accent": "#252b2c", "desc": "A yellow hazmat technician rescued from Room 100. Still filling out the exit paperwork.", "unlock": "backrooms_100"}
])json";

// Four tools, twelve weapons, nine special items, in depot order.
constexpr const char* SHOP_ITEMS_JSON = R"json([
{"id": "flashlight", "name": "DUTY FLASHLIGHT", "category": "tool", "price": 0, "desc": "A normal duty flashlight. In UNARMED mode the beam stays off unless it is actually affecting a threat."},
{"id": "bolt_cutters", "name": "BOLT CUTTERS x3", "category": "tool", "price": 400, "desc": "Purchases three cutter charges. Equip the tool; each charge instantly bypasses one secured crate."},
{"id": "pepper_spray", "name": "PEPPER SPRAY", "category": "tool", "price": 500, "desc": "Short cone crowd-control tool. Slows and mildly damages nearby trouble."},
{"id": "radio", "name": "HANDHELD RADIO", "category": "tool", "price": 650, "desc": "Periodically requests backup. Dispatch may eventually acknowledge you."},
{"id": "baton", "name": "USED DUTY BATON", "category": "weapon", "price": 0, "desc": "Reliable close-range damage. Slightly bent; still company property."},
{"id": "taser", "name": "TASER-ISH DEVICE", "category": "weapon", "price": 750, "desc": "Short-range stun shot with moderate damage and a strong slow."},
{"id": "pistol", "name": "SERVICE PISTOL", "category": "weapon", "price": 1200, "desc": "Fast ranged damage for sites where the contract actually covers it."},
{"id": "shotgun", "name": "12GA CONTRACT TERMINATOR", "category": "weapon", "price": 1800, "desc": "Slow, loud close-range spread. Paperwork not included."},
{"id": "uzi", "name": "UNREGISTERED-ISH UZI", "category": "weapon", "price": 2200, "desc": "Very fast automatic fire, moderate damage, shorter effective range."},
{"id": "knife", "name": "BREAKROOM KNIFE", "category": "weapon", "price": 800, "desc": "Fast short-range melee. Definitely removed from the employee kitchen."},
{"id": "rubber_pistol", "name": "RUBBER BULLET PISTOL", "category": "weapon", "price": 1050, "desc": "Low damage. Rubber rounds daze and physically shove threats backward."},
{"id": "alien_blaster", "name": "CONFISCATED ALIEN BLASTER", "category": "weapon", "price": 5200, "desc": "Recovered from an unauthorized extraterrestrial. Fast neon plasma with high damage and suspiciously good battery life."},
{"id": "rail_gun", "name": "EXPERIMENTAL RAIL GUN", "category": "weapon", "price": 7200, "desc": "Very slow experimental crowd-control weapon. Charges before firing a high-energy shot that pierces through multiple threats."},
{"id": "dynamite", "name": "INCIDENT DYNAMITE", "category": "weapon", "price": 2800, "desc": "Thrown bundle with a long visible fuse and a very large blast. Damage falls off toward the edge, so distance from the incident matters."},
{"id": "grenade", "name": "TACTICAL GRENADE", "category": "weapon", "price": 2400, "desc": "Fast thrown explosive with a short fuse and compact blast. Lower raw damage than Dynamite, but much quicker to deploy and recover."},
{"id": "medieval_sword", "name": "MEDIEVAL INCIDENT SWORD", "category": "weapon", "price": 1500, "desc": "Balanced steel melee weapon. Longer and harder-hitting than the baton, with a narrow cleave that can catch a second threat in front of the Officer."},
{"id": "ballistic_vest", "name": "DISCOUNT BALLISTIC VEST", "category": "special", "price": 0, "desc": "Special slot: +25 starting max HP."},
{"id": "slapme_corvane", "name": "SLAPME CORVANE", "category": "special", "price": 1250, "desc": "Special vest: 30% chance to avoid daze and 10% faster daze recovery."},
{"id": "gun_sling", "name": "GUN SLING", "category": "special", "price": 1600, "desc": "Special slot: permits the same firearm in both hands. Without it, duplicate weapon dual-wielding is blocked."},
{"id": "body_camera", "name": "BODY CAMERA", "category": "special", "price": 650, "desc": "Special slot: +20% shift-credit payout. Mostly records your mistakes."},
{"id": "golf_keys", "name": "GOLF CART KEYS", "category": "special", "price": 1000, "desc": "Special slot: periodically sends an authorized golf cart through the site."},
{"id": "cctv_drone", "name": "CCTV DRONE", "category": "special", "price": 1300, "desc": "Special slot: orbiting camera automatically fires at nearby threats."},
{"id": "gucci_sneakers", "name": "QUESTIONABLY GUCCI SNEAKERS", "category": "special", "price": 2400, "desc": "Special equipment: +7% dodge chance. Authenticity not included in the incident report."},
{"id": "zephyrs", "name": "PARKING-LOT ZEPHYRS", "category": "special", "price": 3900, "desc": "Special equipment: +11% dodge chance. Management insists evasive footwear is not PPE."},
{"id": "incident_capacitor", "name": "INCIDENT CAPACITOR", "category": "special", "price": 4800, "desc": "Tracks 35% of direct-hit damage taken. At 40 charge it releases a damaging, stunning knockback field around the Officer."}
])json";

// The entries of "items" are shop ids, so pistol and shotgun must keep matching rows in
// SHOP_ITEMS_JSON. The bonus is stored as a factor, while the description gives it as a
// percentage: 1.1 stands for +10%, so 20 ranged damage would become 22. The two are separate
// pieces of text and have to be changed together.
constexpr const char* WEAPON_COMBOS_JSON = R"json([
{"id": "fully_loaded", "name": "FULLY LOADED", "items": ["pistol", "shotgun"], "ranged_damage": 1.1, "desc": "Pistol + shotgun: +10% ranged damage."}
])json";

// The base items plus the two content packs' items, so pack items have an icon before any resource pack.
constexpr const char* SHOP_ICON_IDS[] = {
    "flashlight",
    "bolt_cutters",
    "pepper_spray",
    "radio",
    "baton",
    "taser",
    "pistol",
    "shotgun",
    "uzi",
    "knife",
    "rubber_pistol",
    "alien_blaster",
    "rail_gun",
    "dynamite",
    "grenade",
    "medieval_sword",
    "ballistic_vest",
    "slapme_corvane",
    "gun_sling",
    "body_camera",
    "golf_keys",
    "cctv_drone",
    "gucci_sneakers",
    "zephyrs",
    "incident_capacitor",
    "incident_beacon",
    "containment_projector",
    "executive_override",
    "scythe",
    "grenade_launcher",
    "wizard_focus",
    "ammo_belt",
    "ufo_beacon",
    "headphones",
    "grip_gloves",
    "trauma_plates",
};

}  // namespace

// A price of 0 does not by itself mean that an officer is free. Both company and hazmat have it,
// but hazmat also carries unlock = backrooms_100, so a caller must look at that key before
// treating the row as owned or purchasable. The other eleven rows have no such key.
plume::Array skins() {
    // Columns are named by kind: price holds whole numbers, while shirt, pants and accent hold
    // #rrggbb text and go in the separate last list. A new colour field in the JSON belongs in
    // that last list, and a new whole-number field in the first.
    static const plume::Array rows = detail::parse_rows("skins", SKINS_JSON, {"price"}, {"shirt", "pants", "accent"});
    // Callers receive a duplicate, so a screen that marks rows as owned or selected works on its
    // own array and not on the one kept for the next call.
    return rows.duplicate(true);
}

// Row order matters because it is the depot order: 4 tools, then 12 weapons, then 9 specials. A
// new item goes inside its category's block, not at the end of the table. Three rows cost 0,
// flashlight, baton and ballistic_vest, one in each category. Figures in the descriptions, such as
// the +25 max HP of the vest, are plain text here and do not drive the effect.
plume::Array shop_items() {
    // Only price is listed as a column, since the remaining fields of a shop row are strings. The
    // name passed first repeats the function's own, as in the other tables, which keeps the four
    // strings and functions easy to match when one is renamed.
    static const plume::Array rows = detail::parse_rows("shop_items", SHOP_ITEMS_JSON, {"price"});
    // The duplicate is made after the cached parse, so repeated calls skip the JSON work but still
    // pay for copying out 25 rows.
    return rows.duplicate(true);
}

// Returns an array even though there is a single combo at present, so callers should loop over the
// rows and match on items instead of assuming one fixed entry.
plume::Array weapon_combo_defs() {
    // The column list is empty although ranged_damage is a number. The columns listed for the
    // other tables, price, base and max, hold whole numbers, whereas this one holds the fraction
    // 1.1.
    static const plume::Array rows = detail::parse_rows("weapon_combo_defs", WEAPON_COMBOS_JSON, {});
    // The nested items list makes this the one table in the file whose rows contain an array, so a
    // row is more than a flat set of values when it is duplicated.
    return rows.duplicate(true);
}

// Maps each item id to the path of its picture. The list has 36 ids: the 25 shop items followed by
// 11 from the content packs, which have no row in shop_items(). Walking the shop rows instead
// would leave those 11 without an entry.
plume::Dictionary base_shop_icons() {
    // Built from scratch on each call, with no static behind it, so the caller can replace entries
    // without touching a shared copy.
    plume::Dictionary icons;
    for (const char* id : SHOP_ICON_IDS) {
        // The path comes from the id alone, so the picture's file name must equal the id: baton
        // gives SHOP_ICON_DIR followed by /baton.png. Converting the directory to std::string
        // first makes the + signs join text; two plain C strings cannot be added. Nothing here
        // checks that the picture exists.
        icons.set(id, std::string(SHOP_ICON_DIR) + "/" + id + ".png");
    }
    return icons;
}

}  // namespace marrowby::tables
