// What the world tells the outside: the state packet built for one member (a full one with every
// table, or a delta of bare rows) and the match result. Tables leave through the shared value
// codec, without the world's own bookkeeping (contributions and every "_" key).
#include <algorithm>
#include <cmath>

#include "game/networking.hpp"
#include "server/authority/marrowby_authority_runtime.hpp"

namespace marrowby::authority {

using plume::Dictionary;
using plume::HashedKey;
using plume::Variant;
using plume::Vector2;

namespace {

// A tally as the whole number it travels as; halves away from zero.
int64_t rounded(double value) {
    // Clamping comes before the cast so the result fits int64_t and stays below 2^53, where a
    // double still holds whole numbers exactly: 12.5 gives 13, -3 gives 0, and NaN or infinity
    // give 0 too.
    if (!std::isfinite(value)) return 0;
    return static_cast<int64_t>(std::llround(std::clamp(value, 0.0, 9e15)));
}

// Only string keys can be private, so a number used as a key passes. The empty string is tested
// before front(), which may not be called on it.
bool is_private_key(const Variant& key) {
    if (!key.is_string()) return false;
    const std::string& text = key.str();
    return text == "contributions" || (!text.empty() && text.front() == '_');
}

// The shared codec's form of a value, leaving out private keys at every depth.
Variant public_value(const Variant& value) {
    // Containers are walked here rather than handed whole to the codec, because the key filter has
    // to run at each level; only values that are neither dictionary nor array reach
    // encode_variant.
    if (value.is_dictionary()) {
        Dictionary out;
        out.reserve(value.dict().size());
        for (const auto& [key, item] : value.dict()) {
            // Skipping before the recursion means nothing beneath a private key is visited or
            // encoded.
            if (is_private_key(key)) continue;
            // The source's keys are distinct, so each one is new here.
            Variant* slot = out.insert_new(key.is_string() ? Variant(key) : Variant(key.as_string()));
            // The recursive call builds its own dictionary and does not touch out, so the slot
            // pointer still holds when the converted value is stored.
            if (slot != nullptr) *slot = public_value(item);
        }
        return out;
    }
    if (value.is_array()) {
        plume::Array out;
        for (const Variant& item : value.arr()) out.push_back(public_value(item));
        return out;
    }
    return MarrowbyNetworking::encode_variant(value);
}

// The table's own keys are dropped and the rows keep its iteration order. Reports and pickups can
// still be told apart, as each record carries its uid as a field.
std::vector<Variant> public_table(const Dictionary& table) {
    std::vector<Variant> out;
    out.reserve(table.size());
    for (const auto& [key, record] : table) out.push_back(public_value(record));
    return out;
}

// A missing or mistyped profile entry becomes an empty list, so a player row can be built from an
// incomplete profile.
std::vector<std::string> text_list(const Variant& value) {
    std::vector<std::string> out;
    if (!value.is_array()) return out;
    for (const Variant& item : value.arr()) out.push_back(item.as_text());
    return out;
}

// The bare row for delta packets. Both windup values are written even if they were never set on
// the enemy, whereas public_record leaves such fields out.
protocol::EnemyMotionRow motion_row(const Enemy& enemy) {
    protocol::EnemyMotionRow row;
    row.uid = enemy.uid;
    row.x = enemy.pos.x;
    row.y = enemy.pos.y;
    row.hp = enemy.hp;
    row.max_hp = enemy.max_hp;
    row.room = enemy.room;
    row.type = enemy.type.empty() ? "trespasser" : enemy.type;
    row.windup_remaining = enemy.windup_remaining();
    row.windup_duration = enemy.windup_duration();
    row.radius = enemy.radius;
    row.boss = enemy.boss;
    return row;
}

// Values written field by field take the same codec form as the leaves of public_value, so both
// kinds of table look alike to the receiver.
Variant leaf(const Variant& value) { return MarrowbyNetworking::encode_variant(value); }

}  // namespace

// Picks the enemies in the receiver's room, nearest first, up to the limit. An unknown account or
// a limit of 0 or less gives no rows.
std::vector<protocol::EnemyMotionRow> AuthorityRuntime::_public_enemy_motion(int64_t account_id, int64_t limit) const {
    std::vector<protocol::EnemyMotionRow> rows;
    const Player* receiver = player(account_id);
    // The limit has to be positive from here on: cast to size_t further down, a negative one would
    // turn into a huge count.
    if (limit <= 0 || receiver == nullptr) return rows;
    // Whatever the receiver's life state: an eliminated officer still watches its room.
    struct Near {
        // Squared distances sort in the same order as plain ones and need no square root. The
        // pointer refers into enemies_, which stays unchanged while this const method runs.
        double distance_squared;
        const Enemy* enemy;
    };
    std::vector<Near> near;
    for (const Enemy& enemy : enemies_) {
        if (enemy.room != receiver->room) continue;
        near.push_back({double(receiver->pos.distance_squared_to(enemy.pos)), &enemy});
    }
    // With 5 enemies in the room and a limit of 12, count is 5, so the sort and the loop below
    // stay within the list.
    const size_t count = std::min(near.size(), size_t(limit));
    auto closer = [](const Near& a, const Near& b) { return a.distance_squared < b.distance_squared; };
    // Only the first count entries need to be in order, so the rest is left unsorted. Enemies at
    // equal distance may come out in either order.
    std::partial_sort(near.begin(), near.begin() + std::ptrdiff_t(count), near.end(), closer);
    rows.reserve(count);
    for (size_t i = 0; i < count; ++i) rows.push_back(motion_row(*near[i].enemy));
    return rows;
}

// The full rows, with profile and tallies, for all players whatever their room or life state.
// Delta packets use _public_player_motion instead.
std::vector<protocol::PlayerRow> AuthorityRuntime::_public_players() const {
    std::vector<protocol::PlayerRow> rows;
    rows.reserve(players_.size());
    for (const Player& p : players_) {
        protocol::PlayerRow row;
        row.id = p.id;
        row.account_id = p.account_id;
        row.room = p.room;
        row.x = p.pos.x;
        row.y = p.pos.y;
        row.facing = p.facing;
        row.hp = p.hp;
        row.max_hp = p.max_hp;
        row.life_state = std::string(p.life());
        row.connected = p.connected;
        row.server_tick = tick_;
        const std::string officer = p.profile.get_string("officer");
        // An empty officer name goes out as "company", so a receiver does not have to handle a
        // blank one. The loadout fields after it may be empty.
        row.officer = officer.empty() ? "company" : officer;
        row.left = p.profile.get_string("left");
        row.right = p.profile.get_string("right");
        row.special = p.profile.get_string("special");
        row.skills = text_list(p.profile.get("skills"));
        row.extra_specials = text_list(p.profile.get("extra_specials"));
        row.damage = rounded(p.damage);
        row.kills = p.kills;
        row.assists = p.assists;
        row.pickups = p.pickups;
        row.objectives = p.objectives;
        row.reward_points = p.reward_points;
        rows.push_back(std::move(row));
    }
    return rows;
}

// The fields are given by position, so their order here must follow the declaration of
// PlayerMotionRow.
std::vector<protocol::PlayerMotionRow> AuthorityRuntime::_public_player_motion() const {
    std::vector<protocol::PlayerMotionRow> rows;
    rows.reserve(players_.size());
    for (const Player& p : players_)
        rows.push_back({p.id, p.room, double(p.pos.x), double(p.pos.y), p.facing, p.hp, p.max_hp, std::string(p.life()),
                        p.connected});
    return rows;
}

// Builds the enemy's table for outside use: the fields of record() in the same order, but without
// contributions and with each value in codec form.
Dictionary Enemy::public_record() const {
    // Keys made once: a full packet writes some forty rows of these.
    static const HashedKey K_UID("uid"), K_TYPE("type"), K_ROOM("room"), K_POS("pos"), K_HP("hp"), K_MAX_HP("max_hp"),
        K_SPEED("speed"), K_DAMAGE("damage"), K_RADIUS("radius"), K_XP("xp"), K_BOSS("boss"), K_RARE("rare"),
        K_TOUCH_CD("touch_cd"), K_PROJECTILE_CD("projectile_cd"), K_FLASH("flash"), K_DAZED("dazed"),
        K_LIT_CLOSE("lit_close"), K_PHASE("phase"), K_WINDUP_DURATION("windup_duration"),
        K_WINDUP_REMAINING("windup_remaining"), K_ATTACK_TARGET("attack_target");
    Dictionary out;
    // Eighteen fixed fields plus the three that appear once set. A new field should raise this
    // number as well.
    out.reserve(21);
    // The result of insert_new is used without a null test. That rests on out starting empty and
    // each key being put once; note() keeps late_ free of repeats for the loop below.
    const auto put = [&](const HashedKey& key, const Variant& value) { *out.insert_new(key) = leaf(value); };
    put(K_UID, uid);
    put(K_TYPE, type);
    put(K_ROOM, room);
    put(K_POS, pos);
    put(K_HP, hp);
    put(K_MAX_HP, max_hp);
    put(K_SPEED, speed);
    put(K_DAMAGE, damage);
    put(K_RADIUS, radius);
    put(K_XP, xp);
    put(K_BOSS, boss);
    put(K_RARE, rare);
    put(K_TOUCH_CD, touch_cd);
    put(K_PROJECTILE_CD, projectile_cd);
    put(K_FLASH, flash);
    put(K_DAZED, dazed);
    put(K_LIT_CLOSE, lit_close);
    put(K_PHASE, phase);
    // Late fields follow in the order they were first set, and those never set stay absent, just
    // as in record().
    for (uint8_t i = 0; i < late_count_; ++i) {
        switch (late_[i]) {
            case Late::WindupDuration: put(K_WINDUP_DURATION, windup_duration_); break;
            case Late::WindupRemaining: put(K_WINDUP_REMAINING, windup_remaining_); break;
            case Late::AttackTarget: put(K_ATTACK_TARGET, attack_target_); break;
        }
    }
    return out;
}

// Holds what differs from one member to the next: the receiver's own state and, in a delta, the
// enemies near it. For an unknown account local stays unset, but the packet is still returned.
protocol::StatePacket AuthorityRuntime::member_state(int64_t account_id, bool full, int64_t enemy_motion_limit) {
    protocol::StatePacket packet;
    packet.state_sequence = state_sequence_;
    packet.server_time_ms = std::max<int64_t>(0, now_ms());
    packet.server_tick = tick_;
    packet.full_state = full;

