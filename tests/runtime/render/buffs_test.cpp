// The buff stack's rows, the notice banner's fade and the officer's aura.
#include <gtest/gtest.h>

#include <cmath>

#include "actor_probe.hpp"

namespace render_test {
namespace {

// An entry without a name comes out as an empty string, so the result keeps the length and order
// of the entries.
std::vector<std::string> names(const plume::Array& entries) {
    std::vector<std::string> out;
    for (const plume::Variant& e : entries.items()) out.push_back(e.as_dictionary().get("name", "").as_string());
    return out;
}

TEST(BuffStack, EntriesFollowTheFixedOrderWithTheirDetails) {
    ActorBench b;
    ActorProbe& r = b.probe();
    r.coffee_boost_timer = 4.0;
    r.coffee_crash_timer = 9.0;
    r.pink_sugar_timer = 2.5;
    r.steroid_timer = 1.0;
    // The order depends neither on the assignments above nor on the time left: the injection was
    // set last and runs out first, yet it leads.
    EXPECT_EQ(names(r.active_buff_hud_entries()),
              (std::vector<std::string>{"POWER INJECTION", "CAFFEINE", "SUGAR RUSH"}));

    // The crash takes the caffeine's place once the boost ends; never both.
    r.coffee_boost_timer = 0.0;
    const plume::Array entries = r.active_buff_hud_entries();
    EXPECT_EQ(names(entries), (std::vector<std::string>{"POWER INJECTION", "CAFFEINE CRASH", "SUGAR RUSH"}));
    const Dictionary crash = entries[1].as_dictionary();
    EXPECT_EQ(crash.get("detail", "").as_string(), "-12% MOVE // -14% ATTACK");
    EXPECT_DOUBLE_EQ(crash.get("time", 0.0).as_float(), 9.0);
    EXPECT_EQ(crash.get("color", Color()).as_color(), hex("#b68a7c"));
}

TEST(BuffStack, ChewsStreaksAndShiftUpgradesNameThemselves) {
    ActorBench b;
    ActorProbe& r = b.probe();
    r.shift_chew_timer = 6.0;
    r.shift_chew_effect = "ghost_protocol";
    r.serial_kill_timer = 2.0;
    r.serial_kill_count = 12;
    // The levels add up to x3, from 1 + 2. The negative level counts as nothing; adding it would
    // give 0 and hide the row.
    r.upgrade_levels = Dictionary{{"serial_killer", 1}, {"damage", 2}, {"broken", -3}};
    const plume::Array entries = r.active_buff_hud_entries();
    // The chew's row name in upper case (the id only where the table has no row).
    ASSERT_EQ(names(entries),
              (std::vector<std::string>{"SHIFT CHEW // GHOST PROTOCOL", "INCIDENT STREAK x12", "SHIFT UPGRADES x3"}));
    EXPECT_EQ(entries[0].as_dictionary().get("detail", "").as_string(), "+20% DODGE");
    EXPECT_EQ(entries[1].as_dictionary().get("detail", "").as_string(), "+30% ATTACK SPEED");  // held at 30
    EXPECT_EQ(entries[2].as_dictionary().get("detail", "").as_string(), "ACTIVE UNTIL CLOCK OUT");
    // A time of -1 marks an entry without a countdown, which the stack draws as a word instead of
    // seconds.
    EXPECT_DOUBLE_EQ(entries[2].as_dictionary().get("time", 0.0).as_float(), -1.0);

    // A chew with no effect id shows no row, yet its timer still colours the aura.
    r.shift_chew_effect = "";
    // Clearing the levels removes the streak row as well, although its timer and count still
    // stand: the streak needs the serial_killer upgrade.
    r.upgrade_levels = Dictionary();
    EXPECT_EQ(names(r.active_buff_hud_entries()), std::vector<std::string>{});
    b.on([](ActorProbe& p) { p.draw_player_buff_aura(Vector2(300, 300)); });
    // The match on colour and opacity shows that the aura reads the chew's timer without asking
    // for its effect id.
    EXPECT_EQ(b.calls_of(CanvasOp::ARC, Color(hex("#dfe66f"), 0.34f)).size(), 1u);
}

TEST(BuffStack, ShowsFourRowsThenCountsTheRest) {
    ActorBench b;
    ActorProbe& r = b.probe();
    r.steroid_timer = 3.25;
    r.flow_state_timer = 5.0;
    r.creatine_boost_timer = 6.0;
    r.slushie_timer = 7.0;
    r.pink_sugar_timer = 8.0;
    // This makes six active entries. Four get a row, and the remaining two are counted in the last
    // line.
    r.upgrade_levels = Dictionary{{"damage", 1}};
    b.on([](ActorProbe& p) { p.draw_active_buff_stack(); });
    for (const char* shown : {"POWER INJECTION", "FLOW STATE", "CREATINE", "BRAIN FREEZE"})
        EXPECT_TRUE(b.text(shown)) << shown;
    EXPECT_FALSE(b.text("SUGAR RUSH"));
    EXPECT_FALSE(b.text("SHIFT UPGRADES x1"));
    ASSERT_TRUE(b.text("+2 MORE"));
    EXPECT_EQ(b.text("+2 MORE")->align, plume::TextAlign::RIGHT);
    // 3.25 lies exactly between two one-digit values, so either rounding is accepted.
    ASSERT_TRUE(b.text("3.2s") || b.text("3.3s"));
    const auto rows = b.calls_of(CanvasOp::RECT, Color(0.015, 0.028, 0.032, 0.88));
    ASSERT_EQ(rows.size(), 4u);
    // Rows are 28 high and 32 apart, leaving a gap of 4; the fourth starts at 112 + 96 = 208.
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i]->rect, Rect2(925, 112 + 32 * i, 330, 28));

