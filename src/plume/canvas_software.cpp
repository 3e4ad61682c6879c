#include "plume/canvas_software.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <variant>

#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define PLUME_AVX2_BLEND 1
#endif

namespace plume {

namespace {

constexpr int PREFETCH_ROWS = 4;

static_assert(TexelCoverage::CLEAR == 0, "eight clear texel groups read as one zero word");
static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian RGBA words");

// a * b / 255, rounded, for 0..255 inputs.
inline uint32_t mul255(uint32_t a, uint32_t b) {
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

inline uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | (g << 8) | (b << 16) | (a << 24); }

inline uint32_t load_px(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Straight-alpha "over" of one (already tinted) source pixel onto d. Over an opaque destination (the
// usual cleared frame) it is the plain lerp; over a translucent one the colour is renormalised by the
// resulting alpha so a colour drawn on transparency keeps its hue.
inline void blend_one(uint8_t* d, uint32_t src) {
    const uint32_t a = src >> 24;
    if (a == 0) return;
    if (a == 255) {
        std::memcpy(d, &src, 4);
        return;
    }
    const uint32_t ia = 255 - a;
    const uint32_t dv = load_px(d);
    const uint32_t da = dv >> 24;
    uint32_t out;
    if (da == 255) {
        auto ch = [&](uint32_t s, uint32_t dd) { return ((s * a + dd * ia) * 257 + 32896) >> 16; };
        out = pack(ch(src & 255, dv & 255), ch((src >> 8) & 255, (dv >> 8) & 255),
                   ch((src >> 16) & 255, (dv >> 16) & 255), 255);
    } else {
        const uint32_t dw = da * ia;        // destination weight, 0..255*255
        const uint32_t den = a * 255 + dw;  // resulting alpha * 255, never 0 here
        auto ch = [&](uint32_t s, uint32_t dd) { return (s * a * 255 + dd * dw + den / 2) / den; };
        out = pack(ch(src & 255, dv & 255), ch((src >> 8) & 255, (dv >> 8) & 255),
                   ch((src >> 16) & 255, (dv >> 16) & 255), (den + 127) / 255);
    }
    std::memcpy(d, &out, 4);
}

inline uint32_t tint_px(uint32_t t, uint32_t tr, uint32_t tg, uint32_t tb, uint32_t ta) {
    return pack(mul255(t & 255, tr), mul255((t >> 8) & 255, tg), mul255((t >> 16) & 255, tb), mul255(t >> 24, ta));
}

// The colour texels are multiplied by; white leaves them as they are.
struct Tint {
    uint32_t r, g, b, a;
    explicit Tint(uint32_t word) : r(word & 255), g((word >> 8) & 255), b((word >> 16) & 255), a(word >> 24) {}
    bool plain() const { return r == 255 && g == 255 && b == 255 && a == 255; }
    uint32_t apply(uint32_t texel) const { return tint_px(texel, r, g, b, a); }
};

// Texel sources of a span: one(i) is the i-th source pixel, four(i) pixels i..i+3 as one vector.
struct RunTexels {  // consecutive pixels in memory
    const uint8_t* p;
    uint32_t one(int i) const { return load_px(p + i * 4); }
#if defined(__SSE2__)
    __m128i four(int i) const { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i * 4)); }
#endif
};

struct ColumnTexels {  // one texel row sampled at given columns
    const uint8_t* row;
    const int* cols;
    uint32_t one(int i) const { return load_px(row + cols[i] * 4); }
#if defined(__SSE2__)
    __m128i four(int i) const { return _mm_set_epi32(int(one(i + 3)), int(one(i + 2)), int(one(i + 1)), int(one(i))); }
#endif
};

template <class Fetch>
struct FetchedTexels {  // any sampling, one pixel at a time
    Fetch fetch;
    uint32_t one(int i) const { return fetch(i); }
#if defined(__SSE2__)
    __m128i four(int i) const {
        return _mm_set_epi32(int(fetch(i + 3)), int(fetch(i + 2)), int(fetch(i + 1)), int(fetch(i)));
    }
#endif
};

// The texels of another source from pixel k on: the tail a wider loop left over.
template <class Texels>
struct ShiftedTexels {
    const Texels& src;
    int k;
    uint32_t one(int i) const { return src.one(i + k); }
#if defined(__SSE2__)
    __m128i four(int i) const { return src.four(i + k); }
#endif
};

// The reference every wider path must match: one pixel at a time, nothing skipped by kind.
template <class Texels>
void blend_one_at_a_time(uint8_t* d, const Texels& src, int n, const Tint& tint) {
    const bool plain = tint.plain();
    for (int i = 0; i < n; ++i) {
        const uint32_t si = src.one(i);
        blend_one(d + i * 4, plain ? si : tint.apply(si));
    }
}

#if defined(__SSE2__)
// Rounded x / 255 in every 16-bit lane, for x up to 255 * 255.
inline __m128i div255(__m128i x) { return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257)); }

inline bool all_alpha_is(__m128i px, __m128i alpha_value) {
    const __m128i a = _mm_and_si128(px, _mm_set1_epi32(int(0xFF000000u)));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(a, alpha_value)) == 0xFFFF;
}
inline bool all_opaque(__m128i px) { return all_alpha_is(px, _mm_set1_epi32(int(0xFF000000u))); }
inline bool all_clear(__m128i px) { return all_alpha_is(px, _mm_setzero_si128()); }

// Two source pixels per vector (16-bit r, g, b, a lanes) over four opaque destination pixels. The
// result stays opaque: the alpha lane mixes 255 with the destination's 255.
inline __m128i over_opaque(__m128i slo, __m128i shi, __m128i dst) {
    const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi16(255);
    const __m128i rgb_lanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i alpha_lanes = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    const __m128i alo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(slo, 0xFF), 0xFF);
    const __m128i ahi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(shi, 0xFF), 0xFF);
    slo = _mm_or_si128(_mm_and_si128(slo, rgb_lanes), alpha_lanes);
    shi = _mm_or_si128(_mm_and_si128(shi, rgb_lanes), alpha_lanes);
    const __m128i dlo = _mm_unpacklo_epi8(dst, zero), dhi = _mm_unpackhi_epi8(dst, zero);
    const __m128i olo =
        div255(_mm_add_epi16(_mm_mullo_epi16(slo, alo), _mm_mullo_epi16(dlo, _mm_sub_epi16(c255, alo))));
    const __m128i ohi =
        div255(_mm_add_epi16(_mm_mullo_epi16(shi, ahi), _mm_mullo_epi16(dhi, _mm_sub_epi16(c255, ahi))));
    return _mm_packus_epi16(olo, ohi);
}
#endif

// Blends n source pixels times the tint over the destination span, four at a time. Clear groups are
// skipped without touching the destination and opaque ones stored as they are; OPAQUE_DEST promises an
// opaque destination, so its alpha needs no look. Without LOOK (over an opaque destination) every group
// is mixed: for texels known to be partly see-through, the looks would only cost.
template <bool PLAIN, bool OPAQUE_DEST, class Texels, bool LOOK = true>
[[gnu::always_inline]] inline void blend_texels_with(uint8_t* d, const Texels& src, int n, const Tint& tint) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i tint16 = _mm_set_epi16(short(tint.a), short(tint.b), short(tint.g), short(tint.r), short(tint.a),
                                         short(tint.b), short(tint.g), short(tint.r));
    for (; i + 4 <= n; i += 4) {
        const __m128i s = src.four(i);
        if (LOOK && all_clear(s)) continue;
        const bool opaque = LOOK && all_opaque(s);
        uint8_t* di = d + i * 4;
        if (PLAIN && opaque) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(di), s);
            continue;
        }
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(di));
        if (!OPAQUE_DEST && !all_opaque(dst)) {
            for (int k = 0; k < 4; ++k) {
                const uint32_t sk = src.one(i + k);
                blend_one(di + k * 4, PLAIN ? sk : tint.apply(sk));
            }
            continue;
        }
        __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
        if (!PLAIN) {
            slo = div255(_mm_mullo_epi16(slo, tint16));
            shi = div255(_mm_mullo_epi16(shi, tint16));
            if (opaque && tint.a == 255) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(di), _mm_packus_epi16(slo, shi));
                continue;
            }
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(di), over_opaque(slo, shi, dst));
    }
#endif
    for (; i < n; ++i) {
        const uint32_t si = src.one(i);
        blend_one(d + i * 4, PLAIN ? si : tint.apply(si));
    }
}

// One colour over n destination pixels: stored when opaque, else mixed with the colour's products
// worked out once.
template <bool OPAQUE_DEST>
void fill_solid_with(uint8_t* d, int n, uint32_t color) {
    const uint32_t a = color >> 24;
    if (a == 0) return;
    int i = 0;
#if defined(__SSE2__)
    const __m128i c = _mm_set1_epi32(int(color));
    if (a == 255) {
        for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 4), c);
    } else {
        const __m128i zero = _mm_setzero_si128();
        const short r = short((color & 255) * a), g = short(((color >> 8) & 255) * a),
                    b = short(((color >> 16) & 255) * a);
        const short al = short(255 * a);
        const __m128i weighted = _mm_set_epi16(al, b, g, r, al, b, g, r);
        const __m128i keep = _mm_set1_epi16(short(255 - a));
        for (; i + 4 <= n; i += 4) {
            uint8_t* di = d + i * 4;
            const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(di));
            if (!OPAQUE_DEST && !all_opaque(dst)) {
                for (int k = 0; k < 4; ++k) blend_one(di + k * 4, color);
                continue;
            }
            const __m128i dlo = _mm_unpacklo_epi8(dst, zero), dhi = _mm_unpackhi_epi8(dst, zero);
            const __m128i olo = div255(_mm_add_epi16(weighted, _mm_mullo_epi16(dlo, keep)));
            const __m128i ohi = div255(_mm_add_epi16(weighted, _mm_mullo_epi16(dhi, keep)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(di), _mm_packus_epi16(olo, ohi));
        }
    }
#endif
    for (; i < n; ++i) blend_one(d + i * 4, color);
}

inline uint32_t u8(float v) { return color_channel_to_u8(v); }
inline uint32_t color_px(Color c) { return pack(u8(c.r), u8(c.g), u8(c.b), u8(c.a)); }

// Pixel index range [first, last) whose centres lie in [lo, hi).
inline void pixel_span(double lo, double hi, int limit, int& first, int& last) {
    const double f = std::ceil(lo - 0.5), l = std::ceil(hi - 0.5);
    first = f < 0 ? 0 : (f > limit ? limit : int(f));
    last = l < 0 ? 0 : (l > limit ? limit : int(l));
}

// Interpolates one attribute linearly over the triangle: value = base + dx * x + dy * y.
struct Plane {
    double dx = 0, dy = 0, base = 0;
    void set(const CanvasVertex* v[3], double f0, double f1, double f2, double det) {
        const double x0 = v[0]->pos.x, y0 = v[0]->pos.y;
        const double x1 = v[1]->pos.x - x0, y1 = v[1]->pos.y - y0;
        const double x2 = v[2]->pos.x - x0, y2 = v[2]->pos.y - y0;
        dx = ((f1 - f0) * y2 - (f2 - f0) * y1) / det;
        dy = ((f2 - f0) * x1 - (f1 - f0) * x2) / det;
        base = f0 - dx * x0 - dy * y0;
    }
    double at(double x, double y) const { return base + dx * x + dy * y; }
};

