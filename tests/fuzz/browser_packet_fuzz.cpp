// libFuzzer target for the browser bridge's handling of what the server's listener sends: any
// message is judged by size, decoded, checked for freshness and loss and mapped onto records for
// the runtime. It must never crash, never count more than it read, and keep every measure within
// its range; the bridge sits in a lobby so that a bad packet takes the reconnect path.
//
// The fuzz build makes it a libFuzzer program; the test build replays its corpus (see README).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "game/multiplayer_bridge_web_safe.hpp"
#include "plume/clock.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto clock = std::make_shared<plume::TestClock>();
    static const std::shared_ptr<marrowby::MarrowbyWebSafeMultiplayerBridge> bridge = [] {
        auto b = std::make_shared<marrowby::MarrowbyWebSafeMultiplayerBridge>();
        b->set_clock(clock);
        b->configure("https://marrowby.test", "", "sandbox", "Fuzz");
        b->current_lobby.set("lobby_id", "lobby_fuzz");
        b->client_id = "acct:1";
        return b;
    }();
    bridge->_receive_packet(std::span<const uint8_t>(data, size));
    const plume::Dictionary& metrics = bridge->metrics();
    const double loss = metrics.get_float("packet_loss_percent", -1.0);
    if (!(loss >= 0.0 && loss <= 100.0)) std::abort();
    if (bridge->has_socket()) std::abort();
    while (const auto record = bridge->pop()) {
        if (marrowby::protocol::BridgeRecord::encode(*record).get_string("type").empty()) std::abort();
    }
    clock->advance_ms(7);
    return 0;
}

#include "fuzz_replay.hpp"
