// Enemy separation, navigation radius and chase target: small services of the enemy movement.
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "runtime/enemies/runtime_enemies.hpp"

namespace marrowby {

namespace {

struct Cell {
    int64_t x, y;
};

int64_t cell_index(double v, double size) {
    const double c = std::floor(v / size);
    // Positions from a server snapshot may be anything: keep the cast defined.
    if (!(c > -1e12)) return c < 0 ? -1000000000000LL : 0;
    return c < 1e12 ? static_cast<int64_t>(c) : 1000000000000LL;
}

Cell cell_of(plume::Vector2 pos, double size) { return {cell_index(pos.x, size), cell_index(pos.y, size)}; }

std::string cell_key(int64_t x, int64_t y) { return std::to_string(x) + ":" + std::to_string(y); }

// Keys made once: the force reads every neighbour of every enemy each frame.
const plume::HashedKey kPos("pos"), kRadius("radius"), kHp("hp"), kRoom("room");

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

plume::Dictionary RuntimeEnemies::build_enemy_separation_buckets(const std::string& room_id) {
    plume::Dictionary buckets;
    separation_.cells.clear();
    for (size_t i = 0; i < enemies.size(); ++i) {
        const plume::Variant& v = enemies[i];
        if (!v.is_dictionary()) continue;
        const plume::Dictionary& e = v.dict();
        const plume::Variant* room = e.find(kRoom);
        const std::string& enemy_room = room && room->is_string() ? room->str() : current_room;
        if (enemy_room != room_id || hp_of(e) <= 0.0) continue;
        const Cell c = cell_of(pos_of(e, {}), ENEMY_SEPARATION_CELL_SIZE);
        plume::Variant& bucket = buckets[cell_key(c.x, c.y)];
        if (!bucket.is_array()) bucket = plume::Array();
        bucket.as_array().push_back(static_cast<int64_t>(i));
        separation_.cells[{c.x, c.y}].push_back(static_cast<int64_t>(i));
    }
    // The typed cells answer for these buckets only.
    separation_.buckets = buckets;
    return buckets;
}

void RuntimeEnemies::begin_separation_pass(const plume::Dictionary& buckets) {
    separation_.active = separation_.buckets.same_as(buckets);
    separation_.bodies_valid = false;
}

void RuntimeEnemies::end_separation_pass() {
    separation_.active = false;
    separation_.bodies_valid = false;
    separation_.buckets = plume::Dictionary();
    separation_.cells.clear();
    separation_.list = plume::Array();
    separation_.bodies.clear();
}

void RuntimeEnemies::SeparationBody::read(const plume::Dictionary& d) {
    record = d;
    const plume::Variant* p = d.find(kPos);
    no_pos = p == nullptr;
    live = p != nullptr && !p->is_vector2();
    if (p != nullptr && p->is_vector2()) pos = p->as_vector2();
    radius = radius_of(d);
    hp = hp_of(d);
}

void RuntimeEnemies::read_separation_bodies() {
    SeparationPass& f = separation_;
    f.list = enemies;
    f.bodies.assign(enemies.size(), SeparationBody{});
    // A record standing in two slots changes under the other slot's copy when one of them steps:
    // such records are read from the record itself.
    std::vector<std::pair<const void*, size_t>> named;
    named.reserve(enemies.size());
    for (size_t i = 0; i < enemies.size(); ++i) {
        const plume::Variant& slot = enemies[i];
        if (!slot.is_dictionary()) continue;
        SeparationBody& b = f.bodies[i];
        b.read(slot.dict());
        if (!b.live) named.emplace_back(b.record.identity(), i);
    }
    std::sort(named.begin(), named.end(),
              [](const auto& a, const auto& b) { return std::less<const void*>()(a.first, b.first); });
    for (size_t k = 1; k < named.size(); ++k) {
        if (named[k].first != named[k - 1].first) continue;
        f.bodies[named[k - 1].second].live = true;
        f.bodies[named[k].second].live = true;
    }
    f.bodies_valid = true;
}

void RuntimeEnemies::separation_record_stored(int64_t index) {
    SeparationPass& f = separation_;
    if (!f.bodies_valid) return;
    if (!f.list.same_as(enemies) || f.bodies.size() != enemies.size() || index < 0 ||
        index >= static_cast<int64_t>(enemies.size())) {
        f.bodies_valid = false;
        return;
    }
    const plume::Variant& slot = enemies[static_cast<size_t>(index)];
    SeparationBody& b = f.bodies[static_cast<size_t>(index)];
    if (!slot.is_dictionary()) {
        b.record = plume::Dictionary();
        return;
    }
    const plume::Dictionary& stored = slot.dict();
    // A record read live stays live for the pass: it may stand in another slot too.
    bool live = b.live && b.record.same_as(stored);
    if (!b.record.same_as(stored)) {
        // Another record took the slot: it may be one that stands elsewhere in the list.
        for (size_t j = 0; j < f.bodies.size(); ++j) {
            if (j == static_cast<size_t>(index) || !f.bodies[j].record.same_as(stored)) continue;
            f.bodies[j].live = true;
            live = true;
        }
    }
    b.read(stored);
    b.live = b.live || live;
}

plume::Vector2 RuntimeEnemies::enemy_separation_force(int64_t self_index, plume::Dictionary e,
                                                      plume::Dictionary buckets) {
    const plume::Vector2 p = pos_of(e, {});
    const double r = radius_of(e);
    const Cell own = cell_of(p, ENEMY_SEPARATION_CELL_SIZE);
    const int64_t count = static_cast<int64_t>(enemies.size());

    SeparationPass& f = separation_;
    const bool typed = f.active && f.buckets.same_as(buckets);
    if (typed && (!f.bodies_valid || !f.list.same_as(enemies) || f.bodies.size() != enemies.size()))
        read_separation_bodies();

    double sx = 0.0, sy = 0.0;
    auto push_from = [&](plume::Vector2 q, double radius, auto&& hp) {
        const double dx = double(p.x) - q.x, dy = double(p.y) - q.y;
        const double d2 = dx * dx + dy * dy;
        if (!(d2 > 0.000001)) return;
        const double gap = (r + radius) * 0.86;
        // The dead are skipped; asked last since most neighbours are out of reach anyway.
        if (!(d2 < gap * gap) || hp() <= 0.0) return;
        const double d = std::sqrt(d2);
        const double push = (gap - d) / gap;
        sx += dx / d * push;
        sy += dy / d * push;
    };
    auto neighbour = [&](int64_t j) {
        if (j == self_index || j < 0 || j >= count) return;
        const plume::Variant& other = enemies[static_cast<size_t>(j)];
        if (!other.is_dictionary()) return;
        const plume::Dictionary& n = other.dict();
        if (typed) {
            const SeparationBody& b = f.bodies[static_cast<size_t>(j)];
            if (b.record.same_as(n) && !b.live) {
                if (!b.no_pos) push_from(b.pos, b.radius, [&] { return b.hp; });
                return;
            }
        }
        push_from(pos_of(n, p), radius_of(n), [&] { return hp_of(n); });
    };

    for (int oy = -1; oy <= 1; ++oy) {
        for (int ox = -1; ox <= 1; ++ox) {
            if (typed) {
                const auto it = f.cells.find({own.x + ox, own.y + oy});
                if (it != f.cells.end())
                    for (const int64_t j : it->second) neighbour(j);
                continue;
            }
            const plume::Variant* bucket = buckets.find(cell_key(own.x + ox, own.y + oy));
            if (bucket == nullptr || !bucket->is_array()) continue;
            for (const plume::Variant& jv : bucket->arr()) neighbour(jv.as_int(-1));
        }
    }
    const double len2 = sx * sx + sy * sy;
    if (!(len2 > 0.0001)) return {};
    const double len = std::sqrt(len2);
    return {sx / len, sy / len};
}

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
