// The realtime client's receive path and its interpolation lookup, on a client admitted by its
// admission result alone (no transport, no service).
#include <benchmark/benchmark.h>

#include "kit/multiplayer.hpp"
#include "kit/wire.hpp"
#include "plume/json.hpp"
#include "plume/main_loop.hpp"

namespace {

using corvane::CorvaneMultiplayer;
using corvane::WireCall;

struct AdmittedClient {
    AdmittedClient() {
        client = std::make_shared<CorvaneMultiplayer>(plume::HttpSettings(), std::make_shared<plume::TestClock>());
        client->set_name("Network");
        tree.root()->add_child(client);
        client->receive(WireCall::client_admission_result, plume::Dictionary{{"ok", true}});
    }
    plume::SceneTree tree;
    std::shared_ptr<CorvaneMultiplayer> client;
};

// A delta whose compact JSON is `bytes` long, as the echo server sends them.
plume::Dictionary delta_of(size_t bytes) {
    plume::Dictionary packet{{"state_sequence", 1}, {"server_time_ms", 1}, {"packet_sequence", 1}, {"world", ""}};
    const size_t base = plume::json_compact_size(plume::Variant(packet));
    packet.set("world", std::string(bytes - base, 'w'));
    return packet;
}

// Decode, size rule, freshness, metrics and the signal to one listener, per 1050-byte delta.
void BM_ReceiveDelta(benchmark::State& state) {
    AdmittedClient c;
    int64_t seen = 0;
    c.client->connect("authoritative_delta_received", [&](const plume::Array&) { ++seen; });
    const std::vector<uint8_t> packet = corvane::encode_packet(WireCall::client_delta, delta_of(1050));
    for (auto _ : state) {
        const corvane::DecodedPacket decoded = corvane::decode_packet(packet, 65536);
        c.client->receive(decoded.call, decoded.record);
    }
    if (seen != static_cast<int64_t>(state.iterations())) state.SkipWithError("a delta was dropped");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * packet.size()));
}
BENCHMARK(BM_ReceiveDelta);

// A lookup in a full buffer of 64 snapshots, the target in its middle.
void BM_InterpolationPair(benchmark::State& state) {
    AdmittedClient c;
    for (int64_t i = 0; i < 64; ++i)
        c.client->receive(WireCall::client_snapshot,
                          plume::Dictionary{{"state_sequence", i}, {"server_time_ms", 1000 + 50 * i}});
    int64_t render = 2700;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.client->interpolation_pair(render, 100));
        render = render == 2700 ? 2725 : 2700;
    }
}
BENCHMARK(BM_InterpolationPair);

}  // namespace

BENCHMARK_MAIN();
