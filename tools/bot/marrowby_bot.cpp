// marrowby_bot: one co-op client played by a script. It boots the real runtime through the headless
// harness and plays only through the input path: pointer releases at the centres of the screens'
// laid-out controls, and typed text. It links its account through the account screen's pairing,
// approving its own pair code with the local service's operator call, then creates or joins a
// lobby, chooses the first officer, readies, and (as host) configures and starts the shift. In
// the shift it stands still or, with --play, keeps 150 to 300 units from the nearest enemy of its
// room with a clear line of fire to it (the weapons fire on their own); with --expedition-action
// the host first walks to the nearest expedition object it can work, through open doors, and
// presses the action key once. After the summary it returns to the lobby and waits for the
// server to say the result is saved. Each step reached prints one line:
// MARROWBY_BOT | <milestone> | key=value | ...
//
// With --web it plays as a browser player: the runtime runs with the "web" feature tag, so it
// keeps its browser bridge, and a loopback page signed in at the local service (its operator
// call makes the session) stands in for the browser; the WebSocket address is --ws-url.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/game_account_bridge.hpp"
#include "game/map_library.hpp"
#include "game/multiplayer_bridge.hpp"
#include "game/multiplayer_bridge_web_safe.hpp"
#include "game/world_geometry.hpp"
#include "kit/multiplayer.hpp"
#include "kit/website.hpp"
#include "plume/files.hpp"
#include "plume/format.hpp"
#include "plume/http.hpp"
#include "plume/json.hpp"
#include "runtime/runtime.hpp"
#include "runtime/state/stand_ins.hpp"
#include "support/harness.hpp"
#include "support/loopback_page.hpp"

namespace {

using marrowby::testing::Harness;
using marrowby::testing::HarnessOptions;
using plume::Array;
using plume::Dictionary;
using plume::Variant;

constexpr double FRAME_SECONDS = 1.0 / 60.0;
// A frame this much later than its time steps the time it took.
constexpr double LATE_FRAME_SECONDS = 1.5 * FRAME_SECONDS;
// Between two presses of the same control the screen gets time to answer.
constexpr double PRESS_SPACING_SECONDS = 0.4;
// Well inside the expedition's interaction range, so the server's slightly older position of the
// officer is within reach too.
constexpr float ACTION_REACH = 56.0f;
constexpr double PROGRESS_SECONDS = 15.0;
// How --play keeps its distance: in closer than this, out of range beyond it.
constexpr double KEEP_AWAY = 150.0, CLOSE_IN = 300.0;
constexpr double EDGE_MARGIN = 120.0, DOOR_MARGIN = 90.0;
// What a boss adds to both distances, beyond its own radius.
constexpr double BOSS_MARGIN = 80.0;
// The width the server's line-of-fire test gives a shot.
constexpr double SHOT_CLEARANCE = 2.0;
// Beyond the reach of any weapon the bot carries.
constexpr double TARGET_LOOKOUT = 700.0;
constexpr float MIN_WANT = 0.05f;
constexpr double STUCK_DISTANCE = 12.0, STUCK_SECONDS = 0.5, ASIDE_SECONDS = 0.6;
// A firing spot is kept this long, or until its target moved this far, and counts as reached this close.
constexpr double SPOT_KEEP_SECONDS = 0.5, SPOT_DRIFT = 40.0, SPOT_REACHED = 14.0;
// No damage confirmed this long with a target in reach: the bot fights from elsewhere for a while.
constexpr double NO_PROGRESS_SECONDS = 20.0, REPOSITION_SECONDS = 8.0, REPOSITION_DISTANCE = 160.0;

struct Options {
    std::string create;  // "public" or "code"; empty when joining
    int players = 4;
    std::string code_file, join_file;
    std::string mode = "standard", map = "corvane_plaza", difficulty = "weenie";
    double timeout = 120.0;
    std::string user_data_dir, service, ca_file, admin_token_file;
    bool play = false, expedition_action = false;
    bool web = false;
    std::string ws_url;
    // The account's name at the service: two bots of one name are two devices of one account.
    std::string username;
    // Ends the script (exit 0) once the status line or the summary's reason holds this text;
    // with then_leave a bot in a lobby first leaves it. frame_png names the picture of the
    // screen it ends on.
    std::string stop_when, frame_png;
    bool then_leave = false;
    // A host that readies but never starts the shift.
    bool no_start = false;
};

void usage() {
    std::fputs(
        "usage: marrowby_bot (--create public|code --players N --code-file FILE | --join-file FILE)\n"
        "                    [--mode ID] [--map ID] [--difficulty ID] [--timeout SECONDS]\n"
        "                    [--play] [--expedition-action]\n"
        "                    [--user-data-dir DIR] [--service URL] [--ca-file FILE] --admin-token FILE\n"
        "                    [--web [--ws-url URL]] [--username NAME]\n"
        "                    [--stop-when TEXT [--then-leave] [--frame-png NAME]] [--no-start]\n",
        stderr);
}

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--web") {
            o.web = true;
            continue;
        }
        if (arg == "--then-leave" || arg == "--no-start") {
            (arg == "--then-leave" ? o.then_leave : o.no_start) = true;
            continue;
        }
        if (arg == "--play" || arg == "--expedition-action") {
            (arg == "--play" ? o.play : o.expedition_action) = true;
            continue;
        }
        if (i + 1 >= argc) return std::nullopt;
        const std::string value = argv[++i];
        if (arg == "--create") o.create = value;
        else if (arg == "--players") o.players = std::atoi(value.c_str());
        else if (arg == "--code-file") o.code_file = value;
        else if (arg == "--join-file") o.join_file = value;
        else if (arg == "--mode") o.mode = value;
        else if (arg == "--map") o.map = value;
        else if (arg == "--difficulty") o.difficulty = value;
        else if (arg == "--timeout") o.timeout = std::atof(value.c_str());
        else if (arg == "--user-data-dir") o.user_data_dir = value;
        else if (arg == "--service") o.service = value;
        else if (arg == "--ca-file") o.ca_file = value;
        else if (arg == "--admin-token") o.admin_token_file = value;
        else if (arg == "--ws-url") o.ws_url = value;
        else if (arg == "--username") o.username = value;
        else if (arg == "--stop-when") o.stop_when = value;
        else if (arg == "--frame-png") o.frame_png = value;
        else return std::nullopt;
    }
    const bool host = !o.create.empty();
    if (host == !o.join_file.empty()) return std::nullopt;
    if (host && ((o.create != "public" && o.create != "code") || o.code_file.empty())) return std::nullopt;
    if (o.players < 2 || o.players > 4 || !(o.timeout > 0.0) || o.admin_token_file.empty()) return std::nullopt;
    if (!o.ws_url.empty() && !o.web) return std::nullopt;
    if ((o.then_leave || !o.frame_png.empty()) && o.stop_when.empty()) return std::nullopt;
    return o;
}

