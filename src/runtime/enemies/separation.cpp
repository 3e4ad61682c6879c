// Enemy separation, navigation radius and chase target: small services of the enemy movement.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "runtime/state/enemy_keys.hpp"
#include "runtime/enemies/runtime_enemies.hpp"

namespace marrowby {

namespace {

// Pushes crowded enemies apart: the living enemies of one room are sorted into square cells, and
// each enemy sums the pushes of neighbours in the nine cells around it into one direction.
// build_enemy_separation_buckets makes the cells, begin_separation_pass ties a pass to that very
// dictionary and end_separation_pass drops it. In between, the first force call copies the bodies
// into separation_ and files them in a second grid, and separation_record_stored keeps those
// copies in step with changed records. Buckets from elsewhere still work, through string keys. The
// navigation radius and the chase target stand apart from this state.
struct Cell {
    int64_t x, y;
};

// Floors instead of truncating, so cells keep one width across zero: with a size of 100, -5 falls
// in cell -1 and 5 in cell 0. Results stay within plus or minus 1e12, and NaN, which fails every
// comparison, lands in cell 0.
int64_t cell_index(double v, double size) {
    const double c = std::floor(v / size);
    // Positions from a server snapshot may be anything: keep the cast defined.
    if (!(c > -1e12)) return c < 0 ? -1000000000000LL : 0;
    return c < 1e12 ? static_cast<int64_t>(c) : 1000000000000LL;
}

Cell cell_of(plume::Vector2 pos, double size) { return {cell_index(pos.x, size), cell_index(pos.y, size)}; }

std::string cell_key(int64_t x, int64_t y) {
    // Each number takes at most 20 characters, sign included, so two of them and the colon need 41
    // of the 48. The cell (-1, 2) becomes "-1:2".
    char text[48];
    char* end = std::to_chars(text, text + 20, x).ptr;
    *end++ = ':';
    end = std::to_chars(end, end + 20, y).ptr;
    return std::string(text, end);
}

// Keys made once: the force reads every neighbour of every enemy each frame.
const plume::HashedKey kPos("pos"), kRadius("radius"), kHp("hp"), kRoom("room"), kBoss("boss"), kType("type");

// A record without hp reads as 0, which the force treats as dead.
double hp_of(const plume::Dictionary& e) {
    const plume::Variant* v = e.find(kHp);
    return v ? v->as_float(0.0) : 0.0;
}

// The force passes the asking enemy's own position as fallback, so a neighbour without a position
// sits at distance zero and pushes nothing.
plume::Vector2 pos_of(const plume::Dictionary& e, plume::Vector2 fallback) {
    const plume::Variant* v = e.find(kPos);
    return v ? v->as_vector2(fallback) : fallback;
}

double radius_of(const plume::Dictionary& e) {
    const plume::Variant* v = e.find(kRadius);
    return v ? v->as_float(18.0) : 18.0;
}

}  // namespace

enemy_keys::FieldSlots& RuntimeEnemies::enemy_field_slots(size_t i) {
    // Grows straight to the enemy count, so one resize serves a whole loop over enemies and asking
    // for the next enemy's slots does not resize again.
    if (i >= enemy_field_slots_.size()) enemy_field_slots_.resize(std::max(i + 1, enemies.size()));
    return enemy_field_slots_[i];
}

// Gives the cell as [x, y] by the same rule and cell size as the buckets, so it can be matched
// with their "x:y" keys.
plume::Array RuntimeEnemies::enemy_separation_cell(plume::Vector2 pos) {
    const Cell c = cell_of(pos, ENEMY_SEPARATION_CELL_SIZE);
    return plume::Array{c.x, c.y};
}

// Leaves out slots that hold no dictionary, enemies of other rooms and those with hp at or below
// zero. An enemy without a room string counts as standing in current_room. Besides the returned
// dictionary of index lists, the typed cell of each enemy stays in separation_ for the pass that
// follows.
plume::Dictionary RuntimeEnemies::build_enemy_separation_buckets(const std::string& room_id) {
    SeparationPass& f = separation_;
    f.cells.clear();
    f.cells_filled = false;
    // bucket_cell and bucketed run parallel to enemies. The cell of a slot means something only
    // where bucketed is true, since {0, 0} is also a real cell.
    f.bucket_cell.assign(enemies.size(), SeparationCell{0, 0});
    f.bucketed.assign(enemies.size(), false);
    // Each occupied cell gets a number in the order the cells are first met, through a small
    // open-addressed table (a power of two, at most half full).
    std::vector<SeparationCell>& met = f.met;
    std::vector<uint32_t>& cell_number = f.cell_number;
    met.clear();
    cell_number.assign(enemies.size(), 0);
    size_t table_size = 16;
    while (table_size < 2 * enemies.size()) table_size *= 2;
    f.cell_table.assign(table_size, 0);
    // The mask wraps a probe only because the size is a power of two. With 20 enemies the size
    // doubles from 16 to 64, and the free entries left over guarantee that each probe ends.
    const size_t mask = table_size - 1;
    for (size_t i = 0; i < enemies.size(); ++i) {
        const plume::Variant& v = enemies[i];
        if (!v.is_dictionary()) continue;
        plume::Dictionary e = v.dict();
        const enemy_keys::HotRecord h(e, enemy_field_slots(i));
        const plume::Variant* room = h.find(enemy_keys::hot::kRoom);
        const std::string& enemy_room = room && room->is_string() ? room->str() : current_room;
        const plume::Variant* hp = h.find(enemy_keys::hot::kHp);
        if (enemy_room != room_id || (hp ? hp->as_float(0.0) : 0.0) <= 0.0) continue;
        const plume::Variant* pos = h.find(enemy_keys::hot::kPos);
        const Cell c = cell_of(pos ? pos->as_vector2() : plume::Vector2(), ENEMY_SEPARATION_CELL_SIZE);
        const SeparationCell cell{c.x, c.y};
        // Table entries hold the cell's number plus one, so that 0 can mean empty. A collision
        // steps to the next entry until the same cell or an empty one turns up.
        size_t at = SeparationCellHash()(cell) & mask;
        while (f.cell_table[at] != 0 && !(met[f.cell_table[at] - 1] == cell)) at = (at + 1) & mask;
        if (f.cell_table[at] == 0) {
            met.push_back(cell);
            f.cell_table[at] = static_cast<uint32_t>(met.size());
        }
        cell_number[i] = f.cell_table[at] - 1;
        f.bucket_cell[i] = cell;
        f.bucketed[i] = true;
    }
    // The record's keys are made once per occupied cell, in the order the cells are first met,
    // each list sized before it is filled in index order.
    std::vector<plume::Array> lists(met.size());
    std::vector<uint32_t>& sizes = f.cell_sizes;
    sizes.assign(met.size(), 0);
    for (size_t i = 0; i < enemies.size(); ++i)
        if (f.bucketed[i]) ++sizes[cell_number[i]];
    for (size_t k = 0; k < met.size(); ++k) lists[k].items().reserve(sizes[k]);
    for (size_t i = 0; i < enemies.size(); ++i)
        if (f.bucketed[i]) lists[cell_number[i]].push_back(static_cast<int64_t>(i));
    plume::Dictionary buckets;
    buckets.reserve(met.size());
    for (size_t k = 0; k < met.size(); ++k) buckets.set(cell_key(met[k].x, met[k].y), std::move(lists[k]));
    // The typed cells answer for these buckets only.
    f.buckets = buckets;
    return buckets;
}

// Regroups the typed cells into lists by cell, in index order like the buckets. It is put off
// until a typed force cannot use the grid, so a pass served wholly by the grid never pays for it.
void RuntimeEnemies::fill_separation_cells() {
    SeparationPass& f = separation_;
    f.cells.clear();
    for (size_t i = 0; i < f.bucketed.size(); ++i)
        if (f.bucketed[i]) f.cells[f.bucket_cell[i]].push_back(static_cast<int64_t>(i));
    f.cells_filled = true;
}

void RuntimeEnemies::begin_separation_pass(const plume::Dictionary& buckets) {
    // The typed data describes the last built buckets only. If another dictionary is handed in,
    // the pass stays inactive and the force looks its neighbours up by string key.
    separation_.active = separation_.buckets.same_as(buckets);
    // Forces the first typed force call to read all bodies afresh, since records may have changed
    // since the last pass.
    separation_.bodies_valid = false;
}

// Drops the held enemy list, buckets and bodies, so nothing from this pass can be matched by a
// later call. The work lists such as met, cell_table and near are left alone, as they are reset or
// overwritten at their next use.
void RuntimeEnemies::end_separation_pass() {
    separation_.active = false;
    separation_.bodies_valid = false;
    separation_.buckets = plume::Dictionary();
    separation_.cells.clear();
    separation_.cells_filled = false;
    separation_.list = plume::Array();
    separation_.bodies.clear();
    separation_.bucket_cell.clear();
    separation_.bucketed.clear();
    separation_.grid = SeparationGrid();
}

// Refreshes the copied position, radius and hp from a record. It also sets live anew, so a caller
// that must keep an earlier live mark has to put it back afterwards, as separation_record_stored
// does.
void RuntimeEnemies::SeparationBody::read(const plume::Dictionary& d, enemy_keys::FieldSlots& slots) {
    if (!record.same_as(d)) record = d;
    const enemy_keys::HotRecord h(record, slots);
    const plume::Variant* p = h.find(enemy_keys::hot::kPos);
    no_pos = p == nullptr;
    // A position that is present but not a Vector2 is not copied. The body is marked live, and the
    // force then reads the record itself instead of pos.
    live = p != nullptr && !p->is_vector2();
    if (p != nullptr && p->is_vector2()) pos = p->as_vector2();
    const plume::Variant* rv = h.find(enemy_keys::hot::kRadius);
    radius = rv ? rv->as_float(18.0) : 18.0;
    const plume::Variant* hv = h.find(enemy_keys::hot::kHp);
    hp = hv ? hv->as_float(0.0) : 0.0;
}

void RuntimeEnemies::read_separation_bodies() {
    SeparationPass& f = separation_;
    // Remembers which list the bodies were read from. The force and separation_record_stored
    // compare it with enemies to notice that the list was replaced.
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
        b.read(slot.dict(), enemy_field_slots(i));
        if (!b.live) named.emplace_back(b.record.identity(), i);
    }
    // Sorting by identity brings slots with the same record side by side, so comparing neighbours
    // finds every shared record without testing all pairs. std::less gives a total order even for
    // unrelated pointers, which a plain < does not promise.
    std::sort(named.begin(), named.end(),
              [](const auto& a, const auto& b) { return std::less<const void*>()(a.first, b.first); });
    for (size_t k = 1; k < named.size(); ++k) {
        if (named[k].first != named[k - 1].first) continue;
        f.bodies[named[k - 1].second].live = true;
        f.bodies[named[k].second].live = true;
    }
    f.bodies_valid = true;
    // Comes after the live marks are set, because fits_grid turns live bodies away.
    file_separation_grid();
}

