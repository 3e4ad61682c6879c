#include "game/multiplayer_bridge_base.hpp"

#include <utility>

#include "game/marrowby_lobby_client.hpp"
#include "plume/format.hpp"
#include "plume/log.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

namespace {

std::string action_id_of(const Dictionary& message) {
    return plume::utf8_cut(message.get_string("action_id"), MarrowbyMultiplayerBridgeBase::ACTION_ID_MAX_CHARS);
}

std::optional<std::string> optional_action_id(const Dictionary& message) {
    std::string id = action_id_of(message);
    if (id.empty()) return std::nullopt;
    return id;
}

std::vector<std::string> text_list(const Variant& value) {
    std::vector<std::string> out;
    if (!value.is_array()) return out;
    const Array list = value.as_array();
    for (size_t i = 0; i < list.size(); ++i) out.push_back(list[i].as_text());
    return out;
}

// The loadout an outbound profile carries, with the receiver's defaults filled in.
protocol::LoadoutProfile loadout_of(const Dictionary& message) {
    protocol::LoadoutProfile p;
    p.officer = message.get_string("officer", "company");
    p.left = message.get_string("left");
    p.right = message.get_string("right");
    p.special = message.get_string("special");
    p.skills = text_list(message.get("skills"));
    p.extra_specials = text_list(message.get("extra_specials"));
    return p;
}

bool is_player_state(const Variant& payload) {
    return payload.is_dictionary() && payload.as_dictionary().get_string("kind") == "player_state";
}

std::string website_root_of(const std::string& base_url) {
    std::string root = plume::strip_edges(base_url);
    if (!root.empty() && root.back() == '/') root.pop_back();
    constexpr std::string_view api = "/api";
    if (root.size() >= api.size() && root.compare(root.size() - api.size(), api.size(), api) == 0) {
        root.resize(root.size() - api.size());
    }
    return root;
}

}  // namespace

MarrowbyMultiplayerBridgeBase::MarrowbyMultiplayerBridgeBase() {
    server_events_.on<protocol::LobbyStateEvent>([this](const protocol::LobbyStateEvent& e) {
        Dictionary lobby = e.lobby.encode();
        lobby.set("viewer_id", client_id);
        current_lobby = lobby;
        push_inbound(protocol::LobbyStateRecord{lobby.duplicate(true), true}.encode());
    });
    server_events_.on<protocol::GameStartEvent>([this](const protocol::GameStartEvent& e) {
        push_inbound(protocol::GameStart{e.settings, e.host_id, e.reconnected.value_or(false), e.match_id.value_or(""),
                                         e.profile.value_or(protocol::LoadoutProfile{})}
                         .encode());
    });
    server_events_.on<protocol::GameEvent>([this](const protocol::GameEvent& e) {
        push_inbound(protocol::GameRecord{"server", protocol::WorldEvent::encode(e.payload)}.encode());
    });
    server_events_.on<protocol::PlayerEffect>([this](const protocol::PlayerEffect& e) {
        push_inbound(protocol::GameRecord{"server", protocol::WorldEvent::encode(e.payload)}.encode());
    });
    server_events_.on<protocol::PlayerEffectBatch>([this](const protocol::PlayerEffectBatch& e) {
        std::vector<Variant> payloads;
        payloads.reserve(e.payloads.size());
        for (const auto& payload : e.payloads) payloads.emplace_back(protocol::WorldEvent::encode(payload));
        push_inbound(protocol::GameBatch{"server", std::move(payloads)}.encode());
    });
    server_events_.on<protocol::ErrorEvent>([this](const protocol::ErrorEvent& e) {
        const std::string action_id = e.action_id.value_or("");
        push_error(e.message, &action_id);
    });
    server_events_.on<protocol::DisconnectNotice>([this](const protocol::DisconnectNotice& e) {
        session_ended_by_server_ = true;
        on_disconnect_notice(e.reason);
    });
}

MarrowbyMultiplayerBridgeBase::~MarrowbyMultiplayerBridgeBase() = default;

void MarrowbyMultiplayerBridgeBase::set_http_settings(plume::HttpSettings settings) {
    http_settings_ = std::move(settings);
    has_http_settings_ = true;
    if (lobby_client_) lobby_client_->set_http_settings(http_settings_);
}

void MarrowbyMultiplayerBridgeBase::enter_tree() { ensure_children(); }

