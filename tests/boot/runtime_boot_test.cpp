// The runtime's start: role choice, the client's local stages and online boot, the server role.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "game/protocol/marrowby_protocol.hpp"
#include "boot/boot_probe.hpp"
#include "plume/format.hpp"
#include "support/harness.hpp"
#include "game/game_dlc_bridge.hpp"
#include "game/multiplayer_bridge.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// Makes options whose runtime is a fresh BootProbe for each call. The tweak is copied into the
// factory, so it outlives the caller's temporary, and it runs before the harness gets the probe.
// The test for an empty tweak is needed, since calling an empty std::function throws.
HarnessOptions probe_options(std::function<void(BootProbe&)> tweak = {}) {
    HarnessOptions o;
    o.make_runtime = [tweak] {
        auto probe = std::make_shared<BootProbe>();
        if (tweak) tweak(*probe);
        return probe;
    };
    return o;
}

// The log after the header and the boot loader's own two lines.
std::vector<std::string> stages(const Harness& h) {
    // Seven lines are dropped. A log of eight lines gives one stage, and a log of seven or fewer
    // gives none, so begin() + 7 never runs past the end.
    auto lines = h.boot_log_lines();
    return lines.size() > 7 ? std::vector<std::string>(lines.begin() + 7, lines.end()) : std::vector<std::string>{};
}

TEST(ClientBoot, ReportsEveryStageInOrderThenReadyThenOnlineServices) {
    Harness h(probe_options());
    ASSERT_TRUE(h.boot());
    // ElementsAre wants exactly this list, so an extra, missing or swapped stage fails as well as
    // a misspelt one.
    EXPECT_THAT(
        stages(h),
        ElementsAre("LOCAL CONTENT | Registering Marrowby content.", "LOCAL SAVE | Loading local progression data.",
                    "LOCAL LOADOUT | Preparing officers, equipment, and classes.",
                    "LOCAL AUDIO | Preparing local audio.", "LOCAL MENU | Preparing the main-menu scene.",
                    "FIRST FRAME | Drawing the Marrowby menu.", "FIRST GAME FRAME COMPLETED",
                    "ONLINE SERVICES | Starting account, cloud, DLC, and multiplayer services."));
    // The same stage goes to stdout behind a MARROWBY_RUNTIME prefix, while the boot log holds it
    // bare.
    EXPECT_THAT(h.stdout_lines(), Contains("MARROWBY_RUNTIME | LOCAL CONTENT | Registering Marrowby content."));
    EXPECT_THAT(h.stdout_lines(), Contains("MARROWBY_RUNTIME | FIRST FRAME | Drawing the Marrowby menu."));
    EXPECT_EQ(h.runtime().get_name(), "Runtime");
    EXPECT_EQ(h.runtime().get_parent(), &h.boot_loader());
    EXPECT_TRUE(h.runtime().runtime_local_boot_complete);
    EXPECT_TRUE(h.runtime().runtime_first_frame_ready);
    EXPECT_TRUE(h.runtime().is_processing());
    EXPECT_FALSE(h.runtime().is_physics_processing());
}

