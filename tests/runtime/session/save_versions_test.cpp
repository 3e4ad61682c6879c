// Saves written by older builds (and one by a newer build) loaded as the main file at start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "runtime/session/save_folder.hpp"
#include "runtime/session/session_probe.hpp"

using plume::Array;
using plume::Dictionary;
using session_test::SaveFolder;
using session_test::SessionProbe;

namespace {

// Returns the file's text unparsed, so the test can plant it as the main save and later compare
// the backup with it. A file that cannot be opened gives an empty string, not an error here.
std::string golden(const std::string& name) {
    const std::filesystem::path from = std::filesystem::path(MARROWBY_FIXTURES_DIR) / "saves" / "versions" / name;
    std::ifstream in(from);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One old save and what must hold after loading it. The check runs twice, on the first load and
// again after a save and a restart, so it should read the probe and not change it.
struct VersionCase {
    const char* file;
    std::function<void(SessionProbe&)> check;
};

// Compares the whole record, so an extra slot fails as well as a wrong one.
void expect_loadout(const Dictionary& loadout, const char* left, const char* right, const char* special) {
    EXPECT_EQ(loadout, (Dictionary{{"left", left}, {"right", right}, {"special", special}}));
}

const VersionCase CASES[] = {
    {"3_legacy_upgrades.json",
     [](SessionProbe& rt) {
         // vest 2, boots 1 and paperwork 3 are paid back: 540 + 160 + 840.
         EXPECT_EQ(rt.number("credits"), 1200 + 1540);
         // The amount paid is stored beside the credits: 540 + 160 + 840 = 1540, which took 1200
         // to 2740.
         EXPECT_EQ(rt.number("training_legacy_refund"), 1540);
         EXPECT_EQ(rt.number("training_migration_version"), 1);
         for (const char* rank : {"vest", "boots", "training", "paperwork"})
             EXPECT_EQ(rt.save("meta").get(rank).as_int(), 0);
         // The one shared loadout becomes the selected officer's.
         EXPECT_EQ(rt.save_data.get("selected_skin").as_string(), "mall");
         expect_loadout(rt.save("officer_loadouts").get("mall").as_dictionary(), "taser", "baton", "ballistic_vest");
         // Charges were not counted yet in this save, so the owned bolt_cutters get 3.
         EXPECT_EQ(rt.save("consumables").get("bolt_cutters").as_int(), 3);
         EXPECT_EQ(rt.list("discovered_database"), (Array{"civilian_a", "rat", "hotel_guest"}));
         EXPECT_EQ(rt.list("achievements_unlocked"), (Array{"first_day"}));
         EXPECT_TRUE(rt.save_data.get("backrooms_unlocked").as_bool());
         EXPECT_EQ(rt.save("stats").get("runs").as_int(), 31);
         EXPECT_DOUBLE_EQ(rt.save("stats").get("best_time").as_float(), 171.25);
         EXPECT_EQ(rt.save("settings").get("graphics").as_string(), "Low");
         EXPECT_FALSE(rt.save("settings").get("shake").as_bool());
     }},
    {"4_officer_training.json",
     [](SessionProbe& rt) {
         // Already refunded: nothing is paid twice.
         EXPECT_EQ(rt.number("credits"), 3400);
         // This is the record of a refund already inside the 3400 credits; paying it again would
         // give 4780.
         EXPECT_EQ(rt.number("training_legacy_refund"), 1380);
         EXPECT_EQ(rt.number("employee_appreciation_points"), 6);
         expect_loadout(rt.save("officer_loadouts").get("mall").as_dictionary(), "pistol", "baton", "bolt_cutters");
         EXPECT_EQ(rt.save("consumables").get("bolt_cutters").as_int(), 3);
         EXPECT_EQ(rt.list("discovered_database"), (Array{"civilian_c", "rat", "hotel_guest"}));
         const Dictionary training = rt.save("officer_training").get("mall").as_dictionary();
         EXPECT_EQ(training.get("skills").dict().get("heavy_lifting").as_int(), 2);
         EXPECT_EQ(training.get("equipped").as_array(), (Array{"heavy_lifting"}));
         EXPECT_EQ(rt.save("settings").get("graphics").as_string(), "Medium");
     }},
    {"5_officer_loadouts.json",
     [](SessionProbe& rt) {
         EXPECT_EQ(rt.number("credits"), 5150);
         // Counted charges stay counted, even the last one.
         EXPECT_EQ(rt.save("consumables").get("bolt_cutters").as_int(), 1);
         // Two officers have different loadouts here, so one being copied over the other would
         // show.
         expect_loadout(rt.save("officer_loadouts").get("mall").as_dictionary(), "pistol", "baton", "bolt_cutters");
         expect_loadout(rt.save("officer_loadouts").get("company").as_dictionary(), "flashlight", "baton",
                        "ballistic_vest");
         EXPECT_EQ(rt.list("multiplayer_crate_receipts"), (Array{"host|match-1|crate-7"}));
         EXPECT_EQ(rt.list("discovered_database"), (Array{"hotel_guest", "rat"}));
         EXPECT_EQ(rt.save("officer_prestige").get("mall").as_int(), 1);
         EXPECT_EQ(rt.save("settings").get("graphics").as_string(), "Ultra");
     }},
    {"6_newer_build.json",
     [](SessionProbe& rt) {
         EXPECT_EQ(rt.number("credits"), 7000);
         // What this build does not know is kept for the build that wrote it, at every level.
         EXPECT_EQ(rt.save("pets"), (Dictionary{{"owned", Array{"cat"}}, {"selected", "cat"}}));
         EXPECT_EQ(rt.number("season_pass_tier"), 7);
         // pocket is not one of the three slots expect_loadout compares, so it is read by itself.
         EXPECT_EQ(rt.save("loadout").get("pocket").as_string(), "gum");
         EXPECT_EQ(rt.save("consumables").get("flares").as_int(), 4);
         EXPECT_EQ(rt.save("stats").get("pet_pats").as_int(), 33);
         EXPECT_EQ(rt.save("settings").get("colour_filter").as_string(), "deuteranopia");
         // No older build's upgrade runs on it: the newer build decides what its entries mean.
         EXPECT_EQ(rt.list("discovered_database"), (Array{"civilian_b"}));
         // The older saves without a count get 3 charges; here the count must stay 0.
         EXPECT_EQ(rt.save("consumables").get("bolt_cutters").as_int(), 0);
     }},
};

// GoogleTest finds this function through the namespace of VersionCase, so it has to stay beside
// that type. Failures then name the save file instead of dumping bytes.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.file; }

class OldSaves : public ::testing::TestWithParam<VersionCase> {};

TEST_P(OldSaves, LoadWithWhatMustSurviveAndKeepItThroughASaveAndTheNextStart) {
    const VersionCase& c = GetParam();
    SaveFolder folder;
    // The file has to be in place before load_save, which reads it as the main save.
    folder.write("marrowby_save.json", golden(c.file));

    SessionProbe rt;
    rt.load_save();
    // Stops here if a key is missing, since the checks that follow read nested records directly.
    ASSERT_TRUE(rt.save_data_schema_is_complete());
    {
        // The trace lasts until the closing brace, so failures in this block are marked as coming
        // from the first load and not from the restart.
        SCOPED_TRACE("loaded");
        c.check(rt);
    }
    // This holds for the newer build's file too: its record takes this build's number, yet its
    // unknown entries must still pass the second check.
    EXPECT_EQ(rt.number("save_schema"), marrowby::RuntimeState::SAVE_SCHEMA_VERSION);
    // An old save is rewritten in this build's shape, and the original is kept as the backup.
    EXPECT_EQ(folder.read("marrowby_save.json").get("save_schema").as_int(), 5);
    // No save_game has run yet, so load_save itself made this backup. For the newer build's file
    // it is the untouched original.
    EXPECT_EQ(folder.read("marrowby_save.backup.json"), plume::json_parse_value(golden(c.file)).as_dictionary());

    rt.save_game();
    // The save is written by a separate writer. Without this wait the next probe could read the
    // folder before the new file is there.
    rt.wait_for_save_writer();
    SessionProbe next;
    // A fresh probe has no memory of the first, so whatever passes the check now came from disk.
    next.load_save();
    SCOPED_TRACE("after a save and a restart");
    c.check(next);
}

// Makes one test per entry of CASES; a new old save needs only its file and an entry there.
INSTANTIATE_TEST_SUITE_P(Versions, OldSaves, ::testing::ValuesIn(CASES), [](const auto& info) {
    const std::string file = info.param.file;
    std::string name = "v";
    // Test names may hold only letters, digits and underscores, so the name is cut at the first
    // dot: 3_legacy_upgrades.json becomes v3_legacy_upgrades. File names must keep to those
    // characters and differ before the dot.
    name += file.substr(0, file.find('.'));
    return name;
});

}  // namespace
