// The objective machine on the authored levels: work, decay, reach, clear, the office defence and
// the facility power, with the overlays that point the way.
#include <gtest/gtest.h>

#include <cmath>

#include "story_probe.hpp"

namespace story_test {
namespace {

TEST(StoryObjectives, InteractWorkDecaysAQuarterOutOfRangeAndHalfOutOfTheRoom) {
    StoryBench b;
    StoryProbe& rt = b.probe();
    const Vector2 kiosk(1062, 587);
    b.at(0, "arrival_street", kiosk + Vector2(60, 0));  // inside 72 units
    b.run(1.0);
    EXPECT_DOUBLE_EQ(rt.story_objective_progress, 1.0);
    EXPECT_EQ(rt.story_objective_status_text, "ACKNOWLEDGING FIRST ASSIGNMENT... 62%");

    b.stand("arrival_street", kiosk + Vector2(-80, 0));  // same room, out of range
    // Emptied by hand, so that finding it still empty proves no frame wrote to it while the
    // officer was out of range.
    rt.story_objective_status_text.clear();
    b.run(0.5);
    // Out of range in the same room, half a second takes back a quarter of itself: 1.0 - 0.5 x
    // 0.25 = 0.875.
    EXPECT_DOUBLE_EQ(rt.story_objective_progress, 0.875);
    EXPECT_EQ(rt.story_objective_status_text, "");  // only a worked frame writes it

    // The officer has the kiosk's exact coordinates but is in another room, so distance alone must
    // not count as being there.
    b.stand("retail_strip", kiosk);  // another room
    b.run(0.5);
    // In another room the loss is half the time spent: 0.875 - 0.5 x 0.5 = 0.625.
    EXPECT_DOUBLE_EQ(rt.story_objective_progress, 0.625);
    // Two more seconds would take a full 1.0 from the 0.625 left, so the progress has to stop at
    // zero.
    b.run(2.0);
    EXPECT_EQ(rt.story_objective_progress, 0.0);  // never below nothing
    EXPECT_EQ(rt.story_objective_index, 0);

    b.stand("arrival_street", kiosk);
    // The work starts again from nothing: 1.5 seconds are not enough and 1.625 are. The progress
    // must then be back at zero, or the next objective would begin partly done.
    b.run(1.5);
    EXPECT_EQ(rt.story_objective_index, 0);
    b.run(0.125);
    EXPECT_EQ(rt.story_objective_index, 1);
    EXPECT_EQ(rt.story_objective_progress, 0.0);
    const auto* notice = rt.floater("NEW OBJECTIVE // PATROL THE RETAIL STRIP");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->center);
    EXPECT_DOUBLE_EQ(notice->life, 2.6);
    EXPECT_EQ(notice->color.to_html(false), "75ccd5");
}

TEST(StoryObjectives, AReachWaveObjectiveSpawnsItsWaveAndAnnouncesTheNextInTheSameFrame) {
    StoryBench b;
    StoryProbe& rt = b.probe();
    const Vector2 target(1040, 480);
    // The two positions, 79 and 77 units away, bracket the reach distance from either side.
    b.at(1, "retail_strip", target + Vector2(0, 79));
    b.run(0.125);
    EXPECT_EQ(rt.story_objective_index, 1);
    EXPECT_TRUE(rt.enemies.empty());

    b.stand("retail_strip", target + Vector2(0, 77));
    // A single direct update, so the advance, the wave and both notices have to happen within one
    // frame.
    rt.update_story_level_1(1.0 / 60.0);
    EXPECT_EQ(rt.story_objective_index, 2);
    EXPECT_EQ(b.story_enemies_in("retail_strip"), 3);
    EXPECT_NE(rt.floater("DISTURBANCE CONFIRMED // THREE SUBJECTS"), nullptr);
    EXPECT_NE(rt.floater("NEW OBJECTIVE // CLEAR STOREFRONT DISTURBANCE"), nullptr);
    // Level 1 threats carry nine tenths of the template's health, and stand clear of the furniture.
    const double template_hp = rt.enemy_template("trespasser").get("hp").as_float();
    const Dictionary first = rt.enemies[0].as_dictionary();
    EXPECT_EQ(first.get("type", "").as_string(), "trespasser");
    EXPECT_NEAR(first.get("hp").as_float(), 0.9 * template_hp, 1e-9);
    EXPECT_NEAR(first.get("max_hp").as_float(), 0.9 * template_hp, 1e-9);
    for (const Variant& v : rt.enemies) {
        const Dictionary e = v.as_dictionary();
        // The test uses three quarters of the enemy's radius, so a slight overlap of its outer
        // edge with furniture is accepted.
        EXPECT_FALSE(rt.is_position_blocked_in_room(e.get("pos").as_vector2(), 0.75 * e.get("radius").as_float(),
                                                    "retail_strip"));
    }
}

TEST(StoryObjectives, AClearObjectiveWaitsForLiveStoryThreatsInAnyRoom) {
    // An enemy holds the objective back only when it is flagged as a story enemy and has health
    // left. Its room does not matter.
    struct Case {
        const char* name;
        Dictionary enemy;
        bool advances;
    };
    const Case cases[] = {
        {"story threat elsewhere", Dictionary{{"story_enemy", true}, {"hp", 5.0}, {"room", "parking_court"}}, false},
        {"story threat down but not removed", Dictionary{{"story_enemy", true}, {"hp", 0.0}, {"room", "retail_strip"}},
         true},
        {"unflagged threat in the room", Dictionary{{"hp", 30.0}, {"room", "retail_strip"}}, true},
        {"flag false", Dictionary{{"story_enemy", false}, {"hp", 30.0}, {"room", "retail_strip"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoryBench b;
        StoryProbe& rt = b.probe();
        b.at(2, "retail_strip", Vector2(640, 400));
        rt.enemies.push_back(c.enemy);
        b.run(0.125);
        EXPECT_EQ(rt.story_objective_index, c.advances ? 3 : 2);
        // In the advancing cases this is read after the move to objective 3, so it also shows that
        // the advance brought no live story enemies with it.
        EXPECT_EQ(rt.has_story_enemies(), !c.advances);
    }
}

TEST(StoryObjectives, TheOfficeDefencePausesOutsideTheOfficeAndEndsWithPowerCapped) {
    StoryBench b(2);
    StoryProbe& rt = b.probe();
    const Vector2 desk(820, 390);
    b.at(7, "security_office", desk);
    // The run lengths in this test are multiples of an eighth of a second, which binary fractions
    // hold exactly, so their sums can meet thresholds such as 1.5 and 42 without rounding.
    b.run(1.375);
    EXPECT_EQ(rt.story_defense_wave_count, 0);
    b.run(0.125);  // 1.5 seconds in the office: the first wave
    EXPECT_EQ(rt.story_defense_wave_count, 1);
    // Starting a wave winds the clock for the next one, here to 7.75 seconds.
    EXPECT_NEAR(rt.story_defense_wave_timer, 7.75, 1e-9);
    EXPECT_NE(rt.floater("OFFICE MOTION ALERT // WAVE 1"), nullptr);
    b.run(19.5);  // 21 seconds held: half
    // Searching backwards from position 0 can only match at the start, so this is a prefix check.
    // The power figure after it is left open, and the whole text is printed on failure.
    EXPECT_EQ(rt.story_objective_status_text.rfind("HOLDING OFFICE // 50% // POWER ", 0), 0u)
        << rt.story_objective_status_text;

    // Out of the office the hold and the wave clock stand still; the facility drain does not.
    const double held = rt.story_objective_progress, timer = rt.story_defense_wave_timer;
    const int64_t waves = rt.story_defense_wave_count;
    const double power = rt.story_power;
    b.stand("dining_room", Vector2(640, 400));
    b.run(10.0);
    EXPECT_EQ(rt.story_objective_status_text, "RETURN TO SECURITY OFFICE // TIMER PAUSED");
    EXPECT_DOUBLE_EQ(rt.story_objective_progress, held);
    EXPECT_DOUBLE_EQ(rt.story_defense_wave_timer, timer);
    EXPECT_EQ(rt.story_defense_wave_count, waves);
    // Ten seconds at 0.035 a second take 0.35, and power does not go below zero.
    EXPECT_NEAR(rt.story_power, std::max(0.0, power - 0.35), 1e-6);

    b.stand("security_office", desk);
    b.run(0.125);
    // The hold resumes where it stopped: 21.125 of 42 seconds is still shown as 50%.
    EXPECT_EQ(rt.story_objective_status_text.rfind("HOLDING OFFICE // 50% // POWER ", 0), 0u);
    rt.story_power = 100.0;  // a breaker just restored: the end of the cycle still takes it down
    // 21.125 + 20.75 = 41.875 seconds held, just short of the end. The time spent in the dining
    // room is not part of the sum.
    b.run(20.75);
    EXPECT_EQ(rt.story_objective_index, 7);
    b.run(0.125);  // 42 seconds held
    EXPECT_EQ(rt.story_objective_index, 8);
    EXPECT_LE(rt.story_power, 14.0);
    EXPECT_NE(rt.floater("NEW OBJECTIVE // CLEAR SECURITY OFFICE"), nullptr);
}

TEST(StoryObjectives, OfficeWavesGrowAndStartOnANewKindAndSlotEachTime) {
    StoryBench b(2);
    StoryProbe& rt = b.probe();
    const char* const kinds[] = {"animatronic_bear", "animatronic_bunny", "animatronic_chicken", "animatronic_fox"};
    // Two waves of one, two of two, then three each. The last entry shows that the size stays at
    // three instead of growing on.
    const int64_t sizes[] = {1, 1, 2, 2, 3, 3, 3};
    std::vector<std::string> first_kinds;
    for (int64_t n = 0; n < 7; ++n) {
        // Enemies of earlier waves stay in the list, so each wave is read from where the list
        // ended before it.
        const size_t before = rt.enemies.size();
        // Called directly, without the clock. The wave count must therefore advance inside the
        // spawn itself, as it decides the size and kinds of the next wave.
        rt.spawn_story_wave("office_defense");
        ASSERT_EQ(int64_t(rt.enemies.size() - before), sizes[n]) << "wave " << n + 1;
        for (int64_t k = 0; k < sizes[n]; ++k) {
            const Dictionary e = rt.enemies[before + size_t(k)].as_dictionary();
            // Each wave starts one kind further on and wraps after four. The fifth wave (n = 4) is
            // bear, bunny, chicken.
            EXPECT_EQ(e.get("type", "").as_string(), kinds[(n + k) % 4]);
            EXPECT_EQ(e.get("room", "").as_string(), "security_office");
            // Level 2 keeps the template's full health.
            EXPECT_DOUBLE_EQ(e.get("hp").as_float(), rt.enemy_template(kinds[(n + k) % 4]).get("hp").as_float());
        }
        EXPECT_EQ(rt.story_defense_wave_count, n + 1);
    }
    // No frame is run in this test, so the flash has had no time to fade from the value the spawn
    // gave it.
    EXPECT_DOUBLE_EQ(rt.story_blackout_flash, 0.35);
}

TEST(StoryObjectives, BreakersRestorePowerAtOnceAndTheFinaleDropsIt) {
    StoryBench b(2);
    StoryProbe& rt = b.probe();
    // Nearly empty, so that the jump to full can only come from the breaker.
    rt.story_power = 3.0;
    b.at(3, "kitchen", Vector2(965, 325));
    b.run(2.5);
    EXPECT_EQ(rt.story_objective_index, 4);
    // Exactly 100 means that no drain follows the restore. The 2.5 seconds above must therefore
    // end on the very frame that finishes the work; a longer run would show less.
    EXPECT_DOUBLE_EQ(rt.story_power, 100.0);
    EXPECT_DOUBLE_EQ(rt.story_blackout_flash, 0.45);
    const auto* notice = rt.floater("FACILITY POWER // 100%");
    ASSERT_NE(notice, nullptr);
    EXPECT_DOUBLE_EQ(notice->life, 1.4);

    // The drain runs whatever the objective: 0.035 a second.
    b.stand("dining_room", Vector2(640, 400));
    b.run(10.0);
    // 100 - 10 x 0.035 = 99.65.
    EXPECT_NEAR(rt.story_power, 99.65, 1e-6);
}

TEST(StoryObjectives, TheFinalBossKeepsItsFormulaHealthAndNeverReadsAsRare) {
    StoryBench b(2);
    StoryProbe& rt = b.probe();
    rt.enemy_template_plain = false;
    rt.elapsed = 450.0;
    const Dictionary difficulty = rt.get_difficulty_def();
    const double boss_hp = difficulty.get("boss_hp", 1.0).as_float(1.0);
    // Rarity is a matter of chance, so one spawn could pass by luck; twenty make a slip far more
    // likely to show.
    for (int i = 0; i < 20; ++i) {  // whatever the rare rolls say
        // Emptied each time so that the boss, first in its wave, is always found at index 0.
        rt.enemies = Array();
        rt.spawn_story_wave("finale");
        ASSERT_GE(rt.enemies.size(), 3u);
        const Dictionary boss = rt.enemies[0].as_dictionary();
        // With a difficulty factor of 1.0 this comes to 596.25.
        EXPECT_NEAR(boss.get("hp").as_float(), 150.0 * 1.5 * boss_hp * 2.65, 1e-6);
        EXPECT_DOUBLE_EQ(boss.get("max_hp").as_float(), boss.get("hp").as_float());
        // The fallbacks here and in the next lines are the opposite of what is expected, so a boss
        // that lacks one of these keys fails instead of passing unnoticed.
        EXPECT_FALSE(boss.get("rare", true).booleanize());
        EXPECT_EQ(boss.get("rare_variant", "x").as_string(), "");
        EXPECT_TRUE(boss.get("boss", false).booleanize());
        EXPECT_EQ(boss.get("story_name", "").as_string(), "OVERTIME FREDDIE-ISH");
        EXPECT_DOUBLE_EQ(boss.get("radius").as_float(), 27.0);
    }
    // After twenty finales the power is still exactly 18, so each one brings it to that level
    // instead of taking a further share.
    EXPECT_DOUBLE_EQ(rt.story_power, 18.0);
    EXPECT_DOUBLE_EQ(rt.story_blackout_flash, 1.0);
}

TEST(StoryObjectives, PastTheLastObjectiveNothingPointsTheWay) {
    StoryBench b;
    StoryProbe& rt = b.probe();
    // Index 9 lies past the end of level 1's list. The objective lookup must answer with an empty
    // dictionary there, and both overlays must cope with it by drawing nothing at all.
    rt.story_objective_index = 9;
    EXPECT_EQ(rt.story_objective_short_text(), "LEVEL COMPLETE");
    EXPECT_TRUE(rt.get_story_objective().empty());
    const plume::RecordingCanvas c = b.drawn([](StoryProbe& p) {
        p.draw_story_objective_panel();
        p.draw_story_objective_marker();
    });
    EXPECT_TRUE(c.calls().empty());
    rt.update_story_level_1(0.1);  // and the machine has nothing to do
    EXPECT_EQ(rt.story_objective_index, 9);
}

TEST(StoryObjectives, ThePanelCountsObjectivesAndTheMarkerPointsThroughTheFirstDoor) {
    StoryBench b(2);
    StoryProbe& rt = b.probe();
    rt.story_power = 22.0;
    b.at(3, "security_office", Vector2(640, 400));  // the kitchen is two rooms away
    const plume::RecordingCanvas panel = b.drawn([](StoryProbe& p) { p.draw_story_objective_panel(); });
    // The panel counts from one, so index 3 reads as objective 4.
    EXPECT_TRUE(panel.has_text("STORY // LEVEL 2 // OBJECTIVE 4 / 12"));
    const plume::CanvasCall* power = panel.find_text("POWER 22%");
    ASSERT_NE(power, nullptr);
    EXPECT_EQ(power->color.to_html(false), "ef6d72");

    // The kitchen cannot be pointed at from here, so the marker shows the first door on the route
    // instead, with a label of its own.
    const plume::RecordingCanvas marker = b.drawn([](StoryProbe& p) { p.draw_story_objective_marker(); });
    const plume::CanvasCall* label = marker.find_text("OBJECTIVE THIS WAY");
    ASSERT_NE(label, nullptr);
    // The office's door to the dining room sits on the right edge: the arrow stands 42 to its left
    // and points right, at the door.
    const auto arrows = marker.find(plume::CanvasOp::POLYGON);
    ASSERT_EQ(arrows.size(), 1u);
    const Vector2 door_centre(1204 + 19, 340 + 50);
    // Along x the tip is at 1223 - 42 + 16 = 1197 and the base at 1223 - 42 - 10 = 1171. The tip
    // lies nearer the door, which makes the arrow point right.
    EXPECT_NEAR(arrows[0]->points[0].x, door_centre.x - 42 + 16, 1e-3);  // the tip
    EXPECT_NEAR(arrows[0]->points[0].y, door_centre.y, 1e-3);
    EXPECT_NEAR(arrows[0]->points[1].x, door_centre.x - 42 - 10, 1e-3);  // the base, farther in

    // A clear objective shows no marker at all.
    b.at(2, "dining_room", Vector2(640, 400));
    EXPECT_TRUE(b.drawn([](StoryProbe& p) { p.draw_story_objective_marker(); }).calls().empty());
}

}  // namespace
}  // namespace story_test