TEST(ClientBoot, RunsEachStagesWorkInOrder) {
    Harness h(probe_options([](BootProbe& p) {
        p.save_data_defaults["selected_skin"] = "night_auditor";  // what load_save would leave there
    }));
    ASSERT_TRUE(h.boot());
    auto& p = h.runtime_as<BootProbe>();
    // The slice ends one past the join-input call, so that call is the last of the local part and
    // the online calls stay out.
    const std::vector<std::string> local(p.calls.begin(),
                                         p.calls.begin() + p.index_of("setup_multiplayer_join_input") + 1);
    // The schema step stands on both sides of load_save, so the loaded data passes through it too
    // before completeness is asked. The skin in the loadout call is the one put into the defaults
    // above, which shows that the loadout is chosen from the save data.
    EXPECT_THAT(
        local, ElementsAre("ensure_save_data_schema", "register_expedition_database_entries", "register_chaos_content",
                           "register_content_megapack", "load_save", "ensure_save_data_schema",
                           "save_data_schema_is_complete", "ensure_all_officer_loadouts", "ensure_all_officer_training",
                           "ensure_officer_class_slots", "apply_officer_loadout:night_auditor", "setup_audio",
                           "setup_main_menu_scene", "setup_multiplayer_join_input"));
    // Online boot: environment before the bridge is configured, achievements last.
    const int env = p.index_of("configure_multiplayer_environment");
    // The assertion is fatal because the order checks after it mean little unless the environment
    // step was recorded after the local stages.
    ASSERT_GT(env, p.index_of("setup_multiplayer_join_input"));
    EXPECT_LT(env, p.index_of("sync_achievements:false"));
    // Neighbouring indexes mean that no other recorded call may come between the two achievement
    // steps.
    EXPECT_EQ(p.index_of("sync_achievements:false") + 1, p.index_of("queue_website_achievement_sync"));
    EXPECT_EQ(p.count("sync_achievements:true"), 0u);
    EXPECT_EQ(p.count("setup_main_menu_scene"), 1u);  // the menu room is not rebuilt in the first frame
}

TEST(ClientBoot, OnlineBootAddsTheBridgesAndNamesThePlayer) {
    Harness h(probe_options());
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime();
    EXPECT_EQ(rt.account_bridge->get_parent(), &rt);
    EXPECT_EQ(rt.dlc_bridge->get_parent(), &rt);
    EXPECT_EQ(rt.get_node("MultiplayerBridge"), rt.mp_bridge);
    // A count of exactly one also catches a handler that was connected twice and would run twice
    // for each signal.
    EXPECT_EQ(rt.account_bridge->connection_count("cloud_save_received"), 1);
    EXPECT_EQ(rt.dlc_bridge->connection_count("status_updated"), 1);
    EXPECT_EQ(rt.dlc_bridge->connection_count("download_updated"), 1);
    // The native bridge replaces the browser one; its realtime client sits beside it, where the
    // server keeps its listener, and its lobby client under it.
    EXPECT_NE(std::dynamic_pointer_cast<MarrowbyMultiplayerBridge>(rt.mp_bridge), nullptr);
    ASSERT_NE(rt.get_node("Network"), nullptr);
    EXPECT_EQ(rt.get_node("Network")->class_name(), "CorvaneMultiplayer");
    EXPECT_NE(rt.mp_bridge->get_node("LobbyClient"), nullptr);
    EXPECT_FALSE(h.has_stderr("Marrowby native multiplayer bridge could not be loaded."));
    EXPECT_EQ(rt.mp_status, "OFFLINE");

    // A catalogue change asks for a redraw.
    rt.set_process(false);  // keep the frame step from asking on its own
    // One step uses up a redraw that is still pending. With the clean state asserted next, the
    // later request can only come from the signal.
    h.step();
    ASSERT_FALSE(h.tree().needs_redraw());
    rt.dlc_bridge->emit_signal("download_updated", "pack");
    EXPECT_TRUE(h.tree().needs_redraw());
}

TEST(ClientBoot, BrowserBuildKeepsTheBrowserBridge) {
    HarnessOptions o = probe_options();
    o.feature_tags = std::vector<std::string>{"web"};
    Harness h(o);
    ASSERT_TRUE(h.boot());
    EXPECT_EQ(h.runtime().mp_status, "WEB CLIENT READY // CROSS-PLATFORM MULTIPLAYER AVAILABLE");
    // No error line here means that the native bridge was left out by choice, not tried and
    // failed.
    EXPECT_FALSE(h.has_stderr("Marrowby native multiplayer bridge could not be loaded."));
}

