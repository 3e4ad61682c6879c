// The cloud save's answers to a choice: keeping the device save, and the restore that replaces
// the device's save files with a bundle and reloads the current scene, backups first and a
// roll-back from the raw copy when the commit fails.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "kit/cloud_save_client.hpp"
#include "kit/file_bundle.hpp"
#include "kit/kit_common.hpp"
#include "plume/crypto.hpp"
#include "plume/files.hpp"
#include "plume/json.hpp"
#include "plume/main_loop.hpp"
#include "plume/os.hpp"

namespace corvane {

namespace {

constexpr const char* STATUS_RESTORE_FAILED = "Storage write failed · original device copy restored";
constexpr const char* STATUS_RECOVERY_NEEDED = "Storage recovery needed · original copy preserved in device backups";
constexpr const char* STATUS_RELOAD_FAILED = "Could not reload the game · device save kept";

// Reads a whole regular file, or says why it could not. MISSING is kept apart from UNREADABLE
// because read_raw_files skips the first and stops the restore on the second. On failure bytes may
// hold partial content, so callers must look at the result first.
CloudFileOps::Read read_limited(const std::string& path, size_t max_bytes, std::string& bytes) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? CloudFileOps::Read::MISSING : CloudFileOps::Read::UNREADABLE;
    struct stat info {};
    // The check uses the open descriptor, so it describes the file that is about to be read even
    // if the path is replaced meanwhile. Folders and devices are refused.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return CloudFileOps::Read::UNREADABLE;
    }
    // Tested before the buffer is sized, so a huge file costs no memory. A file of exactly
    // max_bytes is accepted.
    if (static_cast<uint64_t>(info.st_size) > max_bytes) {
        ::close(fd);
        return CloudFileOps::Read::TOO_LONG;
    }
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    // read may return fewer bytes than asked for, so the loop continues from done. An interrupted
    // call is repeated; an error or an early end of file breaks out and leaves done short, which
    // is reported as UNREADABLE.
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return done == bytes.size() ? CloudFileOps::Read::OK : CloudFileOps::Read::UNREADABLE;
}

// Succeeds only if the bytes were written and then flushed. commit_files depends on this: a
// staging file must be on disk before it is renamed over the real save.
bool write_flushed(const std::string& path, const std::string& bytes) {
    const std::span<const uint8_t> view(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return plume::write_bytes_file(path, view) && plume::fsync_file(path);
}

constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Save files may hold any bytes, while the backup is JSON text, so they are stored as base64.
// Empty input gives an empty string.
std::string base64_encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t v = 0;
        // Missing bytes in the last group count as zero. For the single byte "M" (77), v is
        // 0x4D0000.
        for (size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0);
        // n input bytes fill n + 1 output characters and the rest is padding. With n = 1, "M"
        // gives indexes 19 and 16, so "TQ==".
        for (size_t k = 0; k < 4; ++k) out.push_back(k <= n ? BASE64[(v >> (18 - 6 * k)) & 63] : '=');
    }
    return out;
}

// Strict inverse of base64_encode: no spaces or line breaks, and a length divisible by four. On
// false, bytes may hold the groups decoded so far. "TQ==" rebuilds 0x4D0000 and, with pad = 2,
// yields the one byte "M".
bool base64_decode(std::string_view text, std::string& bytes) {
    bytes.clear();
    if (text.size() % 4 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t v = 0;
        int pad = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // strchr also finds the terminating zero of its string, so a zero character has to be
            // ruled out before the search.
            const char* at = c ? std::strchr(BASE64, c) : nullptr;
            // Padding is accepted only as the third or fourth character of the last group. A
            // normal character after a "=" is refused below because pad is no longer zero.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                ++pad;
                v <<= 6;
                continue;
            }
            if (!at || pad) return false;
            v = (v << 6) | static_cast<uint32_t>(at - BASE64);
        }
        for (int k = 0; k < 3 - pad; ++k) bytes.push_back(static_cast<char>((v >> (16 - 8 * k)) & 0xff));
    }
    return true;
}

