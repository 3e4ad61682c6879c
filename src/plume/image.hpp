#pragma once
// RGBA8 pixels in memory. Needs no display: the server reads collision masks with it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plume/math.hpp"

namespace plume {

class Image {
public:
    Image() = default;
    // A w x h image filled with `fill`; sizes of 0 or less give an empty image.
    static Image create(int width, int height, Color fill = Color::transparent());

    // Decoding replaces the pixels only on success; false leaves the image as it was.
    bool load_png(const std::string& path);
    bool load_png_from_memory(const uint8_t* data, size_t size);
    // The same, refusing before decoding a picture wider or taller than max_side pixels.
    bool load_png_from_memory(const uint8_t* data, size_t size, int max_side);
    bool save_png(const std::string& path) const;
    std::vector<uint8_t> save_png_to_memory() const;  // empty on failure

    int width() const { return width_; }
    int height() const { return height_; }
    Vector2 size() const { return {width_, height_}; }
    bool is_empty() const { return width_ <= 0 || height_ <= 0; }

    // Reads outside the image give transparent black; writes outside are ignored.
    Color get_pixel(int x, int y) const;
    void set_pixel(int x, int y, Color c);
    // Alpha (0..1) of the pixel under a point in pixel units, no filtering; 0 outside.
    float alpha_at(Vector2 point) const;
    void fill(Color c);

    // Row-major RGBA8, width * height * 4 bytes.
    const uint8_t* data() const { return pixels_.data(); }
    uint8_t* data() { return pixels_.data(); }
    const uint8_t* pixel_ptr(int x, int y) const { return pixels_.data() + (size_t(y) * width_ + x) * 4; }
    uint8_t* pixel_ptr(int x, int y) { return pixels_.data() + (size_t(y) * width_ + x) * 4; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
};

inline uint8_t color_channel_to_u8(float v) {
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

}  // namespace plume
