#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/marrowby_server.hpp"

namespace marrowby::testing {
namespace {

using plume::Dictionary;

// A delta whose parts have the given sizes: enemy rows that shrink with the limit, teammates'
// motion, the world part and a local record padded to `local_bytes`.
struct DeltaShape {
    int enemy_rows_at_8 = 0;
    int player_rows = 0;
    size_t local_padding = 0;
};

protocol::StatePacket shaped_delta(const DeltaShape& shape, int64_t limit, std::vector<int64_t>& limits_asked) {
    limits_asked.push_back(limit);
    protocol::StatePacket packet;
    packet.lobby_id = "lobby-1";
    packet.packet_sequence = 7;
    protocol::LocalState local;
    local.room = "yard";
    local.life_state = "alive";
    // Padding in 100-byte pieces.
    if (shape.local_padding > 0) {
        local.crate_rewards =
            std::vector<plume::Variant>(shape.local_padding / 100, plume::Variant(std::string(97, 'l')));
    }
    packet.state.local = local;
    protocol::WorldState world;
    world.delta = true;
    world.enemy_motion = std::vector<protocol::EnemyMotionRow>{};
    // Each allowed row is fat: its room and type are long texts.
    const int rows = std::min<int64_t>(shape.enemy_rows_at_8, limit);
    for (int i = 0; i < rows; ++i) {
        protocol::EnemyMotionRow row;
        row.uid = i + 1;
        row.room = std::string(60, 'r');
        row.type = std::string(50, 't');
        world.enemy_motion->push_back(row);
    }
    packet.state.world = world;
    std::vector<protocol::PlayerMotionRow> motion;
    for (int i = 0; i < shape.player_rows; ++i) {
        protocol::PlayerMotionRow row;
        row.id = "acct:" + std::to_string(i);
        row.room = std::string(70, 'p');
        motion.push_back(row);
    }
    if (!motion.empty()) packet.state.player_motion = motion;
    return packet;
}

TEST(ServerStreaming, DeltasAreFittedToTheBudgetInTheLadderOrder) {
    struct Case {
        const char* what;
        DeltaShape shape;
        bool native;
        std::vector<int64_t> limits;
        // What the sent delta keeps; nothing sent when `sent` is false.
        bool sent;
        int64_t enemy_rows;
        bool player_motion;
        bool world;
    };
    const Case cases[] = {
        {"small fits at once", {3, 2, 0}, true, {8}, true, 3, true, true},
        {"rows are cut before the motion goes", {8, 1, 0}, true, {8, 6, 4}, true, 4, true, true},
        {"no rows left, then the motion goes", {8, 8, 0}, true, {8, 6, 4, 2, 0}, true, 0, false, true},
        {"then the world part goes", {8, 8, 800}, true, {8, 6, 4, 2, 0}, true, 0, false, false},
        {"local alone too big is skipped", {8, 8, 1200}, true, {8, 6, 4, 2, 0}, false, 0, false, false},
        {"a browser member keeps motion and world", {8, 8, 1200}, false, {8, 6, 4, 2, 0}, true, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int64_t> asked;
        const auto delta =
            MarrowbyServer::_fit_delta([&](int64_t limit) { return shaped_delta(c.shape, limit, asked); }, c.native);
        EXPECT_EQ(asked, c.limits);
        ASSERT_EQ(delta.has_value(), c.sent);
        if (!delta) continue;
        const auto packet = protocol::StatePacket::decode(plume::Variant(*delta));
        ASSERT_TRUE(packet.ok());
        const protocol::StateBody& body = packet.value().state;
        EXPECT_EQ(body.player_motion.has_value(), c.player_motion);
        EXPECT_EQ(body.world.has_value(), c.world);
        if (body.world) {
            EXPECT_EQ(int64_t(body.world->enemy_motion->size()), c.enemy_rows);
        }
        EXPECT_TRUE(body.local.has_value());
        EXPECT_EQ(packet.value().packet_sequence, 7);
        EXPECT_EQ(packet.value().lobby_id, "lobby-1");
        if (c.native) {
            EXPECT_LE(MarrowbyServer::_packet_bytes(*delta), 1050u);
        }
    }
}

}  // namespace
}  // namespace marrowby::testing
