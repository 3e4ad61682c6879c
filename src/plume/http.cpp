/*
 * Runs HTTP transfers on libcurl in two ways: HttpClient keeps several requests going and moves
 * them on in service_frame, while HttpDownload::run blocks its caller for one streamed transfer.
 * Both check the address with is_http_url, build their lists with header_list and connect_list,
 * and set the shared options through configure. libcurl reports back through static callbacks
 * whose user pointer leads to a Transfer or a DownloadRun, so those objects must keep their
 * address while the handle is in use. The callbacks note why they stopped a transfer, because
 * libcurl itself reports only a failed write.
 */
#include "plume/http.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <mutex>

namespace plume {

namespace {

void global_init() {
    // libcurl's process-wide setup runs once, even when clients are made on several threads at the
    // same time.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool is_loopback_host(std::string_view host) {
    if (iequals(host, "localhost")) return true;
    // The copy adds the closing zero byte that inet_pton needs and a string_view may lack.
    const std::string text(host);
    in_addr four{};
    if (::inet_pton(AF_INET, text.c_str(), &four) == 1) return (ntohl(four.s_addr) >> 24) == 127;
    in6_addr six{};
    return ::inet_pton(AF_INET6, text.c_str(), &six) == 1 && IN6_IS_ADDR_LOOPBACK(&six);
}

// The host of an address after its scheme: no user part, port or IPv6 brackets.
std::string_view host_after_scheme(std::string_view rest) {
    // Cut at the path first, so that an @ or a colon further on is not taken for part of the host.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // The user part goes before the colon search, since it may hold a colon of its own:
    // user:pw@localhost:8080 gives localhost.
    if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    // [::1]:8080 has its closing bracket at index 4, so three characters from index 1 give ::1.
    // Without a closing bracket the host is empty, which does not count as loopback.
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        return close == std::string_view::npos ? std::string_view() : rest.substr(1, close - 1);
    }
    return rest.substr(0, rest.find(':'));
}

bool is_http_url(std::string_view url) { return is_sendable_http_url(url); }

struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

bool append(Slist& list, const std::string& line) {
    // On failure the old list is untouched and still owned by list. For a non-empty list next is
    // the old head again, so the pointer is released before the reset, which would otherwise free
    // the list it has just taken over.
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (!next) return false;
    (void)list.release();
    list.reset(next);
    return true;
}

// The request headers as libcurl takes them; false for a name or value that would break the
// request apart (a line break) or an empty name.
bool header_list(const HttpHeaders& headers, Slist& out) {
    for (const auto& [name, value] : headers) {
        // A colon would end the name early and move the rest into the value.
        if (name.empty() || has_line_break(name) || has_line_break(value) || name.find(':') != std::string::npos)
            return false;
        // "Name;" is libcurl's spelling of a header with an empty value.
        if (!append(out, value.empty() ? name + ";" : name + ": " + value)) return false;
    }
    // No "Expect: 100-continue" round trip before a body.
    return append(out, "Expect:");
}

// Settings every transfer shares: verified TLS, no redirects, the injected authorities and routes.
bool configure(CURL* easy, const HttpSettings& settings, const std::string& url, curl_slist* headers,
               curl_slist* connect_to) {
    // libcurl copies strings passed as options but not the two lists, so headers and connect_to
    // must live as long as the handle uses them.
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    // A redirect comes back as an ordinary reply; following it would lead to an address that
    // is_http_url has not checked.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    if (!settings.ca_file.empty())
        ok = ok && curl_easy_setopt(easy, CURLOPT_CAINFO, settings.ca_file.c_str()) == CURLE_OK;
    if (connect_to) ok = ok && curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connect_to) == CURLE_OK;
    if (headers) ok = ok && curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers) == CURLE_OK;
    return ok;
}

bool connect_list(const HttpSettings& settings, Slist& out) {
    for (const std::string& line : settings.connect_to)
        if (has_line_break(line) || !append(out, line)) return false;
    return true;
}

// "Name: value\r\n" -> the pair; false for a status line or the blank end of the head.
bool parse_header_line(std::string_view line, std::pair<std::string, std::string>& out) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // The first colon splits, so a value may hold more of them: "Host: localhost:80" keeps
    // "localhost:80".
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    out = {std::string(line.substr(0, colon)), std::string(value)};
    return true;
}

