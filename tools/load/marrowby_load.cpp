// The co-op server under load: N lobbies of 4 protocol-level bots (the kit's realtime client, no
// runtime) against a running `marrowby --headless` and `marrowby_service`. Each lobby's host
// starts an "endless" shift on "standard" and a new one whenever a shift ends; the bots walk and
// claim hits on the enemies their packets show. Each minute ("minute=N", that minute's figures,
// the last one too when the run ends on its mark) and at the end ("total", the whole run's) it
// prints
//   MARROWBY_LOAD | minute=N | lobbies=N | playing=N | clients=N | rejoins=N | rss_mb=X |
//   server_cpu_pct=X | ticks_per_s_min=X | playing_ticks_per_s_min=X |
//   server_clock_ticks_per_s_min=X | stall_gaps=N | down_kBps_mean=X | down_kBps_max=X |
//   down_json_kBps_mean=X | delta_max_bytes=N | full_p99_bytes=N | full_max_bytes=N
// "playing": lobbies whose shift advanced; "rejoins": clients that gave up reconnecting and joined
// again; "ticks_per_s_min": the slowest lobby's world ticks over real time, a silence of a second
// or more inside a shift counted in full ("stall_gaps" of them), and the same over the lobbies
// that played, and over the server's own clock (the time each packet was built: lower there too,
// the server lost steps; lower only in real time, the packets came late); downstream per client
// in bytes on the wire (and as compact JSON); delta sizes in the byte encoding, the measure of
// the delta budget; full sizes as the native transport measures them, compact JSON. Once every
// lobby has played (or at the end, all_playing_s=-1 then), how the start went:
//   MARROWBY_LOAD | start | all_playing_s=X | allocation_ms_max=N | admission_ms_max=N
// (the slowest allocation, from asking to holding it, and the slowest admission, from the
// transport's connection to the server's answer), and for each link that went down, up to 400 of
// them:
//   MARROWBY_LOAD | link | t_s=X | bot=NAME | state=reconnecting|failed | reason=TEXT
//   marrowby_load --lobbies N --seconds S --admin-token-file FILE [--server-pid PID]
//                 [--min-ticks-per-s X]
// The website comes from GAME_WEBSITE_ROOT, GAME_CA_FILE and GAME_CONNECT_TO. Exit code 0 when
// every lobby's shift advanced (at X ticks a second or more), no delta was above the budget of
// 1050 bytes and no full snapshot above 65536; 1 otherwise.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "game/protocol/marrowby_protocol.hpp"
#include "kit/multiplayer.hpp"
#include "kit/website.hpp"
#include "plume/bytes_codec.hpp"
#include "plume/files.hpp"
#include "plume/format.hpp"
#include "plume/http.hpp"
#include "plume/json.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"

namespace {

namespace protocol = marrowby::protocol;

using plume::Dictionary;
using plume::Variant;
using SteadyClock = std::chrono::steady_clock;

int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now().time_since_epoch()).count();
}

double rss_mb(pid_t pid) {
    std::ifstream status(pid > 0 ? "/proc/" + std::to_string(pid) + "/status" : std::string("/proc/self/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return double(std::atoll(line.c_str() + 6)) / 1024.0;
    }
    return -1.0;
}

// The process's CPU time (user and system) in seconds; -1 when it cannot be read.
double cpu_seconds(pid_t pid) {
    std::ifstream stat(pid > 0 ? "/proc/" + std::to_string(pid) + "/stat" : std::string("/proc/self/stat"));
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may hold spaces.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1.0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0.0, stime = 0.0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::atof(field.c_str());
        if (i == 15) stime = std::atof(field.c_str());
    }
    const long hz = sysconf(_SC_CLK_TCK);
    return hz > 0 ? (utime + stime) / double(hz) : -1.0;
}

// Blocking calls to the service, for the setup only.
class ServiceCalls {
public:
    ServiceCalls(plume::HttpSettings settings, std::string root)
        : client_(std::move(settings)), root_(std::move(root)) {}

