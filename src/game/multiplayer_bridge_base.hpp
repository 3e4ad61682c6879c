#pragma once
// What both multiplayer bridges share: the runtime's operations, the outbound dispatch, the outbox
// held while the game server has not admitted the client, the inbox the runtime drains each frame,
// and the mapping of the lobby client's signals, the server's reliable events and its state
// packets onto records. A bridge adds only its transport, through the hooks at the bottom; their
// defaults are a bridge without a server link.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/protocol/dispatch.hpp"
#include "game/protocol/marrowby_protocol.hpp"
#include "plume/http.hpp"
#include "plume/node.hpp"
#include "plume/variant.hpp"

namespace marrowby {

class MarrowbyLobbyClient;

class MarrowbyMultiplayerBridgeBase : public plume::Node {
public:
    static constexpr const char* GAME_KEY = "marrowby";
    static constexpr const char* PROTOCOL_VERSION = "marrowby-v1";
    static constexpr size_t OUTBOX_LIMIT = 128;
    static constexpr size_t ACTION_ID_MAX_CHARS = 96;
    static constexpr size_t PLAYER_NAME_MAX_CHARS = 80;
    // The inbox is compacted once this many records were taken and they are half of it.
    static constexpr size_t INBOX_COMPACT_AFTER = 64;

    MarrowbyMultiplayerBridgeBase();
    ~MarrowbyMultiplayerBridgeBase() override;

    // ---- what the runtime calls ----
    virtual void configure(const std::string& base_url, const std::string& token,
                           const std::string& requested_environment,
                           const std::string& requested_player_name = "Guard");
    virtual bool is_open() const { return configured; }
    virtual bool is_connecting() const { return false; }
    virtual bool is_server_connected() const { return false; }
    // A lost server link that the bridge itself is still trying to get back (between attempts
    // too); false once it has given up or was told to stop.
    virtual bool is_reconnecting() const { return false; }
    // The server ended this session for good (its "disconnect_notice": another device of the
    // account took the place); nothing brings it back until a lobby is created or joined anew.
    bool session_ended_by_server() const { return session_ended_by_server_; }
    virtual void send(const protocol::BridgeMessage::Message& message);
    // A record of the runtime that is no message of the bridge: the bridge's own error for it.
    void refuse(const std::string& type) { unsupported_message(type); }
    virtual void poll();
    // The oldest record the runtime has not taken, or none.
    std::optional<protocol::BridgeRecord::Message> pop();
    virtual void disconnect_server(bool clear_pending = true) = 0;

    // ---- shared fields ----
    std::string last_error;
    std::string api_base_url;
    std::string access_token;
    std::string environment = "sandbox";
    std::string player_name = "Guard";
    bool configured = false;
    plume::Dictionary current_lobby;
    std::string client_id;

    // The owned child "LobbyClient", made when the bridge enters the tree or is configured.
    const std::shared_ptr<MarrowbyLobbyClient>& lobby_client() const { return lobby_client_; }
    // How the lobby client reaches the website; by default the build's or the environment's.
    void set_http_settings(plume::HttpSettings settings);

    // The outbox rules: `message` joins the outbox, after what it replaces left.
    void queue_outbound(const protocol::BridgeMessage::Message& message);
    const std::vector<protocol::BridgeMessage::Message>& outbox() const { return outbox_; }
    size_t inbox_untaken() const { return inbox_.size() - inbox_read_; }
    size_t inbox_read_index() const { return inbox_read_; }

    // The server's traffic, as a transport hands it over.
    void handle_state_packet(const plume::Variant& packet);
    void handle_server_event(const plume::Variant& event);

