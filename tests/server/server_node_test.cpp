/*
 * Checks the dedicated server's options, boot, drain and registry behaviour at two levels.
 * In-process nodes get their environment from a map and boot inside add_child, so signal handlers,
 * overrides and log captures have to be in place before that call; the tests then step the scene
 * tree by hand and read members, signals, log lines and the exit code. The real program is started
 * by the fixture in folders of its own and is judged by its printed lines and exit status. Tests
 * about elapsed time in a node replace the tree's clock, so time there moves when the test
 * advances it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "kit/dedicated_server.hpp"
#include "plume/clock.hpp"
#include "plume/main_loop.hpp"
#include "plume/os.hpp"
#include "server/browser_peer.hpp"
#include "server/marrowby_server.hpp"
#include "server/marrowby_websocket_gateway.hpp"
#include "server/server_process.hpp"
#include "support/child_process.hpp"
#include "support/https_test_server.hpp"
#include "support/service_process.hpp"
#include "support/temp_dir.hpp"

namespace marrowby::testing {
namespace {

namespace fs = std::filesystem;
using plume::Dictionary;
using plume::Variant;

// The two lengths sit on either side of the 48-character minimum, and the differing letters show
// which value was used or leaked.
const std::string SECRET_48(48, 's');
const std::string SECRET_47(47, 'd');

// For example, "authority_fixture_no_world" becomes libauthority_fixture_no_world.so in the
// fixture folder.
std::string fixture_lib(const std::string& name) {
    return std::string(MARROWBY_SERVER_FIXTURE_LIBS) + "/lib" + name + ".so";
}

using Env = std::map<std::string, std::string>;

// The machine's name as a default server id carries it.
std::string host_label() {
    // Zero-filled and read with one byte less than its size, so the name is terminated even when
    // it is cut short.
    char name[256] = {};
    ::gethostname(name, sizeof(name) - 1);
    std::string label;
    // Works out the expected label separately from the server. "Build_Host-01.example" gives
    // "buildhost-01": the dot ends the loop, the underscore is dropped and letters are lowered.
    // The limit of 40 counts kept characters, not those read.
    for (const char* c = name; *c && *c != '.' && label.size() < 40; ++c) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        if (std::isalnum(static_cast<unsigned char>(lower)) || lower == '-') label += lower;
    }
    while (!label.empty() && label.back() == '-') label.pop_back();
    // A name with no usable character still needs a label, or the default id would have an empty
    // part.
    return label.empty() ? "local" : label;
}

// What an in-process node needs to boot: a secret, a free native port and a registry root that
// answers nothing (nobody listens on port 1 of loopback).
Env bootable(Env env) {
    // emplace leaves an existing key alone, so whatever the test put in env wins over these
    // defaults.
    env.emplace("GAME_REALTIME_SERVER_AUTH_SECRET", std::string(48, 's'));
    env.emplace("GAME_SERVER_API_BASE_URL", "https://127.0.0.1:1");
    env.emplace("GAME_SERVER_PORT", std::to_string(free_udp_port()));
    env.emplace("GAME_SERVER_BIND", "127.0.0.1");
    return env;
}

// Builds a node without booting it. Tests may still change its fields, and the boot starts when
// the node is added to a tree.
std::shared_ptr<MarrowbyServer> node_with(const Env& env) {
    auto node = std::make_shared<MarrowbyServer>();
    // The map is captured by copy, so the lookup outlives the caller's argument. A name missing
    // from it reads as empty, which keeps the variables of the machine running the tests out of
    // the result.
    node->read_env = [env](const std::string& name) {
        auto it = env.find(name);
        return it == env.end() ? std::string() : it->second;
    };
    // The test that expects exit code 12 from a failed boot turns this back on before adding the
    // node.
    node->owns_process = false;
    node->authority_unit_path = std::string(MARROWBY_AUTHORITY_LIBRARY);
    return node;
}

// In-process nodes, and the real program in a resources folder of its own.

class ServerNode : public ::testing::Test {
protected:
    // The authority library is left out on purpose: one test needs the program to find none, and
    // the others add it through with_authority.
    void SetUp() override {
        fs::create_directories(res.file("generated"));
        fs::create_symlink(std::string(MARROWBY_BUILD_DIR) + "/res/generated/libruntime_bundle.so",
                           res.file("generated/libruntime_bundle.so"));
        fs::copy_file(std::string(MARROWBY_BUILD_DIR) + "/res/project_settings.json",
                      res.file("project_settings.json"));
    }
    // Call it once and before start: the program looks for the library during its boot, and
    // creating the same link twice throws.
    void with_authority() {
        fs::create_symlink(std::string(MARROWBY_AUTHORITY_LIBRARY),
                           res.file("generated/libmarrowby_authority_runtime.so"));
    }
    // Unless the test names them: a registry root nobody answers at, free native and browser ports.
    std::unique_ptr<ServerProcess> start(Env env) {
        // No secret is filled in, so each test states its own. As in bootable, emplace keeps the
        // values the test passed.
        env.emplace("GAME_SERVER_API_BASE_URL", "https://127.0.0.1:1");
        env.emplace("GAME_SERVER_PORT", std::to_string(free_udp_port()));
        env.emplace("GAME_SERVER_BIND", "127.0.0.1");
        env.emplace("GAME_SERVER_WEBSOCKET_PORT", std::to_string(free_port()));
        env.emplace("SDL_AUDIODRIVER", "dummy");
        return std::make_unique<ServerProcess>(
            MARROWBY_PROGRAM,
            std::vector<std::string>{"--headless", "--resources-dir", res.path(), "--user-data-dir", data.path()}, env);
    }
    // Lets a gateway bind a port of the system's choosing and reports its number; the gateway
    // object itself goes out of scope on return.
    static int free_port() {
        auto g = std::make_shared<MarrowbyWebSocketGateway>();
        g->start_on_free_port();
        return g->local_port();
    }
    // gtest builds a new fixture for each test, so the links made in SetUp do not collide between
    // tests.
    TempDir res{"marrowby-server-res"};
    TempDir data{"marrowby-server-data"};
};

TEST_F(ServerNode, EnvironmentGivesTheOptionsWithTheirDefaultsAndClamps) {
    TempDir dir;
    const std::string secret_file = dir.file("secret");
    // The spaces and newline around the 50 letters check that a secret read from a file is
    // trimmed, since the expected value is the bare 50.
    std::ofstream(secret_file) << "  " << std::string(50, 'f') << "\n";
    // One environment, one option to look up and its expected value; `what` is printed when they
    // differ.
    struct Case {
        const char* what;
        Env env;
        const char* key;
        Variant expected;
    };
    // Numbers out of range are treated in two ways: a capacity of 1000 is lowered to 500, while 0,
    // -5 and "many" fall back to the default of 96. A port of -3 likewise falls back to 9090. Rows
    // without a port show that same default inside the server id.
    const std::vector<Case> cases = {
        {"LIVE in any case", {{"GAME_SERVER_ENVIRONMENT", "LIVE"}}, "environment", "live"},
        {"live server id",
         {{"GAME_SERVER_ENVIRONMENT", "LIVE"}},
         "server_id",
         "marrowby-live-" + host_label() + "-9090"},
        {"another word", {{"GAME_SERVER_ENVIRONMENT", "staging"}}, "environment", "sandbox"},
        {"sandbox server id on its port",
         {{"GAME_SERVER_PORT", "7777"}},
         "server_id",
         "marrowby-sandbox-" + host_label() + "-7777"},
        {"server id given", {{"GAME_SERVER_ID", " eu-7 "}}, "server_id", "eu-7"},
        {"region default", {}, "region_id", "us-east"},
        {"endpoint from the native port", {{"GAME_SERVER_PORT", "7777"}}, "endpoint", "enet://127.0.0.1:7777"},
        {"endpoint with the default port", {{"GAME_SERVER_PORT", "-3"}}, "endpoint", "enet://127.0.0.1:9090"},
        {"capacity above the cap", {{"GAME_SERVER_CAPACITY", "1000"}}, "capacity", int64_t(500)},
        {"capacity zero", {{"GAME_SERVER_CAPACITY", "0"}}, "capacity", int64_t(96)},
        {"capacity negative", {{"GAME_SERVER_CAPACITY", "-5"}}, "capacity", int64_t(96)},
        {"capacity not a number", {{"GAME_SERVER_CAPACITY", "many"}}, "capacity", int64_t(96)},
        {"capacity kept", {{"GAME_SERVER_CAPACITY", "12"}}, "capacity", int64_t(12)},
        {"one trailing slash goes",
         {{"GAME_SERVER_API_BASE_URL", "https://marrowby.test/"}},
         "registry_api_base_url",
         "https://marrowby.test"},
        {"47-character secret gives way to the file",
         {{"GAME_REALTIME_SERVER_AUTH_SECRET", SECRET_47}, {"GAME_REALTIME_SERVER_AUTH_SECRET_FILE", secret_file}},
         "server_auth_secret",
         std::string(50, 'f')},
        {"48-character secret wins over the file",
         {{"GAME_REALTIME_SERVER_AUTH_SECRET", SECRET_48}, {"GAME_REALTIME_SERVER_AUTH_SECRET_FILE", secret_file}},
         "server_auth_secret",
         SECRET_48},
        {"a short secret counts as none", {{"GAME_REALTIME_SERVER_AUTH_SECRET", SECRET_47}}, "server_auth_secret", ""},
        {"a missing secret file counts as none",
         {{"GAME_REALTIME_SERVER_AUTH_SECRET_FILE", dir.file("absent")}},
         "server_auth_secret",
         ""},
        {"fixed snapshot rate", {}, "snapshot_rate", int64_t(20)},
        {"deferred acceptance", {}, "defer_admission_acceptance", true},
    };
    for (const Case& c : cases) {
        // The node is not added to a tree, so the options are computed without booting or opening
        // a port.
        auto node = node_with(c.env);
        EXPECT_EQ(node->_server_options().get(c.key), c.expected) << c.what;
    }
    // The browser port default depends on the environment, 9080 for live and 9081 for sandbox,
    // which lets both run on one machine. A port of "0" counts as not given.
    EXPECT_EQ(node_with({{"GAME_SERVER_ENVIRONMENT", "Live"}})->websocket_port("live"), 9080);
    EXPECT_EQ(node_with({})->websocket_port("sandbox"), 9081);
    EXPECT_EQ(node_with({{"GAME_SERVER_WEBSOCKET_PORT", "0"}})->websocket_port("sandbox"), 9081);
    // The defaults differ by transport: the browser listener stays on loopback while the native
    // one takes every interface.
    EXPECT_EQ(node_with({})->websocket_bind(), "127.0.0.1");
    EXPECT_EQ(node_with({})->native_bind(), "*");
}

TEST_F(ServerNode, AuthorityUnitsThatCannotServeEndTheBootWith12) {
    // The path goes both into the node and onto the end of the expected log line.
    struct Case {
        std::string path;
        std::string line;
    };
    TempDir dir;
    const std::string not_a_library = dir.file("libnot_a_library.so");
    std::ofstream(not_a_library) << "text";
    // The cases follow the order of the checks: the file must load with a usable entry and
    // version, then give a world, then speak this server's protocol. Each stage that fails has its
    // own message, except that all load failures share one.
    const std::vector<Case> cases = {
        {dir.file("absent.so"), "Marrowby authority script failed to load: "},
        {not_a_library, "Marrowby authority script failed to load: "},
        {fixture_lib("authority_fixture_no_entry"), "Marrowby authority script failed to load: "},
        {fixture_lib("authority_fixture_other_version"), "Marrowby authority script failed to load: "},
        {fixture_lib("authority_fixture_no_world"), "Marrowby authority script loaded but cannot instantiate: "},
        {fixture_lib("authority_fixture_other_protocol"),
         "Marrowby authority script speaks protocol 0123456789abcdef, this server " +
             std::string(protocol::PROTOCOL_FINGERPRINT) + ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        plume::LogCapture log;
        plume::SceneTree tree;
        // A secret alone is enough here, without bootable's ports and addresses, because the boot
        // stops before any network exists.
        auto node = node_with({{"GAME_REALTIME_SERVER_AUTH_SECRET", SECRET_48}});
        // With this set, the failed boot also ends the tree with an exit code, which is checked
        // below.
        node->owns_process = true;
        node->authority_unit_path = c.path;
        std::string failed;
        // The failure is emitted during add_child, so a handler connected after that call would
        // miss it.
        node->connect("server_boot_failed", [&](const plume::Array& a) { failed = a[0].as_string(); });
        tree.root()->add_child(node);
        EXPECT_EQ(failed, MarrowbyServer::AUTHORITY_UNAVAILABLE_REASON);
        EXPECT_TRUE(log.has_err(c.line + c.path));
        EXPECT_EQ(tree.exit_code(), 12);
        EXPECT_EQ(node->network, nullptr);
    }
}

TEST_F(ServerNode, SilentBrowserPeerIsRefusedAfter3s) {
    plume::SceneTree tree;
    // The second argument is the millisecond clock's start. Admission deadlines are measured on
    // it, which gives the 1000 + 3000 below.
    auto clock = std::make_shared<plume::TestClock>(1'700'000'000.0, 1000);
    tree.set_clock(clock);
    // 65535 is the highest TCP port, so this value makes the listener fail on any machine.
    auto node =
        node_with(bootable({{"GAME_SERVER_WEBSOCKET_BIND", "127.0.0.1"}, {"GAME_SERVER_WEBSOCKET_PORT", "70000"}}));
    bool ready = false;
    node->connect("server_boot_ready", [&](const plume::Array&) { ready = true; });
    tree.root()->add_child(node);
    ASSERT_TRUE(ready);
    // Port 70000 cannot be listened on: the boot goes on without browser play.
    EXPECT_EQ(node->web_gateway, nullptr);
    EXPECT_EQ(node->get_node("WebSocketGateway"), nullptr);

    // The real listener on a free port, wired the same way.
    auto gateway = std::make_shared<MarrowbyWebSocketGateway>();
    node->add_child(gateway);
    // The gateway's signals are wired before it starts listening, so the first peer to open is
    // already seen by the node.
    node->_connect_web_gateway(*gateway);
    ASSERT_EQ(gateway->start_on_free_port(), 0);
    node->web_gateway = gateway;

    BrowserPeer peer(gateway->local_port());
    // Stepping a frame does not move the test clock; the deadline can be reached only through
    // advance_ms.
    auto frame = [&] { tree.step(1.0 / 60.0); };
    // Peers that have opened a socket but not yet been admitted; the test finds its own peer's id
    // this way.
    const auto silent = [&] { return node->web_peers.ids(corvane::PeerState::AwaitingAdmission); };
    ASSERT_TRUE(wait_until(frame, {&peer}, [&] { return peer.opened && !silent().empty(); }));
    const int64_t id = silent().front();
    EXPECT_EQ(node->web_peers.find(id)->deadline_ms, 1000 + 3000);

    // The clock now reads 1000 + 2999 = 3999, one millisecond short of the deadline at 4000.
    clock->advance_ms(2999);
    // The condition is always false, so this runs for its full limit and gives a refusal sent too
    // early the time to arrive.
    wait_until(
        frame, {&peer}, [] { return false; }, 100);
    EXPECT_TRUE(peer.received.empty());
    EXPECT_TRUE(gateway->has_peer(id));

    // Exactly at 4000 the peer is due: the deadline itself already counts as expired.
    clock->advance_ms(1);
    ASSERT_TRUE(wait_until(frame, {&peer}, [&] { return peer.closed && !gateway->has_peer(id); }));
    // The refusal has to reach the peer before the socket closes, and it is sent once.
    ASSERT_EQ(peer.received.size(), 1u);
    Dictionary refusal;
    refusal.set("ok", false);
    refusal.set("reason", "admission_timeout");
    Dictionary expected;
    expected.set("type", "admission_result");
    expected.set("payload", refusal);
    EXPECT_EQ(peer.received[0], Variant(expected));
    // The node has to forget the peer too, not just close its socket.
    EXPECT_TRUE(silent().empty());
}

TEST_F(ServerNode, DrainFileIsLookedForEvery500msAndStartsOneDrain) {
    TempDir dir;
    plume::SceneTree tree;
    auto clock = std::make_shared<plume::TestClock>();
    tree.set_clock(clock);
    auto node =
        node_with(bootable({{"GAME_SERVER_WEBSOCKET_PORT", "70000"}, {"GAME_SERVER_DRAIN_FILE", dir.file("drain")}}));
    tree.root()->add_child(node);
    // Stops here on a failed boot, since the lines below dereference the network.
    ASSERT_TRUE(node->booted());
    // The network hangs under the tree's root beside the server node, not beneath it.
    EXPECT_EQ(node->network->get_parent(), tree.root().get());
    EXPECT_EQ(node->network->get_name(), "Network");
    EXPECT_TRUE(node->network->is_listening());

    // This step makes a first look while the file is absent and so fixes the time from which the
    // next 500 ms count.
    clock->advance_ms(600);
    tree.step(1.0 / 60.0);
    std::ofstream(dir.file("drain")) << "";
    clock->advance_ms(300);  // within 500 ms of the last look
    tree.step(1.0 / 60.0);
    EXPECT_EQ(node->drains_started(), 0);
    // That makes 300 + 200 = 500 ms since the last look, so the file is noticed on this step.
    clock->advance_ms(200);
    tree.step(1.0 / 60.0);
    EXPECT_EQ(node->drains_started(), 1);
    EXPECT_TRUE(node->network->draining());
    fs::remove(dir.file("drain"));
    // Runs 2800 ms more, several look intervals, to show that neither the later looks nor the
    // removed file start a second drain.
    for (int i = 0; i < 28; ++i) {
        clock->advance_ms(100);
        tree.step(1.0 / 60.0);
    }
    EXPECT_EQ(node->drains_started(), 1);
}

TEST_F(ServerNode, TheDefaultDrainFileIsInTheServersFolderOnePerPort) {
    TempDir dir;
    // The folder is a setting outside the node, so it is put back as soon as the boot has used it.
    // The drain file path is asked for afterwards and still names this folder, so it was settled
    // during the boot.
    plume::set_user_data_dir(dir.path());
    plume::SceneTree tree;
    auto node = node_with(bootable({{"GAME_SERVER_WEBSOCKET_PORT", "70000"}}));
    tree.root()->add_child(node);
    plume::set_user_data_dir("");
    ASSERT_TRUE(node->booted());
    // The port in the name keeps servers sharing a folder apart: port 9090 would look for
    // server-9090.drain.
    EXPECT_EQ(node->drain_file(), dir.path() + "/server-" + std::to_string(node->native_port()) + ".drain");
}

TEST_F(ServerNode, TheBootLineShowsTheServerIdAsTheRegistrySeesIt) {
    plume::LogCapture log;
    plume::SceneTree tree;
    // The literal is split because a hex escape takes every hex digit that follows: without the
    // breaks, the "c" of "chter" and the "e" of "eu" would be read as part of the escapes.
    auto node = node_with(bootable({{"GAME_SERVER_WEBSOCKET_PORT", "70000"},
                                    {"GAME_SERVER_ID",
                                     "nacht-w\xc3\xa4"
                                     "chter\x1b[31m\xe2\x80\xae"
                                     "eu"}}));
    tree.root()->add_child(node);
    ASSERT_TRUE(node->booted());
    // Only characters a server id may hold survive. The non-ASCII letter, the escape byte, the
    // bracket and the direction mark go, while the harmless-looking "31m" stays, giving
    // "wchter31meu" after the hyphen.
    const std::string line = "Marrowby dedicated server is listening on UDP " + std::to_string(node->network->port()) +
                             " (nacht-wchter31meu); waiting for an authoritative registry heartbeat before reporting "
                             "ONLINE.";
    EXPECT_TRUE(log.has_out(line)) << ::testing::PrintToString(log.out());
}

TEST_F(ServerNode, AServerIdWithNothingToKeepIsSaidInWords) {
    plume::LogCapture log;
    plume::SceneTree tree;
    // Both characters are non-ASCII, so filtering leaves nothing. An id that was given but comes
    // out empty fails the boot with 3 instead of falling back to the default id.
    auto node = node_with(bootable({{"GAME_SERVER_WEBSOCKET_PORT", "70000"}, {"GAME_SERVER_ID", "\xc3\xa4\xc3\xb6"}}));
    tree.root()->add_child(node);
    EXPECT_FALSE(node->booted());
    EXPECT_TRUE(log.has_err("Marrowby dedicated server failed to start: 3"));
    EXPECT_TRUE(
        log.has_err("Marrowby dedicated server cannot start: GAME_SERVER_ID keeps no character a server id may "
                    "hold (ASCII letters, digits, \".\", \"_\", \":\", \"-\")."))
        << ::testing::PrintToString(log.err());
}

TEST_F(ServerNode, ATakenNativePortIsSaidInWords) {
    plume::SceneTree tree;
    // This node stays in the tree and keeps its UDP port open for the rest of the test.
    auto first = node_with(bootable({{"GAME_SERVER_WEBSOCKET_PORT", "70000"}}));
    tree.root()->add_child(first);
    ASSERT_TRUE(first->booted());
    plume::LogCapture log;
    // The port given here survives bootable, whose emplace would otherwise supply a free one.
    auto second = node_with(bootable(
        {{"GAME_SERVER_WEBSOCKET_PORT", "70000"}, {"GAME_SERVER_PORT", std::to_string(first->native_port())}}));
    std::string failed;
    second->connect("server_boot_failed", [&](const plume::Array& a) { failed = a[0].as_string(); });
    tree.root()->add_child(second);
    EXPECT_FALSE(second->booted());
    // rfind with position 0 tests for a prefix; the error number after it is left open.
    EXPECT_EQ(failed.rfind("Marrowby dedicated server failed to start: ", 0), 0u) << failed;
    EXPECT_TRUE(
        log.has_err("Marrowby dedicated server cannot start: the UDP port could not be opened (is another "
                    "server on it?)."))
        << ::testing::PrintToString(log.err());
}

TEST_F(ServerNode, ASigtermDrainEndsAnIdleServerAtOnceWith0) {
    plume::SceneTree tree;
    auto node = node_with(bootable({{"GAME_SERVER_WEBSOCKET_PORT", "70000"}}));
    tree.root()->add_child(node);
    ASSERT_TRUE(node->booted());
    // An idle server has to keep running by itself, so that the quit below can be put down to the
    // drain.
    tree.step(1.0 / 60.0);
    EXPECT_FALSE(tree.is_quitting());
    // The call only begins the drain. The tree quits on the following step, once the node finds
    // nobody left to wait for.
    node->stop_after_drain();
    EXPECT_TRUE(node->network->draining());
    tree.step(1.0 / 60.0);
    EXPECT_TRUE(tree.is_quitting());
    EXPECT_EQ(tree.exit_code(), 0);
}

// ---- the real program ----

TEST_F(ServerNode, WithoutTheAuthorityUnitTheProcessEndsWith12) {
    auto p = start({{"GAME_REALTIME_SERVER_AUTH_SECRET", SECRET_48}});
    // Waiting for the exit first means the output is complete, so the short limits below are
    // enough.
    EXPECT_EQ(p->wait_exit(), 12);
    EXPECT_TRUE(p->wait_for("Marrowby authority script failed to load: ", 100));
    EXPECT_TRUE(
        p->wait_for("DEDICATED SERVER STARTUP FAILED | Marrowby dedicated server cannot load the authoritative world "
                    "implementation.",
                    100));
    // The missing library has to stop the boot before a port is opened.
    EXPECT_EQ(p->count("listening on UDP"), 0u);
}

TEST_F(ServerNode, WithoutASecretTheProcessEndsWith4AfterTheFailure) {
    with_authority();
    // One character under the minimum and no secret file named, so the server has no secret at
    // all.
    auto p = start({{"GAME_REALTIME_SERVER_AUTH_SECRET", SECRET_47}});
    EXPECT_EQ(p->wait_exit(), 4);
    EXPECT_TRUE(p->wait_for("Marrowby dedicated server failed to start: 4", 100));
    EXPECT_TRUE(
        p->wait_for("Marrowby dedicated server cannot start: server_auth_secret_missing_or_too_short: "
                    "GAME_REALTIME_SERVER_AUTH_SECRET, or the file named by GAME_REALTIME_SERVER_AUTH_SECRET_FILE, "
                    "must hold a secret of at least 48 characters.",
                    100));
    EXPECT_TRUE(p->wait_for("DEDICATED SERVER STARTUP FAILED | Marrowby dedicated server failed to start: 4", 100));
    // Even a rejected secret must not be echoed in the error text.
    EXPECT_EQ(p->count(SECRET_47), 0u);
}

TEST_F(ServerNode, LiveBootListensOnItsPortsAndLogsNoSecret) {
    with_authority();
    TempDir other;
    // Written without a newline, and long enough that finding it in the output could not be
    // chance.
    const std::string file_secret(60, 'q');
    std::ofstream(other.file("secret")) << file_secret;
    // Chosen here instead of in start because the expected line needs it twice, as the listening
    // port and as the end of the server id.
    const std::string udp = std::to_string(free_udp_port());
    auto p = start({{"GAME_SERVER_ENVIRONMENT", "LIVE"},
                    {"GAME_SERVER_PORT", udp},
                    {"GAME_REALTIME_SERVER_AUTH_SECRET_FILE", other.file("secret")}});
    ASSERT_TRUE(p->wait_for("DEDICATED SERVER | Authority world and native listener initialized."));
    EXPECT_TRUE(p->wait_for("Marrowby dedicated server is listening on UDP " + udp + " (marrowby-live-" + host_label() +
                                "-" + udp +
                                "); waiting for an authoritative registry heartbeat before reporting "
                                "ONLINE.",
                            100));
    EXPECT_TRUE(p->wait_for("MARROWBY_WEBSOCKET | listener_ready | tcp=", 100));
    EXPECT_TRUE(p->wait_for(" | bind=127.0.0.1 | public=", 100));
    // SIGTERM drains; with no shift running the server ends at once, and well.
    p->signal(SIGTERM);
    EXPECT_TRUE(p->wait_for("Marrowby dedicated server is draining (SIGTERM)"));
    // A drain asked for by SIGTERM counts as a normal end, so the status is 0 and not 128 plus the
    // signal.
    EXPECT_EQ(p->wait_exit(), 0);
    EXPECT_EQ(p->count("is draining"), 1u);
    EXPECT_EQ(p->count(file_secret), 0u);
}

TEST_F(ServerNode, TakenBrowserPortIsAnErrorAndTheBootGoesOn) {
    with_authority();
    // Held by the test process until the end, so the program finds the port taken. It needs no
    // stepping, since a bound listener is enough.
    auto holder = std::make_shared<MarrowbyWebSocketGateway>();
    ASSERT_EQ(holder->start_on_free_port(), 0);
    const std::string port = std::to_string(holder->local_port());
    auto p = start({{"GAME_REALTIME_SERVER_AUTH_SECRET", SECRET_48}, {"GAME_SERVER_WEBSOCKET_PORT", port}});
    ASSERT_TRUE(p->wait_for("DEDICATED SERVER | Authority world and native listener initialized."));
    EXPECT_TRUE(p->wait_for("Marrowby Web cross-play listener failed to start on TCP " + port + " (", 100));
    // The browser listener's own log prefix must be absent: the failure is reported, and no ready
    // line follows it.
    EXPECT_EQ(p->count("MARROWBY_WEBSOCKET"), 0u);
    EXPECT_EQ(p->count(SECRET_48), 0u);
}

TEST_F(ServerNode, DrainFileCreatedWhileRunningStartsOneDrain) {
    with_authority();
    TempDir dir;
    auto p = start({{"GAME_REALTIME_SERVER_AUTH_SECRET", SECRET_48}, {"GAME_SERVER_DRAIN_FILE", dir.file("drain")}});
    ASSERT_TRUE(p->wait_for("DEDICATED SERVER | Authority world and native listener initialized."));
    // Created after the boot, so it is the periodic look that finds it and not a check at startup.
    std::ofstream(dir.file("drain")) << "";
    EXPECT_TRUE(p->wait_for("Marrowby dedicated server is draining (drain file)", 3000));
    fs::remove(dir.file("drain"));
    // Used as a pause: the text does not come, so this waits out its limit while a second drain
    // would have time to show.
    p->wait_for("never printed", 1000);
    EXPECT_EQ(p->count("is draining"), 1u);
    p->signal(SIGINT);
    // Ending with 130 shows the process was still running: a drain file alone does not end it,
    // unlike SIGTERM.
    EXPECT_EQ(p->wait_exit(), 128 + SIGINT);
}

TEST_F(ServerNode, WithTheServiceAsRegistryTheFirstHeartbeatBringsItOnline) {
    with_authority();
    TempDir service_dir{"marrowby-server-registry"};
    const std::string secret = "realtime-secret-of-the-server-node-tests-0123456789";
    const std::string secret_file = service_dir.file("realtime.secret");
    std::ofstream(secret_file) << secret << "\n";
    // The service and the server are given the same secret file, and the service has to be started
    // before its port is asked for below.
    ServiceProcess service(MARROWBY_SERVICE_PROGRAM, service_dir.path(), {"--realtime-secret-file", secret_file});
    ASSERT_TRUE(service.start());
    auto p = start({{"GAME_REALTIME_SERVER_AUTH_SECRET_FILE", secret_file},
                    {"GAME_SERVER_API_BASE_URL", "https://marrowby.test"},
                    {"GAME_CA_FILE", test_ca_dir() + "/ca.pem"},
                    {"GAME_CONNECT_TO", "marrowby.test:443:127.0.0.1:" + std::to_string(service.port())}});
    // Listening comes first and ONLINE later, after the heartbeat, so the two lines are awaited in
    // that order.
    ASSERT_TRUE(p->wait_for("Marrowby dedicated server is listening on UDP "));
    EXPECT_TRUE(p->wait_for("MARROWBY_WEBSOCKET | listener_ready | tcp=", 100));
    EXPECT_TRUE(p->wait_for(
        "Marrowby dedicated server ONLINE: UDP listener and authoritative registry heartbeat are both healthy."));
    // No OFFLINE line at all means the very first heartbeat was accepted.
    EXPECT_EQ(p->count("OFFLINE"), 0u);
    EXPECT_EQ(p->count(secret), 0u);
    p->signal(SIGINT);
    EXPECT_EQ(p->wait_exit(), 128 + SIGINT);
}

TEST_F(ServerNode, UnansweredHeartbeatsKeepItOfflineUntilTheListenerEndsIt) {
    with_authority();
    // start fills in a registry address on which nobody listens, so each heartbeat fails at once
    // with a refused connection.
    auto p = start({{"GAME_REALTIME_SERVER_AUTH_SECRET", SECRET_48}});
    ASSERT_TRUE(p->wait_for("Marrowby server remains OFFLINE until its registry heartbeat succeeds (1): "));
    EXPECT_TRUE(p->wait_for("(the registry at https://127.0.0.1:1 was not reached (cannot connect))", 100));
    // Retries every 3 s: the 4th failure logs again and the fail-closed listener ends the process.
    EXPECT_EQ(p->wait_exit(30000), corvane::CorvaneDedicatedServer::FAIL_CLOSED_EXIT_CODE);
    // Of the four failures just the first and the fourth are logged, which gives two lines and
    // keeps a long outage from flooding the output.
    EXPECT_EQ(p->count("remains OFFLINE"), 2u);
    EXPECT_TRUE(p->wait_for("Marrowby server remains OFFLINE until its registry heartbeat succeeds (4): ", 100));
    // The colon matters: the listening line also contains the word ONLINE, followed by a full
    // stop.
    EXPECT_EQ(p->count("ONLINE:"), 0u);
    EXPECT_EQ(p->count(SECRET_48), 0u);
}

}  // namespace
}  // namespace marrowby::testing
