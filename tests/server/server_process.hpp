#pragma once
// The real program in the server role for tests: `marrowby --headless` started as a child process
// with an environment of the test's (the server's own variables cleared unless the test names
// them), its output read line by line and passed to the test's log, waited for with time-outs and
// ended by its process id.
#include <signal.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "plume/log.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace marrowby::testing {

class ServerProcess {
public:
    ServerProcess(const std::string& program, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env)
        : child_(program, args, log_dir_.file("server.log"), environment(env)) {}

    // No drain to wait for: a test's server ends at once.
    ~ServerProcess() { signal(SIGKILL); }

    // True once a line containing `text` was seen (at most timeout_ms).
    bool wait_for(const std::string& text, int timeout_ms = 15000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (true) {
            if (seen(text)) return true;
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Waits for the end; its exit code, or -1 after the time-out.
    int wait_exit(int timeout_ms = 15000) {
        const int code = child_.wait_exit(timeout_ms);
        read_lines();
        return code;
    }

    void signal(int number) {
        if (child_.pid() > 0) ::kill(child_.pid(), number);
    }

    size_t count(const std::string& text) {
        read_lines();
        size_t n = 0;
        for (const auto& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    std::vector<std::string> lines;

private:
    static std::vector<std::string> environment(const std::map<std::string, std::string>& env) {
        std::map<std::string, std::string> all;
        for (const char* name :
             {"GAME_SERVER_PORT", "GAME_SERVER_BIND", "GAME_SERVER_ENVIRONMENT", "GAME_SERVER_ID", "GAME_SERVER_REGION",
              "GAME_SERVER_API_BASE_URL", "GAME_SERVER_PUBLIC_ENDPOINT", "GAME_SERVER_CAPACITY",
              "GAME_SERVER_WEBSOCKET_PORT", "GAME_SERVER_WEBSOCKET_BIND", "GAME_SERVER_DRAIN_FILE",
              "GAME_REALTIME_SERVER_AUTH_SECRET", "GAME_REALTIME_SERVER_AUTH_SECRET_FILE"}) {
            all[name] = "";  // read as unset
        }
        for (const auto& [k, v] : env) all[k] = v;
        std::vector<std::string> out;
        for (const auto& [k, v] : all) out.push_back(k + "=" + v);
        return out;
    }

    bool seen(const std::string& text) {
        read_lines();
        for (const auto& line : lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    // The complete lines written since the last look, each passed to the test's log.
    void read_lines() {
        const std::string log = child_.log();
        size_t at;
        while ((at = log.find('\n', read_)) != std::string::npos) {
            lines.push_back(log.substr(read_, at - read_));
            plume::print("[server] " + lines.back());
            read_ = at + 1;
        }
    }

    TempDir log_dir_{"marrowby-server-log"};
    ChildProcess child_;
    size_t read_ = 0;
};

}  // namespace marrowby::testing
