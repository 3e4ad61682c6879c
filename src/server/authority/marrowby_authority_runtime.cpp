/*
 * Holds the weapon rules and input cleaning of the shared shift, along with the set-up and player
 * side of its world. Settings and profiles arrive as loose dictionaries and pass through the
 * sanitising functions before anything is stored. configure resets the world for a match and has
 * to run before players join, since it empties the player list and picks the map they start on.
 * After that, the player methods look a record up by account id and change it in place. Fields
 * derived from a profile are rebuilt together by one helper, so they stay in step with it.
 */
#include "server/authority/marrowby_authority_runtime.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "plume/format.hpp"

namespace marrowby::authority {

namespace {

// Columns are id, damage, range and cooldown in seconds: the pistol row deals 32 at up to 620
// units, then waits 0.28 s.
constexpr std::array<WeaponRule, 16> WEAPON_RULES{{
    {"baton", 18, 88, 0.34},
    {"knife", 28, 78, 0.26},
    {"medieval_sword", 54, 122, 0.48},
    {"scythe", 66, 142, 0.56},
    {"flashlight", 7, 72, 0.32},
    {"taser", 10, 245, 0.72},
    {"pistol", 32, 620, 0.28},
    {"rubber_pistol", 23, 560, 0.3},
    {"shotgun", 68, 330, 0.76},
    {"uzi", 16, 520, 0.09},
    {"alien_blaster", 52, 680, 0.22},
    {"rail_gun", 120, 900, 1.05},
    {"dynamite", 92, 250, 1.1},
    {"grenade", 78, 270, 0.95},
    {"grenade_launcher", 82, 720, 0.82},
    {"spellbook", 48, 560, 0.48},
}};
// Kept out of the table, so find_weapon_rule("unarmed") gives null even though is_melee_weapon
// accepts that id.
constexpr WeaponRule UNARMED{"unarmed", 6, 58, 0.42};

constexpr std::array<std::string_view, 4> WAVE_MODES{"standard", "endless", "unsecured", "postal"};
constexpr std::array<std::string_view, 7> DIFFICULTIES{"weenie", "standard", "understaffed",  "crime",
                                                       "mega",   "raid",     "nightmare_raid"};

// A list entry as text: strings as they are, whole numbers and flags written out; else nothing.
std::string entry_text(const plume::Variant& v) {
    if (v.is_string()) return v.str();
    if (v.is_int()) return std::to_string(v.as_int());
    if (v.is_bool()) return v.as_bool() ? "true" : "false";
    return {};
}

// The limit counts kept tokens, not entries read, so blanks and repeats use up no place. Repeats
// are judged after cleaning. With a limit of 4, the list "a", "a", "", "b" gives "a", "b". A
// missing or non-array value gives an empty array.
plume::Array token_list(const plume::Variant* value, size_t most) {
    plume::Array out;
    if (value == nullptr || !value->is_array()) return out;
    for (const plume::Variant& entry : value->arr()) {
        if (out.size() >= most) break;
        const std::string token = safe_token(entry_text(entry), 48);
        if (token.empty() || out.has(token)) continue;
        out.push_back(token);
    }
    return out;
}

std::string hex_lower(uint32_t value) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    // The test comes last so that 0 still yields one digit, "0". Digits come out lowest first and
    // go in at the front: 47 gives "f", then "2f". There is no padding, so the length varies.
    do {
        out.insert(out.begin(), DIGITS[value & 15u]);
        value >>= 4;
    } while (value != 0);
    return out;
}

}  // namespace

std::span<const WeaponRule> weapon_rules() { return WEAPON_RULES; }
const WeaponRule& unarmed_rule() { return UNARMED; }

// The result points into the constant table, so it stays valid for the whole run and nobody owns
// it. Null means the id has no row.
const WeaponRule* find_weapon_rule(std::string_view id) {
    for (const WeaponRule& rule : WEAPON_RULES)
        if (rule.id == id) return &rule;
    return nullptr;
}

bool is_melee_weapon(std::string_view id) {
    return id == "baton" || id == "knife" || id == "medieval_sword" || id == "scythe" || id == "unarmed";
}

std::string safe_room(std::string_view text) {
    std::string room = safe_token(text, 80);
    return room.empty() ? "parking_lot" : room;
}

