// Enemy drawing: the body each kind gets, its transform, the shared marks and the procedural shapes,
// on the recording canvas with figures and sprites noted rather than drawn.
#include <gtest/gtest.h>

#include <cmath>

#include "actor_probe.hpp"

namespace render_test {
namespace {

// Feeds enemy records to the drawing code and compares what comes out: canvas calls for rings,
// bars and labels, and the probe's figures, drawn_sprites and parts for the bodies. Shared state
// such as the game mode, the officer's position or the clock is set on the probe before
// ActorBench::on runs the draw, and the results are read after it. Many tests draw repeatedly on
// one bench, and their exact counts hold only because each run of on starts with empty records.
const Vector2 AT(400, 300);
// The tint expected on a body whose record has flash at 0.1: red stays full while green and blue
// drop to 0.72.
const Color HIT(1.0, 0.72, 0.72, 1.0);

TEST(EnemyDrawing, TheGameViewDrawsTheRoomsEnemiesInListOrderAfterCartsAndBeforeTheOfficer) {
    ActorBench b;
    ActorProbe& r = b.probe();
    r.screen = "game";
    r.selected_game_mode = "standard";
    r.enemies = plume::Array{enemy("rat", {200, 300}, {{"room", "parking_lot"}}),
                             enemy("dog_hound", {300, 300}, {{"room", "loading_dock"}}), enemy("cart", {400, 300}),
                             enemy("alien", {500, 300}, {{"room", "parking_lot"}})};
    // This golf cart is a record of its own, drawn as plain rectangles; the enemy of kind cart
    // above is a sprite with the id cart_enemy.
    r.carts = plume::Array{Dictionary{{"pos", Vector2(600, 400)}, {"vel", Vector2(10, 0)}, {"room", "parking_lot"}}};
    r.dynamites = plume::Array{Dictionary{{"pos", Vector2(700, 400)}, {"room", "parking_lot"}, {"fuse", 1.0}}};
    // Goes through the whole game view, not draw_enemy, because the room filter and the order of
    // the layers are what is being tested.
    b.on([](ActorProbe& p) { p.draw_game(); });

    std::vector<std::string> ids;
    for (const Sprite& s : r.drawn_sprites) ids.push_back(s.id);
    // The dog is in another room; a record without a room is in this one.
    EXPECT_EQ(ids, (std::vector<std::string>{"rat", "cart_enemy", "alien"}));
    // One colour stands for each layer: the cart's body here and the explosive's fuse arc below.
    // Their positions in the call list are then compared with those noted for the bodies.
    const auto cart_body = b.calls_of(CanvasOp::RECT, hex("#d7df70"));
    const auto fuse = b.calls_of(CanvasOp::ARC, hex("#ffb15c"));
    ASSERT_EQ(cart_body.size(), 1u);
    ASSERT_EQ(fuse.size(), 1u);
    // Golf carts, then the enemies, then the explosives, then the officer.
    ASSERT_EQ(r.figures.size(), 1u);
    EXPECT_LT(b.canvas.index_of(cart_body[0]), r.drawn_sprites.front().call_index);
    // Equality has to be allowed here: noting a sprite adds no canvas call, so the next real call
    // can have the very index the sprite noted.
    EXPECT_LE(r.drawn_sprites.back().call_index, b.canvas.index_of(fuse[0]));
    EXPECT_LT(b.canvas.index_of(fuse[0]), r.figures[0].call_index);
}

TEST(EnemyDrawing, EachKindGetsItsOwnBody) {
    struct Case {
        const char* kind;
        Dictionary extra;
        const char* drawn;  // "sprite:<id>" or "figure:<archetype>", "" for no body
        // Not looked at when drawn is empty, since that row leaves the loop early.
        double scale;
    };
    // The two rat rows show that special_scale replaces the kind's own scale: the result is 0.74,
    // not 0.8 * 0.74 = 0.592. The two bear rows differ only in the boss flag, which raises 1.16 to
    // 1.34.
    const Case cases[] = {
        {"zombie", {}, "figure:zombie", 0.92},
        {"child_zombie", {}, "figure:child_zombie", 0.95},
        {"gang_blue", {}, "figure:gang_blue", 0.92},
        {"angry_guest", {}, "figure:angry_guest", 0.96},
        {"supervisor", {{"boss", true}}, "figure:supervisor", 1.55},
        {"jolly_roger", {{"boss", true}}, "figure:jolly_roger", 1.62},
        {"property_manager_q", {}, "figure:property_manager_q", 2.35},
        {"qs_assistant", {}, "figure:qs_assistant", 1.02},
        {"rat", {}, "sprite:rat", 0.8},
        {"rat", {{"special_scale", 0.74}}, "sprite:rat", 0.74},
        {"zombie_dog_shepherd", {}, "sprite:zombie_dog_shepherd", 1.0},
        {"cart", {}, "sprite:cart_enemy", 0.9},
        {"alien", {}, "sprite:alien", 0.88},
        {"xeno_stalker", {}, "sprite:xeno_stalker", 1.04},
        {"animatronic_bear", {}, "sprite:animatronic_bear", 1.16},
        {"animatronic_bear", {{"boss", true}}, "sprite:animatronic_bear", 1.34},
        {"animatronic_fox", {}, "sprite:animatronic_fox", 1.06},
        {"animatronic_chicken", {}, "sprite:animatronic_chicken", 1.02},
        {"clown", {}, "sprite:clown", 1.0},
        {"audit_gremlin", {}, "sprite:audit_gremlin", 0.82},
        {"rift_leech", {}, "sprite:rift_leech", 1.08},
        {"rift_leech_prime", {{"boss", true}}, "sprite:rift_leech_prime", 1.45},
        {"board_chair_anomaly", {{"boss", true}}, "sprite:board_chair_anomaly", 1.62},
        {"hostile_astronaut", {}, "figure:hazmat", 1.02},  // an expedition kind, drawn by the expedition mode
        {"no_such_kind", {}, "", 0.0},
    };
    ActorBench b;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " -> " + c.drawn);
        b.on([&](ActorProbe& p) { p.draw_enemy(enemy(c.kind, AT, c.extra)); });
        ActorProbe& r = b.probe();
        const std::string drawn = c.drawn;
        // A kind that nothing recognises must leave both lists empty, so it draws no substitute
        // body.
        if (drawn.empty()) {
            EXPECT_TRUE(r.figures.empty());
            EXPECT_TRUE(r.drawn_sprites.empty());
            continue;
        }
        // rfind from position 0 is a prefix test. Both prefixes are seven characters long, so
        // substr(7) yields the bare name in either branch.
        if (drawn.rfind("figure:", 0) == 0) {
            ASSERT_EQ(r.figures.size(), 1u);
            EXPECT_EQ(r.figures[0].archetype, drawn.substr(7));
            EXPECT_NEAR(r.figures[0].scale, c.scale, 1e-9);
            EXPECT_TRUE(r.figures[0].moving);
        } else {
            ASSERT_EQ(r.drawn_sprites.size(), 1u);
            EXPECT_EQ(r.drawn_sprites[0].id, drawn.substr(7));
            EXPECT_NEAR(r.drawn_sprites[0].scale, c.scale, 1e-9);
        }
    }
}

