// A cloud save delivered by the account bridge: which screens hold it, how the two copies become
// one, what is written where, and what the account screen reads when a write fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/game_account_bridge.hpp"
#include "game/save_writer.hpp"
#include "plume/main_loop.hpp"
#include "runtime/session/played_shift_probe.hpp"
#include "runtime/session/save_folder.hpp"
#include "runtime/session/session_probe.hpp"
#include "support/harness.hpp"
#include "support/https_test_server.hpp"
#include "support/real_time_wait.hpp"
#include "support/service_process.hpp"

using marrowby::MarrowbyPersistence;
using marrowby::MarrowbySaveWriter;
using plume::Array;
using plume::Dictionary;
using plume::Variant;
using session_test::SaveFolder;
using session_test::SessionProbe;

namespace {

// The fixture's clock stands still at this value in seconds. Tests multiply it by 1000 as int64_t,
// giving 1'700'000'000'000 ms, so every stamp and offset is exact.
constexpr double T0 = 1'700'000'000.0;

// Stands in for the account bridge and keeps what the runtime hands it. Uploads are moved into a
// list and achievement syncs only counted, so a test can tell whether a save was sent and with
// which contents.
class RecordingBridge : public marrowby::GameAccountBridge {
public:
    std::vector<Dictionary> uploads;
    int achievement_syncs = 0;
    Dictionary queue_cloud_save(Dictionary&& save) override {
        uploads.push_back(std::move(save));
        return Dictionary();
    }
    void queue_achievement_sync(const Array&, const Dictionary&) override { ++achievement_syncs; }
};

// Writes of the one file named here fail, as on a full disk; the rest of the folder works.
std::string failing_file;
// The table is built once, but its open function reads failing_file on each call. A test can
// therefore move the failure to another file halfway through without making a new writer.
const MarrowbyPersistence::FileOps& folder_failing_one_file() {
    static const MarrowbyPersistence::FileOps ops = [] {
        // The real open function is copied into the lambda before the slot is overwritten, so
        // other paths still reach the disk.
        MarrowbyPersistence::FileOps o = MarrowbyPersistence::FileOps::posix();
        o.open_for_write = [real = o.open_for_write](const std::string& path) {
            // The leading slash and the .tmp ending make the match exact: marrowby_save.json fails
            // only for a path ending in /marrowby_save.json.tmp, not for
            // marrowby_save.backup.json.tmp. The comma expression sets errno first and then
            // returns -1, as a failed POSIX open does. An empty name turns the failure off.
            if (!failing_file.empty() && path.ends_with("/" + failing_file + ".tmp")) return errno = ENOSPC, -1;
            return real(path);
        };
        return o;
    }();
    return ops;
}

// A complete copy saved at `ms` with generation `generation`.
Dictionary copy_of(int64_t credits, int64_t ms, int64_t generation, Dictionary extra = {}) {
    // The seconds stamp is derived from the milliseconds by whole division, so the two agree:
    // 1'699'999'940'000 ms gives 1'699'999'940 s. Settings, loadout and stats are filled in, so
    // the copy counts as complete unless a test empties one of them.
    Dictionary save{{"credits", credits},
                    {"last_saved_unix_ms", ms},
                    {"last_saved_unix", ms / 1000},
                    {"save_generation", generation},
                    {"loadout", Dictionary{{"left", "baton"}}},
                    {"settings", Dictionary{{"graphics", "high"}}},
                    {"stats", Dictionary{{"runs", 1}}}};
    // Extra keys are set last and replace the defaults. Passing an empty settings Dictionary is
    // how a case turns a complete copy into a partial one.
    for (const Variant& key : extra.keys()) save.set(key, extra.get(key));
    return save;
}

// The list has a fixed start: local, cloud, then the reason for the reconciling. Notes on
// recovered or rejected parts follow from the fourth place on.
Array sources_of(const Dictionary& save) { return save.get("last_recovery_sources").as_array(); }
std::vector<std::string> strings(const Array& list) {
    std::vector<std::string> out;
    for (const Variant& v : list) out.push_back(v.as_string());
    return out;
}

// Runs a runtime against a save folder with a frozen clock and a recording bridge, and no frames
// are stepped by the fixture itself. Members are destroyed in reverse order, so the folder,
// declared first, outlives the runtime, the tree and the bridge.
class CloudSaveApply : public ::testing::Test {
protected:
    CloudSaveApply() {
        // With the clock fixed, a stamp in the result can be compared exactly instead of within a
        // range.
        rt.unix_time_source = [] { return T0; };
        tree.root()->add_child(bridge);
        rt.account_bridge = bridge;
        // The mode decides the text in front of the status line: this one reads LOCAL +
        // CLOUDCORVANE, while cloudcorvane reads CLOUDCORVANE alone.
        bridge->cloud_mode = "local_cloud";
    }
    ~CloudSaveApply() override {
        // The name is a global shared by the tests in this file, so it is cleared here even when a
        // test stops early; otherwise the next test using that writer would inherit the failure.
        failing_file.clear();
        tree.root()->remove_child(bridge);
    }
    std::string status() const { return bridge->cloud_status_text; }

