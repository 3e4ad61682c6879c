#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/build_environment.hpp"
#include "kit/room_fixture.hpp"
#include "kit/room_server.hpp"
#include "plume/json.hpp"
#include "plume/main_loop.hpp"
#include "plume/os.hpp"
#include "plume/websocket.hpp"
#include "support/child_process.hpp"
#include "support/raw_wire_client.hpp"
#include "support/raw_websocket.hpp"
#include "support/room_text_client.hpp"
#include "support/udp_flood.hpp"

using namespace marrowby::testing;
using corvane::CorvaneRoomServer;
namespace message = corvane::room_message;

namespace {

constexpr const char* PROTOCOL = ROOM_PROTOCOL;

// One player's end of the room server, with the reads the cases make.
class RoomClient : public RoomTextClient {
public:
    RoomClient(bool websocket, int port) : RoomTextClient(websocket, port, PROTOCOL) {}
    std::vector<plume::Dictionary> of_type(const std::string& type) const {
        std::vector<plume::Dictionary> out;
        for (const plume::Dictionary& r : received)
            if (r.get_string("type") == type) out.push_back(r);
        return out;
    }
    size_t count(const std::string& type) const { return of_type(type).size(); }
    plume::Dictionary last(const std::string& type) const {
        const auto all = of_type(type);
        return all.empty() ? plume::Dictionary() : all.back();
    }
    std::string what() const {
        plume::Array all;
        for (const plume::Dictionary& r : received) all.push_back(r);
        return plume::json_write(all);
    }

    std::string allocation_id;  // of the hello it sent
};

bool wait_for(std::initializer_list<RoomClient*> clients, const std::function<bool()>& done, int timeout_ms = 15000) {
    return pump_until(
        done,
        [&] {
            for (RoomClient* c : clients) c->pump();
        },
        timeout_ms);
}

void pump_for(std::initializer_list<RoomClient*> clients, int ms) {
    wait_for(
        clients, [] { return false; }, ms);
}

class KitRoomServer : public RoomServerSuite {
protected:
    static std::unique_ptr<RoomClient> connected(bool websocket, const Server& s) {
        auto c = std::make_unique<RoomClient>(websocket, websocket ? s.web_port : s.port);
        EXPECT_TRUE(wait_for({c.get()}, [&] { return c->is_open(); })) << s.process->log();
        return c;
    }
    // Connects, says hello with a fresh allocation and waits for "joined" or "error".
    std::unique_ptr<RoomClient> introduced(bool websocket, const Server& s, const std::string& token,
                                           const Lobby& lobby) {
        auto c = connected(websocket, s);
        const plume::Dictionary a = allocation(token, lobby, s.region, s.process->log());
        c->allocation_id = a.get_string("allocation_id");
        c->send(hello_of(a));
        EXPECT_TRUE(wait_for({c.get()}, [&] { return c->count("joined") + c->count("error") > 0; }))
            << s.process->log();
        return c;
    }
    // Whether the service holds the allocation's session as ended.
    bool session_ended(const std::string& allocation_id) {
        const auto rows = ServiceCalls::record(admin("/_local/realtime/allocations", plume::Dictionary()))
                              .get("allocations", plume::Array());
        for (const plume::Variant& row : rows.as_array()) {
            const plume::Dictionary r = row.as_dictionary();
            if (r.get_string("allocation_id") == allocation_id)
                return !r.get("session_ended_at", plume::Variant()).is_null();
        }
        return false;
    }

