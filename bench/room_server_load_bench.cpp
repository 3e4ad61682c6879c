// The room server under load, with real processes on loopback: the local service, the
// corvane_room_server program at its largest capacity (32) and 8 rooms of 4 players admitted
// through the real allocation chain. Each room is a host and 3 members, native (the raw wire
// client) and browser (plume::WebSocketClient) mixed. The host sends a 4 KiB state at 15/s, each
// member 10 actions/s; every record carries the sender's send time.
//   bench_room_server_load [SECONDS=300]
// Prints: the relay latency of states and actions (min, median, p99, max), the server's frame
// work (median and p99 of its 10 s stats lines), its CPU share of one core and its RSS after the
// first 30 s.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kit/kit_build.hpp"
#include "plume/files.hpp"
#include "plume/json.hpp"
#include "support/child_process.hpp"
#include "support/raw_wire_client.hpp"
#include "support/room_text_client.hpp"
#include "online_service.hpp"
#include "support/service_process.hpp"
#include "support/temp_dir.hpp"

using namespace marrowby::testing;
using Clock = std::chrono::steady_clock;

namespace {

const std::string SECRET = "room-load-secret-0123456789-abcdefghijklmnopqrstuvwxyz-0123";
constexpr const char* GAME = "roombench";
constexpr const char* PROTOCOL = "roombench-rooms-v1";
// ROOMS * PLAYERS is 32, the same number as the "corvane/online/server_capacity" written in main,
// so the server runs full. Raising either constant needs that setting raised with it; the room
// capacity already follows PLAYERS.
constexpr int ROOMS = 8;
constexpr int PLAYERS = 4;

// The value line reads like "VmRSS:   20480 kB": the offset 6 steps over the label, and atoll
// skips the blanks and stops at the unit. Gives -1 when the process or the line is not there.
int64_t rss_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
    return -1;
}

// User and system time of the process, in seconds.
double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The second field is the program's name in parentheses and may itself hold spaces or
    // parentheses, so the text is cut at the last ')' and counted from there. The process must
    // still exist when this is called.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    // What is left starts at field 3, the state letter. Skipping 11 words passes fields 3 to 13,
    // and the next two are utime and stime, both in clock ticks: 250 ticks at 100 per second are
    // 2.5 s.
    for (int i = 0; i < 11; ++i) fields >> skip;
    long long utime = 0, stime = 0;
    fields >> utime >> stime;
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

// Every player lives in this one process, so a sender's stamp and a receiver's reading come from
// the same steady clock and can be subtracted directly.
double now_ms() { return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count(); }

plume::Dictionary rec(std::initializer_list<std::pair<const char*, plume::Variant>> entries) {
    plume::Dictionary d;
    for (const auto& [k, v] : entries) d.set(k, v);
    return d;
}

// Reads the number after the first "key=" in the line: "work_us_p99=812" gives 812 for
// "work_us_p99". The search does not look for a word start, so a key must not be the tail of one
// that stands earlier in the line. A missing key gives -1.
int64_t field(const std::string& line, const std::string& key) {
    const size_t at = line.find(key + "=");
    return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + key.size() + 1);
}

// One player of the bench on either transport.
struct Player : RoomTextClient {
    Player(bool websocket, int port) : RoomTextClient(websocket, port, PROTOCOL) {}
    bool joined = false;
    // When the next record is due, on the now_ms() scale; 0 means that nothing has been sent yet.
    double next_send_ms = 0.0;
};

struct Spread {
    double min = 0, median = 0, p99 = 0, max = 0;
};
// Takes a copy because it sorts, so the caller's samples keep their order. No samples give all
// zeros.
Spread spread_of(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    // The index is rounded down: of 5 values the median is index 2 and p99 is index 3 (0.99 * 4 =
    // 3.96), not the largest. Of an even count the median is the lower of the middle two.
    const auto at = [&](double q) { return v[static_cast<size_t>(q * double(v.size() - 1))]; };
    return {v.front(), at(0.5), at(0.99), v.back()};
}

}  // namespace

