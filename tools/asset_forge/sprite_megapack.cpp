// The content pack's threats as special sprites: the clown, the jester, the mime, the audit
// gremlins, the rift leeches and the board chair. Each is its own silhouette and palette, so a kind
// reads at game scale; the three bosses fill more of the square and carry a mark of rank (the
// overseer's suit and ledger, the prime's crown of spines, the chair's glowing face).
#include <cmath>
#include <functional>
#include <map>
#include <tuple>

#include "sprites.hpp"

namespace forge {
namespace {

Rgba H(const char* s) { return hex(s); }
const Rgba DARK{0x26, 0x24, 0x2c, 255};
const Rgba WHITE{0xf4, 0xf0, 0xea, 255};
const Rgba GOLD{0xe2, 0xc2, 0x58, 255};

Mask E(double cx, double cy, double rx, double ry) { return Mask().ellipse(cx, cy, rx, ry); }
Mask R(double x0, double y0, double x1, double y1) { return Mask().rect(x0, y0, x1, y1); }
Mask P(std::vector<Point> pts) { return Mask().poly(pts); }

void shadow(Raster& r, double cx, double cy, double rx, double ry) { r.ellipse(cx, cy, rx, ry, {8, 10, 16, 80}); }

void clown(Raster& r) {
    shadow(r, 16, 29.4, 9, 1.8);
    const Rgba suit = H("#f2d24a"), shoe = H("#d83a3a"), wig = H("#f08a2a");
    solid(r, E(11.4, 28, 3.8, 1.8), shoe), solid(r, E(20.6, 28, 3.8, 1.8), shoe);
    Mask body = P({{10, 15}, {22, 15}, {23.6, 27}, {8.4, 27}});
    solid(r, body, suit);
    tint_in(r, R(15.6, 21, 16.4, 27), shade(suit, 0.7));
    for (auto [x, y, c] : std::vector<std::tuple<int, int, const char*>>{{11, 18, "#d83a3a"},
                                                                         {19, 17, "#3a7ad8"},
                                                                         {14, 22, "#3aa04a"},
                                                                         {20, 23, "#d83a3a"},
                                                                         {10, 24, "#3a7ad8"},
                                                                         {17, 19, "#3aa04a"}})
        r.rect(x, y, x + 2, y + 2, H(c));
    solid(r, R(6.6, 16, 10, 21.4), suit), solid(r, R(22, 16, 25.4, 20), suit);
    solid(r, E(8.4, 22, 1.8, 1.8), WHITE);
    // The cream pie, held up and ready.
    solid(r, E(26.4, 16.6, 4, 2.4), H("#c8a060"));
    tint_in(r, E(26.4, 15.6, 3.4, 1.6), H("#fbf4e0"));
    px(r, 26, 14, H("#e0304a"));
    // Ruffled collar, white face, big wig, red nose.
    solid(r, E(16, 15, 7.4, 2.2), WHITE);
    for (int x = 10; x < 23; x += 3) px(r, x, 16, H("#c8c0b8"));
    solid(r, E(9.2, 7.6, 3.6, 3.4), wig), solid(r, E(22.8, 7.6, 3.6, 3.4), wig);
    solid(r, E(16, 9.6, 5.4, 5.2), WHITE);
    tint_in(r, E(16, 4.6, 3.6, 1.6), wig);
    r.polygon({{13, 6.6}, {15, 8.6}, {13, 10}}, H("#3a7ad8")),
        r.polygon({{19, 6.6}, {17, 8.6}, {19, 10}}, H("#3a7ad8"));
    px(r, 13, 8, DARK), px(r, 18, 8, DARK);
    solid(r, E(16, 11, 1.8, 1.6), H("#e02a2a"), false);
    r.line(13, 12, 14, 13, H("#c02a3a")), r.rect(14, 13, 18, 14, H("#c02a3a")), r.line(18, 13, 19, 12, H("#c02a3a"));
}

void jester(Raster& r) {
    shadow(r, 16, 29.4, 9, 1.8);
    const Rgba red = H("#c8324a"), violet = H("#6e3aa8");
    // Curled shoes and split hose.
    solid(r, P({{9, 26}, {15, 26}, {15, 29}, {8, 29}, {6, 27}}), violet);
    solid(r, P({{17, 26}, {23, 26}, {26, 27}, {24, 29}, {17, 29}}), red);
    solid(r, R(11, 21, 15, 27), red), solid(r, R(17, 21, 21, 27), violet);
    // A harlequin tunic of diamonds with a pointed hem.
    Mask tunic = P({{9.6, 13.6}, {22.4, 13.6}, {23, 21}, {20, 23.4}, {16, 21.6}, {12, 23.4}, {9, 21}});
    solid(r, tunic, red);
    for (int y = 13; y < 24; ++y)
        for (int x = 9; x < 24; ++x)
            if (tunic.at(x, y) && ((x + y) / 3 + (x - y + 32) / 3) % 2) px(r, x, y, violet);
    // One arm thrown forward for the lunge, a little knife in hand.
    solid(r, R(5.6, 14.6, 9.6, 17.6), violet);
    solid(r, R(22.4, 14.6, 27, 17.4), red);
    solid(r, E(27.6, 16, 1.6, 1.6), WHITE);
    r.line(28, 15, 31, 12, H("#d8e0e8"));
    // The collar's points and the masked face.
    for (int i = 0; i < 4; ++i)
        solid(r, P({{10.0 + i * 3.4, 13}, {13.4 + i * 3.4, 13}, {11.7 + i * 3.4, 16}}), i % 2 ? red : GOLD);
    solid(r, E(16, 9.4, 4.8, 4.4), WHITE);
    r.polygon({{12.4, 8.6}, {14, 7}, {15.4, 8.6}, {14, 10.2}}, DARK),
        r.polygon({{16.6, 8.6}, {18, 7}, {19.6, 8.6}, {18, 10.2}}, DARK);
    px(r, 14, 8, H("#f0d040")), px(r, 18, 8, H("#f0d040"));
    r.line(13, 12, 15, 13, H("#a02030")), r.line(15, 13, 19, 11, H("#a02030"));
    // The two-horned hat, each horn drooping to a bell.
    solid(r, P({{11, 6.6}, {21, 6.6}, {20, 3.6}, {12, 3.6}}), violet);
    solid(r, P({{12, 5}, {7, 1.4}, {3.4, 4}, {5, 4.6}, {11, 7}}), red);
    solid(r, P({{20, 5}, {25, 1.4}, {28.6, 4}, {27, 4.6}, {21, 7}}), violet);
    solid(r, E(3.6, 5.6, 1.6, 1.6), GOLD), solid(r, E(28.4, 5.6, 1.6, 1.6), GOLD);
}

void mime(Raster& r) {
    shadow(r, 16, 29.4, 8, 1.8);
    const Rgba black = H("#23232a"), glove = H("#f6f4f0");
    solid(r, E(12.4, 28, 2.8, 1.4), black), solid(r, E(19.6, 28, 2.8, 1.4), black);
    solid(r, R(11, 21, 15, 28), black), solid(r, R(17, 21, 21, 28), black);
    // A striped shirt under red braces.
    Mask shirt = R(10, 13, 22, 22);
    solid(r, shirt, WHITE);
    for (int y = 14; y < 22; y += 2) tint_in(r, R(10, y, 22, y + 1), black);
    tint_in(r, R(12, 13, 13.4, 22), H("#d03040")), tint_in(r, R(18.6, 13, 20, 22), H("#d03040"));
    // Both palms up against a wall nobody else can see.
    solid(r, R(6.6, 10.6, 10, 17), WHITE), solid(r, R(22, 10.6, 25.4, 17), WHITE);
    for (int y = 11; y < 17; y += 2) tint_in(r, R(6.6, y, 10, y + 1), black), tint_in(r, R(22, y, 25.4, y + 1), black);
    solid(r, E(7.6, 8.4, 2.6, 2.8), glove), solid(r, E(24.4, 8.4, 2.6, 2.8), glove);
    for (int x : {6, 8}) px(r, x, 6, shade(glove, 0.8));
    for (int x : {23, 25}) px(r, x, 6, shade(glove, 0.8));
    // White face, black beret, drawn-on eyes and red lips.
    solid(r, E(16, 8.6, 4.8, 4.8), WHITE);
    r.line(13, 7, 15, 9, DARK), r.line(15, 7, 13, 9, DARK), r.line(17, 7, 19, 9, DARK), r.line(19, 7, 17, 9, DARK);
    r.rect(15, 11, 18, 12, H("#d02838"));
    px(r, 14, 5, DARK), px(r, 18, 5, DARK);
    solid(r, E(15.4, 4, 5.4, 2), black);
    px(r, 15, 1, black), px(r, 15, 2, black);
}

struct GremlinLook {
    Rgba skin;
    bool overseer;
};

void gremlin(Raster& r, GremlinLook g) {
    const Rgba skin = g.skin;
    shadow(r, 16, 29, g.overseer ? 12 : 9, 2);
    if (g.overseer) {
        // A senior auditor: a suit, a red tie and the ledger that never balances.
        solid(r, R(10.6, 24, 14.6, 29), shade(skin, 0.8)), solid(r, R(17.4, 24, 21.4, 29), shade(skin, 0.8));
        solid(r, P({{7, 16}, {25, 16}, {26, 26}, {6, 26}}), H("#2c3658"));
        tint_in(r, P({{13, 16}, {19, 16}, {16, 22}}), WHITE);
        tint_in(r, P({{15.2, 16.4}, {16.8, 16.4}, {17.4, 22.6}, {16, 24}, {14.6, 22.6}}), H("#c8283a"));
        solid(r, R(3.6, 17, 7, 24), H("#2c3658")), solid(r, E(5.2, 24.6, 1.8, 1.6), skin);
        solid(r, R(21.6, 17.6, 30, 27.6), H("#7a4a2a"));
        tint_in(r, R(22.6, 18.6, 29, 26.6), H("#efe8d0"));
        for (int y = 20; y < 26; y += 2) tint_in(r, R(23.6, y, 28, y + 1), y == 24 ? H("#d83030") : H("#8a8a8a"));
        tint_in(r, R(24.6, 17, 27, 18.4), GOLD);
    } else {
        // A pest with a receipt in its claws.
        solid(r, R(12, 24, 14.4, 28.6), shade(skin, 0.8)), solid(r, R(17.6, 24, 20, 28.6), shade(skin, 0.8));
        for (int x : {11, 13, 18, 20}) px(r, x, 28, DARK);
        solid(r, E(16, 21.6, 5.6, 4.6), skin);
        tint_in(r, E(16, 22.6, 3.2, 2.6), shade(skin, 1.2));
        solid(r, R(6.6, 18.6, 11, 21), skin), solid(r, R(21, 18.6, 25.4, 21), skin);
        solid(r, P({{24, 17}, {30, 15}, {31, 26}, {26, 27.6}}), WHITE);
        for (int y = 18; y < 26; y += 2) r.line(26, y + 1, 29, y, H("#8a8a8a"));
    }
    // The big-eared head, green eyeshade, round spectacles and a grin of needle teeth.
    const double hy = g.overseer ? 9.6 : 11.6, hr = g.overseer ? 7.6 : 6.8;
    solid(r, P({{16 - hr + 1, hy - 1}, {1, hy - 5}, {16 - hr + 2, hy + 3}}), skin);
    solid(r, P({{16 + hr - 1, hy - 1}, {31, hy - 5}, {16 + hr - 2, hy + 3}}), skin);
    solid(r, E(16, hy, hr, hr * 0.86), skin);
    tint_in(r, P({{16 - hr, hy - 2.6}, {16 + hr, hy - 2.6}, {16 + hr + 1.6, hy - 1}, {16 - hr - 1.6, hy - 1}}),
            g.overseer ? H("#2a6a44") : H("#3aa060"));
    tint_in(r, R(16 - hr + 1, hy - 5.6, 16 + hr - 1, hy - 2.6), g.overseer ? H("#2a6a44") : H("#3aa060"));
    const Rgba rim = g.overseer ? GOLD : H("#c8d0d8");
    const Rgba eye = g.overseer ? H("#ff4a3a") : H("#f8e84a");
    for (double ex : {-3.2, 3.2}) {
        r.ellipse(16 + ex, hy + 0.6, 2.4, 2.2, rim);
        r.ellipse(16 + ex, hy + 0.6, 1.5, 1.4, eye);
        px(r, int(16 + ex), int(hy + 0.6), DARK);
    }
    r.rect(int(16 - hr * 0.55), int(hy + 3.4), int(16 + hr * 0.55) + 1, int(hy + 4.6), H("#3a1418"));
    for (int x = int(16 - hr * 0.55); x <= int(16 + hr * 0.55); x += 2) px(r, x, int(hy + 3.4), WHITE);
}

struct LeechLook {
    Rgba body, belly, glow;
};

void leech(Raster& r, LeechLook l) {
    shadow(r, 16, 26.6, 13, 2.4);
    // Segments from the thin tail to the swollen head, each a little larger and higher.
    const double cx[] = {5.4, 9, 13, 17.4, 22};
    const double cy[] = {22.4, 21.4, 20.4, 19.6, 18.8};
    const double rr[] = {2.6, 3.6, 4.6, 5.4, 6.2};
    Mask body;
    for (int i = 0; i < 5; ++i) body.plus(E(cx[i], cy[i], rr[i] * 1.1, rr[i]));
    solid(r, body, l.body);
    for (int i = 1; i < 5; ++i)
        r.line(int(cx[i] - rr[i] * 0.7), int(cy[i] - rr[i] + 1), int(cx[i] - rr[i] * 0.7), int(cy[i] + rr[i] - 1),
               shade(l.body, 0.66));
    tint_in(r, body.clip(R(0, 21, 32, 32)), l.belly);
    for (int i = 0; i < 5; ++i)
        px(r, int(cx[i]), int(cy[i] - rr[i] + 2), l.glow), px(r, int(cx[i]) + 1, int(cy[i] - rr[i] + 2), l.glow);
    // The round maw: a ring of teeth around a pink throat.
    solid(r, E(26.4, 18.4, 3.8, 4.4), shade(l.body, 1.2));
    r.ellipse(26.8, 18.4, 2.6, 3.2, H("#3a0c1c"));
    r.ellipse(27.2, 18.4, 1.4, 1.8, H("#e0607a"));
    for (double a = 0; a < 6.2; a += 0.9) px(r, int(26.8 + 2.4 * std::cos(a)), int(18.4 + 3 * std::sin(a)), WHITE);
    // Wisps of rift residue trailing off the tail.
    r.line(1, 19, 3, 21, l.glow), r.line(2, 24, 4, 23, with_alpha(l.glow, 160));
}

void leech_prime(Raster& r) {
    const Rgba body = H("#4a2a78"), belly = H("#8a5ac0"), glow = H("#5af0e0");
    shadow(r, 16, 29.4, 13, 2.2);
    // Coils on the floor, the body rearing up out of them.
    solid(r, E(16, 25.6, 12.6, 4), body);
    tint_in(r, E(16, 24.6, 9, 2), shade(body, 1.25));
    solid(r, E(9, 26, 3.4, 2.2), shade(body, 0.85));
    solid(r, P({{10, 25}, {22, 25}, {20.6, 12}, {11.4, 12}}), body);
    tint_in(r, P({{13, 24}, {19, 24}, {18, 13}, {14, 13}}), belly);
    for (int y = 15; y < 25; y += 3) r.line(13, y, 19, y, shade(belly, 0.7));
    // Rift cracks glowing through the hide.
    r.line(10, 22, 12, 18, glow), r.line(12, 18, 11, 15, glow), r.line(21, 21, 20, 17, glow),
        r.line(4, 26, 7, 24, glow);
    r.line(25, 24, 28, 26, glow);
    // The head: a crown of spines, eyes ringing the maw.
    for (int i = 0; i < 5; ++i) {
        const double x = 8.6 + i * 3.7;
        solid(r, P({{x - 1.6, 6}, {x + 1.6, 6}, {x + (i - 2) * 0.6, 0.6}}), H("#d8c8f0"));
    }
    solid(r, E(16, 9, 8.6, 6.6), body);
    r.ellipse(16, 10, 5, 4.4, H("#2a0616"));
    r.ellipse(16, 10.4, 2.6, 2.4, H("#f06a8a"));
    for (double a = 0; a < 6.2; a += 0.7) px(r, int(16.4 + 4.2 * std::cos(a)), int(10.2 + 3.6 * std::sin(a)), WHITE);
    for (auto [x, y] : std::vector<std::pair<int, int>>{{9, 6}, {23, 6}, {8, 10}, {24, 10}}) {
        r.rect(x, y, x + 2, y + 2, H("#f8e84a"));
        px(r, x, y + 1, DARK);
    }
    px(r, 16, 3, glow), px(r, 16, 4, glow);
}

void board_chair(Raster& r) {
    const Rgba leather = H("#6e1e2c"), chrome = H("#a8b0b8"), glow = H("#ff5a4a");
    shadow(r, 16, 29.4, 13, 2.2);
    // Five-star base on casters, the gas lift.
    for (auto [x0, x1] : std::vector<std::pair<int, int>>{{4, 15}, {17, 28}}) r.rect(x0, 26, x1, 27, chrome);
    r.line(9, 28, 15, 26, chrome), r.line(23, 28, 17, 26, chrome);
    for (int x : {4, 9, 22, 27}) solid(r, E(x + 0.5, 28.4, 1.4, 1.2), DARK, false);
    solid(r, R(14.6, 21, 17.4, 26.4), chrome);
    // Seat, armrests and the tall tufted back.
    solid(r, E(16, 20.4, 10, 2.6), shade(leather, 1.1));
    solid(r, R(3.6, 14.6, 7, 20.4), leather), solid(r, R(25, 14.6, 28.4, 20.4), leather);
    tint_in(r, R(3.6, 14.6, 7, 15.6), chrome), tint_in(r, R(25, 14.6, 28.4, 15.6), chrome);
    Mask back = R(7.4, 3, 24.6, 19).minus(R(7.4, 3, 8.4, 4)).minus(R(23.6, 3, 24.6, 4)).plus(E(16, 3.6, 8.6, 2.4));
    solid(r, back, leather);
    for (int y = 6; y < 18; y += 4)
        for (int x = 10 + (y / 4) % 2 * 2; x < 23; x += 4) px(r, x, y, GOLD);
    // The face of whatever sits in it: burning eyes, a meeting-length frown, a tie hung on the back.
    r.rect(10, 8, 14, 10, glow), r.rect(18, 8, 22, 10, glow);
    px(r, 11, 8, H("#fff0c0")), px(r, 19, 8, H("#fff0c0"));
    r.rect(11, 13, 21, 14, H("#1a0a0e"));
    r.line(11, 13, 10, 15, H("#1a0a0e")), r.line(21, 13, 22, 15, H("#1a0a0e"));
    solid(r, P({{15, 14.6}, {17, 14.6}, {18, 19}, {16, 21}, {14, 19}}), H("#d8b040"));
    // A gold nameplate on the headrest.
    r.rect(13, 2, 19, 3, GOLD);
    // The edge of reality fraying around it.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{2, 6}, {29, 8}, {1, 12}, {30, 3}, {3, 1}})
        px(r, x, y, H("#b86aff")), px(r, x + 1, y + 1, with_alpha(H("#b86aff"), 140));
}

const std::map<std::string, std::function<void(Raster&)>>& painters() {
    static const std::map<std::string, std::function<void(Raster&)>> m = {
        {"clown", clown},
        {"jester", jester},
        {"mime", mime},
        {"audit_gremlin",
         [](Raster& r) {
             gremlin(r, {H("#86b84a"), false});
         }},
        {"audit_gremlin_overseer",
         [](Raster& r) {
             gremlin(r, {H("#5f8a3a"), true});
         }},
        {"rift_leech",
         [](Raster& r) {
             leech(r, {H("#8a4ac0"), H("#c89ae6"), H("#5af0e0")});
         }},
        {"rift_leech_prime", leech_prime},
        {"board_chair_anomaly", board_chair},
    };
    return m;
}

}  // namespace

std::vector<std::string> content_threat_sprite_ids() {
    std::vector<std::string> ids;
    for (const auto& [id, p] : painters()) ids.push_back(id);
    return ids;
}

bool paint_content_threat_sprite(const std::string& id, Raster& out) {
    auto it = painters().find(id);
    if (it == painters().end()) return false;
    it->second(out);
    return true;
}

}  // namespace forge