    std::unique_ptr<RoomClient> admitted(bool websocket, const Server& s, const std::string& token,
                                         const Lobby& lobby) {
        auto c = introduced(websocket, s, token, lobby);
        EXPECT_EQ(c->count("joined"), 1u) << c->what() << s.process->log();
        return c;
    }
};

TEST_F(KitRoomServer, PlayerBeforeTheHostIsRefusedThenAdmittedAfterTheHost) {
    Server s = running_server("early");
    const Lobby lobby = lobby_of("early", 1);

    auto early = introduced(true, s, lobby.tokens[1], lobby);
    EXPECT_EQ(early->last("error").get_string("message"), message::HOST_CONNECTING) << early->what();
    EXPECT_TRUE(wait_for({early.get()}, [&] { return early->is_closed(); })) << s.process->log();

    auto host = admitted(false, s, lobby.tokens[0], lobby);
    const plume::Dictionary hosted = host->last("joined");
    EXPECT_TRUE(hosted.get_bool("is_host"));
    EXPECT_EQ(hosted.get_string("lobby_id"), lobby.lobby_id);
    EXPECT_EQ(hosted.get_int("host_id"), hosted.get_int("player_id"));

    auto player = admitted(true, s, lobby.tokens[1], lobby);
    const plume::Dictionary joined = player->last("joined");
    EXPECT_FALSE(joined.get_bool("is_host", true));
    EXPECT_EQ(joined.get_int("host_id"), hosted.get_int("player_id"));
    EXPECT_EQ(joined.get("players", plume::Array()).as_array().size(), 2u) << player->what();
    EXPECT_TRUE(wait_for({host.get()}, [&] {
        return host->last("roster").get("players", plume::Array()).as_array().size() == 2;
    })) << host->what();
    EXPECT_EQ(s.process->stop(), 0) << s.process->log();
}

TEST_F(KitRoomServer, FloodsOfConnectionsLeaveRoomForARealHostWithin2s) {
    Server s = start_server("flood", {"GAME_SERVER_MAX_PEERS_PER_ADDRESS=4"});
    ASSERT_TRUE(s.process->wait_for_output("heartbeat_ok")) << s.process->log();
    const Lobby lobby = lobby_of("flood", 0);
    // More connection requests than it has slots, from 100 sockets of another address, never
    // followed up.
    UdpFlood flood(s.port, {UdpFloodPlan::Kind::CONNECTS, "127.0.0.2", 100, 200, 2000, 10000});
    // Browser connections that never start their handshake fill its cap; the next is refused in
    // the handshake.
    std::vector<std::unique_ptr<RawWebSocket>> browsers;
    for (int i = 0; i < 2 * (8 + 8); ++i) {
        browsers.push_back(std::make_unique<RawWebSocket>());
        EXPECT_TRUE(browsers.back()->connect_silently(s.web_port));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    RawWebSocket late;
    EXPECT_EQ(late.open(s.web_port, PROTOCOL), 503);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    const auto started = std::chrono::steady_clock::now();
    auto host = admitted(false, s, lobby.tokens[0], lobby);
    EXPECT_LE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000)) << s.process->log();
    EXPECT_GT(flood.sent(), 100u);
    EXPECT_EQ(s.process->stop(), 0) << s.process->log();
}

TEST_F(KitRoomServer, SameAccountTwiceIsRefused) {
    Server s = running_server("twice");
    const Lobby lobby = lobby_of("twice", 0);
    auto first = admitted(false, s, lobby.tokens[0], lobby);
    auto second = introduced(true, s, lobby.tokens[0], lobby);
    EXPECT_EQ(second->last("error").get_string("message"), message::NO_LONGER_AVAILABLE) << second->what();
    EXPECT_TRUE(wait_for({second.get(), first.get()}, [&] { return second->is_closed(); }));
    EXPECT_FALSE(first->is_closed());
    EXPECT_EQ(s.process->stop(), 0) << s.process->log();
}