void MarrowbyMultiplayerBridgeBase::ensure_children() {
    if (lobby_client_) return;
    lobby_client_ = std::make_shared<MarrowbyLobbyClient>();
    lobby_client_->set_name("LobbyClient");
    if (has_http_settings_) lobby_client_->set_http_settings(http_settings_);
    using Lobbies = MarrowbyLobbyClient;
    lobby_client_->connect(Lobbies::LOBBIES_RECEIVED, this, "_on_lobbies_received",
                           [this](const Array& rows) { on_lobbies_received(rows); });
    lobby_client_->connect(Lobbies::LOBBY_READY, this, "_on_lobby_ready",
                           [this](const Dictionary& lobby) { on_lobby_ready(lobby); });
    lobby_client_->connect(Lobbies::LOBBY_UPDATED, this, "_on_lobby_updated",
                           [this](const Dictionary& lobby) { on_lobby_updated(lobby); });
    lobby_client_->connect(Lobbies::LOBBY_LEFT, this, "_on_lobby_left",
                           [this](const std::string& lobby_id) { on_lobby_left(lobby_id); });
    lobby_client_->connect(Lobbies::REQUEST_FAILED, this, "_on_request_failed",
                           [this](const std::string& message) { on_request_failed(message); });
    add_child(lobby_client_);
}

void MarrowbyMultiplayerBridgeBase::configure(const std::string& base_url, const std::string& token,
                                              const std::string& requested_environment,
                                              const std::string& requested_player_name) {
    ensure_children();
    api_base_url = website_root_of(base_url);
    access_token = plume::strip_edges(token);
    environment = plume::to_lower(requested_environment);
    if (environment != "sandbox" && environment != "live") environment = "sandbox";
    player_name = plume::utf8_cut(plume::strip_edges(requested_player_name), PLAYER_NAME_MAX_CHARS);
    if (player_name.empty()) player_name = "Guard";
    configured = decide_configured();
    lobby_client_->configure(api_base_url, access_token);
    configure_transport();
    if (configured && clears_error_on_configure()) last_error.clear();
}

// ---- outbound ----

Dictionary MarrowbyMultiplayerBridgeBase::control_event_for(const Dictionary& message) {
    const std::string type = message.get_string("type");
    if (type == "profile") return protocol::ProfileEvent{loadout_of(message), optional_action_id(message)}.encode();
    if (type == "ready") return protocol::ReadyEvent{message.get_bool("ready"), optional_action_id(message)}.encode();
    if (type == "start_game") return protocol::StartGameEvent{optional_action_id(message)}.encode();
    if (type == "settings") {
        const Variant& settings = message.get("settings");
        protocol::SettingsEvent event;
        event.action_id = optional_action_id(message);
        const protocol::Decoded<protocol::ShiftSettings> decoded =
            protocol::ShiftSettings::decode(settings.is_dictionary() ? settings : Variant(Dictionary()));
        // Settings outside their bounds are not the host's to send; the server keeps its own.
        if (!decoded) return {};
        event.settings = decoded.value();
        return event.encode();
    }
    return {};
}

void MarrowbyMultiplayerBridgeBase::send_message(const Dictionary& message) {
    const std::string type = message.get_string("type");
    if (type == "list_lobbies") {
        lobby_client_->list_lobbies();
    } else if (type == "create_lobby") {
        lobby_client_->create_lobby(message.get_bool("public", true) ? "public" : "code",
                                    message.get_int("max_players", 4));
    } else if (type == "join_lobby") {
        lobby_client_->join_lobby(message.get_string("code"), message.get_string("lobby_id"));
    } else if (type == "leave_lobby") {
        outbox_ = Array();
        end_server_connection();
        lobby_client_->leave_current();
    } else if (type == "ping") {
        send_ping();
    } else if (type == "profile" || type == "ready" || type == "settings" || type == "start_game") {
        if (type == "profile" && !is_server_connected()) {
            lobby_client_->update_profile(loadout_of(message).encode());
        }
        const Dictionary event = control_event_for(message);
        if (event.empty()) {
            plume::print_error("Marrowby multiplayer " + type + " message has settings out of bounds; not sent.");
            return;
        }
        if (!send_control(event)) queue_outbound(message);
    } else if (type == "game") {
        const Variant& payload = message.get("payload");
        if (!payload.is_dictionary() || !send_game(payload.as_dictionary())) queue_outbound(message);
    } else {
        unsupported_message(type);
    }
}

