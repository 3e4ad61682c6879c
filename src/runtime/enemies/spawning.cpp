// Ordinary enemies entering the current room: the choice of kind and the edge-position rule.
#include <algorithm>
#include <optional>
#include <vector>

#include "runtime/enemies/runtime_enemies.hpp"
#include "game/map_library.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

namespace {

// Adds one enemy to the current room by choosing its kind and then a place for it. spawn_enemy
// takes the kind from a pool where the map or difficulty has one, and otherwise from a table that
// shifts with play time, night and the map's traits. random_edge_position_for_radius then tries
// authored points, door fronts, the field margin and at last the room's own spawn. Both steps draw
// from the shared rng, so adding or moving a draw changes the results that follow. FIELD_CENTER
// tells the door step which way is inward.
const plume::Vector2 FIELD_CENTER{640.0f, 392.5f};

}  // namespace

void RuntimeEnemies::spawn_enemy() {
    // Drawn before the branches, so this draw is spent even when a pool decides the kind and roll
    // goes unused.
    const double roll = rng.randf();
    const bool night = is_night_hour(get_current_hour_float());
    const plume::DictionaryView map_doc = map_lib->get_map(selected_map);
    const plume::Dictionary diff = get_difficulty_def();
    const bool hood = map_doc.get("hood").as_bool(false);
    const bool haunted = map_doc.get("haunted").as_bool(false);
    const double threat = map_doc.get("threat").as_float(2.0);
    const double offset = diff.get("pool_time_offset", 0.0).as_float(0.0);

    std::string kind;
    const plume::Array content_pool = difficulty_content_enemy_pool(selected_map);
    if (expedition_content && expedition_content->is_expedition_map(selected_map)) {
        // Clamped before the cast: a clock run to infinity has no integer.
        const int64_t stage = static_cast<int64_t>(std::clamp(std::max(0.0, elapsed + offset) / 115.0, 0.0, 3.0));
        kind = pick_enemy_from_pool(expedition_content->ordinary_enemy_pool(selected_map, stage), "skeleton");
    } else if (selected_map == "vavezira_corvane") {
        kind = random_vavezira_enemy_type();
    } else if (!content_pool.empty()) {
        kind = pick_enemy_from_pool(content_pool, "audit_gremlin");
    } else {
        // Threat above 2 acts like extra time: at elapsed 30 with no offset, a threat of 4 adds 36
        // and gives 66, which already falls in the second band. Threat below 2 takes nothing off.
        const double p = std::max(0.0, elapsed + offset + std::max(0.0, threat - 2.0) * 18.0);
        const double m = diff.get("special_pool_mult", 0.75).as_float(0.75);
        // Makes its own draw, and only when a gang kind was chosen, with equal odds for the three.
        auto gang = [this]() -> std::string {
            static const char* const gangs[] = {"gang_red", "gang_blue", "gang_green"};
            return gangs[rng.randi_range(0, 2)];
        };
        if (p < 55.0) {
            kind = roll < (hood ? 0.6 : 0.72) ? "trespasser" : "rat";
        } else if (p < 120.0) {
            // The limits are cumulative, and outside a hood the skipped shares fall to the next
            // kind that matches. A roll of 0.6 gives homeless in a hood and rat elsewhere, so the
            // rat share there is 0.37 instead of 0.13.
            if (roll < 0.28) kind = "trespasser";
            else if (roll < 0.5) kind = "shoplifter";
            else if (hood && roll < 0.61) kind = "homeless";
            else if (hood && roll < 0.74) kind = gang();
            else if (roll < 0.87) kind = "rat";
            else kind = "cart";
        } else if (p < 220.0) {
            // Night moves only the line between zombie and cart: the cart share drops from 0.24 to
            // 0.12.
            if (roll < 0.14) kind = "trespasser";
            else if (roll < 0.3) kind = "shoplifter";
            else if (hood && roll < 0.4) kind = "homeless";
            else if (hood && roll < 0.52) kind = gang();
            else if (roll < 0.64) kind = "rat";
            else if (roll < (night ? 0.88 : 0.76)) kind = "zombie";
            else kind = "cart";
        } else {
            // From 220 on, trespassers are gone and the top fifth of the roll gives an alien.
            // Night raises the zombie share from 0.10 to 0.22, at the cost of carts.
            if (roll < 0.12) kind = "shoplifter";
            else if (hood && roll < 0.22) kind = "homeless";
            else if (hood && roll < 0.34) kind = gang();
            else if (roll < 0.44) kind = "rat";
            else if (roll < (night ? 0.66 : 0.54)) kind = "zombie";
            else if (roll < 0.8) kind = "cart";
            else kind = "alien";
        }

        // Special kinds, a later success replacing an earlier one; a test draws only once its
        // conditions before the draw hold.
        if (p > 95.0 && rng.randf() < (night ? 0.055 : 0.025) * m) kind = "skeleton";
        if (night && p > 110.0) {
            // On a haunted map at p 150 this is 0.045 + 0.035 = 0.08, and with the default m of
            // 0.75 the chance is 0.06.
            const double chance = (p < 220.0 ? 0.045 : 0.075) + (haunted ? 0.035 : 0.0);
            if (rng.randf() < chance * m) kind = "vampire";
        }
        double animatronic = 0.0;
        if (haunted && night && p > 120.0) animatronic = 0.18;
        else if (night && p > 150.0) animatronic = 0.07;
        // Shields an animatronic from the alien test only. The ghost, demon and stalker tests
        // further down can still replace it.
        bool animatronic_hit = false;
        if (animatronic > 0.0 && rng.randf() < animatronic * m) {
            kind = random_animatronic_type();
            animatronic_hit = true;
        }
        if (!animatronic_hit && haunted && night && p > 120.0 && rng.randf() < 0.08 * m) kind = "alien";
        if (night && p > 85.0) {
            double chance = 0.018;
            if (haunted) chance = p < 205.0 ? 0.105 : 0.165;
            else if (p > 255.0) chance = 0.038;
            if (rng.randf() < chance * m) kind = "ghost";
        }
        if (night && p > 145.0) {
            double chance = 0.01;
            if (haunted) chance = p < 230.0 ? 0.06 : 0.105;
            else if (p > 250.0) chance = 0.026;
            if (rng.randf() < chance * m) kind = "demon";
        }
        if (selected_game_mode == "backrooms") {
            // One draw serves both kinds. With m at 0.75, c is 1.0125, so from room 45 a draw
            // below about 0.101 gives the stalker and one below about 0.314 the zombie. Between
            // rooms 18 and 44 the whole range below 0.314 gives the zombie.
            const double r = rng.randf();
            const double c = std::clamp(0.75 + 0.35 * m, 0.75, 1.4);
            if (backrooms_room_count >= 45 && r < 0.1 * c) kind = "xeno_stalker";
            else if (backrooms_room_count >= 18 && r < 0.31 * c) kind = "hazmat_zombie";
        } else if (p > 250.0 && rng.randf() < (haunted ? 0.055 : 0.028) * m) {
            kind = "xeno_stalker";
        }
    }

    plume::Dictionary e = enemy_template(kind);
    // The place is picked before the newcomer joins enemies, so the crowding test measures only
    // against the others.
    e["pos"] = random_edge_position();
    e["room"] = current_room;
    enemies.push_back(e);
    discover_entity(kind);
}

