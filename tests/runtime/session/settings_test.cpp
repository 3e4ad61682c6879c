// Settings changed by releases on the settings screen: each step, its clamps and wrap, the save
// after every release, and the sound level the volume reaches.
#include "runtime/session/menu_probe.hpp"

namespace {

using marrowby::testing::Harness;
using menu_test::MenuProbe;
using menu_test::save_on_disk;
using plume::Dictionary;
using plume::Rect2;
using plume::Variant;
using plume::Vector2;

// The result is a handle on the record inside save_data, not a copy. The step table writes its
// stored values through it, so anything meant as a snapshot needs duplicate(true).
Dictionary settings_of(MenuProbe& rt) { return rt.save_data.get("settings").as_dictionary(); }

Rect2 row_rect(MenuProbe& rt, int row) { return rt.settings_rects()[size_t(row)].as_rect2(); }

struct Step {
    int row;
    Variant stored;
    // At 0.9 a release lands in the right part of the row, at 0.1 in the left; which one counts
    // decides the direction of a step.
    float at;  // share of the row's width from its left edge
    Variant expected;
};

TEST(Settings, ReleasesStepClampAndWrap) {
    plume::LogCapture quiet;
    Harness h(menu_test::probe_options());
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime_as<MenuProbe>();
    rt.screen = "settings";
    // Volumes land on whole tenths: 0.55 goes to 0.7 or 0.5, not 0.65 or 0.45. Stored values
    // outside 0 to 1 come back to the nearer end. Graphics turns from back to forward between 0.69
    // and 0.7 of the width and wraps both ways. An unknown name such as Potato steps as High
    // would, to Medium or Ultra. Switches flip on either side.
    const Step steps[] = {
        {0, 1.0, 0.9f, 1.0},          {0, 0.0, 0.1f, 0.0},        {0, 7.5, 0.9f, 1.0},
        {0, -3.0, 0.1f, 0.0},         {1, 0.55, 0.9f, 0.7},       {1, 0.55, 0.1f, 0.5},
        {1, 0.3, 0.5f, 0.4},  // the exact centre steps up
        {2, "Ultra", 0.7f, "Low"},    {2, "Low", 0.69f, "Ultra"}, {2, "Potato", 0.2f, "Medium"},
        {2, "Potato", 0.8f, "Ultra"}, {3, true, 0.5f, false},     {6, false, 0.5f, true},
        {7, false, 0.1f, true},
    };
    // Indexed by Step::row, so this order has to match the rows settings_rects() returns.
    static const char* const keys[] = {"sfx_volume",     "music_volume", "graphics",        "shake",
                                       "damage_numbers", "vibration",    "collision_debug", "show_network_latency"};
    for (const Step& s : steps) {
        settings_of(rt).set(keys[s.row], s.stored);
        const Rect2 r = row_rect(rt, s.row);
        h.click({r.position.x + s.at * r.size.x, r.get_center().y});
        const Variant got = settings_of(rt).get(keys[s.row]);
        if (s.expected.is_float()) {
            EXPECT_NEAR(got.as_float(), s.expected.as_float(), 1e-9) << keys[s.row];
        } else {
            EXPECT_EQ(got, s.expected) << keys[s.row] << " from " << s.stored.as_string();
        }
    }
    // The last step turned this on, so finding it on disk shows that the release was written out
    // and not just kept in memory.
    EXPECT_EQ(save_on_disk(h).get("settings").dict().get("show_network_latency"), Variant(true));
}

TEST(Settings, EveryReleaseSavesButTheUpdateCheck) {
    plume::LogCapture quiet;
    Harness h(menu_test::probe_options());
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime_as<MenuProbe>();
    rt.screen = "settings";

    int saves = rt.saves;
    h.click({1200, 700});  // empty space
    EXPECT_EQ(rt.saves, saves + 1);
    EXPECT_EQ(rt.sounds.back(), "click@-14");

    saves = rt.saves;
    // A deep copy is needed here; the bare handle would be compared with itself and pass whatever
    // the release did.
    const Dictionary before = settings_of(rt).duplicate(true);
    h.click(rt.settings_update_rect().get_center());
    EXPECT_EQ(rt.saves, saves);
    EXPECT_EQ(settings_of(rt), before);
}

TEST(Settings, SfxVolumeReachesEverySound) {
    plume::LogCapture quiet;
    marrowby::testing::HarnessOptions options;  // the real sound path, not the recording one
    Harness h(options);
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime();
    rt.screen = "settings";
    rt.save_data.get("settings").as_dictionary().set("sfx_volume", 0.2);
    const Rect2 r = rt.settings_rects()[0].as_rect2();
    h.click({r.position.x + 0.1f * r.size.x, r.get_center().y});  // down to 0.1
    // Drops what the release itself played, so that the count of one below covers just the direct
    // call.
    h.audio().clear_calls();
    rt.play_sfx("click", -8.0);
    ASSERT_EQ(h.audio().plays().size(), 1u);
    // A volume of 0.1 adds 20 * log10(0.1) = -20 dB, so -8 becomes -28.
    EXPECT_NEAR(h.audio().plays()[0].volume_db, -8.0 + 20.0 * std::log10(0.1), 1e-6);
}

}  // namespace
