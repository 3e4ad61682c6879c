// The snapshot fixtures under tests/fixtures/screens: every one applies to the game screen, and a
// fixture's "spawn" threats come from the enemy template with its keys laid over.
#include <gtest/gtest.h>

#include <filesystem>

#include "plume/files.hpp"
#include "snap/snapshot.hpp"
#include "support/harness.hpp"

namespace {

using marrowby::snap::SnapshotRuntime;

// The factory here makes a SnapshotRuntime in place of the harness's default runtime, which is
// what lets `runtime_as<SnapshotRuntime>()` hand that type back. Resources come from the build's
// own folder, not from the test resources the harness falls back to.
struct SnapBench {
    marrowby::testing::Harness harness{{.resources_dir = std::string(MARROWBY_BUILD_DIR) + "/res",
                                        .make_runtime = [] { return std::make_shared<SnapshotRuntime>(); }}};
    // EXPECT, since gtest's fatal assertions cannot be used in a constructor: a failed boot is
    // recorded and the test body still runs.
    SnapBench() { EXPECT_TRUE(harness.boot()); }
    SnapshotRuntime& runtime() { return harness.runtime_as<SnapshotRuntime>(); }
};

TEST(SnapshotFixtures, EveryFixtureAppliesToTheGameScreen) {
    const std::filesystem::path folder = std::filesystem::path(MARROWBY_FIXTURES_DIR) / "screens";
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().filename().string());
        // A new bench for every fixture, so that nothing one fixture set is left for the next.
        SnapBench b;
        std::string error;
        const plume::Dictionary fixture =
            marrowby::snap::parse_fixture(plume::read_text_file(entry.path().string()).value_or(""), &error);
        ASSERT_FALSE(fixture.empty()) << error;
        EXPECT_TRUE(marrowby::snap::apply_fixture(b.runtime(), "game", fixture, &error)) << error;
        // A fixture without "spawn" counts as 0. The check is a lower bound, so enemies beyond the
        // spawned ones do not fail it.
        const int64_t spawned = int64_t(fixture.get("spawn", plume::Array()).as_array().size());
        EXPECT_GE(int64_t(b.runtime().enemies.size()), spawned);
        ++checked;
    }
    // With no fixture found the loop would pass without having checked anything.
    EXPECT_GT(checked, 0);
}

TEST(SnapshotFixtures, SpawnedThreatsAreTemplateRecordsWithTheFixturesKeys) {
    SnapBench b;
    std::string error;
    const plume::Dictionary fixture = marrowby::snap::parse_fixture(
        R"({"state": {"current_room": "parking_lot"},
            "spawn": [{"type": "gang_red", "pos": [300, 200], "hp": 5.0}, {"type": "ghost", "rare_tint": "#ef7b6b"}]})",
        &error);
    ASSERT_TRUE(marrowby::snap::apply_fixture(b.runtime(), "game", fixture, &error)) << error;
    // Fatal, because the lines below index records 0 and 1.
    ASSERT_EQ(b.runtime().enemies.size(), 2u);
    const plume::Dictionary gang = b.runtime().enemies[0].as_dictionary();
    EXPECT_EQ(gang.get("pos", plume::Vector2()).as_vector2(), plume::Vector2(300, 200));
    EXPECT_DOUBLE_EQ(gang.get("hp", 0.0).as_float(), 5.0);
    EXPECT_GT(gang.get("max_hp", 0.0).as_float(), 5.0);  // the template's own maximum stays
    EXPECT_FALSE(gang.get("appearance", plume::Dictionary()).as_dictionary().empty());
    // The spawn entry names no room; the expected one is the state's `current_room`.
    EXPECT_EQ(gang.get("room", "").as_string(), "parking_lot");
    EXPECT_FALSE(gang.get("rare", false).booleanize());  // never rolled rare
    const plume::Dictionary ghost = b.runtime().enemies[1].as_dictionary();
    // The fixture gives the ghost no `special_tint`, so a colour here cannot come from its keys.
    EXPECT_TRUE(ghost.get("special_tint", plume::Variant()).is_color());
    EXPECT_EQ(ghost.get("rare_tint", plume::Variant()).as_color(), plume::Color::from_hex("#ef7b6b"));

    // A fixture that names a state value the tool does not know is refused.
    const plume::Dictionary bad = marrowby::snap::parse_fixture(R"({"state": {"no_such_value": 1}})", &error);
    EXPECT_FALSE(marrowby::snap::apply_fixture(b.runtime(), "game", bad, &error));
    EXPECT_NE(error.find("no_such_value"), std::string::npos);
}

}  // namespace