std::string parent_of(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

// Does nothing for a null node, a node that is no operation host, or a host that does not offer
// the hook, so callers need no checks of their own.
void call_hook(const plume::NodeRef& node, std::string_view hook) {
    auto* host = dynamic_cast<CorvaneOperationHost*>(node.get());
    if (host && host->offers_operation(hook)) host->call_operation(hook);
}

bool offers_hook(const plume::NodeRef& node, std::string_view hook) {
    auto* host = dynamic_cast<CorvaneOperationHost*>(node.get());
    return host && host->offers_operation(hook);
}

}  // namespace

// Fills each file operation with the real file system. The client calls them through its file_ops
// member, so another set of functions can stand in for these.
CloudFileOps CloudFileOps::system() {
    CloudFileOps ops;
    ops.exists = [](const std::string& path) { return plume::file_exists(path); };
    ops.read = read_limited;
    ops.write = write_flushed;
    ops.rename = [](const std::string& from, const std::string& to) { return plume::rename_file(from, to); };
    ops.remove = [](const std::string& path) { return plume::remove_file(path); };
    ops.make_dirs = [](const std::string& folder) { return plume::make_dirs(folder); };
    ops.sync_dir = [](const std::string& folder) { return plume::fsync_dir(folder); };
    return ops;
}

// ---- the ownership pause ----

void CorvaneCloudSaveClient::set_game_paused(bool paused) {
    if (plume::SceneTree* tree = get_tree()) tree->set_paused(paused);
}

// The early return makes repeated calls harmless. The flag is separate from the tree's paused
// state because a restore also pauses the game and must know afterwards whether this pause still
// holds.
void CorvaneCloudSaveClient::pause_for_ownership() {
    if (ownership_pause_) return;
    ownership_pause_ = true;
    set_game_paused(true);
}

void CorvaneCloudSaveClient::release_ownership_pause() {
    if (!ownership_pause_) return;
    ownership_pause_ = false;
    // While a restore is under way the game stays paused even though the ownership pause is over.
    if (!pending_reload) set_game_paused(false);
}

// ---- backups ----

std::string CorvaneCloudSaveClient::backups_dir() const { return cache_dir() + "/" + environment_ + "/backups"; }

// The file name joins owner, wall clock time, now() and label. A restore writes two backups in
// quick succession, and their different labels keep the second from replacing the first. Callers
// must stop on false, before they change anything.
bool CorvaneCloudSaveClient::preserve_backup(const std::string& label, const plume::Dictionary& content) {
    const std::string name = safe_key(device_owner_.empty() ? "guest" : device_owner_) + "_" +
                             std::to_string(clock_->unix_seconds()) + "_" + std::to_string(now()) + "_" + label +
                             ".json";
    return write_text(backups_dir() + "/" + name, plume::json_write(content));
}

// ---- keeping the device save ----

void CorvaneCloudSaveClient::keep_device_save() {
    // The action can arrive after the state has changed, so ownership and choice are tested again
    // before the device save is tied to this account.
    if (!(device_owner_ == "guest" || device_owner_ == owner_)) return;
    if (choice_ != "conflict" && choice_ != "claim_guest") return;
    std::string error;
    // This one snapshot is backed up, hashed and uploaded, so the three agree even if the game
    // writes its files in the meantime.
    const plume::Dictionary device = snapshot(error);
    if (!error.empty() || !preserve_backup("device_choice", device)) {
        set_status("Could not preserve the device copy · no cloud changes made");
        return;
    }
    // With no cloud copy, as when guest progress is claimed, there is nothing to preserve.
    // Otherwise both copies must be stored before the owner changes, and a failure leaves the
    // choice open.
    if (!remote_.empty() && !preserve_backup("cloud_choice", remote_)) {
        set_status("Could not preserve the cloud copy · no cloud changes made");
        return;
    }
    if (!set_disk_owner(owner_)) return;
    // Takes over the revision last seen in the cloud before the upload starts. The choice is
    // cleared as well, so the button and dialog no longer ask.
    revision_ = remote_revision_;
    initialized_ = true;
    choice_.clear();
    dialog_requested_ = false;
    update_button_text();
    close_dialog();
    release_ownership_pause();
    upload(device, bundle_hash(device, files_));
}

