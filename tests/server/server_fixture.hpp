#pragma once
// The server node in-process, the way its listeners see it: both listeners and the browser
// admission client are recording stand-ins (what the node sends is kept per transport and peer;
// what a peer does is played in through the listeners' own signals), time is a test clock, and
// the authority world is the real library. Peer ids start at 1 on both transports, as the real
// listeners number them, so a test shows at once when a lookup mixes the two up.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "kit/dedicated_server.hpp"
#include "kit/server_admission_client.hpp"
#include "plume/bytes_codec.hpp"
#include "plume/clock.hpp"
#include "plume/main_loop.hpp"
#include "plume/variant.hpp"
#include "server/marrowby_server.hpp"
#include "server/marrowby_websocket_gateway.hpp"

namespace marrowby::testing {

// One thing the node had a listener do: "reliable_event", "snapshot", "delta", "accept",
// "reject", "disconnect" on the native side; "reliable_event", "snapshot", "delta",
// "admission_result", "pong", "close" on the browser side.
struct Sent {
    int64_t peer_id = 0;
    std::string call;
    plume::Dictionary record;
};

class RecordingNativeListener : public corvane::CorvaneDedicatedServer {
public:
    using CorvaneDedicatedServer::CorvaneDedicatedServer;

    int start(int, const std::string&) override { return 0; }
    void accept_admission(int64_t peer_id, const plume::Dictionary& claims) override {
        sent.push_back({peer_id, "accept", claims.duplicate(true)});
        // As the real listener does: refused while draining, nothing for a connection gone.
        if (draining()) return reject_admission(peer_id, "server_draining");
        if (!open.count(peer_id)) return;
        admitted[peer_id] = claims.duplicate(true);
    }
    void reject_admission(int64_t peer_id, const std::string& reason) override {
        sent.push_back({peer_id, "reject", plume::Dictionary{{"reason", reason}}});
        admitted.erase(peer_id);
    }
    bool is_admitted(int64_t peer_id) const override { return admitted.count(peer_id) != 0; }
    size_t admitted_count() const override { return admitted.size(); }
    plume::Dictionary claims_of(int64_t peer_id) const override {
        const auto it = admitted.find(peer_id);
        return it == admitted.end() ? plume::Dictionary() : it->second.duplicate(true);
    }
    void disconnect_peer(int64_t peer_id, const std::string& reason, bool notify_registry) override {
        sent.push_back({peer_id, "disconnect", plume::Dictionary{{"reason", reason}, {"notify", notify_registry}}});
    }
    bool send_snapshot(int64_t peer_id, const plume::Dictionary& packet) override {
        return record(peer_id, "snapshot", packet);
    }
    bool send_delta(int64_t peer_id, const plume::Dictionary& packet) override {
        return record(peer_id, "delta", packet);
    }
    // What was sent is what the bytes hold.
    bool send_encoded(int64_t peer_id, const corvane::EncodedRecord& encoded) override {
        const corvane::DecodedPacket packet = corvane::decode_packet(encoded.packet, 65536);
        if (!packet.ok() || packet.call != encoded.call || !(packet.record == *encoded.record)) return false;
        return record(peer_id, encoded.call == corvane::WireCall::client_snapshot ? "snapshot" : "delta",
                      packet.record);
    }
    bool send_reliable_event(int64_t peer_id, const plume::Dictionary& event) override {
        return record(peer_id, "reliable_event", event);
    }
    int post_signed(std::string_view path, const plume::Dictionary& body, const plume::Dictionary& context) override {
        signed_posts.push_back(
            {0, std::string(path),
             plume::Dictionary{{"body", body.duplicate(true)}, {"context", context.duplicate(true)}}});
        return post_result;
    }

    // ---- what a native peer does ----
    // A connection whose ticket the listener verified: handed to the node for acceptance.
    void verified(int64_t peer_id, const plume::Dictionary& claims) {
        open.insert(peer_id);
        emit_signal("admission_verified", peer_id, claims);
    }
    void event(int64_t peer_id, const plume::Dictionary& event) {
        if (is_admitted(peer_id)) emit_signal("reliable_event_received", peer_id, event);
    }
    void input(int64_t peer_id, const plume::Dictionary& packet) {
        if (is_admitted(peer_id)) emit_signal("input_received", peer_id, packet);
    }
    // The connection ends; an admitted one is reported.
    void lose(int64_t peer_id) {
        open.erase(peer_id);
        auto it = admitted.find(peer_id);
        if (it == admitted.end()) return;
        const plume::Dictionary claims = it->second;
        admitted.erase(it);
        emit_signal("peer_session_disconnected", peer_id, claims);
    }

