#pragma once
// The multiplayer bridge of desktop builds: the website lobby through its "LobbyClient", and the
// dedicated server through the kit's realtime client "Network", which it places beside itself
// under the runtime object (where the server keeps its listener, so the remote calls pair up).
#include <memory>
#include <string>

#include "game/multiplayer_bridge_base.hpp"
#include "plume/clock.hpp"

namespace corvane {
class CorvaneMultiplayer;
}

namespace marrowby {

class MarrowbyMultiplayerBridge final : public MarrowbyMultiplayerBridgeBase {
public:
    static constexpr const char* LEGACY_RELAY_TEXT =
        "Patch 812 uses website lobbies plus native ENet allocation; legacy relay admission is disabled.";

    MarrowbyMultiplayerBridge();
    ~MarrowbyMultiplayerBridge() override;
    std::string class_name() const override { return "MarrowbyMultiplayerBridge"; }

    // The clock the realtime client counts its deadlines by; before the bridge enters the tree.
    void set_clock(std::shared_ptr<plume::Clock> clock) { clock_ = std::move(clock); }

    bool is_connecting() const override { return connecting; }
    bool is_server_connected() const override;
    bool is_reconnecting() const override { return interrupted_; }
    void poll() override;
    void disconnect_server(bool clear_pending = true) override;
    // The outbox rules, for any record.
    void queue_message(const protocol::BridgeMessage::Message& message) { queue_outbound(message); }
    // The old relay admission: always "unavailable".
    std::string connect_server(const std::string& address, const std::string& ticket);

    const std::shared_ptr<corvane::CorvaneMultiplayer>& network() const { return network_; }

    bool connecting = false;
    plume::Dictionary network_metrics;

protected:
    void ensure_children() override;
    void configure_transport() override;
    bool decide_configured() const override { return !api_base_url.empty() && !access_token.empty(); }
    bool clears_error_on_configure() const override { return client_id.empty(); }
    bool send_control(const protocol::ClientEvent::Message& event) override;
    bool send_game(const protocol::GamePayloadOut::Message& payload) override;
    void end_server_connection() override;
    void unsupported_message(const std::string& type) override;
    void start_server_connection(const std::string& lobby_id) override;
    void after_lobby_left() override {
        connecting = false;
        interrupted_ = false;
        waiting_lobby_id_.clear();
    }
    void on_disconnect_notice(const std::string& reason) override;
    std::string preserved_state_text() const override { return "GAME SERVER STATE PRESERVED"; }
    void ready() override { set_process(true); }
    void process(double delta) override;

private:
    void allocate(const std::string& lobby_id);
    void retry_given_up_connection();

    void on_connection_state(const std::string& state, const std::string& detail);
    void on_admission_state(const std::string& state, const std::string& detail);
    void on_metrics(const plume::Dictionary& metrics);
    void fail(const std::string& text);

    std::shared_ptr<plume::Clock> clock_;
    std::shared_ptr<corvane::CorvaneMultiplayer> network_;
    // A lobby whose allocation waits for the realtime client to finish its previous request
    // (the release of the last server, when a lobby is left and another joined at once).
    std::string waiting_lobby_id_;
    // A link lost and being tried again: its return is announced.
    bool interrupted_ = false;
};

}  // namespace marrowby
