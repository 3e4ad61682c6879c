// Both story levels played through the booted program the way a player does: clocked in from the
// menu, every intro page turned, every objective worked in order by a scripted officer walking the
// rooms, every outro page turned, and back at the level select with the level saved as completed.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "game/map_library.hpp"
#include "plume/json.hpp"
#include "runtime/state/stand_ins.hpp"
#include "support/clock_in.hpp"
#include "support/harness.hpp"

namespace {

using marrowby::testing::Harness;
using plume::Array;
using plume::Dictionary;
using plume::Key;
using plume::Variant;
using plume::Vector2;

Vector2 centre(const Variant& rect) { return rect.as_rect2().get_center(); }

const Vector2 PAGE_BUTTON(1025, 652);

// A player at the keyboard: holds the movement keys toward the next waypoint of the room's
// navigation, and lets the hand items work on whatever comes close.
class ScriptedOfficer {
public:
    explicit ScriptedOfficer(Harness& h) : h_(h), rt_(h.runtime()) {}
    ~ScriptedOfficer() { stop(); }

    // One frame of working the level: threats in the room first, then the way to the objective.
    void frame() {
        // The script plays the level, not the fights' odds: the officer does not fall.
        rt_.player_hp = rt_.player_max_hp;
        const Dictionary o = rt_.get_story_objective();
        const std::string type = o.get("type", "").as_string();
        const std::string room = o.get("room", "").as_string();
        if (const Dictionary threat = nearest_threat(rt_.current_room); !threat.empty()) {
            steer(threat.get("pos").as_vector2());
        } else if (o.empty()) {
            stop();
        } else if (type == "clear") {
            const Dictionary elsewhere = nearest_threat("");
            if (elsewhere.empty()) stop();
            else walk_toward_room(elsewhere.get("room", "").as_string());
        } else if (rt_.current_room != room) {
            walk_toward_room(room);
        } else {
            steer(o.get("pos", rt_.player_pos).as_vector2(rt_.player_pos));
        }
        // Nobody looks at the frames of the walk; one in a second is still drawn, so the level's
        // drawing runs along with it.
        if (++frames_ % 60 == 0) h_.step();
        else h_.step_undrawn(1);
    }

    void stop() {
        for (Key k : {Key::W, Key::A, Key::S, Key::D}) hold(k, false);
    }

private:
    Dictionary nearest_threat(const std::string& room) {
        Dictionary best;
        double best_d = 1e18;
        for (const Variant& v : rt_.enemies) {
            const Dictionary e = v.as_dictionary();
            if (!e.get("story_enemy", false).booleanize() || !(e.get("hp", 0.0).as_float() > 0.0)) continue;
            if (!room.empty() && e.get("room", "").as_string() != room) continue;
            const double d = e.get("pos").as_vector2().distance_to(rt_.player_pos);
            if (d < best_d) best_d = d, best = e;
        }
        return best;
    }

    void walk_toward_room(const std::string& room) {
        const Dictionary door = rt_.first_door_toward_room(rt_.current_room, room);
        if (door.empty()) {
            stop();
            return;
        }
        steer(marrowby::HeldMapLibrary::rect_from_value(door.get("rect")).get_center());
    }

    void steer(Vector2 target) {
        // Held against a corner the navigation does not see: step aside for a moment, as a player
        // would, then carry on.
        stuck_frames_ = rt_.player_pos.distance_to(last_pos_) < 0.2f ? stuck_frames_ + 1 : 0;
        last_pos_ = rt_.player_pos;
        if (stuck_frames_ > 12) {
            sidestep_frames_ = 24;
            sidestep_ = Vector2(sidestep_.y, -sidestep_.x);
            stuck_frames_ = 0;
        }
        if (sidestep_frames_ > 0) {
            --sidestep_frames_;
            press_toward(sidestep_ * 100.0f);
            return;
        }
        Vector2 next = rt_.navigation_waypoint(rt_.player_pos, target, rt_.player_radius, rt_.current_room);
        // The grid ends short of a door's opening at the screen edge: from there, straight on.
        if (!std::isfinite(next.x) || !std::isfinite(next.y) || next.distance_to(rt_.player_pos) < 4.0f) next = target;
        press_toward(next - rt_.player_pos);
    }

    void press_toward(Vector2 d) {
        hold(Key::A, d.x < -3);
        hold(Key::D, d.x > 3);
        hold(Key::W, d.y < -3);
        hold(Key::S, d.y > 3);
    }

    void hold(Key k, bool down) {
        if (down == (held_.count(k) > 0)) return;
        if (down) {
            h_.press_key(k);
            held_.insert(k);
        } else {
            h_.release_key(k);
            held_.erase(k);
        }
    }

