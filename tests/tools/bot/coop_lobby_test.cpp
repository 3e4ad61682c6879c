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

// The local service and a server with it as registry, and what a bot needs to reach both.
struct LocalCoop {
    LocalCoop() {
        std::ofstream(secret_file) << SECRET << "\n";
        ::chmod(secret_file.c_str(), 0600);
        started = service.start();
        if (!started) return;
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
        server =
            std::make_unique<ServerProcess>(MARROWBY_PROGRAM,
                                            std::vector<std::string>{"--headless", "--resources-dir", MARROWBY_RES_DIR,
                                                                     "--user-data-dir", server_data.path()},
                                            server_env);
        started = server->wait_for("dedicated server ONLINE", 30000);
        env = {"GAME_CONNECT_TO=" + connect_to};
    }
    // A host's or a guest's arguments, with the service's and its own folder's.
    std::vector<std::string> bot_args(std::vector<std::string> args, const std::string& folder) const {
        for (const std::string& a :
             {std::string("--user-data-dir"), dir.file(folder), std::string("--service"),
              std::string("https://marrowby.test"), std::string("--ca-file"), ca, std::string("--admin-token"),
              dir.file("admin.token"), std::string("--timeout"), std::string("60")})
            args.push_back(a);
        return args;
    }

    TempDir dir{"marrowby-bots"};
    const std::string secret_file = dir.file("realtime.secret");
    ServiceProcess service{MARROWBY_SERVICE_PROGRAM, dir.path(), {"--realtime-secret-file", secret_file}};
    const std::string ca = test_ca_dir() + "/ca.pem";
    TempDir server_data{"marrowby-bot-server"};
    std::unique_ptr<ServerProcess> server;
    std::vector<std::string> env;
    bool started = false;
};

TEST(CoopLobbyEndToEnd, AHostWhoseSaveHasTheDifficultyLockedStopsSayingSo) {
    LocalCoop coop;
    ASSERT_TRUE(coop.started);
    const std::string code_file = coop.dir.file("lobby.code");
    ChildProcess host(
        MARROWBY_BOT,
        coop.bot_args(
            {"--create", "code", "--players", "2", "--code-file", code_file, "--difficulty", "nightmare_raid"}, "bot1"),
        coop.dir.file("bot1.log"), coop.env);
    ChildProcess guest(MARROWBY_BOT, coop.bot_args({"--join-file", code_file}, "bot2"), coop.dir.file("bot2.log"),
                       coop.env);
    EXPECT_EQ(host.wait_exit(90000), 1) << host.log();
    guest.stop();
    EXPECT_NE(host.log().find("marrowby_bot: difficulty nightmare_raid is locked in this save ("), std::string::npos)
        << host.log();
    const auto stopped = of(milestones(host.log()), "stopped");
    ASSERT_EQ(stopped.size(), 1u) << host.log();
    EXPECT_EQ(stopped[0].back(), "reason=locked_difficulty");
    EXPECT_EQ(host.log().find("DIFFICULTY nightmare_raid"), std::string::npos) << "the locked card is never tapped";
}

TEST(CoopLobbyEndToEnd, TwoBotsReachTheSharedShift) {
    LocalCoop coop;
    ASSERT_TRUE(coop.started);
    const std::string code_file = coop.dir.file("lobby.code");
    ChildProcess host(MARROWBY_BOT,
                      coop.bot_args({"--create", "code", "--players", "2", "--code-file", code_file}, "bot1"),
                      coop.dir.file("bot1.log"), coop.env);
    ChildProcess guest(MARROWBY_BOT, coop.bot_args({"--join-file", code_file}, "bot2"), coop.dir.file("bot2.log"),
                       coop.env);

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
