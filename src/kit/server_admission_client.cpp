/*
 * Sends signed requests to the admission service and turns each answer into a signal. verify() and
 * notify_disconnected() check their input and call post(), which signs the body, starts the HTTP
 * request and files a Pending entry under its id. When the answer arrives, finish() takes that
 * entry out, reduces the reply to a reason, empty on success, and emits the matching signal.
 * configure() has to supply a base URL, a server id and a usable secret before any request goes
 * out.
 */
#include "kit/server_admission_client.hpp"

#include <algorithm>
#include <cmath>

#include "kit/kit_common.hpp"
#include "kit/signed_request.hpp"
#include "kit/website.hpp"
#include "plume/format.hpp"
#include "plume/json.hpp"
#include "plume/main_loop.hpp"

namespace corvane {

namespace {

// The request paths begin with "/", so a root kept with its slash would give a double one. Just
// one is removed: "root//" becomes "root/".
std::string without_one_trailing_slash(std::string s) {
    if (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

// A request that the HTTP client refuses to start has a bad address.
constexpr int HTTP_START_REFUSED = RESULT_INVALID_PARAMETER;

}  // namespace

plume::HttpSettings with_service_connection_cap(plume::HttpSettings http) {
    // Zero or a negative number counts as not set and becomes 8; a caller's 2 stays 2.
    if (http.max_connections_per_host <= 0) http.max_connections_per_host = SERVICE_CONNECTIONS;
    return http;
}

CorvaneServerAdmissionClient::CorvaneServerAdmissionClient()
    : CorvaneServerAdmissionClient(website_settings("").http) {}

CorvaneServerAdmissionClient::CorvaneServerAdmissionClient(plume::HttpSettings http,
                                                           std::shared_ptr<plume::Clock> clock)
    : http_(std::make_shared<plume::HttpClient>(with_service_connection_cap(std::move(http)))),
      clock_(clock ? std::move(clock) : plume::system_clock()) {
    add_signal(ADMISSION_ACCEPTED);
    add_signal(ADMISSION_REJECTED);
    add_signal(DISCONNECT_RECORDED);
}

void CorvaneServerAdmissionClient::enter_tree() {
    // Its completions arrive through the tree's frame services; one registration per tree.
    if (serviced_by_ != get_tree()) {
        serviced_by_ = get_tree();
        serviced_by_->add_frame_service(http_);
    }
}

void CorvaneServerAdmissionClient::configure(const plume::Dictionary& options) {
    // The presence of "api_base_url" decides, not its content: even when empty it wins over
    // "registry_api_base_url".
    if (options.has("api_base_url")) api_base_url_ = without_one_trailing_slash(options.get_string("api_base_url"));
    else if (options.has("registry_api_base_url"))
        api_base_url_ = without_one_trailing_slash(options.get_string("registry_api_base_url"));
    if (options.has("server_id")) server_id_ = safe_token(options.get_string("server_id"), 96);
    if (options.has("server_auth_secret")) secret_ = secret_key_text(options.get_string("server_auth_secret"));
    if (options.has("request_timeout_seconds")) {
        const double seconds = options.get_float("request_timeout_seconds", timeout_seconds_);
        // 0.5 becomes 2 and 90 becomes 30, while NaN or infinity leaves the current value. Each
        // request takes its timeout when it is built, so a change does not reach those already in
        // flight.
        if (std::isfinite(seconds)) timeout_seconds_ = std::clamp(seconds, MIN_TIMEOUT_SECONDS, MAX_TIMEOUT_SECONDS);
    }
}

bool CorvaneServerAdmissionClient::ready_for_admission() const {
    return !api_base_url_.empty() && !server_id_.empty() && secret_is_usable(secret_);
}

// Local refusals and those of the service both pass through here, so the same cut applies to every
// reason.
void CorvaneServerAdmissionClient::refuse(int64_t peer_id, std::string_view reason) {
    emit(ADMISSION_REJECTED, peer_id, cut_reason(reason));
}

// Refusals found here run the listeners before the call returns, so the caller should have its
// record of the peer ready beforehand. A non-zero result has already been signalled and needs no
// second refusal.
int CorvaneServerAdmissionClient::verify(int64_t peer_id, const plume::Dictionary& payload) {
    if (!ready_for_admission()) {
        refuse(peer_id, "admission_service_unconfigured");
        return RESULT_NOT_CONFIGURED;
    }
    // A resume presents its resume token in place of the allocation token; an allocation token
    // that is there but empty is not replaced.
    const std::string token =
        payload.has("allocation_token") ? payload.get_string("allocation_token") : payload.get_string("resume_token");
    plume::Dictionary body;
    body.set("ticket", payload.get_string("ticket"));
    body.set("allocation_id", payload.get_string("allocation_id"));
    body.set("allocation_token", token);
    body.set("peer_id", peer_id);
    if (body.get_string("ticket").empty() || body.get_string("allocation_id").empty() || token.empty()) {
        refuse(peer_id, "admission_credentials_incomplete");
        return RESULT_INVALID_PARAMETER;
    }
    const int code = post(ADMISSION_CONSUME_PATH, body, Pending{true, peer_id, {}});
    // The code becomes part of the reason: a request that the HTTP client will not start gives
    // "admission_request_31".
    if (code != RESULT_OK) refuse(peer_id, "admission_request_" + std::to_string(code));
    return code;
}

int CorvaneServerAdmissionClient::notify_disconnected(std::string_view allocation_id) {
    // The cleaned id is what gets sent and what DISCONNECT_RECORDED carries later, so it can
    // differ from the argument if cleaning changed it.
    const std::string id = safe_token(allocation_id, 64);
    if (id.empty() || !ready_for_admission()) return RESULT_INVALID_PARAMETER;
    plume::Dictionary body;
    body.set("allocation_id", id);
    return post(SESSION_DISCONNECTED_PATH, body, Pending{false, 0, id});
}

int CorvaneServerAdmissionClient::post(std::string_view path, const plume::Dictionary& body, Pending pending) {
    // The clock is read for each request, so every signature carries its own time. The timeout is
    // passed in whole milliseconds: 2.5 s becomes 2500.
    auto request = signed_json_post(api_base_url_ + std::string(path), secret_, server_id_, plume::json_write(body),
                                    clock_->unix_seconds(), static_cast<int>(std::lround(timeout_seconds_ * 1000.0)),
                                    MAX_RESPONSE_BYTES);
    if (!request) return RESULT_NOT_AUTHORISED;
    // The completion finds its request by id; the id is known only once the request started.
    auto id_holder = std::make_shared<int64_t>(0);
    // This relies on the answer arriving after request() has returned. Earlier, id_holder would
    // still be 0 and no Pending entry would exist, so finish() would drop the answer.
    const int64_t id = http_->request(
        std::move(*request), [this, id_holder](const plume::HttpResponse& response) { finish(*id_holder, response); });
    if (id == 0) return HTTP_START_REFUSED;
    *id_holder = id;
    pending_.emplace(id, std::move(pending));
    return RESULT_OK;
}

void CorvaneServerAdmissionClient::finish(int64_t request_id, const plume::HttpResponse& response) {
    auto it = pending_.find(request_id);
    if (it == pending_.end()) return;
    // Taken out before any signal, so a listener may start new requests, and requests_in_flight()
    // no longer counts this one. An id without an entry is ignored above.
    const Pending pending = std::move(it->second);
    pending_.erase(it);

    // An empty reason means success from here on, so each failing branch has to set a non-empty
    // one.
    std::string reason;
    plume::Dictionary reply;
    if (response.outcome == plume::HttpOutcome::REPLY_TOO_LARGE) {
        reason = "admission_response_too_large";
    } else {
        const plume::Variant parsed = response.completed() ? plume::json_parse_value(response.body) : plume::Variant();
        const bool is_record = parsed.is_dictionary();
        if (is_record) reply = parsed.as_dictionary();
        // An "error" that is no text, or empty, says nothing: the status or the plain refusal stands.
        const std::string error = reply.get_string("error");
        const bool exchanged = response.completed() && response.status >= 200 && response.status <= 299;
        if (!exchanged || !is_record) {
            // Status 503 without a JSON record gives "admission_http_503", and 403 with an "error"
            // of "expired" gives "expired". A 200 whose body is a list also fails, as
            // "admission_http_200".
            reason = !error.empty() ? error : "admission_http_" + std::to_string(response.status);
        } else if (!(reply.get("ok").is_bool() && reply.get("ok").as_bool())) {
            reason = !error.empty() ? error : "admission_rejected";
        }
    }
    if (!pending.verification) {
        if (reason.empty()) emit(DISCONNECT_RECORDED, pending.allocation_id);
        return;
    }
    if (reason.empty()) emit(ADMISSION_ACCEPTED, pending.peer_id, reply);
    else refuse(pending.peer_id, reason);
}

}  // namespace corvane
