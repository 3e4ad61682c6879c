/*
 * Draws shapes into a grid of straight-alpha pixels and saves the grid as a PNG. The shape calls
 * all end in put(), which clips to the raster and blends, so a shape may hang over any edge and
 * later calls lie on top of earlier ones. draw_over() stacks a whole raster through the same
 * blend. For saving, save_png_doubled() expands the pixels to bytes and hands them to write_png(),
 * which filters, compresses and wraps them in chunks. The colour and hash helpers keep no state,
 * so equal arguments give equal art.
 */
#include "raster.hpp"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace forge {

static int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Takes six or eight hex digits with or without the leading #; "#2f4f8f" gives 47, 79, 143 and
// alpha 255. Any other text yields the fallback.
Rgba hex(const std::string& text, Rgba fallback) {
    std::string s = text;
    if (!s.empty() && s[0] == '#') s = s.substr(1);
    if (s.size() != 6 && s.size() != 8) return fallback;
    // Must run before the conversion: std::stoul throws on text with no digits and would also let
    // signs and blanks through.
    for (char ch : s)
        if (!std::isxdigit(static_cast<unsigned char>(ch))) return fallback;
    auto byte = [&](size_t i) { return int(std::stoul(s.substr(i, 2), nullptr, 16)); };
    return {byte(0), byte(2), byte(4), s.size() == 8 ? byte(6) : 255};
}

// Darkening scales the channels, while lightening mixes toward a warm near-white by f - 1, capped
// at 1. A grey of 100 becomes 72 at f = 0.72, and 134, 133, 131 at f = 1.22. Alpha is kept.
Rgba shade(Rgba c, double f) {
    if (f <= 1.0)
        return {clamp255(int(c.r * f + 0.5)), clamp255(int(c.g * f + 0.5)), clamp255(int(c.b * f + 0.5)), c.a};
    double t = std::min(1.0, f - 1.0);
    return mix(c, Rgba{255, 250, 240, c.a}, t);
}

void shaded_block(Raster& r, Box b, Rgba body) {
    if (b.w() <= 0 || b.h() <= 0) return;
    r.rect(b.x0, b.y0, b.x1, b.y1, body);
    // In a box only 1 pixel high, the row at y0 + 1 would land below the box; at 2 the outline
    // would cover it.
    if (b.w() > 2 && b.h() > 2) {
        r.rect(b.x0 + 1, b.y0 + 1, b.x1 - 1, b.y0 + 2, shade(body, 1.22));
        r.rect(b.x0 + 1, b.y1 - 2, b.x1 - 1, b.y1 - 1, shade(body, 0.72));
    }
    r.frame(b.x0, b.y0, b.x1, b.y1, INK_OUTLINE);
}

