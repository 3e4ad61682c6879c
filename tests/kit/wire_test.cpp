/*
 * Checks the packet layer between game client and listener: size limits, malformed packets, the
 * table of calls and the rule for stale state. The first test sends rows through one running
 * listener and reads the result from recorded signals and admission results, so each row has to
 * clear or count what earlier ones left. The other two call the encoder, decoder and freshness
 * filter directly. Limits are measured on a record's compact JSON and not on the encoded packet,
 * which can be larger.
 */
#include <gtest/gtest.h>

#include <optional>

#include "kit/listener_fixture.hpp"
#include "kit/wire.hpp"
#include "plume/bytes_codec.hpp"
#include "plume/json.hpp"

using namespace marrowby::testing;
using corvane::WireCall;

namespace {

// `base` with a "pad" text that makes its compact JSON exactly `bytes` long.
plume::Dictionary sized(const plume::Dictionary& of, size_t bytes) {
    // A deep copy keeps the caller's record unchanged, since several rows are built from the same
    // one.
    plume::Dictionary base = of.duplicate(true);
    base.set("pad", "");
    const size_t empty = plume::json_compact_size(plume::Variant(base));
    // The empty pad is measured first so that its key and quotes are counted; each "x" then adds
    // one byte. For an empty record and 200 bytes, {"pad":""} takes 10, leaving 190. `bytes` must
    // not be below the size with an empty pad, or the unsigned subtraction wraps.
    base.set("pad", std::string(bytes - empty, 'x'));
    EXPECT_EQ(plume::json_compact_size(plume::Variant(base)), bytes);
    return base;
}

std::vector<uint8_t> encoded(const plume::Variant& v) { return plume::encode_bytes(v).bytes; }

class KitWire : public ListenerFixture {};

// Every row runs against one listener: what a peer sends, and what the listener makes of it.
// Rows after admission end with a marker event on the reliable channel, so the row's own packet
// has been handled once the marker arrives; the connection must survive every row.
TEST_F(KitWire, PacketsAtAndPastTheLimitsBadCallsAndBadEncodingsNeverCrash) {
    constexpr size_t LIMIT = corvane::DEFAULT_MAX_PACKET_BYTES;
    const plume::Dictionary payload = RawWireClient::admission_payload("t", "a", "tok");
    plume::Dictionary input;
    input.set("sequence", 1);
    input.set("tick", 1);
    std::vector<uint8_t> truncated = corvane::encode_packet(WireCall::server_reliable_event, sized({}, 200));
    truncated.resize(truncated.size() / 2);
    // A valid call number followed by an encoded list, where a dictionary is expected.
    std::vector<uint8_t> list_record = {static_cast<uint8_t>(WireCall::server_reliable_event)};
    const auto list_bytes = encoded(plume::Variant(plume::Array{1, 2, 3}));
    list_record.insert(list_record.end(), list_bytes.begin(), list_bytes.end());
    std::vector<uint8_t> bad_call = corvane::encode_packet(WireCall::server_reliable_event, sized({}, 100));
    // The first byte of a packet holds the call number, and 42 is not in the call table.
    bad_call[0] = 42;
    std::vector<uint8_t> huge = corvane::encode_packet(WireCall::server_reliable_event, sized({}, 300 * 1024));

    enum Expect { VERIFIED, REFUSED_TOO_LARGE, INPUT_ARRIVES, EVENT_ARRIVES, NOTHING };
    struct Row {
        const char* name;
        bool admitted_first;
        std::optional<std::pair<WireCall, plume::Dictionary>> call;
        std::vector<uint8_t> raw;  // sent on the reliable channel when no call is given
        Expect expect;
        // On the state channel, unreliable: a reliable packet past the host's limit is never
        // acknowledged, so the transport ends that connection by time-out instead.
        bool raw_unreliable = false;
    };
    const Row rows[] = {
        {"admission at the limit", false, std::pair{WireCall::server_admission, sized(payload, LIMIT)}, {}, VERIFIED},
        {"admission one byte over",
         false,
         std::pair{WireCall::server_admission, sized(payload, LIMIT + 1)},
         {},
         REFUSED_TOO_LARGE},
        {"input at the limit", true, std::pair{WireCall::server_input, sized(input, LIMIT)}, {}, INPUT_ARRIVES},
        {"input one byte over", true, std::pair{WireCall::server_input, sized(input, LIMIT + 1)}, {}, NOTHING},
        {"event one byte over", true, std::pair{WireCall::server_reliable_event, sized({}, LIMIT + 1)}, {}, NOTHING},
        {"bad call number", true, std::nullopt, bad_call, NOTHING},
        {"no call at all", true, std::nullopt, {}, NOTHING},
        {"truncated encoding", true, std::nullopt, truncated, NOTHING},
        {"non-keyed record", true, std::nullopt, list_record, NOTHING},
        {"300 KiB packet", true, std::nullopt, huge, NOTHING, true},
    };
    start();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The listener and its signal list are shared by the rows, so leftovers would be counted
        // for the wrong one.
        signals.clear();
        RawWireClient& c = connect_client();
        if (row.admitted_first) admit(c, claims("lobby-1", 1, "alloc-1"));
        // The verifier's list is not cleared between rows. Taking the count after admit() leaves
        // this row's own admission out of the comparison.
        const size_t asked = admission.verified.size();
        if (row.call) {
            ASSERT_TRUE(c.send(row.call->first, row.call->second));
        } else {
            ASSERT_TRUE(c.send_raw(row.raw_unreliable ? corvane::CHANNEL_STATE : corvane::CHANNEL_RELIABLE,
                                   !row.raw_unreliable, row.raw));
        }
        if (row.admitted_first) {
            // The marker travels on the reliable channel and says nothing about the order on the
            // state channel, where the inputs and the 300 KiB packet go. These frames give those
            // packets time to arrive first.
            frames_for(20);
            plume::Dictionary marker;
            marker.set("type", "marker");
            c.send(WireCall::server_reliable_event, marker);
            ASSERT_TRUE(frames_until([&] {
                for (const auto& s : of("reliable_event_received"))
                    if (s.args[1].as_dictionary().get_string("type") == "marker") return true;
                return false;
            }));
        } else {
            // Waits for either outcome, so a wrongly refused admission fails in the switch below
            // with its result printed instead of by time-out.
            ASSERT_TRUE(frames_until([&] {
                return admission.verified.size() > asked || !c.records(WireCall::client_admission_result).empty();
            }));
        }
        // The marker is itself a reliable event, so it is taken off the count in rows that sent
        // one.
        const size_t events = of("reliable_event_received").size() - (row.admitted_first ? 1 : 0);
        switch (row.expect) {
            case VERIFIED:
                ASSERT_EQ(admission.verified.size(), asked + 1)
                    << plume::json_write(plume::Variant(c.records(WireCall::client_admission_result)[0]));
                EXPECT_EQ(admission.verified.back().second, row.call->second);
                break;
            case REFUSED_TOO_LARGE:
                // The size is checked before the verifier is asked, so its count stays the same.
                EXPECT_EQ(admission.verified.size(), asked);
                EXPECT_EQ(c.records(WireCall::client_admission_result)[0].get_string("reason"),
                          "admission_payload_too_large");
                break;
            case INPUT_ARRIVES:
                ASSERT_EQ(of("input_received").size(), 1u);
                EXPECT_EQ(of("input_received")[0].args[1].as_dictionary(), row.call->second);
                break;
            case EVENT_ARRIVES: EXPECT_EQ(events, 1u); break;
            case NOTHING:
                EXPECT_TRUE(of("input_received").empty());
                EXPECT_EQ(events, 0u);
                break;
        }
        // Malformed packets are dropped without ending the connection. The refused admission is
        // left out of this check.
        if (row.expect != REFUSED_TOO_LARGE) {
            EXPECT_TRUE(c.is_connected());
        }
    }
}

