// Every screen fixture drawn on the recording canvas keeps its texts apart, uncovered and inside
// their panels.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "plume/files.hpp"
#include "plume/text_layout.hpp"
#include "snap/snapshot.hpp"

namespace {

// The screen a fixture is drawn on: the one its name says (the longest screen name it starts
// with), the few named otherwise below, else the game view.
std::string screen_of(const std::string& fixture) {
    static const std::map<std::string, std::string> named = {
        {"levelup_training", "game+levelup"},
        {"pause_quick_settings_coop", "game+pause"},
        {"pause_abandon_coop", "game+pause"},
    };
    if (auto it = named.find(fixture); it != named.end()) return it->second;
    if (fixture.starts_with("story1_intro") || fixture.starts_with("story2_intro")) return "story_cutscene";
    if (fixture.starts_with("story1_outro") || fixture.starts_with("story2_outro")) return "story_outro";
    std::string best = "game";
    size_t best_length = 0;
    for (const std::string& screen : marrowby::snap::screen_names()) {
        if (screen.find('+') != std::string::npos || screen.size() <= best_length) continue;
        if (fixture == screen || fixture.starts_with(screen + "_")) best = screen, best_length = screen.size();
    }
    return best;
}

TEST(SnapshotTextLayout, EveryFixtureKeepsItsTextsApartAndInsideTheirPanels) {
    const std::filesystem::path folder = std::filesystem::path(MARROWBY_FIXTURES_DIR) / "screens";
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".json") continue;
        const std::string name = entry.path().stem().string();
        const std::string screen = screen_of(name);
        SCOPED_TRACE(name + " on " + screen);
        plume::RecordingCanvas canvas;
        marrowby::snap::SnapshotSession session;
        ASSERT_TRUE(session.boot(canvas));
        std::string error;
        const plume::Dictionary fixture =
            marrowby::snap::parse_fixture(plume::read_text_file(entry.path().string()).value_or(""), &error);
        ASSERT_TRUE(marrowby::snap::apply_fixture(session.runtime(), screen, fixture, &error)) << error;
        // The collision overlay's labels name colliders at the colliders' own size, for a developer.
        plume::Dictionary settings = session.runtime().save_data.get("settings", plume::Dictionary()).as_dictionary();
        settings.set("collision_debug", false);
        session.runtime().save_data.set("settings", settings);
        session.draw(canvas);
        EXPECT_EQ(plume::describe_text_layout(plume::check_text_layout(canvas)), std::vector<std::string>{});
        ++checked;
    }
    EXPECT_GT(checked, 90);
}

}  // namespace
