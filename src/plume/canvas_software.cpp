#include "plume/canvas_software.hpp"

#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plume {

namespace {

constexpr int PREFETCH_ROWS = 4;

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
        out = pack(ch(src & 255, dv & 255), ch((src >> 8) & 255, (dv >> 8) & 255), ch((src >> 16) & 255, (dv >> 16) & 255),
                   255);
    } else {
        const uint32_t dw = da * ia;             // destination weight, 0..255*255
        const uint32_t den = a * 255 + dw;       // resulting alpha * 255, never 0 here
        auto ch = [&](uint32_t s, uint32_t dd) { return (s * a * 255 + dd * dw + den / 2) / den; };
        out = pack(ch(src & 255, dv & 255), ch((src >> 8) & 255, (dv >> 8) & 255), ch((src >> 16) & 255, (dv >> 16) & 255),
                   (den + 127) / 255);
    }
    std::memcpy(d, &out, 4);
}

inline uint32_t tint_px(uint32_t t, uint32_t tr, uint32_t tg, uint32_t tb, uint32_t ta) {
    return pack(mul255(t & 255, tr), mul255((t >> 8) & 255, tg), mul255((t >> 16) & 255, tb), mul255(t >> 24, ta));
}

// Blends n source pixels, fetch(i), times the tint unless `plain`, over the destination span.
template <class Fetch>
inline void blend_span_with(uint8_t* d, const Fetch& fetch, int n, uint32_t tr, uint32_t tg, uint32_t tb, uint32_t ta,
                            bool plain) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i c128 = _mm_set1_epi16(128), c257 = _mm_set1_epi16(257), c255 = _mm_set1_epi16(255);
    const __m128i tint16 = _mm_set_epi16(short(ta), short(tb), short(tg), short(tr), short(ta), short(tb),
                                         short(tg), short(tr));
    const __m128i rgb_lanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i alpha_lanes = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    const __m128i alpha_bytes = _mm_set1_epi32(int(0xFF000000u));
    auto div255 = [&](__m128i x) { return _mm_mulhi_epu16(_mm_add_epi16(x, c128), c257); };
    for (; i + 4 <= n; i += 4) {
        const __m128i src = _mm_set_epi32(int(fetch(i + 3)), int(fetch(i + 2)), int(fetch(i + 1)), int(fetch(i)));
        if (plain) {
            const __m128i a = _mm_and_si128(src, alpha_bytes);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, alpha_bytes)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 4), src);
                continue;
            }
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, zero)) == 0xFFFF) continue;
        }
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i * 4));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(dst, alpha_bytes), alpha_bytes)) != 0xFFFF) {
            for (int k = 0; k < 4; ++k) {
                const uint32_t sk = fetch(i + k);
                blend_one(d + (i + k) * 4, plain ? sk : tint_px(sk, tr, tg, tb, ta));
            }
            continue;
        }
        __m128i slo = _mm_unpacklo_epi8(src, zero), shi = _mm_unpackhi_epi8(src, zero);
        if (!plain) {
            slo = div255(_mm_mullo_epi16(slo, tint16));
            shi = div255(_mm_mullo_epi16(shi, tint16));
        }
        const __m128i alo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(slo, 0xFF), 0xFF);
        const __m128i ahi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(shi, 0xFF), 0xFF);
        // Over an opaque destination the result stays opaque.
        slo = _mm_or_si128(_mm_and_si128(slo, rgb_lanes), alpha_lanes);
        shi = _mm_or_si128(_mm_and_si128(shi, rgb_lanes), alpha_lanes);
        const __m128i dlo = _mm_unpacklo_epi8(dst, zero), dhi = _mm_unpackhi_epi8(dst, zero);
        const __m128i olo = div255(_mm_add_epi16(_mm_mullo_epi16(slo, alo), _mm_mullo_epi16(dlo, _mm_sub_epi16(c255, alo))));
        const __m128i ohi = div255(_mm_add_epi16(_mm_mullo_epi16(shi, ahi), _mm_mullo_epi16(dhi, _mm_sub_epi16(c255, ahi))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 4), _mm_packus_epi16(olo, ohi));
    }
#endif
    for (; i < n; ++i) {
        const uint32_t si = fetch(i);
        blend_one(d + i * 4, plain ? si : tint_px(si, tr, tg, tb, ta));
    }
}

