#pragma once
// The account bridge: links the game to a player's account at the maker's web service. A native
// build pairs by a code the player approves on the website and then holds a bearer token; a browser
// build holds none and asks whether the site's signed-in session exists. The link's state lives in
// "marrowby_corvane_account.json" in the user data folder, its two secrets in the credential store.
//
// One object for every call that carries the link: the pairing and session calls here, and the
// cloud save, badge and ticket calls that build on the same channels, reply rule and 401 handling.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kit/website.hpp"
#include "plume/credential_store.hpp"
#include "plume/http.hpp"
#include "plume/node.hpp"
#include "plume/page_bridge.hpp"
#include "plume/variant.hpp"

namespace marrowby {

class PageFetchChannel;

// The rule every keyed reply of the web service meets: the exchange completed, the status is 2xx,
// and the body is JSON text of an object whose "ok" is true. A body that is no object reads as an
// empty record.
struct ServiceReply {
    bool connected = false;
    int status = 0;
    plume::Dictionary record;

    static ServiceReply decode(bool connected, int status, std::string_view body);
    bool ok() const;
    // The "error" text (or the fallback), trimmed and upper-cased; past 54 characters its first 51
    // and "...".
    std::string short_error(std::string_view fallback) const;
};

// One request channel per purpose; at most one request of each is in flight.
enum class AccountChannel {
    PAIR_START,
    SESSION,
    PAIR_STATUS,
    BADGE_SYNC,
    CLOUD_DOWNLOAD,
    CLOUD_UPLOAD,
    REALTIME_TICKET
};

class GameAccountBridge : public plume::Node {
public:
    static constexpr double POLL_INTERVAL = 2.0;
    static constexpr double SYNC_RETRY_INTERVAL = 30.0;
    static constexpr double CLOUD_RETRY_INTERVAL = 12.0;
    static constexpr const char* STATE_FILE = "marrowby_corvane_account.json";
    static constexpr const char* TOKEN_ENTRY = "marrowby_account_bearer_token";
    static constexpr const char* PAIR_SECRET_ENTRY = "marrowby_account_pair_secret";
    static constexpr const char* UNLINKED_TEXT = "OPTIONAL // LINK CORVANE FOR BADGES + CLOUDCORVANE";

    GameAccountBridge();
    ~GameAccountBridge() override;
    std::string class_name() const override { return "GameAccountBridge"; }

    // Before the bridge joins the tree: the API root (browser builds: the page's own origin, with
    // this as the fallback), the game key and the release sent in bodies.
    void configure(const std::string& base_url, const std::string& requested_game_key, const std::string& version);

    void primary_action();
    void start_pairing();
    void manual_sync();
    // Virtual so a test can stand in for a linked account.
    virtual bool is_linked() const;
    virtual std::string access_token() const;
    std::string linked_account_label() const;
    // The pending pairing's approval page, for the player to read and type where no browser opens;
    // empty unless it is a page of the website.
    std::string approval_address_to_show();
    std::string button_label() const;

    // Cloud saves and badges: held for the calls that carry them. Virtual so a test can see what
    // is handed over.
    // The save is kept as the copy to upload, as it is: nobody else may hold it. Gives back the
    // copy it replaces, for the caller to release where that costs nothing.
    virtual plume::Dictionary queue_cloud_save(plume::Dictionary&& save);
    virtual void queue_achievement_sync(const plume::Array& ids, const plume::Dictionary& evidence);
    void set_cloud_mode(const std::string& mode);
    std::string cloud_mode_label() const;
    std::string cloud_mode_description() const;
    // Asks for a short-lived realtime ticket with the native link's token; the outcome reaches
    // "realtime_ticket_received". False when nothing was sent.
    bool request_realtime_ticket(const std::string& lobby_scope = "broker");
    static constexpr const char* REALTIME_PROTOCOL = "marrowby-legacy-v2";

    // ---- what the program around it may replace (tests, local runs) ----
    // Which website and how to reach it; by default the build's, or the environment's override.
    void set_website(corvane::WebsiteSettings website) { website_ = std::move(website); }
    // Opens an approval address in the system browser; plume::open_url unless replaced.
    std::function<bool(const std::string& url)> url_opener;
    // Where the two secrets are kept.
    plume::CredentialStoreSettings credential_settings;
    // The page of a browser build; plume's page unless set.
    void set_page(std::shared_ptr<plume::PageBridge> page) { page_ = std::move(page); }
    bool is_browser_build() const;
    std::string state_path() const;