// Uses a radius of 18 whatever kind was drawn.
plume::Vector2 RuntimeEnemies::random_edge_position() { return random_edge_position_for_radius(18.0); }

// Always returns a position: each step may find nothing, and the last takes what
// find_safe_room_position gives without further tests.
plume::Vector2 RuntimeEnemies::random_edge_position_for_radius(double radius) {
    // Clearance for the blocked tests, smaller than the body and never under 8; radius 18 gives
    // 12.96.
    const double n = std::max(8.0, 0.72 * radius);
    const std::string room = current_room;

    // A spot is crowded when any enemy of the room, dead or alive, stands too close to it.
    auto crowded = [&](plume::Vector2 spot) {
        for (const plume::Variant& v : enemies) {
            const plume::Dictionary other = v.as_dictionary();
            if (other.get("room", "").as_string() != room) continue;
            // Two bodies of radius 18 would need 60, so the floor of 72 applies; two of radius 40
            // need 104.
            const double keep = std::max(72.0, radius + other.get("radius", 18.0).as_float(18.0) + 24.0);
            if (other.get("pos", plume::Vector2()).as_vector2().distance_to(spot) < keep) return true;
        }
        return false;
    };
    // Needs a non-empty list, since the upper bound is the size minus one. Callers check this
    // first.
    auto pick = [this](const std::vector<plume::Vector2>& points) {
        return points[static_cast<size_t>(rng.randi_range(0, static_cast<int64_t>(points.size()) - 1))];
    };

    // Authored spawn points, preferring those away from the officer.
    auto at_authored_spawn = [&]() -> std::optional<plume::Vector2> {
        std::vector<plume::Vector2> far, valid;
        for (const plume::Variant& v : map_lib->get_room_enemy_spawns(selected_map, room)) {
            // The tests below run on the adjusted spot, not on the authored point, because the
            // adjusted one is where the enemy will stand.
            const plume::Vector2 spot = find_safe_room_position(room, v.as_vector2(), n);
            if (is_position_blocked_in_room(spot, n, room) || crowded(spot)) continue;
            valid.push_back(spot);
            // Distance from the officer is only a preference here: a nearer spot stays in valid
            // and is used when far is empty. The 230 holds up to a radius of about 51, after which
            // 4.5 times the radius takes over.
            if (spot.distance_to(player_pos) >= std::max(230.0, 4.5 * radius)) far.push_back(spot);
        }
        if (!far.empty()) return pick(far);
        if (!valid.empty()) return pick(valid);
        return std::nullopt;
    };

    auto just_inside_a_door = [&]() -> std::optional<plume::Vector2> {
        std::vector<plume::Vector2> at_doors;
        const plume::DictionaryView room_rec = map_lib->get_room(selected_map, room);
        for (const plume::VariantView d : room_rec.get("doors").arr()) {
            if (!d.is_dictionary()) continue;
            const plume::Rect2 rect = map_lib->rect_from_array(d.dict().get("rect"));
            if (rect.size.x <= 0.0f || rect.size.y <= 0.0f) continue;
            const plume::Vector2 center = rect.get_center();
            const plume::Vector2 inward = FIELD_CENTER - center;
            // A door centred on the field's middle has no inward direction to normalize.
            if (inward.length_squared() <= 0.001f) continue;
            const float reach = static_cast<float>(std::max(54.0, radius + 34.0));
            const plume::Vector2 spot = find_safe_room_position(room, center + inward.normalized() * reach, n);
            // Unlike at authored points, too little distance from the officer rules a door out
            // altogether.
            if (spot.distance_to(player_pos) < std::max(210.0, 4.0 * radius) || crowded(spot)) continue;
            at_doors.push_back(spot);
        }
        if (!at_doors.empty()) return pick(at_doors);
        return std::nullopt;
    };

    // A free point on a margin line inside the play field's edge; ignores officer and enemies.
    auto on_the_field_margin = [&]() -> std::optional<plume::Vector2> {
        const plume::Rect2 field = GAME_RECT;
        const float margin = static_cast<float>(std::max(34.0, radius + 12.0));
        const float left = field.position.x + margin, right = field.end().x - margin;
        const float top = field.position.y + margin, bottom = field.end().y - margin;
        // The number of tries is bounded, so a room whose margin is blocked all round cannot hold
        // up the spawn. Each try draws a side and then a point along it.
        for (int attempt = 0; attempt < 24; ++attempt) {
            const int64_t side = rng.randi_range(0, 3);
            plume::Vector2 spot;
            if (side == 0) spot = {rng.randf_range(left, right), top};
            else if (side == 1) spot = {right, rng.randf_range(top, bottom)};
            else if (side == 2) spot = {rng.randf_range(left, right), bottom};
            else spot = {left, rng.randf_range(top, bottom)};
            if (!is_position_blocked_in_room(spot, 0.72 * radius, room)) return spot;
        }
        return std::nullopt;
    };

    // A later step runs, and spends its draws, only if the one before found nothing.
    if (const auto spot = at_authored_spawn()) return *spot;
    if (const auto spot = just_inside_a_door()) return *spot;
    if (const auto spot = on_the_field_margin()) return *spot;
    // Last, the room's spawn point, else the nearest free spot to the usual spawn.
    const plume::Vector2 spawn = map_lib->get_room_spawn(selected_map, room);
    if (!is_position_blocked_in_room(spawn, 0.72 * radius, room)) return spawn;
    return find_safe_room_position(room, plume::Vector2(640.0f, 430.0f), n);
}

}  // namespace marrowby