// A polygon edge with its endpoints ordered by y, so an edge shared by two shapes gives the same x bit
// for bit in both and its pixels go to exactly one of them.
struct RowEdge {
    double x0, y0, x1, y1;
    RowEdge() = default;
    RowEdge(Vector2 p, Vector2 q) {
        const Vector2 a = p.y < q.y ? p : q, b = p.y < q.y ? q : p;
        x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
    }
    bool crosses(double yc) const { return yc >= y0 && yc < y1; }
    double x_at(double yc) const { return x0 + (yc - y0) * (x1 - x0) / (y1 - y0); }
};

// The pixels of row centre `yc` between the leftmost and rightmost of the edges it crosses; false
// when the row covers none.
inline bool row_span(const RowEdge* edges, int count, double yc, int limit, int& px0, int& px1) {
    double xl = 1e300, xr = -1e300;
    for (int e = 0; e < count; ++e) {
        if (!edges[e].crosses(yc)) continue;
        const double x = edges[e].x_at(yc);
        xl = std::min(xl, x);
        xr = std::max(xr, x);
    }
    if (!(xl < xr)) return false;
    pixel_span(xl, xr, limit, px0, px1);
    return px1 > px0;
}

inline int floor_int(double v) {
    const int i = int(v);
    return i - (double(i) > v);
}

// A picture drawn at its own size samples the texels after its first one by one, with no need to work
// out each column (or row): when the start and the sums are exact in a double (both multiples of 2^-26
// below 2^24), texel i is the first plus i, and none is clamped.
inline bool own_size_span(double x0, double u0, double du, int px0, int n, int tx_lo, int tx_hi, int& first) {
    if (du != 1.0) return false;
    constexpr double LIMIT = 16777216.0;
    auto exact = [](double v) {
        const double scaled = std::ldexp(v, 26);
        return std::fabs(v) < LIMIT && scaled == std::floor(scaled);
    };
    if (!exact(x0) || !exact(u0)) return false;
    first = floor_int(u0 + (px0 + 0.5 - x0) * du);
    return first >= tx_lo && first + (n - 1) <= tx_hi;
}

// What every row of an axis-aligned textured quad shares.
struct QuadRows {
    const Image* texture;
    const TexelCoverage* coverage;
    const int* cols;  // texel column of each pixel
    int n;
    const Tint* tint;
    double v0, y0, dv;
    int ty_lo, ty_hi;
    int first_row = -1;  // the texel row of pixel row row0 when drawn at its own size, else -1
    int row0 = 0;
    bool cols_descending = false;  // mirrored: the columns fall from left to right
};

// The pixels [i0, i1) of a stretched row whose texel columns lie in that texel row's ink: the rest
// sample clear texels and would leave the destination as it is. False when none do.
inline bool ink_pixels(const QuadRows& q, int ty, int& i0, int& i1) {
    const int first = q.coverage->ink[size_t(ty)].first, end = q.coverage->ink[size_t(ty)].second;
    if (first >= end) return false;
    const int* c = q.cols;
    if (!q.cols_descending) {
        i0 = int(std::lower_bound(c, c + q.n, first) - c);
        i1 = int(std::lower_bound(c + i0, c + q.n, end) - c);
    } else {
        i0 = int(std::partition_point(c, c + q.n, [end](int v) { return v >= end; }) - c);
        i1 = int(std::partition_point(c + i0, c + q.n, [first](int v) { return v >= first; }) - c);
    }
    return i1 > i0;
}

// One row of texels t0 .. t0 + n drawn at its own size: runs of groups of one kind are skipped,
// copied or blended as a whole.
template <bool PLAIN, bool OPAQUE_DEST>
void blit_run(uint8_t* d, const uint8_t* row, const uint8_t* kinds, int t0, int n, const Tint& tint) {
    constexpr int G = TexelCoverage::GROUP;
    const int t1 = t0 + n;
    const int g_end = (t1 + G - 1) / G;
    for (int g = t0 / G; g < g_end;) {
        const uint8_t kind = kinds[g];
        int e = g + 1;
        while (e < g_end && kinds[e] == kind) ++e;
        if (kind != TexelCoverage::CLEAR) {
            const int a = std::max(g * G, t0), b = std::min(e * G, t1);
            uint8_t* ds = d + (a - t0) * 4;
            const RunTexels src{row + a * 4};
            if (PLAIN && kind == TexelCoverage::OPAQUE) {
                std::memcpy(ds, src.p, size_t(b - a) * 4);
            } else if (OPAQUE_DEST && kind == TexelCoverage::MIXED) {
                blend_texels_with<PLAIN, true, RunTexels, false>(ds, src, b - a, tint);
            } else {
                blend_texels_with<PLAIN, OPAQUE_DEST>(ds, src, b - a, tint);
            }
        }
        g = e;
    }
}

// The texel row a quad's pixel row samples.
inline int quad_row_texel(const QuadRows& q, int py) {
    if (q.first_row >= 0) return q.first_row + (py - q.row0);
    return std::clamp(floor_int(q.v0 + (py + 0.5 - q.y0) * q.dv), q.ty_lo, q.ty_hi);
}

// Rows of a quad are a surface stride apart, beyond what the hardware prefetcher follows: ask for the
// rows ahead so their destination pixels are in cache when blended.
inline void prefetch_rows_ahead(Image& image, int px0, int py, int py1, int n) {
    if (py + PREFETCH_ROWS >= py1) return;
    const uint8_t* ahead = image.pixel_ptr(px0, py + PREFETCH_ROWS);
    for (int off = 0; off < n * 4; off += 64) __builtin_prefetch(ahead + off, 1);
    __builtin_prefetch(ahead + n * 4 - 1, 1);
}

#if defined(PLUME_AVX2_BLEND)
// The same blends eight pixels at a time, over an opaque destination only (a frame cleared opaque,
// the usual case); tails shorter than eight go to the four-wide code. Compiled for AVX2 whatever the
// build targets and chosen at run time when the processor has it. Each function carries the target
// itself: both compilers honour the attribute, where a pragma over the block binds only g++.
#define PLUME_AVX2 __attribute__((target("avx2")))
namespace avx2 {

PLUME_AVX2 inline __m256i div255(__m256i x) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

PLUME_AVX2 inline __m256i eight(const RunTexels& t, int i) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.p + i * 4));
}
// Eight loads rather than a gather, which stalls on this processor family.
PLUME_AVX2 inline __m256i eight(const ColumnTexels& t, int i) {
    return _mm256_setr_epi32(int(t.one(i)), int(t.one(i + 1)), int(t.one(i + 2)), int(t.one(i + 3)), int(t.one(i + 4)),
                             int(t.one(i + 5)), int(t.one(i + 6)), int(t.one(i + 7)));
}
template <class Fetch>
PLUME_AVX2 inline __m256i eight(const FetchedTexels<Fetch>& t, int i) {
    return _mm256_setr_epi32(int(t.fetch(i)), int(t.fetch(i + 1)), int(t.fetch(i + 2)), int(t.fetch(i + 3)),
                             int(t.fetch(i + 4)), int(t.fetch(i + 5)), int(t.fetch(i + 6)), int(t.fetch(i + 7)));
}

PLUME_AVX2 inline __m256i tint_words(const Tint& t) {
    const short r = short(t.r), g = short(t.g), b = short(t.b), a = short(t.a);
    return _mm256_setr_epi16(r, g, b, a, r, g, b, a, r, g, b, a, r, g, b, a);
}

// Eight source pixels, times the tint unless PLAIN, over eight opaque destination pixels. The result
// stays opaque, so its alpha is set rather than mixed.
template <bool PLAIN>
[[gnu::always_inline]] PLUME_AVX2 inline void over8(uint8_t* d, __m256i s, __m256i tint16, bool tint_opaque) {
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u)), zero = _mm256_setzero_si256();
    const __m256i a = _mm256_and_si256(s, alpha);
    const int clear = _mm256_movemask_epi8(_mm256_cmpeq_epi32(a, zero));
    if (clear == -1) return;
    const __m256i opaque_lanes = _mm256_cmpeq_epi32(a, alpha);
    const int opaque = _mm256_movemask_epi8(opaque_lanes);
    __m256i* dp = reinterpret_cast<__m256i*>(d);
    if (PLAIN) {
        if (opaque == -1) return _mm256_storeu_si256(dp, s);
        // Every texel clear or opaque, as at a sprite's outline: a choice per pixel, nothing to mix.
        if ((opaque | clear) == -1)
            return _mm256_storeu_si256(dp, _mm256_blendv_epi8(_mm256_loadu_si256(dp), s, opaque_lanes));
    }
    __m256i slo = _mm256_unpacklo_epi8(s, zero), shi = _mm256_unpackhi_epi8(s, zero);
    if (!PLAIN) {
        slo = div255(_mm256_mullo_epi16(slo, tint16));
        shi = div255(_mm256_mullo_epi16(shi, tint16));
        if (opaque == -1 && tint_opaque) return _mm256_storeu_si256(dp, _mm256_packus_epi16(slo, shi));
    }
    const __m256i dst = _mm256_loadu_si256(dp);
    const __m256i c255 = _mm256_set1_epi16(255);
    const __m256i alo = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(slo, 0xFF), 0xFF);
    const __m256i ahi = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(shi, 0xFF), 0xFF);
    const __m256i dlo = _mm256_unpacklo_epi8(dst, zero), dhi = _mm256_unpackhi_epi8(dst, zero);
    const __m256i olo =
        div255(_mm256_add_epi16(_mm256_mullo_epi16(slo, alo), _mm256_mullo_epi16(dlo, _mm256_sub_epi16(c255, alo))));
    const __m256i ohi =
        div255(_mm256_add_epi16(_mm256_mullo_epi16(shi, ahi), _mm256_mullo_epi16(dhi, _mm256_sub_epi16(c255, ahi))));
    _mm256_storeu_si256(dp, _mm256_or_si256(_mm256_packus_epi16(olo, ohi), alpha));
}

template <bool PLAIN, class Texels>
[[gnu::always_inline]] PLUME_AVX2 inline void blend_span(uint8_t* d, const Texels& src, int n, const Tint& tint) {
    const __m256i tint16 = tint_words(tint);
    const bool tint_opaque = tint.a == 255;
    int i = 0;
    for (; i + 8 <= n; i += 8) over8<PLAIN>(d + i * 4, eight(src, i), tint16, tint_opaque);
    if (i < n) blend_texels_with<PLAIN, true>(d + i * 4, ShiftedTexels<Texels>{src, i}, n - i, tint);
}

