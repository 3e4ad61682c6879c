// The contact sheets, drawn through the real compositor on the software canvas from the forged
// sprite set and written to build/.../sprite_sheets/<page>.png for review.
#include <gtest/gtest.h>

#include <filesystem>

#include "game/sprite_contact_sheet.hpp"
#include "game/sprite_library.hpp"
#include "plume/canvas_software.hpp"
#include "plume/resources.hpp"
#include "support/recording_runtime.hpp"

namespace {

using plume::Vector2;

class ContactSheet : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the runtime is built, so the forged pictures' folder is already in place for
        // whatever it loads.
        plume::set_resources_dir(std::string(MARROWBY_BUILD_DIR) + "/res");
        rt = std::make_shared<marrowby::probe::RecordingRuntime>();
        // A fixed seed makes everything drawn from this generator repeat from run to run.
        rt->rng.set_seed(7);
    }
    void TearDown() override { plume::set_resources_dir(""); }
    std::shared_ptr<marrowby::probe::RecordingRuntime> rt;
};

TEST_F(ContactSheet, EveryPageDrawsEveryCellAndIsWritten) {
    const std::filesystem::path out = std::filesystem::path(MARROWBY_BUILD_DIR) / "sprite_sheets";
    std::filesystem::create_directories(out);
    marrowby::sprite_sheet::Sources src;
    // A borrowed pointer: the fixture's rt owns the library and outlives src.
    src.library = rt->sprite_lib.get();
    src.figure = [this](Vector2 c, const std::string& a, const std::string& d, double s,
                        const plume::Dictionary& look) {
        rt->draw_modular_humanoid(c, a, d, 0.0, false, s, plume::Color::white(), true, {}, look);
    };
    src.look = [this](const std::string& kind) { return rt->generate_npc_appearance(kind); };
    for (const std::string& page : marrowby::sprite_sheet::pages()) {
        const Vector2 size = marrowby::sprite_sheet::page_size(page);
        ASSERT_GT(size.y, 60) << page;
        plume::SoftwareCanvas canvas(int(size.x), int(size.y));
        // The figure callback receives no canvas and draws through the runtime, so the runtime
        // must point at the same canvas that draw_page fills.
        rt->draw_canvas = &canvas;
        canvas.begin_frame();
        ASSERT_TRUE(marrowby::sprite_sheet::draw_page(canvas, page, src)) << page;
        canvas.end_frame();
        // The canvas is local to this round of the loop, so the raw pointer is cleared before it
        // is destroyed.
        rt->draw_canvas = nullptr;
        // The first cell holds a painted picture: some pixel there is far from the cell colour.
        int bright = 0;
        for (int y = 50; y < 140; ++y)
            for (int x = 10; x < 280; ++x)
                if (canvas.pixel(x, y).r > 0.45f) ++bright;
        // The scan covers 270 by 90 pixels, 24300 in all, so a small picture is enough to pass 40.
        EXPECT_GT(bright, 40) << page;
        EXPECT_TRUE(canvas.save_png((out / (page + ".png")).string())) << page;
    }
    // An unknown page name is reported by the return value.
    EXPECT_FALSE(marrowby::sprite_sheet::draw_page(*std::make_unique<plume::SoftwareCanvas>(8, 8), "nope", src));
}

}  // namespace
