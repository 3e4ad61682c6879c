// What the runtime does with each record its bridge hands it: the lobby's records, the start of a
// shared shift, game payloads, link metrics, notices and errors. Records arrive decoded; an empty
// notice or error shows its default text.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "runtime/networking/runtime_networking.hpp"
#include "game/protocol/dispatch.hpp"
#include "plume/format.hpp"
#include "plume/log.hpp"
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

// Null or any other value that is not a dictionary reads as an empty one, so nested lookups can be
// chained without checking each level.
Dictionary record_or_empty(const Variant& value) {
    return value.is_dictionary() ? value.as_dictionary() : Dictionary();
}

}  // namespace

// Each record of the bridge, to what it does to the runtime.
class RuntimeNetworking::BridgeRecords final : public protocol::BridgeRecord::Handler<RuntimeNetworking&> {
public:
    using Rt = RuntimeNetworking;

    void on(const protocol::PublicLobbies& m, Rt& rt) override {
        Array lobbies;
        for (const Variant& lobby : m.lobbies) lobbies.push_back(lobby);
        // The list is replaced as a whole: a record without lobbies empties it, and no entry of
        // the previous record survives.
        rt.mp_public_lobbies = lobbies;
    }
    void on(const protocol::Connected& m, Rt& rt) override {
        rt.mp_client_id = m.client_id;
        // On a new connection the game server has not yet spoken for a lobby, so the website's
        // copies may fill mp_lobby again until an authoritative record arrives.
        rt.mp_lobby_authoritative = false;
        rt.mp_status = "CONNECTED // GETTING YOUR CREW READY";
    }
    void on(const protocol::LobbyCreated& m, Rt& rt) override { rt.mp_status = "LOBBY CREATED // " + m.code; }
    void on(const protocol::LobbyStateRecord& m, Rt& rt) override {
        rt.mp_apply_lobby_state(record_or_empty(m.lobby), m.authoritative);
    }
    void on(const protocol::GameRecord& m, Rt& rt) override { rt.handle_multiplayer_game_payload(m.from, m.payload); }
    void on(const protocol::GameBatch& m, Rt& rt) override {
        // A copy of the list: a payload's handler may reach the bridge, never this batch.
        const std::vector<Variant> entries = m.payloads;
        // Payloads run in the order of the batch. An entry that is not a dictionary is skipped
        // alone and the rest still run.
        for (const Variant& entry : entries)
            if (entry.is_dictionary()) rt.handle_multiplayer_game_payload(m.from, entry);
    }
    void on(const protocol::GameStart& m, Rt& rt) override { rt.mp_apply_game_start(m); }
    void on(const protocol::ErrorRecord& m, Rt& rt) override {
        const std::string message = m.message.empty() ? "MULTIPLAYER ERROR" : m.message;
        const std::string action_id = m.action_id.value_or("");
        rt.mp_apply_action_error(message, action_id);
        // An error with an action id answers one profile or ready change, which
        // mp_apply_action_error has settled by now. One without an id goes on to the floater and
        // the two checks of the link and the session.
        if (!action_id.empty()) return;
        if (rt.mp_game_active && rt.screen == "game")
            rt.add_floater(rt.mp_status, SHIFT_NOTICE_AT, plume::Color::from_hex("#ef777c"), SHIFT_NOTICE_SECONDS,
                           true);
        // The shift is ended before the session check, because mp_leave_ended_session returns at
        // once while mp_game_active is set.
        rt.mp_end_shift_if_link_lost();
        rt.mp_leave_ended_session(rt.mp_status);
    }
    void on(const protocol::Notice& m, Rt& rt) override {
        rt.mp_show_status(plume::to_upper(m.message.empty() ? "MULTIPLAYER NOTICE" : m.message), "#8bd8df");
    }
    void on(const protocol::NetworkMetricsRecord& m, Rt& rt) override {
        // A ping that is not finite becomes -1, which multiplayer_latency_text takes as no
        // measurement. Unlike a pong's sample, this value replaces the last one without smoothing.
        rt.mp_latency_ms = std::isfinite(m.ping_ms) ? m.ping_ms : -1.0;
        rt.mp_latency_last_at = rt.t;
    }
    void on(const protocol::Pong& m, Rt& rt) override {
        const Variant* sent = rt.mp_ping_sent.find(m.nonce);
        // An unknown nonce is ignored. Since a pong erases its entry below, a second pong with the
        // same nonce ends here and cannot count twice.
        if (sent == nullptr) return;
        const int64_t now_ms = rt.clock ? rt.clock->monotonic_ms() : 0;
        const double sample = std::max(0.0, double(now_ms - sent->as_int()));
        rt.mp_ping_sent.erase(m.nonce);
        // The first sample is taken as it is; later ones move the value 28 percent of the way, so
        // one slow reply does not make the display jump. At 100 ms, a sample of 200 gives 100 +
        // 100 * 0.28 = 128.
        rt.mp_latency_ms = rt.mp_latency_ms < 0.0 ? sample : rt.mp_latency_ms + (sample - rt.mp_latency_ms) * 0.28;
        rt.mp_latency_last_at = rt.t;
    }
};

