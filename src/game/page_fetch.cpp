/*
 * Sends requests through fetch functions placed in the web page and brings each reply back to the
 * handler waiting for it. Settings supply the page object's name, its script and the rules for ids
 * and waiting handlers. A channel installs the object when first needed, stores the handler under
 * a new id and calls the page; the callback later returns that id with status and body. Separate
 * helpers derive the website root and API base from the page's location, or from a fallback.
 */
#include "game/page_fetch.hpp"

#include <initializer_list>
#include <utility>

#include "plume/format.hpp"
#include "plume/json.hpp"

namespace marrowby {

namespace {

// Each "@MARK@" of `script` replaced by its value.
std::string filled(std::string script, std::initializer_list<std::pair<std::string_view, std::string_view>> marks) {
    // Marks are filled in list order over the whole text, so inserted text is searched for later
    // marks. Resuming after the inserted value keeps a value that contains its own mark from
    // looping for ever.
    for (const auto& [mark, value] : marks)
        for (size_t at = script.find(mark); at != std::string::npos; at = script.find(mark, at + value.size()))
            script.replace(at, mark.size(), value);
    return script;
}

// A page object holding one fetch function. It leaves an object of its name alone when the page
// already holds one, so every program object that uses the name shares it; a failed fetch answers
// status 0 with a JSON error, `failure_label` (when there is one) before the reason.
std::string page_object_script(std::string_view object_name, std::string_view function,
                               std::string_view failure_label) {
    std::string failure;
    if (!failure_label.empty()) failure.append("\"").append(failure_label).append(": \" + ");
    // The function text must stop right after its fetch(...) call, without semicolon or closing
    // brace: this template chains the reply handling onto it and closes the function.
    return filled(R"JS((function () {
  if (window.@NAME@) return;
  function failure(error) {
    var text = error && error.message ? String(error.message) : String(error || "");
    return text || "request failed";
  }
  window.@NAME@ = {
@FUNCTION@
        .then(function (response) {
          return response.text().then(function (text) { callback(requestId, response.status, text); });
        })
        .catch(function (error) {
          callback(requestId, 0, JSON.stringify({ ok: false, error: @FAILURE@failure(error) }));
        });
    }
  };
})();
)JS",
                  {{"@NAME@", object_name}, {"@FUNCTION@", function}, {"@FAILURE@", failure}});
}

// postJson(requestId, url, body, bearer, callback): a POST on the page's own session.
std::string post_json_script(std::string_view object_name, bool marrowby_web_header, std::string_view failure_label) {
    // The optional header brings its own leading comma, so the header list is valid with or
    // without it.
    return page_object_script(
        object_name,
        filled(R"JS(    postJson: function (requestId, url, body, bearer, callback) {
      var headers = {
        "Content-Type": "application/json",
        "Accept": "application/json",
        "Cache-Control": "no-store"@WEB@
      };
      if (bearer) headers["Authorization"] = "Bearer " + bearer;
      fetch(url, { method: "POST", headers: headers, body: body, credentials: "same-origin",
                   cache: "no-store", redirect: "follow" }))JS",
               {{"@WEB@", marrowby_web_header ? ",\n        \"X-CORVANE-Marrowby-Web\": \"1\"" : ""}}),
        failure_label);
}

// requestJson(requestId, method, url, body, bearer, callback): any verb on the page's own session,
// with a body only when it is not GET.
std::string request_json_script(std::string_view object_name, std::string_view default_verb,
                                std::string_view failure_label) {
    // The default verb applies only when the given method is empty. Upper-casing comes before the
    // comparisons, so "get" also goes out without a body, which fetch refuses on a GET.
    return page_object_script(object_name,
                              filled(R"JS(    requestJson: function (requestId, method, url, body, bearer, callback) {
      var verb = String(method || "@VERB@").toUpperCase();
      var headers = { "Accept": "application/json", "Cache-Control": "no-store", "X-CORVANE-Marrowby-Web": "1" };
      if (verb !== "GET") headers["Content-Type"] = "application/json";
      if (bearer) headers["Authorization"] = "Bearer " + bearer;
      var options = { method: verb, headers: headers, credentials: "same-origin", cache: "no-store", redirect: "follow" };
      if (verb !== "GET") options.body = body;
      fetch(url, options))JS",
                                     {{"@VERB@", default_verb}}),
                              failure_label);
}

