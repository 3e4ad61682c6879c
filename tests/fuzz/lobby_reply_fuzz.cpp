// libFuzzer target for what the website lobby and the game server hand a multiplayer bridge: any
// bytes as a lobby reply (of any operation, with any status) go through the lobby client's
// completion into the bridge's records, and as JSON into the state-packet and server-event
// mapping. Each must give records or a refusal, never a crash.
//
// The first byte picks the operation and the status; the rest is the body.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "game/marrowby_lobby_client.hpp"
#include "game/multiplayer_bridge_base.hpp"
#include "plume/json.hpp"

namespace {

class FuzzBridge final : public marrowby::MarrowbyMultiplayerBridgeBase {
public:
    std::string class_name() const override { return "FuzzBridge"; }
    bool is_connecting() const override { return false; }
    bool is_server_connected() const override { return admitted; }
    void disconnect_server(bool clear_pending) override {
        if (clear_pending) clear_queues();
    }
    bool admitted = false;

protected:
    bool decide_configured() const override { return true; }
    bool send_control(const marrowby::protocol::ClientEvent::Message&) override { return admitted; }
    bool send_game(const marrowby::protocol::GamePayloadOut::Message&) override { return admitted; }
    void end_server_connection() override {}
    void unsupported_message(const std::string&) override {}
    std::string preserved_state_text() const override { return "STATE PRESERVED"; }
};

constexpr const char* OPERATIONS[] = {"list", "create", "join", "profile", "heartbeat", "leave"};
constexpr int STATUSES[] = {200, 200, 201, 404, 503, 0, -1, 302};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t pick = data[0];
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

    auto bridge = std::make_shared<FuzzBridge>();
    // No website root: a flushed profile is refused rather than sent anywhere.
    bridge->configure("", "token", "sandbox", "Fuzz");
    bridge->admitted = (pick & 0x80) != 0;
    bridge->client_id = "acct:1";
    const auto& client = bridge->lobby_client();
    const int status = STATUSES[(pick >> 3) % (sizeof(STATUSES) / sizeof(STATUSES[0]))];
    client->complete(OPERATIONS[pick % 6], status > 0, status, body);

    const plume::JsonParseResult parsed = plume::json_parse(body, 64);
    if (parsed.ok) {
        bridge->handle_state_packet(parsed.value);
        bridge->handle_server_event(parsed.value);
    }
    while (const auto record = bridge->pop())
        (void)plume::json_write(marrowby::protocol::BridgeRecord::encode(*record));
    return 0;
}

#include "fuzz_replay.hpp"