    Dictionary post(const std::string& path, const Dictionary& body, const std::string& token = "") {
        plume::HttpRequest request;
        request.method = "POST";
        request.url = root_ + path;
        request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
        if (!token.empty()) request.headers.emplace_back("Authorization", "Bearer " + token);
        request.body = plume::json_write(Variant(body));
        plume::HttpResponse result;
        bool done = false;
        const int64_t id = client_.request(std::move(request), [&](const plume::HttpResponse& r) {
            result = r;
            done = true;
        });
        const int64_t deadline = steady_ms() + 20000;
        while (id != 0 && !done && steady_ms() < deadline) {
            client_.service_frame();
            if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (id != 0 && !done) client_.cancel(id);
        const Variant parsed = plume::json_parse_value(result.body);
        return parsed.is_dictionary() ? parsed.as_dictionary() : Dictionary();
    }

private:
    plume::HttpClient client_;
    std::string root_;
};

struct Bot {
    int lobby_index = 0;
    bool host = false;
    std::string name;
    std::string token;
    int64_t account_id = 0;
    std::shared_ptr<corvane::CorvaneMultiplayer> net;
    std::string session;
    int64_t serial = 0;
    // The lobby as the last state showed it.
    std::string status;
    Dictionary lobby;
    int64_t next_review_ms = 0;
    // When each went out last (0: not since the lobby last waited); a lost one goes again.
    int64_t profile_sent_ms = 0;
    int64_t ready_sent_ms = 0;
    bool settings_sent = false;
    int64_t settings_sent_ms = 0;
    int64_t start_sent_ms = 0;
    // Where the officer walks, and the enemies its last packet showed.
    double x = 640.0, y = 430.0, phase = 0.0;
    std::string room;
    std::vector<int64_t> enemies;
    int64_t next_input_ms = 0;
    int64_t next_hit_ms = 0;
    // When its client gave up reconnecting (0: it has not); a player would join again.
    int64_t failed_ms = 0;
    // When its current allocation was asked for and its transport connected, for the start line.
    int64_t allocating_ms = 0;
    int64_t transport_ms = 0;
    // What reached the bot: the bytes on the wire (the call's number and the record's encoding),
    // and the same records as compact JSON, the native transport's measure.
    uint64_t down_bytes = 0;
    uint64_t down_json_bytes = 0;
    void received(const Variant& record) {
        down_bytes += 1 + plume::encode_bytes(record).bytes.size();
        down_json_bytes += plume::json_compact_size(record);
    }

    std::string action_id(const std::string& kind) { return session + ":" + kind + ":" + std::to_string(++serial); }
    bool send(const Dictionary& event) const { return net->send_reliable_event(event); }
};

// A lobby's shift progress from its host's packets: world ticks over the real time they took. A
// gap between packets counts whole, so a server that stalls shows as steps it never made; a new
// shift, whose ticks start again, begins a new run without counting the pause between shifts.
// The same ticks over the server's own clock (when each packet was built) tell a server that lost
// steps, which lowers both, from a harness or link that was late, which lowers only the first.
struct TickMeter {
    int64_t last_tick = -1;
    int64_t last_ms = 0;
    int64_t last_server_ms = -1;
    int64_t ticks = 0;
    int64_t ms = 0;
    int64_t server_ticks = 0;
    int64_t server_ms = 0;
    int64_t gaps = 0;  // silences of a second or more within a shift
    void seen(int64_t tick, int64_t server_time, int64_t now) {
        if (last_tick >= 0 && tick > last_tick) {
            ticks += tick - last_tick;
            ms += now - last_ms;
            if (now - last_ms >= 1000) ++gaps;
            if (last_server_ms >= 0 && server_time >= last_server_ms) {
                server_ticks += tick - last_tick;
                server_ms += server_time - last_server_ms;
            }
        }
        if (tick != last_tick) {
            last_tick = tick;
            last_ms = now;
            last_server_ms = server_time;
        }
    }
    // The silence so far of a shift still running counts once it has lasted a second.
    void close_gap(int64_t now) {
        if (last_tick < 0 || now - last_ms < 1000) return;
        ms += now - last_ms;
        last_ms = now;
        ++gaps;
    }
    double rate() const { return ms > 0 ? double(ticks) * 1000.0 / double(ms) : 0.0; }
    double server_rate() const { return server_ms > 0 ? double(server_ticks) * 1000.0 / double(server_ms) : 0.0; }
    void restart() { ticks = ms = server_ticks = server_ms = gaps = 0; }
};

struct Sizes {
    int64_t delta_max = 0;
    std::vector<int64_t> fulls;
    int64_t full_max() const { return fulls.empty() ? 0 : *std::max_element(fulls.begin(), fulls.end()); }
    int64_t full_p99() const {
        if (fulls.empty()) return 0;
        std::vector<int64_t> sorted = fulls;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, size_t(std::ceil(0.99 * double(sorted.size()))) - 1)];
    }
};

