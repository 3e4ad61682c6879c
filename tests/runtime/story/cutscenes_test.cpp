// The comic pages: paging with its sounds, going back, the page images (missing, replaced by a
// resource pack) and the officer standing in the picture.
#include <gtest/gtest.h>

#include <set>

#include "game/resource_packs.hpp"
#include "story_probe.hpp"

namespace story_test {
namespace {

// One recorded request to draw the officer: where, in which skin and how large.
struct FigureCall {
    Vector2 center;
    std::string skin;
    double scale = 0.0;
};

// Replaces two runtime operations so that the pages can be tested alone. Drawing a figure only
// records its placement, and starting a game only counts the call and switches the screen, so no
// real shift begins behind the test.
class PageProbe : public StoryProbe {
public:
    std::vector<FigureCall> figures;
    int runs_started = 0;
    // The macro supplies the signature, including the names center, archetype_id and scale used
    // below. The casts mark the parameters this probe ignores as deliberately unused.
    MARROWBY_OP_draw_modular_humanoid {
        (void)direction, (void)phase, (void)moving, (void)tint, (void)show_shadow, (void)dynamic_items,
            (void)appearance;
        figures.push_back({center, archetype_id, scale});
    }
    MARROWBY_OP_start_game {
        ++runs_started;
        screen = "game";
    }
};

// Boots a harness around a PageProbe and can paint single frames on demand. The factory passed to
// the harness creates the PageProbe, which is what makes the typed access in probe() valid.
struct PageBench {
    // The fixture resources hold no page images; `with_art` boots on the forged resources.
    explicit PageBench(bool with_art = true)
        : harness({.resources_dir = with_art ? std::string(MARROWBY_BUILD_DIR) + "/res" : std::string(),
                   .make_runtime = [] { return std::make_shared<PageProbe>(); }}) {
        // A failed boot is reported but does not end the test, because the fatal ASSERT macros
        // cannot be used in a constructor.
        EXPECT_TRUE(harness.boot());
    }
    marrowby::testing::Harness harness;
    PageProbe& probe() { return harness.runtime_as<PageProbe>(); }
    // Paints one frame straight into a fresh recording, without stepping the harness, so no input
    // or time passes between setting a page and looking at it. Figures drawn on the way are
    // appended to the probe's list, which this does not empty.
    plume::RecordingCanvas draw() {
        plume::RecordingCanvas canvas;
        canvas.begin_frame();
        probe().draw_canvas = &canvas;
        probe()._draw();
        // The canvas is local to this function, so the probe must let go of the pointer before it
        // returns.
        probe().draw_canvas = nullptr;
        canvas.end_frame();
        return canvas;
    }
};

TEST(StoryPages, TheIntroPlaysTheRiffOnItsLastPageAndThePressAfterStartsTheShift) {
    struct Case {
        const char* level;
        int64_t pages;
    };
    // With six pages, five presses walk from index 0 to index 5 and the sixth starts the shift.
    // The two levels differ in page count, so a fixed last page would fail one of them.
    for (const Case c : {Case{"story_level_1", 6}, Case{"story_level_2", 5}}) {
        SCOPED_TRACE(c.level);
        PageBench b;
        PageProbe& rt = b.probe();
        rt.selected_game_mode = "story";
        rt.story_level_id = c.level;
        // Set beforehand so that the check below proves the intro lifts a pause instead of merely
        // finding none.
        rt.game_paused = true;
        rt.begin_story_intro();
        EXPECT_EQ(rt.screen, "story_cutscene");
        EXPECT_FALSE(rt.game_paused);
        EXPECT_EQ(rt.sound_count("radio@-10"), 1);
        std::vector<std::string> captions{rt.story_cutscene_body_text()};
        for (int64_t page = 1; page < c.pages; ++page) {
            // Checked before each press, including the one that turns to the last page, so the
            // riff can only come from that final turn.
            EXPECT_EQ(rt.sound_count("story_intro_riff@-5"), 0) << "page " << page;
            rt.advance_story_cutscene();
            captions.push_back(rt.story_cutscene_body_text());
        }
        EXPECT_EQ(rt.story_cutscene_index, c.pages - 1);
        EXPECT_EQ(rt.sound_count("story_intro_riff@-5"), 1);
        EXPECT_TRUE(b.draw().has_text("BEGIN SHIFT"));
        EXPECT_EQ(rt.runs_started, 0);
        rt.advance_story_cutscene();
        EXPECT_EQ(rt.runs_started, 1);
        // One click for each page turn and one for the press that starts the shift: 5 + 1 = 6 on
        // level 1. Opening the intro adds none.
        EXPECT_EQ(rt.sound_count("click@-12"), c.pages);
        // Every page has its own caption, and one past the last keeps the last.
        EXPECT_EQ(std::set<std::string>(captions.begin(), captions.end()).size(), size_t(c.pages));
        EXPECT_EQ(rt.story_cutscene_body_text(), captions.back());
    }
}

TEST(StoryPages, BackFromTheFirstIntroPageLeavesWithoutARunAndTheOutroEndsOnTheSummary) {
    PageBench b;
    PageProbe& rt = b.probe();
    rt.selected_game_mode = "story";
    rt.begin_story_intro();
    rt.advance_story_cutscene();
    // The first Escape goes back from index 1 to 0. Only the second, pressed on the first page,
    // leaves the intro.
    b.harness.tap_key(plume::Key::Escape);
    b.harness.step();
    EXPECT_EQ(rt.screen, "story_cutscene");
    EXPECT_EQ(rt.story_cutscene_index, 0);
    b.harness.tap_key(plume::Key::Escape);
    b.harness.step();
    EXPECT_EQ(rt.screen, "officer_select");
    EXPECT_EQ(rt.runs_started, 0);
    EXPECT_EQ(rt.sound_count("story_intro_riff@-5"), 0);

    // The outro is entered by setting its screen and index directly, so no level finish runs and
    // no reward is involved.
    rt.screen = "story_outro";
    rt.story_outro_index = 0;
    EXPECT_TRUE(b.draw().has_text("STORY // LEVEL 1 COMPLETE // 1 / 3"));
    rt.advance_story_outro();
    rt.advance_story_outro();
    // Two presses move from index 0 to 2, the last of three pages, where the button reads REPORT;
    // the third press leaves for the summary.
    EXPECT_TRUE(b.draw().has_text("REPORT"));
    rt.advance_story_outro();
    EXPECT_EQ(rt.screen, "summary");
    rt.screen = "story_outro";
    rt.story_outro_index = 0;
    // Escape on the outro's first page goes forward to the summary, unlike the intro, where it
    // returns to the officer selection.
    b.harness.tap_key(plume::Key::Escape);
    b.harness.step();
    EXPECT_EQ(rt.screen, "summary");
}

TEST(StoryPages, EveryPageOfBothLevelsShowsItsForgedPictureUnderItsCaption) {
    PageBench b;
    PageProbe& rt = b.probe();
    rt.selected_game_mode = "story";
    struct Book {
        const char* level;
        const char* screen;
        int64_t pages;
    };
    int shown = 0;
    for (const Book& book : {Book{"story_level_1", "story_cutscene", 6}, Book{"story_level_1", "story_outro", 3},
                             Book{"story_level_2", "story_cutscene", 5}, Book{"story_level_2", "story_outro", 3}}) {
        for (int64_t page = 0; page < book.pages; ++page) {
            SCOPED_TRACE(std::string(book.level) + " " + book.screen + " " + std::to_string(page));
            rt.story_level_id = book.level;
            rt.screen = book.screen;
            // The intro and the outro keep separate indices. Setting both lets one loop serve
            // either screen.
            rt.story_cutscene_index = rt.story_outro_index = page;
            const plume::RecordingCanvas c = b.draw();
            // The page may draw other textures too, so the picture is picked out by its exact
            // rectangle.
            const auto pictures = c.find(plume::CanvasOp::TEXTURE_RECT);
            const plume::CanvasCall* art = nullptr;
            for (const plume::CanvasCall* p : pictures)
                if (p->rect == plume::Rect2(110, 108, 1060, 596)) art = p;
            ASSERT_NE(art, nullptr);
            ASSERT_NE(art->texture, nullptr);
            // The texture is as large as the rectangle it fills, so the picture is drawn without
            // scaling.
            EXPECT_EQ(art->texture->size(), Vector2(1060, 596));
            // The caption box comes after the picture, so the words sit on top of it.
            const auto boxes = c.find(plume::CanvasOp::RECT);
            bool caption_box = false;
            // The box covers the lower part of the picture and ends on the same edge: 548 + 156 =
            // 108 + 596 = 704. A matching rectangle drawn before the picture does not count, as
            // the picture would hide it.
            for (const plume::CanvasCall* r : boxes)
                caption_box = caption_box || (r->filled && r->rect == plume::Rect2(110, 548, 1060, 156) &&
                                              c.index_of(r) > c.index_of(art));
            EXPECT_TRUE(caption_box);
            ++shown;
        }
    }
    // 6 + 3 + 5 + 3 pages. The total guards against a loop that silently visits fewer.
    EXPECT_EQ(shown, 17);
}

TEST(StoryPages, AMissingPageLeavesTheArtDarkButKeepsTheCaptionAndIsLookedForAgain) {
    PageBench b(false);
    PageProbe& rt = b.probe();
    rt.selected_game_mode = "story";
    rt.screen = "story_cutscene";
    rt.story_cutscene_index = 2;
    const plume::RecordingCanvas c = b.draw();
    EXPECT_TRUE(c.find(plume::CanvasOp::TEXTURE_RECT).empty());
    EXPECT_TRUE(c.has_text("STORY // LEVEL 1 // 3 / 6"));
    EXPECT_TRUE(c.has_text("NEXT"));
    EXPECT_FALSE(c.find_texts_containing("Applicants must supply").empty());
    // A miss must not be stored, or a picture that turns up later would never be shown. The key
    // counts pages from zero, so intro_02 belongs to the page headed 3 / 6.
    EXPECT_FALSE(rt.cutscene_texture_cache.contains("story1/intro_02"));
}

TEST(StoryPages, AResourcePackPageReplacesTheForgedOneAndStaysForTheRun) {
    PageBench b;
    PageProbe& rt = b.probe();
    rt.selected_game_mode = "story";
    rt.story_level_id = "story_level_2";
    const plume::TextureRef forged = rt.get_cutscene_texture("intro_01");
    ASSERT_NE(forged, nullptr);
    EXPECT_EQ(forged->size(), Vector2(1060, 596));
    // The pack's picture is a tiny red square, which cannot be confused with a forged page of 1060
    // by 596.
    const plume::TextureRef pack = plume::Texture::create(plume::Image::create(8, 8, plume::Color(1, 0, 0)));
    // The loader answers for a single path and returns null for the rest, so other pages keep
    // their own pictures.
    marrowby::MarrowbyResourcePacks::set_loader({.get_texture = [pack](const std::string& path) {
        return path == "assets/cutscenes/story2/outro_01.png" ? pack : nullptr;
    }});
    EXPECT_EQ(rt.get_cutscene_texture("outro_01"), pack);
    // The loader belongs to the class and not to this runtime, so clearing it also keeps the pack
    // out of later tests in the same process. The next lookup can then only get the pack's picture
    // from the texture cache.
    marrowby::MarrowbyResourcePacks::set_loader({});
    EXPECT_EQ(rt.get_cutscene_texture("outro_01"), pack);
    EXPECT_EQ(rt.get_cutscene_texture("intro_01"), forged);
}

TEST(StoryPages, TheOfficerStandsOnTheNamedPagesAndVellStandsFourPercentLarger) {
    // One page that shows the officer, with the scale expected for a skin other than vell.
    struct Spot {
        const char* level;
        const char* screen;
        int64_t page;
        Vector2 centre;
        double scale;
    };
    const Spot spots[] = {
        {"story_level_1", "story_cutscene", 3, {655, 430}, 4.0},
        {"story_level_1", "story_cutscene", 5, {620, 440}, 3.8},
        {"story_level_2", "story_cutscene", 4, {540, 455}, 2.65},
        {"story_level_1", "story_outro", 0, {300, 435}, 2.65},
        {"story_level_1", "story_outro", 1, {780, 440}, 2.85},
        {"story_level_1", "story_outro", 2, {640, 500}, 2.45},
        {"story_level_2", "story_outro", 2, {650, 470}, 2.55},
    };
    PageBench b;
    PageProbe& rt = b.probe();
    rt.selected_game_mode = "story";
    for (const char* skin : {"company", "vell"}) {
        rt.save_data.set("selected_skin", skin);
        for (const Spot& s : spots) {
            SCOPED_TRACE(std::string(skin) + " " + s.level + " " + s.screen + " " + std::to_string(s.page));
            rt.story_level_id = s.level;
            rt.screen = s.screen;
            rt.story_cutscene_index = rt.story_outro_index = s.page;
            // The probe adds to this list at each draw, so it is emptied first for the count of
            // one to mean this page alone.
            rt.figures.clear();
            b.draw();
            ASSERT_EQ(rt.figures.size(), 1u);
            EXPECT_EQ(rt.figures[0].center, s.centre);
            EXPECT_EQ(rt.figures[0].skin, skin);
            // For vell the first spot gives 4.0 x 1.04 = 4.16. The centre does not shift with the
            // larger size.
            EXPECT_NEAR(rt.figures[0].scale, s.scale * (std::string(skin) == "vell" ? 1.04 : 1.0), 1e-9);
        }
    }
    // A page without a spot shows nobody.
    rt.story_level_id = "story_level_2";
    rt.screen = "story_outro";
    rt.story_outro_index = 0;
    rt.figures.clear();
    b.draw();
    EXPECT_TRUE(rt.figures.empty());
}

}  // namespace
}  // namespace story_test
