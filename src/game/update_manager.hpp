#pragma once
// The release checker: asks the web service whether a newer build exists for this platform,
// keeps a one-line status for the settings screen and shows its own modal dialog with the
// outcome (always for an update, for every outcome of a check the player asked for). One object
// for the whole program: it outlives every runtime and joins each one's tree. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "plume/http.hpp"
#include "plume/math.hpp"
#include "plume/node.hpp"
#include "plume/variant.hpp"

namespace marrowby {

class GameAccountBridge;

class UpdateManager : public plume::Node {
public:
    inline static const std::string GAME_KEY = "marrowby";
    static constexpr double STARTUP_DELAY_SECONDS = 2.5;

    // The dialog's measures, in logical units of the 1280 x 720 canvas.
    static constexpr float PANEL_W = 620, PANEL_H = 360, MARGIN_X = 28, MARGIN_Y = 24, GAP = 16;
    static constexpr float TITLE_SIZE = 26, BODY_SIZE = 18, BUTTON_H = 52, BUTTON_GAP = 14;
    static constexpr float DOWNLOAD_W = 230, CLOSE_W = 150;

    struct Dialog {
        std::string title;
        std::string body;
        bool offer_download = false;
    };

    UpdateManager();
    std::string class_name() const override { return "UpdateManager"; }

    // The program's one checker: made by the bundle before its first runtime (null until then),
    // and kept until the bundle is unloaded. A runtime made without one (tests) makes its own.
    static std::shared_ptr<UpdateManager> program_instance();
    static void ensure_program_instance();

    void check_for_updates(bool manual = false);
    const std::string& status_label() const { return status_; }
    bool update_available() const { return update_available_; }
    const std::string& latest_version() const { return latest_version_; }
    bool is_modal_open() const { return dialog_.has_value(); }
    const std::optional<Dialog>& dialog() const { return dialog_; }
    void open_update();
    void close_dialog();

    // "SIZE UNKNOWN", "1023 B", "1.5 KB", ...
    static std::string format_bytes(int64_t bytes);
    // "linux", "windows", "android", or "" where no check is made.
    static std::string platform_key_for(const std::string& os_name);

    // Where the dialog's controls are.
    static plume::Rect2 panel_rect();
    plume::Rect2 download_button_rect() const;
    plume::Rect2 close_button_rect() const;

    // Settings, from the build and the environment; tests change them before a check.
    std::string api_base_url;
    std::string client_version;
    bool store_managed = false;
    std::string os_name;
    // Addresses opened from the dialog must begin with this (lower case, ending in "/").
    std::string allowed_update_site;
    plume::HttpSettings http_settings;
    // Hands an address to the system's browser; true when it was. Null: the account bridge's
    // opener (the one every address the program opens goes through), set by each runtime.
    std::function<bool(const std::string& url)> opener;
    void use_account_opener(std::weak_ptr<GameAccountBridge> account) { account_ = std::move(account); }

protected:
    void enter_tree() override;
    void input(const plume::InputEvent& event) override;
    void draw(plume::Canvas& canvas) override;

private:
    void set_status(const std::string& status);
    void show_message(const std::string& title, const std::string& body, bool offer_download);
    void on_reply(const plume::HttpResponse& response);
    bool on_allowed_site(const std::string& url) const;

    std::shared_ptr<plume::HttpClient> http_;
    std::weak_ptr<GameAccountBridge> account_;
    bool started_ = false;
    bool busy_ = false;
    bool manual_ = false;
    std::string status_ = "CHECKING LATER";
    std::string latest_version_, download_url_, release_url_, platform_key_;
    bool update_available_ = false;
    plume::Dictionary last_reply_;
    std::optional<Dialog> dialog_;
};

}  // namespace marrowby
