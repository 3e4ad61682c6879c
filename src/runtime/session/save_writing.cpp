// Saving: stamps on the frame, the family written by the writer thread, and the account screen's
// restores, which write synchronously because they report their outcome on screen.
#include <algorithm>
#include <cmath>
#include <utility>

#include "game/persistence.hpp"
#include "game/save_writer.hpp"
#include "plume/format.hpp"
#include "plume/log.hpp"
#include "plume/os.hpp"
#include "runtime/session/runtime_session.hpp"
#include "runtime/session/save_values.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

namespace {

int64_t stamp(const Dictionary& data, const char* key) {
    return std::max<int64_t>(0, save_values::integer(data.get(key, 0)).value_or(0));
}

MarrowbySaveWriter::Family save_family() {
    // One look-up of the folder for the three names, without touching the disk: this runs on the
    // frame, and the writer makes the folder.
    const std::string folder = plume::user_data_dir_path();
    auto os_path = [&folder](std::string_view name) { return folder + "/" + std::string(name); };
    return {os_path(RuntimeState::SAVE_PATH), os_path(RuntimeState::SAVE_BACKUP_PATH),
            os_path(RuntimeState::SAVE_BACKUP_PREVIOUS_PATH)};
}

// "PREVIOUS LOCAL SAVE" -> "previous_local_save".
std::string restore_source(const std::string& label) {
    std::string out = plume::to_lower(label);
    std::replace(out.begin(), out.end(), ' ', '_');
    return out;
}

}  // namespace

void RuntimeSession::stamp_save_time(Dictionary record, int64_t previous_ms) {
    const double now = unix_time();
    const int64_t now_ms = std::isfinite(now) ? save_values::integer(std::floor(now * 1000.0)).value_or(0) : 0;
    const int64_t ms = std::max(now_ms, previous_ms + 1);
    record["last_saved_unix"] = ms / 1000;
    record["last_saved_unix_ms"] = ms;
}

void RuntimeSession::save_game() {
    collect_save_outcomes();
    stamp_save_version(save_data);
    stamp_save_time(save_data, _cloud_saved_ms(save_data));
    save_data["save_generation"] = stamp(save_data, "save_generation") + 1;

    // The thread gets a copy nobody else holds; the live record goes on changing meanwhile.
    Dictionary snapshot = save_writer->snapshot_of(save_data);
    save_writer->submit(save_family(), std::move(snapshot), [this](MarrowbySaveWriter::Outcome& outcome) {
        if (!outcome.written) {
            // The previous good file stays in place; the live record still holds everything and
            // the next save writes it again.
            plume::print_error("Marrowby could not write the save " + std::string(SAVE_PATH) + ": " + outcome.error);
            return;
        }
        // Saves before the online boot, and on the dedicated server, stay local.
        // The written record becomes the cloud's copy as it is, and the copy it replaces is the
        // storage of the next snapshot: nothing is copied or freed for the cloud on the frame.
        if (account_bridge && account_bridge->is_inside_tree())
            outcome.record = account_bridge->queue_cloud_save(std::move(outcome.record));
    });
}

void RuntimeSession::collect_save_outcomes() {
    if (save_writer) save_writer->deliver();
}

void RuntimeSession::wait_for_save_writer() {
    if (!save_writer) return;
    save_writer->wait_idle();
    save_writer->deliver();
}

void RuntimeSession::exit_tree() {
    wait_for_save_writer();
    RuntimeServiceHotel::exit_tree();
}

const MarrowbyPersistence::FileOps& RuntimeSession::save_file_ops() const {
    return save_writer ? save_writer->ops() : MarrowbyPersistence::FileOps::posix();
}

bool RuntimeSession::_write_save_dictionary_checked(const std::string& path, Dictionary data) {
    // After every save already handed to the thread, so the files change in the order they were asked.
    wait_for_save_writer();
    MarrowbyPersistence::SetAsideList set_aside;
    const bool written =
        MarrowbySaveWriter::write_checked(save_file_path(path), data, save_file_ops(), nullptr, &set_aside);
    MarrowbySaveWriter::log_set_aside(set_aside);
    return written;
}

void RuntimeSession::_write_save_dictionary(const std::string& path, Dictionary data) {
    wait_for_save_writer();
    MarrowbyPersistence::SetAsideList set_aside;
    MarrowbyPersistence::write_dictionary(save_file_path(path), data, save_file_ops(), &set_aside);
    MarrowbySaveWriter::log_set_aside(set_aside);
}

std::string RuntimeSession::_save_dictionary_fingerprint(Dictionary data) {
    return MarrowbySaveWriter::fingerprint(data);
}

void RuntimeSession::_rotate_local_backup(Dictionary current_primary) {
    wait_for_save_writer();
    MarrowbyPersistence::SetAsideList set_aside;
    MarrowbySaveWriter::rotate_backups(save_family(), current_primary, save_file_ops(), &set_aside);
    MarrowbySaveWriter::log_set_aside(set_aside);
}

void RuntimeSession::_restore_account_save(const std::string& path, const std::string& label) {
    wait_for_save_writer();
    auto report = [this, &label](const std::string& text, const char* sound, double db) {
        if (account_bridge) account_bridge->cloud_status_text = plume::format(text, {label});
        play_sfx(sound, db);
    };

    // Read before the undo copy is written, so restoring the undo copy swaps the two.
    const Dictionary restored = read_save_dictionary(path);
    if (restored.empty()) return report("%s // NO RECOVERY COPY FOUND", "hit", -16.0);

    const Dictionary current = save_data.duplicate(true);
    if (!_write_save_dictionary_checked(std::string(SAVE_RECOVERY_PATH), current))
        return report("%s // UNDO COPY WRITE FAILED", "hit", -16.0);

    // What was earned on either side survives; balances and choices come from the restored copy.
    Dictionary result =
        _save_merge_irreversible(restored.duplicate(true), Array{restored, current}).get("save").as_dictionary();
    // The version stays the restored copy's until the merge has upgraded it, and stamps it then.
    stamp_save_time(result, std::max(_cloud_saved_ms(restored), _cloud_saved_ms(current)));
    result["save_generation"] = std::max(stamp(restored, "save_generation"), stamp(current, "save_generation")) + 1;
    result["recovery_version"] = std::max(stamp(restored, "recovery_version"), stamp(current, "recovery_version")) + 1;
    result["last_recovery_unix"] = int64_t(unix_time());
    result["last_recovery_sources"] = Array{restore_source(label)};
    _apply_runtime_save_snapshot(result);

    const std::string primary = save_file_path(std::string(SAVE_PATH));
    _rotate_local_backup(read_save_dictionary_exact(primary));
    // The restored record stays live; the next save writes it.
    if (!_write_save_dictionary_checked(primary, save_data)) return report("%s // RESTORE WRITE FAILED", "hit", -16.0);

    if (account_bridge && account_bridge->is_inside_tree()) account_bridge->queue_cloud_save(save_data.duplicate(true));
    if (account_bridge)
        account_bridge->cloud_status_text = plume::format("%s RESTORED // CURRENT COPY SAVED FOR UNDO", {label});
    // Unlocks carried in by the restored copy are not announced.
    sync_achievements(false);
    queue_website_achievement_sync();
    play_sfx("levelup", -8.0);
    queue_redraw();
}

}  // namespace marrowby