void RuntimeNetworking::handle_bridge_record(const protocol::BridgeRecord::Message& record) {
    // One handler serves every call. It holds no state of its own: the runtime it acts on comes in
    // as an argument.
    static BridgeRecords records;
    protocol::deliver<protocol::BridgeRecord>(record, records, *this);
}

void RuntimeNetworking::handle_multiplayer_message(Dictionary msg) {
    protocol::BridgeRecord::Message record;
    protocol::Refusal refusal;
    // Decoding comes first and covers the whole record, so a refused one is logged and changes
    // nothing in the runtime.
    if (!protocol::BridgeRecord::decode_into(msg, record, refusal)) {
        plume::print_error("Marrowby client refused a bridge record: " + refusal.text());
        return;
    }
    handle_bridge_record(record);
}

// Sets the status line in any case, and repeats it as a floater during a running shift, where the
// lobby's status line may not be on screen.
void RuntimeNetworking::mp_show_status(const std::string& status, const char* colour) {
    mp_status = status;
    if (mp_game_active && screen == "game")
        add_floater(status, SHIFT_NOTICE_AT, plume::Color::from_hex(colour), SHIFT_NOTICE_SECONDS, true);
}

void RuntimeNetworking::mp_end_shift_if_link_lost() {
    if (!mp_game_active || screen != "game" || !mp_bridge) return;
    // A link that is still connecting or reconnecting is not lost yet: the shift goes on until the
    // bridge reports none of the three states.
    if (mp_bridge->is_server_connected() || mp_bridge->is_connecting() || mp_bridge->is_reconnecting()) return;
    // The reason quotes mp_status, so the caller must have put the error's text there first, and
    // it is set before end_run so that the end of the run can use it.
    run_failure_reason = "CONNECTION TO THE SHIFT LOST // " + mp_status;
    end_run(false);
}

// The status is taken by value because the caller passes mp_status itself: a reference would
// change along with it during the switch to local mode.
void RuntimeNetworking::mp_leave_ended_session(std::string status) {
    if (mp_game_active || !mp_in_lobby || !mp_bridge || !mp_bridge->session_ended_by_server()) return;
    // Another device of the account holds the place now: this one leaves the lobby here only
    // (the website's membership is the account's, and the other device's too).
    mp_enter_local_mode();
    // Set after the switch, so whatever the switch writes to mp_status cannot hide why the session
    // ended.
    mp_status = std::move(status);
    if (screen == "multiplayer_lobby") screen = "multiplayer_entry";
}

