// The local service under load: 200 TLS keep-alive connections against the real process, each
// downloading then uploading a 30 kB save once per round, the rounds paced so that all of them
// together offer a set rate of calls; then one pack download. Goals: at least 1000 calls/s with
// p99 within 50 ms; a pack download of at least 200 MB/s. A run with the rate 0 sends as fast as
// each connection's replies come (closed loop), which measures the most the service gives.
//
// The realtime side then: 100 fake game servers heartbeating every 15 s and 400 clients, each in a
// lobby of its own, allocating, being admitted by signed consume, and ending the session in a
// loop. Goals: allocation p99 within 30 ms; at least 500 consumes/s, signatures checked.
//
// Memory first: 16 clients upload a 4 MiB save at once (refused ones wait as "Retry-After" says and
// try again). Goals: the service's resident memory peaks below 200 MB and, idle again, comes back
// to within 20 % of where it started.
//
// ./build/bench/bench_service_load [rounds per connection, default 20] [offered calls/s, default 1200]
//                                  [realtime rounds per client, default 10]
//                                  [offered allocations/s, default 500; 0 runs closed loop]
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kit/signed_request.hpp"
#include "plume/files.hpp"
#include "plume/json.hpp"
#include "support/service_process.hpp"
#include "support/temp_dir.hpp"

using marrowby::testing::ServiceProcess;
using marrowby::testing::TempDir;
using Clock = std::chrono::steady_clock;

namespace {

// Each connection has a thread, an account and a TLS client of its own.
constexpr int CONNECTIONS = 200;
// 268,435,456 bytes, written below in blocks of 1 MiB. Keep it a multiple of the block, because
// the division there drops a remainder.
constexpr int64_t PACK_BYTES = 256ll << 20;

// The certificate is checked against the bench's own CA, so `ca` must be the path of its ca.pem.
// Keep-alive makes the TLS handshake a cost of the first call only, and no-delay stops small
// requests from waiting to be merged. With the 30 s timeouts a stalled call comes back as a
// missing reply instead of hanging its thread.
std::unique_ptr<httplib::SSLClient> client_for(int port, const std::string& ca) {
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
    c->set_ca_cert_path(ca.c_str());
    c->enable_server_certificate_verification(true);
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true);
    c->set_read_timeout(30, 0);
    c->set_write_timeout(30, 0);
    return c;
}

// Without a reply the status is 0 and the result empty; a body that is not a JSON object also
// gives an empty result. Error replies are parsed like others, so a caller that cares must look at
// the status. An empty token sends no Authorization header.
plume::Dictionary post(httplib::SSLClient& c, const std::string& path, const plume::Dictionary& body,
                       const std::string& token, int* status = nullptr) {
    httplib::Headers headers = {{"Host", "marrowby.test"}};
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    auto r = c.Post(path.c_str(), headers, plume::json_write(body), "application/json");
    if (status) *status = r ? r->status : 0;
    if (!r) return {};
    const plume::Variant v = plume::json_parse_value(r->body);
    return v.is_dictionary() ? v.as_dictionary() : plume::Dictionary();
}

// Pairs one account and returns its access token. The approval needs the administrator's token and
// must come between the two other calls. If a step fails, the missing fields fall back to empty
// strings and so does the result.
std::string link(httplib::SSLClient& c, const std::string& admin, const std::string& name) {
    plume::Dictionary start;
    start.set("game_key", "marrowby");
    start.set("device_id", name);
    const plume::Dictionary started = post(c, "/api/games/account/pair/start", start, "");
    plume::Dictionary approve;
    approve.set("pair_code", started.get("pair_code", ""));
    approve.set("username", name);
    post(c, "/_local/pair/approve", approve, admin);
    plume::Dictionary status;
    status.set("pair_code", started.get("pair_code", ""));
    status.set("pair_secret", started.get("pair_secret", ""));
    return post(c, "/api/games/account/pair/status", status, "").get("access_token", "").as_string();
}

constexpr int GAME_SERVERS = 100;
constexpr int REALTIME_CLIENTS = 400;
// 400 clients make 100 threads. REALTIME_CLIENTS must stay divisible by this, or the clients left
// over would never run.
constexpr int CLIENTS_PER_THREAD = 4;
const std::string BENCH_SECRET = "bench-realtime-secret-0123456789-abcdefghijklmnopqrstuvwxyz";

// The wall clock and not Clock: the value goes into signature headers for another process, to
// which a steady clock's starting point means nothing.
int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

