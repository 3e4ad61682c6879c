// The shared drawing vocabulary of every screen: panels, buttons, headers, wrapped text, ovals,
// the security-camera overlay, floaters and the duration formatter.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "game/ui_formatting.hpp"
#include "plume/canvas.hpp"
#include "runtime/story/runtime_story.hpp"

namespace marrowby {

namespace {

const plume::Color BUTTON_FILL = plume::Color::from_hex("#29373b");
const plume::Color BUTTON_OUTLINE = plume::Color::from_hex("#617277");
const plume::Color BUTTON_LABEL = plume::Color::from_hex("#e3e9e5");
const plume::Color PRIMARY_FILL = plume::Color::from_hex("#dce66f");
const plume::Color PRIMARY_OUTLINE = plume::Color::from_hex("#eff49b");
const plume::Color PRIMARY_LABEL = plume::Color::from_hex("#172024");

// Also sets the height of the strip checked for panels in draw_floaters: four slots of 46 make
// 184.
constexpr int MAX_CENTRED_FLOATERS = 4;

}  // namespace

// draw_multiline_text breaks its text through this same call, so line counts taken from here match
// what is drawn for equal arguments.
std::vector<std::string> RuntimeStory::wrap_text_lines(const std::string& text, double width, int64_t font_size,
                                                       int64_t max_lines) {
    return MarrowbyUiFormatting::wrap_lines(text, width, font_size, max_lines);
}

// The fill goes down first; in the other order it would paint over the inner part of the border.
// Without a canvas nothing is drawn, as in the other drawing methods here.
void RuntimeStory::draw_panel(plume::Rect2 r, plume::Color bg, plume::Color border, double width) {
    if (!draw_canvas) return;
    draw_canvas->draw_rect(r, bg, true);
    draw_canvas->draw_rect(r, border, false, float(width));
}

void RuntimeStory::draw_button(plume::Rect2 r, const std::string& label, bool primary, int64_t font_size) {
    if (!draw_canvas) return;
    draw_canvas->draw_rect(r, primary ? PRIMARY_FILL : BUTTON_FILL, true);
    draw_canvas->draw_rect(r, primary ? PRIMARY_OUTLINE : BUTTON_OUTLINE, false, 2.0f);
    // Text is placed by its baseline, so it sits about a third of the font size below the middle
    // to look centred. A button at y 100, 60 tall with 16-point text, gets 130 + 5.44 = 135.44.
    const float baseline = r.position.y + r.size.y / 2.0f + float(font_size) * 0.34f;
    draw_canvas->draw_string({r.position.x, baseline}, label, int(font_size), primary ? PRIMARY_LABEL : BUTTON_LABEL,
                             plume::TextAlign::CENTER, r.size.x, r.size.x);
}

void RuntimeStory::draw_header(const std::string& title) {
    if (!draw_canvas) return;
    draw_button(back_rect(), "< BACK", false, 16);
    // Spans x 215 to 1065, centred on the 1280-wide screen; the title's 800-wide box starting at
    // 240 shares that centre at 640.
    draw_panel(plume::Rect2(215, 34, 850, 68), plume::Color(0.025, 0.04, 0.045, 0.9), plume::Color::from_hex("#4f6266"),
               2.0);
    draw_canvas->draw_string({240, 78}, title, 30, plume::Color::from_hex("#e4e976"), plume::TextAlign::CENTER, 800.0f,
                             800.0f);
}

// The given position is the baseline of the first line, not the top of the text. Each further line
// sits font_size + 7 lower, so 13-point text steps down by 20.
void RuntimeStory::draw_multiline_text(const std::string& text, plume::Vector2 pos, double width, int64_t font_size,
                                       plume::Color color, int64_t max_lines) {
    if (!draw_canvas) return;
    const std::vector<std::string> lines = wrap_text_lines(text, width, font_size, max_lines);
    for (size_t i = 0; i < lines.size(); ++i) {
        const plume::Vector2 at(pos.x, pos.y + float(double(i) * double(font_size + 7)));
        draw_canvas->draw_string(at, lines[i], int(font_size), color, plume::TextAlign::LEFT, -1.0f, float(width));
    }
}

void RuntimeStory::draw_oval(plume::Vector2 center, plume::Vector2 radii, plume::Color color) {
    if (!draw_canvas) return;
    // Corners are 15 degrees apart. The static table below is filled on the first call that has a
    // canvas, and later calls only scale it.
    constexpr int CORNERS = 24;
    // A crowded room draws an oval under every figure: the directions are worked out once.
    static const std::array<std::pair<double, double>, CORNERS> directions = [] {
        std::array<std::pair<double, double>, CORNERS> out{};
        for (int i = 0; i < CORNERS; ++i) {
            const double a = plume::TAU * i / double(CORNERS);
            out[size_t(i)] = {std::cos(a), std::sin(a)};
        }
        return out;
    }();
    std::vector<plume::Vector2> points;
    points.reserve(CORNERS);
    // Unit directions are stretched by each radius and moved to the centre. Radii of (20, 8) put
    // corner 0 at 20 to the right and corner 6, a quarter turn on, at 8 below.
    for (const auto& [c, s] : directions) points.emplace_back(center.x + c * radii.x, center.y + s * radii.y);
    draw_canvas->draw_colored_polygon(points, color);
}

void RuntimeStory::draw_cctv_overlay() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    // The overlay belongs to the screen, not the world. The current transform is saved, cleared
    // for the drawing and put back at the end; leaving out the last step would shift everything
    // drawn afterwards.
    const plume::CanvasTransform saved = canvas.transform();
    canvas.reset_transform();
    const plume::Color scan(0.7, 0.9, 0.8, 0.018);
    // One line every 6 units gives 120 lines, each at under 2 percent opacity, so they show as a
    // faint texture.
    for (int y = 0; y < 720; y += 6) canvas.draw_line({0.0f, float(y)}, {1280.0f, float(y)}, scan, 1.0f);
    canvas.draw_string({1125, 22}, "REC \u25CF", 13, plume::Color(0.8, 0.25, 0.28, 0.72));
    canvas.draw_string({24, 704}, "CAM 09 // LOT A", 11, plume::Color(0.65, 0.75, 0.73, 0.35));
    canvas.set_transform(saved.origin, saved.rotation, saved.scale);
}