// Groups libcurl's codes into the few outcomes callers see. A transfer stopped by on_body arrives
// as a write error and would end as FAILED here, so finish looks at too_large first.
HttpOutcome outcome_of(CURLcode code) {
    switch (code) {
        case CURLE_OK: return HttpOutcome::COMPLETED;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return HttpOutcome::CANT_RESOLVE;
        case CURLE_COULDNT_CONNECT: return HttpOutcome::CANT_CONNECT;
        case CURLE_OPERATION_TIMEDOUT: return HttpOutcome::TIMEOUT;
        case CURLE_FILESIZE_EXCEEDED: return HttpOutcome::REPLY_TOO_LARGE;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM: return HttpOutcome::TLS_FAILED;
        case CURLE_SEND_ERROR: return HttpOutcome::SEND_FAILED;
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE: return HttpOutcome::RECEIVE_FAILED;
        default: return HttpOutcome::FAILED;
    }
}

int64_t parse_length(const std::optional<std::string>& text) {
    // -1 stands for an unknown length. The whole text must be one number: "12" gives 12, while
    // "12, 12", a negative or an overflowing number gives -1.
    if (!text || text->empty()) return -1;
    int64_t v = -1;
    const auto r = std::from_chars(text->data(), text->data() + text->size(), v);
    return (r.ec == std::errc() && r.ptr == text->data() + text->size() && v >= 0) ? v : -1;
}

}  // namespace

bool is_sendable_http_url(std::string_view url) {
    // The strict comparison refuses a bare scheme with nothing after it.
    auto starts = [&](std::string_view p) { return url.size() > p.size() && iequals(url.substr(0, p.size()), p); };
    if (has_line_break(url)) return false;
    if (starts("https://")) return true;
    // Plain HTTP would carry tokens and tickets in clear: this machine only.
    return starts("http://") && is_loopback_host(host_after_scheme(url.substr(7)));
}

std::optional<std::string> http_header(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [n, v] : headers)
        if (iequals(n, name)) return v;
    return std::nullopt;
}

const char* http_outcome_name(HttpOutcome outcome) {
    switch (outcome) {
        case HttpOutcome::COMPLETED: return "completed";
        case HttpOutcome::CANT_RESOLVE: return "cannot resolve host";
        case HttpOutcome::CANT_CONNECT: return "cannot connect";
        case HttpOutcome::TLS_FAILED: return "tls failed";
        case HttpOutcome::TIMEOUT: return "timed out";
        case HttpOutcome::REPLY_TOO_LARGE: return "reply too large";
        case HttpOutcome::SEND_FAILED: return "send failed";
        case HttpOutcome::RECEIVE_FAILED: return "receive failed";
        case HttpOutcome::FAILED: return "failed";
    }
    return "failed";
}

// ---- HttpClient ----

struct HttpClient::Impl {
    // One request under way. libcurl keeps raw pointers to it, so it lives behind a unique_ptr and
    // stays in place when the map changes.
    struct Transfer {
        CURL* easy = nullptr;
        Slist headers;
        Slist connect_to;
        size_t max_reply_bytes = 0;
        bool too_large = false;
        HttpResponse response;
        Completion on_done;

        // The destructor body runs before the members go, so the handle is cleaned up while the
        // lists it points to still exist.
        ~Transfer() {
            if (easy) curl_easy_cleanup(easy);
        }
    };

    HttpSettings settings;
    CURLM* multi = nullptr;
    // Ids start at 1 because request returns 0 for a refusal.
    int64_t next_id = 1;
    std::map<int64_t, std::unique_ptr<Transfer>> transfers;

    static size_t on_body(char* data, size_t, size_t n, void* user) {
        auto* t = static_cast<Transfer*>(user);
        // Tested before the append, so body does not grow beyond the limit. With 1000 allowed and
        // 900 held, a chunk of 200 is refused as a whole; returning 0 makes libcurl end the
        // transfer.
        if (t->response.body.size() + n > t->max_reply_bytes) {
            t->too_large = true;
            return 0;
        }
        t->response.body.append(data, n);
        return n;
    }
    static size_t on_header(char* data, size_t, size_t n, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const std::string_view line(data, n);
        // A new status line (after "100 Continue") starts the head over.
        if (line.starts_with("HTTP/")) t->response.headers.clear();
        std::pair<std::string, std::string> h;
        if (parse_header_line(line, h)) t->response.headers.push_back(std::move(h));
        return n;
    }