TEST(EnemyDrawing, TheHitTintColoursTheBodyAndASpecialTintMultipliesIn) {
    ActorBench b;
    ActorProbe& r = b.probe();
    // A server rat carries no scale or tint: the default scale and the hit tint alone.
    b.on([](ActorProbe& p) { p.draw_enemy(enemy("rat", AT, {{"flash", 0.1}})); });
    ASSERT_EQ(r.drawn_sprites.size(), 1u);
    EXPECT_EQ(r.drawn_sprites[0].tint, HIT);
    EXPECT_NEAR(r.drawn_sprites[0].scale, 0.8, 1e-9);

    b.on([](ActorProbe& p) {
        p.draw_enemy(enemy("alien", AT, {{"flash", 0.1}, {"special_tint", Color(0.5, 1, 0.5)}}));
    });
    // The two tints multiply channel by channel: 1.0 * 0.5, 0.72 * 1 and 0.72 * 0.5.
    EXPECT_TRUE(r.drawn_sprites[0].tint.is_equal_approx(Color(0.5, 0.72, 0.36)));

    // An elite that is hit: body in the hit tint, ring and label in the elite colour.
    b.on([](ActorProbe& p) {
        p.draw_enemy(enemy("zombie", AT,
                           {{"flash", 0.1}, {"rare", true}, {"rare_tint", hex("#f0c85f")}, {"rare_label", "ELITE"}}));
    });
    // Unlike special_tint, rare_tint must not mix into the body, so the hit tint is expected here
    // exactly.
    EXPECT_EQ(r.figures[0].tint, HIT);
    ASSERT_TRUE(b.text("ELITE"));
    EXPECT_EQ(b.text("ELITE")->color, hex("#f0c85f"));
}

