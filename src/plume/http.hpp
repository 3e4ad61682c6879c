#pragma once
// HTTP over libcurl. TLS peers are always verified (certificate and host name) and redirects are
// never followed: a 3xx comes back as it is. Two shapes:
//  - HttpClient: many requests at once on one multi handle, serviced once a frame on the main
//    thread; each completion runs there, inside service_frame().
//  - HttpDownload: one blocking transfer for a worker thread, streamed to a callback.
//
// Neither logs a header, a body or a URL's query: what they carry (tokens, grants) stays out of logs.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plume/frame_service.hpp"

namespace plume {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The value of the first header named `name`, compared without regard to case.
std::optional<std::string> http_header(const HttpHeaders& headers, std::string_view name);

// Where requests may go, shared by every client of a program.
struct HttpSettings {
    // A PEM file of the authorities to trust in place of the system's ("" keeps the system's).
    std::string ca_file;
    // libcurl's "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT" mappings (CURLOPT_CONNECT_TO).
    std::vector<std::string> connect_to;
    // At most this many connections of an HttpClient to one host (0: no limit); requests past it
    // wait their turn and go out on a connection as it frees, without a handshake of their own.
    long max_connections_per_host = 0;
};

// What became of the exchange. 0 means it completed (whatever the HTTP status); the numbers appear
// in log lines.
enum class HttpOutcome : int {
    COMPLETED = 0,
    CANT_RESOLVE = 1,
    CANT_CONNECT = 2,
    TLS_FAILED = 3,
    TIMEOUT = 4,
    REPLY_TOO_LARGE = 5,
    SEND_FAILED = 6,
    RECEIVE_FAILED = 7,
    FAILED = 8,
};
const char* http_outcome_name(HttpOutcome outcome);

struct HttpRequest {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;
    HttpHeaders headers;  // sent in this order
    std::string body;     // POST only
    int timeout_ms = 15000;
    size_t max_reply_bytes = 1 << 20;
};

struct HttpResponse {
    int64_t id = 0;
    HttpOutcome outcome = HttpOutcome::FAILED;
    int status = 0;  // 0 unless the exchange completed
    HttpHeaders headers;
    std::string body;
    bool completed() const { return outcome == HttpOutcome::COMPLETED; }
};

// Whether the client sends to this address: any https one, and plain http only to a loopback
// host ("localhost", 127.0.0.0/8, ::1), since tokens and tickets would cross the network in clear.
bool is_sendable_http_url(std::string_view url);

class HttpClient : public FrameService {
public:
    using Completion = std::function<void(const HttpResponse&)>;

    explicit HttpClient(HttpSettings settings = {});
    ~HttpClient() override;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts the request; its id (above 0), or 0 when it cannot start (an empty or non-http(s)
    // address, a method other than GET and POST). The completion runs once, on the main thread.
    int64_t request(HttpRequest request, Completion on_done);
    // Drops a request in flight: its completion never runs. False for an unknown id.
    bool cancel(int64_t id);
    size_t in_flight() const;
    // Moves every transfer on and runs the completions of those that ended.
    void service_frame() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The blocking download. Each time-out counts from the start of its phase of the transfer.
struct HttpDownloadRequest {
    std::string url;
    HttpHeaders headers;  // in order; a resume adds "Range" here
    int connect_timeout_ms = 15000;
    // Idle time allowed while waiting for the answer, and between pieces of the body.
    int response_timeout_ms = 30000;
    int idle_timeout_ms = 30000;
    int64_t total_timeout_ms = 900000;
    // Body bytes past this end the transfer with BYTE_LIMIT.
    int64_t max_body_bytes = INT64_MAX;
};

enum class DownloadOutcome : int {
    COMPLETED = 0,
    CONNECT_FAILED,    // the connection (or its TLS) could not be made
    CONNECT_TIMEOUT,   // not connected within the connect time-out
    REQUEST_FAILED,    // connected, but the request or the answer's head failed
    RESPONSE_TIMEOUT,  // no answer within the response time-out
    TRANSFER_FAILED,   // the body broke off
    IDLE_TIMEOUT,      // no body bytes within the idle time-out
    TOTAL_TIMEOUT,     // the whole transfer took too long
    BYTE_LIMIT,        // more body bytes than allowed
    ABORTED,           // the abort flag was set
    STOPPED,           // a callback asked to stop
};
const char* download_outcome_name(DownloadOutcome outcome);

// The answer's head, handed over before any body byte.
struct DownloadHead {
    int status = 0;
    HttpHeaders headers;
    int64_t content_length = -1;  // -1 when absent or not a number
    std::string content_range;    // "" when absent
};

struct DownloadResult {
    DownloadOutcome outcome = DownloadOutcome::REQUEST_FAILED;
    DownloadHead head;  // status 0 when no answer came
    int64_t body_bytes = 0;
};

class HttpDownload {
public:
    // Returns false to stop (STOPPED).
    using HeadCallback = std::function<bool(const DownloadHead&)>;
    using BodyCallback = std::function<bool(const char* data, size_t size)>;

    explicit HttpDownload(HttpSettings settings = {});
    // Runs the whole transfer on the calling thread. `abort` (may be null) is looked at while it runs.
    DownloadResult run(const HttpDownloadRequest& request, const HeadCallback& on_head, const BodyCallback& on_body,
                       const std::atomic<bool>* abort = nullptr) const;

private:
    HttpSettings settings_;
};

}  // namespace plume
