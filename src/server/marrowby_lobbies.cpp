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

// A value must equal one of these exactly after cleaning to 48 characters, so a name added here
// has to come through _safe_token unchanged or it can never match.
constexpr std::array<std::string_view, 7> DIFFICULTIES = {"weenie", "standard", "understaffed",  "crime",
                                                          "mega",   "raid",     "nightmare_raid"};

// Text items of a list cleaned to tokens: empty results and repeats dropped, at most `keep`, sorted.
plume::Array clean_token_list(const plume::Variant& value, size_t keep) {
    std::vector<std::string> kept;
    if (value.is_array()) {
        for (const plume::Variant& item : value.as_array()) {
            // The limit counts what was kept, not what was looked at, so empty, repeated and
            // non-text items use up no place. Which tokens survive depends on the order sent: with
            // a limit of 4 and d, d, c, b, a, e the first four different ones stay and e is lost,
            // provided the cleaning leaves them as they are.
            if (kept.size() >= keep) break;
            if (!item.is_string()) continue;
            std::string token = MarrowbyServer::_safe_token(item.as_string(), 48);
            if (token.empty() || std::find(kept.begin(), kept.end(), token) != kept.end()) continue;
            kept.push_back(std::move(token));
        }
    }
    // Sorting comes after the cut, so it changes the order and not the choice. Two lists that kept
    // the same tokens come out equal whatever order they were sent in.
    std::sort(kept.begin(), kept.end());
    plume::Array out;
    for (std::string& t : kept) out.push_back(std::move(t));
    return out;
}

// Account 42 becomes "acct:42", the form used for host_id and for player ids.
std::string account_ref(int64_t account_id) { return "acct:" + std::to_string(account_id); }

}  // namespace

std::string MarrowbyServer::_safe_token(std::string_view value, size_t n) { return plume::safe_token(value, n); }

// Characters outside A-Z and 0-9 are skipped before they count towards the length, so "ab-12 c"
// gives "AB12C" where the limit leaves room for five. A short or empty input gives a short or
// empty code; nothing is padded or refused here.
std::string MarrowbyServer::_safe_room_code(std::string_view value) {
    const std::string upper = plume::to_upper(value);
    std::string out;
    for (const char c : upper) {
        if (out.size() >= ROOM_CODE_CHARS) break;
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out.push_back(c);
    }
    return out;
}

// The value is read as text whatever its type, and one that is not in DIFFICULTIES becomes
// "weenie" instead of an error, so the result is a listed name in every case.
std::string MarrowbyServer::_safe_difficulty(const plume::Variant& value) {
    const std::string token = _safe_token(value.as_text(), 48);
    for (const std::string_view known : DIFFICULTIES) {
        if (token == known) return token;
    }
    return "weenie";
}

plume::Dictionary MarrowbyServer::_sanitize_settings(const plume::Variant& settings) {
    // Settings that are no dictionary count as an empty one, so the caller gets a full set of
    // defaults and never a refusal.
    const plume::Dictionary in = settings.is_dictionary() ? settings.as_dictionary() : plume::Dictionary();
    const auto token = [&](const char* key, const char* fallback, size_t n) {
        // The fallback stands in for a missing key only. A key that is present keeps whatever the
        // cleaning leaves of it, even where that differs from the text sent.
        return in.has(key) ? _safe_token(in.get(key).as_text(), n) : std::string(fallback);
    };
    plume::Dictionary out;
    out.set("game_mode", token("game_mode", "standard", 48));
    out.set("map", token("map", "corvane_plaza", 64));
    out.set("difficulty", in.has("difficulty") ? _safe_difficulty(in.get("difficulty")) : std::string("weenie"));
    // Out-of-range hours move to the nearest end: 25 becomes 23 and -3 becomes 0.
    out.set("shift_start", std::clamp<int64_t>(in.get_int("shift_start", 0), 0, 23));
    out.set("story_level", token("story_level", "story_level_1", 64));
    return out;
}