    // Settles the response when libcurl is done. A full reply counts as completed whatever its
    // status, 404 included; on other outcomes the status, body and headers are emptied so that no
    // partial reply gets out.
    void finish(Transfer& t, CURLcode code) {
        HttpResponse& r = t.response;
        r.outcome = t.too_large ? HttpOutcome::REPLY_TOO_LARGE : outcome_of(code);
        if (r.outcome == HttpOutcome::COMPLETED) {
            long status = 0;
            curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
            r.status = static_cast<int>(status);
        } else {
            r.status = 0;
            r.body.clear();
            r.headers.clear();
        }
    }
};

HttpClient::HttpClient(HttpSettings settings) : impl_(std::make_unique<Impl>()) {
    global_init();
    impl_->settings = std::move(settings);
    impl_->multi = curl_multi_init();
    if (impl_->multi && impl_->settings.max_connections_per_host > 0)
        curl_multi_setopt(impl_->multi, CURLMOPT_MAX_HOST_CONNECTIONS, impl_->settings.max_connections_per_host);
}

// Easy handles leave the multi handle before they are cleaned up, and the multi handle goes last.
// Requests still in flight end without their completion being called.
HttpClient::~HttpClient() {
    for (auto& [id, t] : impl_->transfers) curl_multi_remove_handle(impl_->multi, t->easy);
    impl_->transfers.clear();
    if (impl_->multi) curl_multi_cleanup(impl_->multi);
}

// Checks and queues a request; service_frame then moves it along. A refusal returns 0 without
// calling on_done, and the unique_ptr frees what was built so far.
int64_t HttpClient::request(HttpRequest request, Completion on_done) {
    if (!impl_->multi || !is_http_url(request.url)) return 0;
    const bool post = request.method == "POST";
    if (!post && request.method != "GET") return 0;
    auto t = std::make_unique<Impl::Transfer>();
    t->easy = curl_easy_init();
    if (!t->easy || !header_list(request.headers, t->headers) || !connect_list(impl_->settings, t->connect_to))
        return 0;
    if (!configure(t->easy, impl_->settings, request.url, t->headers.get(), t->connect_to.get())) return 0;
    CURL* e = t->easy;
    // To libcurl a time-out of 0 means no limit or its own default, so at least 1 ms is passed.
    const long timeout = std::max(1, request.timeout_ms);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    t->max_reply_bytes = request.max_reply_bytes;
    // Lets libcurl turn away a reply whose declared length is too large before its body arrives;
    // on_body covers replies that declare none.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_reply_bytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    // Leads service_frame from a finished handle back to its Transfer.
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    if (post) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // The size must be set before COPYPOSTFIELDS: libcurl copies that many bytes at that call,
        // and without a size it would stop at the first zero byte. The copy lets request.body go
        // when this method returns.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    if (curl_multi_add_handle(impl_->multi, e) != CURLM_OK) return 0;
    const int64_t id = impl_->next_id++;
    t->response.id = id;
    t->on_done = std::move(on_done);
    impl_->transfers.emplace(id, std::move(t));
    return id;
}

// Ends a request without calling its completion. Once service_frame has taken a finished request
// out of the map, cancel finds nothing and returns false, and that completion still runs.
bool HttpClient::cancel(int64_t id) {
    auto it = impl_->transfers.find(id);
    if (it == impl_->transfers.end()) return false;
    curl_multi_remove_handle(impl_->multi, it->second->easy);
    impl_->transfers.erase(it);
    return true;
}

size_t HttpClient::in_flight() const { return impl_->transfers.size(); }

void HttpClient::service_frame() {
    if (!impl_->multi || impl_->transfers.empty()) return;
    int running = 0;
    curl_multi_perform(impl_->multi, &running);
    std::vector<std::unique_ptr<Impl::Transfer>> done;
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(impl_->multi, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Impl::Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        // Copied now, since msg is no longer valid once its handle is removed.
        const CURLcode code = msg->data.result;
        if (!t) continue;
        impl_->finish(*t, code);
        curl_multi_remove_handle(impl_->multi, t->easy);
        auto it = impl_->transfers.find(t->response.id);
        if (it != impl_->transfers.end()) {
            // Moving the transfer out keeps it alive for its completion, while in_flight no longer
            // counts it.
            done.push_back(std::move(it->second));
            impl_->transfers.erase(it);
        }
    }
    // Completions run last: one may start or cancel other requests.
    for (auto& t : done)
        if (t->on_done) t->on_done(t->response);
}

