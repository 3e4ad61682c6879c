#pragma once
// What keeps slow or greedy clients from holding the service's workers: every TLS connection is
// known from its handshake's start, with its client's address and a deadline for the phase it is
// in (handshake and headers, then the body, then the idle wait for its next request); a watchdog
// shuts the socket of a connection past its deadline, and of every idle one when the service
// stops, or when a new connection waits for a worker that idle ones hold. A client address holds
// at most `per_address` connections at once (loopback, the machine's own programs, is not
// counted).
#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace marrowby::service {

struct GuardLimits {
    std::chrono::milliseconds headers{10000};   // from the handshake's start (or the last reply) to the headers
    std::chrono::milliseconds body{60000};      // from the headers to the whole body
    std::chrono::milliseconds idle{5000};       // after a reply, until the next request starts
    std::chrono::milliseconds max_age{120000};  // a keep-alive connection is closed after a reply past this
    size_t per_address = 32;
    // The workers that serve connections, one each (0: unknown). While a new connection waits for
    // a worker and every worker is taken, kept-alive connections idle the longest give theirs up.
    size_t workers = 0;
};

class ConnectionGuard {
public:
    explicit ConnectionGuard(GuardLimits limits);
    ~ConnectionGuard();
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;

    // Hooks the handshake of `context`'s connections (one guard per process).
    void attach(SSL_CTX* context);
    // A new connection waits for a worker (before its run_connection).
    void connection_queued();
    // Runs one connection's work on the calling worker and forgets the connection after it.
    void run_connection(const std::function<void()>& work);

    // Phases of the calling worker's connection.
    void headers_read();          // the body's deadline starts
    void body_read();             // the reply is bounded by the socket's write time-out, not here
    void reply_sent(bool close);  // the idle deadline; `close` (or an old connection) shuts it now

    // Shuts every idle connection at once and the busy ones within `grace`.
    void stop(std::chrono::milliseconds grace);
    size_t open_connections();

private:
    using Clock = std::chrono::steady_clock;
    struct Connection {
        int watch_fd = -1;  // a duplicate of the socket, so shutting it never hits a reused number
        std::string address;
        Clock::time_point started, deadline;
        bool busy = false, shut = false;
        bool idle = false;  // kept alive after a reply, waiting for its next request
        Clock::time_point idle_since;
    };
    static void on_handshake(const SSL* ssl, int where, int ret);
    void begin(int fd);
    void set_phase(Clock::time_point deadline, bool busy, bool close_now = false);
    void watch();
    void shut(Connection& c);
    void yield_idle_workers();

    GuardLimits limits_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::unordered_map<uint64_t, Connection> connections_;
    std::unordered_map<std::string, size_t> per_address_;
    uint64_t next_id_ = 1;
    size_t waiting_ = 0;  // connections handed to the pool that no worker runs yet
    size_t running_ = 0;  // connections a worker runs
    bool stopping_ = false, ending_ = false;
    Clock::time_point stop_deadline_;
    std::thread watchdog_;
};

}  // namespace marrowby::service