TEST_F(KitWire, CallTableAndPacketsRoundTrip) {
    // Each call: its own number, its channel and delivery.
    struct Expected {
        WireCall call;
        int channel;
        bool reliable;
        bool on_server;
    };
    // A snapshot shares channel 1 with inputs and deltas but is the one sent reliably there.
    const Expected expected[] = {
        {WireCall::server_admission, 0, true, true},
        {WireCall::server_input, 1, false, true},
        {WireCall::server_reliable_event, 0, true, true},
        {WireCall::server_ping, 2, false, true},
        {WireCall::client_admission_result, 0, true, false},
        {WireCall::client_snapshot, 1, true, false},
        {WireCall::client_delta, 1, false, false},
        {WireCall::client_reliable_event, 0, true, false},
        {WireCall::client_pong, 2, false, false},
    };
    for (const Expected& e : expected) {
        const auto& call_entry = corvane::wire_call_spec(e.call);
        SCOPED_TRACE(std::string(call_entry.name));
        EXPECT_EQ(call_entry.channel, e.channel);
        EXPECT_EQ(call_entry.reliable, e.reliable);
        EXPECT_EQ(call_entry.runs_on_server, e.on_server);
        plume::Dictionary r;
        r.set("type", std::string(call_entry.name));
        const auto packet = corvane::encode_packet(e.call, r);
        const auto back = corvane::decode_packet(packet, 65536);
        ASSERT_TRUE(back.ok()) << back.error;
        EXPECT_EQ(back.call, e.call);
        EXPECT_EQ(back.record, r);
    }
    // The lookup by plain number gives a null pointer for a number outside the table, here just
    // below and just above the nine calls.
    EXPECT_EQ(corvane::wire_call_spec(0), nullptr);
    EXPECT_EQ(corvane::wire_call_spec(10), nullptr);
    // The packet limit holds the worst growth: floats at the size limit ("1e-09," each, which only
    // 8 bytes hold) still decode.
    plume::Array floats;
    plume::Dictionary r;
    r.set("f", floats);
    // Filling `floats` after it was set into `r` works because both refer to the same array; with
    // a copy the packet would stay tiny and the size check below would fail. The count is 65529 /
    // 6 = 10921, and the JSON takes 6 * 10921 + 7 = 65533 bytes, just within the limit. At 8 bytes
    // each, the floats alone take 87368 bytes encoded.
    for (int i = 0; i < (65536 - 7) / 6; ++i) floats.push_back(1e-9);
    EXPECT_LE(plume::json_compact_size(plume::Variant(r)), 65536u);
    const auto packet = corvane::encode_packet(WireCall::client_delta, r);
    EXPECT_GT(packet.size(), 65536u);
    EXPECT_TRUE(corvane::decode_packet(packet, 65536).ok());
}

