/*
 * Runs an httplib TLS server on a background thread whose life is framed by start() and the
 * destructor. Handlers parked in hold() share one mutex-guarded flag with release(); nothing sets
 * it back to false, so once released, later hold() calls return at once.
 */
#include "support/https_test_server.hpp"

#include <chrono>

namespace marrowby::testing {

std::string test_ca_dir() { return MARROWBY_TEST_CA_DIR; }
std::string other_test_ca_dir() { return MARROWBY_OTHER_TEST_CA_DIR; }

HttpsTestServer::HttpsTestServer(const std::string& ca_dir)
    : server_((ca_dir + "/server.pem").c_str(), (ca_dir + "/server.key").c_str()) {
    // One request per connection: a client's idle connections never pin the server's threads.
    server_.set_keep_alive_max_count(1);
}

HttpsTestServer::~HttpsTestServer() {
    // Release has to come before stop and join: a handler still parked in hold() would keep the
    // listening thread from finishing until its wait ran out.
    release();
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

bool HttpsTestServer::start() {
    if (!server_.is_valid()) return false;
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    // The port is bound before this thread exists, so port_ is already settled when listening
    // begins.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_.is_running()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

plume::HttpSettings HttpsTestServer::client_settings() const {
    plume::HttpSettings s;
    s.ca_file = test_ca_dir() + "/ca.pem";
    s.connect_to.push_back("marrowby.test:443:127.0.0.1:" + std::to_string(port_));
    return s;
}

void HttpsTestServer::hold() {
    std::unique_lock<std::mutex> lock(mutex_);
    released_cv_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; });
}

void HttpsTestServer::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
    }
    released_cv_.notify_all();
}

}  // namespace marrowby::testing