    std::vector<Sent> sent;
    std::vector<Sent> signed_posts;
    int post_result = 0;
    std::set<int64_t> open;
    std::map<int64_t, plume::Dictionary> admitted;

protected:
    // No host to service and no heartbeats: the registry is not part of these tests.
    void process(double) override {}

private:
    // Only admitted peers are sent to, as with the real listener.
    bool record(int64_t peer_id, const char* call, const plume::Dictionary& record) {
        if (!is_admitted(peer_id)) return false;
        sent.push_back({peer_id, call, record.duplicate(true)});
        return true;
    }
};

class RecordingWebGateway : public MarrowbyWebSocketGateway {
public:
    int start(int, const std::string&) override { return 0; }
    bool has_peer(int64_t peer_id) const override { return open.count(peer_id) > 0; }
    // The close is reported at the fixture's next step, as a graceful close ends a moment later.
    void disconnect_peer(int64_t peer_id) override {
        if (!has_peer(peer_id)) return;
        sent.push_back({peer_id, "close", {}});
        closing.insert(peer_id);
    }
    bool _send(int64_t peer_id, const plume::Dictionary& packet, plume::WebSocketDelivery) override {
        if (!has_peer(peer_id) || closing.count(peer_id)) return false;
        const std::string type = packet.get_string("type");
        sent.push_back({peer_id, type, packet.get(type == "reliable_event" ? "event" : "payload").as_dictionary()});
        return true;
    }
    // What was sent is what the bytes hold, and they are the bytes the packet itself encodes to.
    bool _send_encoded(int64_t peer_id, std::span<const uint8_t> bytes, plume::WebSocketDelivery mode) override {
        const plume::BytesDecodeResult decoded = plume::decode_bytes(bytes, bytes.size());
        if (!decoded.ok() || !decoded.value.is_dictionary()) return false;
        if (plume::encode_bytes(decoded.value).bytes != std::vector<uint8_t>(bytes.begin(), bytes.end())) return false;
        return _send(peer_id, decoded.value.as_dictionary(), mode);
    }

    // ---- what a browser peer does: packets pass the listener's own checks ----
    void open_peer(int64_t peer_id) {
        open.insert(peer_id);
        emit_signal("peer_opened", peer_id);
    }
    void close_peer(int64_t peer_id) {
        closing.erase(peer_id);
        if (open.erase(peer_id)) emit_signal("peer_closed", peer_id);
    }
    void finish_closes() {
        const std::set<int64_t> ending = closing;
        for (const int64_t peer : ending) close_peer(peer);
    }
    void packet(int64_t peer_id, const char* type, const char* key, const plume::Dictionary& content) {
        if (has_peer(peer_id)) _route_packet(peer_id, plume::Dictionary{{"type", type}, {key, content}});
    }
    void request_admission(int64_t peer_id, const plume::Dictionary& payload) {
        packet(peer_id, "admission", "payload", payload);
    }
    // Straight to the node, past the listener's checks (a peer it no longer knows, a payload no
    // declared packet could carry).
    void raw_request(int64_t peer_id, const plume::Dictionary& payload) {
        emit_signal("admission_requested", peer_id, payload);
    }
    void event(int64_t peer_id, const plume::Dictionary& event) { packet(peer_id, "reliable_event", "event", event); }
    void input(int64_t peer_id, const plume::Dictionary& input) { packet(peer_id, "input", "packet", input); }
    void ping(int64_t peer_id, const plume::Dictionary& payload) { packet(peer_id, "ping", "payload", payload); }

    std::vector<Sent> sent;
    std::set<int64_t> open;
    std::set<int64_t> closing;
};

class RecordingAdmissionClient : public corvane::CorvaneServerAdmissionClient {
public:
    using CorvaneServerAdmissionClient::CorvaneServerAdmissionClient;

