// A standard shift in the booted program from the officer select screen to its summary and back
// to the menu, once won and once lost, with the pay read back from the save on disk.
#include <gtest/gtest.h>

#include "plume/json.hpp"
#include "plume/os.hpp"
#include "runtime/layout/runtime_layout.hpp"
#include "support/harness.hpp"

namespace {

using marrowby::testing::Harness;
using marrowby::testing::HarnessOptions;
using plume::Dictionary;
using plume::Variant;

// The real save writer, counted; the input handler hands events to the summary's share of it.
class FlowProbe : public marrowby::RuntimeChaos {
public:
    int saves = 0;
    MARROWBY_OP_save_game {
        ++saves;
        RuntimeChaos::save_game();
    }
    MARROWBY_OP__input { handle_summary_input(event); }

    void select_standard_patrol() {
        screen = "officer_select";
        selected_game_mode = "standard";
        selected_map = "corvane_plaza";
        selected_difficulty = "weenie";
        selected_shift_start_hour = 22;
    }
};

Dictionary save_on_disk(Harness& h) {
    h.runtime_as<FlowProbe>().wait_for_save_writer();
    const std::optional<std::string> text = h.read_user_file("marrowby_save.json");
    if (!text) return {};
    const Variant parsed = plume::json_parse_value(*text);
    return parsed.is_dictionary() ? parsed.as_dictionary() : Dictionary();
}

int64_t credits_on_disk(Harness& h) { return save_on_disk(h).get("credits", -1).as_int(); }

int64_t runs_on_disk(Harness& h) {
    return save_on_disk(h).get("stats", Dictionary()).as_dictionary().get("runs", -1).as_int();
}

}  // namespace

TEST(RunFlow, AStandardShiftIsWonThenLostAndEachSummaryReturnsToTheMenu) {
    plume::LogCapture quiet;  // the layers still missing say so every frame
    HarnessOptions options;
    options.make_runtime = [] { return std::make_shared<FlowProbe>(); };
    Harness h(options);
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime_as<FlowProbe>();
    const plume::Rect2 button = marrowby::RuntimeLayout::SUMMARY_RETURN_RECT;
    const plume::Vector2 on_button = button.get_center();
    const plume::Vector2 above_button(on_button.x, button.position.y - 2);

    // Won: the shift runs, then the final boss's fall is handed to the frame.
    rt.select_standard_patrol();
    rt.start_game();
    ASSERT_EQ(rt.screen, "game");
    EXPECT_DOUBLE_EQ(rt.player_max_hp, 155.0);
    EXPECT_EQ(runs_on_disk(h), 1);
    h.step(60);
    ASSERT_EQ(rt.screen, "game");
    rt.kills = 40;
    rt.elapsed = 200.0;
    rt.patrol_wave_finish_pending = true;
    h.step(1);
    ASSERT_EQ(rt.screen, "summary");
    EXPECT_EQ(rt.last_summary.get("victory"), Variant(true));
    EXPECT_EQ(rt.last_summary.get("earned"), Variant(263));
    EXPECT_EQ(rt.last_summary.get("time"), Variant(180.0));
    EXPECT_EQ(rt.last_summary.get("kills"), Variant(40));
    EXPECT_EQ(credits_on_disk(h), 263);

    // A second verdict finds the summary and pays nothing.
    const int saves = rt.saves;
    rt.end_run(true);
    EXPECT_EQ(rt.saves, saves);
    EXPECT_EQ(credits_on_disk(h), 263);

    h.click(above_button);
    EXPECT_EQ(rt.screen, "summary");
    h.click(on_button);
    EXPECT_EQ(rt.screen, "menu");
    h.step(2);

    // Lost: the officer falls in the first half second.
    rt.select_standard_patrol();
    rt.start_game();
    EXPECT_EQ(runs_on_disk(h), 2);
    h.step(30);
    rt.kills = 5;
    rt.hurt_player(9999.0, "HIT", false, false);
    ASSERT_EQ(rt.screen, "summary");
    EXPECT_EQ(rt.last_summary.get("victory"), Variant(false));
    EXPECT_EQ(rt.last_summary.get("earned"), Variant(7));  // 10 x 0.7
    EXPECT_EQ(credits_on_disk(h), 270);
    EXPECT_EQ(save_on_disk(h).get("stats").as_dictionary().get("wins").as_int(), 1);
    h.touch_press(on_button);
    h.touch_release(on_button);
    EXPECT_EQ(rt.screen, "menu");
}
