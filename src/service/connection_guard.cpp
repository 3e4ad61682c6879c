/*
 * Ties each TLS connection to the worker thread that serves it and shuts its socket when it
 * overstays. The handshake callback registers the connection and leaves its id in a thread-local,
 * through which the later phase calls find its record; they must therefore run on the same thread,
 * inside run_connection. A watchdog thread compares the deadlines with the clock, and one mutex
 * guards the records and counters for all threads. Shutting only wakes the worker: the record and
 * its duplicate descriptor go when run_connection ends.
 */
#include "service/connection_guard.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace marrowby::service {

namespace {

// The OpenSSL callback is a plain function without a guard argument, so it finds the guard here.
std::atomic<ConnectionGuard*> the_guard{nullptr};
// The connection the calling worker serves (0: none yet, or refused).
thread_local uint64_t current_connection = 0;
// Set once the handshake of this worker's connection was seen, even if the connection was refused,
// so that a further handshake start on it does not register it twice.
thread_local ConnectionGuard* current_guard = nullptr;

// Gives an empty string when the peer cannot be read or is not an IP socket; such connections
// share one count.
std::string peer_address(int fd) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return "";
    char text[INET6_ADDRSTRLEN] = {};
    if (peer.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, text, sizeof text);
    } else if (peer.ss_family == AF_INET6) {
        const auto* six = reinterpret_cast<sockaddr_in6*>(&peer);
        // An IPv4 client on a dual-stack socket counts as its IPv4 address.
        if (IN6_IS_ADDR_V4MAPPED(&six->sin6_addr)) {
            ::inet_ntop(AF_INET, &six->sin6_addr.s6_addr[12], text, sizeof text);
        } else {
            ::inet_ntop(AF_INET6, &six->sin6_addr, text, sizeof text);
        }
    }
    return text;
}

bool is_loopback_address(const std::string& address) { return address.rfind("127.", 0) == 0 || address == "::1"; }

}  // namespace

ConnectionGuard::ConnectionGuard(GuardLimits limits) : limits_(limits) {
    // The thread starts in the body, when the other members it reads are already built.
    the_guard = this;
    watchdog_ = std::thread([this] { watch(); });
}

ConnectionGuard::~ConnectionGuard() {
    {
        // Setting the flag under the lock keeps watch from missing it between its test and its
        // wait. The join comes before the closes because watch still uses those descriptors.
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    watchdog_.join();
    for (auto& [id, c] : connections_) ::close(c.watch_fd);
    the_guard = nullptr;
}

void ConnectionGuard::attach(SSL_CTX* context) { SSL_CTX_set_info_callback(context, on_handshake); }

void ConnectionGuard::on_handshake(const SSL* ssl, int where, int) {
    ConnectionGuard* guard = the_guard.load();
    if (!guard || !(where & SSL_CB_HANDSHAKE_START) || current_guard == guard) return;
    guard->begin(SSL_get_fd(ssl));
}

void ConnectionGuard::begin(int fd) {
    current_guard = this;
    if (fd < 0) return;
    const std::string address = peer_address(fd);
    std::lock_guard<std::mutex> lock(mutex_);
    // The lookup creates a zero entry for a new address, so each early return below erases it
    // again. With a limit of 32 the 33rd connection is refused; loopback skips the limit but not
    // the refusal while stopping.
    size_t& held = per_address_[address];
    if (stopping_ || (!is_loopback_address(address) && held >= limits_.per_address)) {
        if (held == 0) per_address_.erase(address);
        ::shutdown(fd, SHUT_RDWR);
        return;
    }
    const int watch_fd = ::dup(fd);
    if (watch_fd < 0) {
        if (held == 0) per_address_.erase(address);
        return;
    }
    ++held;
    const uint64_t id = next_id_++;
    const Clock::time_point now = Clock::now();
    connections_.emplace(id, Connection{watch_fd, address, now, now + limits_.headers, false, false, false, now});
    current_connection = id;
}

void ConnectionGuard::connection_queued() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++waiting_;
    yield_idle_workers();
}