plume::Dictionary signed_post(httplib::SSLClient& c, const std::string& path, const plume::Dictionary& body,
                              const std::string& server_id, int* status) {
    // Serialised once, so that the bytes signed are exactly the bytes sent.
    const std::string text = plume::json_write(body);
    httplib::Headers headers = {{"Host", "marrowby.test"}};
    for (const auto& [k, v] : corvane::signed_request_headers(BENCH_SECRET, server_id, text, unix_now())) {
        // Post sets the content type from its last argument; copying it from the signed headers as
        // well would send it twice.
        if (k != "Content-Type") headers.emplace(k, v);
    }
    auto r = c.Post(path.c_str(), headers, text, "application/json");
    *status = r ? r->status : 0;
    if (!r) return {};
    const plume::Variant v = plume::json_parse_value(r->body);
    return v.is_dictionary() ? v.as_dictionary() : plume::Dictionary();
}

// The port tells the servers apart: realtime_load turns port 20007 of an allocation back into
// server 7 and signs as "bench-srv-7". The id and the base 20000 must therefore change in both
// places together. Odd servers are in "eu", even ones in "us".
plume::Dictionary heartbeat_of(int i) {
    plume::Dictionary body;
    body.set("server_id", "bench-srv-" + std::to_string(i));
    body.set("game_key", "marrowby");
    body.set("region_id", i % 2 ? "eu" : "us");
    body.set("endpoint", "enet://10.0.0.1:" + std::to_string(20000 + i));
    body.set("transport", "enet_udp");
    body.set("protocol_version", "marrowby-v1");
    body.set("status", "online");
    body.set("capacity", 16);
    body.set("current_sessions", 0);
    return body;
}

double percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Declared here because main calls it and it is defined after main. Returns 0 when each counted
// call was answered with 200, otherwise 1.
int realtime_load(const TempDir& dir, const std::string& ca_dir, int rounds, double offered);

// The service measured: this build's, or another build's named by MARROWBY_BENCH_SERVICE (to set an
// older build's figures beside this one's).
std::string service_program() {
    // A variable that is set but empty counts as not set.
    const char* other = std::getenv("MARROWBY_BENCH_SERVICE");
    return other && *other ? other : MARROWBY_SERVICE_PROGRAM;
}

// A line of /proc/PID/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
int64_t status_kb(pid_t pid, const char* key) {
    const auto text = plume::read_text_file("/proc/" + std::to_string(pid) + "/status");
    if (!text) return -1;
    const size_t at = text->find(std::string(key) + ":");
    return at == std::string::npos ? -1 : std::atoll(text->c_str() + at + std::strlen(key) + 1);
}

// A save of many small records, the shape that costs the most to parse, of about `bytes`.
plume::Dictionary large_save(size_t bytes) {
    plume::Array items;
    size_t size = 0;
    for (int64_t i = 0; size < bytes; ++i) {
        plume::Dictionary item;
        item.set("id", i);
        item.set("kind", "crate");
        item.set("x", double(i) * 0.5);
        item.set("tag", "t" + std::to_string(i % 97));
        items.push_back(item);
        // An estimate of one item's share of the text, not a measurement. The upload below asks
        // for 4 MiB less 64 KiB, which is 4,128,768 / 56 = 73,728 items; the size really sent is
        // the one printed.
        size += 56;
    }
    plume::Dictionary save;
    save.set("items", items);
    return save;
}