TEST(EnemyDrawing, TheBodyTransformTurnsAndScalesTheBodyButNeverTheMarks) {
    struct Case {
        Dictionary extra;
        // True when the body gets a transform of its own. It is then drawn around the origin and
        // the transform carries its position; otherwise it is drawn at its world position.
        bool transformed;
        float rotation, scale;
    };
    // A visual_scale of 0.5 comes out as 0.7, so very small values are held up, while 1.24 passes
    // unchanged. 1.0005 is close enough to 1 that no separate transform is made. The upside-down
    // case turns by half a circle and keeps scale 1.
    const Case cases[] = {
        {{{"visual_scale", 0.5}}, true, 0.0f, 0.7f},
        {{{"visual_scale", 1.0005}}, false, 0.0f, 1.0f},
        {{{"visual_scale", 1.24}}, true, 0.0f, 1.24f},
        {{{"corruption_effect", "upside_down"}}, true, float(M_PI), 1.0f},
    };
    // Not zero, so that code which resets to a plain identity transform, and not to the shaken
    // world, fails the checks below.
    const Vector2 shake(3, -2);
    ActorBench b;
    ActorProbe& r = b.probe();
    r.selected_game_mode = "standard";  // outside the backrooms, upside-down still turns the body
    for (const Case& c : cases) {
        // Works on a copy because the case is const. The added flags make the boss bar, the daze
        // ring and the rare ring all appear in one draw.
        Dictionary extra = c.extra;
        extra.set("boss", true);
        extra.set("dazed", 1.0);
        extra.set("rare", true);
        extra.set("radius", 22.3);
        b.on(
            [&](ActorProbe& p) {
                p.draw_enemy(enemy("animatronic_bear", AT, extra));
                // A second sprite directly after the enemy serves as a witness of the transform
                // the enemy leaves behind.
                p.draw_special_sprite("after", Vector2(), 1.0, Color::white());
            },
            shake);
        ASSERT_EQ(r.drawn_sprites.size(), 2u);
        const plume::CanvasTransform body = r.drawn_sprites[0].transform;
        if (c.transformed) {
            EXPECT_EQ(r.drawn_sprites[0].center, Vector2());
            // The body's transform replaces the world's, so it has to include the shake itself:
            // (400, 300) plus (3, -2) gives (403, 298).
            EXPECT_EQ(body.origin, AT + shake);
            EXPECT_FLOAT_EQ(body.rotation, c.rotation);
            EXPECT_FLOAT_EQ(body.scale, c.scale);
        } else {
            EXPECT_EQ(body, (plume::CanvasTransform{shake, 0.0f, 1.0f}));
        }
        // The boss bar goes with the body; the daze ring and rare ring stay in the shaken world.
        const auto bar = b.calls_of(CanvasOp::RECT, hex("#26181c"));
        ASSERT_EQ(bar.size(), 1u);
        EXPECT_EQ(bar[0]->transform, body);
        for (const CanvasCall* ring : b.canvas.find(CanvasOp::ARC))
            EXPECT_EQ(ring->transform, (plume::CanvasTransform{shake, 0.0f, 1.0f}));
        // The rare ring's size comes from the (enlarged) radius alone.
        EXPECT_FLOAT_EQ(b.calls_of(CanvasOp::ARC, hex("#f0c85f"))[0]->radius, 22.3f + 11);
        // Whatever follows is back in the world transform.
        EXPECT_EQ(r.drawn_sprites[1].transform, (plume::CanvasTransform{shake, 0.0f, 1.0f}));
    }
}

