// The save record's schema and the merge every road into the live save goes through.
#include <unordered_set>
#include <vector>

#include "plume/format.hpp"
#include "plume/log.hpp"
#include "runtime/session/runtime_session.hpp"
#include "runtime/session/save_values.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Variant;
namespace sv = save_values;

namespace {

// Read with non_negative, so a negative stamp is stored as 0 and one of another kind leaves the
// value already in the save.
constexpr const char* STAMP_KEYS[] = {"last_saved_unix", "last_saved_unix_ms", "save_generation", "recovery_version",
                                      "last_recovery_unix"};
constexpr const char* PLAIN_LIST_KEYS[] = {"achievements_unlocked", "discovered_database", "story_completed_levels",
                                           "difficulty_clears",     "owned_skins",         "owned_items"};
constexpr const char* FLAG_KEYS[] = {"backrooms_unlocked", "eap_explained", "onboarding_completed"};
// Copied whole, with no check of what is inside them; the ensure_all_officer calls later in
// merge_save run over the result.
constexpr const char* OFFICER_RECORD_KEYS[] = {"officer_loadouts", "officer_training", "officer_prestige",
                                               "officer_extra_equipment"};
constexpr const char* LOADOUT_SLOTS[] = {"left", "right", "special"};
constexpr const char* STARTER_ITEMS[] = {"flashlight", "baton", "ballistic_vest"};
constexpr const char* CIVILIAN_ENTRIES[] = {"civilian_a", "civilian_b", "civilian_c"};
// Rank cap for the refund, used when a row of meta_defs names no "max" of its own.
constexpr int64_t LEGACY_RANK_MAX = 5;
constexpr int64_t BOLT_CUTTER_CHARGES_FOR_OLD_SAVES = 3;

// One merge's view of the stored copy: what it takes, and the wrong-kind values it skipped.
class StoredCopy {
public:
    explicit StoredCopy(Dictionary copy) : copy_(std::move(copy)) {}

    bool has(const char* key) const { return copy_.has(key); }
    const Variant& get(const char* key) const { return copy_.get(key); }

    // Reads `key` of `from` with `read`; stores it in `into` when it reads, notes the path when not.
    template <class Read>
    void take(const Dictionary& from, Dictionary into, const Variant& key, const std::string& path, Read read) {
        // An absent key is not an error: the save keeps its value and nothing is noted. Only a key
        // that is present but refused by `read` ends up in the report.
        const Variant* have = from.find(key);
        if (!have) return;
        // `into` is a handle passed by value that shares its contents with the caller's record, so
        // this set lands in the live save.
        if (auto value = read(*have)) into.set(key, Variant(*value));
        else skipped_.push_back(path);
    }
    void take(Dictionary into, const char* key, auto read) { take(copy_, into, key, key, read); }

    // A record-valued key, or nothing (noted when present but of another kind).
    std::optional<Dictionary> record(const char* key) {
        const Variant* have = copy_.find(key);
        if (!have) return std::nullopt;
        if (have->is_dictionary()) return have->as_dictionary();
        skipped_.push_back(key);
        return std::nullopt;
    }
    std::optional<Array> list(const char* key) {
        const Variant* have = copy_.find(key);
        if (!have) return std::nullopt;
        if (have->is_array()) return have->as_array();
        skipped_.push_back(key);
        return std::nullopt;
    }

