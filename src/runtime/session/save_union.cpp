// The irreversible-progress union: what was earned once is never lost to an older or partial copy,
// while spendable balances, settings and active choices stay those of the base.
#include <unordered_set>

#include "plume/json.hpp"
#include "runtime/session/runtime_session.hpp"
#include "runtime/session/save_values.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Variant;
namespace sv = save_values;

namespace {

// Merges stored save copies so that recorded progress only grows. _save_merge_irreversible
// deep-copies the base and runs _save_overlay_irreversible on that copy for each source, which
// unites the lists named here, switches flags on, raises counters and hands nested records to the
// two merge helpers. Dictionary and Array parameters are handles onto shared data, so the helpers
// write straight into the one copy and add the names of altered fields to one common list. A key
// that none of these steps names keeps the base's value.
constexpr const char* UNITED_LISTS[] = {"achievements_unlocked", "discovered_database", "story_completed_levels",
                                        "difficulty_clears",     "owned_skins",         "owned_items"};
constexpr const char* UNITED_FLAGS[] = {"backrooms_unlocked", "eap_explained", "onboarding_completed"};
constexpr const char* UNITED_COUNTERS[] = {"menu_credits_found", "menu_eap_found", "training_legacy_refund",
                                           "training_migration_version", "onboarding_runs"};

bool is_true(const Variant& v) { return v.is_bool() && v.as_bool(); }

// Missing, unreadable and negative values read as 0, so a damaged entry cannot win. Numeric text
// counts and fractions are cut: "12" gives 12, 3.9 gives 3, -4 gives 0.
int64_t counter(const Dictionary& d, const char* key) {
    return std::max<int64_t>(0, sv::integer(d.get(key, 0)).value_or(0));
}

// Returns a handle onto the record held in d, not a copy, so what callers set on it lands in d. A
// missing or wrong-kind entry is first replaced by an empty record.
Dictionary record_in(Dictionary d, const std::string& key) {
    Variant* have = d.find(key);
    if (have && have->is_dictionary()) return have->as_dictionary();
    Dictionary fresh;
    d.set(key, fresh);
    return fresh;
}

}  // namespace

// Scalars carry their type name, so the number 1 and the text "1" stay two entries; dictionaries
// and arrays compare by their whole JSON text.
std::string RuntimeSession::_save_array_identity(const Variant& value) {
    if (value.is_dictionary() || value.is_array()) return plume::json_write(value);
    return std::string(Variant::type_name(value.type())) + ":" + value.as_string();
}

// Appends only what is new and leaves the current order, and duplicates already there, untouched:
// [a, b] with [b, c, c] gives [a, b, c]. A result equal to the current list therefore means
// nothing was added, which the overlay relies on.
Array RuntimeSession::_save_union_arrays(Array current, Array incoming) {
    Array out = current.duplicate(true);
    std::unordered_set<std::string> held;
    for (const Variant& v : out) held.insert(_save_array_identity(v));
    for (const Variant& v : incoming)
        if (held.insert(_save_array_identity(v)).second) out.push_back(_copy_save_default(v));
    return out;
}

void RuntimeSession::_save_record_changed(Array changed_fields, const std::string& key) {
    if (!changed_fields.has(key)) changed_fields.push_back(key);
}

void RuntimeSession::_save_merge_numeric_dictionary_max(Dictionary target, Dictionary source, const std::string& key,
                                                        Array changed_fields) {
    const Variant incoming = source.get(key, Variant());
    if (!incoming.is_dictionary()) return;
    Dictionary own = record_in(target, key);
    bool took = false;
    for (const auto& [name, value] : incoming.dict()) {
        // Non-finite and wrong-kind values never win a maximum.
        const std::optional<Variant> number = sv::number_keeping_kind(value);
        if (!number) continue;
        const Variant have = own.get(name, Variant());
        // A missing or non-numeric entry counts as 0, so only a positive value can fill it; a tie
        // keeps the target's own value and its integer or real kind.
        const double mine = have.is_number() ? have.as_float() : 0.0;
        if (number->as_float() > mine) {
            own.set(name, *number);
            took = true;
        }
    }
    if (took) _save_record_changed(changed_fields, key);
}