TEST(ClientBoot, PlayerNameIsGuardAndFourDigitsWithinRange) {
    const std::regex form(R"(^GUARD-(\d{4})$)");
    std::set<std::string> names;
    // The seeds run from small neighbours to values that fill 32 bits and more, as 0xdeadbeefcafe
    // takes 48.
    for (uint64_t seed : {1ull, 2ull, 3ull, 17ull, 99ull, 12345ull, 0xffffffffull, 0xdeadbeefcafeull}) {
        HarnessOptions o = probe_options();
        o.seed = seed;
        Harness h(o);
        ASSERT_TRUE(h.boot());
        const std::string& name = h.runtime().mp_player_name;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(name, m, form)) << name;
        // The pattern has already proved four digits, so stoi cannot throw. The range check adds
        // what the pattern lets through: GUARD-0042 has the right form but falls below 1000.
        const int n = std::stoi(m[1]);
        EXPECT_GE(n, 1000);
        EXPECT_LE(n, 9999);
        names.insert(name);
    }
    // Eight seeds need at least five different names, which leaves room for a few chance repeats
    // but not for a fixed name.
    EXPECT_GT(names.size(), 4u);  // the seed reaches the name
}

TEST(ClientBoot, IncompleteSaveStopsInsideLocalSave) {
    // The override makes the completeness check answer no whatever the save holds, so the failure
    // does not depend on a damaged file.
    Harness h(probe_options([](BootProbe& p) { p.schema_complete_override = [] { return false; }; }));
    EXPECT_FALSE(h.boot(20));
    // A stage is reported before its work is done, so the stage that failed is the last one in the
    // log.
    EXPECT_EQ(stages(h).back(), "LOCAL SAVE | Loading local progression data.");
    EXPECT_TRUE(h.has_stderr("Marrowby local save schema is incomplete after migration."));
    auto& p = h.runtime_as<BootProbe>();
    // The loadout step comes straight after the completeness check in a good boot, so a count of
    // zero shows that the boot stopped at the check.
    EXPECT_EQ(p.count("ensure_all_officer_loadouts"), 0u);
    EXPECT_FALSE(p.runtime_local_boot_complete);
    EXPECT_FALSE(p.is_processing());
    EXPECT_EQ(p.draw_calls, 0);
    EXPECT_EQ(p.account_bridge->get_parent(), nullptr);  // no online services
}

TEST(ClientBoot, RealRuntimeReachesThroughTheContract) {
    // The plain runtime: whatever is not built yet answers neutrally and says so in its own line,
    // and the boot never crashes on it (a boot may reach no missing operation at all).
    Harness h;
    // The result is not checked, because this test asks only that the start gets to its first
    // stage and not that it finishes.
    h.boot(3);
    EXPECT_THAT(stages(h), Contains("LOCAL CONTENT | Registering Marrowby content."));
    for (const std::string& line : h.stderr_lines()) {
        // Other error lines are let through. Only a line that speaks of a missing override must
        // have the fixed opening.
        if (line.find("override missing") != std::string::npos) {
            EXPECT_THAT(line, ::testing::StartsWith("Marrowby runtime override missing: "));
        }
    }
}

// ---- server role ----

HarnessOptions server_options(std::function<plume::NodeRef()> server = {}) {
    // Without an argument the probe gets an empty server_factory, and the first server test then
    // finds a MarrowbyServer node under the runtime.
    HarnessOptions o = probe_options([server](BootProbe& p) { p.server_factory = server; });
    o.role = HarnessRole::Server;
    return o;
}

TEST(ServerBoot, ServerWithoutItsAuthorityUnitFailsWithItsReasonAndExitCode) {
    HarnessOptions o = server_options();
    Harness h(o);
    h.boot(5);
    EXPECT_TRUE(h.quit_requested());
    EXPECT_EQ(h.exit_code(), 12);
    const std::string reason = "Marrowby dedicated server cannot load the authoritative world implementation.";
    EXPECT_EQ(h.boot_log_lines().back(), "DEDICATED SERVER STARTUP FAILED | " + reason);
    EXPECT_THAT(h.stdout_lines(), Contains("MARROWBY_RUNTIME | DEDICATED SERVER STARTUP FAILED | " + reason));
    // The fingerprint is read from the protocol header, so a protocol change does not call for an
    // edit here.
    EXPECT_THAT(h.stdout_lines(), Contains("Marrowby protocol marrowby-v1 | fingerprint " +
                                           std::string(marrowby::protocol::PROTOCOL_FINGERPRINT)));
    // The server node is still in the tree after the failure, so it can be looked up by name.
    auto server = h.runtime().get_node("MarrowbyDedicatedServer");
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->class_name(), "MarrowbyServer");
    EXPECT_FALSE(h.boot_loader().runtime_ready());
}