    void note(const std::string& path) { skipped_.push_back(path); }
    void report() const {
        // Called once at the end of a merge, so all the skipped paths come out in a single
        // message, and a merge that skipped nothing logs nothing.
        if (skipped_.empty()) return;
        std::string paths;
        for (const std::string& p : skipped_) paths += (paths.empty() ? "" : ", ") + p;
        plume::print_error("Marrowby save merge kept the current values of stored keys of the wrong kind: " + paths);
    }

private:
    Dictionary copy_;
    std::vector<std::string> skipped_;
};

std::optional<int64_t> non_negative(const Variant& v) {
    // No value passes through as no value, so a wrong kind is still noted by take. A negative
    // number is a valid read that becomes 0: -5 gives 0.
    auto n = sv::integer(v);
    if (n && *n < 0) n = 0;
    return n;
}

std::optional<double> unit_interval(const Variant& v) {
    // Text is refused before finite_number sees it, so a volume stored as a string is skipped and
    // noted. A number out of range is pulled in instead: 1.7 becomes 1.0.
    auto d = v.is_string() ? std::nullopt : sv::finite_number(v);
    if (d) d = std::clamp(*d, 0.0, 1.0);
    return d;
}

void append_missing(Array list, const char* item) {
    // The list shares its contents with the save's own, so the append needs no set afterwards. The
    // check keeps repeated merges from adding the item twice.
    if (!list.has(item)) list.push_back(item);
}

// Receipts of co-op crate rewards already paid: the newest 256 that are sound, without repeats.
Array clean_crate_receipts(const Variant& stored) {
    Array kept;
    // Anything but a list gives an empty list, which merge_save then stores over the current
    // receipts.
    if (!stored.is_array()) return kept;
    std::unordered_set<std::string> seen;
    const Array& all = stored.arr();
    // The window is cut before the entries are checked. With 300 stored, first is 300 - 256 = 44
    // and entries 44 to 299 are looked at; an entry dropped below is not replaced by one from
    // before the window.
    const size_t first = all.size() > size_t(RuntimeSession::MAX_CRATE_RECEIPTS)
                             ? all.size() - size_t(RuntimeSession::MAX_CRATE_RECEIPTS)
                             : 0;
    for (size_t i = first; i < all.size(); ++i) {
        const Variant& r = all[i];
        if (!r.is_string() || r.str().empty()) continue;
        if (plume::utf8_length(r.str()) > size_t(RuntimeSession::MAX_CRATE_RECEIPT_CHARS)) continue;
        // insert reports false for a receipt already seen, so the first of several equal ones
        // keeps its place and the order stays as stored.
        if (seen.insert(r.str()).second) kept.push_back(r);
    }
    return kept;
}

// The records whose keys the schema fixes; their unknown inner keys are kept like top-level ones.
constexpr const char* FIXED_RECORD_KEYS[] = {"consumables", "loadout", "meta", "stats", "settings"};

// Copies every key of `stored` that `into` lacks, deeply; records named in FIXED_RECORD_KEYS
// likewise one level down.
void keep_unknown_keys(Dictionary into, const Dictionary& stored) {
    for (const auto& [key, value] : stored) {
        // A key the save already has is never overwritten, so values that were merged, clamped or
        // upgraded before this call stand.
        if (!into.has(key)) {
            into.set(key, value.is_dictionary() || value.is_array() ? value.duplicate(true) : value);
            continue;
        }
        if (!value.is_dictionary()) continue;
        bool fixed = false;
        for (const char* name : FIXED_RECORD_KEYS) fixed = fixed || key == Variant(name);
        const Variant& own = into.get(key);
        // Other records already in the save are left alone here. For a fixed one only the missing
        // inner keys are added: a stored "settings" with an extra key "x" gives the live settings
        // "x" and changes none of the others.
        if (!fixed || !own.is_dictionary()) continue;
        Dictionary own_record = own.as_dictionary();
        for (const auto& [inner, inner_value] : value.dict())
            if (!own_record.has(inner))
                own_record.set(inner, inner_value.is_dictionary() || inner_value.is_array()
                                          ? inner_value.duplicate(true)
                                          : inner_value);
    }
}

}  // namespace

Variant RuntimeSession::_copy_save_default(const Variant& value) {
    // A record or list copied by handle would stay shared with save_data_defaults, and a later
    // edit of the live save would then change the defaults too.
    return value.is_dictionary() || value.is_array() ? value.duplicate(true) : value;
}

// Fills `target` in place and tells whether it changed. With defaults {"a": {"x": 1, "y": 2}} and
// target {"a": {"x": 5}}, x stays 5, y becomes 2 and the result is true. A plain value is filled
// in only when missing, whatever its kind; a record or list of the wrong kind is replaced by the
// default.
bool RuntimeSession::_merge_missing_save_defaults(Dictionary target, Dictionary defaults) {
    bool changed = false;
    for (size_t i = 0; i < defaults.size(); ++i) {
        const Variant& key = defaults.key_at(i);
        const Variant& def = defaults.value_at(i);
        Variant* have = target.find(key);
        if (!have) {
            target.set(key, _copy_save_default(def));
            changed = true;
        } else if (def.is_dictionary()) {
            if (!have->is_dictionary()) {
                *have = _copy_save_default(def);
                changed = true;
            } else if (_merge_missing_save_defaults(have->as_dictionary(), def.as_dictionary())) {
                changed = true;
            }
        } else if (def.is_array() && !have->is_array()) {
            *have = _copy_save_default(def);
            changed = true;
        }
    }
    return changed;
}

bool RuntimeSession::ensure_save_data_schema() {
    // The result covers only the filled defaults; setting the version stamp is not reported.
    const bool changed = _merge_missing_save_defaults(save_data, save_data_defaults);
    stamp_save_version(save_data);
    return changed;
}

// Asks that nine keys are present, but checks the kind of only three of them, and looks inside
// none.
bool RuntimeSession::save_data_schema_is_complete() {
    for (const char* key : {"loadout", "settings", "stats", "meta", "owned_items", "owned_skins", "officer_loadouts",
                            "officer_training", "officer_classes"})
        if (!save_data.has(key)) return false;
    for (const char* key : {"loadout", "settings", "stats"})
        if (!save_data.get(key).is_dictionary()) return false;
    return true;
}