// Compares two records of the same lobby by player id and reports those whose connected flag
// changed. If several changed at once, each gets its own mp_show_status call and the last text
// stays in mp_status.
void RuntimeNetworking::mp_announce_crew_changes(const Dictionary& before, const Dictionary& after) {
    // The first record of a lobby, or a move to another lobby, has nothing to compare with and
    // stays silent.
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
            // A row without the flag counts as connected, here and in the new record, so a missing
            // flag alone is not reported as a lost connection.
            was_connected = old.dict().get_bool("connected", true);
        }
        const bool connected = row.get_bool("connected", true);
        // A player who was not in the old record has joined, not come back, so no notice is shown.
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
    // Read before mp_in_lobby is set below: it is what marks the record that brings the player
    // into a lobby.
    const bool first = !mp_in_lobby;
    // Needs the old lobby, so it runs before the assignment. Both records must come from the game
    // server; a difference between the website's copy and the server's is not a crew change.
    if (authoritative && mp_lobby_authoritative) mp_announce_crew_changes(mp_lobby, lobby);
    mp_lobby = lobby;
    if (authoritative) mp_lobby_authoritative = true;
    mp_in_lobby = !lobby.empty();
    // The client id must be known: an empty one would equal the empty host_id of a record that
    // names no host.
    mp_is_host = mp_in_lobby && !mp_client_id.empty() && lobby.get_string("host_id") == mp_client_id;

    const Dictionary row = mp_local_lobby_player();
    // Runs before the submit below, so that a pending change this record echoes is settled first
    // and the flags are up to date.
    if (!row.empty()) mp_apply_lobby_acknowledgement(row, authoritative);
    // On entering an open lobby the saved loadout is offered without the player asking.
    // mp_submit_profile sends nothing if the server already holds the same one.
    if (first && !row.empty() && lobby.get_string("status", "lobby") == "lobby" && !mp_profile_is_pending())
        mp_submit_profile();

    const Dictionary settings = record_or_empty(mp_lobby.get("settings", Variant()));
    mp_shared_configured = !settings.empty() && !settings.get_string("game_mode").empty();
    if (screen == "multiplayer_create" || screen == "multiplayer_join") screen = "multiplayer_lobby";
}

void RuntimeNetworking::mp_apply_game_start(const protocol::GameStart& message) {
    // A reconnect with no running shift falls through and starts one like any other game start.
    if (message.reconnected && mp_game_active) {
        // The running shift simply continues with the server's state.
        mp_show_status("BACK WITH YOUR CREW", "#9eae61");
        return;
    }

    // The server sends the profile it accepted: the shift is played with exactly that loadout.
    const protocol::LoadoutProfile& profile = message.profile;
    const auto texts = [](const std::vector<std::string>& list) {
        Array out;
        for (const std::string& item : list) out.push_back(item);
        return out;
    };
    // A profile equal to a default one carries no loadout, so the saved loadout stays as it is.
    if (profile != protocol::LoadoutProfile{}) {
        std::string officer = profile.officer.value_or("");
        if (officer.empty()) officer = save_data.get_string("selected_skin", "company");
        save_data.set("selected_skin", officer);
        // The three calls run before the edits below, which look up this officer's records in
        // save_data.
        ensure_officer_loadout(officer);
        ensure_officer_training(officer);
        ensure_officer_progression(officer);
        Variant* loadout = save_data.find("loadout");
        if (loadout == nullptr || !loadout->is_dictionary()) {
            save_data.set("loadout", Dictionary());
            loadout = save_data.find("loadout");
        }
        // The edits go through this handle and are not set back, so they rely on it sharing the
        // record stored in save_data; the same holds for the training and slots below.
        Dictionary current = loadout->as_dictionary();
        // A weapon the server left out empties its slot, whereas absent skills or extra specials
        // leave the saved ones alone.
        current.set("left", profile.left.value_or(""));
        current.set("right", profile.right.value_or(""));
        current.set("special", profile.special.value_or(""));
        if (profile.skills) {
            Dictionary training =
                record_or_empty(record_or_empty(save_data.get("officer_training", Variant())).get(officer, Variant()));
            training.set("equipped", texts(*profile.skills));
        }
        if (profile.extra_specials) {
            Dictionary slots = record_or_empty(save_data.get("officer_extra_equipment", Variant()));
            if (!save_data.get("officer_extra_equipment", Variant()).is_dictionary())
                save_data.set("officer_extra_equipment", slots);
            slots.set(officer, texts(*profile.extra_specials));
            // Back to the record's shape: slots padded to the prestige levels.
            ensure_officer_progression(officer);
        }
    }

    // The server has settled the loadout, so a change still pending must not be resent or applied
    // to the running shift.
    mp_clear_profile_pending();
    mp_clear_ready_pending();
    mp_is_host = !mp_client_id.empty() && message.host_id == mp_client_id;

    const protocol::ShiftSettings& settings = message.settings;
    // An absent setting falls back to a fixed default, not to what this player last selected, so a
    // leftover local choice cannot slip into the shared shift.
    selected_game_mode = settings.game_mode.value_or("standard");
    selected_map = settings.map.value_or("corvane_plaza");
    selected_difficulty = settings.difficulty.value_or("weenie");
    selected_shift_start_hour = settings.shift_start.value_or(0);
    story_level_id = settings.story_level.value_or("story_level_1");

    // The multiplayer state is set and the previous shift's remote players are dropped before
    // start_game, so the run begins with them in place.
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