// The real runtime, noting the expedition actions the server echoes back to it, the hits it
// claims and what the server says of the officer and of hits, for the shift's progress lines.
class BotRuntime final : public marrowby::RuntimeChaos {
public:
    BotRuntime() { set_name("Runtime"); }
    std::vector<std::string> echoed_actors;
    // Hit claims sent, and the server's damage events (anyone's) by enemy uid.
    int64_t claims_sent = 0;
    std::map<int64_t, int64_t> damage_events;
    // Where the server last put the officer.
    std::optional<plume::Vector2> server_pos;
    std::string server_room, server_life;

    MARROWBY_OP_expedition_do_action_at {
        echoed_actors.push_back(actor_id);
        RuntimeChaos::expedition_do_action_at(room_id, actor_pos, actor_id);
    }
    MARROWBY_OP_deal_enemy_damage {
        if (mp_game_active && mp_local_player_can_act() && index >= 0 && index < int64_t(enemies.size())) ++claims_sent;
        RuntimeChaos::deal_enemy_damage(index, amount);
    }
    MARROWBY_OP_handle_multiplayer_game_payload {
        if (from_id == "server" && payload.is_dictionary()) note_server_payload(payload.as_dictionary());
        RuntimeChaos::handle_multiplayer_game_payload(from_id, payload);
    }

private:
    void note_server_payload(const Dictionary& payload) {
        const std::string kind = payload.get_string("kind");
        if (kind == "authoritative_damage") {
            ++damage_events[payload.get_int("uid", -1)];
        } else if (kind == "authoritative_local_state" && payload.get("state").is_dictionary()) {
            const Dictionary& state = payload.get("state").dict();
            const double x = state.get_float("x", NAN), y = state.get_float("y", NAN);
            if (std::isfinite(x) && std::isfinite(y)) server_pos = plume::Vector2(float(x), float(y));
            server_room = state.get_string("room", server_room);
            server_life = state.get_string("life_state", server_life);
        }
    }
};

// Whether the server would count a shot from `from` to `to`: its own test over the room's collider
// records, which may differ from the runtime's own collision shapes.
bool server_line_clear(BotRuntime& rt, const std::string& room, plume::Vector2 from, plume::Vector2 to) {
    namespace geo = marrowby::world_geometry;
    if (!rt.map_lib || !from.is_finite() || !to.is_finite()) return false;
    const geo::RoomGeometry& geometry =
        *geo::room_geometry(*rt.map_lib, rt.selected_map, room, geo::ColliderSource::ColliderRecords);
    const auto blocked = [&](plume::Vector2 p) {
        return geo::leaves_field(p, SHOT_CLEARANCE, marrowby::RuntimeState::GAME_RECT) ||
               (!geometry.empty_record && geometry.blocks(p, SHOT_CLEARANCE));
    };
    const plume::Vector2 d = to - from;
    const int n = std::max(1, int(std::ceil(d.length() / 6.0)));
    for (int i = 0; i <= n; ++i)
        if (blocked(i == n ? to : from + d * (float(i) / float(n)))) return false;
    return true;
}

