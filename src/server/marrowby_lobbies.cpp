// The server's lobby and member records: the cleaning rules every handler shares, readiness, the
// lobby as its members receive it, the lookups of members by connection and the sending to them.
#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "game/protocol/marrowby_protocol.hpp"
#include "kit/dedicated_server.hpp"
#include "plume/format.hpp"
#include "plume/text_rules.hpp"
#include "server/marrowby_server.hpp"
#include "server/marrowby_websocket_gateway.hpp"

namespace marrowby {

namespace {

constexpr std::array<std::string_view, 7> DIFFICULTIES = {"weenie", "standard", "understaffed",  "crime",
                                                          "mega",   "raid",     "nightmare_raid"};

// Text items of a list cleaned to tokens: empty results and repeats dropped, at most `keep`, sorted.
plume::Array clean_token_list(const plume::Variant& value, size_t keep) {
    std::vector<std::string> kept;
    if (value.is_array()) {
        for (const plume::Variant& item : value.as_array()) {
            if (kept.size() >= keep) break;
            if (!item.is_string()) continue;
            std::string token = MarrowbyServer::_safe_token(item.as_string(), 48);
            if (token.empty() || std::find(kept.begin(), kept.end(), token) != kept.end()) continue;
            kept.push_back(std::move(token));
        }
    }
    std::sort(kept.begin(), kept.end());
    plume::Array out;
    for (std::string& t : kept) out.push_back(std::move(t));
    return out;
}

std::vector<std::string> texts_of(const plume::Variant& list) {
    std::vector<std::string> out;
    if (list.is_array()) {
        for (const plume::Variant& item : list.as_array()) out.push_back(item.as_string());
    }
    return out;
}

std::string account_ref(int64_t account_id) { return "acct:" + std::to_string(account_id); }

}  // namespace

std::string MarrowbyServer::_safe_token(std::string_view value, size_t n) { return plume::safe_token(value, n); }

std::string MarrowbyServer::_safe_room_code(std::string_view value) {
    const std::string upper = plume::to_upper(value);
    std::string out;
    for (const char c : upper) {
        if (out.size() >= ROOM_CODE_CHARS) break;
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out.push_back(c);
    }
    return out;
}

std::string MarrowbyServer::_safe_difficulty(const plume::Variant& value) {
    const std::string token = _safe_token(value.as_text(), 48);
    for (const std::string_view known : DIFFICULTIES) {
        if (token == known) return token;
    }
    return "weenie";
}

plume::Dictionary MarrowbyServer::_sanitize_settings(const plume::Variant& settings) {
    const plume::Dictionary in = settings.is_dictionary() ? settings.as_dictionary() : plume::Dictionary();
    const auto token = [&](const char* key, const char* fallback, size_t n) {
        return in.has(key) ? _safe_token(in.get(key).as_text(), n) : std::string(fallback);
    };
    plume::Dictionary out;
    out.set("game_mode", token("game_mode", "standard", 48));
    out.set("map", token("map", "corvane_plaza", 64));
    out.set("difficulty", in.has("difficulty") ? _safe_difficulty(in.get("difficulty")) : std::string("weenie"));
    out.set("shift_start", std::clamp<int64_t>(in.get_int("shift_start", 0), 0, 23));
    out.set("story_level", token("story_level", "story_level_1", 64));
    return out;
}

plume::Dictionary MarrowbyServer::_sanitize_profile(const plume::Variant& profile) {
    const plume::Dictionary in = profile.is_dictionary() ? profile.as_dictionary() : plume::Dictionary();
    // The officer must already be clean: a changed id names another officer, or none.
    const plume::Variant officer = in.has("officer") ? in.get("officer") : plume::Variant("company");
    if (!officer.is_string()) return {};
    const std::string officer_id = officer.as_string();
    if (officer_id.empty() || _safe_token(officer_id, 48) != officer_id) return {};

    plume::Dictionary out;
    out.set("officer", officer_id);
    const std::pair<const char*, const char*> slots[] = {
        {"left", "flashlight"}, {"right", "baton"}, {"special", "ballistic_vest"}};
    for (const auto& [key, fallback] : slots) {
        if (!in.has(key)) {
            out.set(key, fallback);
            continue;
        }
        const plume::Variant& slot = in.get(key);
        if (!slot.is_string()) return {};
        out.set(key, _safe_token(slot.as_string(), 48));
    }
    out.set("skills", clean_token_list(in.get("skills"), 4));
    out.set("extra_specials", clean_token_list(in.get("extra_specials"), 8));
    return out;
}

bool MarrowbyServer::_has_valid_profile(const plume::Dictionary& member) {
    const plume::Variant profile = member.get("profile");
    if (!profile.is_dictionary() || profile.as_dictionary().empty()) return false;
    return !_sanitize_profile(profile).empty();
}

std::string MarrowbyServer::_member_ready_blocker(const plume::Dictionary& member) {
    if (!member.get_bool("connected", false)) return "Waiting to reconnect";
    if (!_has_valid_profile(member)) return "Choose an Officer";
    if (!member.get_bool("ready", false)) return "Not ready yet";
    return "";
}

bool MarrowbyServer::_all_ready(const plume::Dictionary& lobby) {
    const plume::Variant players = lobby.get("players");
    if (!players.is_dictionary() || players.as_dictionary().empty()) return false;
    for (const plume::Variant& member : players.as_dictionary().values()) {
        if (!_member_ready_blocker(member.as_dictionary()).empty()) return false;
    }
    return true;
}

int64_t MarrowbyServer::_connected_count(const plume::Dictionary& players) {
    int64_t n = 0;
    for (const plume::Variant& member : players.values()) n += member.as_dictionary().get_bool("connected") ? 1 : 0;
    return n;
}

bool MarrowbyServer::_is_host(const plume::Dictionary& lobby, int64_t account_id) {
    return account_id > 0 && account_id == lobby.get_int("host_account_id", 0);
}

plume::Dictionary MarrowbyServer::_new_lobby(const std::string& lobby_id, int64_t host_account_id,
                                             const std::string& room_code, const plume::Dictionary& context) {
    plume::Dictionary lobby;
    lobby.set("lobby_id", lobby_id);
    lobby.set("room_code", room_code);
    lobby.set("host_account_id", host_account_id);
    lobby.set("max_players",
              std::clamp<int64_t>(context.get_int("max_players", MAX_LOBBY_PLAYERS), 1, MAX_LOBBY_PLAYERS));
    lobby.set("visibility", context.get_string("visibility") == "code" ? "code" : "public");
    lobby.set("settings", _sanitize_settings(context.get("settings")));
    lobby.set("players", plume::Dictionary());
    lobby.set("phase", "lobby");
    lobby.set("started_at_ms", int64_t(0));
    lobby.set("pending_result", plume::Dictionary());
    lobby.set("result_reported", false);
    lobby.set("result_post_attempts", int64_t(0));
    lobby.set("next_result_post_ms", int64_t(0));
    lobby.set("state_packet_sequence", int64_t(0));
    return lobby;
}

plume::Dictionary MarrowbyServer::_public_lobby(const plume::Dictionary& lobby) {
    return _public_lobby_record(lobby).encode();
}

protocol::LobbyRecord MarrowbyServer::_public_lobby_record(const plume::Dictionary& lobby) {
    protocol::LobbyRecord out;
    out.lobby_id = lobby.get_string("lobby_id");
    out.room_code = lobby.get_string("room_code");
    out.code = out.room_code;
    out.host_id = account_ref(lobby.get_int("host_account_id", 0));
    out.max_players = std::clamp<int64_t>(lobby.get_int("max_players", MAX_LOBBY_PLAYERS), 1, MAX_LOBBY_PLAYERS);
    out.visibility = lobby.get_string("visibility", "public");
    out.public_ = out.visibility == "public";
    if (auto settings = protocol::ShiftSettings::decode(lobby.get("settings"))) out.settings = settings.value();
    const plume::Variant players = lobby.get("players");
    if (players.is_dictionary()) {
        for (const plume::Variant& entry : players.as_dictionary().values()) {
            const plume::Dictionary member = entry.as_dictionary();
            const plume::Variant profile = member.get("profile");
            const plume::Dictionary p = profile.is_dictionary() ? profile.as_dictionary() : plume::Dictionary();
            protocol::LobbyPlayerRecord r;
            r.account_id = member.get_int("account_id", 0);
            r.id = account_ref(r.account_id);
            r.name = member.get_string("display_name");
            r.role = member.get_string("role", "player");
            r.transport = member.get_string("transport");
            r.ready = member.get_bool("ready", false);
            r.connected = member.get_bool("connected", false);
            r.ready_blocker = _member_ready_blocker(member);
            r.profile_action_id = member.get_string("profile_action_id");
            r.ready_action_id = member.get_string("ready_action_id");
            r.loadout_selected = _has_valid_profile(member);
            r.officer = p.get_string("officer", "company");
            r.left = p.get_string("left");
            r.right = p.get_string("right");
            r.special = p.get_string("special");
            r.skills = texts_of(p.get("skills"));
            r.extra_specials = texts_of(p.get("extra_specials"));
            if (auto decoded = protocol::LoadoutProfile::decode(profile)) r.profile = decoded.value();
            out.players.push_back(std::move(r));
        }
    }
    out.status = lobby.get_string("phase", "lobby");
    out.result_saved = lobby.get_bool("result_reported", false);
    out.result_post_attempts = lobby.get_int("result_post_attempts", 0);
    out.protocol_version = PROTOCOL_VERSION;
    return out;
}

// ---- members by connection, and sending to them ----

plume::Dictionary MarrowbyServer::_lobby_for_transport_peer(int64_t peer_id, const std::string& transport) const {
    const std::map<int64_t, std::string>& table = transport == "websocket" ? web_peer_lobbies : peer_lobbies;
    const auto it = table.find(peer_id);
    if (it == table.end()) return {};
    const plume::Variant lobby = lobbies.get(it->second);
    return lobby.is_dictionary() ? lobby.as_dictionary() : plume::Dictionary();
}

plume::Dictionary MarrowbyServer::_member_for_transport_peer(const plume::Dictionary& lobby, int64_t peer_id,
                                                             const std::string& transport) {
    const plume::Variant players = lobby.get("players");
    if (!players.is_dictionary() || peer_id <= 0) return {};
    for (const plume::Variant& entry : players.as_dictionary().values()) {
        const plume::Dictionary member = entry.as_dictionary();
        if (member.get_int("peer_id", 0) == peer_id && member.get_string("transport") == transport) return member;
    }
    return {};
}

void MarrowbyServer::_replace_member(plume::Dictionary& lobby, const plume::Dictionary& member) {
    plume::Dictionary players = lobby.get("players").as_dictionary();
    if (!lobby.get("players").is_dictionary()) lobby.set("players", players);
    players.set(std::to_string(member.get_int("account_id", 0)), member);
    lobbies.set(lobby.get_string("lobby_id"), lobby);
}

bool MarrowbyServer::_send_reliable_to_transport(int64_t peer_id, const std::string& transport,
                                                 const plume::Dictionary& event) {
    if (peer_id <= 0) return false;
    if (transport == "websocket") return web_gateway && web_gateway->send_reliable_event(peer_id, event);
    return network && network->send_reliable_event(peer_id, event);
}

void MarrowbyServer::_broadcast_reliable_to_lobby(const plume::Dictionary& lobby, const plume::Dictionary& event) {
    const plume::Variant players = lobby.get("players");
    if (!players.is_dictionary()) return;
    for (const plume::Variant& entry : players.as_dictionary().values()) {
        const plume::Dictionary member = entry.as_dictionary();
        const int64_t peer_id = member.get_int("peer_id", 0);
        if (!member.get_bool("connected", false) || peer_id <= 0) continue;
        _send_reliable_to_transport(peer_id, member.get_string("transport"), event);
    }
}

void MarrowbyServer::_broadcast_lobby(const plume::Dictionary& lobby) {
    protocol::LobbyStateEvent state;
    state.lobby = _public_lobby_record(lobby);
    _broadcast_reliable_to_lobby(lobby, protocol::ServerEvent::encode(state));
}

AuthorityWorld* MarrowbyServer::_world_of(const plume::Dictionary& lobby) const {
    const auto it = worlds.find(lobby.get_string("lobby_id"));
    return it == worlds.end() ? nullptr : it->second.get();
}

}  // namespace marrowby
