// The listener under load, with real processes on loopback: the local service, kit_echo_server
// with capacity 200, and 200 raw wire clients admitted through the real allocation chain (link,
// lobby, allocation, ticket, the server's verification). The server then sends every peer a
// 1050-byte delta at 20/s and a 16 KiB snapshot at 3/s.
//   bench_listener_load [SECONDS=60] [CLIENTS=200]
// Prints: the time of the admissions, the server's broadcast times (from its stats lines), lost
// reliable snapshots, the server's RSS after the first 10 s, and bytes per second per client.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plume/files.hpp"
#include "support/child_process.hpp"
#include "support/raw_wire_client.hpp"
#include "online_service.hpp"
#include "support/service_process.hpp"
#include "support/temp_dir.hpp"

using namespace marrowby::testing;
using Clock = std::chrono::steady_clock;
using corvane::WireCall;

namespace {

const std::string SECRET = "listener-load-secret-0123456789-abcdefghijklmnopqrstuvwxyz";

int64_t rss_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
    return -1;
}

plume::Dictionary rec(std::initializer_list<std::pair<const char*, plume::Variant>> entries) {
    plume::Dictionary d;
    for (const auto& [k, v] : entries) d.set(k, v);
    return d;
}

// The value after "key=" in a stats line.
int64_t field(const std::string& line, const std::string& key) {
    const size_t at = line.find(key + "=");
    return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + key.size() + 1);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(11, std::atoi(argv[1])) : 60;
    const int clients = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    TempDir dir("marrowby-listener-load");
    BenchService online(dir, SECRET);
    if (!online.start()) return 1;
    const std::string& secret_file = online.secret_file;
    ServiceProcess& service = online.service;
    const int udp = free_udp_port();
    ChildProcess server(MARROWBY_KIT_ECHO_SERVER,
                        {"--port", std::to_string(udp), "--secret-file", secret_file, "--capacity", "200"},
                        dir.file("echo.log"), online.website_environment());
    if (!server.wait_for_output("heartbeat_ok")) {
        std::fprintf(stderr, "the echo server did not register:\n%s\n", server.log().c_str());
        return 1;
    }

    // Accounts, one lobby each, and their allocations onto the echo server.
    ServiceCalls calls(service.client_settings());
    const std::string admin = service.admin_token();
    std::vector<plume::Dictionary> allocations;
    for (int i = 0; i < clients; ++i) {
        const std::string name = "load" + std::to_string(i);
        const plume::Dictionary started = ServiceCalls::record(calls.post(
            "/api/games/account/pair/start", rec({{"game_key", "marrowby"}, {"device_id", "device-" + name}})));
        calls.post("/_local/pair/approve", rec({{"pair_code", started.get("pair_code", "")}, {"username", name}}),
                   admin);
        const std::string token =
            ServiceCalls::record(
                calls.post("/api/games/account/pair/status", rec({{"pair_code", started.get("pair_code", "")},
                                                                  {"pair_secret", started.get("pair_secret", "")}})))
                .get_string("access_token");
        const std::string lobby = ServiceCalls::record(calls.post("/_local/lobbies/make", rec({{"host", name}}), admin))
                                      .get("lobby", plume::Dictionary())
                                      .as_dictionary()
                                      .get_string("lobby_id");
        allocations.push_back(ServiceCalls::record(calls.post("/api/games/realtime/allocate",
                                                              rec({{"game_key", "marrowby"},
                                                                   {"protocol_version", "marrowby-v1"},
                                                                   {"preferred_region", "default"},
                                                                   {"lobby_id", lobby},
                                                                   {"client_transport", "enet"}}),
                                                              token)));
    }

    std::vector<std::unique_ptr<RawWireClient>> peers;
    const auto pump_all = [&] {
        for (auto& p : peers) p->pump();
    };
    const auto connect_start = Clock::now();
    for (int i = 0; i < clients; ++i) {
        peers.push_back(std::make_unique<RawWireClient>());
        peers.back()->connect(udp);
    }
    pump_until([&] { return std::all_of(peers.begin(), peers.end(), [](auto& p) { return p->is_connected(); }); },
               pump_all, 20000);
    const auto admit_start = Clock::now();
    for (int i = 0; i < clients; ++i) {
        const plume::Dictionary& a = allocations[size_t(i)];
        peers[size_t(i)]->send(
            WireCall::server_admission,
            RawWireClient::admission_payload(a.get("ticket", plume::Dictionary()).as_dictionary().get_string("ticket"),
                                             a.get_string("allocation_id"), a.get_string("allocation_token")));
    }
    pump_until(
        [&] {
            return std::all_of(peers.begin(), peers.end(),
                               [](auto& p) { return !p->records(WireCall::client_admission_result).empty(); });
        },
        pump_all, 30000);
    const auto admitted_at = Clock::now();
    int admitted = 0;
    for (auto& p : peers) {
        const auto r = p->records(WireCall::client_admission_result);
        if (!r.empty() && r[0].get_bool("ok")) ++admitted;
    }
    std::printf("admissions: %d of %d admitted in %.0f ms (connecting took %.0f ms)\n", admitted, clients,
                std::chrono::duration<double, std::milli>(admitted_at - admit_start).count(),
                std::chrono::duration<double, std::milli>(admit_start - connect_start).count());

    // The stream: count snapshots by serial, bytes by client, the server's RSS every second.
    std::vector<int64_t> first_serial(peers.size(), -1), last_serial(peers.size(), -1), snapshots(peers.size(), 0);
    std::vector<uint64_t> bytes_at_start(peers.size());
    for (size_t i = 0; i < peers.size(); ++i) bytes_at_start[i] = peers[i]->received_bytes();
    std::vector<int64_t> rss;
    int64_t rss_after_10s = -1;
    const auto stream_start = Clock::now();
    auto next_sample = stream_start + std::chrono::seconds(1);
    while (Clock::now() - stream_start < std::chrono::seconds(seconds)) {
        pump_all();
        for (size_t i = 0; i < peers.size(); ++i) {
            for (const auto& r : peers[i]->received()) {
                if (r.call != WireCall::client_snapshot) continue;
                const int64_t serial = r.record.get_int("snapshot_serial", -1);
                if (first_serial[i] < 0) first_serial[i] = serial;
                last_serial[i] = serial;
                ++snapshots[i];
            }
            peers[i]->clear_received();
        }
        if (Clock::now() >= next_sample) {
            next_sample += std::chrono::seconds(1);
            const int64_t kib = rss_kib(server.pid());
            if (Clock::now() - stream_start >= std::chrono::seconds(10)) {
                if (rss_after_10s < 0) rss_after_10s = kib;
                rss.push_back(kib);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - stream_start).count();
    int64_t lost = 0;
    uint64_t bytes = 0;
    for (size_t i = 0; i < peers.size(); ++i) {
        if (first_serial[i] >= 0) lost += (last_serial[i] - first_serial[i] + 1) - snapshots[i];
        bytes += peers[i]->received_bytes() - bytes_at_start[i];
    }
    const auto [lo, hi] = std::minmax_element(rss.begin(), rss.end());
    std::printf("reliable snapshots lost: %lld\n", static_cast<long long>(lost));
    if (!rss.empty())
        std::printf("server RSS after 10 s: %lld KiB, then %lld..%lld KiB (spread %lld KiB)\n",
                    static_cast<long long>(rss_after_10s), static_cast<long long>(*lo), static_cast<long long>(*hi),
                    static_cast<long long>(*hi - *lo));
    const double per_client = double(bytes) / elapsed / double(peers.size());
    std::printf("received per client: %.0f bytes/s = %.1f kbit/s\n", per_client, per_client * 8 / 1000);

    // The server's broadcast times, from its stats lines after the first 10 s.
    std::istringstream log(server.log());
    std::string line;
    std::vector<int64_t> delta_median, delta_max, snapshot_median, snapshot_max;
    int stats_seen = 0;
    while (std::getline(log, line)) {
        if (line.find("KIT_ECHO_SERVER | stats") == std::string::npos) continue;
        if (++stats_seen <= 2 || field(line, "peers") < admitted) continue;
        delta_median.push_back(field(line, "delta_us_median"));
        delta_max.push_back(field(line, "delta_us_max"));
        snapshot_median.push_back(field(line, "snapshot_us_median"));
        snapshot_max.push_back(field(line, "snapshot_us_max"));
    }
    const auto show = [](const char* what, std::vector<int64_t> medians, const std::vector<int64_t>& maxima) {
        if (medians.empty()) return;
        std::sort(medians.begin(), medians.end());
        std::printf("%s broadcast to every peer: median %lld us (5 s windows: %lld..%lld), max %lld us\n", what,
                    static_cast<long long>(medians[medians.size() / 2]), static_cast<long long>(medians.front()),
                    static_cast<long long>(medians.back()),
                    static_cast<long long>(*std::max_element(maxima.begin(), maxima.end())));
    };
    show("delta (1050 B)", delta_median, delta_max);
    show("snapshot (16 KiB)", snapshot_median, snapshot_max);
    const int code = server.stop();
    return admitted == clients && lost == 0 && code == 0 ? 0 : 1;
}
