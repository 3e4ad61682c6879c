// The shift's start, the state stream to the members and the dispatch of world events.
#include <algorithm>

#include "kit/dedicated_server.hpp"
#include "plume/bytes_codec.hpp"
#include "plume/json.hpp"
#include "plume/format.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"
#include "plume/text_rules.hpp"
#include "server/marrowby_server.hpp"
#include "server/marrowby_websocket_gateway.hpp"

namespace marrowby {

namespace {

bool is_native(const plume::Dictionary& member) { return member.get_string("transport") != "websocket"; }

}  // namespace

// ---- pure parts ----

MarrowbyServer::StreamDue MarrowbyServer::_stream_due(int64_t tick) {
    StreamDue due;
    if (tick <= 0) return due;
    due.delta = tick % DELTA_EVERY_TICKS == 0;
    due.full = tick % FULL_SNAPSHOT_EVERY_TICKS == 0;
    return due;
}

size_t MarrowbyServer::_packet_bytes(const plume::Dictionary& packet) {
    return plume::encode_bytes(plume::Variant(packet)).bytes.size();
}

std::optional<plume::Dictionary> MarrowbyServer::_fit_delta(const std::function<protocol::StatePacket(int64_t)>& build,
                                                            bool native) {
    const auto fits = [](const plume::Dictionary& packet) {
        return _packet_bytes(packet) <= static_cast<size_t>(UNRELIABLE_STATE_PAYLOAD_BUDGET);
    };
    int64_t limit = DELTA_ENEMY_MOTION_LIMIT;
    protocol::StatePacket packet = build(limit);
    plume::Dictionary encoded = packet.encode();
    while (!fits(encoded) && limit > 0) {
        limit = std::max<int64_t>(0, limit - 2);
        packet = build(limit);
        encoded = packet.encode();
    }
    // The browser listener takes any size up to its own limit.
    if (fits(encoded) || !native) return encoded;
    packet.state.player_motion.reset();
    encoded = packet.encode();
    if (fits(encoded)) return encoded;
    packet.state.world.reset();
    packet.state.players.reset();
    encoded = packet.encode();
    if (fits(encoded)) return encoded;
    return std::nullopt;
}

plume::Array MarrowbyServer::_world_event_array(const plume::Variant& value) {
    plume::Array out;
    if (!value.is_array()) return out;
    for (const plume::Variant& item : value.as_array()) {
        if (item.is_dictionary()) out.push_back(item);
    }
    return out;
}

MarrowbyServer::WorldEventBatch MarrowbyServer::_group_world_events(const plume::Array& events) {
    WorldEventBatch batch;
    for (const plume::Variant& item : _world_event_array(events)) {
        const plume::Dictionary event = item.as_dictionary();
        const int64_t target = event.get_int("target", 0);
        const plume::Variant payload = event.get("payload");
        auto message =
            protocol::WorldEvent::decode(payload.is_dictionary() ? payload : plume::Variant(plume::Dictionary()));
        if (!message) continue;
        if (target <= 0) {
            batch.lobby_wide.push_back(std::move(message.value()));
            continue;
        }
        auto it = std::find_if(batch.targeted.begin(), batch.targeted.end(),
                               [target](const auto& entry) { return entry.first == target; });
        if (it == batch.targeted.end()) {
            batch.targeted.emplace_back(target, std::vector<protocol::WorldEvent::Message>{});
            it = batch.targeted.end() - 1;
        }
        it->second.push_back(std::move(message.value()));
    }
    return batch;
}

int64_t MarrowbyServer::_shift_seed(int64_t unix_seconds, const std::string& lobby_id) {
    return unix_seconds ^ static_cast<int64_t>(plume::fnv1a_32(lobby_id));
}

// ---- shift start ----

void MarrowbyServer::_begin_shift(plume::Dictionary& lobby) {
    if (lobby.get_string("phase") != "lobby") return;
    const std::string lobby_id = lobby.get_string("lobby_id");
    std::unique_ptr<AuthorityWorld> world = _create_authority_world();
    if (!world) {
        plume::print_error("Marrowby authority world could not be loaded after server startup.");
        return;
    }
    const plume::SceneTree* tree = get_tree();
    const int64_t unix_seconds = (tree ? tree->clock() : plume::system_clock())->unix_seconds();
    const plume::Variant settings = lobby.get("settings");
    world->configure(lobby_id, settings.is_dictionary() ? settings.as_dictionary() : plume::Dictionary(),
                     _shift_seed(unix_seconds, lobby_id));
    const plume::Variant players = lobby.get("players");
    if (players.is_dictionary()) {
        for (const plume::Variant& entry : players.as_dictionary().values()) {
            const plume::Dictionary member = entry.as_dictionary();
            const plume::Variant profile = member.get("profile");
            std::string name = member.get_string("display_name");
            if (name.empty()) name = "Guard";
            std::string role = member.get_string("role");
            if (role.empty()) role = "player";
            world->add_player(member.get_int("account_id", 0), name, role,
                              profile.is_dictionary() ? profile.as_dictionary() : plume::Dictionary(),
                              member.get_int("peer_id", 0));
        }
    }
    worlds[lobby_id] = std::move(world);
    lobby.set("phase", "active");
    lobby.set("started_at_ms", now_ms());
    lobby.set("pending_result", plume::Dictionary());
    lobby.set("result_reported", false);
    lobby.set("result_post_attempts", int64_t(0));
    lobby.set("next_result_post_ms", int64_t(0));
    lobby.set("state_packet_sequence", int64_t(0));
    lobbies.set(lobby_id, lobby);

    protocol::GameStartEvent start;
    start.host_id = "acct:" + std::to_string(lobby.get_int("host_account_id", 0));
    if (auto decoded = protocol::ShiftSettings::decode(settings)) start.settings = decoded.value();
    const plume::Dictionary event = protocol::ServerEvent::encode(start);
    for (const plume::Variant& entry : lobby.get("players").as_dictionary().values()) {
        const plume::Dictionary member = entry.as_dictionary();
        if (!member.get_bool("connected") || member.get_int("peer_id", 0) <= 0) continue;
        _send_reliable_to_transport(member.get_int("peer_id", 0), member.get_string("transport"), event);
    }
    _send_state(lobby, true);
    // The members' lobby record says the shift runs: one who leaves it early finds the lobby as
    // it is, not as it was before the start.
    _broadcast_lobby(lobby);
}

void MarrowbyServer::_retire_world(plume::Dictionary& lobby) {
    const std::string lobby_id = lobby.get_string("lobby_id");
    if (AuthorityWorld* world = _world_of(lobby)) {
        lobby.set("state_sequence_base", lobby.get_int("state_sequence_base", 0) + world->tick() + 1);
    }
    worlds.erase(lobby_id);
}

// ---- the stream ----

namespace {

void continue_state_sequence(protocol::StatePacket& packet, const plume::Dictionary& lobby) {
    if (packet.state_sequence && *packet.state_sequence >= 0) {
        *packet.state_sequence += lobby.get_int("state_sequence_base", 0);
    }
}

}  // namespace

void MarrowbyServer::_send_state(plume::Dictionary& lobby, bool full) {
    if (!_world_of(lobby)) return;
    if (!full) lobby.set("state_packet_sequence", lobby.get_int("state_packet_sequence", 0) + 1);
    const plume::Variant players = lobby.get("players");
    if (!players.is_dictionary()) return;
    for (const plume::Variant& entry : players.as_dictionary().values()) {
        _send_state_to_member(lobby, entry.as_dictionary(), full);
    }
}

void MarrowbyServer::_send_state_to_member(plume::Dictionary& lobby, const plume::Dictionary& member, bool full) {
    const std::string lobby_id = lobby.get_string("lobby_id");
    AuthorityWorld* world = _world_of(lobby);
    const int64_t peer_id = member.get_int("peer_id", 0);
    if (!world || !member.get_bool("connected") || peer_id <= 0) return;
    const int64_t account_id = member.get_int("account_id", 0);
    const bool native = is_native(member);

    if (full) {
        protocol::StatePacket packet = world->snapshot_for(account_id, true, DELTA_ENEMY_MOTION_LIMIT);
        continue_state_sequence(packet, lobby);
        packet.lobby_id = lobby_id;
        const plume::Dictionary encoded = packet.encode();
        // The listeners drop an oversized packet without a word; say so, but not every time.
        const size_t size = native ? plume::json_compact_size(encoded, PACKET_LIMIT_BYTES) : _packet_bytes(encoded);
        if (size > static_cast<size_t>(PACKET_LIMIT_BYTES)) {
            const int64_t now = now_ms();
            auto logged = oversized_snapshot_logged_ms.find(lobby_id);
            if (logged == oversized_snapshot_logged_ms.end() || now - logged->second >= OVERSIZED_SNAPSHOT_LOG_MS) {
                oversized_snapshot_logged_ms[lobby_id] = now;
                plume::print_error(plume::format("Marrowby full snapshot exceeds the packet limit: lobby %s, %d bytes",
                                                 {plume::log_safe_text(lobby_id), static_cast<int64_t>(size)}));
            }
        }
        if (native) {
            if (network) network->send_snapshot(peer_id, encoded);
        } else if (web_gateway) {
            web_gateway->send_snapshot(peer_id, encoded);
        }
        return;
    }

    const int64_t sequence = lobby.get_int("state_packet_sequence", 0);
    const auto build = [&](int64_t limit) {
        protocol::StatePacket packet = world->snapshot_for(account_id, false, limit);
        continue_state_sequence(packet, lobby);
        packet.lobby_id = lobby_id;
        packet.packet_sequence = sequence;
        return packet;
    };
    const std::optional<plume::Dictionary> delta = _fit_delta(build, native);
    if (!delta) return;
    if (native) {
        if (network) network->send_delta(peer_id, *delta);
    } else if (web_gateway) {
        web_gateway->send_delta(peer_id, *delta);
    }
}

// ---- world events ----

void MarrowbyServer::_dispatch_world_events(plume::Dictionary& lobby, const plume::Array& events) {
    if (events.empty()) return;
    const WorldEventBatch batch = _group_world_events(events);
    const plume::Variant players_value = lobby.get("players");
    const plume::Dictionary players =
        players_value.is_dictionary() ? players_value.as_dictionary() : plume::Dictionary();
    const auto reachable = [](const plume::Dictionary& member) {
        return member.get_bool("connected") && member.get_int("peer_id", 0) > 0;
    };
    for (const protocol::WorldEvent::Message& payload : batch.lobby_wide) {
        const plume::Dictionary event = protocol::ServerEvent::encode(protocol::GameEvent{payload});
        for (const plume::Variant& entry : players.values()) {
            const plume::Dictionary member = entry.as_dictionary();
            if (!reachable(member)) continue;
            _send_reliable_to_transport(member.get_int("peer_id", 0), member.get_string("transport"), event);
        }
    }
    for (const auto& [account_id, payloads] : batch.targeted) {
        const plume::Variant entry = players.get(std::to_string(account_id), plume::Variant());
        if (!entry.is_dictionary()) continue;
        const plume::Dictionary member = entry.as_dictionary();
        if (!reachable(member)) continue;
        const plume::Dictionary event = payloads.size() == 1
                                            ? protocol::ServerEvent::encode(protocol::PlayerEffect{payloads.front()})
                                            : protocol::ServerEvent::encode(protocol::PlayerEffectBatch{payloads});
        _send_reliable_to_transport(member.get_int("peer_id", 0), member.get_string("transport"), event);
    }
}

// ---- the step ----

void MarrowbyServer::_step_lobby_world(const std::string&, plume::Dictionary& lobby, double delta) {
    if (lobby.get_string("phase") != "active") return;
    AuthorityWorld* world = _world_of(lobby);
    if (!world) return;
    _dispatch_world_events(lobby, _world_event_array(world->step(delta)));
    const StreamDue due = _stream_due(world->tick());
    if (due.delta) _send_state(lobby, false);
    if (due.full) _send_state(lobby, true);
    if (world->is_finished()) _finish_shift(lobby, *world);
}

}  // namespace marrowby
