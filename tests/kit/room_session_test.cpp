/*
 * Runs the room session inside small in-process games and checks what a player would see: whether
 * it is active, its status text, its panel and the calls that reach the scene. Each game owns a
 * scene tree with a counter scene as the current scene and the session beside it, and nothing
 * moves until a test steps that tree. The waiting helpers therefore step the games while polling a
 * condition, either with a fixed frame time or with the real time passed. Some tests join a real
 * room server process; the table of server records instead uses a scripted peer, which the test
 * must service in the same loop as the game.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/managed_lobby_panel.hpp"
#include "kit/managed_lobby_session.hpp"
#include "kit/room_fixture.hpp"
#include "kit/room_server.hpp"
#include "kit/room_session.hpp"
#include "kit/wire_host.hpp"
#include "plume/json.hpp"
#include "plume/main_loop.hpp"
#include "plume/os.hpp"
#include "support/raw_wire_client.hpp"

using namespace marrowby::testing;
using corvane::CorvaneRoomSession;
namespace message = corvane::room_session_message;

namespace {

// A game's scene with the three hooks: its state is a counter.
class CounterScene : public plume::Node, public corvane::CorvaneOnlineScene {
public:
    plume::Variant corvane_online_capture() override {
        if (!share_state) return plume::Variant();
        plume::Dictionary state;
        // Counting before storing makes the first shared state 1, so a test can take any value
        // above 0 as proof that a real capture arrived, since a counter never captured stays 0.
        state.set("counter", ++counter);
        return state;
    }
    void corvane_online_apply(const plume::Dictionary& state) override { applied.push_back(state); }
    void corvane_online_action(const plume::Dictionary& action, const std::string& player_id) override {
        actions.push_back({action, player_id});
    }
    bool share_state = true;
    int64_t counter = 0;
    std::vector<plume::Dictionary> applied;
    std::vector<std::pair<plume::Dictionary, std::string>> actions;
};

// One player's game: its own tree, the scene and the room session at the root.
struct Game {
    // The scene is in the tree and current before the session is added. Tests read is_set_up()
    // straight after construction, without a frame in between, so the session has to settle its
    // set-up by then.
    Game() {
        scene = std::make_shared<CounterScene>();
        tree.root()->add_child(scene);
        tree.set_current_scene(scene);
        session = std::make_shared<CorvaneRoomSession>();
        tree.root()->add_child(session);
    }
    // The destructor body runs before any member is destroyed, so the tree finishes while the
    // scene and the session are still alive.
    ~Game() { tree.finish(); }
    // Leaves `last` alone. After fixed steps, the first real-time step() therefore passes on all
    // the time since the game was built or last stepped in real time.
    void step(double delta) { tree.step(delta); }
    // A frame of the real time since the last, as the game's loop steps it (the server counts
    // packets per real second).
    void step() {
        const auto now = std::chrono::steady_clock::now();
        tree.step(std::chrono::duration<double>(now - last).count());
        last = now;
    }
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    plume::SceneTree tree;
    std::shared_ptr<CounterScene> scene;
    std::shared_ptr<CorvaneRoomSession> session;
};

// Each pass steps the listed games once by `delta`, whatever real time has passed, so game time
// can run faster or slower than the clock. A delta of 0.0 runs frames without moving game time on.
bool step_until(std::initializer_list<Game*> games, const std::function<bool()>& done, int timeout_ms = 15000,
                double delta = 0.05) {
    return pump_until(
        done,
        [&] {
            for (Game* g : games) g->step(delta);
        },
        timeout_ms);
}

// Frames of real time: a host's state goes out at its real rate, well within what the server takes
// per second, however long a wait lasts on a busy machine.
bool play_until(std::initializer_list<Game*> games, const std::function<bool()>& done, int timeout_ms = 15000) {
    return pump_until(
        done,
        [&] {
            for (Game* g : games) g->step();
        },
        timeout_ms);
}

class KitRoomSession : public RoomServerSuite {
protected:
    // The settings are loaded afresh for each test, which lets a test drop them midway. Feature
    // tags are not handled here: a test that sets them resets them itself.
    void SetUp() override {
        RoomServerSuite::SetUp();
        ASSERT_TRUE(plume::load_project_settings(settings_file()));
    }
    void TearDown() override { plume::reset_project_settings(); }
};

TEST_F(KitRoomSession, EndpointFormsAndBrowserAddressTable) {
    struct Case {
        const char* endpoint;
        std::string host;
        int port;
        std::string_view error;
    };
    // A missing or non-numeric port ("77x") counts as an incomplete address, while a number
    // outside 1 to 65535 is an invalid port. Brackets around an IPv6 host are stripped, and a
    // refused endpoint leaves the host empty and the port 0.
    const Case cases[] = {
        {"enet://[::1]:7777", "::1", 7777, ""},
        {"udp://127.0.0.1:9000", "127.0.0.1", 9000, ""},
        {"enet://game.example:65535", "game.example", 65535, ""},
        {"enet://127.0.0.1", "", 0, message::INCOMPLETE_ADDRESS},
        {"enet://:7777", "", 0, message::INCOMPLETE_ADDRESS},
        {"enet://127.0.0.1:77x", "", 0, message::INCOMPLETE_ADDRESS},
        {"enet://127.0.0.1:", "", 0, message::INCOMPLETE_ADDRESS},
        {"enet://127.0.0.1:0", "", 0, message::INVALID_PORT},
        {"enet://127.0.0.1:65536", "", 0, message::INVALID_PORT},
        {"ws://127.0.0.1:7777", "", 0, message::INVALID_ADDRESS},
        {"", "", 0, message::INVALID_ADDRESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endpoint);
        const corvane::RoomEndpoint e = corvane::parse_room_endpoint(c.endpoint);
        EXPECT_EQ(e.error, c.error);
        EXPECT_EQ(e.host, c.host);
        EXPECT_EQ(e.port, c.port);
    }
    const auto server = [](const char* key, const char* value) {
        plume::Dictionary d;
        d.set(key, value);
        return d;
    };
    EXPECT_EQ(corvane::browser_room_address(server("websocket_endpoint", "wss://a.test/ws"), "wss://c.test"),
              "wss://a.test/ws");
    EXPECT_EQ(corvane::browser_room_address(server("web_endpoint", "wss://b.test/ws"), ""), "wss://b.test/ws");
    EXPECT_EQ(corvane::browser_room_address(plume::Dictionary(), "wss://c.test/ws"), "wss://c.test/ws");
    EXPECT_EQ(corvane::browser_room_address(server("websocket_endpoint", "ws://127.0.0.1:1"), "wss://c.test"), "");
    EXPECT_EQ(corvane::browser_room_address(plume::Dictionary(), ""), "");
}

TEST_F(KitRoomSession, NoSessionWithoutAGameKeyInAServerBuildOrBesideTheRoomServer) {
    // Expects a session that stays inert: no child objects, no processing, and a
    // connect_allocation() that leaves even the status empty. The endpoint is well formed, so a
    // session that did try it would show in the status or the active flag.
    const auto no_session = [](plume::SceneTree& tree) {
        auto session = std::make_shared<CorvaneRoomSession>();
        tree.root()->add_child(session);
        EXPECT_FALSE(session->is_set_up());
        EXPECT_FALSE(session->is_processing());
        EXPECT_EQ(session->managed_session(), nullptr);
        EXPECT_EQ(session->panel(), nullptr);
        plume::Dictionary allocation;
        allocation.set("server", rec({{"endpoint", "enet://127.0.0.1:7777"}}));
        session->connect_allocation(allocation);
        tree.step(0.05);
        EXPECT_EQ(session->last_status(), "");
        EXPECT_FALSE(session->is_active());
    };
    {
        SCOPED_TRACE("a server build");
        // The tag has to be in place before the session is added, because the helper checks
        // is_set_up() right after that. The project settings are still loaded here, so a missing
        // game key cannot be what stops the session.
        plume::set_feature_tags({"dedicated_server"});
        plume::SceneTree tree;
        no_session(tree);
        plume::reset_feature_tags();
        tree.finish();
    }
    {
        SCOPED_TRACE("the room server's program");
        plume::SceneTree tree;
        auto server = std::make_shared<corvane::CorvaneRoomServer>();
        tree.root()->add_child(server);  // refuses to start here: no server environment
        tree.set_current_scene(server);
        no_session(tree);
        tree.finish();
    }
    {
        SCOPED_TRACE("no game key");
        // Undoes the load done in SetUp(). This case comes last because the settings stay dropped
        // for the rest of the test, and the two cases above need them to prove their own reason.
        plume::reset_project_settings();
        plume::SceneTree tree;
        no_session(tree);
        tree.finish();
    }
}

TEST_F(KitRoomSession, BrowserBuildWithoutAWssAddressFailsAtOnceAndAsksForARebuild) {
    // Set outside the inner block so that the game is built, stepped and destroyed as a web build
    // before the tags are reset.
    plume::set_feature_tags({"web"});
    {
        Game game;
        ASSERT_TRUE(game.session->is_set_up());
        plume::Dictionary allocation;
        // The native endpoint beside it is usable in form, so the failure shows that a browser
        // build does not fall back to it.
        allocation.set("server",
                       rec({{"websocket_endpoint", "ws://127.0.0.1:1"}, {"endpoint", "enet://127.0.0.1:7777"}}));
        game.session->connect_allocation(allocation);
        // Read before any frame has run: the refusal comes from connect_allocation() itself. The
        // step after it checks that a frame neither revives the session nor replaces the text.
        EXPECT_EQ(game.session->last_status(), message::NO_BROWSER_ADDRESS);
        game.step(0.05);
        EXPECT_FALSE(game.session->is_active());
        EXPECT_EQ(game.session->last_status(), message::NO_BROWSER_ADDRESS);
    }
    plume::reset_feature_tags();
}

// The table above shows the parser accepting the same bracketed form, so the refusal here comes
// from the session's connect step and not from parsing.
TEST_F(KitRoomSession, NativeIpv6EndpointIsParsedButNeverConnected) {
    Game game;
    ASSERT_TRUE(game.session->is_set_up());
    EXPECT_EQ(game.session->protocol(), ROOM_PROTOCOL);
    ASSERT_NE(game.session->managed_session(), nullptr);
    EXPECT_EQ(game.session->managed_session()->game_key(), ROOM_GAME);
    plume::Dictionary allocation;
    allocation.set("server", rec({{"endpoint", "enet://[::1]:7777"}}));
    game.session->connect_allocation(allocation);
    EXPECT_EQ(game.session->last_status(), message::CANNOT_CONNECT);
    // Replaces the server record and tries again on the same session. The new status shows that an
    // earlier failure does not block a later attempt, and that a parse error is passed on as the
    // status.
    allocation.set("server", rec({{"endpoint", "enet://127.0.0.1:0"}}));
    game.session->connect_allocation(allocation);
    EXPECT_EQ(game.session->last_status(), message::INVALID_PORT);
}

TEST_F(KitRoomSession, HostStateReachesTheMemberActionsReachTheHostAndABigActionFails) {
    Server s = running_server("session-play");
    const Lobby room = kit_room_of("session_play", 1);
    Game a, b;
    a.session->connect_allocation(allocation(room.tokens[0], room, s.region, s.process->log()));
    // The second player connects only after the first is host. If both joined at once, either
    // could get the role and the checks below would depend on timing.
    ASSERT_TRUE(play_until({&a}, [&] { return a.session->is_host(); })) << a.session->last_status() << s.process->log();
    EXPECT_EQ(a.session->last_status(), message::CONNECTED);
    b.session->connect_allocation(allocation(room.tokens[1], room, s.region, s.process->log()));
    ASSERT_TRUE(play_until({&a, &b}, [&] { return b.session->is_active(); })) << b.session->last_status();
    EXPECT_FALSE(b.session->is_host());
    ASSERT_TRUE(play_until({&a, &b}, [&] { return a.session->get_players().size() == 2; }));
    EXPECT_EQ(b.session->get_players().size(), 2u);

    // The host's counter reaches the member's apply hook.
    ASSERT_TRUE(play_until({&a, &b}, [&] { return b.scene->applied.size() >= 2; }));
    EXPECT_GT(b.scene->applied.back().get_int("counter"), 0);
    EXPECT_TRUE(a.scene->applied.empty());

    // A member's action reaches the host's hook with the member's id; the host's own goes straight
    // to its hook with its own id and never out.
    b.session->send_action(rec({{"kind", "jump"}}));
    a.session->send_action(rec({{"kind", "self"}}));
    // Checked before another frame runs. The member's action was sent first but cannot have
    // arrived yet, so the single entry must be the host's own, delivered inside send_action().
    // That fixes the order: index 0 is "self", index 1 is "jump".
    ASSERT_EQ(a.scene->actions.size(), 1u);
    EXPECT_EQ(a.scene->actions[0].second, a.session->local_player_id());
    ASSERT_TRUE(play_until({&a, &b}, [&] { return a.scene->actions.size() == 2; }));
    EXPECT_EQ(a.scene->actions[1].first.get_string("kind"), "jump");
    EXPECT_EQ(a.scene->actions[1].second, b.session->local_player_id());
    EXPECT_NE(a.session->local_player_id(), b.session->local_player_id());
    // The condition is never true, so this simply plays for 300 ms and its result is ignored. It
    // gives a duplicate, or the host's own action sent out by mistake, time to turn up before the
    // counts are checked.
    play_until(
        {&a, &b}, [] { return false; }, 300);
    EXPECT_EQ(a.scene->actions.size(), 2u);
    EXPECT_TRUE(b.scene->actions.empty());

    // 5000 bytes is over the action limit: the session fails instead of sending it.
    b.session->send_action(rec({{"pad", std::string(5000, 'x')}}));
    EXPECT_FALSE(b.session->is_active());
    EXPECT_EQ(b.session->last_status(), message::TOO_LARGE);
    // The host learns of the failure only through the server, hence the wait. Its action count
    // staying at 2 shows that the big action never reached it.
    ASSERT_TRUE(play_until({&a, &b}, [&] { return a.session->get_players().size() == 1; }));
    EXPECT_EQ(a.scene->actions.size(), 2u);
    EXPECT_EQ(s.process->stop(), 0) << s.process->log();
}

TEST_F(KitRoomSession, SilenceOf20SecondsFailsWhilePongsKeepItAlive) {
    Server s = running_server("session-silence");
    const Lobby room = kit_room_of("session_silence", 0);
    // Sharing is switched off before connecting, because this player is alone in the room and
    // would otherwise send states as fast as the frames run.
    Game a;
    // Frames faster than real time: only pings go out, well within the server's rate.
    a.scene->share_state = false;
    a.session->connect_allocation(allocation(room.tokens[0], room, s.region, s.process->log()));
    ASSERT_TRUE(step_until({&a}, [&] { return a.session->is_active(); })) << a.session->last_status();
    // 25 s of frames; a ping's pong is back before the frames' time runs on, however slow the
    // machine (a silence of 3 s means the ping has just gone).
    for (int i = 0; i < 100; ++i) {
        a.step(0.25);
        if (a.session->silence_seconds() >= CorvaneRoomSession::PING_SECONDS) {
            // Steps with a delta of 0.0, so packets are exchanged while the silence cannot grow.
            // Without this pause, a slow pong could let the quick frames count up to the 20 s
            // limit although the server is well.
            ASSERT_TRUE(step_until(
                {&a}, [&] { return a.session->silence_seconds() == 0.0; }, 15000, 0.0))
                << a.session->last_status();
        }
    }
    EXPECT_TRUE(a.session->is_active()) << a.session->last_status();

    // The server stopped: nothing comes back, and 20 s after the last pong (at most one ping
    // interval before the stop) the session gives up.
    ASSERT_EQ(::kill(s.process->pid(), SIGSTOP), 0);
    // 64 frames of 0.25 s make 16 s. The loop above ends with less than 3 s of silence, so the
    // total stays under 19 s and the session must still be active. Up to 20 more frames add 5 s,
    // which passes 20 s even when the silence began at 0.
    for (int i = 0; i < 64; ++i) a.step(0.25);
    EXPECT_TRUE(a.session->is_active()) << a.session->last_status();
    for (int i = 0; i < 20 && a.session->is_active(); ++i) a.step(0.25);
    EXPECT_FALSE(a.session->is_active());
    EXPECT_EQ(a.session->last_status(), message::NOT_RESPONDING);
    ::kill(s.process->pid(), SIGCONT);
    // The process was resumed first, since a stopped process cannot run its own exit path and
    // return 0.
    EXPECT_EQ(s.process->stop(), 0) << s.process->log();
}

// Records the room server never sends (an "ended" without a message, text that is no JSON),
// played by a scripted native peer that answers the hello with what each case lists.
TEST_F(KitRoomSession, ServerRecordsTable) {
    // Puts the game in the room as host. Where it follows other packets in a case, becoming active
    // proves that the session read past them.
    const std::string joined = R"({"type":"joined","player_id":1,"is_host":true,"players":[{"id":1,"name":"A"}]})";
    struct Case {
        const char* what;
        std::vector<std::string> packets;
        bool active;
        std::string status;
    };
    // The oversized packet is a well-formed "ended" record, so acting on it would end the session.
    // Its pad alone is 262144 characters, and the wrapping takes it above that. The "joined" sent
    // after it must still be handled.
    const Case cases[] = {
        {"ended without a message", {joined, R"({"type":"ended"})"}, false, std::string(message::ENDED)},
        {"ended with one", {joined, R"({"type":"ended","message":"Bye."})"}, false, "Bye."},
        {"an error", {joined, R"({"type":"error","message":"No."})"}, false, "No."},
        {"a notice", {joined, R"({"type":"notice","text":"Soon."})"}, true, "Soon."},
        {"text that is no record", {"not json", "[1,2]", joined}, true, std::string(message::CONNECTED)},
        {"an oversized packet",
         {"{\"type\":\"ended\",\"pad\":\"" + std::string(262144, 'x') + "\"}", joined},
         true,
         std::string(message::CONNECTED)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        corvane::WireHost server;
        // Port 0 lets the system choose a free port, which is read back below to build the
        // endpoint.
        ASSERT_EQ(server.listen("127.0.0.1", 0, 4, 1 << 20), 0);
        uint32_t peer = 0;
        bool hello = false;
        corvane::WireHost::Events events;
        events.connected = [&](uint32_t id) { peer = id; };
        // Looks for the quoted word in the raw bytes instead of parsing them. Once seen, `hello`
        // stays true, so later packets cannot undo it.
        events.raw_received = [&](uint32_t, std::span<const uint8_t> bytes) {
            hello = hello || std::string(bytes.begin(), bytes.end()).find("\"hello\"") != std::string::npos;
        };
        Game game;
        plume::Dictionary allocation;
        allocation.set("server", rec({{"endpoint", "enet://127.0.0.1:" + std::to_string(server.port())}}));
        game.session->connect_allocation(allocation);
        // The scripted peer runs only when serviced, so it shares the loop with the game; stepping
        // the game alone would never get the hello answered. By the time the hello is in, the
        // connect event has filled in `peer`.
        ASSERT_TRUE(step_until({&game}, [&] {
            server.service(events);
            return hello;
        }));
        for (const std::string& p : c.packets)
            server.send_raw(peer, 0, true,
                            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(p.data()), p.size()));
        server.flush();
        // Stops on a status other than empty or "connected", or, for cases that should end
        // connected, once the session is active. The result is not asserted, because the
        // expectations below judge the outcome.
        step_until({&game}, [&] {
            server.service(events);
            return !game.session->last_status().empty() && game.session->last_status() != message::CONNECTED
                       ? true
                       : game.session->is_active() && c.status == message::CONNECTED;
        });
        // Runs on for 200 ms so that a late packet which wrongly changes the state still shows in
        // the checks.
        pump_until([] { return false; },
                   [&] {
                       game.step();
                       server.service(events);
                   },
                   200);
        EXPECT_EQ(game.session->is_active(), c.active);
        EXPECT_EQ(game.session->last_status(), c.status);
        // The panel hides on the join and opens again with the failure, showing its text.
        ASSERT_NE(game.session->panel(), nullptr);
        // The notice case separates the two checks: the session stays active, so the card is
        // hidden, yet the panel already holds the text "Soon.".
        EXPECT_EQ(game.session->panel()->card_visible(), !c.active);
        EXPECT_EQ(game.session->panel()->status_text(), c.status);
    }
}

}  // namespace
