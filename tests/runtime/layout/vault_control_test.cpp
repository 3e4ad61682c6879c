/*
 * Checks which two lines of text and which border colour the vault button shows for each state of
 * a running shift. Each case sets a few fields on a new LayoutProbe, draws the button once on a
 * recording canvas and compares the result. Cases that set more than one reason at once fix which
 * reason wins.
 */
#include <gtest/gtest.h>

#include "plume/canvas_recording.hpp"
#include "runtime/layout/layout_probe.hpp"

using layout_test::LayoutProbe;
using plume::CanvasOp;
using plume::Color;

namespace {

struct Drawn {
    std::vector<std::string> texts;
    Color border;
};

// The canvas lives only for this call, so the runtime's pointer to it is cleared before returning.
// The border is the colour of the last unfilled rectangle; when none is drawn it keeps the Color
// default.
Drawn draw_vault(LayoutProbe& rt) {
    plume::RecordingCanvas canvas;
    rt.draw_canvas = &canvas;
    rt.draw_parkour_vault_control();
    rt.draw_canvas = nullptr;
    Drawn d;
    d.texts = canvas.texts();
    for (const plume::CanvasCall* c : canvas.find(CanvasOp::RECT))
        if (!c->filled) d.border = c->color;
    return d;
}

}  // namespace

TEST(VaultControl, NothingUntilTheVaultIsLearned) {
    LayoutProbe rt;
    rt.screen = "game";
    // No parkour level is set here, unlike in the table test below, and that alone keeps the
    // button away on the game screen.
    EXPECT_TRUE(draw_vault(rt).texts.empty());
}

TEST(VaultControl, StateTextsInTheirOrderAndTheReadyAccent) {
    const Color ready = Color::from_hex("#75ccd5"), dim = Color::from_hex("#53656a");
    struct Case {
        const char* name;
        std::function<void(LayoutProbe&)> set;
        std::vector<std::string> texts;
        Color border;
    } cases[] = {
        {"ready", [](LayoutProbe&) {}, {"VAULT READY", "FACE A SHORT OBSTACLE"}, ready},
        {"cooldown rounds up", [](LayoutProbe& r) { r.parkour_cooldown = 1.2; }, {"VAULT // 2s", "RECOVERING"}, dim},
        {"cooldown before daze",
         [](LayoutProbe& r) {
             // Both timers run, and the cooldown text is the one shown. The 0.4 s left rounds up
             // to 1s, so the count does not reach 0 while the vault is still blocked.
             r.parkour_cooldown = 0.4;
             r.player_dazed_timer = 2.0;
         },
         {"VAULT // 1s", "RECOVERING"},
         dim},
        {"dazed", [](LayoutProbe& r) { r.player_dazed_timer = 0.5; }, {"VAULT DISABLED", "OFFICER DAZED"}, dim},
        {"driving",
         [](LayoutProbe& r) {
             r.selected_game_mode = "unarmed";
             r.selected_map = "the_accordium";
             r.accordium_state["driving"] = true;
         },
         {"VAULT DISABLED", "VEHICLE TASK"},
         dim},
        {"paused", [](LayoutProbe& r) { r.game_paused = true; }, {"VAULT PAUSED", "CLOSE CURRENT OVERLAY"}, dim},
        {"cards open", [](LayoutProbe& r) { r.upgrade_open = true; }, {"VAULT PAUSED", "CLOSE CURRENT OVERLAY"}, dim},
        // An Accordium overlay dims the button without a text of its own.
        {"accordium overlay",
         [](LayoutProbe& r) {
             r.selected_game_mode = "unarmed";
             r.selected_map = "the_accordium";
             r.accordium_overlay = "lockbox";
         },
         {"VAULT READY", "FACE A SHORT OBSTACLE"},
         dim},
    };
    for (const Case& c : cases) {
        // A new runtime for each case keeps one case's timers and flags out of the next.
        LayoutProbe rt;
        rt.screen = "game";
        rt.upgrade_levels["parkour"] = 1;
        c.set(rt);
        const Drawn d = draw_vault(rt);
        EXPECT_EQ(d.texts, c.texts) << c.name;
        EXPECT_EQ(d.border, c.border) << c.name;
    }
}