// An empty dictionary means the profile is refused. A missing profile is not refused: it is read
// as an empty one and comes back with the officer "company" and the default slots. _clean_profile
// and _has_valid_profile both rely on the empty result to tell good from bad.
plume::Dictionary MarrowbyServer::_sanitize_profile(const plume::Variant& profile) {
    const plume::Dictionary in = profile.is_dictionary() ? profile.as_dictionary() : plume::Dictionary();
    // The officer must already be clean: a changed id names another officer, or none.
    const plume::Variant officer = in.has("officer") ? in.get("officer") : plume::Variant("company");
    if (!officer.is_string()) return {};
    const std::string officer_id = officer.as_string();
    // An id longer than 48 characters is refused as well, since cutting it would change it.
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
        // A slot of the wrong type refuses the whole profile, while text that needs cleaning is
        // cleaned and kept. This is looser than the rule for the officer.
        if (!slot.is_string()) return {};
        out.set(key, _safe_token(slot.as_string(), 48));
    }
    // A value that is no array gives an empty list here and does not refuse the profile.
    out.set("skills", clean_token_list(in.get("skills"), 4));
    out.set("extra_specials", clean_token_list(in.get("extra_specials"), 8));
    return out;
}

// Nothing is returned in two cases: _sanitize_profile refused the input, or its cleaned form does
// not decode as a LoadoutProfile. The caller cannot tell which it was.
std::optional<protocol::LoadoutProfile> MarrowbyServer::_clean_profile(const plume::Variant& profile) {
    const plume::Dictionary clean = _sanitize_profile(profile);
    if (clean.empty()) return std::nullopt;
    auto decoded = protocol::LoadoutProfile::decode(clean);
    if (!decoded) return std::nullopt;
    return std::move(decoded.value());
}

bool MarrowbyServer::_has_valid_profile(const Member& member) {
    // A member who has chosen nothing is ruled out first. _sanitize_profile fills in "company"
    // where the officer is missing, so without this test an unset profile could pass as a choice.
    if (member.profile == protocol::LoadoutProfile{}) return false;
    return !_sanitize_profile(member.profile.encode()).empty();
}

// The first reason that applies is the one shown, so the order matters: a disconnected member
// reads as waiting to reconnect even with no officer chosen. An empty text means nothing blocks,
// and _all_ready depends on that.
std::string MarrowbyServer::_member_ready_blocker(const Member& member) {
    if (!member.connected) return "Waiting to reconnect";
    if (!_has_valid_profile(member)) return "Choose an Officer";
    if (!member.ready) return "Not ready yet";
    return "";
}

bool MarrowbyServer::_all_ready(const Lobby& lobby) {
    // Without this the loop would find no blocker in an empty lobby and call it ready.
    if (lobby.players.empty()) return false;
    for (const Member& member : lobby.players) {
        if (!_member_ready_blocker(member).empty()) return false;
    }
    return true;
}

int64_t MarrowbyServer::_connected_count(const Lobby& lobby) {
    int64_t n = 0;
    for (const Member& member : lobby.players) n += member.connected ? 1 : 0;
    return n;
}

bool MarrowbyServer::_is_host(const Lobby& lobby, int64_t account_id) {
    // host_account_id is 0 until it is set, so the test above 0 stops an account id of 0 from
    // passing as the host of such a lobby.
    return account_id > 0 && account_id == lobby.host_account_id;
}

// The lobby comes back in Phase::Lobby with no members; even the host is recorded by account id
// alone and is not added to players.
Lobby MarrowbyServer::_new_lobby(const std::string& lobby_id, int64_t host_account_id, const std::string& room_code,
                                 const plume::Dictionary& context) {
    Lobby lobby;
    lobby.lobby_id = lobby_id;
    lobby.room_code = room_code;
    lobby.host_account_id = host_account_id;
    // A requested size of 0 or less becomes 1, and one above MAX_LOBBY_PLAYERS is cut to it.
    lobby.max_players = std::clamp<int64_t>(context.get_int("max_players", MAX_LOBBY_PLAYERS), 1, MAX_LOBBY_PLAYERS);
    // Only the exact text "code" hides a lobby behind its code; a missing or unknown value makes
    // it public.
    lobby.visibility = context.get_string("visibility") == "code" ? "code" : "public";
    // Cleaned settings always fit their declaration.
    if (auto settings = protocol::ShiftSettings::decode(_sanitize_settings(context.get("settings"))))
        lobby.settings = std::move(settings.value());
    return lobby;
}