std::string without_trailing_slash(std::string text) {
    if (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

// The page's answer ([origin, path]) as a website root; "" when it gave none.
std::string page_root_answer(plume::PageBridge* page) {
    if (!page) return {};
    const plume::Variant answer = page->evaluate(page_location_script());
    if (!answer.is_string()) return {};
    const plume::Variant parts = plume::json_parse_value(answer.str());
    if (!parts.is_array()) return {};
    const plume::Array list = parts.as_array();
    const std::string origin = list.get(0, "").as_text();
    // A blank origin counts as no answer; otherwise the root could become a bare "/SandBox".
    if (plume::strip_edges(origin).empty()) return {};
    return without_trailing_slash(
        plume::strip_edges(same_origin_website_root(plume::strip_edges(origin), list.get(1, "").as_text())));
}

}  // namespace

// The third value must be false with postJson, which has no method parameter. Several requests may
// wait at once, each reply finding its handler by id.
PageFetchSettings account_page_fetch() {
    return {"CorvaneGameAccountTransport", post_json_script("CorvaneGameAccountTransport", true, "WEB REQUEST FAILED"),
            false, PageCounterRule::FROM_ONE_WRAPPING, PagePendingRule::MANY_BY_ID};
}

PageFetchSettings content_status_page_fetch() {
    return {"CorvaneMarrowbyDlcTransport", post_json_script("CorvaneMarrowbyDlcTransport", false, ""), false,
            PageCounterRule::FROM_ZERO_RISING, PagePendingRule::NEWEST_ONLY};
}

PageFetchSettings lobby_page_fetch() {
    return {"CorvaneMarrowbyLobbyTransport",
            request_json_script("CorvaneMarrowbyLobbyTransport", "GET", "WEB LOBBY REQUEST FAILED"), true,
            PageCounterRule::FROM_ONE_WRAPPING, PagePendingRule::NEWEST_ONLY};
}

PageFetchSettings crossplay_page_fetch() {
    return {"CorvaneMarrowbyCrossplayTransport",
            request_json_script("CorvaneMarrowbyCrossplayTransport", "POST", "WEB CROSSPLAY REQUEST FAILED"), true,
            PageCounterRule::FROM_ONE, PagePendingRule::CURRENT_ONLY};
}

PageFetchChannel::PageFetchChannel(PageFetchSettings settings, std::shared_ptr<plume::PageBridge> page)
    : settings_(std::move(settings)), page_(std::move(page)), alive_(std::make_shared<PageFetchChannel*>(this)) {}

// A callback the page still holds then finds a null or expired pointer and does nothing, instead
// of reaching a destroyed channel.
PageFetchChannel::~PageFetchChannel() { *alive_ = nullptr; }

bool PageFetchChannel::install() {
    if (!page_) return false;
    if (!callback_) {
        std::weak_ptr<PageFetchChannel*> alive = alive_;
        callback_ = page_->create_callback([alive](const plume::Array& args) {
            if (const auto channel = alive.lock(); channel && *channel) (*channel)->receive(args);
        });
    }
    // Another channel may already have installed the object, so the script runs only when the
    // lookup fails, and the lookup is then repeated.
    object_ = page_->get_object(settings_.object_name);
    if (!object_) {
        page_->evaluate(settings_.script);
        object_ = page_->get_object(settings_.object_name);
    }
    return is_installed();
}

int64_t PageFetchChannel::next_id() {
    // Resetting before the increment makes a wrapped counter restart at 1, not at 0, which send()
    // returns for failure.
    if (settings_.counter == PageCounterRule::FROM_ONE_WRAPPING && last_id_ >= WRAP_AFTER) last_id_ = 0;
    return ++last_id_;
}

// Returns the request's id, or 0 when the page object cannot be installed; the handler is then
// never called.
int64_t PageFetchChannel::send(const std::string& method, const std::string& url, const std::string& body_json,
                               const std::string& bearer, Handler on_reply) {
    if (!is_installed() && !install()) return 0;
    const int64_t id = next_id();
    // NEWEST_ONLY forgets earlier handlers even if this request has none: once 5 is sent, a reply
    // to 4 finds no entry and is ignored. CURRENT_ONLY clears them only when a new handler is
    // given.
    if (settings_.pending == PagePendingRule::NEWEST_ONLY) waiting_.clear();
    if (on_reply) {
        if (settings_.pending == PagePendingRule::CURRENT_ONLY) waiting_.clear();
        waiting_[id] = std::move(on_reply);
    }
    plume::Array args;
    // The order must match the page function's parameters.
    args.push_back(id);
    if (settings_.function_takes_method) args.push_back(method);
    args.push_back(url);
    args.push_back(body_json);
    args.push_back(bearer);
    args.push_back(plume::Variant(callback_));
    object_->call(settings_.function_takes_method ? "requestJson" : "postJson", args);
    return id;
}

void PageFetchChannel::receive(const plume::Array& args) {
    if (args.size() < 3) return;
    const int64_t id = args.get(0, int64_t(0)).as_int();
    const auto found = waiting_.find(id);
    if (found == waiting_.end()) return;
    // Taking the handler out first lets it call send(), which may clear waiting_, without
    // destroying the function being run. A repeated reply finds nothing.
    const Handler handler = std::move(found->second);
    waiting_.erase(found);
    PageFetchReply reply;
    reply.id = id;
    reply.status = static_cast<int>(args.get(1, int64_t(0)).as_int());
    // An HTTP error such as 500 still counts as connected; status 0 marks a failed fetch.
    reply.connected = reply.status != 0;
    reply.body = args.get(2, "").as_text();
    handler(reply);
}

std::string same_origin_website_root(std::string_view origin, std::string_view path) {
    // Case and the whole segment must match: "/SandBox/play" counts, "/sandbox" and "/SandBoxes"
    // do not.
    const bool sandbox = path == "/SandBox" || path.starts_with("/SandBox/");
    return std::string(origin) + (sandbox ? "/SandBox" : "");
}

std::string page_website_root(plume::PageBridge* page, std::string_view fallback) {
    const std::string answer = page_root_answer(page);
    if (!answer.empty()) return answer;
    std::string root = without_trailing_slash(plume::strip_edges(fallback));
    // The slash is already gone here, so a fallback ending in "/api/" also loses its last four
    // characters and leaves the site root.
    if (root.ends_with("/api")) root.resize(root.size() - 4);
    return root;
}

std::string page_api_base(plume::PageBridge* page, std::string_view fallback) {
    const std::string answer = page_root_answer(page);
    if (!answer.empty()) return answer + "/api";
    // The fallback is taken as a complete API base, so "/api" is not added.
    return without_trailing_slash(plume::strip_edges(fallback));
}

const std::string& page_location_script() {
    // One JSON text carries both values, origin first, as page_root_answer() reads them by
    // position.
    static const std::string script =
        "JSON.stringify([String(window.location.origin || \"\"), "
        "String(window.location.pathname || \"\")])";
    return script;
}

}  // namespace marrowby
