#pragma once
// A loopback HTTPS server for online tests: cpp-httplib on 127.0.0.1 at a free port, serving the
// test CA's certificate. Clients reach it as https://marrowby.test through connect-to, the way
// local runs reach the local website.
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "plume/http.hpp"

namespace marrowby::testing {

// The folders the test CA fixtures write (ctest makes both before the online suites run).
std::string test_ca_dir();
std::string other_test_ca_dir();

class HttpsTestServer {
public:
    // Serves the server certificate of `ca_dir`; add routes through http() before start().
    explicit HttpsTestServer(const std::string& ca_dir = test_ca_dir());
    // Lets every held handler go, stops the server and joins its thread.
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    httplib::SSLServer& http() { return server_; }
    // Binds a free port and waits (at most 5 s) until it listens; false when it could not.
    bool start();
    int port() const { return port_; }

    // Client settings that trust the test CA and send marrowby.test:443 here.
    plume::HttpSettings client_settings() const;
    static std::string url(std::string_view path) { return "https://marrowby.test" + std::string(path); }

    // A handler that must not answer (yet) waits here until release() or the server's end; never
    // longer than 20 s.
    void hold();
    void release();

private:
    httplib::SSLServer server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable released_cv_;
    bool released_ = false;
};

}  // namespace marrowby::testing