int main(int argc, char** argv) {
    // Measuring starts 30 s into the run, so 35 is the least that leaves a window to measure. An
    // argument that is not a number reads as 0 and becomes 35 too.
    const int seconds = argc > 1 ? std::max(35, std::atoi(argv[1])) : 300;
    // Declared before the service and the server, so it is destroyed after both of them.
    TempDir dir("marrowby-room-load");
    BenchService online(dir, SECRET);
    if (!online.start()) return 1;
    const std::string& secret_file = online.secret_file;
    ServiceProcess& service = online.service;
    const std::string settings = dir.file("settings.json");
    plume::write_text_file(settings, plume::json_write(rec({{"corvane/online/game_key", GAME},
                                                            {"corvane/online/server_capacity", 32},
                                                            {"corvane/online/room_capacity", PLAYERS}})));
    const int udp = free_udp_port();
    const int web = free_udp_port();
    std::vector<std::string> env = online.website_environment();
    env.insert(env.end(),
               {"GAME_SERVER_ENVIRONMENT=" + std::string(corvane::kit_build().environment),
                "GAME_SERVER_PORT=" + std::to_string(udp), "GAME_SERVER_WEB_PORT=" + std::to_string(web),
                "GAME_SERVER_ID=rooms-bench", "GAME_SERVER_REGION=bench",
                "GAME_SERVER_PUBLIC_ENDPOINT=enet://127.0.0.1:" + std::to_string(udp),
                "GAME_SERVER_API_BASE_URL=https://marrowby.test", "GAME_SERVER_WEBSOCKET_BIND=127.0.0.1",
                "GAME_REALTIME_SERVER_AUTH_SECRET_FILE=" + secret_file, "GAME_SERVER_DRAIN_FILE=" + dir.file("drain"),
                // Every player of the run comes from this one machine.
                "GAME_SERVER_MAX_PEERS_PER_ADDRESS=64"});
    ChildProcess server(CORVANE_ROOM_SERVER, {"--settings", settings, "--stats"}, dir.file("rooms.log"), env);
    // The allocations below need a registered game server to point at, so nothing goes on before
    // its first accepted heartbeat. The same log is read again at the end for the lines that
    // --stats adds.
    if (!server.wait_for_output("heartbeat_ok")) {
        std::fprintf(stderr, "the room server did not register:\n%s\n", server.log().c_str());
        return 1;
    }

    // Accounts, a lobby per room with its host first, and every player's allocation.
    ServiceCalls calls(service.client_settings());
    const std::string admin = service.admin_token();
    // Filled in the order of the players below: room * PLAYERS + p, with the host at p = 0. Player
    // i sends hellos[i], so the two loops must keep the same order.
    std::vector<std::string> hellos;
    for (int room = 0; room < ROOMS; ++room) {
        std::vector<std::string> names, tokens;
        for (int p = 0; p < PLAYERS; ++p) {
            const std::string name = "room" + std::to_string(room) + "p" + std::to_string(p);
            // Pairing takes three calls in this order: start gives a code and a secret, the
            // administrator approves the code under a username, and the status call, made with
            // both, brings the access token.
            const plume::Dictionary started = ServiceCalls::record(calls.post(
                "/api/games/account/pair/start", rec({{"game_key", GAME}, {"device_id", "device-" + name}})));
            calls.post("/_local/pair/approve", rec({{"pair_code", started.get("pair_code", "")}, {"username", name}}),
                       admin);
            tokens.push_back(ServiceCalls::record(calls.post("/api/games/account/pair/status",
                                                             rec({{"pair_code", started.get("pair_code", "")},
                                                                  {"pair_secret", started.get("pair_secret", "")}})))
                                 .get_string("access_token"));
            names.push_back(name);
        }
        plume::Array members;
        for (int p = 1; p < PLAYERS; ++p) members.push_back(names[size_t(p)]);
        const std::string lobby =
            ServiceCalls::record(calls.post("/_local/lobbies/make",
                                            rec({{"host", names[0]}, {"members", members}, {"max_players", PLAYERS}}),
                                            admin))
                .get("lobby", plume::Dictionary())
                .as_dictionary()
                .get_string("lobby_id");
        // The host's token comes first, so its allocation is made before those of its members.
        // Every allocation asks for "enet", also for the players that will connect as browsers;
        // the transport is chosen only when the Player is made.
        for (const std::string& token : tokens) {
            const plume::Dictionary a = ServiceCalls::record(calls.post("/api/games/realtime/allocate",
                                                                        rec({{"game_key", GAME},
                                                                             {"protocol_version", PROTOCOL},
                                                                             {"preferred_region", "bench"},
                                                                             {"lobby_id", lobby},
                                                                             {"client_transport", "enet"}}),
                                                                        token));
            hellos.push_back(plume::json_write(
                rec({{"type", "hello"},
                     {"protocol_version", PROTOCOL},
                     {"ticket", a.get("ticket", plume::Dictionary()).as_dictionary().get_string("ticket")},
                     {"allocation_id", a.get_string("allocation_id")},
                     {"allocation_token", a.get_string("allocation_token")}})));
        }
    }

    // Player p of room r is native or browser by turns, so every room has both.
    std::vector<std::unique_ptr<Player>> players;
    // Adding the room number i / PLAYERS shifts the turn from room to room, so hosts alternate as
    // well: player 0 hosts room 0 as native, player 4 hosts room 1 as browser (4 + 1 = 5, odd).
    // Each room gets two of each.
    for (int i = 0; i < ROOMS * PLAYERS; ++i)
        players.push_back(std::make_unique<Player>((i + i / PLAYERS) % 2 == 1, (i + i / PLAYERS) % 2 == 1 ? web : udp));
    // By the receiver's transport: [0] native, [1] browser.
    std::vector<double> state_latency[2], action_latency[2];
    // Latencies are kept only once this is set, while errors are counted from the first pump.
    bool measuring = false;
    int64_t errors = 0;
    // Serves both the waits for joining and the load loop. A latency is taken when the record is
    // handled here, so it includes the time the record waited for its player's turn.
    const auto pump_all = [&] {
        for (auto& p : players) {
            p->pump();
            for (const plume::Dictionary& r : p->received) {
                const std::string type = r.get_string("type");
                if (type == "joined") p->joined = true;
                else if (type == "error" || type == "ended") ++errors;
                else if (measuring && type == "state")
                    state_latency[p->is_websocket()].push_back(
                        now_ms() - r.get("state", plume::Dictionary()).as_dictionary().get_float("t"));
                else if (measuring && type == "action")
                    action_latency[p->is_websocket()].push_back(
                        now_ms() - r.get("action", plume::Dictionary()).as_dictionary().get_float("t"));
            }
            // Without this the next pass would count the same records again.
            p->received.clear();
        }
    };
    pump_until([&] { return std::all_of(players.begin(), players.end(), [](auto& p) { return p->is_open(); }); },
               pump_all, 20000);
    // Hosts first: a member before its host is refused.
    for (int room = 0; room < ROOMS; ++room) players[size_t(room * PLAYERS)]->send_text(hellos[size_t(room * PLAYERS)]);
    pump_until(
        [&] {
            for (int room = 0; room < ROOMS; ++room)
                if (!players[size_t(room * PLAYERS)]->joined) return false;
            return true;
        },
        pump_all, 20000);
    // The remaining indices are members, and their hosts have been waited for above.
    for (size_t i = 0; i < players.size(); ++i)
        if (i % PLAYERS != 0) players[i]->send_text(hellos[i]);
    pump_until([&] { return std::all_of(players.begin(), players.end(), [](auto& p) { return p->joined; }); }, pump_all,
               20000);
    // A wait that runs out does not end the run, so this count tells whether the figures come from
    // all 32 players.
    const int joined = int(std::count_if(players.begin(), players.end(), [](auto& p) { return p->joined; }));
    std::printf("players joined: %d of %d\n", joined, ROOMS * PLAYERS);

    // 4000 bytes and the JSON around them make up the state of about 4 KiB.
    const std::string blob(4000, 's');
    std::vector<int64_t> rss;
    const auto start = Clock::now();
    double cpu_start = -1.0;
    auto cpu_window_start = start;
    auto next_sample = start + std::chrono::seconds(1);
    while (Clock::now() - start < std::chrono::seconds(seconds)) {
        // Read once per pass and stamped into each record sent in it, so a latency also covers the
        // time spent sending to the players earlier in the pass.
        const double t = now_ms();
        for (size_t i = 0; i < players.size(); ++i) {
            Player& p = *players[i];
            if (t < p.next_send_ms) continue;
            const bool host = i % PLAYERS == 0;
            // The first pass sends for everyone at once, then the offset of 3 ms per player
            // spreads them: member 5 is next due at t + 15 + 100 ms. Later times are added to the
            // schedule and not to the current time, so a late pass does not lower the rate; a
            // player behind schedule sends one record per pass until it has caught up.
            p.next_send_ms =
                (p.next_send_ms == 0.0 ? t + double(i) * 3.0 : p.next_send_ms) + (host ? 1000.0 / 15 : 100.0);
            if (host)
                p.send_text(plume::json_write(rec({{"type", "state"}, {"state", rec({{"t", t}, {"blob", blob}})}})));
            else
                p.send_text(
                    plume::json_write(rec({{"type", "action"}, {"action", rec({{"t", t}, {"kind", "move"}})}})));
        }
        pump_all();
        const auto now = Clock::now();
        // The CPU reading and the start of its window are taken together, so that the share
        // computed after the loop divides time used by the time it was used in.
        if (!measuring && now - start >= std::chrono::seconds(30)) {
            measuring = true;
            cpu_start = cpu_seconds(server.pid());
            cpu_window_start = now;
        }
        if (now >= next_sample) {
            next_sample += std::chrono::seconds(1);
            if (measuring) rss.push_back(rss_kib(server.pid()));
        }
        // Keeps the bench from spinning on a core the server may need, at the price of up to about
        // half a millisecond, or the sleep's overshoot, added to a latency.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // Read while the server still runs, since its /proc entry goes away with it. 3 s of CPU time
    // over a window of 60 s print as 5 %.
    const double cpu = (cpu_seconds(server.pid()) - cpu_start) /
                       std::chrono::duration<double>(Clock::now() - cpu_window_start).count() * 100.0;
    const char* transports[] = {"native", "browser"};
    // The index matches is_websocket(), which chose the vector when the sample was stored: 0
    // native, 1 browser.
    for (int t = 0; t < 2; ++t) {
        std::vector<double> all[2] = {state_latency[t], action_latency[t]};
        const char* kinds[] = {"state", "action"};
        for (int k = 0; k < 2; ++k) {
            const Spread s = spread_of(all[k]);
            std::printf("%s relay ms to %s players (%zu): min %.2f median %.2f p99 %.2f max %.2f\n", kinds[k],
                        transports[t], all[k].size(), s.min, s.median, s.p99, s.max);
        }
    }
    std::printf("errors or ended: %lld\n", static_cast<long long>(errors));
    std::printf("server CPU after 30 s: %.1f %% of one core\n", cpu);
    if (!rss.empty()) {
        const auto [lo, hi] = std::minmax_element(rss.begin(), rss.end());
        std::printf("server RSS after 30 s: %lld..%lld KiB (spread %lld KiB)\n", static_cast<long long>(*lo),
                    static_cast<long long>(*hi), static_cast<long long>(*hi - *lo));
    }
    // Unlike the latencies, CPU and RSS, these lines are not cut at 30 s: the stats lines of
    // joining and warm-up count too.
    std::istringstream log(server.log());
    std::string line;
    std::vector<double> work_median, work_p99;
    int64_t work_max = 0;
    while (std::getline(log, line)) {
        if (line.find("CORVANE_ROOM_SERVER | stats") == std::string::npos) continue;
        work_median.push_back(double(field(line, "work_us_median")));
        work_p99.push_back(double(field(line, "work_us_p99")));
        work_max = std::max(work_max, field(line, "work_us_max"));
    }
    // These are spreads over the stats lines, not over frames: the printed median is the median of
    // the lines' medians, and the p99 figures are the middle and the worst of the lines' own p99
    // values.
    const Spread median = spread_of(work_median), p99 = spread_of(work_p99);
    std::printf("frame work us over %zu stats lines: median %.0f, p99 median %.0f (worst line %.0f), max %lld\n",
                work_p99.size(), median.median, p99.median, p99.max, static_cast<long long>(work_max));
    server.stop();
    // The figures are printed and not judged; only a failed start of the service or the server
    // returns 1.
    return 0;
}
