// The shift's start, the state stream to the members and the dispatch of world events.
#include <algorithm>

#include "kit/dedicated_server.hpp"
#include "kit/wire.hpp"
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

// A transport other than WebSocket counts as native, so a new one would take the payload budget
// and the network path.
bool is_native(const Member& member) { return member.transport != Transport::WebSocket; }

}  // namespace

// ---- pure parts ----

MarrowbyServer::StreamDue MarrowbyServer::_stream_due(int64_t tick) {
    StreamDue due;
    // Tick 0 is a multiple of both intervals, so without this guard a world that has not stepped
    // would be due for both.
    if (tick <= 0) return due;
    due.delta = tick % DELTA_EVERY_TICKS == 0;
    due.full = tick % FULL_SNAPSHOT_EVERY_TICKS == 0;
    return due;
}

// Encodes the whole packet just to count its bytes, so it is kept for a snapshot the gateway has
// refused.
size_t MarrowbyServer::_packet_bytes(const plume::Dictionary& packet) {
    return plume::encode_bytes(plume::Variant(packet)).bytes.size();
}

// Collects what does not differ between members at this tick. A snapshot's rows are full player
// rows and a delta's are motion rows, so a share built for one kind cannot serve the other.
MarrowbyServer::SharedState MarrowbyServer::_shared_state(AuthorityWorld& world, bool full) {
    protocol::StateBody body = world.shared_state(full);
    SharedState shared;
    shared.world = &world;
    shared.tick = world.tick();
    shared.full = full;
    if (body.world) shared.world_record = body.world->encode();
    if (full && body.players) {
        for (const protocol::PlayerRow& row : *body.players) shared.rows.push_back(row.encode());
    } else if (!full && body.player_motion) {
        for (const protocol::PlayerMotionRow& row : *body.player_motion) shared.rows.push_back(row.encode());
    }
    return shared;
}

// Shrinks a delta in steps until its encoding fits: all enemy rows, then fewer, then no player
// motion, then no world. Every attempt rewrites out, so on a fit it holds the encoding of the
// record returned. When given, encodes counts the attempts.
std::optional<plume::Dictionary> MarrowbyServer::_fit_delta(DeltaParts parts, bool native, std::vector<uint8_t>& out,
                                                            size_t& json_size_bound, int* encodes) {
    const size_t budget = static_cast<size_t>(UNRELIABLE_STATE_PAYLOAD_BUDGET);
    // Later changes to state are never put back into parts.record: the fitting relies on this
    // handle sharing its contents with the record.
    plume::Dictionary state = parts.record.get("state").as_dictionary();
    // The record's own encoding, without the call's number before it.
    const auto fits = [&] {
        if (encodes) ++*encodes;
        if (!corvane::encode_packet_into(corvane::WireCall::client_delta, parts.record, out, json_size_bound))
            return false;
        // The byte taken off is the call's number: with a budget of 1000, an out of 1001 bytes
        // still fits.
        return out.size() - 1 <= budget;
    };
    plume::Array rows;
    for (const protocol::EnemyMotionRow& row : parts.rows) rows.push_back(row.encode());
    const auto with_rows = [&](size_t count) {
        // Copied because the shared record serves the other members too; one member's enemy rows
        // set on it directly would reach their packets.
        plume::Dictionary world = parts.shared->world_record.duplicate();
        world.set("enemy_motion", count == rows.size() ? rows : rows.slice(0, int64_t(count)));
        state.set("world", world);
    };
    with_rows(rows.size());
    state.set("player_motion", parts.shared->rows);
    bool fit = fits();
    // Each lower limit that leaves fewer rows: a limit above the rows there are changes nothing.
    for (int64_t limit = DELTA_ENEMY_MOTION_LIMIT - 2; !fit && limit >= 0 && !rows.empty(); limit -= 2) {
        // With a limit of 10 and 5 rows, 8 and 6 are skipped, as they would repeat the encoding
        // that just failed, and 4, 2 and 0 are tried. Rows are cut from the end, so the front of
        // the list survives longest.
        if (size_t(limit) >= rows.size()) continue;
        with_rows(size_t(limit));
        fit = fits();
        if (limit == 0) break;
    }
    // The browser listener takes any size up to its own limit.
    if (fit || !native) return parts.record;
    // The world still holds the smallest row count tried. It is given up last, after player
    // motion.
    state.erase("player_motion");
    if (fits()) return parts.record;
    state.erase("world");
    if (fits()) return parts.record;
    return std::nullopt;
}

