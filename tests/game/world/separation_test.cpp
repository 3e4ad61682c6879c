/*
 * Checks how enemies crowded in a room push each other apart. Living enemies are first sorted by
 * list index into cells 104 units wide; an enemy's force then sums the pushes of neighbours from
 * the nine cells around it and scales the sum to length one. The small tests pin single rules with
 * hand-made lists, and the random one replays a frame in which enemies move between calls, against
 * a plain reference sum. There the buckets are built before the pass begins, and each changed
 * record is reported to the pass before the next force is asked for.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "runtime/runtime.hpp"

namespace {

using plume::Array;
using plume::Dictionary;
using plume::Vector2;

// Two enemies with the default radius push each other below a distance of (18 + 18) * 0.86 =
// 30.96. Without a room the key is left out, and such an enemy is still bucketed for "lobby" in
// these tests.
Dictionary enemy(Vector2 pos, double radius = 18, double hp = 10, const char* room = nullptr) {
    Dictionary e{{"pos", pos}, {"radius", radius}, {"hp", hp}};
    if (room) e.set("room", room);
    return e;
}

class SeparationTest : public ::testing::Test {
protected:
    void SetUp() override {
        rt = std::make_shared<marrowby::Runtime>();
        rt->current_room = "lobby";
    }
    Vector2 force(int64_t i) {
        const Dictionary buckets = rt->build_enemy_separation_buckets("lobby");
        return rt->enemy_separation_force(i, rt->enemies[i].dict(), buckets);
    }
    std::shared_ptr<marrowby::Runtime> rt;
};

TEST_F(SeparationTest, CellsAndKeys) {
    // Cells come from floor, not truncation: -0.5 / 104 lands in -1 and -104.5 / 104 in -2.
    // Truncating would make the cells around zero twice as wide.
    EXPECT_EQ(rt->enemy_separation_cell({103.9f, 0}), Array({0, 0}));
    EXPECT_EQ(rt->enemy_separation_cell({104, 0}), Array({1, 0}));
    EXPECT_EQ(rt->enemy_separation_cell({-0.5f, -104.5f}), Array({-1, -2}));
    rt->enemies = Array{enemy({520, 330}), enemy({530, 340}), enemy({100, 100})};
    const Dictionary buckets = rt->build_enemy_separation_buckets("lobby");
    EXPECT_EQ(buckets.get("5:3", Array()), plume::Variant(Array({0, 1})));
    EXPECT_EQ(buckets.get("0:0", Array()), plume::Variant(Array({2})));
}

TEST_F(SeparationTest, OnlyLivingEnemiesOfTheRoomAreBucketed) {
    Dictionary no_hp{{"pos", Vector2(510, 310)}, {"room", "lobby"}};
    // A missing hp counts as dead. Skipped entries still take up an index, which is why the second
    // survivor is 4 and not 1.
    rt->enemies = Array{enemy({500, 300}),
                        enemy({505, 300}, 18, 0),
                        enemy({505, 300}, 18, 10, "office"),
                        no_hp,
                        enemy({505, 300}, 18, 10, "lobby"),
                        "junk"};
    const Dictionary buckets = rt->build_enemy_separation_buckets("lobby");
    EXPECT_EQ(buckets.get("4:2", Array()), plume::Variant(Array({0, 4})));
    EXPECT_EQ(buckets.size(), 1u);
}

TEST_F(SeparationTest, PushesAwayWithUnitLength) {
    // The neighbours at (510, 300) and (500, 290) each push with (30.96 - 10) / 30.96, about 0.68;
    // the one at (495, 305) pushes back by about 0.55 on each axis. The rest, about (-0.13, 0.13),
    // is scaled to length one.
    rt->enemies = Array{enemy({500, 300}), enemy({510, 300}), enemy({500, 290}), enemy({495, 305})};
    const Vector2 f = force(0);
    EXPECT_NEAR(f.length(), 1.0, 1e-5);
    EXPECT_LT(f.x, 0);  // away from the neighbour on the right
    const Vector2 lone = force(1);
    EXPECT_NEAR(lone.length(), 1.0, 1e-5);

    // Zero distance and exactly the gap give nothing.
    rt->enemies = Array{enemy({500, 300}), enemy({500, 300})};
    EXPECT_EQ(force(0), Vector2());
    const double gap = (18 + 18) * 0.86;
    rt->enemies = Array{enemy({500, 300}), enemy({500 + static_cast<float>(gap), 300})};
    EXPECT_EQ(force(0), Vector2());
    // Half a unit inside the gap the push is 0.5 / 30.96, about 0.016, which still exceeds the
    // length of 0.01 that the reference sum below treats as no force.
    rt->enemies = Array{enemy({500, 300}), enemy({500 + static_cast<float>(gap) - 0.5f, 300})};
    EXPECT_EQ(force(0), Vector2(-1, 0));
}

TEST_F(SeparationTest, OnlyTheNineCellsAroundCount) {
    // Bosses of 58 and 70 want 110.08, but two cell columns apart they never meet.
    rt->enemies = Array{enemy({207, 300}, 58), enemy({312, 300}, 70)};  // columns 1 and 3
    EXPECT_EQ(force(0), Vector2());
    // 208 / 104 is exactly 2, so one unit to the right puts the pair in adjacent columns, and
    // their distance of 104 is under 110.08.
    rt->enemies = Array{enemy({208, 300}, 58), enemy({312, 300}, 70)};  // columns 2 and 3
    EXPECT_EQ(force(0), Vector2(-1, 0));
}

TEST_F(SeparationTest, StaleIndicesReadTheCurrentList) {
    // The neighbours at 510 and 490 push evenly from both sides and would cancel out, so (-1, 0)
    // after the removal shows that index 2 was skipped.
    rt->enemies = Array{enemy({500, 300}), enemy({510, 300}), enemy({490, 300})};
    const Dictionary buckets = rt->build_enemy_separation_buckets("lobby");
    const Dictionary self = rt->enemies[0].dict();
    rt->enemies.remove_at(2);  // index 2 is now past the end
    EXPECT_EQ(rt->enemy_separation_force(0, self, buckets), Vector2(-1, 0));
    rt->enemies.remove_at(1);  // index 1 gone too: nothing pushes
    EXPECT_EQ(rt->enemy_separation_force(0, self, buckets), Vector2());
    // A neighbour that moved counts at its new place, found through its old cell.
    rt->enemies = Array{enemy({500, 300}), enemy({510, 300})};
    const Dictionary b2 = rt->build_enemy_separation_buckets("lobby");
    rt->enemies[1].as_dictionary().set("pos", Vector2(500, 310));
    EXPECT_EQ(rt->enemy_separation_force(0, rt->enemies[0].dict(), b2), Vector2(0, -1));
    // Health is read from the list at the time of the call: the buckets still name index 1, but it
    // no longer pushes.
    rt->enemies[1].as_dictionary().set("hp", 0);
    EXPECT_EQ(rt->enemy_separation_force(0, rt->enemies[0].dict(), b2), Vector2());
}

// The pass's force, open to the test.
class PassRuntime : public marrowby::RuntimeChaos {
public:
    using RuntimeEnemies::begin_separation_pass;
    using RuntimeEnemies::end_separation_pass;
    using RuntimeEnemies::separation_record_stored;
};

// The cell an enemy was bucketed in when the pass began. It stays fixed while the enemy moves; an
// empty optional marks a slot that is in no bucket.
struct StartCell {
    int64_t x, y;
};

// Every pair read from the records, the nine cells of the bucketing summed cell by cell in list
// order: the force the pass must give bit for bit.
Vector2 pairwise_force(const Array& list, const std::vector<std::optional<StartCell>>& cells, int64_t i,
                       const Dictionary& e) {
    // A neighbour without a position is given the asker's own, which makes the distance zero and
    // so drops it from the sum.
    const auto pos = [](const Dictionary& d, Vector2 fallback) { return d.get("pos", fallback).as_vector2(fallback); };
    const Vector2 p = pos(e, Vector2());
    const double r = e.get("radius", 18.0).as_float(18.0);
    const int64_t cx = static_cast<int64_t>(std::floor(p.x / 104.0)),
                  cy = static_cast<int64_t>(std::floor(p.y / 104.0));
    double sx = 0, sy = 0;
    // Rows, then columns, then list order: floating-point sums depend on the order of their terms,
    // so another nesting could differ in the last bits and break the exact comparison.
    for (int oy = -1; oy <= 1; ++oy)
        for (int ox = -1; ox <= 1; ++ox)
            for (size_t j = 0; j < list.size() && j < cells.size(); ++j) {
                if (static_cast<int64_t>(j) == i || !cells[j] || cells[j]->x != cx + ox || cells[j]->y != cy + oy)
                    continue;
                if (!list[j].is_dictionary()) continue;
                const Dictionary& n = list[j].dict();
                const Vector2 q = pos(n, p);
                const double dx = double(p.x) - q.x, dy = double(p.y) - q.y, d2 = dx * dx + dy * dy;
                const double gap = (r + n.get("radius", 18.0).as_float(18.0)) * 0.86;
                // The negated comparisons also skip a NaN distance, for which a plain "too near"
                // or "too far" test would be false.
                if (!(d2 > 0.000001) || !(d2 < gap * gap) || n.get("hp", 0.0).as_float(0.0) <= 0.0) continue;
                // The push falls in a straight line to 0 at the gap: a distance of 15.48 with a
                // gap of 30.96 gives 0.5.
                const double d = std::sqrt(d2), push = (gap - d) / gap;
                sx += dx / d * push;
                sy += dy / d * push;
            }
    const double len2 = sx * sx + sy * sy;
    // Pushes that nearly cancel give no force, rather than a full-length one in a chance
    // direction.
    if (!(len2 > 0.0001)) return {};
    return {sx / std::sqrt(len2), sy / std::sqrt(len2)};
}

// Random rooms: tight knots and loose spread, bodies of every size with a few bosses, the dead, other
// rooms' enemies, records without a place or size, a slot that is no record, one record in two
// slots, and in half of them one enemy far away. Each enemy takes its force, then steps (a little,
// now and then far, or grows), as in a frame.
TEST(SeparationPass, GivesThePairwiseForceBitForBitWhileTheCrowdMoves) {
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        for (const int count : {1, 9, 80, 400}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << count << " enemies");
            std::mt19937 rng(seed * 1000 + count);
            std::uniform_real_distribution<double> unit(0.0, 1.0);
            PassRuntime rt;
            rt.current_room = "lobby";
            std::vector<Vector2> knots;
            for (int k = 0; k < 3; ++k) knots.emplace_back(200 + 900 * unit(rng), 150 + 450 * unit(rng));
            for (int i = 0; i < count; ++i) {
                // One draw picks the rare kinds in bands: below 0.01 no record, up to 0.03 no
                // radius, up to 0.05 a radius of 50 to 80, up to 0.06 no position. Death and the
                // other room are drawn separately and can come on top.
                const double kind = unit(rng);
                if (kind < 0.01) {
                    rt.enemies.push_back("junk");
                    continue;
                }
                Vector2 at = unit(rng) < 0.6
                                 ? knots[i % 3] + Vector2(float(60 * (unit(rng) - 0.5)), float(60 * (unit(rng) - 0.5)))
                                 : Vector2(float(1280 * unit(rng)), float(720 * unit(rng)));
                Dictionary e{{"pos", at}, {"radius", 6 + 24 * unit(rng)}, {"hp", unit(rng) < 0.1 ? 0.0 : 10.0}};
                if (kind < 0.03) e.erase("radius");
                else if (kind < 0.05) e.set("radius", 50 + 30 * unit(rng));
                else if (kind < 0.06) e.erase("pos");
                if (unit(rng) < 0.05) e.set("room", "office");
                rt.enemies.push_back(e);
            }
            if (count > 4 && rt.enemies[2].is_dictionary()) rt.enemies.push_back(rt.enemies[2]);
            // Half the rooms have one enemy far afield: the fine grid would span too many cells, so
            // every force takes the bucket cells.
            if (seed % 2 == 0)
                rt.enemies.push_back(Dictionary{{"pos", Vector2(4e6f, 100)}, {"radius", 20.0}, {"hp", 10.0}});

            const Dictionary buckets = rt.build_enemy_separation_buckets("lobby");
            std::vector<std::optional<StartCell>> cells(rt.enemies.size());
            for (const auto [key, value] : buckets) {
                const std::string k = key.as_string();
                const StartCell c{std::stoll(k.substr(0, k.find(':'))), std::stoll(k.substr(k.find(':') + 1))};
                for (const plume::Variant& j : value.arr()) cells[size_t(j.as_int())] = c;
            }
            rt.begin_separation_pass(buckets);
            int pushed = 0;
            // From the last slot down, so an enemy meets higher slots already moved and lower ones
            // still at their start.
            for (int64_t i = static_cast<int64_t>(rt.enemies.size()) - 1; i >= 0; --i) {
                if (!rt.enemies[size_t(i)].is_dictionary()) continue;
                Dictionary e = rt.enemies[size_t(i)].dict();
                const Vector2 f = rt.enemy_separation_force(i, e, buckets);
                // Both sides must read the list before this enemy's step is stored in it.
                ASSERT_EQ(f, pairwise_force(rt.enemies, cells, i, e)) << "enemy " << i;
                pushed += f != Vector2();
                const double step = unit(rng);
                const Vector2 to =
                    e.get("pos", Vector2()).as_vector2() +
                    Vector2(float(8 * (unit(rng) - 0.5)), float(8 * (unit(rng) - 0.5))) * (step < 0.05 ? 12.0f : 1.0f);
                e.set("pos", to);
                if (step > 0.98) e.set("radius", 64.0);
                rt.enemies[size_t(i)] = e;
                rt.separation_record_stored(i);
            }
            rt.end_separation_pass();
            // Keeps the test from comparing nothing but zeros: of 80 enemies more than 20 must be
            // pushed. Smaller rooms may hold nobody close enough.
            if (count >= 80) {
                EXPECT_GT(pushed, count / 4);
            }
        }
    }
}

TEST_F(SeparationTest, NavigationRadius) {
    struct Case {
        Dictionary e;
        double radius;
    };
    // By these cases ordinary enemies get 0.72 of their radius, at least 8, with 18 for a missing
    // one: 18 * 0.72 = 12.96. A qs_assistant boss gets 0.56 within 11 to 16, so 40 * 0.56 = 22.4
    // becomes 16. Other bosses get 0.42 within 15 to 22, so 53 * 0.42 = 22.26 becomes 22.
    const Case cases[] = {
        {Dictionary{{"radius", 17}}, 12.24},
        {Dictionary{{"radius", 12}}, 8.64},
        {Dictionary{}, 12.96},
        {Dictionary{{"radius", 2}}, 8},
        {Dictionary{{"radius", 23}, {"boss", true}, {"type", "qs_assistant"}}, 12.88},
        {Dictionary{{"radius", 10}, {"boss", true}, {"type", "qs_assistant"}}, 11},
        {Dictionary{{"radius", 40}, {"boss", true}, {"type", "qs_assistant"}}, 16},
        {Dictionary{{"radius", 52}, {"boss", true}}, 21.84},
        {Dictionary{{"radius", 53}, {"boss", true}}, 22},
        {Dictionary{{"radius", 35.7}, {"boss", true}}, 15},
    };
    for (const Case& c : cases) EXPECT_NEAR(rt->enemy_navigation_radius(c.e), c.radius, 1e-9) << plume::to_string(c.e);
}

TEST_F(SeparationTest, ChaseTargetIsTheLocalOfficer) {
    rt->player_pos = {321, 222};
    rt->mp_client_id = "guard-7";
    EXPECT_EQ(rt->mp_enemy_target(Dictionary()),
              Dictionary({{"pos", Vector2(321, 222)}, {"local", true}, {"id", "guard-7"}}));
}

}  // namespace
