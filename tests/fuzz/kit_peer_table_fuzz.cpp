// libFuzzer target for a listener's table of connections: the input is a sequence of events
// (connections, admission requests, the admission service's answers, time passing, disconnects,
// the transport's ends), applied as the native listener applies them. After each one no peer
// breaks the table's rules, and after each sweep no peer outlives its deadline.
//
// The fuzz build makes it a libFuzzer program; the test build replays its corpus (see README).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/peer_table.hpp"

namespace {

constexpr size_t CAPACITY = 3;
constexpr int64_t REFUSAL_DROP_MS = 150;
constexpr int64_t DISCONNECT_DROP_MS = 100;

void fail(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::abort();
}

// The time's up for nobody after a sweep at `now`.
void nobody_overdue(const corvane::PeerTable& table, int64_t now) {
    for (const auto& [id, p] : table.peers()) {
        const bool waiting =
            p.state == corvane::PeerState::AwaitingAdmission || p.state == corvane::PeerState::Verifying;
        if (waiting && now >= p.deadline_ms) fail("peer " + std::to_string(id) + " outlived its window");
        if (!waiting && p.state != corvane::PeerState::Admitted && !p.dropped && now >= p.deadline_ms)
            fail("peer " + std::to_string(id) + " outlived its drop");
    }
}

void refuse(corvane::PeerTable& table, int64_t id, int64_t now) { table.refuse(id, now, REFUSAL_DROP_MS); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using corvane::PeerState;
    // Both ways of counting the admission window, by the input's first byte.
    corvane::PeerTable table(corvane::PeerTimes{3000, 15000, size > 0 && data[0] >= 128});
    int64_t now = 1000;
    plume::Dictionary claims;
    claims.set("allocation_id", "alloc");
    for (size_t i = 1; i + 1 < size; i += 2) {
        const uint8_t op = data[i] % 8;
        const int64_t id = 2 + data[i + 1] % 8;
        switch (op) {
            case 0: table.connect(id, now); break;
            case 1:  // an admission request
                if (table.is(id, PeerState::Verifying) || table.is(id, PeerState::Refused)) break;
                if (table.admitted(id)) {
                    refuse(table, id, now);  // asked twice
                } else if (table.count(PeerState::Admitted) >= CAPACITY) {
                    refuse(table, id, now);
                } else if (table.ask(id, now)) {
                    table.begin_verifying(id);
                }
                break;
            case 2:  // the service accepted
                if (table.end_verifying(id)) {
                    if (table.count(PeerState::Admitted) >= CAPACITY) refuse(table, id, now);
                    else table.admit(id, claims);
                }
                break;
            case 3:  // the service refused
                if (table.end_verifying(id)) refuse(table, id, now);
                break;
            case 4: {  // time passes, then the frame's sweep
                now += (data[i + 1] >> 3) * 250;
                for (const int64_t late : table.windows_closed(now)) refuse(table, late, now);
                for (const int64_t due : table.drops_due(now)) table.mark_dropped(due);
                nobody_overdue(table, now);
                break;
            }
            case 5: table.close(id, now, DISCONNECT_DROP_MS); break;
            case 6: table.set_report_end(id, false); break;
            case 7: {  // the transport reports the end
                const auto gone = table.remove(id);
                if (gone && gone->had_session && gone->claims.get_string("allocation_id") != "alloc")
                    fail("a session ended without its claims");
                break;
            }
        }
        if (table.count(PeerState::Admitted) > CAPACITY) fail("more admitted than the capacity");
        const std::string broken = table.broken_rule();
        if (!broken.empty()) fail(broken);
    }
    return 0;
}

#include "fuzz_replay.hpp"
