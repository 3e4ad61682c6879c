#pragma once
// The multiplayer bridge of browser builds, and the runtime's first bridge. A browser cannot open
// the native realtime transport, so this bridge asks the allocation service for a server through
// the page's own fetch (the site session instead of a bearer token), opens a WebSocket to the game
// server's browser listener, sends the admission with the allocation's credentials and exchanges
// typed packets in the byte encoding of values. It measures ping, jitter and state-packet loss
// itself and reconnects with back-off while a lobby is current. Its "LobbyClient" also goes
// through the page. Without a page it behaves as outside a browser: no allocation can start.
//
// The WebSocket address is the build's MULTIPLAYER_WS_URL unless set: "wss://" verified against
// the website's trust settings, or "ws://" to a loopback host only (the server's listener speaks
// no TLS of its own; a loopback test or a local run reaches it directly).
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "game/multiplayer_bridge_base.hpp"
#include "plume/clock.hpp"
#include "plume/page_bridge.hpp"
#include "plume/websocket.hpp"

namespace marrowby {

class PageFetchChannel;
struct PageFetchReply;

class MarrowbyWebSafeMultiplayerBridge final : public MarrowbyMultiplayerBridgeBase {
public:
    static constexpr const char* WEB_SUBPROTOCOL = "corvane-marrowby-v3";
    static constexpr size_t MAX_PACKET_BYTES = 65536;
    static constexpr int RECONNECT_MAX_ATTEMPTS = 8;
    static constexpr int64_t RECONNECT_PARKED_AT = INT64_MAX;
    static constexpr int64_t RECONNECT_FIRST_DELAY_MS = 500;
    static constexpr int64_t RECONNECT_MAX_DELAY_MS = 15000;
    static constexpr int64_t PING_INTERVAL_MS = 1000;
    static constexpr size_t PING_MEMORY = 20;
    static constexpr size_t ERROR_MAX_CHARS = 220;
    // The code of a WebSocket address the client refuses at once.
    static constexpr int SOCKET_START_REFUSED = 31;
    static constexpr const char* ALLOCATE_PATH = "/api/games/realtime/allocate";
    static constexpr const char* RELEASE_PATH = "/api/games/realtime/allocation/release";

    MarrowbyWebSafeMultiplayerBridge();
    ~MarrowbyWebSafeMultiplayerBridge() override;
    std::string class_name() const override { return "MarrowbyWebSafeMultiplayerBridge"; }

    // Before the bridge enters the tree: the page (plume's unless set), the clock (the tree's
    // unless set) and the WebSocket address (the build's unless set).
    void set_page(std::shared_ptr<plume::PageBridge> page) { page_ = std::move(page); }
    void set_clock(std::shared_ptr<plume::Clock> clock) { clock_ = std::move(clock); }
    void set_ws_url(std::string url) { ws_url_ = std::move(url); }
    const std::string& ws_url() const { return ws_url_; }

    void configure(const std::string& base_url, const std::string& token, const std::string& requested_environment,
                   const std::string& requested_player_name = "Guard") override;
    bool is_connecting() const override { return connecting_; }
    bool is_server_connected() const override { return admitted_; }
    bool is_reconnecting() const override {
        return !admitted_ && reconnect_attempt_ >= 1 && reconnect_attempt_ <= RECONNECT_MAX_ATTEMPTS;
    }
    void poll() override;
    void disconnect_server(bool clear_pending = true) override;

    // ---- what tests and the fuzz target read ----
    const plume::Dictionary& allocation() const { return allocation_; }
    const plume::Dictionary& metrics() const { return metrics_; }
    int64_t allocation_request_id() const { return allocation_request_id_; }
    int reconnect_attempt() const { return reconnect_attempt_; }
    int64_t reconnect_due_ms() const { return reconnect_due_ms_; }
    int64_t input_sequence() const { return input_sequence_; }
    int64_t last_state_sequence() const { return last_state_sequence_; }
    bool admission_sent() const { return admission_sent_; }
    bool has_socket() const { return socket_ != nullptr; }
    size_t remembered_pings() const { return ping_sent_at_.size(); }
    // Bytes of every message the socket handed over, since the bridge was made.
    uint64_t received_bytes() const { return received_bytes_; }
    PageFetchChannel* crossplay_channel() const { return crossplay_.get(); }

