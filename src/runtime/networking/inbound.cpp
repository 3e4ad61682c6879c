// What the runtime does with each record its bridge hands it: the lobby's records, the start of a
// shared shift, game payloads, link metrics, notices and errors. Missing or mistyped fields take
// their defaults; records of other types are ignored.
#include <cmath>
#include <string>
#include <utility>

#include "runtime/networking/runtime_networking.hpp"
#include "plume/format.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

namespace {

// Where a co-op status shows during a shared shift: below the life-state floater, long enough to
// read.
const plume::Vector2 SHIFT_NOTICE_AT(640, 235);
constexpr double SHIFT_NOTICE_SECONDS = 3.5;

Dictionary record_or_empty(const Variant& value) {
    return value.is_dictionary() ? value.as_dictionary() : Dictionary();
}

}  // namespace

void RuntimeNetworking::handle_multiplayer_message(Dictionary msg) {
    const std::string type = msg.get_string("type");
    if (type == "connected") {
        mp_client_id = msg.get_string("client_id");
        mp_lobby_authoritative = false;
        mp_status = "CONNECTED // GETTING YOUR CREW READY";
    } else if (type == "lobby_created") {
        mp_status = "LOBBY CREATED // " + msg.get_string("code");
    } else if (type == "lobby_state") {
        mp_apply_lobby_state(record_or_empty(msg.get("lobby", Variant())), msg.get_bool("authoritative"));
    } else if (type == "public_lobbies") {
        const Variant lobbies = msg.get("lobbies", Variant());
        mp_public_lobbies = lobbies.is_array() ? lobbies.as_array() : Array();
    } else if (type == "game_start") {
        mp_apply_game_start(msg);
    } else if (type == "game") {
        handle_multiplayer_game_payload(msg.get_string("from"), msg.get("payload", Dictionary()));
    } else if (type == "game_batch") {
        const std::string from = msg.get_string("from", "server");
        const Variant payloads = msg.get("payloads", Variant());
        if (!payloads.is_array()) return;
        // A copy of the list: a payload's handler may reach the bridge, never this batch.
        const Array entries = payloads.as_array();
        for (const Variant& entry : entries.items())
            if (entry.is_dictionary()) handle_multiplayer_game_payload(from, entry);
    } else if (type == "network_metrics") {
        const double ping = msg.get_float("ping_ms", -1.0);
        mp_latency_ms = std::isfinite(ping) ? ping : -1.0;
        mp_latency_last_at = t;
    } else if (type == "pong") {
        const Variant nonce = msg.get("nonce", Variant());
        const Variant* sent = mp_ping_sent.find(nonce);
        if (sent == nullptr) return;
        const int64_t now_ms = clock ? clock->monotonic_ms() : 0;
        const double sample = std::max(0.0, double(now_ms - sent->as_int()));
        mp_ping_sent.erase(nonce);
        mp_latency_ms = mp_latency_ms < 0.0 ? sample : mp_latency_ms + (sample - mp_latency_ms) * 0.28;
        mp_latency_last_at = t;
    } else if (type == "notice") {
        mp_show_status(plume::to_upper(msg.get_string("message", "MULTIPLAYER NOTICE")), "#8bd8df");
    } else if (type == "error") {
        const std::string message = msg.get_string("message", "MULTIPLAYER ERROR");
        const std::string action_id = msg.get_string("action_id");
        mp_apply_action_error(message, action_id);
        if (action_id.empty()) {
            if (mp_game_active && screen == "game")
                add_floater(mp_status, SHIFT_NOTICE_AT, plume::Color::from_hex("#ef777c"), SHIFT_NOTICE_SECONDS, true);
            mp_end_shift_if_link_lost();
            mp_leave_ended_session(mp_status);
        }
    }
}

void RuntimeNetworking::mp_show_status(const std::string& status, const char* colour) {
    mp_status = status;
    if (mp_game_active && screen == "game")
        add_floater(status, SHIFT_NOTICE_AT, plume::Color::from_hex(colour), SHIFT_NOTICE_SECONDS, true);
}

void RuntimeNetworking::mp_end_shift_if_link_lost() {
    if (!mp_game_active || screen != "game" || !mp_bridge) return;
    if (mp_bridge->is_server_connected() || mp_bridge->is_connecting() || mp_bridge->is_reconnecting()) return;
    run_failure_reason = "CONNECTION TO THE SHIFT LOST // " + mp_status;
    end_run(false);
}

void RuntimeNetworking::mp_leave_ended_session(std::string status) {
    if (mp_game_active || !mp_in_lobby || !mp_bridge || !mp_bridge->session_ended_by_server()) return;
    // Another device of the account holds the place now: this one leaves the lobby here only
    // (the website's membership is the account's, and the other device's too).
    mp_enter_local_mode();
    mp_status = std::move(status);
    if (screen == "multiplayer_lobby") screen = "multiplayer_entry";
}