// ---- HttpDownload ----

const char* download_outcome_name(DownloadOutcome outcome) {
    switch (outcome) {
        case DownloadOutcome::COMPLETED: return "completed";
        case DownloadOutcome::CONNECT_FAILED: return "connect failed";
        case DownloadOutcome::CONNECT_TIMEOUT: return "connect timeout";
        case DownloadOutcome::REQUEST_FAILED: return "request failed";
        case DownloadOutcome::RESPONSE_TIMEOUT: return "response timeout";
        case DownloadOutcome::TRANSFER_FAILED: return "transfer failed";
        case DownloadOutcome::IDLE_TIMEOUT: return "idle timeout";
        case DownloadOutcome::TOTAL_TIMEOUT: return "total timeout";
        case DownloadOutcome::BYTE_LIMIT: return "byte limit";
        case DownloadOutcome::ABORTED: return "aborted";
        case DownloadOutcome::STOPPED: return "stopped";
    }
    return "failed";
}

HttpDownload::HttpDownload(HttpSettings settings) : settings_(std::move(settings)) { global_init(); }

namespace {

using Clock = std::chrono::steady_clock;

int64_t ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// What one transfer has reached; the callbacks write it, the loop reads it (one thread).
struct DownloadRun {
    const HttpDownloadRequest* request = nullptr;
    const HttpDownload::HeadCallback* on_head = nullptr;
    const HttpDownload::BodyCallback* on_body = nullptr;
    const std::atomic<bool>* abort = nullptr;
    DownloadResult result;
    // The two flags mark the phases: connecting, awaiting the head, receiving. timed_out and
    // failure both go by them.
    bool connected = false;
    bool head_done = false;
    std::optional<DownloadOutcome> ended;  // set by a callback that stopped the transfer
    Clock::time_point request_sent;
    Clock::time_point last_data;

    // libcurl calls this once the connection is ready, TLS included, and just before it sends the
    // request, so connect time and response time are measured apart.
    static int on_connected(void* user, char*, char*, int, int) {
        auto* run = static_cast<DownloadRun*>(user);
        run->connected = true;
        run->request_sent = Clock::now();
        return CURL_PREREQFUNC_OK;
    }
    static size_t on_header(char* data, size_t, size_t n, void* user) {
        auto* run = static_cast<DownloadRun*>(user);
        const std::string_view line(data, n);
        DownloadHead& head = run->result.head;
        if (line.starts_with("HTTP/")) {
            // Each status line starts a fresh head, so headers of an interim reply do not mix with
            // the final ones.
            head = DownloadHead();
            const size_t sp = line.find(' ');
            if (sp != std::string_view::npos)
                std::from_chars(line.data() + sp + 1, line.data() + line.size(), head.status);
            return n;
        }
        if (line == "\r\n" || line == "\n") {
            // The blank line ends a head; an interim (1xx) head is followed by the real one.
            if (head.status < 200) return n;
            head.content_length = parse_length(http_header(head.headers, "Content-Length"));
            head.content_range = http_header(head.headers, "Content-Range").value_or("");
            run->head_done = true;
            // The idle clock starts with the head, so a body that never begins still times out.
            run->last_data = Clock::now();
            // An empty callback counts as consent. A false from on_head ends the transfer before
            // on_body gets any data.
            if (*run->on_head && !(*run->on_head)(head)) {
                run->ended = DownloadOutcome::STOPPED;
                return 0;
            }
            return n;
        }
        std::pair<std::string, std::string> h;
        if (parse_header_line(line, h)) head.headers.push_back(std::move(h));
        return n;
    }
    static size_t on_data(char* data, size_t, size_t n, void* user) {
        auto* run = static_cast<DownloadRun*>(user);
        // The loop in run checks this flag too, but one curl_multi_perform call can deliver
        // several chunks.
        if (run->abort && run->abort->load()) {
            run->ended = DownloadOutcome::ABORTED;
            return 0;
        }
        // A chunk that would cross the limit is dropped whole and on_body does not see it. A body
        // of exactly max_body_bytes passes.
        if (run->result.body_bytes + static_cast<int64_t>(n) > run->request->max_body_bytes) {
            run->ended = DownloadOutcome::BYTE_LIMIT;
            return 0;
        }
        run->result.body_bytes += static_cast<int64_t>(n);
        run->last_data = Clock::now();
        // The chunk is already counted here, so body_bytes includes one that on_body refuses.
        if (*run->on_body && !(*run->on_body)(data, n)) {
            run->ended = DownloadOutcome::STOPPED;
            return 0;
        }
        return n;
    }