TEST_F(KitRoomServer, ActionOneByteOverItsLimitIsIgnoredAndHelloOneByteOverIsRefused) {
    Server s = running_server("sizes");
    const Lobby lobby = lobby_of("sizes", 1);
    auto host = admitted(true, s, lobby.tokens[0], lobby);
    auto player = admitted(false, s, lobby.tokens[1], lobby);
    const int64_t player_id = player->last("joined").get_int("player_id");

    // {"type":"action","action":{"pad":"xx..."}} padded to an exact byte count.
    const std::string head = R"({"type":"action","action":{"pad":")", tail = R"("}})";
    const auto action_of = [&](size_t bytes) {
        return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
    };
    ASSERT_TRUE(player->send_text(action_of(CorvaneRoomServer::MAX_ACTION_BYTES + 1)));
    pump_for({host.get(), player.get()}, 300);
    ASSERT_TRUE(player->send_text(action_of(CorvaneRoomServer::MAX_ACTION_BYTES)));
    ASSERT_TRUE(wait_for({host.get(), player.get()}, [&] { return host->count("action") > 0; })) << s.process->log();
    EXPECT_EQ(host->count("action"), 1u);
    const plume::Dictionary relayed = host->last("action");
    EXPECT_EQ(relayed.get_int("player_id"), player_id);
    EXPECT_EQ(relayed.get("action", plume::Dictionary()).as_dictionary().get_string("pad").size(),
              CorvaneRoomServer::MAX_ACTION_BYTES - head.size() - tail.size());
    EXPECT_FALSE(player->is_closed());

    // Before admission the limit is the hello's.
    for (const bool websocket : {false, true}) {
        SCOPED_TRACE(websocket ? "websocket" : "enet");
        auto stranger = connected(websocket, s);
        plume::Dictionary hello = hello_of(rec({}));
        hello.set("pad", "");
        const size_t plain = plume::json_write(hello).size();
        hello.set("pad", std::string(CorvaneRoomServer::MAX_HELLO_BYTES + 1 - plain, 'x'));
        ASSERT_EQ(plume::json_write(hello).size(), size_t(CorvaneRoomServer::MAX_HELLO_BYTES + 1));
        stranger->send(hello);
        EXPECT_TRUE(wait_for({stranger.get()}, [&] { return stranger->is_closed(); })) << s.process->log();
        EXPECT_EQ(stranger->last("error").get_string("message"), message::INVALID_UPDATE) << stranger->what();
    }
    EXPECT_EQ(s.process->stop(), 0) << s.process->log();
}

TEST_F(KitRoomServer, RateWindowRefusesThe91stPacketInOneSecond) {
    Server s = running_server("rate");
    const Lobby lobby = lobby_of("rate", 0);
    for (const bool websocket : {false, true}) {
        SCOPED_TRACE(websocket ? "websocket" : "enet");
        auto host = admitted(websocket, s, lobby.tokens[0], lobby);
        // Past the window the hello opened, so the first ping opens a window of its own.
        pump_for({host.get()}, 1100);
        for (int i = 0; i < 90; ++i) host->send(rec({{"type", "ping"}}));
        EXPECT_TRUE(wait_for({host.get()}, [&] { return host->count("pong") == 90; })) << host->count("pong");
        EXPECT_FALSE(host->is_closed());
        host->send(rec({{"type", "ping"}}));
        EXPECT_TRUE(wait_for({host.get()}, [&] { return host->is_closed(); })) << s.process->log();
        EXPECT_EQ(host->last("error").get_string("message"), message::TOO_QUICK) << host->what();
        EXPECT_EQ(host->count("pong"), 90u);
    }
    EXPECT_EQ(s.process->stop(), 0) << s.process->log();
}

TEST_F(KitRoomServer, HostLeavingEndsTheRoomForEveryMember) {
    Server s = running_server("leave");
    const Lobby lobby = lobby_of("leave", 2);
    auto host = admitted(false, s, lobby.tokens[0], lobby);
    auto native = admitted(false, s, lobby.tokens[1], lobby);
    auto browser = admitted(true, s, lobby.tokens[2], lobby);

    host->send(rec({{"type", "leave"}}));
    for (RoomClient* member : {native.get(), browser.get()}) {
        EXPECT_TRUE(wait_for({native.get(), browser.get()}, [&] { return member->is_closed(); })) << s.process->log();
        EXPECT_EQ(member->count("ended"), 1u) << member->what();
        EXPECT_EQ(member->last("ended").get_string("message"), message::HOST_LEFT);
    }
    // Every admitted connection that ended is reported by its allocation.
    for (RoomClient* c : {host.get(), native.get(), browser.get()})
        EXPECT_TRUE(pump_until([&] { return session_ended(c->allocation_id); }, [] {}, 10000)) << c->allocation_id;
    EXPECT_EQ(s.process->stop(), 0) << s.process->log();
}

