/*
 * Carries messages between the game runtime and two channels, the website lobby client and the
 * dedicated server. Outbound, send picks the channel by message type; what the server cannot take
 * goes through queue_outbound into outbox_, and poll sends it again once connected. Inbound, lobby
 * signals and server packets are turned into records in inbox_, which pop hands out in order. Both
 * sides share current_lobby and client_id, set when a lobby becomes ready and emptied when it is
 * left. The server link itself is left to virtual hooks, and ensure_children must have run before
 * send.
 */
#include "game/multiplayer_bridge_base.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "game/marrowby_lobby_client.hpp"
#include "plume/format.hpp"
#include "plume/log.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

namespace {

// An action id as the server takes it: cut to its bound, and none when empty.
std::optional<std::string> optional_action_id(const std::optional<std::string>& id) {
    // An absent id and an empty one come out the same, so the server never gets an empty action id
    // from here.
    if (!id || id->empty()) return std::nullopt;
    return plume::utf8_cut(*id, MarrowbyMultiplayerBridgeBase::ACTION_ID_MAX_CHARS);
}

// The loadout an outbound profile carries, with the receiver's defaults filled in.
protocol::LoadoutProfile loadout_of(const protocol::ProfileChange& message) {
    // Both the website's profile update and the server's profile event are built here, so the two
    // receive the same defaults for fields the message left out.
    protocol::LoadoutProfile p;
    p.officer = message.officer.value_or("company");
    p.left = message.left.value_or("");
    p.right = message.right.value_or("");
    p.special = message.special.value_or("");
    p.skills = message.skills.value_or(std::vector<std::string>{});
    p.extra_specials = message.extra_specials.value_or(std::vector<std::string>{});
    return p;
}

bool is_own_state(const protocol::BridgeMessage::Message& message) {
    // queue_outbound relies on this test to tell the one kind of game message that may wait from
    // those that are dropped.
    const auto* game = std::get_if<protocol::GameMessage>(&message);
    return game && std::holds_alternative<protocol::OwnState>(game->payload);
}

// The lobby calls and control events a message of the runtime is.
template <class M>
constexpr bool is_control =
    std::is_same_v<M, protocol::ProfileChange> || std::is_same_v<M, protocol::ReadyChange> ||
    std::is_same_v<M, protocol::SettingsChange> || std::is_same_v<M, protocol::StartGameRequest>;

std::string website_root_of(const std::string& base_url) {
    // The lobby client's path starts with "/api" itself, so the root must not end in it. The slash
    // goes first so that the suffix can match: "host/api/" becomes "host/api", then "host".
    std::string root = plume::strip_edges(base_url);
    if (!root.empty() && root.back() == '/') root.pop_back();
    constexpr std::string_view api = "/api";
    // The size test comes first because the subtraction is unsigned and would wrap for a root
    // shorter than four characters.
    if (root.size() >= api.size() && root.compare(root.size() - api.size(), api.size(), api) == 0) {
        root.resize(root.size() - api.size());
    }
    return root;
}

}  // namespace

MarrowbyMultiplayerBridgeBase::MarrowbyMultiplayerBridgeBase() = default;

MarrowbyMultiplayerBridgeBase::~MarrowbyMultiplayerBridgeBase() = default;

void MarrowbyMultiplayerBridgeBase::set_http_settings(plume::HttpSettings settings) {
    http_settings_ = std::move(settings);
    // Settings that arrive before the lobby client exists are kept, and this flag tells
    // ensure_children to hand them over when it creates one.
    has_http_settings_ = true;
    if (lobby_client_) lobby_client_->set_http_settings(http_settings_);
}

void MarrowbyMultiplayerBridgeBase::enter_tree() { ensure_children(); }

void MarrowbyMultiplayerBridgeBase::ensure_children() {
    // enter_tree and configure both call this, in either order; whichever comes first builds the
    // client.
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
    // Added last, so the settings and signal handlers are in place before the client enters the
    // tree and can report anything.
    add_child(lobby_client_);
}

