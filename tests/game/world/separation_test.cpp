#include <gtest/gtest.h>

#include <cmath>

#include "runtime/runtime.hpp"

namespace {

using plume::Array;
using plume::Dictionary;
using plume::Vector2;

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
    rt->enemies = Array{enemy({500, 300}), enemy({500 + static_cast<float>(gap) - 0.5f, 300})};
    EXPECT_EQ(force(0), Vector2(-1, 0));
}

TEST_F(SeparationTest, OnlyTheNineCellsAroundCount) {
    // Bosses of 58 and 70 want 110.08, but two cell columns apart they never meet.
    rt->enemies = Array{enemy({207, 300}, 58), enemy({312, 300}, 70)};  // columns 1 and 3
    EXPECT_EQ(force(0), Vector2());
    rt->enemies = Array{enemy({208, 300}, 58), enemy({312, 300}, 70)};  // columns 2 and 3
    EXPECT_EQ(force(0), Vector2(-1, 0));
}

TEST_F(SeparationTest, StaleIndicesReadTheCurrentList) {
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
    rt->enemies[1].as_dictionary().set("hp", 0);
    EXPECT_EQ(rt->enemy_separation_force(0, rt->enemies[0].dict(), b2), Vector2());
}

TEST_F(SeparationTest, NavigationRadius) {
    struct Case {
        Dictionary e;
        double radius;
    };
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