std::string safe_facing(std::string_view text) {
    if (text == "front" || text == "back" || text == "left" || text == "right") return std::string(text);
    return "front";
}

// Unlike the other names in the settings, this one must match a listed id; anything else falls
// back to "weenie".
std::string safe_difficulty(std::string_view text) {
    const std::string token = safe_token(text, 48);
    for (const std::string_view d : DIFFICULTIES)
        if (token == d) return token;
    return "weenie";
}

plume::Dictionary sanitize_settings(const plume::Dictionary& settings) {
    double shift_start = settings.get_float("shift_start", 0.0);
    // std::clamp lets NaN through, and casting NaN to an integer is undefined, so non-finite
    // values are replaced before the cast below.
    if (!std::isfinite(shift_start)) shift_start = 0.0;
    plume::Dictionary out;
    // An unlisted mode is kept as it is; configure later gives it the "authored" phase instead of
    // "wave".
    out["game_mode"] = safe_token(settings.get_string("game_mode", "standard"), 48);
    out["map"] = safe_token(settings.get_string("map", DEFAULT_MAP), 64);
    out["difficulty"] = safe_difficulty(settings.get_string("difficulty", "weenie"));
    // The hour ends up whole and within 0 to 23: 7.9 becomes 7, -2 becomes 0 and 30 becomes 23.
    out["shift_start"] = static_cast<int64_t>(std::clamp(std::trunc(shift_start), 0.0, 23.0));
    out["story_level"] = safe_token(settings.get_string("story_level", "story_level_1"), 64);
    return out;
}

// Builds a new dictionary with a fixed set of keys, so unknown keys in the input are dropped. Both
// lists are present as arrays even when the input lacks them, which read_profile relies on.
plume::Dictionary sanitize_profile(const plume::Dictionary& profile) {
    plume::Dictionary out;
    out["officer"] = safe_token(profile.get_string("officer", "company"), 48);
    out["left"] = safe_token(profile.get_string("left", ""), 48);
    out["right"] = safe_token(profile.get_string("right", ""), 48);
    out["special"] = safe_token(profile.get_string("special", ""), 48);
    out["skills"] = token_list(profile.find("skills"), 4);
    out["extra_specials"] = token_list(profile.find("extra_specials"), 8);
    return out;
}

// ---- players ----

std::string_view Player::life() const {
    // The view returned here points into life_state itself, so it must not be held across a change
    // to that string.
    if (life_state == PLAYER_LIFE_ALIVE || life_state == PLAYER_LIFE_DOWNED || life_state == PLAYER_LIFE_ELIMINATED)
        return life_state;
    return hp > 0.0 ? PLAYER_LIFE_ALIVE : PLAYER_LIFE_ELIMINATED;
}

// The health test isn't redundant: life() trusts a stored "alive" even when hp has reached 0.
bool Player::can_act() const { return connected && life() == PLAYER_LIFE_ALIVE && hp > 0.0; }

// Null means the weapon has no entry yet. The pointer leads into a vector, so adding a cooldown
// may invalidate it.
double* Player::cooldown(std::string_view weapon) {
    for (auto& [id, seconds] : cooldowns)
        if (id == weapon) return &seconds;
    return nullptr;
}

// life_state goes out as stored, not as life() would read it. The weapon slots and skill flags are
// left out because read_profile can rebuild them from the profile.
plume::Dictionary Player::record() const {
    plume::Dictionary cool;
    for (const auto& [weapon, seconds] : cooldowns) cool[weapon] = seconds;
    plume::Dictionary r;
    r["account_id"] = account_id;
    r["id"] = id;
    r["display_name"] = display_name;
    r["role"] = role;
    r["peer_id"] = peer_id;
    r["connected"] = connected;
    r["room"] = room;
    r["pos"] = pos;
    r["facing"] = facing;
    r["hp"] = hp;
    r["max_hp"] = max_hp;
    r["life_state"] = life_state;
    r["eliminated_at_ms"] = eliminated_at_ms;
    r["elimination_reason"] = elimination_reason;
    r["profile"] = profile.duplicate(true);
    r["last_input_ms"] = last_input_ms;
    r["last_sequence"] = last_sequence;
    r["transition_serial"] = transition_serial;
    r["accepted_transition_serial"] = accepted_transition_serial;
    r["transition_accepted"] = transition_accepted;
    r["contact_recovery"] = contact_recovery;
    r["crate_rewards"] = crate_rewards.duplicate(true);
    r["steroid_seconds"] = steroid_seconds;
    r["bloodlust"] = bloodlust;
    r["bloodlust_damage_timer"] = bloodlust_damage_timer;
    r["cooldowns"] = cool;
    r["damage"] = damage;
    r["kills"] = kills;
    r["assists"] = assists;
    r["pickups"] = pickups;
    r["objectives"] = objectives;
    r["reward_points"] = reward_points;
    r["reconnects"] = reconnects;
    r["average_ping_ms"] = average_ping_ms;
    r["jitter_ms"] = jitter_ms;
    r["packet_loss_percent"] = packet_loss_percent;
    return r;
}

