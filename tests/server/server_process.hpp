#pragma once
// The real program in the server role for tests: `marrowby --headless` started with an environment
// of the test's, its output read line by line (both streams, passed to the test's log), waited for
// with time-outs and ended by its process id.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "plume/log.hpp"

namespace marrowby::testing {

class ServerProcess {
public:
    ServerProcess(const std::string& program, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            for (const char* name :
                 {"GAME_SERVER_PORT", "GAME_SERVER_BIND", "GAME_SERVER_ENVIRONMENT", "GAME_SERVER_ID",
                  "GAME_SERVER_REGION", "GAME_SERVER_API_BASE_URL", "GAME_SERVER_PUBLIC_ENDPOINT",
                  "GAME_SERVER_CAPACITY", "GAME_SERVER_WEBSOCKET_PORT", "GAME_SERVER_WEBSOCKET_BIND",
                  "GAME_SERVER_DRAIN_FILE", "GAME_REALTIME_SERVER_AUTH_SECRET",
                  "GAME_REALTIME_SERVER_AUTH_SECRET_FILE"}) {
                unsetenv(name);
            }
            for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(fds[1]);
        fd_ = fds[0];
        fcntl(fd_, F_SETFL, O_NONBLOCK);
    }

    ~ServerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (fd_ >= 0) close(fd_);
    }

    // Reads what has come; true once a line containing `text` was seen (at most timeout_ms).
    bool wait_for(const std::string& text, int timeout_ms = 15000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (true) {
            for (const auto& line : lines) {
                if (line.find(text) != std::string::npos) return true;
            }
            if (std::chrono::steady_clock::now() >= until || !read_some(50)) return false;
        }
    }

    // Waits for the end; its exit code, 128 + the signal when killed, or -1 after the time-out.
    int wait_exit(int timeout_ms = 15000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (pid_ > 0 && std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                while (read_some(10)) {
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            read_some(20);
        }
        return -1;
    }

    void signal(int number) {
        if (pid_ > 0) kill(pid_, number);
    }

    size_t count(const std::string& text) const {
        size_t n = 0;
        for (const auto& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    std::vector<std::string> lines;

private:
    // False when the stream ended.
    bool read_some(int timeout_ms) {
        if (fd_ < 0) return false;
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, timeout_ms);
        char buf[4096];
        const ssize_t n = read(fd_, buf, sizeof buf);
        if (n == 0) return false;
        if (n > 0) {
            partial_.append(buf, static_cast<size_t>(n));
            size_t at;
            while ((at = partial_.find('\n')) != std::string::npos) {
                lines.push_back(partial_.substr(0, at));
                plume::print("[server] " + lines.back());
                partial_.erase(0, at + 1);
            }
        }
        return true;
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    std::string partial_;
};

}  // namespace marrowby::testing
