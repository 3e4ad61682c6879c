// On an authored map with real collision and the navigation grid: enemies from the far corner of a
// room with obstacles reach the officer, never standing inside a wall on the way.
#include "enemies2_probe.hpp"
#include "plume/resources.hpp"
#include "game/map_library.hpp"

namespace enemies2_test {
namespace {

// The resource directory outlives the fixture object, so TearDown sets it again and the source
// tree does not stay in force for tests that run later in the same process.
class Chase : public ::testing::Test {
protected:
    void SetUp() override { plume::set_resources_dir(MARROWBY_SOURCE_DIR); }
    void TearDown() override { plume::set_resources_dir(""); }
};

TEST_F(Chase, EnemiesFromTheFarCornerReachTheOfficerAroundTheObstacles) {
    Quiet quiet;
    for (const char* room : {"bargain_center", "loading_dock"}) {
        Probe p;
        // Set before the first position look-up: with the flag off, find_safe_room_position
        // returns its base point unchanged.
        p.real_world = true;
        p.selected_map = "corvane_plaza";
        p.current_room = room;
        p.player_pos = p.find_safe_room_position(room, p.map_lib->get_room_spawn("corvane_plaza", room), 20.0);

        // The corner of the field farthest from the officer.
        const Rect2 f = marrowby::RuntimeState::GAME_RECT;
        Vector2 corner;
        double best = -1.0;
        // best starts below any distance, so the first corner is always taken; on a tie the
        // earlier corner stays.
        for (Vector2 c : {f.position, Vector2(f.end().x, f.position.y), Vector2(f.position.x, f.end().y), f.end()}) {
            if (dist(c, p.player_pos) > best) {
                best = dist(c, p.player_pos);
                corner = c;
            }
        }
        const char* kinds[] = {"trespasser", "zombie", "shoplifter", "rat", "cart", "trespasser"};
        for (int i = 0; i < 6; ++i) {
            // Starts are 20 apart on the line from the corner to the officer: enemy 0 at the
            // corner itself, enemy 5 a hundred units in, each then moved to a free spot if needed.
            const Vector2 pos =
                p.find_safe_room_position(room, corner + (p.player_pos - corner).normalized() * (20.0f * i), 20.0);
            p.add_enemy(kinds[i], pos, {{"speed", 100.0}, {"radius", 17.0}});
        }
        bool some_path_blocked = false;
        // One blocked line is enough. Without it the chase would prove nothing about going around
        // obstacles.
        for (size_t i = 0; i < p.enemies.size(); ++i) {
            const Dictionary e = p.enemy(i);
            if (!p.segment_is_clear(e.get("pos").as_vector2(), p.player_pos, p.enemy_navigation_radius(e), room))
                some_path_blocked = true;
        }
        EXPECT_TRUE(some_path_blocked) << room << ": the straight way should cross an obstacle";

        // Arrival latches, so enemies need not all be near the officer in the same frame. Slots
        // match enemies by index, which holds while none is added or removed.
        std::vector<bool> reached(p.enemies.size(), false);
        const double dt = 1.0 / 60.0;
        int frames = 0;
        // 1800 steps of 1/60 s, thirty simulated seconds.
        for (; frames < 60 * 30; ++frames) {
            p.t += dt;
            p.update_enemies(dt);
            bool all = true;
            for (size_t i = 0; i < p.enemies.size(); ++i) {
                const Dictionary e = p.enemy(i);
                const Vector2 pos = e.get("pos").as_vector2();
                // Side-steps test 0.92 of the radius: the least room a move ever needs.
                ASSERT_FALSE(p.is_position_blocked(pos, 0.92 * p.enemy_navigation_radius(e)))
                    << room << " frame " << frames << " enemy " << i << " inside a wall at " << pos.x << "," << pos.y;
                // 67 units between centres counts as arrival; contact is not required.
                if (dist(pos, p.player_pos) < 17.0 + 20.0 + 30.0) reached[i] = true;
                all = all && reached[i];
            }
            // Leaving here skips the increment, so an arrival on the last step gives 1799 and only
            // a timeout gives 1800.
            if (all) break;
        }
        for (size_t i = 0; i < reached.size(); ++i)
            EXPECT_TRUE(reached[i]) << room << " enemy " << i << " at " << p.enemy(i).get("pos").as_vector2().x << ","
                                    << p.enemy(i).get("pos").as_vector2().y << " officer " << p.player_pos.x << ","
                                    << p.player_pos.y << " corner " << corner.x << "," << corner.y;
        EXPECT_LT(frames, 60 * 30) << room;
        RecordProperty(std::string(room) + "_frames", frames);
        // hurt_player is a recording fake, so this shows that at least one enemy also attacked.
        EXPECT_FALSE(p.hurts.empty());
    }
}

}  // namespace
}  // namespace enemies2_test
