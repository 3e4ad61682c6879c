/*
 * Paints one small night scene for each row of the CONTRACTS table and writes it as a PNG named
 * after the row's id. forge_contract_art asks paint_contract_art for the finished cards, which
 * calls paint once per row; paint then layers the helpers back to front, from sky and giants to
 * crowd and officer, so the order of calls is the depth of the picture. The helpers share no
 * changing state: variety comes from hash3 and noise01 over positions and a seed, either fixed or
 * derived from the id.
 */
#include "contract_art.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>

namespace forge {
namespace {

const Rgba INK = INK_OUTLINE;
const Rgba ASPHALT{0x2c, 0x2f, 0x33, 255};
const Rgba CURB{0x6d, 0x6f, 0x6c, 255};
const Rgba LINE_PAINT{0xc9, 0xb0, 0x4e, 255};
const Rgba LAMP{0xf4, 0xdf, 0x8a, 255};
const Rgba NAVY{0x2a, 0x35, 0x52, 255};
const Rgba SKIN{0xd9, 0xa6, 0x7e, 255};
const Rgba BADGE{0xe2, 0xbe, 0x4a, 255};

// What grows from one contract to the next.
struct Contract {
    // Names the output file and, through hash_text, seeds the skyline, crowd and flames, so
    // renaming a contract also redraws them.
    const char* id;
    Rgba sky_top, sky_low;
    int threats;      // shamblers on the lot
    int lit_windows;  // in a hundred
    bool beam;        // the officer still has a working flashlight
    bool police;      // a cruiser with its lights going
    int fires;        // burning cars
    int giants;       // raid bosses looming over the roofline
    bool blood_moon;
    Rgba eyes;
};

// The numbers feed paint directly. It has two places for giants and two for burning cars, so a
// count above 2 would paint the extra ones over the second.
const Contract CONTRACTS[] = {
    {"weenie", hex("#3b4f6e"), hex("#8f7a86"), 1, 70, true, false, 0, 0, false, hex("#c9e07a")},
    {"standard", hex("#1b2438"), hex("#3f4a66"), 3, 55, true, false, 0, 0, false, hex("#c9e07a")},
    {"understaffed", hex("#141a2a"), hex("#4a3d3a"), 6, 35, true, false, 0, 0, false, hex("#f0c24e")},
    {"crime", hex("#160f1c"), hex("#5a2a2a"), 8, 25, false, true, 1, 0, false, hex("#ff7a4a")},
    {"mega", hex("#1c0808"), hex("#7a1e12"), 11, 12, false, true, 2, 0, false, hex("#ff5a3a")},
    {"raid", hex("#120a1e"), hex("#4b1f5e"), 9, 10, false, false, 1, 1, false, hex("#d97aff")},
    {"nightmare_raid", hex("#0c0206"), hex("#6e0a1c"), 12, 5, false, false, 2, 2, true, hex("#ff294f")},
};

void block(Raster& r, int x0, int y0, int x1, int y1, Rgba body) { shaded_block(r, {x0, y0, x1, y1}, body); }

// Night sky in flat bands with a dithered seam, as on the story pages.
void sky(Raster& r, int bottom, Rgba top, Rgba low) {
    constexpr int BANDS = 5;
    for (int y = 0; y < bottom; ++y) {
        // Runs from 0 on the first row to 5 on the last, which the min below pulls back into band
        // 4. With 44 rows, band 0 ends at row 8, and its rows 7 and 8, past 0.8, are checkered
        // with band 1.
        const double t = double(y) / std::max(1, bottom - 1) * BANDS;
        const int band = std::min(BANDS - 1, int(t));
        const bool seam = t - band > 0.8 && band < BANDS - 1;
        for (int x = 0; x < r.width(); ++x)
            r.set(x, y, mix(top, low, double(seam && (x + y) % 2 ? band + 1 : band) / (BANDS - 1)));
    }
}

void skyline(Raster& r, int horizon, const Contract& c, uint32_t seed) {
    // Starting left of the edge crops the first building, so the row seems to continue past the
    // card.
    int x = -4;
    for (int i = 0; x < r.width(); ++i) {
        const int w = 14 + int(hash3(i, 1, seed) % 16);
        const int h = 10 + int(hash3(i, 2, seed) % 18);
        const Rgba wall = shade(hex("#2d3140"), 0.8 + 0.25 * noise01(i, 3, seed));
        block(r, x, horizon - h, x + w, horizon + 1, wall);
        for (int wy = horizon - h + 3; wy < horizon - 3; wy += 4)
            for (int wx = x + 3; wx < x + w - 3; wx += 4) {
                // A roll of 0 to 99 against the contract's share: with 70, rolls 0 to 69 light the
                // window.
                const bool lit = int(hash3(wx, wy, seed) % 100) < c.lit_windows;
                r.rect(wx, wy, wx + 2, wy + 2, lit ? LAMP : hex("#1a1d26"));
            }
        // One less than the width, so neighbours overlap by a column and no sky shows between
        // them.
        x += w - 1;
    }
}

void lot(Raster& r, int horizon) {
    r.rect(0, horizon, r.width(), horizon + 3, CURB);
    r.rect(0, horizon + 3, r.width(), r.height(), ASPHALT);
    // The fixed seed 77 puts the same specks on every card's asphalt.
    for (int y = horizon + 3; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            if (noise01(x, y, 77) < 0.06) r.put(x, y, shade(ASPHALT, 1.25));
    for (int x = 6; x < r.width(); x += 22) r.rect(x, horizon + 16, x + 10, horizon + 17, LINE_PAINT);
}

void streetlight(Raster& r, int x, int ground, bool lit) {
    r.rect(x, ground - 30, x + 2, ground, hex("#4a4e55"));
    r.rect(x - 4, ground - 31, x + 3, ground - 29, hex("#4a4e55"));
    if (!lit) return;
    r.rect(x - 4, ground - 29, x - 1, ground - 28, LAMP);
    for (int y = ground - 28; y < ground + 6; ++y) {
        // The cone grows one pixel to each side every three rows, from a point under the lamp to
        // 11 at its last row.
        const int spread = (y - (ground - 28)) / 3;
        for (int dx = -spread; dx <= spread; ++dx) r.put(x - 2 + dx, y, with_alpha(LAMP, 26));
    }
}

// The officer seen from behind the line: cap, navy uniform, badge, and a flashlight while it works.
void officer(Raster& r, int cx, int feet, bool beam) {
    // Laid down before the figure, so the arm and torch cover its start. At distance d it reaches
    // d/4 up and down and sinks by d/6: at d = 24, six rows each way and four rows lower.
    if (beam)
        for (int d = 1; d < 46; ++d)
            for (int dy = -d / 4; dy <= d / 4; ++dy) r.put(cx + 5 + d, feet - 13 + dy + d / 6, with_alpha(LAMP, 34));
    block(r, cx - 3, feet - 8, cx - 0, feet, hex("#262c3a"));
    block(r, cx + 0, feet - 8, cx + 3, feet, hex("#262c3a"));
    block(r, cx - 4, feet - 16, cx + 4, feet - 7, hex("#3b4a6b"));
    r.put(cx - 2, feet - 13, BADGE);
    block(r, cx + 3, feet - 15, cx + 7, feet - 12, hex("#3b4a6b"));
    if (beam) r.rect(cx + 6, feet - 14, cx + 9, feet - 12, hex("#a9b0b6"));
    r.circle(cx, feet - 19, 3.6, INK);
    r.circle(cx, feet - 19, 2.7, SKIN);
    r.rect(cx - 4, feet - 23, cx + 4, feet - 20, NAVY);
    r.rect(cx - 1, feet - 22, cx + 1, feet - 21, BADGE);
}

// A shambler: hunched, arms out, two lit eyes; `s` scales it with its distance.
void shambler(Raster& r, int cx, int feet, double s, Rgba body, Rgba eyes) {
    // Scales one offset and rounds it to pixels. The gap between the legs hangs on S(0.5): at
    // scale 0.95 it rounds to 0 and the legs touch, while at 1 it leaves a pixel on each side.
    auto S = [&](double v) { return int(std::lround(v * s)); };
    block(r, cx - S(3), feet - S(8), cx - S(0.5), feet, shade(body, 0.7));
    block(r, cx + S(0.5), feet - S(8), cx + S(3), feet, shade(body, 0.7));
    block(r, cx - S(4), feet - S(16), cx + S(4), feet - S(7), body);
    // The arm reaches left, where paint puts the officer.
    block(r, cx - S(10), feet - S(15), cx - S(3), feet - S(12), body);
    r.circle(cx - S(1), feet - S(19), 3.4 * s, INK);
    r.circle(cx - S(1), feet - S(19), 2.5 * s, shade(body, 1.15));
    r.put(cx - S(2.5), feet - S(19.5), eyes);
    r.put(cx + S(0.2), feet - S(19.5), eyes);
}

// `tick` strengthens the red glow alone: paint's 30 makes its alpha 70 beside the blue's 40.
void car(Raster& r, int x, int ground, Rgba body, bool cruiser, int tick) {
    block(r, x, ground - 9, x + 28, ground - 2, body);
    block(r, x + 6, ground - 14, x + 21, ground - 8, shade(body, 0.85));
    r.rect(x + 8, ground - 13, x + 19, ground - 10, hex("#6f9cb4"));
    r.circle(x + 6, ground - 2, 3, INK);
    r.circle(x + 22, ground - 2, 3, INK);
    if (!cruiser) return;
    r.rect(x + 10, ground - 16, x + 13, ground - 14, hex("#e0423c"));
    r.rect(x + 14, ground - 16, x + 17, ground - 14, hex("#3c7be0"));
    r.circle(x + 11, ground - 15, 7, with_alpha(hex("#e0423c"), 40 + tick));
    r.circle(x + 16, ground - 15, 7, with_alpha(hex("#3c7be0"), 40));
}

void fire(Raster& r, int x, int ground, uint32_t seed) {
    r.circle(x + 14, ground - 10, 18, with_alpha(hex("#ff8a3a"), 30));
    for (int i = 0; i < 34; ++i) {
        // Offsets 2 to 25 with a width of 2 keep the flames within the 28 pixels of the car drawn
        // at the same x.
        const int fx = x + 2 + int(hash3(i, 5, seed) % 24);
        const int fh = 6 + int(hash3(i, 6, seed) % 12);
        const Rgba flame = i % 3 == 0 ? hex("#ffd35a") : i % 3 == 1 ? hex("#ff8a3a") : hex("#d8402a");
        r.rect(fx, ground - 8 - fh, fx + 2, ground - 8, flame);
    }
    for (int i = 0; i < 10; ++i)
        r.circle(x + 10 + i * 2, ground - 24 - i * 3, 3 + i / 3, with_alpha(hex("#2a2326"), 150));
}

// A raid boss rising behind the roofline: horned head and shoulders, burning eyes.
void giant(Raster& r, int cx, int horizon, int h, Rgba eyes) {
    const Rgba body = hex("#140d18");
    // Body parts are fractions of h measured up from the horizon. With h 34 and a base at row 46
    // the horn tips come near row 7, well above the highest roof at row 17.
    r.ellipse(cx, horizon - h * 0.35, h * 0.55, h * 0.42, body);
    r.circle(cx, horizon - h * 0.8, h * 0.24, body);
    r.polygon(
        {{cx - h * 0.2, horizon - h * 0.9}, {cx - h * 0.36, horizon - h * 1.15}, {cx - h * 0.1, horizon - h * 0.98}},
        body);
    r.polygon(
        {{cx + h * 0.2, horizon - h * 0.9}, {cx + h * 0.36, horizon - h * 1.15}, {cx + h * 0.1, horizon - h * 0.98}},
        body);
    // The halo goes over the head but under the eyes, which would otherwise be tinted by it.
    r.circle(cx, horizon - h * 0.8, h * 0.5, with_alpha(eyes, 22));
    r.rect(int(cx - h * 0.12), int(horizon - h * 0.83), int(cx - h * 0.04), int(horizon - h * 0.79), eyes);
    r.rect(int(cx + h * 0.04), int(horizon - h * 0.83), int(cx + h * 0.12), int(horizon - h * 0.79), eyes);
}

Raster paint(const Contract& c) {
    Raster r(CONTRACT_ART_W, CONTRACT_ART_H);
    const uint32_t seed = hash_text(c.id);
    const int horizon = 44;
    sky(r, horizon, c.sky_top, c.sky_low);
    for (int i = 0; i < 26; ++i)
        r.put(int(hash3(i, 1, 9) % CONTRACT_ART_W), int(hash3(i, 2, 9) % 24), with_alpha(hex("#e6e2cf"), 150));
    if (c.blood_moon) {
        r.circle(128, 14, 10, with_alpha(hex("#ff294f"), 50));
        r.circle(128, 14, 7, hex("#c2183a"));
        r.circle(126, 12, 3, hex("#e0405a"));
    } else {
        r.circle(134, 11, 5, hex("#e6e2cf"));
        // A second disc in the sky's top colour bites the crescent out of the moon.
        r.circle(136, 10, 4, c.sky_top);
    }
    // Drawn before the skyline, so the buildings hide the lower bodies and the giants seem to
    // stand behind them.
    for (int g = 0; g < c.giants; ++g) giant(r, g == 0 ? 92 : 34, horizon + 2, g == 0 ? 34 : 26, c.eyes);
    skyline(r, horizon, c, seed);
    lot(r, horizon);
    // The two limits put the lamps out one after the other: 70 and 55 light both, 35 and 25 this
    // one alone, 12 and below neither.
    streetlight(r, 24, horizon + 8, c.lit_windows > 20);
    streetlight(r, 140, horizon + 8, c.lit_windows > 50);
    if (c.police) car(r, 8, horizon + 26, hex("#d7d9dc"), true, 30);
    for (int f = 0; f < c.fires; ++f) {
        const int fx = f == 0 ? 112 : 58;
        car(r, fx, horizon + 14, hex("#5a2e2a"), false, 0);
        fire(r, fx, horizon + 14, seed + uint32_t(f));
    }
    // The crowd, back rows first, thicker toward the right.
    std::vector<Point> crowd;
    for (int i = 0; i < c.threats; ++i)
        crowd.push_back({70.0 + double(hash3(i, 7, seed) % 88), double(horizon + 10 + int(hash3(i, 8, seed) % 20))});
    // A larger y means nearer feet, so nearer shamblers are painted later and overlap those
    // behind.
    std::sort(crowd.begin(), crowd.end(), [](const Point& a, const Point& b) { return a.y < b.y; });
    const Rgba skins[] = {hex("#5d7a5a"), hex("#6c6a5e"), hex("#4f6a6e"), hex("#7a5f58")};
    for (size_t i = 0; i < crowd.size(); ++i) {
        // Feet lie 10 to 29 rows below the horizon, which gives scales from 0.95 to about 1.43.
        const double depth = 0.7 + (crowd[i].y - horizon) / 40.0;
        shambler(r, int(crowd[i].x), int(crowd[i].y), depth, skins[i % 4], c.eyes);
    }
    officer(r, 44, horizon + 28, c.beam);
    return r;
}

}  // namespace

std::vector<ContractArt> paint_contract_art() {
    std::vector<ContractArt> out;
    for (const Contract& c : CONTRACTS) out.push_back({c.id, paint(c)});
    return out;
}

int forge_contract_art(const std::string& out_dir) {
    std::error_code ec;
    // The error is not looked at here; a folder that could not be made shows up as a failed save
    // below.
    std::filesystem::create_directories(out_dir, ec);
    for (const ContractArt& card : paint_contract_art()) {
        const std::string path = (std::filesystem::path(out_dir) / (card.id + ".png")).string();
        // The first failed write ends the run, leaving the cards already written in place.
        if (!card.art.save_png_doubled(path)) {
            std::cerr << "asset_forge: cannot write " << path << "\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace forge