// Anything but an array gives an empty result, and items that are not dictionaries are dropped, so
// callers can pass raw values.
plume::Array MarrowbyServer::_world_event_array(const plume::Variant& value) {
    plume::Array out;
    if (!value.is_array()) return out;
    for (const plume::Variant& item : value.as_array()) {
        if (item.is_dictionary()) out.push_back(item);
    }
    return out;
}

// Splits events by target, keeping arrival order within each group. Targets 7, 0, 9, 7 give one
// lobby-wide message, then 7 with the first and fourth, and 9 with the third. A missing target
// reads as 0 and so goes lobby-wide.
MarrowbyServer::WorldEventBatch MarrowbyServer::_group_world_events(const plume::Array& events) {
    WorldEventBatch batch;
    for (const plume::Variant& item : _world_event_array(events)) {
        const plume::Dictionary event = item.as_dictionary();
        const int64_t target = event.get_int("target", 0);
        const plume::Variant payload = event.get("payload");
        auto message =
            protocol::WorldEvent::decode(payload.is_dictionary() ? payload : plume::Variant(plume::Dictionary()));
        // A payload that fails its declaration loses this one event; the rest of the batch goes
        // on.
        if (!message) continue;
        if (target <= 0) {
            batch.lobby_wide.push_back(std::move(message.value()));
            continue;
        }
        auto it = std::find_if(batch.targeted.begin(), batch.targeted.end(),
                               [target](const auto& entry) { return entry.first == target; });
        if (it == batch.targeted.end()) {
            batch.targeted.emplace_back(target, std::vector<protocol::WorldEvent::Message>{});
            // Taken anew because emplace_back can move the vector's storage and leave the old
            // iterator invalid.
            it = batch.targeted.end() - 1;
        }
        it->second.push_back(std::move(message.value()));
    }
    return batch;
}

// Mixing in the id's hash gives lobbies that start in the same second different seeds, unless
// their ids hash alike. The same second and id repeat the seed.
int64_t MarrowbyServer::_shift_seed(int64_t unix_seconds, const std::string& lobby_id) {
    return unix_seconds ^ static_cast<int64_t>(plume::fnv1a_32(lobby_id));
}

// ---- shift start ----

void MarrowbyServer::_begin_shift(Lobby& lobby) {
    // A repeated start is ignored here, so it cannot replace a running world.
    if (lobby.phase != Phase::Lobby) return;
    const std::string& lobby_id = lobby.lobby_id;
    std::unique_ptr<AuthorityWorld> world = _create_authority_world();
    // The lobby is still unchanged at this point, so a failed load leaves it in its lobby phase
    // and a later start can try again.
    if (!world) {
        plume::print_error("Marrowby authority world could not be loaded after server startup.");
        return;
    }
    const plume::SceneTree* tree = get_tree();
    const int64_t unix_seconds = (tree ? tree->clock() : plume::system_clock())->unix_seconds();
    world->configure(lobby_id, lobby.settings.encode(), _shift_seed(unix_seconds, lobby_id));
    for (const Member& member : lobby.players) {
        world->add_player(member.account_id, member.display_name.empty() ? "Guard" : member.display_name,
                          member.role.empty() ? "player" : member.role, member.profile.encode(), member.peer_id);
    }
    // Must come before _send_state below, which looks the world up and returns silently if there
    // is none.
    worlds[lobby_id] = std::move(world);
    lobby.phase = Phase::Active;
    lobby.started_at_ms = now_ms();
    lobby.pending_result.reset();
    lobby.result_reported = false;
    lobby.result_post_attempts = 0;
    lobby.next_result_post_ms = 0;
    // Delta numbering restarts with the shift, but state_sequence_base is left alone because it
    // carries on from retired worlds.
    lobby.state_packet_sequence = 0;

    protocol::GameStartEvent start;
    start.host_id = "acct:" + std::to_string(lobby.host_account_id);
    start.settings = lobby.settings;
    const plume::Dictionary event = protocol::ServerEvent::encode(start);
    for (const Member& member : lobby.players) {
        if (member.reachable()) _send_reliable_to_peer(member.peer(), event);
    }
    // Follows the start event, so that members are told of the shift before its first snapshot is
    // sent.
    _send_state(lobby, true);
    // The members' lobby record says the shift runs: one who leaves it early finds the lobby as
    // it is, not as it was before the start.
    _broadcast_lobby(lobby);
}

