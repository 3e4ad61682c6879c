// Two bot clients, a server process and the local service, all real programs on loopback: the host
// creates a code lobby, the second bot joins by its code, both ready, the host starts, and both
// reach the shared shift.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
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

const std::string SECRET = "realtime-secret-for-the-bot-run-0123456789-abcdefghij";

// The bot's milestone lines of one log, each split at " | ".
std::vector<std::vector<std::string>> milestones(const std::string& log) {
    std::vector<std::vector<std::string>> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("MARROWBY_BOT | ", 0) != 0) continue;
        std::vector<std::string> parts;
        size_t at = 0;
        for (size_t bar; (bar = line.find(" | ", at)) != std::string::npos; at = bar + 3)
            parts.push_back(line.substr(at, bar - at));
        parts.push_back(line.substr(at));
        out.push_back(parts);
    }
    return out;
}

std::vector<std::vector<std::string>> of(const std::vector<std::vector<std::string>>& lines, const std::string& name) {
    std::vector<std::vector<std::string>> out;
    for (const auto& l : lines)
        if (l.size() > 1 && l[1] == name) out.push_back(l);
    return out;
}

TEST(CoopLobbyEndToEnd, ABadOptionGivesTheUsage) {
    const std::vector<std::vector<std::string>> rows = {
        {"--frobnicate", "1"},
        {"--create", "secret", "--players", "2", "--code-file", "c", "--admin-token", "t"},
        {"--create", "code", "--players", "5", "--code-file", "c", "--admin-token", "t"},
        {"--join-file", "c"},
        {"--join-file", "c", "--admin-token", "t", "--timeout"},
    };
    for (const auto& args : rows) {
        const auto [code, out] = run_to_end(MARROWBY_BOT, args);
        EXPECT_EQ(code, 2) << args[0] << " " << args[1];
        EXPECT_NE(out.find("usage: marrowby_bot"), std::string::npos) << out;
    }
}

TEST(CoopLobbyEndToEnd, AFileTheBotCannotReadEndsItAtOnce) {
    TempDir dir("marrowby-bot-files");
    std::ofstream(dir.file("admin.token")) << "token\n";
    const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
        {{"--ca-file", dir.file("absent.pem"), "--admin-token", dir.file("admin.token")},
         "marrowby_bot: --ca-file " + dir.file("absent.pem") + ": No such file or directory"},
        {{"--admin-token", dir.file("absent.token")},
         "marrowby_bot: --admin-token " + dir.file("absent.token") + ": No such file or directory"},
    };
    for (const auto& [files, line] : rows) {
        std::vector<std::string> args = {"--join-file", dir.file("code"), "--timeout", "60"};
        args.insert(args.end(), files.begin(), files.end());
        const auto [code, out] = run_to_end(MARROWBY_BOT, args);
        EXPECT_EQ(code, 2) << out;
        EXPECT_NE(out.find(line), std::string::npos) << out;
    }
}

TEST(CoopLobbyEndToEnd, TwoBotsReachTheSharedShift) {
    TempDir dir("marrowby-bots");
    const std::string secret_file = dir.file("realtime.secret");
    std::ofstream(secret_file) << SECRET << "\n";
    ::chmod(secret_file.c_str(), 0600);
    ServiceProcess service(MARROWBY_SERVICE_PROGRAM, dir.path(), {"--realtime-secret-file", secret_file});
    ASSERT_TRUE(service.start());
    const std::string ca = test_ca_dir() + "/ca.pem";
    const std::string connect_to = "marrowby.test:443:127.0.0.1:" + std::to_string(service.port());

    std::map<std::string, std::string> server_env = {
        {"GAME_REALTIME_SERVER_AUTH_SECRET_FILE", secret_file},
        {"GAME_SERVER_API_BASE_URL", "https://marrowby.test"},
        {"GAME_WEBSITE_ROOT", "https://marrowby.test"},
        {"GAME_CA_FILE", ca},
        {"GAME_CONNECT_TO", connect_to},
        {"GAME_SERVER_PORT", std::to_string(free_udp_port())},
        {"GAME_SERVER_BIND", "127.0.0.1"},
        {"GAME_SERVER_WEBSOCKET_PORT", std::to_string(free_tcp_port())},
        {"GAME_SERVER_WEBSOCKET_BIND", "127.0.0.1"},
    };
    TempDir server_data("marrowby-bot-server");
    ServerProcess server(MARROWBY_PROGRAM,
                         {"--headless", "--resources-dir", MARROWBY_RES_DIR, "--user-data-dir", server_data.path()},
                         server_env);
    ASSERT_TRUE(server.wait_for("dedicated server ONLINE", 30000));

    const std::vector<std::string> env = {"GAME_CONNECT_TO=" + connect_to};
    const std::vector<std::string> common = {"--service",     "https://marrowby.test", "--ca-file", ca,
                                             "--admin-token", dir.file("admin.token"), "--timeout", "60"};
    const std::string code_file = dir.file("lobby.code");
    std::vector<std::string> host_args = {"--create",    "code",    "--players",       "2",
                                          "--code-file", code_file, "--user-data-dir", dir.file("bot1")};
    std::vector<std::string> guest_args = {"--join-file", code_file, "--user-data-dir", dir.file("bot2")};
    host_args.insert(host_args.end(), common.begin(), common.end());
    guest_args.insert(guest_args.end(), common.begin(), common.end());
    ChildProcess host(MARROWBY_BOT, host_args, dir.file("bot1.log"), env);
    ChildProcess guest(MARROWBY_BOT, guest_args, dir.file("bot2.log"), env);

    // The shift's start is this test's end: the bots play on to the results.
    const bool host_started = host.wait_for_output("MARROWBY_BOT | game_start |", 90000);
    const bool guest_started = guest.wait_for_output("MARROWBY_BOT | game_start |", 90000);
    host.stop();
    guest.stop();
    const auto host_lines = milestones(host.log());
    const auto guest_lines = milestones(guest.log());
    EXPECT_TRUE(host_started) << host.log();
    EXPECT_TRUE(guest_started) << guest.log();
    if (!host_started || !guest_started) return;

    ASSERT_EQ(of(host_lines, "game_start").size(), 1u);
    ASSERT_EQ(of(guest_lines, "game_start").size(), 1u);
    EXPECT_EQ(of(host_lines, "game_start")[0].at(2), "role=host");
    EXPECT_EQ(of(guest_lines, "game_start")[0].at(2), "role=client");
    for (const auto* lines : {&host_lines, &guest_lines}) {
        EXPECT_EQ(of(*lines, "linked").size(), 1u);
        EXPECT_FALSE(of(*lines, "ready").empty());
        bool two_enet = false;
        for (const auto& l : of(*lines, "lobby"))
            two_enet = two_enet || (l.size() >= 5 && l[3] == "members=2" && l[4] == "transports=enet,enet");
        EXPECT_TRUE(two_enet) << (lines == &host_lines ? host.log() : guest.log());
    }
}

}  // namespace
}  // namespace marrowby::testing
