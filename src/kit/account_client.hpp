#pragma once
// The kit's own account link, for games that use the kit's cloud save: `CorvaneAccountClient`
// pairs a device to an account by a code the player approves on the website and then holds a
// bearer token; `CorvaneBrowserAccountClient` asks, in browser builds, whether the page's
// signed-in session belongs to an account instead. The link lives in "corvane-account-link.json"
// in the user data folder, its token and pair secret in the credential store.
//
// Signals:
//   link_state_changed(state, payload)  "requesting", "pending", "linked", "expired", "revoked",
//                                       "rejected", "error", "unlinked", "session_required"
//   account_linked(account)             the account summary
//   request_failed(message)
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kit/website.hpp"
#include "plume/clock.hpp"
#include "plume/credential_store.hpp"
#include "plume/http.hpp"
#include "plume/node.hpp"
#include "plume/page_bridge.hpp"
#include "plume/variant.hpp"

namespace corvane {

class CorvaneWebSessionTransport;

inline constexpr const char* PAIR_START_PATH = "/api/games/account/pair/start";
inline constexpr const char* PAIR_STATUS_PATH = "/api/games/account/pair/status";
inline constexpr const char* ACCOUNT_SESSION_PATH = "/api/games/account/session";

class CorvaneAccountClient : public plume::Node {
public:
    static constexpr double DEFAULT_POLL_SECONDS = 2.0;
    static constexpr const char* SAVE_PATH = "corvane-account-link.json";
    static constexpr int REQUEST_TIMEOUT_MS = 12000;
    static constexpr size_t MAX_REPLY_BYTES = 262144;

    CorvaneAccountClient();
    ~CorvaneAccountClient() override;
    std::string class_name() const override { return "CorvaneAccountClient"; }

    // "api_base_url", "game_key", "client_version"; an absent option keeps its value.
    virtual void configure(const plume::Dictionary& options);
    virtual bool is_linked() const;
    // A result code: 0 started, 3 not configured, 44 busy, or the code of a start that failed.
    virtual int begin_pairing();
    virtual void unlink_local();
    plume::HttpHeaders authorization_headers() const;
    virtual bool uses_browser_session() const { return false; }
    virtual void refresh_browser_session() {}
    bool is_polling() const { return polling_; }
    bool request_in_flight() const { return request_id_ != 0; }

    // ---- what the program around it may replace (tests, local runs) ----
    // Which website it trusts for approval pages and how HTTP reaches it; the build's by default.
    void set_website(WebsiteSettings website) { website_ = std::move(website); }
    const WebsiteSettings& website() const { return website_; }
    void set_clock(std::shared_ptr<plume::Clock> clock) { clock_ = std::move(clock); }
    const std::shared_ptr<plume::Clock>& clock() const { return clock_; }
    plume::CredentialStoreSettings credential_settings;
    std::string link_path() const;

    // ---- the link ----
    std::string api_base_url;
    std::string game_key;
    std::string client_version;
    std::string device_id;
    std::string access_token;
    plume::Dictionary account;
    std::string pair_code;
    std::string pair_secret;
    std::string approval_url;
    std::string expires_at;

protected:
    void ready() override;
    void process(double delta) override;
    virtual bool keeps_link_file() const { return true; }
    void save();
    void load();
    void stop_polling() { polling_ = false; }
    void cancel_request();

private:
    enum class Call { NONE, START, STATUS };
    void start_polling();
    void poll_pairing();
    int post(Call call, const char* path, const plume::Dictionary& body);
    void on_completed(Call call, const plume::HttpResponse& response);
    void bind_cloud_save();
    plume::CredentialStore& credentials();
    std::string credential_name(const char* what) const;

    WebsiteSettings website_;
    std::shared_ptr<plume::Clock> clock_;
    std::shared_ptr<plume::HttpClient> http_;
    std::unique_ptr<plume::CredentialStore> credentials_;
    int64_t request_id_ = 0;
    bool polling_ = false;
    int64_t next_poll_ms_ = 0;
    bool write_failure_logged_ = false;
};

class CorvaneBrowserAccountClient : public CorvaneAccountClient {
public:
    static constexpr int64_t SESSION_DEADLINE_MS = 15000;
    static constexpr const char* MARKER_HEADER = "X-CORVANE-Plume-Web";

    CorvaneBrowserAccountClient();
    std::string class_name() const override { return "CorvaneBrowserAccountClient"; }

    void configure(const plume::Dictionary& options) override;
    bool is_linked() const override;
    int begin_pairing() override;
    void unlink_local() override;
    bool uses_browser_session() const override;
    void refresh_browser_session() override;
    // Opens the approval page in the system browser, only when it is an https page of the
    // configured website's host without user information.
    void open_approval_page();

    // Opens an address in the system browser; plume::open_url unless replaced.
    std::function<bool(const std::string& url)> url_opener;
    // The page of a browser build; plume's page unless set (before the client joins the tree).
    void set_page(std::shared_ptr<plume::PageBridge> page) { page_ = std::move(page); }
    std::shared_ptr<CorvaneWebSessionTransport> transport() const { return transport_; }
    bool session_check_outstanding() const { return session_request_ != 0; }

    bool browser_session_linked = false;

protected:
    void ready() override;
    void process(double delta) override;
    bool keeps_link_file() const override;

private:
    void on_session_reply(const plume::Array& args);

    std::shared_ptr<plume::PageBridge> page_;
    std::shared_ptr<CorvaneWebSessionTransport> transport_;
    int64_t session_request_ = 0;
    int64_t session_deadline_ms_ = 0;
};

}  // namespace corvane
