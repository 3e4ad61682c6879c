/*
 * Looks up host names without holding up the caller. start() puts a fresh record in lookup_ and
 * shares it with a detached thread, which fills it under the record's mutex; poll() takes the
 * answer out under the same mutex and lets the record go. Literals, empty names and refused starts
 * are answered on the calling thread, through the same record.
 */
#include "kit/host_resolver.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace corvane {

namespace {

// Lookups still running, abandoned ones included: a resolver that hangs on a dead name server
// must not let threads pile up behind it.
std::atomic<int> running_lookups{0};
constexpr int MAX_RUNNING_LOOKUPS = 8;
// Longer names are refused by the resolver anyway.
constexpr size_t MAX_HOST_CHARS = 253;

}  // namespace

// Owned jointly by the resolver and its worker, so a worker whose lookup was abandoned still has a
// record to write to.
struct HostResolver::Lookup {
    std::mutex mutex;
    bool done = false;
    Answer answer;
};

HostResolver::HostResolver() = default;

HostResolver::~HostResolver() { cancel(); }

bool HostResolver::is_ipv4_literal(const std::string& host) {
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

HostResolver::Answer HostResolver::resolve_now(const std::string& host) {
    Answer answer;
    // A zero byte inside the name would end it early at c_str(), and a different host would be
    // looked up.
    if (host.empty() || host.size() > MAX_HOST_CHARS || host.find('\0') != std::string::npos) {
        answer.error = "invalid host name";
        return answer;
    }
    if (is_ipv4_literal(host)) {
        answer.ok = true;
        answer.address = host;
        return answer;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;  // the transport speaks IPv4 only
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int code = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (code != 0 || found == nullptr) {
        answer.error = code != 0 ? gai_strerror(code) : "no IPv4 address";
        if (found) freeaddrinfo(found);
        return answer;
    }
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) {
        answer.ok = true;
        answer.address = text;
    } else {
        answer.error = "no IPv4 address";
    }
    freeaddrinfo(found);
    return answer;
}

void HostResolver::start(const std::string& host) {
    cancel();
    auto lookup = std::make_shared<Lookup>();
    lookup_ = lookup;
    if (is_ipv4_literal(host) || host.empty()) {
        lookup->answer = resolve_now(host);
        lookup->done = true;
        return;
    }
    // fetch_add returns the count before this lookup: with 8 running it gives 8, so the ninth is
    // refused and its increment taken back.
    if (running_lookups.fetch_add(1) >= MAX_RUNNING_LOOKUPS) {
        running_lookups.fetch_sub(1);
        lookup->answer.error = "too many host name lookups under way";
        lookup->done = true;
        return;
    }
    std::thread([lookup, host] {
        Answer answer = resolve_now(host);
        {
            const std::lock_guard<std::mutex> lock(lookup->mutex);
            lookup->answer = std::move(answer);
            lookup->done = true;
        }
        running_lookups.fetch_sub(1);
    }).detach();
}

// Neither stops nor waits for the thread, which keeps its place in running_lookups until it ends.
void HostResolver::cancel() { lookup_.reset(); }

bool HostResolver::busy() const {
    if (!lookup_) return false;
    const std::lock_guard<std::mutex> lock(lookup_->mutex);
    return !lookup_->done;
}

std::optional<HostResolver::Answer> HostResolver::poll() {
    if (!lookup_) return std::nullopt;
    std::optional<Answer> out;
    {
        const std::lock_guard<std::mutex> lock(lookup_->mutex);
        if (!lookup_->done) return std::nullopt;
        out = std::move(lookup_->answer);
    }
    // Only after the lock is released: this may free the record together with its mutex.
    lookup_.reset();
    return out;
}

}  // namespace corvane