TEST_F(KitWire, FreshnessEqualPassesLowerIsStaleAbsentAlwaysFreshCloseForgets) {
    const auto seq = [](std::optional<int64_t> s) {
        plume::Dictionary p;
        // Without a value the key is left out altogether, which is a different case from a
        // sequence of zero.
        if (s) p.set("state_sequence", *s);
        return p;
    };
    struct Step {
        const char* name;
        std::optional<int64_t> sequence;  // nullopt: absent
        bool close_first;
        bool fresh;
    };
    // The steps share one filter, so their order matters. The absent and the negative sequence
    // pass without moving the mark: 11 is still stale afterwards because 12 remains the highest
    // seen.
    const Step steps[] = {
        {"first snapshot", 10, false, true},
        {"delta of the same step", 10, false, true},
        {"newer", 12, false, true},
        {"lower", 11, false, false},
        {"absent", std::nullopt, false, true},
        {"negative", -3, false, true},
        {"still lower after absent", 11, false, false},
        {"low after a close", 2, true, true},
        {"lower than that", 1, false, false},
    };
    corvane::StateFreshness freshness;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Forgetting the mark lets a new connection count from low numbers again: 2 passes after
        // the reset, and 1 is then stale against it.
        if (s.close_first) freshness.reset();
        EXPECT_EQ(freshness.accept(seq(s.sequence)), s.fresh);
    }
}

}  // namespace
