/*
 * Drives a runtime through its choice of network environment, live or sandbox, and checks the
 * server address, the selector and the remembered choice that follow from it. Feature tags,
 * project settings and the user data folder are process-wide, so a test sets them before it calls
 * configure_multiplayer_environment, and the fixture puts them back afterwards. The remembered
 * choice lives in a small JSON file in that folder, which is how one runtime passes it to the
 * next. A fake bridge records configure and disconnect calls, so the tests can tell a mere start
 * from a switch that reconnects.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "runtime/runtime.hpp"
#include "plume/files.hpp"
#include "plume/json.hpp"
#include "plume/main_loop.hpp"
#include "plume/os.hpp"
#include "runtime/state/stand_ins.hpp"

namespace fs = std::filesystem;
using marrowby::MarrowbyMultiplayerBridgeBase;
using marrowby::Runtime;
using marrowby::RuntimeState;
using plume::Array;
using plume::Dictionary;

namespace {

// Records what the runtime asks of it; open once it holds an address and a token (native rule).
class FakeBridge final : public MarrowbyMultiplayerBridgeBase {
public:
    // The four arguments of one configure call, copied so they outlast the references passed in.
    struct Config {
        std::string url, token, environment, player;
    };
    // Every call is logged, while url_ and token_ keep just the newest pair. A later call with a
    // blank address or token therefore closes the bridge again as far as is_open can tell.
    void configure(const std::string& base_url, const std::string& token, const std::string& environment,
                   const std::string& player_name) override {
        configs.push_back({base_url, token, environment, player_name});
        url_ = base_url;
        token_ = token;
    }
    bool is_open() const override { return !url_.empty() && !token_.empty(); }
    // Keeps the encoded dictionary and no reference to the message, so the caller's object may go
    // away after the call.
    void send(const marrowby::protocol::BridgeMessage::Message& message) override {
        sent.push_back(marrowby::protocol::BridgeMessage::encode(message));
    }
    // Logs the flag alone. The address and token stay, so is_open still answers true after a
    // disconnect.
    void disconnect_server(bool clear_pending) override { disconnects.push_back(clear_pending); }

    // In call order, so back() is the configuration in force.
    std::vector<Config> configs;
    std::vector<Dictionary> sent;
    std::vector<bool> disconnects;

private:
    std::string url_, token_;
};

// An account that is linked from the start and hands out one fixed token, so a test can follow
// that token into the bridge's configuration.
class LinkedAccount final : public marrowby::GameAccountBridge {
public:
    explicit LinkedAccount(std::string token) : token_(std::move(token)) {}
    bool is_linked() const override { return true; }
    std::string access_token() const override { return token_; }

private:
    std::string token_;
};

// Gives each test its own user data folder and undoes the process-wide settings afterwards. Tests
// may leave tags, settings and files behind, as TearDown clears them even after a failed
// assertion.
class Environment : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name and process id keep tests that run at the same time in separate processes
        // out of each other's files. A process id can come round again, hence the removal of
        // leftovers before the folder is created.
        dir_ = fs::temp_directory_path() /
               ("marrowby_env_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "user");
        plume::set_user_data_dir((dir_ / "user").string());
    }
    void TearDown() override {
        plume::reset_feature_tags();
        plume::reset_project_settings();
        plume::set_user_data_dir("");
        fs::remove_all(dir_);
    }

    std::string dev_file() const { return (dir_ / "user" / "marrowby_dev_network.json").string(); }
    // A failed ASSERT leaves this helper alone, not the test that called it; the test is marked as
    // failed but runs on. The same holds for set_project_environment.
    void write_dev_file(const std::string& text) const { ASSERT_TRUE(plume::write_text_file(dev_file(), text)); }
    std::optional<std::string> dev_file_text() const { return plume::read_text_file(dev_file()); }
    // Goes through a real settings file, placed beside the user folder and not in it, so it can't
    // be mistaken for something the runtime remembered.
    void set_project_environment(const std::string& value) const {
        const std::string path = (dir_ / "project_settings.json").string();
        ASSERT_TRUE(
            plume::write_text_file(path, plume::json_write(Dictionary{{"network/development_environment", value}})));
        ASSERT_TRUE(plume::load_project_settings(path));
    }

    // A runtime standing in for a build made outside the web administration.
    static std::shared_ptr<Runtime> local_build() {
        // Only this one flag is changed; the rest of the build data keeps its defaults. It has to
        // be cleared before configure_multiplayer_environment, since with it set the generated
        // environment decides and neither tags nor file count.
        auto rt = std::make_shared<Runtime>();
        rt->mp_build.generated_by_web_admin = false;
        return rt;
    }

    fs::path dir_;
};

// One start: the tags, file and project setting it finds, and what must hold once it has been
// configured. The expected server address isn't listed because it follows from want_env.
struct EnvRow {
    const char* what;
    std::set<std::string> tags;
    std::optional<std::string> file;     // the remembered file before the start; nullopt: none
    std::optional<std::string> project;  // "network/development_environment"; nullopt: unset
    std::string want_env;
    bool want_selector;
    std::optional<std::string> want_file_env;  // what the file holds afterwards; nullopt: no file
};

TEST_F(Environment, BuildKindsRememberedChoiceAndProjectSettingDecideTheStart) {
    const std::string sandbox_file = R"({"environment":"sandbox"})";
    const std::string live_file = R"({"environment":"live"})";
    // The file column and the last column together show reading and writing apart. The first row
    // holds sandbox, starts live and leaves live in the file: not read, but overwritten. The
    // live-pinned row also starts live, yet its file still says sandbox, so a pinned build doesn't
    // write either.
    const std::vector<EnvRow> rows = {
        {"public build ignores the file", {"marrowby_public", "debug"}, sandbox_file, {}, "live", false, "live"},
        {"debug build, nothing remembered", {"debug"}, {}, {}, "sandbox", true, "sandbox"},
        {"debug build remembers live", {"debug"}, live_file, {}, "live", true, "live"},
        {"remembered value is lower-cased", {"debug"}, R"({"environment":"LIVE"})", {}, "live", true, "live"},
        {"unknown remembered value", {"debug"}, R"({"environment":"staging"})", {}, "sandbox", true, "sandbox"},
        {"key missing", {"debug"}, R"({"env":"live"})", {}, "sandbox", true, "sandbox"},
        {"not JSON", {"debug"}, "live", {}, "sandbox", true, "sandbox"},
        {"not an object", {"debug"}, R"(["live"])", {}, "sandbox", true, "sandbox"},
        {"project setting live", {"debug"}, {}, "live", "live", true, "live"},
        {"project setting upper-case", {"debug"}, {}, "SANDBOX", "sandbox", true, "sandbox"},
        {"project setting unknown", {"debug"}, {}, "staging", "sandbox", true, "sandbox"},
        {"release build: no selector, file not read but written", {}, live_file, {}, "sandbox", false, "sandbox"},
        {"test build offers the selector", {"marrowby_test"}, live_file, {}, "live", true, "live"},
        {"sandbox-pinned test build never reads or writes",
         {"marrowby_test", "marrowby_sandbox"},
         live_file,
         {},
         "sandbox",
         true,
         "live"},
        {"sandbox-pinned, no file stays without one",
         {"marrowby_test", "marrowby_sandbox"},
         {},
         {},
         "sandbox",
         true,
         {}},
        {"live-pinned debug build", {"debug", "marrowby_live"}, sandbox_file, "sandbox", "live", true, "sandbox"},
        {"public wins over the sandbox tag", {"marrowby_public", "marrowby_sandbox"}, {}, {}, "live", false, {}},
    };
    for (const EnvRow& row : rows) {
        SCOPED_TRACE(row.what);
        // The start of the row before may have written this file. Left in place, it would turn a
        // row that expects nothing remembered into one that remembers something.
        plume::remove_file(dev_file());
        if (row.file) write_dev_file(*row.file);
        plume::reset_project_settings();
        if (row.project) set_project_environment(*row.project);
        // Tags must be in place before the runtime is configured. The rows count on the new set
        // replacing the old one: the release row passes no tags and would otherwise still be a
        // debug build.
        plume::set_feature_tags(row.tags);

        auto rt = local_build();
        rt->configure_multiplayer_environment();

        EXPECT_EQ(rt->mp_network_environment, row.want_env);
        EXPECT_EQ(rt->mp_server_url,
                  row.want_env == "sandbox" ? RuntimeState::MP_API_SANDBOX_URL : RuntimeState::MP_API_LIVE_URL);
        EXPECT_EQ(rt->mp_network_selector_enabled, row.want_selector);
        const auto text = dev_file_text();
        if (row.want_file_env) {
            ASSERT_TRUE(text.has_value());
            // Compares parsed values, so spacing in the file doesn't matter, but a further key
            // beside "environment" would fail the row.
            EXPECT_EQ(plume::json_parse_value(*text), plume::Variant(Dictionary{{"environment", *row.want_file_env}}));
        } else {
            EXPECT_FALSE(text.has_value());
        }
    }
}

// A generated build takes its environment and address from its build data, whatever the tags and
// the remembered file say.
TEST_F(Environment, WebAdministrationBuildsUseTheirGeneratedEnvironmentAndSite) {
    struct Row {
        std::string generated_env;
        std::string want_env;
    };
    // Case is ignored, so "SandBox" gives sandbox. An unknown name such as "staging" falls back to
    // live here, whereas a local debug build falls back to sandbox.
    const std::vector<Row> rows = {{"live", "live"}, {"SandBox", "sandbox"}, {"staging", "live"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.generated_env);
        // For a local debug build this file and tag would give sandbox with the selector on. The
        // live row proves that neither has a say here.
        write_dev_file(R"({"environment":"sandbox"})");
        plume::set_feature_tags({"debug"});
        auto rt = std::make_shared<Runtime>();
        // The site ends in a slash and the expected server address doesn't, so the runtime has to
        // trim it.
        rt->mp_build = {true, row.generated_env, "https://site.example/"};
        rt->configure_multiplayer_environment();

        EXPECT_EQ(rt->mp_network_environment, row.want_env);
        EXPECT_EQ(rt->mp_network_build_default, row.want_env);
        EXPECT_EQ(rt->mp_server_url, "https://site.example");
        EXPECT_FALSE(rt->mp_network_selector_enabled);

        // The developer's switch is not offered, and a direct apply stays on the generated one.
        rt->mp_status = "OFFLINE";
        // The status text set just before serves as a marker: a refused switch must not even
        // report anything.
        rt->cycle_development_network_environment();
        EXPECT_EQ(rt->mp_network_environment, row.want_env);
        EXPECT_EQ(rt->mp_status, "OFFLINE");
        // Asks for the environment the build is not on, live for a sandbox row and sandbox
        // otherwise, so that an accepted call would show.
        rt->apply_multiplayer_environment(row.want_env == "live" ? "sandbox" : "live");
        EXPECT_EQ(rt->mp_network_environment, row.want_env);
    }
}

// Leaves mp_build at its defaults, so it fails when the built-in constants stop describing a live
// build with no selector.
TEST_F(Environment, ShippedConstantsAreAWebAdministrationLiveBuild) {
    auto rt = std::make_shared<Runtime>();
    rt->configure_multiplayer_environment();
    EXPECT_EQ(rt->mp_network_environment, "live");
    EXPECT_FALSE(rt->mp_network_selector_enabled);
    // Repeats the runtime's trimming of a single trailing slash, so the test holds whatever
    // address is built in. The check for an empty string must come first, as back() on one is
    // undefined.
    std::string root(marrowby::BuildEnvironment::WEBSITE_BASE_URL);
    if (!root.empty() && root.back() == '/') root.pop_back();
    EXPECT_EQ(rt->mp_server_url, root);
    EXPECT_EQ(rt->multiplayer_environment_label(), "LIVE");
}

TEST_F(Environment, TheDevelopersSwitchReconnectsAndIsRememberedForTheNextStart) {
    plume::set_feature_tags({"debug"});
    plume::SceneTree tree;
    auto rt = local_build();
    auto bridge = std::make_shared<FakeBridge>();
    rt->mp_bridge = bridge;
    ASSERT_TRUE(tree.root()->add_child(bridge));  // the bridge is in the tree from online boot on
    rt->account_bridge = std::make_shared<LinkedAccount>("tok-1");
    rt->mp_player_name = "GUARD-1234";

    rt->configure_multiplayer_environment();
    ASSERT_EQ(rt->mp_network_environment, "sandbox");
    EXPECT_EQ(rt->multiplayer_environment_label(), "SANDBOX");
    EXPECT_TRUE(bridge->disconnects.empty());  // the start never reconnects
    // The client id and the lobby list belong to the server being left. They are planted here so
    // that the switch can be seen dropping both.
    rt->mp_client_id = "acct:7";
    Array lobbies{Dictionary{{"code", "ABCD"}}};
    rt->mp_public_lobbies = lobbies;

    rt->cycle_development_network_environment();  // F8
    EXPECT_EQ(rt->mp_network_environment, "live");
    EXPECT_EQ(rt->mp_server_url, RuntimeState::MP_API_LIVE_URL);
    EXPECT_EQ(rt->mp_status, "LIVE SERVER SELECTED // CONNECT ON MULTIPLAYER");
    // Exactly one disconnect, and one that clears pending messages, so nothing queued for the old
    // server reaches the new one.
    EXPECT_EQ(bridge->disconnects, std::vector<bool>{true});
    // Only the newest configuration matters, as the start may have added one of its own. The check
    // guards back(), which is undefined on an empty vector.
    ASSERT_FALSE(bridge->configs.empty());
    const FakeBridge::Config& last = bridge->configs.back();
    EXPECT_EQ(last.url, RuntimeState::MP_API_LIVE_URL);
    EXPECT_EQ(last.token, "tok-1");
    EXPECT_EQ(last.environment, "live");
    EXPECT_EQ(last.player, "GUARD-1234");
    EXPECT_EQ(rt->mp_client_id, "");
    EXPECT_TRUE(rt->mp_public_lobbies.empty());
    EXPECT_EQ(lobbies.size(), 1u);  // a list someone else still holds is left alone

    // Applying what is already current changes nothing and does not reconnect.
    rt->mp_status = "KEEP";
    rt->apply_multiplayer_environment("LIVE");
    EXPECT_EQ(rt->mp_status, "KEEP");
    EXPECT_EQ(bridge->disconnects.size(), 1u);

    // This runtime shares nothing with the first but the folder and the tags, so live can only
    // come from the file. The build default stays sandbox: the remembered choice overrides it
    // without replacing it.
    auto next_start = local_build();
    next_start->configure_multiplayer_environment();
    EXPECT_EQ(next_start->mp_network_environment, "live");
    EXPECT_EQ(next_start->mp_network_build_default, "sandbox");

    rt->cycle_development_network_environment();
    EXPECT_EQ(rt->mp_network_environment, "sandbox");
    EXPECT_EQ(rt->mp_status, "SANDBOX SERVER SELECTED // CONNECT ON MULTIPLAYER");
}

TEST_F(Environment, TheSwitchIsRefusedInALobbyOrSharedRunAndAbsentWithoutSelector) {
    plume::set_feature_tags({"debug"});
    // The first pass sets the lobby flag, the second the running game, each on a new runtime so
    // that either flag alone must be enough to refuse. Both passes share one folder, so the second
    // starts at sandbox because the refused switch stored nothing.
    for (int which = 0; which < 2; ++which) {
        auto rt = local_build();
        auto bridge = std::make_shared<FakeBridge>();
        rt->mp_bridge = bridge;
        rt->configure_multiplayer_environment();
        (which == 0 ? rt->mp_in_lobby : rt->mp_game_active) = true;
        rt->mp_client_id = "acct:7";
        rt->cycle_development_network_environment();
        EXPECT_EQ(rt->mp_status, "LEAVE LOBBY BEFORE SWITCHING SERVER");
        EXPECT_EQ(rt->mp_network_environment, "sandbox");
        EXPECT_EQ(rt->mp_client_id, "acct:7");
        EXPECT_TRUE(bridge->disconnects.empty());
    }

    // Both tags are set to show that the public one wins over debug, which alone would offer the
    // selector.
    plume::set_feature_tags({"marrowby_public", "debug"});
    auto rt = local_build();
    rt->configure_multiplayer_environment();
    rt->cycle_development_network_environment();
    EXPECT_EQ(rt->mp_network_environment, "live");
    EXPECT_EQ(rt->mp_status, "OFFLINE");
    // A public build can't be pointed at the sandbox at all.
    rt->apply_multiplayer_environment("sandbox");
    EXPECT_EQ(rt->mp_network_environment, "live");
    EXPECT_EQ(rt->mp_server_url, RuntimeState::MP_API_LIVE_URL);
}

// Across a start and a switch the bridge gets no configure call, because it was never added to a
// scene tree. The disconnect doesn't depend on that.
TEST_F(Environment, ABridgeOutsideTheTreeIsNotConfiguredButStillDisconnected) {
    plume::set_feature_tags({"debug"});
    auto rt = local_build();
    auto bridge = std::make_shared<FakeBridge>();
    rt->mp_bridge = bridge;
    rt->configure_multiplayer_environment();
    rt->cycle_development_network_environment();
    EXPECT_TRUE(bridge->configs.empty());
    EXPECT_EQ(bridge->disconnects.size(), 1u);
}

TEST_F(Environment, AnUnwritableFileIsIgnored) {
    plume::set_feature_tags({"debug"});
    // A folder where the file should be: it can be neither read nor written.
    fs::create_directories(dev_file());
    auto rt = local_build();
    rt->configure_multiplayer_environment();
    EXPECT_EQ(rt->mp_network_environment, "sandbox");
    EXPECT_EQ(rt->load_development_network_environment(), "");
    // The switch works in memory even though the choice can't be stored, so it lasts no longer
    // than this runtime.
    rt->cycle_development_network_environment();
    EXPECT_EQ(rt->mp_network_environment, "live");
}

TEST_F(Environment, ChannelLabelFollowsTheBuildTags) {
    const std::vector<std::pair<std::set<std::string>, std::string>> rows = {
        {{"marrowby_public", "marrowby_test"}, "PUBLIC RELEASE"},
        {{"marrowby_test", "debug"}, "TEST APK"},
        {{"debug"}, "DEVELOPMENT"},
        {{}, "DEVELOPMENT"},
    };
    // One runtime serves all rows while the tags change under it, so the label has to be worked
    // out on each call and not kept. It needs no configured environment. Public comes before test,
    // and test before debug.
    auto rt = local_build();
    for (const auto& [tags, want] : rows) {
        plume::set_feature_tags(tags);
        EXPECT_EQ(rt->multiplayer_build_channel_label(), want);
    }
}

}  // namespace
