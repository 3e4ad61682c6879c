#pragma once
// A multiplayer bridge on the common base that talks to no one: it keeps what the runtime hands it
// (as the records they encode to) and hands back the records a test delivers, through the base's
// own inbox. Open once configured
// with an address and a token (the native bridge's rule); a test sets connecting and admitted.
// With the linked account below, a harness-booted runtime plays the co-op client against it.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "game/game_account_bridge.hpp"
#include "game/multiplayer_bridge_base.hpp"
#include "plume/variant.hpp"

namespace marrowby::testing {

class RecordingBridge final : public MarrowbyMultiplayerBridgeBase {
public:
    struct Config {
        std::string url, token, environment, player;
    };

    std::string class_name() const override { return "RecordingBridge"; }
    void configure(const std::string& base_url, const std::string& token, const std::string& requested_environment,
                   const std::string& requested_player_name) override {
        configs.push_back({base_url, token, requested_environment, requested_player_name});
        configured = !base_url.empty() && !token.empty();
        if (configured) last_error.clear();
    }
    bool is_open() const override { return configured; }
    bool is_connecting() const override { return connecting; }
    bool is_server_connected() const override { return admitted; }
    bool is_reconnecting() const override { return reconnecting; }
    void send(const protocol::BridgeMessage::Message& message) override {
        sent.push_back(protocol::BridgeMessage::encode(message));
    }
    void poll() override { ++polls; }
    void disconnect_server(bool clear_pending) override { disconnects.push_back(clear_pending); }

    // As after the server's "disconnect_notice".
    void end_session_by_server() { session_ended_by_server_ = true; }
    // Queued for the runtime's next drain, as a transport would queue it.
    void deliver(protocol::BridgeRecord::Message record) { push_inbound(std::move(record)); }
    // A record as the bridge would build it; one no bridge could build fails the test.
    void deliver(const plume::Dictionary& record) {
        const auto decoded = protocol::BridgeRecord::decode(record);
        if (!decoded) {
            ADD_FAILURE() << "not a bridge record: " << decoded.refusal().text();
            return;
        }
        push_inbound(decoded.value());
    }

    // What was handed over, by "type" (and, for "game", by its payload's "kind").
    std::vector<plume::Dictionary> sent_of(const std::string& type) const {
        std::vector<plume::Dictionary> out;
        for (const auto& m : sent)
            if (m.get_string("type") == type) out.push_back(m);
        return out;
    }
    std::vector<plume::Dictionary> game_sent(const std::string& kind) const {
        std::vector<plume::Dictionary> out;
        for (const auto& m : sent_of("game"))
            if (m.get("payload", plume::Dictionary()).as_dictionary().get_string("kind") == kind) out.push_back(m);
        return out;
    }

    std::vector<Config> configs;
    std::vector<plume::Dictionary> sent;
    std::vector<bool> disconnects;
    int polls = 0;
    bool connecting = false;
    bool admitted = false;
    bool reconnecting = false;
};

// An account the runtime takes as linked (or not) without the service, holding a bearer token.
class TestAccount final : public GameAccountBridge {
public:
    bool is_linked() const override { return linked; }
    std::string access_token() const override { return linked ? token : std::string(); }
    plume::Dictionary queue_cloud_save(plume::Dictionary&& save) override {
        ++cloud_saves;
        return GameAccountBridge::queue_cloud_save(std::move(save));
    }
    bool linked = true;
    int cloud_saves = 0;
    std::string token = "test-bearer";
};

}  // namespace marrowby::testing
