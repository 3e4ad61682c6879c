/*
 * Folds sends, pongs, state packets and reported corrections into running figures for one link,
 * then hands them out as a Dictionary. Ping loss comes from comparing pings with pongs, while
 * packet loss comes from gaps in the state sequence, so the two can differ. Fields keep full
 * precision between calls; rounding happens only in the published copy.
 */
#include "kit/network_metrics.hpp"

#include <algorithm>
#include <cmath>

namespace corvane {

// The step must be one over a whole number, as 0.1 and 0.01 are, because its inverse is rounded to
// an integer. With 33.35 and 0.1: 333.5 + 0.5 floors to 334, giving 33.4.
double round_half_up(double value, double step) {
    // Scaled by the inverse so that 0.1 steps stay exact for values like 33.35.
    const double inverse = std::round(1.0 / step);
    return std::floor(value * inverse + 0.5) / inverse;
}

// Assigning a fresh value also clears the private samples and error total, which the averages
// depend on.
void CorvaneNetworkMetrics::reset() { *this = CorvaneNetworkMetrics(); }

void CorvaneNetworkMetrics::record_sent() { ++sent_packets; }

void CorvaneNetworkMetrics::record_ping_sent() {
    ++sent_packets;
    ++ping_sent_packets;
    update_ping_loss();
}

void CorvaneNetworkMetrics::update_ping_loss() {
    if (ping_sent_packets == 0) {
        ping_loss_percent = 0.0;
        return;
    }
    // A ping still in flight counts as lost until its pong comes: 10 sent and 9 answered reads 10
    // percent.
    const double lost = static_cast<double>(std::max<int64_t>(0, ping_sent_packets - ping_received_packets));
    ping_loss_percent = std::clamp(lost / static_cast<double>(ping_sent_packets) * 100.0, 0.0, 100.0);
}

void CorvaneNetworkMetrics::record_pong(double round_trip_ms, int64_t sequence) {
    ++received_packets;
    ++ping_received_packets;
    if (sequence >= 0 && sequence > last_sequence_received) last_sequence_received = sequence;
    // A NaN let through here would stay in the smoothed ping for good.
    const double sample = std::isfinite(round_trip_ms) ? std::max(0.0, round_trip_ms) : 0.0;
    samples_.push_back(sample);
    if (samples_.size() > MAX_SAMPLES) samples_.pop_front();
    // A negative ping means no sample yet, so the first is taken whole. Later ones move it a fifth
    // of the way: 50 then 100 gives 60.
    ping_ms = ping_ms < 0.0 ? sample : ping_ms + 0.2 * (sample - ping_ms);
    if (samples_.size() < 2) {
        jitter_ms = 0.0;
    } else {
        // Summed anew each time (at most 120 terms): a running sum would drift by rounding.
        double sum = 0.0;
        // Mean step between neighbouring samples: 50, 60, 40 gives (10 + 20) / 2 = 15.
        for (size_t i = 1; i < samples_.size(); ++i) sum += std::fabs(samples_[i] - samples_[i - 1]);
        jitter_ms = sum / static_cast<double>(samples_.size() - 1);
    }
    update_ping_loss();
}

void CorvaneNetworkMetrics::record_state_packet(int64_t sequence) {
    if (sequence < 0) return;
    if (last_state_sequence >= 0) {
        if (sequence <= last_state_sequence) return;
        // The first packet only sets the baseline. After 10, packet 13 adds 2 missing; with 2
        // received, loss is 50 percent.
        state_packets_missing += sequence - last_state_sequence - 1;
    }
    last_state_sequence = sequence;
    ++state_packets_received;
    const int64_t expected = state_packets_received + state_packets_missing;
    packet_loss_percent =
        expected == 0 ? 0.0
                      : std::clamp(static_cast<double>(state_packets_missing) / static_cast<double>(expected) * 100.0,
                                   0.0, 100.0);
}

void CorvaneNetworkMetrics::record_reconciliation(double distance) {
    const double error = std::isfinite(distance) ? std::max(0.0, distance) : 0.0;
    ++reconciliations;
    max_prediction_error = std::max(max_prediction_error, error);
    error_total_ += error;
    average_prediction_error = error_total_ / static_cast<double>(std::max<int64_t>(1, reconciliations));
}

plume::Dictionary CorvaneNetworkMetrics::snapshot() const {
    plume::Dictionary d;
    d.reserve(16);
    d.set("ping_ms", ping_ms < 0.0 ? -1.0 : round_half_up(ping_ms, 0.1));
    d.set("jitter_ms", round_half_up(jitter_ms, 0.1));
    d.set("packet_loss_percent", round_half_up(packet_loss_percent, 0.1));
    d.set("ping_loss_percent", round_half_up(ping_loss_percent, 0.1));
    d.set("sent_packets", sent_packets);
    d.set("received_packets", received_packets);
    d.set("ping_sent_packets", ping_sent_packets);
    d.set("ping_received_packets", ping_received_packets);
    d.set("last_sequence_received", last_sequence_received);
    d.set("state_packets_received", state_packets_received);
    d.set("state_packets_missing", state_packets_missing);
    d.set("last_state_sequence", last_state_sequence);
    d.set("reconnects", reconnects);
    d.set("reconciliations", reconciliations);
    d.set("max_prediction_error", round_half_up(max_prediction_error, 0.01));
    d.set("average_prediction_error", round_half_up(average_prediction_error, 0.01));
    return d;
}

}  // namespace corvane