// blend_span for callers compiled for any processor.
template <bool PLAIN, class Texels>
PLUME_AVX2 void blend_texels(uint8_t* d, const Texels& src, int n, const Tint& tint) {
    blend_span<PLAIN>(d, src, n, tint);
}

// The rows of a quad over an opaque destination. At its own size (RUN) a row is trimmed to the texel
// groups between its first and last that are not clear; what lies between goes eight pixels at a
// time, each eight skipped, copied, chosen or mixed by what its texels hold.
template <bool PLAIN, bool RUN>
PLUME_AVX2 void blit_rows(Image& image, const QuadRows& rows, int px0, int py0, int py1) {
    constexpr int G = TexelCoverage::GROUP;
    // Copies the stores to the surface cannot alias, so what every row shares is worked out once.
    const Tint tint = *rows.tint;
    QuadRows q = rows;
    q.tint = &tint;
    const int n = q.n, t0 = q.cols[0], t1 = t0 + n;
    for (int py = py0; py < py1; ++py) {
        const int ty = quad_row_texel(q, py);
        const uint8_t* row = q.texture->pixel_ptr(0, ty);
        prefetch_rows_ahead(image, px0, py, py1, n);
        uint8_t* d = image.pixel_ptr(px0, py);
        if (!RUN) {
            int i0, i1;
            if (ink_pixels(q, ty, i0, i1))
                blend_span<PLAIN>(d + i0 * 4, ColumnTexels{row, q.cols + i0}, i1 - i0, *q.tint);
            continue;
        }
        // Only the texel groups of the row's ink are read: texels beside it are clear. Whole groups
        // keep the spans as long as they were, so few end in a tail blended pixel by pixel.
        const auto [ink_first, ink_end] = q.coverage->ink[size_t(ty)];
        if (ink_first >= ink_end) continue;
        const int lo = std::max(t0, ink_first / G * G), hi = std::min(t1, (ink_end + G - 1) / G * G);
        if (lo >= hi) continue;
        if (PLAIN && q.coverage->all_opaque) {  // a backdrop: copied as it lies
            std::memcpy(d + (lo - t0) * 4, row + lo * 4, size_t(hi - lo) * 4);
            continue;
        }
        const uint8_t* kinds = q.coverage->row(ty);
        const int g0 = lo / G, g1 = (hi + G - 1) / G;
        // Wide pictures (room layers, text) hold clear stretches within a row: eight clear groups in a
        // row are skipped without reading their texels.
        if (g1 - g0 <= 8) {
            blend_span<PLAIN>(d + (lo - t0) * 4, RunTexels{row + lo * 4}, hi - lo, *q.tint);
            continue;
        }
        for (int g = g0; g < g1; g += 8) {
            const int ge = std::min(g + 8, g1);
            if (ge - g == 8) {
                uint64_t eight_kinds;
                std::memcpy(&eight_kinds, kinds + g, 8);
                if (eight_kinds == 0) continue;
            }
            const int a = std::max(g * G, lo), b = std::min(ge * G, hi);
            blend_span<PLAIN>(d + (a - t0) * 4, RunTexels{row + a * 4}, b - a, *q.tint);
        }
    }
}

// One colour over eight opaque destination pixels: stored when opaque, else mixed with its products
// worked out once.
struct Solid8 {
    __m256i color, weighted, keep;
    bool opaque;
    PLUME_AVX2 explicit Solid8(uint32_t c) : color(_mm256_set1_epi32(int(c))), opaque((c >> 24) == 255) {
        const uint32_t a = c >> 24;
        const short r = short((c & 255) * a), g = short(((c >> 8) & 255) * a), b = short(((c >> 16) & 255) * a);
        const short al = short(255 * a);
        weighted = _mm256_setr_epi16(r, g, b, al, r, g, b, al, r, g, b, al, r, g, b, al);
        keep = _mm256_set1_epi16(short(255 - a));
    }
    PLUME_AVX2 __m256i over(__m256i dst) const {
        if (opaque) return color;
        const __m256i zero = _mm256_setzero_si256();
        const __m256i dlo = _mm256_unpacklo_epi8(dst, zero), dhi = _mm256_unpackhi_epi8(dst, zero);
        const __m256i olo = div255(_mm256_add_epi16(weighted, _mm256_mullo_epi16(dlo, keep)));
        const __m256i ohi = div255(_mm256_add_epi16(weighted, _mm256_mullo_epi16(dhi, keep)));
        return _mm256_packus_epi16(olo, ohi);
    }
};

// [lo, hi) is the rows being drawn. A tail shorter than eight is blended as one vector of eight lying
// within them, its other pixels written back as they were: small shapes are mostly tails.
PLUME_AVX2 void fill_solid(uint8_t* d, int n, uint32_t color, const uint8_t* lo, const uint8_t* hi) {
    if ((color >> 24) == 0) return;
    const Solid8 solid(color);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i* dp = reinterpret_cast<__m256i*>(d + i * 4);
        _mm256_storeu_si256(dp, solid.over(solid.opaque ? solid.color : _mm256_loadu_si256(dp)));
    }
    const int m = n - i;
    if (m == 0) return;
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    uint8_t* window;
    __m256i take;
    if ((d - lo) + n * 4 >= 32) {
        window = d + n * 4 - 32;  // the tail is the window's last m pixels
        take = _mm256_cmpgt_epi32(lane, _mm256_set1_epi32(7 - m));
    } else if (hi - (d + i * 4) >= 32) {
        window = d + i * 4;  // its first m pixels
        take = _mm256_cmpgt_epi32(_mm256_set1_epi32(m), lane);
    } else {
        return fill_solid_with<true>(d + i * 4, m, color);  // a surface narrower than eight pixels
    }
    __m256i* wp = reinterpret_cast<__m256i*>(window);
    const __m256i dst = _mm256_loadu_si256(wp);
    _mm256_storeu_si256(wp, _mm256_blendv_epi8(dst, solid.over(dst), take));
}

}  // namespace avx2
#undef PLUME_AVX2
#endif

// Eight lanes when the processor has AVX2, else four (or one at a time where SSE2 is missing).
int widest_lanes() {
#if defined(PLUME_AVX2_BLEND)
    if (__builtin_cpu_supports("avx2")) return 8;
#endif
    return 4;
}

template <class Texels>
void blend_texels(uint8_t* d, const Texels& src, int n, const Tint& tint, bool opaque_dest, int lanes) {
    if (lanes == 1) return blend_one_at_a_time(d, src, n, tint);
#if defined(PLUME_AVX2_BLEND)
    if (opaque_dest && lanes == 8) {
        return tint.plain() ? avx2::blend_texels<true>(d, src, n, tint) : avx2::blend_texels<false>(d, src, n, tint);
    }
#endif
    if (tint.plain()) {
        opaque_dest ? blend_texels_with<true, true>(d, src, n, tint) : blend_texels_with<true, false>(d, src, n, tint);
    } else {
        opaque_dest ? blend_texels_with<false, true>(d, src, n, tint)
                    : blend_texels_with<false, false>(d, src, n, tint);
    }
}

// [lo, hi) is the memory of the rows being drawn: pixels outside it may belong to another thread.
void fill_solid(uint8_t* d, int n, uint32_t color, bool opaque_dest, int lanes, const uint8_t* lo, const uint8_t* hi) {
    if (lanes == 1) {
        for (int i = 0; i < n; ++i) blend_one(d + i * 4, color);
        return;
    }
#if defined(PLUME_AVX2_BLEND)
    if (opaque_dest && lanes == 8) return avx2::fill_solid(d, n, color, lo, hi);
#else
    (void)lo, (void)hi;
#endif
    opaque_dest ? fill_solid_with<true>(d, n, color) : fill_solid_with<false>(d, n, color);
}

