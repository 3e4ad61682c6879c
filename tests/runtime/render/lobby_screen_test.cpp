// The co-op lobby drawn from lobby records: places, ready states and blockers, the status bar, the
// buttons' labels and the notice line.
#include <gtest/gtest.h>

#include "crew_probe.hpp"
#include "support/recording_bridge.hpp"

namespace render_test {
namespace {

// The expected colours are written out here, so a deliberate change of the lobby's outline colours
// has to be repeated in these constants.
const Color READY_OUTLINE = Color::from_hex("#9eae61");
const Color DISCONNECTED_OUTLINE = Color::from_hex("#8d6756");
const Color CLOSED_OUTLINE = Color::from_hex("#293438");

// A connected player with a full loadout. Ready and loadout_selected are separate, so a test can
// make a player who is one without the other; the remaining fields are changed on the returned
// record.
Dictionary player(const std::string& id, const std::string& name, bool ready, bool selected = true) {
    return Dictionary{{"id", id},
                      {"name", name},
                      {"connected", true},
                      {"ready", ready},
                      {"loadout_selected", selected},
                      {"officer", "company"},
                      {"left", "flashlight"},
                      {"right", "baton"}};
}

// Makes the viewer p1 and fills in a lobby record as the game server would send it. The order of
// players is the order of places. The record names p1 as host, but mp_is_host is a separate flag
// that a test sets itself when it matters.
void set_lobby(CrewProbe& p, plume::Array players, int64_t max_players = 4) {
    p.mp_client_id = "p1";
    p.mp_lobby_authoritative = true;
    p.mp_shared_configured = true;
    p.mp_lobby = Dictionary{{"code", "HX42QZ"},  {"public", true},  {"max_players", max_players},
                            {"status", "lobby"}, {"host_id", "p1"}, {"players", players}};
}

// The outline colour drawn around place i.
Color place_outline(const plume::RecordingCanvas& c, CrewProbe& p, int i) {
    // No outline at that place gives a default colour, which then fails the comparison instead of
    // reading past an empty list. The index must be one of the lobby's places.
    const auto outlines = outlines_at(c, p.multiplayer_lobby_slot_rects()[size_t(i)].as_rect2());
    return outlines.empty() ? Color() : outlines[0]->color;
}

TEST(LobbyScreen, ClosedPlacesBeyondTheLimitReadTheLimit) {
    CrewBench b;
    // One player and a limit of two leave place 0 taken, place 1 open and places 2 and 3 closed.
    // That gives the counts below: two closed texts and one open spot.
    set_lobby(b.probe(), plume::Array{player("p1", "DALE", false)}, 2);
    const auto& c = b.draw("multiplayer_lobby");
    EXPECT_EQ(c.find_texts_containing("Not in this lobby").size(), 2u);
    EXPECT_EQ(c.find_texts_containing("2 officer limit").size(), 2u);
    EXPECT_EQ(c.find_texts_containing("Open spot").size(), 1u);
    EXPECT_TRUE(same_colour(place_outline(c, b.probe(), 2), CLOSED_OUTLINE));
    EXPECT_TRUE(c.has_text("Public lobby · 1 / 2 officers"));
    // The open spot's stand-by figure is dim and empty-handed.
    ASSERT_EQ(b.probe().figures.size(), 2u);
    // The fallback x tells a slot that is present and empty from one that was never set.
    EXPECT_EQ(b.probe().figures[1].items.get("item_left", "x").as_string(), "");
    EXPECT_LT(b.probe().figure_tints[1].a, 0.5f);
}

TEST(LobbyScreen, ADisconnectedReadyPlayerIsNotReady) {
    CrewBench b;
    Dictionary away = player("p2", "MOP", true);
    // The record keeps ready as true, so the connection has to outweigh it in the place, the count
    // and the outline.
    away.set("connected", false);
    set_lobby(b.probe(), plume::Array{player("p1", "DALE", true), away});
    const auto& c = b.draw("multiplayer_lobby");
    EXPECT_TRUE(c.has_text("Reconnecting…"));
    EXPECT_TRUE(c.has_text("Crew · Reconnecting"));
    EXPECT_TRUE(c.has_text("1 / 2 ready"));
    EXPECT_TRUE(c.has_text("MOP — reconnecting"));
    EXPECT_TRUE(same_colour(place_outline(c, b.probe(), 1), DISCONNECTED_OUTLINE));
    EXPECT_TRUE(same_colour(place_outline(c, b.probe(), 0), READY_OUTLINE));
    // Two players and two open spots under the default limit of four, each with a figure; index 1
    // is the player who is away.
    ASSERT_EQ(b.probe().figure_tints.size(), 4u);
    EXPECT_TRUE(same_colour(b.probe().figure_tints[1], Color(0.55, 0.58, 0.59, 0.65)));
}

TEST(LobbyScreen, APendingLoadoutShowsTheLoadoutAndNeverCountsAsReady) {
    struct Case {
        bool ready_pending;
        bool desired;
        std::string state;
    };
    // The second case has a ready request waiting behind the loadout, and its text must promise
    // both steps in that order.
    for (const Case& k : {Case{false, false, "Saving loadout…"}, Case{true, true, "Saving loadout, then ready…"}}) {
        CrewBench b;
        CrewProbe& p = b.probe();
        Dictionary mine = player("p1", "DALE", true);
        // The preview differs from the record in officer and both hands, so the checks below can
        // tell which of the two was drawn.
        mine.set("profile_preview", Dictionary{{"officer", "vell"}, {"left", "pistol"}, {"right", ""}});
        set_lobby(p, plume::Array{mine});
        p.profile_pending = true;
        p.ready_pending = k.ready_pending;
        p.mp_ready_desired = k.desired;
        // The server's last word is still ready, here and in the record, yet the crew count must
        // read 0 / 1 until the loadout is saved.
        p.mp_ready_authoritative = true;
        p.mp_profile_selected = true;
        const auto& c = b.draw("multiplayer_lobby");
        EXPECT_TRUE(c.has_text(k.state)) << k.state;
        EXPECT_TRUE(c.has_text("0 / 1 ready"));
        ASSERT_FALSE(p.figures.empty());
        EXPECT_EQ(p.figures[0].archetype, "vell");
        EXPECT_TRUE(c.has_text("Left: " + p.item_short_name("pistol")));
        // The ready button is not highlighted while a change waits for the server.
        const auto ready = fills_at(c, p.multiplayer_lobby_button_rects().get("ready").as_rect2());
        ASSERT_FALSE(ready.empty());
        EXPECT_FALSE(same_colour(ready[0]->color, PRIMARY_FILL));
    }
}

TEST(LobbyScreen, TheStatusBarNamesEveryBlockerInPlaceOrder) {
    CrewBench b;
    Dictionary waiting = player("p3", "RICK", false);
    waiting.set("ready_blocker", "reviewing the map");
    // Three players cover the three outcomes: ready, no loadout chosen, and a reason supplied by
    // the record. The two who block are joined in place order with a dot between them, and the
    // player without a name goes by Officer.
    set_lobby(b.probe(), plume::Array{player("p1", "DALE", true), player("p2", "", false, false), waiting});
    const auto& c = b.draw("multiplayer_lobby");
    EXPECT_TRUE(c.has_text("1 / 3 ready"));
    EXPECT_FALSE(c.find_texts_containing("Officer — choosing a loadout · RICK — reviewing the map").empty());
    EXPECT_TRUE(c.has_text("Officer"));  // the empty name
}

TEST(LobbyScreen, ANameTooWideAtEighteenIsDrawnAtFifteen) {
    CrewBench b;
    // The short name in the next place shows that the smaller size is chosen for each name, not
    // for the whole lobby.
    const std::string wide = "THE ASSISTANT TO THE REGIONAL MANAGER";
    set_lobby(b.probe(), plume::Array{player("p1", "DALE", false), player("p2", wide, false)});
    const auto& c = b.draw("multiplayer_lobby");
    ASSERT_NE(c.find_text("DALE"), nullptr);
    ASSERT_NE(c.find_text(wide), nullptr);
    EXPECT_EQ(c.find_text("DALE")->font_size, 18);
    EXPECT_EQ(c.find_text(wide)->font_size, 15);
}

TEST(LobbyScreen, ShiftTextAndButtonsFollowTheHostsChoice) {
    // An empty shift means the text is put together from the chosen settings further down;
    // otherwise it is expected as written.
    struct Case {
        std::string name;
        bool host;
        Dictionary settings;
        bool configured;
        bool all_ready;
        std::string shift, configure, start;
        bool configure_primary, start_primary;
    };
    const Dictionary hotel{{"game_mode", "standard"}, {"map", "grand_hotel"}, {"difficulty", "nightmare_raid"}};
    // The highlight marks the viewer's next step: choosing the shift for a host who has none,
    // starting it once the crew is ready, and neither button in the other two cases. The first row
    // has everyone ready and still asks for a shift, so the choice comes before readiness. An
    // empty game mode counts as no choice.
    const std::vector<Case> cases = {
        {"host, empty mode", true, Dictionary{{"game_mode", ""}}, false, true, "Choose a shift to begin",
         "CHOOSE SHIFT", "CHOOSE SHIFT FIRST", true, false},
        {"crew, nothing chosen", false, Dictionary(), false, false, "The host is choosing the shift",
         "HOST CHOOSES SHIFT", "HOST STARTS THE SHIFT", false, false},
        {"host, crew not ready", true, hotel, true, false, "", "CHANGE SHIFT", "WAITING FOR THE CREW", false, false},
        {"host, all ready", true, hotel, true, true, "", "CHANGE SHIFT", "START SHIFT", false, true},
    };
    for (const Case& k : cases) {
        CrewBench b;
        CrewProbe& p = b.probe();
        set_lobby(p, plume::Array{player("p1", "DALE", true)});
        p.mp_lobby.set("settings", k.settings);
        p.mp_is_host = k.host;
        p.mp_shared_configured = k.configured;
        p.all_joined_ready = k.all_ready;
        const auto& c = b.draw("multiplayer_lobby");
        std::string shift = k.shift;
        if (shift.empty()) {
            std::string hotel_name;
            // The name is taken from the runtime's map table, so renaming the hotel there does not
            // break this test. Mode and difficulty are spelled out, which checks how their ids
            // turn into words.
            for (const plume::Variant& row : p.map_defs)
                if (row.dict().get("id", "").as_string() == "grand_hotel")
                    hotel_name = row.dict().get("name", "").as_string();
            shift = "Standard · " + hotel_name + " · Nightmare Raid";
        }
        EXPECT_FALSE(c.find_texts_containing(shift).empty()) << k.name << ": " << shift;
        const Dictionary rects = p.multiplayer_lobby_button_rects();
        EXPECT_TRUE(c.has_text(k.configure)) << k.name;
        EXPECT_TRUE(c.has_text(k.start)) << k.name;
        EXPECT_EQ(same_colour(fills_at(c, rects.get("configure").as_rect2())[0]->color, PRIMARY_FILL),
                  k.configure_primary)
            << k.name;
        EXPECT_EQ(same_colour(fills_at(c, rects.get("start").as_rect2())[0]->color, PRIMARY_FILL), k.start_primary)
            << k.name;
    }
}

// While the server's shift runs or its results are saved, the places say so instead of the ready
// flags the server keeps until the lobby reopens, nothing counts as ready, and the buttons stay
// the lobby's own.
TEST(LobbyScreen, ARunningShiftAndItsResultsShowWhereTheCrewIs) {
    struct Case {
        const char* status;
        const char* bar;
        const char* place;
        const char* start;
    };
    for (const Case& k : {Case{"active", "Shift in progress", "On the shift", "SHIFT IN PROGRESS"},
                          Case{"results", "Saving shift results", "Saving results…", "SAVING RESULTS"}}) {
        SCOPED_TRACE(k.status);
        CrewBench b;
        // Both players are recorded as ready and the viewer is made host, the very state in which
        // an open lobby would offer START SHIFT. The status alone has to change the wording.
        set_lobby(b.probe(), plume::Array{player("p1", "DALE", true), player("p2", "MARA", true)});
        b.probe().mp_lobby.set("status", k.status);
        b.probe().mp_is_host = true;
        const auto& c = b.draw("multiplayer_lobby");
        for (const char* label : {k.bar, k.place, k.start, "OFFICER & LOADOUT", "LEAVE LOBBY", "COPY LOBBY CODE"})
            EXPECT_TRUE(c.has_text(label)) << label;
        // These belong to an open lobby or to other waiting states, and none may appear beside the
        // right ones.
        for (const char* label : {"Ready for the shift", "START SHIFT", "PLEASE WAIT", "RETURNING TO LOBBY"})
            EXPECT_FALSE(c.has_text(label)) << label;
    }
}

// A lobby whose game server is gone says so in its status bar, while it is tried again and once
// it was given up, over whichever record the lobby holds.
TEST(LobbyScreen, ALobbyWithoutItsServerSaysSo) {
    struct Case {
        bool authoritative, reconnecting;
        std::string error, status, detail;
    };
    // The detail depends on whose record is held while the search goes on: a server that stopped
    // answering, or one that never took the lobby. In the last row the search is over, and the
    // long error is shortened to a plain status with advice on what to do.
    const std::vector<Case> cases = {
        {true, true, "", "Finding a server", "The game server stopped answering."},
        {false, true, "", "Finding a server", "No game server has taken this lobby yet."},
        {false, false, "Marrowby dedicated server connection failed: No Game Server Available", "No game server",
         "Press a lobby button to try again"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.status + (k.authoritative ? " (server's record)" : " (website's record)"));
        CrewBench b;
        CrewProbe& p = b.probe();
        set_lobby(p, plume::Array{player("p1", "DALE", false)});
        // The lobby learns of the lost server from the bridge: reconnecting while it is being
        // tried, last_error once it was given up.
        auto bridge = std::make_shared<marrowby::testing::RecordingBridge>();
        bridge->reconnecting = k.reconnecting;
        bridge->last_error = k.error;
        p.mp_bridge = bridge;
        p.mp_in_lobby = true;
        p.mp_lobby_authoritative = k.authoritative;
        const auto& c = b.draw("multiplayer_lobby");
        EXPECT_TRUE(c.has_text(k.status));
        EXPECT_FALSE(c.find_texts_containing(k.detail).empty());
        // The general waiting text must not cover the more exact one, not even when the record is
        // the website's.
        EXPECT_FALSE(c.has_text("Updating the crew"));
    }
}

// The website's record of a lobby names its visibility only.
TEST(LobbyScreen, TheWebsitesPublicLobbyReadsPublic) {
    CrewBench b;
    set_lobby(b.probe(), plume::Array{player("p1", "DALE", false)});
    // set_lobby writes the server's public flag. It has to go first, or the lobby would read as
    // public without visibility being looked at.
    b.probe().mp_lobby.erase("public");
    b.probe().mp_lobby.set("visibility", "public");
    EXPECT_TRUE(b.draw("multiplayer_lobby").has_text("Public lobby · 1 / 4 officers"));
}

TEST(LobbyScreen, TheConnectionLineShowsLobbyNoticesOnly) {
    struct Case {
        std::string status;
        bool latency;
        std::string shown;
    };
    // The first two statuses are not worth a line in the lobby, so the standing hint appears.
    // READY gives way to the latency when that is switched on. In the last row a real notice wins
    // over the latency. Shown notices lose outer spaces, have // turned into a dot and get
    // capitals by word; SLOT2 is split into Slot 2, while the lobby code is left alone.
    const std::vector<Case> cases = {
        {"MULTIPLAYER READY // RELAY", false, "Everyone can change their own Officer and loadout."},
        {"LOBBY CREATED // HX42QZ", false, "Everyone can change their own Officer and loadout."},
        {"READY", true, "SERVER 42 MS"},
        // The lobby's code is read out and typed: it keeps its letters and digits as they are.
        {"  LOBBY CODE COPIED // HX42QZ ", false, "Lobby Code Copied · HX42QZ"},
        {"HX42QZ FULL // SLOT2 TAKEN", false, "HX42QZ Full · Slot 2 Taken"},
        {"READY CHANGE DID NOT CONFIRM // TRY AGAIN", true, "Ready Change Did Not Confirm · Try Again"},
    };
    for (const Case& k : cases) {
        CrewBench b;
        CrewProbe& p = b.probe();
        set_lobby(p, plume::Array{player("p1", "DALE", false)});
        p.mp_status = k.status;
        p.save_data["settings"].as_dictionary().set("show_network_latency", k.latency);
        const auto& c = b.draw("multiplayer_lobby");
        EXPECT_TRUE(c.has_text(k.shown)) << k.status;
    }
}

TEST(LobbyScreen, ARefusalOnTheConnectionLineIsInWordsAndInTheWarningColour) {
    struct Case {
        std::string status;
        bool marked;  // set by the error path
        std::string shown;
        bool warning;
    };
    // Two ways lead to the warning colour: the error path marked the text, or the text itself is
    // known as a refusal, as in the third row. The first row is a bare code that must be turned
    // into a sentence. The last is an ordinary notice and keeps the ordinary colour.
    const std::vector<Case> cases = {
        {"NOT_A_LOBBY_MEMBER", true, "You Are No Longer In That Lobby · Join It Again", true},
        {"ONLY THE LOBBY HOST CAN START THE SHIFT.", true, "Only The Lobby Host Can Start The Shift.", true},
        {"ALL JOINED PLAYERS MUST BE READY // EMPTY SLOTS ARE OK", false,
         "All Joined Players Must Be Ready · Empty Slots Are Ok", true},
        {"LOBBY CODE COPIED // HX42QZ", false, "Lobby Code Copied · HX42QZ", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.status);
        CrewBench b;
        CrewProbe& p = b.probe();
        set_lobby(p, plume::Array{player("p1", "DALE", false)});
        p.mp_status = k.status;
        // A mark is a copy of the status text itself, so it belongs to that one message.
        p.mp_status_alert = k.marked ? k.status : "";
        const auto& c = b.draw("multiplayer_lobby");
        const plume::CanvasCall* line = c.find_text(k.shown);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->color == Color::from_hex("#efb56a"), k.warning);
    }
}

TEST(LobbyScreen, TheReadyButtonTellsTheNextStep) {
    struct Case {
        bool selected, authoritative, desired, ready_pending;
        std::string label;
        bool primary;
    };
    // The label follows what the player wants, the highlight what the server has confirmed. In the
    // last row ready has been asked for but not confirmed, so the button already offers NOT READY
    // without being highlighted. A loadout that was never chosen comes before both.
    const std::vector<Case> cases = {
        {false, false, false, false, "CHOOSE LOADOUT FIRST", false},
        {true, false, false, false, "I'M READY", false},
        {true, true, true, false, "NOT READY", true},
        {true, false, true, true, "NOT READY", false},  // confirming ready
    };
    for (const Case& k : cases) {
        CrewBench b;
        CrewProbe& p = b.probe();
        // The record carries the confirmed value, so the place and the button do not contradict
        // each other within a case.
        set_lobby(p, plume::Array{player("p1", "DALE", k.authoritative)});
        p.mp_profile_selected = k.selected;
        p.mp_ready_authoritative = k.authoritative;
        p.mp_ready_desired = k.desired;
        p.ready_pending = k.ready_pending;
        const auto& c = b.draw("multiplayer_lobby");
        EXPECT_TRUE(c.has_text(k.label)) << k.label;
        const auto fill = fills_at(c, p.multiplayer_lobby_button_rects().get("ready").as_rect2());
        ASSERT_FALSE(fill.empty());
        EXPECT_EQ(same_colour(fill[0]->color, PRIMARY_FILL), k.primary) << k.label;
    }
}

}  // namespace
}  // namespace render_test
