#pragma once
// The quality of one realtime connection as its client sees it: smoothed ping, jitter over the
// last round trips, lost pings, state packets missing by sequence, reconnections and the size of
// the corrections the caller reports. A plain value: no timers, fed by its owner.
#include <cstdint>
#include <deque>

#include "plume/variant.hpp"

namespace corvane {

class CorvaneNetworkMetrics {
public:
    static constexpr size_t MAX_SAMPLES = 120;

    void reset();
    // Every input and ping sent.
    void record_sent();
    void record_ping_sent();
    // A matched pong: its round trip and its ping's sequence (-1 when unknown).
    void record_pong(double round_trip_ms, int64_t sequence = -1);
    // An accepted delta's "packet_sequence": a gap counts as missing once, a late packet is ignored.
    void record_state_packet(int64_t sequence);
    void record_reconnect() { ++reconnects; }
    void record_reconciliation(double distance);

    // The published record, keys in their fixed order, rounded halves upward.
    plume::Dictionary snapshot() const;

    double ping_ms = -1.0;
    double jitter_ms = 0.0;
    double packet_loss_percent = 0.0;
    double ping_loss_percent = 0.0;
    int64_t sent_packets = 0;
    int64_t received_packets = 0;
    int64_t ping_sent_packets = 0;
    int64_t ping_received_packets = 0;
    int64_t last_sequence_received = -1;
    int64_t state_packets_received = 0;
    int64_t state_packets_missing = 0;
    int64_t last_state_sequence = -1;
    int64_t reconnects = 0;
    int64_t reconciliations = 0;
    double max_prediction_error = 0.0;
    double average_prediction_error = 0.0;

    const std::deque<double>& samples() const { return samples_; }

private:
    void update_ping_loss();

    double error_total_ = 0.0;
    std::deque<double> samples_;
};

// `value` to the nearest multiple of `step`, halves upward.
double round_half_up(double value, double step);

}  // namespace corvane