std::string hex_session(std::mt19937_64& rng) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(rng()));
    return text;
}

void on_lobby_state(Bot& bot, const Dictionary& lobby, const std::vector<Bot*>& mates) {
    const std::string status = lobby.get_string("status");
    if (status == "lobby" && bot.status != "lobby") {
        // A new waiting round: ready again, the host starts again.
        bot.ready_sent_ms = 0;
        bot.start_sent_ms = 0;
    }
    bot.status = status;
    bot.lobby = lobby;
    if (status != "lobby") return;
    const plume::Array players = lobby.get("players", plume::Array()).as_array();
    const int64_t now = steady_ms();
    const auto due = [now](int64_t sent_ms) { return sent_ms == 0 || now - sent_ms > 2000; };
    bool all_ready = players.size() == mates.size();
    for (const Variant& p : players) {
        const Dictionary player = p.as_dictionary();
        if (!player.get_bool("ready") || !player.get_bool("connected")) all_ready = false;
        if (player.get_int("account_id") != bot.account_id) continue;
        if (!player.get_bool("loadout_selected") && due(bot.profile_sent_ms)) {
            protocol::ProfileEvent e;
            e.profile = protocol::LoadoutProfile{};
            e.profile->officer = "company";
            e.action_id = bot.action_id("profile");
            if (bot.send(e.encode())) bot.profile_sent_ms = now;
        }
        if (player.get_bool("loadout_selected") && !player.get_bool("ready") && due(bot.ready_sent_ms)) {
            if (bot.send(protocol::ReadyEvent{true, bot.action_id("ready")}.encode())) bot.ready_sent_ms = now;
        }
    }
    if (!bot.host) return;
    const Dictionary settings = lobby.get("settings", Dictionary()).as_dictionary();
    if (settings.get_string("game_mode") == "endless" && settings.get_string("difficulty") == "standard") {
        bot.settings_sent = true;
    } else if (due(bot.settings_sent_ms)) {
        protocol::SettingsEvent e;
        e.settings = protocol::ShiftSettings{};
        e.settings->game_mode = "endless";
        e.settings->difficulty = "standard";
        e.action_id = bot.action_id("settings");
        if (bot.send(e.encode())) bot.settings_sent_ms = now;
    }
    if (all_ready && bot.settings_sent && due(bot.start_sent_ms) &&
        bot.send(protocol::StartGameEvent{bot.action_id("start")}.encode())) {
        bot.start_sent_ms = now;
    }
}

// The bot's own officer and the enemies its packet lists.
void on_packet(Bot& bot, const Dictionary& packet) {
    const auto decoded = protocol::StatePacket::decode(Variant(packet));
    if (!decoded) return;
    const protocol::StateBody& body = decoded.value().state;
    if (body.local && !body.local->room.empty()) {
        bot.room = body.local->room;
        if (bot.x == 640.0 && bot.y == 430.0) {
            bot.x = body.local->x;
            bot.y = body.local->y;
        }
    }
    if (!body.world) return;
    if (body.world->enemy_motion) {
        bot.enemies.clear();
        for (const protocol::EnemyMotionRow& row : *body.world->enemy_motion) bot.enemies.push_back(row.uid);
    } else if (body.world->enemies) {
        bot.enemies.clear();
        for (const Variant& e : *body.world->enemies) {
            if (e.is_dictionary()) bot.enemies.push_back(e.as_dictionary().get_int("uid", -1));
            if (bot.enemies.size() >= 8) break;
        }
    }
}

