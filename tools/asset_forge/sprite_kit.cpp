/*
 * Builds shapes as on/off masks on a SPRITE_ART square, then paints them into a Raster. Most Mask
 * edits change the object and return it, so chained calls apply left to right. Later parts paint
 * over earlier ones, so callers work from back to front.
 */
#include <algorithm>

#include "sprites.hpp"

namespace forge {

const Rgba INK{0x1a, 0x18, 0x20, 255};

Mask& Mask::rect(double x0, double y0, double x1, double y1) {
    // A cell counts when its centre lies inside, left and top edges included, right and bottom
    // excluded: x from 6.6 to 10 fills columns 7 to 9.
    for (int y = 0; y < SPRITE_ART; ++y)
        for (int x = 0; x < SPRITE_ART; ++x)
            if (x + 0.5 >= x0 && x + 0.5 < x1 && y + 0.5 >= y0 && y + 0.5 < y1) r_.set(x, y, {255, 255, 255, 255});
    return *this;
}
Mask& Mask::ellipse(double cx, double cy, double rx, double ry) {
    r_.ellipse(cx, cy, rx, ry, {255, 255, 255, 255});
    return *this;
}
Mask& Mask::poly(const std::vector<Point>& pts) {
    r_.polygon(pts, {255, 255, 255, 255});
    return *this;
}
Mask& Mask::minus(const Mask& o) {
    for (int y = 0; y < SPRITE_ART; ++y)
        for (int x = 0; x < SPRITE_ART; ++x)
            if (o.at(x, y)) r_.set(x, y, {0, 0, 0, 0});
    return *this;
}
Mask& Mask::plus(const Mask& o) {
    for (int y = 0; y < SPRITE_ART; ++y)
        for (int x = 0; x < SPRITE_ART; ++x)
            if (o.at(x, y)) r_.set(x, y, {255, 255, 255, 255});
    return *this;
}
// Narrows this mask itself, so leech() must fill the whole body before clipping it to the belly.
Mask& Mask::clip(const Mask& o) {
    for (int y = 0; y < SPRITE_ART; ++y)
        for (int x = 0; x < SPRITE_ART; ++x)
            if (!o.at(x, y)) r_.set(x, y, {0, 0, 0, 0});
    return *this;
}
Mask Mask::mirrored() const {
    Mask m;
    for (int y = 0; y < SPRITE_ART; ++y)
        for (int x = 0; x < SPRITE_ART; ++x)
            if (at(x, y)) m.r_.set(SPRITE_ART - 1 - x, y, {255, 255, 255, 255});
    return m;
}
bool Mask::empty() const { return !r_.opaque_any(); }

void solid(Raster& r, const Mask& m, Rgba body, bool ring) {
    for (int y = 0; y < SPRITE_ART; ++y)
        for (int x = 0; x < SPRITE_ART; ++x) {
            if (m.at(x, y)) {
                Rgba c = body;
                // The top edge wins over bottom and right, so a one-pixel-high part comes out
                // light.
                if (!m.at(x, y - 1)) c = shade(body, 1.16);
                else if (!m.at(x, y + 1) || !m.at(x + 1, y)) c = shade(body, 0.76);
                r.set(x, y, c);
            } else if (ring && (m.at(x - 1, y) || m.at(x + 1, y) || m.at(x, y - 1) || m.at(x, y + 1))) {
                // Ink lands only on fully transparent pixels, so a new outline never cuts into
                // parts already painted.
                if (r.get(x, y).a == 0) r.set(x, y, INK);
            }
        }
}

void tint_in(Raster& r, const Mask& m, Rgba c) {
    for (int y = 0; y < SPRITE_ART; ++y)
        for (int x = 0; x < SPRITE_ART; ++x)
            if (m.at(x, y)) r.put(x, y, c);
}

void px(Raster& r, int x, int y, Rgba c) { r.put(x, y, c); }

void erase(Raster& r, const Mask& m) {
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            if (m.at(x, y)) r.set(x, y, {0, 0, 0, 0});
}

Raster mirror(const Raster& r) {
    // A separate raster is needed, since swapping columns in place would overwrite pixels still to
    // be read.
    Raster out(r.width(), r.height());
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) out.set(r.width() - 1 - x, y, r.get(x, y));
    return out;
}

}  // namespace forge
