// The real server program on loopback under hostile traffic from another loopback address:
// connection requests that are never followed up, empty datagrams and junk of every length. Real
// clients (the kit's realtime client, through the service's allocation chain) still get in within
// 2 s and stay; a client that quits is seen leaving at once; a browser member that stops reading
// in a running shift is closed while the shift plays on.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/protocol/marrowby_protocol.hpp"
#include "kit/multiplayer.hpp"
#include "plume/bytes_codec.hpp"
#include "plume/json.hpp"
#include "plume/main_loop.hpp"
#include "plume/websocket.hpp"
#include "server/server_process.hpp"
#include "support/child_process.hpp"
#include "support/https_test_server.hpp"
#include "support/service_process.hpp"
#include "support/temp_dir.hpp"
#include "support/raw_websocket.hpp"
#include "support/udp_flood.hpp"

namespace marrowby::testing {
namespace {

namespace fs = std::filesystem;
using plume::Array;
using plume::Dictionary;
using plume::Variant;
using Clock = std::chrono::steady_clock;

const std::string SECRET = "realtime-secret-of-the-flooded-admission-0123456789";

Dictionary rec(std::initializer_list<std::pair<const char*, Variant>> items) {
    Dictionary d;
    for (const auto& [k, v] : items) d.set(k, v);
    return d;
}

int64_t ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// What a member does with the lobby it last heard of: picks a loadout and readies; the host also
// asks for an endless shift and starts it once `members` are connected and ready. A change the
// server has not answered goes again after a second.
struct LobbyHand {
    int64_t account_id = 0;
    bool host = false;
    size_t members = 0;
    std::string session;
    std::map<std::string, int64_t> sent_ms;
    int serial = 0;

    std::vector<Dictionary> moves(const Dictionary& lobby, int64_t now) {
        std::vector<Dictionary> out;
        if (lobby.get_string("status") != "lobby") return out;
        const auto once = [&](const std::string& kind, Dictionary event) {
            if (sent_ms.count(kind) && now - sent_ms[kind] < 1000) return;
            sent_ms[kind] = now;
            event.set("action_id", session + ":" + kind + ":" + std::to_string(++serial));
            out.push_back(event);
        };
        const Array players = lobby.get("players").as_array();
        size_t ready = 0;
        for (const Variant& p : players) {
            const Dictionary player = p.as_dictionary();
            if (player.get_bool("ready") && player.get_bool("connected")) ++ready;
            if (player.get_int("account_id") != account_id) continue;
            if (!player.get_bool("loadout_selected")) {
                marrowby::protocol::ProfileEvent e;
                e.profile = marrowby::protocol::LoadoutProfile{};
                e.profile->officer = "company";
                once("profile", e.encode());
            } else if (!player.get_bool("ready")) {
                once("ready", marrowby::protocol::ReadyEvent{true, {}}.encode());
            }
        }
        if (!host) return out;
        const Dictionary settings = lobby.get("settings").as_dictionary();
        if (settings.get_string("game_mode") != "endless") {
            marrowby::protocol::SettingsEvent e;
            e.settings = marrowby::protocol::ShiftSettings{};
            e.settings->game_mode = "endless";
            e.settings->difficulty = "standard";
            once("settings", e.encode());
        } else if (ready == members && players.size() == members) {
            once("start", marrowby::protocol::StartGameEvent{}.encode());
        }
        return out;
    }
};

// The lobby in the last lobby state among `events`; empty when none came.
Dictionary last_lobby(const std::vector<Dictionary>& events) {
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (it->get_string("type") == "marrowby_lobby_state") return it->get("lobby").as_dictionary();
    return {};
}

bool member_connected(const Dictionary& lobby, int64_t account_id) {
    for (const Variant& p : lobby.get("players").as_array())
        if (p.as_dictionary().get_int("account_id") == account_id) return p.as_dictionary().get_bool("connected");
    return false;
}

class FloodedServer : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(secret_file) << SECRET << "\n";
        ::chmod(secret_file.c_str(), 0600);
        ASSERT_TRUE(service.start());
        calls = std::make_unique<ServiceCalls>(service.client_settings());
        fs::create_directories(res.file("generated"));
        fs::create_symlink(std::string(MARROWBY_BUILD_DIR) + "/res/generated/libruntime_bundle.so",
                           res.file("generated/libruntime_bundle.so"));
        fs::create_symlink(std::string(MARROWBY_AUTHORITY_LIBRARY),
                           res.file("generated/libmarrowby_authority_runtime.so"));
        fs::copy_file(std::string(MARROWBY_BUILD_DIR) + "/res/project_settings.json",
                      res.file("project_settings.json"));
        server = std::make_unique<ServerProcess>(
            MARROWBY_PROGRAM,
            std::vector<std::string>{"--headless", "--resources-dir", res.path(), "--user-data-dir", data.path()},
            std::map<std::string, std::string>{
                {"GAME_REALTIME_SERVER_AUTH_SECRET_FILE", secret_file},
                {"GAME_SERVER_API_BASE_URL", "https://marrowby.test"},
                {"GAME_CA_FILE", test_ca_dir() + "/ca.pem"},
                {"GAME_CONNECT_TO", "marrowby.test:443:127.0.0.1:" + std::to_string(service.port())},
                {"GAME_SERVER_PORT", std::to_string(udp)},
                {"GAME_SERVER_BIND", "127.0.0.1"},
                {"GAME_SERVER_WEBSOCKET_PORT", std::to_string(tcp)},
                {"SDL_AUDIODRIVER", "dummy"}});
        ASSERT_TRUE(server->wait_for("Marrowby dedicated server ONLINE"));
    }