void blend_span(uint8_t* d, const uint32_t* s, int n, uint32_t tr, uint32_t tg, uint32_t tb, uint32_t ta, bool plain) {
    blend_span_with(d, [s](int i) { return s[i]; }, n, tr, tg, tb, ta, plain);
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

}  // namespace

SoftwareCanvas::SoftwareCanvas(int width, int height) : image_(Image::create(width, height)) {}

void SoftwareCanvas::do_clear(Color color) { image_.fill(color); }

void SoftwareCanvas::submit(const Texture* texture, const CanvasVertex* v, int vertex_count, const int* indices,
                            int index_count) {
    for (int i = 0; i + 2 < index_count; i += 3) {
        const int a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a < 0 || b < 0 || c < 0 || a >= vertex_count || b >= vertex_count || c >= vertex_count) continue;
        raster_triangle(v[a], v[b], v[c], texture);
    }
}

void SoftwareCanvas::raster_triangle(const CanvasVertex& va, const CanvasVertex& vb, const CanvasVertex& vc,
                                     const Texture* texture) {
    const CanvasVertex* v[3] = {&va, &vb, &vc};
    const double det = (double(vb.pos.x) - va.pos.x) * (double(vc.pos.y) - va.pos.y) -
                       (double(vc.pos.x) - va.pos.x) * (double(vb.pos.y) - va.pos.y);
    if (!(std::fabs(det) > 1e-12)) return;
    const int w = image_.width(), h = image_.height();
    if (w <= 0 || h <= 0) return;

    // Edges with their endpoints ordered by y, so an edge shared by two triangles gives the same x bit for
    // bit in both and its pixels go to exactly one of them.
    struct Edge {
        double x0, y0, x1, y1;
    } edges[3];
    int edge_count = 0;
    for (int i = 0; i < 3; ++i) {
        const Vector2 p = v[i]->pos, q = v[(i + 1) % 3]->pos;
        if (p.y == q.y) continue;
        const Vector2 a = p.y < q.y ? p : q, b = p.y < q.y ? q : p;
        edges[edge_count++] = {a.x, a.y, b.x, b.y};
    }
    const double ymin = std::min({double(va.pos.y), double(vb.pos.y), double(vc.pos.y)});
    const double ymax = std::max({double(va.pos.y), double(vb.pos.y), double(vc.pos.y)});
    int row0, row1;
    pixel_span(ymin, ymax, h, row0, row1);
    if (row0 >= row1) return;

    const bool uniform = va.color == vb.color && va.color == vc.color;
    const uint32_t flat = color_px(va.color);
    if (uniform && (flat >> 24) == 0) return;
    const uint32_t tr = flat & 255, tg = (flat >> 8) & 255, tb = (flat >> 16) & 255, ta = flat >> 24;
    Plane pr, pg, pb, pa, pu, pv;
    if (!uniform) {
        pr.set(v, va.color.r, vb.color.r, vc.color.r, det);
        pg.set(v, va.color.g, vb.color.g, vc.color.g, det);
        pb.set(v, va.color.b, vb.color.b, vc.color.b, det);
        pa.set(v, va.color.a, vb.color.a, vc.color.a, det);
    }
    const Image* tex = texture ? &texture->image() : nullptr;
    if (tex) {
        const double tw = tex->width(), th = tex->height();
        pu.set(v, va.uv.x * tw, vb.uv.x * tw, vc.uv.x * tw, det);
        pv.set(v, va.uv.y * th, vb.uv.y * th, vc.uv.y * th, det);
    }
    if (span_.size() < size_t(w)) span_.resize(size_t(w));
    if (uniform && !tex) std::fill(span_.begin(), span_.begin() + w, flat);

    for (int py = row0; py < row1; ++py) {
        const double yc = py + 0.5;
        double xl = 1e300, xr = -1e300;
        for (int e = 0; e < edge_count; ++e) {
            const Edge& ed = edges[e];
            if (yc < ed.y0 || yc >= ed.y1) continue;
            const double x = ed.x0 + (yc - ed.y0) * (ed.x1 - ed.x0) / (ed.y1 - ed.y0);
            xl = std::min(xl, x);
            xr = std::max(xr, x);
        }
        if (!(xl < xr)) continue;
        int px0, px1;
        pixel_span(xl, xr, w, px0, px1);
        const int n = px1 - px0;
        if (n <= 0) continue;
        uint8_t* d = image_.pixel_ptr(px0, py);
        if (uniform && !tex) {
            blend_span(d, span_.data(), n, 255, 255, 255, 255, true);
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
                const int tx = std::clamp(int(u0 + du * float(i)), 0, tw), ty = std::clamp(int(v0 + dv * float(i)), 0, th);
                return load_px(texels + (size_t(ty) * size_t(stride) + size_t(tx)) * 4);
            };
            if (uniform) {
                blend_span_with(d, fetch, n, tr, tg, tb, ta, tr == 255 && tg == 255 && tb == 255 && ta == 255);
                continue;
            }
            for (int i = 0; i < n; ++i) span_[size_t(i)] = fetch(i);
        }
        // Per-vertex colours: the interpolated colour times the texel when there is one.
        for (int i = 0; i < n; ++i) {
            const double xc = xc0 + i;
            const uint32_t c = pack(u8(float(pr.at(xc, yc))), u8(float(pg.at(xc, yc))), u8(float(pb.at(xc, yc))),
                                    u8(float(pa.at(xc, yc))));
            span_[size_t(i)] = tex ? tint_px(span_[size_t(i)], c & 255, (c >> 8) & 255, (c >> 16) & 255, c >> 24) : c;
        }
        blend_span(d, span_.data(), n, 255, 255, 255, 255, true);
    }
}