void MarrowbyMultiplayerBridgeBase::configure(const std::string& base_url, const std::string& token,
                                              const std::string& requested_environment,
                                              const std::string& requested_player_name) {
    // The bridge may be configured before it enters the tree, and the calls to the lobby client
    // and configure_transport below need the children.
    ensure_children();
    api_base_url = website_root_of(base_url);
    access_token = plume::strip_edges(token);
    environment = plume::to_lower(requested_environment);
    // An unknown name falls back to the sandbox, so a typing error cannot select live: "LIVE"
    // becomes "live", while "prod" becomes "sandbox".
    if (environment != "sandbox" && environment != "live") environment = "sandbox";
    // Trimmed before the cut, so leading blanks do not use up the length; a name of blanks alone
    // ends up as "Guard".
    player_name = plume::utf8_cut(plume::strip_edges(requested_player_name), PLAYER_NAME_MAX_CHARS);
    if (player_name.empty()) player_name = "Guard";
    // Decided only after the URL and token are stored, because the desktop bridge's decision reads
    // those two fields.
    configured = decide_configured();
    lobby_client_->configure(api_base_url, access_token);
    configure_transport();
    // An earlier error survives a configure that leaves the bridge unconfigured, or one where the
    // subclass declines; the desktop bridge declines while it has a client_id.
    if (configured && clears_error_on_configure()) last_error.clear();
}

// ---- outbound ----

std::optional<protocol::ClientEvent::Message> MarrowbyMultiplayerBridgeBase::control_event_for(
    const protocol::BridgeMessage::Message& message) {
    // The four types tested here are the same four that is_control lists. send dereferences the
    // result without a check for those types, so a type added to one list must be added to the
    // other.
    if (const auto* m = std::get_if<protocol::ProfileChange>(&message))
        return protocol::ProfileEvent{loadout_of(*m), optional_action_id(m->action_id)};
    // A message without a ready value counts as not ready.
    if (const auto* m = std::get_if<protocol::ReadyChange>(&message))
        return protocol::ReadyEvent{m->ready.value_or(false), optional_action_id(m->action_id)};
    if (const auto* m = std::get_if<protocol::StartGameRequest>(&message))
        return protocol::StartGameEvent{optional_action_id(m->action_id)};
    if (const auto* m = std::get_if<protocol::SettingsChange>(&message))
        return protocol::SettingsEvent{m->settings.value_or(protocol::ShiftSettings{}),
                                       optional_action_id(m->action_id)};
    return std::nullopt;
}

std::optional<protocol::Action::Message> MarrowbyMultiplayerBridgeBase::action_of(
    const protocol::GamePayloadOut::Message& payload) {
    return std::visit(
        [](const auto& m) -> std::optional<protocol::Action::Message> {
            // The compile-time branch keeps OwnState from being converted to an action at all; it
            // travels as movement input instead.
            if constexpr (std::is_same_v<std::decay_t<decltype(m)>, protocol::OwnState>) return std::nullopt;
            else return protocol::Action::Message(m);
        },
        payload);
}

