#pragma once
// The kit's cloud save, which needs no code of the game: `CorvaneCloudSaveClient` watches a fixed
// list of save files in the user data folder, packs them into one file bundle, backs it up under
// the account of a kit account client, brings newer cloud copies back and, when the device and
// the cloud disagree or the device holds another account's progress, leaves a choice for the
// conflict dialog. The catalog says which files a game has, by game key; the bootstrap starts the
// chain from a project setting.
//
// Signals:
//   status_changed(text)    at every change of the status text
//   choice_pending(choice)  a question waits for the player ("switch_guest", "switch_empty",
//                           "switch_cloud", "claim_guest", "conflict", "recover")
//   restore_applied()       after a restore
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plume/clock.hpp"
#include "plume/http.hpp"
#include "plume/node.hpp"
#include "plume/variant.hpp"

namespace corvane {

class CorvaneAccountClient;
class CorvaneWebSessionTransport;
class CorvaneCloudSaveOverlay;

// Every file step of the cloud save's cache writes, backups and restores, so a test can make any
// one of them fail. Paths are file-system paths.
struct CloudFileOps {
    enum class Read { OK, MISSING, UNREADABLE, TOO_LONG };
    std::function<bool(const std::string& path)> exists;
    // Reads at most `max_bytes`; a longer file is TOO_LONG, a short read UNREADABLE.
    std::function<Read(const std::string& path, size_t max_bytes, std::string& bytes)> read;
    // Writes the bytes and flushes them to the disk.
    std::function<bool(const std::string& path, const std::string& bytes)> write;
    std::function<bool(const std::string& from, const std::string& to)> rename;
    std::function<bool(const std::string& path)> remove;
    std::function<bool(const std::string& folder)> make_dirs;
    std::function<bool(const std::string& folder)> sync_dir;
    static CloudFileOps system();
};

// A root object that offers named operations to the kit (the room session's "leave_room", a game's
// network stop), found by name and asked by operation name.
class CorvaneOperationHost {
public:
    virtual ~CorvaneOperationHost() = default;
    virtual bool offers_operation(std::string_view operation) const = 0;
    virtual void call_operation(std::string_view operation) = 0;
};

// Which files, side files and program-wide objects each game of the maker has, by game key.
class CloudSaveCatalog {
public:
    struct Row {
        std::vector<std::string> files;            // names in the user data folder
        std::vector<std::string> program_objects;  // objects that reload their profile after a restore
        std::vector<std::string> backups;          // backup and temporary side files
        std::string network_object;                // the game's network object at the root
        std::string network_stop;                  // and its stop operation
    };
    // The key a test build's own row answers to (the row exists only there).
    static constexpr const char* TEST_GAME_KEY = "corvane-kit-test";

    static std::vector<std::string> files_for(std::string_view game_key);
    static std::vector<std::string> backup_paths_for(std::string_view game_key);
    static std::vector<std::string> program_objects_for(std::string_view game_key);
    // Leaves the kit's room session, then stops the game's network object, where each is there.
    static void prepare_network_restore(plume::SceneTree& tree, std::string_view game_key);
    static const Row* row(std::string_view game_key);
};

class CorvaneCloudSaveClient : public plume::Node {
public:
    static constexpr const char* OBJECT_NAME = "CorvaneCloudSave";
    static constexpr int64_t DEBOUNCE_MS = 3000;
    static constexpr int64_t MAX_DIRTY_MS = 15000;
    static constexpr int64_t SCAN_INTERVAL_MS = 1000;
    static constexpr int64_t CLEAN_DOWNLOAD_MS = 60000;
    static constexpr int64_t REQUEST_DEADLINE_MS = 22000;
    static constexpr int64_t LINK_WAIT_MS = 4500;
    static constexpr int64_t SESSION_REFRESH_MS = 20000;
    static constexpr int HTTP_TIMEOUT_MS = 18000;
    static constexpr size_t MAX_REPLY_BYTES = 589824;
    static constexpr size_t MAX_CACHE_FILE_BYTES = 1048576;
    static constexpr int MAX_FAILURES = 5;
    static constexpr const char* CACHE_FOLDER = "corvane-cloud-cache";

    CorvaneCloudSaveClient();
    ~CorvaneCloudSaveClient() override;
    std::string class_name() const override { return "CorvaneCloudSaveClient"; }