    // The shift's own upgrades have no time left to count: they read SHIFT.
    r.steroid_timer = r.flow_state_timer = r.creatine_boost_timer = r.slushie_timer = r.pink_sugar_timer = 0.0;
    b.on([](ActorProbe& p) { p.draw_active_buff_stack(); });
    EXPECT_TRUE(b.text("SHIFT"));
    // With nothing left over, the counting line must be missing, not drawn with a zero.
    EXPECT_FALSE(b.text("+0 MORE"));

    r.upgrade_levels = Dictionary();
    b.on([](ActorProbe& p) { p.draw_active_buff_stack(); });
    // An empty stack makes no canvas calls at all, not even a background.
    EXPECT_TRUE(b.canvas.calls().empty());
}

TEST(BuffNotice, FadesInAndOutAndMarksADebuff) {
    struct Case {
        // The timer counts down from the duration, so a timer equal to the duration is the first
        // moment of the notice.
        double duration, timer;
        float alpha;
    };
    // In over the first 0.12 s, out over the last 0.32 s; a 0.25 s notice never reaches full.
    const Case cases[] = {{2.2, 2.2, 0.0f},  {2.2, 2.14, 0.5f},  {2.2, 1.0, 1.0f},
                          {2.2, 0.16, 0.5f}, {0.25, 0.19, 0.5f}, {0.25, 0.125, 0.390625f}};
    ActorBench b;
    ActorProbe& r = b.probe();
    r.buff_notice_title = "CAFFEINE CRASH";
    r.buff_notice_detail = "Slower for a while.";
    r.buff_notice_color = hex("#b68a7c");
    // The opacity is the smaller of the two ramps. At 2.14 of 2.2 the notice is 0.06 s old, and
    // 0.06 / 0.12 = 0.5. For the short notice at 0.125 the fade in is already complete, but 0.125
    // / 0.32 = 0.390625 holds it down.
    for (const Case& c : cases) {
        r.buff_notice_duration = c.duration;
        r.buff_notice_timer = c.timer;
        r.buff_notice_negative = true;
        b.on([](ActorProbe& p) { p.draw_buff_notice_overlay(); });
        const CanvasCall* title = b.text("CAFFEINE CRASH");
        if (c.alpha == 0.0f) {
            // Fully transparent is still drawn, but nothing can be seen.
            if (title) {
                EXPECT_NEAR(title->color.a, 0.0f, 1e-4);
            }
            continue;
        }
        ASSERT_TRUE(title) << c.timer;
        EXPECT_NEAR(title->color.a, c.alpha, 1e-3) << c.duration << " " << c.timer;
        // The stripe's own opacity of 0.78 is multiplied by the fade, so it comes and goes
        // together with the title.
        const auto stripe = b.calls_of(CanvasOp::RECT, Color(hex("#b68a7c"), 0.78f * c.alpha));
        ASSERT_EQ(stripe.size(), 1u);
        EXPECT_EQ(stripe[0]->rect, Rect2(350, 148, 6, 72));
    }
    r.buff_notice_negative = false;
    r.buff_notice_timer = 1.0;
    b.on([](ActorProbe& p) { p.draw_buff_notice_overlay(); });
    EXPECT_EQ(b.canvas.find(CanvasOp::RECT).size(), 2u);  // fill and outline, no stripe
    EXPECT_TRUE(b.text("Slower for a while."));

    // An empty title hides the whole notice although its timer is still running.
    r.buff_notice_title = "";
    b.on([](ActorProbe& p) { p.draw_buff_notice_overlay(); });
    EXPECT_TRUE(b.canvas.calls().empty());
}

