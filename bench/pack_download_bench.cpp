// A 256 MiB resource pack downloaded from the real local service over loopback TLS by the
// content-status bridge: time from start to "INSTALLED" (the transfer, the partial file, the
// SHA-256 and the move), throughput, and the main thread's cost per progress report. Then a resume
// from a partial file of half the pack, which must transfer only the rest.
//
//   bench_pack_download [MiB] [rounds]      defaults: 256 MiB, 3 rounds
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/game_dlc_bridge.hpp"
#include "plume/crypto.hpp"
#include "plume/files.hpp"
#include "plume/json.hpp"
#include "plume/main_loop.hpp"
#include "support/service_process.hpp"
#include "support/temp_dir.hpp"

using marrowby::MarrowbyDlcBridge;
using marrowby::testing::ServiceCalls;
using marrowby::testing::ServiceProcess;
using marrowby::testing::TempDir;
using Clock = std::chrono::steady_clock;

namespace {

struct Round {
    double seconds = 0;
    double per_report_us = 0;
    int64_t reports = 0;
    int64_t first_received = 0;
    std::string message;
};

plume::Dictionary high_row(ServiceCalls& calls) {
    plume::Dictionary body;
    body.set("game_key", "marrowby");
    body.set("client_version", "0.18.2");
    const plume::Array rows = ServiceCalls::record(calls.post("/api/games/dlc/status", body))
                                  .get("resource_packs", plume::Array())
                                  .as_array();
    return rows.empty() ? plume::Dictionary() : rows[0].as_dictionary();
}

Round download(const ServiceProcess& service, ServiceCalls& calls, const std::string& user_dir) {
    plume::SceneTree tree;
    auto bridge = std::make_shared<MarrowbyDlcBridge>();
    bridge->configure_with_token("", "https://marrowby.test", "0.18.2", nullptr);
    bridge->http_settings = service.client_settings();
    bridge->user_data_dir = user_dir;
    bridge->installer = [](const std::string&, const std::string&, const std::string&, const std::string&, int64_t,
                           const std::string&) { return true; };
    Round round;
    // The main thread's share of each report: the bridge's handler and what listens to it.
    Clock::duration in_reports{};
    bridge->connect("download_updated", plume::Callable(nullptr, "count", [&](const plume::Array& args) {
                        (void)args;
                        const plume::Dictionary info = bridge->download_info("high");
                        if (info.get_string("state") == "downloading") {
                            ++round.reports;
                            if (round.first_received == 0) round.first_received = info.get_int("received");
                        }
                    }));
    tree.root()->add_child(bridge);
    const plume::Dictionary row = high_row(calls);
    const auto start = Clock::now();
    bridge->begin_download(row);
    for (;;) {
        const std::string state = bridge->download_info("high").get_string("state");
        if (state == "complete" || state == "error") break;
        const auto before = Clock::now();
        tree.flush_deferred();
        in_reports += Clock::now() - before;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    round.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    round.per_report_us =
        round.reports ? std::chrono::duration<double, std::micro>(in_reports).count() / double(round.reports) : 0;
    round.message = bridge->download_info("high").get_string("message");
    return round;
}

}  // namespace

int main(int argc, char** argv) {
    const int64_t mib = argc > 1 ? std::max(1, std::atoi(argv[1])) : 256;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int64_t size = mib << 20;

    TempDir dir("marrowby-pack-bench");
    const std::string data = dir.file("data");
    plume::make_dirs(data + "/packs");
    {
        // Bytes that do not compress, so the transfer is honest.
        std::string bytes(size_t(size), '\0');
        uint64_t x = 0x9e3779b97f4a7c15ull;
        for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            std::memcpy(&bytes[i], &x, 8);
        }
        if (!plume::write_text_file(data + "/packs/high-1.mbrp", bytes)) return 1;
    }
    const std::string ca_dir = dir.file("ca");
    if (std::system((std::string(MARROWBY_MAKE_TEST_CA) + " " + ca_dir + " >/dev/null").c_str()) != 0) {
        std::fprintf(stderr, "cannot make the test CA\n");
        return 1;
    }
    ServiceProcess service(MARROWBY_SERVICE_PROGRAM, data, {}, ca_dir);
    if (!service.start()) {
        std::fprintf(stderr, "the service did not start\n");
        return 1;
    }
    ServiceCalls calls(service.client_settings());
    plume::Dictionary pack;
    pack.set("pack_key", "high");
    pack.set("label", "High");
    pack.set("version_label", "1");
    pack.set("file_name", "high-1.mbrp");
    plume::Dictionary seed;
    seed.set("packs", plume::Array({pack}));
    if (calls.post("/_local/catalog", seed, service.admin_token()).status != 200) return 1;

    std::vector<double> seconds, per_report;
    for (int i = 0; i < rounds; ++i) {
        const std::string user = dir.file("user" + std::to_string(i));
        const Round r = download(service, calls, user);
        std::printf("round %d: %s in %.3f s, %.1f MB/s, %lld reports, %.2f us per report\n", i, r.message.c_str(),
                    r.seconds, double(size) / 1e6 / r.seconds, (long long)r.reports, r.per_report_us);
        seconds.push_back(r.seconds);
        per_report.push_back(r.per_report_us);
        plume::remove_file(user + "/resource_packs/high-1.mbrp");
    }
    std::sort(seconds.begin(), seconds.end());
    std::sort(per_report.begin(), per_report.end());
    const double median = seconds[seconds.size() / 2];
    std::printf("start to INSTALLED: min %.3f s, median %.3f s; throughput at the median %.1f MB/s\n", seconds.front(),
                median, double(size) / 1e6 / median);
    std::printf("main thread per progress report: min %.2f us, median %.2f us\n", per_report.front(),
                per_report[per_report.size() / 2]);

    // A download killed at half: the partial file of the first half, then a new start.
    const std::string user = dir.file("resume");
    plume::make_dirs(user + "/resource_packs");
    {
        const auto whole = plume::read_bytes_file(data + "/packs/high-1.mbrp");
        if (!whole) return 1;
        const std::vector<uint8_t> half(whole->begin(), whole->begin() + long(size / 2));
        plume::write_bytes_file(user + "/resource_packs/high-1.mbrp.part", half);
    }
    const Round resumed = download(service, calls, user);
    std::printf("resume from 50%%: %s in %.3f s; first report at %lld bytes (transferred only the rest: %s)\n",
                resumed.message.c_str(), resumed.seconds, (long long)resumed.first_received,
                resumed.first_received > size / 2 ? "yes" : "NO");
    return resumed.message == "INSTALLED // APPLY & RELOAD" ? 0 : 1;
}