TEST(EnemyDrawing, TheSmallHealthBarShowsOnlyOnADamagedThreatThatIsNoBoss) {
    struct Case {
        double hp;
        bool boss;
        int rects;   // track and fill
        float fill;  // fill width
    };
    // With 20 hit points the fill is 14.4 of the 36 units, which is 20 / 50, so the record's
    // default maximum is 50 and the first row is undamaged. At 0 and at -5 the track stays but no
    // fill is drawn, so a negative width never reaches the canvas. The boss gets neither
    // rectangle.
    const Case cases[] = {
        {50, false, 0, 0}, {20, false, 2, 14.4f}, {0, false, 1, 0}, {-5, false, 1, 0}, {20, true, 0, 0}};
    ActorBench b;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hp);
        b.on([&](ActorProbe& p) { p.draw_enemy(enemy("rat", AT, {{"hp", c.hp}, {"boss", c.boss}})); });
        const auto track = b.calls_of(CanvasOp::RECT, hex("#24191c"));
        const auto fill = b.calls_of(CanvasOp::RECT, hex("#de6570"));
        EXPECT_EQ(int(track.size() + fill.size()), c.rects);
        if (!track.empty()) {
            EXPECT_EQ(track[0]->rect, Rect2(AT.x - 18, AT.y - 42, 36, 4));
        }
        // The fill list is empty in the other cases, so its first element may be read only here.
        if (c.fill > 0) {
            EXPECT_NEAR(fill[0]->rect.size.x, c.fill, 1e-4);
        }
    }
}

TEST(EnemyDrawing, TheWindUpArcGrowsFromTwoPercentToTheFullCircle) {
    ActorBench b;
    // The share is 1 - remaining / duration. At 0.3 of 0.3 that is 0, raised to 0.02 so that the
    // arc is visible from the start; 0.15 gives 0.5; 0.0001 gives 0.9997, which the tolerance
    // accepts as a full circle.
    for (const auto& [remaining, share] : {std::pair{0.3, 0.02}, std::pair{0.15, 0.5}, std::pair{0.0001, 1.0}}) {
        b.on([&](ActorProbe& p) {
            p.draw_enemy(
                enemy("rat", AT, {{"windup_remaining", remaining}, {"windup_duration", 0.3}, {"radius", 20.0}}));
        });
        const auto arc = b.calls_of(CanvasOp::ARC, hex("#ffb15d"));
        ASSERT_EQ(arc.size(), 1u);
        EXPECT_FLOAT_EQ(arc[0]->radius, 33.0f);
        // Minus a quarter turn is the top of the circle, as y grows downward.
        EXPECT_NEAR(arc[0]->start_angle, -M_PI / 2, 1e-6);
        EXPECT_NEAR(arc[0]->end_angle - arc[0]->start_angle, 2 * M_PI * share, 1e-2) << remaining;
    }
    // Without the wind-up fields no arc is drawn at all, not even the two percent minimum.
    b.on([](ActorProbe& p) { p.draw_enemy(enemy("rat", AT)); });
    EXPECT_TRUE(b.calls_of(CanvasOp::ARC, hex("#ffb15d")).empty());
}

TEST(EnemyDrawing, EnemiesFaceTheOfficerAndTheVampireShowsEyesAndFangsOnlyFacingIt) {
    struct Case {
        Vector2 officer;
        const char* facing;
    };
    // The officer is below an enemy drawn at AT: the enemy faces front, and so on round.
    const Case cases[] = {{{400, 500}, "front"},
                          {{400, 100}, "back"},
                          {{600, 300}, "right"},
                          {{600, 500}, "front"},
                          {{200, 100}, "back"}};
    ActorBench b;
    ActorProbe& r = b.probe();
    for (const Case& c : cases) {
        // The facing comes from the officer's position relative to the enemy; the record itself
        // carries none.
        r.player_pos = c.officer;
        b.on([](ActorProbe& p) { p.draw_enemy(enemy("vampire", AT)); });
        ASSERT_EQ(r.figures.size(), 1u);
        EXPECT_EQ(r.figures[0].facing, c.facing);
        EXPECT_EQ(b.calls_of(CanvasOp::CIRCLE, hex("#ff4052")).size(), std::string(c.facing) == "front" ? 2u : 0u);
        EXPECT_EQ(b.calls_of(CanvasOp::LINE, hex("#f5f0e8")).size(), std::string(c.facing) == "front" ? 2u : 0u);
        // This arc does not depend on the facing, so it is expected in all five cases.
        EXPECT_EQ(b.calls_of(CanvasOp::ARC, Color(0.58, 0.08, 0.16, 0.28)).size(), 1u);
    }
}

