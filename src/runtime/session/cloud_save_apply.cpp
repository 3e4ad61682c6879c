// A cloud save delivered by the account bridge: held while a shift or its aftermath shows, else
// reconciled with the live save at once. Recovery copies of both sides are written first, so the
// account screen's restores can always bring back what was there before.
#include <algorithm>
#include <cmath>

#include "game/game_account_bridge.hpp"
#include "plume/format.hpp"
#include "plume/log.hpp"
#include "runtime/session/runtime_session.hpp"
#include "runtime/session/save_values.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

namespace {

int64_t stamp_of(const Dictionary& data, const char* key) {
    return std::max<int64_t>(0, save_values::integer(data.get(key, 0)).value_or(0));
}

}  // namespace

void RuntimeSession::_on_cloud_save_received(Dictionary cloud_save, int64_t revision, bool conflict) {
    (void)revision;  // the bridge keeps it and sends it with its next upload
    if (cloud_save.empty()) return;
    if (!screen_holds_cloud_save(screen)) {
        _apply_cloud_save(cloud_save.duplicate(true), conflict);
        return;
    }
    // Only the last arrival is applied.
    pending_cloud_restore = cloud_save.duplicate(true);
    pending_cloud_restore_conflict = conflict;
    // Kept on disk at once: a quit before it is applied would otherwise lose the cloud side's
    // progress, and the next start reads this file as one of its candidates.
    if (!_write_save_dictionary_checked(std::string(SAVE_CLOUD_REMOTE_PATH), pending_cloud_restore))
        plume::print_error("Marrowby could not keep the held cloud save in " + std::string(SAVE_CLOUD_REMOTE_PATH));
}

void RuntimeSession::_apply_cloud_save(Dictionary cloud_save, bool conflict) {
    const std::string mode = plume::to_upper(account_bridge ? account_bridge->cloud_mode_label() : "Local Only");
    auto report = [this, &mode](const char* text) {
        if (account_bridge) account_bridge->cloud_status_text = plume::format(text, {mode});
        queue_redraw();
    };

    // Unsaved changes of the live record count as local progress.
    const Dictionary local = save_data.duplicate(true);
    if (!_write_save_dictionary_checked(std::string(SAVE_CLOUD_REMOTE_PATH), cloud_save) ||
        !_write_save_dictionary_checked(std::string(SAVE_CONFLICT_PATH), local))
        return report("%s // RECOVERY COPY WRITE FAILED");

    const std::string primary = save_file_path(std::string(SAVE_PATH));
    _rotate_local_backup(read_save_dictionary_exact(primary));
    _apply_runtime_save_snapshot(reconcile_cloud_save(local, cloud_save, conflict));
    // The reconciled save stays live; the next save writes it, and only a written save is uploaded.
    if (!_write_save_dictionary_checked(primary, save_data)) return report("%s // LOCAL SAVE WRITE FAILED");

    if (account_bridge && account_bridge->is_inside_tree()) account_bridge->queue_cloud_save(save_data.duplicate(true));
    report("%s // LOCAL + CLOUD RECONCILED");
    // Unlocks the cloud copy brought in were earned elsewhere: no pop-ups.
    sync_achievements(false);
    queue_website_achievement_sync();
    // The copy may have changed the loadout the lobby's server holds.
    if (mp_in_lobby) mp_submit_profile();
}

Dictionary RuntimeSession::reconcile_cloud_save(Dictionary local_save, Dictionary remote_save, bool conflict) {
    Dictionary local = local_save.duplicate(true);
    Dictionary remote = remote_save.duplicate(true);
    // Completeness and age are judged on the copies as they came, before the defaults fill them.
    const bool local_complete = _save_snapshot_is_complete(local);
    const bool remote_complete = _save_snapshot_is_complete(remote);
    const bool remote_newer = _save_is_newer(remote, local);
    const int64_t previous_ms = std::max(_cloud_saved_ms(local), _cloud_saved_ms(remote));
    const int64_t generation = std::max(stamp_of(local, "save_generation"), stamp_of(remote, "save_generation"));
    const int64_t recovery = std::max(stamp_of(local, "recovery_version"), stamp_of(remote, "recovery_version"));
    _merge_missing_save_defaults(local, save_data_defaults);
    _merge_missing_save_defaults(remote, save_data_defaults);

    // Equal copies, and two incomplete ones, keep the local base.
    const bool cloud_base = remote_complete && (!local_complete || remote_newer);
    const Dictionary united =
        _save_merge_irreversible((cloud_base ? remote : local).duplicate(true), Array{local, remote});
    Dictionary result = united.get("save").as_dictionary();

    // A base of an older version keeps it, so the merge that makes it live still runs its upgrades
    // (and stamps it then); any other result carries this build's version.
    const Dictionary& base_as_received = cloud_base ? remote_save : local_save;
    if (!base_as_received.has("save_schema") || stamp_of(base_as_received, "save_schema") >= SAVE_SCHEMA_VERSION)
        stamp_save_version(result);
    // Never earlier than either copy, so the result is newer than both even with a clock behind.
    stamp_save_time(result, previous_ms);
    result["save_generation"] = generation + 1;
    result["recovery_version"] = recovery + 1;
    const double now = unix_time();
    result["last_recovery_unix"] = std::isfinite(now) ? save_values::integer(std::floor(now)).value_or(0) : 0;

    Array sources{"local", "cloud", conflict ? "revision_conflict" : "startup_sync"};
    for (const Variant& field : united.get("fields", Array()).as_array()) {
        const Variant entry = "recovered:" + field.as_string();
        if (!sources.has(entry)) sources.push_back(entry);
    }
    if (!remote_complete) sources.push_back("cloud_partial_rejected_as_mutable_base");
    result["last_recovery_sources"] = sources;
    return result;
}

}  // namespace marrowby
