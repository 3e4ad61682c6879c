// The settings screen: each row shows its stored value, and the developer server row and its
// footer appear only while the selector is offered.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "screens_probe.hpp"

namespace render_test {
namespace {

using ::testing::Contains;
using ::testing::Not;

TEST(SettingsScreen, RowsShowTheStoredValues) {
    ScreensBench b;
    ScreensProbe& r = b.probe();
    Dictionary settings = r.save_data.get("settings").as_dictionary();
    settings.set("sfx_volume", 0.3);
    settings.set("music_volume", 0.55);
    settings.set("graphics", "Ultra");
    settings.set("shake", false);
    settings.erase("collision_debug");  // missing counts as off
    const auto texts = b.draw("settings").texts();
    for (const char* label :
         {"SETTINGS", "CHECK UPDATE", "SFX VOLUME", "MUSIC VOLUME", "GRAPHICS QUALITY", "SCREEN SHAKE",
          "DAMAGE NUMBERS", "VIBRATION", "COLLISION DEBUG", "NETWORK LATENCY HUD", "30%", "55%", "ULTRA"})
        EXPECT_THAT(texts, Contains(std::string(label)));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "OFF"), 3);  // shake, collision debug, latency
    EXPECT_THAT(texts, Not(Contains("DEV MULTIPLAYER SERVER")));
    EXPECT_THAT(texts, Contains("Graphics controls map detail layers, lighting pools, and overlay effects. "
                                "Pixel-art source files remain unchanged."));

    r.mp_network_selector_enabled = true;
    const auto dev = b.draw("settings").texts();
    EXPECT_THAT(dev, Contains("DEV MULTIPLAYER SERVER"));
    EXPECT_THAT(dev, Contains(r.multiplayer_environment_label()));
}

}  // namespace
}  // namespace render_test