void MarrowbyServer::_retire_world(Lobby& lobby) {
    // Read before the erase, while the tick can still be had. From base 0, a world retired at tick
    // 500 makes the base 501, so the next world's state 0 goes out as 501 and not as a repeat.
    if (AuthorityWorld* world = _world_of(lobby)) lobby.state_sequence_base += world->tick() + 1;
    worlds.erase(lobby.lobby_id);
}

// ---- the stream ----

void MarrowbyServer::_send_state(Lobby& lobby, bool full) {
    AuthorityWorld* world = _world_of(lobby);
    if (!world) return;
    // Counted once per delta round, not per member, so all members' packets from one round carry
    // the same number.
    if (!full) ++lobby.state_packet_sequence;
    // Built once for all the members, each of whose packets is assembled from it.
    stream_share_ = _shared_state(*world, full);
    for (const Member& member : lobby.players) _send_state_to_member(lobby, member, full);
    // The share holds a plain pointer to the world, so it is not kept beyond the round.
    stream_share_.reset();
}

void MarrowbyServer::_log_oversized_snapshot(const std::string& lobby_id, size_t size) {
    // The listeners drop an oversized packet without a word; say so, but not every time.
    const int64_t now = now_ms();
    auto logged = oversized_snapshot_logged_ms.find(lobby_id);
    // The interval is kept per lobby, so one noisy lobby does not silence another's first report.
    if (logged != oversized_snapshot_logged_ms.end() && now - logged->second < OVERSIZED_SNAPSHOT_LOG_MS) return;
    oversized_snapshot_logged_ms[lobby_id] = now;
    plume::print_error(plume::format("Marrowby full snapshot exceeds the packet limit: lobby %s, %d bytes",
                                     {plume::log_safe_text(lobby_id), static_cast<int64_t>(size)}));
}

// Joins one member's own state with the shared records. Deltas go on to _fit_delta; snapshots are
// never trimmed, whatever their size.
std::optional<plume::Dictionary> MarrowbyServer::_member_packet(AuthorityWorld& world, int64_t account_id,
                                                                const SharedState& shared, const PacketStamp& stamp,
                                                                bool native, std::vector<uint8_t>& out,
                                                                size_t& json_size_bound) {
    protocol::StatePacket packet = world.member_state(account_id, shared.full, DELTA_ENEMY_MOTION_LIMIT);
    // Negative numbers are left as they are, since adding the base could turn them into
    // valid-looking ones.
    if (packet.state_sequence && *packet.state_sequence >= 0) *packet.state_sequence += stamp.state_sequence_base;
    packet.lobby_id = stamp.lobby_id;
    std::vector<protocol::EnemyMotionRow> rows;
    // The enemy rows are moved out before the world is reset, or they would be lost with it. The
    // shared world record takes its place after encoding.
    if (packet.state.world && packet.state.world->enemy_motion) rows = std::move(*packet.state.world->enemy_motion);
    packet.state.world.reset();
    if (!shared.full) packet.packet_sequence = stamp.packet_sequence;
    plume::Dictionary record = packet.encode();
    if (!shared.full) return _fit_delta(DeltaParts{record, std::move(rows), &shared}, native, out, json_size_bound);

    plume::Dictionary state = record.get("state").as_dictionary();
    state.set("world", shared.world_record);
    state.set("players", shared.rows);
    // The buffer is reused from member to member; a browser snapshot returns without filling it,
    // and would otherwise leave the previous member's bytes there.
    out.clear();
    // The browser listener encodes its own envelope around the record.
    if (!native) return record;
    if (!corvane::encode_packet_into(corvane::WireCall::client_snapshot, record, out, json_size_bound)) return record;
    // Measured once here when the bound cannot tell: the exact size is the bound the listener checks.
    if (json_size_bound > static_cast<size_t>(PACKET_LIMIT_BYTES))
        json_size_bound = plume::json_compact_size(record, PACKET_LIMIT_BYTES);
    return record;
}

