/*
 * Checks how achievements are derived from the save data, stored, shown one at a time and passed
 * to the account bridge, and how discoveries fill the security database. The first test runs the
 * whole game on a harness and restarts it from the written save file; the others drive a probe
 * that counts saves, so that a needless second save is noticed. Conditions are set by writing the
 * save data directly, after which an update or sync call has to find them. The database feeds back
 * into the achievements, which the last test follows from an old save file.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "plume/log.hpp"
#include "runtime/session/save_folder.hpp"
#include "runtime/session/session_probe.hpp"
#include "runtime/state/stand_ins.hpp"
#include "support/harness.hpp"

using marrowby::testing::Harness;
using plume::Array;
using plume::Dictionary;
using plume::Variant;
using session_test::SaveFolder;
using session_test::SessionProbe;

namespace {

// Counts saves instead of writing them.
class CountingProbe : public SessionProbe {
public:
    int saves = 0;
    void save_game() override { ++saves; }
};

// Keeps the list of ids from each sync in order, so a test can tell one sync with three ids from
// three syncs with one.
class RecordingBridge : public marrowby::GameAccountBridge {
public:
    std::vector<Array> synced_ids;
    Dictionary evidence;
    void queue_achievement_sync(const Array& ids, const Dictionary& e) override {
        synced_ids.push_back(ids);
        evidence = e;
    }
};

// Each popup plays this sound once as it starts, so the number of plays stands for the number of
// popups.
int levelup_pops(Harness& h) {
    int n = 0;
    for (const auto& call : h.audio().plays()) n += call.name == "levelup" ? 1 : 0;
    return n;
}

TEST(Achievements, AnUnlockIsSavedOncePopsOnceAndSurvivesARestart) {
    std::string saved;
    {
        Harness h;
        ASSERT_TRUE(h.boot());
        auto& rt = h.runtime();
        // The dictionary is a handle into the save data, so the new count lands in the save
        // itself, where the next check finds it.
        rt.save_data["stats"].as_dictionary()["total_kills"] = 50;
        h.step_seconds(0.5);
        EXPECT_EQ(rt.achievement_popup_id, "incident_50");
        EXPECT_EQ(levelup_pops(h), 1);

        // Shown for 4 seconds; the checks meanwhile find nothing new and save nothing more.
        rt.wait_for_save_writer();
        // Any further save would raise this number, so comparing it again after the popup has gone
        // shows that the repeated checks wrote nothing.
        const int64_t generation = rt.save_data.get("save_generation").as_int();
        // 0.5 + 3.3 = 3.8 seconds is still within the popup's 4; the next 0.8 passes its end.
        h.step_seconds(3.3);
        EXPECT_EQ(rt.achievement_popup_id, "incident_50");
        h.step_seconds(0.8);
        EXPECT_EQ(rt.achievement_popup_id, "");
        EXPECT_EQ(rt.save_data.get("save_generation").as_int(), generation);
        EXPECT_EQ(levelup_pops(h), 1);

        // The file is read only once the writer has finished; before that it could lack the
        // unlock.
        rt.wait_for_save_writer();
        saved = h.read_user_file("marrowby_save.json").value_or("");
    }
    Harness restarted;
    ASSERT_TRUE(restarted.write_user_file("marrowby_save.json", saved));
    ASSERT_TRUE(restarted.boot());
    restarted.step_seconds(1.0);
    const Array unlocked = restarted.runtime().save_data.get("achievements_unlocked").as_array();
    EXPECT_EQ(std::count(unlocked.begin(), unlocked.end(), Variant("incident_50")), 1);
    // The unlock comes from the file, so the second run must neither list it twice nor announce it
    // again.
    EXPECT_EQ(restarted.runtime().achievement_popup_id, "");
    EXPECT_EQ(levelup_pops(restarted), 0);
}

// All three conditions hold before the first frame, so they are found in the same check. That
// gives one save and one sync for the three together, while the popups queue and show in turn.
TEST(Achievements, SimultaneousUnlocksPopOneAfterAnotherInTableOrder) {
    CountingProbe rt;
    auto bridge = std::make_shared<RecordingBridge>();
    rt.account_bridge = bridge;
    Dictionary stats = rt.save_data["stats"].as_dictionary();
    stats["runs"] = 1;
    stats["wins"] = 1;
    rt.save_data["backrooms_unlocked"] = true;

    std::vector<std::string> shown;
    double shown_for = 0.0;
    // 280 frames of 0.05 are 14 seconds, enough for three popups of 4 seconds each plus the extra
    // frame each one takes.
    for (int frame = 0; frame < 14 * 20; ++frame) {
        rt.update_achievement_popups(0.05);
        if (!rt.achievement_popup_id.empty()) {
            shown_for += 0.05;
            if (shown.empty() || shown.back() != rt.achievement_popup_id) shown.push_back(rt.achievement_popup_id);
        }
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"first_day", "employed", "wrong_door"}));
    // Each shows from the frame it starts to the frame it ends: 4 s and one frame.
    EXPECT_NEAR(shown_for, 12.0, 0.2);
    EXPECT_EQ(rt.sound_count("levelup@-14"), 3);
    EXPECT_EQ(rt.saves, 1);
    ASSERT_EQ(bridge->synced_ids.size(), 1u);
    EXPECT_EQ(bridge->synced_ids[0], (Array{"first_day", "employed", "wrong_door"}));
}

// With the popup flag off, unlocks are stored and saved but not queued. The later call with the
// flag on finds them already stored, so it saves nothing more.
TEST(Achievements, UnlocksCarriedInFromAnotherCopyAreNotAnnounced) {
    CountingProbe rt;
    rt.save_data["difficulty_clears"] = Array{"crime", "mega"};
    rt.sync_achievements(false);
    EXPECT_EQ(rt.list("achievements_unlocked"), (Array{"difficulty_crime_clear", "difficulty_mega_clear"}));
    EXPECT_TRUE(rt.achievement_popup_queue.empty());
    EXPECT_EQ(rt.saves, 1);
    rt.sync_achievements(true);
    EXPECT_EQ(rt.saves, 1);
}

TEST(Achievements, TableAndEvidence) {
    CountingProbe rt;
    const Array defs = rt.achievement_defs();
    ASSERT_EQ(defs.size(), 33u);
    // The first and last entries pin the order of the table, which also decides the order in which
    // simultaneous popups are shown.
    EXPECT_EQ(defs[0].dict().get("id").as_string(), "first_day");
    EXPECT_EQ(defs[32].dict().get("id").as_string(), "difficulty_nightmare_raid_clear");
    EXPECT_TRUE(rt.achievement_by_id("nope").empty());
    EXPECT_EQ(rt.achievement_by_id("story_2").get("name").as_string(), "CORVANE NIGHTS");

    // A fresh save: 26 keys, all zero, empty or false.
    const Dictionary fresh = rt.website_achievement_evidence();
    EXPECT_EQ(fresh.size(), 26u);
    for (size_t i = 0; i < fresh.size(); ++i) {
        const Variant& v = fresh.value_at(i);
        EXPECT_TRUE(v == Variant(0) || v == Variant(0.0) || v == Variant(false) || v == Variant(Array()))
            << fresh.key_at(i).as_string();
    }
    // The best time has to be a real number even when it is zero.
    EXPECT_TRUE(fresh.get("best_time").is_float());

    // Thresholds are "at least"; a real counter read back from JSON counts the same.
    struct Row {
        const char* id;
        const char* stat;
        Variant below, at;
    };
    const Row rows[] = {{"overtime_5", "best_time", 299.9, 300.0},
                        {"incident_250", "total_kills", 249, 250.0},
                        {"accordium_strong_shift", "accordium_best_score", 3199, 3200}};
    for (const Row& r : rows) {
        rt.save_data["stats"].as_dictionary()[r.stat] = r.below;
        // The entry is looked up afresh after each change, because its done flag is worked out
        // from the current stats.
        EXPECT_FALSE(rt.achievement_by_id(r.id).get("done").as_bool()) << r.id;
        rt.save_data["stats"].as_dictionary()[r.stat] = r.at;
        EXPECT_TRUE(rt.achievement_by_id(r.id).get("done").as_bool()) << r.id;
    }
}

// ---- the security database ----

TEST(SecurityDatabase, ADiscoveryIsSavedOnceAndAnnouncedOnlyInAShift) {
    // Only the first discovery of a known id does anything. A repeat, an unknown id and an empty
    // id leave the list, the save count and the floaters as they were.
    CountingProbe rt;
    rt.screen = "game";
    rt.discover_entity("car");
    rt.discover_entity("car");
    rt.discover_entity("no_such_thing");
    rt.discover_entity("");
    EXPECT_EQ(rt.list("discovered_database"), (Array{"car"}));
    EXPECT_EQ(rt.saves, 1);
    ASSERT_EQ(rt.floaters.size(), 1u);
    EXPECT_EQ(rt.floaters[0].text, "DATABASE UPDATED // " + rt.get_database_def("car").get("name").as_string());
    EXPECT_TRUE(rt.floaters[0].center);
    EXPECT_DOUBLE_EQ(rt.floaters[0].life, 1.1);

    // Outside a shift the discovery is still stored and saved, but no floater is added.
    rt.screen = "menu";
    rt.discover_entity("crate");
    EXPECT_TRUE(rt.is_database_discovered("crate"));
    EXPECT_EQ(rt.saves, 2);
    EXPECT_EQ(rt.floaters.size(), 1u);
}

TEST(SecurityDatabase, RoomsRevealTheirFixedObjects) {
    struct Case {
        const char* map;
        const char* room;
        bool crates;
        Array found;
    };
    // The map and the room decide together: parking_lot reveals a car and a cart on one map and
    // nothing on the other. Crates do not depend on the map and come last in the list.
    const Case cases[] = {
        {"corvane_plaza", "parking_lot", false, Array{"car", "shopping_cart"}},
        {"corvane_plaza", "security_office", false, Array{"security_camera"}},
        {"southside_quickmart", "market", true, Array{"shopping_cart", "security_camera", "crate"}},
        {"southside_quickmart", "parking_lot", false, Array()},
        {"any_map", "storage", true, Array{"crate"}},
    };
    for (const Case& c : cases) {
        CountingProbe rt;
        rt.selected_map = c.map;
        if (c.crates) rt.room_crates[c.room] = Array{Dictionary{{"uid", 1}}};
        // Crates in a different room are present in each case and must not count for the room
        // being discovered.
        rt.room_crates["elsewhere"] = Array{Dictionary{{"uid", 2}}};
        rt.discover_room_objects(c.room);
        EXPECT_EQ(rt.list("discovered_database"), c.found) << c.map << " " << c.room;
    }
}

// The file holds 14 ids, civilian_a and thirteen others. After loading there are 15, with
// hotel_guest among them, which is just enough for database_15.
TEST(SecurityDatabase, OldCivilianIdsCountTowardTheDatabaseAchievement) {
    SaveFolder folder;
    Array ids{"civilian_a"};
    for (int i = 0; i < 13; ++i) ids.push_back(plume::fmt("entry_%d", i));
    Dictionary copy{{"discovered_database", ids},
                    {"loadout", Dictionary{{"left", "flashlight"}}},
                    {"settings", Dictionary{{"shake", true}}},
                    {"stats", Dictionary{{"best_kills", 1}}}};
    folder.write("marrowby_save.json", copy);
    CountingProbe rt;
    rt.load_save();
    EXPECT_EQ(rt.list("discovered_database").size(), 15u);
    EXPECT_TRUE(rt.is_database_discovered("hotel_guest"));
    EXPECT_TRUE(rt.achievement_by_id("database_15").get("done").as_bool());
}

}  // namespace