// Says whether the copied values may stand for the body in the grid. A NaN radius fails both
// comparisons, so it is refused as well.
bool RuntimeEnemies::SeparationBody::fits_grid() const {
    return !live && !no_pos && pos.is_finite() && radius >= 0.0 && radius <= GRID_MAX_RADIUS;
}

// Files the bodies in one flat members array ordered by grid cell, with starts giving where each
// cell begins. Bodies that cannot be filed go to loose, which each force using the grid looks
// through in full. If the grid would be too large, valid stays false and the force uses the bucket
// cells.
void RuntimeEnemies::file_separation_grid() {
    SeparationPass& f = separation_;
    SeparationGrid& g = f.grid;
    g.valid = false;
    g.members.clear();
    g.loose.clear();
    const size_t n = std::min(f.bodies.size(), f.bucketed.size());
    g.place.assign(f.bodies.size(), GridPlace::None);
    // placed keeps the position a body was filed under. Later moves are measured from it and not
    // from the previous step, so small steps cannot add up unnoticed.
    g.placed.assign(f.bodies.size(), plume::Vector2());
    double min_x = 0.0, min_y = 0.0, max_x = 0.0, max_y = 0.0;
    bool any = false;
    g.max_radius = 0.0;
    for (size_t j = 0; j < n; ++j) {
        if (!f.bucketed[j] || !enemies[j].is_dictionary()) continue;
        const SeparationBody& b = f.bodies[j];
        if (!b.fits_grid()) {
            g.place[j] = GridPlace::Loose;
            g.loose.push_back(static_cast<int64_t>(j));
            continue;
        }
        g.place[j] = GridPlace::Cell;
        g.placed[j] = b.pos;
        min_x = any ? std::min(min_x, double(b.pos.x)) : b.pos.x;
        min_y = any ? std::min(min_y, double(b.pos.y)) : b.pos.y;
        max_x = any ? std::max(max_x, double(b.pos.x)) : b.pos.x;
        max_y = any ? std::max(max_y, double(b.pos.y)) : b.pos.y;
        // The widest filed radius sets how far each force searches, so a body that grows beyond it
        // must leave the grid.
        g.max_radius = std::max(g.max_radius, b.radius);
        any = true;
    }
    g.cell = GRID_CELL;
    g.origin_x = min_x;
    g.origin_y = min_y;
    g.columns = any ? static_cast<int64_t>((max_x - min_x) / g.cell) + 1 : 1;
    g.rows = any ? static_cast<int64_t>((max_y - min_y) / g.cell) + 1 : 1;
    // Bodies strewn far apart take the bucket cells instead.
    if (g.columns * g.rows > GRID_MAX_CELLS) return;
    const auto cell_at = [&](plume::Vector2 q) {
        return static_cast<size_t>(static_cast<int64_t>((q.y - g.origin_y) / g.cell) * g.columns +
                                   static_cast<int64_t>((q.x - g.origin_x) / g.cell));
    };
    // Counts go one place to the right, so the running sum turns them into start offsets. Cells
    // holding 2, 0 and 1 bodies give 0, 2, 2, 3; the extra last entry closes the final cell.
    g.starts.assign(static_cast<size_t>(g.columns * g.rows) + 1, 0);
    for (size_t j = 0; j < n; ++j)
        if (g.place[j] == GridPlace::Cell) ++g.starts[cell_at(g.placed[j]) + 1];
    for (size_t c = 1; c < g.starts.size(); ++c) g.starts[c] += g.starts[c - 1];
    g.members.resize(g.starts.back());
    g.slot.assign(f.bodies.size(), 0);
    // A copy of the starts serves as write positions, each moving on as its cell fills, while
    // starts itself stays unchanged for the searches.
    std::vector<uint32_t> next(g.starts.begin(), g.starts.end() - 1);
    for (size_t j = 0; j < n; ++j) {
        if (g.place[j] != GridPlace::Cell) continue;
        const uint32_t k = next[cell_at(g.placed[j])]++;
        g.members[k] = {static_cast<int64_t>(j), g.placed[j], f.bodies[j].radius};
        g.slot[j] = k;
    }
    g.valid = true;
}