// A t outside 0 to 1 carries on past the end colours until each channel is clamped.
Rgba mix(Rgba a, Rgba b, double t) {
    auto m = [t](int x, int y) { return clamp255(int(std::lround(x + (y - x) * t))); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

Rgba with_alpha(Rgba c, int a) { return {c.r, c.g, c.b, clamp255(a)}; }

// Relies on unsigned wraparound, which is well defined, also for negative x and y after the cast.
// Separate multipliers keep (x, y) and (y, x) apart. Changing a constant changes all art seeded
// from here, and three zero inputs give 0.
uint32_t hash3(int x, int y, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B1u ^ uint32_t(x) * 0x85EBCA77u ^ uint32_t(y) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Divides 24 bits by 2^24, so the result can be 0 but never reaches 1.
double noise01(int x, int y, uint32_t seed) { return (hash3(x, y, seed) & 0xFFFFFF) / double(0x1000000); }

// 32-bit FNV-1a; empty text gives the starting value. Reading bytes as unsigned keeps the result
// equal whether or not plain char is signed.
uint32_t hash_text(const std::string& text) {
    uint32_t h = 2166136261u;
    for (unsigned char ch : text) h = (h ^ ch) * 16777619u;
    return h;
}

Rgba Raster::get(int x, int y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return {0, 0, 0, 0};
    return px_[size_t(y) * w_ + x];
}

void Raster::set(int x, int y, Rgba c) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    px_[size_t(y) * w_ + x] = c;
}

void Raster::put(int x, int y, Rgba c) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || c.a <= 0) return;
    Rgba& d = px_[size_t(y) * w_ + x];
    // An empty pixel takes the colour as it is, alpha included, so its stored black never bleeds
    // into the edge of a translucent shape.
    if (c.a >= 255 || d.a == 0) {
        d = c;
        return;
    }
    // Straight-alpha source-over, integer maths so every build gives the same bytes.
    int sa = c.a, da = d.a * (255 - sa) / 255, oa = sa + da;
    if (oa <= 0) {
        d = {0, 0, 0, 0};
        return;
    }
    // Channels are weighted by alpha, then divided by the combined alpha. Alpha 90 over alpha 90
    // gives da = 58 and oa = 148; red 8 at alpha 90 over an opaque 100 gives 67.
    d.r = (c.r * sa + d.r * da) / oa;
    d.g = (c.g * sa + d.g * da) / oa;
    d.b = (c.b * sa + d.b * da) / oa;
    d.a = oa;
}

// True for any alpha above zero, not just for full opacity.
bool Raster::opaque_any() const {
    for (const Rgba& p : px_)
        if (p.a > 0) return true;
    return false;
}

// Both rasters are aligned at the top left; with unequal sizes only the shared area is drawn.
void Raster::draw_over(const Raster& top) {
    for (int y = 0; y < std::min(h_, top.h_); ++y)
        for (int x = 0; x < std::min(w_, top.w_); ++x) put(x, y, top.get(x, y));
}

void Raster::rect(int x0, int y0, int x1, int y1, Rgba c) {
    // Clipping first keeps the loops short for boxes far outside, and an inverted box draws
    // nothing.
    x0 = std::max(0, x0), y0 = std::max(0, y0), x1 = std::min(w_, x1), y1 = std::min(h_, y1);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) put(x, y, c);
}

void Raster::frame(int x0, int y0, int x1, int y1, Rgba c) {
    if (x1 - x0 <= 0 || y1 - y0 <= 0) return;
    rect(x0, y0, x1, y0 + 1, c);
    if (y1 - 1 > y0) rect(x0, y1 - 1, x1, y1, c);
    // The sides leave out the corner rows, so a translucent colour is blended once per pixel.
    rect(x0, y0 + 1, x0 + 1, y1 - 1, c);
    if (x1 - 1 > x0) rect(x1 - 1, y0 + 1, x1, y1 - 1, c);
}

void Raster::circle(double cx, double cy, double r, Rgba c) { ellipse(cx, cy, r, r, c); }

void Raster::ellipse(double cx, double cy, double rx, double ry, Rgba c) {
    if (rx <= 0 || ry <= 0) return;
    int x0 = int(std::floor(cx - rx)), x1 = int(std::ceil(cx + rx));
    int y0 = int(std::floor(cy - ry)), y1 = int(std::ceil(cy + ry));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            // Tests pixel centres, so the position matters for small shapes: a circle of radius 1
            // covers 4 pixels around (5, 5) but a plus of 5 around (5.5, 5.5).
            double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1.0) put(x, y, c);
        }
}

