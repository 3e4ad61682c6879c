// Teammates and enemies between server samples, the teammates drawn in the officer's room, and
// the latency line and box.
#include <cmath>

#include "coop_probe.hpp"
#include "plume/canvas_recording.hpp"
#include "runtime/state/stand_ins.hpp"

namespace coop_test {
namespace {

using plume::CanvasOp;
using plume::RecordingCanvas;

// Checks what the client shows between server messages. Records and probe fields are filled in by
// hand, one smoothing, drawing or text call runs, and the outcome is read from the records, the
// list of drawn humanoids or the recording canvas. Dictionaries are shared handles, so a record
// placed in the runtime can still be edited and read through the test's own variable. Time is set
// by hand as well: the age of a teammate or of a latency sample is the runtime's clock minus the
// stored time. The bridge defined here supplies just the connection state.
class LinkBridge final : public marrowby::MarrowbyMultiplayerBridgeBase {
public:
    bool connecting = false;
    bool admitted = true;
    bool is_connecting() const override { return connecting; }
    bool is_server_connected() const override { return admitted; }
    void disconnect_server(bool) override {}
};

// The sample time is 0, so the millisecond argument of the smoothing call is directly the sample's
// age. There is no name, which makes the drawn label fall back to "Teammate".
Dictionary mate_record(Vector2 pos, double seen_at, const std::string& room = "lobby") {
    return Dictionary{{"id", kMate},
                      {"room", room},
                      {"pos", pos},
                      {"visual_pos", pos},
                      {"hp", 70.0},
                      {"max_hp", 100.0},
                      {"life_state", "alive"},
                      {"seen_at", seen_at},
                      {"facing", "left"},
                      {"velocity", Vector2()},
                      {"sample_at_ms", int64_t(0)}};
}

struct Drawn {
    std::shared_ptr<CoopProbe> rt = make_probe();
    RecordingCanvas canvas;
    // With the clock at 10, a seen_at of 7.0 means three seconds ago.
    Drawn() { rt->t = 10.0; }
    void draw() {
        // Earlier calls and humanoids are dropped first, so the checks after a second draw() see
        // that frame alone.
        canvas.clear_calls();
        rt->humanoids.clear();
        rt->draw_canvas = &canvas;
        rt->mp_draw_remote_players();
        rt->draw_network_latency_overlay();
        // The runtime holds a bare pointer to the canvas, and the canvas is destroyed before rt,
        // so the pointer is cleared once drawing ends.
        rt->draw_canvas = nullptr;
    }
};

TEST(RemotePlayers, TeammatesGlideTowardAPredictionOfAtMostATenthOfASecond) {
    auto rt = make_probe();
    Dictionary mate = mate_record(Vector2(100, 100), 0.0);
    mate.set("velocity", Vector2(200, 0));
    rt->mp_remote_players.set(kMate, mate);

    // The sample is 0.5 s old: predicted 0.1 s ahead (x 120), reached by 1 - e^-12 of a 0.1 s frame.
    rt->mp_smooth_remote_players(0.1, 500);
    // 12 times 0.1 s gives 1.2, so k is about 0.70 and the drawn x ends near 114, still short of
    // the predicted 120.
    const double k = 1.0 - std::exp(-1.2);
    EXPECT_NEAR(mate.get("visual_pos").as_vector2().x, 100 + 20 * k, 0.01);

    // Far from the prediction it jumps there.
    mate.set("visual_pos", Vector2(100, 300));
    // The drawn point is about 201 away from the prediction at (120, 100). A glide of one sixtieth
    // of a second would cover some 18 % of that, so landing exactly there shows a jump.
    rt->mp_smooth_remote_players(1.0 / 60, 500);
    EXPECT_EQ(mate.get("visual_pos").as_vector2(), Vector2(120, 100));

    // A downed teammate does not move ahead of its last position.
    mate.set("life_state", "downed");
    mate.set("visual_pos", Vector2(100, 100));
    // A full second brings the glide practically to its goal, so a prediction that still used the
    // velocity would show up as x near 120.
    rt->mp_smooth_remote_players(1.0, 500);
    EXPECT_NEAR(mate.get("visual_pos").as_vector2().x, 100.0, 0.001);
}

TEST(RemotePlayers, EnemiesGlideToTheServerOrJumpFromFarAndTheirTimersRunDown) {
    struct Row {
        float distance;
        bool jumps;
    };
    // The two distances lie on either side of the jump limit. At 200 the enemy glides: k is 1 -
    // e^-1.4, about 0.75, which puts it near x 151 after this step.
    for (const Row& row : {Row{200, false}, Row{221, true}}) {
        SCOPED_TRACE(row.distance);
        auto rt = make_probe();
        Dictionary enemy = enemy_record(1, Vector2(0, 0));
        enemy.set("server_pos", Vector2(row.distance, 0));
        enemy.set("flash", 0.05);
        enemy.set("windup_remaining", 0.5);
        rt->enemies = Array{enemy};
        rt->mp_smooth_authoritative_world(0.1);
        const double k = 1.0 - std::exp(-1.4);
        EXPECT_NEAR(enemy.get("pos").as_vector2().x, row.jumps ? row.distance : row.distance * k, 0.01);
        EXPECT_NEAR(enemy.get("phase").as_float(), 0.34, 1e-9);
        // The flash had 0.05 s left and the step is 0.1 s, so it must stop at zero and not go
        // negative.
        EXPECT_EQ(enemy.get("flash").as_float(), 0.0);
        EXPECT_NEAR(enemy.get("windup_remaining").as_float(), 0.4, 1e-9);
    }
    // Outside a shared shift enemies are left to the local simulation.
    auto rt = make_probe();
    rt->mp_game_active = false;
    Dictionary enemy = enemy_record(1, Vector2(0, 0));
    enemy.set("server_pos", Vector2(50, 0));
    rt->enemies = Array{enemy};
    rt->mp_smooth_authoritative_world(0.1);
    EXPECT_EQ(enemy.get("pos").as_vector2(), Vector2(0, 0));
}

TEST(RemotePlayers, OnlyTeammatesSeenLatelyInTheOfficersRoomAreDrawn) {
    struct Row {
        const char* what;
        double seen_at;
        const char* room;
        bool drawn;
    };
    // The limit of 3.0 s is inclusive. The last row was seen 0.1 s ago, so the room alone keeps it
    // from being drawn.
    const Row rows[] = {
        {"seen 3.0 s ago", 7.0, "lobby", true},
        {"seen 3.1 s ago", 6.9, "lobby", false},
        {"in another room", 9.9, "vault", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Drawn d;
        d.rt->mp_remote_players.set(kMate, mate_record(Vector2(300, 300), row.seen_at, row.room));
        d.draw();
        EXPECT_EQ(d.rt->humanoids.size(), row.drawn ? 1u : 0u);
        EXPECT_EQ(d.canvas.has_text("70 / 100"), row.drawn);
    }
}

TEST(RemotePlayers, NamesThatSayNothingReadTeammateAndTheLobbyNameWins) {
    struct Row {
        const char* state_name;
        const char* lobby_name;
        const char* shown;
    };
    // Account ids, bare digits and blanks say nothing about a person and become "Teammate". Outer
    // spaces are trimmed and long names are cut to 24 characters. The lobby's name passes the same
    // filter after it is chosen: "acct:9" gives "Teammate" and does not fall back to the usable
    // "Rook".
    const Row rows[] = {
        {"acct:77", nullptr, "Teammate"},
        {"12345", nullptr, "Teammate"},
        {"   ", nullptr, "Teammate"},
        {"  Rook  ", nullptr, "Rook"},
        {"Rook", "Bishop", "Bishop"},
        {"Rook", "acct:9", "Teammate"},
        {"An officer with a very long name indeed", nullptr, "An officer with a very l"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state_name);
        Drawn d;
        Dictionary mate = mate_record(Vector2(300, 300), 9.9);
        mate.set("name", row.state_name);
        d.rt->mp_remote_players.set(kMate, mate);
        // A null lobby name means that no lobby row is set, so the name in the teammate's record
        // is used.
        if (row.lobby_name) d.rt->mp_lobby.set("players", Array{Dictionary{{"id", kMate}, {"name", row.lobby_name}}});
        d.draw();
        const plume::CanvasCall* name = d.canvas.find_text(row.shown);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->font_size, 11);
        EXPECT_EQ(name->color, Color::from_hex("#75ccd5"));
    }
}

TEST(RemotePlayers, ADownedTeammateIsTintedStandsStillAndSaysSo) {
    Drawn d;
    Dictionary mate = mate_record(Vector2(300, 300), 9.9);
    mate.set("velocity", Vector2(80, 0));
    d.rt->mp_remote_players.set(kMate, mate);
    d.draw();
    ASSERT_EQ(d.rt->humanoids.size(), 1u);
    EXPECT_TRUE(d.rt->humanoids[0].moving);
    EXPECT_EQ(d.rt->humanoids[0].tint, Color::white());

    // Edits the record the runtime already holds. The velocity stays at 80, so the figure standing
    // still can come from the life state alone.
    mate.set("life_state", "downed");
    mate.set("hp", 20.0);
    d.draw();
    ASSERT_EQ(d.rt->humanoids.size(), 1u);
    EXPECT_FALSE(d.rt->humanoids[0].moving);
    EXPECT_EQ(d.rt->humanoids[0].tint, Color(0.55, 0.55, 0.58, 0.72));
    const plume::CanvasCall* state = d.canvas.find_text("DOWNED");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->color, Color::from_hex("#efb56a"));
    EXPECT_EQ(d.canvas.find_text("Teammate")->color, Color::from_hex("#aebbbc"));
    // Below 30 % the bar turns red.
    bool red_bar = false;
    for (const plume::CanvasCall* rect : d.canvas.find(CanvasOp::RECT))
        red_bar = red_bar || (rect->color == Color::from_hex("#ef777c") && std::abs(rect->rect.size.x - 12.8f) < 0.01f);
    EXPECT_TRUE(red_bar);
    EXPECT_TRUE(d.canvas.has_text("20 / 100"));
}

TEST(RemotePlayers, TheLatencyLineNamesTheLinksState) {
    struct Row {
        const char* what;
        bool in_lobby, connecting, admitted;
        double latency, age;
        const char* text;
    };
    // The rows follow the order of the checks. Without a lobby, a good link and sample do not
    // matter; connecting is named before not admitted; a latency of -1 stands for no sample. A
    // sample 4.5 s old no longer gives a number, while one of 1 s does, with its fraction dropped.
    const Row rows[] = {
        {"no lobby", false, false, true, 40, 0, "LOCAL MODE"},
        {"connecting", true, true, false, 40, 0, "SERVER CONNECTING"},
        {"not admitted", true, false, false, 40, 0, "SERVER WAITING"},
        {"no sample", true, false, true, -1, 0, "SERVER CONNECTED"},
        {"old sample", true, false, true, 40, 4.5, "SERVER CONNECTED"},
        {"fresh sample", true, false, true, 40.4, 1, "SERVER 40 MS"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto rt = make_probe();
        auto bridge = std::make_shared<LinkBridge>();
        bridge->connecting = row.connecting;
        bridge->admitted = row.admitted;
        rt->mp_bridge = bridge;
        rt->mp_in_lobby = row.in_lobby;
        rt->mp_game_active = row.in_lobby;
        rt->t = 20.0;
        rt->mp_latency_ms = row.latency;
        rt->mp_latency_last_at = 20.0 - row.age;
        EXPECT_EQ(rt->multiplayer_latency_text(), row.text);
    }
}

TEST(RemotePlayers, TheLatencyBoxShowsOnlyWithTheSettingInTheColourOfTheLastValue) {
    Drawn d;
    d.rt->mp_bridge = std::make_shared<LinkBridge>();
    d.rt->mp_latency_ms = 250.0;
    d.rt->mp_latency_last_at = 10.0;
    d.draw();
    EXPECT_FALSE(d.canvas.has_text("SERVER 250 MS"));
    // No teammate is set in this test, so any rectangle on the canvas would have to be the box
    // itself.
    EXPECT_TRUE(d.canvas.find(CanvasOp::RECT).empty());

    d.rt->save_data.set("settings", Dictionary{{"show_network_latency", true}});
    d.draw();
    const plume::CanvasCall* text = d.canvas.find_text("SERVER 250 MS");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->color, Color::from_hex("#efb56a"));
    EXPECT_EQ(text->font_size, 11);

    // The sample is now 5 s old, so the text loses its number while the colour still comes from
    // the stored 250.
    d.rt->t = 15.0;
    d.draw();
    text = d.canvas.find_text("SERVER CONNECTED");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->color, Color::from_hex("#efb56a"));
    // The text stays the same and the colour alone changes, which shows that it follows the stored
    // value even when that value is stale.
    d.rt->mp_latency_ms = 320.0;
    d.draw();
    EXPECT_EQ(d.canvas.find_text("SERVER CONNECTED")->color, Color::from_hex("#ef777c"));
}

}  // namespace
}  // namespace coop_test