    // The server event an outbound profile, ready, settings or start_game message becomes; none
    // for any other message.
    static std::optional<protocol::ClientEvent::Message> control_event_for(
        const protocol::BridgeMessage::Message& message);

protected:
    void enter_tree() override;
    // Makes the children that do not exist yet; a transport adds its own.
    virtual void ensure_children();
    // After the shared configure steps; `root` is the website root.
    virtual void configure_transport() {}
    // Whether `configured` holds once the root and token are known.
    virtual bool decide_configured() const { return !api_base_url.empty(); }
    // Whether a configure that leaves the bridge open also clears `last_error`.
    virtual bool clears_error_on_configure() const { return true; }

    // A control event to the server: false when it could not be sent.
    virtual bool send_control(const protocol::ClientEvent::Message& event) {
        (void)event;
        return false;
    }
    // A game payload to the server: false when it could not be sent.
    virtual bool send_game(const protocol::GamePayloadOut::Message& payload) {
        (void)payload;
        return false;
    }
    // A game payload as the action it carries; none for the own state.
    static std::optional<protocol::Action::Message> action_of(const protocol::GamePayloadOut::Message& payload);
    // "ping": nothing unless the transport has its own.
    virtual void send_ping() {}
    // "leave_lobby" ends the server connection (with its allocation) before the website leave.
    virtual void end_server_connection() {}
    virtual void unsupported_message(const std::string& type) { (void)type; }
    // The website lobby is ready: the transport starts its server connection.
    virtual void start_server_connection(const std::string& lobby_id) { (void)lobby_id; }
    // After the shared handling of a website profile reply or a leave.
    virtual void after_lobby_updated() {}
    virtual void after_lobby_left() {}
    // What the retry notice says is kept ("GAME SERVER STATE PRESERVED" natively).
    virtual std::string preserved_state_text() const { return "GAME SERVER STATE PRESERVED"; }
    // Transport-specific server events ("disconnect_notice").
    virtual void on_disconnect_notice(const std::string& reason) { (void)reason; }

    // The settings given to set_http_settings, or null for the build's own.
    const plume::HttpSettings* http_settings() const { return has_http_settings_ ? &http_settings_ : nullptr; }

    void push_inbound(protocol::BridgeRecord::Message record);
    // A reliable event of the server, already decoded (the browser packet carries one).
    void take_server_event(const protocol::ServerEvent::Message& event);
    void push_error(const std::string& message, const std::string* action_id = nullptr);
    void push_notice(const std::string& message);
    void clear_queues();
    // Takes every queued record and sends it again, in order.
    void resend_outbox();

    void on_lobbies_received(const plume::Array& rows);
    void on_lobby_ready(const plume::Dictionary& lobby);
    void on_lobby_updated(const plume::Dictionary& lobby);
    void on_lobby_left(const std::string& lobby_id);
    void on_request_failed(const std::string& message);

    bool session_ended_by_server_ = false;

private:
    // The server's reliable events, each to its handling on the bridge.
    class ServerEvents final : public protocol::ServerEvent::Handler<> {
    public:
        explicit ServerEvents(MarrowbyMultiplayerBridgeBase& bridge) : bridge_(bridge) {}
        void on(const protocol::LobbyStateEvent& event) override;
        void on(const protocol::GameStartEvent& event) override;
        void on(const protocol::GameEvent& event) override;
        void on(const protocol::PlayerEffect& event) override;
        void on(const protocol::PlayerEffectBatch& event) override;
        void on(const protocol::ErrorEvent& event) override;
        void on(const protocol::DisconnectNotice& event) override;

    private:
        MarrowbyMultiplayerBridgeBase& bridge_;
    };

    void handle_player_state(plume::Dictionary state);

    std::shared_ptr<MarrowbyLobbyClient> lobby_client_;
    plume::HttpSettings http_settings_;
    bool has_http_settings_ = false;
    std::vector<protocol::BridgeRecord::Message> inbox_;
    size_t inbox_read_ = 0;
    std::vector<protocol::BridgeMessage::Message> outbox_;
    ServerEvents server_events_{*this};
    protocol::RefusalLog refusals_{"client"};
};

}  // namespace marrowby