    int verify(int64_t peer_id, const plume::Dictionary& payload) override {
        verifications.push_back({peer_id, "verify", payload.duplicate(true)});
        return verify_result;
    }
    int notify_disconnected(std::string_view allocation_id) override {
        disconnect_reports.emplace_back(allocation_id);
        return 0;
    }
    // The admission service's answers.
    void accept(int64_t peer_id, const plume::Dictionary& claims) {
        emit_signal("admission_accepted", peer_id, claims);
    }
    void refuse(int64_t peer_id, const std::string& reason) { emit_signal("admission_rejected", peer_id, reason); }

    std::vector<Sent> verifications;
    std::vector<std::string> disconnect_reports;
    int verify_result = 0;
};

// The node with its calls into the shift kept as they happen; each goes on to the node's own.
class ObservedServer : public MarrowbyServer {
public:
    struct StateSend {
        std::string lobby_id;
        int64_t account_id;
        bool full;
    };
    void _begin_shift(Lobby& lobby) override {
        shift_starts.push_back(lobby.lobby_id);
        MarrowbyServer::_begin_shift(lobby);
    }
    void _send_state_to_member(Lobby& lobby, const Member& member, bool full) override {
        state_sends.push_back({lobby.lobby_id, member.account_id, full});
        MarrowbyServer::_send_state_to_member(lobby, member, full);
    }
    void _dispatch_world_events(Lobby& lobby, const plume::Array& events) override {
        dispatched.push_back(events.duplicate(true));
        MarrowbyServer::_dispatch_world_events(lobby, events);
    }
    std::vector<std::string> shift_starts;
    std::vector<StateSend> state_sends;
    std::vector<plume::Array> dispatched;
};

// Every permission a member can hold; a host also gets "marrowby:host".
inline plume::Array all_permissions(bool host) {
    plume::Array p{"marrowby:play",   "marrowby:start",    "marrowby:input",
                   "marrowby:combat", "marrowby:interact", "diagnostics:ping"};
    if (host) p.push_back("marrowby:host");
    return p;
}

// Claims as the admission service gives them for lobby "lobby-1" (host account 1, room "ROOM1"):
// account 1 is the host, any other a player; every permission; officer "company".
inline plume::Dictionary claims_for(int64_t account_id, const std::string& lobby_id = "lobby-1") {
    const bool host = account_id == 1;
    plume::Dictionary context{{"role", host ? "host" : "player"},
                              {"host_account_id", int64_t(1)},
                              {"room_code", "ROOM1"},
                              {"profile", plume::Dictionary{{"officer", "company"}}}};
    return plume::Dictionary{{"lobby_id", lobby_id},
                             {"account_id", account_id},
                             {"display_name", "Guard " + std::to_string(account_id)},
                             {"allocation_id", "alloc-" + std::to_string(account_id)},
                             {"permissions", all_permissions(host)},
                             {"context", context}};
}

class TestServer {
public:
    static constexpr const char* ENET = "enet";
    static constexpr const char* WEBSOCKET = "websocket";

    explicit TestServer(std::map<std::string, std::string> env = {}) {
        env.emplace("GAME_REALTIME_SERVER_AUTH_SECRET", std::string(48, 's'));
        env.emplace("GAME_SERVER_API_BASE_URL", "https://127.0.0.1:1");
        env.emplace("GAME_SERVER_ID", "marrowby-test");
        tree.set_clock(clock);
        node = std::make_shared<ObservedServer>();
        node->read_env = [env](const std::string& name) {
            auto it = env.find(name);
            return it == env.end() ? std::string() : it->second;
        };
        node->owns_process = false;
        node->authority_unit_path = MARROWBY_AUTHORITY_LIBRARY;
        node->make_native_listener = [this](const plume::HttpSettings& http, std::shared_ptr<plume::Clock> c) {
            auto l = std::make_shared<RecordingNativeListener>(http, std::move(c));
            native = l.get();
            return l;
        };
        node->make_web_gateway = [this] {
            auto g = std::make_shared<RecordingWebGateway>();
            web = g.get();
            return g;
        };
        node->make_web_admission_client = [this](const plume::HttpSettings& http, std::shared_ptr<plume::Clock> c) {
            auto a = std::make_shared<RecordingAdmissionClient>(http, std::move(c));
            admission = a.get();
            return a;
        };
        tree.root()->add_child(node);
        EXPECT_TRUE(node->booted());
    }

