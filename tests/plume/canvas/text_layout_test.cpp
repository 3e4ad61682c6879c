// The layout check over a recorded frame: small drawings built to break one rule each, and the
// same drawings mended, so every rule is seen to fire and to stay quiet.
#include <gtest/gtest.h>

#include <functional>

#include "plume/canvas_recording.hpp"
#include "plume/text_layout.hpp"

namespace {

using namespace plume;

// At alpha 0.92 this hides a text drawn before it, whereas the shade of alpha 0.3 in the cases
// below does not.
const Color PANEL(0.02f, 0.04f, 0.05f, 0.92f);
const Color INK(0.9f, 0.9f, 0.9f);

// Records one frame and keeps the kind of each finding, in the order reported. Comparing the whole
// list therefore also catches an extra or repeated finding, and an empty list means the layout
// passed.
std::vector<TextFault> faults_of(const std::function<void(Canvas&)>& draw) {
    RecordingCanvas c;
    c.begin_frame();
    draw(c);
    c.end_frame();
    std::vector<TextFault> out;
    for (const TextLayoutFinding& f : check_text_layout(c)) out.push_back(f.fault);
    return out;
}

struct LayoutCase {
    const char* what;
    std::function<void(Canvas&)> draw;
    std::vector<TextFault> want;
};

TEST(TextLayout, EachRuleFiresOnADrawingBuiltToBreakItAndOnlyThen) {
    const std::vector<LayoutCase> cases = {
        {"two lines a size apart",
         [](Canvas& c) {
             c.draw_string({100, 100}, "FIRST LINE", 16, INK);
             // Baselines 23 apart at size 16 leave a gap between the two text boxes.
             c.draw_string({100, 123}, "SECOND LINE", 16, INK);
         },
         {}},
        {"a banner over a notice",
         [](Canvas& c) {
             c.draw_string({100, 100}, "WAVE 3  //  6 / 10", 11, INK);
             c.draw_string({90, 104}, "LEVEL UP // FULL HEALTH", 16, INK);
         },
         {TextFault::OVERLAPS}},
        {"a panel drawn over a text",
         [](Canvas& c) {
             c.draw_string({40, 300}, "CAM 09 // LOT A", 11, INK);
             // The panel starts at x 60 and the text at 40, so its beginning stays visible; being
             // hidden in part is enough.
             c.draw_rect(Rect2(60, 280, 300, 100), PANEL);
         },
         {TextFault::COVERED}},
        {"a faint shade over a text hides nothing",
         [](Canvas& c) {
             c.draw_string({40, 300}, "CAM 09 // LOT A", 11, INK);
             c.draw_rect(Rect2(0, 280, 300, 100), Color(0, 0, 0, 0.3f));
         },
         {}},
        {"a name wider than its card",
         [](Canvas& c) {
             c.draw_rect(Rect2(100, 100, 120, 60), PANEL);
             // The card ends at x 220, which leaves 110 units from the text's start.
             c.draw_string({110, 130}, "12GA CONTRACT TERMINATOR", 13, INK);
         },
         {TextFault::OUTSIDE}},
        {"the same name held to its card",
         [](Canvas& c) {
             c.draw_rect(Rect2(100, 100, 120, 60), PANEL);
             // The limit of 100 ends the text at x 210 at the latest, inside the card's edge at
             // 220.
             c.draw_string({110, 130}, "12GA CONTRACT TERMINATOR", 13, INK, TextAlign::LEFT, -1.0f, 100.0f);
         },
         {}},
        {"a note hanging over the top of its strip",
         [](Canvas& c) {
             c.draw_rect(Rect2(100, 100, 600, 12), PANEL);
             // The strip's top is 8 units above the baseline, less than a text of size 14 rises.
             c.draw_string({110, 108}, "NOTE", 14, INK);
         },
         {TextFault::OUTSIDE}},
        {"a text off the canvas",
         [](Canvas& c) {
             c.draw_string({1250, 400}, "OFF THE EDGE", 14, INK);
         },
         {TextFault::OUTSIDE}},
        {"a text past the smallest size",
         [](Canvas& c) {
             // Scaling does bring the text within 40 units, but having to go below the smallest
             // font size is reported as a fault in itself.
             c.draw_string({10, 50}, "FAR TOO LONG FOR THE ROOM IT IS GIVEN", 12, INK, TextAlign::LEFT, -1.0f, 40.0f);
         },
         {TextFault::SQUEEZED}},
        {"a button's label over its own panel and outline",
         [](Canvas& c) {
             // The group lasts to the end of this lambda and exempts its calls from being checked
             // against each other. Without it, the doubled label would overlap itself and the
             // panel drawn last would cover it.
             CanvasGroup button(&c);
             c.draw_string({110, 130}, "SHADOW", 14, Color(0, 0, 0));
             c.draw_string({111, 131}, "SHADOW", 14, INK);
             c.draw_rect(Rect2(100, 112, 140, 28), Color(1, 1, 1, 0.9f));
         },
         {}},
        {"two widgets side by side still meet",
         [](Canvas& c) {
             {
                 // The inner braces end this group before the next begins. Texts in separate
                 // groups are still compared.
                 CanvasGroup a(&c);
                 c.draw_string({100, 100}, "LEFT WIDGET", 14, INK);
             }
             CanvasGroup b(&c);
             c.draw_string({120, 102}, "RIGHT WIDGET", 14, INK);
         },
         {TextFault::OVERLAPS}},
        {"a modal's shade starts a layer of its own",
         [](Canvas& c) {
             c.draw_string({500, 300}, "SCREEN BEHIND", 14, INK);
             // The shade spans the whole canvas, so what came before it is no longer compared with
             // what follows. Otherwise the dialog's panel would cover the text behind it.
             c.draw_rect(Rect2(0, 0, 1280, 720), Color(0, 0, 0, 0.64f));
             c.draw_rect(Rect2(400, 250, 480, 200), PANEL);
             c.draw_string({420, 310}, "DIALOG TITLE", 20, INK);
         },
         {}},
    };
    for (const LayoutCase& k : cases) EXPECT_EQ(faults_of(k.draw), k.want) << k.what;
}

TEST(TextLayout, AFindingNamesBothTextsAndWhereTheyAre) {
    RecordingCanvas c;
    c.begin_frame();
    c.draw_string({430, 128}, "WAVE 3  //  6 / 10", 11, INK);
    c.draw_string({430, 130}, "LEVEL UP", 16, INK);
    c.end_frame();
    const std::vector<std::string> found = describe_text_layout(check_text_layout(c));
    ASSERT_EQ(found.size(), 1u);
    // The position is that of the text's box, whose top lies above the baseline at 128. The match
    // stops there, leaving out the rest of the box.
    EXPECT_NE(found[0].find("overlaps: \"WAVE 3  //  6 / 10\" (430, 120"), std::string::npos) << found[0];
    EXPECT_NE(found[0].find("and \"LEVEL UP\""), std::string::npos) << found[0];
}

TEST(TextLayout, TextBoxesFollowTheTransformAndTheShrink) {
    RecordingCanvas c;
    c.begin_frame();
    c.set_transform({200, 100}, 0.0f, 2.0f);
    c.draw_string({10, 20}, "SCALED", 10, INK);
    c.reset_transform();
    c.draw_string({0, 300}, "SHRUNK TO FIT A NARROW FIELD", 30, INK, TextAlign::LEFT, -1.0f, 120.0f);
    c.end_frame();
    const Rect2 scaled = c.find_text("SCALED")->text_box();
    // The origin 200 plus twice 10 gives 220. The baseline is likewise 100 + 2 * 20 = 140, and the
    // descent adds 0.24 * 20 = 4.8.
    EXPECT_NEAR(scaled.position.x, 220.0f, 0.01f);
    EXPECT_NEAR(scaled.end().y, 140.0f + 0.24f * 20.0f, 0.01f);  // baseline at 140, descent at twice the size
    const CanvasCall* shrunk = c.find_text("SHRUNK TO FIT A NARROW FIELD");
    EXPECT_LE(shrunk->text_box().size.x, 120.0f + 0.01f);
    // The box must follow the size drawn, not the size asked for: at 30 it would be 0.97 * 30 =
    // 29.1 high.
    EXPECT_LT(shrunk->text_box().size.y, 0.97f * 30.0f);
}

}  // namespace