void MarrowbyMultiplayerBridgeBase::send(const protocol::BridgeMessage::Message& message) {
    std::visit(
        [&](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, protocol::ListLobbies>) {
                lobby_client_->list_lobbies();
            } else if constexpr (std::is_same_v<M, protocol::CreateLobby>) {
                // A request that leaves the fields out creates a public lobby for 4 players.
                lobby_client_->create_lobby(m.public_.value_or(true) ? "public" : "code", m.max_players.value_or(4));
            } else if constexpr (std::is_same_v<M, protocol::JoinLobby>) {
                lobby_client_->join_lobby(m.code.value_or(""), m.lobby_id.value_or(""));
            } else if constexpr (std::is_same_v<M, protocol::LeaveLobby>) {
                // Queued messages belong to the lobby being left and must not reach the next
                // server. The server link ends before the website is asked; current_lobby and the
                // inbox stay until on_lobby_left confirms the leave.
                outbox_.clear();
                end_server_connection();
                lobby_client_->leave_current();
            } else if constexpr (std::is_same_v<M, protocol::PingRequest>) {
                send_ping();
            } else if constexpr (is_control<M>) {
                if constexpr (std::is_same_v<M, protocol::ProfileChange>) {
                    // Without a server the website gets the profile at once, and the failed
                    // send_control below also queues it for the server. When poll resends it the
                    // server is connected, so the website is not called a second time.
                    if (!is_server_connected()) lobby_client_->update_profile(loadout_of(m).encode());
                }
                // Being connected is not enough: a false result from the send also puts the
                // message in the outbox.
                if (!send_control(*control_event_for(message))) queue_outbound(message);
            } else {
                // A message type added to the protocol without a branch here stops the build
                // instead of being lost at run time.
                static_assert(std::is_same_v<M, protocol::GameMessage>);
                // queue_outbound keeps only own states of these, so another game payload that
                // could not be sent is dropped.
                if (!send_game(m.payload)) queue_outbound(message);
            }
        },
        message);
}

void MarrowbyMultiplayerBridgeBase::queue_outbound(const protocol::BridgeMessage::Message& message) {
    auto remove_where = [this](auto&& doomed) {
        outbox_.erase(std::remove_if(outbox_.begin(), outbox_.end(), doomed), outbox_.end());
    };
    using Message = protocol::BridgeMessage::Message;
    // A new profile also removes a queued ready change, so a ready given before the change is not
    // sent after it. With [ready, settings] queued, a profile leaves [settings, profile]; a ready
    // that follows is kept behind it.
    if (std::holds_alternative<protocol::ProfileChange>(message)) {
        remove_where([](const Message& q) {
            return std::holds_alternative<protocol::ProfileChange>(q) ||
                   std::holds_alternative<protocol::ReadyChange>(q);
        });
    } else if (std::holds_alternative<protocol::ReadyChange>(message) ||
               std::holds_alternative<protocol::SettingsChange>(message) ||
               std::holds_alternative<protocol::StartGameRequest>(message)) {
        // An equal index means the same message type, so the newest replaces the older one and
        // moves to the end: ready true followed by ready false leaves only false.
        remove_where([&message](const Message& q) { return q.index() == message.index(); });
    } else if (std::holds_alternative<protocol::GameMessage>(message)) {
        // Only the newest own state is worth sending late; other payloads belong to their moment.
        if (!is_own_state(message)) return;
        remove_where(is_own_state);
    }
    // Checked after the replacements, so a message that supersedes another does not push out an
    // unrelated one. When the box is still full, the oldest entry goes.
    if (outbox_.size() >= OUTBOX_LIMIT) outbox_.erase(outbox_.begin());
    outbox_.push_back(message);
}

void MarrowbyMultiplayerBridgeBase::resend_outbox() {
    // The box is emptied before sending because send may queue a message again. Looping over
    // outbox_ itself would then change it under the loop, and a message that keeps failing could
    // hold the loop for ever.
    const std::vector<protocol::BridgeMessage::Message> queued = std::exchange(outbox_, {});
    for (const auto& message : queued) send(message);
}

void MarrowbyMultiplayerBridgeBase::poll() {
    if (is_server_connected() && !outbox_.empty()) resend_outbox();
}

// ---- inbound ----

void MarrowbyMultiplayerBridgeBase::push_inbound(protocol::BridgeRecord::Message record) {
    inbox_.push_back(std::move(record));
}

void MarrowbyMultiplayerBridgeBase::push_error(const std::string& message, const std::string* action_id) {
    protocol::ErrorRecord record{message, std::nullopt};
    // A null pointer leaves the record without an action id, while a pointer to an empty string
    // gives it an empty one.
    if (action_id) record.action_id = *action_id;
    push_inbound(std::move(record));
}