    void configure(const std::vector<std::string>& files);
    void configure_restore(const std::string& strategy, const std::vector<std::string>& object_names);
    void configure_backup_paths(const std::vector<std::string>& paths);
    void bind_account(const std::shared_ptr<CorvaneAccountClient>& client);
    const std::string& get_status() const { return status_; }
    void sync_now();

    // Before it joins the tree.
    void set_http_settings(plume::HttpSettings http) { http_settings_ = std::move(http); }
    void set_clock(std::shared_ptr<plume::Clock> clock) { clock_ = std::move(clock); }

    // The environment key of a website root: 16 hexadecimal digits.
    static std::string environment_key(std::string_view website_root);

    // ---- what the dialog and tests read ----
    const std::vector<std::string>& files() const { return files_; }
    const std::vector<std::string>& backup_paths() const { return backup_paths_; }
    const std::vector<std::string>& program_objects() const { return program_objects_; }
    const std::string& owner() const { return owner_; }
    const std::string& device_owner() const { return device_owner_; }
    const std::string& choice() const { return choice_; }
    int64_t generation() const { return generation_; }
    bool initialized() const { return initialized_; }
    bool busy() const { return busy_; }
    int64_t revision() const { return revision_; }
    int failures() const { return failures_; }
    int64_t retry_at_ms() const { return retry_at_ms_; }
    const plume::Dictionary& remote() const { return remote_; }
    int64_t remote_revision() const { return remote_revision_; }
    const std::string& synced_hash() const { return synced_hash_; }
    bool ownership_pause() const { return ownership_pause_; }
    bool dialog_requested() const { return dialog_requested_; }
    const std::string& game_key() const { return game_key_; }
    const std::string& api_base() const { return api_base_; }
    std::string owner_file() const;
    std::string account_state_file(const std::string& owner) const;

    // Reads the device files into a bundle; on a read error an empty record and the error text.
    plume::Dictionary snapshot(std::string& read_error) const;

    // ---- the dialog, the ownership pause and the restore ----
    // Hooks of a game, asked through CorvaneOperationHost: on the current scene before it is
    // replaced and when its replacement was refused; on each named program-wide object after the
    // files were replaced.
    static constexpr const char* HOOK_PREPARE_RESTORE = "_cloud_save_prepare_restore";
    static constexpr const char* HOOK_CANCEL_RESTORE = "_cloud_save_cancel_restore";
    static constexpr const char* HOOK_RELOAD_PROFILE = "_cloud_save_reload_profile";
    static constexpr const char* STAGING_SUFFIX = ".corvane-restore";
    static constexpr size_t MAX_RAW_FILE_BYTES = 4 * 524288;

    struct DialogButton {
        std::string action;  // "cloud", "device", "fresh", "later", "link", "approval"
        std::string label;
    };
    void show_dialog();
    void close_dialog();
    void on_dialog_action(const std::string& action);
    void pause_for_ownership();
    void release_ownership_pause();
    // Replaces the device's save files with the bundle and reloads the current scene; false when
    // refused or failed (the status says why).
    bool restore_and_reload(const plume::Dictionary& bundle, const std::string& owner, int64_t revision);

    bool dialog_open() const { return dialog_open_; }
    const std::string& button_text() const { return button_text_; }
    std::vector<DialogButton> dialog_buttons() const;
    std::string dialog_message() const;
    bool link_requested() const { return link_requested_; }
    std::shared_ptr<CorvaneCloudSaveOverlay> overlay() const { return overlay_; }
    // The backups folder of the current service.
    std::string backups_dir() const;

    CloudFileOps file_ops = CloudFileOps::system();