namespace {

// Every profile change must come through here, or the slots and flags would go on describing the
// old profile. Left "pistol", right "pistol" and special "taser" give the slots "pistol", "taser".
void read_profile(Player& p, const plume::Dictionary& profile) {
    p.profile = sanitize_profile(profile);
    p.weapon_slots.clear();
    for (const char* slot : {"left", "right", "special"}) {
        std::string item = p.profile.get_string(slot);
        if (item.empty() || std::find(p.weapon_slots.begin(), p.weapon_slots.end(), item) != p.weapon_slots.end())
            continue;
        p.weapon_slots.push_back(std::move(item));
    }
    const plume::Array& skills = p.profile.get("skills").arr();
    p.heavy_lifting = skills.has("heavy_lifting");
    p.trigger_discipline = skills.has("trigger_discipline");
    p.critical_incident = skills.has("critical_incident");
}

}  // namespace

// ---- the world ----

AuthorityRuntime::AuthorityRuntime() : clock_(plume::system_clock()) { settings_ = sanitize_settings({}); }

void AuthorityRuntime::set_clock(std::shared_ptr<plume::Clock> clock) {
    // A null clock is ignored, which keeps clock_ usable without a check at each reading.
    if (clock) clock_ = std::move(clock);
}

void AuthorityRuntime::configure(const std::string& requested_lobby_id, const plume::Dictionary& requested_settings,
                                 int64_t seed_value) {
    lobby_id_ = requested_lobby_id;
    settings_ = sanitize_settings(requested_settings);
    map_id_ = settings_.get_string("map", DEFAULT_MAP);

    // Zero means "choose a seed", here from the time mixed with a hash of the lobby id. Any other
    // value repeats the same random sequence.
    const int64_t seed =
        seed_value != 0 ? seed_value : (clock_->unix_seconds() ^ static_cast<int64_t>(plume::fnv1a_32(lobby_id_)));
    rng_.set_seed(static_cast<uint64_t>(seed));
    // Only the last 12 characters of a longer lobby id are used. The hex suffix is the first draw
    // after seeding, so moving it would shift every later draw of a seeded match.
    const std::string tail = lobby_id_.size() > 12 ? lobby_id_.substr(lobby_id_.size() - 12) : lobby_id_;
    match_id_ = "mbm_" + tail + "_" + hex_lower(rng_.randi());

    players_.clear();
    enemies_.clear();
    pickups_.clear();
    reports_.clear();
    // The cached grids and steps go too, so nothing worked out for an earlier map is carried into
    // this match.
    navigation_grids_.clear();
    navigation_steps_.clear();
    next_enemy_uid_ = next_pickup_uid_ = next_report_uid_ = 1;
    _initialize_crates();

    elapsed_ = 0.0;
    tick_ = 0;
    state_sequence_ = 0;
    spawn_timer_ = 0.35;

    const std::string mode = settings_.get_string("game_mode");
    const bool waves = std::find(WAVE_MODES.begin(), WAVE_MODES.end(), mode) != WAVE_MODES.end();
    encounter_ = Encounter{};
    encounter_.phase = waves ? "wave" : "authored";
    finished_ = false;
    successful_ = false;
    completion_reason_.clear();
    started_ = true;
}

const Player* AuthorityRuntime::player(int64_t account_id) const {
    for (const Player& p : players_)
        if (p.account_id == account_id) return &p;
    return nullptr;
}

// The pointer stays valid while others join, because appending to a deque doesn't move its
// elements. configure clears the list and ends that.
Player* AuthorityRuntime::player(int64_t account_id) {
    for (Player& p : players_)
        if (p.account_id == account_id) return &p;
    return nullptr;
}