// Why a bot's link went down: one line each, up to a bound, so a run with trouble names it without
// flooding its output.
constexpr int LINK_TROUBLE_LINES = 400;
int link_trouble_lines = 0;
int64_t run_start_ms = 0;
void report_link_trouble(const Bot& bot, const std::string& state, const std::string& reason) {
    if (++link_trouble_lines > LINK_TROUBLE_LINES) return;
    std::printf("MARROWBY_LOAD | link | t_s=%.1f | bot=%s | state=%s | reason=%s%s\n",
                double(steady_ms() - run_start_ms) / 1000.0, bot.name.c_str(), state.c_str(),
                plume::log_safe_text(reason, 160).c_str(),
                link_trouble_lines == LINK_TROUBLE_LINES ? " | further link lines left out" : "");
    std::fflush(stdout);
}

void play(Bot& bot, int64_t now) {
    if (bot.status != "active" || !bot.net->is_ready_for_gameplay()) return;
    if (now >= bot.next_input_ms) {
        bot.next_input_ms = now + 50;
        // A slow circle around where the officer stood.
        bot.phase += 0.05;
        protocol::PlayerState state;
        state.room = bot.room.empty() ? std::optional<std::string>() : std::optional<std::string>(bot.room);
        state.x = bot.x + 60.0 * std::cos(bot.phase);
        state.y = bot.y + 40.0 * std::sin(bot.phase);
        state.facing = std::cos(bot.phase) > 0 ? "right" : "left";
        bot.net->send_input(protocol::PlayerInput::encode(protocol::MovementInput{state}));
    }
    if (now >= bot.next_hit_ms && !bot.enemies.empty()) {
        bot.next_hit_ms = now + 250;
        protocol::EnemyDamage hit;
        hit.uid = bot.enemies[size_t(now / 250) % bot.enemies.size()];
        hit.amount = 12.0;
        bot.send(protocol::ActionEvent{protocol::Action::Message(hit)}.encode());
    }
}

}  // namespace

