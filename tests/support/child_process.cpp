/*
 * Runs a program with posix_spawn, its output and errors going to one log file, and follows it by
 * polling that file and its process id. `pid_` carries the state: positive while the child has not
 * been reaped, -1 once it has or when it never started. `wait_exit` reaps a child that ends and
 * keeps its code, and `stop` builds on it after sending a signal. The port helpers stand apart and
 * let the kernel choose a number.
 */
#include "support/child_process.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "plume/files.hpp"

extern char** environ;

namespace marrowby::testing {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args, std::string log_file,
                           const std::vector<std::string>& extra_env)
    : log_(std::move(log_file)) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    // The pointers go into `argv`'s own strings, so they are taken once it is full: growing the
    // vector could move them.
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // The names are compared with their "=": an extra "HOME=/tmp" replaces "HOME=/root" but
        // leaves "HOMEDIR=/x" alone.
        for (const auto& extra : extra_env)
            if (entry.substr(0, entry.find('=') + 1) == extra.substr(0, extra.find('=') + 1)) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> raw_env;
    for (auto& e : env) raw_env.push_back(e.data());
    raw_env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The actions run in the order added, so descriptor 1 is already the log when 2 is made a copy
    // of it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), raw_env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::wait_for_output(const std::string& text, int timeout_ms) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (log().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A last look, for text that came during the final sleep; with a timeout of 0 this is the one
    // look taken.
    return log().find(text) != std::string::npos;
}

int ChildProcess::wait_exit(int timeout_ms) {
    if (pid_ <= 0) return exit_code_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) != pid_) {
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Once reaped, the number may be given to another process, so it must not be signalled again.
    pid_ = -1;
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exit_code_;
}

int ChildProcess::stop() {
    if (pid_ <= 0) return exit_code_;
    ::kill(pid_, SIGTERM);
    const int code = wait_exit(10000);
    // -1 from `wait_exit` can also mean that a signal ended the child; a `pid_` still set is what
    // tells a timeout.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return -1;
    }
    return code;
}

std::string ChildProcess::log() const { return plume::read_text_file(log_).value_or(""); }

namespace {
int free_port(int type) {
    // Port 0, from the zeroed address, asks the kernel for a free port, and getsockname reads back
    // which one it gave.
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}
}  // namespace

int free_udp_port() { return free_port(SOCK_DGRAM); }
int free_tcp_port() { return free_port(SOCK_STREAM); }

}  // namespace marrowby::testing
