// What an expedition draws, on the recording canvas: the objective panel's readings, objects that
// change with the run (the carried artifact, opened secrets), the boss labels and the interact
// button where the pointer dispatch tests it.
#include <gtest/gtest.h>

#include <string>

#include "plume/canvas_recording.hpp"
#include "runtime/expedition/expedition_probe.hpp"

namespace {

using expedition_test::ExpeditionProbe;
using expedition_test::open_room;
using expedition_test::pt;
using plume::Array;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

// A runtime with the canvas it draws on. The canvas keeps the calls of the latest draw only, so a
// test must read what it needs before drawing again.
struct Drawn {
    ExpeditionProbe rt;
    plume::RecordingCanvas canvas;
    template <class Draw>
    void draw(Draw d) {
        // Beginning a frame clears the earlier calls, so that a text's absence can be tested as
        // well as its presence.
        canvas.begin_frame();
        rt.draw_canvas = &canvas;
        d(rt);
        // The runtime holds the canvas only for the length of the draw, and no pointer to it stays
        // behind.
        rt.draw_canvas = nullptr;
        canvas.end_frame();
    }
    // Gives the first line with the gear prefix, or "(none)" when the panel drew no such line,
    // which keeps the caller from reading the front of an empty list.
    std::string metrics() {
        draw([](ExpeditionProbe& r) { r.draw_expedition_objective_panel(); });
        const auto lines = canvas.find_texts_containing("ISSUED GEAR // ");
        return lines.empty() ? std::string("(none)") : lines.front()->text;
    }
};

TEST(ExpeditionDrawing, ThePanelReadsWhatTheMapAndStageCallFor) {
    struct Case {
        const char* map;
        int64_t stage;
        bool carried;
        const char* metrics;
    };
    // The same readings are set for every row, so a reading missing from the expected line is one
    // the map or stage leaves out, not one without a value. The oxygen of 41.6 shows as 42%, the
    // artifact's 72.6 as 73% and the beacon's 60.5 as 61%.
    const Case cases[] = {
        {"egyptian_tomb", 0, false, "ISSUED GEAR // ARCHAEOLOGY FIELD KIT"},
        {"egyptian_tomb", 2, true, "ISSUED GEAR // ARCHAEOLOGY FIELD KIT   ARTIFACT 73%"},
        {"sunken_ship", 3, true, "ISSUED GEAR // CORVANE DEEP-DIVE SUIT   O2 42%   ARTIFACT 73%"},
        {"lunar_outpost", 1, false, "ISSUED GEAR // LUNAR RESPONSE SUIT   O2 42%"},
        {"lunar_outpost", 2, false, "ISSUED GEAR // LUNAR RESPONSE SUIT   O2 42%   BEACON 61%"},
        {"paranormal_archive", 0, false, "ISSUED GEAR // PARANORMAL RESPONSE HARNESS   RIFTS 2/3"},
    };
    plume::LogCapture quiet;
    for (const Case& c : cases) {
        Drawn d;
        d.rt.use_map(c.map, Dictionary{{"room", open_room("Room")}}, "room");
        d.rt.expedition_state.set("stage", c.stage);
        d.rt.expedition_state.set("objective_carried", c.carried);
        d.rt.expedition_state.set("objective_integrity", 72.6);
        d.rt.expedition_state.set("beacon_integrity", 60.5);
        // The rifts are counted from this list: two entries read as 2/3.
        d.rt.expedition_state.set("sealed_rifts", Array{"a", "b"});
        d.rt.expedition_local_oxygen = 41.6;
        EXPECT_EQ(d.metrics(), c.metrics) << c.map << " stage " << c.stage;
        EXPECT_TRUE(d.canvas.has_text("EXPEDITION OBJECTIVE"));
    }
    // Outside an expedition run nothing of it is drawn.
    Drawn d;
    d.rt.use_map("egyptian_tomb", Dictionary{{"room", open_room("Room")}}, "room");
    // The map is still an expedition map, so it is the mode that hides the panel.
    d.rt.selected_game_mode = "standard";
    EXPECT_EQ(d.metrics(), "(none)");
}

TEST(ExpeditionDrawing, ObjectsShowTheRunsChanges) {
    plume::LogCapture quiet;
    Drawn d;
    Dictionary room = open_room("Vault");
    // One object of each kind whose look depends on the run, plus an extraction. The seal has both
    // its own id and a secret_id, and the second is the one that the found secrets are matched
    // with.
    room.set(
        "expedition_objects",
        Array{Dictionary{{"type", "artifact"}, {"id", "disc"}, {"pos", pt(640, 300)}, {"label", "Sacred sun disc"}},
              Dictionary{{"type", "secret_cache"}, {"id", "cache"}, {"pos", pt(300, 300)}, {"label", "Strongbox"}},
              Dictionary{{"type", "secret_seal"},
                         {"id", "seal"},
                         {"pos", pt(900, 300)},
                         {"label", "Glyph wall"},
                         {"secret_id", "hidden"}},
              Dictionary{{"type", "extraction"}, {"id", "out"}, {"pos", pt(640, 560)}, {"label", "Nope"}}});
    d.rt.use_map("egyptian_tomb", Dictionary{{"vault", room}}, "vault");
    d.draw([](ExpeditionProbe& r) { r.draw_expedition_world(); });
    EXPECT_TRUE(d.canvas.has_text("SACRED SUN DISC"));
    EXPECT_TRUE(d.canvas.has_text("STRONGBOX"));
    // The unopened seal's mark; its own label shows only once the secret is found.
    EXPECT_TRUE(d.canvas.has_text("?"));
    EXPECT_TRUE(d.canvas.has_text("EXPEDITION CRATE"));
    EXPECT_FALSE(d.canvas.has_text("NOPE"));  // the extraction shows its map's label instead

    d.rt.expedition_state.set("objective_carried", true);
    d.rt.expedition_state.set("carrier_id", "local");
    // Caches are recorded by object id.
    d.rt.expedition_state.set("secret_caches_claimed", Array{"cache"});
    // Secrets are recorded by secret_id, hence "hidden" and not "seal".
    d.rt.expedition_state.set("secrets_found", Array{"hidden"});
    d.draw([](ExpeditionProbe& r) { r.draw_expedition_world(); });
    // The disc has left its place in the room because it is now carried.
    EXPECT_FALSE(d.canvas.has_text("SACRED SUN DISC"));
    EXPECT_FALSE(d.canvas.has_text("STRONGBOX"));
    EXPECT_TRUE(d.canvas.has_text("CACHE OPEN"));
    EXPECT_TRUE(d.canvas.has_text("OPEN"));
    EXPECT_TRUE(d.canvas.has_text("GLYPH WALL"));

    // The disc is drawn at its carrier's side, and beside nobody else.
    d.draw([](ExpeditionProbe& r) { r.draw_expedition_officer_gear(Vector2(400, 400), "front", 1.0, "acct:other"); });
    // The count is taken now, since the next draw clears it. Both draws use the same place, facing
    // and scale, so any extra calls come from the disc.
    const size_t other = d.canvas.calls().size();
    // Without an account the gear is the local officer's, who is the carrier set above.
    d.draw([](ExpeditionProbe& r) { r.draw_expedition_officer_gear(Vector2(400, 400), "front", 1.0); });
    EXPECT_GT(d.canvas.calls().size(), other);
}

TEST(ExpeditionDrawing, ABossCarriesItsNameAndFormAndAVariantOnlyItsVariant) {
    plume::LogCapture quiet;
    Drawn d;
    d.rt.use_map("lunar_outpost", Dictionary{{"room", open_room("Room")}}, "room");
    // The boss is given a variant as well, to show that its name and form replace the variant's
    // label.
    const Dictionary boss{{"type", "large_alien_boss"}, {"boss", true},   {"expedition_boss_phase", 3},   {"hp", 300.0},
                          {"max_hp", 3150.0},           {"radius", 62.0}, {"expedition_variant", "swift"}};
    d.draw(
        [&](ExpeditionProbe& r) { r.draw_expedition_enemy(boss, Vector2(640, 360), "front", plume::Color::white()); });
    EXPECT_TRUE(d.canvas.has_text("LARGE ALIEN LIFEFORM"));
    EXPECT_TRUE(d.canvas.has_text("FORM 3"));
    EXPECT_FALSE(d.canvas.has_text("SWIFT"));

    // With no boss flag the variant is the only label, and no form is shown.
    const Dictionary crawler{{"type", "moon_alien"}, {"expedition_variant", "cursed"}, {"radius", 18.0}};
    d.draw([&](ExpeditionProbe& r) {
        r.draw_expedition_enemy(crawler, Vector2(640, 360), "front", plume::Color::white());
    });
    EXPECT_TRUE(d.canvas.has_text("CURSED"));
    EXPECT_TRUE(d.canvas.find_texts_containing("FORM").empty());
}

TEST(ExpeditionDrawing, AnUnknownBossPreviewIsItsShapeInShadowUnderTheCover) {
    plume::LogCapture quiet;
    Drawn d;
    d.rt.use_map("sunken_ship", Dictionary{{"room", open_room("Room")}}, "room");
    // The false argument marks the boss as not yet known; the second draw passes true, and the
    // question mark goes.
    d.draw([](ExpeditionProbe& r) {
        r.draw_expedition_database_preview("giant_crab_boss", Vector2(300, 300), false, 1.0);
    });
    ASSERT_TRUE(d.canvas.has_text("?"));
    // Calls are counted by colour, each channel under 0.1, whatever shape they draw.
    size_t shaded = 0;
    for (const plume::CanvasCall& c : d.canvas.calls())
        if (c.color.r < 0.1f && c.color.g < 0.1f && c.color.b < 0.1f) ++shaded;
    EXPECT_GT(shaded, 5u);  // the shell, arms, claws and eyes, every one dark
    d.draw([](ExpeditionProbe& r) {
        r.draw_expedition_database_preview("giant_crab_boss", Vector2(300, 300), true, 1.0);
    });
    EXPECT_FALSE(d.canvas.has_text("?"));
}

TEST(ExpeditionDrawing, TheInteractButtonShowsOnlyWithAPromptWhereReleasesAreTested) {
    plume::LogCapture quiet;
    Drawn d;
    d.rt.use_map("paranormal_archive", Dictionary{{"room", open_room("Room")}}, "room");
    // No prompt has been set yet, so the button must stay away.
    d.draw([](ExpeditionProbe& r) { r.draw_expedition_action(); });
    EXPECT_FALSE(d.canvas.has_text("INTERACT // E"));
    d.rt.expedition_action_text = "DISPENSE SHIFT CHEW";
    d.draw([](ExpeditionProbe& r) { r.draw_expedition_action(); });
    // The pointer refers to a call recorded in the last frame, so it is used before anything else
    // is drawn.
    const plume::CanvasCall* label = d.canvas.find_text("INTERACT // E");
    ASSERT_NE(label, nullptr);
    const plume::Rect2 button = d.rt.expedition_action_rect();
    EXPECT_EQ(button, plume::Rect2(965, 610, 250, 50));
    // The rectangle spans x 965 to 1215 and y 610 to 660. Testing the label's global origin
    // against it ties what is drawn to the area where a release counts.
    EXPECT_TRUE(button.has_point(label->global_text_origin()));
}

}  // namespace