TEST_F(KitRoomServer, DrainEndsTheRoomsAndExitsWithCode0InTime) {
    struct Case {
        const char* name;
        bool host_stays;
        double at_least_seconds;
        double at_most_seconds;
    };
    // One second after the last admitted connection is gone, nine after the drain at the latest.
    const Case cases[] = {
        {"drain-left", false, 1.0, 4.0},
        {"drain-stayed", true, 8.8, 11.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server s = running_server(c.name);
        const Lobby lobby = lobby_of(c.name, 0);
        auto host = admitted(true, s, lobby.tokens[0], lobby);

        std::ofstream(s.drain_file) << "drain\n";
        const auto drained = std::chrono::steady_clock::now();
        EXPECT_TRUE(wait_for({host.get()}, [&] { return host->count("notice") == 1; })) << s.process->log();
        EXPECT_EQ(host->last("notice").get_string("text"), message::DRAIN_NOTICE);
        if (!c.host_stays) host->send(rec({{"type", "leave"}}));
        int code = -1;
        wait_for(
            {host.get()}, [&] { return (code = s.process->wait_exit(0)) != -1; }, 20000);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - drained).count();
        EXPECT_EQ(code, 0) << s.process->log();
        EXPECT_GE(seconds, c.at_least_seconds);
        EXPECT_LE(seconds, c.at_most_seconds);
        if (c.host_stays) {
            EXPECT_EQ(host->last("ended").get_string("message"), message::SHUTDOWN) << host->what();
        }
    }
}

