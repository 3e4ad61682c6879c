/*
 * Tallies refused messages per peer and prints a throttled error line for them; recording creates
 * a peer's entry, the queries only read it, and forgetting a peer erases its counts and throttle
 * state together.
 */
#include "game/protocol/dispatch.hpp"

#include <chrono>

#include "plume/log.hpp"

namespace marrowby::protocol {

namespace {
constexpr int64_t LINE_INTERVAL_MS = 1000;
// The kind a refusal is counted under: unknown kinds all count as one, so a peer cannot grow the
// table with names of its own.
constexpr std::string_view UNKNOWN = "unknown";
}  // namespace

RefusalLog::RefusalLog(std::string who, Clock now_ms) : who_(std::move(who)), now_ms_(std::move(now_ms)) {
    if (!now_ms_) {
        // A steady clock never steps back, so the interval test survives changes to the system
        // time.
        now_ms_ = [] {
            using namespace std::chrono;
            return static_cast<int64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
        };
    }
}

void RefusalLog::record(int64_t peer, const Refusal& refusal) {
    Peer& p = peers_[peer];
    const std::string_view kind = refusal.kind.empty() ? UNKNOWN : std::string_view(refusal.kind);
    auto it = p.by_kind.find(kind);
    if (it == p.by_kind.end()) it = p.by_kind.emplace(std::string(kind), 0).first;
    ++it->second;
    ++p.total;
    ++p.since_line;
    const int64_t now = now_ms_();
    // Refusals at 5000, 5200, 5900 and 6000 ms print at 5000 (1 message) and 6000 (3). Held-back
    // ones wait for the peer's next refusal, as no timer flushes them.
    if (p.logged && now - p.last_line_ms < LINE_INTERVAL_MS) return;
    plume::print_error("Marrowby " + who_ + " refused " + std::to_string(p.since_line) + " message(s) from peer " +
                       std::to_string(peer) + "; last: " + refusal.text());
    p.logged = true;
    p.last_line_ms = now;
    p.since_line = 0;
}

int64_t RefusalLog::count(int64_t peer, std::string_view kind) const {
    const auto p = peers_.find(peer);
    if (p == peers_.end()) return 0;
    // An empty kind maps as in record, so both reach the same counter.
    const auto k = p->second.by_kind.find(kind.empty() ? UNKNOWN : kind);
    return k == p->second.by_kind.end() ? 0 : k->second;
}

int64_t RefusalLog::total(int64_t peer) const {
    const auto p = peers_.find(peer);
    return p == peers_.end() ? 0 : p->second.total;
}

void RefusalLog::forget(int64_t peer) { peers_.erase(peer); }

}  // namespace marrowby::protocol
