// Lobby actions: the profile and ready changes with their action ids, held as pending until a lobby
// record from the game server echoes them, resent after four seconds and given up after two
// resends; the host's shared settings, the start condition and leaving.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "runtime/networking/runtime_networking.hpp"
#include "plume/crypto.hpp"
#include "plume/format.hpp"
#include "game/protocol/marrowby_protocol.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

namespace {

constexpr size_t ACTION_SESSION_BYTES = 8;

std::string lobby_status(const Dictionary& lobby) { return lobby.get_string("status", "lobby"); }

// Anything but an array gives an empty list, and entries that are not strings are turned into
// text.
std::vector<std::string> text_list(const Variant& value) {
    std::vector<std::string> out;
    if (!value.is_array()) return out;
    for (const Variant& entry : value.as_array()) out.push_back(entry.as_text());
    return out;
}

// Blanks and repeats dropped, sorted: the order of skills never makes two profiles differ.
Array normal_list(const Variant& value) {
    // The set does both jobs: it drops repeats and iterates in sorted order. For example b, blank,
    // a, b becomes a, b.
    std::set<std::string> kept;
    for (const std::string& entry : text_list(value))
        if (!entry.empty()) kept.insert(entry);
    Array out;
    for (const std::string& entry : kept) out.push_back(entry);
    return out;
}

// Turns a profile dictionary into the message for the server. The first send and the resends both
// build it here, so they differ in nothing but what they are given.
protocol::ProfileChange profile_change(const Dictionary& profile, const std::string& action_id) {
    protocol::ProfileChange change;
    change.officer = profile.get_string("officer", "company");
    change.left = profile.get_string("left");
    change.right = profile.get_string("right");
    change.special = profile.get_string("special");
    change.skills = text_list(profile.get("skills", Array()));
    change.extra_specials = text_list(profile.get("extra_specials", Array()));
    change.action_id = action_id;
    return change;
}

}  // namespace

// ---- action ids ----

std::string RuntimeNetworking::mp_next_action_token(const std::string& kind) {
    // The session part is drawn once and kept until mp_leave_lobby clears it, so ids from an
    // earlier stay in a lobby do not match new ones.
    if (mp_action_session.empty()) mp_action_session = plume::random_hex(ACTION_SESSION_BYTES);
    // Profile and ready changes share one counter: a profile change followed by a ready change
    // gives session:profile:1 and session:ready:2.
    mp_action_serial += 1;
    return plume::format("%s:%s:%d", {mp_action_session, kind, mp_action_serial});
}

// The id itself is the pending flag; there is no separate one, so clearing the id is what settles
// an action.
bool RuntimeNetworking::mp_ready_is_pending() { return !mp_ready_pending_action.empty(); }
bool RuntimeNetworking::mp_profile_is_pending() { return !mp_profile_pending_action.empty(); }

bool RuntimeNetworking::mp_action_acknowledges(const std::string& pending_id, const std::string& echoed_id) {
    // The check for an empty id matters: with nothing pending, a row that echoes no id would
    // otherwise count as an acknowledgement.
    return !pending_id.empty() && pending_id == echoed_id;
}

// Drops the id, the payload kept for resends, the time and the retry count together, so the next
// change starts with its full number of resends.
void RuntimeNetworking::mp_clear_profile_pending() {
    mp_pending_profile_payload = Dictionary();
    mp_profile_pending_action.clear();
    mp_profile_pending_since = -999.0;
    mp_profile_retry_count = 0;
}

void RuntimeNetworking::mp_clear_ready_pending() {
    mp_ready_pending_action.clear();
    mp_ready_pending_since = -999.0;
    mp_ready_retry_count = 0;
}

// ---- the profile ----

Dictionary RuntimeNetworking::mp_profile_payload() {
    std::string officer = save_data.get_string("selected_skin");
    if (officer.empty()) officer = "company";
    const Variant loadout_value = save_data.get("loadout", Dictionary());
    const Dictionary loadout = loadout_value.is_dictionary() ? loadout_value.as_dictionary() : Dictionary();
    protocol::LoadoutProfile profile;
    profile.officer = officer;
    profile.left = loadout.get_string("left");
    profile.right = loadout.get_string("right");
    profile.special = loadout.get_string("special");
    profile.skills = text_list(get_equipped_skill_ids(officer));
    profile.extra_specials = text_list(active_extra_special_equipment_ids(officer));
    return profile.encode();
}