TEST(EnemyDrawing, TheFoxShowsItsRushWindUpOrItsStreaksButNeverBoth) {
    ActorBench b;
    // The record claims both states at once, and the wind-up must win: its label shows and no line
    // of any colour is drawn.
    b.on([](ActorProbe& p) {
        p.draw_enemy(
            enemy("animatronic_fox", AT, {{"rush_windup", 0.3}, {"rush_active", true}, {"rush_dir", Vector2(1, 0)}}));
    });
    EXPECT_TRUE(b.text("RUSH"));
    EXPECT_TRUE(b.canvas.find(CanvasOp::LINE).empty());

    // Rushing without a direction: the streaks trail to the right of a fox heading left.
    b.on([](ActorProbe& p) { p.draw_enemy(enemy("animatronic_fox", AT, {{"rush_active", true}})); });
    EXPECT_FALSE(b.text("RUSH"));
    const auto streak = b.calls_of(CanvasOp::LINE, Color(1.0, 0.34, 0.12, 0.34));
    ASSERT_EQ(streak.size(), 1u);
    EXPECT_EQ(streak[0]->points[0], AT + Vector2(10, 0));
    EXPECT_EQ(streak[0]->points[1], AT + Vector2(38, 0));
    // Drawn before the sprite, so the sprite covers where the streaks start.
    EXPECT_EQ(b.probe().drawn_sprites.size(), 1u);
}

TEST(EnemyDrawing, TheChickensStutterJerksTheSpriteInBursts) {
    ActorBench b;
    ActorProbe& r = b.probe();
    int shifted = 0;
    // Forty steps of 0.037 take 12 * t through more than two full sine cycles, so the sample holds
    // both still frames and bursts.
    for (int i = 0; i < 40; ++i) {
        r.t = i * 0.037;
        b.on([](ActorProbe& p) { p.draw_enemy(enemy("animatronic_chicken", AT, {{"anim_trait", "stutter"}})); });
        const Vector2 c = r.drawn_sprites[0].center;
        // At i = 2, t is 0.074 and sin(0.888) is about 0.78, above 0.58, so the sprite shifts by
        // 1.4 * sin(3.478), about -0.46. At i = 1 the sine is only about 0.43 and the sprite stays
        // put.
        const bool burst = std::sin(12 * r.t) > 0.58;
        EXPECT_EQ(c.y, AT.y);
        EXPECT_NEAR(c.x, AT.x + (burst ? 1.4 * std::sin(47 * r.t) : 0.0), 1e-4);
        shifted += burst && c.x != AT.x;
    }
    // Guards the sample itself: if no step fell in a burst, the loop would have checked nothing
    // but a still sprite.
    EXPECT_GT(shifted, 0);
}

TEST(EnemyDrawing, GhostOpacityPulsesWithinItsBounds) {
    struct Case {
        float tint_alpha;
        double sine;  // the pulse's sine
        double dash;
        float alpha;
    };
    // The values fit the tint's alpha times a pulse between 0.62 and 0.94: 0.66 gives 0.4092 and
    // 0.6204. A full tint at the peak would reach 0.94 but stops at 0.86 unless the ghost is
    // dashing. At the low end 0.05 * 0.62 = 0.031 is raised to 0.18.
    const Case cases[] = {{1.0f, 1, 0, 0.86f},    {1.0f, -1, 0, 0.62f},    {1.0f, 1, 0.2, 0.94f},
                          {0.66f, 1, 0, 0.6204f}, {0.66f, -1, 0, 0.4092f}, {0.05f, -1, 0, 0.18f}};
    ActorBench b;
    ActorProbe& r = b.probe();
    for (const Case& c : cases) {
        // Solves for the clock: the pulse is the sine of 3.6 * t, so the arcsine divided by 3.6
        // puts it exactly at its peak or trough.
        r.t = std::asin(c.sine) / 3.6;
        b.on([&](ActorProbe& p) { p.draw_ghost_shape(AT, 1.0, Color(0.7, 0.9, 0.95, c.tint_alpha), 0.0, c.dash); });
        // The head is the first body-coloured oval after any dash trail.
        const auto ovals = b.canvas.find(CanvasOp::POLYGON);
        ASSERT_GE(ovals.size(), 4u);
        EXPECT_NEAR(ovals[c.dash > 0 ? 1 : 0]->color.a, c.alpha, 1e-3) << c.tint_alpha << " " << c.sine;
    }
}

