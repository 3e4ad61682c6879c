// The save file family: reading a stored copy, which copies count, which is newer, and the boot load
// that takes the newest complete copy and keeps what was earned in any of them.
#include <array>
#include <string_view>

#include "game/persistence.hpp"
#include "game/save_writer.hpp"
#include "plume/log.hpp"
#include "runtime/session/runtime_session.hpp"
#include "runtime/session/save_values.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

namespace {

struct FamilyFile {
    std::string_view name;
    const char* label;
};

// Candidate order: it also settles ties, so the main file wins every one.
constexpr std::array<FamilyFile, 6> FAMILY{{
    {RuntimeState::SAVE_PATH, "primary"},
    {RuntimeState::SAVE_BACKUP_PATH, "previous_local"},
    {RuntimeState::SAVE_BACKUP_PREVIOUS_PATH, "older_local"},
    {RuntimeState::SAVE_CONFLICT_PATH, "pre_cloud"},
    {RuntimeState::SAVE_RECOVERY_PATH, "pre_restore"},
    {RuntimeState::SAVE_CLOUD_REMOTE_PATH, "last_cloud"},
}};

// A stamp as a non-negative integer; missing, negative or of another kind counts as 0.
int64_t stamp(const Dictionary& data, const char* key) {
    return std::max<int64_t>(0, save_values::integer(data.get(key, 0)).value_or(0));
}

bool non_empty_record(const Dictionary& data, const char* key) {
    const Variant& v = data.get(key, Variant());
    return v.is_dictionary() && !v.dict().empty();
}

}  // namespace

std::string RuntimeSession::save_file_path(const std::string& name) {
    if (name.empty() || name.find("://") != std::string::npos || name.front() == '/') return name;
    return "user://" + name;
}

Dictionary RuntimeSession::read_save_dictionary(const std::string& path) {
    wait_for_save_writer();
    MarrowbyPersistence::SetAsideList set_aside;
    Dictionary data = MarrowbyPersistence::read_dictionary(save_file_path(path), save_file_ops(), &set_aside);
    MarrowbySaveWriter::log_set_aside(set_aside);
    return data;
}

Dictionary RuntimeSession::read_save_dictionary_exact(const std::string& path) {
    wait_for_save_writer();
    MarrowbyPersistence::SetAsideList set_aside;
    Dictionary data = MarrowbyPersistence::read_dictionary_exact(save_file_path(path), save_file_ops(), &set_aside);
    MarrowbySaveWriter::log_set_aside(set_aside);
    return data;
}

Array RuntimeSession::_local_recovery_candidates() {
    Array candidates;
    for (const FamilyFile& file : FAMILY) {
        const std::string path = save_file_path(std::string(file.name));
        Dictionary data = read_save_dictionary(path);
        if (data.empty()) continue;
        candidates.push_back(Dictionary{{"label", file.label}, {"path", path}, {"data", data}});
    }
    return candidates;
}

bool RuntimeSession::_save_snapshot_is_complete(Dictionary snapshot) {
    return non_empty_record(snapshot, "loadout") && non_empty_record(snapshot, "settings") &&
           non_empty_record(snapshot, "stats");
}

int64_t RuntimeSession::_cloud_saved_ms(Dictionary data) {
    const int64_t ms = save_values::integer(data.get("last_saved_unix_ms", 0)).value_or(0);
    if (ms > 0) return ms;
    return save_values::clamp_integer(stamp(data, "last_saved_unix") * 1000);
}

bool RuntimeSession::_save_is_newer(Dictionary candidate, Dictionary current) {
    const int64_t a_ms = _cloud_saved_ms(candidate), b_ms = _cloud_saved_ms(current);
    if (a_ms != b_ms) return a_ms > b_ms;
    for (const char* key : {"save_generation", "recovery_version"}) {
        const int64_t a = stamp(candidate, key), b = stamp(current, key);
        if (a != b) return a > b;
    }
    return false;
}

void RuntimeSession::load_save() {
    ensure_save_data_schema();
    const Array candidates = _local_recovery_candidates();
    // A first start: the defaults stay in memory and nothing is written.
    if (candidates.empty()) return;

    // Every copy is evidence of what was earned, complete or not.
    Array evidence, source_labels, complete;
    for (const Variant& c : candidates) {
        const Dictionary candidate = c.as_dictionary();
        const Dictionary data = candidate.get("data").as_dictionary();
        evidence.push_back(data.duplicate(true));
        const Variant label = candidate.get("label");
        if (!source_labels.has(label)) source_labels.push_back(label);
        if (_save_snapshot_is_complete(data)) complete.push_back(candidate);
    }

    Dictionary chosen{{"label", "defaults"}, {"path", ""}, {"data", save_data_defaults.duplicate(true)}};
    if (!complete.empty()) {
        chosen = complete[0].as_dictionary();
        for (size_t i = 1; i < complete.size(); ++i) {
            const Dictionary next = complete[i].as_dictionary();
            if (_save_is_newer(next.get("data").as_dictionary(), chosen.get("data").as_dictionary())) chosen = next;
        }
    }
    const Dictionary chosen_data = chosen.get("data").as_dictionary();

    const Dictionary united = _save_merge_irreversible(chosen_data.duplicate(true), evidence);
    const bool recovered = united.get("changed", false).as_bool();

    // Normalise through the one merge every stored copy goes through.
    save_data = save_data_defaults.duplicate(true);
    merge_save(united.get("save").as_dictionary());
    ensure_save_data_schema();

    // By value: the reader gives reals where the record holds integers, and a boot that changes
    // nothing must write nothing, or every start would push a real earlier state out of the backups.
    // The main copy may have come from its side file (a write killed between its steps): then the
    // main path itself does not hold it yet, and the boot writes it there.
    const std::string primary = save_file_path(std::string(SAVE_PATH));
    const bool write_back = recovered || chosen.get("label").as_string() != "primary" ||
                            !MarrowbySaveWriter::same_record(save_data, chosen_data) ||
                            !MarrowbySaveWriter::same_record(chosen_data, read_save_dictionary_exact(primary));
    if (!write_back) return;
    if (recovered) {
        save_data["recovery_version"] = stamp(save_data, "recovery_version") + 1;
        save_data["last_recovery_unix"] = int64_t(unix_time());
        save_data["last_recovery_sources"] = source_labels;
    }
    _rotate_local_backup(read_save_dictionary_exact(primary));
    // Boot goes on with the repaired record in memory; the next save writes it.
    if (!_write_save_dictionary_checked(primary, save_data))
        plume::print_error("Marrowby could not commit the repaired local save.");
}

}  // namespace marrowby
