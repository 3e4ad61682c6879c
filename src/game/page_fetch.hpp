#pragma once
// The game's page fetch channels: in a browser build each online user sends its calls as the page's
// own requests through a small named object it installs in the page, so the site's session rides
// along and the calls stay same-origin. A channel is configured with that object, how its request
// ids are counted and which replies it still waits for.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "plume/page_bridge.hpp"
#include "plume/variant.hpp"

namespace marrowby {

enum class PageCounterRule {
    FROM_ONE_WRAPPING,  // 1, 2, ...; after 2,000,000,000 comes 1
    FROM_ZERO_RISING,   // starts at 0 and rises before each request; no wrap
    FROM_ONE,           // 1, 2, ...; no wrap
};

enum class PagePendingRule {
    MANY_BY_ID,    // every request in flight, each id to its own handler
    NEWEST_ONLY,   // any newer request makes the older ones stale
    CURRENT_ONLY,  // only the awaited request of the moment; unawaited sends leave it alone
};

struct PageFetchSettings {
    std::string object_name;
    std::string script;                  // defines the object on the window unless it is there
    bool function_takes_method = false;  // requestJson(id, method, url, ...) rather than postJson(id, url, ...)
    PageCounterRule counter = PageCounterRule::FROM_ONE;
    PagePendingRule pending = PagePendingRule::MANY_BY_ID;
};

// The four channels of the game's own online parts.
PageFetchSettings account_page_fetch();
PageFetchSettings content_status_page_fetch();
PageFetchSettings lobby_page_fetch();
PageFetchSettings crossplay_page_fetch();

struct PageFetchReply {
    int64_t id = 0;
    bool connected = false;  // false: the page could not reach the website (status 0)
    int status = 0;
    std::string body;
};

class PageFetchChannel {
public:
    using Handler = std::function<void(const PageFetchReply& reply)>;
    static constexpr int64_t WRAP_AFTER = 2'000'000'000;

    PageFetchChannel(PageFetchSettings settings, std::shared_ptr<plume::PageBridge> page);
    ~PageFetchChannel();
    PageFetchChannel(const PageFetchChannel&) = delete;
    PageFetchChannel& operator=(const PageFetchChannel&) = delete;

    // Makes the callback once, defines the page object unless it exists and takes its handle.
    bool install();
    bool is_installed() const { return object_ && callback_; }

    // Hands the request to the page: its id, or 0 when the page object is missing even after one
    // more install (no id is used then). A null handler sends without waiting for the reply.
    int64_t send(const std::string& method, const std::string& url, const std::string& body_json,
                 const std::string& bearer, Handler on_reply);
    void stop_waiting() { waiting_.clear(); }
    bool is_waiting_for(int64_t id) const { return waiting_.contains(id); }
    size_t waiting_count() const { return waiting_.size(); }
    // Where the counter stands: the id the last request took (0 before any).
    int64_t last_id() const { return last_id_; }
    void set_last_id(int64_t id) { last_id_ = id; }

    // What the page's callback delivers (all its arguments as one list).
    void receive(const plume::Array& args);

private:
    int64_t next_id();

    PageFetchSettings settings_;
    std::shared_ptr<plume::PageBridge> page_;
    std::shared_ptr<plume::PageObject> object_;
    std::shared_ptr<plume::PageCallback> callback_;
    // Lets the page's callback outlive the channel harmlessly.
    std::shared_ptr<PageFetchChannel*> alive_;
    int64_t last_id_ = 0;
    std::map<int64_t, Handler> waiting_;
};

// The website root and API base of the page a browser build runs in: the page's origin, then
// "/SandBox" when its path is "/SandBox" or below "/SandBox/". Without an answer from the page the
// configured address serves (trimmed, without a trailing "/"; the root also without "/api").
std::string same_origin_website_root(std::string_view origin, std::string_view path);
std::string page_website_root(plume::PageBridge* page, std::string_view fallback);
std::string page_api_base(plume::PageBridge* page, std::string_view fallback);

// The script that reads the page's location, as JSON text of [origin, path].
const std::string& page_location_script();

}  // namespace marrowby
