/*
 * Sends JSON requests through a small script object in the browser page and reports the replies as
 * a signal. configure sets the marker header and installs the page object early; request_json
 * installs it on demand if that has not worked yet. Each request hands the page the same callback,
 * which leads to receive, where the reply is parsed and emitted with its id. The callback can
 * outlive the transport, so it reaches it through a shared cell that the destructor empties.
 */
#include "kit/web_session_transport.hpp"

#include "plume/format.hpp"
#include "plume/json.hpp"
#include "plume/os.hpp"

namespace corvane {

namespace {

constexpr int64_t ID_LIMIT = 2'000'000'000;

// The first line leaves an object already on the page alone, so several transports can share it.
// An HTTP error such as 404 still arrives with its status and an empty error text; only a failed
// fetch reports status 0, with "{}" as its body. GET carries no body, since fetch rejects one
// there.
const char* const SCRIPT = R"JS((function () {
  if (window.CorvaneWebSessionTransport) return;
  window.CorvaneWebSessionTransport = {
    requestJson: function (requestId, method, path, body, headerName, headerValue, callback) {
      var verb = String(method || "GET").toUpperCase();
      var headers = { "Content-Type": "application/json", "Accept": "application/json", "Cache-Control": "no-store" };
      if (headerName) headers[headerName] = headerValue;
      var options = { method: verb, headers: headers, credentials: "same-origin", cache: "no-store", redirect: "follow" };
      if (verb !== "GET" && verb !== "HEAD") options.body = body || "{}";
      fetch(path, options)
        .then(function (response) {
          return response.text().then(function (text) { callback(requestId, response.status, text, ""); });
        })
        .catch(function (error) {
          var text = error && error.message ? String(error.message) : String(error || "");
          callback(requestId, 0, "{}", text || "request failed");
        });
    }
  };
})();
)JS";

bool is_header_character(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

CorvaneWebSessionTransport::CorvaneWebSessionTransport() : alive_(std::make_shared<CorvaneWebSessionTransport*>(this)) {
    add_user_signal("response_received");
}

// Empties the cell before the members go, so a late page callback finds null and does nothing.
CorvaneWebSessionTransport::~CorvaneWebSessionTransport() { *alive_ = nullptr; }

const std::string& CorvaneWebSessionTransport::page_script() {
    static const std::string script = SCRIPT;
    return script;
}

void CorvaneWebSessionTransport::configure(const std::string& header_name, const std::string& header_value) {
    std::string name;
    for (const unsigned char c : plume::strip_edges(header_name)) {
        // Counts kept characters, not those read: "X Game:Id" becomes "XGameId", and the dropped
        // ones use up none of the 80.
        if (name.size() >= 80) break;
        if (is_header_character(c)) name.push_back(static_cast<char>(c));
    }
    std::string value = plume::utf8_cut(plume::strip_edges(header_value), 160);
    // Name and value stand or fall together: "X-Token" with a blank value gives the default name
    // with "1", not "X-Token" with "1".
    const bool usable = !name.empty() && !value.empty();
    custom_header_name = usable ? std::move(name) : std::string(DEFAULT_HEADER_NAME);
    custom_header_value = usable ? std::move(value) : std::string("1");
    if (plume::has_feature("web")) install();
}

std::shared_ptr<plume::PageBridge> CorvaneWebSessionTransport::page() const {
    return page_ ? page_ : plume::page_bridge();
}

bool CorvaneWebSessionTransport::install() {
    const std::shared_ptr<plume::PageBridge> p = page();
    if (!p) return false;
    // Made once and reused when a later call tries the installation again. It captures a weak
    // pointer to the cell, as a plain `this` would dangle once the transport is destroyed.
    if (!callback_) {
        std::weak_ptr<CorvaneWebSessionTransport*> alive = alive_;
        callback_ = p->create_callback([alive](const plume::Array& args) {
            if (const auto t = alive.lock(); t && *t) (*t)->receive(args);
        });
    }
    object_ = p->get_object(OBJECT_NAME);
    if (!object_) {
        p->evaluate(page_script());
        // Looked up again because the script may have failed to create the object; is_available
        // then reports false.
        object_ = p->get_object(OBJECT_NAME);
    }
    return is_available();
}

bool CorvaneWebSessionTransport::is_available() const { return plume::has_feature("web") && object_ && callback_; }

int64_t CorvaneWebSessionTransport::request_json(const std::string& method, const std::string& path,
                                                 const plume::Dictionary& body) {
    if (!plume::has_feature("web")) return REFUSED_NOT_BROWSER;
    // fetch would read "//host/x" as an address on another host, so a single leading slash is
    // required.
    if (!path.starts_with("/") || path.starts_with("//")) return REFUSED_PATH;
    const std::string verb = plume::to_upper(plume::strip_edges(method));
    if (verb != "GET" && verb != "POST" && verb != "PUT" && verb != "PATCH" && verb != "DELETE") {
        return REFUSED_METHOD;
    }
    if (!is_available() && !install()) return REFUSED_NO_PAGE;
    // The next id never reaches the limit: after 1,999,999,999 comes 1.
    int64_t id = last_id_ + 1;
    if (id >= ID_LIMIT) id = 1;
    // Stored before the page call, so a request made while that call is still running gets a
    // different id.
    last_id_ = id;
    plume::Array args;
    // The order must match the parameters of requestJson in the page script. The body is passed
    // for GET too, and the script leaves it out.
    args.push_back(id);
    args.push_back(verb);
    args.push_back(path);
    args.push_back(plume::json_write(body));
    args.push_back(custom_header_name);
    args.push_back(custom_header_value);
    args.push_back(plume::Variant(callback_));
    object_->call("requestJson", args);
    return id;
}

void CorvaneWebSessionTransport::receive(const plume::Array& args) {
    // A call with too few arguments is dropped without a signal.
    if (args.size() < 4) return;
    const int64_t id = args.get(0, int64_t(0)).as_int();
    const int64_t status = args.get(1, int64_t(0)).as_int();
    const std::string text = args.get(2, "").as_text();
    std::string error = args.get(3, "").as_text();
    plume::Dictionary payload;
    if (!plume::strip_edges(text).empty()) {
        const plume::JsonParseResult parsed = plume::json_parse(text);
        // The payload stays empty for a blank body, for broken JSON and for JSON that is not an
        // object, such as [1,2]. An error text from the page is kept in preference to the one set
        // here.
        if (parsed.ok && parsed.value.is_dictionary()) {
            payload = parsed.value.as_dictionary().duplicate(true);
        } else if (error.empty()) {
            error = "Server response was not valid JSON.";
        }
    }
    // A 500 reply with a valid JSON object leaves the error empty, so handlers must look at the
    // status as well.
    if (status <= 0 && error.empty()) error = "Browser request failed.";
    emit_signal("response_received", id, status, payload, error);
}

}  // namespace corvane