void MarrowbyMultiplayerBridgeBase::queue_outbound(const Dictionary& message) {
    const std::string type = message.get_string("type");
    auto remove_where = [this](auto&& doomed) {
        Array kept;
        for (size_t i = 0; i < outbox_.size(); ++i) {
            if (!doomed(outbox_[i].as_dictionary())) kept.push_back(outbox_[i]);
        }
        outbox_ = kept;
    };
    if (type == "profile") {
        remove_where([](const Dictionary& q) {
            const std::string t = q.get_string("type");
            return t == "profile" || t == "ready";
        });
    } else if (type == "ready" || type == "settings" || type == "start_game") {
        remove_where([&type](const Dictionary& q) { return q.get_string("type") == type; });
    } else if (type == "game") {
        // Only the newest own state is worth sending late; other payloads belong to their moment.
        if (!is_player_state(message.get("payload"))) return;
        remove_where(
            [](const Dictionary& q) { return q.get_string("type") == "game" && is_player_state(q.get("payload")); });
    }
    if (outbox_.size() >= OUTBOX_LIMIT) outbox_.remove_at(0);
    outbox_.push_back(message.duplicate(true));
}

void MarrowbyMultiplayerBridgeBase::resend_outbox() {
    const Array queued = outbox_;
    outbox_ = Array();
    for (size_t i = 0; i < queued.size(); ++i) send_message(queued[i].as_dictionary());
}

void MarrowbyMultiplayerBridgeBase::poll() {
    if (is_server_connected() && !outbox_.empty()) resend_outbox();
}

// ---- inbound ----

void MarrowbyMultiplayerBridgeBase::push_inbound(Dictionary record) { inbox_.push_back(std::move(record)); }

void MarrowbyMultiplayerBridgeBase::push_error(const std::string& message, const std::string* action_id) {
    protocol::ErrorRecord record{message, std::nullopt};
    if (action_id) record.action_id = *action_id;
    push_inbound(record.encode());
}

void MarrowbyMultiplayerBridgeBase::push_notice(const std::string& message) {
    push_inbound(protocol::Notice{message}.encode());
}

void MarrowbyMultiplayerBridgeBase::clear_queues() {
    inbox_ = Array();
    inbox_read_ = 0;
    outbox_ = Array();
}

Dictionary MarrowbyMultiplayerBridgeBase::pop_message() {
    if (inbox_read_ >= inbox_.size()) {
        inbox_ = Array();
        inbox_read_ = 0;
        return {};
    }
    Dictionary record = inbox_[inbox_read_].as_dictionary();
    ++inbox_read_;
    if (inbox_read_ >= INBOX_COMPACT_AFTER && inbox_read_ * 2 >= inbox_.size()) {
        Array rest;
        for (size_t i = inbox_read_; i < inbox_.size(); ++i) rest.push_back(inbox_[i]);
        inbox_ = rest;
        inbox_read_ = 0;
    }
    return record;
}

// ---- the lobby client's signals ----

void MarrowbyMultiplayerBridgeBase::on_lobbies_received(const Array& rows) {
    std::vector<Variant> lobbies;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].is_dictionary()) continue;
        Dictionary row = rows[i].as_dictionary().duplicate(true);
        const Variant& players = row.get("players");
        const Array members = players.is_array() ? players.as_array() : Array();
        const Variant& count = row.get("player_count");
        row.set("players", count.is_null() ? int64_t(members.size()) : count.as_int());
        std::string host_name = "HOST";
        for (size_t m = 0; m < members.size(); ++m) {
            const Dictionary member = members[m].as_dictionary();
            if (member.get_string("role") != "host") continue;
            host_name = member.get_string("name", "HOST");
            break;
        }
        row.set("host_name", host_name);
        const Variant& settings = row.get("settings");
        row.set("configured", settings.is_dictionary() && !settings.as_dictionary().empty());
        lobbies.emplace_back(std::move(row));
    }
    push_inbound(protocol::PublicLobbies{std::move(lobbies)}.encode());
}

