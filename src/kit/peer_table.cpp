/*
 * Holds one record per connection id and moves it between states, with the current time passed in
 * by the caller. A transition looks the peer up, tests its state, edits the record and, where a
 * rule could be affected, has it checked. The sweeps only list ids whose deadline has come; the
 * caller then refuses or closes a peer, marks it dropped once the transport was asked, and removes
 * it when the connection has ended.
 */
#include "kit/peer_table.hpp"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>

namespace corvane {

const char* peer_state_name(PeerState state) {
    switch (state) {
        case PeerState::AwaitingAdmission: return "AwaitingAdmission";
        case PeerState::Verifying: return "Verifying";
        case PeerState::Admitted: return "Admitted";
        case PeerState::Refused: return "Refused";
        case PeerState::Closing: return "Closing";
    }
    // Reached only by a value outside the enumerators; with no default case, compilers can warn
    // when a new state lacks a name.
    return "?";
}

namespace {

// The two helpers split the meaning of the deadline: for waiting peers it ends the admission
// window, for leaving ones it is the drop time.
bool waiting(PeerState s) { return s == PeerState::AwaitingAdmission || s == PeerState::Verifying; }
bool leaving(PeerState s) { return s == PeerState::Refused || s == PeerState::Closing; }

}  // namespace

std::string PeerTable::broken_rule(int64_t id, const Peer& p) const {
    const std::string who = "peer " + std::to_string(id) + " (" + peer_state_name(p.state) + "): ";
    if (waiting(p.state)) {
        if (p.had_session || !p.claims.empty()) return who + "claims before admission";
        // The deadline is worked out again from the stored times, so a transition that moves one
        // without the other is caught.
        const int64_t from = p.asked && times_.window_from_request ? p.asked_ms : p.connected_ms;
        const int64_t window = p.asked ? times_.admission_ms : times_.silent_ms;
        if (p.deadline_ms != from + window) return who + "window is not its own";
        if (p.state == PeerState::Verifying && !p.asked) return who + "verified without asking";
    }
    if (p.state == PeerState::Admitted && (!p.had_session || p.deadline_ms != 0))
        return who + "admitted without a session, or with a deadline";
    // Zero stands for no deadline, so a leaving peer needs a positive one.
    if (leaving(p.state) && p.deadline_ms <= 0) return who + "leaving without a drop time";
    if (p.dropped && !leaving(p.state)) return who + "dropped while staying";
    // The reverse is allowed: a session may have been admitted with empty claims.
    if (!p.had_session && !p.claims.empty()) return who + "claims without a session";
    return "";
}

std::string PeerTable::broken_rule() const {
    for (const auto& [id, peer] : peers_) {
        std::string broken = broken_rule(id, peer);
        if (!broken.empty()) return broken;
    }
    return "";
}

// Runs after the edit, so it sees the finished state. With NDEBUG defined it does nothing;
// otherwise a broken rule ends the process.
void PeerTable::checked(int64_t id) const {
#ifndef NDEBUG
    const auto it = peers_.find(id);
    if (it == peers_.end()) return;
    const std::string broken = broken_rule(id, it->second);
    if (!broken.empty()) {
        std::fprintf(stderr, "PeerTable rule broken: %s\n", broken.c_str());
        std::abort();
    }
#else
    (void)id;
#endif
}

bool PeerTable::connect(int64_t id, int64_t now_ms) {
    // A known id keeps its record and its running window.
    if (peers_.count(id)) return false;
    Peer& p = peers_[id];
    p.connected_ms = now_ms;
    p.deadline_ms = now_ms + times_.silent_ms;
    checked(id);
    return true;
}

bool PeerTable::ask(int64_t id, int64_t now_ms) {
    auto it = peers_.find(id);
    if (it == peers_.end() || it->second.state != PeerState::AwaitingAdmission) return false;
    Peer& p = it->second;
    // Only the first request sets the time, so asking again cannot stretch the window.
    if (!p.asked) p.asked_ms = now_ms;
    p.asked = true;
    // With the default times, connected at 1000 and asked at 2000, the deadline moves from 4000 to
    // 16000, or to 17000 when counted from the request.
    p.deadline_ms = (times_.window_from_request ? p.asked_ms : p.connected_ms) + times_.admission_ms;
    checked(id);
    return true;
}

// The deadline is left alone, so the window keeps running during verification.
bool PeerTable::begin_verifying(int64_t id) {
    auto it = peers_.find(id);
    if (it == peers_.end() || it->second.state != PeerState::AwaitingAdmission || !it->second.asked) return false;
    it->second.state = PeerState::Verifying;
    checked(id);
    return true;
}

bool PeerTable::end_verifying(int64_t id) {
    auto it = peers_.find(id);
    if (it == peers_.end() || it->second.state != PeerState::Verifying) return false;
    // The asked flag stays set, so verification can begin again without a new request.
    it->second.state = PeerState::AwaitingAdmission;
    checked(id);
    return true;
}

bool PeerTable::admit(int64_t id, const plume::Dictionary& claims) {
    auto it = peers_.find(id);
    // The deadline is not consulted: a peer past its window can still be admitted until the caller
    // acts on the sweep.
    if (it == peers_.end() || !waiting(it->second.state)) return false;
    Peer& p = it->second;
    p.state = PeerState::Admitted;
    p.deadline_ms = 0;
    p.claims = claims.duplicate(true);
    p.had_session = true;
    checked(id);
    return true;
}

bool PeerTable::refuse(int64_t id, int64_t now_ms, int64_t drop_delay_ms) {
    auto it = peers_.find(id);
    if (it == peers_.end() || it->second.state == PeerState::Refused) return false;
    Peer& p = it->second;
    // At least 1 ms is added so that the drop time stays above zero even at time 0 with no delay.
    const int64_t at = now_ms + std::max<int64_t>(drop_delay_ms, 1);
    // Only a closing peer's deadline is a drop time worth comparing: due at 500 and refused with
    // 700, it keeps 500. An admitted peer's 0 would wrongly win the minimum.
    p.deadline_ms = p.state == PeerState::Closing ? std::min(p.deadline_ms, at) : at;
    p.state = PeerState::Refused;
    checked(id);
    return true;
}

bool PeerTable::close(int64_t id, int64_t now_ms, int64_t drop_delay_ms) {
    auto it = peers_.find(id);
    if (it == peers_.end()) return false;
    Peer& p = it->second;
    const int64_t at = now_ms + std::max<int64_t>(drop_delay_ms, 1);
    if (leaving(p.state)) {
        // Closing again can bring the drop forward but never put it off, and the state stays as it
        // was.
        p.deadline_ms = std::min(p.deadline_ms, at);
    } else {
        p.state = PeerState::Closing;
        p.deadline_ms = at;
    }
    checked(id);
    return true;
}

bool PeerTable::set_report_end(int64_t id, bool report) {
    auto it = peers_.find(id);
    if (it == peers_.end()) return false;
    // No rule reads this flag, so no check follows.
    it->second.report_end = report;
    return true;
}

bool PeerTable::mark_dropped(int64_t id) {
    auto it = peers_.find(id);
    if (it == peers_.end() || !leaving(it->second.state)) return false;
    // Takes the peer out of the due drops, so later sweeps do not list it again while its end is
    // on the way.
    it->second.dropped = true;
    return true;
}

std::optional<Peer> PeerTable::remove(int64_t id) {
    auto it = peers_.find(id);
    if (it == peers_.end()) return std::nullopt;
    // Moved out first, because erasing destroys the stored record.
    Peer p = std::move(it->second);
    peers_.erase(it);
    return p;
}

// The deadline itself counts as closed. Returning ids lets the caller change or remove peers while
// walking the list; a peer is listed again on each call until its state changes.
std::vector<int64_t> PeerTable::windows_closed(int64_t now_ms) const {
    std::vector<int64_t> out;
    for (const auto& [id, p] : peers_)
        if (waiting(p.state) && now_ms >= p.deadline_ms) out.push_back(id);
    return out;
}

std::vector<int64_t> PeerTable::drops_due(int64_t now_ms) const {
    std::vector<int64_t> out;
    for (const auto& [id, p] : peers_)
        if (leaving(p.state) && !p.dropped && now_ms >= p.deadline_ms) out.push_back(id);
    return out;
}

// The pointer survives other peers being added or removed, but not the removal of this one.
const Peer* PeerTable::find(int64_t id) const {
    const auto it = peers_.find(id);
    return it == peers_.end() ? nullptr : &it->second;
}

// An unknown id is in no state, so the answer is false.
bool PeerTable::is(int64_t id, PeerState state) const {
    const Peer* p = find(id);
    return p && p->state == state;
}

size_t PeerTable::count(PeerState state) const {
    size_t n = 0;
    for (const auto& [id, p] : peers_) n += p.state == state ? 1 : 0;
    return n;
}

std::vector<int64_t> PeerTable::ids(PeerState state) const {
    std::vector<int64_t> out;
    for (const auto& [id, p] : peers_)
        if (p.state == state) out.push_back(id);
    return out;
}

}  // namespace corvane
