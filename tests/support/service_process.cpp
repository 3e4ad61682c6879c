/*
 * Runs a real service executable as a child process and talks to it over HTTPS. start() spawns it
 * with its output on a pipe, learns the port from its ready line, then leaves the pipe to a thread
 * that logs the rest. stop() and kill_now() end the process, collect its exit status and join that
 * thread. client_settings() depends on the port, so it is called after start(); ServiceCalls then
 * turns the asynchronous HTTP client into blocking calls.
 */
#include "support/service_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "plume/files.hpp"
#include "plume/json.hpp"
#include "plume/log.hpp"
#include "support/https_test_server.hpp"

extern char** environ;

namespace marrowby::testing {

namespace {

// Spawns `argv` with stdout and stderr on one pipe; the pid, and the pipe's read end in `fd`.
pid_t spawn_with_pipe(const std::vector<std::string>& argv, int& fd) {
    int pipe_fds[2];
    // Close-on-exec keeps the pipe's original descriptors out of the child; the copies made by
    // dup2 on 1 and 2 stay open. The reader therefore sees the end of the pipe once the holders of
    // those copies are gone.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so args[0] has to be a usable path. It returns an error
    // number on failure and may leave pid unspecified, hence the reset to -1.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    fd = pipe_fds[0];
    return pid;
}

}  // namespace

ServiceProcess::ServiceProcess(std::string program, std::string data_dir, std::vector<std::string> extra_args,
                               std::string ca_dir)
    : program_(std::move(program)),
      data_dir_(std::move(data_dir)),
      ca_dir_(ca_dir.empty() ? test_ca_dir() : std::move(ca_dir)),
      extra_args_(std::move(extra_args)) {}

ServiceProcess::~ServiceProcess() {
    // The order matters: the drain thread ends only when the pipe does, so the process goes first,
    // then the thread is joined, and the descriptor is closed once nobody reads it.
    if (pid_ > 0) stop();
    if (drain_.joinable()) drain_.join();
    if (out_fd_ >= 0) ::close(out_fd_);
}

bool ServiceProcess::start() {
    // Expects an earlier process to have ended, because this join waits for the end of its output.
    if (drain_.joinable()) drain_.join();
    if (out_fd_ >= 0) ::close(out_fd_);
    const std::string& ca = ca_dir_;
    // Port 0 lets the system pick a free port, so services can run side by side; the ready line
    // tells which one it was.
    std::vector<std::string> argv = {program_,     "--data-dir",       data_dir_,   "--listen",        "127.0.0.1:0",
                                     "--tls-cert", ca + "/server.pem", "--tls-key", ca + "/server.key"};
    argv.insert(argv.end(), extra_args_.begin(), extra_args_.end());
    pid_ = spawn_with_pipe(argv, out_fd_);
    if (pid_ <= 0) return false;

    // The ready line, read byte by byte so nothing after it is taken from the drain.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const std::string marker = "MARROWBY_SERVICE | ready | https://127.0.0.1:";
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{out_fd_, POLLIN, 0};
        // Waits in slices of 100 ms so that the deadline is checked even while the service prints
        // nothing.
        if (::poll(&p, 1, 100) <= 0) continue;
        char c;
        // The end of the pipe here means the service quit before it was ready.
        if (::read(out_fd_, &c, 1) != 1) break;
        if (c != '\n') {
            line.push_back(c);
            continue;
        }
        plume::print("service: " + line);
        if (line.rfind(marker, 0) == 0) {
            port_ = std::atoi(line.c_str() + marker.size());
            break;
        }
        line.clear();
    }
    if (port_ <= 0) {
        kill_now();
        return false;
    }
    // Keeps emptying the pipe for as long as the service runs; a full pipe would block the service
    // in its next write. The descriptor is captured by value, so the thread touches no member.
    drain_ = std::thread([fd = out_fd_] {
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            pending.append(buffer, size_t(n));
            // A read can end in the middle of a line: after "a\nb" this prints "a" and keeps "b"
            // until its newline comes.
            for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                plume::print("service: " + pending.substr(0, end));
            }
        }
    });
    return true;
}