TEST(EnemyDrawing, BackroomsCorruptionShowsOnlyInTheBackrooms) {
    ActorBench b;
    ActorProbe& r = b.probe();
    r.selected_game_mode = "standard";
    // An undamaged zombie has no health bar, so any rectangle found here would have to be a
    // corruption bar.
    b.on([](ActorProbe& p) { p.draw_enemy(enemy("zombie", AT, {{"corruption_effect", "static_bw"}})); });
    EXPECT_EQ(b.canvas.find(CanvasOp::RECT).size(), 0u);

    r.selected_game_mode = "backrooms";
    b.on([](ActorProbe& p) { p.draw_enemy(enemy("zombie", AT, {{"corruption_effect", "static_bw"}})); });
    const auto bars = b.canvas.find(CanvasOp::RECT);
    ASSERT_EQ(bars.size(), 6u);
    for (size_t k = 0; k < 6; ++k) {
        // The bars alternate, pale for even k and dark for odd.
        EXPECT_EQ(bars[k]->color, k % 2 ? Color(0.04, 0.04, 0.04, 0.68) : Color(0.9, 0.9, 0.9, 0.58));
        EXPECT_NEAR(bars[k]->rect.size.y, 4, 1e-6);
        // Each bar slides sideways by w and loses |w| of its 46 units.
        EXPECT_NEAR(bars[k]->rect.size.x + std::fabs(bars[k]->rect.position.x - (AT.x - 23)), 46, 1e-3);
    }

    // A foot where the head is and a shrunken pale head at the feet, from the kind's plain recipe.
    b.on([](ActorProbe& p) { p.draw_enemy(enemy("zombie", AT, {{"corruption_effect", "wrong_part"}})); });
    ASSERT_EQ(r.parts.size(), 2u);
    EXPECT_EQ(r.parts[0].part, "foot_zombie_left");
    EXPECT_EQ(r.parts[0].offset, Vector2(0, -31));
    EXPECT_EQ(r.parts[0].tint, Color::white());
    EXPECT_EQ(r.parts[1].part, "head_zombie");
    EXPECT_EQ(r.parts[1].offset, Vector2(0, 29));
    EXPECT_NEAR(r.parts[1].scale, 0.72, 1e-9);
    // A sprite kind has no parts to swap.
    b.on([](ActorProbe& p) { p.draw_enemy(enemy("rat", AT, {{"corruption_effect", "wrong_part"}})); });
    // The list held the zombie's two parts after the previous draw, so this relies on the bench
    // clearing it between runs.
    EXPECT_TRUE(r.parts.empty());
}

TEST(EnemyDrawing, ContentPackThreatsShowTheirMarkAndABossItsBarNameAndPhase) {
    ActorBench b;
    b.on([](ActorProbe& p) { p.draw_enemy(enemy("mime", AT, {{"incident_marked", true}, {"radius", 19.0}})); });
    const auto mark = b.calls_of(CanvasOp::ARC, hex("#79d7d0"));
    ASSERT_EQ(mark.size(), 1u);
    // The mark's radius is 15 more than the record's 19.
    EXPECT_FLOAT_EQ(mark[0]->radius, 34.0f);
    ASSERT_TRUE(b.text("INCIDENT MARK"));
    EXPECT_FLOAT_EQ(b.text("INCIDENT MARK")->global_text_origin().y, AT.y - 49);

    // A record from a server snapshot has no phase: it reads phase 1.
    b.on([](ActorProbe& p) {
        p.draw_enemy(
            enemy("audit_gremlin_overseer", AT, {{"boss", true}, {"radius", 38.0}, {"hp", 725.0}, {"max_hp", 1450.0}}));
    });
    ASSERT_TRUE(b.text("SENIOR AUDIT GREMLIN"));
    ASSERT_TRUE(b.text("PHASE 1"));
    EXPECT_FLOAT_EQ(b.text("SENIOR AUDIT GREMLIN")->global_text_origin().y, AT.y - 74);
    const auto fill = b.calls_of(CanvasOp::RECT, hex("#e66470"));
    ASSERT_EQ(fill.size(), 1u);
    // 725 of 1450 is half, so the fill is 55 units wide. It starts 55 left of the enemy, which
    // centres a full bar of 110 on it.
    EXPECT_EQ(fill[0]->rect, Rect2(AT.x - 55, AT.y - 64, 55, 8));
    EXPECT_TRUE(b.calls_of(CanvasOp::RECT, hex("#de6570")).empty());  // no small bar on a boss

    b.on([](ActorProbe& p) {
        p.draw_enemy(enemy("board_chair_anomaly", AT, {{"boss", true}, {"content_boss_phase", 3}}));
    });
    // With content_boss_phase present, its 3 takes the place of the default 1.
    EXPECT_TRUE(b.text("PHASE 3"));
    EXPECT_TRUE(b.text("BOARD CHAIR ANOMALY"));
}

}  // namespace
}  // namespace render_test