void MarrowbyMultiplayerBridgeBase::push_notice(const std::string& message) { push_inbound(protocol::Notice{message}); }

void MarrowbyMultiplayerBridgeBase::clear_queues() {
    inbox_.clear();
    // The read position must go back with the inbox, or pop would skip the first records that
    // arrive afterwards.
    inbox_read_ = 0;
    outbox_.clear();
}

std::optional<protocol::BridgeRecord::Message> MarrowbyMultiplayerBridgeBase::pop() {
    // Entries before inbox_read_ are already handed out. Once the reader has caught up, the spent
    // entries are dropped in one go and the position starts again at zero.
    if (inbox_read_ >= inbox_.size()) {
        inbox_.clear();
        inbox_read_ = 0;
        return std::nullopt;
    }
    // Moved out before the compaction below, which may erase the slot it came from.
    std::optional<protocol::BridgeRecord::Message> record(std::move(inbox_[inbox_read_]));
    ++inbox_read_;
    // Erasing at the front on every pop would shift the whole queue each time. This waits until at
    // least half is spent, so no more records are moved than were read: with the threshold met,
    // 100 read of 180 shifts the remaining 80.
    if (inbox_read_ >= INBOX_COMPACT_AFTER && inbox_read_ * 2 >= inbox_.size()) {
        inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<std::ptrdiff_t>(inbox_read_));
        inbox_read_ = 0;
    }
    return record;
}

// ---- the lobby client's signals ----

void MarrowbyMultiplayerBridgeBase::on_lobbies_received(const Array& rows) {
    std::vector<Variant> lobbies;
    for (size_t i = 0; i < rows.size(); ++i) {
        // A malformed row is left out by itself; the rest of the list still arrives, and an empty
        // list is pushed too.
        if (!rows[i].is_dictionary()) continue;
        Dictionary row = rows[i].as_dictionary().duplicate(true);
        const Variant& players = row.get("players");
        // The member list is taken out first because "players" is overwritten with a number below,
        // and the host search still needs the members.
        const Array members = players.is_array() ? players.as_array() : Array();
        const Variant& count = row.get("player_count");
        // The service's own count wins over the list: three listed members give 3 only when
        // player_count is null.
        row.set("players", count.is_null() ? int64_t(members.size()) : count.as_int());
        std::string host_name = "HOST";
        for (size_t m = 0; m < members.size(); ++m) {
            const Dictionary member = members[m].as_dictionary();
            // The first member with the host role decides; "HOST" stays when there is none or when
            // that member has no name.
            if (member.get_string("role") != "host") continue;
            host_name = member.get_string("name", "HOST");
            break;
        }
        row.set("host_name", host_name);
        const Variant& settings = row.get("settings");
        // Missing, mistyped and empty settings all count as not configured.
        row.set("configured", settings.is_dictionary() && !settings.as_dictionary().empty());
        lobbies.emplace_back(std::move(row));
    }
    push_inbound(protocol::PublicLobbies{std::move(lobbies)});
}

void MarrowbyMultiplayerBridgeBase::on_lobby_ready(const Dictionary& lobby) {
    // A newly created or joined lobby lifts the block that a server's disconnect notice put on
    // reconnecting.
    session_ended_by_server_ = false;
    current_lobby = lobby.duplicate(true);
    client_id = current_lobby.get_string("viewer_id");
    // client_id is kept from being empty because an empty one stands for no lobby, as after
    // on_lobby_left.
    if (client_id.empty()) client_id = "acct:unknown";
    push_inbound(protocol::Connected{client_id});
    if (current_lobby.get_bool("is_host")) {
        std::string code = current_lobby.get_string("code");
        // "room_code" is read only when "code" is missing or empty.
        if (code.empty()) code = current_lobby.get_string("room_code");
        push_inbound(protocol::LobbyCreated{code});
    }
    push_inbound(protocol::LobbyStateRecord{current_lobby.duplicate(true), false});
    // Started last, so that an allocation failing at once puts its error behind the records that
    // announce the lobby.
    start_server_connection(current_lobby.get_string("lobby_id"));
}