// Merges into the save_data that is there, so a key that is absent or of the wrong kind keeps its
// current value. Callers that want the stored copy alone, such as load_save, first reset save_data
// to the defaults. The crate receipts and the two training keys are the exceptions, replaced even
// when the copy lacks them.
void RuntimeSession::merge_save(Dictionary parsed) {
    _merge_missing_save_defaults(save_data, save_data_defaults);
    StoredCopy copy(parsed);
    Dictionary save = save_data;

    // Key by key, as the schema takes each one.
    save.set("multiplayer_crate_receipts", clean_crate_receipts(parsed.get("multiplayer_crate_receipts", Variant())));
    for (const char* key : STAMP_KEYS) copy.take(save, key, non_negative);
    if (auto sources = copy.list("last_recovery_sources")) save.set("last_recovery_sources", sources->duplicate(true));
    copy.take(save, "credits", sv::integer);
    copy.take(save, "employee_appreciation_points", sv::integer);
    for (const char* key : PLAIN_LIST_KEYS)
        if (auto list = copy.list(key)) save.set(key, list->duplicate(true));
    for (const char* key : FLAG_KEYS) copy.take(save, key, sv::boolean);
    copy.take(save, "menu_credits_found", sv::integer);
    copy.take(save, "menu_eap_found", sv::integer);
    copy.take(save, "onboarding_runs", non_negative);
    // Always taken, so a copy without them counts as never migrated.
    for (const char* key : {"training_legacy_refund", "training_migration_version"})
        save.set(key, sv::integer(parsed.get(key, 0)).value_or(0));
    if (auto consumables = copy.record("consumables")) {
        Dictionary own = save.get("consumables").as_dictionary();
        // Walks the keys the save has, not the stored ones, so an unknown item is passed over
        // here; keep_unknown_keys may add it later.
        for (const Variant& item : own.keys())
            copy.take(*consumables, own, item, "consumables." + item.as_string(), sv::integer);
    }
    for (const char* key : OFFICER_RECORD_KEYS)
        if (auto record = copy.record(key)) save.set(key, record->duplicate(true));
    if (auto classes = copy.list("officer_classes")) save.set("officer_classes", classes->duplicate(true));
    copy.take(save, "selected_skin", sv::text);
    // Kept beyond this block because the shared-loadout upgrade further down must know whether the
    // copy held a loadout at all.
    const std::optional<Dictionary> stored_loadout = copy.record("loadout");
    if (stored_loadout) {
        Dictionary own = save.get("loadout").as_dictionary();
        for (const char* slot : LOADOUT_SLOTS)
            copy.take(*stored_loadout, own, slot, std::string("loadout.") + slot, sv::text);
    }
    if (auto meta = copy.record("meta")) {
        Dictionary own = save.get("meta").as_dictionary();
        for (const Variant& rank : own.keys()) copy.take(*meta, own, rank, "meta." + rank.as_string(), sv::integer);
    }
    if (auto stats = copy.record("stats")) {
        // Only the known counters, and only numbers: a wrong kind would poison every later sum.
        Dictionary own = save.get("stats").as_dictionary();
        for (const Variant& counter : own.keys())
            copy.take(*stats, own, counter, "stats." + counter.as_string(), sv::number_keeping_kind);
    }
    if (auto settings = copy.record("settings")) {
        Dictionary own = save.get("settings").as_dictionary();
        for (const Variant& key : own.keys()) {
            const std::string name = key.as_string();
            const std::string path = "settings." + name;
            if (name == "sfx_volume" || name == "music_volume") copy.take(*settings, own, key, path, unit_interval);
            else if (name == "graphics") copy.take(*settings, own, key, path, sv::text);
            else copy.take(*settings, own, key, path, sv::boolean);
        }
    }

    // What every save must hold, whichever build wrote it.
    Array owned_skins = save.get("owned_skins").as_array();
    // Must come before the check of the selected skin, whose fallback is "company" and has to be
    // owned.
    append_missing(owned_skins, "company");
    const std::string selected = save.get("selected_skin").as_string();
    // The selection may be an owned skin or an available officer; only one that is neither falls
    // back.
    if (!owned_skins.has(selected) && !officer_is_available(selected)) save.set("selected_skin", "company");
    Array owned_items = save.get("owned_items").as_array();
    for (const char* item : STARTER_ITEMS) append_missing(owned_items, item);

    // Taken from the stored copy, since save_data may already carry the current stamp from
    // ensure_save_data_schema.
    const SaveVersion version = stored_save_version(parsed);
    if (needs_upgrade_to(version, SaveVersion::OfficerLoadouts)) upgrade_counted_charges_and_guest(save, parsed);

    enforce_duplicate_weapon_rule(save.get("loadout").as_dictionary());
    ensure_all_officer_loadouts();
    ensure_all_officer_training();
    ensure_officer_class_slots();

    if (needs_upgrade_to(version, SaveVersion::OfficerTraining)) upgrade_refund_legacy_upgrades(save);
    // Runs after ensure_all_officer_loadouts because it compares the selected officer's own entry
    // with the default. Without a stored loadout there is nothing of the player's to hand over.
    if (needs_upgrade_to(version, SaveVersion::OfficerLoadouts) && stored_loadout) upgrade_shared_loadout(save);
    // A record of this version or a newer one knows keys this build may not: a newer build's, to
    // be kept for it. An older record's unknown keys are ones retired since, and are dropped.
    if (!needs_upgrade_to(version, CURRENT_SAVE_VERSION)) keep_unknown_keys(save, parsed);

    ensure_save_data_schema();
    copy.report();
}

