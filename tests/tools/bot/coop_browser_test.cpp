// A native and a browser bot in one lobby, as real programs on loopback: the local service, a
// server process with its WebSocket listener, a host bot on the native bridge and a guest bot
// with --web (the runtime's browser bridge on a loopback page signed in at the service).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "server/server_process.hpp"
#include "support/child_process.hpp"
#include "support/https_test_server.hpp"
#include "support/service_process.hpp"
#include "support/temp_dir.hpp"

namespace marrowby::testing {
namespace {

const std::string SECRET = "realtime-secret-for-the-browser-bot-0123456789-abcdef";

// The "lobby" milestone lines of a bot's log, as their "transports=" fields.
std::vector<std::string> lobby_transports(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("MARROWBY_BOT | lobby | ", 0) != 0) continue;
        const size_t at = line.find("transports=");
        if (at != std::string::npos) out.push_back(line.substr(at + 11));
    }
    return out;
}

TEST(CoopLobbyEndToEnd, AWebSocketAddressNeedsTheWebFlag) {
    const auto [code, out] = run_to_end(MARROWBY_BOT, {"--join-file", "c", "--admin-token", "t", "--ws-url", "ws://x"});
    EXPECT_EQ(code, 2);
    EXPECT_NE(out.find("[--web [--ws-url URL]]"), std::string::npos) << out;
}

TEST(CoopLobbyEndToEnd, NativeAndBrowserBotsShareALobby) {
    TempDir dir("marrowby-web-bots");
    const std::string secret_file = dir.file("realtime.secret");
    std::ofstream(secret_file) << SECRET << "\n";
    ::chmod(secret_file.c_str(), 0600);
    ServiceProcess service(MARROWBY_SERVICE_PROGRAM, dir.path(), {"--realtime-secret-file", secret_file});
    ASSERT_TRUE(service.start());
    const std::string ca = test_ca_dir() + "/ca.pem";
    const std::string connect_to = "marrowby.test:443:127.0.0.1:" + std::to_string(service.port());

    const int ws_port = free_tcp_port();
    TempDir server_data("marrowby-web-bot-server");
    ServerProcess server(MARROWBY_PROGRAM,
                         {"--headless", "--resources-dir", MARROWBY_RES_DIR, "--user-data-dir", server_data.path()},
                         {{"GAME_REALTIME_SERVER_AUTH_SECRET_FILE", secret_file},
                          {"GAME_SERVER_API_BASE_URL", "https://marrowby.test"},
                          {"GAME_WEBSITE_ROOT", "https://marrowby.test"},
                          {"GAME_CA_FILE", ca},
                          {"GAME_CONNECT_TO", connect_to},
                          {"GAME_SERVER_PORT", std::to_string(free_udp_port())},
                          {"GAME_SERVER_BIND", "127.0.0.1"},
                          {"GAME_SERVER_WEBSOCKET_PORT", std::to_string(ws_port)},
                          {"GAME_SERVER_WEBSOCKET_BIND", "127.0.0.1"}});
    ASSERT_TRUE(server.wait_for("dedicated server ONLINE", 30000));

    const std::vector<std::string> env = {"GAME_CONNECT_TO=" + connect_to};
    const std::vector<std::string> common = {"--service",     "https://marrowby.test", "--ca-file", ca,
                                             "--admin-token", dir.file("admin.token"), "--timeout", "60"};
    const std::string code_file = dir.file("lobby.code");
    std::vector<std::string> host_args = {"--create",    "code",    "--players",       "2",
                                          "--code-file", code_file, "--user-data-dir", dir.file("bot1")};
    std::vector<std::string> guest_args = {"--join-file",
                                           code_file,
                                           "--user-data-dir",
                                           dir.file("bot2"),
                                           "--web",
                                           "--ws-url",
                                           "ws://127.0.0.1:" + std::to_string(ws_port) + "/marrowby/ws"};
    host_args.insert(host_args.end(), common.begin(), common.end());
    guest_args.insert(guest_args.end(), common.begin(), common.end());
    ChildProcess host(MARROWBY_BOT, host_args, dir.file("bot1.log"), env);
    ChildProcess guest(MARROWBY_BOT, guest_args, dir.file("bot2.log"), env);

    // The shift's start is this test's end; the bots would play on to the results.
    EXPECT_TRUE(host.wait_for_output("MARROWBY_BOT | game_start | role=host", 90000)) << host.log();
    EXPECT_TRUE(guest.wait_for_output("MARROWBY_BOT | game_start | role=client", 90000)) << guest.log();
    for (const ChildProcess* bot : {&host, &guest}) {
        const std::vector<std::string> seen = lobby_transports(bot->log());
        EXPECT_NE(std::find(seen.begin(), seen.end(), "enet,websocket"), seen.end()) << bot->log();
    }
    host.stop();
    guest.stop();
}

}  // namespace
}  // namespace marrowby::testing
