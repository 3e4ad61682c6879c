#pragma once
// The real local service for online tests: the program started on a free loopback port with a
// data folder of the test's, its ready line read (with a time-out), its output passed to the
// test's log, and ended by its process id. Clients reach it as https://marrowby.test through
// connect-to, the way local runs do.
#include <sys/types.h>

#include <string>
#include <thread>
#include <vector>

#include "plume/http.hpp"
#include "plume/variant.hpp"

namespace marrowby::testing {

class ServiceProcess {
public:
    // `program`: the service's path; `data_dir`: kept by the caller (restarts reuse it).
    // `ca_dir`: where the certificate comes from ("" is the tests' own CA).
    ServiceProcess(std::string program, std::string data_dir, std::vector<std::string> extra_args = {},
                   std::string ca_dir = "");
    // Ends the process (SIGTERM, then SIGKILL after 5 s) if it still runs.
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // Starts it and waits (at most 20 s) for its ready line; false when it did not come.
    bool start();
    // SIGTERM and wait; the exit code (-1 when it had to be killed or did not run).
    int stop();
    // SIGKILL at once, no clean-up of its own.
    void kill_now();
    bool running() const { return pid_ > 0; }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    // The operator's token of DIR/admin.token.
    std::string admin_token() const;

    // Settings that trust the test CA and send marrowby.test:443 here.
    plume::HttpSettings client_settings() const;

private:
    void reap(int timeout_ms, int& code);
    std::string program_, data_dir_, ca_dir_;
    std::vector<std::string> extra_args_;
    pid_t pid_ = -1;
    int port_ = 0;
    int out_fd_ = -1;
    std::thread drain_;
};

// Runs its program with `args` and returns (exit code, everything it wrote); for refused starts.
std::pair<int, std::string> run_to_end(const std::string& program, const std::vector<std::string>& args);

// Blocking calls for tests, on plume's client, serviced here until each is done (at most 20 s).
class ServiceCalls {
public:
    explicit ServiceCalls(plume::HttpSettings settings) : client_(std::move(settings)) {}
    plume::HttpResponse send(plume::HttpRequest request);
    // POST of a JSON record to https://marrowby.test + path, with an optional bearer token.
    plume::HttpResponse post(const std::string& path, const plume::Variant& body, const std::string& token = "",
                             const plume::HttpHeaders& extra = {});
    plume::HttpResponse get(const std::string& path, const plume::HttpHeaders& headers = {},
                            size_t max_reply_bytes = 1 << 20);
    // The reply's body as a record (empty when it is not a JSON object).
    static plume::Dictionary record(const plume::HttpResponse& response);

private:
    plume::HttpClient client_;
};

}  // namespace marrowby::testing