// RUN: the columns are consecutive texels, read as they lie in memory.
template <bool PLAIN, bool OPAQUE_DEST, bool RUN>
void blit_rows(Image& image, const QuadRows& q, int px0, int py0, int py1, int lanes) {
#if defined(PLUME_AVX2_BLEND)
    if constexpr (OPAQUE_DEST) {
        if (lanes == 8) return avx2::blit_rows<PLAIN, RUN>(image, q, px0, py0, py1);
    }
#endif
    const int n = q.n;
    for (int py = py0; py < py1; ++py) {
        const int ty = quad_row_texel(q, py);
        const uint8_t* row = q.texture->pixel_ptr(0, ty);
        prefetch_rows_ahead(image, px0, py, py1, n);
        uint8_t* d = image.pixel_ptr(px0, py);
        if (lanes == 1) {
            blend_one_at_a_time(d, ColumnTexels{row, q.cols}, n, *q.tint);
        } else if (RUN) {
            blit_run<PLAIN, OPAQUE_DEST>(d, row, q.coverage->row(ty), q.cols[0], n, *q.tint);
        } else if (int i0, i1; ink_pixels(q, ty, i0, i1)) {
            blend_texels_with<PLAIN, OPAQUE_DEST>(d + i0 * 4, ColumnTexels{row, q.cols + i0}, i1 - i0, *q.tint);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- the frame's draws, band by band

// A frame is drawn in three steps: each call is kept in a batch as it was made; a full batch is
// prepared (what every row each call touches shares is worked out, shapes become outlines or
// triangles); prepared batches are drawn band of rows by band, each band by one thread, every band's
// batches in the order they came. A full batch goes to the helper threads while the next is recorded:
// one prepares it, the batches strictly in turn, while the others draw those already prepared; the
// rest are prepared and drawn when the image is read. The caller's thread, which also runs the game,
// does no more than keep the calls. A pixel sees the same blends in the same order whichever thread
// draws it.
// The calls are written by the game's thread and the prepared draws by a helper, each on lines of
// their own: a batch being recorded sits beside one being prepared.
struct alignas(64) SoftwareCanvas::Batch {
    // A call as made, with the transform then in force.
    struct Call {
        // RESTORE puts back the picture a frame's first calls left when the last frame made them
        // too; SNAPSHOT keeps the picture so far for the next frame. Neither is a call of the caller's.
        enum Kind : uint8_t { CLEAR, RECT, LINE, POLYLINE, ARC, CIRCLE, POLYGON, QUAD, TRIANGLE, RESTORE, SNAPSHOT };
        Kind kind;
        bool flag;  // RECT: filled; POLYLINE: closed
        int count;  // ARC: points; POLYLINE, POLYGON: points kept in `points` from `at`
        CanvasTransform transform;
        Color color;
        Rect2 rect;  // RECT; QUAD: the texture pixels sampled
        float width, radius, start_angle, end_angle;
        Vector2 a, b;  // LINE: from, to; ARC, CIRCLE: a is the centre
        size_t at;     // POLYLINE, POLYGON: first point; QUAD: first of its corners, as drawn; TRIANGLE: first vertex
        Texture* texture;  // QUAD, TRIANGLE; a quad's is held by the canvas's `holds`
    };
    struct ClearCmd {
        uint32_t color;
    };
    struct QuadCmd {
        QuadRows rows;  // its column and tint pointers are set when drawn
        uint32_t tint;
        int first_col;  // the first texel of a run at its own size
        bool own_size;
        // Else each pixel's column is worked out when drawn, from these.
        double x0, u0, du;
        int tx_lo, tx_hi;
        int px0;
        bool plain;
    };
    // A convex outline as its two sides from the top corner down, each side's edges in order: every
    // row between top and bottom crosses one edge of each.
    struct FillCmd {
        size_t edges_at;
        int side_a, side_b;  // edges of each side, side a's first
        uint32_t color;
    };
    struct TriangleCmd {
        CanvasVertex v[3];
        const Texture* texture;
    };
    struct Rows {
        int row0, row1;
    };
    struct RestoreCmd {
        const Image* base;
    };
    struct SnapshotCmd {
        Image* base;
    };

    std::vector<Call> calls;
    std::vector<Vector2> points;
    std::vector<CanvasVertex> vertices;
    // The prepared draws.
    alignas(64) std::vector<Rows> rows;  // kept apart from the draws: every band scans them all
    std::vector<std::variant<ClearCmd, QuadCmd, FillCmd, TriangleCmd, RestoreCmd, SnapshotCmd>> draws;
    std::vector<RowEdge> edges;
    bool opaque = false;  // the canvas's state once the batch was prepared
    int lanes = 1;

    bool empty() const { return calls.empty() && draws.empty(); }
    // What a draw over every pixel hides.
    void drop_draws() {
        rows.clear();
        draws.clear();
        edges.clear();
    }
    void clear() {
        drop_draws();
        calls.clear();
        points.clear();
        vertices.clear();
    }
    template <class Draw>
    void add(int row0, int row1, Draw draw) {
        rows.push_back({row0, row1});
        draws.emplace_back(std::move(draw));
    }
};

namespace {

// The rows one thread draws and their memory: a blend may touch nothing outside them.
struct Band {
    int y0, y1;
    uint8_t* lo;
    uint8_t* hi;
};

// Draws beyond this many are drawn at once, so a caller that never reads the image holds no more.
constexpr size_t MAX_RECORDED_DRAWS = 1 << 16;

// Rows a band holds at least: a band is drawn while it stays in the processor's nearer caches, and
// there are a few bands per thread so a thread with light rows takes another. At most: a frame that
// changes a few calls is drawn again band by band, so a band stays a small part of the frame.
constexpr int MIN_BAND_ROWS = 16;
constexpr int MAX_BAND_ROWS = 48;
constexpr int BANDS_PER_THREAD = 3;

// Draws in a batch before it goes to the helpers: enough that handing it over costs little beside
// drawing it, few enough that they start early in the frame.
constexpr size_t BATCH_DRAWS = 256;
// Helpers that may work on a frame per batch handed over so far.
constexpr int HELPERS_PER_BATCH = 2;
// How long a finishing frame waits for the helpers to get anything done before it draws itself.
constexpr std::chrono::microseconds HELPER_STALL{1500};

int band_rows_for(int height, int threads) {
    const int per_thread = (height + threads * BANDS_PER_THREAD - 1) / (threads * BANDS_PER_THREAD);
    return std::clamp(per_thread, MIN_BAND_ROWS, MAX_BAND_ROWS);
}

int default_threads() {
    if (const char* env = std::getenv("PLUME_CANVAS_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(env, &end, 10);
        if (end != env && *end == '\0' && n >= 1) return int(std::min(n, 64L));
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return int(std::clamp(cores, 1u, 8u));
}

// Threads kept for the life of the process and shared by every software canvas. A job prepares every
// batch published to it, one at a time and in turn, and draws the bands of those prepared, each
// band's batches in order, on up to `helpers` helper threads (as many as the batches published so
// far call for); once finishing, the caller prepares what is left but draws no band. One job at a
// time: a canvas that finds the helpers taken draws alone. Never destroyed: helpers wait on it
// until the process ends. A forked child has none of its parent's threads and draws alone too.
class BandPool {
public:
    using Prepare = std::function<void(SoftwareCanvas::Batch& batch)>;
    using Draw = std::function<void(int band, const SoftwareCanvas::Batch& batch)>;

    static BandPool& shared() {
        static BandPool* pool = new BandPool;
        return *pool;
    }

    bool begin(int bands, int helpers, Prepare prepare, Draw draw) {
        if (helpers <= 0 || bands <= 1 || ::getpid() != owner_) return false;
        std::lock_guard lock(mutex_);
        if (active_) return false;
        while (int(workers_.size()) < helpers) {
            const int index = int(workers_.size());
            sleepers_.emplace_back();
            workers_.emplace_back([this, index] { serve(index); });
        }
        active_ = true;
        finishing_ = false;
        most_helpers_ = helpers;
        helpers_ = 0;
        prepare_ = std::move(prepare);
        draw_ = std::move(draw);
        batches_.clear();
        prepared_ = 0;
        preparing_ = false;
        done_.assign(size_t(bands), 0);
        busy_.assign(size_t(bands), 0);
        busy_count_ = 0;
        return true;
    }

    void publish(SoftwareCanvas::Batch* batch) {
        std::lock_guard lock(mutex_);
        batches_.push_back(batch);
        // Helpers join as the frame shows its size: a small frame does not wake them all.
        helpers_ = std::min(most_helpers_, HELPERS_PER_BATCH * int(batches_.size()));
        // One helper is enough to prepare it, and it wakes the others for its bands: waking them all
        // from here would cost the game's thread a wake-up per helper per batch. A helper awake goes
        // on to this batch by itself, so the game's thread wakes one only when all of them sleep.
        if (!any_awake()) wake_one();
    }

    void finish() {
        std::unique_lock lock(mutex_);
        finishing_ = true;
        // The caller, which runs the game, prepares what is left in turn and leaves the bands to the
        // helpers, unless they do not get to run: on a loaded machine it draws the rest itself
        // rather than wait for them.
        bool draws = false;
        for (;;) {
            work(lock, draws);
            if (busy_count_ == 0 && !preparing_ && all_drawn()) break;
            const uint64_t seen = progress_;
            if (!idle_.wait_for(lock, HELPER_STALL, [&] { return progress_ != seen; })) draws = true;
        }
        active_ = false;
        prepare_ = nullptr;
        draw_ = nullptr;
        batches_.clear();
    }

private:
    BandPool() : owner_(::getpid()) {}

    bool all_drawn() const {
        for (int d : done_)
            if (size_t(d) < batches_.size()) return false;
        return true;
    }

    // The next batch in turn is waiting to be prepared and nobody prepares one.
    bool preparation_free() const { return !preparing_ && prepared_ < batches_.size(); }

    // A band with prepared batches left that no thread is drawing, or -1.
    int free_band() const {
        for (size_t b = 0; b < done_.size(); ++b)
            if (!busy_[b] && size_t(done_[b]) < prepared_) return int(b);
        return -1;
    }

    // Prepares the next batch, else draws a band (when `draws`), the lock released meanwhile, until
    // neither is free.
    void work(std::unique_lock<std::mutex>& lock, bool draws = true) {
        thread_local std::vector<const SoftwareCanvas::Batch*> mine;
        for (;;) {
            if (preparation_free()) {
                preparing_ = true;
                SoftwareCanvas::Batch* batch = batches_[prepared_];
                lock.unlock();
                prepare_(*batch);
                lock.lock();
                preparing_ = false;
                ++prepared_;
                ++progress_;
                // Its bands are free to draw now, and the next batch to prepare.
                wake_all();
                if (finishing_) idle_.notify_all();
                continue;
            }
            const int band = draws ? free_band() : -1;
            if (band < 0) break;
            busy_[size_t(band)] = 1;
            ++busy_count_;
            mine.assign(batches_.begin() + done_[size_t(band)], batches_.begin() + long(prepared_));
            lock.unlock();
            for (const SoftwareCanvas::Batch* batch : mine) draw_(band, *batch);
            lock.lock();
            done_[size_t(band)] += int(mine.size());
            busy_[size_t(band)] = 0;
            --busy_count_;
            ++progress_;
            if (finishing_) idle_.notify_all();
        }
    }

    // Each helper sleeps on its own condition, so a waker picks whom it wakes: one helper the frame
    // may use, never one that would find itself left out and go back to sleep with the wake-up.
    // `asleep` is cleared by the waker, so two wakes in a row reach two helpers.
    struct Sleeper {
        std::condition_variable wake;
        bool asleep = false;
    };

    // A helper the frame may use that is not asleep: it looks for work before it sleeps.
    bool any_awake() const {
        for (int i = 0; i < helpers_; ++i)
            if (!sleepers_[size_t(i)].asleep) return true;
        return false;
    }

    void wake_one() {
        for (int i = 0; i < helpers_; ++i)
            if (sleepers_[size_t(i)].asleep) {
                sleepers_[size_t(i)].asleep = false;
                sleepers_[size_t(i)].wake.notify_one();
                return;
            }
    }

    void wake_all() {
        for (int i = 0; i < helpers_; ++i)
            if (sleepers_[size_t(i)].asleep) {
                sleepers_[size_t(i)].asleep = false;
                sleepers_[size_t(i)].wake.notify_one();
            }
    }

    void serve(int index) {
        std::unique_lock lock(mutex_);
        Sleeper& me = sleepers_[size_t(index)];
        for (;;) {
            while (!(active_ && index < helpers_ && (preparation_free() || free_band() >= 0))) {
                me.asleep = true;
                me.wake.wait(lock);
            }
            me.asleep = false;
            work(lock);
        }
    }

    std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<Sleeper> sleepers_;  // by helper; a deque keeps them in place as helpers are added
    std::vector<std::thread> workers_;
    bool active_ = false, finishing_ = false;
    int helpers_ = 0, most_helpers_ = 0;
    Prepare prepare_;
    Draw draw_;
    std::vector<SoftwareCanvas::Batch*> batches_;
    size_t prepared_ = 0;  // batches_ before this one are prepared
    bool preparing_ = false;
    std::vector<int> done_;  // batches drawn, by band
    std::vector<char> busy_;
    int busy_count_ = 0;
    uint64_t progress_ = 0;  // batches prepared and band runs drawn
    const pid_t owner_;
};

// One row pixel by pixel, then whole rows: a band is cleared at memory speed.
void draw_clear(Image& image, const SoftwareCanvas::Batch::ClearCmd& c, const Band& band) {
    const size_t row_bytes = size_t(image.width()) * 4;
    uint8_t* first = image.pixel_ptr(0, band.y0);
    for (size_t i = 0; i < row_bytes; i += 4) std::memcpy(first + i, &c.color, 4);
    for (int y = band.y0 + 1; y < band.y1; ++y) std::memcpy(image.pixel_ptr(0, y), first, row_bytes);
}

// A band's rows of one picture over another of the same size.
void copy_rows(const Image& from, Image& to, const Band& band) {
    const size_t row_bytes = size_t(to.width()) * 4;
    std::memcpy(to.pixel_ptr(0, band.y0), from.pixel_ptr(0, band.y0), row_bytes * size_t(band.y1 - band.y0));
}

void draw_quad(Image& image, const SoftwareCanvas::Batch::QuadCmd& c, int py0, int py1, bool opaque, int lanes) {
    const Tint tint(c.tint);
    QuadRows q = c.rows;
    q.tint = &tint;
    const int px0 = c.px0;
    bool run = true;
    if (c.own_size) {
        q.cols = &c.first_col;
    } else {
        // The nearest texel of each column, clamped to the source rectangle; a table the rows share.
        thread_local std::vector<int> columns;
        columns.resize(size_t(q.n));
        int* all = columns.data();
        for (int i = 0; i < q.n; ++i) {
            all[i] = std::clamp(floor_int(c.u0 + (px0 + i + 0.5 - c.x0) * c.du), c.tx_lo, c.tx_hi);
            run = run && (i == 0 || all[i] == all[i - 1] + 1);  // one texel after the other, as at its own size
        }
        q.cols = all;
    }
    if (run) {
        if (c.plain)
            opaque ? blit_rows<true, true, true>(image, q, px0, py0, py1, lanes)
                   : blit_rows<true, false, true>(image, q, px0, py0, py1, lanes);
        else
            opaque ? blit_rows<false, true, true>(image, q, px0, py0, py1, lanes)
                   : blit_rows<false, false, true>(image, q, px0, py0, py1, lanes);
    } else {
        if (c.plain)
            opaque ? blit_rows<true, true, false>(image, q, px0, py0, py1, lanes)
                   : blit_rows<true, false, false>(image, q, px0, py0, py1, lanes);
        else
            opaque ? blit_rows<false, true, false>(image, q, px0, py0, py1, lanes)
                   : blit_rows<false, false, false>(image, q, px0, py0, py1, lanes);
    }
}

void draw_fill(Image& image, const SoftwareCanvas::Batch& batch, const SoftwareCanvas::Batch::FillCmd& c, int py0,
               int py1, const Band& band, bool opaque, int lanes) {
    const RowEdge* a = batch.edges.data() + c.edges_at;
    const RowEdge* b = a + c.side_a;
    const RowEdge *a_end = b, *b_end = b + c.side_b;
    const int w = image.width();
    for (int py = py0; py < py1; ++py) {
        const double yc = py + 0.5;
        while (a != a_end && a->y1 <= yc) ++a;
        while (b != b_end && b->y1 <= yc) ++b;
        if (a == a_end || b == b_end) break;
        if (!a->crosses(yc) || !b->crosses(yc)) continue;
        // The edges row_span would find, as it would find them.
        const double xa = a->x_at(yc), xb = b->x_at(yc);
        const double xl = std::min(xa, xb), xr = std::max(xa, xb);
        if (!(xl < xr)) continue;
        int px0, px1;
        pixel_span(xl, xr, w, px0, px1);
        if (px1 > px0) fill_solid(image.pixel_ptr(px0, py), px1 - px0, c.color, opaque, lanes, band.lo, band.hi);
    }
}

// The rows py0 .. py1 of a triangle: every row is worked out from the triangle alone, so a band's
// rows are those the whole triangle would draw.
void draw_triangle(Image& image, const SoftwareCanvas::Batch::TriangleCmd& c, int row0, int row1, const Band& band,
                   bool opaque, int lanes) {
    const CanvasVertex &va = c.v[0], &vb = c.v[1], &vc = c.v[2];
    const CanvasVertex* v[3] = {&va, &vb, &vc};
    const double det = (double(vb.pos.x) - va.pos.x) * (double(vc.pos.y) - va.pos.y) -
                       (double(vc.pos.x) - va.pos.x) * (double(vb.pos.y) - va.pos.y);
    const int w = image.width();
    RowEdge edges[3];
    int edge_count = 0;
    for (int i = 0; i < 3; ++i) {
        const Vector2 p = v[i]->pos, q = v[(i + 1) % 3]->pos;
        if (p.y != q.y) edges[edge_count++] = RowEdge(p, q);
    }
    const bool uniform = va.color == vb.color && va.color == vc.color;
    const uint32_t flat = color_px(va.color);
    const Tint tint(flat);
    Plane pr, pg, pb, pa, pu, pv;
    if (!uniform) {
        pr.set(v, va.color.r, vb.color.r, vc.color.r, det);
        pg.set(v, va.color.g, vb.color.g, vc.color.g, det);
        pb.set(v, va.color.b, vb.color.b, vc.color.b, det);
        pa.set(v, va.color.a, vb.color.a, vc.color.a, det);
    }
    const Image* tex = c.texture ? &c.texture->image() : nullptr;
    if (tex) {
        const double tw = tex->width(), th = tex->height();
        pu.set(v, va.uv.x * tw, vb.uv.x * tw, vc.uv.x * tw, det);
        pv.set(v, va.uv.y * th, vb.uv.y * th, vc.uv.y * th, det);
    }
    thread_local std::vector<uint32_t> span;
    if (!(uniform && !tex) && span.size() < size_t(w)) span.resize(size_t(w));

    for (int py = row0; py < row1; ++py) {
        const double yc = py + 0.5;
        int px0, px1;
        if (!row_span(edges, edge_count, yc, w, px0, px1)) continue;
        const int n = px1 - px0;
        uint8_t* d = image.pixel_ptr(px0, py);
        if (uniform && !tex) {
            fill_solid(d, n, flat, opaque, lanes, band.lo, band.hi);
            continue;
        }
        const double xc0 = px0 + 0.5;
        if (tex) {
            // Texel coordinates are clamped into the picture, so truncation equals floor where it matters.
            const int tw = tex->width() - 1, th = tex->height() - 1;
            const float u0 = float(pu.at(xc0, yc)), v0 = float(pv.at(xc0, yc));
            const float du = float(pu.dx), dv = float(pv.dx);
            const uint8_t* texels = tex->data();
            const int stride = tex->width();
            auto fetch = [=](int i) {
                const int tx = std::clamp(int(u0 + du * float(i)), 0, tw),
                          ty = std::clamp(int(v0 + dv * float(i)), 0, th);
                return load_px(texels + (size_t(ty) * size_t(stride) + size_t(tx)) * 4);
            };
            if (uniform) {
                blend_texels(d, FetchedTexels<decltype(fetch)>{fetch}, n, tint, opaque, lanes);
                continue;
            }
            for (int i = 0; i < n; ++i) span[size_t(i)] = fetch(i);
        }
        // Per-vertex colours: the interpolated colour times the texel when there is one.
        for (int i = 0; i < n; ++i) {
            const double xc = xc0 + i;
            const uint32_t col = pack(u8(float(pr.at(xc, yc))), u8(float(pg.at(xc, yc))), u8(float(pb.at(xc, yc))),
                                      u8(float(pa.at(xc, yc))));
            span[size_t(i)] =
                tex ? tint_px(span[size_t(i)], col & 255, (col >> 8) & 255, (col >> 16) & 255, col >> 24) : col;
        }
        blend_texels(d, RunTexels{reinterpret_cast<const uint8_t*>(span.data())}, n, Tint(0xFFFFFFFFu), opaque, lanes);
    }
}

void draw_band(Image& image, const SoftwareCanvas::Batch& batch, const Band& band, bool opaque, int lanes) {
    using Batch = SoftwareCanvas::Batch;
    for (size_t k = 0; k < batch.draws.size(); ++k) {
        const int py0 = std::max(batch.rows[k].row0, band.y0), py1 = std::min(batch.rows[k].row1, band.y1);
        if (py0 >= py1) continue;
        const auto& draw = batch.draws[k];
        if (const auto* quad = std::get_if<Batch::QuadCmd>(&draw)) {
            draw_quad(image, *quad, py0, py1, opaque, lanes);
        } else if (const auto* fill = std::get_if<Batch::FillCmd>(&draw)) {
            draw_fill(image, batch, *fill, py0, py1, band, opaque, lanes);
        } else if (const auto* tri = std::get_if<Batch::TriangleCmd>(&draw)) {
            draw_triangle(image, *tri, py0, py1, band, opaque, lanes);
        } else if (const auto* clear = std::get_if<Batch::ClearCmd>(&draw)) {
            draw_clear(image, *clear, band);
        } else if (const auto* restore = std::get_if<Batch::RestoreCmd>(&draw)) {
            copy_rows(*restore->base, image, band);
        } else {
            copy_rows(image, *std::get<Batch::SnapshotCmd>(draw).base, band);
        }
    }
}

}  // namespace

// Works a batch's calls out into its draws, with the code every call shares with the tessellating
// canvases. One batch at a time, in the order they were recorded, on whichever thread takes it.
class SoftwareCanvas::Preparer final : public TessellatingCanvas {
public:
    Preparer(int width, int height) : w_(width), h_(height) {}
    void prepare(Batch& batch);

    // Set by an opaque clear or picture over every pixel: every later blend keeps it opaque, so
    // destination alpha needs no look. Carried from one batch into the next.
    bool opaque = false;
    // The picture a frame's first calls left, kept for the next frame, and whether it was opaque.
    Image* base = nullptr;
    bool base_opaque = false;

protected:
    bool defers_overlay() const override { return false; }
    void do_clear(Color color) override;
    void submit(const Texture* texture, const CanvasVertex* vertices, int vertex_count, const int* indices,
                int index_count) override;
    void submit_quad(const TextureRef& texture, const Vector2 corners[4], Rect2 uv_pixels, Color tint) override;
    void do_polygon(const std::vector<Vector2>& points, Color color) override;
    void do_circle(Vector2 center, float radius, Color color) override;
    void do_rect(Rect2 rect, Color color, bool filled, float width) override;

private:
    // Points before the transform, one colour; false (nothing drawn) unless they make a convex polygon.
    bool fill_convex(const Vector2* points, size_t count, Color color);
    void record_triangle(const CanvasVertex& a, const CanvasVertex& b, const CanvasVertex& c, const Texture* texture);

    const int w_, h_;
    Batch* out_ = nullptr;
    int lanes_ = 1;
    std::vector<Vector2> points_;
};

void SoftwareCanvas::Preparer::prepare(Batch& batch) {
    using Call = Batch::Call;
    out_ = &batch;
    lanes_ = batch.lanes;
    for (const Call& c : batch.calls) {
        set_transform(c.transform.origin, c.transform.rotation, c.transform.scale);
        switch (c.kind) {
            case Call::CLEAR: do_clear(c.color); break;
            case Call::RECT: do_rect(c.rect, c.color, c.flag, c.width); break;
            case Call::LINE: do_line(c.a, c.b, c.color, c.width); break;
            case Call::POLYLINE:
            case Call::POLYGON:
                points_.assign(batch.points.begin() + long(c.at), batch.points.begin() + long(c.at) + c.count);
                if (c.kind == Call::POLYGON) do_polygon(points_, c.color);
                else do_polyline(points_, c.color, c.width, c.flag);
                break;
            case Call::ARC: do_arc(c.a, c.radius, c.start_angle, c.end_angle, c.count, c.color, c.width); break;
            case Call::CIRCLE: do_circle(c.a, c.radius, c.color); break;
            case Call::QUAD: {
                // The batch holds the picture: a reference that owns nothing will do here.
                const TextureRef texture(TextureRef(), c.texture);
                submit_quad(texture, batch.points.data() + c.at, c.rect, c.color);
                break;
            }
            case Call::TRIANGLE: {
                const CanvasVertex* v = batch.vertices.data() + c.at;
                record_triangle(v[0], v[1], v[2], c.texture);
                break;
            }
            case Call::RESTORE:
                // Every pixel is put back: what came before in this batch is hidden.
                batch.drop_draws();
                opaque = base_opaque;
                batch.add(0, base->height(), Batch::RestoreCmd{base});
                break;
            case Call::SNAPSHOT:
                base_opaque = opaque;
                batch.add(0, base->height(), Batch::SnapshotCmd{base});
                break;
        }
    }
    batch.opaque = opaque;
    out_ = nullptr;
}

// A clear sets every pixel, so what was recorded before it in this batch would be drawn for nothing.
void SoftwareCanvas::Preparer::do_clear(Color color) {
    out_->drop_draws();
    if (h_ > 0 && w_ > 0) out_->add(0, h_, Batch::ClearCmd{color_px(color)});
    opaque = color_channel_to_u8(color.a) == 255;
}

void SoftwareCanvas::Preparer::submit(const Texture* texture, const CanvasVertex* v, int vertex_count,
                                      const int* indices, int index_count) {
    for (int i = 0; i + 2 < index_count; i += 3) {
        const int a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a < 0 || b < 0 || c < 0 || a >= vertex_count || b >= vertex_count || c >= vertex_count) continue;
        record_triangle(v[a], v[b], v[c], texture);
    }
}

void SoftwareCanvas::Preparer::record_triangle(const CanvasVertex& va, const CanvasVertex& vb, const CanvasVertex& vc,
                                               const Texture* texture) {
    const double det = (double(vb.pos.x) - va.pos.x) * (double(vc.pos.y) - va.pos.y) -
                       (double(vc.pos.x) - va.pos.x) * (double(vb.pos.y) - va.pos.y);
    if (!(std::fabs(det) > 1e-12)) return;
    const int w = w_, h = h_;
    if (w <= 0 || h <= 0) return;
    if (va.color == vb.color && va.color == vc.color && (color_px(va.color) >> 24) == 0) return;
    const double ymin = std::min({double(va.pos.y), double(vb.pos.y), double(vc.pos.y)});
    const double ymax = std::max({double(va.pos.y), double(vb.pos.y), double(vc.pos.y)});
    int row0, row1;
    pixel_span(ymin, ymax, h, row0, row1);
    if (row0 >= row1) return;
    out_->add(row0, row1, Batch::TriangleCmd{{va, vb, vc}, texture});
}

// Convex fills are drawn row by row from their outline rather than as the triangles they split into:
// each row crosses two edges, whatever the number of corners. The edges are those the triangles would
// have on the outline, so the rows cover the same pixels; one blend at a time keeps the triangles as
// the reference.
void SoftwareCanvas::Preparer::do_polygon(const std::vector<Vector2>& points, Color color) {
    if (lanes_ == 1 || !fill_convex(points.data(), points.size(), color)) TessellatingCanvas::do_polygon(points, color);
}

void SoftwareCanvas::Preparer::do_circle(Vector2 center, float radius, Color color) {
    if (lanes_ > 1) {
        const std::vector<Vector2> pts = circle_points(center, radius);
        if (fill_convex(pts.data() + 1, pts.size() - 1, color)) return;  // the rim, without the centre
    }
    TessellatingCanvas::do_circle(center, radius, color);
}

void SoftwareCanvas::Preparer::do_rect(Rect2 rect, Color color, bool filled, float width) {
    if (lanes_ > 1 && filled) {
        if (!rect.has_area()) return;
        const Vector2 corners[4] = {
            rect.position, {rect.end().x, rect.position.y}, rect.end(), {rect.position.x, rect.end().y}};
        if (fill_convex(corners, 4, color)) return;
    }
    TessellatingCanvas::do_rect(rect, color, filled, width);
}

bool SoftwareCanvas::Preparer::fill_convex(const Vector2* points, size_t count, Color color) {
    constexpr int MAX_CORNERS = 256;
    // The corners the triangulation keeps: repeats in a row go, and a last corner equal to the first
    // (after the repeats, only one can be). The outline is kept twice round its first two corners, so
    // each corner finds the two after it without wrapping.
    const CanvasTransform& xf = transform();
    const bool identity = xf.is_identity();
    Vector2 p[MAX_CORNERS + 2];
    int n = 0;
    Vector2 first_local, last_local;
    for (size_t i = 0; i < count; ++i) {
        if (n > 0 && last_local == points[i]) continue;
        if (n == MAX_CORNERS) return false;
        last_local = points[i];
        if (n == 0) first_local = last_local;
        p[n++] = identity ? last_local : xf.xform(last_local);
    }
    if (n > 1 && first_local == last_local) --n;
    if (n < 3) return false;
    p[n] = p[0];
    p[n + 1] = p[1];

    // Convex: every corner turns the same way and the outline goes down once and up once (a star
    // turns one way too, but winds more often).
    int turn = 0, y_turns = 0, first_dir = 0, dir = 0, top = 0;
    double ymin = p[0].y, ymax = p[0].y;
    for (int i = 0; i < n; ++i) {
        const Vector2 a = p[i], b = p[i + 1], c = p[i + 2];
        if (a == b) return false;
        const double cross = (double(b.x) - a.x) * (double(c.y) - b.y) - (double(b.y) - a.y) * (double(c.x) - b.x);
        const int t = cross > 0 ? 1 : cross < 0 ? -1 : 0;
        if (t == 0 || (turn != 0 && t != turn)) return false;
        turn = t;
        if (a.y < p[top].y) top = i;
        ymin = std::min(ymin, double(a.y));
        ymax = std::max(ymax, double(a.y));
        const int d = b.y > a.y ? 1 : b.y < a.y ? -1 : 0;
        if (d == 0) continue;
        if (first_dir == 0) first_dir = d;
        if (dir != 0 && d != dir) ++y_turns;
        dir = d;
    }
    if (dir != first_dir) ++y_turns;
    if (y_turns != 2) return false;

    const uint32_t flat = color_px(color);
    if ((flat >> 24) == 0) return true;
    const int w = w_, h = h_;
    if (w <= 0 || h <= 0) return true;
    int row0, row1;
    pixel_span(ymin, ymax, h, row0, row1);
    if (row0 >= row1) return true;
    // Convex as checked, the outline falls from its top corner to its bottom one on both ways round.
    Batch& batch = *out_;
    const size_t at = batch.edges.size();
    auto add_side = [&](int step) {
        const size_t before = batch.edges.size();
        for (int k = top, m = 0; m < n; ++m) {
            const int next = k + step == n ? 0 : k + step < 0 ? n - 1 : k + step;
            if (p[next].y < p[k].y) break;
            if (p[next].y != p[k].y) batch.edges.emplace_back(p[k], p[next]);
            k = next;
        }
        return int(batch.edges.size() - before);
    };
    const int side_a = add_side(1);
    const int side_b = add_side(-1);
    batch.add(row0, row1, Batch::FillCmd{at, side_a, side_b, flat});
    return true;
}

void SoftwareCanvas::Preparer::submit_quad(const TextureRef& texture, const Vector2 c[4], Rect2 uv, Color tint) {
    const bool axis_aligned = c[0].y == c[1].y && c[1].x == c[2].x && c[2].y == c[3].y && c[3].x == c[0].x;
    if (!axis_aligned) return TessellatingCanvas::submit_quad(texture, c, uv, tint);

    const Image& tex = texture->image();
    const int w = w_, h = h_;
    double x0 = c[0].x, x1 = c[1].x, y0 = c[0].y, y1 = c[3].y;
    double u0 = uv.position.x, u1 = uv.end().x, v0 = uv.position.y, v1 = uv.end().y;
    if (x1 < x0) {
        std::swap(x0, x1);
        std::swap(u0, u1);
    }
    if (y1 < y0) {
        std::swap(y0, y1);
        std::swap(v0, v1);
    }
    if (!(x1 > x0) || !(y1 > y0)) return;
    int px0, px1, py0, py1;
    pixel_span(x0, x1, w, px0, px1);
    pixel_span(y0, y1, h, py0, py1);
    if (px0 >= px1 || py0 >= py1) return;
    const uint32_t tint_word = color_px(tint);
    if ((tint_word >> 24) == 0) return;

    Batch& batch = *out_;
    // An opaque picture over the whole surface hides all before it in this batch and leaves the
    // surface opaque, as a clear.
    const bool covers_all = px0 == 0 && py0 == 0 && px1 == w && py1 == h;
    if (covers_all && (tint_word >> 24) == 255 && texture->coverage().all_opaque) {
        batch.drop_draws();
        opaque = true;
    }
    Batch::QuadCmd q{};
    // Sample points stay within the source rectangle, so the floors fit an int.
    const int tx_lo = std::clamp(int(std::floor(std::min(u0, u1))), 0, tex.width() - 1);
    const int tx_hi = std::clamp(int(std::ceil(std::max(u0, u1))) - 1, tx_lo, tex.width() - 1);
    const int ty_lo = std::clamp(int(std::floor(std::min(v0, v1))), 0, tex.height() - 1);
    const int ty_hi = std::clamp(int(std::ceil(std::max(v0, v1))) - 1, ty_lo, tex.height() - 1);
    const double du = (u1 - u0) / (x1 - x0), dv = (v1 - v0) / (y1 - y0);
    const int n = px1 - px0;
    q.own_size = lanes_ > 1 && own_size_span(x0, u0, du, px0, n, tx_lo, tx_hi, q.first_col);
    q.x0 = x0;
    q.u0 = u0;
    q.du = du;
    q.tx_lo = tx_lo;
    q.tx_hi = tx_hi;
    q.rows.texture = &tex;
    // Worked out here, once, rather than by the first band to need it.
    const TexelCoverage& coverage = texture->coverage();
    q.rows.coverage = &coverage;
    q.rows.cols_descending = du < 0;
    q.rows.n = n;
    q.rows.v0 = v0;
    q.rows.y0 = y0;
    q.rows.dv = dv;
    q.rows.ty_lo = ty_lo;
    q.rows.ty_hi = ty_hi;
    int first_row = 0;
    if (lanes_ > 1 && own_size_span(y0, v0, dv, py0, py1 - py0, ty_lo, ty_hi, first_row)) {
        q.rows.first_row = first_row;
        q.rows.row0 = py0;
    }
    q.tint = tint_word;
    q.plain = Tint(tint_word).plain();
    q.px0 = px0;
    batch.add(py0, py1, q);
}

namespace {

// The pictures the calls sample, held from frame to frame: a crowd draws the same parts every frame,
// and taking a hold for each batch and dropping it once drawn writes the picture's reference count
// with a locked instruction, which waits for every store the game's thread has under way. A picture
// no call sampled since the last sweep is let go at the next.
class PictureHolds {
public:
    void hold(const TextureRef& texture) {
        const Texture* picture = texture.get();
        if (picture == nullptr) return;
        if (slots_.empty()) rehash(64);
        size_t at = home(picture);
        for (; slots_[at].picture; at = (at + 1) & mask()) {
            if (slots_[at].picture.get() == picture) {
                slots_[at].sweep = sweeps_;
                return;
            }
        }
        if ((count_ + 1) * 2 > slots_.size()) {
            rehash(slots_.size() * 2);
            for (at = home(picture); slots_[at].picture; at = (at + 1) & mask()) {
            }
        }
        slots_[at] = Slot{texture, sweeps_};
        ++count_;
    }

    // Only when nothing recorded is left to draw and no kept call names a picture from before the
    // last sweep.
    void sweep() {
        bool let_go = false;
        for (Slot& s : slots_) {
            if (!s.picture || s.sweep == sweeps_) continue;
            s.picture.reset();
            --count_;
            let_go = true;
        }
        // The emptied slots would cut the probe chains that pass through them.
        if (let_go) rehash(slots_.size());
        ++sweeps_;
    }

private:
    struct Slot {
        TextureRef picture;
        uint64_t sweep = 0;  // the last sweep period a call sampled it in
    };
    size_t mask() const { return slots_.size() - 1; }
    size_t home(const Texture* picture) const {
        return size_t((reinterpret_cast<uintptr_t>(picture) * 0x9E3779B97F4A7C15ull) >> 20) & mask();
    }
    void rehash(size_t size) {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.resize(size);
        for (Slot& s : old) {
            if (!s.picture) continue;
            size_t at = home(s.picture.get());
            while (slots_[at].picture) at = (at + 1) & mask();
            slots_[at] = std::move(s);
        }
    }

    std::vector<Slot> slots_;  // a power of two, at most half full
    size_t count_ = 0;
    uint64_t sweeps_ = 0;
};

}  // namespace

// The batches of the frame so far: the last is being recorded, those before it were published.
struct SoftwareCanvas::Record {
    std::vector<std::unique_ptr<Batch>> batches;
    size_t current = 0;
    size_t draws = 0;        // in the frame so far
    bool streaming = false;  // the helper threads prepare and draw published batches
    bool alone = false;      // the helpers were taken: this frame is drawn by the caller
    int band_rows = 0;
    // Written by the helper preparing a batch, call by call: on lines of its own, away from the
    // counts the game's thread keeps for every call.
    alignas(64) Preparer preparer;

    // A frame's calls are kept as made (`log`) and compared with the last frame's (`previous`).
    // While they match they are held back; where they part, the picture the matching calls left
    // last time is put back (when `base` holds it) rather than drawn again, and the picture so far
    // is kept for the next frame. A frame that matches the last one whole draws nothing.
    Batch log, previous;
    Image base;                      // the picture after the first `base_calls` calls of `previous`
    size_t base_calls = 0;           // 0: none kept
    size_t released = 0;             // calls of `log` handed to the batches
    bool in_frame = false;           // between begin_frame() and end_frame()
    bool logging = false;            // this frame's calls go to `log` (it has room, nothing broke it)
    bool matching = false;           // every call so far is the last frame's call at its place
    bool previous_whole = false;     // `previous` holds its frame's every call
    bool image_is_previous = false;  // the image holds the last frame's picture and nothing since
    bool unchanged = false;          // the last frame drew nothing: it was the one before
    bool releasing = false;
    // A frame that makes the last frame's calls but for a few held back whole: only the bands those
    // few touch (now or last time) are drawn again, the others keep their pixels.
    std::vector<size_t> differing;  // places where the calls part, in order
    std::vector<char> bands_drawn;  // by band, while only some are; empty: all
    PictureHolds holds;
    bool ending_frame = false;  // the flush is end_frame's

    Record(int width, int height) : preparer(width, height) {
        batches.push_back(std::make_unique<Batch>());
        preparer.base = &base;
    }
    Batch& batch() { return *batches[current]; }
};

namespace {

// Calls kept per frame for the next to compare with; a longer frame is compared this far.
constexpr size_t MAX_LOGGED_CALLS = 4096;
// A shorter matching start is drawn again: putting a picture back costs about what a clear does.
constexpr size_t MIN_REUSED_CALLS = 2;
// Calls a frame may change from the last one and still be drawn only where they lie.
constexpr size_t MAX_DIFFERING_CALLS = 16;

// The rows a call may touch, with a margin; false when that is not worked out for its kind.
bool call_rows(const SoftwareCanvas::Batch& b, const SoftwareCanvas::Batch::Call& c, int& row0, int& row1) {
    using Call = SoftwareCanvas::Batch::Call;
    float lo = INFINITY, hi = -INFINITY;
    auto take = [&](Vector2 p, float pad) {
        lo = std::min(lo, p.y - pad);
        hi = std::max(hi, p.y + pad);
    };
    const CanvasTransform& xf = c.transform;
    const float scale = std::fabs(xf.scale);
    switch (c.kind) {
        case Call::RECT: {
            const float pad = c.flag ? 0.0f : c.width * scale;
            const Rect2& r = c.rect;
            for (Vector2 p : {r.position, Vector2(r.end().x, r.position.y), r.end(), Vector2(r.position.x, r.end().y)})
                take(xf.xform(p), pad);
            break;
        }
        case Call::LINE:
            take(xf.xform(c.a), c.width * scale);
            take(xf.xform(c.b), c.width * scale);
            break;
        case Call::CIRCLE: take(xf.xform(c.a), c.radius * scale); break;
        case Call::ARC: take(xf.xform(c.a), (c.radius + c.width) * scale); break;
        case Call::POLYGON:
            for (int k = 0; k < c.count; ++k) take(xf.xform(b.points[c.at + size_t(k)]), 0.0f);
            break;
        case Call::QUAD:
            for (int k = 0; k < 4; ++k) take(b.points[c.at + size_t(k)], 0.0f);
            break;
        case Call::TRIANGLE:
            for (int k = 0; k < 3; ++k) take(b.vertices[c.at + size_t(k)].pos, 0.0f);
            break;
        default: return false;
    }
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo < -1e6f || hi > 1e6f) return false;
    row0 = int(std::floor(lo)) - 2;
    row1 = int(std::ceil(hi)) + 2;
    return true;
}

// The same call with the same arguments, bit for bit, under the same transform. A triangle that
// samples a picture is never taken for the same: nothing holds its picture between frames.
bool same_call(const SoftwareCanvas::Batch& a, const SoftwareCanvas::Batch::Call& x, const SoftwareCanvas::Batch& b,
               const SoftwareCanvas::Batch::Call& y) {
    using Call = SoftwareCanvas::Batch::Call;
    if (x.kind != y.kind || x.flag != y.flag || x.count != y.count || x.texture != y.texture) return false;
    constexpr size_t from = offsetof(Call, transform), to = offsetof(Call, at);
    if (std::memcmp(reinterpret_cast<const char*>(&x) + from, reinterpret_cast<const char*>(&y) + from, to - from) != 0)
        return false;
    switch (x.kind) {
        case Call::POLYLINE:
        case Call::POLYGON:
            return std::memcmp(a.points.data() + x.at, b.points.data() + y.at, sizeof(Vector2) * size_t(x.count)) == 0;
        case Call::QUAD: return std::memcmp(a.points.data() + x.at, b.points.data() + y.at, sizeof(Vector2) * 4) == 0;
        case Call::TRIANGLE:
            return !x.texture &&
                   std::memcmp(a.vertices.data() + x.at, b.vertices.data() + y.at, sizeof(CanvasVertex) * 3) == 0;
        default: return true;
    }
}

}  // namespace

SoftwareCanvas::SoftwareCanvas(int width, int height)
    : image_(Image::create(width, height)),
      lanes_(widest_lanes()),
      threads_(default_threads()),
      record_(std::make_unique<Record>(image_.width(), image_.height())) {
    record_->band_rows = band_rows_for(image_.height(), threads_);
}

SoftwareCanvas::~SoftwareCanvas() { flush(); }

SoftwareCanvas::Batch& SoftwareCanvas::batch() { return record_->logging ? record_->log : record_->batch(); }

bool SoftwareCanvas::frame_unchanged() const { return record_->unchanged; }

void SoftwareCanvas::begin_frame() {
    TessellatingCanvas::begin_frame();
    Record& r = *record_;
    // A frame never ended: what it held back is drawn, and the next frame starts afresh.
    if (r.in_frame) {
        break_frame();
        r.in_frame = false;
        flush();
    }
    r.in_frame = r.logging = r.matching = true;
    r.released = 0;
    r.log.clear();
}

// Copies one kept call into the batch being recorded.
void SoftwareCanvas::keep(const Batch& from, size_t call) const {
    Record& r = *record_;
    const Batch::Call& c = from.calls[call];
    Batch& to = r.batch();
    // A clear sets every pixel, so what was recorded before it in this batch would be drawn for nothing.
    if (c.kind == Batch::Call::CLEAR) to.clear();
    Batch::Call& copy = to.calls.emplace_back(c);
    switch (c.kind) {
        case Batch::Call::POLYLINE:
        case Batch::Call::POLYGON:
        case Batch::Call::QUAD: {
            copy.at = to.points.size();
            const size_t n = c.kind == Batch::Call::QUAD ? 4 : size_t(c.count);
            to.points.insert(to.points.end(), from.points.begin() + long(c.at), from.points.begin() + long(c.at + n));
            break;
        }
        case Batch::Call::TRIANGLE:
            copy.at = to.vertices.size();
            to.vertices.insert(to.vertices.end(), from.vertices.begin() + long(c.at),
                               from.vertices.begin() + long(c.at + 3));
            break;
        default: break;
    }
    // The log holds the pictures until the frame after next: long after this batch is drawn.
    batch_grew();
}

// Hands the log's calls up to `end` to the batches.
void SoftwareCanvas::release(size_t end) const {
    Record& r = *record_;
    r.releasing = true;
    for (; r.released < end; ++r.released) keep(r.log, r.released);
    r.releasing = false;
}

void SoftwareCanvas::add_marker(uint8_t kind) const {
    Record& r = *record_;
    if (kind == Batch::Call::SNAPSHOT && (r.base.width() != image_.width() || r.base.height() != image_.height()))
        r.base = Image::create(image_.width(), image_.height());
    r.batch().calls.emplace_back().kind = Batch::Call::Kind(kind);
    batch_grew();
}

// The calls before `end` matched the last frame's; the call at `end` (if any) does not.
void SoftwareCanvas::part_from_previous(size_t end) const {
    Record& r = *record_;
    r.matching = false;
    r.differing.clear();
    if (r.base_calls > 0 && end >= r.base_calls) {
        add_marker(Batch::Call::RESTORE);
        r.released = r.base_calls;
    }
    release(end);
    if (end < MIN_REUSED_CALLS) {
        r.base_calls = 0;
    } else if (end != r.base_calls) {
        add_marker(Batch::Call::SNAPSHOT);
        r.base_calls = end;
    }
}

// The frame is drawn as it came from here on, and keeps nothing for the next.
void SoftwareCanvas::break_frame() const {
    Record& r = *record_;
    if (r.logging) release(r.log.calls.size());
    r.logging = r.matching = false;
    r.differing.clear();
    r.log.clear();
    r.previous.clear();
    r.previous_whole = false;
    r.base_calls = 0;
}

void SoftwareCanvas::log_call() {
    Record& r = *record_;
    const size_t i = r.log.calls.size() - 1;
    if (r.matching) {
        // A frame's picture depends on nothing before it only from a clear on.
        const bool anchored = i > 0 || r.log.calls[0].kind == Batch::Call::CLEAR;
        const bool placed = anchored && i < r.previous.calls.size();
        bool kept = placed && same_call(r.log, r.log.calls[i], r.previous, r.previous.calls[i]);
        int row0, row1;
        if (!kept && placed && r.previous_whole && r.image_is_previous && r.differing.size() < MAX_DIFFERING_CALLS &&
            call_rows(r.log, r.log.calls[i], row0, row1) && call_rows(r.previous, r.previous.calls[i], row0, row1)) {
            r.differing.push_back(i);
            kept = true;
        }
        if (kept && i + 1 < MAX_LOGGED_CALLS) return;
        part_from_previous(r.differing.empty() ? (kept ? i + 1 : i) : r.differing.front());
    }
    release(i + 1);
    if (r.log.calls.size() >= MAX_LOGGED_CALLS) r.logging = false;
}

// Every call of the frame is drawn, in the bands the differing calls touch only.
void SoftwareCanvas::draw_differing_bands() const {
    Record& r = *record_;
    r.matching = false;
    r.bands_drawn.assign(size_t(band_count()), 0);
    for (const size_t i : r.differing) {
        for (const Batch* frame : {&r.log, &r.previous}) {
            int row0 = 0, row1 = 0;
            call_rows(*frame, frame->calls[i], row0, row1);
            row0 = std::clamp(row0, 0, image_.height());
            row1 = std::clamp(row1, 0, image_.height());
            for (int band = row0 / r.band_rows; band * r.band_rows < row1; ++band) r.bands_drawn[size_t(band)] = 1;
        }
    }
    const size_t first = r.differing.front();
    if (r.base_calls > 0 && first >= r.base_calls) {
        add_marker(Batch::Call::RESTORE);
        r.released = r.base_calls;
    } else {
        // The kept picture no longer follows this frame's calls.
        r.base_calls = 0;
    }
    release(r.log.calls.size());
    r.differing.clear();
}

void SoftwareCanvas::set_blend_lanes(int lanes) {
    flush();
    lanes_ = lanes <= 1 ? 1 : lanes >= 8 ? widest_lanes() : 4;
}

void SoftwareCanvas::set_threads(int threads) {
    flush();
    threads_ = std::clamp(threads, 1, 64);
    record_->band_rows = band_rows_for(image_.height(), threads_);
}

void SoftwareCanvas::end_frame() {
    TessellatingCanvas::end_frame();
    Record& r = *record_;
    r.unchanged = false;
    if (r.in_frame) {
        const size_t n = r.log.calls.size();
        if (r.matching) {
            const bool whole = n == r.previous.calls.size() && r.previous_whole && r.image_is_previous;
            if (whole && r.differing.empty()) r.unchanged = true;
            else if (whole) draw_differing_bands();
            else {
                part_from_previous(r.differing.empty() ? n : r.differing.front());
                release(n);
            }
        }
        r.matching = false;
        r.previous_whole = r.logging;
        std::swap(r.previous, r.log);
        r.log.clear();
        r.in_frame = r.logging = false;
    }
    r.ending_frame = true;
    flush();
    r.ending_frame = false;
    r.image_is_previous = true;
}

int SoftwareCanvas::band_count() const {
    const int h = image_.height();
    return h <= 0 ? 0 : (h + record_->band_rows - 1) / record_->band_rows;
}

void SoftwareCanvas::draw_batch_band(int band, const Batch& batch) const {
    if (!record_->bands_drawn.empty() && !record_->bands_drawn[size_t(band)]) return;
    const int y0 = band * record_->band_rows, y1 = std::min(image_.height(), y0 + record_->band_rows);
    uint8_t* lo = image_.pixel_ptr(0, y0);
    draw_band(image_, batch, Band{y0, y1, lo, lo + size_t(image_.width()) * 4 * size_t(y1 - y0)}, batch.opaque,
              batch.lanes);
}

void SoftwareCanvas::prepare(Batch& batch) const { record_->preparer.prepare(batch); }

// Hands the frame's batches to the helper threads; false when there are none to have.
bool SoftwareCanvas::start_streaming() const {
    Record& r = *record_;
    if (r.alone || threads_ <= 1 || image_.width() <= 0 || image_.height() <= 0) return false;
    r.streaming = BandPool::shared().begin(
        band_count(), threads_ - 1, [this](Batch& batch) { prepare(batch); },
        [this](int band, const Batch& batch) { draw_batch_band(band, batch); });
    r.alone = !r.streaming;
    return r.streaming;
}

void SoftwareCanvas::after_draw() {
    Record& r = *record_;
    if (r.logging) return log_call();
    if (!r.in_frame) r.image_is_previous = false;
    batch_grew();
}

void SoftwareCanvas::batch_grew() const {
    Record& r = *record_;
    // Held back and kept calls are bounded by the log's room.
    if (++r.draws >= MAX_RECORDED_DRAWS && !r.logging && !r.releasing) return flush();
    if (r.batch().calls.size() < BATCH_DRAWS || (!r.streaming && !start_streaming())) return;
    Batch& full = r.batch();
    full.lanes = lanes_;
    BandPool::shared().publish(&full);
    if (++r.current == r.batches.size()) r.batches.push_back(std::make_unique<Batch>());
}

void SoftwareCanvas::flush() const {
    Record& r = *record_;
    // Read in the middle of a frame: what is held back is drawn now.
    if (r.in_frame && r.logging) break_frame();
    if (r.current == 0 && r.batch().empty()) {
        r.bands_drawn.clear();
        return;
    }
    Batch& last = r.batch();
    last.lanes = lanes_;
    if (r.streaming || start_streaming()) {
        BandPool::shared().publish(&last);
        BandPool::shared().finish();
    } else {
        for (size_t k = 0; k <= r.current; ++k) prepare(*r.batches[k]);
        for (int band = 0; band < band_count(); ++band)
            for (size_t k = 0; k <= r.current; ++k) draw_batch_band(band, *r.batches[k]);
    }
    for (size_t k = 0; k <= r.current; ++k) r.batches[k]->clear();
    r.bands_drawn.clear();
    r.current = 0;
    r.draws = 0;
    r.streaming = r.alone = false;
    // A frame's kept calls name its pictures until the next frame has been compared with them;
    // drawing between frames gives that comparison up, so nothing the sweep lets go is named.
    if (r.in_frame) return;
    if (!r.ending_frame) {
        r.previous.clear();
        r.previous_whole = false;
        r.base_calls = 0;
    }
    r.holds.sweep();
}

namespace {

SoftwareCanvas::Batch::Call& new_call(SoftwareCanvas::Batch& batch, uint8_t kind, const CanvasTransform& xf,
                                      Color color) {
    SoftwareCanvas::Batch::Call& c = batch.calls.emplace_back();
    c.kind = SoftwareCanvas::Batch::Call::Kind(kind);
    c.transform = xf;
    c.color = color;
    return c;
}

}  // namespace

// A clear sets every pixel, so what was recorded before it in this batch would be drawn for nothing.
void SoftwareCanvas::do_clear(Color color) {
    if (!record_->logging) batch().clear();
    new_call(batch(), Batch::Call::CLEAR, transform(), color);
    after_draw();
}

void SoftwareCanvas::do_rect(Rect2 rect, Color color, bool filled, float width) {
    Batch::Call& c = new_call(batch(), Batch::Call::RECT, transform(), color);
    c.rect = rect;
    c.flag = filled;
    c.width = width;
    after_draw();
}

void SoftwareCanvas::do_line(Vector2 from, Vector2 to, Color color, float width) {
    Batch::Call& c = new_call(batch(), Batch::Call::LINE, transform(), color);
    c.a = from;
    c.b = to;
    c.width = width;
    after_draw();
}

void SoftwareCanvas::add_points(uint8_t kind, const std::vector<Vector2>& points, Color color, float width,
                                bool closed) {
    Batch& b = batch();
    Batch::Call& c = new_call(batch(), kind, transform(), color);
    c.at = b.points.size();
    c.count = int(points.size());
    c.width = width;
    c.flag = closed;
    b.points.insert(b.points.end(), points.begin(), points.end());
    after_draw();
}

void SoftwareCanvas::do_polyline(const std::vector<Vector2>& points, Color color, float width, bool closed) {
    add_points(Batch::Call::POLYLINE, points, color, width, closed);
}

void SoftwareCanvas::do_polygon(const std::vector<Vector2>& points, Color color) {
    add_points(Batch::Call::POLYGON, points, color, 1.0f, false);
}

void SoftwareCanvas::do_arc(Vector2 center, float radius, float start_angle, float end_angle, int point_count,
                            Color color, float width) {
    Batch::Call& c = new_call(batch(), Batch::Call::ARC, transform(), color);
    c.a = center;
    c.radius = radius;
    c.start_angle = start_angle;
    c.end_angle = end_angle;
    c.count = point_count;
    c.width = width;
    after_draw();
}

void SoftwareCanvas::do_circle(Vector2 center, float radius, Color color) {
    Batch::Call& c = new_call(batch(), Batch::Call::CIRCLE, transform(), color);
    c.a = center;
    c.radius = radius;
    after_draw();
}

// Triangles come here with the transform applied.
void SoftwareCanvas::submit(const Texture* texture, const CanvasVertex* v, int vertex_count, const int* indices,
                            int index_count) {
    for (int i = 0; i + 2 < index_count; i += 3) {
        const int a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a < 0 || b < 0 || c < 0 || a >= vertex_count || b >= vertex_count || c >= vertex_count) continue;
        Batch& bt = batch();
        Batch::Call& call = new_call(batch(), Batch::Call::TRIANGLE, transform(), v[a].color);
        call.at = bt.vertices.size();
        call.texture = const_cast<Texture*>(texture);
        bt.vertices.push_back(v[a]);
        bt.vertices.push_back(v[b]);
        bt.vertices.push_back(v[c]);
        after_draw();
    }
}

void SoftwareCanvas::submit_quad(const TextureRef& texture, const Vector2 corners[4], Rect2 uv, Color tint) {
    Batch& b = batch();
    record_->holds.hold(texture);
    Batch::Call& c = new_call(batch(), Batch::Call::QUAD, transform(), tint);
    c.at = b.points.size();
    c.rect = uv;
    c.texture = texture.get();
    b.points.insert(b.points.end(), corners, corners + 4);
    after_draw();
}

}  // namespace plume