// A digest of the expedition state's settled values (its stage, counts, flags and lists); the
// timers, which each client runs by its own frames, are left out.
std::string expedition_digest(const Dictionary& state) {
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](const std::string& text) {
        for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    };
    Array keys = state.keys();
    keys.sort();
    for (const Variant& key : keys) {
        const Variant& value = state.get(key);
        if (value.is_float() || value.is_dictionary()) continue;
        mix(key.as_string() + "=" + plume::json_write(value) + ";");
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

void milestone(const std::string& name, const std::vector<std::string>& fields = {}) {
    std::string line = "MARROWBY_BOT | " + name;
    for (const std::string& f : fields) line += " | " + f;
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

class Bot {
public:
    Bot(Options options, Harness& h) : o_(std::move(options)), h_(h) {
        http_ = std::make_unique<plume::HttpClient>(corvane::website_settings("").http);
        if (const auto token = plume::read_text_file(o_.admin_token_file)) admin_token_ = plume::strip_edges(*token);
    }

    // One frame of the script; true once its last milestone is reached.
    bool frame() {
        http_->service_frame();
        auto& rt = h_.runtime();
        const std::string& screen = rt.screen;
        if (screen != screen_seen_) {
            // Where a stuck run stopped, for its log.
            screen_seen_ = screen;
            std::fprintf(stderr, "marrowby_bot: screen %s (%s)\n", screen.c_str(), rt.mp_status.c_str());
        }
        report_status();
        if (stopping()) return true;
        report_lobby();
        if (rt.mp_game_active && screen == "game") {
            if (!game_started_) {
                game_started_ = true;
                last_ = "game_start";
                milestone("game_start", {std::string("role=") + (rt.mp_is_host ? "host" : "client")});
            }
            on_game();
            return false;
        }
        if (game_started_) return after_shift();
        if (!linked_reported_ && rt.account_bridge && rt.account_bridge->is_linked()) {
            linked_reported_ = true;
            last_ = "linked";
            milestone("linked", {"account=" + rt.account_bridge->account_label});
        }
        if (screen == "menu") on_menu();
        else if (screen == "player_mode_select") press("MULTIPLAYER");
        else if (screen == "account") on_account();
        else if (screen == "multiplayer_entry") on_entry();
        else if (screen == "multiplayer_create") on_create();
        else if (screen == "multiplayer_join") on_join();
        else if (screen == "multiplayer_lobby") on_lobby();
        else if (screen == "mode_select") press("MODE " + o_.mode);
        else if (screen == "map_select") press_or_page("MAP " + o_.map, "MAPS >");
        else if (screen == "difficulty_select") on_difficulty();
        else if (screen == "officer_select") on_officer_select();
        return false;
    }

    const std::string& last() const { return last_; }
    // Why the script cannot go on ("" while it can).
    const std::string& stopped() const { return stopped_; }

private:
    // What the player is shown: the screen and its co-op status line, each time either changes.
    void report_status() {
        auto& rt = h_.runtime();
        const std::string seen = rt.screen + "|" + rt.mp_status;
        if (seen == status_seen_) return;
        status_seen_ = seen;
        milestone("status", {"screen=" + rt.screen, "text=" + rt.mp_status});
    }

    // The --stop-when text shown: true once the script is over (after leaving, with --then-leave).
    bool stopping() {
        auto& rt = h_.runtime();
        if (o_.stop_when.empty()) return false;
        if (!stop_seen_) {
            const std::string reason = rt.screen == "summary" ? rt.last_summary.get_string("failure_reason") : "";
            if (rt.mp_status.find(o_.stop_when) == std::string::npos && reason.find(o_.stop_when) == std::string::npos)
                return false;
            stop_seen_ = true;
            milestone("stop_seen", {"screen=" + rt.screen, "status=" + rt.mp_status, "reason=" + reason});
            if (!o_.frame_png.empty()) {
                const std::string path = h_.save_frame_png(o_.frame_png);
                milestone("frame", {"path=" + path});
            }
        }
        if (o_.then_leave && rt.screen == "multiplayer_lobby") {
            press("LEAVE LOBBY");
            return false;
        }
        last_ = "stopped";
        milestone("stopped", {"screen=" + rt.screen, "status=" + rt.mp_status});
        return true;
    }

    // ---- the shared shift ----
    void on_game() {
        auto& rt = h_.runtime_as<BotRuntime>();
        report_echoes(rt);
        report_progress(rt);
        // A level-up holds the officer's hands and feet until a card is taken.
        if (rt.upgrade_open) {
            hold_direction(plume::Vector2());
            press(plume::fmt("UPGRADE %d", preferred_upgrade(rt) + 1));
            return;
        }
        if (o_.expedition_action && host() && !action_sent_ && rt.is_expedition_run()) {
            work_expedition_object(rt);
            return;
        }
        if (o_.play) steer(rt);
        else hold_direction(plume::Vector2());
    }

    // The host walks to the nearest object it can work, through open doors when its room has none,
    // and presses the action key once within reach: nothing is sent for an action with no object.
    void work_expedition_object(BotRuntime& rt) {
        if (!rt.local_player_may_act()) return;
        const std::optional<Waypoint> next = expedition_waypoint(rt);
        if (!next) {
            hold_direction(plume::Vector2());
            return;
        }
        const plume::Vector2 to = next->at - rt.player_pos;
        if (next->is_object && to.length() <= ACTION_REACH) {
            hold_direction(plume::Vector2());
            h_.tap_key(plume::Key::E);
            action_sent_ = true;
            milestone("expedition_action_sent",
                      {"player=" + rt.mp_client_id, "room=" + rt.current_room, "text=" + rt.expedition_action_text});
            return;
        }
        hold_direction(to);
    }

    struct Waypoint {
        plume::Vector2 at;
        bool is_object = false;
    };

    // The object itself when this room has one the officer can work (oxygen is refilled locally,
    // never sent), else the door that begins the shortest way through open doors to such a room.
    std::optional<Waypoint> expedition_waypoint(BotRuntime& rt) {
        const auto usable_object = [&rt](const std::string& room) -> std::optional<plume::Vector2> {
            for (const Variant& v : rt.expedition_room_objects(room)) {
                if (!v.is_dictionary()) continue;
                const Dictionary object = v.as_dictionary();
                if (object.get_string("type") == "oxygen" || !rt.expedition_object_is_interactable(object)) continue;
                return rt.expedition_vector_from_array(object.get("pos", Variant()), rt.player_pos);
            }
            return std::nullopt;
        };
        if (const auto here = usable_object(rt.current_room)) return Waypoint{*here, true};
        // Breadth first over the rooms; each room remembers the door of the current room it began with.
        std::vector<std::pair<std::string, plume::Vector2>> frontier;
        std::vector<std::string> seen{rt.current_room};
        for (const Variant& d : rt.door_room(rt.current_room).get("doors", Array()).as_array()) {
            if (!d.is_dictionary() || !rt.expedition_door_block_reason(d.as_dictionary()).empty()) continue;
            const std::string to = d.as_dictionary().get_string("to_room");
            if (to.empty() || std::find(seen.begin(), seen.end(), to) != seen.end()) continue;
            seen.push_back(to);
            frontier.emplace_back(
                to, marrowby::HeldMapLibrary::rect_from_value(d.as_dictionary().get("rect")).get_center());
        }
        for (size_t i = 0; i < frontier.size(); ++i) {
            const auto [room, first_door] = frontier[i];
            if (usable_object(room)) return Waypoint{first_door, false};
            for (const Variant& d : rt.door_room(room).get("doors", Array()).as_array()) {
                if (!d.is_dictionary() || !rt.expedition_door_block_reason(d.as_dictionary()).empty()) continue;
                const std::string to = d.as_dictionary().get_string("to_room");
                if (to.empty() || std::find(seen.begin(), seen.end(), to) != seen.end()) continue;
                seen.push_back(to);
                frontier.emplace_back(to, first_door);
            }
        }
        return std::nullopt;
    }

    // The card that helps a bot that keeps its distance most: faster or farther shots, then armour
    // and speed; else any card but the one that only pays.
    static int preferred_upgrade(BotRuntime& rt) {
        static const char* const WANTED[] = {"rate", "reach", "range", "vest", "coffee", "boots"};
        const size_t shown = std::min<size_t>(3, rt.upgrade_choices.size());
        for (const char* key : WANTED)
            for (size_t i = 0; i < shown; ++i)
                if (rt.upgrade_choices[i].as_string() == key) return int(i);
        for (size_t i = 0; i < shown; ++i)
            if (rt.upgrade_choices[i].as_string() != "employee_month") return int(i);
        return 0;
    }

    // A line every so often, so a long shift's log shows how it went: where the officer is (and
    // where the server has it), the enemy its weapons aim at (the nearest of its room), whether
    // the line of fire to it is clear by the runtime's shapes and by the server's, and the hits
    // claimed and the damage the server confirmed since the last line.
    void report_progress(BotRuntime& rt) {
        if (rt.t < next_progress_at_) return;
        next_progress_at_ = rt.t + PROGRESS_SECONDS;
        const plume::Vector2 me = rt.player_pos;
        std::vector<std::string> fields{plume::fmt("elapsed=%.0f", rt.elapsed),
                                        plume::fmt("hp=%.0f", rt.player_hp),
                                        "life=" + rt.mp_local_life_state,
                                        "wave=" + rt.mp_wave_phase + " " + std::to_string(rt.mp_wave_index),
                                        "kills=" + std::to_string(rt.mp_authoritative_kills),
                                        "enemies=" + std::to_string(rt.enemies.size()),
                                        "room=" + rt.current_room,
                                        plume::fmt("pos=%.0f,%.0f", me.x, me.y)};
        if (rt.server_pos)
            fields.push_back(plume::fmt("server=%s/%.0f,%.0f/%s", rt.server_room.c_str(), rt.server_pos->x,
                                        rt.server_pos->y, rt.server_life.c_str()));
        const Dictionary target = rt.get_nearest_enemy(me, TARGET_LOOKOUT);
        if (target.empty()) {
            // None in this room: the nearest elsewhere says where the fight stands.
            std::string nearest = "none";
            double best = -1.0;
            for (const Variant& e : rt.enemies.items()) {
                if (!e.is_dictionary()) continue;
                const double d = e.dict().get_point("pos", me).distance_to(me);
                if (best >= 0.0 && d >= best) continue;
                best = d;
                nearest = plume::fmt("%s/%s/%.0fhp", e.dict().get_string("type").c_str(),
                                     e.dict().get_string("room").c_str(), e.dict().get_float("hp"));
            }
            fields.push_back("target=none");
            fields.push_back("nearest=" + nearest);
        } else {
            const int64_t uid = target.get_int("uid", -1);
            const plume::Vector2 at = target.get_point("pos", me);
            const bool clear = rt.segment_is_clear(me, at, SHOT_CLEARANCE, rt.current_room);
            const bool server_clear = server_line_clear(rt, rt.current_room, rt.server_pos.value_or(me), at);
            const int64_t hits = rt.damage_events[uid];
            fields.push_back("target=" + std::to_string(uid) +
                             plume::fmt("/%s/%.0f/%.0fhp/%.0f,%.0f/%.0fu", target.get_string("type").c_str(),
                                        target.get_float("hp"), target.get_float("max_hp"), at.x, at.y,
                                        at.distance_to(me)));
            fields.push_back(std::string("clear=") + (clear ? "yes" : "no") + "/" + (server_clear ? "yes" : "no"));
            fields.push_back("target_hits=" + std::to_string(uid == reported_target_ ? hits - reported_hits_ : hits));
            reported_target_ = uid;
            reported_hits_ = hits;
        }
        fields.push_back("shots=" + std::to_string(rt.claims_sent - reported_claims_));
        fields.push_back("confirmed=" + std::to_string(rt.mp_authoritative_damage - reported_damage_));
        reported_claims_ = rt.claims_sent;
        reported_damage_ = rt.mp_authoritative_damage;
        milestone("shift", fields);
    }

    void report_echoes(BotRuntime& rt) {
        for (; echoes_reported_ < rt.echoed_actors.size(); ++echoes_reported_) {
            milestone("expedition_action", {"actor=" + rt.echoed_actors[echoes_reported_]});
            milestone("expedition_state", {"digest=" + expedition_digest(rt.expedition_state)});
        }
    }

    // Away inside 150 units of any enemy of the room (from every enemy that close, so backing off
    // from one does not walk into another), else to a healing pickup when hurt, else to a spot
    // 150 to 300 units from the enemy the weapons aim at (the nearest) with a clear line of fire
    // to it, which is the only kind of shot the server counts. A boss, big and hard-hitting, is
    // kept farther off. Off the walls, whose corners trap an officer, and off the doors, so the
    // bot stays where its teammate fights. A walk that a car or a wall holds up turns aside for a
    // moment, and a long while with no hit confirmed moves the bot to another side of its target.
    void steer(BotRuntime& rt) {
        using plume::Vector2;
        const Vector2 me = rt.player_pos;
        Vector2 away;
        bool too_close = false;
        for (const Variant& e : rt.enemies.items()) {
            if (!e.is_dictionary() || e.dict().get_string("room", rt.current_room) != rt.current_room) continue;
            const Vector2 at = e.dict().get_point("pos", me);
            const double d = at.distance_to(me) - enemy_margin(e.dict());
            if (d >= KEEP_AWAY) continue;
            too_close = true;
            const Vector2 off = me - at;
            if (off.length() > 0.5f) away += off.normalized() * float((KEEP_AWAY - d) / KEEP_AWAY);
        }
        const Dictionary target = rt.get_nearest_enemy(me, TARGET_LOOKOUT);
        const bool has_target = !target.empty();
        const Vector2 target_at = has_target ? target.get_point("pos", me) : me;
        const bool clear = has_target && line_of_fire_clear(rt, me, target_at);
        watch_progress(rt, target, me);

        Vector2 want;
        if (too_close && (clear || !has_target)) {
            want = away.normalized() * 1.4f + off_the_edges(rt);
        } else if (const std::optional<Vector2> heal = healing_pickup(rt);
                   heal && !too_close && rt.player_hp < 0.7 * rt.player_max_hp) {
            want = *heal - me;
        } else if (has_target && (too_close || !clear || repositioning(rt) ||
                                  target_at.distance_to(me) > CLOSE_IN + enemy_margin(target))) {
            const std::optional<Vector2> spot = firing_spot(rt, target, me);
            if (spot && spot->distance_to(me) > SPOT_REACHED) {
                const Vector2 next = rt.navigation_waypoint(me, *spot, rt.player_radius, rt.current_room);
                want = (next - me).normalized();
            } else if (!spot && too_close) {
                want = away.normalized() * 1.4f + off_the_edges(rt);
            } else if (!spot) {
                const Vector2 next = rt.navigation_waypoint(me, target_at, rt.player_radius, rt.current_room);
                want = (next - me).normalized() + off_the_edges(rt) * 0.5f;
            }
        } else {
            want = off_the_edges(rt);
        }
        hold_direction(unstuck(rt, want));
    }

    // What a boss adds to both distances, beyond its own radius.
    static double enemy_margin(const Dictionary& enemy) {
        return enemy.get_bool("boss") ? enemy.get_float("radius", 18.0) + BOSS_MARGIN : 0.0;
    }

    // A shot counts when the line is clear by the runtime's shapes and by the server's.
    bool line_of_fire_clear(BotRuntime& rt, plume::Vector2 from, plume::Vector2 to) {
        return rt.segment_is_clear(from, to, SHOT_CLEARANCE, rt.current_room) &&
               server_line_clear(rt, rt.current_room, from, to);
    }

    // The nearest open spot in the distance band around the target with a clear line of fire to
    // it and no other enemy too close, kept for a moment so the walk does not flicker between
    // spots; while repositioning, none near where the bot stands now.
    std::optional<plume::Vector2> firing_spot(BotRuntime& rt, const Dictionary& target, plume::Vector2 me) {
        using plume::Vector2;
        const int64_t uid = target.get_int("uid", -1);
        const Vector2 at = target.get_point("pos", me);
        if (rt.t < spot_until_ && uid == spot_target_ && spot_from_.distance_to(at) < SPOT_DRIFT) return spot_;
        spot_until_ = rt.t + SPOT_KEEP_SECONDS;
        spot_target_ = uid;
        spot_from_ = at;
        const double margin = enemy_margin(target);
        std::optional<Vector2> best;
        double best_cost = 0.0;
        for (int ring = 0; ring < 4; ++ring) {
            const double r = margin + KEEP_AWAY + 25.0 + ring * (CLOSE_IN - KEEP_AWAY - 50.0) / 3.0;
            for (int step = 0; step < 32; ++step) {
                const double angle = step * (2.0 * M_PI / 32.0);
                const Vector2 c = at + Vector2(float(std::cos(angle) * r), float(std::sin(angle) * r));
                if (c.x < 120.0f || c.x > 1160.0f || c.y < 250.0f || c.y > 625.0f) continue;
                if (repositioning(rt) && c.distance_to(reposition_from_) < REPOSITION_DISTANCE) continue;
                if (rt.is_position_blocked_in_room(c, rt.player_radius + 6.0, rt.current_room)) continue;
                if (!line_of_fire_clear(rt, c, at) || near_a_door(rt, c) || crowded(rt, c, uid)) continue;
                // A walk around cover costs more than one in the open.
                const bool open_walk = rt.segment_is_clear(me, c, rt.player_radius, rt.current_room);
                const double cost = c.distance_to(me) * (open_walk ? 1.0 : 1.8);
                if (!best || cost < best_cost) {
                    best = c;
                    best_cost = cost;
                }
            }
        }
        spot_ = best;
        return best;
    }

    bool near_a_door(BotRuntime& rt, plume::Vector2 at) {
        for (const Variant& d : rt.door_room(rt.current_room).get("doors", plume::Array()).as_array()) {
            if (!d.is_dictionary()) continue;
            const plume::Rect2 rect = marrowby::HeldMapLibrary::rect_from_value(d.as_dictionary().get("rect"));
            if (double(rect.get_center().distance_to(at)) - 0.5 * rect.size.length() < DOOR_MARGIN) return true;
        }
        return false;
    }

    // Another enemy of the room within its keep-away distance of the spot.
    bool crowded(BotRuntime& rt, plume::Vector2 at, int64_t target_uid) {
        for (const Variant& e : rt.enemies.items()) {
            if (!e.is_dictionary() || e.dict().get_string("room", rt.current_room) != rt.current_room) continue;
            if (e.dict().get_int("uid", -1) == target_uid) continue;
            if (e.dict().get_point("pos", at).distance_to(at) - enemy_margin(e.dict()) < KEEP_AWAY) return true;
        }
        return false;
    }

    bool repositioning(BotRuntime& rt) const { return rt.t < reposition_until_; }

    // A target in reach and no damage confirmed by the server for a long while: whatever holds
    // the shots back (cover the bot does not see, the server's older positions), another side
    // of the target may not have it. The log says so.
    void watch_progress(BotRuntime& rt, const Dictionary& target, plume::Vector2 me) {
        if (target.empty() || rt.mp_authoritative_damage != progress_damage_) {
            progress_damage_ = rt.mp_authoritative_damage;
            progress_at_ = rt.t;
            return;
        }
        if (rt.t - progress_at_ < NO_PROGRESS_SECONDS) return;
        progress_at_ = rt.t;
        reposition_until_ = rt.t + REPOSITION_SECONDS;
        reposition_from_ = me;
        spot_until_ = 0.0;
        const plume::Vector2 at = target.get_point("pos", me);
        milestone("reposition", {plume::fmt("elapsed=%.0f", rt.elapsed),
                                 plume::fmt("reason=no damage confirmed for %.0f s", NO_PROGRESS_SECONDS),
                                 plume::fmt("pos=%.0f,%.0f", me.x, me.y),
                                 "target=" + std::to_string(target.get_int("uid", -1)) +
                                     plume::fmt("/%s/%.0fhp/%.0f,%.0f", target.get_string("type").c_str(),
                                                target.get_float("hp"), at.x, at.y)});
    }

    // A push toward the middle of the room that grows near its walls, and away from its doors.
    plume::Vector2 off_the_edges(BotRuntime& rt) {
        using plume::Vector2;
        const Vector2 me = rt.player_pos;
        Vector2 push;
        const auto edge = [](double at, double low, double high) {
            return float(at < low ? (low - at) / EDGE_MARGIN : at > high ? (high - at) / EDGE_MARGIN : 0.0);
        };
        push.x = edge(me.x, 80.0 + EDGE_MARGIN, 1200.0 - EDGE_MARGIN);
        push.y = edge(me.y, 230.0 + EDGE_MARGIN * 0.5, 640.0 - EDGE_MARGIN * 0.5);
        for (const Variant& d : rt.door_room(rt.current_room).get("doors", plume::Array()).as_array()) {
            if (!d.is_dictionary()) continue;
            const plume::Rect2 rect = marrowby::HeldMapLibrary::rect_from_value(d.as_dictionary().get("rect"));
            const Vector2 centre = rect.get_center();
            const double gap = std::max(0.0, double(centre.distance_to(me)) - 0.5 * rect.size.length());
            if (gap < DOOR_MARGIN) push += (me - centre).normalized() * float((DOOR_MARGIN - gap) / DOOR_MARGIN) * 2.0f;
        }
        return push;
    }

    std::optional<plume::Vector2> healing_pickup(BotRuntime& rt) {
        std::optional<plume::Vector2> best;
        for (const Variant& p : rt.pickups.items()) {
            if (!p.is_dictionary() || p.dict().get_string("room") != rt.current_room) continue;
            const std::string type = p.dict().get_string("type");
            if (type != "donut" && type != "pink_doughnut" && type != "slushie") continue;
            const plume::Vector2 at = p.dict().get_point("pos", rt.player_pos);
            if (!best || at.distance_to(rt.player_pos) < best->distance_to(rt.player_pos)) best = at;
        }
        return best;
    }

    // `want`, or a quarter turn from it for a moment once the officer has barely moved for a while
    // with a direction held.
    plume::Vector2 unstuck(BotRuntime& rt, plume::Vector2 want) {
        if (rt.t < aside_until_) return plume::Vector2(-want.y, want.x);
        if (want.length() <= MIN_WANT) {
            stuck_since_ = rt.t;
            stuck_from_ = rt.player_pos;
            return want;
        }
        if (rt.player_pos.distance_to(stuck_from_) > STUCK_DISTANCE) {
            stuck_since_ = rt.t;
            stuck_from_ = rt.player_pos;
        } else if (rt.t - stuck_since_ > STUCK_SECONDS) {
            aside_until_ = rt.t + ASIDE_SECONDS;
            stuck_since_ = aside_until_;
            return plume::Vector2(-want.y, want.x);
        }
        return want;
    }

    // The keys of the one of eight directions nearest to `want`, so a long walk keeps close to the
    // straight line; none for a vector next to nothing.
    void hold_direction(plume::Vector2 want) {
        const bool moving = want.length() > MIN_WANT;
        const double angle = moving ? std::atan2(double(want.y), double(want.x)) : 0.0;
        const int octant = int(std::lround(angle / (M_PI / 4.0))) & 7;  // 0 right, 2 down, 4 left, 6 up
        hold(plume::Key::D, moving && (octant == 7 || octant == 0 || octant == 1));
        hold(plume::Key::S, moving && (octant == 1 || octant == 2 || octant == 3));
        hold(plume::Key::A, moving && (octant == 3 || octant == 4 || octant == 5));
        hold(plume::Key::W, moving && (octant == 5 || octant == 6 || octant == 7));
    }

    void hold(plume::Key key, bool down) {
        const bool held = std::find(held_.begin(), held_.end(), key) != held_.end();
        if (down == held) return;
        if (down) {
            h_.press_key(key);
            held_.push_back(key);
        } else {
            h_.release_key(key);
            held_.erase(std::find(held_.begin(), held_.end(), key));
        }
    }

    // ---- after the shift: the summary, the lobby and the saved result ----
    bool after_shift() {
        auto& rt = h_.runtime_as<BotRuntime>();
        for (plume::Key key : std::vector<plume::Key>(held_)) hold(key, false);
        if (rt.screen == "summary") {
            if (!summary_.has_value()) {
                summary_ = rt.last_summary.duplicate(true);
                duration_ = rt.elapsed;
                last_ = "summary";
                milestone("summary", {std::string("success=") + (summary_->get_bool("victory") ? "true" : "false"),
                                      "reason=" + summary_->get_string("failure_reason")});
            }
            press("FILE REPORT & RETURN");
            return false;
        }
        if (!summary_.has_value() || rt.screen != "multiplayer_lobby" || !rt.mp_lobby_authoritative) return false;
        if (!rt.mp_lobby.get_bool("result_saved")) return false;
        uint64_t bytes_in = 0;
        if (auto native = std::dynamic_pointer_cast<marrowby::MarrowbyMultiplayerBridge>(rt.mp_bridge))
            if (native->network()) bytes_in = native->network()->received_bytes();
        if (auto web = std::dynamic_pointer_cast<marrowby::MarrowbyWebSafeMultiplayerBridge>(rt.mp_bridge))
            bytes_in = web->received_bytes();
        milestone("results",
                  {std::string("success=") + (summary_->get_bool("victory") ? "true" : "false"),
                   "reason=" + summary_->get_string("failure_reason"), plume::fmt("duration=%.1f", duration_),
                   "result_saved=true", "bytes_in=" + std::to_string(bytes_in)});
        return true;
    }

    bool host() const { return !o_.create.empty(); }

    // A release at the centre of the named control of the current screen, at most once per spacing.
    bool press(const std::string& name) {
        auto& rt = h_.runtime();
        if (rt.t < next_press_at_) return false;
        for (const Variant& control : rt.screen_controls(rt.screen)) {
            const Dictionary c = control.as_dictionary();
            if (c.get_string("name") != name) continue;
            std::fprintf(stderr, "marrowby_bot: %s: %s\n", rt.screen.c_str(), name.c_str());
            h_.click(c.get("rect").as_rect2().get_center());
            next_press_at_ = rt.t + PRESS_SPACING_SECONDS;
            return true;
        }
        return false;
    }
    void press_or_page(const std::string& name, const std::string& next_page) {
        if (!press(name)) press(next_page);
    }

    // A locked card takes no tap: the save must have earned it.
    void on_difficulty() {
        auto& rt = h_.runtime();
        if (!rt.get_difficulty_def_by_id(o_.difficulty).empty() && !rt.difficulty_is_unlocked(o_.difficulty)) {
            stopped_ = "difficulty " + o_.difficulty + " is locked in this save (" +
                       rt.difficulty_unlock_requirement_text(o_.difficulty) +
                       "); give the bot a save that has it, such as tests/fixtures/saves/bot_armed.json copied to "
                       "its user data folder as marrowby_save.json";
            return;
        }
        press_or_page("DIFFICULTY " + o_.difficulty, "CONTRACTS >");
    }

    void on_menu() {
        auto& rt = h_.runtime();
        if (rt.t < next_press_at_) return;
        for (const Variant& b : rt.menu_button_rects()) {
            if (b.as_dictionary().get_string("action") != "play") continue;
            h_.click(b.as_dictionary().get("rect").as_rect2().get_center());
            next_press_at_ = rt.t + PRESS_SPACING_SECONDS;
        }
    }

    void on_account() {
        auto& rt = h_.runtime();
        auto& account = *rt.account_bridge;
        if (account.is_linked()) return;  // the frame step resumes the multiplayer flow
        if (!pressed_primary_ && !account.pair_busy) {
            // Starts pairing, or resumes the one the multiplayer card began.
            if (press("ACCOUNT ACTION")) pressed_primary_ = true;
            return;
        }
        if (account.state == "pending" && !account.pair_code.empty() && approved_code_ != account.pair_code &&
            !approving_) {
            approve(account.pair_code);
        }
    }

    void approve(const std::string& pair_code) {
        approving_ = true;
        plume::HttpRequest request;
        request.method = "POST";
        request.url = corvane::website_settings("").website_root + "/_local/pair/approve";
        request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + admin_token_}};
        request.body = plume::json_write(Dictionary{{"pair_code", pair_code}, {"username", username()}});
        const int64_t id = http_->request(request, [this, pair_code](const plume::HttpResponse& reply) {
            approving_ = false;
            if (reply.completed() && reply.status == 200) approved_code_ = pair_code;
            else std::fprintf(stderr, "marrowby_bot: pair approval failed (status %d)\n", reply.status);
        });
        if (id == 0) approving_ = false;
    }

    std::string username() const { return o_.username.empty() ? "bot" + std::to_string(::getpid()) : o_.username; }

    void on_entry() { press(host() ? "CREATE LOBBY" : "JOIN LOBBY"); }

    void on_create() {
        auto& rt = h_.runtime();
        if (rt.mp_create_public != (o_.create == "public")) {
            press("PRIVACY");
        } else if (rt.mp_create_max_players < o_.players) {
            press(">");
        } else if (rt.mp_create_max_players > o_.players) {
            press("<");
        } else if (!create_sent_) {
            create_sent_ = press("CREATE LOBBY");
        }
    }

    void on_join() {
        auto& rt = h_.runtime();
        if (join_code_.empty()) {
            const auto text = plume::read_text_file(o_.join_file);
            if (text) join_code_ = plume::strip_edges(*text);
            return;
        }
        if (rt.mp_join_code != join_code_) {
            // Typed into the code field as a player would.
            if (!typed_ && press("CODE")) {
                h_.type_text(join_code_);
                typed_ = true;
            }
            return;
        }
        if (!join_sent_) join_sent_ = press("JOIN CODE");
    }

    void on_officer_select() {
        auto& rt = h_.runtime();
        // A locked card would have opened its purchase: that is not this bot's to buy.
        if (rt.pending_officer_purchase_index >= 0) {
            press("CANCEL");
            return;
        }
        if (!officer_chosen_) {
            // The first officer: the one the save has selected, its card pressed when it is shown.
            const std::string selected = rt.save_data.get_string("selected_skin");
            officer_chosen_ = true;
            if (press("OFFICER " + selected)) return;
        }
        // A press is handled at once, and the start button ends the set-up's context.
        const bool host_config = rt.mp_flow_context == "host_config";
        if (press("START SHIFT")) {
            if (host_config || configuring_) configured_ = true;
            configuring_ = false;
            officer_chosen_ = false;
            loadout_done_ = true;
        }
    }

    void on_lobby() {
        auto& rt = h_.runtime();
        if (host() && !code_written_) {
            std::string code = rt.mp_lobby.get_string("code");
            if (code.empty()) code = rt.mp_lobby.get_string("room_code");
            if (!code.empty()) write_code(code);
        }
        if (host() && !configured_) {
            if (press("CONFIGURE")) configuring_ = true;
            return;
        }
        if (!loadout_done_) {
            press("LOADOUT");
            return;
        }
        if (!rt.mp_lobby_authoritative) return;
        if (!rt.mp_ready_desired && !rt.mp_ready_is_pending()) {
            press("READY");
            return;
        }
        if (!ready_reported_ && rt.mp_ready_authoritative && !rt.mp_ready_is_pending()) {
            ready_reported_ = true;
            last_ = "ready";
            milestone("ready", {"player=" + rt.mp_client_id});
        }
        if (host() && !o_.no_start && members() >= o_.players && rt.mp_all_joined_ready() && rt.mp_shared_configured)
            press("START");
    }

    void write_code(const std::string& code) {
        // Written whole and renamed into place, so the joining bot never reads half a code.
        const std::string tmp = o_.code_file + ".tmp";
        if (!plume::write_text_file(tmp, code + "\n")) return;
        std::error_code ec;
        std::filesystem::rename(tmp, o_.code_file, ec);
        code_written_ = !ec;
    }

    int members() const {
        const Variant players = h_.runtime().mp_lobby.get("players", Variant());
        return players.is_array() ? int(players.as_array().size()) : 0;
    }

    // The server's lobby as it changes: its code, how many members and how each is connected.
    void report_lobby() {
        auto& rt = h_.runtime();
        if (!rt.mp_in_lobby || !rt.mp_lobby_authoritative) return;
        std::string transports;
        const Variant players = rt.mp_lobby.get("players", Variant());
        if (players.is_array()) {
            for (const Variant& p : players.as_array()) {
                if (!transports.empty()) transports += ",";
                transports += p.is_dictionary() ? p.as_dictionary().get_string("transport", "unknown") : "unknown";
            }
        }
        const std::string code = rt.mp_lobby.get_string("code", rt.mp_lobby.get_string("room_code"));
        const std::string seen = code + "|" + std::to_string(members()) + "|" + transports;
        if (seen == lobby_seen_) return;
        lobby_seen_ = seen;
        if (last_ == "linked") last_ = "lobby";
        milestone("lobby", {"code=" + code, "members=" + std::to_string(members()), "transports=" + transports});
    }

    Options o_;
    Harness& h_;
    std::unique_ptr<plume::HttpClient> http_;
    std::string admin_token_;
    std::string last_ = "started";
    double next_press_at_ = 0.0;
    bool linked_reported_ = false, pressed_primary_ = false, approving_ = false;
    std::string approved_code_;
    bool create_sent_ = false, join_sent_ = false, typed_ = false;
    std::string join_code_;
    bool code_written_ = false, configured_ = false, loadout_done_ = false, officer_chosen_ = false;
    bool ready_reported_ = false;
    std::string lobby_seen_;
    bool game_started_ = false, action_sent_ = false;
    double duration_ = 0.0, next_progress_at_ = 0.0;
    double stuck_since_ = 0.0, aside_until_ = 0.0;
    std::optional<plume::Vector2> spot_;
    plume::Vector2 spot_from_, reposition_from_;
    int64_t spot_target_ = -1, progress_damage_ = 0;
    double spot_until_ = 0.0, progress_at_ = 0.0, reposition_until_ = 0.0;
    plume::Vector2 stuck_from_;
    size_t echoes_reported_ = 0;
    int64_t reported_target_ = -1, reported_hits_ = 0, reported_claims_ = 0, reported_damage_ = 0;
    std::vector<plume::Key> held_;
    std::optional<Dictionary> summary_;
    std::string screen_seen_, status_seen_;
    bool configuring_ = false, stop_seen_ = false;
    std::string stopped_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> parsed = parse(argc, argv);
    if (!parsed) {
        usage();
        return 2;
    }
    Options o = *parsed;
    // A file the bot cannot read fails now, not after its time-out.
    for (const auto& [flag, path] :
         {std::pair<const char*, std::string>{"--ca-file", o.ca_file}, {"--admin-token", o.admin_token_file}}) {
        if (path.empty() || ::access(path.c_str(), R_OK) == 0) continue;
        std::fprintf(stderr, "marrowby_bot: %s %s: %s\n", flag, path.c_str(), std::strerror(errno));
        return 2;
    }
    // The runtime and the kit read the website through the environment's override.
    if (!o.service.empty()) ::setenv("GAME_WEBSITE_ROOT", o.service.c_str(), 1);
    if (!o.ca_file.empty()) ::setenv("GAME_CA_FILE", o.ca_file.c_str(), 1);

    const auto wall = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    HarnessOptions options;
    options.seed = uint64_t(wall() * 1000.0) ^ (uint64_t(::getpid()) << 20);
    options.unix_time = wall();
    options.frame_delta = FRAME_SECONDS;
    options.resources_dir = MARROWBY_RES_DIR;
    options.user_data_dir = o.user_data_dir;
    options.echo = true;
    // Frames are drawn only for the picture a run ends on; it needs the pixels.
    if (!o.frame_png.empty()) options.canvas = marrowby::testing::HarnessCanvas::Software;
    options.make_runtime = [] {
        auto rt = std::make_shared<BotRuntime>();
        // The secrets stay in this bot's own folder, and no browser opens for the approval page.
        rt->account_bridge->credential_settings.file_only = true;
        rt->account_bridge->url_opener = [](const std::string&) { return true; };
        return std::shared_ptr<marrowby::RuntimeChaos>(rt);
    };
    std::shared_ptr<marrowby::testing::LoopbackPage> page;
    if (o.web) {
        options.feature_tags = std::vector<std::string>{"web"};
        const corvane::WebsiteSettings website = corvane::website_settings("");
        page = std::make_shared<marrowby::testing::LoopbackPage>(website.website_root, "/Marrowby/", website.http);
        const std::optional<std::string> token = plume::read_text_file(o.admin_token_file);
        const std::string name = "webbot" + std::to_string(::getpid());
        if (!token || !page->sign_in(plume::strip_edges(*token), name, "Web " + name)) {
            milestone("timeout", {"last=page_sign_in"});
            return 1;
        }
        plume::set_page_bridge(page);
    }
    Harness h(options);
    if (page) h.tree().add_frame_service(page);
    if (!h.boot(600)) {
        milestone("timeout", {"last=boot"});
        return 1;
    }
    if (o.web && !o.ws_url.empty()) {
        const auto bridge =
            std::dynamic_pointer_cast<marrowby::MarrowbyWebSafeMultiplayerBridge>(h.runtime().mp_bridge);
        if (!bridge) {
            milestone("timeout", {"last=boot", "bridge=" + h.runtime().mp_bridge->class_name()});
            return 1;
        }
        bridge->set_ws_url(o.ws_url);
    }
    Bot bot(o, h);
    const auto started = std::chrono::steady_clock::now();
    auto last_frame = started;
    while (true) {
        const auto now = std::chrono::steady_clock::now();
        if (std::chrono::duration<double>(now - started).count() > o.timeout) {
            // Where it stood, for whoever reads the log.
            milestone("timeout",
                      {"last=" + bot.last(), "screen=" + h.runtime().screen, "status=" + h.runtime().mp_status});
            return 1;
        }
        // The runtime's clocks keep to the real time between frames, and a late frame steps the
        // time it took as the program loop does: a busy machine slows the bot's frames, never its
        // officer against the server's enemies.
        const double real_delta = std::chrono::duration<double>(now - last_frame).count();
        h.advance_time(real_delta);
        last_frame = now;
        if (real_delta < LATE_FRAME_SECONDS) h.step_undrawn(1);
        else h.tree().step(real_delta);  // the engine clamps it; a bot plays no music to poll
        h.clear_output();
        if (h.quit_requested()) {
            milestone("timeout", {"last=" + bot.last()});
            return 1;
        }
        if (bot.frame()) return 0;
        if (!bot.stopped().empty()) {
            std::fprintf(stderr, "marrowby_bot: %s\n", bot.stopped().c_str());
            milestone("stopped", {"last=" + bot.last(), "screen=" + h.runtime().screen, "reason=locked_difficulty"});
            return 1;
        }
        std::this_thread::sleep_until(now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                std::chrono::duration<double>(FRAME_SECONDS)));
    }
}