// 16 uploads of 4 MiB at once; false when one never got through.
bool upload_memory(const ServiceProcess& service, const std::string& ca, const std::string& admin) {
    constexpr int UPLOADERS = 16;
    // Accounts of their own, so the load below never downloads these saves.
    std::vector<std::string> tokens(UPLOADERS);
    {
        auto c = client_for(service.port(), ca);
        for (int i = 0; i < UPLOADERS; ++i) tokens[size_t(i)] = link(*c, admin, "memory" + std::to_string(i));
    }
    // The accounts are new, so the known revision is 0. The 64 KiB taken off the target leave room
    // for the fields around the save.
    plume::Dictionary up;
    up.set("game_key", "marrowby");
    up.set("known_revision", 0);
    up.set("save", large_save((4 << 20) - (64 << 10)));
    // Built once and only read by the threads, so no uploader spends its time serialising.
    const std::string body = plume::json_write(up);
    // Taken after the accounts are linked and before the first upload. Writing 5 to clear_refs
    // then resets the kernel's peak (VmHWM) to the current resident size, so that an earlier peak
    // cannot pass for that of the uploads.
    const int64_t start_kb = status_kb(service.pid(), "VmRSS");
    // The peak is counted from here.
    plume::write_text_file("/proc/" + std::to_string(service.pid()) + "/clear_refs", "5\n");
    // `done` counts uploaders that got through, while `busy` counts answers, so one uploader can
    // add to it many times.
    std::atomic<int> done{0}, busy{0};
    std::vector<std::thread> threads;
    const auto t0 = Clock::now();
    for (int i = 0; i < UPLOADERS; ++i) {
        threads.emplace_back([&, i] {
            auto c = client_for(service.port(), ca);
            const httplib::Headers headers = {{"Host", "marrowby.test"},
                                              {"Authorization", "Bearer " + tokens[size_t(i)]}};
            // An uploader gives up after 200 attempts. Any outcome but a 200 is tried again, a
            // missing reply included.
            for (int attempt = 0; attempt < 200; ++attempt) {
                auto r = c->Post("/api/games/save/upload", headers, body, "application/json");
                if (r && r->status == 200) {
                    ++done;
                    return;
                }
                if (r && r->status == 503) ++busy;
                // A missing reply or a missing header counts as 1 second.
                const int wait_s = r ? std::max(1, std::atoi(r->get_header_value("Retry-After").c_str())) : 1;
                // Each second the service asks for is waited as 200 ms, and 37 ms per uploader
                // keep them from all returning at once: "Retry-After: 2" makes uploader 3 wait 400
                // + 111 = 511 ms.
                std::this_thread::sleep_for(std::chrono::milliseconds(200 * wait_s + 37 * i));
            }
        });
    }
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const int64_t peak_kb = status_kb(service.pid(), "VmHWM");
    // The peak is read before this pause; the pause gives the service time to release memory
    // before the idle reading.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const int64_t after_kb = status_kb(service.pid(), "VmRSS");
    std::printf(
        "upload_memory: %d x %zu-byte uploads at once, %d stored in %.2f s (%d answers 503); resident %.1f MB at "
        "start, peak %.1f MB, %.1f MB idle after (goals: peak < 200 MB, after within 20 %% of start)\n",
        UPLOADERS, body.size(), done.load(), seconds, busy.load(), double(start_kb) / 1024, double(peak_kb) / 1024,
        double(after_kb) / 1024);
    // The memory goals are only printed; the result depends on all 16 saves being stored.
    return done == UPLOADERS;
}

}  // namespace