// Brings a profile to a form that can be compared with ==: the same six keys, defaults filled in,
// both lists normalised. Extra specials are sorted too, so moving one to another slot does not
// count as a change.
Dictionary RuntimeNetworking::mp_profile_compare_value(Dictionary profile) {
    return Dictionary{{"officer", profile.get_string("officer", "company")},
                      {"left", profile.get_string("left")},
                      {"right", profile.get_string("right")},
                      {"special", profile.get_string("special")},
                      {"skills", normal_list(profile.get("skills", Array()))},
                      {"extra_specials", normal_list(profile.get("extra_specials", Array()))}};
}

bool RuntimeNetworking::mp_profile_matches_current(Dictionary profile) {
    const Dictionary row = mp_local_lobby_player();
    // A row whose loadout is not marked as selected does not match, even with equal contents, so
    // the profile is still sent.
    if (row.empty() || !row.get_bool("loadout_selected")) return false;
    const Variant held = row.get("profile", Variant());
    Dictionary server;
    if (held.is_dictionary() && !held.as_dictionary().empty()) {
        server = held.as_dictionary();
    } else {
        // Without a filled profile record, the same six keys are read from the row itself; a key
        // the row lacks stays out and gets its default in the comparison.
        for (const char* key : {"officer", "left", "right", "special", "skills", "extra_specials"})
            if (const Variant* value = row.find(key)) server.set(key, *value);
    }
    return mp_profile_compare_value(server) == mp_profile_compare_value(profile);
}

// Puts display keys on the local player's row in mp_lobby, so the lobby shows a change before the
// server confirms it. Without a client id, a player list or a matching row it does nothing.
void RuntimeNetworking::mp_mark_own_row(const Dictionary& keys) {
    if (mp_client_id.empty()) return;
    Variant* players = mp_lobby.find("players");
    if (players == nullptr || !players->is_array()) return;
    Array rows = players->as_array();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].is_dictionary()) continue;
        const Variant* id = rows[i].dict().find("id");
        if (id == nullptr || id->is_null() || id->as_string() != mp_client_id) continue;
        // The row is copied and the copy put in its place, so a handle on the old row, such as the
        // one mp_apply_lobby_state holds, does not see the display keys.
        Dictionary copy = rows[i].as_dictionary().duplicate(false);
        for (const auto& [key, value] : keys) copy.set(key, value);
        rows[i] = copy;
        return;
    }
}

// Starts a profile change unless it would be pointless: the server already holds this loadout, or
// the same one is on its way. Sending an equal loadout would cost the player the ready state.
void RuntimeNetworking::mp_submit_profile() {
    const Dictionary profile = mp_profile_payload();
    // The row counts only with nothing pending. While another loadout is under way, going back to
    // the one in the row must be sent, or the pending one would win.
    if (!mp_profile_is_pending() && mp_profile_matches_current(profile)) {
        mp_profile_selected = true;
        mp_status = "LOADOUT UNCHANGED // READY STATE PRESERVED";
        return;
    }
    if (mp_profile_is_pending() &&
        mp_profile_compare_value(profile) == mp_profile_compare_value(mp_pending_profile_payload)) {
        mp_status = "LOADOUT ALREADY SAVING";
        return;
    }
    mp_profile_selected = true;
    mp_pending_profile_payload = profile.duplicate(true);
    // A different loadout replaces the pending one under a new id, so an echo of the older id no
    // longer settles anything.
    mp_profile_pending_action = mp_next_action_token("profile");
    mp_profile_pending_since = t;
    mp_profile_retry_count = 0;
    // A new loadout always makes the player unready.
    mp_clear_ready_pending();
    mp_ready = false;
    mp_ready_desired = false;
    mp_ready_authoritative = false;
    mp_mark_own_row(
        Dictionary{{"profile_preview", profile.duplicate(true)}, {"ready_preview", false}, {"ready_pending", false}});
    mp_send(profile_change(profile, mp_profile_pending_action).encode());
}