    SaveFolder folder;
    SessionProbe rt;
    plume::SceneTree tree;
    std::shared_ptr<RecordingBridge> bridge = std::make_shared<RecordingBridge>();
};

// ---- reconciling ----

TEST_F(CloudSaveApply, ReconcilingChoosesTheBaseAndUnitesWhatWasEarned) {
    // One minute before the fixture's clock. The largest offset below is 5 s, so every stamp in
    // the table still lies in the past and only their order matters.
    const int64_t ms = int64_t(T0) * 1000 - 60'000;
    struct Case {
        const char* name;
        Dictionary local, cloud;
        bool conflict;
        int64_t credits;
        std::vector<std::string> sources;
    };
    // The later stamp picks the base, not the higher generation: in the second case the local copy
    // has generation 3 against 4 but is 5 s later, so its 100 credits stay. The conflict flag
    // changes only the third source, from startup_sync to revision_conflict. In the last case the
    // cloud is both later and at generation 9, yet its empty settings rule it out.
    const std::vector<Case> cases = {
        {"a newer complete cloud copy is the base; a locally owned item stays",
         copy_of(100, ms, 3, {{"owned_items", Array{"baton", "taser"}}}),
         copy_of(900, ms + 5000, 4, {{"owned_items", Array{"baton"}}, {"settings", Dictionary{{"graphics", "low"}}}}),
         false,
         900,
         {"local", "cloud", "startup_sync", "recovered:owned_items"}},
        {"a later local copy keeps its credits and gains the cloud's achievements",
         copy_of(100, ms + 5000, 3),
         copy_of(900, ms, 4, {{"achievements_unlocked", Array{"first_shift"}}}),
         true,
         100,
         {"local", "cloud", "revision_conflict", "recovered:achievements_unlocked"}},
        {"equal stamps keep the local base",
         copy_of(100, ms, 3),
         copy_of(900, ms, 3),
         false,
         100,
         {"local", "cloud", "startup_sync"}},
        {"a cloud copy with empty settings is never the base",
         copy_of(100, ms, 3),
         copy_of(900, ms + 5000, 9, {{"settings", Dictionary()}}),
         false,
         100,
         {"local", "cloud", "startup_sync", "cloud_partial_rejected_as_mutable_base"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The argument is compared as text, so a change made deep inside a nested Dictionary or
        // Array would show as well.
        const std::string local_before = plume::json_write(Variant(c.local));
        const Dictionary result = rt.reconcile_cloud_save(c.local, c.cloud, c.conflict);
        EXPECT_EQ(plume::json_write(Variant(c.local)), local_before) << "the argument is left alone";
        EXPECT_EQ(result.get_int("credits"), c.credits);
        EXPECT_EQ(strings(sources_of(result)), c.sources);
    }

    // Credits and sources do not show where the other fields went. Here the graphics setting must
    // come from the cloud base, while taser exists only on the local side and must survive the
    // union.
    const Dictionary newer = rt.reconcile_cloud_save(cases[0].local, cases[0].cloud, false);
    EXPECT_EQ(newer.get("settings").as_dictionary().get_string("graphics"), "low");
    EXPECT_TRUE(newer.get("owned_items").as_array().has("taser"));
    // The reverse direction: the local copy is the base, and first_shift exists only in the cloud.
    const Dictionary later = rt.reconcile_cloud_save(cases[1].local, cases[1].cloud, true);
    EXPECT_TRUE(later.get("achievements_unlocked").as_array().has("first_shift"));
}

TEST_F(CloudSaveApply, TheReconciledSaveIsNewerThanBothSides) {
    // That is 1'700'000'090'000 ms, 90 s past the fixture's clock. Stamping the result with the
    // current time alone would make it older than the cloud copy it replaces.
    const int64_t ahead = int64_t(T0) * 1000 + 90'000;  // the cloud's clock runs ahead of this one
    const Dictionary result =
        rt.reconcile_cloud_save(copy_of(1, ahead - 10, 12, {{"recovery_version", 2}}), copy_of(2, ahead, 15), false);
    // One above the higher of the two generations, 12 and 15.
    EXPECT_EQ(result.get_int("save_generation"), 16);
    // The local copy carries version 2 and the cloud copy none, so the count goes on from 2.
    EXPECT_EQ(result.get_int("recovery_version"), 3);
    // The local stamp is ahead - 10 and the cloud's is ahead, so one millisecond past the later
    // one is enough to be newer than both.
    EXPECT_EQ(result.get_int("last_saved_unix_ms"), ahead + 1);
    // The time of the recovery is taken from this machine's clock and does not follow the cloud's
    // stamp.
    EXPECT_EQ(result.get_int("last_recovery_unix"), int64_t(T0));
    EXPECT_EQ(result.get_int("save_schema"), 5);
}

// ---- applying ----

TEST_F(CloudSaveApply, ApplyingWritesBothCopiesFirstThenTheMainFileAndQueuesTheUpload) {
    // Three different amounts tell the sources apart: 50 is live in memory, 7 is in the main file
    // and 800 is in the cloud. Each file read below thus shows which copy it was written from.
    rt.save_data["credits"] = 50;  // not yet saved
    folder.write("marrowby_save.json", Dictionary{{"credits", 7}});
    // One millisecond past the clock, which is enough to make the cloud copy the base.
    const Dictionary cloud = copy_of(800, int64_t(T0) * 1000 + 1, 20);
    rt._apply_cloud_save(cloud, false);

    EXPECT_EQ(status(), "LOCAL + CLOUDCORVANE // LOCAL + CLOUD RECONCILED");
    EXPECT_EQ(folder.read("marrowby_save.cloud_remote.json").get_int("credits"), 800);
    // The conflict copy takes the live 50, not the 7 on disk, so progress that had not been saved
    // can still be recovered.
    EXPECT_EQ(folder.read("marrowby_save.cloud_conflict.json").get_int("credits"), 50);
    // The backup holds what the main file contained before this write.
    EXPECT_EQ(folder.read("marrowby_save.backup.json").get_int("credits"), 7);
    EXPECT_EQ(folder.read("marrowby_save.json").get_int("credits"), 800);
    EXPECT_EQ(rt.number("credits"), 800);
    ASSERT_EQ(bridge->uploads.size(), 1u);
    // The upload is the reconciled save and not the cloud copy sent back: generation 20 has become
    // 21.
    EXPECT_EQ(bridge->uploads[0].get_int("save_generation"), 21);
    EXPECT_GE(bridge->achievement_syncs, 1);
    EXPECT_TRUE(rt.sounds.empty());
}

TEST_F(CloudSaveApply, AFailedWriteIsReportedAndKeepsWhatItMust) {
    // The writer's file steps fail one name, whoever runs the test (a folder in the file's place
    // would only be set aside).
    rt.save_writer = std::make_shared<MarrowbySaveWriter>(folder_failing_one_file());
    rt.save_data["credits"] = 50;
    // The recovery copies come before the main file, so a failure here ends the apply early. The
    // live 50 credits have no copy on disk yet and must not be replaced.
    failing_file = "marrowby_save.cloud_conflict.json";
    rt._apply_cloud_save(copy_of(800, int64_t(T0) * 1000 + 1, 20), false);
    EXPECT_EQ(status(), "LOCAL + CLOUDCORVANE // RECOVERY COPY WRITE FAILED");
    EXPECT_EQ(rt.number("credits"), 50);
    EXPECT_FALSE(folder.exists("marrowby_save.json"));
    // The failed delivery is not put back on hold, so later frames do not try it again.
    EXPECT_TRUE(rt.pending_cloud_restore.empty());
    EXPECT_TRUE(bridge->uploads.empty());

    // The main file fails: the reconciled save is live but goes nowhere.
    failing_file = "marrowby_save.json";
    // The same runtime and writer go on; only the failing name and the mode change. The other mode
    // also shows the other form of the status text.
    bridge->cloud_mode = "cloudcorvane";
    rt._apply_cloud_save(copy_of(800, int64_t(T0) * 1000 + 1, 20), false);
    EXPECT_EQ(status(), "CLOUDCORVANE // LOCAL SAVE WRITE FAILED");
    // By now the recovery copies are written, so the live save may change even though the main
    // file could not be. The upload is held back because this save is not on disk.
    EXPECT_EQ(rt.number("credits"), 800);
    EXPECT_TRUE(bridge->uploads.empty());
    EXPECT_FALSE(folder.exists("marrowby_save.json"));
}

// ---- holding, through the real frame step and the bridge's signal ----

class ProfileProbe : public marrowby::probe::RecordingRuntime {
public:
    // Counts applies while still running the real one, so tests can check both how often it ran
    // and what it did to the save.
    int applied = 0;
    int profiles_resent = 0;
    std::vector<bool> conflicts;
    MARROWBY_OP__apply_cloud_save {
        ++applied;
        conflicts.push_back(conflict);
        RecordingRuntime::_apply_cloud_save(cloud_save, conflict);
    }
    // Counted but not passed on, so the profile itself is not submitted.
    MARROWBY_OP_mp_submit_profile { ++profiles_resent; }
};

// Boots the whole game and delivers saves through the bridge's own signal, so the runtime's
// handler and its frame step decide when a save is applied.
class CloudSaveHolding : public ::testing::Test {
protected:
    CloudSaveHolding() : h(options()) {}
    // Static because the harness is built in the constructor's initialiser list and needs its
    // options there. The factory puts the counting runtime in place of the usual one.
    static marrowby::testing::HarnessOptions options() {
        marrowby::testing::HarnessOptions o;
        o.make_runtime = [] { return std::make_shared<ProfileProbe>(); };
        return o;
    }
    // Booting happens here and not in the constructor, since a fatal assertion returns from its
    // function and cannot be used in a constructor.
    void SetUp() override { ASSERT_TRUE(h.boot()); }
    ProfileProbe& rt() { return h.runtime_as<ProfileProbe>(); }
    void deliver(int64_t credits, bool conflict) {
        // The stamp is 10 s ahead of the harness clock, which makes the delivered copy newer than
        // the live save, so its credits are the ones expected after applying.
        const Dictionary save = copy_of(credits, int64_t(h.unix_time() * 1000) + 10'000, 40);
        rt().account_bridge->emit_signal("cloud_save_received", save, int64_t(3), conflict);
    }
    Dictionary remote_file() {
        // An absent file or one that is not an object becomes an empty Dictionary, so the caller's
        // comparison fails on the amount instead of on the conversion.
        const Variant v = plume::json_parse_value(h.read_user_file("marrowby_save.cloud_remote.json").value_or(""));
        return v.is_dictionary() ? v.as_dictionary() : Dictionary();
    }

    marrowby::testing::Harness h;
};

TEST_F(CloudSaveHolding, HeldOnTheSummaryReplacedByASecondAppliedOnceWithItsOwnFlag) {
    rt().screen = "summary";
    deliver(111, true);
    deliver(222, false);
    // Several frames pass to show that the hold is checked on each one and does not simply delay
    // the apply by a frame.
    h.step(3);
    EXPECT_EQ(rt().applied, 0);
    EXPECT_EQ(rt().pending_cloud_restore.get_int("credits"), 222);
    // Kept on disk at once, so a quit now loses nothing.
    EXPECT_EQ(remote_file().get_int("credits"), 222);

    rt().screen = "menu";
    h.step(3);
    EXPECT_EQ(rt().applied, 1);
    // The first delivery was a conflict and the second was not. The flag must be replaced along
    // with the save, or the 222 copy would be recorded as a conflict it never had.
    EXPECT_EQ(rt().conflicts, (std::vector<bool>{false}));
    EXPECT_EQ(rt().save_data.get_int("credits"), 222);
    EXPECT_TRUE(rt().pending_cloud_restore.empty());
    // Outside a lobby there is nobody to send a changed profile to; the lobby test below expects
    // one.
    EXPECT_EQ(rt().profiles_resent, 0);
}

TEST_F(CloudSaveHolding, OtherScreensApplyAtOnce) {
    for (const char* screen : {"depot", "settings", "account"}) {
        SCOPED_TRACE(screen);
        // Reset for each screen, so the count of 1 belongs to this delivery alone.
        rt().applied = 0;
        rt().screen = screen;
        deliver(300, false);
        // No frame is stepped after the delivery, so the apply has to happen inside the signal's
        // handler.
        EXPECT_EQ(rt().applied, 1);
        EXPECT_TRUE(rt().pending_cloud_restore.empty());
    }
    // An empty delivery is no save.
    rt().account_bridge->emit_signal("cloud_save_received", Dictionary(), int64_t(3), false);
    // Still the 1 from the last screen of the loop.
    EXPECT_EQ(rt().applied, 1);
}

TEST_F(CloudSaveHolding, TheSummaryGivingWayToTheLobbyAppliesOnceAndResendsTheProfile) {
    // Being in a lobby makes the report lead back to multiplayer_lobby instead of the menu.
    rt().mp_in_lobby = true;
    rt().screen = "summary";
    deliver(555, true);
    h.step(2);
    EXPECT_EQ(rt().applied, 0);

    rt().file_report_and_return();
    ASSERT_EQ(rt().screen, "multiplayer_lobby");
    // More frames than the apply needs, so a second apply or a second profile would be counted
    // too.
    h.step(3);
    EXPECT_EQ(rt().applied, 1);
    EXPECT_EQ(rt().save_data.get_int("credits"), 555);
    EXPECT_EQ(rt().profiles_resent, 1);
    // Index 2 is the reason's place in the list. It shows that the conflict flag stayed with the
    // save while it was held, and at() throws if the list is shorter.
    EXPECT_EQ(strings(sources_of(rt().save_data)).at(2), "revision_conflict");
}

// ---- a conflict from the real local service, held through a shift ----

// Environment variables set for the test and put back as they were.
class ScopedEnv {
public:
    void set(const char* name, const std::string& value) {
        // The pointer from getenv may stop being valid once setenv changes the variable, so the
        // old value is copied into a string first.
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        // Undone from the last change to the first, so a name set twice ends on its first value.
        // With x in place, setting 1 and then 2 saves x and 1; going backwards writes 1 and then
        // x.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            // A variable that did not exist is removed again, which differs from leaving it there
            // with an empty value.
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class CountingPlayedRuntime : public played_shift::PlayedRuntime {
public:
    int applied = 0;
    MARROWBY_OP__apply_cloud_save {
        ++applied;
        PlayedRuntime::_apply_cloud_save(cloud_save, conflict);
    }
};

// Frames with real time between them for the network; false after 20 s.
bool frames_until(marrowby::testing::Harness& h, const std::function<bool()>& done) {
    // Steps one frame per check without drawing. The limit is given in milliseconds.
    return marrowby::testing::frames_until([&] { h.step_undrawn(1); }, done, 20000);
}

TEST_F(CloudSaveApply, HeldConflictFromTheService) {
    using marrowby::testing::ServiceCalls;
    // Declared before the service, so the folder is removed only after the process object using it
    // is gone.
    marrowby::testing::TempDir service_dir("marrowby-cloud-service");
    marrowby::testing::ServiceProcess service(MARROWBY_SERVICE_PROGRAM, service_dir.path());
    ASSERT_TRUE(service.start());
    ServiceCalls calls(service.client_settings());
    // Declared and filled before the harness is built, so the variables are in place when the
    // runtime boots and are restored only after it is destroyed.
    ScopedEnv env;
    env.set("GAME_WEBSITE_ROOT", "https://marrowby.test");
    env.set("GAME_CA_FILE", marrowby::testing::test_ca_dir() + "/ca.pem");
    // Read as host:port:address:port: connections meant for the test host on 443 go to the
    // loopback port the service listens on.
    env.set("GAME_CONNECT_TO", "marrowby.test:443:127.0.0.1:" + std::to_string(service.port()));

    marrowby::testing::HarnessOptions options = played_shift::played_options();
    options.canvas = marrowby::testing::HarnessCanvas::Recording;
    options.make_runtime = [] { return std::make_shared<CountingPlayedRuntime>(); };
    marrowby::testing::Harness h(options);
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime_as<CountingPlayedRuntime>();
    marrowby::GameAccountBridge& account = *rt.account_bridge;
    // A save no longer marked dirty may still have a request on its way, so the waits below ask
    // for both.
    const auto idle = [&] { return !account.cloud_get_busy && !account.cloud_put_busy; };

    // The runtime links to the account and backs up its save.
    account.start_pairing();
    // The pairing code is read from the account next, so the reply has to have arrived first.
    ASSERT_TRUE(frames_until(h, [&] { return account.state == "pending" && !account.pair_busy; }));
    const std::string admin = service.admin_token();
    ASSERT_TRUE(ServiceCalls::record(
                    calls.post("/_local/pair/approve",
                               Dictionary{{"pair_code", account.pair_code}, {"username", "nightguard"}}, admin))
                    .get_bool("ok"));
    // A revision of 1 or more shows that the service has accepted a first backup.
    ASSERT_TRUE(frames_until(h, [&] { return account.cloud_revision >= 1 && !account.cloud_dirty && idle(); }))
        << account.cloud_status_text;

    played_shift::clock_in_to_mode(h, "standard");
    played_shift::first_map_and_difficulty_to_start(h);
    h.step_undrawn(120);
    ASSERT_EQ(rt.screen, "game");
    // Starting the shift may queue saves of its own. They must settle before the second device
    // reads the revision, or that number could be out of date by the time it uploads.
    ASSERT_TRUE(frames_until(h, [&] { return !account.cloud_dirty && idle(); })) << account.cloud_status_text;

    // Meanwhile a second device of the same account backs up a newer copy with more credits.
    const Dictionary started = ServiceCalls::record(
        calls.post("/api/games/account/pair/start", Dictionary{{"game_key", "marrowby"}, {"device_id", "second"}}));
    calls.post("/_local/pair/approve", Dictionary{{"pair_code", started.get("pair_code")}, {"username", "nightguard"}},
               admin);
    const std::string second = ServiceCalls::record(calls.post("/api/games/account/pair/status",
                                                               Dictionary{{"pair_code", started.get("pair_code")},
                                                                          {"pair_secret", started.get("pair_secret")}}))
                                   .get_string("access_token");
    ASSERT_FALSE(second.empty());
    const Dictionary held =
        ServiceCalls::record(calls.post("/api/games/save/download", Dictionary{{"game_key", "marrowby"}}, second));
    const int64_t revision = held.get_int("revision");
    ASSERT_GE(revision, 1);
    // A deep copy, so the edits below do not reach into the downloaded record.
    Dictionary newer = held.get("save").as_dictionary().duplicate(true);
    // An hour ahead of the harness clock, so the second device's copy stays newer than the save
    // written when the shift ends.
    const int64_t later_ms = int64_t(h.unix_time() + 3600) * 1000;
    newer.set("credits", 77'777);
    newer.set("last_saved_unix_ms", later_ms);
    newer.set("last_saved_unix", later_ms / 1000);
    const Dictionary uploaded = ServiceCalls::record(calls.post("/api/games/save/upload",
                                                                Dictionary{{"game_key", "marrowby"},
                                                                           {"device_id", "second"},
                                                                           {"known_revision", revision},
                                                                           {"client_saved_unix", later_ms / 1000},
                                                                           {"save", newer}},
                                                                second));
    // The cloud is now one revision past the one the runtime knows, which is what makes its next
    // upload a conflict.
    ASSERT_EQ(uploaded.get_int("revision"), revision + 1) << plume::json_write(Variant(uploaded));

    // The shift ends; its save goes up on the revision the runtime knows and is refused with the
    // cloud's copy, which the summary holds and keeps on disk at once.
    rt.end_run(true);
    ASSERT_EQ(rt.screen, "summary");
    ASSERT_TRUE(frames_until(h, [&] { return !rt.pending_cloud_restore.empty(); })) << account.cloud_status_text;
    EXPECT_TRUE(rt.pending_cloud_restore_conflict);
    EXPECT_EQ(rt.pending_cloud_restore.get_int("credits"), 77'777);
    const Variant remote = plume::json_parse_value(h.read_user_file("marrowby_save.cloud_remote.json").value_or(""));
    EXPECT_EQ(remote.as_dictionary().get_int("credits"), 77'777);
    h.step_undrawn(60);
    EXPECT_EQ(rt.applied, 0);
    // The held copy has not leaked into the live save.
    EXPECT_NE(rt.save_data.get_int("credits"), 77'777);

    played_shift::tap_control(h, "FILE REPORT & RETURN");
    ASSERT_EQ(rt.screen, "menu");
    h.step(3);
    EXPECT_EQ(rt.applied, 1);
    EXPECT_TRUE(rt.pending_cloud_restore.empty());
    EXPECT_EQ(rt.save_data.get_int("credits"), 77'777);
    EXPECT_TRUE(sources_of(rt.save_data).has("revision_conflict"))
        << plume::json_write(Variant(sources_of(rt.save_data)));

    // The reconciled save is what the cloud holds in the end.
    ASSERT_TRUE(frames_until(h, [&] { return !account.cloud_dirty && idle(); })) << account.cloud_status_text;
    const Dictionary final_copy =
        ServiceCalls::record(calls.post("/api/games/save/download", Dictionary{{"game_key", "marrowby"}}, second));
    EXPECT_EQ(final_copy.get("save").as_dictionary().get_int("credits"), 77'777);
    // The runtime's own upload must not come back as another delivery to apply.
    h.step(3);
    EXPECT_EQ(rt.applied, 1);
}

}  // namespace
