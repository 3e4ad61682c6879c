/*
 * Measures and renders texts through one lazily built state that holds the open fonts and the text
 * cache. A call clamps its size, then looks the text up; a new entry is measured at once, but its
 * picture waits until text_texture asks for it, so texts that are merely measured cost no
 * rendering. Fonts open on first use per size, normally from one shared copy of the file. When no
 * font can be used, sizes come from fixed ratios and the picture is null.
 */
#include "plume/text.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <array>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <unordered_map>

#include "plume/log.hpp"
#include "plume/resources.hpp"

namespace plume {

namespace {

constexpr const char* DEFAULT_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* FONT_FILE_NAME = "DejaVuSans.ttf";

std::string find_font_file() {
    std::error_code ec;
    const std::string candidates[] = {
        DEFAULT_FONT,
        "/usr/share/fonts/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/TTF/DejaVuSans.ttf",
        "/usr/local/share/fonts/DejaVuSans.ttf",
        resource_path(std::string("fonts/") + FONT_FILE_NAME),
    };
    for (const std::string& c : candidates)
        if (!c.empty() && std::filesystem::is_regular_file(c, ec)) return c;
    // Last resorts: DejaVu Sans anywhere under the font folders, then any TrueType font.
    std::string any_ttf;
    for (const char* root : {"/usr/share/fonts", "/usr/local/share/fonts"}) {
        if (!std::filesystem::is_directory(root, ec)) continue;
        std::filesystem::recursive_directory_iterator it(
            root, std::filesystem::directory_options::skip_permission_denied, ec),
            end;
        for (; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            const std::filesystem::path& p = it->path();
            if (p.filename() == FONT_FILE_NAME) return p.string();
            // Kept across both folders, so DejaVu Sans under the second still wins over another
            // font under the first.
            if (any_ttf.empty() && p.extension() == ".ttf") any_ttf = p.string();
        }
        ec.clear();
    }
    return any_ttf;
}

struct Entry {
    std::string key;
    float width = 0.0f;
    bool rendered = false;
    std::shared_ptr<Texture> texture;
};

struct TextState {
    bool initialised = false;
    bool ttf_ok = false;
    std::string path;
    // The font file read once: every size opens from memory, where the first frame would otherwise
    // read the file again for each size in thousands of small seeks and reads.
    std::string font_data;
    std::array<TTF_Font*, MAX_FONT_SIZE + 1> fonts{};
    // Remembers a size that would not open, so it is not tried again on every call.
    std::array<bool, MAX_FONT_SIZE + 1> font_failed{};

    std::list<Entry> lru;  // most recent first
    // Points into lru. List iterators stay valid when entries are moved to the front or others go,
    // so a key has to be erased here just when its own entry is removed.
    std::unordered_map<std::string, std::list<Entry>::iterator> index;
    size_t capacity = DEFAULT_TEXT_CACHE_CAPACITY;
    uint64_t hits = 0;
    uint64_t misses = 0;
    std::string scratch;

    // Fonts close before TTF_Quit, and font_data, which they read from, outlives this body because
    // members are destroyed after it.
    ~TextState() {
        lru.clear();
        index.clear();
        for (TTF_Font*& f : fonts) {
            if (f) TTF_CloseFont(f);
            f = nullptr;
        }
        if (ttf_ok) TTF_Quit();
    }

    void init() {
        if (initialised) return;
        // Set before the work, so a failed start is neither repeated nor reported again.
        initialised = true;
        path = find_font_file();
        if (path.empty()) {
            print_error("Plume: no TrueType font found; texts are measured by estimate and not drawn");
            return;
        }
        ttf_ok = TTF_Init() == 0;
        if (!ttf_ok) {
            print_error(std::string("Plume: font engine failed to start: ") + TTF_GetError());
            path.clear();
            return;
        }
        std::ifstream in(path, std::ios::binary);
        font_data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) font_data.clear();
    }

    TTF_Font* open_font(int size) {
        // SDL takes the length as an int, so a file too large for one opens by path, as does one
        // that could not be read.
        if (font_data.empty() || font_data.size() > size_t(INT32_MAX)) return TTF_OpenFont(path.c_str(), size);
        // The font closes its reader with itself.
        SDL_RWops* reader = SDL_RWFromConstMem(font_data.data(), int(font_data.size()));
        return reader ? TTF_OpenFontRW(reader, 1, size) : TTF_OpenFont(path.c_str(), size);
    }

    TTF_Font* font(int size) {
        init();
        if (!ttf_ok) return nullptr;
        size = clamp_font_size(size);
        if (!fonts[size] && !font_failed[size]) {
            fonts[size] = open_font(size);
            font_failed[size] = fonts[size] == nullptr;
        }
        return fonts[size];
    }

    // The size goes first as a single byte, which holds the clamped 6..66: "Hi" at 12 gives byte
    // 12, then H and i. The same text at two sizes thus gets two entries. The result is scratch
    // itself, valid until the next call.
    const std::string& make_key(std::string_view text, int size) {
        scratch.clear();
        scratch.push_back(static_cast<char>(size));
        scratch.append(text);
        return scratch;
    }