// ---- shared settings and readiness ----

void RuntimeNetworking::mp_submit_shared_settings() {
    if (!mp_is_host) return;
    // Set at once without waiting for the server; the next lobby record that is applied sets it
    // again from its own settings.
    mp_shared_configured = true;
    protocol::ShiftSettings settings;
    settings.game_mode = selected_game_mode;
    settings.map = selected_map;
    settings.difficulty = selected_difficulty;
    settings.shift_start = selected_shift_start_hour;
    settings.story_level = story_level_id;
    protocol::SettingsChange change;
    change.settings = settings;
    mp_send(change.encode());
}

void RuntimeNetworking::mp_send_ready_change(bool ready, const std::string& action_id) {
    protocol::ReadyChange change;
    change.ready = ready;
    change.action_id = action_id;
    mp_send(change.encode());
}

void RuntimeNetworking::mp_set_ready(bool desired) {
    // A profile still being saved is enough to go on, since the ready change then waits for it.
    if (!mp_profile_selected && !mp_profile_is_pending()) {
        mp_status = "CHOOSE YOUR OFFICER + LOADOUT FIRST";
        play_sfx("hit", -16.0);
        return;
    }
    mp_ready_desired = desired;
    mp_ready = desired;
    // Each change gets a new id, so after ready and a quick unready the echo of the first one does
    // not settle the second.
    mp_ready_pending_action = mp_next_action_token("ready");
    mp_ready_pending_since = t;
    mp_ready_retry_count = 0;
    mp_mark_own_row(Dictionary{{"ready_preview", desired}, {"ready_pending", true}});
    // A ready change never overtakes the profile: it goes out when the profile is acknowledged.
    if (!mp_profile_is_pending()) mp_send_ready_change(desired, mp_ready_pending_action);
    else mp_status = desired ? "READY QUEUED // SAVING LOADOUT..." : "UNREADYING...";
    play_sfx("click", -14.0);
}

void RuntimeNetworking::mp_toggle_ready() {
    const bool pending = mp_ready_is_pending() || mp_profile_is_pending();
    // While something is pending, the toggle flips what the player last asked for, otherwise what
    // the server last said. With ready true on its way, a second press therefore asks for false,
    // though the server still reports false.
    mp_set_ready(!(pending ? mp_ready_desired : mp_ready_authoritative));
}

// The start condition: the game server's own record of an open lobby, no local change under way,
// and every row connected, with a loadout and ready. An empty list or a malformed row counts as
// not ready.
bool RuntimeNetworking::mp_all_joined_ready() {
    if (!mp_lobby_authoritative || lobby_status(mp_lobby) != "lobby") return false;
    if (mp_ready_is_pending() || mp_profile_is_pending()) return false;
    const Variant players = mp_lobby.get("players", Variant());
    if (!players.is_array() || players.as_array().empty()) return false;
    for (const Variant& entry : players.as_array()) {
        if (!entry.is_dictionary()) return false;
        const Dictionary row = entry.as_dictionary();
        if (!row.get_bool("connected") || !row.get_bool("loadout_selected") || !row.get_bool("ready")) return false;
    }
    return true;
}

// ---- acknowledgement ----