plume::Dictionary MarrowbyServer::_public_lobby(const Lobby& lobby) { return _public_lobby_record(lobby).encode(); }

// Fields are copied one by one, which keeps permissions, peer ids and action sessions on the
// server. A field added here goes out to every reachable member through _broadcast_lobby.
protocol::LobbyRecord MarrowbyServer::_public_lobby_record(const Lobby& lobby) {
    protocol::LobbyRecord out;
    out.lobby_id = lobby.lobby_id;
    out.room_code = lobby.room_code;
    out.code = out.room_code;
    out.host_id = account_ref(lobby.host_account_id);
    out.max_players = std::clamp<int64_t>(lobby.max_players, 1, MAX_LOBBY_PLAYERS);
    out.visibility = lobby.visibility;
    out.public_ = out.visibility == "public";
    out.settings = lobby.settings;
    for (const Member& member : lobby.players) {
        const protocol::LoadoutProfile& p = member.profile;
        protocol::LobbyPlayerRecord r;
        r.account_id = member.account_id;
        r.id = account_ref(r.account_id);
        r.name = member.display_name;
        r.role = member.role;
        r.transport = std::string(to_text(member.transport));
        r.ready = member.ready;
        r.connected = member.connected;
        // Worked out anew for each record and not stored on the member, so it cannot fall behind
        // the connected, profile and ready values it rests on.
        r.ready_blocker = _member_ready_blocker(member);
        r.profile_action_id = member.profile_action_id;
        r.ready_action_id = member.ready_action_id;
        r.loadout_selected = _has_valid_profile(member);
        // This reads "company" for a member without a chosen officer too; loadout_selected is what
        // tells the two apart.
        r.officer = p.officer.value_or("company");
        r.left = p.left.value_or("");
        r.right = p.right.value_or("");
        r.special = p.special.value_or("");
        r.skills = p.skills.value_or(std::vector<std::string>{});
        r.extra_specials = p.extra_specials.value_or(std::vector<std::string>{});
        r.profile = p;
        out.players.push_back(std::move(r));
    }
    out.status = std::string(to_text(lobby.phase));
    out.result_saved = lobby.result_reported;
    out.result_post_attempts = lobby.result_post_attempts;
    out.protocol_version = PROTOCOL_VERSION;
    return out;
}

// ---- the typed state as records ----

std::string_view to_text(Transport transport) { return transport == Transport::WebSocket ? "websocket" : "enet"; }

// The return after the switch covers a value outside the enumerators. A Phase added without a case
// here would go out as "lobby".
std::string_view to_text(Phase phase) {
    switch (phase) {
        case Phase::Lobby: return "lobby";
        case Phase::Active: return "active";
        case Phase::Results: return "results";
    }
    return "lobby";
}

bool Member::has_permission(std::string_view permission) const {
    return std::find(permissions.begin(), permissions.end(), permission) != permissions.end();
}

// Carries what the public record leaves out, among it the permissions, the peer id and the action
// session.
plume::Dictionary Member::record() const {
    plume::Array granted;
    for (const std::string& p : permissions) granted.push_back(p);
    return plume::Dictionary{{"account_id", account_id},
                             {"id", account_ref(account_id)},
                             {"display_name", display_name},
                             {"role", role},
                             {"permissions", granted},
                             {"profile", profile.encode()},
                             {"ready", ready},
                             {"action_session", action_session},
                             {"action_serial", action_serial},
                             {"profile_action_id", profile_action_id},
                             {"ready_action_id", ready_action_id},
                             {"transport", std::string(to_text(transport))},
                             {"peer_id", peer_id},
                             {"connected", connected},
                             {"disconnected_at_ms", disconnected_at_ms},
                             {"transition_snapshot_serial", transition_snapshot_serial},
                             {"next_transition_snapshot_ms", next_transition_snapshot_ms}};
}