void RuntimeNetworking::mp_announce_crew_changes(const Dictionary& before, const Dictionary& after) {
    if (before.empty() || after.empty() || before.get_string("lobby_id") != after.get_string("lobby_id")) return;
    const auto rows = [](const Dictionary& lobby) {
        const Variant players = lobby.get("players", Variant());
        return players.is_array() ? players.as_array() : Array();
    };
    const Array old_rows = rows(before);
    const std::string host_id = after.get_string("host_id");
    for (const Variant& entry : rows(after).items()) {
        if (!entry.is_dictionary()) continue;
        const Dictionary& row = entry.dict();
        const std::string id = row.get_string("id");
        if (id.empty() || id == mp_client_id) continue;
        bool was_connected = false, known = false;
        for (const Variant& old : old_rows.items()) {
            if (!old.is_dictionary() || old.dict().get_string("id") != id) continue;
            known = true;
            was_connected = old.dict().get_bool("connected", true);
        }
        const bool connected = row.get_bool("connected", true);
        if (!known || connected == was_connected) continue;
        std::string name = plume::strip_edges(row.get_string("name"));
        if (name.empty()) name = "A CREWMATE";
        name = plume::to_upper(name);
        if (connected) {
            mp_show_status(name + " IS BACK WITH THE CREW", "#9eae61");
        } else if (id == host_id && !mp_game_active) {
            // Only the host can start a shift: the crew may wait for them or leave.
            mp_show_status(name + " (HOST) LOST CONNECTION // WAIT FOR THE HOST OR LEAVE THE LOBBY", "#efb56a");
        } else {
            mp_show_status(name + " LOST CONNECTION // WAITING FOR THEM TO RECONNECT", "#efb56a");
        }
    }
}

void RuntimeNetworking::mp_apply_lobby_state(const Dictionary& lobby, bool authoritative) {
    // Once the game server has spoken for a lobby, the website's copy of it no longer overwrites it.
    if (!authoritative && mp_lobby_authoritative && !mp_lobby.empty() &&
        lobby.get_string("lobby_id") == mp_lobby.get_string("lobby_id"))
        return;
    const bool first = !mp_in_lobby;
    if (authoritative && mp_lobby_authoritative) mp_announce_crew_changes(mp_lobby, lobby);
    mp_lobby = lobby;
    if (authoritative) mp_lobby_authoritative = true;
    mp_in_lobby = !lobby.empty();
    mp_is_host = mp_in_lobby && !mp_client_id.empty() && lobby.get_string("host_id") == mp_client_id;

    const Dictionary row = mp_local_lobby_player();
    if (!row.empty()) mp_apply_lobby_acknowledgement(row, authoritative);
    if (first && !row.empty() && lobby.get_string("status", "lobby") == "lobby" && !mp_profile_is_pending())
        mp_submit_profile();

    const Dictionary settings = record_or_empty(mp_lobby.get("settings", Variant()));
    mp_shared_configured = !settings.empty() && !settings.get_string("game_mode").empty();
    if (screen == "multiplayer_create" || screen == "multiplayer_join") screen = "multiplayer_lobby";
}

void RuntimeNetworking::mp_apply_game_start(const Dictionary& message) {
    if (message.get_bool("reconnected") && mp_game_active) {
        // The running shift simply continues with the server's state.
        mp_show_status("BACK WITH YOUR CREW", "#9eae61");
        return;
    }

    // The server sends the profile it accepted: the shift is played with exactly that loadout.
    const Dictionary profile = record_or_empty(message.get("profile", Variant()));
    if (!profile.empty()) {
        std::string officer = profile.get_string("officer");
        if (officer.empty()) officer = save_data.get_string("selected_skin", "company");
        save_data.set("selected_skin", officer);
        ensure_officer_loadout(officer);
        ensure_officer_training(officer);
        ensure_officer_progression(officer);
        Variant* loadout = save_data.find("loadout");
        if (loadout == nullptr || !loadout->is_dictionary()) {
            save_data.set("loadout", Dictionary());
            loadout = save_data.find("loadout");
        }
        Dictionary current = loadout->as_dictionary();
        for (const char* slot : {"left", "right", "special"}) current.set(slot, profile.get_string(slot));
        const Variant skills = profile.get("skills", Variant());
        if (skills.is_array()) {
            Dictionary training =
                record_or_empty(record_or_empty(save_data.get("officer_training", Variant())).get(officer, Variant()));
            training.set("equipped", skills.as_array().duplicate(true));
        }
        const Variant extras = profile.get("extra_specials", Variant());
        if (extras.is_array()) {
            Dictionary slots = record_or_empty(save_data.get("officer_extra_equipment", Variant()));
            if (!save_data.get("officer_extra_equipment", Variant()).is_dictionary())
                save_data.set("officer_extra_equipment", slots);
            slots.set(officer, extras.as_array().duplicate(true));
            // Back to the record's shape: slots padded to the prestige levels.
            ensure_officer_progression(officer);
        }
    }

    mp_clear_profile_pending();
    mp_clear_ready_pending();
    mp_is_host = !mp_client_id.empty() && message.get_string("host_id") == mp_client_id;

    const Dictionary settings = record_or_empty(message.get("settings", Variant()));
    selected_game_mode = settings.get_string("game_mode", "standard");
    selected_map = settings.get_string("map", "corvane_plaza");
    selected_difficulty = settings.get_string("difficulty", "weenie");
    selected_shift_start_hour = settings.get_int("shift_start", 0);
    story_level_id = settings.get_string("story_level", "story_level_1");

    mp_game_active = true;
    mp_local_life_state = "alive";
    mp_local_life_reason.clear();
    mp_remote_players = Dictionary();
    mp_reset_replication_state();
    start_game();
    add_floater(plume::format("MULTIPLAYER SHIFT // %s", {std::string(mp_is_host ? "HOST" : "CLIENT")}),
                plume::Vector2(640, 205), plume::Color::from_hex("#75ccd5"), 2.0, true);
}

}  // namespace marrowby