void RuntimeNetworking::mp_apply_lobby_acknowledgement(Dictionary row, bool authoritative) {
    const bool server_loadout = row.get_bool("loadout_selected");
    const bool server_ready = row.get_bool("ready");
    if (!authoritative) {
        // The website's record only refreshes what no pending change is waiting on.
        if (!mp_profile_is_pending()) mp_profile_selected = server_loadout;
        if (!mp_profile_is_pending() && !mp_ready_is_pending()) {
            mp_ready = server_ready;
            mp_ready_desired = server_ready;
            mp_ready_authoritative = server_ready;
        }
        return;
    }

    // The display keys the own row gets; the row itself is written back as a copy carrying them.
    Dictionary shown;
    if (mp_profile_is_pending() &&
        mp_action_acknowledges(mp_profile_pending_action, row.get_string("profile_action_id"))) {
        mp_clear_profile_pending();
        if (mp_ready_is_pending()) {
            // The ready change queued behind the profile goes out now, under the id it got in
            // mp_set_ready. Its time starts afresh, because the wait for the profile must not
            // count towards a resend.
            mp_send_ready_change(mp_ready_desired, mp_ready_pending_action);
            mp_ready_pending_since = t;
        }
    }
    if (!mp_profile_is_pending()) {
        mp_profile_selected = server_loadout;
    } else {
        // The row may still describe the old loadout, so the player's own choice stands until the
        // echo comes.
        mp_profile_selected = true;
        if (!mp_ready_is_pending()) mp_ready_desired = false;
    }

    if (mp_ready_is_pending() && !mp_profile_is_pending() &&
        mp_action_acknowledges(mp_ready_pending_action, row.get_string("ready_action_id"))) {
        // The server's value is taken even if it differs from what was asked: after asking for
        // ready, a row with ready false ends as NOT READY.
        mp_clear_ready_pending();
        mp_ready = server_ready;
        mp_ready_desired = server_ready;
        mp_ready_authoritative = server_ready;
        mp_status = server_ready ? "READY" : "NOT READY";
    } else if (mp_ready_is_pending()) {
        // The server's value is noted, but the player keeps seeing the wish, so a record sent
        // before the change arrived does not make the ready mark flicker.
        mp_ready_authoritative = server_ready;
        mp_ready = mp_ready_desired;
        shown.set("ready_preview", mp_ready_desired);
        shown.set("ready_pending", true);
    } else if (mp_profile_is_pending()) {
        mp_ready_authoritative = server_ready;
        // A new loadout makes the player unready, so a ready flag still standing in this row
        // belongs to the old loadout and is not shown.
        mp_ready_desired = false;
        mp_ready = false;
        shown.set("ready_preview", false);
        shown.set("ready_pending", false);
    } else {
        mp_ready = server_ready;
        mp_ready_desired = server_ready;
        mp_ready_authoritative = server_ready;
        shown.set("ready_pending", false);
    }
    if (mp_profile_is_pending()) shown.set("profile_preview", mp_pending_profile_payload.duplicate(true));
    mp_mark_own_row(shown);
}

// Falls back to what the last lobby record says once a pending change is dropped. With
// keep_loadout_without_row set, a missing row leaves mp_profile_selected alone; otherwise it
// becomes false.
void RuntimeNetworking::mp_take_flags_from_own_row(bool keep_loadout_without_row) {
    const Dictionary row = mp_local_lobby_player();
    if (!row.empty() || !keep_loadout_without_row) mp_profile_selected = row.get_bool("loadout_selected");
    const bool ready = row.get_bool("ready");
    mp_ready = ready;
    mp_ready_desired = ready;
    mp_ready_authoritative = ready;
}

void RuntimeNetworking::mp_apply_action_error(const std::string& message, const std::string& action_id) {
    bool cleared = false;
    if (!action_id.empty()) {
        if (action_id == mp_profile_pending_action) {
            // A ready change waiting behind a refused profile is dropped with it, since the
            // acknowledgement it was waiting for will not come.
            mp_clear_profile_pending();
            mp_clear_ready_pending();
            cleared = true;
        } else if (action_id == mp_ready_pending_action) {
            mp_clear_ready_pending();
            cleared = true;
        } else {
            return;  // an action already settled: no status, no sound
        }
    } else {
        const std::string lowered = plume::to_lower(message);
        bool transport = false;
        for (const char* word : {"disconnect", "connection", "transport", "server unavailable"})
            transport = transport || lowered.find(word) != std::string::npos;
        // An error without an id drops pending changes only if its text speaks of the link.
        // "Server unavailable" does; any other text leaves them to be echoed or resent.
        if (transport && (mp_profile_is_pending() || mp_ready_is_pending())) {
            mp_clear_profile_pending();
            mp_clear_ready_pending();
            cleared = true;
        }
    }
    // Runs after the pending ids are cleared and takes the flags from the row, so a refused ready
    // change does not leave the player shown as ready.
    if (cleared) mp_take_flags_from_own_row(true);
    mp_status = plume::to_upper(message);
    mp_status_alert = mp_status;
    play_sfx("hit", -15.0);
}

