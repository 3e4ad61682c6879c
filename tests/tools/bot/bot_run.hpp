#pragma once
// What the bot suites share: the local service and a headless server as real processes on
// loopback, bots started against them, and the bots' milestone lines read back.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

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

// The bot's milestone lines of one log, each split at " | ".
inline std::vector<std::vector<std::string>> milestones(const std::string& log) {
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

inline std::vector<std::vector<std::string>> of(const std::vector<std::vector<std::string>>& lines,
                                                const std::string& name) {
    std::vector<std::vector<std::string>> out;
    for (const auto& l : lines)
        if (l.size() > 1 && l[1] == name) out.push_back(l);
    return out;
}

// Whether some "status" line of the log showed `text` on `screen` ("" for any screen).
inline bool showed(const std::string& log, const std::string& text, const std::string& screen = "") {
    for (const auto& l : of(milestones(log), "status")) {
        if (l.size() < 4 || l[3].find(text) == std::string::npos) continue;
        if (screen.empty() || l[2] == "screen=" + screen) return true;
    }
    return false;
}

// The service, one server and the bots of one run, ended by their process ids.
class BotRun {
public:
    static constexpr const char* SECRET = "realtime-secret-for-the-bot-run-0123456789-abcdefghij";

    BotRun() : dir_("marrowby-bots") {
        const std::string secret_file = dir_.file("realtime.secret");
        std::ofstream(secret_file) << SECRET << "\n";
        ::chmod(secret_file.c_str(), 0600);
        service_ = std::make_unique<ServiceProcess>(MARROWBY_SERVICE_PROGRAM, dir_.path(),
                                                    std::vector<std::string>{"--realtime-secret-file", secret_file});
        ca_ = test_ca_dir() + "/ca.pem";
        server_env_ = {
            {"GAME_REALTIME_SERVER_AUTH_SECRET_FILE", secret_file},
            {"GAME_SERVER_API_BASE_URL", "https://marrowby.test"},
            {"GAME_WEBSITE_ROOT", "https://marrowby.test"},
            {"GAME_CA_FILE", ca_},
            {"GAME_SERVER_PORT", std::to_string(free_udp_port())},
            {"GAME_SERVER_BIND", "127.0.0.1"},
            {"GAME_SERVER_WEBSOCKET_PORT", std::to_string(free_tcp_port())},
            {"GAME_SERVER_WEBSOCKET_BIND", "127.0.0.1"},
        };
    }

    // The server's own setting, before it starts.
    void set_server_env(const std::string& name, const std::string& value) { server_env_[name] = value; }
    const std::string& udp_port() { return server_env_["GAME_SERVER_PORT"]; }
    std::string file(const std::string& name) const { return dir_.file(name); }

    // The service, then the server once it is online; false (with the reason) when either failed.
    ::testing::AssertionResult start() {
        if (!service_->start()) return ::testing::AssertionFailure() << "the service did not start";
        connect_to_ = "marrowby.test:443:127.0.0.1:" + std::to_string(service_->port());
        server_env_["GAME_CONNECT_TO"] = connect_to_;
        return start_server();
    }
    // Another server process on the same ports, its lobbies new.
    ::testing::AssertionResult start_server() {
        server_ = std::make_unique<ServerProcess>(
            MARROWBY_PROGRAM,
            std::vector<std::string>{"--headless", "--resources-dir", MARROWBY_RES_DIR, "--user-data-dir",
                                     dir_.file("server" + std::to_string(++servers_))},
            server_env_);
        if (!server_->wait_for("dedicated server ONLINE", 30000))
            return ::testing::AssertionFailure() << "the server did not come online";
        return ::testing::AssertionSuccess();
    }
    // Dead without a word to anyone.
    void kill_server() { server_.reset(); }

    // A bot with its own user data folder `name`; `args` as the bot takes them.
    ChildProcess& bot(const std::string& name, std::vector<std::string> args, int timeout_s = 90) {
        const std::vector<std::string> common = {
            "--service",       "https://marrowby.test",  "--ca-file", ca_,
            "--admin-token",   dir_.file("admin.token"), "--timeout", std::to_string(timeout_s),
            "--user-data-dir", dir_.file(name)};
        args.insert(args.end(), common.begin(), common.end());
        bots_.push_back(std::make_unique<ChildProcess>(MARROWBY_BOT, args, dir_.file(name + ".log"),
                                                       std::vector<std::string>{"GAME_CONNECT_TO=" + connect_to_}));
        return *bots_.back();
    }
    std::string code_file() const { return dir_.file("lobby.code"); }
    // The host's and a guest's arguments for a code lobby of two.
    std::vector<std::string> host_args() const {
        return {"--create", "code", "--players", "2", "--code-file", code_file()};
    }
    std::vector<std::string> guest_args() const { return {"--join-file", code_file()}; }

private:
    TempDir dir_;
    std::unique_ptr<ServiceProcess> service_;
    std::string ca_, connect_to_;
    std::map<std::string, std::string> server_env_;
    std::unique_ptr<ServerProcess> server_;
    int servers_ = 0;
    std::vector<std::unique_ptr<ChildProcess>> bots_;
};

}  // namespace marrowby::testing
