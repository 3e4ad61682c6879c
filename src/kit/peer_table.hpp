#pragma once
// One listener's connections and where each stands: asked nothing yet, being verified, admitted,
// refused (on its way out) or closing. Every change of state is one of the transitions below, each
// allowed only from the states it names and checked against the table's rules; the deadlines of
// every state live here too, so a sweep finds each peer whose time is up. Used on the main thread
// by the native listener and the server node's browser side; ids are the transport's.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plume/variant.hpp"

namespace corvane {

enum class PeerState { AwaitingAdmission, Verifying, Admitted, Refused, Closing };

const char* peer_state_name(PeerState state);

struct Peer {
    PeerState state = PeerState::AwaitingAdmission;
    int64_t connected_ms = 0;
    // AwaitingAdmission and Verifying: when the admission window closes. Refused and Closing: when
    // the connection is dropped. Admitted: none (0).
    int64_t deadline_ms = 0;
    // Its admission request came (when): the window runs its full length.
    bool asked = false;
    int64_t asked_ms = 0;
    // The claims of an admitted session, kept while a refused or closing one is on its way out.
    plume::Dictionary claims;
    bool had_session = false;
    // Whether the end of its session is reported to the admission service.
    bool report_end = true;
    // Refused or Closing, and the transport has been asked to end it: its end is on the way.
    bool dropped = false;
};

struct PeerTimes {
    int64_t silent_ms = 3000;  // asked nothing yet
    int64_t admission_ms = 15000;
    // Whether the full window counts from the request rather than from the connection.
    bool window_from_request = false;
};

class PeerTable {
public:
    explicit PeerTable(PeerTimes times = {}) : times_(times) {}

    // Each transition returns false, and changes nothing, from a state it does not start from.
    // New connection: AwaitingAdmission until now + the silent time.
    bool connect(int64_t id, int64_t now_ms);
    // The admission request came (AwaitingAdmission): the window runs the admission time from the
    // connection, or from now.
    bool ask(int64_t id, int64_t now_ms);
    // AwaitingAdmission -> Verifying.
    bool begin_verifying(int64_t id);
    // Verifying -> AwaitingAdmission: the verification's answer came.
    bool end_verifying(int64_t id);
    // AwaitingAdmission or Verifying -> Admitted with a copy of the claims.
    bool admit(int64_t id, const plume::Dictionary& claims);
    // Any state but Refused -> Refused, dropped at now + delay (an earlier drop stands); an admitted
    // session's claims go with it, for the report at its end.
    bool refuse(int64_t id, int64_t now_ms, int64_t drop_delay_ms);
    // Any state -> Closing (a refused one stays Refused), dropped at now + delay or earlier.
    bool close(int64_t id, int64_t now_ms, int64_t drop_delay_ms);
    // Whether the end of the session is reported; for any known peer.
    bool set_report_end(int64_t id, bool report);
    // Refused or Closing, due: the transport was asked to end the connection.
    bool mark_dropped(int64_t id);
    // The connection ended: its record, which leaves the table.
    std::optional<Peer> remove(int64_t id);

    // AwaitingAdmission and Verifying peers whose window has closed; Refused and Closing peers whose
    // drop is due and not yet asked for.
    std::vector<int64_t> windows_closed(int64_t now_ms) const;
    std::vector<int64_t> drops_due(int64_t now_ms) const;

    const Peer* find(int64_t id) const;
    bool is(int64_t id, PeerState state) const;
    bool admitted(int64_t id) const { return is(id, PeerState::Admitted); }
    size_t count(PeerState state) const;
    size_t size() const { return peers_.size(); }
    std::vector<int64_t> ids(PeerState state) const;
    const std::map<int64_t, Peer>& peers() const { return peers_; }

    // The first rule a peer breaks, or "" (the fuzzer checks the whole table after every event).
    std::string broken_rule(int64_t id, const Peer& peer) const;
    std::string broken_rule() const;
    const PeerTimes& times() const { return times_; }

private:
    // Asserts that the peer keeps the rules after a transition.
    void checked(int64_t id) const;

    PeerTimes times_;
    std::map<int64_t, Peer> peers_;
};

}  // namespace corvane
