// The browser listener over real loopback WebSocket connections: decoding and routing one
// 300-byte "input" packet to the server node's hand-off, encoding and queueing one 1050-byte
// delta, one servicing pass in which 64 peers have each sent one input (peers that only send, and
// peers that also read the server's deltas as browsers do), and the resident memory of 500 open
// idle connections (their clients run in a child process, so only the server's side is counted).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plume/bytes_codec.hpp"
#include "plume/json.hpp"
#include "plume/log.hpp"
#include "plume/variant.hpp"
#include "plume/websocket.hpp"
#include "server/marrowby_websocket_gateway.hpp"

namespace {

using plume::Dictionary;

plume::WebSocketClientSettings client_settings() {
    plume::WebSocketClientSettings s;
    s.subprotocol = marrowby::MarrowbyWebSocketGateway::SUBPROTOCOL;
    s.limits.read_message_max = 1 << 20;
    return s;
}

// A browser's movement input whose whole packet encodes to about `bytes`.
Dictionary input_packet(size_t bytes) {
    Dictionary state{{"room", "yard"}, {"x", 412.5}, {"y", 96.25}, {"facing", "left"}};
    Dictionary input{{"kind", "player_state"}, {"state", state}};
    Dictionary packet{{"sequence", int64_t(1200)}, {"client_time_ms", int64_t(1700000000123)}, {"input", input}};
    Dictionary whole{{"type", "input"}, {"packet", packet}};
    const size_t base = plume::encode_bytes(whole).bytes.size();
    if (bytes > base) state.set("room", std::string(std::min<size_t>(80, bytes - base + 4), 'r'));
    packet.set("note", std::string(bytes > base + 80 ? bytes - base - 80 : 0, 'n'));
    return whole;
}

// A delta payload whose compact JSON is about `bytes` long.
Dictionary delta_payload(size_t bytes) {
    Dictionary delta{{"state_sequence", int64_t(77)}, {"server_time_ms", int64_t(123456)}, {"world", ""}};
    const size_t base = plume::json_compact_size(plume::Variant(delta));
    delta.set("world", std::string(bytes > base ? bytes - base : 0, 'w'));
    return delta;
}

// Polls both ends until `done`, for at most 10 s.
template <class Done>
bool service_until(marrowby::MarrowbyWebSocketGateway& gateway,
                   std::vector<std::unique_ptr<plume::WebSocketClient>>& clients, Done done, int timeout_s = 10) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    plume::WebSocketEvent event;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        gateway.poll();
        for (auto& c : clients) {
            c->poll();
            while (c->next_event(event)) {
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

struct Listener {
    Listener() : quiet(plume::set_log_sink([](plume::LogStream, std::string_view) {})) {
        gateway = std::make_shared<marrowby::MarrowbyWebSocketGateway>();
        gateway->connect("peer_opened", [this](const plume::Array& a) { peers.push_back(a[0].as_int()); });
        // As the server node takes them: decoded, with no record built for a signal.
        gateway->input_handler = [this](int64_t, const marrowby::protocol::InputPacket&) { ++inputs; };
        gateway->start_on_free_port();
    }
    ~Listener() { plume::set_log_sink(quiet); }
    bool open(size_t count) {
        for (size_t i = 0; i < count; ++i) {
            clients.push_back(std::make_unique<plume::WebSocketClient>(client_settings()));
            clients.back()->connect("ws://127.0.0.1:" + std::to_string(gateway->local_port()) + "/");
        }
        return service_until(*gateway, clients, [&] { return peers.size() == count; });
    }
    plume::LogSink quiet;
    std::shared_ptr<marrowby::MarrowbyWebSocketGateway> gateway;
    std::vector<std::unique_ptr<plume::WebSocketClient>> clients;
    std::vector<int64_t> peers;
    int64_t inputs = 0;
};

void BM_DecodeAndRouteInput(benchmark::State& state) {
    Listener l;
    if (!l.open(1)) return state.SkipWithError("no connection");
    const std::vector<uint8_t> bytes = plume::encode_bytes(input_packet(300)).bytes;
    for (auto _ : state) l.gateway->_receive(l.peers[0], bytes);
    if (l.inputs != static_cast<int64_t>(state.iterations())) state.SkipWithError("an input was not routed");
    state.counters["packet_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_DecodeAndRouteInput)->Unit(benchmark::kMicrosecond);

void BM_EncodeAndQueueDelta(benchmark::State& state) {
    Listener l;
    if (!l.open(1)) return state.SkipWithError("no connection");
    const Dictionary delta = delta_payload(1050);
    int64_t queued = 0;
    for (auto _ : state) {
        if (!l.gateway->send_delta(l.peers[0], delta)) {
            state.SkipWithError("the delta was not queued");
            break;
        }
        // Let the queue empty before it fills.
        if (++queued % 128 == 0) {
            state.PauseTiming();
            for (int i = 0; i < 20; ++i) {
                l.gateway->poll();
                l.clients[0]->poll();
                plume::WebSocketEvent event;
                while (l.clients[0]->next_event(event)) {
                }
            }
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_EncodeAndQueueDelta)->Unit(benchmark::kMicrosecond);

// Every peer sends one input, then one servicing pass is timed; a pass that did not take all 64
// is finished untimed and counted. Returns with the timer paused.
void time_one_pass(benchmark::State& state, Listener& l, const std::vector<uint8_t>& bytes, int64_t& short_passes) {
    state.PauseTiming();
    const int64_t before = l.inputs;
    for (auto& c : l.clients) {
        c->send(bytes);
        c->poll();
    }
    // Long enough for every input to reach the server's sockets.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    state.ResumeTiming();
    l.gateway->poll();
    state.PauseTiming();
    if (l.inputs - before < 64) {
        ++short_passes;
        service_until(*l.gateway, l.clients, [&] { return l.inputs - before >= 64; });
    }
}

void BM_ServicingPassWith64Inputs(benchmark::State& state) {
    Listener l;
    if (!l.open(64)) return state.SkipWithError("not every connection opened");
    const std::vector<uint8_t> bytes = plume::encode_bytes(input_packet(300)).bytes;
    int64_t short_passes = 0;
    for (auto _ : state) {
        time_one_pass(state, l, bytes, short_passes);
        state.ResumeTiming();
    }
    state.counters["short_passes"] = static_cast<double>(short_passes);
}
BENCHMARK(BM_ServicingPassWith64Inputs)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The same pass with peers that behave as browsers do: the server answers each pass with a delta
// to every peer (as its state stream does) and every peer reads it before its next input, so each
// connection carries traffic both ways and acknowledgements ride on the data.
void BM_ServicingPassWith64ClientLikePeers(benchmark::State& state) {
    Listener l;
    if (!l.open(64)) return state.SkipWithError("not every connection opened");
    const std::vector<uint8_t> bytes = plume::encode_bytes(input_packet(300)).bytes;
    const Dictionary delta = delta_payload(1050);
    int64_t short_passes = 0;
    int64_t deltas_read = 0;
    plume::WebSocketEvent event;
    const auto read_deltas = [&] {
        for (auto& c : l.clients) {
            c->poll();
            while (c->next_event(event)) deltas_read += event.kind == plume::WebSocketEvent::Kind::MESSAGE ? 1 : 0;
        }
    };
    for (auto _ : state) {
        time_one_pass(state, l, bytes, short_passes);
        const int64_t wanted = deltas_read + 64;
        for (const int64_t peer : l.peers) l.gateway->send_delta(peer, delta);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (deltas_read < wanted && std::chrono::steady_clock::now() < until) {
            l.gateway->poll();
            read_deltas();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (deltas_read < wanted) {
            state.SkipWithError("a peer did not get its delta");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["short_passes"] = static_cast<double>(short_passes);
}
BENCHMARK(BM_ServicingPassWith64ClientLikePeers)->Unit(benchmark::kMicrosecond)->Iterations(200);

int64_t resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
    }
    return 0;
}

void BM_ResidentMemoryOf500IdleConnections(benchmark::State& state) {
    for (auto _ : state) {
        Listener l;
        const int port = l.gateway->local_port();
        const int64_t before = resident_kib();
        const pid_t child = fork();
        if (child == 0) {
            // The clients' process: connect, then keep the links open until ended.
            std::vector<std::unique_ptr<plume::WebSocketClient>> clients;
            for (int i = 0; i < 500; ++i) {
                clients.push_back(std::make_unique<plume::WebSocketClient>(client_settings()));
                clients.back()->connect("ws://127.0.0.1:" + std::to_string(port) + "/");
            }
            plume::WebSocketEvent event;
            for (;;) {
                for (auto& c : clients) {
                    c->poll();
                    while (c->next_event(event)) {
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        std::vector<std::unique_ptr<plume::WebSocketClient>> none;
        const bool opened = service_until(
            *l.gateway, none, [&] { return l.peers.size() == 500; }, 60);
        // Idle for a moment, serviced as the frames would.
        for (int i = 0; i < 50; ++i) {
            l.gateway->poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const int64_t after = resident_kib();
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        state.counters["opened"] = static_cast<double>(l.peers.size());
        if (!opened) return state.SkipWithError("not every connection opened");
        state.counters["rss_mib"] = static_cast<double>(after) / 1024.0;
        state.counters["rss_added_mib"] = static_cast<double>(after - before) / 1024.0;
    }
}
BENCHMARK(BM_ResidentMemoryOf500IdleConnections)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