// ---- resends ----

void RuntimeNetworking::mp_recover_pending_actions() {
    if (!mp_in_lobby || !mp_lobby_authoritative || lobby_status(mp_lobby) != "lobby") return;
    if (mp_profile_is_pending()) {
        // Pending work is timed from the last send. With four seconds and two resends, a change
        // sent at t = 10 goes out again at 14 and 18 and is given up at 22. A waiting ready change
        // is not timed while the profile is pending.
        if (t - mp_profile_pending_since >= MP_ACTION_RECOVERY_SECONDS) mp_resend_profile_and_ready();
        return;
    }
    if (mp_ready_is_pending() && t - mp_ready_pending_since >= MP_ACTION_RECOVERY_SECONDS) mp_resend_ready();
}

void RuntimeNetworking::mp_resend_profile_and_ready() {
    // Giving up drops the ready change as well. Without an own row the loadout no longer counts as
    // selected, so the player must choose again before getting ready.
    if (mp_profile_retry_count >= MP_ACTION_MAX_RETRIES) {
        mp_clear_profile_pending();
        mp_clear_ready_pending();
        mp_take_flags_from_own_row(false);
        mp_status = "LOADOUT SAVE DID NOT CONFIRM // TRY AGAIN";
        return;
    }
    mp_profile_retry_count += 1;
    mp_profile_pending_since = t;
    // The same id: the server treats a resend as the action it may already have applied.
    mp_send(profile_change(mp_pending_profile_payload, mp_profile_pending_action).encode());
    mp_status = "SAVING YOUR LOADOUT...";
}

void RuntimeNetworking::mp_resend_ready() {
    if (mp_ready_retry_count >= MP_ACTION_MAX_RETRIES) {
        mp_clear_ready_pending();
        const bool ready = mp_local_lobby_player().get_bool("ready");
        mp_ready = ready;
        mp_ready_desired = ready;
        mp_ready_authoritative = ready;
        mp_status = "READY CHANGE DID NOT CONFIRM // TRY AGAIN";
        return;
    }
    mp_ready_retry_count += 1;
    mp_ready_pending_since = t;
    // Sent under the id it already has, so an echo of the first send or of a resend settles it
    // alike.
    mp_send_ready_change(mp_ready_desired, mp_ready_pending_action);
    mp_status = "READY STATE RESYNCING...";
}

// ---- leaving ----

void RuntimeNetworking::mp_leave_lobby() {
    // The bridge closes its game connection when it routes the leave; it is not asked to here.
    if (mp_in_lobby) mp_send(protocol::LeaveLobby{}.encode());
    // Kept across mp_reset_replication_state and put back below, so leaving a lobby does not cut
    // short a grace period already running.
    const double grace_until = mp_room_transition_grace_until;
    mp_in_lobby = false;
    mp_game_active = false;
    mp_local_life_state = "alive";
    mp_local_life_reason.clear();
    mp_is_host = false;
    mp_ready = false;
    mp_ready_desired = false;
    mp_ready_authoritative = false;
    // Without this, mp_set_ready in the next lobby could wait for a profile that was sent to the
    // old one.
    mp_clear_profile_pending();
    mp_clear_ready_pending();
    mp_lobby_authoritative = false;
    // The next action id starts a new session.
    mp_action_session.clear();
    mp_action_serial = 0;
    mp_account_link_return_pending = false;
    mp_profile_selected = false;
    mp_lobby = Dictionary();
    mp_remote_players = Dictionary();
    mp_reset_replication_state();
    mp_room_transition_grace_until = grace_until;
    // Pings still under way are forgotten, so a late pong finds no nonce and cannot bring back a
    // latency for the link just left.
    mp_ping_sent = Dictionary();
    mp_latency_ms = -1.0;
    mp_latency_last_at = -999.0;
}

}  // namespace marrowby