void RuntimeSession::_save_merge_officer_training_skills(Dictionary target, Dictionary source, Array changed_fields) {
    const Variant incoming = source.get("officer_training", Variant());
    if (!incoming.is_dictionary()) return;
    Dictionary own = record_in(target, "officer_training");
    bool took = false;
    for (const auto& [officer, source_row] : incoming.dict()) {
        if (!source_row.is_dictionary()) continue;
        const Variant have = own.get(officer, Variant());
        // The row is a deep copy, so nothing changed in it reaches the target until it is set back
        // at the end of the loop.
        Dictionary row = have.is_dictionary() ? have.as_dictionary().duplicate(true) : Dictionary();
        Dictionary skills = record_in(row, "skills");
        const Variant source_skills = source_row.dict().get("skills", Variant());
        if (source_skills.is_dictionary()) {
            for (const auto& [skill, rank] : source_skills.dict()) {
                const int64_t theirs = std::max<int64_t>(0, sv::integer(rank).value_or(0));
                const int64_t mine = sv::integer(skills.get(skill, 0)).value_or(0);
                if (theirs > mine) {
                    skills.set(skill, theirs);
                    took = true;
                }
            }
        }
        const Variant equipped = source_row.dict().get("equipped", Variant());
        // Equipment is a choice, not progress: it is taken only when the target's row has no such
        // key, so the first source offering a list wins.
        if (!row.has("equipped") && equipped.is_array()) {
            row.set("equipped", equipped.duplicate(true));
            took = true;
        }
        if (!(have == Variant(row))) own.set(officer, row);
    }
    if (took) _save_record_changed(changed_fields, "officer_training.skills");
}

void RuntimeSession::_save_overlay_irreversible(Dictionary target, Dictionary source, Array changed_fields) {
    for (const char* key : UNITED_LISTS) {
        const Variant incoming = source.get(key, Variant());
        if (!incoming.is_array()) continue;
        const Variant have = target.get(key, Variant());
        const Array current = have.is_array() ? have.as_array() : Array();
        const Array united = _save_union_arrays(current, incoming.as_array());
        // A target value that is not a list is replaced and reported even when the incoming list
        // is empty.
        if (!have.is_array() || !(united == current)) {
            target.set(key, united);
            _save_record_changed(changed_fields, key);
        }
    }
    for (const char* key : UNITED_FLAGS) {
        if (is_true(source.get(key, Variant())) && !is_true(target.get(key, Variant()))) {
            target.set(key, true);
            _save_record_changed(changed_fields, key);
        }
    }
    for (const char* key : UNITED_COUNTERS) {
        const int64_t theirs = counter(source, key);
        if (theirs > counter(target, key)) {
            target.set(key, theirs);
            _save_record_changed(changed_fields, key);
        }
    }
    _save_merge_numeric_dictionary_max(target, source, "stats", changed_fields);
    _save_merge_numeric_dictionary_max(target, source, "officer_prestige", changed_fields);
    _save_merge_officer_training_skills(target, source, changed_fields);
}

Dictionary RuntimeSession::_save_merge_irreversible(Dictionary base, Array sources) {
    Dictionary united = base.duplicate(true);
    Array fields;
    // Each source meets the result of those before it: the highest values come out the same in any
    // source order, but newly added list entries follow that order.
    for (const Variant& source : sources)
        if (source.is_dictionary()) _save_overlay_irreversible(united, source.as_dictionary(), fields);
    fields.sort();
    return Dictionary{{"save", united}, {"changed", !fields.empty()}, {"fields", fields}};
}

}  // namespace marrowby
