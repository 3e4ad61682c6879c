#pragma once
// A small software rasteriser for the forge. Rooms are painted at half the canvas resolution
// (one art pixel = 2 x 2 logical units) and written doubled, which gives the chunky pixel-art look
// and keeps the PNGs small. Everything here is deterministic: no clocks, no threads, no libc rand.
#include <cstdint>
#include <string>
#include <vector>

namespace forge {

struct Rgba {
    int r = 0, g = 0, b = 0, a = 255;
};

Rgba hex(const std::string& text, Rgba fallback = {255, 0, 255, 255});
Rgba shade(Rgba c, double f);        // f < 1 darkens, f > 1 lightens toward white
Rgba mix(Rgba a, Rgba b, double t);  // t = 0 gives a
Rgba with_alpha(Rgba c, int a);

// Integer hash noise: the same inputs give the same value on every machine.
uint32_t hash3(int x, int y, uint32_t seed);
double noise01(int x, int y, uint32_t seed);
uint32_t hash_text(const std::string& text);

struct Point {
    double x = 0, y = 0;
};

// A pixel rectangle the painters lay panels and props out in.
struct Box {
    int x0, y0, x1, y1;
    int w() const { return x1 - x0; }
    int h() const { return y1 - y0; }
    int cx() const { return (x0 + x1) / 2; }
    int cy() const { return (y0 + y1) / 2; }
    Box inset(int d) const { return {x0 + d, y0 + d, x1 - d, y1 - d}; }
};

class Raster {
public:
    Raster(int w, int h) : w_(w), h_(h), px_(size_t(w) * h, Rgba{0, 0, 0, 0}) {}
    int width() const { return w_; }
    int height() const { return h_; }
    Rgba get(int x, int y) const;
    void put(int x, int y, Rgba c);  // source-over blend
    void set(int x, int y, Rgba c);  // replace
    bool opaque_any() const;
    void draw_over(const Raster& top);  // composites another raster of the same size

    // Art-pixel primitives (ends exclusive).
    void rect(int x0, int y0, int x1, int y1, Rgba c);
    void frame(int x0, int y0, int x1, int y1, Rgba c);  // 1-pixel border inside the box
    void circle(double cx, double cy, double r, Rgba c);
    void ellipse(double cx, double cy, double rx, double ry, Rgba c);
    void polygon(const std::vector<Point>& pts, Rgba c);
    void line(int x0, int y0, int x1, int y1, Rgba c);

    // Doubles every pixel and writes an RGBA PNG; false on any I/O failure.
    bool save_png_doubled(const std::string& path) const;
    const std::vector<Rgba>& pixels() const { return px_; }

private:
    int w_, h_;
    std::vector<Rgba> px_;
};

// The line every painted shape is outlined in.
inline constexpr Rgba INK_OUTLINE{0x1d, 0x1b, 0x24, 255};

// The art's shaded block: body, light top edge, dark bottom edge, outline.
void shaded_block(Raster& r, Box b, Rgba body);

// Writes width x height RGBA8 rows (row-major) as a PNG with zlib.
bool write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace forge