TEST(ServerBoot, WorkingServerReportsReadyWithNoFrameDrawn) {
    Harness h(server_options([] { return std::make_shared<FakeServer>(); }));
    // Thirty frames give a stray draw or frame step time to show up in the counters below.
    h.step(30);
    auto& p = h.runtime_as<BootProbe>();
    // The frame line is logged on a server too, although draw_calls stays at zero: it follows the
    // ready report, not a picture.
    EXPECT_THAT(stages(h), ElementsAre("DEDICATED SERVER | Authority world and native listener initialized.",
                                       "FIRST GAME FRAME COMPLETED"));
    EXPECT_TRUE(p.runtime_first_frame_ready);
    EXPECT_FALSE(p.runtime_local_boot_complete);
    EXPECT_EQ(p.draw_calls, 0);
    EXPECT_EQ(p.get_node("MarrowbyDedicatedServer")->get_parent(), &p);
    EXPECT_EQ(h.boot_loader().overlay(), nullptr);

    // Nothing was loaded: the save is the defaults, and the frame step never ran.
    EXPECT_EQ(p.save_data, p.save_data_defaults);
    // Equal contents could also come from one shared dictionary. The nested loadout must be an
    // object of its own, or a change to the save would change the defaults with it.
    EXPECT_FALSE(p.save_data.get("loadout").dict().same_as(p.save_data_defaults.get("loadout").dict()));
    EXPECT_EQ(p.count("load_save"), 0u);
    EXPECT_EQ(p.count("register_chaos_content"), 0u);
    EXPECT_EQ(p.count("update_floaters"), 0u);
    EXPECT_FALSE(p.is_processing());
    EXPECT_EQ(p.t, 0.0);
    EXPECT_TRUE(p.mp_player_name.empty());
    EXPECT_FALSE(h.quit_requested());
}

TEST(ServerBoot, LongFailureReasonArrivesCutTo240Characters) {
    std::string reason;
    // The text mixes one-byte and two-byte characters. Its first 240 characters take 360 bytes,
    // while a cut at 240 bytes would leave only 160 characters.
    for (int i = 0; i < 300; ++i) reason += (i % 2) ? "é" : "x";  // code points, not bytes
    Harness h(server_options([reason] { return std::make_shared<FakeServer>(reason); }));
    h.step();
    EXPECT_EQ(h.boot_loader().boot_status(), "DEDICATED SERVER STARTUP FAILED");
    EXPECT_EQ(h.boot_loader().boot_detail(), plume::utf8_cut(reason, 240));
    // The check above uses utf8_cut on its expected side, so the length is counted separately to
    // prove that a cut took place.
    EXPECT_EQ(plume::utf8_length(h.boot_loader().boot_detail()), 240u);
    EXPECT_FALSE(h.boot_loader().runtime_ready());
}

TEST(ServerBoot, ServerThatGivesNoNodeIsAnErrorWithNoStage) {
    Harness h(server_options([] { return plume::NodeRef(); }));
    h.step(3);
    EXPECT_TRUE(h.has_stderr("Marrowby dedicated-server script did not instantiate a Node."));
    EXPECT_TRUE(stages(h).empty());
    // The loader's own text is still the status, since no later stage replaced it.
    EXPECT_EQ(h.boot_loader().boot_status(), "LOADING MARROWBY RUNTIME...");
}

TEST(ServerBoot, DedicatedServerFeatureTagChoosesTheRoleWithADisplay) {
    // This starts from probe_options and leaves the harness role alone, so only the feature tag
    // below asks for the server.
    HarnessOptions o =
        probe_options([](BootProbe& p) { p.server_factory = [] { return std::make_shared<FakeServer>(); }; });
    o.feature_tags = std::vector<std::string>{"dedicated_server"};
    Harness h(o);
    h.step(3);
    EXPECT_THAT(stages(h), Contains("DEDICATED SERVER | Authority world and native listener initialized."));
}

}  // namespace
}  // namespace marrowby::testing
