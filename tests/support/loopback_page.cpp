/*
 * Plays a browser page natively. Scripts given to evaluate install fetch objects, a call on one is
 * recorded and turned by fetch into a request of the page's HTTP client, and the outcome returns
 * through the callback that came as the call's last argument. Replies may wait in `held` until
 * deliver_held passes them on. The page must be owned by a shared_ptr, because its objects and
 * reply closures find it again through weak_from_this.
 */
#include "support/loopback_page.hpp"

#include "plume/json.hpp"
#include "support/service_process.hpp"

namespace marrowby::testing {

namespace {

const char* const OBJECT_NAMES[] = {"CorvaneGameAccountTransport", "CorvaneMarrowbyDlcTransport",
                                    "CorvaneMarrowbyLobbyTransport", "CorvaneMarrowbyCrossplayTransport",
                                    "CorvaneWebSessionTransport"};

bool is_kit(const std::string& object) { return object == "CorvaneWebSessionTransport"; }
// These objects take the HTTP method as their second argument and answer to requestJson; the
// others answer to postJson and are always POST.
bool takes_method(const std::string& object) {
    return object == "CorvaneMarrowbyLobbyTransport" || object == "CorvaneMarrowbyCrossplayTransport" || is_kit(object);
}
// Goes before the error text in a failure body. The kit object never needs one, as fail answers it
// in another form.
std::string failure_prefix(const std::string& object) {
    if (object == "CorvaneGameAccountTransport") return "WEB REQUEST FAILED: ";
    if (object == "CorvaneMarrowbyLobbyTransport") return "WEB LOBBY REQUEST FAILED: ";
    if (object == "CorvaneMarrowbyCrossplayTransport") return "WEB CROSSPLAY REQUEST FAILED: ";
    return "";
}

std::string origin_of(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return "";
    const size_t end = url.find('/', scheme + 3);
    return end == std::string::npos ? url : url.substr(0, end);
}

}  // namespace

// Holds the page weakly because the page owns this object through objects_; a shared_ptr here
// would be a cycle that keeps both alive. Once the page is gone, a call returns false.
class LoopbackPage::FetchObject final : public plume::PageObject {
public:
    FetchObject(std::weak_ptr<LoopbackPage> page, std::string name) : page_(std::move(page)), name_(std::move(name)) {}
    bool call(const std::string& function, const plume::Array& args) override {
        const std::shared_ptr<LoopbackPage> page = page_.lock();
        if (!page || function != (takes_method(name_) ? "requestJson" : "postJson")) return false;
        // Recorded before the fetch, so a call is listed even when it is held back or fails at
        // once.
        page->calls.push_back({name_, function, args.duplicate()});
        if (!page->hold_requests) page->fetch(name_, args);
        return true;
    }

private:
    std::weak_ptr<LoopbackPage> page_;
    std::string name_;
};

// http is copied first and moved second. Members are initialised in the order the class declares
// them, so http_settings_ must stay declared before client_.
LoopbackPage::LoopbackPage(std::string origin_, std::string path_, plume::HttpSettings http)
    : origin(std::move(origin_)), path(std::move(path_)), http_settings_(http), client_(std::move(http)) {}

LoopbackPage::~LoopbackPage() = default;

plume::Variant LoopbackPage::evaluate(const std::string& script) {
    scripts.push_back(script);
    if (script.find("window.location.origin") != std::string::npos) {
        plume::Array location;
        location.push_back(origin);
        location.push_back(path);
        return plume::json_write(location);
    }
    // Navigation is only recorded in `scripts`; origin and path stay as they were.
    if (script.find("location.assign") != std::string::npos) return true;
    // Comes after the two checks above, so a page that ignores object scripts still tells its
    // location.
    if (!installs) return plume::Variant();
    for (const char* name : OBJECT_NAMES) {
        if (script.find(std::string("window.") + name + " = {") == std::string::npos) continue;
        // An object already on the window is left alone, as the scripts do.
        if (!objects_.contains(name)) objects_[name] = std::make_shared<FetchObject>(weak_from_this(), name);
    }
    return plume::Variant();
}

std::shared_ptr<plume::PageObject> LoopbackPage::get_object(const std::string& name) {
    const auto found = objects_.find(name);
    return found == objects_.end() ? nullptr : found->second;
}

std::shared_ptr<plume::PageCallback> LoopbackPage::create_callback(plume::PageCallback::Fn fn) {
    return std::make_shared<plume::PageCallback>(std::move(fn));
}

void LoopbackPage::service_frame() { client_.service_frame(); }

void LoopbackPage::answer(const Call& call, const plume::Array& args) {
    if (const auto callback = call.args.get(int64_t(call.args.size()) - 1).as<plume::PageCallback>()) {
        callback->invoke(args);
    }
}

bool LoopbackPage::deliver_held() {
    if (held.empty()) return false;
    // Copied and taken off the list before the callback runs, since the callback may itself add to
    // or deliver from `held`.
    const HeldReply reply = held.front();
    held.erase(held.begin());
    reply.callback->invoke(reply.args);
    return true;
}

bool LoopbackPage::sign_in(const std::string& admin_token, const std::string& username,
                           const std::string& display_name) {
    ServiceCalls calls(http_settings_);
    plume::Dictionary body;
    body.set("username", username);
    if (!display_name.empty()) body.set("display_name", display_name);
    const plume::Dictionary reply = ServiceCalls::record(calls.post("/_local/session", body, admin_token));
    // Replaces the cookie of an earlier sign-in even when this one fails.
    cookie = reply.get_string("cookie");
    return !cookie.empty();
}

// Reads the arguments in turn with `at`. The kit passes id, method, path, body, header name,
// header value, callback; the lobby and crossplay objects id, method, address, body, bearer,
// callback; the other two leave out the method.
void LoopbackPage::fetch(const std::string& object, const plume::Array& args) {
    const bool kit = is_kit(object);
    const bool with_method = takes_method(object);
    size_t at = 0;
    const int64_t id = args.get(int64_t(at++), int64_t(0)).as_int();
    const std::string method = with_method ? plume::Variant(args.get(int64_t(at++), "")).as_text() : "POST";
    const std::string target = args.get(int64_t(at++), "").as_text();
    const std::string body = args.get(int64_t(at++), "").as_text();
    std::string bearer, header_name, header_value;
    if (kit) {
        header_name = args.get(int64_t(at++), "").as_text();
        header_value = args.get(int64_t(at++), "").as_text();
    } else {
        bearer = args.get(int64_t(at++), "").as_text();
    }
    const auto callback = args.get(int64_t(at), plume::Variant()).as<plume::PageCallback>();
    if (!callback) return;

    plume::HttpRequest request;
    request.method = method;
    // The kit's function takes a path of the page's own origin; the others a full address.
    request.url = kit ? origin + target : target;

    // Decided when the request is made, so a later change of hold_replies_to does not touch it.
    // The empty text is ruled out first because find would match it in every address.
    const bool hold = !hold_replies_to.empty() && request.url.find(hold_replies_to) != std::string::npos;
    const auto reply_with = [page = weak_from_this(), hold, url = request.url, callback](const plume::Array& reply) {
        const std::shared_ptr<LoopbackPage> self = page.lock();
        if (hold && self) {
            self->held.push_back({url, callback, reply.duplicate()});
            return;
        }
        callback->invoke(reply);
    };
    // Status 0 marks a request without an HTTP answer. The kit gets the message as a fourth
    // element; the others get it in a JSON body, so a lobby call on an offline page reads "WEB
    // LOBBY REQUEST FAILED: Failed to fetch".
    const auto fail = [=](const std::string& message) {
        if (kit) {
            reply_with(plume::Array{plume::Variant(id), plume::Variant(int64_t(0)), plume::Variant("{}"),
                                    plume::Variant(message.empty() ? "request failed" : message)});
            return;
        }
        plume::Dictionary failure;
        failure.set("ok", false);
        failure.set("error", failure_prefix(object) + (message.empty() ? "request failed" : message));
        reply_with(
            plume::Array{plume::Variant(id), plume::Variant(int64_t(0)), plume::Variant(plume::json_write(failure))});
    };
    request.headers = {{"Accept", "application/json"}, {"Cache-Control", "no-store"}};
    const bool sends_body = method != "GET" && method != "HEAD";
    // A lobby or crossplay GET is the case that goes without a content type.
    if (kit || object == "CorvaneGameAccountTransport" || object == "CorvaneMarrowbyDlcTransport" || sends_body) {
        request.headers.emplace_back("Content-Type", "application/json");
    }
    if (kit) {
        if (!header_name.empty()) request.headers.emplace_back(header_name, header_value);
    } else if (object != "CorvaneMarrowbyDlcTransport") {
        request.headers.emplace_back("X-CORVANE-Marrowby-Web", "1");
    }
    if (!bearer.empty()) request.headers.emplace_back("Authorization", "Bearer " + bearer);
    if (!cookie.empty() && origin_of(request.url) == origin) request.headers.emplace_back("Cookie", cookie);
    if (sends_body) request.body = kit && body.empty() ? "{}" : body;
    // Listed before the offline check, so `sent` also holds requests that never reached the
    // client.
    sent.push_back({request.method, request.url, request.headers, request.body});

    if (offline) {
        fail(offline_message);
        return;
    }
    const int64_t started = client_.request(request, [=](const plume::HttpResponse& response) {
        // The status is not looked at: a completed response is passed on with its status and body,
        // and the rest fail.
        if (!response.completed()) {
            fail(plume::http_outcome_name(response.outcome));
            return;
        }
        plume::Array reply{plume::Variant(id), plume::Variant(int64_t(response.status)), plume::Variant(response.body)};
        if (kit) reply.push_back("");
        reply_with(reply);
    });
    // A zero means the request never started, so its callback would not be run by the client; it
    // is answered here instead.
    if (started == 0) fail("this page cannot send " + method);
}

}  // namespace marrowby::testing
