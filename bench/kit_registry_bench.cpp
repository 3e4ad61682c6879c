// The registry heartbeat's cost on the calling thread: the record built, encoded and signed, and
// the request handed to the multi handle. The network is not part of it: between iterations the
// request (to a loopback port nobody listens on) is let fail with the clock stopped.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "kit/dedicated_server.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"

namespace {

int closed_loopback_port() {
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

void BM_SendHeartbeat(benchmark::State& state) {
    const plume::LogSink previous = plume::set_log_sink([](plume::LogStream, std::string_view) {});
    plume::SceneTree tree;
    plume::HttpSettings http;
    http.connect_to.push_back("marrowby.test:443:127.0.0.1:" + std::to_string(closed_loopback_port()));
    auto listener = std::make_shared<corvane::CorvaneDedicatedServer>(http);
    tree.root()->add_child(listener);
    plume::Dictionary options{{"server_id", "bench-server-01"},
                              {"game_key", "marrowby"},
                              {"protocol_version", "marrowby-v1"},
                              {"region_id", "eu"},
                              {"endpoint", "enet://203.0.113.7:7777"},
                              {"registry_api_base_url", "https://marrowby.test"},
                              {"server_auth_secret", std::string(64, 'k')},
                              {"capacity", 32},
                              {"build_version", "0.18.2"}};
    listener->configure(options);
    listener->set_external_session_count(3);
    for (auto _ : state) {
        listener->send_heartbeat();
        state.PauseTiming();
        if (!listener->registry_request_in_flight()) state.SkipWithError("the heartbeat did not start");
        while (listener->registry_request_in_flight()) tree.step(0.0);
        state.ResumeTiming();
    }
    tree.finish();
    plume::set_log_sink(previous);
}
BENCHMARK(BM_SendHeartbeat)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
