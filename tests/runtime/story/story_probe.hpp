#pragma once
// A booted runtime on the authored story maps whose floaters and sounds are noted, not shown: the
// objective machine, the waves and the finish run for real on it, one call at a time.
#include <gtest/gtest.h>

#include <string>

#include "game/map_library.hpp"
#include "plume/canvas_recording.hpp"
#include "support/harness.hpp"
#include "support/recording_runtime.hpp"

namespace story_test {

using plume::Array;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

class StoryProbe : public marrowby::probe::RecordingRuntime {};

struct StoryBench {
    marrowby::testing::Harness harness{{.resources_dir = std::string(MARROWBY_BUILD_DIR) + "/res",
                                        .make_runtime = [] { return std::make_shared<StoryProbe>(); }}};
    explicit StoryBench(int level = 1) {
        EXPECT_TRUE(harness.boot());
        StoryProbe& rt = probe();
        rt.screen = "game";
        rt.selected_game_mode = "story";
        rt.selected_difficulty = "standard";
        rt.enemy_template_plain = true;
        rt.story_level_id = level == 2 ? "story_level_2" : "story_level_1";
        rt.selected_map = level == 2 ? "vavezira_corvane" : "story_city_01";
        rt.elapsed = 0.0;
        if (level == 2) rt.init_story_level_2();
        else rt.init_story_level_1();
    }
    StoryProbe& probe() { return harness.runtime_as<StoryProbe>(); }

    // The officer at objective `index`, standing at `pos` in `room`.
    void at(int64_t index, const std::string& room, Vector2 pos) {
        probe().story_objective_index = index;
        probe().story_objective_progress = 0.0;
        stand(room, pos);
    }
    void stand(const std::string& room, Vector2 pos) {
        probe().current_room = room;
        probe().player_pos = pos;
    }
    // `seconds` of the objective machine in frames of `step` (a binary fraction, so sums stay exact).
    void run(double seconds, double step = 0.125) {
        for (double t = 0.0; t < seconds - 1e-9; t += step) probe().update_story_level_1(step);
    }
    int64_t story_enemies_in(const std::string& room) {
        int64_t n = 0;
        for (const Variant& v : probe().enemies) {
            const Dictionary e = v.as_dictionary();
            n += e.get("story_enemy", false).booleanize() && e.get("room", "").as_string() == room ? 1 : 0;
        }
        return n;
    }
    // One call of `draw` on a fresh recording canvas.
    template <class F>
    plume::RecordingCanvas drawn(F draw) {
        plume::RecordingCanvas canvas;
        canvas.begin_frame();
        probe().draw_canvas = &canvas;
        draw(probe());
        probe().draw_canvas = nullptr;
        canvas.end_frame();
        return canvas;
    }
};

}  // namespace story_test