    // A linked device's token for `username`, through pairing and the operator's approval.
    std::string link_account(const std::string& username, int64_t* account_id = nullptr) {
        const Dictionary started = ServiceCalls::record(calls->post(
            "/api/games/account/pair/start",
            rec({{"game_key", "marrowby"}, {"client_version", "0.18.2"}, {"device_id", "device-" + username}})));
        const std::string code = started.get_string("pair_code");
        calls->post("/_local/pair/approve", rec({{"pair_code", code}, {"username", username}}), service.admin_token());
        const Dictionary linked = ServiceCalls::record(calls->post(
            "/api/games/account/pair/status", rec({{"pair_code", code}, {"pair_secret", started.get("pair_secret")}})));
        if (account_id) *account_id = linked.get("account").as_dictionary().get_int("id");
        return linked.get_string("access_token");
    }

    std::string lobby_of(const std::string& host, const std::vector<std::string>& members) {
        Array names;
        for (const std::string& m : members) names.push_back(m);
        const Dictionary made = ServiceCalls::record(
            calls->post("/_local/lobbies/make", rec({{"host", host}, {"members", names}}), service.admin_token()));
        return made.get("lobby").as_dictionary().get_string("lobby_id");
    }

    struct Player {
        std::shared_ptr<corvane::CorvaneMultiplayer> net;
        std::string admission = "idle";
        std::string connection = "idle";
        std::vector<Dictionary> events;
    };

    std::unique_ptr<Player> player(const std::string& token, const std::string& name) {
        auto p = std::make_unique<Player>();
        p->net = std::make_shared<corvane::CorvaneMultiplayer>(service.client_settings());
        p->net->set_name(name);
        tree.root()->add_child(p->net);
        Player* raw = p.get();
        p->net->connect("admission_state_changed", [raw](const Array& a) { raw->admission = a[0].as_string(); });
        p->net->connect("connection_state_changed", [raw](const Array& a) { raw->connection = a[0].as_string(); });
        p->net->connect("reliable_event_received", [raw](const Array& a) {
            if (a[0].is_dictionary()) raw->events.push_back(a[0].as_dictionary());
        });
        p->net->configure(rec({{"environment", "sandbox"},
                               {"game_key", "marrowby"},
                               {"protocol_version", "marrowby-v1"},
                               {"api_base_url", "https://marrowby.test"},
                               {"account_token", token},
                               {"preferred_region", "us-east"},
                               {"tick_rate", 60},
                               {"snapshot_rate", 20}}));
        return p;
    }