    // Frames of `ms` each: the clock moves on, the tree steps, browser closes asked for end.
    void step(int frames = 1, int64_t ms = 16) {
        for (int i = 0; i < frames; ++i) {
            clock->advance_ms(ms);
            tree.step(static_cast<double>(ms) / 1000.0);
            web->finish_closes();
        }
    }

    // A native connection verified with these claims; its peer id.
    int64_t admit_native(const plume::Dictionary& claims) {
        const int64_t peer = next_native_peer++;
        native->verified(peer, claims);
        return peer;
    }
    // A browser connection that asks, and the admission service's claims for it; its peer id.
    int64_t admit_web(const plume::Dictionary& claims) {
        const int64_t peer = open_web();
        web->request_admission(peer, plume::Dictionary{{"ticket", "ticket-" + std::to_string(peer)}});
        admission->accept(peer, claims);
        return peer;
    }
    int64_t open_web() {
        const int64_t peer = next_web_peer++;
        web->open_peer(peer);
        return peer;
    }

    // The lobby as a record; empty when there is none.
    plume::Dictionary lobby(const std::string& lobby_id = "lobby-1") const {
        const auto it = node->lobbies.find(lobby_id);
        return it == node->lobbies.end() ? plume::Dictionary() : it->second.record();
    }
    // The node's own lobby, to hand to its calls.
    Lobby& state(const std::string& lobby_id = "lobby-1") const { return node->lobbies.at(lobby_id); }
    plume::Dictionary member(int64_t account_id, const std::string& lobby_id = "lobby-1") const {
        return lobby(lobby_id).get("players").as_dictionary().get(std::to_string(account_id)).as_dictionary();
    }

    const std::vector<Sent>& sent(const std::string& transport) const {
        return transport == WEBSOCKET ? web->sent : native->sent;
    }
    // The reliable events of one type a connection was sent, in order.
    std::vector<plume::Dictionary> events(const std::string& transport, int64_t peer_id,
                                          const std::string& type) const {
        std::vector<plume::Dictionary> out;
        for (const Sent& s : sent(transport)) {
            if (s.peer_id == peer_id && s.call == "reliable_event" && s.record.get_string("type") == type)
                out.push_back(s.record);
        }
        return out;
    }
    // Everything a connection was sent of one call ("snapshot", "admission_result", ...).
    std::vector<plume::Dictionary> calls(const std::string& transport, int64_t peer_id, const std::string& call) const {
        std::vector<plume::Dictionary> out;
        for (const Sent& s : sent(transport)) {
            if (s.peer_id == peer_id && s.call == call) out.push_back(s.record);
        }
        return out;
    }
    // The newest lobby record a connection received.
    plume::Dictionary last_lobby(const std::string& transport, int64_t peer_id) const {
        const auto states = events(transport, peer_id, "marrowby_lobby_state");
        return states.empty() ? plume::Dictionary() : states.back().get("lobby").as_dictionary();
    }
    void forget_sent() {
        native->sent.clear();
        web->sent.clear();
    }

    // A configured world for the lobby's members, and the lobby "active", as a started shift
    // leaves it.
    AuthorityWorld* make_active(const std::string& lobby_id = "lobby-1") {
        Lobby& l = state(lobby_id);
        std::unique_ptr<AuthorityWorld> world = node->_create_authority_world();
        if (!world) return nullptr;
        world->configure(lobby_id, l.settings.encode(), 1234);
        for (const Member& m : l.players)
            world->add_player(m.account_id, m.display_name, m.role, m.profile.encode(), m.peer_id);
        AuthorityWorld* raw = world.get();
        node->worlds[lobby_id] = std::move(world);
        l.phase = Phase::Active;
        l.started_at_ms = clock->monotonic_ms();
        l.result_reported = false;
        return raw;
    }

    std::shared_ptr<plume::TestClock> clock = std::make_shared<plume::TestClock>(1'700'000'000.0, 1000);
    plume::SceneTree tree;
    std::shared_ptr<ObservedServer> node;
    RecordingNativeListener* native = nullptr;
    RecordingWebGateway* web = nullptr;
    RecordingAdmissionClient* admission = nullptr;
    int64_t next_native_peer = 1;
    int64_t next_web_peer = 1;
};

}  // namespace marrowby::testing