void ConnectionGuard::run_connection(const std::function<void()>& work) {
    // Pool threads are reused, so what the last connection left behind must be cleared before the
    // next handshake.
    current_connection = 0;
    current_guard = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (waiting_ > 0) --waiting_;
        ++running_;
    }
    work();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
        const auto it = current_connection != 0 ? connections_.find(current_connection) : connections_.end();
        if (it != connections_.end()) {
            ::close(it->second.watch_fd);
            // Closing the descriptor and erasing the record happen under one lock, so the watchdog
            // cannot meet a record whose descriptor number is already closed.
            const auto held = per_address_.find(it->second.address);
            if (held != per_address_.end() && --held->second == 0) per_address_.erase(held);
            connections_.erase(it);
        }
    }
    current_connection = 0;
    current_guard = nullptr;
}

// Idle connections would hold their workers for the whole keep-alive time while new clients wait
// behind them (a crew allocating at once, a game server's admissions): one idle connection is
// shut for each connection that waits, the longest idle first. Its client reconnects when it
// has something to ask.
void ConnectionGuard::yield_idle_workers() {
    // The caller holds the mutex. With 4 workers all running, 2 waiting and 1 idle connection
    // already shut, one more is shut. If no idle one is left, the next reply_sent tries again.
    if (limits_.workers == 0 || running_ < limits_.workers) return;
    size_t yielding = 0;
    for (const auto& [id, c] : connections_) yielding += c.idle && c.shut ? 1 : 0;
    while (yielding < waiting_) {
        Connection* oldest = nullptr;
        for (auto& [id, c] : connections_) {
            if (c.idle && !c.shut && (!oldest || c.idle_since < oldest->idle_since)) oldest = &c;
        }
        if (!oldest) return;
        shut(*oldest);
        ++yielding;
    }
}

void ConnectionGuard::set_phase(Clock::time_point deadline, bool busy, bool close_now) {
    if (current_connection == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = connections_.find(current_connection);
    if (it == connections_.end()) return;
    Connection& c = it->second;
    c.deadline = deadline;
    c.busy = busy;
    c.idle = false;
    if (close_now || (!busy && stopping_)) shut(c);
}

void ConnectionGuard::headers_read() { set_phase(Clock::now() + limits_.body, true); }

// The largest time point is never reached, so until the reply is sent only the grace period of
// stop can shut this connection.
void ConnectionGuard::body_read() { set_phase(Clock::time_point::max(), true); }

void ConnectionGuard::reply_sent(bool close) {
    const Clock::time_point now = Clock::now();
    bool old = false;
    if (current_connection != 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = connections_.find(current_connection);
        old = it != connections_.end() && now - it->second.started > limits_.max_age;
    }
    // Nothing reports the start of the next request, so one deadline covers the idle wait and the
    // headers: 5 s + 10 s by default. The idle mark follows in a second step because set_phase
    // clears it and takes the mutex itself.
    set_phase(now + limits_.idle + limits_.headers, false, close || old);
    if (current_connection == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = connections_.find(current_connection);
    if (it == connections_.end()) return;
    it->second.idle = true;
    it->second.idle_since = now;
    yield_idle_workers();
}

// Returns without waiting; busy connections get until the deadline and are then shut by the
// watchdog. open_connections tells how many workers have not finished yet.
void ConnectionGuard::stop(std::chrono::milliseconds grace) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        stop_deadline_ = Clock::now() + grace;
        for (auto& [id, c] : connections_) {
            if (!c.busy) shut(c);
        }
    }
    wake_.notify_all();
}

size_t ConnectionGuard::open_connections() {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_.size();
}

// The caller holds the mutex. Shutdown acts on the socket, not on one descriptor, so it reaches
// the worker through the duplicate.
void ConnectionGuard::shut(Connection& c) {
    if (c.shut) return;
    // The worker's blocked read or write returns at once and it closes the connection.
    ::shutdown(c.watch_fd, SHUT_RDWR);
    c.shut = true;
}

void ConnectionGuard::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!ending_) {
        // A deadline is noticed up to about 100 ms late. Early wake-ups do no harm, as everything
        // is compared afresh.
        wake_.wait_for(lock, std::chrono::milliseconds(100));
        const Clock::time_point now = Clock::now();
        for (auto& [id, c] : connections_) {
            if (now >= c.deadline || (stopping_ && (!c.busy || now >= stop_deadline_))) shut(c);
        }
    }
}

}  // namespace marrowby::service
