#pragma once
// Text in the default font (DejaVu Sans) through SDL_ttf. Each text and size is rendered once into
// a white picture with coverage in alpha, kept in a bounded LRU cache and tinted when drawn.
// Works without a display (no video subsystem is needed).
//
// Main thread only: fonts open lazily on first use and the cache takes no lock.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "plume/math.hpp"
#include "plume/texture.hpp"

namespace plume {

constexpr int MIN_FONT_SIZE = 6;
constexpr int MAX_FONT_SIZE = 66;
constexpr size_t DEFAULT_TEXT_CACHE_CAPACITY = 1024;

inline int clamp_font_size(int size) {
    return size < MIN_FONT_SIZE ? MIN_FONT_SIZE : (size > MAX_FONT_SIZE ? MAX_FONT_SIZE : size);
}

// True when a font file was found and opens.
bool text_available();
// The font file in use, "" when none was found.
std::string font_path();

// Width of the text and the font's line height, in canvas units; sizes are clamped to 6..66.
// Without a font the width is estimated from the code points so layouts still work.
Vector2 string_size(std::string_view text, int size);
float font_ascent(int size);
float font_height(int size);

// The cached white picture of `text`, baseline at font_ascent(size) from its top; nullptr for an
// empty text or when nothing can be rendered.
std::shared_ptr<Texture> text_texture(std::string_view text, int size);

struct TextCacheStats {
    size_t entries = 0;
    size_t capacity = 0;
    uint64_t hits = 0;
    uint64_t misses = 0;  // renders
};
TextCacheStats text_cache_stats();
void set_text_cache_capacity(size_t capacity);
void clear_text_cache();

}  // namespace plume
