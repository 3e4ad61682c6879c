// A stand-in game server on the kit's listener, for online tests and the load bench: it accepts
// every verified admission, echoes each reliable event to its sender, and sends every admitted
// peer a synthetic delta at 20/s and a full snapshot at 3/s (each snapshot numbered by its
// "snapshot_serial", so a receiver sees a lost one), until SIGTERM. Every 5 s it prints how long
// its broadcasts took, for the load bench.
//   kit_echo_server --port P [--secret-file F] [--capacity N]
// The registry root, CA and connect-to come from GAME_WEBSITE_ROOT, GAME_CA_FILE and
// GAME_CONNECT_TO, as ./run sets them. A listener that cannot start ends it with its code.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kit/dedicated_server.hpp"
#include "kit/kit_common.hpp"
#include "kit/website.hpp"
#include "plume/files.hpp"
#include "plume/format.hpp"
#include "plume/json.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"

namespace {

std::atomic<bool> stopping{false};

constexpr double DELTA_INTERVAL = 1.0 / 20;
constexpr double SNAPSHOT_INTERVAL = 1.0 / 3;
constexpr size_t DELTA_BYTES = 1050;
constexpr size_t SNAPSHOT_BYTES = 16 * 1024;

// A state packet whose compact JSON is `bytes` long.
plume::Dictionary synthetic_state(int64_t sequence, int64_t time_ms, size_t bytes, bool delta) {
    plume::Dictionary packet;
    packet.set("state_sequence", sequence);
    packet.set("server_time_ms", time_ms);
    if (delta) packet.set("packet_sequence", sequence);
    else packet.set("ack_input_sequence", -1);
    packet.set("world", "");
    const size_t base = plume::json_compact_size(plume::Variant(packet));
    packet.set("world", std::string(bytes > base ? bytes - base : 0, 'w'));
    return packet;
}

int64_t median(std::vector<int64_t> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

int64_t largest(const std::vector<int64_t>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    int64_t capacity = 32;
    std::string secret_file, endpoint;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--port") port = std::atoi(value.c_str());
        else if (flag == "--secret-file") secret_file = value;
        else if (flag == "--capacity") capacity = std::atoll(value.c_str());
        else if (flag == "--endpoint") endpoint = value;  // what it registers, when not its own address
    }
    const std::string secret =
        secret_file.empty() ? std::string() : corvane::secret_key_text(plume::read_text_file(secret_file).value_or(""));
    const corvane::WebsiteSettings website = corvane::website_settings("");

    plume::SceneTree tree;
    auto listener = std::make_shared<corvane::CorvaneDedicatedServer>(website.http);
    listener->set_name("Network");
    tree.root()->add_child(listener);
    plume::Dictionary options;
    options.set("server_id", "kit-echo-server");
    options.set("game_key", "marrowby");
    options.set("protocol_version", "marrowby-v1");
    options.set("endpoint", endpoint.empty() ? "enet://127.0.0.1:" + std::to_string(port) : endpoint);
    options.set("registry_api_base_url", website.website_root);
    options.set("server_auth_secret", secret);
    options.set("capacity", capacity);
    options.set("tick_rate", 60);
    options.set("snapshot_rate", 20);
    options.set("build_version", "kit-echo");
    // Its clients all run on this machine.
    options.set("max_peers_per_address", capacity);
    listener->configure(options);
    listener->connect("reliable_event_received", [&](const plume::Array& args) {
        listener->send_reliable_event(args[0].as_int(), args[1].as_dictionary());
    });
    listener->connect("admission_accepted", [&](const plume::Array& args) {
        plume::print(plume::fmt("KIT_ECHO_SERVER | admitted | peer=%d", args[0].as_int()));
    });
    const int code = listener->start(port, "127.0.0.1");
    if (code != 0) {
        plume::print_error(plume::fmt("KIT_ECHO_SERVER | start_failed | code=%d", code));
        return code;
    }
    plume::print(plume::fmt("KIT_ECHO_SERVER | listening | port=%d", listener->port()));
    std::fflush(stdout);
    ::signal(SIGTERM, [](int) { stopping = true; });

    using clock = std::chrono::steady_clock;
    const auto started = clock::now();
    auto last = started;
    double delta_due = 0, snapshot_due = 0;
    int64_t sequence = 0, snapshot_serial = 0;
    std::vector<int64_t> tick_us, snapshot_us;
    auto stats_at = started + std::chrono::seconds(5);
    const auto micros = [](clock::time_point a, clock::time_point b) {
        return std::chrono::duration_cast<std::chrono::microseconds>(b - a).count();
    };
    while (!stopping && !tree.is_quitting()) {
        const auto now = clock::now();
        const double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        tree.step(dt);
        const int64_t time_ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - started).count();
        delta_due += dt;
        snapshot_due += dt;
        if (delta_due >= DELTA_INTERVAL) {
            delta_due -= DELTA_INTERVAL;
            const plume::Dictionary delta = synthetic_state(++sequence, time_ms, DELTA_BYTES, true);
            const auto t0 = clock::now();
            listener->broadcast_delta(delta);
            tick_us.push_back(micros(t0, clock::now()));
        }
        if (snapshot_due >= SNAPSHOT_INTERVAL) {
            snapshot_due -= SNAPSHOT_INTERVAL;
            plume::Dictionary snapshot = synthetic_state(sequence, time_ms, SNAPSHOT_BYTES, false);
            snapshot.set("snapshot_serial", ++snapshot_serial);
            const auto t0 = clock::now();
            listener->broadcast_snapshot(snapshot);
            snapshot_us.push_back(micros(t0, clock::now()));
        }
        if (now >= stats_at) {
            stats_at += std::chrono::seconds(5);
            plume::print(
                plume::fmt("KIT_ECHO_SERVER | stats | peers=%d | delta_us_median=%d | delta_us_max=%d | "
                           "snapshot_us_median=%d | snapshot_us_max=%d",
                           static_cast<int64_t>(listener->admitted_count()), median(tick_us), largest(tick_us),
                           median(snapshot_us), largest(snapshot_us)));
            std::fflush(stdout);
            tick_us.clear();
            snapshot_us.clear();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    tree.finish();
    return tree.is_quitting() ? tree.exit_code() : 0;
}
