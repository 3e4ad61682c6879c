// Boss bars, the UFO and its beam, the property manager's states and shared bar, the assistant's
// hug and the golf cart, on the recording canvas.
#include <gtest/gtest.h>

#include <cmath>

#include "actor_probe.hpp"

namespace render_test {
namespace {

// Common centre for the drawings; the expected rectangles are written as offsets from it.
const Vector2 AT(500, 400);

TEST(BossBar, FillsByTheHealthRatioAndRisesWithTheRadius) {
    struct Case {
        double hp, max_hp;
        Dictionary radius;  // empty for a record without one
        // Fill is a width out of the 110 pixel track, and top is the bar's upper edge.
        float fill, top;
    };
    // The bar sits radius + 26 above the centre: radius 58 gives 84 and radius 30 gives 56. A
    // record without a radius gives 44, which matches a radius of 18. In the first row, 500 / 1000
    // of 110 is 55.
    const Case cases[] = {
        {500, 1000, {{"radius", 58.0}}, 55, AT.y - 84},
        {1500, 1000, {{"radius", 30.0}}, 110, AT.y - 56},  // over its maximum: a full bar
        {0, 1000, {{"radius", 30.0}}, 0, AT.y - 56},
        {-20, 1000, {}, 0, AT.y - 44},
        {10, 0, {}, 0, AT.y - 44},  // no maximum: the empty track, never a division by zero
    };
    ActorBench b;
    for (const Case& c : cases) {
        Dictionary e{{"hp", c.hp}, {"max_hp", c.max_hp}};
        for (const auto& [k, v] : c.radius) e.set(k, v);
        b.on([&](ActorProbe& p) { p.draw_boss_bar(e, AT); });
        // Track and fill are told apart by colour alone, so changing either colour in the drawing
        // code means changing it here too.
        const auto track = b.calls_of(CanvasOp::RECT, hex("#26181c"));
        const auto fill = b.calls_of(CanvasOp::RECT, hex("#e66470"));
        ASSERT_EQ(track.size(), 1u);
        EXPECT_EQ(track[0]->rect, Rect2(AT.x - 55, c.top, 110, 8)) << c.hp;
        if (c.fill > 0) {
            ASSERT_EQ(fill.size(), 1u);
            EXPECT_EQ(fill[0]->rect, Rect2(AT.x - 55, c.top, c.fill, 8)) << c.hp;
        } else {
            // An empty bar must leave the fill out altogether; a rectangle of zero width would
            // fail here.
            EXPECT_TRUE(fill.empty()) << c.hp;
        }
    }
}

TEST(UfoBoss, TheBeamShowsWhileChargingOrFiringAndItsChargeBarFills) {
    ActorBench b;
    const Dictionary idle{{"hp", 100.0}, {"max_hp", 100.0}, {"radius", 58.0}};
    b.on([&](ActorProbe& p) { p.draw_ufo_boss(AT, idle, Color::white()); });
    // Idle: no beam and no charge bar; the only arc is the saucer's rim.
    EXPECT_TRUE(b.calls_of(CanvasOp::RECT, hex("#1d2c2d")).empty());
    for (const CanvasCall* arc : b.canvas.find(CanvasOp::ARC)) EXPECT_EQ(arc->color, hex("#9eb3b3"));
    EXPECT_TRUE(b.text("UNAUTHORIZED UFO"));
    // One track in the boss bar's colour shows that the UFO draws its own health bar along with
    // the saucer.
    EXPECT_EQ(b.calls_of(CanvasOp::RECT, hex("#26181c")).size(), 1u);

    const Vector2 target(520, 560);
    // The timer counts down from 1.35 s, so the filled part is 1 - timer / 1.35. At 0.675 that is
    // one half, or 55 of 110 pixels.
    for (const auto& [timer, filled] : {std::pair{1.35, 0.0f}, std::pair{0.675, 55.0f}, std::pair{0.0, 110.0f}}) {
        // Works on a copy, so the idle record keeps no beam keys and every round starts from the
        // same state.
        Dictionary e = idle.duplicate();
        e.set("beam_state", "charging");
        e.set("beam_target", target);
        e.set("beam_timer", timer);
        b.on([&](ActorProbe& p) { p.draw_ufo_boss(AT, e, Color::white()); });
        const auto track = b.calls_of(CanvasOp::RECT, hex("#1d2c2d"));
        ASSERT_EQ(track.size(), 1u);
        // The charge bar hangs over the target, not over the UFO: with the target at (520, 560) it
        // starts at (465, 478).
        EXPECT_EQ(track[0]->rect, Rect2(target.x - 55, target.y - 82, 110, 6));
        const auto fill = b.calls_of(CanvasOp::RECT, hex("#8df0c8"));
        // A missing fill counts as width 0, so at the start of the charge both no rectangle and an
        // empty one pass.
        EXPECT_NEAR(fill.empty() ? 0.0f : fill[0]->rect.size.x, filled, 1e-3) << timer;
    }
}

// Whether a closed outline crosses itself.
bool crosses_itself(const std::vector<Vector2>& q) {
    // The sign of a cross product tells on which side of a line a point lies. Two segments cross
    // when the ends of each lie on opposite sides of the other. A product of exactly zero counts
    // as not positive.
    auto cross = [](Vector2 a, Vector2 b, Vector2 c, Vector2 d) {
        const float d1 = (b - a).cross(c - a), d2 = (b - a).cross(d - a), d3 = (d - c).cross(a - c),
                    d4 = (d - c).cross(b - c);
        return (d1 > 0) != (d2 > 0) && (d3 > 0) != (d4 > 0);
    };
    // In a four-sided outline only opposite sides can cross, since neighbours share a corner, so
    // two checks are enough. The caller must pass at least four points.
    return cross(q[0], q[1], q[2], q[3]) || cross(q[1], q[2], q[3], q[0]);
}

TEST(UfoBoss, TheBeamFillsInEveryDirectionAndAimsItsFarEdgeAcrossTheTarget) {
    ActorBench b;
    // The directions cover below, above, both sides, a diagonal and no distance at all. The near
    // edge runs left to right in every case, while a normal turned from the beam's direction flips
    // between up and down. Without matching the order of the far corners, some of these outlines
    // would twist into a bow tie.
    for (const Vector2 offset :
         {Vector2(0, 200), Vector2(0, -200), Vector2(260, 40), Vector2(-260, 40), Vector2(150, -150), Vector2(0, 0)}) {
        const Vector2 target = AT + offset;
        const Dictionary e{{"beam_state", "firing"}, {"beam_target", target}, {"hp", 1.0}, {"max_hp", 1.0}};
        b.on([&](ActorProbe& p) { p.draw_ufo_boss(AT, e, Color::white()); });
        const auto beam = b.calls_of(CanvasOp::POLYGON, Color(0.43, 0.96, 0.75, 0.24));
        ASSERT_EQ(beam.size(), 1u);
        const std::vector<Vector2>& q = beam[0]->points;
        ASSERT_EQ(q.size(), 4u);
        // The near edge is 40 wide and lies 12 below the UFO's centre, whatever the aim.
        EXPECT_EQ(q[0], AT + Vector2(-20, 12));
        EXPECT_EQ(q[1], AT + Vector2(20, 12));
        EXPECT_FALSE(crosses_itself(q)) << offset.x << "," << offset.y;
        // The far edge runs through the target, 72 each side of it along the normal.
        EXPECT_NEAR(q[2].distance_to(target), 72, 1e-3);
        // Together with the distance above, a midpoint on the target puts the fourth corner 72
        // away on the opposite side, so it needs no check of its own.
        EXPECT_NEAR(((q[2] + q[3]) / 2).distance_to(target), 0, 1e-3);
        if (offset == Vector2()) {
            // A target on the UFO's own centre takes the normal (1, 0).
            EXPECT_NEAR(std::fabs(q[2].x - target.x), 72, 1e-3);
            EXPECT_NEAR(q[2].y, target.y, 1e-3);
        }
    }
}

TEST(PropertyManager, EachStateHasItsPoseItemsAndLabels) {
    ActorBench b;
    ActorProbe& r = b.probe();
    // The clock must be away from zero here, or the laugh's bob below would be zero and its checks
    // would prove nothing.
    r.t = 0.05;
    const Dictionary base{{"hp", 100.0}, {"max_hp", 100.0}, {"phase", 2.0}};

    Dictionary calling = base.duplicate();
    calling.set("ability_state", "calling");
    calling.set("state_timer", 1.6);
    b.on([&](ActorProbe& p) { p.draw_property_manager_q(AT, calling, "front", Color::white()); });
    ASSERT_EQ(r.figures.size(), 1u);
    // This reference points into the probe's list and must not be used after the next `on`, which
    // clears it. The later states therefore read figures[0] afresh.
    const Figure& q = r.figures[0];
    EXPECT_EQ(q.archetype, "property_manager_q");
    EXPECT_FALSE(q.moving);
    EXPECT_NEAR(q.scale, 2.35, 1e-9);
    EXPECT_NEAR(q.phase, 2.5, 1e-9);
    EXPECT_EQ(q.items.get("item_right", "").as_string(), "item_phone_right");
    // Hand and phone share the same offset, so the phone stays in the raised hand.
    EXPECT_EQ(q.pose.get("right_hand", Vector2()).as_vector2(), Vector2(1, -14));
    EXPECT_EQ(q.pose.get("item_right", Vector2()).as_vector2(), Vector2(1, -14));
    EXPECT_EQ(q.pose.get("right_arm", Vector2()).as_vector2(), Vector2(1, -13));
    const auto call_bar = b.calls_of(CanvasOp::RECT, hex("#efcc64"));
    ASSERT_EQ(call_bar.size(), 1u);
    // A full call bar is 120 wide, and with 1.6 of 3.2 s left it is drawn at 60.
    EXPECT_EQ(call_bar[0]->rect, Rect2(AT.x - 60, AT.y - 88, 60, 7));  // half of the 3.2 s call gone
    EXPECT_TRUE(b.text("CALLING MANAGER // INTERRUPT"));
    EXPECT_TRUE(b.text("PROPERTY MANAGER Q"));

    Dictionary laugh = base.duplicate();
    laugh.set("ability_state", "laugh");
    b.on([&](ActorProbe& p) { p.draw_property_manager_q(AT, laugh, "front", Color::white()); });
    // About 1.57 at this clock: 2 * sin(0.9). The whole figure is shifted by this amount and the
    // head's pose carries the same value again.
    const float bob = float(2 * std::sin(18 * 0.05));
    EXPECT_FALSE(r.figures[0].moving);
    EXPECT_EQ(r.figures[0].center, AT + Vector2(0, bob));
    EXPECT_EQ(r.figures[0].pose.get("head", Vector2()).as_vector2(), Vector2(0, bob));
    // The phone belongs to the calling state and must be gone in this one.
    EXPECT_TRUE(r.figures[0].items.empty());
    EXPECT_TRUE(b.text("HA! HA!"));

    Dictionary insult = base.duplicate();
    insult.set("ability_state", "insult");
    insult.set("insult_text", "YOUR BADGE IS A STICKER");
    b.on([&](ActorProbe& p) { p.draw_property_manager_q(AT, insult, "left", Color::white()); });
    EXPECT_EQ(r.figures[0].pose.get("left_arm", Vector2()).as_vector2(), Vector2(-4, -3));
    EXPECT_TRUE(b.text("YOUR BADGE IS A STICKER"));

    // A record without an ability state is the ordinary walk: moving, with no pose and no shift of
    // the centre.
    b.on([&](ActorProbe& p) { p.draw_property_manager_q(AT, base, "left", Color::white()); });
    EXPECT_TRUE(r.figures[0].moving);
    EXPECT_TRUE(r.figures[0].pose.empty());
    EXPECT_EQ(r.figures[0].center, AT);
    // He has no boss bar of his own.
    EXPECT_TRUE(b.calls_of(CanvasOp::RECT, hex("#26181c")).empty());
}

TEST(PropertyManager, TheAssistantHugsWithFourHeartsAndStandsStill) {
    ActorBench b;
    ActorProbe& r = b.probe();
    // The reddish hit tint is passed on purpose, so hearts that took it over would no longer match
    // their own colour below.
    b.on([](ActorProbe& p) { p.draw_qs_assistant(AT, Dictionary{{"hugging", true}}, "front", Color(1, 0.72, 0.72)); });
    ASSERT_EQ(r.figures.size(), 1u);
    EXPECT_FALSE(r.figures[0].moving);
    EXPECT_EQ(r.figures[0].pose.get("torso", Vector2()).as_vector2(), Vector2(0, 3));
    // Hearts ignore the hit tint: two circles each, in their own pink.
    EXPECT_EQ(b.calls_of(CanvasOp::CIRCLE, hex("#ef6f91")).size(), 8u);
    EXPECT_TRUE(b.text("MANAGEMENT SUPPORT"));

    // An empty record means no hug, so missing keys must fall back to the walking figure without
    // hearts.
    b.on([](ActorProbe& p) { p.draw_qs_assistant(AT, Dictionary(), "front", Color::white()); });
    EXPECT_TRUE(r.figures[0].moving);
    EXPECT_TRUE(b.calls_of(CanvasOp::CIRCLE, hex("#ef6f91")).empty());
}

TEST(PropertyManager, TheSharedBarWeighsTheAssistantAtAThirdAndKeepsItsMaximum) {
    struct Case {
        const char* name;
        plume::Array enemies;
        double shared_max;
        bool found;
        double hp, max;
    };
    // The manager's room can be changed because one in another room must not count. The
    // assistant's record has no room at all and is still counted.
    auto manager = [](double hp, const char* room = "parking_lot") {
        return enemy("property_manager_q", Vector2(300, 300), {{"hp", hp}, {"max_hp", 1000.0}, {"room", room}});
    };
    auto assistant = [](double hp) {
        return enemy("qs_assistant", Vector2(360, 300), {{"hp", hp}, {"max_hp", 300.0}});
    };
    // The assistant weighs 0.35: 600 + 200 * 0.35 = 670, and the maximum is 1000 + 300 * 0.35 =
    // 1105. With the assistant alone the fixed maximum stays, so the bar shows 70 of 1105 instead
    // of filling up again. A fixed maximum of 0 makes the method work it out from the records.
    // Negative health is raised to zero before adding: 0 + 35 = 35.
    const Case cases[] = {
        {"both", {manager(600), assistant(200)}, 1105, true, 670, 1105},
        {"assistant alone", {assistant(200)}, 1105, true, 70, 1105},
        {"neither here", {manager(600, "loading_dock"), enemy("rat", Vector2())}, 1105, false, 0, 1105},
        {"no fixed maximum", {manager(600), assistant(200)}, 0, true, 670, 1105},
        {"below zero counts as zero", {manager(-40), assistant(100)}, 1105, true, 35, 1105},
        {"the last of a kind counts", {manager(600), manager(100), assistant(0)}, 1105, true, 100, 1105},
    };
    ActorBench b;
    ActorProbe& r = b.probe();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.enemies = c.enemies;
        r.property_manager_shared_max = c.shared_max;
        const Dictionary h = r.get_property_manager_shared_health();
        EXPECT_EQ(h.get("found").booleanize(), c.found);
        EXPECT_NEAR(h.get("hp").as_float(), c.hp, 1e-9);
        EXPECT_NEAR(h.get("max").as_float(), c.max, 1e-9);
        // The game view gathers the same bar while it draws the crowd.
        b.on([](ActorProbe& p) { p.draw_game(); });
        const auto in_view = b.calls_of(CanvasOp::RECT, hex("#d85f6a"));
        // The game view must show the bar in exactly the cases where the health lookup finds
        // someone, and one time per frame.
        ASSERT_EQ(in_view.size(), c.found ? 1u : 0u);
        if (c.found) {
            // The full bar is 552 wide, so 670 of 1105 gives about 334.7.
            EXPECT_NEAR(in_view[0]->rect.size.x, 552 * c.hp / c.max, 1e-3);
        }
        b.on([](ActorProbe& p) { p.draw_property_manager_boss_hud(); });
        const auto fill = b.calls_of(CanvasOp::RECT, hex("#d85f6a"));
        if (!c.found) {
            // With nobody found even the frame and track are left out, so a room without the pair
            // shows no empty bar.
            EXPECT_TRUE(b.canvas.find(CanvasOp::RECT).empty());
            continue;
        }
        ASSERT_TRUE(b.text("PROPERTY MANAGER Q // ASSISTANT SUPPORT"));
        ASSERT_EQ(fill.size(), 1u);
        EXPECT_NEAR(fill[0]->rect.size.x, 552 * c.hp / c.max, 1e-3);
        // A left edge of 364 centres the 552 wide bar on x 640, and the position does not depend
        // on the health.
        EXPECT_EQ(fill[0]->rect.position, Vector2(364, 129));
    }
}

TEST(GolfCart, TheHeadlightShowsOnTheSideItDrivesTowards) {
    struct Case {
        Vector2 vel;
        int side;  // 0: no streak
    };
    ActorBench b;
    // Only the sign of the horizontal speed picks the side: (-80, 40) counts as left despite its
    // downward part, and (0, 90) has no side, so no streak is drawn.
    for (const Case& c : {Case{{120, 0}, 1}, Case{{-80, 40}, -1}, Case{{0, 90}, 0}}) {
        b.on([&](ActorProbe& p) { p.draw_golf_cart(Dictionary{{"pos", AT}, {"vel", c.vel}}); });
        EXPECT_EQ(b.calls_of(CanvasOp::RECT, hex("#d7df70")).size(), 1u);
        EXPECT_EQ(b.calls_of(CanvasOp::CIRCLE, hex("#111517")).size(), 2u);
        EXPECT_TRUE(b.text("CORVANE"));
        const auto streak = b.calls_of(CanvasOp::LINE, hex("#f0efad"));
        if (c.side == 0) {
            EXPECT_TRUE(streak.empty());
            continue;
        }
        ASSERT_EQ(streak.size(), 1u);
        // The streak is mirrored about the cart's centre: driving left it runs from x 466 to x
        // 449.
        EXPECT_EQ(streak[0]->points[0], AT + Vector2(34.0f * c.side, 0));
        EXPECT_EQ(streak[0]->points[1], AT + Vector2(51.0f * c.side, 0));
    }
}

}  // namespace
}  // namespace render_test