// ---- the restore ----

std::vector<std::string> CorvaneCloudSaveClient::raw_paths() const {
    std::vector<std::string> paths = files_;
    paths.insert(paths.end(), backup_paths_.begin(), backup_paths_.end());
    return paths;
}

// Fills raw with path to base64 text. A missing file gets no entry, while an empty file gets an
// empty one; restore_raw_files deletes the first and recreates the second. Any other read problem
// fails the whole copy, since a partial one could not undo a commit.
bool CorvaneCloudSaveClient::read_raw_files(plume::Dictionary& raw) {
    for (const std::string& path : raw_paths()) {
        const std::string file = plume::globalize_path(path);
        if (file.empty()) return false;
        std::string bytes;
        const CloudFileOps::Read outcome = file_ops.read(file, MAX_RAW_FILE_BYTES, bytes);
        if (outcome == CloudFileOps::Read::MISSING) continue;
        if (outcome != CloudFileOps::Read::OK) return false;
        raw.set(path, base64_encode(bytes));
    }
    return true;
}

// Works in two phases: all new contents are first written beside their targets, then moved into
// place. Failure in the first phase leaves the save files as they were. Failure in the second may
// leave old and new files mixed, so the caller must follow it with restore_raw_files.
bool CorvaneCloudSaveClient::commit_files(const plume::Dictionary& bundle) {
    const plume::Dictionary files = bundle.get("files").as_dictionary();
    std::vector<std::string> staged;
    bool ok = true;
    for (const std::string& path : files_) {
        if (!files.has(path)) continue;
        const std::string target = plume::globalize_path(path);
        const std::string staging = target + STAGING_SUFFIX;
        // Recorded before the write, so a half-written staging file is also removed on failure.
        staged.push_back(staging);
        if (!file_ops.make_dirs(parent_of(target)) || !file_ops.write(staging, files.get(path).as_text())) {
            ok = false;
            break;
        }
    }
    if (!ok) {
        for (const std::string& staging : staged) file_ops.remove(staging);
        return false;
    }
    for (const std::string& path : files_) {
        const std::string target = plume::globalize_path(path);
        // A save file absent from the bundle is deleted, because the result has to be the bundle's
        // save and not a blend of two. The folder is synced after each step so that the rename or
        // removal itself reaches the disk.
        if (files.has(path)) {
            if (!file_ops.rename(target + STAGING_SUFFIX, target)) return false;
        } else if (file_ops.exists(target) && !file_ops.remove(target)) {
            return false;
        }
        if (!file_ops.sync_dir(parent_of(target))) return false;
    }
    // These backups belong to the save just replaced. They go last, once the new files are in
    // place, and raw_paths includes them, so a roll-back can bring them back.
    for (const std::string& path : backup_paths_) {
        const std::string target = plume::globalize_path(path);
        if (file_ops.exists(target) && !file_ops.remove(target)) return false;
    }
    return true;
}

// Puts each path back to what read_raw_files saw and clears leftover staging files. It carries on
// after an error to recover as many files as possible; one failure is enough for a false result.
bool CorvaneCloudSaveClient::restore_raw_files(const plume::Dictionary& raw) {
    bool ok = true;
    for (const std::string& path : raw_paths()) {
        const std::string target = plume::globalize_path(path);
        if (file_ops.exists(target + STAGING_SUFFIX)) file_ops.remove(target + STAGING_SUFFIX);
        if (!raw.has(path)) {
            if (file_ops.exists(target) && !file_ops.remove(target)) ok = false;
            continue;
        }
        std::string bytes;
        if (!base64_decode(raw.get(path).as_text(), bytes) || !write_text(target, bytes)) ok = false;
    }
    return ok;
}

