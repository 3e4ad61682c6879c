#pragma once
// The content-status bridge: asks the web service which resource packs this release may download,
// keeps the answer as its catalog, and downloads a pack on a worker thread of its own, resuming
// from the partial file an earlier attempt left, checking size and SHA-256 against the catalog
// entry and handing the verified file to the resource-pack loader.
//
// Main thread only, except the download workers: each reads only its own copy of the entry and
// the settings fixed before it started, touches only its own two files, and reaches the bridge
// through deferred calls on the main thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plume/http.hpp"
#include "plume/node.hpp"
#include "plume/page_bridge.hpp"
#include "plume/variant.hpp"

namespace marrowby {

class PageFetchChannel;

class MarrowbyDlcBridge : public plume::Node {
public:
    static constexpr int64_t MAX_RESOURCE_PACK_BYTES = int64_t(512) * 1024 * 1024;
    static constexpr int64_t DOWNLOAD_FREE_SPACE_RESERVE_BYTES = int64_t(32) * 1024 * 1024;
    static constexpr int DOWNLOAD_CONNECT_TIMEOUT_MSEC = 15000;
    static constexpr int DOWNLOAD_IDLE_TIMEOUT_MSEC = 30000;
    static constexpr int64_t DOWNLOAD_TOTAL_TIMEOUT_MSEC = 15 * 60 * 1000;
    // How long the end of the program waits for a worker told to stop.
    static constexpr int WORKER_STOP_WAIT_MSEC = 1000;

    struct DownloadTimeouts {
        int connect_ms = DOWNLOAD_CONNECT_TIMEOUT_MSEC;
        int response_ms = DOWNLOAD_IDLE_TIMEOUT_MSEC;
        int idle_ms = DOWNLOAD_IDLE_TIMEOUT_MSEC;
        int64_t total_ms = DOWNLOAD_TOTAL_TIMEOUT_MSEC;
    };

    // What a worker needs of the bridge, copied when it starts.
    struct DownloadSettings {
        std::string website_base_url;
        std::string client_version;
        std::string packs_dir;
        plume::HttpSettings http;
        DownloadTimeouts timeouts;
        // Bytes free on the folder's volume; 0 means the volume does not say.
        std::function<int64_t(const std::string& dir)> free_space;
    };

    // Where the trust rule sends a download: the host and the path with its query.
    struct DownloadTarget {
        std::string host;
        std::string path;
    };

    MarrowbyDlcBridge();
    ~MarrowbyDlcBridge() override;
    std::string class_name() const override { return "MarrowbyDlcBridge"; }

    // Any account object with access_token(); it is read at each refresh and never kept alive.
    template <class Account>
    void configure(const std::string& api_url, const std::string& website_url, const std::string& version,
                   const std::shared_ptr<Account>& account) {
        std::weak_ptr<Account> weak = account;
        configure_with_token(api_url, website_url, version, [weak]() -> std::string {
            const auto held = weak.lock();
            return held ? held->access_token() : std::string();
        });
    }
    void configure_with_token(const std::string& api_url, const std::string& website_url, const std::string& version,
                              std::function<std::string()> bearer_token);

    // The page of a browser build; plume's page unless set. Before the bridge joins the tree.
    void set_page(std::shared_ptr<plume::PageBridge> page) { page_ = std::move(page); }
    PageFetchChannel* page_fetch() const { return page_fetch_.get(); }

    void refresh();
    plume::Array packs() const;
    plume::Dictionary download_info(const std::string& pack_key) const;
    // False when the entry was refused (no key, not downloadable, or that pack already running).
    bool begin_download(const plume::Dictionary& pack);

    const plume::Dictionary& catalog() const { return catalog_; }
    const std::string& api_base_url() const { return api_base_url_; }
    const std::string& website_base_url() const { return website_base_url_; }
    const std::string& client_version() const { return client_version_; }

    // Where HTTP goes (the CA and connect-to of local runs); configure reads them from the
    // environment, tests may set them after.
    plume::HttpSettings http_settings;
    DownloadTimeouts download_timeouts;
    // The user data folder the packs folder lives in; empty means the program's.
    std::string user_data_dir;
    // Bytes free on a folder's volume (0: not reported); null means the real measure.
    std::function<int64_t(const std::string& dir)> free_space_probe;
    // The loader's install; null means the program-wide loader behind MarrowbyResourcePacks.
    std::function<bool(const std::string& pack_key, const std::string& version, const std::string& path,
                       const std::string& sha256, int64_t size_bytes, const std::string& pack_format)>
        installer;

    std::string status_text = "DLC STATUS // NOT CHECKED";
    bool status_busy = false;

    // The trust rule of download addresses, on its own for tests.
    static std::optional<DownloadTarget> trusted_download_target(const std::string& website_base_url,
                                                                 const std::string& download_url,
                                                                 const std::string& pack_key);
    // "high-1.mbrp": the entry's file name in the packs folder.
    static std::string pack_file_name(const plume::Dictionary& pack);
    std::string packs_dir() const;

    // One finished or reported step of a worker, handed to the main thread.
    struct WorkerLink;

    // The workers' hand-backs, run on the main thread.
    void download_progress(const std::string& pack_key, int64_t received);
    void install_downloaded_pack(const std::string& pack_key, const plume::Dictionary& pack, const std::string& path);
    void download_finished(const std::string& pack_key, const std::string& state, const std::string& message,
                           const std::string& path);

protected:
    void enter_tree() override;
    void exit_tree() override;

private:
    void on_status_reply(bool connected, int status, const std::string& body);
    std::shared_ptr<plume::PageBridge> page() const;
    // Browser builds: the page's fetch; 0 when the page has no usable object.
    int64_t send_through_page(const std::string& body);
    void stop_workers();

    std::string api_base_url_;
    std::string website_base_url_;
    std::string client_version_;
    std::function<std::string()> bearer_token_;
    std::shared_ptr<plume::HttpClient> http_;
    std::shared_ptr<plume::PageBridge> page_;
    std::unique_ptr<PageFetchChannel> page_fetch_;
    plume::Dictionary catalog_;
    plume::Dictionary download_state_;
    struct Worker;
    std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace marrowby