    const Player* receiver = player(account_id);
    if (receiver != nullptr) {
        const Player& p = *receiver;
        protocol::LocalState local;
        local.x = p.pos.x;
        local.y = p.pos.y;
        local.room = p.room;
        local.hp = p.hp;
        local.max_hp = p.max_hp;
        local.life_state = std::string(p.life());
        // The last input sequence taken from this player is reported here and again on the packet
        // itself; both come from last_sequence and must agree.
        local.ack_input_sequence = p.last_sequence;
        local.steroid_seconds = p.steroid_seconds;
        local.bloodlust = p.bloodlust;
        local.transition_serial = p.transition_serial;
        // Tallies, elimination details and crate receipts travel only in full packets. A delta
        // leaves these fields as LocalState sets them up.
        if (full) {
            local.server_tick = tick_;
            local.eliminated_at_ms = std::max<int64_t>(0, p.eliminated_at_ms);
            local.elimination_reason = p.elimination_reason;
            local.accepted_transition_serial = p.accepted_transition_serial;
            local.transition_accepted = p.transition_accepted;
            local.damage = rounded(p.damage);
            local.kills = p.kills;
            local.assists = p.assists;
            local.pickups = p.pickups;
            local.objectives = p.objectives;
            local.reward_points = p.reward_points;
            std::vector<Variant> receipts;
            for (const Variant& receipt : p.crate_rewards) receipts.push_back(receipt.duplicate(true));
            local.crate_rewards = std::move(receipts);
        }
        packet.state.local = std::move(local);
        packet.ack_input_sequence = p.last_sequence;
    }
    // A full packet gets no world here, as its enemies come from shared_state. In a delta the
    // world must be set even with no rows, because snapshot_for reads through it.
    if (!full) {
        protocol::WorldState world;
        world.enemy_motion = _public_enemy_motion(account_id, enemy_motion_limit);
        packet.state.world = std::move(world);
    }
    return packet;
}

// Nothing in here depends on the receiver, so one result can serve several members in the same
// tick. What belongs to a single member is added by member_state.
protocol::StateBody AuthorityRuntime::shared_state(bool full) {
    protocol::StateBody body;
    protocol::WorldState world;
    world.authoritative = true;
    world.server_tick = tick_;
    world.delta = !full;
    world.elapsed = elapsed_;
    if (full) {
        std::vector<Variant> enemies;
        enemies.reserve(enemies_.size());
        // public_record has already encoded its values and left out contributions, so these rows
        // do not pass through public_value as reports and pickups do.
        for (const Enemy& e : enemies_) enemies.emplace_back(e.public_record());
        world.enemies = std::move(enemies);
        world.reports = public_table(reports_);
        world.pickups = public_table(pickups_);
        // Crates are grouped under their room id. Each row is spelled out by field, so a field
        // added to Crate stays inside until it is listed here.
        Dictionary crates;
        for (const auto& [room_id, list] : room_crates_) {
            plume::Array rows;
            for (const Crate& c : list)
                rows.push_back(Dictionary{{"uid", leaf(c.uid)},
                                          {"pos", leaf(c.pos)},
                                          {"opened", leaf(c.opened)},
                                          {"progress", leaf(c.progress)},
                                          {"opener_id", leaf(c.opener_id)},
                                          {"claimed_by", leaf(c.claimed_by)}});
            crates[room_id] = rows;
        }
        world.room_crates = crates;
        world.encounter = public_value(_public_encounter());
        body.players = _public_players();
    } else {
        body.player_motion = _public_player_motion();
    }
    body.world = std::move(world);
    return body;
}

// Joins the two halves into one packet. Everything is moved rather than copied, so the shared body
// built here cannot be used again afterwards.
protocol::StatePacket AuthorityRuntime::snapshot_for(int64_t account_id, bool full, int64_t enemy_motion_limit) {
    protocol::StatePacket packet = member_state(account_id, full, enemy_motion_limit);
    protocol::StateBody shared = shared_state(full);
    // This has to come before the shared world replaces the member's one on the next line; the
    // other way round, the enemy rows would be overwritten and lost.
    if (!full) shared.world->enemy_motion = std::move(packet.state.world->enemy_motion);
    packet.state.world = std::move(shared.world);
    packet.state.players = std::move(shared.players);
    packet.state.player_motion = std::move(shared.player_motion);
    return packet;
}

// Settings, tallies and the encounter are read as they stand at the call; the method changes
// nothing and does not itself test that the match has finished.
protocol::MatchResult AuthorityRuntime::result_payload() const {
    protocol::MatchResult result;
    result.match_id = match_id_;
    result.lobby_id = lobby_id_;
    // Seconds become whole milliseconds: 12.3456 s gives 12345.6 and travels as 12346.
    result.duration_ms = rounded(elapsed_ * 1000.0);
    result.settings.game_mode = settings_.get_string("game_mode");
    result.settings.map = settings_.get_string("map");
    result.settings.difficulty = settings_.get_string("difficulty");
    result.settings.shift_start = settings_.get_int("shift_start");
    result.settings.story_level = settings_.get_string("story_level");
    for (const Player& p : players_) {
        protocol::MatchResultPlayer row;
        row.account_id = p.account_id;
        row.display_name = p.display_name.empty() ? "Guard" : p.display_name;
        row.damage = rounded(p.damage);
        row.kills = p.kills;
        row.assists = p.assists;
        row.pickups = p.pickups;
        row.objectives = p.objectives;
        row.reward_points = p.reward_points;
        row.life_state = std::string(p.life());
        row.reconnects = p.reconnects;
        row.average_ping_ms = p.average_ping_ms;
        row.jitter_ms = p.jitter_ms;
        row.packet_loss_percent = p.packet_loss_percent;
        // Filled by position. The tick, wave and boss count belong to the whole match, so each
        // player's row carries the same ones.
        row.stats = {true, tick_, encounter_.wave_index, encounter_.bosses_defeated};
        result.players.push_back(std::move(row));
    }
    result.authoritative = true;
    result.success = successful_;
    result.completion_reason = completion_reason_;
    result.encounter = _public_encounter();
    return result;
}

}  // namespace marrowby::authority
