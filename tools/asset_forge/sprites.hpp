#pragma once
// Sprite painting: every humanoid part in its four facings and every special sprite, at 32 x 32
// art pixels written doubled (the 64-unit square the compositor stretches), in the room art's
// chunky style: dark outline, one light edge, one shaded edge.
//
// Parts that looks recolour (skin, hair, civilian clothes) are painted in light neutral tones, so
// the look's colour, multiplied in, reads as the colour itself.
#include <string>
#include <vector>

#include "raster.hpp"

namespace forge {

inline constexpr int SPRITE_ART = 32;
inline const char* const FACINGS[] = {"front", "back", "left", "right"};

// Every humanoid part id the game names (recipes, looks, held items).
std::vector<std::string> humanoid_part_ids();
// Every special sprite id.
std::vector<std::string> special_sprite_ids();

// Paints one part facing `facing`; false for an id the painter does not know.
bool paint_humanoid_part(const std::string& part_id, const std::string& facing, Raster& out);
bool paint_special_sprite(const std::string& sprite_id, Raster& out);

// The content pack's threats, part of the special sprites.
std::vector<std::string> content_threat_sprite_ids();
bool paint_content_threat_sprite(const std::string& sprite_id, Raster& out);

// Writes <out>/humanoid/<facing>/<part>.png and <out>/special/<id>.png; 0 on success.
int forge_sprites(const std::string& out_dir);

// ---- shared by the painters ----
// A silhouette on the 32 x 32 grid.
class Mask {
public:
    Mask() : r_(SPRITE_ART, SPRITE_ART) {}
    bool at(int x, int y) const { return r_.get(x, y).a > 0; }
    Mask& rect(double x0, double y0, double x1, double y1);
    Mask& ellipse(double cx, double cy, double rx, double ry);
    Mask& poly(const std::vector<Point>& pts);
    Mask& minus(const Mask& other);
    Mask& plus(const Mask& other);
    Mask& clip(const Mask& other);  // keeps only what `other` also covers
    Mask mirrored() const;
    bool empty() const;

private:
    Raster r_;
};

// A filled silhouette: dark ring outside, body with a light top edge and a shaded lower/right edge.
void solid(Raster& r, const Mask& m, Rgba body, bool ring = true);
// Only the pixels of `m` (details laid over a filled body).
void tint_in(Raster& r, const Mask& m, Rgba c);
void px(Raster& r, int x, int y, Rgba c);
void erase(Raster& r, const Mask& m);
Raster mirror(const Raster& r);

extern const Rgba INK;  // outline, dark enough to keep its colour under any tint or recolour

}  // namespace forge
