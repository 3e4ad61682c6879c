// Enemy separation, navigation radius and chase target: small services of the enemy movement.
#include <cmath>

#include "modules/runtime_enemies.hpp"

namespace marrowby {

namespace {

// A grid square by its integer column and row; negative values lie left of or above the origin.
struct Cell {
    int64_t x, y;
};

// Divides a coordinate into squares of the given size and limits the index to plus or minus 1e12.
// NaN fails both comparisons below and lands in cell 0.
int64_t cell_index(double v, double size) {
    // Floor, not truncation: with size 104, -50 goes to cell -1 and 50 to cell 0, where a plain
    // cast would put both in 0.
    const double c = std::floor(v / size);
    // Positions from a server snapshot may be anything: keep the cast defined.
    if (!(c > -1e12)) return c < 0 ? -1000000000000LL : 0;
    return c < 1e12 ? static_cast<int64_t>(c) : 1000000000000LL;
}

Cell cell_of(plume::Vector2 pos, double size) {
    return {cell_index(pos.x, size), cell_index(pos.y, size)};
}

// Building and lookup both make their keys here, so the text format has to stay the same for the
// two; cell (-1, 2) gives "-1:2".
std::string cell_key(int64_t x, int64_t y) {
    return std::to_string(x) + ":" + std::to_string(y);
}

// Keys made once: the force reads every neighbour of every enemy each frame.
const plume::Variant kPos("pos"), kRadius("radius"), kHp("hp"), kRoom("room");

// A missing hp reads as 0, so such an enemy counts as dead and neither enters a bucket nor pushes
// anyone.
double hp_of(const plume::Dictionary& e) {
    const plume::Variant* v = e.find(kHp);
    return v ? v->as_float(0.0) : 0.0;
}

plume::Vector2 pos_of(const plume::Dictionary& e, plume::Vector2 fallback) {
    const plume::Variant* v = e.find(kPos);
    return v ? v->as_vector2(fallback) : fallback;
}

double radius_of(const plume::Dictionary& e) {
    const plume::Variant* v = e.find(kRadius);
    return v ? v->as_float(18.0) : 18.0;
}

}  // namespace

plume::Array RuntimeEnemies::enemy_separation_cell(plume::Vector2 pos) {
    const Cell c = cell_of(pos, ENEMY_SEPARATION_CELL_SIZE);
    return plume::Array{c.x, c.y};
}

// Walks `enemies` once and files indices, not copies, so adding, removing or reordering enemies
// makes the result stale.
plume::Dictionary RuntimeEnemies::build_enemy_separation_buckets(const std::string& room_id) {
    plume::Dictionary buckets;
    for (size_t i = 0; i < enemies.size(); ++i) {
        const plume::Variant& v = enemies[i];
        if (!v.is_dictionary()) continue;
        const plume::Dictionary& e = v.dict();
        const plume::Variant* room = e.find(kRoom);
        // An enemy without a room text is taken to be in the current room.
        const std::string& enemy_room = room && room->is_string() ? room->str() : current_room;
        if (enemy_room != room_id || hp_of(e) <= 0.0) continue;
        const Cell c = cell_of(pos_of(e, {}), ENEMY_SEPARATION_CELL_SIZE);
        plume::Variant& bucket = buckets[cell_key(c.x, c.y)];
        if (!bucket.is_array()) bucket = plume::Array();
        bucket.as_array().push_back(static_cast<int64_t>(i));
    }
    return buckets;
}

// Sums a push away from each overlapping neighbour in the 3x3 cells around the enemy, then returns
// only the direction: a unit vector, or zero when nothing pushes. With cells of 104, pairs whose
// radii add up to about 120 still find each other, as 120 * 0.86 is 103.2.
plume::Vector2 RuntimeEnemies::enemy_separation_force(int64_t self_index, plume::Dictionary e,
                                                      plume::Dictionary buckets) {
    const plume::Vector2 p = pos_of(e, {});
    const double r = radius_of(e);
    const Cell own = cell_of(p, ENEMY_SEPARATION_CELL_SIZE);
    double sx = 0.0, sy = 0.0;
    for (int oy = -1; oy <= 1; ++oy) {
        for (int ox = -1; ox <= 1; ++ox) {
            const plume::Variant* bucket = buckets.find(cell_key(own.x + ox, own.y + oy));
            if (bucket == nullptr || !bucket->is_array()) continue;
            for (const plume::Variant& jv : bucket->arr()) {
                const int64_t j = jv.as_int(-1);
                // Skips the enemy itself and any index that no longer fits the list.
                if (j == self_index || j < 0 || j >= static_cast<int64_t>(enemies.size())) continue;
                const plume::Variant& other = enemies[static_cast<size_t>(j)];
                if (!other.is_dictionary()) continue;
                const plume::Dictionary& n = other.dict();
                // A neighbour without a position gets this enemy's own, so the distance is zero
                // and the next check drops it.
                const plume::Vector2 q = pos_of(n, p);
                const double dx = double(p.x) - q.x, dy = double(p.y) - q.y;
                const double d2 = dx * dx + dy * dy;
                // Two enemies on the same spot have no direction between them, and dividing by
                // their distance would fail; the negated form also rejects NaN.
                if (!(d2 > 0.000001)) continue;
                const double gap = (r + radius_of(n)) * 0.86;
                // The dead are skipped; asked last since most neighbours are out of reach anyway.
                if (!(d2 < gap * gap) || hp_of(n) <= 0.0) continue;
                const double d = std::sqrt(d2);
                // Grows from 0 at the edge of reach towards 1 at the centre: two radii of 18 give
                // a gap of 30.96, so a distance of 15.48 pushes with 0.5.
                const double push = (gap - d) / gap;
                sx += dx / d * push;
                sy += dy / d * push;
            }
        }
    }
    const double len2 = sx * sx + sy * sy;
    // Pushes from opposite sides can cancel out; normalising the tiny remainder would turn
    // rounding noise into a full-strength direction.
    if (!(len2 > 0.0001)) return {};
    const double len = std::sqrt(len2);
    return {sx / len, sy / len};
}

// Shrinks the body radius for path finding: an ordinary enemy of 18 gets 12.96, a boss of 40 gets
// 16.8, and a boss of type qs_assistant with 24 gets 13.44.
double RuntimeEnemies::enemy_navigation_radius(plume::Dictionary e) {
    const double body = std::max(8.0, radius_of(e));
    if (e.get("boss", false).as_bool()) {
        const plume::Variant type = e.get("type", "");
        if (type.is_string() && type.str() == "qs_assistant") return std::clamp(0.56 * body, 11.0, 16.0);
        return std::clamp(0.42 * body, 15.0, 22.0);
    }
    return std::max(8.0, 0.72 * body);
}

plume::Dictionary RuntimeEnemies::mp_enemy_target(plume::Dictionary e) {
    (void)e;  // every enemy simulated here chases the local officer
    return plume::Dictionary{{"pos", player_pos}, {"local", true}, {"id", mp_client_id}};
}

}  // namespace marrowby
