#pragma once
// A program a test or benchmark starts and ends by its process id: its output goes to a log file
// the caller can read (and show on failure); extra environment entries are added to its own.
#include <sys/types.h>

#include <string>
#include <vector>

namespace marrowby::testing {

class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args, std::string log_file,
                 const std::vector<std::string>& extra_env = {});
    // Ends it (SIGTERM, then SIGKILL after 10 s) if it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Waits (at most `timeout_ms`) for a log line containing `text`; false when it did not come.
    bool wait_for_output(const std::string& text, int timeout_ms = 15000) const;
    // Waits (at most `timeout_ms`) for it to end by itself; its exit code, -1 when it did not end.
    int wait_exit(int timeout_ms = 15000);
    // SIGTERM, then SIGKILL after 10 s; its exit code (-1 when killed or not running).
    int stop();
    std::string log() const;

private:
    std::string log_;
    pid_t pid_ = -1;
    int exit_code_ = -1;
};

// A UDP or TCP port on 127.0.0.1 that was free a moment ago (bound, read back and closed).
int free_udp_port();
int free_tcp_port();

}  // namespace marrowby::testing