// Works in two passes. Ordinary floaters are drawn at their own position straight away, while
// centred ones are set aside and drawn afterwards as a stack of panels, which therefore lies on
// top.
void RuntimeStory::draw_floaters() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    // Static, so the keys are built once and not for every floater on every frame.
    static const plume::HashedKey LIFE("life"), MAX_LIFE("max_life"), CENTER("center"), POS("pos"), COLOR("color"),
        TEXT("text");
    std::vector<plume::Dictionary> centred;
    for (const plume::Variant& entry : floaters.items()) {
        if (!entry.is_dictionary()) continue;
        const plume::Dictionary& f = entry.dict();
        const double life = f.get(LIFE, 0.0).as_float();
        const double max_life = f.get(MAX_LIFE, 0.8).as_float();
        // Opacity follows the remaining share of life: 0.4 left of 0.8 draws at half strength. The
        // 0.01 floor prevents a division by zero when max_life is 0.
        const double a = std::clamp(life / std::max(0.01, max_life), 0.0, 1.0);
        if (f.get(CENTER, false).booleanize()) {
            // Collected before drawing because which of them are shown depends on how many there
            // are in total.
            centred.push_back(f);
            continue;
        }
        const plume::Vector2 pos = f.get(POS, plume::Vector2()).as_vector2();
        const plume::Color color = f.get(COLOR, plume::Color::white()).as_color(plume::Color::white());
        canvas.draw_string({pos.x - 90.0f, pos.y}, f.get(TEXT, "").as_string(), 17,
                           plume::Color(color, float(color.a * a)), plume::TextAlign::CENTER, 180.0f, 180.0f);
    }
    // Keeps the last four in list order. With six waiting, first is 2, so entries 2 to 5 are drawn
    // and the two earliest are passed over.
    const size_t first = centred.size() > MAX_CENTRED_FLOATERS ? centred.size() - MAX_CENTRED_FLOATERS : 0;
    // The stack starts under the top bar, or below the banners and panels drawn there this frame.
    float top = 112.0f;
    // Each panel that overlaps the strip from y 112 to 296 pushes the stack to 6 below its own
    // end, and the lowest wins. One ending at 222 moves the top to 228. Panels that do not touch
    // the strip have no effect.
    for (const plume::Rect2& taken : top_panels)
        if (taken.intersects(plume::Rect2(255.0f, 112.0f, 770.0f, 46.0f * MAX_CENTRED_FLOATERS)))
            top = std::max(top, taken.end().y + 6.0f);
    for (size_t i = first; i < centred.size(); ++i) {
        const plume::Dictionary& f = centred[i];
        const double life = f.get(LIFE, 0.0).as_float();
        const double max_life = f.get(MAX_LIFE, 0.8).as_float();
        const float a = float(std::clamp(life / std::max(0.01, max_life), 0.0, 1.0));
        const plume::Color color = f.get(COLOR, plume::Color::white()).as_color(plume::Color::white());
        // Slots are counted from the first one shown, so the stack has no gap where older notices
        // were skipped. The 46 step leaves 6 between panels 40 high.
        const plume::Rect2 panel(255.0f, top + 46.0f * float(i - first), 770.0f, 40.0f);
        // Both panel colours are multiplied by the same opacity as the text, so a notice fades as
        // one piece.
        draw_panel(panel, plume::Color(0.018, 0.027, 0.031, 0.88 * a), plume::Color(color, 0.7f * a), 2.0);
        canvas.draw_string({panel.position.x + 18.0f, panel.position.y + 26.0f}, f.get(TEXT, "").as_string(), 16,
                           plume::Color(0.94, 0.96, 0.92, a), plume::TextAlign::CENTER, 734.0f, 734.0f);
    }
}

std::string RuntimeStory::format_duration(double seconds) { return MarrowbyUiFormatting::format_duration(seconds); }

}  // namespace marrowby