    Entry& lookup(std::string_view text, int size, bool& found) {
        const std::string& key = make_key(text, size);
        auto it = index.find(key);
        if (it != index.end()) {
            found = true;
            if (it->second != lru.begin()) lru.splice(lru.begin(), lru, it->second);
            return *it->second;
        }
        found = false;
        Entry e;
        e.key = key;
        e.width = measure(text, size);
        lru.push_front(std::move(e));
        index.emplace(lru.front().key, lru.begin());
        // The new entry is at the front and evict() spares the last one left, so the reference
        // returned here holds until a later eviction or clear removes the entry.
        evict();
        return lru.front();
    }

    void evict() {
        while (lru.size() > capacity && lru.size() > 1) {
            // Erased while the entry still exists, since its key is read from it.
            index.erase(lru.back().key);
            lru.pop_back();
        }
    }

    float measure(std::string_view text, int size) {
        if (text.empty()) return 0.0f;
        if (TTF_Font* f = font(size)) {
            int w = 0, h = 0;
            const std::string s(text);
            if (TTF_SizeUTF8(f, s.c_str(), &w, &h) == 0) return static_cast<float>(w);
        }
        // Estimate: bytes of the form 10xxxxxx continue a UTF-8 character and are not counted.
        // "añb" is 4 bytes but 3 code points, so at size 10 it is 3 * 10 * 0.56 = 16.8 wide.
        size_t code_points = 0;
        for (unsigned char c : text)
            if ((c & 0xC0) != 0x80) ++code_points;
        return static_cast<float>(code_points) * size * 0.56f;
    }

    std::shared_ptr<Texture> render(std::string_view text, int size) {
        TTF_Font* f = font(size);
        if (!f) return nullptr;
        const std::string s(text);
        SDL_Surface* surf = TTF_RenderUTF8_Blended(f, s.c_str(), SDL_Color{255, 255, 255, 255});
        if (!surf) return nullptr;
        // RGBA32 is red, green, blue, alpha in byte order on any machine, so alpha sits at offset
        // 3 below.
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surf, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(surf);
        if (!rgba) return nullptr;
        Image img = Image::create(rgba->w, rgba->h);
        if (!img.is_empty() && SDL_LockSurface(rgba) == 0) {
            for (int y = 0; y < rgba->h; ++y) {
                // Rows are stepped by pitch, as SDL may pad them beyond w * 4 bytes.
                const auto* src = static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * rgba->pitch;
                uint8_t* dst = img.pixel_ptr(0, y);
                for (int x = 0; x < rgba->w; ++x) {
                    // Coverage lives in alpha; colour is forced white so the tint is the colour.
                    dst[x * 4 + 0] = dst[x * 4 + 1] = dst[x * 4 + 2] = 255;
                    dst[x * 4 + 3] = src[x * 4 + 3];
                }
            }
            SDL_UnlockSurface(rgba);
        }
        SDL_FreeSurface(rgba);
        return Texture::create(std::move(img));
    }
};

TextState& state() {
    static TextState s;
    return s;
}

}  // namespace

bool text_available() { return state().font(MIN_FONT_SIZE) != nullptr; }

std::string font_path() {
    state().init();
    return state().path;
}

Vector2 string_size(std::string_view text, int size) {
    size = clamp_font_size(size);
    const float h = font_height(size);
    if (text.empty()) return {0.0f, h};
    bool found = false;
    return {state().lookup(text, size, found).width, h};
}

float font_ascent(int size) {
    size = clamp_font_size(size);
    if (TTF_Font* f = state().font(size)) return static_cast<float>(TTF_FontAscent(f));
    // At size 20 this gives round(18.6) = 19, beside an estimated height of round(23.4) = 23.
    return std::round(size * 0.93f);
}

float font_height(int size) {
    size = clamp_font_size(size);
    if (TTF_Font* f = state().font(size)) return static_cast<float>(TTF_FontHeight(f));
    return std::round(size * 1.17f);
}

std::shared_ptr<Texture> text_texture(std::string_view text, int size) {
    if (text.empty()) return nullptr;
    size = clamp_font_size(size);
    TextState& s = state();
    bool found = false;
    Entry& e = s.lookup(text, size, found);
    if (e.rendered) {
        ++s.hits;
        return e.texture;
    }
    ++s.misses;
    // Marked before rendering, so a text that cannot be rendered gives null from here on as a hit
    // instead of being tried again.
    e.rendered = true;
    e.texture = s.render(text, size);
    return e.texture;
}

TextCacheStats text_cache_stats() {
    const TextState& s = state();
    return {s.lru.size(), s.capacity, s.hits, s.misses};
}

void set_text_cache_capacity(size_t capacity) {
    TextState& s = state();
    s.capacity = capacity == 0 ? 1 : capacity;
    s.evict();
}

// Textures already handed out live on through their shared_ptr; open fonts and the capacity stay.
void clear_text_cache() {
    TextState& s = state();
    s.lru.clear();
    s.index.clear();
    s.hits = s.misses = 0;
}

}  // namespace plume