// Up to OfficerLoadouts: bolt cutters were used without a count, and the database knew three
// civilians where it now knows one hotel guest.
void RuntimeSession::upgrade_counted_charges_and_guest(Dictionary save, const Dictionary& stored) {
    Array discovered = save.get("discovered_database").as_array();
    bool civilian = false;
    for (const char* id : CIVILIAN_ENTRIES) civilian = civilian || discovered.has(id);
    if (civilian) append_missing(discovered, "hotel_guest");
    // Asks the stored copy, because the save has had its defaults filled in and can't show whether
    // charges were ever counted.
    if (save.get("owned_items").as_array().has("bolt_cutters") && !stored.has("consumables"))
        save.get("consumables").as_dictionary().set("bolt_cutters", BOLT_CUTTER_CHARGES_FOR_OLD_SAVES);
}

// Up to OfficerTraining: the "meta" upgrades are paid back once, for exactly what their ranks cost.
void RuntimeSession::upgrade_refund_legacy_upgrades(Dictionary save) {
    // The version is 0 for a copy that lacks it, so the refund is paid once; the 1 set at the end
    // travels with the save and stops a second payment.
    if (save.get("training_migration_version").as_int() >= 1) return;
    Dictionary meta = save.get("meta").as_dictionary();
    int64_t refund = 0;
    for (const Variant& row : meta_defs) {
        const std::string key = row.as_dictionary().get("key", "").as_string();
        if (!meta.has(key)) continue;
        const int64_t base = row.as_dictionary().get("base", 0).as_int();
        const int64_t max_rank = row.as_dictionary().get("max", LEGACY_RANK_MAX).as_int();
        const int64_t r = std::clamp<int64_t>(meta.get(key).as_int(), 0, max_rank);
        // Rank k cost base * k, so r ranks cost base * (1 + ... + r). Base 100 at rank 3 gives 100
        // * 3 * 4 / 2 = 600, which is 100 + 200 + 300.
        refund += base * r * (r + 1) / 2;
        // The rank goes back to 0 along with the payment, so the player doesn't keep both the
        // upgrade and its price.
        meta.set(key, 0);
    }
    if (refund > 0) {
        save.set("credits", sv::clamp_integer(save.get("credits").as_int() + refund));
        save.set("training_legacy_refund", sv::clamp_integer(save.get("training_legacy_refund").as_int() + refund));
    }
    save.set("training_migration_version", 1);
}

// Up to OfficerLoadouts: "loadout" was every officer's; the selected officer, still on the default
// loadout, takes it as its own.
void RuntimeSession::upgrade_shared_loadout(Dictionary save) {
    const std::string officer = save.get("selected_skin").as_string();
    const Variant own_loadout = save.get("officer_loadouts").as_dictionary().get(officer, Variant());
    // An officer whose loadout differs from the default keeps it; one without an entry is skipped.
    if (own_loadout.is_dictionary() && own_loadout == Variant(default_officer_loadout()))
        save_active_loadout_to_officer(officer);
}

void RuntimeSession::_apply_runtime_save_snapshot(Dictionary snapshot) {
    // Starting from the defaults means a value the merge refuses falls back to its default, not to
    // that of the save being replaced.
    save_data = save_data_defaults.duplicate(true);
    merge_save(snapshot);
    ensure_save_data_schema();
    ensure_all_officer_loadouts();
    ensure_all_officer_training();
    ensure_officer_class_slots();
    // Comes after the merge and the ensure calls, since it reads the selected officer from the
    // finished record.
    apply_officer_loadout(save_data.get("selected_skin").as_string());
    apply_audio_settings();
}

Dictionary RuntimeSession::get_skin() {
    const Variant selected = save_data.get("selected_skin", "");
    for (const Variant& row : skins)
        if (row.is_dictionary() && row.dict().get("id", Variant()) == selected) return row.as_dictionary();
    // A selection that matches no row gets the first skin, and an empty record comes back only
    // when there are no skins.
    return skins.empty() ? Dictionary() : skins[0].as_dictionary();
}

}  // namespace marrowby