// Moves a body to the loose list, at most once, and only if it was bucketed. Its old entry stays
// in members, and the force skips that entry because place no longer says Cell.
void RuntimeEnemies::loosen_separation_body(size_t index) {
    SeparationGrid& g = separation_.grid;
    if (index >= g.place.size() || g.place[index] == GridPlace::Loose) return;
    if (index >= separation_.bucketed.size() || !separation_.bucketed[index]) return;
    g.place[index] = GridPlace::Loose;
    g.loose.push_back(static_cast<int64_t>(index));
}

// Takes over a changed record of one slot without rereading the others. If the list was replaced,
// its size changed or the index lies outside it, all bodies are marked stale and the next typed
// force reads them again.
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
            // Both slots now share one record, so a change made through one would leave the
            // other's copy behind. Each is marked live and, if it was in the grid, taken out of
            // it.
            f.bodies[j].live = true;
            loosen_separation_body(j);
            live = true;
        }
    }
    b.read(stored, enemy_field_slots(static_cast<size_t>(index)));
    b.live = b.live || live;
    // A body that left its grid cell's reach is looked at by every force from now on.
    SeparationGrid& g = f.grid;
    const size_t i = static_cast<size_t>(index);
    if (i >= g.place.size()) return;
    if (g.place[i] == GridPlace::None) {
        loosen_separation_body(i);
    } else if (g.place[i] == GridPlace::Cell) {
        // A body may drift up to GRID_SLACK on each axis and keep its filed cell, because the
        // search reach includes that slack. Its member entry is then updated in place. Beyond the
        // slack, or with a radius over max_radius, a search could miss it, so it goes to loose.
        if (!b.fits_grid() || b.radius > g.max_radius || !(std::abs(double(b.pos.x) - g.placed[i].x) <= GRID_SLACK) ||
            !(std::abs(double(b.pos.y) - g.placed[i].y) <= GRID_SLACK))
            loosen_separation_body(i);
        else if (g.valid) g.members[g.slot[i]] = {static_cast<int64_t>(i), b.pos, b.radius};
    }
}