TEST_F(KitRoomServer, StartRefusalsExitWithCode2) {
    struct Case {
        const char* name;
        std::vector<std::string> overrides;
        std::vector<std::string> args;
        std::string_view message;
    };
    const Case cases[] = {
        {"no-secret",
         {"GAME_REALTIME_SERVER_AUTH_SECRET=", "GAME_REALTIME_SERVER_AUTH_SECRET_FILE="},
         {},
         message::IDENTITY},
        {"no-settings", {}, {"--settings", "/nonexistent/room-settings.json"}, message::BUILD_MISMATCH},
        {"other-root", {"GAME_SERVER_API_BASE_URL=https://elsewhere.test"}, {}, message::BUILD_MISMATCH},
        {"low-port", {"GAME_SERVER_PORT=80"}, {}, message::PORTS},
        {"open-bind", {"GAME_SERVER_WEBSOCKET_BIND=0.0.0.0"}, {}, message::PORTS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server s = start_server(c.name, c.overrides, c.args);
        EXPECT_EQ(s.process->wait_exit(), CorvaneRoomServer::START_REFUSED_EXIT_CODE) << s.process->log();
        EXPECT_NE(s.process->log().find(std::string(c.message)), std::string::npos) << s.process->log();
        EXPECT_EQ(s.process->log().find("| online |"), std::string::npos) << s.process->log();
    }
}

// The process environment and project settings of a room server run in the test's own tree,
// restored when it ends.
class InProcessSettings {
public:
    InProcessSettings(const std::vector<std::string>& env, const std::string& settings_file) {
        for (const std::string& entry : env) {
            const size_t eq = entry.find('=');
            const std::string name = entry.substr(0, eq);
            const char* old = std::getenv(name.c_str());
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            ::setenv(name.c_str(), entry.substr(eq + 1).c_str(), 1);
        }
        loaded = plume::load_project_settings(settings_file);
    }
    ~InProcessSettings() {
        plume::reset_project_settings();
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    bool loaded = false;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The state interval on a clock the test moves: the server runs in this test's own tree.
TEST_F(KitRoomServer, HostStateFiftyMsAfterTheLastIsIgnoredAndSixtySixAfterRelayed) {
    const int port = free_udp_port(), web_port = closed_loopback_port();
    const InProcessSettings settings(server_env("clock", port, web_port), settings_file());
    ASSERT_TRUE(settings.loaded);
    auto clock = std::make_shared<plume::TestClock>(plume::system_clock()->unix_time());
    plume::SceneTree tree;
    const auto step_until = [&](std::initializer_list<RoomClient*> clients, const std::function<bool()>& done) {
        return pump_until(done, [&] {
            tree.step(0.0);
            for (RoomClient* c : clients) c->pump();
        });
    };
    auto server = std::make_shared<CorvaneRoomServer>(settings_for_port(service_->port()), clock);
    tree.root()->add_child(server);
    ASSERT_TRUE(server->running());
    const Lobby lobby = lobby_of("clock", 1);
    // The first heartbeat registers the server.
    ASSERT_TRUE(step_until({}, [&] { return server->reporter()->heartbeat_ever_succeeded(); }));

    const auto joined = [&](bool websocket, const std::string& token) {
        auto c = std::make_unique<RoomClient>(websocket, websocket ? web_port : port);
        EXPECT_TRUE(step_until({c.get()}, [&] { return c->is_open(); }));
        c->send(hello_of(allocation(token, lobby, "region-clock")));
        EXPECT_TRUE(step_until({c.get()}, [&] { return c->count("joined") == 1; })) << c->what();
        return c;
    };
    auto host = joined(false, lobby.tokens[0]);
    auto player = joined(true, lobby.tokens[1]);

    const auto state = [](int n) { return rec({{"type", "state"}, {"state", rec({{"counter", n}})}}); };
    const auto pinged = [&](size_t pongs) {
        host->send(rec({{"type", "ping"}}));
        return step_until({host.get(), player.get()}, [&] { return host->count("pong") == pongs; });
    };
    host->send(state(1));
    ASSERT_TRUE(step_until({host.get(), player.get()}, [&] { return player->count("state") == 1; }));
    clock->advance_ms(50);
    host->send(state(2));
    // The ping behind it on the same ordered link: once its pong is back, the state was judged.
    ASSERT_TRUE(pinged(1));
    EXPECT_EQ(player->count("state"), 1u) << player->what();
    clock->advance_ms(16);
    host->send(state(3));
    ASSERT_TRUE(step_until({host.get(), player.get()}, [&] { return player->count("state") == 2; }));
    EXPECT_EQ(player->last("state").get("state", plume::Dictionary()).as_dictionary().get_int("counter"), 3);
    EXPECT_EQ(host->count("state"), 0u);
    tree.finish();
}

TEST(KitRoomPacket, ValueLimitsAndNestingTable) {
    const auto nested = [](int levels, const std::string& open, const std::string& close) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += open;
        text += "1";
        for (int i = 0; i < levels; ++i) text += close;
        return text;
    };
    const auto many = [](size_t n, const std::string& item) {
        std::string text = "[";
        for (size_t i = 0; i < n; ++i) text += (i ? "," : "") + item;
        return text + "]";
    };
    std::string keys = "{";
    for (int i = 0; i < 2049; ++i) keys += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
    keys += "}";
    struct Case {
        const char* what;
        std::string value;  // the "state" value's JSON text
        bool within;
    };
    const Case cases[] = {
        {"twelve levels below the record", nested(12, "{\"a\":", "}"), true},
        {"thirteen levels", nested(13, "{\"a\":", "}"), false},
        {"twelve levels of lists", "{\"a\":" + nested(11, "[", "]") + "}", true},
        {"thirteen levels of lists", "{\"a\":" + nested(12, "[", "]") + "}", false},
        {"4096 items", "{\"a\":" + many(4096, "0") + "}", true},
        {"4097 items", "{\"a\":" + many(4097, "0") + "}", false},
        {"2049 keys", keys, false},
        {"a key of 128 characters", "{\"" + std::string(128, 'k') + "\":1}", true},
        {"a key of 129 characters", "{\"" + std::string(129, 'k') + "\":1}", false},
        {"a string of 8192 characters", "{\"s\":\"" + std::string(8192, 's') + "\"}", true},
        {"8193 characters", "{\"s\":\"" + std::string(8193, 's') + "\"}", false},
        {"8192 two-byte characters",
         "{\"s\":\"" +
             [] {
                 std::string s;
                 for (int i = 0; i < 8192; ++i) s += "\xc3\xa9";
                 return s;
             }() +
             "\"}",
         true},
        {"an infinite number", "{\"n\":1e999}", false},
        {"null and truth values", "{\"a\":null,\"b\":true,\"c\":false,\"d\":-2.5}", true},
        {"a list, not a record", "[1]", false},
        {"a number, not a record", "7", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto packet = corvane::parse_room_packet("{\"type\":\"state\",\"state\":" + c.value + "}");
        ASSERT_TRUE(packet.has_value());
        EXPECT_EQ(corvane::within_room_value_limits(packet->get("state")), c.within);
    }
    // Past 64 levels the text is refused before it is built, so no nesting exhausts the stack.
    EXPECT_TRUE(corvane::parse_room_packet("{\"s\":" + nested(62, "[", "]") + "}").has_value());
    EXPECT_FALSE(corvane::parse_room_packet("{\"s\":" + nested(64, "[", "]") + "}").has_value());
    EXPECT_FALSE(corvane::parse_room_packet(std::string(262144 / 2, '[') + std::string(262144 / 2, ']')).has_value());
    EXPECT_FALSE(corvane::parse_room_packet("").has_value());
    EXPECT_FALSE(corvane::parse_room_packet("[]").has_value());
}

}  // namespace
