// The player-mode choice and the multiplayer entry, create and join screens.
#include <gtest/gtest.h>

#include <utility>

#include "crew_probe.hpp"

namespace render_test {
namespace {

TEST(PlayerModeSelect, CardsShowTheRolledOfficersWithCompanyInEveryGap) {
    CrewBench b;
    CrewProbe& p = b.probe();
    p.mp_clockin_single_guards = plume::Array();
    p.mp_clockin_multi_guards = plume::Array{"vell", "knight"};  // a skin table of two
    const auto& c = b.draw("player_mode_select");
    ASSERT_EQ(p.figures.size(), 4u);
    EXPECT_EQ(p.figures[0].archetype, "company");
    EXPECT_DOUBLE_EQ(p.figures[0].scale, 1.55);
    EXPECT_EQ(p.figures[1].archetype, "vell");
    EXPECT_EQ(p.figures[2].archetype, "knight");
    EXPECT_EQ(p.figures[3].archetype, "company");
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(p.figures[i].scale, 1.2);
        EXPECT_EQ(p.figures[i].direction, "front");
        EXPECT_FALSE(p.figures[i].moving);
    }
    EXPECT_FLOAT_EQ(p.figures[3].center.x - p.figures[2].center.x, 110.0f);
    // Each card's figures stand inside it.
    const plume::Array cards = p.player_mode_rects();
    EXPECT_TRUE(cards[0].as_rect2().has_point(p.figures[0].center));
    for (size_t i = 1; i < 4; ++i) EXPECT_TRUE(cards[1].as_rect2().has_point(p.figures[i].center));
    for (const char* t : {"SINGLE PLAYER", "MULTIPLAYER", "1 GUARD", "UP TO 4 PLAYERS"})
        EXPECT_TRUE(c.has_text(t)) << t;
}

TEST(MultiplayerEntry, TheServerSelectorLineShowsOnlyOnDeveloperBuilds) {
    for (bool selector : {false, true}) {
        CrewBench b;
        b.probe().mp_network_selector_enabled = selector;
        b.probe().mp_status = "CONNECTED";
        const auto& c = b.draw("multiplayer_entry");
        EXPECT_TRUE(c.has_text("RELAY: CONNECTED"));
        EXPECT_EQ(c.find_texts_containing("F8 QUICK SWITCH").size(), selector ? 1u : 0u);
    }
}

TEST(MultiplayerCreate, ShowsTheLobbySettings) {
    for (bool open : {true, false}) {
        CrewBench b;
        CrewProbe& p = b.probe();
        p.mp_create_public = open;
        p.mp_create_max_players = 3;
        p.mp_player_name = "GUARD-4471";
        const auto& c = b.draw("multiplayer_create");
        EXPECT_TRUE(c.has_text(open ? "PUBLIC" : "PRIVATE"));
        EXPECT_TRUE(c.has_text("MAX PLAYERS: 3"));
        EXPECT_TRUE(c.has_text("CALLSIGN: GUARD-4471"));
        const auto create = fills_at(c, p.multiplayer_create_controls().get("create").as_rect2());
        ASSERT_FALSE(create.empty());
        EXPECT_TRUE(same_colour(create[0]->color, PRIMARY_FILL));
    }
}

TEST(MultiplayerJoin, ListsAtMostFourPublicLobbiesInTheirFixedRows) {
    CrewBench b;
    CrewProbe& p = b.probe();
    p.mp_join_code = "";
    p.mp_public_lobbies = plume::Array{
        Dictionary{{"code", "HX42QZ"}, {"host_name", "DALE"}, {"players", 3}, {"max_players", 4}, {"configured", true}},
        Dictionary{{"code", "PLAZA9"}}, Dictionary{{"code", "C3"}}, Dictionary{{"code", "D4"}},
        Dictionary{{"code", "FIFTH1"}}};
    // Without the on-screen field the panel prints the code itself.
    const auto field = std::exchange(p.mp_join_code_input, nullptr);
    const auto& c = b.draw("multiplayer_join");
    p.mp_join_code_input = field;
    EXPECT_TRUE(c.has_text("LOBBY CODE: ______"));
    EXPECT_TRUE(c.has_text("HX42QZ  //  DALE  //  3/4 PLAYERS  // CONFIGURED"));
    EXPECT_TRUE(c.has_text("PLAZA9  //  HOST  //  0/4 PLAYERS"));
    EXPECT_TRUE(c.find_texts_containing("FIFTH1").empty());
    for (int64_t i = 0; i < 4; ++i) {
        const Rect2 row(140, 450 + 52 * float(i), 1000, 44);
        EXPECT_EQ(p.public_lobby_row_rect(i), row);
        EXPECT_EQ(fills_at(c, row).size(), 1u) << i;
    }
    EXPECT_EQ(p.hit_test("multiplayer_join", Vector2(600, 450 + 52 * 4 + 20)), "");
}

}  // namespace
}  // namespace render_test