    // From a restore's backups until its end; stops the scan.
    bool pending_reload = false;

protected:
    void ready() override;
    void process(double delta) override;

private:
    enum class Operation { NONE, DOWNLOAD, UPLOAD };
    void scan();
    void check_identity();
    void set_status(const std::string& text);
    void set_choice(const std::string& choice, bool open_dialog);
    void download();
    void upload(const plume::Dictionary& bundle, const std::string& hash);
    void start_request(Operation operation, plume::Dictionary body);
    void cancel_request();
    void handle_response(int64_t status, const plume::Dictionary& reply, const std::string& error);
    void decide_download(const plume::Dictionary& reply);
    void retry(const std::string& message);
    bool accept_remote(const plume::Variant& save, int64_t revision);
    bool set_disk_owner(const std::string& owner);
    bool write_state();
    void on_link_state(const plume::Array& args);
    void on_transport_reply(const plume::Array& args);
    std::string cache_dir() const;
    int64_t now() const;
    bool write_text(const std::string& path, const std::string& text);
    bool preserve_backup(const std::string& label, const plume::Dictionary& content);
    bool read_raw_files(plume::Dictionary& raw);
    bool commit_files(const plume::Dictionary& bundle);
    bool restore_raw_files(const plume::Dictionary& raw);
    std::vector<std::string> raw_paths() const;
    void keep_device_save();
    void update_button_text();
    void set_game_paused(bool paused);

    std::shared_ptr<plume::Clock> clock_;
    plume::HttpSettings http_settings_;
    std::shared_ptr<plume::HttpClient> http_;
    std::shared_ptr<CorvaneWebSessionTransport> transport_;
    std::weak_ptr<CorvaneAccountClient> account_;

    std::vector<std::string> files_;
    std::vector<std::string> backup_paths_;
    std::vector<std::string> program_objects_;
    std::string game_key_, api_base_, environment_;
    std::string owner_, device_owner_;
    int64_t generation_ = 0;
    bool explicit_guest_ = false;
    bool initialized_ = false;
    int64_t revision_ = 0;
    std::string synced_hash_, observed_hash_;
    int64_t first_dirty_ms_ = 0, last_change_ms_ = 0;
    bool dirty_ = false;
    int64_t next_scan_ms_ = 0, retry_at_ms_ = 0, last_download_ms_ = 0;
    bool downloaded_once_ = false;
    int failures_ = 0;
    int64_t bind_ms_ = 0;
    int64_t last_session_refresh_ms_ = 0;
    bool session_refreshed_ = false;

    bool busy_ = false;
    Operation operation_ = Operation::NONE;
    std::string request_owner_;
    int64_t request_generation_ = 0;
    std::string request_hash_;
    int64_t request_deadline_ms_ = 0;
    int64_t request_id_ = 0;
    bool request_by_page_ = false;

    plume::Dictionary remote_;
    int64_t remote_revision_ = 0;
    std::string choice_;
    std::string status_;
    std::string read_error_;
    bool ownership_pause_ = false;
    bool dialog_requested_ = false;
    bool dialog_open_ = false;
    bool link_requested_ = false;
    std::string button_text_ = "Cloud save";
    std::shared_ptr<CorvaneCloudSaveOverlay> overlay_;
};

// The cloud save's overlay: the status button in the top-right corner and the dialog, drawn over
// everything, working while the game is paused and taking presses before the game.
class CorvaneCloudSaveOverlay : public plume::LayerNode {
public:
    static constexpr int DRAW_LAYER = plume::OVERLAY_DRAW_LAYER + 32;
    explicit CorvaneCloudSaveOverlay(CorvaneCloudSaveClient& client);
    std::string class_name() const override { return "CorvaneCloudSaveOverlay"; }
    plume::Rect2 button_rect() const;
    plume::Rect2 dialog_rect() const;
    // The dialog's buttons where they are drawn, in order.
    std::vector<std::pair<CorvaneCloudSaveClient::DialogButton, plume::Rect2>> dialog_button_rects() const;

protected:
    void draw(plume::Canvas& canvas) override;
    void input(const plume::InputEvent& event) override;

private:
    bool press(plume::Vector2 point);
    CorvaneCloudSaveClient& client_;
};

// Starts the chain from the project setting "corvane/cloud/game_key" (else
// "corvane/online/game_key") one frame after it joins the tree; nothing on a dedicated server or a
// headless display, or when the root already holds the cloud save.
class CorvaneCloudSaveBootstrap : public plume::Node {
public:
    static constexpr const char* ACCOUNT_OBJECT_NAME = "CloudAccount";
    CorvaneCloudSaveBootstrap();
    std::string class_name() const override { return "CorvaneCloudSaveBootstrap"; }

    // Passed on to the account client it creates (tests, local runs).
    std::function<void(CorvaneAccountClient&)> prepare_client;

protected:
    void ready() override;
    void process(double delta) override;

private:
    bool waited_ = false;
};

}  // namespace corvane
