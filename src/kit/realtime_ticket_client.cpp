/*
 * Sends allocate and release requests as JSON POSTs and turns each reply into one signal. Both
 * calls build a body and pass it to start, whose callback runs finish when the HTTP client
 * completes. A non-empty pending_action_ marks the client busy, so a second call is turned away
 * rather than queued. The node must have entered a tree before the first request, and allocate
 * also needs configure to have supplied its fields.
 */
#include "kit/realtime_ticket_client.hpp"

#include "kit/kit_common.hpp"
#include "kit/website.hpp"
#include "plume/json.hpp"
#include "plume/main_loop.hpp"

namespace corvane {

namespace {

// A request that the HTTP client refuses to start has a bad address.
constexpr int HTTP_START_REFUSED = RESULT_INVALID_PARAMETER;

// Spelled out so that the result does not depend on the locale.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string lowercase_ascii(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string trim_white_space(std::string_view text) {
    size_t a = 0, b = text.size();
    while (a < b && is_space(text[a])) ++a;
    while (b > a && is_space(text[b - 1])) --b;
    // Text of nothing but white space leaves a equal to b and gives an empty string.
    return std::string(text.substr(a, b - a));
}

CorvaneRealtimeTicketClient::CorvaneRealtimeTicketClient() : CorvaneRealtimeTicketClient(website_settings("").http) {}

CorvaneRealtimeTicketClient::CorvaneRealtimeTicketClient(plume::HttpSettings http)
    : http_(std::make_shared<plume::HttpClient>(std::move(http))) {
    add_signal(ALLOCATION_RECEIVED);
    add_signal(ALLOCATION_FAILED);
    add_signal(ALLOCATION_RELEASED);
}

void CorvaneRealtimeTicketClient::enter_tree() {
    // Entering the same tree again must not register the HTTP client a second time. Until the
    // first registration, allocate and release answer RESULT_BUSY.
    if (serviced_by_ != get_tree()) {
        serviced_by_ = get_tree();
        serviced_by_->add_frame_service(http_);
    }
}

void CorvaneRealtimeTicketClient::configure(std::string_view api_base_url, std::string_view bearer_token,
                                            std::string_view game_key, std::string_view protocol_version,
                                            std::string_view preferred_region) {
    api_base_url_ = std::string(api_base_url);
    // The request paths start with a slash, so one at the end of the base would be doubled. Just
    // one is removed.
    if (!api_base_url_.empty() && api_base_url_.back() == '/') api_base_url_.pop_back();
    bearer_token_ = trim_white_space(bearer_token);
    game_key_ = safe_token(lowercase_ascii(game_key), 80);
    protocol_version_ = safe_token(protocol_version, 80);
    preferred_region_ = safe_token(lowercase_ascii(preferred_region), 48);
    // Tested after cleaning, so a region that safe_token reduces to nothing also becomes
    // "default".
    if (preferred_region_.empty()) preferred_region_ = "default";
}

int CorvaneRealtimeTicketClient::allocate(std::string_view lobby_id, std::string_view resume_allocation_id,
                                          std::string_view resume_allocation_token) {
    if (!serviced_by_ || busy()) return RESULT_BUSY;
    if (api_base_url_.empty() || bearer_token_.empty() || game_key_.empty() || protocol_version_.empty())
        return RESULT_NOT_CONFIGURED;
    plume::Dictionary body;
    body.set("game_key", game_key_);
    body.set("protocol_version", protocol_version_);
    body.set("preferred_region", preferred_region_);
    body.set("lobby_id", safe_token(lobby_id, 96));
    body.set("resume_allocation_id", safe_token(resume_allocation_id, 64));
    body.set("resume_allocation_token", trim_white_space(resume_allocation_token));
    return start("allocate", ALLOCATE_PATH, body);
}

int CorvaneRealtimeTicketClient::release(std::string_view allocation_id, std::string_view allocation_token) {
    if (!serviced_by_ || busy()) return RESULT_BUSY;
    plume::Dictionary body;
    body.set("allocation_id", safe_token(allocation_id, 64));
    body.set("allocation_token", trim_white_space(allocation_token));
    return start("release", RELEASE_PATH, body);
}

int CorvaneRealtimeTicketClient::start(std::string_view action, std::string_view path, const plume::Dictionary& body) {
    plume::HttpRequest request;
    request.method = "POST";
    request.url = api_base_url_ + std::string(path);
    request.headers = {{"Accept", "application/json"},
                       {"Content-Type", "application/json"},
                       {"Authorization", "Bearer " + bearer_token_},
                       {"Cache-Control", "no-store"}};
    request.body = plume::json_write(plume::Variant(body));
    request.timeout_ms = TIMEOUT_MS;
    request.max_reply_bytes = MAX_REPLY_BYTES;
    // Stored in serial_ only once the request has started, so a refused start uses up no number.
    const int64_t serial = serial_ + 1;
    pending_action_ = std::string(action);
    const int64_t id = http_->request(std::move(request), [this, serial](const plume::HttpResponse& response) {
        completing_serial_ = serial;
        finish(response);
        completing_serial_ = 0;
        completing_action_.clear();
    });
    // An id of 0 means nothing was started and no callback will clear the action, so it is cleared
    // here; otherwise the client would stay busy for good.
    if (id == 0) {
        pending_action_.clear();
        return HTTP_START_REFUSED;
    }
    serial_ = serial;
    return RESULT_OK;
}

void CorvaneRealtimeTicketClient::finish(const plume::HttpResponse& response) {
    // The action moves out of pending_action_ before any signal is emitted. A signal handler
    // therefore finds the client free and can start the next request at once, while
    // completing_action_ still names the one being answered.
    completing_action_ = pending_action_;
    pending_action_.clear();
    plume::Dictionary reply;
    if (response.completed()) {
        const plume::Variant parsed = plume::json_parse_value(response.body);
        // A body that is not a JSON record leaves reply empty, which ends in the failure branch
        // with the general message.
        if (parsed.is_dictionary()) reply = parsed.as_dictionary();
    }
    const plume::Variant& ok = reply.get("ok");
    // Success needs both a 2xx status and a boolean true in "ok". Status 200 with {"ok": false,
    // "error": "full"} emits ALLOCATION_FAILED with "full".
    const bool succeeded =
        response.completed() && response.status >= 200 && response.status <= 299 && ok.is_bool() && ok.as_bool();
    if (!succeeded) {
        const std::string error = reply.get_string("error");
        emit(ALLOCATION_FAILED, error.empty() ? std::string(ALLOCATION_FAILED_MESSAGE) : error);
        return;
    }
    if (completing_action_ == "release") emit(ALLOCATION_RELEASED, reply.get_string("allocation_id"));
    else emit(ALLOCATION_RECEIVED, reply);
}

}  // namespace corvane
