/*
 * Holds a picture as tightly packed RGBA8 rows, converts it from and to PNG with stb, and reads or
 * writes single pixels. Loading from a path reads the whole file and passes it to the in-memory
 * loader, so both share its checks. Pixel access tests the coordinates first, because pixel_ptr
 * itself checks nothing.
 */
#include "plume/image.hpp"

#include <stb_image.h>
#include <stb_image_write.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace plume {

Image Image::create(int width, int height, Color fill_color) {
    Image img;
    if (width <= 0 || height <= 0) return img;
    img.width_ = width;
    img.height_ = height;
    // Widening to size_t before multiplying avoids int overflow: 30000 x 30000 x 4 is
    // 3,600,000,000 bytes.
    img.pixels_.assign(size_t(width) * size_t(height) * 4, 0);
    img.fill(fill_color);
    return img;
}

void Image::fill(Color c) {
    const uint8_t px[4] = {color_channel_to_u8(c.r), color_channel_to_u8(c.g), color_channel_to_u8(c.b),
                           color_channel_to_u8(c.a)};
    if (is_empty()) return;
    // One row pixel by pixel, then whole rows: a full frame is cleared at memory speed.
    const size_t row_bytes = size_t(width_) * 4;
    // For a 3 x 2 image this writes offsets 0, 4 and 8, and the next loop copies those 12 bytes to
    // offset 12.
    for (size_t i = 0; i < row_bytes; i += 4) std::memcpy(&pixels_[i], px, 4);
    for (size_t off = row_bytes; off < pixels_.size(); off += row_bytes)
        std::memcpy(&pixels_[off], pixels_.data(), row_bytes);
}

bool Image::load_png_from_memory(const uint8_t* data, size_t size) {
    // stb takes the length as an int, so a larger buffer is refused before the cast could mangle
    // it.
    if (data == nullptr || size == 0 || size > size_t(INT_MAX)) return false;
    int w = 0, h = 0, channels = 0;
    // The final 4 asks for RGBA output whatever the file holds; `channels` receives the file's own
    // count.
    stbi_uc* decoded = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
    if (decoded == nullptr) return false;
    if (w <= 0 || h <= 0) {
        stbi_image_free(decoded);
        return false;
    }
    width_ = w;
    height_ = h;
    pixels_.assign(decoded, decoded + size_t(w) * size_t(h) * 4);
    stbi_image_free(decoded);
    return true;
}

bool Image::load_png_from_memory(const uint8_t* data, size_t size, int max_side) {
    if (data == nullptr || size == 0 || size > size_t(INT_MAX)) return false;
    int w = 0, h = 0, channels = 0;
    // Parses only the header, which needs no pixel buffer; the call below then decodes from the
    // start.
    if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels)) return false;
    if (w <= 0 || h <= 0 || w > max_side || h > max_side) return false;
    return load_png_from_memory(data, size);
}

bool Image::load_png(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return load_png_from_memory(bytes.data(), bytes.size());
}

bool Image::save_png(const std::string& path) const {
    if (is_empty()) return false;
    return stbi_write_png(path.c_str(), width_, height_, 4, pixels_.data(), width_ * 4) != 0;
}

std::vector<uint8_t> Image::save_png_to_memory() const {
    std::vector<uint8_t> out;
    if (is_empty()) return out;
    auto sink = [](void* ctx, void* data, int size) {
        auto* v = static_cast<std::vector<uint8_t>*>(ctx);
        const auto* p = static_cast<const uint8_t*>(data);
        v->insert(v->end(), p, p + size);
    };
    if (stbi_write_png_to_func(sink, &out, width_, height_, 4, pixels_.data(), width_ * 4) == 0) out.clear();
    return out;
}

Color Image::get_pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::transparent();
    const uint8_t* p = pixel_ptr(x, y);
    return Color::from_rgba8(p[0], p[1], p[2], p[3]);
}

void Image::set_pixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = pixel_ptr(x, y);
    p[0] = color_channel_to_u8(c.r);
    p[1] = color_channel_to_u8(c.g);
    p[2] = color_channel_to_u8(c.b);
    p[3] = color_channel_to_u8(c.a);
}

float Image::alpha_at(Vector2 point) const {
    // NaN would slip through the range test below, since its comparisons are false, and reach the
    // int cast.
    if (!point.is_finite()) return 0.0f;
    // Floor sends -0.5 to -1, outside the image, where a plain cast would give pixel 0. The range
    // test stays in double because a huge coordinate does not fit an int.
    const double fx = std::floor(double(point.x)), fy = std::floor(double(point.y));
    if (fx < 0 || fy < 0 || fx >= width_ || fy >= height_) return 0.0f;
    return pixel_ptr(int(fx), int(fy))[3] / 255.0f;
}

}  // namespace plume