int main(int argc, char** argv) {
    // A refused upload may be closed under a client still writing it.
    std::signal(SIGPIPE, SIG_IGN);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    // 0, a negative number or text that is no number selects the closed loop. At 1200 calls/s the
    // period below is 2 * 200 / 1200 = 0.333 s: in that time each of the 200 connections makes its
    // two calls.
    const double offered = argc > 2 ? std::max(0.0, std::atof(argv[2])) : 1200.0;
    // Each round is two calls; a connection's rounds are this far apart.
    const auto period =
        offered > 0 ? std::chrono::duration<double>(2.0 * CONNECTIONS / offered) : std::chrono::duration<double>(0);
    TempDir dir("marrowby-service-bench");
    const std::string ca_dir = dir.file("ca");
    // Both services of the run, this one and the one in realtime_load, use this CA directory.
    if (std::system((std::string(MARROWBY_MAKE_TEST_CA) + " " + ca_dir + " >/dev/null").c_str()) != 0) {
        std::fprintf(stderr, "cannot make the test CA\n");
        return 1;
    }
    const std::string data = dir.file("data");
    ServiceProcess service(service_program(), data, {}, ca_dir);
    if (!service.start()) {
        std::fprintf(stderr, "the service did not start\n");
        return 1;
    }
    const std::string ca = ca_dir + "/ca.pem";
    const std::string admin = service.admin_token();

    // Linked beforehand over a single connection, so that pairing stays out of the timed part.
    std::vector<std::string> tokens(CONNECTIONS);
    {
        auto c = client_for(service.port(), ca);
        for (int i = 0; i < CONNECTIONS; ++i) tokens[size_t(i)] = link(*c, admin, "load" + std::to_string(i));
    }
    // Runs ahead of the load so that the starting memory is that of a service that has done little
    // but pair accounts.
    const bool uploads_stored = upload_memory(service, ca, admin);
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    // Not atomic: main writes it before it sets `go`, and the threads read it only after they have
    // seen `go`. That order is what makes the plain read valid.
    Clock::time_point start_at;
    std::atomic<int64_t> failures{0};
    // Sized before the threads start, and each thread appends only to its own entry, so no lock is
    // needed.
    std::vector<std::vector<double>> latencies(CONNECTIONS);
    std::vector<std::thread> threads;
    for (int i = 0; i < CONNECTIONS; ++i) {
        threads.emplace_back([&, i] {
            auto c = client_for(service.port(), ca);
            plume::Dictionary down;
            down.set("game_key", "marrowby");
            post(*c, "/api/games/save/download", down, tokens[size_t(i)]);  // opens the connection
            ++ready;
            while (!go) std::this_thread::yield();
            // Connections start spread over one period.
            auto slot = start_at + std::chrono::duration_cast<Clock::duration>(period * (double(i) / CONNECTIONS));
            // An upload names the revision it builds on. The download and the upload both refresh
            // it, and a reply without one leaves the last known value.
            int64_t revision = 0;
            plume::Dictionary save;
            save.set("padding", std::string(30000, 's'));
            for (int r = 0; r < rounds; ++r) {
                // A connection that has fallen behind finds its slot in the past and goes on at
                // once until it has caught up. With a period of 0 the slot never moves, so it
                // never waits: that is the closed loop.
                std::this_thread::sleep_until(slot);
                slot += std::chrono::duration_cast<Clock::duration>(period);
                int status = 0;
                // The clock runs around the whole of post(), so a latency includes writing the
                // request's JSON and parsing the reply's.
                auto t0 = Clock::now();
                const plume::Dictionary got = post(*c, "/api/games/save/download", down, tokens[size_t(i)], &status);
                latencies[size_t(i)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                if (status != 200) ++failures;
                revision = got.get("revision", revision).as_int();
                plume::Dictionary up;
                up.set("game_key", "marrowby");
                up.set("known_revision", revision);
                // Changes the save from round to round, so that no upload repeats the one before
                // it.
                save.set("round", r);
                up.set("save", save);
                t0 = Clock::now();
                const plume::Dictionary put = post(*c, "/api/games/save/upload", up, tokens[size_t(i)], &status);
                latencies[size_t(i)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                if (status != 200) ++failures;
                revision = put.get("revision", revision).as_int();
            }
        });
    }
    while (ready < CONNECTIONS) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto start = Clock::now();
    start_at = start;
    go = true;
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    // Failed calls are counted here too. The defaults make 200 * 20 * 2 = 8000 calls; while the
    // service keeps up, the rate printed stays near the offered one and only a closed loop shows
    // the most it can give.
    const size_t calls = all.size();
    const double p50 = percentile(all, 0.50), p99 = percentile(all, 0.99);
    std::printf(
        "service_load: %d connections x %d rounds, offered %.0f calls/s: %zu calls in %.2f s = %.0f calls/s; "
        "p50 %.1f ms, p99 %.1f ms; %lld failed\n",
        CONNECTIONS, rounds, offered, calls, seconds, double(calls) / seconds, p50, p99,
        static_cast<long long>(failures.load()));

    // The pack download: a 256 MiB file streamed to a counting receiver.
    {
        std::string block(1 << 20, '\0');
        for (size_t i = 0; i < block.size(); ++i) block[i] = char(i * 131 + 7);
        std::FILE* f = std::fopen((data + "/packs/high-bench.mbrp").c_str(), "wb");
        for (int64_t i = 0; i < PACK_BYTES / int64_t(block.size()); ++i) std::fwrite(block.data(), 1, block.size(), f);
        // Closing flushes the last block, so the file is complete before the catalog names it.
        std::fclose(f);
        auto c = client_for(service.port(), ca);
        plume::Dictionary row;
        row.set("pack_key", "high");
        row.set("label", "bench");
        row.set("version_label", "bench");
        row.set("file_name", "high-bench.mbrp");
        plume::Dictionary catalog;
        catalog.set("packs", plume::Array({row}));
        post(*c, "/_local/catalog", catalog, admin);
        plume::Dictionary status;
        status.set("game_key", "marrowby");
        // Asked for without a token. The row it returns carries the download path; without rows
        // the path stays empty.
        const plume::Array rows = post(*c, "/api/games/dlc/status", status, "").get("resource_packs", "").as_array();
        const std::string url = rows.size() ? rows[0].as_dictionary().get("download_url", "").as_string() : "";
        for (int attempt = 0; attempt < 3; ++attempt) {
            int64_t received = 0;
            const auto t0 = Clock::now();
            // The receiver counts the bytes and drops them, so the client never holds the pack in
            // memory; returning true keeps the transfer going.
            auto r = c->Get(url.c_str(), httplib::Headers{{"Host", "marrowby.test"}}, [&](const char*, size_t n) {
                received += int64_t(n);
                return true;
            });
            // Megabytes of 1,000,000 bytes here, so the whole pack in one second prints as 268
            // MB/s. The memory figures above divide kB by 1024 instead.
            const double s = std::chrono::duration<double>(Clock::now() - t0).count();
            std::printf("pack_download: %lld bytes, status %d, in %.3f s = %.0f MB/s\n",
                        static_cast<long long>(received), r ? r->status : 0, s, double(received) / s / 1e6);
        }
    }
    // Stopped first, so that the realtime service does not share the machine with it.
    service.stop();
    const int realtime_rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;
    const double realtime_offered = argc > 4 ? std::max(0.0, std::atof(argv[4])) : 500.0;
    const int realtime = realtime_load(dir, ca_dir, realtime_rounds, realtime_offered);
    // Failed calls and unstored uploads decide the exit code. Missed speed, latency or memory
    // goals do not, nor does the outcome of the pack download.
    return failures.load() == 0 && realtime == 0 && uploads_stored ? 0 : 1;
}

namespace {

// The realtime load on a service of its own, started with a realtime secret.
int realtime_load(const TempDir& dir, const std::string& ca_dir, int rounds, double offered) {
    const std::string secret_file = dir.file("realtime.secret");
    plume::write_text_file(secret_file, BENCH_SECRET + "\n");
    ServiceProcess service(service_program(), dir.file("realtime-data"), {"--realtime-secret-file", secret_file},
                           ca_dir);
    if (!service.start()) {
        std::fprintf(stderr, "the realtime service did not start\n");
        return 1;
    }
    const std::string ca = ca_dir + "/ca.pem";
    const std::string admin = service.admin_token();
    std::atomic<int64_t> failures{0};
    std::atomic<bool> done{false};
    // The registry: every server heartbeats once, then every 15 s while the load runs.
    std::thread registry([&] {
        // A client of its own, used by this thread alone.
        auto c = client_for(service.port(), ca);
        while (!done) {
            for (int i = 0; i < GAME_SERVERS; ++i) {
                int status = 0;
                signed_post(*c, "/api/games/realtime/server/heartbeat", heartbeat_of(i),
                            "bench-srv-" + std::to_string(i), &status);
                if (status != 200) ++failures;
            }
            // The 15 s are slept in 1500 steps of 10 ms, so the thread notices `done` quickly and
            // joining it does not take a whole interval.
            for (int waited = 0; waited < 1500 && !done; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    std::vector<std::string> tokens(REALTIME_CLIENTS), lobbies(REALTIME_CLIENTS);
    {
        auto c = client_for(service.port(), ca);
        // Each client hosts a lobby without other members, so no two clients ask for an allocation
        // for the same lobby.
        for (int i = 0; i < REALTIME_CLIENTS; ++i) {
            const std::string name = "rt" + std::to_string(i);
            tokens[size_t(i)] = link(*c, admin, name);
            plume::Dictionary make;
            make.set("host", name);
            lobbies[size_t(i)] = post(*c, "/_local/lobbies/make", make, admin)
                                     .get("lobby", plume::Dictionary())
                                     .as_dictionary()
                                     .get("lobby_id", "")
                                     .as_string();
        }
    }
    // With 100 threads and 500 allocations/s offered, the period below is 100 / 500 = 0.2 s: each
    // thread allocates 5 times a second, taking its 4 clients in turn.
    const int threads_count = REALTIME_CLIENTS / CLIENTS_PER_THREAD;
    std::vector<std::vector<double>> allocate_ms(static_cast<size_t>(threads_count));
    std::vector<std::vector<double>> consume_ms(static_cast<size_t>(threads_count));
    std::vector<std::thread> threads;
    // A thread's allocations are this far apart, its start spread over one period.
    const auto period =
        offered > 0 ? std::chrono::duration<double>(double(threads_count) / offered) : std::chrono::duration<double>(0);
    const auto start = Clock::now();
    for (int t = 0; t < threads_count; ++t) {
        threads.emplace_back([&, t] {
            // Two connections per thread, one speaking as the player and one as the game server,
            // so the calls of the two roles never share one.
            auto player = client_for(service.port(), ca);
            auto server = client_for(service.port(), ca);
            auto slot = start + std::chrono::duration_cast<Clock::duration>(period * (double(t) / threads_count));
            for (int r = 0; r < rounds; ++r) {
                for (int k = 0; k < CLIENTS_PER_THREAD; ++k) {
                    std::this_thread::sleep_until(slot);
                    slot += std::chrono::duration_cast<Clock::duration>(period);
                    // Thread 3 with k = 2 drives client 14. No other thread touches that client,
                    // and its session is ended below before its next allocation.
                    const size_t i = size_t(t * CLIENTS_PER_THREAD + k);
                    plume::Dictionary ask;
                    ask.set("game_key", "marrowby");
                    ask.set("protocol_version", "marrowby-v1");
                    ask.set("preferred_region", "default");
                    ask.set("lobby_id", lobbies[i]);
                    int status = 0;
                    auto t0 = Clock::now();
                    const plume::Dictionary a = post(*player, "/api/games/realtime/allocate", ask, tokens[i], &status);
                    allocate_ms[size_t(t)].push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                    if (status != 200) {
                        ++failures;
                        // There is no ticket to consume. The slot has already moved on, so the
                        // pace is kept.
                        continue;
                    }
                    // Despite its name this holds the endpoint; the id to sign with is worked out
                    // from it below.
                    const std::string server_id =
                        a.get("server", plume::Dictionary()).as_dictionary().get("endpoint", "").as_string();
                    plume::Dictionary consume;
                    consume.set("ticket", a.get("ticket", plume::Dictionary()).as_dictionary().get("ticket", ""));
                    consume.set("allocation_id", a.get("allocation_id", ""));
                    consume.set("allocation_token", a.get("allocation_token", ""));
                    consume.set("peer_id", int64_t(i));
                    // The allocation names the endpoint; the bench's servers are told apart by it.
                    const size_t colon = server_id.rfind(':');
                    const int index = std::atoi(server_id.c_str() + colon + 1) - 20000;
                    const std::string signer = "bench-srv-" + std::to_string(index);
                    t0 = Clock::now();
                    signed_post(*server, "/api/games/realtime/server/admission/consume", consume, signer, &status);
                    consume_ms[size_t(t)].push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                    if (status != 200) ++failures;
                    // Ending the session is checked for failure but has no latency figure of its
                    // own; its time still counts against the thread's period.
                    plume::Dictionary end;
                    end.set("allocation_id", a.get("allocation_id", ""));
                    signed_post(*server, "/api/games/realtime/server/session/disconnected", end, signer, &status);
                    if (status != 200) ++failures;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Set only after every client thread has finished, so the servers go on heartbeating for as
    // long as sessions are being allocated.
    done = true;
    // Joined before the service stops, or a heartbeat cut off by the stop would count as a
    // failure.
    registry.join();
    std::vector<double> allocs, consumes;
    for (auto& l : allocate_ms) allocs.insert(allocs.end(), l.begin(), l.end());
    for (auto& l : consume_ms) consumes.insert(consumes.end(), l.begin(), l.end());
    // The sum of all consume times, from which the speed of one connection kept busy with consumes
    // follows: 4000 consumes of 2 ms each are 8 s, so 500/s. The rate over the run is lower than
    // the connections could give, because they also wait for slots and other calls.
    double consume_total_s = 0;
    for (double ms : consumes) consume_total_s += ms / 1000.0;
    const size_t consumed = consumes.size();
    std::printf(
        "realtime_load: %d servers, %d clients x %d rounds, offered %.0f allocations/s, in %.2f s: allocate p50 %.1f "
        "ms, p99 %.1f ms; "
        "consume p50 %.1f ms, p99 %.1f ms, %.0f consumes/s over the run (%.0f/s of consume time per connection "
        "x %d connections); %lld failed\n",
        GAME_SERVERS, REALTIME_CLIENTS, rounds, offered, seconds, percentile(allocs, 0.5), percentile(allocs, 0.99),
        percentile(consumes, 0.5), percentile(consumes, 0.99), double(consumed) / seconds,
        consume_total_s > 0 ? double(consumed) / consume_total_s : 0.0, threads_count,
        static_cast<long long>(failures.load()));
    service.stop();
    return failures.load() == 0 ? 0 : 1;
}

}  // namespace