    Harness& h_;
    marrowby::RuntimeChaos& rt_;
    std::set<Key> held_;
    Vector2 last_pos_;
    int stuck_frames_ = 0;
    int sidestep_frames_ = 0;
    Vector2 sidestep_{0, -1};
    int frames_ = 0;
};

// Menu, play, single player, story mode: the level select.
void clock_in_to_level_select(Harness& h) {
    ASSERT_TRUE(marrowby::testing::clock_in_to_mode(h, "story"));
    ASSERT_EQ(h.runtime().screen, "story_level_select");
}

// The level's card, the first contract, the officer select's start button: the first intro page.
void choose_level_and_start(Harness& h, int64_t card) {
    auto& rt = h.runtime();
    h.click(centre(rt.story_level_rects()[size_t(card)]));
    h.step();
    ASSERT_EQ(rt.screen, "difficulty_select");
    h.click(centre(rt.difficulty_rects()[0]));
    h.step();
    ASSERT_EQ(rt.screen, "officer_select");
    h.click(Variant(rt.start_shift_rect()).as_rect2().get_center());
    h.step();
    ASSERT_EQ(rt.screen, "story_cutscene");
}

// Turns every intro page with its button; the last one starts the shift.
void read_intro(Harness& h, int64_t pages, const std::string& level_number) {
    auto& rt = h.runtime();
    for (int64_t page = 0; page < pages; ++page) {
        ASSERT_EQ(rt.screen, "story_cutscene");
        ASSERT_EQ(rt.story_cutscene_index, page);
        h.step();
        const std::string header =
            "STORY // LEVEL " + level_number + " // " + std::to_string(page + 1) + " / " + std::to_string(pages);
        EXPECT_TRUE(h.recording_canvas().has_text(header)) << header;
        h.click(PAGE_BUTTON);
        h.step();
    }
    ASSERT_EQ(rt.screen, "game");
}

// The scripted officer works every objective in order; none is ever skipped or repeated.
void play_objectives(Harness& h, int64_t objectives) {
    auto& rt = h.runtime();
    ScriptedOfficer officer(h);
    std::vector<int64_t> seen{rt.story_objective_index};
    const int limit = 60 * 60 * 4;  // four minutes of play
    int frame = 0;
    for (; frame < limit && rt.screen == "game"; ++frame) {
        officer.frame();
        if (rt.story_objective_index != seen.back()) seen.push_back(rt.story_objective_index);
    }
    ASSERT_EQ(rt.screen, "story_outro") << "stuck at objective " << rt.story_objective_index << " in "
                                        << rt.current_room << " after " << frame << " frames";
    std::vector<int64_t> expected;
    for (int64_t i = 0; i <= objectives; ++i) expected.push_back(i);
    EXPECT_EQ(seen, expected);
}

void read_outro(Harness& h) {
    auto& rt = h.runtime();
    for (int page = 0; page < 3; ++page) {
        ASSERT_EQ(rt.screen, "story_outro");
        h.click(PAGE_BUTTON);
        h.step();
    }
    ASSERT_EQ(rt.screen, "summary");
}

Array saved_levels(Harness& h) {
    h.runtime().wait_for_save_writer();
    const Variant save = plume::json_parse_value(h.read_user_file("marrowby_save.json").value_or(""));
    return save.as_dictionary().get("story_completed_levels", Array()).as_array();
}

void file_report(Harness& h) {
    h.click(Vector2(640, 630));
    h.step();
    ASSERT_EQ(h.runtime().screen, "menu");
}

marrowby::testing::HarnessOptions on_forged_resources() {
    return {.resources_dir = std::string(MARROWBY_BUILD_DIR) + "/res"};
}

TEST(StoryPlaythrough, FirstShiftFromTheStartButtonToTheLevelSelectWithLevelTwoOpen) {
    plume::LogCapture quiet;
    Harness h(on_forged_resources());
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime();
    clock_in_to_level_select(h);
    choose_level_and_start(h, 0);
    read_intro(h, 6, "1");
    EXPECT_EQ(rt.selected_map, "story_city_01");
    EXPECT_EQ(rt.current_room, "arrival_street");
    play_objectives(h, 9);
    read_outro(h);
    EXPECT_EQ(rt.last_summary.get("statuses").as_array(), (Array{"FIRST SHIFT", "STORY LEVEL 1 COMPLETE"}));
    EXPECT_EQ(saved_levels(h), Array{"story_level_1"});

    file_report(h);
    clock_in_to_level_select(h);
    h.step();
    EXPECT_TRUE(h.recording_canvas().has_text("AVAILABLE"));
    h.click(centre(rt.story_level_rects()[1]));
    h.step();
    EXPECT_EQ(rt.screen, "difficulty_select");
    EXPECT_EQ(rt.story_level_id, "story_level_2");
}

TEST(StoryPlaythrough, CorvaneNightsFromTheStartButtonToTheLevelSelectCompleted) {
    plume::LogCapture quiet;
    Harness h(on_forged_resources());
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime();
    rt.save_data.set("story_completed_levels", Array{"story_level_1"});  // the first shift was played before
    clock_in_to_level_select(h);
    choose_level_and_start(h, 1);
    read_intro(h, 5, "2");
    EXPECT_EQ(rt.selected_map, "vavezira_corvane");
    EXPECT_EQ(rt.selected_shift_start_hour, 23);
    play_objectives(h, 12);
    read_outro(h);
    EXPECT_EQ(rt.last_summary.get("statuses").as_array().size(), 3u);
    EXPECT_EQ(saved_levels(h), (Array{"story_level_1", "story_level_2"}));

    file_report(h);
    clock_in_to_level_select(h);
    h.step();
    EXPECT_EQ(h.recording_canvas().find_texts_containing("COMPLETED").size(), 2u);
}

}  // namespace