void SoftwareCanvas::submit_quad(const Texture& texture, const Vector2 c[4], Rect2 uv, Color tint) {
    const bool axis_aligned = c[0].y == c[1].y && c[1].x == c[2].x && c[2].y == c[3].y && c[3].x == c[0].x;
    if (!axis_aligned) return TessellatingCanvas::submit_quad(texture, c, uv, tint);

    const Image& tex = texture.image();
    const int w = image_.width(), h = image_.height();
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
    const uint32_t tr = tint_word & 255, tg = (tint_word >> 8) & 255, tb = (tint_word >> 16) & 255, ta = tint_word >> 24;
    const bool plain = tint_word == 0xFFFFFFFFu;

    // Nearest texel per column, clamped to the source rectangle.
    const int tx_lo = std::clamp(int(std::floor(std::min(u0, u1))), 0, tex.width() - 1);
    const int tx_hi = std::clamp(int(std::ceil(std::max(u0, u1))) - 1, tx_lo, tex.width() - 1);
    const int ty_lo = std::clamp(int(std::floor(std::min(v0, v1))), 0, tex.height() - 1);
    const int ty_hi = std::clamp(int(std::ceil(std::max(v0, v1))) - 1, ty_lo, tex.height() - 1);
    const double du = (u1 - u0) / (x1 - x0), dv = (v1 - v0) / (y1 - y0);
    const int n = px1 - px0;
    column_texels_.resize(size_t(n));
    for (int px = px0; px < px1; ++px)
        column_texels_[size_t(px - px0)] = std::clamp(int(std::floor(u0 + (px + 0.5 - x0) * du)), tx_lo, tx_hi);

    const int* cols = column_texels_.data();
    for (int py = py0; py < py1; ++py) {
        const int ty = std::clamp(int(std::floor(v0 + (py + 0.5 - y0) * dv)), ty_lo, ty_hi);
        const uint8_t* row = tex.pixel_ptr(0, ty);
        // Rows of a quad are a surface stride apart, beyond what the hardware prefetcher follows: ask for
        // the rows ahead so their destination pixels are in cache when blended.
        if (py + PREFETCH_ROWS < py1) {
            const uint8_t* ahead = image_.pixel_ptr(px0, py + PREFETCH_ROWS);
            for (int off = 0; off < n * 4; off += 64) __builtin_prefetch(ahead + off, 1);
            __builtin_prefetch(ahead + n * 4 - 1, 1);
        }
        blend_span_with(image_.pixel_ptr(px0, py), [row, cols](int i) { return load_px(row + cols[i] * 4); }, n, tr, tg,
                        tb, ta, plain);
    }
}

}  // namespace plume