void MarrowbyMultiplayerBridgeBase::on_lobby_updated(const Dictionary& lobby) {
    // While the dedicated server is connected it sends the lobby state itself, and a website reply
    // must not overwrite it.
    if (is_server_connected()) return;
    current_lobby = lobby.duplicate(true);
    // The id taken when the lobby became ready is put back, so an update cannot lose or change who
    // the viewer is.
    current_lobby.set("viewer_id", client_id);
    push_inbound(protocol::LobbyStateRecord{current_lobby.duplicate(true), false});
    after_lobby_updated();
}

void MarrowbyMultiplayerBridgeBase::on_lobby_left(const std::string& lobby_id) {
    (void)lobby_id;
    // Unread inbound records go as well, so nothing from the old lobby shows up after the leave.
    // The hook runs last and finds the lobby and client_id already empty.
    clear_queues();
    current_lobby = Dictionary();
    client_id.clear();
    after_lobby_left();
}

void MarrowbyMultiplayerBridgeBase::on_request_failed(const std::string& message) {
    const std::string operation = lobby_client_ ? lobby_client_->last_failed_operation : std::string();
    // With the game server connected, a failed profile or heartbeat request does not stop play, so
    // it becomes a notice and last_error stays as it was. Without that connection, or for another
    // operation, it is a full error.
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
    // A packet either wraps its content in "state" or is the content itself. The test is whether
    // the key exists, so a "state" that is not a dictionary drops the packet instead of being read
    // as the bare form.
    const Variant state_value = record.has("state") ? inner : packet;
    if (!state_value.is_dictionary()) return;
    const Dictionary state = state_value.as_dictionary();
    // The tick is read from the outer record in both forms and is -1 when absent; it is stamped on
    // everything pushed below.
    const int64_t tick = record.get_int("server_tick", -1);

    const Variant& players = state.get("players");
    if (players.is_array()) {
        const Array rows = players.as_array();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!rows[i].is_dictionary()) continue;
            Dictionary player = rows[i].as_dictionary().duplicate(true);
            // Overwrites a tick the row may carry, so everything from one packet has the same one.
            player.set("server_tick", tick);
            handle_player_state(std::move(player));
        }
    }
    const Variant& motion = state.get("player_motion");
    if (motion.is_array()) {
        const Array rows = motion.as_array();
        for (size_t i = 0; i < rows.size(); ++i) {
            const protocol::Decoded<protocol::PlayerMotionRow> row = protocol::PlayerMotionRow::decode(rows[i]);
            // A row that does not decode is skipped alone. Rows that do are brought into the same
            // teammate form as the "players" rows, so both kinds pass through the same id filter.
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
    // An absent world still yields a snapshot that carries only the tick, while a world of the
    // wrong type yields none.
    if (world_value.is_dictionary() || !state.has("world")) {
        Dictionary world = world_value.is_dictionary() ? world_value.as_dictionary().duplicate(true) : Dictionary();
        world.set("server_tick", tick);
        Dictionary payload;
        payload.set(protocol::GamePayloadIn::key, protocol::WorldSnapshot::wire_name);
        payload.set("world", world);
        push_inbound(protocol::GameRecord{"server", payload});
    }
    const Variant& local = state.get("local");
    // The player's own state comes only through here, since handle_player_state filters out rows
    // with the player's id. An empty one is not pushed.
    if (local.is_dictionary() && !local.as_dictionary().empty()) {
        Dictionary own = local.as_dictionary().duplicate(true);
        own.set("server_tick", tick);
        Dictionary payload;
        payload.set(protocol::GamePayloadIn::key, protocol::AuthoritativeLocalState::wire_name);
        payload.set("state", own);
        push_inbound(protocol::GameRecord{"server", payload});
    }
}

void MarrowbyMultiplayerBridgeBase::handle_player_state(Dictionary state) {
    const std::string id = state.get_string("id");
    // A row without an id cannot be matched to a teammate, and the player's own row would
    // otherwise appear as a teammate of themselves.
    if (id.empty() || id == client_id) return;
    state.set(protocol::GamePayloadIn::key, protocol::TeammateState::wire_name);
    push_inbound(protocol::GameRecord{id, state});
}

void MarrowbyMultiplayerBridgeBase::handle_server_event(const Variant& event) {
    // An event that is refused is recorded and goes no further; no error record reaches the
    // runtime.
    if (auto refused = protocol::receive<protocol::ServerEvent>(event, server_events_)) refusals_.record(0, *refused);
}

void MarrowbyMultiplayerBridgeBase::take_server_event(const protocol::ServerEvent::Message& event) {
    // For events already in typed form: they reach the same handlers without the refusal step
    // above.
    protocol::deliver<protocol::ServerEvent>(event, server_events_);
}

void MarrowbyMultiplayerBridgeBase::ServerEvents::on(const protocol::LobbyStateEvent& event) {
    Dictionary lobby = event.lobby.encode();
    // The viewer is filled in from this client's own id, as the website updates do. The flag on
    // the record below is true for the server's state and false for the website's.
    lobby.set("viewer_id", bridge_.client_id);
    bridge_.current_lobby = lobby;
    bridge_.push_inbound(protocol::LobbyStateRecord{lobby.duplicate(true), true});
}

void MarrowbyMultiplayerBridgeBase::ServerEvents::on(const protocol::GameStartEvent& event) {
    // Fields the server left out get neutral values, so the runtime receives a complete record:
    // not reconnected, an empty match id and a default profile.
    bridge_.push_inbound(protocol::GameStart{event.settings, event.host_id, event.reconnected.value_or(false),
                                             event.match_id.value_or(""),
                                             event.profile.value_or(protocol::LoadoutProfile{})});
}

void MarrowbyMultiplayerBridgeBase::ServerEvents::on(const protocol::GameEvent& event) {
    bridge_.push_inbound(protocol::GameRecord{"server", protocol::WorldEvent::encode(event.payload)});
}

void MarrowbyMultiplayerBridgeBase::ServerEvents::on(const protocol::PlayerEffect& event) {
    // Pushed in the same form as a GameEvent, so the runtime handles both alike.
    bridge_.push_inbound(protocol::GameRecord{"server", protocol::WorldEvent::encode(event.payload)});
}

void MarrowbyMultiplayerBridgeBase::ServerEvents::on(const protocol::PlayerEffectBatch& event) {
    std::vector<Variant> payloads;
    payloads.reserve(event.payloads.size());
    for (const auto& payload : event.payloads) payloads.emplace_back(protocol::WorldEvent::encode(payload));
    // The whole batch becomes one record, so a single pop delivers its payloads together and in
    // the server's order.
    bridge_.push_inbound(protocol::GameBatch{"server", std::move(payloads)});
}

void MarrowbyMultiplayerBridgeBase::ServerEvents::on(const protocol::ErrorEvent& event) {
    const std::string action_id = event.action_id.value_or("");
    // The id is passed even when the event had none, so records from here have the field set,
    // possibly to an empty string.
    bridge_.push_error(event.message, &action_id);
}

void MarrowbyMultiplayerBridgeBase::ServerEvents::on(const protocol::DisconnectNotice& event) {
    // Set before the hook runs, so nothing the hook sets off can start a reconnect; it stays set
    // until the next lobby is ready.
    bridge_.session_ended_by_server_ = true;
    bridge_.on_disconnect_notice(event.reason);
}

}  // namespace marrowby