TEST(BuffAura, TakesTheStrongestRunningBuffsColour) {
    struct Case {
        const char* name;
        double steroid, sugar, coffee, crash, streak;
        const char* accent;  // "" for no aura
    };
    const Case cases[] = {
        {"power injection beats sugar rush", 2, 3, 0, 0, 0, "#9be990"},
        {"sugar rush beats caffeine", 0, 3, 4, 0, 0, "#ef91bd"},
        {"the crash and the streak give none", 0, 0, 0, 5, 5, ""},
    };
    ActorBench b;
    ActorProbe& r = b.probe();
    // The aura pulses with the clock, so the clock is fixed to make the radii and opacities below
    // exact.
    r.t = 0.0;  // pulse 0.5
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.steroid_timer = c.steroid;
        r.pink_sugar_timer = c.sugar;
        r.coffee_boost_timer = c.coffee;
        r.coffee_crash_timer = c.crash;
        r.serial_kill_timer = c.streak;
        // Count and upgrade are both set so that the streak is truly active in the last case; the
        // missing aura is then due to the streak having no colour, not to it being off.
        r.serial_kill_count = 3;
        r.upgrade_levels = Dictionary{{"serial_killer", 1}};
        b.on([](ActorProbe& p) { p.draw_player_buff_aura(Vector2(300, 300)); });
        if (std::string(c.accent).empty()) {
            EXPECT_TRUE(b.canvas.calls().empty());
            continue;
        }
        const auto disc = b.canvas.find(CanvasOp::CIRCLE);
        const auto ring = b.canvas.find(CanvasOp::ARC);
        ASSERT_EQ(disc.size(), 1u);
        ASSERT_EQ(ring.size(), 1u);
        // Disc and ring share one accent and differ in opacity: a faint 0.055 fill inside a 0.34
        // outline.
        EXPECT_TRUE(disc[0]->color.is_equal_approx(Color(hex(c.accent), 0.055f)));
        EXPECT_TRUE(ring[0]->color.is_equal_approx(Color(hex(c.accent), 0.34f)));
        EXPECT_FLOAT_EQ(disc[0]->radius, 29.0f);
        // The ring lies 3.5 outside the disc at this point of the pulse.
        EXPECT_FLOAT_EQ(ring[0]->radius, 32.5f);
    }
}

}  // namespace
}  // namespace render_test