void Raster::polygon(const std::vector<Point>& pts, Rgba c) {
    if (pts.size() < 3) return;
    double miny = pts[0].y, maxy = pts[0].y;
    for (const Point& p : pts) miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
    for (int y = std::max(0, int(std::floor(miny))); y <= std::min(h_ - 1, int(std::ceil(maxy))); ++y) {
        double sy = y + 0.5;
        std::vector<double> xs;
        for (size_t i = 0; i < pts.size(); ++i) {
            const Point& a = pts[i];
            const Point& b = pts[(i + 1) % pts.size()];
            // Each edge includes its upper end and leaves out its lower one. A vertex on the
            // scanline is therefore not counted twice, crossings come in pairs, and horizontal
            // edges never reach the division.
            if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy))
                xs.push_back(a.x + (sy - a.y) / (b.y - a.y) * (b.x - a.x));
        }
        std::sort(xs.begin(), xs.end());
        // Fills between pairs of crossings where the pixel centre lies inside: 2.3 to 5.5 paints
        // pixels 2, 3 and 4. Polygons that share an edge do not both paint its pixels.
        for (size_t i = 0; i + 1 < xs.size(); i += 2)
            for (int x = int(std::ceil(xs[i] - 0.5)); x < int(std::ceil(xs[i + 1] - 0.5)); ++x) put(x, y, c);
    }
}

// Bresenham stepping with dy held negative, so one error term serves all directions. Both end
// pixels are painted, and equal ends give one pixel.
void Raster::line(int x0, int y0, int x1, int y1, Rgba c) {
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (int guard = 0; guard < 100000; ++guard) {
        put(x0, y0, c);
        if (x0 == x1 && y0 == y1) break;
        int e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
    }
}

bool Raster::save_png_doubled(const std::string& path) const {
    int W = w_ * 2, H = h_ * 2;
    std::vector<uint8_t> rgba(size_t(W) * H * 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const Rgba& p = px_[size_t(y / 2) * w_ + x / 2];
            uint8_t* o = &rgba[(size_t(y) * W + x) * 4];
            // Fully transparent pixels are stored as zero so equal images give equal bytes.
            if (p.a == 0) {
                o[0] = o[1] = o[2] = o[3] = 0;
            } else {
                o[0] = uint8_t(p.r), o[1] = uint8_t(p.g), o[2] = uint8_t(p.b), o[3] = uint8_t(p.a);
            }
        }
    return write_png(path, W, H, rgba);
}

static void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24)), out.push_back(uint8_t(v >> 16)), out.push_back(uint8_t(v >> 8)),
        out.push_back(uint8_t(v));
}

static void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put_u32(out, uint32_t(data.size()));
    // Taken after the length field, because the checksum covers the type and data but not the
    // length.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0L, out.data() + start, uInt(out.size() - start));
    put_u32(out, uint32_t(crc));
}

bool write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * height * 4) return false;
    size_t stride = size_t(width) * 4;
    std::vector<uint8_t> filtered;
    filtered.reserve((stride + 1) * height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = &rgba[y * stride];
        const uint8_t* up = y > 0 ? &rgba[(y - 1) * stride] : nullptr;
        // Doubled rows repeat the row above exactly: the Up filter turns them into zeros.
        if (up && std::equal(row, row + stride, up)) {
            // Filter type 2 is Up.
            filtered.push_back(2);
            filtered.insert(filtered.end(), stride, 0);
            continue;
        }
        filtered.push_back(1);  // Sub
        // Stores the difference from the same channel one pixel to the left, modulo 256: 10 after
        // 250 is stored as 16. The first pixel has no neighbour and is stored unchanged.
        for (size_t i = 0; i < stride; ++i) filtered.push_back(uint8_t(row[i] - (i >= 4 ? row[i - 4] : 0)));
    }
    uLongf bound = compressBound(uLong(filtered.size()));
    std::vector<uint8_t> z(bound);
    // bound goes in as the capacity and comes back as the compressed size, hence the resize.
    if (compress2(z.data(), &bound, filtered.data(), uLong(filtered.size()), 6) != Z_OK) return false;
    z.resize(bound);

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put_u32(ihdr, uint32_t(width));
    put_u32(ihdr, uint32_t(height));
    // 8 bits per channel, colour type 6 (RGBA), then default compression, filtering and no
    // interlacing.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    put_chunk(out, "IHDR", ihdr);
    put_chunk(out, "IDAT", z);
    put_chunk(out, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first in the expression so that the file is closed even after a short write; it
    // also reports errors from flushing the buffer.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

}  // namespace forge