    // Steps the tree (real frames) until `done` or the time-out; the time it took.
    int64_t step_until(const std::function<bool()>& done, int timeout_ms) {
        const auto started = Clock::now();
        while (!done() && ms_since(started) < timeout_ms) {
            tree.step(1.0 / 60.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done() ? ms_since(started) : -1;
    }

    TempDir dir{"marrowby-flood"};
    const std::string secret_file = dir.file("realtime.secret");
    ServiceProcess service{MARROWBY_SERVICE_PROGRAM, dir.path(), {"--realtime-secret-file", secret_file}};
    std::unique_ptr<ServiceCalls> calls;
    TempDir res{"marrowby-flood-res"};
    TempDir data{"marrowby-flood-data"};
    const int udp = free_udp_port();
    const int tcp = free_tcp_port();
    std::unique_ptr<ServerProcess> server;
    plume::SceneTree tree;
};

TEST_F(FloodedServer, RealClientIsAdmittedWithin2sAndStaysWhileTheFloodRuns) {
    struct Case {
        const char* name;
        UdpFloodPlan plan;
    };
    // Each flood runs 3 s before the client comes, long enough to have filled every slot or the
    // socket's backlog of a server that does not keep up, and on for as long as the client is watched.
    const std::vector<Case> cases = {
        {"connection requests from 100 sockets", {UdpFloodPlan::Kind::CONNECTS, "127.0.0.2", 100, 200, 2400, 12000}},
        {"empty datagrams", {UdpFloodPlan::Kind::EMPTY, "127.0.0.2", 1, 400, 4800, 12000}},
        {"junk of every length", {UdpFloodPlan::Kind::JUNK, "127.0.0.2", 4, 3000, 36000, 12000}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "flood_" + std::to_string(n++);
        const std::string token = link_account(name);
        const std::string lobby = lobby_of(name, {});
        ASSERT_FALSE(lobby.empty());
        UdpFlood flood(udp, c.plan);
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));

        const auto client = player(token, "Network" + std::to_string(n));
        ASSERT_EQ(client->net->allocate_and_connect(lobby), 0);
        const int64_t took = step_until([&] { return client->admission == "accepted"; }, 5000);
        EXPECT_GE(took, 0) << "never admitted; admission " << client->admission << ", sent " << flood.sent();
        EXPECT_LE(took, 2000);
        // Still in, and still hearing from the server, a while later.
        const size_t heard = client->events.size();
        step_until([] { return false; }, 1500);
        EXPECT_EQ(client->connection, "ready") << client->connection;
        EXPECT_GE(client->events.size(), heard);
        EXPECT_GT(flood.sent(), 0u);
        client->net->disconnect_from_server(false);
        tree.root()->remove_child(client->net);
    }
    server->signal(SIGINT);
    EXPECT_EQ(server->wait_exit(), 128 + SIGINT);
}

TEST_F(FloodedServer, BrowserConnectionsPastTheAddressCapAreRefusedInTheHandshake) {
    const plume::WebSocketLimits limits;
    std::vector<std::unique_ptr<RawWebSocket>> held;
    for (size_t i = 0; i < limits.max_connections_per_address; ++i) {
        held.push_back(std::make_unique<RawWebSocket>());
        ASSERT_TRUE(held.back()->connect_silently(tcp));
    }
    RawWebSocket same_address;
    EXPECT_EQ(same_address.open(tcp, "corvane-marrowby-v3"), 503);
    RawWebSocket other_address;
    EXPECT_EQ(other_address.open(tcp, "corvane-marrowby-v3", "127.0.0.2"), 101);
}

TEST_F(FloodedServer, MemberWhoQuitsIsSeenLeavingWithinASecond) {
    const std::string host_token = link_account("quit_host");
    const std::string guest_token = link_account("quit_guest");
    const std::string lobby = lobby_of("quit_host", {"quit_guest"});
    ASSERT_FALSE(lobby.empty());
    const auto host = player(host_token, "NetworkHost");
    const auto guest = player(guest_token, "NetworkGuest");
    ASSERT_EQ(host->net->allocate_and_connect(lobby), 0);
    ASSERT_GE(step_until([&] { return host->admission == "accepted"; }, 10000), 0);
    ASSERT_EQ(guest->net->allocate_and_connect(lobby), 0);
    // Whether the lobby the guest last heard of shows `count` members connected.
    const auto guest_sees_connected = [&](int64_t count) {
        for (auto it = guest->events.rbegin(); it != guest->events.rend(); ++it) {
            if (it->get_string("type") != "marrowby_lobby_state") continue;
            int64_t connected = 0;
            for (const Variant& p : it->get("lobby").as_dictionary().get("players").as_array())
                connected += p.as_dictionary().get_bool("connected") ? 1 : 0;
            return connected == count;
        }
        return false;
    };
    ASSERT_GE(step_until([&] { return guest_sees_connected(2); }, 10000), 0);

    // The host's program ends: its link goes with it.
    tree.root()->remove_child(host->net);
    host->net.reset();
    const int64_t took = step_until([&] { return guest_sees_connected(1); }, 5000);
    EXPECT_GE(took, 0) << "the guest never saw the host leave";
    EXPECT_LE(took, 1000);
}

TEST_F(FloodedServer, BrowserMemberWhoStopsReadingIsClosedAndTheShiftPlaysOn) {
    int64_t host_id = 0, browser_id = 0;
    const std::string host_token = link_account("slow_host", &host_id);
    const std::string browser_token = link_account("slow_browser", &browser_id);
    const std::string lobby = lobby_of("slow_host", {"slow_browser"});
    ASSERT_FALSE(lobby.empty());
    LobbyHand host_hand{host_id, true, 2, "00000000000000a1", {}, 0};
    LobbyHand browser_hand{browser_id, false, 2, "00000000000000b2", {}, 0};

    // The server's step as the host's state packets carry it, with when each came.
    std::vector<std::pair<int64_t, int64_t>> ticks;
    const auto host = player(host_token, "NetworkHost");
    for (const char* name : {"authoritative_snapshot_received", "authoritative_delta_received"}) {
        host->net->connect(name, [&ticks](const Array& a) {
            const int64_t tick = a[0].as_dictionary().get_int("server_tick", -1);
            if (tick >= 0) ticks.emplace_back(steady_ms(), tick);
        });
    }
    auto last_frame = Clock::now();
    const auto pump_host = [&] {
        const auto now = Clock::now();
        tree.step(std::chrono::duration<double>(now - last_frame).count());
        last_frame = now;
        for (const Dictionary& e : host_hand.moves(last_lobby(host->events), steady_ms()))
            host->net->send_reliable_event(e);
    };
    ASSERT_EQ(host->net->allocate_and_connect(lobby), 0);
    ASSERT_GE(step_until([&] { return host->admission == "accepted"; }, 10000), 0);

    // The browser member: an allocation of its own, then the socket by hand, with a receive buffer
    // that a reader who stops fills at once.
    const Dictionary allocation = ServiceCalls::record(calls->post("/api/games/realtime/allocate",
                                                                   rec({{"game_key", "marrowby"},
                                                                        {"protocol_version", "marrowby-v1"},
                                                                        {"preferred_region", "us-east"},
                                                                        {"lobby_id", lobby},
                                                                        {"client_transport", "websocket"}}),
                                                                   browser_token));
    ASSERT_FALSE(allocation.get_string("allocation_id").empty()) << plume::json_write(Variant(allocation));
    RawWebSocket browser(pump_host);
    ASSERT_EQ(browser.open(tcp, "corvane-marrowby-v3", "127.0.0.1", 5000, 4096), 101);
    const auto send = [&](const char* type, const char* key, const Dictionary& content) {
        return browser.send_binary(plume::encode_bytes(Variant(Dictionary{{"type", type}, {key, content}})).bytes);
    };
    ASSERT_TRUE(send("admission", "payload",
                     rec({{"ticket", allocation.get("ticket").as_dictionary().get_string("ticket")},
                          {"allocation_id", allocation.get("allocation_id")},
                          {"allocation_token", allocation.get("allocation_token")},
                          {"resume_token", allocation.get("allocation_token")},
                          {"game", "marrowby"},
                          {"protocol", "marrowby-v1"},
                          {"environment", "sandbox"},
                          {"transport", "websocket"}})));

    // It plays its part until the shift starts: admitted, a loadout, ready.
    bool admitted = false, started = false;
    const auto until = Clock::now() + std::chrono::seconds(15);
    std::vector<uint8_t> frame;
    while (!started && Clock::now() < until && browser.read_binary(frame, 1000)) {
        const plume::BytesDecodeResult decoded = plume::decode_bytes(frame, frame.size());
        if (!decoded.ok() || !decoded.value.is_dictionary()) continue;
        const Dictionary packet = decoded.value.as_dictionary();
        if (packet.get_string("type") == "admission_result") {
            ASSERT_TRUE(packet.get("payload").as_dictionary().get_bool("ok")) << plume::json_write(Variant(packet));
            admitted = true;
        }
        if (packet.get_string("type") != "reliable_event") continue;
        const Dictionary event = packet.get("event").as_dictionary();
        if (event.get_string("type") == "marrowby_game_start") started = true;
        if (event.get_string("type") == "marrowby_lobby_state") {
            for (const Dictionary& e : browser_hand.moves(event.get("lobby").as_dictionary(), steady_ms()))
                ASSERT_TRUE(send("reliable_event", "event", e));
        }
    }
    ASSERT_TRUE(admitted);
    ASSERT_TRUE(started) << "the shift never started; the host saw "
                         << plume::json_write(Variant(last_lobby(host->events)));

    // From here the browser reads nothing. It still pings, so only its not reading can end it.
    const int64_t stopped = steady_ms();
    int64_t sequence = 0, next_ping = stopped;
    int64_t closed_after = -1;
    while (steady_ms() - stopped < 16000) {
        pump_host();
        if (!member_connected(last_lobby(host->events), browser_id)) {
            closed_after = steady_ms() - stopped;
            break;
        }
        if (steady_ms() >= next_ping) {
            next_ping += 250;
            send("ping", "payload", rec({{"sequence", ++sequence}, {"client_time_ms", steady_ms()}}));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GE(closed_after, 0) << "the browser member was never closed";
    plume::print("the browser member was closed " + std::to_string(closed_after) + " ms after it stopped reading");
    EXPECT_GE(closed_after, 5000) << "closed before its writes could have stalled for 5 s";
    // Its receive buffer and the server's bounded unsent bytes fill in a few seconds at the
    // shift's rate; then the writes stall for 5 s.
    EXPECT_LE(closed_after, 14000);
    EXPECT_TRUE(browser.ended_within(3000)) << "the server kept the connection";

    // The host plays on in the running shift, and the server never missed a step.
    const int64_t closed_at = steady_ms();
    step_until([&] { return steady_ms() - closed_at >= 1500; }, 3000);
    EXPECT_EQ(host->connection, "ready");
    EXPECT_EQ(last_lobby(host->events).get_string("status"), "active");
    EXPECT_TRUE(member_connected(last_lobby(host->events), host_id));
    int64_t first = -1, last = -1, since = 0, latest = 0, gap = 0;
    for (const auto& [at, tick] : ticks) {
        if (at < stopped) continue;
        if (first < 0) {
            first = tick;
            since = latest = at;
        }
        gap = std::max(gap, at - latest);
        last = tick;
        latest = at;
    }
    ASSERT_GT(latest, since);
    const double rate = double(last - first) * 1000.0 / double(latest - since);
    plume::print("server steps while the browser stalled: " + std::to_string(rate) + " a second, longest silence " +
                 std::to_string(gap) + " ms");
    EXPECT_GE(rate, 50.0);
    EXPECT_LT(gap, 1000);
}

}  // namespace
}  // namespace marrowby::testing
