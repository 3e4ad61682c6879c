// The player-mode choice and the multiplayer entry, create and join screens.
#include <gtest/gtest.h>

#include <utility>

#include "crew_probe.hpp"

namespace render_test {
namespace {

// Figures are recorded in drawing order: index 0 belongs to the single-player card and 1 to 4 to
// the multiplayer card.
TEST(PlayerModeSelect, CardsShowTheRolledOfficersWithCompanyInEveryGap) {
    CrewBench b;
    CrewProbe& p = b.probe();
    // An empty roll must still put one officer on the single-player card, and it is company.
    p.mp_clockin_single_guards = plume::Array();
    p.mp_clockin_multi_guards = plume::Array{"vell", "knight"};  // a skin table of two
    const auto& c = b.draw("player_mode_select");
    // One figure for each of the four places the caption promises.
    ASSERT_EQ(p.figures.size(), 5u);
    EXPECT_EQ(p.figures[0].archetype, "company");
    EXPECT_DOUBLE_EQ(p.figures[0].scale, 1.55);
    EXPECT_EQ(p.figures[1].archetype, "vell");
    EXPECT_EQ(p.figures[2].archetype, "knight");
    EXPECT_EQ(p.figures[3].archetype, "company");
    EXPECT_EQ(p.figures[4].archetype, "company");
    // Starts at 1 because the single-player figure has its own, larger scale.
    for (size_t i = 1; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(p.figures[i].scale, 1.2);
        EXPECT_EQ(p.figures[i].direction, "front");
        EXPECT_FALSE(p.figures[i].moving);
    }
    EXPECT_FLOAT_EQ(p.figures[3].center.x - p.figures[2].center.x, 96.0f);
    // Each card's figures stand inside it.
    const plume::Array cards = p.player_mode_rects();
    EXPECT_TRUE(cards[0].as_rect2().has_point(p.figures[0].center));
    for (size_t i = 1; i < 5; ++i) EXPECT_TRUE(cards[1].as_rect2().has_point(p.figures[i].center));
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
        // The other texts stay the same in both passes; just the line naming the shortcut comes
        // and goes with the flag.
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
        // The rectangle comes from the same call that supplies the controls, so the button may
        // move without a change here. The ASSERT below protects the read of its first fill.
        const auto create = fills_at(c, p.multiplayer_create_controls().get("create").as_rect2());
        ASSERT_FALSE(create.empty());
        EXPECT_TRUE(same_colour(create[0]->color, PRIMARY_FILL));
    }
}

// Five lobbies are offered for four rows. The fifth must be neither printed nor selectable.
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
    // Put back straight after the draw, so the hit test at the end runs with the field in place.
    p.mp_join_code_input = field;
    // An empty code is printed as six underscores.
    EXPECT_TRUE(c.has_text("LOBBY CODE: ______"));
    EXPECT_TRUE(c.has_text("HX42QZ  //  DALE  //  3/4 PLAYERS  // CONFIGURED"));
    // This lobby has nothing but a code, so the other parts are defaults: HOST as the name, 0 of 4
    // players and no CONFIGURED mark.
    EXPECT_TRUE(c.has_text("PLAZA9  //  HOST  //  0/4 PLAYERS"));
    EXPECT_TRUE(c.find_texts_containing("FIFTH1").empty());
    for (int64_t i = 0; i < 4; ++i) {
        // Rows are 44 high and 52 apart, which leaves a gap of 8: they start at 450, 502, 554 and
        // 606.
        const Rect2 row(140, 450 + 52 * float(i), 1000, 44);
        EXPECT_EQ(p.public_lobby_row_rect(i), row);
        EXPECT_EQ(fills_at(c, row).size(), 1u) << i;
    }
    // The point is at y = 678, in the middle of where a fifth row, 658 to 702, would be.
    EXPECT_EQ(p.hit_test("multiplayer_join", Vector2(600, 450 + 52 * 4 + 20)), "");
}

// Covers known codes turned into sentences, texts shown unchanged, and the two ways a status
// becomes a warning: marked by the error path, or recognised by its own text as in the second
// case.
TEST(MultiplayerStatus, RefusalsShowInWordsInTheWarningColourWhereTheEyeIs) {
    const Color warning = Color::from_hex("#efb56a");
    struct Case {
        const char* screen;
        const char* status;
        bool alert;  // set by the error path itself
        const char* shown;
    };
    const Case cases[] = {
        {"multiplayer_join", "LOBBY_NOT_FOUND", true, "NO LOBBY HAS THAT CODE // CHECK THE CODE AND TRY AGAIN"},
        {"multiplayer_join", "ENTER AT LEAST 4 CHARACTERS", false, "ENTER AT LEAST 4 CHARACTERS"},
        {"multiplayer_entry", "MARROWBY LOBBY REQUEST COULD NOT REACH THE WEBSITE.", true,
         "CANNOT REACH THE CORVANE SERVICE // CHECK YOUR CONNECTION AND TRY AGAIN"},
        {"multiplayer_create", "LOBBY_FULL", true, "THIS LOBBY IS FULL OR UPDATING. CHOOSE ANOTHER LOBBY."},
        // The server's own refusals are sentences already: the error path marks them.
        {"multiplayer_create", "ONLY THE LOBBY HOST CAN START THE SHIFT.", true,
         "ONLY THE LOBBY HOST CAN START THE SHIFT."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.status);
        CrewBench b;
        b.probe().mp_status = k.status;
        // The mark is a copy of the status text, not a flag, and is left empty when the error path
        // did not set it.
        b.probe().mp_status_alert = k.alert ? k.status : "";
        const auto& c = b.draw(k.screen);
        const plume::CanvasCall* line = c.find_text(k.shown);
        // The line is looked up by its final wording, so a wrong translation stops the test here
        // before the colour and size are read.
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->color, warning);
        EXPECT_GE(line->font_size, 16);
        // The raw code is nowhere, and the join screen's foot line keeps only its hint.
        EXPECT_TRUE(std::string(k.status) == k.shown || c.find_texts_containing(k.status).empty());
        if (std::string(k.screen) == "multiplayer_join") {
            EXPECT_TRUE(c.has_text("TAP THE CODE FIELD TO TYPE ON MOBILE // PASTE ALSO WORKS"));
        }
    }
    // Progress is not a warning, and the ready text names no protocol.
    CrewBench b;
    // The shown line ends before the first separator, so neither LIVE nor the protocol name
    // appears in it.
    b.probe().mp_status = "MULTIPLAYER READY // LIVE // marrowby-v1";
    const auto& c = b.draw("multiplayer_entry");
    const plume::CanvasCall* ready = c.find_text("RELAY: MULTIPLAYER READY");
    ASSERT_NE(ready, nullptr);
    EXPECT_NE(ready->color, warning);
}

TEST(MultiplayerJoin, AnEmptyPublicListSaysSoInItsFirstRow) {
    CrewBench b;
    b.probe().mp_public_lobbies = plume::Array();
    const auto& c = b.draw("multiplayer_join");
    const plume::CanvasCall* none = c.find_text("NONE OPEN RIGHT NOW // CREATE ONE OR REFRESH THE LIST");
    ASSERT_NE(none, nullptr);
    // The message has to fit inside row 0, not merely start there.
    EXPECT_TRUE(b.probe().public_lobby_row_rect(0).encloses(none->text_box()));
    // A row that says nothing joins nothing.
    EXPECT_EQ(b.probe().hit_test("multiplayer_join", b.probe().public_lobby_row_rect(0).get_center()), "");
}

}  // namespace
}  // namespace render_test