    // ---- link fields ----
    std::string api_base_url;
    std::string game_key = "marrowby";
    std::string client_version;
    std::string device_id;
    std::string state = "unlinked";
    std::string status_text = UNLINKED_TEXT;
    std::string pair_code;
    std::string pair_secret;
    std::string approval_url;
    std::string bearer_token;
    std::string account_label;
    bool browser_session_linked = false;
    bool pair_busy = false;
    bool status_busy = false;
    bool session_busy = false;
    double poll_timer = 0.0;

    // ---- cloud and badge fields kept in the state file ----
    std::string cloud_mode = "local_only";
    bool cloud_mode_explicit = false;
    int64_t cloud_revision = 0;
    bool cloud_initialized = true;
    std::string last_synced_signature;
    double sync_retry_timer = 0.0;
    double cloud_retry_timer = 0.0;
    // The cloud-save status line the account screen shows; saves and restores write their outcome.
    std::string cloud_status_text = "LOCAL ONLY // CLOUD SYNC OFF";

    // ---- cloud save, badge and ticket fields of this run ----
    bool cloud_dirty = false;
    plume::Dictionary pending_cloud_save;
    bool cloud_get_busy = false;
    bool cloud_put_busy = false;
    plume::Array pending_achievement_ids;
    plume::Dictionary pending_evidence;
    std::string pending_signature;
    bool sync_busy = false;
    bool realtime_ticket_busy = false;

    // The upload's body for the pending save, and whether a downloaded copy holds the same save
    // as the pending one (compared as the service would store both).
    plume::Dictionary cloud_upload_body() const;
    bool cloud_copy_matches_pending(const plume::Dictionary& cloud_copy) const;

    // ---- the shared request machinery ----
    using ReplyHandler = std::function<void(const ServiceReply& reply)>;
    // Sends one call on its purpose's channel (a path below the API root, a JSON body); false when
    // it could not be sent. The handler runs once, on the main thread.
    bool send_request(AccountChannel channel, const std::string& path, const plume::Dictionary& body, bool with_bearer,
                      ReplyHandler on_reply);
    // The steps for a call carrying the link that the service refused with 401.
    void handle_unauthorised(AccountChannel channel);
    void mark_revoked();
    void save_state();
    void load_state();
    // " // ACCOUNT" or "" for the link texts.
    std::string account_suffix() const;

protected:
    void ready() override;
    void process(double delta) override;
    // Cloud preparation for a new link.
    virtual void adopt_linked_cloud_default();
    virtual void prepare_cloud();

private:
    void reset_cloud_initialized() { cloud_initialized = cloud_mode == "local_only"; }
    void poll_status();
    void probe_session();
    bool open_approval_url(const std::string& url);
    void open_sign_in_page();
    void on_pair_start(const ServiceReply& reply);
    void on_pair_status(const ServiceReply& reply);
    void on_session(const ServiceReply& reply);
    void log_refusal(std::string_view call, const ServiceReply& reply) const;
    void step_badge_sync(double delta);
    void step_cloud(double delta);
    void send_badge_sync();
    void on_badge_sync_reply(const ServiceReply& reply, int64_t sent_count);
    void download_cloud_save();
    void on_cloud_download(const ServiceReply& reply);
    void upload_cloud_save();
    void on_cloud_upload(const ServiceReply& reply);
    void on_realtime_ticket(const ServiceReply& reply);
    void log_cloud_failure(std::string_view call, const ServiceReply& reply, std::string_view outcome) const;
    std::string cloud_prefix() const;
    // The signature that went out with the badge upload in flight.
    std::string sync_sent_signature_;
    bool cloud_queued_during_upload_ = false;
    std::shared_ptr<plume::PageBridge> page() const;
    plume::CredentialStore& credentials();
    const corvane::WebsiteSettings& website();

    std::optional<corvane::WebsiteSettings> website_;
    std::shared_ptr<plume::PageBridge> page_;
    std::shared_ptr<plume::HttpClient> http_;
    std::unique_ptr<PageFetchChannel> page_fetch_;
    std::unique_ptr<plume::CredentialStore> credentials_;
    bool configured_in_browser_ = false;
    bool write_failure_logged_ = false;
};

}  // namespace marrowby