plume::Dictionary AuthorityRuntime::player_record(int64_t account_id) const {
    const Player* p = player(account_id);
    return p ? p->record() : plume::Dictionary();
}

// Handles both a first join and a return. A returning account keeps its health, room, position,
// counters and stored profile; the profile argument is read only for a new player.
void AuthorityRuntime::add_player(int64_t account_id, const std::string& display_name, const std::string& role,
                                  const plume::Dictionary& profile, int64_t peer_id) {
    // Account ids start at 1; authority_event uses 0 to mean everyone.
    if (account_id <= 0) return;
    const std::string name = plume::utf8_cut(display_name, 80);
    const bool known_role = role == "host" || role == "player";
    if (Player* p = player(account_id)) {
        p->peer_id = peer_id;
        p->connected = true;
        p->display_name = name;
        if (known_role) p->role = role;
        p->reconnects += 1;
        // The sequence and transition fields return to a new player's starting values, so
        // numbering from the earlier connection doesn't carry over.
        p->last_sequence = -1;
        p->last_input_ms = now_ms();
        p->transition_serial = 0;
        p->accepted_transition_serial = 0;
        p->transition_accepted = true;
        return;
    }
    Player p;
    p.account_id = account_id;
    p.id = "acct:" + std::to_string(account_id);
    p.display_name = name;
    p.role = known_role ? role : "player";
    p.peer_id = peer_id;
    p.room = map_lib_.get_start_room(map_id_);
    p.pos = _starting_position();
    read_profile(p, profile);
    p.last_input_ms = now_ms();
    players_.push_back(std::move(p));
}

// The record stays in the list when a player drops, but can_act turns false. Passing true here
// doesn't restore the peer id; add_player sets that.
void AuthorityRuntime::set_player_connected(int64_t account_id, bool connected) {
    Player* p = player(account_id);
    if (p == nullptr) return;
    p->connected = connected;
    if (!connected) p->peer_id = 0;
}

void AuthorityRuntime::update_profile(int64_t account_id, const plume::Dictionary& profile) {
    if (Player* p = player(account_id)) read_profile(*p, profile);
}

namespace {

// A finite reading bounded to [lo, hi]; nothing for a missing or non-finite one.
std::optional<double> bounded(std::optional<double> value, double lo, double hi) {
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return std::clamp(*value, lo, hi);
}

}  // namespace

// Each reading stands alone: a missing or non-finite one leaves the last stored value. A ping of
// 48.7 is stored as 48 and one of 72000 as 60000, while packet loss keeps its fraction.
void AuthorityRuntime::update_network_metrics(int64_t account_id, const protocol::NetworkMetrics& metrics) {
    Player* p = player(account_id);
    if (p == nullptr) return;
    if (const auto ping = bounded(metrics.ping_ms, 0.0, 60000.0)) p->average_ping_ms = static_cast<int64_t>(*ping);
    if (const auto jitter = bounded(metrics.jitter_ms, 0.0, 60000.0)) p->jitter_ms = static_cast<int64_t>(*jitter);
    if (const auto loss = bounded(metrics.packet_loss_percent, 0.0, 100.0)) p->packet_loss_percent = *loss;
}

// Damage adds up with its fraction, while the other counters take whole numbers: 2.9 kills counts
// as 2. An unknown counter name changes nothing.
void AuthorityRuntime::_increment_contribution(int64_t account_id, std::string_view counter, double amount) {
    Player* p = player(account_id);
    if (p == nullptr || !std::isfinite(amount)) return;
    if (counter == "damage") {
        p->damage += amount;
        return;
    }
    // Bounding the amount first keeps the cast within the range of int64_t, since converting a
    // larger double is undefined.
    const int64_t whole = static_cast<int64_t>(std::clamp(std::trunc(amount), -1e15, 1e15));
    int64_t* field = counter == "kills"           ? &p->kills
                     : counter == "assists"       ? &p->assists
                     : counter == "pickups"       ? &p->pickups
                     : counter == "objectives"    ? &p->objectives
                     : counter == "reward_points" ? &p->reward_points
                     : counter == "reconnects"    ? &p->reconnects
                                                  : nullptr;
    if (field) *field += whole;
}

}  // namespace marrowby::authority