    // The time-out that has run out by now, if any.
    std::optional<DownloadOutcome> timed_out(Clock::time_point start) const {
        // The total limit is tested first and wins when two have run out. Each phase then has its
        // own clock: connecting counts from start, waiting for the head from request_sent,
        // receiving from the latest chunk. A limit of 1000 ms trips at 1001.
        if (ms_since(start) > request->total_timeout_ms) return DownloadOutcome::TOTAL_TIMEOUT;
        if (!connected) {
            if (ms_since(start) > request->connect_timeout_ms) return DownloadOutcome::CONNECT_TIMEOUT;
        } else if (!head_done) {
            if (ms_since(request_sent) > request->response_timeout_ms) return DownloadOutcome::RESPONSE_TIMEOUT;
        } else if (ms_since(last_data) > request->idle_timeout_ms) {
            return DownloadOutcome::IDLE_TIMEOUT;
        }
        return std::nullopt;
    }
    // A failure that libcurl reported, named by how far the transfer had come.
    DownloadOutcome failure() const {
        if (!connected) return DownloadOutcome::CONNECT_FAILED;
        if (!head_done) return DownloadOutcome::REQUEST_FAILED;
        return DownloadOutcome::TRANSFER_FAILED;
    }
};

}  // namespace

DownloadResult HttpDownload::run(const HttpDownloadRequest& request, const HeadCallback& on_head,
                                 const BodyCallback& on_body, const std::atomic<bool>* abort) const {
    DownloadRun run;
    run.request = &request;
    run.on_head = &on_head;
    run.on_body = &on_body;
    run.abort = abort;
    const Clock::time_point start = Clock::now();

    Slist headers, connect_to;
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    // The easy handle leaves the multi handle first, then each is freed. The lists go later, when
    // run returns.
    const auto cleanup = [&] {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
    };
    // A refused address or header ends as CONNECT_FAILED too, without a connection being tried.
    if (!easy || !multi || !is_http_url(request.url) || !header_list(request.headers, headers) ||
        !connect_list(settings_, connect_to) ||
        !configure(easy, settings_, request.url, headers.get(), connect_to.get())) {
        cleanup();
        run.result.outcome = DownloadOutcome::CONNECT_FAILED;
        return run.result;
    }
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &DownloadRun::on_connected);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &run);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &DownloadRun::on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &run);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &DownloadRun::on_data);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &run);
    curl_multi_add_handle(multi, easy);

    std::optional<DownloadOutcome> outcome;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            outcome = run.ended.value_or(run.failure());
            break;
        }
        int queued = 0;
        // A finished transfer is noticed before the abort flag and time-outs are looked at, so one
        // that completes in the same pass counts as completed.
        if (CURLMsg* msg = curl_multi_info_read(multi, &queued); msg && msg->msg == CURLMSG_DONE) {
            // A callback's own reason comes first, since libcurl knows it only as a write error.
            if (run.ended) outcome = run.ended;
            else outcome = msg->data.result == CURLE_OK ? DownloadOutcome::COMPLETED : run.failure();
            break;
        }
        if (run.ended) {
            outcome = run.ended;
            break;
        }
        if (abort && abort->load()) {
            outcome = DownloadOutcome::ABORTED;
            break;
        }
        if (auto late = run.timed_out(start)) {
            outcome = late;
            break;
        }
        // Waits for network activity for at most 10 ms, so the abort flag and time-outs are looked
        // at again soon without spinning.
        curl_multi_poll(multi, nullptr, 0, 10, nullptr);
    }
    cleanup();
    run.result.outcome = *outcome;
    // A head that was cut short, or only an interim one, is not handed out.
    if (!run.head_done) run.result.head = DownloadHead();
    return run.result;
}

}  // namespace plume