    // One received message, judged and handled as the socket service does.
    void _receive_packet(std::span<const uint8_t> bytes);
    // One decoded server packet.
    void _handle_packet(const plume::Dictionary& packet);

protected:
    void ensure_children() override;
    bool send_control(const protocol::ClientEvent::Message& event) override;
    bool send_game(const protocol::GamePayloadOut::Message& payload) override;
    void send_ping() override;
    void end_server_connection() override;
    void unsupported_message(const std::string& type) override;
    void start_server_connection(const std::string& lobby_id) override;
    void after_lobby_updated() override;
    void after_lobby_left() override;
    std::string preserved_state_text() const override { return "AUTHORITATIVE WSS STATE PRESERVED"; }
    void on_disconnect_notice(const std::string& reason) override;

private:
    // The server's packets, each to its handling on the bridge; the packet as it came is beside
    // the decoded one, for the state packets' own readers.
    class Packets final : public protocol::BrowserServerPacket::Handler<const plume::Dictionary&> {
    public:
        explicit Packets(MarrowbyWebSafeMultiplayerBridge& bridge) : bridge_(bridge) {}
        void on(const protocol::BrowserAdmissionResult& packet, const plume::Dictionary& raw) override;
        void on(const protocol::BrowserSnapshot& packet, const plume::Dictionary& raw) override;
        void on(const protocol::BrowserDelta& packet, const plume::Dictionary& raw) override;
        void on(const protocol::BrowserServerEvent& packet, const plume::Dictionary& raw) override;
        void on(const protocol::BrowserPong& packet, const plume::Dictionary& raw) override;

    private:
        void state(const plume::Dictionary& raw, bool delta);
        MarrowbyWebSafeMultiplayerBridge& bridge_;
    };

    std::shared_ptr<plume::PageBridge> page() const;
    int64_t now_ms() const;
    bool install_shim();

    void allocate();
    void on_allocation_reply(const PageFetchReply& reply);
    void open_socket();
    void service_socket(int64_t now);
    void send_admission();
    bool send_packet(const plume::Dictionary& packet, plume::WebSocketDelivery delivery);
    void ping(int64_t now);
    void measure_pong(int64_t sequence, int64_t now);
    bool state_packet_is_fresh(const plume::Dictionary& payload);
    void count_delta(const plume::Dictionary& payload);
    void admitted(const plume::Dictionary& result);

    void schedule_reconnect(const std::string& reason);
    void fail_transport(const std::string& message);
    void fail_request(const std::string& message);
    void close_socket(bool clear_error);
    void release_allocation();
    void reset_reconnect_state();
    void push_metrics();

    std::shared_ptr<plume::PageBridge> page_;
    std::shared_ptr<plume::Clock> clock_;
    std::string ws_url_;
    std::unique_ptr<PageFetchChannel> crossplay_;
    std::unique_ptr<plume::WebSocketClient> socket_;

    plume::Dictionary allocation_;
    int64_t allocation_request_id_ = 0;
    bool admission_sent_ = false;
    bool admitted_ = false;
    bool connecting_ = false;
    int64_t input_sequence_ = 0;
    uint64_t received_bytes_ = 0;
    int64_t ping_sequence_ = 0;
    // Ping sequence to its send time; sequences rise, so the map's order is the sending order.
    std::map<int64_t, int64_t> ping_sent_at_;
    int64_t last_ping_ms_ = 0;
    plume::Dictionary metrics_;
    int reconnect_attempt_ = 0;
    int64_t reconnect_due_ms_ = 0;
    int64_t last_packet_sequence_ = -1;
    int64_t state_packets_received_ = 0;
    int64_t state_packets_missing_ = 0;
    int64_t last_state_sequence_ = -1;
    Packets packets_{*this};
    protocol::RefusalLog refusals_{"client"};
};

}  // namespace marrowby