// Returns a unit vector pointing away from the overlapping neighbours, or zero when there is no
// clear push. The typed pass only speeds up the search: both routes end in the same neighbour test
// and sum in the same order. A self_index outside the list leaves nobody to exclude, and e is then
// read by plain keys.
plume::Vector2 RuntimeEnemies::enemy_separation_force(int64_t self_index, plume::Dictionary e,
                                                      plume::Dictionary buckets) {
    plume::Vector2 p;
    double r = 18.0;
    if (self_index >= 0 && static_cast<size_t>(self_index) < enemies.size()) {
        // The stepping enemy's own record: its slots know where these sit.
        const enemy_keys::HotRecord h(e, enemy_field_slots(static_cast<size_t>(self_index)));
        const plume::Variant* pv = h.find(enemy_keys::hot::kPos);
        p = pv ? pv->as_vector2({}) : plume::Vector2();
        const plume::Variant* rv = h.find(enemy_keys::hot::kRadius);
        r = rv ? rv->as_float(18.0) : 18.0;
    } else {
        p = pos_of(e, {});
        r = radius_of(e);
    }
    const Cell own = cell_of(p, ENEMY_SEPARATION_CELL_SIZE);
    const int64_t count = static_cast<int64_t>(enemies.size());

    SeparationPass& f = separation_;
    // Active alone is not enough: the caller may pass other buckets while a pass runs, and the
    // typed cells would then describe the wrong neighbours.
    const bool typed = f.active && f.buckets.same_as(buckets);
    if (typed && (!f.bodies_valid || !f.list.same_as(enemies) || f.bodies.size() != enemies.size()))
        read_separation_bodies();

    // The pushes are summed in the order of the nine bucket cells, then of the index: the grid
    // finds the same neighbours in another order, so it sorts them first.
    double sx = 0.0, sy = 0.0;
    auto push_from = [&](plume::Vector2 q, double radius, auto&& hp) {
        const double dx = double(p.x) - q.x, dy = double(p.y) - q.y;
        const double d2 = dx * dx + dy * dy;
        // Bodies on the same spot have no direction to push in, and dividing by their distance
        // would fail. Written as a negation, the test also drops NaN distances.
        if (!(d2 > 0.000001)) return;
        const double gap = (r + radius) * 0.86;
        // The dead are skipped; asked last since most neighbours are out of reach anyway.
        if (!(d2 < gap * gap) || hp() <= 0.0) return;
        const double d = std::sqrt(d2);
        // The push grows from 0 at the edge of the gap towards 1 at full overlap. Two bodies of
        // radius 18 have a gap of 36 * 0.86 = 30.96, so at distance 20 the push is 10.96 / 30.96,
        // about 0.35.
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
            // The copy counts only while the slot still holds the record it was read from and the
            // body is not live. Otherwise the values come from the record below.
            if (b.record.same_as(n) && !b.live) {
                if (!b.no_pos) push_from(b.pos, b.radius, [&] { return b.hp; });
                return;
            }
        }
        push_from(pos_of(n, p), radius_of(n), [&] { return hp_of(n); });
    };

    const SeparationGrid& g = f.grid;
    // The largest gap any filed body can have with this one, plus the drift allowed since filing
    // and a margin of one unit.
    const double reach = (r + g.max_radius) * 0.86 + GRID_SLACK + 1.0;
    const bool gridded = typed && g.valid && p.is_finite() && r >= 0.0 && reach <= 3.0 * ENEMY_SEPARATION_CELL_SIZE;
    if (gridded) {
        const int64_t n = static_cast<int64_t>(f.bucketed.size());
        constexpr int64_t CELL_ORDER = int64_t(1) << 40;
        // Where a body's pushes fall in the sum, or -1 outside the nine bucket cells.
        auto order_of = [&](int64_t j) -> int64_t {
            if (j < 0 || j >= n || !f.bucketed[static_cast<size_t>(j)]) return -1;
            const SeparationCell c = f.bucket_cell[static_cast<size_t>(j)];
            const int64_t ox = c.x - own.x, oy = c.y - own.y;
            if (ox < -1 || ox > 1 || oy < -1 || oy > 1) return -1;
            // Puts the cell's place in the high part and the index in the low part, so one sort
            // gives cell order and then index order. Index 7 in the cell at offset (1, -1) becomes
            // 2 * 2^40 + 7, and the remainder by 2^40 gives 7 back.
            return ((oy + 1) * 3 + (ox + 1)) * CELL_ORDER + j;
        };
        const auto span = [&](double v, double origin, int64_t cells) {
            // Clamped before the cast to one cell beyond either side. A search wholly outside the
            // grid then gets an empty range instead of being pulled onto the border cells.
            return static_cast<int64_t>(std::clamp(std::floor((v - origin) / g.cell), -1.0, double(cells)));
        };
        const int64_t c0 = std::max<int64_t>(0, span(p.x - reach, g.origin_x, g.columns));
        const int64_t c1 = std::min<int64_t>(g.columns - 1, span(p.x + reach, g.origin_x, g.columns));
        const int64_t r0 = std::max<int64_t>(0, span(p.y - reach, g.origin_y, g.rows));
        const int64_t r1 = std::min<int64_t>(g.rows - 1, span(p.y + reach, g.origin_y, g.rows));
        // The scan gathers only the bodies within their own reach, as the push measures it, so
        // its loop stays tight and the rest of the force sees only those that push.
        const double px = p.x, py = p.y;
        const SeparationGrid::Member* members = g.members.data();
        const uint32_t* starts = g.starts.data();
        // Every member is written and only those within reach are kept: no branch to mispredict.
        if (f.near.size() < g.members.size() + g.loose.size()) f.near.resize(g.members.size() + g.loose.size());
        int64_t* near = f.near.data();
        size_t found = 0;
        for (int64_t row = r0; row <= r1; ++row) {
            const size_t first = static_cast<size_t>(row * g.columns);
            // Cells of one row lie next to each other in members, so a single run covers columns
            // c0 to c1. With c1 at -1 or c0 at columns, both ends are the same entry and the run
            // is empty.
            const uint32_t end = starts[first + c1 + 1];
            for (uint32_t k = starts[first + c0]; k < end; ++k) {
                const double dx = px - members[k].pos.x, dy = py - members[k].pos.y;
                const double gap = (r + members[k].radius) * 0.86;
                near[found] = members[k].index;
                found += dx * dx + dy * dy < gap * gap;
            }
        }
        // Each kept body becomes its place in the sum, in the same list.
        size_t kept = 0;
        for (size_t q = 0; q < found; ++q) {
            const int64_t j = near[q];
            // A body loosened after filing still has its old entry here. It is taken from the
            // loose list below, and counting it here too would double its push.
            if (g.place[static_cast<size_t>(j)] != GridPlace::Cell) continue;
            const int64_t o = order_of(j);
            if (o >= 0) near[kept++] = o;
        }
        for (const int64_t j : g.loose) {
            const int64_t o = order_of(j);
            if (o >= 0) near[kept++] = o;
        }
        if (kept > 1) std::sort(near, near + kept);
        // The full test runs again here, so self, the dead and loose bodies out of reach are still
        // dropped.
        for (size_t q = 0; q < kept; ++q) neighbour(near[q] % CELL_ORDER);
    } else {
        for (int oy = -1; oy <= 1; ++oy) {
            for (int ox = -1; ox <= 1; ++ox) {
                if (typed) {
                    if (!f.cells_filled) fill_separation_cells();
                    const auto it = f.cells.find({own.x + ox, own.y + oy});
                    if (it != f.cells.end())
                        for (const int64_t j : it->second) neighbour(j);
                    continue;
                }
                // Without a matching pass the cells are looked up in the given dictionary by text
                // key. A missing key simply means an empty cell.
                const plume::Variant* bucket = buckets.find(cell_key(own.x + ox, own.y + oy));
                if (bucket == nullptr || !bucket->is_array()) continue;
                // An entry that is not a number becomes -1, which the range check in neighbour
                // rejects.
                for (const plume::Variant& jv : bucket->arr()) neighbour(jv.as_int(-1));
            }
        }
    }
    const double len2 = sx * sx + sy * sy;
    // Pushes that nearly cancel, as between two equal neighbours on opposite sides, give no
    // direction. A sum no longer than 0.01 therefore returns zero instead of being blown up to
    // full length.
    if (!(len2 > 0.0001)) return {};
    const double len = std::sqrt(len2);
    return {sx / len, sy / len};
}

// Gives a radius for finding ways that is mostly smaller than the body. An ordinary enemy of
// radius 18 gets 12.96 and one of radius 10 gets the floor of 8. A boss of radius 60 would get
// 25.2 and is held at 22.
double RuntimeEnemies::enemy_navigation_radius(plume::Dictionary e) {
    const double body = std::max(8.0, radius_of(e));
    const plume::Variant* boss = e.find(kBoss);
    if (boss && boss->as_bool(false)) {
        const plume::Variant type = e.get(kType, "");
        if (type.is_string() && type.str() == "qs_assistant") return std::clamp(0.56 * body, 11.0, 16.0);
        return std::clamp(0.42 * body, 15.0, 22.0);
    }
    return std::max(8.0, 0.72 * body);
}

plume::Dictionary RuntimeEnemies::mp_enemy_target(plume::Dictionary e) {
    (void)e;  // every enemy simulated here chases the local officer
    // Position and id are read at each call, so the answer follows the officer as player_pos
    // changes.
    return plume::Dictionary{{"pos", player_pos}, {"local", true}, {"id", mp_client_id}};
}

}  // namespace marrowby
