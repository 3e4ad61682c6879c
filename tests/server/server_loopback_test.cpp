// The real server program on loopback, registered with the local service through its heartbeats:
// a native client (the kit's realtime client) and a browser client (a WebSocket speaking the
// packets) are admitted with tickets the service issued into one lobby.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kit/multiplayer.hpp"
#include "server/browser_peer.hpp"
#include "server/marrowby_websocket_gateway.hpp"
#include "server/server_process.hpp"
#include "plume/json.hpp"
#include "plume/main_loop.hpp"
#include "support/service_process.hpp"
#include "support/https_test_server.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace marrowby::testing {
namespace {

namespace fs = std::filesystem;
using plume::Array;
using plume::Dictionary;
using plume::Variant;

// The transports of a lobby record's players, sorted (either member may be admitted first);
// empty when it is not one.
std::vector<std::string> transports_of(const Variant& event) {
    // A lobby holding a websocket player and then an enet player gives {"enet", "websocket"}; a
    // record of another type gives an empty list, so callers can pass in events unfiltered.
    std::vector<std::string> out;
    if (!event.is_dictionary() || event.as_dictionary().get_string("type") != "marrowby_lobby_state") return out;
    for (const Variant& p : event.as_dictionary().get("lobby").as_dictionary().get("players").as_array())
        out.push_back(p.as_dictionary().get_string("transport"));
    std::sort(out.begin(), out.end());
    return out;
}

// Written to one file that the service and the server program both read. At 52 characters it
// clears the server's minimum of 48.
const std::string SECRET = "realtime-secret-of-the-loopback-admission-0123456789";

// Nested calls work because a Dictionary converts to a Variant, which is how the admission packet
// below gets its payload record.
Dictionary rec(std::initializer_list<std::pair<const char*, Variant>> items) {
    Dictionary d;
    for (const auto& [k, v] : items) d.set(k, v);
    return d;
}

// A linked device's token for `username`, through pairing and the operator's approval.
std::string link_account(ServiceCalls& calls, const ServiceProcess& service, const std::string& username) {
    // Pairing takes three calls in a fixed order. The start call yields a code and a pair secret,
    // the admin token approves the code for the username, and the status call trades code and
    // secret for the access token.
    const Dictionary started = ServiceCalls::record(
        calls.post("/api/games/account/pair/start",
                   rec({{"game_key", "marrowby"}, {"client_version", "0.18.2"}, {"device_id", "device-" + username}})));
    const std::string code = started.get_string("pair_code");
    // This is an EXPECT because gtest's ASSERT macros need a function returning void. A failed
    // approval is reported and the function carries on to the status call.
    EXPECT_EQ(
        calls.post("/_local/pair/approve", rec({{"pair_code", code}, {"username", username}}), service.admin_token())
            .status,
        200);
    // Status is asked once, without polling, so the approval has to be finished before this line.
    return ServiceCalls::record(calls.post("/api/games/account/pair/status",
                                           rec({{"pair_code", code}, {"pair_secret", started.get("pair_secret")}})))
        .get_string("access_token");
}

TEST(ServerAdmission, BothTransportsJoinOneLobby) {
    // Locals are destroyed in reverse order, so the client, the server and the service, all
    // declared later, go before the folder objects they were given.
    TempDir dir{"marrowby-loopback"};
    const std::string secret_file = dir.file("realtime.secret");
    // The unnamed stream closes at the end of this statement, so the secret is on disk before
    // either process is started.
    std::ofstream(secret_file) << SECRET << "\n";
    ::chmod(secret_file.c_str(), 0600);
    ServiceProcess service(MARROWBY_SERVICE_PROGRAM, dir.path(), {"--realtime-secret-file", secret_file});
    ASSERT_TRUE(service.start());
    ServiceCalls calls(service.client_settings());

    // The server program, registered through its heartbeats.
    TempDir res{"marrowby-loopback-res"};
    TempDir data{"marrowby-loopback-data"};
    fs::create_directories(res.file("generated"));
    // The server gets a resources folder assembled for this test: the large libraries are linked
    // from the build, the settings file is copied.
    fs::create_symlink(std::string(MARROWBY_BUILD_DIR) + "/res/generated/libruntime_bundle.so",
                       res.file("generated/libruntime_bundle.so"));
    // Without this link the program ends its boot with exit code 12 and does not listen.
    fs::create_symlink(std::string(MARROWBY_AUTHORITY_LIBRARY), res.file("generated/libmarrowby_authority_runtime.so"));
    fs::copy_file(std::string(MARROWBY_BUILD_DIR) + "/res/project_settings.json", res.file("project_settings.json"));
    const int udp = free_udp_port();
    const int tcp = free_tcp_port();
    ServerProcess server(MARROWBY_PROGRAM,
                         {"--headless", "--resources-dir", res.path(), "--user-data-dir", data.path()},
                         {{"GAME_REALTIME_SERVER_AUTH_SECRET_FILE", secret_file},
                          {"GAME_SERVER_API_BASE_URL", "https://marrowby.test"},
                          {"GAME_CA_FILE", test_ca_dir() + "/ca.pem"},
                          {"GAME_CONNECT_TO", "marrowby.test:443:127.0.0.1:" + std::to_string(service.port())},
                          {"GAME_SERVER_PORT", std::to_string(udp)},
                          {"GAME_SERVER_BIND", "127.0.0.1"},
                          {"GAME_SERVER_WEBSOCKET_PORT", std::to_string(tcp)},
                          {"SDL_AUDIODRIVER", "dummy"}});
    // The allocations below need a server the service already knows. This line is printed after a
    // registry heartbeat has succeeded, whereas the earlier listening line is not enough.
    ASSERT_TRUE(server.wait_for("Marrowby dedicated server ONLINE"));

    // Two linked accounts in one lobby of the service's.
    const std::string host_token = link_account(calls, service, "loop_host");
    const std::string guest_token = link_account(calls, service, "loop_guest");
    // The admin route creates the lobby with both accounts in it, so neither has to join before
    // asking for an allocation.
    const Dictionary lobby = ServiceCalls::record(calls.post(
        "/_local/lobbies/make", rec({{"host", "loop_host"}, {"members", Array{"loop_guest"}}}), service.admin_token()));
    const std::string lobby_id = lobby.get("lobby").as_dictionary().get_string("lobby_id");
    ASSERT_FALSE(lobby_id.empty());

    // The native member: the kit's realtime client allocates, connects and is admitted.
    plume::SceneTree tree;
    // As a child of the tree's root, the client makes progress when the tree is stepped; the waits
    // below do that on each round.
    auto native = std::make_shared<corvane::CorvaneMultiplayer>(service.client_settings());
    native->set_name("Network");
    tree.root()->add_child(native);
    std::vector<Variant> native_events;
    // Connected before allocate_and_connect, so a lobby event that arrives early is still
    // recorded.
    native->connect("reliable_event_received", [&](const Array& a) { native_events.push_back(a[0]); });
    native->configure(rec({{"environment", "sandbox"},
                           {"game_key", "marrowby"},
                           {"protocol_version", "marrowby-v1"},
                           {"api_base_url", "https://marrowby.test"},
                           {"account_token", host_token},
                           {"preferred_region", "us-east"},
                           {"tick_rate", 60},
                           {"snapshot_rate", 20}}));
    // Zero means success here, but it does not prove admission; that is judged from the events
    // collected later.
    ASSERT_EQ(native->allocate_and_connect(lobby_id), 0);

    // The browser member: an allocation of its own, then the admission packet.
    const Dictionary allocation = ServiceCalls::record(calls.post("/api/games/realtime/allocate",
                                                                  rec({{"game_key", "marrowby"},
                                                                       {"protocol_version", "marrowby-v1"},
                                                                       {"preferred_region", "us-east"},
                                                                       {"lobby_id", lobby_id},
                                                                       {"client_transport", "websocket"}}),
                                                                  guest_token));
    ASSERT_FALSE(allocation.get_string("allocation_id").empty()) << plume::json_write(allocation);
    BrowserPeer browser(tcp);
    // The tree is stepped while the socket opens so that the native client keeps advancing
    // meanwhile.
    ASSERT_TRUE(wait_until([&] { tree.step(1.0 / 60.0); }, {&browser}, [&] { return browser.opened; }, 10000));
    // The allocation's "ticket" is itself a record, and the ticket proper is the field of the same
    // name inside it, hence the double get.
    browser.send_packet(rec({{"type", "admission"},
                             {"payload", rec({{"ticket", allocation.get("ticket").as_dictionary().get("ticket")},
                                              {"allocation_id", allocation.get("allocation_id")},
                                              {"allocation_token", allocation.get("allocation_token")},
                                              {"game", "marrowby"},
                                              {"protocol", "marrowby-v1"},
                                              {"transport", "websocket"}})}}));

    // Has to stay in sorted order to equal what transports_of returns. A lobby with one player
    // gives a single entry and does not match.
    const std::vector<std::string> both = {"enet", "websocket"};
    // One matching event is enough; earlier lobby states showing a single player are passed over.
    const auto saw_both = [&](const std::vector<Variant>& events) {
        for (const Variant& e : events) {
            if (transports_of(e) == both) return true;
        }
        return false;
    };
    std::vector<Variant> browser_events;
    const bool joined = wait_until([&] { tree.step(1.0 / 60.0); }, {&browser},
                                   [&] {
                                       // The predicate runs repeatedly over the full list of
                                       // received packets, so the events are rebuilt each time to
                                       // avoid piling up duplicates.
                                       browser_events.clear();
                                       for (const Variant& packet : browser.received) {
                                           const Dictionary p = packet.as_dictionary();
                                           if (p.get_string("type") == "reliable_event")
                                               browser_events.push_back(p.get("event"));
                                       }
                                       return saw_both(native_events) && saw_both(browser_events);
                                   },
                                   20000);
    // An EXPECT lets the checks below still run, so a refused admission shows its result record as
    // well as the missing lobby state.
    EXPECT_TRUE(joined) << "native events " << native_events.size() << ", browser packets " << browser.received.size();
    // Guards the index on the next line when no packet came at all.
    ASSERT_FALSE(browser.received.empty());
    // The admission answer has to be the very first packet, ahead of any lobby event.
    const Dictionary result = browser.received[0].as_dictionary();
    EXPECT_EQ(result.get_string("type"), "admission_result");
    EXPECT_TRUE(result.get("payload").as_dictionary().get_bool("ok")) << plume::json_write(result);
    EXPECT_EQ(result.get("payload").as_dictionary().get_string("lobby_id"), lobby_id);

    native->disconnect_from_server(false);
    server.signal(SIGINT);
    // SIGINT ends the program with 128 + 2 = 130, unlike a SIGTERM drain, which ends with 0.
    EXPECT_EQ(server.wait_exit(), 128 + SIGINT);
}

}  // namespace
}  // namespace marrowby::testing
