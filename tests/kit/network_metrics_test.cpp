/*
 * Feeds pings, pongs, state packets and corrections to a metrics object and checks the record that
 * `snapshot()` makes of them. The first test runs a table of cases, each with a function that
 * feeds a new object and one that checks its record, so no case depends on another. The second
 * fixes the order of the record's keys and checks that a reset object equals a new one. Nothing
 * here uses a clock or a network, as round-trip times are passed in as numbers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kit/network_metrics.hpp"

namespace {

using corvane::CorvaneNetworkMetrics;

struct MetricsCase {
    const char* name;
    std::function<void(CorvaneNetworkMetrics&)> feed;
    std::function<void(const plume::Dictionary&)> check;
};

// Values are compared exactly, as `Variant` doubles. That works because the record holds rounded
// numbers; a change of rounding shows up here as well as a change of formula.
TEST(KitMetrics, ExamplesOfTheRecord) {
    const MetricsCase cases[] = {
        {"before any pong", [](CorvaneNetworkMetrics&) {},
         [](const plume::Dictionary& r) {
             // -1 marks a ping not yet measured, which keeps it apart from a real round trip of 0
             // ms. Jitter has no such mark and starts at 0.
             EXPECT_EQ(r.get("ping_ms"), plume::Variant(-1.0));
             EXPECT_EQ(r.get("jitter_ms"), plume::Variant(0.0));
         }},
        {"pongs of 100 then 200 ms",
         [](CorvaneNetworkMetrics& m) {
             m.record_pong(100.0, 1);
             m.record_pong(200.0, 2);
         },
         [](const plume::Dictionary& r) {
             // The first pong sets the ping and later ones move it by a fifth of the difference:
             // 100 + 0.2 * (200 - 100) = 120. Jitter is the step between neighbouring samples,
             // here 100, and is not smoothed in that way.
             EXPECT_EQ(r.get("ping_ms"), plume::Variant(120.0));
             EXPECT_EQ(r.get("jitter_ms"), plume::Variant(100.0));
             EXPECT_EQ(r.get_int("last_sequence_received"), 2);
             EXPECT_EQ(r.get_int("received_packets"), 2);
         }},
        {"three pings, two pongs",
         [](CorvaneNetworkMetrics& m) {
             for (int i = 0; i < 3; ++i) m.record_ping_sent();
             m.record_pong(10.0, 1);
             m.record_pong(10.0, 2);
         },
         [](const plume::Dictionary& r) {
             // One of three pings has no pong: 1 / 3 is 33.33 %, kept to one decimal.
             EXPECT_EQ(r.get("ping_loss_percent"), plume::Variant(33.3));
             EXPECT_EQ(r.get_int("sent_packets"), 3);
         }},
        {"a fourth ping in flight counts as lost",
         [](CorvaneNetworkMetrics& m) {
             for (int i = 0; i < 3; ++i) m.record_ping_sent();
             m.record_pong(10.0, 1);
             m.record_pong(10.0, 2);
             // Sent after both pongs, so it has had no chance of an answer, yet it counts at once:
             // (4 - 2) / 4 is 50 %.
             m.record_ping_sent();
         },
         [](const plume::Dictionary& r) { EXPECT_EQ(r.get("ping_loss_percent"), plume::Variant(50.0)); }},
        {"state sequences 1, 2, 5",
         [](CorvaneNetworkMetrics& m) {
             for (int64_t s : {1, 2, 5}) m.record_state_packet(s);
         },
         [](const plume::Dictionary& r) {
             EXPECT_EQ(r.get_int("state_packets_received"), 3);
             // The jump from 2 to 5 leaves out 3 and 4. The loss is taken from all packets
             // expected, received and missing: 2 / (3 + 2) is 40 %.
             EXPECT_EQ(r.get_int("state_packets_missing"), 2);
             EXPECT_EQ(r.get("packet_loss_percent"), plume::Variant(40.0));
         }},
        {"a late 4 and a negative sequence change nothing",
         [](CorvaneNetworkMetrics& m) {
             // Only a sequence above the last one counts. The late 4 does not lower the missing
             // count either, and the repeated 5 is not received twice.
             for (int64_t s : {1, 2, 5, 4, -3, 5}) m.record_state_packet(s);
         },
         [](const plume::Dictionary& r) {
             EXPECT_EQ(r.get_int("state_packets_received"), 3);
             EXPECT_EQ(r.get_int("state_packets_missing"), 2);
             EXPECT_EQ(r.get_int("last_state_sequence"), 5);
         }},
        {"a first sequence of 10 counts no gap", [](CorvaneNetworkMetrics& m) { m.record_state_packet(10); },
         [](const plume::Dictionary& r) {
             // The first sequence is the starting point, so a listener that joins at 10 is not
             // charged for 1 to 9.
             EXPECT_EQ(r.get_int("state_packets_missing"), 0);
             EXPECT_EQ(r.get("packet_loss_percent"), plume::Variant(0.0));
         }},
        {"corrections of -3 and 4",
         [](CorvaneNetworkMetrics& m) {
             m.record_reconciliation(-3.0);
             m.record_reconciliation(4.0);
         },
         [](const plume::Dictionary& r) {
             EXPECT_EQ(r.get_int("reconciliations"), 2);
             EXPECT_EQ(r.get("max_prediction_error"), plume::Variant(4.0));
             EXPECT_EQ(r.get("average_prediction_error"), plume::Variant(2.0));
         }},
        {"after 130 pongs only the last 120 enter the jitter",
         [](CorvaneNetworkMetrics& m) {
             // Ten wild samples first, then 120 that alternate by 10 ms.
             for (int i = 0; i < 10; ++i) m.record_pong(i % 2 ? 1000.0 : 0.0);
             // These push the ten wild samples out of the window, leaving steps of exactly 10 ms.
             // Were the last wild 1000 still in, its step of 950 down to 50 would lift the mean to
             // about 17.8.
             for (int i = 0; i < 120; ++i) m.record_pong(i % 2 ? 60.0 : 50.0);
         },
         [](const plume::Dictionary& r) { EXPECT_EQ(r.get("jitter_ms"), plume::Variant(10.0)); }},
        {"halves round upward",
         [](CorvaneNetworkMetrics& m) {
             // Both inputs are exact in binary, so they are true halves at the digit being
             // rounded: one decimal for the ping, two for the error. Rounding halves to even would
             // give 12.2 and 0.12.
             m.record_pong(12.25);
             m.record_reconciliation(0.125);
         },
         [](const plume::Dictionary& r) {
             EXPECT_EQ(r.get("ping_ms"), plume::Variant(12.3));
             EXPECT_EQ(r.get("max_prediction_error"), plume::Variant(0.13));
         }},
    };
    for (const MetricsCase& c : cases) {
        SCOPED_TRACE(c.name);
        CorvaneNetworkMetrics m;
        c.feed(m);
        c.check(m.snapshot());
    }
}

TEST(KitMetrics, RecordKeysInOrderAndResetEmptiesEverything) {
    CorvaneNetworkMetrics m;
    m.record_pong(40.0, 3);
    m.record_state_packet(4);
    m.record_reconnect();
    const plume::Dictionary r = m.snapshot();
    const char* keys[] = {"ping_ms",
                          "jitter_ms",
                          "packet_loss_percent",
                          "ping_loss_percent",
                          "sent_packets",
                          "received_packets",
                          "ping_sent_packets",
                          "ping_received_packets",
                          "last_sequence_received",
                          "state_packets_received",
                          "state_packets_missing",
                          "last_state_sequence",
                          "reconnects",
                          "reconciliations",
                          "max_prediction_error",
                          "average_prediction_error"};
    // Fatal on purpose: the loop below runs over the record's size and would read past `keys` if
    // the record were longer.
    ASSERT_EQ(r.size(), std::size(keys));
    for (size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r.key_at(i).str(), keys[i]);
    m.reset();
    EXPECT_EQ(m.snapshot(), CorvaneNetworkMetrics().snapshot());
    // Checked apart from the record, which has no key for the stored samples; leftovers would
    // otherwise show only in a later jitter.
    EXPECT_TRUE(m.samples().empty());
}

}  // namespace