void MarrowbyMultiplayerBridgeBase::on_lobby_ready(const Dictionary& lobby) {
    session_ended_by_server_ = false;
    current_lobby = lobby.duplicate(true);
    client_id = current_lobby.get_string("viewer_id");
    if (client_id.empty()) client_id = "acct:unknown";
    push_inbound(protocol::Connected{client_id}.encode());
    if (current_lobby.get_bool("is_host")) {
        std::string code = current_lobby.get_string("code");
        if (code.empty()) code = current_lobby.get_string("room_code");
        push_inbound(protocol::LobbyCreated{code}.encode());
    }
    push_inbound(protocol::LobbyStateRecord{current_lobby.duplicate(true), false}.encode());
    start_server_connection(current_lobby.get_string("lobby_id"));
}

void MarrowbyMultiplayerBridgeBase::on_lobby_updated(const Dictionary& lobby) {
    if (is_server_connected()) return;
    current_lobby = lobby.duplicate(true);
    current_lobby.set("viewer_id", client_id);
    push_inbound(protocol::LobbyStateRecord{current_lobby.duplicate(true), false}.encode());
    after_lobby_updated();
}

void MarrowbyMultiplayerBridgeBase::on_lobby_left(const std::string& lobby_id) {
    (void)lobby_id;
    clear_queues();
    current_lobby = Dictionary();
    client_id.clear();
    after_lobby_left();
}

void MarrowbyMultiplayerBridgeBase::on_request_failed(const std::string& message) {
    const std::string operation = lobby_client_ ? lobby_client_->last_failed_operation : std::string();
    if ((operation == "profile" || operation == "heartbeat") && is_server_connected()) {
        push_notice(plume::format("WEBSITE LOBBY %s RETRY PENDING // %s",
                                  {plume::to_upper(operation), preserved_state_text()}));
        return;
    }
    last_error = message;
    push_error(message);
}

// ---- the server's traffic ----

void MarrowbyMultiplayerBridgeBase::handle_state_packet(const Variant& packet) {
    if (!packet.is_dictionary()) return;
    const Dictionary record = packet.as_dictionary();
    const Variant& inner = record.get("state");
    const Variant state_value = record.has("state") ? inner : packet;
    if (!state_value.is_dictionary()) return;
    const Dictionary state = state_value.as_dictionary();
    const int64_t tick = record.get_int("server_tick", -1);

    const Variant& players = state.get("players");
    if (players.is_array()) {
        const Array rows = players.as_array();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!rows[i].is_dictionary()) continue;
            Dictionary player = rows[i].as_dictionary().duplicate(true);
            player.set("server_tick", tick);
            handle_player_state(std::move(player));
        }
    }
    const Variant& motion = state.get("player_motion");
    if (motion.is_array()) {
        const Array rows = motion.as_array();
        for (size_t i = 0; i < rows.size(); ++i) {
            const protocol::Decoded<protocol::PlayerMotionRow> row = protocol::PlayerMotionRow::decode(rows[i]);
            if (!row) continue;
            protocol::TeammateState teammate;
            teammate.id = row->id;
            teammate.room = row->room;
            teammate.x = row->x;
            teammate.y = row->y;
            teammate.facing = row->facing;
            teammate.hp = row->hp;
            teammate.max_hp = row->max_hp;
            teammate.life_state = row->life_state;
            teammate.connected = row->connected;
            teammate.server_tick = tick;
            handle_player_state(teammate.encode());
        }
    }
    const Variant& world_value = state.get("world");
    if (world_value.is_dictionary() || !state.has("world")) {
        Dictionary world = world_value.is_dictionary() ? world_value.as_dictionary().duplicate(true) : Dictionary();
        world.set("server_tick", tick);
        Dictionary payload;
        payload.set("kind", "world_snapshot");
        payload.set("world", world);
        push_inbound(protocol::GameRecord{"server", payload}.encode());
    }
    const Variant& local = state.get("local");
    if (local.is_dictionary() && !local.as_dictionary().empty()) {
        Dictionary own = local.as_dictionary().duplicate(true);
        own.set("server_tick", tick);
        Dictionary payload;
        payload.set("kind", "authoritative_local_state");
        payload.set("state", own);
        push_inbound(protocol::GameRecord{"server", payload}.encode());
    }
}

void MarrowbyMultiplayerBridgeBase::handle_player_state(Dictionary state) {
    const std::string id = state.get_string("id");
    if (id.empty() || id == client_id) return;
    state.set("kind", "player_state");
    push_inbound(protocol::GameRecord{id, state}.encode());
}

void MarrowbyMultiplayerBridgeBase::handle_server_event(const Variant& event) {
    if (auto refused = server_events_.dispatch(event)) refusals_.record(0, *refused);
}

}  // namespace marrowby