// Polls for the exit instead of blocking. On a timeout pid_ stays positive and `code` is
// untouched, which is how stop() knows that it must kill.
void ServiceProcess::reap(int timeout_ms, int& code) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (pid_ > 0) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            // Once collected, the pid may be given to another process, so it is forgotten to keep
            // later signals from reaching a stranger.
            pid_ = -1;
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Asks with SIGTERM and allows five seconds before killing. The exit code is returned only for a
// normal exit; no process, death by a signal or a forced kill all give -1.
int ServiceProcess::stop() {
    int code = -1;
    if (pid_ <= 0) return code;
    ::kill(pid_, SIGTERM);
    reap(5000, code);
    if (pid_ > 0) kill_now();
    // After this join, every complete line the service wrote has been logged.
    if (drain_.joinable()) drain_.join();
    return code;
}

void ServiceProcess::kill_now() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int code = -1;
    reap(5000, code);
    // start() also comes here when no ready line was found, before the thread exists, hence the
    // check.
    if (drain_.joinable()) drain_.join();
    port_ = 0;
}

std::string ServiceProcess::admin_token() const {
    // Read afresh on each call; a missing file gives an empty token.
    std::string text = plume::read_text_file(data_dir_ + "/admin.token").value_or("");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

plume::HttpSettings ServiceProcess::client_settings() const {
    plume::HttpSettings s;
    s.ca_file = ca_dir_ + "/ca.pem";
    // Sends connections meant for marrowby.test:443 to the local port, so URLs keep the host name.
    // The port is copied in, so settings made before a restart still point at the old one.
    s.connect_to.push_back("marrowby.test:443:127.0.0.1:" + std::to_string(port_));
    return s;
}

// Reads the output to its end before waiting for the exit, because a program stuck on a full pipe
// would not exit. Yields the exit code with stdout and stderr mixed, or -1 when the program did
// not start, died by a signal or had to be killed.
std::pair<int, std::string> run_to_end(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    int fd = -1;
    const pid_t pid = spawn_with_pipe(argv, fd);
    if (pid <= 0) return {-1, ""};
    std::string output;
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        output.append(buffer, size_t(n));
    }
    ::close(fd);
    // Its output ended; give it a moment to exit before it counts as hung.
    int status = 0;
    const auto exit_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > exit_deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return {-1, output};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Services the client on this thread until the reply comes. A request that could not start, or got
// no reply in 20 seconds, returns a default response.
plume::HttpResponse ServiceCalls::send(plume::HttpRequest request) {
    plume::HttpResponse result;
    bool done = false;
    const int64_t id = client_.request(std::move(request), [&](const plume::HttpResponse& r) {
        result = r;
        done = true;
    });
    if (id == 0) return result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        client_.service_frame();
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The callback writes to locals of this call, so a pending request is cancelled before they go
    // away.
    if (!done) client_.cancel(id);
    return result;
}

plume::HttpResponse ServiceCalls::post(const std::string& path, const plume::Variant& body, const std::string& token,
                                       const plume::HttpHeaders& extra) {
    plume::HttpRequest request;
    request.method = "POST";
    request.url = HttpsTestServer::url(path);
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    if (!token.empty()) request.headers.emplace_back("Authorization", "Bearer " + token);
    request.headers.insert(request.headers.end(), extra.begin(), extra.end());
    // A string is sent exactly as given, which lets a test post malformed JSON such as "{"; other
    // values are serialised.
    request.body = body.is_string() ? body.str() : plume::json_write(body);
    return send(std::move(request));
}

plume::HttpResponse ServiceCalls::get(const std::string& path, const plume::HttpHeaders& headers,
                                      size_t max_reply_bytes) {
    plume::HttpRequest request;
    request.url = HttpsTestServer::url(path);
    request.headers = headers;
    request.max_reply_bytes = max_reply_bytes;
    return send(std::move(request));
}

plume::Dictionary ServiceCalls::record(const plume::HttpResponse& response) {
    const plume::Variant v = plume::json_parse_value(response.body);
    // A body that is no JSON object reads as an empty record, the same as "{}", so callers check
    // the status to tell them apart.
    return v.is_dictionary() ? v.as_dictionary() : plume::Dictionary();
}

}  // namespace marrowby::testing
