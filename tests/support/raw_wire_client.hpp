#pragma once
// A bare wire client for tests and benchmarks: one connection to a listener, the calls sent as
// written (no size rule, no freshness, no admission state), every call received kept in order.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/wire_host.hpp"
#include "plume/variant.hpp"

namespace marrowby::testing {

class RawWireClient {
public:
    struct Received {
        corvane::WireCall call;
        plume::Dictionary record;
    };

    // Starts connecting to 127.0.0.1:port (from another loopback address when `from` names one);
    // true when the transport could start.
    // No size rule of its own: by default it sends and takes packets far past any listener's limit.
    bool connect(int port, size_t max_record_bytes = size_t{1} << 20, const std::string& from = "");
    bool is_connected() const { return host_.is_connected(corvane::WIRE_SERVER_PEER_ID); }
    // True once the connection came up and then ended.
    bool was_dropped() const { return dropped_; }
    // Ends the connection the polite way: the listener hears of it at once.
    void leave() { host_.drop(corvane::WIRE_SERVER_PEER_ID); }
    void close() { host_.close(); }

    bool send(corvane::WireCall call, const plume::Dictionary& record);
    bool send_raw(int channel, bool reliable, const std::vector<uint8_t>& bytes);
    // Plain text packets, reliable on channel 0, for servers that speak JSON text on the transport.
    bool send_text(const std::string& text);
    // From now on every packet received is kept as its bytes (texts()) instead of as a call.
    void keep_raw_packets() { raw_ = true; }
    const std::vector<std::string>& texts() const { return texts_; }
    void clear_texts() { texts_.clear(); }
    // A ticket record for `server_admission`.
    static plume::Dictionary admission_payload(const std::string& ticket, const std::string& allocation_id,
                                               const std::string& allocation_token);

    // Services the transport once (never blocks).
    void pump();
    const std::vector<Received>& received() const { return received_; }
    uint64_t received_bytes() const { return host_.received_bytes(); }
    // Forgets what was received (long runs keep only their counts).
    void clear_received() { received_.clear(); }
    std::vector<plume::Dictionary> records(corvane::WireCall call) const;
    // When this client's clock went past each connect / drop, in steady milliseconds.
    int64_t connected_at_ms() const { return connected_at_ms_; }
    int64_t dropped_at_ms() const { return dropped_at_ms_; }

private:
    corvane::WireHost host_;
    std::vector<Received> received_;
    std::vector<std::string> texts_;
    bool raw_ = false;
    bool dropped_ = false;
    int64_t connected_at_ms_ = -1;
    int64_t dropped_at_ms_ = -1;
};

// Calls `step` (which pumps whatever must move) every millisecond until `done` holds or
// `timeout_ms` of real time passed; the last answer of `done`.
bool pump_until(const std::function<bool()>& done, const std::function<void()>& step, int timeout_ms = 5000);

}  // namespace marrowby::testing
