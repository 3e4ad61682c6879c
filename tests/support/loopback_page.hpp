#pragma once
// A browser page for tests, without a browser: it has an origin and a path, takes the five page
// fetch objects' scripts by recognising which object each defines and then serves that object
// natively, sending its requests to the local service the way the page's fetch would (the table's
// headers, same-origin credentials: the session cookie, the prefixed failure bodies). Callbacks
// reach the program between frames, when the tree services the page.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plume/frame_service.hpp"
#include "plume/http.hpp"
#include "plume/page_bridge.hpp"

namespace marrowby::testing {

class LoopbackPage final : public plume::PageBridge,
                           public plume::FrameService,
                           public std::enable_shared_from_this<LoopbackPage> {
public:
    LoopbackPage(std::string origin, std::string path, plume::HttpSettings http);
    ~LoopbackPage() override;

    plume::Variant evaluate(const std::string& script) override;
    std::shared_ptr<plume::PageObject> get_object(const std::string& name) override;
    std::shared_ptr<plume::PageCallback> create_callback(plume::PageCallback::Fn fn) override;
    void service_frame() override;

    // Signs in at the local service (its operator call) and keeps the session cookie.
    bool sign_in(const std::string& admin_token, const std::string& username, const std::string& display_name = "");
    void remove_object(const std::string& name) { objects_.erase(name); }
    bool has_object(const std::string& name) const { return objects_.contains(name); }

    struct Call {
        std::string object;
        std::string function;
        plume::Array args;
    };
    struct Sent {
        std::string method;
        std::string url;
        plume::HttpHeaders headers;
        std::string body;
    };

    std::string origin;
    std::string path;
    // "marrowby_session=..." once signed in; sent only to the page's own origin.
    std::string cookie;
    // Scripts define their objects (false: the page ignores them).
    bool installs = true;
    // Calls are recorded and nothing is fetched; the test answers through the recorded callback.
    bool hold_requests = false;
    // Every fetch is rejected with this message.
    bool offline = false;
    std::string offline_message = "Failed to fetch";
    // Requests whose address contains this text reach the service, but their replies wait in
    // `held` until the test delivers them ("" holds none): a reply that comes late.
    std::string hold_replies_to;
    struct HeldReply {
        std::string url;
        std::shared_ptr<plume::PageCallback> callback;
        plume::Array args;
    };
    std::vector<HeldReply> held;
    // Hands the oldest held reply to its callback; false when none is held.
    bool deliver_held();

    std::vector<std::string> scripts;
    std::vector<Call> calls;
    std::vector<Sent> sent;

    // Calls the callback a recorded call was handed.
    static void answer(const Call& call, const plume::Array& args);

private:
    class FetchObject;
    void fetch(const std::string& object, const plume::Array& args);

    plume::HttpSettings http_settings_;
    plume::HttpClient client_;
    std::map<std::string, std::shared_ptr<plume::PageObject>> objects_;
};

}  // namespace marrowby::testing