// Checks everything that can fail without side effects first, then stores backups, and only then
// touches the save files. Returns false for each refusal and true once the new state is in force.
bool CorvaneCloudSaveClient::restore_and_reload(const plume::Dictionary& bundle, const std::string& owner,
                                                int64_t revision) {
    if (busy_ || pending_reload || !is_valid_bundle(bundle, game_key_, files_)) return false;
    plume::SceneTree* tree = get_tree();
    if (!tree || !tree->current_scene() || tree->current_scene_definition().empty()) {
        set_status("Return to the game menu to load your save");
        return false;
    }
    const plume::NodeRef& root = tree->root();
    // Objects that outlive the scene would keep the old progress in memory, so each one present
    // must be able to reload it. Absent ones are no obstacle.
    for (const std::string& name : program_objects_) {
        const plume::NodeRef object = root->find_child(name, false);
        if (object && !offers_hook(object, HOOK_RELOAD_PROFILE)) {
            set_status("Save reload is unavailable · both copies kept");
            return false;
        }
    }
    const std::string definition = tree->current_scene_definition();
    // The new scene is built before any file changes, so a scene that cannot be created costs
    // nothing but a status message.
    const plume::NodeRef fresh = tree->instantiate_scene(definition);
    if (!fresh) {
        set_status(STATUS_RELOAD_FAILED);
        return false;
    }
    CloudSaveCatalog::prepare_network_restore(*tree, game_key_);

    plume::Dictionary raw;
    if (!read_raw_files(raw)) {
        set_status("Could not preserve a device file · save not changed");
        return false;
    }
    plume::Dictionary before;
    before.set("files", raw);
    before.set("game_key", game_key_);
    if (!preserve_backup("before_restore", before)) {
        set_status("Could not preserve the device copy · save not changed");
        return false;
    }
    if (!preserve_backup("chosen_cloud", bundle)) {
        set_status("Could not preserve the cloud copy · save not changed");
        return false;
    }

    // The reference keeps the old scene reachable, so it can still be told to cancel if the
    // replacement is refused.
    const plume::NodeRef old_scene = tree->current_scene();
    call_hook(old_scene, HOOK_PREPARE_RESTORE);
    // Set before the files change. It blocks a second restore and stops release_ownership_pause
    // from resuming the game halfway through.
    pending_reload = true;
    set_game_paused(true);

    // The replacement lands at the end of this frame: the fresh scene reads the files as the
    // commit below leaves them.
    if (!tree->request_scene_replacement(fresh, definition)) {
        if (old_scene->is_inside_tree()) call_hook(old_scene, HOOK_CANCEL_RESTORE);
        pending_reload = false;
        set_status(STATUS_RELOAD_FAILED);
        // Resumes the game unless the ownership pause is still in force. The later failure paths
        // do the same.
        set_game_paused(ownership_pause_);
        return false;
    }
    if (!commit_files(bundle)) {
        // The status depends on the roll-back: either the old files are all back, or the player is
        // pointed to the backup stored above.
        const bool restored = restore_raw_files(raw);
        pending_reload = false;
        set_status(restored ? STATUS_RESTORE_FAILED : STATUS_RECOVERY_NEEDED);
        set_game_paused(ownership_pause_);
        return false;
    }
    // The owner is recorded after the files are in place. If that fails the files go back too, so
    // that one account's save is not left under another's name.
    if (!set_disk_owner(owner)) {
        restore_raw_files(raw);
        pending_reload = false;
        set_game_paused(ownership_pause_);
        return false;
    }
    for (const std::string& name : program_objects_)
        if (const plume::NodeRef object = root->find_child(name, false)) call_hook(object, HOOK_RELOAD_PROFILE);

    revision_ = revision;
    // Must come before remote_ is cleared: for the "cloud" action bundle is a reference to remote_
    // itself and would be empty afterwards.
    synced_hash_ = observed_hash_ = bundle_hash(bundle, files_);
    initialized_ = owner != "guest";
    choice_.clear();
    dialog_requested_ = false;
    remote_ = plume::Dictionary();
    dirty_ = false;
    first_dirty_ms_ = 0;
    update_button_text();
    write_state();
    close_dialog();
    // Cleared directly, because release_ownership_pause would leave the game paused while
    // pending_reload is still true.
    ownership_pause_ = false;
    set_game_paused(false);
    pending_reload = false;
    set_status(owner == "guest" ? "Fresh guest save ready" : "Cloud save loaded");
    // Comes last, so listeners find the new revision and owner in place and no restore pending.
    emit_signal("restore_applied");
    return true;
}

}  // namespace corvane