Member* Lobby::member(int64_t account_id) {
    // The search is written once, in the const overload. Casting const away is allowed because
    // this lobby is not const itself. The pointer leads into the players vector, so adding or
    // erasing members can leave it dangling.
    return const_cast<Member*>(static_cast<const Lobby&>(*this).member(account_id));
}

const Member* Lobby::member(int64_t account_id) const {
    for (const Member& m : players) {
        if (m.account_id == account_id) return &m;
    }
    return nullptr;
}

Member* Lobby::member_at(PeerRef peer) {
    // Disconnected members hold a peer id of 0, so without this test an id of 0 would match one of
    // them. Above 0 the transport counts too: ENet peer 3 and browser peer 3 are different
    // members.
    if (peer.id <= 0) return nullptr;
    for (Member& m : players) {
        if (m.peer() == peer) return &m;
    }
    return nullptr;
}

plume::Dictionary Lobby::record() const {
    plume::Dictionary members;
    // Keyed by account id as text, so account 42 stands under "42"; the order of joining is not
    // part of the key.
    for (const Member& m : players) members.set(std::to_string(m.account_id), m.record());
    plume::Dictionary out{{"lobby_id", lobby_id},
                          {"room_code", room_code},
                          {"host_account_id", host_account_id},
                          {"max_players", max_players},
                          {"visibility", visibility},
                          {"settings", settings.encode()},
                          {"players", members},
                          {"phase", std::string(to_text(phase))},
                          {"started_at_ms", started_at_ms},
                          {"pending_result", pending_result ? pending_result->encode() : plume::Dictionary()},
                          {"result_reported", result_reported},
                          {"result_post_attempts", result_post_attempts},
                          {"next_result_post_ms", next_result_post_ms},
                          {"state_packet_sequence", state_packet_sequence},
                          {"state_sequence_base", state_sequence_base}};
    // The key is left out while no empty time is running, so its absence differs from a time of 0.
    if (empty_since_ms) out.set("empty_since_ms", *empty_since_ms);
    return out;
}

// ---- members by connection, and sending to them ----

Lobby* MarrowbyServer::_lobby_of(PeerRef peer) {
    // The lookup goes from the connection to a lobby id and from there to the lobby. A connection
    // whose lobby has since been removed gives null, just like one in no lobby.
    const auto it = lobby_of.find(peer);
    if (it == lobby_of.end()) return nullptr;
    const auto lobby = lobbies.find(it->second);
    return lobby == lobbies.end() ? nullptr : &lobby->second;
}

bool MarrowbyServer::_send_reliable_to_peer(PeerRef peer, const plume::Dictionary& event) {
    // False also comes back when the listener is missing, as web_gateway is when its port could
    // not be opened.
    if (peer.id <= 0) return false;
    if (peer.transport == Transport::WebSocket) return web_gateway && web_gateway->send_reliable_event(peer.id, event);
    return network && network->send_reliable_event(peer.id, event);
}

// The result of each send is ignored, so one failing member does not keep the event from the
// others. Members who are away get nothing and nothing is queued for them.
void MarrowbyServer::_broadcast_reliable_to_lobby(const Lobby& lobby, const plume::Dictionary& event) {
    for (const Member& member : lobby.players) {
        if (member.reachable()) _send_reliable_to_peer(member.peer(), event);
    }
}

// Sends the whole lobby and not a change to it, so any later broadcast also brings a member up to
// date who missed this one. The record is built and encoded once for all members.
void MarrowbyServer::_broadcast_lobby(const Lobby& lobby) {
    protocol::LobbyStateEvent state;
    state.lobby = _public_lobby_record(lobby);
    _broadcast_reliable_to_lobby(lobby, protocol::ServerEvent::encode(state));
}

AuthorityWorld* MarrowbyServer::_world_of(const Lobby& lobby) const {
    // The worlds map keeps ownership; the pointer must not be used once the lobby's entry is
    // removed. Null means no world is held for the lobby.
    const auto it = worlds.find(lobby.lobby_id);
    return it == worlds.end() ? nullptr : it->second.get();
}

}  // namespace marrowby