void MarrowbyServer::_send_state_to_member(Lobby& lobby, const Member& member, bool full) {
    const std::string& lobby_id = lobby.lobby_id;
    AuthorityWorld* world = _world_of(lobby);
    const int64_t peer_id = member.peer_id;
    if (!world || !member.reachable()) return;
    const bool native = is_native(member);

    std::optional<SharedState> own_share;
    const SharedState* shared = nullptr;
    // The round's share is used only if world, tick and kind all match. A call made outside
    // _send_state builds its own, which lives until this function returns.
    if (stream_share_ && stream_share_->world == world && stream_share_->tick == world->tick() &&
        stream_share_->full == full) {
        shared = &*stream_share_;
    } else {
        own_share = _shared_state(*world, full);
        shared = &*own_share;
    }
    const PacketStamp stamp{lobby_id, lobby.state_sequence_base, lobby.state_packet_sequence};
    corvane::EncodedRecord encoded;
    encoded.call = full ? corvane::WireCall::client_snapshot : corvane::WireCall::client_delta;
    const std::optional<plume::Dictionary> record =
        _member_packet(*world, member.account_id, *shared, stamp, native, state_bytes_, encoded.json_size_bound);
    // Even the barest delta was over the native budget, so this member gets nothing this round.
    if (!record) return;
    if (!native) {
        if (!web_gateway) return;
        if (!full) {
            // The delta's own encoding from its fitting, after the call's number.
            const std::span<const uint8_t> own(state_bytes_);
            web_gateway->send_delta(peer_id, *record, own.empty() ? own : own.subspan(1));
        } else if (!web_gateway->send_snapshot(peer_id, *record) && web_gateway->has_peer(peer_id)) {
            // Measured after a refusal by a peer that is still connected, so the cost of a second
            // encoding is not paid on ordinary sends.
            const size_t size = _packet_bytes(*record);
            if (size > static_cast<size_t>(PACKET_LIMIT_BYTES)) _log_oversized_snapshot(lobby_id, size);
        }
        return;
    }
    // This reports the size but does not stop the send.
    if (full && encoded.json_size_bound > static_cast<size_t>(PACKET_LIMIT_BYTES))
        _log_oversized_snapshot(lobby_id, encoded.json_size_bound);
    // Points at a local, so it is valid only until this function returns.
    encoded.record = &*record;
    encoded.packet = state_bytes_;
    if (network) network->send_encoded(peer_id, encoded);
}

// ---- world events ----

void MarrowbyServer::_dispatch_world_events(Lobby& lobby, const plume::Array& events) {
    if (events.empty()) return;
    const WorldEventBatch batch = _group_world_events(events);
    for (const protocol::WorldEvent::Message& payload : batch.lobby_wide) {
        // Encoded once per event and reused for all members. Lobby-wide events go out before
        // targeted ones, whatever their order in the array.
        const plume::Dictionary event = protocol::ServerEvent::encode(protocol::GameEvent{payload});
        for (const Member& member : lobby.players) {
            if (member.reachable()) _send_reliable_to_peer(member.peer(), event);
        }
    }
    for (const auto& [account_id, payloads] : batch.targeted) {
        const Member* member = lobby.member(account_id);
        // Effects for someone who has left or cannot be reached are dropped, not queued.
        if (!member || !member->reachable()) continue;
        // A lone effect travels as a PlayerEffect; two or more share one batch message in their
        // arrival order.
        const plume::Dictionary event = payloads.size() == 1
                                            ? protocol::ServerEvent::encode(protocol::PlayerEffect{payloads.front()})
                                            : protocol::ServerEvent::encode(protocol::PlayerEffectBatch{payloads});
        _send_reliable_to_peer(member->peer(), event);
    }
}

// ---- the step ----

void MarrowbyServer::_step_lobby_world(const std::string&, Lobby& lobby, double delta) {
    if (lobby.phase != Phase::Active) return;
    AuthorityWorld* world = _world_of(lobby);
    if (!world) return;
    // Events of this step are sent before the state that results from it.
    _dispatch_world_events(lobby, _world_event_array(world->step(delta)));
    // The tick is read after the step. When both kinds are due, the delta goes first and the
    // snapshot follows.
    const StreamDue due = _stream_due(world->tick());
    if (due.delta) _send_state(lobby, false);
    if (due.full) _send_state(lobby, true);
    // Comes last, so state due on the final tick is sent before the shift is closed.
    if (world->is_finished()) _finish_shift(lobby, *world);
}

}  // namespace marrowby
