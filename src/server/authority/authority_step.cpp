// The authority step: spawning by difficulty and map, enemies chasing and hurting the officers,
// elimination, kills with their credit, and the reports and pickups they leave.
#include <algorithm>
#include <array>
#include <cmath>

#include "plume/format.hpp"
#include "server/authority/marrowby_authority_runtime.hpp"

namespace marrowby::authority {

using plume::Dictionary;
using plume::HashedKey;
using plume::Variant;
using plume::Vector2;

namespace {

// Values are given by position in the order of DifficultyRow's fields. The first row doubles as
// the fallback of difficulty_row, so moving another row to the top changes what an unknown or
// empty difficulty plays like.
constexpr std::array<DifficultyRow, 7> DIFFICULTY_TABLE{{
    {"weenie", 0.75, 0.72, 0.92, 4, 1.65, 0.7, 0.72, 3},
    {"standard", 1.0, 1.0, 1.0, 7, 1.28, 1.0, 1.0, 3},
    {"understaffed", 1.32, 1.25, 1.07, 9, 1.05, 1.3, 1.16, 2},
    {"crime", 1.65, 1.48, 1.12, 12, 0.82, 1.7, 1.34, 2},
    {"mega", 2.2, 1.9, 1.16, 15, 0.66, 2.35, 1.52, 2},
    {"raid", 3.4, 2.6, 1.22, 18, 0.48, 4.0, 1.8, 1},
    {"nightmare_raid", 5.2, 3.8, 1.3, 22, 0.34, 7.0, 2.1, 1},
}};

// Pairs a kind with its unscaled stats; difficulty is applied later, in _add_enemy.
struct KindStats {
    std::string_view kind;
    EnemyStats stats;
};

// The first row serves every kind without one of its own.
constexpr std::array<KindStats, 10> ENEMY_TABLE{{
    {"", {45, 78, 7, 18, 3}},
    {"rat", {20, 125, 4, 13, 2}},
    {"shoplifter", {62, 92, 8, 18, 4}},
    {"homeless", {72, 70, 10, 18, 4}},
    {"zombie", {82, 67, 11, 18, 5}},
    {"officer_zombie", {108, 72, 13, 18, 6}},
    {"skeleton", {94, 84, 12, 18, 6}},
    {"vampire", {130, 108, 15, 18, 8}},
    {"demon", {170, 82, 18, 18, 10}},
    {"alien", {118, 88, 14, 18, 7}},
}};

// The first row has two further uses: it serves boss kinds that have no row, and it is the
// starting point for bosses defined in the content packs.
constexpr std::array<KindStats, 3> BOSS_TABLE{{
    {"property_manager_q", {950, 72, 22, 42, 90}},
    {"supervisor", {1250, 84, 26, 44, 125}},
    {"ufo_boss", {1900, 68, 30, 58, 170}},
}};

// Made once here because the pickup and report loops look these keys up for each record on each
// step.
const HashedKey K_TYPE("type"), K_ROOM("room"), K_POS("pos"), K_PHASE("phase"), K_LIFE("life"), K_VALUE("value");

// A finite number of the record, else the fallback.
double number(const Dictionary& d, const HashedKey& key, double fallback) {
    // A missing key, a value that is not a number, and NaN or infinity all end in the fallback, so
    // the timers computed from the result stay finite.
    const Variant* v = d.find(key);
    if (v == nullptr || !v->is_number()) return fallback;
    const double x = v->as_float(fallback);
    return std::isfinite(x) ? x : fallback;
}

// Used where a stored field is read for arithmetic. Without it, an infinite timer would never run
// down, whatever was subtracted.
double finite_or(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// Lowers a seconds field by the time step, not below 0.
void count_down(double& seconds, double delta) { seconds = std::max(0.0, finite_or(seconds, 0.0) - delta); }

// Checks the type only, so NaN or infinity from a record stays in the field. For timers, speed,
// damage, radius and xp the step replaces such a value where it reads it.
double number_in(const Dictionary& d, const char* key, double fallback) {
    const Variant* v = d.find(key);
    return v != nullptr && v->is_number() ? v->as_float(fallback) : fallback;
}

// Cuts toward zero, so 7.9 gives 7 and -7.9 gives -7; the clamp keeps the cast within int64_t. NaN
// would pass through the clamp, so callers must hand in a number that is not NaN.
int64_t whole(double value) { return static_cast<int64_t>(std::clamp(std::trunc(value), -1e15, 1e15)); }

}  // namespace

// ---- an enemy's record ----

void Enemy::note(Late field) {
    // Remembers the order in which the late fields were first set. A field already listed is not
    // added again, so late_count_ cannot grow past the number of Late values, however often the
    // setters run.
    for (uint8_t i = 0; i < late_count_; ++i)
        if (late_[i] == field) return;
    late_[late_count_++] = field;
}

// The three late fields are changed through their setters so that note() sees them. Setting one to
// 0 still counts as set: an enemy without a target gets windup_remaining in its record that way.
void Enemy::set_windup_duration(double seconds) {
    windup_duration_ = seconds;
    note(Late::WindupDuration);
}

void Enemy::set_windup_remaining(double seconds) {
    windup_remaining_ = seconds;
    note(Late::WindupRemaining);
}

void Enemy::set_attack_target(int64_t account_id) {
    attack_target_ = account_id;
    note(Late::AttackTarget);
}

// Missing or mistyped numbers keep the defaults of a fresh Enemy, and a missing uid is read as -1.
Enemy Enemy::from_record(const Dictionary& record) {
    Enemy e;
    e.uid = record.get("uid").as_int(-1);
    e.type = record.get("type").as_text();
    e.room = record.get("room").as_text();
    e.pos = record.get("pos").as_point();
    e.hp = number_in(record, "hp", e.hp);
    e.max_hp = number_in(record, "max_hp", e.max_hp);
    e.speed = number_in(record, "speed", e.speed);
    e.damage = number_in(record, "damage", e.damage);
    e.radius = number_in(record, "radius", e.radius);
    e.xp = number_in(record, "xp", e.xp);
    e.boss = record.get("boss").as_bool(false);
    e.rare = record.get("rare").as_bool(false);
    e.touch_cd = number_in(record, "touch_cd", e.touch_cd);
    e.projectile_cd = number_in(record, "projectile_cd", e.projectile_cd);
    e.flash = number_in(record, "flash", e.flash);
    e.dazed = number_in(record, "dazed", e.dazed);
    e.lit_close = number_in(record, "lit_close", e.lit_close);
    e.phase = number_in(record, "phase", e.phase);
    const Variant& contributions = record.get("contributions");
    // Contributions keep the order of the dictionary. It matters later, because _kill_enemy gives
    // a tie to the earlier entry.
    if (contributions.is_dictionary())
        for (const auto& [account, amount] : contributions.dict())
            e.contributions.emplace_back(account.as_int(0), amount.as_float(0.0));
    // has() is asked first so that a field absent from the record stays unset here too, rather
    // than turning into one that was set to its fallback.
    if (record.has("windup_duration")) e.set_windup_duration(number_in(record, "windup_duration", 0.3));
    if (record.has("windup_remaining")) e.set_windup_remaining(number_in(record, "windup_remaining", 0.0));
    if (record.has("attack_target")) e.set_attack_target(record.get("attack_target").as_int(0));
    return e;
}

// The complete inner form, contributions included, which from_record reads back. Should an account
// be listed twice in contributions, the later amount is the one that remains in the table.
Dictionary Enemy::record() const {
    Dictionary table;
    for (const auto& [account, amount] : contributions) table[account] = amount;
    Dictionary out{{"uid", uid},
                   {"type", type},
                   {"room", room},
                   {"pos", pos},
                   {"hp", hp},
                   {"max_hp", max_hp},
                   {"speed", speed},
                   {"damage", damage},
                   {"radius", radius},
                   {"xp", xp},
                   {"boss", boss},
                   {"rare", rare},
                   {"touch_cd", touch_cd},
                   {"projectile_cd", projectile_cd},
                   {"flash", flash},
                   {"dazed", dazed},
                   {"lit_close", lit_close},
                   {"phase", phase},
                   {"contributions", table}};
    for (uint8_t i = 0; i < late_count_; ++i) {
        switch (late_[i]) {
            case Late::WindupDuration: out["windup_duration"] = windup_duration_; break;
            case Late::WindupRemaining: out["windup_remaining"] = windup_remaining_; break;
            case Late::AttackTarget: out["attack_target"] = attack_target_; break;
        }
    }
    return out;
}

// ---- the enemy table ----

Enemy* AuthorityRuntime::enemy(int64_t uid) {
    // A plain search by uid. The pointer leads into enemies_, so it should not be kept across
    // put_enemy or remove_enemy.
    for (Enemy& e : enemies_)
        if (e.uid == uid) return &e;
    return nullptr;
}

Enemy& AuthorityRuntime::put_enemy(Enemy fresh) {
    // A known uid is replaced where it stands and keeps its place in the update order; a new one
    // goes to the end. This is what keeps uids unique in the table.
    if (Enemy* known = enemy(fresh.uid)) return *known = std::move(fresh);
    return enemies_.emplace_back(std::move(fresh));
}

bool AuthorityRuntime::remove_enemy(int64_t uid) {
    const auto it = std::find_if(enemies_.begin(), enemies_.end(), [uid](const Enemy& e) { return e.uid == uid; });
    if (it == enemies_.end()) return false;
    enemies_.erase(it);
    return true;
}

Dictionary AuthorityRuntime::enemies() const {
    // A fresh table built on each call, keyed by the uid as text; changing its entries by key does
    // not add or remove enemies in the match.
    Dictionary out;
    for (const Enemy& e : enemies_) out[std::to_string(e.uid)] = e.record();
    return out;
}

// The common wrapper for events. In this file, damage, elimination and kills go out with target 0,
// while a collected pickup or report names the collector's account.
Dictionary authority_event(int64_t target, const protocol::WorldEvent::Message& payload) {
    return Dictionary{{"target", target}, {"payload", protocol::WorldEvent::encode(payload)}};
}

// The reference points into the static table and not at the id, so callers may pass a temporary
// string.
const DifficultyRow& difficulty_row(std::string_view id) {
    for (const DifficultyRow& row : DIFFICULTY_TABLE)
        if (row.id == id) return row;
    return DIFFICULTY_TABLE[0];
}

// The row with the empty kind is skipped in the search and used only at the end. "trespasser" has
// no row of its own and gets its stats from there.
EnemyStats base_enemy_stats(std::string_view kind) {
    for (const KindStats& row : ENEMY_TABLE)
        if (!row.kind.empty() && row.kind == kind) return row.stats;
    return ENEMY_TABLE[0].stats;
}

EnemyStats base_boss_stats(std::string_view kind) {
    for (const KindStats& row : BOSS_TABLE)
        if (row.kind == kind) return row.stats;
    return BOSS_TABLE[0].stats;
}

// Makes an enemy kind readable in the elimination reason: "officer_zombie" becomes "OFFICER
// ZOMBIE".
std::string spelt_out(std::string_view kind) {
    std::string out = plume::to_upper(kind);
    std::replace(out.begin(), out.end(), '_', ' ');
    return out;
}

// ---- stats and the difficulty ----

Dictionary AuthorityRuntime::_difficulty_scale() const {
    // Like the three methods after it, this looks the row up again on each call, so a change to
    // settings_ takes effect at once.
    const DifficultyRow& row = difficulty_row(settings_.get_string("difficulty"));
    return Dictionary{{"hp", row.hp}, {"damage", row.damage}, {"speed", row.speed}};
}

int64_t AuthorityRuntime::_room_enemy_limit() const {
    return difficulty_row(settings_.get_string("difficulty")).room_limit;
}

double AuthorityRuntime::_spawn_interval() const {
    return difficulty_row(settings_.get_string("difficulty")).spawn_interval;
}

double AuthorityRuntime::_difficulty_reward_multiplier() const {
    return difficulty_row(settings_.get_string("difficulty")).reward;
}

bool AuthorityRuntime::_is_wave_mode() const {
    // In these modes the encounter runs, kills count toward the wave goal and spawning stops once
    // the goal is covered. In any other mode enemies keep coming on the timer alone.
    const std::string mode = settings_.get_string("game_mode");
    return mode == "standard" || mode == "endless" || mode == "unsecured" || mode == "postal";
}

// Unscaled stats of a kind. A content definition overrides the built-in table, and the megapack is
// asked only when the expedition content has none; the two are never merged.
EnemyStats AuthorityRuntime::_enemy_stats(const std::string& kind, bool boss) const {
    EnemyStats stats = boss ? base_boss_stats(kind) : base_enemy_stats(kind);
    Dictionary authored = expedition_content_.enemy_definition(kind);
    if (authored.empty()) authored = megapack_content_.enemy_definition(kind);
    if (authored.empty()) return stats;
    // An authored boss starts from the first boss row even if its kind has a row too, so a value
    // its definition omits comes from property_manager_q.
    if (boss) stats = BOSS_TABLE[0].stats;
    auto take = [&](const char* key, double& field) {
        const Variant* v = authored.find(key);
        // Each field is replaced on its own, and only by a finite number, so a partial or faulty
        // definition keeps the base value for the rest.
        if (v != nullptr && v->is_number() && std::isfinite(v->as_float())) field = v->as_float();
    };
    take("hp", stats.hp);
    take("speed", stats.speed);
    take("damage", stats.damage);
    take("radius", stats.radius);
    take("xp", stats.xp);
    return stats;
}

// ---- spawning ----

std::string AuthorityRuntime::_enemy_kind() {
    // A kind listed twice is twice as likely: trespasser makes up two of these four entries, so
    // half the spawns. The branches below replace or extend the pool, and an expedition map takes
    // precedence over the mode.
    std::vector<std::string> pool{"trespasser", "trespasser", "rat", "shoplifter"};
    const std::string mode = settings_.get_string("game_mode");
    if (expedition_content_.is_expedition_map(map_id_)) {
        // One stage for each 115 seconds, up to stage 3: at 250 seconds the quotient is 2.17, so
        // the stage is 2, and from 345 seconds on it stays at 3.
        const int64_t stage = std::clamp<int64_t>(whole(elapsed_ / 115.0), 0, 3);
        pool.clear();
        for (const Variant& kind : expedition_content_.ordinary_enemy_pool(map_id_, stage))
            if (kind.is_string()) pool.push_back(kind.str());
        // The pool must not be empty at the draw below, whose upper bound would otherwise be -1.
        if (pool.empty()) pool.push_back("trespasser");
    } else if (mode == "unsecured" || mode == "backrooms") {
        pool = {"zombie", "zombie", "officer_zombie", "skeleton", "rat"};
    } else if (mode == "expedition") {
        pool = {"skeleton", "zombie", "vampire", "demon"};
    } else if (elapsed_ > 120.0) {
        // After two minutes three tougher kinds join the four entries, which lowers the
        // trespasser's share from a half to two in seven.
        pool.insert(pool.end(), {"zombie", "skeleton", "alien"});
    }
    // Kept for the two map ids this pool was written for; no map of the game has either.
    if (map_id_ == "accordium" || map_id_ == "accordius") pool = {"trespasser", "homeless", "shoplifter", "rat"};
    return pool[size_t(rng_.randi_range(0, int64_t(pool.size()) - 1))];
}

void AuthorityRuntime::_spawn_for_each_active_area() {
    // Tries one spawn for each officer who can act, near that officer, as long as the room and the
    // wave have space left.
    const bool waves = _is_wave_mode();
    const int64_t limit = _room_enemy_limit();
    std::vector<std::pair<std::string, int64_t>> spawned_in_room;
    for (size_t i = 0; i < players_.size(); ++i) {
        if (waves) {
            // Counted afresh for each officer, since a spawn earlier in this loop has already
            // added to enemies_.
            int64_t living = 0;
            for (const Enemy& e : enemies_)
                if (!e.boss) ++living;
            // Living enemies are treated as kills still to come. With a goal of 20, 12 kills and 8
            // alive nothing is left to spawn, and that holds for the remaining officers too, hence
            // return and not continue.
            if (encounter_.wave_goal - encounter_.wave_kills - living <= 0) return;
        }
        const Player& p = players_[i];
        if (!p.can_act()) continue;
        // Bosses count toward the room's limit, though they were left out of the wave count above.
        int64_t count = 0;
        for (const Enemy& e : enemies_)
            if (e.room == p.room) ++count;
        if (count >= limit) continue;
        auto earlier = std::find_if(spawned_in_room.begin(), spawned_in_room.end(),
                                    [&](const auto& entry) { return entry.first == p.room; });
        if (earlier != spawned_in_room.end() && count + earlier->second >= limit) continue;
        const std::string room = p.room;
        _spawn_enemy_near(room, p.pos);
        if (earlier != spawned_in_room.end()) ++earlier->second;
        else spawned_in_room.emplace_back(room, 1);
    }
}

Enemy& AuthorityRuntime::_spawn_enemy_near(const std::string& room, Vector2 anchor) {
    // Stats come before the position because the entry point depends on the enemy's radius. The
    // kind is also drawn before the other random values, so reordering these lines changes what a
    // given random sequence produces.
    const std::string kind = _enemy_kind();
    const EnemyStats stats = _enemy_stats(kind, false);
    const DifficultyRow& scale = difficulty_row(settings_.get_string("difficulty"));
    const Vector2 pos = _enemy_entry_position(room, anchor, stats.radius);
    const int64_t uid = next_enemy_uid_++;
    return _add_enemy(uid, kind, room, pos, stats, scale, 1.0, false);
}

Enemy& AuthorityRuntime::_add_enemy(int64_t uid, const std::string& kind, const std::string& room, Vector2 pos,
                                    const EnemyStats& stats, const DifficultyRow& scale, double hp_growth, bool boss) {
    // Scales hp, speed and damage by difficulty; radius and xp stay as given, since the reward
    // factor is applied at the kill. Only hp takes hp_growth, which is 1.0 for ordinary spawns.
    Enemy enemy;
    enemy.uid = uid;
    enemy.type = kind;
    enemy.room = room;
    enemy.pos = pos;
    enemy.hp = enemy.max_hp = stats.hp * scale.hp * hp_growth;
    enemy.speed = stats.speed * scale.speed;
    enemy.damage = stats.damage * scale.damage;
    enemy.radius = stats.radius;
    enemy.xp = stats.xp;
    enemy.boss = boss;
    // A new enemy cannot begin an attack at once: it waits 0.35 seconds, a boss 0.55, even if it
    // appears within reach of an officer.
    enemy.touch_cd = boss ? 0.55 : 0.35;
    enemy.projectile_cd = 1.0;
    enemy.phase = rng_.randf_range(0.0, plume::TAU);
    // put_enemy replaces an enemy with the same uid, so the caller has to supply an unused one to
    // add to the table.
    return put_enemy(std::move(enemy));
}

// ---- enemies ----

Player* AuthorityRuntime::_nearest_player_in_room(const std::string& room, Vector2 pos, double max_distance) {
    // A limit of 99999 or more means the whole room, and walls are then ignored, so enemies chase
    // officers they cannot see. With a smaller limit the officer also needs a clear line to the
    // point.
    const bool sight = max_distance < 99999.0;
    Player* best = nullptr;
    double best_distance = 0.0;
    for (Player& p : players_) {
        if (!p.can_act() || p.room != room) continue;
        const double d = p.pos.distance_to(pos);
        // Written as a negation so that a NaN distance is rejected as well.
        if (!(d <= max_distance)) continue;
        // Later-joined players win a tie.
        if (best != nullptr && d > best_distance) continue;
        // The wall test comes last, so it runs only for an officer who would otherwise become the
        // best. A hidden officer never becomes the best and so does not keep out a visible one
        // farther away.
        if (sight && !_segment_clear(room, pos, p.pos, 2.0)) continue;
        best = &p;
        best_distance = d;
    }
    return best;
}

void AuthorityRuntime::_update_enemies(double delta, plume::Array& events) {
    // Nothing here adds or removes an enemy, so the references hold.
    for (Enemy& enemy : enemies_) {
        // Timers run down before anything reads them, so a cooldown that ends in this step already
        // allows a windup in it.
        count_down(enemy.touch_cd, delta);
        count_down(enemy.flash, delta);
        count_down(enemy.dazed, delta);
        count_down(enemy.lit_close, delta);
        enemy.phase = finite_or(enemy.phase, 0.0) + 3.4 * delta;

        // This is a reference to the enemy's own room, which _pursue_occupied_room may change. The
        // continue after that call keeps the later code from using it with the old position.
        const std::string& room = enemy.room;
        const Vector2 pos = enemy.pos;
        Player* target = _nearest_player_in_room(room, pos);
        if (target == nullptr) {
            // Any started attack is dropped before the enemy leaves; otherwise it could resume the
            // windup against someone in the next room.
            enemy.set_windup_remaining(0.0);
            enemy.set_attack_target(0);
            _pursue_occupied_room(enemy, delta);
            continue;
        }

        // Both bodies plus a margin of 6. With a radius of 18 the reach is 24 plus
        // PLAYER_BODY_RADIUS.
        const double range = finite_or(enemy.radius, 18.0) + PLAYER_BODY_RADIUS + 6.0;
        const double distance = pos.distance_to(target->pos);
        // The distance is tested first, so the wall test is made only for officers already close
        // enough.
        const bool in_reach = distance <= range && _segment_clear(room, pos, target->pos, 2.0);
        const bool dazed = finite_or(enemy.dazed, 0.0) > 0.0;
        const double windup = finite_or(enemy.windup_remaining(), 0.0);

        if (windup > 0.0) {
            // The target is chosen anew each step, so a windup also breaks off when another
            // officer has come nearer. The enemy then waits at least 0.18 seconds before it may
            // start again.
            if (enemy.attack_target() != target->account_id || !in_reach || dazed) {
                enemy.set_windup_remaining(0.0);
                enemy.touch_cd = std::max(finite_or(enemy.touch_cd, 0.0), 0.18);
                continue;
            }
            // The blow lands in the step that uses up the windup: with 0.04 seconds left and a
            // step of 0.05, left becomes 0 and the code goes on to the hit.
            const double left = std::max(0.0, windup - delta);
            enemy.set_windup_remaining(left);
            if (left > 0.0) continue;
            // Set before the checks below, so a blow that has no effect costs the enemy its
            // cooldown as well. With the next windup, an ordinary enemy needs about 1.1 seconds
            // from blow to blow, a boss 1.2.
            enemy.touch_cd = 0.8;
            // Recovery from an earlier contact protects the officer from each enemy, not just the
            // one that struck, so a crowd cannot land all its blows in one step.
            if (!target->can_act() || target->contact_recovery > 0.0 || target->steroid_seconds > 0.0) continue;
            const double damage = std::max(1.0, finite_or(enemy.damage, 8.0));
            target->hp = std::max(0.0, target->hp - damage);
            target->contact_recovery = CONTACT_RECOVERY_SECONDS;
            // Elimination comes before the damage event is built, so that event already carries
            // the new life state. The life event therefore stands ahead of the damage event in the
            // list.
            if (target->hp <= 0.0)
                _eliminate_player(target->account_id, "DEFEATED BY " + spelt_out(enemy.type), events);
            events.push_back(
                authority_event(0, protocol::PlayerDamage{target->id, damage, true, enemy.uid, enemy.type, room,
                                                          double(pos.x), double(pos.y), target->hp, target->max_hp,
                                                          std::string(target->life()), tick_, std::nullopt}));
            continue;
        }

        if (in_reach) {
            // An enemy in reach stands still even while it cools down or is dazed. A windup begun
            // here starts to run down in the next step.
            if (finite_or(enemy.touch_cd, 0.0) <= 0.0 && !dazed) {
                const double duration = enemy.boss ? 0.4 : 0.3;
                enemy.set_windup_duration(duration);
                enemy.set_windup_remaining(duration);
                enemy.set_attack_target(target->account_id);
            }
            continue;
        }

        const Vector2 waypoint = _enemy_waypoint(enemy, target->pos, delta);
        const Vector2 to_waypoint = waypoint - pos;
        const double gap = to_waypoint.length();
        // Also stops a NaN gap, and keeps the division by gap further down away from zero.
        if (!(gap >= 0.03)) continue;
        double speed = finite_or(enemy.speed, 80.0);
        // The same factor as DAZED_SPEED_FACTOR in the pursuit code; if they differ, a dazed enemy
        // changes pace when its room empties.
        if (dazed) speed *= 0.46;
        // The step never passes the waypoint: at speed 80 and a step of 0.05 it covers 4 units,
        // but only 3 if the waypoint is 3 away.
        const double step = std::min(gap, std::max(0.0, speed) * delta);
        const Vector2 movement = to_waypoint * static_cast<float>(step / gap);
        enemy.pos = _move_in_room(room, pos, movement, _enemy_navigation_radius(enemy));
    }
}

void AuthorityRuntime::_eliminate_player(int64_t account_id, const std::string& reason, plume::Array& events) {
    // An unknown or already eliminated officer is left alone, so the first reason and time stand
    // and only one life event is sent for an elimination.
    Player* p = player(account_id);
    if (p == nullptr || p->life() == PLAYER_LIFE_ELIMINATED) return;
    p->hp = 0.0;
    p->life_state = PLAYER_LIFE_ELIMINATED;
    p->eliminated_at_ms = now_ms();
    // The reason is shortened before it is stored, and the event below takes the stored text, so
    // both show the same words.
    p->elimination_reason = plume::utf8_cut(reason, 120);
    p->cooldowns.clear();
    events.push_back(
        authority_event(0, protocol::AuthoritativePlayerLifeState{p->id, PLAYER_LIFE_ELIMINATED, 0.0, p->max_hp, tick_,
                                                                  p->elimination_reason}));
}

// ---- kills and drops ----

plume::Array AuthorityRuntime::_kill_enemy(int64_t uid, int64_t final_account_id) {
    // Pays out a kill and removes the enemy. An unknown uid gives no events, so a second call for
    // the same enemy does not pay twice.
    const Enemy* found = enemy(uid);
    if (found == nullptr) return {};
    // A copy is needed because found no longer holds once remove_enemy has run, and the boss flag
    // is read after that. The local name also hides the method enemy() from here on.
    const Enemy enemy = *found;

    // The largest contributor takes the kill, the first of equals; without any, the final hitter.
    int64_t killer = final_account_id;
    // Starting below zero lets a contribution of 0 win over the final hitter. With 40, 55 and 55
    // dealt in that order, the second contributor gets the kill.
    double most = -1.0;
    for (const auto& [account, dealt] : enemy.contributions) {
        if (dealt > most) {
            most = dealt;
            killer = account;
        }
    }

    const double xp = std::max(1.0, finite_or(enemy.xp, 3.0));
    const double factor = _difficulty_reward_multiplier();
    // The killer earns twice what an assist does, each rounded on its own and at least 1. With 3
    // xp and a factor of 1.3, 7.8 becomes 8 for the kill and 3.9 becomes 4 for an assist.
    const int64_t kill_reward = std::max<int64_t>(1, whole(std::round(xp * 2.0 * factor)));
    const int64_t assist_reward = std::max<int64_t>(1, whole(std::round(xp * factor)));
    _increment_contribution(killer, "kills", 1);
    _increment_contribution(killer, "reward_points", double(kill_reward));
    for (const auto& [id, dealt] : enemy.contributions) {
        // The killer is not paid again as an assistant, and entries whose id is 0 or less get
        // nothing.
        if (id == killer || id <= 0) continue;
        _increment_contribution(id, "assists", 1);
        _increment_contribution(id, "reward_points", double(assist_reward));
    }

    plume::Array events{authority_event(
        0, protocol::AuthoritativeKill{enemy.uid, "acct:" + std::to_string(killer), enemy.room, tick_})};
    _spawn_reports_for_enemy(enemy);
    _roll_pickup(enemy);
    remove_enemy(uid);

    // A boss does not count toward wave_kills; its defeat goes to _on_boss_defeated, which may add
    // events of its own.
    if (_is_wave_mode()) {
        if (enemy.boss) _on_boss_defeated(events);
        else ++encounter_.wave_kills;
    }
    return events;
}

void AuthorityRuntime::_spawn_reports_for_enemy(const Enemy& enemy) {
    // A boss scatters eight reports that share its xp in whole numbers: 90 xp gives 11 each and
    // the division drops the rest. Each is worth at least 1, even when xp is below eight.
    const int64_t count = enemy.boss ? 8 : 1;
    const int64_t xp = std::max<int64_t>(1, whole(finite_or(enemy.xp, 3.0)));
    const int64_t worth = std::max<int64_t>(1, xp / count);
    const std::string room = enemy.room.empty() ? "parking_lot" : enemy.room;
    const Vector2 at = enemy.pos;
    for (int64_t i = 0; i < count; ++i) {
        // The two offsets are drawn in separate statements because C++ does not fix the order in
        // which call arguments are evaluated; this way the same random sequence gives the same
        // spot.
        const float dx = static_cast<float>(rng_.randf_range(-16.0, 16.0));
        const float dy = static_cast<float>(rng_.randf_range(-16.0, 16.0));
        const Vector2 pos = _safe_map_position(room, at + Vector2(dx, dy), 6.0);
        const int64_t uid = next_report_uid_++;
        reports_[std::to_string(uid)] =
            Dictionary{{"uid", uid},     {"room", room}, {"pos", pos},
                       {"value", worth}, {"life", 15.0}, {"phase", rng_.randf_range(0.0, plume::TAU)}};
    }
}

void AuthorityRuntime::_roll_pickup(const Enemy& enemy) {
    // One roll is compared with rising bounds, so each chance is the gap to the bound before:
    // coffee 10 percent, donut 8, pink_doughnut 5, creatine 4, slushie 3, and nothing in the other
    // 70. A roll of 0.20 gives pink_doughnut.
    const double roll = rng_.randf();
    const char* type = roll < 0.10   ? "coffee"
                       : roll < 0.18 ? "donut"
                       : roll < 0.23 ? "pink_doughnut"
                       : roll < 0.27 ? "creatine"
                       : roll < 0.30 ? "slushie"
                                     : nullptr;
    if (type == nullptr) return;
    const std::string room = enemy.room.empty() ? "parking_lot" : enemy.room;
    const Vector2 pos = _safe_map_position(room, enemy.pos, 9.0);
    const int64_t uid = next_pickup_uid_++;
    pickups_[std::to_string(uid)] =
        Dictionary{{"uid", uid}, {"type", type}, {"room", room},
                   {"pos", pos}, {"life", 18.0}, {"phase", rng_.randf_range(0.0, plume::TAU)}};
}

void AuthorityRuntime::_apply_pickup_to_player(Player& p, const std::string& type) {
    double heal = 0.0;
    if (type == "donut") heal = 15.0;
    else if (type == "pink_doughnut") heal = 32.0;
    else if (type == "slushie") heal = 12.0;
    // Healing stops at max_hp: 90 of 100 plus a donut's 15 gives 100.
    if (heal > 0.0) p.hp = std::min(p.max_hp, p.hp + heal);
    // The time is renewed, not added up: with 5 seconds left a new one gives 8, not 13, and a
    // longer remaining time is kept.
    if (type == "steroid") p.steroid_seconds = std::max(p.steroid_seconds, 8.0);
}

void AuthorityRuntime::_update_pickups_and_reports(double delta, plume::Array& events) {
    // The loop goes over the list of keys and looks each record up again, because entries are
    // erased from the table on the way.
    for (const Variant& key : pickups_.keys()) {
        Variant* value = pickups_.find(key);
        if (value == nullptr || !value->is_dictionary()) continue;
        Dictionary pickup = value->dict();
        const double life = number(pickup, K_LIFE, 0.0) - delta;
        pickup[K_LIFE] = life;
        pickup[K_PHASE] = number(pickup, K_PHASE, 0.0) + 3.0 * delta;
        const Vector2 pos = pickup.get(K_POS).as_vector2();
        // Collection is tested before expiry, so a pickup whose life ends in this very step can
        // still be taken. Only the nearest officer in clear line gets it.
        if (Player* collector = _nearest_player_in_room(pickup.get(K_ROOM).as_text(), pos, PICKUP_RADIUS)) {
            const std::string type = pickup.get(K_TYPE).as_text();
            // The effect is applied before the event is built, so the event reports the officer's
            // hp after healing.
            _apply_pickup_to_player(*collector, type);
            _increment_contribution(collector->account_id, "pickups", 1);
            _increment_contribution(collector->account_id, "reward_points", 1);
            events.push_back(authority_event(
                collector->account_id, protocol::AuthoritativePickup{type, double(pos.x), double(pos.y), collector->hp,
                                                                     collector->max_hp, tick_}));
            pickups_.erase(key);
        } else if (life <= 0.0) {
            pickups_.erase(key);
        }
    }

    const bool postal = settings_.get_string("game_mode") == "postal";
    for (const Variant& key : reports_.keys()) {
        Variant* value = reports_.find(key);
        if (value == nullptr || !value->is_dictionary()) continue;
        Dictionary report = value->dict();
        const double life = number(report, K_LIFE, 0.0) - delta;
        report[K_LIFE] = life;
        report[K_PHASE] = number(report, K_PHASE, 0.0) + 4.0 * delta;
        if (Player* collector =
                _nearest_player_in_room(report.get(K_ROOM).as_text(), report.get(K_POS).as_vector2(), REPORT_RADIUS)) {
            // A missing or faulty value still counts as 1, so a collected report always pays
            // something.
            const int64_t worth = std::max<int64_t>(1, whole(number(report, K_VALUE, 1.0)));
            _increment_contribution(collector->account_id, "objectives", 1);
            _increment_contribution(collector->account_id, "reward_points", double(worth));
            // Only postal mode restores bloodlust, up to 100. It happens before the event is
            // built, which carries the new level.
            if (postal) collector->bloodlust = std::min(100.0, collector->bloodlust + BLOODLUST_REPORT_RESTORE);
            events.push_back(authority_event(
                collector->account_id, protocol::AuthoritativeReport{double(worth), collector->bloodlust, tick_}));
            reports_.erase(key);
        } else if (life <= 0.0) {
            reports_.erase(key);
        }
    }
}

// ---- the step ----

plume::Array AuthorityRuntime::step(double delta) {
    plume::Array events;
    // Before the start and after the end a call changes nothing, not even the tick, so the caller
    // may go on calling it.
    if (!started_ || finished_) return events;
    // After a stall, time advances by at most 0.1 seconds, so a delta of 0.5 does not let enemies
    // leap or timers skip ahead. NaN, infinity and negative values count as 0, though the tick
    // still moves on.
    const double dt = std::isfinite(delta) ? std::clamp(delta, 0.0, 0.1) : 0.0;
    elapsed_ += dt;
    ++tick_;
    ++state_sequence_;

    // Catches officers who went down between two steps, before new enemies are spawned for the
    // match.
    if (_all_active_players_down()) {
        _finish_match(false, "ALL GUARDS DOWN", events);
        return events;
    }
    const bool waves = _is_wave_mode();
    if (waves) {
        // The encounter moves first because the spawn test below reads its phase and goal, and
        // because it may finish the match.
        _update_encounter(dt, events);
        if (finished_) return events;
    }

    // The timer goes on falling while spawning is paused, so the first enemies come as soon as a
    // wave allows them. It is then set to the full interval, whatever the overshoot.
    spawn_timer_ -= dt;
    const bool spawning = !waves || (encounter_.phase == "wave" && encounter_.wave_kills < encounter_.wave_goal);
    if (spawning && spawn_timer_ <= 0.0) {
        spawn_timer_ = _spawn_interval();
        _spawn_for_each_active_area();
    }

    // Officers' timers run before the enemies act, so protection that ends in this step no longer
    // stops a blow in the same step.
    for (Player& p : players_) {
        for (auto& [weapon, seconds] : p.cooldowns) seconds = std::max(0.0, seconds - dt);
        p.contact_recovery = std::max(0.0, p.contact_recovery - dt);
        p.steroid_seconds = std::max(0.0, p.steroid_seconds - dt);
    }

    _update_enemies(dt, events);
    // Tested right after the enemies' attacks, so a match they have just ended brings no more
    // crate progress, pickups or reports.
    if (_all_active_players_down()) {
        _finish_match(false, "ALL GUARDS ELIMINATED", events);
        return events;
    }
    for (const Variant& e : _update_crates(dt)) events.push_back(e);
    _update_pickups_and_reports(dt, events);
    for (const Variant& e : _update_bloodlust(dt)) events.push_back(e);
    // Crates, pickups and bloodlust have run since the last test, so the state of the officers is
    // looked at once more before the step closes.
    if (_all_active_players_down()) {
        _finish_match(false, "ALL GUARDS ELIMINATED", events);
        return events;
    }
    // Lets the encounter react to what this step changed without waiting for the next one. The
    // step of 0 keeps its time from being counted twice.
    if (waves) _update_encounter(0.0, events);
    return events;
}

}  // namespace marrowby::authority
