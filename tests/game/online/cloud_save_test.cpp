// The cloud copy of the save between two devices of one account, against the real local service:
// first backup, download to the other device, revision conflicts, equal copies, "local_only",
// the retry while the service is down and the end of a revoked link; replies the service never
// gives (200 with "conflict", a 409 without a copy, "recovery_merged") come from a scripted fake.
#include <gtest/gtest.h>

#include <mutex>
#include <utility>

#include "game/online/account_fixture.hpp"
#include "game/online/scripted_service.hpp"
#include "plume/files.hpp"
#include "plume/json.hpp"
#include "plume/log.hpp"
#include "support/loopback_page.hpp"

using namespace marrowby;
using namespace marrowby::testing;
using plume::Array;
using plume::Dictionary;
using plume::Variant;

namespace {

// What the runtime's handler saw, and the merge it hands back during the emission.
struct Delivery {
    Dictionary save;
    // Stays -1 if the signal carries no revision, a value no accepted upload in these tests gives.
    int64_t revision = -1;
    bool conflict = false;
    // The bridge's `cloud_retry_timer`, read inside the handler once any merge is queued. The
    // start value -1.0 keeps "not read" apart from 0.0, which the first test expects as a real
    // reading.
    double timer_inside = -1.0;
};

// One installation: its own user data folder, credential store and tree.
struct Device {
    explicit Device(const char* name) : dir(name) {}
    // Outlives each `start()`, so a second start on the same device finds the files of the first,
    // as a restart would.
    TempDir dir;
    std::unique_ptr<plume::SceneTree> tree;
    std::shared_ptr<GameAccountBridge> bridge;
    // Not cleared by `start()`, so the list covers the device's whole test and not one run of it.
    std::vector<Delivery> deliveries;
    // When set, the handler merges by handing this save back at once, as the runtime does.
    Dictionary merge_to;
};

// Numbers go in as ints and the key set is fixed, so two calls with equal arguments give equal
// saves. Tests tell copies apart by `note`, which they also search for in the log. The upload
// sends `last_saved_unix` on as `client_saved_unix`.
Dictionary save_of(int64_t saved_unix, int64_t credits, const std::string& note) {
    Dictionary save;
    save.set("last_saved_unix", saved_unix);
    save.set("credits", credits);
    save.set("note", note);
    save.set("achievements_unlocked", Array{"first_shift"});
    return save;
}

// Writes every line to the previous sink too; safe from the service's drain thread.
class ServiceRequestLog {
public:
    // The sink captures `this`, so the object has to stay where it is until its destructor puts
    // the previous sink back. Another sink installed after this one must be taken down first, or
    // the chain is restored in the wrong order.
    ServiceRequestLog() {
        previous_ = plume::set_log_sink([this](plume::LogStream stream, std::string_view line) {
            {
                // The lock covers the append alone. The previous sink then runs without it and can
                // take its own locks without nesting them under this one.
                std::lock_guard<std::mutex> lock(mutex_);
                lines_.emplace_back(line);
            }
            if (previous_) previous_(stream, line);
        });
    }
    ~ServiceRequestLog() { plume::set_log_sink(std::move(previous_)); }
    // Counts lines that contain the part, not occurrences, over the log's whole lifetime. A short
    // part such as "/api/games/save/" catches uploads and downloads alike.
    size_t count(std::string_view part) {
        std::lock_guard<std::mutex> lock(mutex_);
        return size_t(std::count_if(lines_.begin(), lines_.end(),
                                    [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    plume::LogSink previous_;
};

class CloudSaveSync : public AccountSuite {
protected:
    // Both devices are taken apart before the base fixture's own teardown, so no bridge is left
    // stepping or calling while that runs. A device that was not started holds null pointers, and
    // resetting those does nothing.
    void TearDown() override {
        for (Device* d : {&a_, &b_}) {
            d->bridge.reset();
            d->tree.reset();
        }
        AccountSuite::TearDown();
    }

    // The device's folder is the user data folder while it acts.
    void as(Device& d) const { plume::set_user_data_dir(d.dir.path()); }

    // Builds a new bridge on the device's folder. Called again it acts as a restart: whatever the
    // old bridge held in memory is gone and the new one has just the files. The bridge is fully
    // configured and its handler connected before it joins the tree.
    void start(Device& d, const plume::HttpSettings& http) {
        // The user data folder is one setting for the whole process, so it has to point at this
        // device before its bridge is created or configured. Otherwise the bridge could work on
        // the other device's files.
        as(d);
        // The old bridge and tree go before the new ones exist, so two bridges don't share one
        // folder.
        d.bridge.reset();
        d.tree.reset();
        auto bridge = std::make_shared<GameAccountBridge>();
        corvane::WebsiteSettings website;
        website.website_root = "https://marrowby.test";
        website.api_base_url = "https://marrowby.test/api";
        website.http = http;
        bridge->set_website(website);
        bridge->credential_settings.folder = d.dir.file("credentials");
        bridge->credential_settings.file_only = true;
        // Reports success without opening anything, so pairing runs without a browser.
        bridge->url_opener = [](const std::string&) { return true; };
        bridge->configure(website.api_base_url, "marrowby", "0.18.2");
        // The handler captures a plain pointer to the device, which is a fixture member and
        // outlives its bridge. Capturing the local `bridge` instead would let the bridge own a
        // handler that owns the bridge, and it would not be freed.
        Device* device = &d;
        bridge->connect("cloud_save_received", [device](const Array& args) {
            Delivery got;
            got.save = args.get(0, Dictionary()).as_dictionary();
            got.revision = args.get(1, int64_t(-1)).as_int();
            got.conflict = args.get(2, false).booleanize();
            // Queued before the timer is read below, so `timer_inside` shows what
            // `queue_cloud_save` set during the emission. The deep copy keeps `merge_to`
            // independent of whatever the bridge does with its save.
            if (!device->merge_to.empty()) device->bridge->queue_cloud_save(device->merge_to.duplicate(true));
            got.timer_inside = device->bridge->cloud_retry_timer;
            device->deliveries.push_back(got);
        });
        d.tree = std::make_unique<plume::SceneTree>();
        // Set before the bridge enters the tree, because the handler reaches the bridge through
        // `device->bridge`.
        d.bridge = bridge;
        d.tree->root()->add_child(bridge);
    }
    void start(Device& d) { start(d, service().client_settings()); }

    // Runs on two clocks. Each frame gives the tree 0.05 s of game time but sleeps 5 ms of real
    // time, so a 12 s retry takes 240 frames, or at least 1.2 s real. The 20 s limit is real time.
    // The condition is tested before the first frame, so one that already holds costs no frame,
    // and stepping stops on the frame that meets it.
    bool step_until(Device& d, const std::function<bool()>& done, double frame = 0.05) {
        as(d);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            d.tree->step(frame);
            // Real time for the service and the network to answer; stepping alone moves just the
            // game clock.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Says nothing about timers: a dirty save may still be waiting for its retry while this is
    // true.
    bool idle(Device& d) { return !d.bridge->cloud_get_busy && !d.bridge->cloud_put_busy; }
    // Steps until the cloud line reads `text` with nothing in flight.
    bool settle_on(Device& d, const std::string& text) {
        // A line left over from an earlier sync would match at once, which is why callers that
        // wait for a new upload name its new revision, REV 2 after REV 1.
        return step_until(d, [&] { return idle(d) && d.bridge->cloud_status_text == text; });
    }

    // Pairs the device with the one account, approved by the operator, and waits for its first
    // download to answer.
    void link(Device& d) {
        // Returns void because the ASSERT_ macros need that; a failed one leaves this helper and
        // not the calling test.
        GameAccountBridge& bridge = *d.bridge;
        bridge.start_pairing();
        // The pair code sent for approval below is read from the bridge, so the start request must
        // have finished first.
        ASSERT_TRUE(step_until(d, [&] { return bridge.state == "pending" && !bridge.pair_busy; }));
        Dictionary approve;
        approve.set("pair_code", bridge.pair_code);
        approve.set("username", "nightguard");
        ASSERT_TRUE(admin("/_local/pair/approve", approve).get_bool("ok"));
        ASSERT_TRUE(step_until(d, [&] { return bridge.state == "linked"; }));
        // In `local_only` no first download goes out, and waiting for `cloud_initialized` would
        // run into the time limit. In the cloud modes stepping stops as soon as the download is
        // handled, so callers can still check the text and timer it left behind, before the upload
        // that follows.
        if (bridge.cloud_mode != "local_only") {
            ASSERT_TRUE(step_until(d, [&] { return bridge.cloud_initialized && idle(d); }));
        }
    }

    // The cloud copy the service holds now.
    Dictionary cloud_copy(Device& d) {
        // Asks the service directly with the device's token, past the bridge, so the check neither
        // trusts nor changes the bridge's own revision and flags.
        Dictionary body;
        body.set("game_key", "marrowby");
        return ServiceCalls::record(calls().post("/api/games/save/download", body, d.bridge->bearer_token));
    }

    // Two folders for one account. The test framework builds a new fixture for each test, so both
    // devices start out empty.
    Device a_{"marrowby-device-a"};
    Device b_{"marrowby-device-b"};
};

TEST_F(CloudSaveSync, FirstBackupFromOneDeviceReachesTheOtherAndItsMergeGoesUpWithTheNewRevision) {
    start(a_);
    a_.bridge->queue_cloud_save(save_of(100, 5, "from a"));
    link(a_);
    EXPECT_EQ(a_.bridge->cloud_mode, "local_cloud") << "a first link moves a never-chosen mode to the cloud";
    EXPECT_FALSE(a_.bridge->cloud_mode_explicit);
    // The download found nothing; the first backup follows on the next frame.
    ASSERT_TRUE(settle_on(a_, "LOCAL + CLOUDCORVANE // DEVICES RECONCILED // REV 1"));
    EXPECT_EQ(a_.bridge->cloud_revision, 1);
    EXPECT_FALSE(a_.bridge->cloud_dirty);
    EXPECT_TRUE(a_.deliveries.empty());

    start(b_);
    b_.bridge->queue_cloud_save(save_of(90, 2, "from b"));
    // Must be set before `link`, since the first download emits the signal inside it.
    b_.merge_to = save_of(110, 7, "merged on b");
    link(b_);
    ASSERT_EQ(b_.deliveries.size(), 1u);
    // A reference into the vector, good until the next delivery is appended; it is read before
    // device b steps again.
    const Delivery& got = b_.deliveries[0];
    EXPECT_FALSE(got.conflict);
    EXPECT_EQ(got.revision, 1);
    EXPECT_EQ(got.save.get_string("note"), "from a");
    EXPECT_EQ(got.timer_inside, 0.0) << "the merge handed back inside the signal asks for an upload at once";
    // `link` stops on the frame that handled the download, so nearly all of the 0.15 s is left. A
    // value of 0 would mean the request made inside the signal had overwritten the follow-up
    // delay.
    EXPECT_TRUE(b_.bridge->cloud_retry_timer > 0.0 && b_.bridge->cloud_retry_timer <= 0.15)
        << "the bridge sets its 0.15 s follow-up after the signal returns: " << b_.bridge->cloud_retry_timer;
    EXPECT_EQ(b_.bridge->cloud_status_text, "LOCAL + CLOUDCORVANE // MERGING LOCAL + CLOUD REV 1");

    ASSERT_TRUE(settle_on(b_, "LOCAL + CLOUDCORVANE // DEVICES RECONCILED // REV 2"));
    const Dictionary held = cloud_copy(b_);
    EXPECT_EQ(held.get_int("revision"), 2);
    EXPECT_EQ(held.get("save").as_dictionary().get_string("note"), "merged on b");
    // The revision survives a restart in the state file.
    start(b_);
    // No frame has run and no link was made since the restart, so the 2 can come from the device's
    // folder alone.
    EXPECT_EQ(b_.bridge->cloud_revision, 2);
}

TEST_F(CloudSaveSync, AStaleRevisionGetsAConflictWithTheCloudCopy) {
    start(a_);
    a_.bridge->queue_cloud_save(save_of(100, 5, "first"));
    link(a_);
    ASSERT_TRUE(settle_on(a_, "LOCAL + CLOUDCORVANE // DEVICES RECONCILED // REV 1"));
    start(b_);
    // The same save as the cloud copy, so the first download matches and leaves no delivery. The
    // wait for a non-empty list further down then catches the conflict itself.
    b_.bridge->queue_cloud_save(save_of(100, 5, "first"));
    link(b_);
    // Precondition of the conflict: device b has to know revision 1 before device a moves the
    // cloud to 2.
    ASSERT_EQ(b_.bridge->cloud_revision, 1);

    a_.bridge->queue_cloud_save(save_of(200, 9, "a again"));
    // Steps device a alone, so b hears nothing of revision 2.
    ASSERT_TRUE(settle_on(a_, "LOCAL + CLOUDCORVANE // DEVICES RECONCILED // REV 2"));

    b_.bridge->queue_cloud_save(save_of(150, 3, "b on rev 1"));
    ASSERT_TRUE(step_until(b_, [&] { return !b_.deliveries.empty(); }));
    const Delivery& got = b_.deliveries.back();
    EXPECT_TRUE(got.conflict);
    EXPECT_EQ(got.revision, 2);
    EXPECT_EQ(got.save.get_string("note"), "a again");
    // Taking over the cloud's revision is what lets the next upload through; sent again with
    // revision 1 it would conflict again.
    EXPECT_EQ(b_.bridge->cloud_revision, 2);
    EXPECT_TRUE(b_.bridge->cloud_dirty);
    EXPECT_EQ(b_.bridge->cloud_status_text, "LOCAL + CLOUDCORVANE // CONFLICT // MERGING LOCAL + CLOUD");
    // The pending save, still dirty, now goes up on revision 2.
    ASSERT_TRUE(settle_on(b_, "LOCAL + CLOUDCORVANE // DEVICES RECONCILED // REV 3"));
}

TEST_F(CloudSaveSync, AnEqualCopyHeldAsIntAgainstFloatReadBackMatchesWithoutASignal) {
    start(a_);
    a_.bridge->queue_cloud_save(save_of(100, 5, "same"));
    link(a_);
    ASSERT_TRUE(settle_on(a_, "LOCAL + CLOUDCORVANE // DEVICES RECONCILED // REV 1"));

    // Device b holds the same save in memory, its numbers as ints; the copy it downloads reads
    // every number back as a float.
    start(b_);
    b_.bridge->queue_cloud_save(save_of(100, 5, "same"));
    link(b_);
    EXPECT_EQ(b_.bridge->cloud_status_text, "LOCAL + CLOUDCORVANE // DEVICES ALREADY MATCH // REV 1");
    EXPECT_TRUE(b_.deliveries.empty());
    EXPECT_FALSE(b_.bridge->cloud_dirty);

    struct Case {
        const char* what;
        Variant pending, cloud;
        bool matches;
    };
    const Case cases[] = {
        {"int 5 against 5.0 read back", int64_t(5), 5.0, true},
        {"float 5.0 against 5.0", 5.0, 5.0, true},
        {"5 against 6", int64_t(5), 6.0, false},
        {"a nested int", Array{int64_t(1), Dictionary{{"n", int64_t(2)}}}, Array{1.0, Dictionary{{"n", 2.0}}}, true},
    };
    for (const Case& c : cases) {
        // The two dictionaries hold their keys in opposite order, so a match also shows that key
        // order does not count.
        Dictionary pending{{"value", c.pending}, {"b", "x"}};
        Dictionary cloud{{"b", "x"}, {"value", c.cloud}};
        // Device b is not stepped in this loop, so queueing just replaces the pending save and
        // nothing is uploaded between cases.
        b_.bridge->queue_cloud_save(std::move(pending));
        // Written out and parsed again so the numbers take the form a downloaded copy has, nested
        // ones included.
        const Dictionary read_back = plume::json_parse_value(plume::json_write(cloud)).as_dictionary();
        EXPECT_EQ(b_.bridge->cloud_copy_matches_pending(read_back), c.matches) << c.what;
    }
}

TEST_F(CloudSaveSync, LocalOnlySendsNothingUntilACloudModeIsChosen) {
    // Installed before the device starts, so the counts at the end cover the whole test.
    ServiceRequestLog requests;
    start(a_);
    // Spaces and capitals are dropped: this reads as `local_only`. Choosing it by hand sets the
    // explicit mark, which is what keeps the link below from moving the mode to the cloud.
    a_.bridge->set_cloud_mode(" LOCAL_ONLY ");
    EXPECT_TRUE(a_.bridge->cloud_mode_explicit);
    link(a_);
    EXPECT_EQ(a_.bridge->cloud_mode, "local_only") << "an explicit local_only stays after a link";
    a_.bridge->queue_cloud_save(save_of(100, 5, "local"));
    // The save is kept but not marked for upload; the switch to a cloud mode below does that.
    EXPECT_FALSE(a_.bridge->cloud_dirty);
    as(a_);
    for (int i = 0; i < 300; ++i) a_.tree->step(0.1);  // 30 s: past every retry
    // A sync asked for by hand is held back by the mode as well; ten more frames would show a
    // request it had started.
    a_.bridge->manual_sync();
    for (int i = 0; i < 10; ++i) a_.tree->step(0.1);
    EXPECT_EQ(a_.bridge->cloud_status_text, "LOCAL ONLY // CLOUD SYNC OFF");
    EXPECT_FALSE(a_.bridge->cloud_get_busy || a_.bridge->cloud_put_busy);

    // The switch marks the pending save dirty and downloads on the next frame, then uploads.
    a_.bridge->set_cloud_mode("local_cloud");
    EXPECT_TRUE(a_.bridge->cloud_dirty);
    EXPECT_EQ(a_.bridge->cloud_status_text, "LOCAL + CLOUDCORVANE // CHECKING CLOUDCORVANE...");
    a_.tree->step(0.05);
    EXPECT_TRUE(a_.bridge->cloud_get_busy);
    ASSERT_TRUE(settle_on(a_, "LOCAL + CLOUDCORVANE // DEVICES RECONCILED // REV 1"));
    // Exactly one of each over the whole test: the 30 s of frames and the manual sync before the
    // switch added none.
    EXPECT_EQ(requests.count("POST /api/games/save/download"), 1u);
    EXPECT_EQ(requests.count("POST /api/games/save/upload"), 1u);

    // The same mode again: only the explicit mark, saved.
    a_.bridge->set_cloud_mode("Local_Cloud");
    EXPECT_FALSE(a_.bridge->cloud_dirty);
    EXPECT_EQ(a_.bridge->cloud_status_text, "LOCAL + CLOUDCORVANE // DEVICES RECONCILED // REV 1");
    // An unknown mode is local_only.
    a_.bridge->set_cloud_mode("somewhere_else");
    EXPECT_EQ(a_.bridge->cloud_mode, "local_only");
    EXPECT_EQ(a_.bridge->cloud_mode_label(), "Local Only");
}

TEST_F(CloudSaveSync, ACloudModeWithoutALinkAsksForOneAndSendsNothing) {
    ServiceRequestLog requests;
    start(a_);
    a_.bridge->queue_cloud_save(save_of(100, 5, "offline"));
    a_.bridge->set_cloud_mode("cloudcorvane");
    EXPECT_EQ(a_.bridge->cloud_status_text, "CLOUDCORVANE // LINK OR LOG IN TO ENABLE");
    // The save is marked for upload although there is no link yet, and that mark carries it to the
    // service after linking.
    EXPECT_TRUE(a_.bridge->cloud_dirty);
    EXPECT_EQ(a_.bridge->cloud_mode_description(),
              "CloudCorvane synchronizes the same CORVANE account across devices while local, pre-cloud, and "
              "rolling recovery copies remain available.");
    as(a_);
    // 30 s of game time, more than two retry periods of 12 s, without a request.
    for (int i = 0; i < 300; ++i) a_.tree->step(0.1);
    EXPECT_EQ(requests.count("/api/games/save/"), 0u);
    // Linking later downloads first and then backs up the save kept all along.
    link(a_);
    ASSERT_TRUE(settle_on(a_, "CLOUDCORVANE // DEVICES RECONCILED // REV 1"));
    EXPECT_EQ(cloud_copy(a_).get("save").as_dictionary().get_string("note"), "offline");
}

TEST_F(CloudSaveSync, AStoppedServiceIsRetriedEveryTwelveSecondsUntilItIsBack) {
    plume::LogCapture log;
    start(a_);
    a_.bridge->queue_cloud_save(save_of(100, 5, "before"));
    link(a_);
    ASSERT_TRUE(settle_on(a_, "LOCAL + CLOUDCORVANE // DEVICES RECONCILED // REV 1"));
    // Read before the stop, because the replacement has to listen on the same port: the bridge
    // keeps the address it was configured with.
    const int port = service().port();
    service().stop();

    a_.bridge->queue_cloud_save(save_of(200, 6, "while down"));
    ASSERT_TRUE(settle_on(a_, "LOCAL + CLOUDCORVANE // CLOUD BACKUP RETRY PENDING"));
    EXPECT_TRUE(a_.bridge->cloud_dirty);
    EXPECT_TRUE(log.has_err("Marrowby cloud save upload could not reach the service; retrying in 12 s."));
    EXPECT_EQ(log.count_err("Marrowby cloud save upload could not reach the service; retrying in 12 s."), 1u);

    // The time falls frame by frame, also while nothing answers; short of 12 s nothing goes out.
    a_.tree->step(11.5);
    EXPECT_FALSE(a_.bridge->cloud_put_busy);
    ASSERT_TRUE(settle_on(a_, "LOCAL + CLOUDCORVANE // CLOUD BACKUP RETRY PENDING"));

    // Runs on the same data folder, so the stored revision 1 and the device's link carry over and
    // the retried upload becomes revision 2. Once it is up, the 0.5 s left takes about ten frames
    // of 0.05 s.
    ServiceProcess back(MARROWBY_SERVICE_PROGRAM, service_dir_.path(),
                        {"--listen", "127.0.0.1:" + std::to_string(port)});
    ASSERT_TRUE(back.start());
    ASSERT_EQ(back.port(), port);
    ASSERT_TRUE(settle_on(a_, "LOCAL + CLOUDCORVANE // DEVICES RECONCILED // REV 2"));
    back.stop();
    // The note serves as a marker: contents of the save must not turn up in the error log.
    for (const std::string& line : log.err()) EXPECT_EQ(line.find("while down"), std::string::npos) << line;
}

TEST_F(CloudSaveSync, ARevokedTokenEndsTheCloudTrafficWithTheRelinkTexts) {
    plume::LogCapture log;
    start(a_);
    a_.bridge->queue_cloud_save(save_of(100, 5, "kept"));
    link(a_);
    ASSERT_TRUE(settle_on(a_, "LOCAL + CLOUDCORVANE // DEVICES RECONCILED // REV 1"));
    // Copied now, since the last check needs the text of the token whatever the bridge does with
    // its own after the refusal.
    const std::string token = a_.bridge->bearer_token;
    Dictionary revoke;
    revoke.set("access_token", token);
    ASSERT_TRUE(admin("/_local/token/revoke", revoke).get_bool("ok"));

    a_.bridge->queue_cloud_save(save_of(200, 6, "after revoke"));
    ASSERT_TRUE(step_until(a_, [&] { return a_.bridge->state == "revoked"; }));
    EXPECT_EQ(a_.bridge->status_text, "CORVANE LINK EXPIRED/REVOKED // RELINK");
    EXPECT_EQ(a_.bridge->cloud_status_text, "LOCAL + CLOUDCORVANE // ACCOUNT LINK REQUIRED");
    EXPECT_TRUE(a_.bridge->cloud_dirty) << "the save waits for the next link";
    // Read from disk and not from the bridge, to show that the revoked state was saved and would
    // be there after a restart.
    const Dictionary file =
        plume::json_parse_value(plume::read_text_file(a_.bridge->state_path()).value_or("")).as_dictionary();
    EXPECT_EQ(file.get_string("state"), "revoked");
    EXPECT_TRUE(log.has_err("Marrowby cloud save upload refused (HTTP 401); the link is no longer accepted."));
    // 30 s of frames, past the 12 s retry: a refusal must not be retried as an unreachable service
    // is.
    for (int i = 0; i < 300; ++i) a_.tree->step(0.1);
    EXPECT_FALSE(a_.bridge->cloud_get_busy || a_.bridge->cloud_put_busy);
    for (const std::string& line : log.err()) EXPECT_EQ(line.find(token), std::string::npos) << line;
}

TEST_F(CloudSaveSync, ABrowserBuildWhoseSessionEndedNeedsTheWebsiteSession) {
    // The feature tag and the page are in place before the device starts, so its bridge finds a
    // browser build from its first moment.
    plume::set_feature_tags({"web"});
    auto page = std::make_shared<LoopbackPage>("https://marrowby.test", "/Marrowby/", service().client_settings());
    plume::set_page_bridge(page);
    ASSERT_TRUE(page->sign_in(service().admin_token(), "webguard", "Web Guard"));
    // Empty HTTP settings: the service's client settings went to the page instead.
    start(a_, {});
    // Stepping the tree drives the page too. `start` makes a new tree, so the page has to be added
    // after it.
    a_.tree->add_frame_service(page);
    a_.bridge->queue_cloud_save(save_of(100, 5, "web"));
    ASSERT_TRUE(step_until(a_, [&] { return a_.bridge->is_linked(); }));
    ASSERT_TRUE(settle_on(a_, "LOCAL + CLOUDCORVANE // DEVICES RECONCILED // REV 1"));

    // Ends the session on the browser's side; the bridge finds out from the refused upload.
    page->cookie.clear();
    a_.bridge->queue_cloud_save(save_of(200, 6, "web later"));
    ASSERT_TRUE(step_until(a_, [&] { return !a_.bridge->is_linked() && idle(a_); }));
    EXPECT_EQ(a_.bridge->status_text, "CORVANE WEBSITE SESSION EXPIRED // LOG IN + RELOAD");
    EXPECT_EQ(a_.bridge->cloud_status_text, "LOCAL + CLOUDCORVANE // WEBSITE SESSION REQUIRED");
    // The mark of a finished first download goes with the session.
    EXPECT_FALSE(a_.bridge->cloud_initialized);
}

TEST_F(CloudSaveSync, ASaveHandedOverWhileAnUploadIsInFlightStillGoesUp) {
    start(a_);
    link(a_);
    a_.bridge->queue_cloud_save(save_of(100, 5, "one"));
    ASSERT_TRUE(step_until(a_, [&] { return a_.bridge->cloud_put_busy; }));
    // Arrives while "one" is on its way. The answer to "one" must not clear the dirty mark, or
    // "two" would stay behind: "one" becomes revision 1 and "two" revision 2.
    a_.bridge->queue_cloud_save(save_of(101, 6, "two"));
    ASSERT_TRUE(settle_on(a_, "LOCAL + CLOUDCORVANE // DEVICES RECONCILED // REV 2"));
    EXPECT_FALSE(a_.bridge->cloud_dirty);
    EXPECT_EQ(cloud_copy(a_).get("save").as_dictionary().get_string("note"), "two");
}

// Replies the local service never gives.
class CloudSaveSyncScripted : public AccountSuite {
protected:
    // Sets the linked state and a token directly, so no pairing is needed and the fake has to
    // script just the save calls. The handler stores the raw arguments: save, revision, conflict.
    std::shared_ptr<GameAccountBridge> linked_bridge(ScriptedService& fake) {
        auto bridge = start_bridge(fake.settings());
        bridge->state = "linked";
        bridge->bearer_token = "scripted-token";
        bridge->connect("cloud_save_received", [this](const Array& args) { received_.push_back(args); });
        return bridge;
    }
    bool idle() { return !bridge_->cloud_get_busy && !bridge_->cloud_put_busy; }
    std::vector<Array> received_;
};

TEST_F(CloudSaveSyncScripted, UploadRepliesInTheirOrderConflictFailureAndRecovery) {
    const std::string down = "/games/save/download", up = "/games/save/upload";
    const std::string checking = "LOCAL + CLOUDCORVANE // CHECKING CLOUDCORVANE...";
    struct Case {
        const char* what;
        int status;
        std::string upload_reply;
        // Where a download follows at once, the line already reads that it checks again.
        std::string text;
        // Each case starts at revision 4 from the scripted download. The conflict takes the
        // cloud's 7 and the recovery takes 5, while the failed reply that names 9 leaves it at 4.
        int64_t revision;
        bool signal, downloads_again, dirty;
    };
    const Case cases[] = {
        {"200 with conflict true is a conflict", 200,
         R"({"ok":true,"conflict":true,"revision":7,"save":{"note":"cloud"}})",
         "LOCAL + CLOUDCORVANE // CONFLICT // MERGING LOCAL + CLOUD", 7, true, false, true},
        {"409 without a copy refreshes and keeps the revision", 409, R"({"ok":false,"conflict":true})", checking, 4,
         false, true, true},
        {"a failure waits 12 s", 503, R"({"ok":false,"error":"busy"})",
         "LOCAL + CLOUDCORVANE // CLOUD BACKUP RETRY PENDING", 4, false, false, true},
        {"200 with ok false is a failure", 200, R"({"ok":false,"revision":9})",
         "LOCAL + CLOUDCORVANE // CLOUD BACKUP RETRY PENDING", 4, false, false, true},
        {"recovery merged downloads again", 200, R"({"ok":true,"revision":5,"recovery_merged":true})", checking, 5,
         false, true, false},
    };
    for (const Case& c : cases) {
        // A new fake for each case, so its request counts start at zero.
        ScriptedService fake({down, up});
        received_.clear();
        // Revision 4 without a save: nothing to merge, so the queued save goes up next with 4 as
        // its `known_revision`.
        fake.answer(down, 200, R"({"ok":true,"revision":4,"has_save":false})");
        fake.answer(up, c.status, c.upload_reply);
        auto bridge = linked_bridge(fake);
        bridge->set_cloud_mode("local_cloud");
        bridge->queue_cloud_save(save_of(100, 5, "local"));
        ASSERT_TRUE(step_until([&] { return fake.count(up) == 1; })) << c.what;
        // Set once the upload has arrived, so its reply still comes through while a later download
        // waits. That leaves the "checking" text and the busy flag standing for the checks below.
        fake.hold();  // a download that follows stays in flight
        ASSERT_TRUE(step_until([&] { return !bridge->cloud_put_busy; })) << c.what;
        // One more frame, so a download the reply asked for has started before its flag is read.
        step(1);
        const Dictionary sent = fake.body(up, 0);
        EXPECT_EQ(sent.get_int("known_revision"), 4) << c.what;
        EXPECT_EQ(sent.get_int("client_saved_unix"), 100) << c.what;
        EXPECT_EQ(sent.get("save").as_dictionary().get_string("note"), "local") << c.what;
        EXPECT_EQ(bridge->cloud_status_text, c.text) << c.what;
        EXPECT_EQ(bridge->cloud_revision, c.revision) << c.what;
        EXPECT_EQ(received_.size(), c.signal ? 1u : 0u) << c.what;
        if (c.signal) {
            EXPECT_TRUE(received_[0].get(2).booleanize()) << c.what;
        }
        EXPECT_EQ(bridge->cloud_get_busy, c.downloads_again) << c.what;
        if (c.downloads_again) {
            // Frames of 0.0 s move no timer, so the second download counted here is the one
            // already started and not a later retry.
            EXPECT_TRUE(step_until([&] { return fake.count(down) == 2; }, 0.0)) << c.what;
        } else {
            EXPECT_EQ(fake.count(down), 1u) << c.what;
        }
        EXPECT_EQ(bridge->cloud_dirty, c.dirty) << c.what;
        fake.release();
        // Lets a held download finish before the fake goes out of scope at the end of the loop
        // body.
        ASSERT_TRUE(step_until([&] { return !bridge->cloud_get_busy; })) << c.what;
    }
}

TEST_F(CloudSaveSyncScripted, DownloadRepliesWithoutAUsableCopy) {
    const std::string down = "/games/save/download", up = "/games/save/upload";
    // One fake serves all the cases, so its counts add up; each case compares with the count taken
    // before its bridge starts.
    ScriptedService fake({down, up});
    struct Case {
        const char* what;
        std::string reply;
        std::string text;
    };
    const Case cases[] = {
        {"a list for a save", R"({"ok":true,"revision":3,"has_save":true,"save":[1,2]})",
         "LOCAL + CLOUDCORVANE // CLOUD COPY INVALID // RETRY PENDING"},
        {"an empty save", R"({"ok":true,"revision":3,"has_save":true,"save":{}})",
         "LOCAL + CLOUDCORVANE // CLOUD COPY INVALID // RETRY PENDING"},
        {"a history recovery", R"({"ok":true,"revision":3,"has_save":true,"save":{"n":1},"recovery_merged":true})",
         "LOCAL + CLOUDCORVANE // MERGING LOCAL + CLOUD REV 3 // HISTORY RECOVERY"},
        {"not JSON", "<html>", "LOCAL + CLOUDCORVANE // CLOUD RETRY PENDING"},
    };
    for (const Case& c : cases) {
        fake.answer(down, 200, c.reply);
        const size_t downloads = fake.count(down);
        auto bridge = linked_bridge(fake);
        bridge->set_cloud_mode("local_cloud");
        // Waits for one new download and for its reply to be handled. No save was queued by the
        // test, so the text comes from the download alone.
        ASSERT_TRUE(step_until([&] { return fake.count(down) == downloads + 1 && idle(); })) << c.what;
        EXPECT_EQ(bridge->cloud_status_text, c.text) << c.what;
    }
}

}  // namespace
