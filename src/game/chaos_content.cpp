/*
 * Turns constant tables into plume records for the shop, the database and the shift chew. The list
 * getters each pass a table and its row converter to one shared template, while the single-effect
 * lookup scans the chew table with the same converter, so both routes give equal records. The
 * archive map row belongs to no table and is built in place. Nothing is cached between calls, so
 * the getters can be called in any order. Shop and database rows are tied only by equal ids, which
 * have to be kept in step by hand.
 */
#include "game/chaos_content.hpp"

#include <cstddef>

namespace marrowby {

namespace {

// The pointers refer to string literals, which last for the whole program, so a row owns nothing.
// Rows are filled by position: a member added in the middle shifts every initialiser after it.
struct ShopRow {
    const char* id;
    const char* name;
    const char* category;
    // An integer already, so unlike the JSON tables of the content pack this column needs no
    // conversion after loading.
    int64_t price;
    const char* desc;
};

// Every id here also has a database row with the same name, so renaming an item means editing both
// tables. The percentages are wording only: no column holds them.
const ShopRow SHOP_ITEMS[] = {
    {"scythe", "GROUNDSKEEPER SCYTHE", "weapon", 3400,
     "Long-reach, slow melee weapon with a very wide sweep that can cut through several threats."},
    {"grenade_launcher", "INCIDENT GRENADE LAUNCHER", "weapon", 4700,
     "Launches impact-fused explosive rounds. Large splash radius, clear flight path, and serious recovery time."},
    {"wizard_focus", "UNLICENSED WIZARD FOCUS", "weapon", 5600,
     "Cycles Arc Citation, Frost Order, and Fire Code spells. Magic credentials remain unverified."},
    {"ammo_belt", "OVERTIME AMMO BELT", "special", 2100,
     "Special slot: firearm and launcher cooldowns recover 18% faster."},
    {"ufo_beacon", "MISFILED UFO BEACON", "special", 3600,
     "Special slot: occasionally abducts and relocates the Officer to another accessible room on normal patrol "
     "maps."},
    {"headphones", "INCIDENT-CANCELING HEADPHONES", "special", 2900,
     "Special slot: periodically triggers FLOW STATE for faster movement, attacks, and stronger damage."},
    {"grip_gloves", "TACTICAL GRIP GLOVES", "special", 2600,
     "Special slot: +12% melee recovery speed. Useful for close work without boosting firearms or explosives."},
    {"trauma_plates", "CUT-RATE TRAUMA PLATES", "special", 3200,
     "Special slot: direct hits deal 15% less damage, but the extra weight reduces movement speed by 6%."},
};

struct DatabaseRow {
    const char* id;
    const char* name;
    // "item" for the eight shop goods, "pickup" for the five things found on the floor of a shift.
    const char* sprite;
    const char* desc;
};

// The pickups sit between the weapons and the special items, so positions here do not line up with
// the shop table; match rows by id.
const DatabaseRow DATABASE_ENTRIES[] = {
    {"scythe", "GROUNDSKEEPER SCYTHE", "item",
     "Long landscaping tool repurposed into a wide incident-resolution arc. Excellent reach; terrible hallway "
     "clearance."},
    {"grenade_launcher", "INCIDENT GRENADE LAUNCHER", "item",
     "Impact-fused launcher with a visible approach and a blast radius large enough to create a second incident "
     "report."},
    {"wizard_focus", "UNLICENSED WIZARD FOCUS", "item",
     "Rotates between electricity, freezing control, and fire. The training module was a photocopied fantasy "
     "manual."},
    {"pink_doughnut", "PINK DOUGHNUT", "pickup",
     "Brightly iced break-room contraband that restores health and starts a short sugar rush."},
    {"slushie", "SECURITY SLUSHIE", "pickup",
     "Cold convenience-store drink that cools burn effects and slows nearby threats while the brain freeze lasts."},
    {"police_call", "POLICE CALL", "pickup",
     "One-use dispatch call. Sometimes the police arrive and clear ordinary threats; sometimes they document your "
     "optimism."},
    {"steroid", "UNLABELED POWER INJECTION", "pickup",
     "Temporary invincibility and melee power. Corporate health guidance consists entirely of not asking where it "
     "came from."},
    {"shift_chew", "SHIFT CHEW", "pickup",
     "Original random-effect chew system. One piece may improve response time, damage, paperwork reach, healing, "
     "or crowd control."},
    {"ammo_belt", "OVERTIME AMMO BELT", "item",
     "Carries ammunition where management can see it and reduces firearm recovery time by eighteen percent."},
    {"ufo_beacon", "MISFILED UFO BEACON", "item",
     "Recovered extraterrestrial locator. Periodically relocates the wearer instead of requesting permission."},
    {"headphones", "INCIDENT-CANCELING HEADPHONES", "item",
     "Plays exactly one motivating track and periodically pushes the Officer into FLOW STATE."},
    {"grip_gloves", "TACTICAL GRIP GLOVES", "item",
     "Reinforced work gloves that improve melee recovery without touching ranged weapon timing."},
    {"trauma_plates", "CUT-RATE TRAUMA PLATES", "item",
     "Heavy bargain-bin plates that reduce direct-hit damage at the cost of movement speed."},
};

struct ChewRow {
    const char* id;
    const char* name;
    // Zero in the instant rows and 10.0 to 18.0 in the timed ones.
    double duration;
    bool instant;
    const char* desc;
};

const ChewRow CHEW_EFFECTS[] = {
    {"rapid_response", "RAPID RESPONSE", 15.0, false, "+35% attack recovery speed."},
    {"overtime_rush", "OVERTIME RUSH", 14.0, false, "+35% outgoing damage."},
    {"paperwork_magnet", "PAPERWORK MAGNET", 18.0, false, "Greatly increases report and pickup attraction range."},
    {"ghost_protocol", "GHOST PROTOCOL", 12.0, false, "+20% dodge chance."},
    {"paid_break", "PAID BREAK", 10.0, false, "Regenerates health while active."},
    {"incident_freeze", "INCIDENT FREEZE", 0.0, true, "Dazes every ordinary threat in the current room."},
    {"dispatch_error", "DISPATCH ERROR", 0.0, true, "Triggers an immediate police-response roll."},
};

plume::Dictionary shop_record(const ShopRow& r) {
    return plume::Dictionary{
        {"id", r.id}, {"name", r.name}, {"category", r.category}, {"price", r.price}, {"desc", r.desc}};
}

// Category and archetype have no column: the first is the same for the whole table and the second
// repeats the id. The slushie row thus gives archetype "slushie" and sprite "pickup".
plume::Dictionary database_record(const DatabaseRow& r) {
    return plume::Dictionary{{"id", r.id},         {"category", "OBJECTS"}, {"name", r.name},
                             {"sprite", r.sprite}, {"archetype", r.id},     {"desc", r.desc}};
}

// Only the instant rows carry the "instant" key, as the table is authored.
plume::Dictionary chew_record(const ChewRow& r) {
    plume::Dictionary row{{"id", r.id}, {"name", r.name}, {"duration", r.duration}};
    // A reader has to take a missing key as false.
    if (r.instant) row.set("instant", true);
    row.set("desc", r.desc);
    return row;
}

// Records are built fresh on every call, so each caller owns what it gets.
template <class Row, size_t N, class Make>
plume::Array records(const Row (&rows)[N], Make make) {
    // N is deduced from the array, so a new row needs no count changed. A plain pointer to rows
    // would not compile here.
    plume::Array out;
    for (const Row& r : rows) out.append(make(r));
    return out;
}

}  // namespace

// The converter must accept the table's own row type; a mismatched pair is a compile error.
plume::Array MarrowbyChaosContent::shop_items() const { return records(SHOP_ITEMS, shop_record); }

plume::Array MarrowbyChaosContent::database_entries() const { return records(DATABASE_ENTRIES, database_record); }

plume::Array MarrowbyChaosContent::chew_effects() const { return records(CHEW_EFFECTS, chew_record); }

plume::Dictionary MarrowbyChaosContent::chew_effect(const std::string& effect_id) const {
    // Compares text, not pointers, and case counts. "ghost_protocol" stops at the fourth row and
    // yields duration 12.0 with no instant key.
    for (const ChewRow& r : CHEW_EFFECTS)
        if (effect_id == r.id) return chew_record(r);
    return {};
}

// Static because it reads no table: the row can be had without an instance.
plume::Dictionary MarrowbyChaosContent::archive_map_row() {
    return plume::Dictionary{
        {"id", "paranormal_archive"},
        {"name", "PARANORMAL ARCHIVE 9"},
        {"desc", "Seal three ectoplasmic rifts, stabilize containment, and clock out a spectral shift supervisor."}};
}

}  // namespace marrowby