int main(int argc, char** argv) {
    int lobbies = 4;
    double seconds = 60.0;
    pid_t server_pid = 0;
    std::string admin_token_file;
    double min_ticks = 0.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--lobbies") lobbies = std::max(1, std::atoi(value.c_str()));
        else if (key == "--seconds") seconds = std::max(5.0, std::atof(value.c_str()));
        else if (key == "--server-pid") server_pid = std::atoi(value.c_str());
        else if (key == "--admin-token-file") admin_token_file = value;
        else if (key == "--min-ticks-per-s") min_ticks = std::atof(value.c_str());
    }
    run_start_ms = steady_ms();
    std::string admin = plume::strip_edges(plume::read_text_file(admin_token_file).value_or(""));
    if (admin.empty()) {
        std::fprintf(stderr, "marrowby_load: no admin token in %s\n", admin_token_file.c_str());
        return 2;
    }
    const corvane::WebsiteSettings website = corvane::website_settings("https://marrowby.test");
    ServiceCalls calls(website.http, website.website_root);
    std::mt19937_64 rng(std::random_device{}());

    // Accounts paired through the service, one lobby of four per host.
    std::vector<Bot> bots(size_t(lobbies) * 4);
    for (size_t i = 0; i < bots.size(); ++i) {
        Bot& bot = bots[i];
        bot.lobby_index = int(i / 4);
        bot.host = i % 4 == 0;
        bot.name = "load" + std::to_string(bot.lobby_index) + "x" + std::to_string(i % 4);
        bot.session = hex_session(rng);
        const Dictionary started = calls.post("/api/games/account/pair/start",
                                              Dictionary{{"game_key", "marrowby"}, {"device_id", "dev-" + bot.name}});
        calls.post("/_local/pair/approve", Dictionary{{"pair_code", started.get("pair_code")}, {"username", bot.name}},
                   admin);
        const Dictionary linked = calls.post(
            "/api/games/account/pair/status",
            Dictionary{{"pair_code", started.get("pair_code")}, {"pair_secret", started.get("pair_secret")}});
        bot.token = linked.get_string("access_token");
        bot.account_id = linked.get("account", Dictionary()).as_dictionary().get_int("id");
        if (bot.token.empty() || bot.account_id <= 0) {
            std::fprintf(stderr, "marrowby_load: pairing %s failed\n", bot.name.c_str());
            return 2;
        }
    }
    std::vector<std::string> lobby_ids;
    for (int l = 0; l < lobbies; ++l) {
        plume::Array members;
        for (int m = 1; m < 4; ++m) members.push_back(bots[size_t(l * 4 + m)].name);
        const Dictionary made = calls.post("/_local/lobbies/make",
                                           Dictionary{{"host", bots[size_t(l * 4)].name}, {"members", members}}, admin);
        lobby_ids.push_back(made.get("lobby", Dictionary()).as_dictionary().get_string("lobby_id"));
        if (lobby_ids.back().empty()) {
            std::fprintf(stderr, "marrowby_load: making lobby %d failed\n", l);
            return 2;
        }
    }

    plume::SceneTree tree;
    std::vector<std::vector<Bot*>> mates(static_cast<size_t>(lobbies));
    for (Bot& bot : bots) mates[size_t(bot.lobby_index)].push_back(&bot);
    std::vector<TickMeter> meters(static_cast<size_t>(lobbies));
    std::vector<TickMeter> minute_meters(static_cast<size_t>(lobbies));
    Sizes sizes;
    struct StartFigures {
        int64_t allocation_ms_max = 0;  // from asking for an allocation to holding it
        int64_t admission_ms_max = 0;   // from the transport's connection to the server's admission
        bool reported = false;
    } starts;
    // The host's packets carry its lobby's ticks.
    const auto count_ticks = [&meters, &minute_meters](size_t lobby, const Dictionary& packet) {
        const int64_t tick = packet.get_int("server_tick", -1);
        const int64_t server_time = packet.get_int("server_time_ms", -1);
        const int64_t now = steady_ms();
        meters[lobby].seen(tick, server_time, now);
        minute_meters[lobby].seen(tick, server_time, now);
    };
    for (Bot& bot : bots) {
        auto place = std::make_shared<plume::Node>();
        place->set_name(bot.name);
        tree.root()->add_child(place);
        bot.net = std::make_shared<corvane::CorvaneMultiplayer>(website.http);
        bot.net->set_name("Network");
        place->add_child(bot.net);
        bot.net->configure(Dictionary{{"environment", "sandbox"},
                                      {"game_key", "marrowby"},
                                      {"protocol_version", "marrowby-v1"},
                                      {"api_base_url", website.website_root},
                                      {"preferred_region", "us-east"},
                                      {"account_token", bot.token},
                                      {"reconnect_enabled", true}});
        Bot* b = &bot;
        const size_t lobby = size_t(bot.lobby_index);
        bot.net->connect("reliable_event_received", [b, &mates, lobby](const plume::Array& a) {
            const Dictionary event = a[0].as_dictionary();
            b->received(a[0]);
            if (event.get_string("type") == "marrowby_lobby_state") {
                on_lobby_state(*b, event.get("lobby", Dictionary()).as_dictionary(), mates[lobby]);
            } else if (event.get_string("type") == "marrowby_game_start") {
                b->status = "active";
            }
        });
        bot.net->connect("authoritative_snapshot_received", [b, &sizes, &count_ticks, lobby](const plume::Array& a) {
            const int64_t bytes = int64_t(plume::json_compact_size(a[0]));
            b->received(a[0]);
            sizes.fulls.push_back(bytes);
            on_packet(*b, a[0].as_dictionary());
            if (b->host) count_ticks(lobby, a[0].as_dictionary());
        });
        bot.net->connect("authoritative_delta_received", [b, &sizes, &count_ticks, lobby](const plume::Array& a) {
            b->received(a[0]);
            const int64_t bytes = int64_t(plume::encode_bytes(a[0]).bytes.size());
            sizes.delta_max = std::max(sizes.delta_max, bytes);
            on_packet(*b, a[0].as_dictionary());
            if (b->host) count_ticks(lobby, a[0].as_dictionary());
        });
        bot.net->connect("connection_state_changed", [b, &starts](const plume::Array& a) {
            const std::string state = a[0].as_text();
            const int64_t now = steady_ms();
            if (state == "failed") b->failed_ms = now;
            if (state == "reconnecting" || state == "failed") report_link_trouble(*b, state, a[1].as_text());
            if (state == "allocating") b->allocating_ms = now;
            if (state == "connecting" && b->allocating_ms > 0)
                starts.allocation_ms_max = std::max(starts.allocation_ms_max, now - b->allocating_ms);
            if (state == "transport_connected") b->transport_ms = now;
            if (state == "ready" && b->transport_ms > 0)
                starts.admission_ms_max = std::max(starts.admission_ms_max, now - b->transport_ms);
        });
        bot.net->allocate_and_connect(lobby_ids[lobby]);
    }
    int64_t rejoins = 0;

    const int64_t start = steady_ms();
    const int64_t end = start + int64_t(seconds * 1000.0);
    int64_t next_report = start + 60000;
    int64_t last_frame = start;
    int minute = 0;
    double down_max = 0.0;
    const auto total_down = [&](uint64_t Bot::*field) {
        uint64_t sum = 0;
        for (const Bot& bot : bots) sum += bot.*field;
        return sum;
    };
    // A window's figures: from its start to now.
    struct Window {
        int64_t start_ms = 0;
        uint64_t down = 0, down_json = 0;
        double cpu_s = 0.0;
    };
    const auto window_at = [&](int64_t now) {
        return Window{now, total_down(&Bot::down_bytes), total_down(&Bot::down_json_bytes), cpu_seconds(server_pid)};
    };
    const auto report = [&](const std::string& label, std::vector<TickMeter>& meters_of, const Window& from,
                            int64_t now) {
        double ticks_min = 1e9, playing_ticks_min = 1e9, server_clock_min = 1e9;
        int playing = 0;
        int64_t gaps = 0;
        for (size_t l = 0; l < meters_of.size(); ++l) {
            // A shift still running but silent for a second or more counts as stalled now.
            if (bots[l * 4].status == "active") meters_of[l].close_gap(now);
            ticks_min = std::min(ticks_min, meters_of[l].rate());
            if (meters_of[l].ticks > 0) {
                ++playing;
                playing_ticks_min = std::min(playing_ticks_min, meters_of[l].rate());
                if (meters_of[l].server_ticks > 0)
                    server_clock_min = std::min(server_clock_min, meters_of[l].server_rate());
            }
            gaps += meters_of[l].gaps;
        }
        const double span = std::max(double(now - from.start_ms) / 1000.0, 0.001);
        const double per_client = 1000.0 * span * double(bots.size());
        const double down_kbps = double(total_down(&Bot::down_bytes) - from.down) / per_client;
        const double json_kbps = double(total_down(&Bot::down_json_bytes) - from.down_json) / per_client;
        if (label != "total") down_max = std::max(down_max, down_kbps);
        const double cpu = from.cpu_s >= 0.0 ? 100.0 * (cpu_seconds(server_pid) - from.cpu_s) / span : -1.0;
        std::printf(
            "MARROWBY_LOAD | %s | lobbies=%d | playing=%d | clients=%zu | rejoins=%lld | rss_mb=%.1f | "
            "server_cpu_pct=%.1f | "
            "ticks_per_s_min=%.2f | playing_ticks_per_s_min=%.2f | server_clock_ticks_per_s_min=%.2f | "
            "stall_gaps=%lld | down_kBps_mean=%.2f | "
            "down_kBps_max=%.2f | "
            "down_json_kBps_mean=%.2f | delta_max_bytes=%lld | full_p99_bytes=%lld | full_max_bytes=%lld\n",
            label.c_str(), lobbies, playing, bots.size(), static_cast<long long>(rejoins), rss_mb(server_pid), cpu,
            ticks_min, playing > 0 ? playing_ticks_min : 0.0, server_clock_min < 1e9 ? server_clock_min : 0.0,
            static_cast<long long>(gaps), down_kbps, std::max(down_max, down_kbps), json_kbps,
            static_cast<long long>(sizes.delta_max), static_cast<long long>(sizes.full_p99()),
            static_cast<long long>(sizes.full_max()));
        std::fflush(stdout);
    };
    // Once every lobby has played (or at the end): how long the start took.
    const auto report_start = [&](int64_t now) {
        starts.reported = true;
        const bool all = std::all_of(meters.begin(), meters.end(), [](const TickMeter& m) { return m.ticks > 0; });
        std::printf("MARROWBY_LOAD | start | all_playing_s=%.1f | allocation_ms_max=%lld | admission_ms_max=%lld\n",
                    all ? double(now - start) / 1000.0 : -1.0, static_cast<long long>(starts.allocation_ms_max),
                    static_cast<long long>(starts.admission_ms_max));
        std::fflush(stdout);
    };
    const Window run_window = window_at(start);
    Window minute_window = run_window;
    while (steady_ms() < end) {
        const int64_t now = steady_ms();
        tree.step(double(now - last_frame) / 1000.0);
        last_frame = now;
        for (Bot& bot : bots) {
            if (bot.failed_ms > 0 && now - bot.failed_ms >= 3000) {
                bot.failed_ms = 0;
                ++rejoins;
                // Leaving and joining again, as a player would: a fresh allocation with the whole
                // schedule of retries, not one more try past the client's given-up count.
                bot.net->disconnect_from_server(false);
                bot.net->allocate_and_connect(lobby_ids[size_t(bot.lobby_index)]);
            }
            play(bot, now);
            // A change the server never answered goes again.
            if (bot.status == "lobby" && now >= bot.next_review_ms) {
                bot.next_review_ms = now + 1000;
                on_lobby_state(bot, bot.lobby, mates[size_t(bot.lobby_index)]);
            }
        }
        if (!starts.reported &&
            std::all_of(meters.begin(), meters.end(), [](const TickMeter& m) { return m.ticks > 0; }))
            report_start(now);
        if (now >= next_report) {
            report("minute=" + std::to_string(++minute), minute_meters, minute_window, now);
            for (TickMeter& m : minute_meters) m.restart();
            minute_window = window_at(now);
            next_report += 60000;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const int64_t finish = steady_ms();
    // A run of whole minutes ends on its last minute's mark: that minute is reported too.
    if (finish - minute_window.start_ms >= 59000)
        report("minute=" + std::to_string(++minute), minute_meters, minute_window, finish);
    if (!starts.reported) report_start(finish);
    report("total", meters, run_window, finish);
    bool sound = sizes.delta_max <= 1050 && sizes.full_max() <= 65536;
    for (size_t l = 0; l < meters.size(); ++l) {
        if (meters[l].ticks > 0 && meters[l].rate() >= min_ticks) continue;
        std::fprintf(stderr, "marrowby_load: lobby %zu advanced %lld ticks at %.2f a second\n", l,
                     static_cast<long long>(meters[l].ticks), meters[l].rate());
        sound = false;
    }
    for (Bot& bot : bots) bot.net->disconnect_from_server(true);
    tree.step(0.05);
    return sound ? 0 : 1;
}
