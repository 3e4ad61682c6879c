#pragma once
// The real service with a known realtime secret, and kit objects in a headless tree whose frames
// the test steps with times of its choosing. Only the network itself is waited for.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/kit_build.hpp"
#include "kit/dedicated_server.hpp"
#include "kit/kit_common.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"
#include "service/realtime_fixture.hpp"
#include "support/real_time_wait.hpp"

namespace marrowby::testing {

// A loopback port nobody listens on: bound, read back and closed again.
inline int closed_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// What a kit server program started by a test reads: the service as the website, its ports, and
// the secret and drain files in the test's folder.
inline std::vector<std::string> kit_server_environment(const std::string& server_id, const std::string& region,
                                                       int service_port, int port, int web_port,
                                                       const std::string& secret_file, const std::string& drain_file) {
    return {"GAME_WEBSITE_ROOT=https://marrowby.test", "GAME_CA_FILE=" + test_ca_dir() + "/ca.pem",
            "GAME_CONNECT_TO=marrowby.test:443:127.0.0.1:" + std::to_string(service_port),
            "GAME_SERVER_ENVIRONMENT=" + std::string(corvane::kit_build().environment),
            "GAME_SERVER_PORT=" + std::to_string(port), "GAME_SERVER_WEB_PORT=" + std::to_string(web_port),
            "GAME_SERVER_ID=" + server_id, "GAME_SERVER_REGION=" + region,
            "GAME_SERVER_PUBLIC_ENDPOINT=enet://127.0.0.1:" + std::to_string(port),
            "GAME_SERVER_API_BASE_URL=https://marrowby.test/", "GAME_SERVER_WEBSOCKET_BIND=127.0.0.1",
            "GAME_REALTIME_SERVER_AUTH_SECRET=", "GAME_REALTIME_SERVER_AUTH_SECRET_FILE=" + secret_file,
            "GAME_SERVER_DRAIN_FILE=" + drain_file,
            // Every test player comes from this one machine.
            "GAME_SERVER_MAX_PEERS_PER_ADDRESS=64"};
}

inline plume::HttpSettings settings_for_port(int port) {
    plume::HttpSettings s;
    s.ca_file = test_ca_dir() + "/ca.pem";
    s.connect_to.push_back("marrowby.test:443:127.0.0.1:" + std::to_string(port));
    return s;
}

inline plume::Dictionary listener_options(const std::string& server_id, const std::string& secret) {
    plume::Dictionary o;
    o.set("server_id", server_id);
    o.set("game_key", "marrowby");
    o.set("protocol_version", "marrowby-v1");
    o.set("region_id", "eu");
    o.set("endpoint", "enet://127.0.0.1:7777");
    o.set("registry_api_base_url", "https://marrowby.test/");
    o.set("server_auth_secret", secret);
    o.set("capacity", 4);
    o.set("build_version", "0.18.2");
    o.set("heartbeat_fail_closed", true);
    return o;
}

inline bool step_until(plume::SceneTree& tree, const std::function<bool()>& done, double delta = 0.0,
                       int timeout_ms = 15000) {
    return frames_until([&] { tree.step(delta); }, done, timeout_ms);
}

// The records of one "type", in arrival order.
inline std::vector<plume::Dictionary> records_of(const std::vector<plume::Dictionary>& records,
                                                 const std::string& type) {
    std::vector<plume::Dictionary> out;
    for (const auto& r : records)
        if (r.get_string("type") == type) out.push_back(r);
    return out;
}

class KitServiceSuite : public RealtimeSuite {
protected:
    void SetUp() override {
        RealtimeSuite::SetUp();
        clock_ = std::make_shared<plume::TestClock>(plume::system_clock()->unix_time());
    }
    void TearDown() override { tree_.finish(); }

    // A listener in the tree, configured and reaching the service.
    std::shared_ptr<corvane::CorvaneDedicatedServer> listener(const plume::Dictionary& options,
                                                              plume::HttpSettings http) {
        auto l = std::make_shared<corvane::CorvaneDedicatedServer>(std::move(http), clock_);
        tree_.root()->add_child(l);
        l->configure(options);
        return l;
    }
    std::shared_ptr<corvane::CorvaneDedicatedServer> listener(const std::string& server_id,
                                                              const std::string& secret = REALTIME_SECRET) {
        return listener(listener_options(server_id, secret), service_->client_settings());
    }
    // Lets the registry request in flight finish (frames of no time).
    bool settle(const corvane::CorvaneDedicatedServer& l) {
        return step_until(tree_, [&] { return !l.registry_request_in_flight() && l.signed_posts_in_flight() == 0; });
    }
    // The registry's row for the server (empty when it has none).
    plume::Dictionary server_row(const std::string& server_id) {
        const auto servers =
            ServiceCalls::record(admin("/_local/realtime/servers", plume::Dictionary())).get("servers", plume::Array());
        for (const plume::Variant& row : servers.as_array())
            if (row.as_dictionary().get_string("server_id") == server_id) return row.as_dictionary();
        return plume::Dictionary();
    }

    std::shared_ptr<plume::TestClock> clock_;
    plume::SceneTree tree_;
    plume::LogCapture log_;
};

}  // namespace marrowby::testing
