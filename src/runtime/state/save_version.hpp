#pragma once
// The versions of the save record, as stored in its "save_schema" key. A record is read at the
// version it was written with and upgraded one step per version on the way to this build's; a new
// version gets an entry here and, when the meaning of a key changed, an upgrade step in the merge.
#include <cstdint>

#include "plume/variant.hpp"

namespace marrowby {

enum class SaveVersion : int64_t {
    // No version stored (hand-made or damaged records): read as the oldest, so every step runs.
    Unstamped = 0,
    // The oldest shape the code knows: permanent "meta" upgrades, one loadout for every officer,
    // bolt cutters without counted charges, three civilian database entries. Versions 1 and 2
    // read as this one; nothing the code knows tells them apart from it.
    LegacyUpgrades = 3,
    // Per-officer training replaced the "meta" upgrades, which are refunded once as credits.
    OfficerTraining = 4,
    // Each officer keeps its own loadout, bolt-cutter charges are counted in "consumables", and the
    // three civilian entries became the one hotel guest.
    OfficerLoadouts = 5,
};

// What this build writes.
constexpr SaveVersion CURRENT_SAVE_VERSION = SaveVersion::OfficerLoadouts;

// The version a stored record was written with: Unstamped when it has none or not a number;
// possibly above CURRENT_SAVE_VERSION when a newer build wrote it.
inline SaveVersion stored_save_version(const plume::Dictionary& record) {
    const plume::Variant& v = record.get("save_schema", plume::Variant());
    if (!v.is_number()) return SaveVersion::Unstamped;
    const double n = v.as_float();
    if (!(n >= 0.0) || n > 1e9) return SaveVersion::Unstamped;
    return SaveVersion(int64_t(n));
}

// Whether a record of `stored` still needs the step that brings it to `step`.
constexpr bool needs_upgrade_to(SaveVersion stored, SaveVersion step) { return int64_t(stored) < int64_t(step); }

}  // namespace marrowby
