/*
 * Public draw calls tidy or reject their arguments, then hand them to do_* hooks, either at once
 * or, on the overlay layer of a canvas that defers it, as closures queued until end_frame. Each
 * queued closure travels with the transform in force when it was drawn, so begin_frame, the draws
 * and end_frame have to come in that order. The tessellating half implements the shape hooks: it
 * builds points in local coordinates, applies the current transform and passes indexed triangles
 * to submit. Flat shapes go there without a texture, pictures and text as textured quads. Polygons
 * are first cut into triangles by ear clipping.
 */
#include "plume/canvas.hpp"

#include <algorithm>
#include <cmath>

#include "plume/text.hpp"

namespace plume {

namespace {

bool finite(float v) { return std::isfinite(v); }
bool finite(Vector2 v) { return v.is_finite(); }
bool finite(Rect2 r) { return r.position.is_finite() && r.size.is_finite(); }
bool finite(Color c) { return finite(c.r) && finite(c.g) && finite(c.b) && finite(c.a); }
bool all_finite(const std::vector<Vector2>& pts) {
    for (const Vector2& p : pts)
        if (!p.is_finite()) return false;
    return true;
}
// NaN, infinite, zero and negative widths all become 1, so the hooks get a positive, finite width.
float line_width(float w) { return (!finite(w) || w <= 0.0f) ? 1.0f : w; }

}  // namespace

// ---------------------------------------------------------------- Canvas

void Canvas::begin_frame() {
    // Draws still queued from a frame that never reached end_frame are dropped here, not shown in
    // the next one.
    overlay_queue_.clear();
    transform_ = {};
    layer_ = CanvasLayer::NORMAL;
}

void Canvas::end_frame() {
    const CanvasTransform saved = transform_;
    // layer_ may still be OVERLAY here. With the flag set, a draw made from inside a replayed op
    // runs at once instead of growing the queue while it is being looped over.
    replaying_ = true;
    for (auto& [xf, op] : overlay_queue_) {
        transform_ = xf;
        op();
    }
    replaying_ = false;
    overlay_queue_.clear();
    // The loop has overwritten transform_ with each op's own, so the caller's is put back before
    // the flush hook runs.
    transform_ = saved;
    do_overlay_flush();
}

void Canvas::dispatch(std::function<void()> op) {
    if (layer_ == CanvasLayer::OVERLAY && !replaying_ && defers_overlay()) {
        // The transform is stored beside the op because the hooks read it when they run, and by
        // then the caller may have changed it many times.
        overlay_queue_.emplace_back(transform_, std::move(op));
    } else {
        op();
    }
}

// The same test as in dispatch, made before a closure exists, so an immediate draw pays for no
// std::function and no copied point list. Keep the two alike: if this one is false where dispatch
// would queue, the draw runs ahead of the overlay draws already waiting.
#define PLUME_DEFERRING() (layer_ == CanvasLayer::OVERLAY && !replaying_ && defers_overlay())

void Canvas::clear(Color color) {
    if (!finite(color)) return;
    // Clearing bypasses the queue even on the overlay layer, so it runs before any overlay draw
    // that is still waiting.
    do_clear(color);
}

void Canvas::set_transform(Vector2 origin, float rotation, float scale) {
    if (!finite(origin) || !finite(rotation) || !finite(scale)) {
        // One bad number resets the whole transform to the default; the previous one is not kept.
        transform_ = {};
        return;
    }
    transform_ = {origin, rotation, scale};
}

void Canvas::reset_transform() { transform_ = {}; }

void Canvas::draw_rect(Rect2 rect, Color color, bool filled, float width) {
    if (!finite(rect) || !finite(color)) return;
    rect = rect.abs();
    // Only a filled rect needs an area. An outline of a 10 by 0 rect still goes on, and with width
    // 2 it is drawn as a 12 by 2 bar.
    if (filled && !rect.has_area()) return;
    width = line_width(width);
    if (PLUME_DEFERRING()) return dispatch([=, this] { do_rect(rect, color, filled, width); });
    do_rect(rect, color, filled, width);
}

void Canvas::draw_line(Vector2 from, Vector2 to, Color color, float width) {
    if (!finite(from) || !finite(to) || !finite(color)) return;
    width = line_width(width);
    if (PLUME_DEFERRING()) return dispatch([=, this] { do_line(from, to, color, width); });
    do_line(from, to, color, width);
}

void Canvas::draw_polyline(const std::vector<Vector2>& points, Color color, float width, bool closed) {
    if (points.size() < 2 || !all_finite(points) || !finite(color)) return;
    width = line_width(width);
    // The capture by value copies the whole point list behind the reference, so the caller may
    // change or free its vector before end_frame.
    if (PLUME_DEFERRING()) return dispatch([=, this] { do_polyline(points, color, width, closed); });
    do_polyline(points, color, width, closed);
}

void Canvas::draw_arc(Vector2 center, float radius, float start_angle, float end_angle, int point_count, Color color,
                      float width) {
    // Two points are the least do_arc can take, as it divides by point_count - 1. Writing the
    // radius test as a negated comparison also turns NaN away.
    if (point_count < 2 || !(radius > 0.0f) || !finite(center) || !finite(radius) || !finite(start_angle) ||
        !finite(end_angle) || !finite(color))
        return;
    width = line_width(width);
    if (PLUME_DEFERRING())
        return dispatch([=, this] { do_arc(center, radius, start_angle, end_angle, point_count, color, width); });
    do_arc(center, radius, start_angle, end_angle, point_count, color, width);
}

void Canvas::draw_circle(Vector2 center, float radius, Color color) {
    if (!(radius > 0.0f) || !finite(center) || !finite(radius) || !finite(color)) return;
    if (PLUME_DEFERRING()) return dispatch([=, this] { do_circle(center, radius, color); });
    do_circle(center, radius, color);
}

void Canvas::draw_colored_polygon(const std::vector<Vector2>& points, Color color) {
    if (points.size() < 3 || !all_finite(points) || !finite(color)) return;
    if (PLUME_DEFERRING()) return dispatch([=, this] { do_polygon(points, color); });
    do_polygon(points, color);
}

void Canvas::draw_triangle(Vector2 a, Vector2 b, Vector2 c, Color color_a, Color color_b, Color color_c) {
    if (!finite(a) || !finite(b) || !finite(c) || !finite(color_a) || !finite(color_b) || !finite(color_c)) return;
    if (PLUME_DEFERRING()) {
        return dispatch([=, this] {
            // do_triangle takes pointers, so the arrays are built inside the closure and are alive
            // when it runs.
            const Vector2 p[3] = {a, b, c};
            const Color k[3] = {color_a, color_b, color_c};
            do_triangle(p, k);
        });
    }
    const Vector2 p[3] = {a, b, c};
    const Color k[3] = {color_a, color_b, color_c};
    do_triangle(p, k);
}

void Canvas::draw_texture_rect(const TextureRef& texture, Rect2 rect, Color tint) {
    if (!texture || texture->image().is_empty() || !finite(rect) || !finite(tint)) return;
    // Only a zero side is refused. A negative size passes through unchanged and, with the corners
    // taken from position and end, mirrors the picture.
    if (rect.size.x == 0.0f || rect.size.y == 0.0f) return;
    const Rect2 source(Vector2(), texture->size());
    if (PLUME_DEFERRING()) return dispatch([=, this] { do_texture(texture, rect, source, tint, false); });
    do_texture(texture, rect, source, tint, false);
}

void Canvas::draw_texture_rect_region(const TextureRef& texture, Rect2 rect, Rect2 source, Color tint) {
    if (!texture || texture->image().is_empty() || !finite(rect) || !finite(source) || !finite(tint)) return;
    if (rect.size.x == 0.0f || rect.size.y == 0.0f) return;
    // Unlike rect, the source loses its sign here, so a negative source size does not mirror
    // anything.
    source = source.abs();
    // Clip the source to the picture and shrink the destination with it, so no backend samples outside.
    const Rect2 bounds(Vector2(), texture->size());
    const Rect2 clipped = source.intersection(bounds);
    if (!clipped.has_area()) return;
    if (!(clipped == source)) {
        // t0 and t1 are the clipped corners as fractions of the source, whose size cannot be zero
        // once the clip has area. Example in x: source -8 to 24 on a 16 wide texture clips to 0 to
        // 16, giving 0.25 and 0.75, so a destination at 100 of width 64 becomes 116 of width 32.
        const Vector2 t0((clipped.position.x - source.position.x) / source.size.x,
                         (clipped.position.y - source.position.y) / source.size.y);
        const Vector2 t1((clipped.end().x - source.position.x) / source.size.x,
                         (clipped.end().y - source.position.y) / source.size.y);
        rect = Rect2(rect.position + rect.size * t0, rect.size * (t1 - t0));
        source = clipped;
    }
    if (PLUME_DEFERRING()) return dispatch([=, this] { do_texture(texture, rect, source, tint, true); });
    do_texture(texture, rect, source, tint, true);
}

void Canvas::draw_string(Vector2 pos, std::string_view text, int size, Color color, TextAlign align, float width,
                         float max_width) {
    if (text.empty() || !finite(pos) || !finite(color)) return;
    // A width that is not positive means no box to align in, and a max_width that is not positive
    // means no limit; -1 stands for both.
    if (!finite(width)) width = -1.0f;
    if (!finite(max_width)) max_width = -1.0f;
    size = clamp_font_size(size);
    TextPlacement pl;
    pl.size = size;
    pl.text_width = plume::string_size(text, size).x;
    if (max_width > 0.0f && pl.text_width > max_width) {
        // Width grows about linearly with the size: start from the estimate, then settle on the largest
        // size that fits.
        auto width_at = [&](int s) { return plume::string_size(text, s).x; };
        // With size 20, a text 200 wide and a limit of 150, the search starts at 15. The upper
        // bound is size - 1 because size itself is known to be too wide, and it is raised to
        // MIN_FONT_SIZE when lower, since std::clamp requires ordered bounds.
        int s = std::clamp(int(size * max_width / pl.text_width), MIN_FONT_SIZE,
                           size - 1 < MIN_FONT_SIZE ? MIN_FONT_SIZE : size - 1);
        while (s > MIN_FONT_SIZE && width_at(s) > max_width) --s;
        while (s + 1 < size && width_at(s + 1) <= max_width) ++s;
        pl.size = s;
        pl.text_width = width_at(s);
        // Reached only at the smallest font size, when even that is too wide: the rest is made up
        // by scaling, 0.5 for a text of 120 in a limit of 60.
        if (pl.text_width > max_width) pl.scale = max_width / pl.text_width;
    }
    const float drawn = pl.text_width * pl.scale;
    float dx = 0.0f;
    switch (align) {
        case TextAlign::LEFT: break;
        // With a box of 100 and 40 drawn the text starts 30 in; without a box it is centred on
        // pos.x itself, starting 20 to its left. RIGHT works the same way, with 60 and -40.
        case TextAlign::CENTER: dx = width > 0.0f ? (width - drawn) * 0.5f : -drawn * 0.5f; break;
        case TextAlign::RIGHT: dx = width > 0.0f ? width - drawn : -drawn; break;
    }
    pl.origin = Vector2(pos.x + dx, pos.y);
    // The view may not outlive this call, so the closure owns a std::string copy. The placement is
    // settled already and needs no measuring on replay.
    if (PLUME_DEFERRING()) {
        return dispatch(
            [=, this, s = std::string(text)] { do_text(pos, s, size, color, align, width, max_width, pl); });
    }
    do_text(pos, text, size, color, align, width, max_width, pl);
}

#undef PLUME_DEFERRING

// The plume:: prefix is needed: a bare string_size would find this member and call itself forever.
Vector2 Canvas::string_size(std::string_view text, int size) const { return plume::string_size(text, size); }

float Canvas::font_ascent(int size) const { return plume::font_ascent(size); }

// ---------------------------------------------------------------- TessellatingCanvas

void TessellatingCanvas::submit_quad(const TextureRef& texture, const Vector2 corners[4], Rect2 uv, Color tint) {
    // uv arrives in texels and is scaled to fractions of the texture, so texel 16 of 64 becomes
    // 0.25. The corners must already be transformed and run in the order position, right of it,
    // end, below position, or the picture is twisted.
    const float iw = 1.0f / texture->width(), ih = 1.0f / texture->height();
    const float u0 = uv.position.x * iw, v0 = uv.position.y * ih;
    const float u1 = uv.end().x * iw, v1 = uv.end().y * ih;
    const CanvasVertex v[4] = {{corners[0], tint, {u0, v0}},
                               {corners[1], tint, {u1, v0}},
                               {corners[2], tint, {u1, v1}},
                               {corners[3], tint, {u0, v1}}};
    static const int idx[6] = {0, 1, 2, 0, 2, 3};
    // The vertex array dies on return, so submit has to use or copy it before returning.
    submit(texture.get(), v, 4, idx, 6);
}

void TessellatingCanvas::fill_transformed(const std::vector<Vector2>& pts, const std::vector<int>& indices,
                                          Color color) {
    if (indices.empty()) return;
    const CanvasTransform& xf = transform();
    // verts_ is reused from call to call to save allocations; the pointer passed to submit is good
    // only until the next fill.
    verts_.clear();
    for (const Vector2& p : pts) verts_.push_back({xf.xform(p), color, {}});
    submit(nullptr, verts_.data(), int(verts_.size()), indices.data(), int(indices.size()));
}

void TessellatingCanvas::do_rect(Rect2 rect, Color color, bool filled, float width) {
    auto add_quad = [this](Rect2 r) {
        if (!r.has_area()) return;
        // Indices count from the quad's first vertex: the second quad has base 4 and adds 4, 5, 6,
        // 4, 6, 7.
        const int base = int(scratch_.size());
        scratch_.push_back(r.position);
        scratch_.push_back({r.end().x, r.position.y});
        scratch_.push_back(r.end());
        scratch_.push_back({r.position.x, r.end().y});
        for (int i : {0, 1, 2, 0, 2, 3}) idx_.push_back(base + i);
    };
    scratch_.clear();
    idx_.clear();
    if (filled) {
        add_quad(rect);
    } else {
        // A frame of four strips that share edges but never overlap, so translucent outlines stay even.
        const Rect2 outer = rect.grow(width * 0.5f);
        const Rect2 inner = rect.grow(-width * 0.5f);
        // When the stroke is thicker than the rect the hole vanishes: width 4 on a 10 by 3 rect
        // leaves an inner height of -1, so the outer 14 by 7 is filled solid.
        if (!inner.has_area()) {
            add_quad(outer);
        } else {
            // Top and bottom strips span the full outer width and the side strips only the inner
            // height. A 10 by 10 rect with width 2 gets two strips of 12 by 2 and two of 2 by 8.
            add_quad({outer.position, Vector2(outer.size.x, inner.position.y - outer.position.y)});
            add_quad({Vector2(outer.position.x, inner.end().y), Vector2(outer.size.x, outer.end().y - inner.end().y)});
            add_quad({Vector2(outer.position.x, inner.position.y),
                      Vector2(inner.position.x - outer.position.x, inner.size.y)});
            add_quad({Vector2(inner.end().x, inner.position.y), Vector2(outer.end().x - inner.end().x, inner.size.y)});
        }
    }
    fill_transformed(scratch_, idx_, color);
}

void TessellatingCanvas::do_line(Vector2 from, Vector2 to, Color color, float width) {
    const Vector2 d = (to - from).normalized();
    // A line without length has no direction to widen across, so nothing is drawn.
    if (d == Vector2()) return;
    const Vector2 n = Vector2(-d.y, d.x) * (width * 0.5f);
    const std::vector<Vector2> pts = {from - n, to - n, to + n, from + n};
    static const std::vector<int> idx = {0, 1, 2, 0, 2, 3};
    fill_transformed(pts, idx, color);
}

void TessellatingCanvas::stroke(const std::vector<Vector2>& in, Color color, float width, bool closed) {
    // Repeated neighbours are dropped first, as a segment of no length has a zero normal and would
    // pinch the stroke to nothing there.
    std::vector<Vector2> p;
    p.reserve(in.size());
    for (const Vector2& v : in)
        if (p.empty() || !p.back().is_equal_approx(v, 1e-6f)) p.push_back(v);
    if (closed && p.size() > 2 && p.front().is_equal_approx(p.back(), 1e-6f)) p.pop_back();
    const int n = int(p.size());
    if (n < 2) return;
    // Closing two points would only run back over the same segment and blend translucent colours
    // twice.
    if (n == 2) closed = false;
    const float hw = width * 0.5f;
    auto seg_normal = [&](int i) {  // normal of segment i -> i+1
        const Vector2 d = (p[(i + 1) % n] - p[i]).normalized();
        return Vector2(-d.y, d.x);
    };
    std::vector<Vector2> pts(size_t(n) * 2);
    for (int i = 0; i < n; ++i) {
        Vector2 off;
        const bool has_prev = closed || i > 0;
        const bool has_next = closed || i < n - 1;
        if (has_prev && has_next) {
            const Vector2 n0 = seg_normal((i - 1 + n) % n), n1 = seg_normal(i);
            Vector2 m = (n0 + n1).normalized();
            // On an exact reversal the two normals cancel out, so the next segment's normal is
            // used alone.
            if (m == Vector2()) m = n1;
            const float c = std::max(m.dot(n1), 0.25f);  // miter limit of 4 half widths
            // Dividing by the cosine keeps the stroke's width constant through a bend: at a right
            // angle c is about 0.707 and the corner lies 1.414 half widths out.
            off = m * (hw / c);
        } else {
            off = seg_normal(has_next ? i : i - 1) * hw;
        }
        // Each point yields two vertices, the even index on the normal's side and the odd one
        // opposite; the index loop below relies on this layout.
        pts[size_t(i) * 2] = p[i] + off;
        pts[size_t(i) * 2 + 1] = p[i] - off;
    }
    std::vector<int> idx;
    const int segs = closed ? n : n - 1;
    idx.reserve(size_t(segs) * 6);
    for (int i = 0; i < segs; ++i) {
        // Neighbouring segments share the vertices at their joint, so there is no gap or overlap
        // between them. When closed, the last segment wraps: with 4 points, i = 3 joins vertices 6
        // and 7 to 0 and 1.
        const int a = i * 2, b = ((i + 1) % n) * 2;
        for (int k : {a, b, b + 1, a, b + 1, a + 1}) idx.push_back(k);
    }
    fill_transformed(pts, idx, color);
}

void TessellatingCanvas::do_polyline(const std::vector<Vector2>& points, Color color, float width, bool closed) {
    stroke(points, color, width, closed);
}

void TessellatingCanvas::do_arc(Vector2 center, float radius, float start_angle, float end_angle, int point_count,
                                Color color, float width) {
    std::vector<Vector2> pts;
    pts.reserve(size_t(point_count));
    const double span = double(end_angle) - double(start_angle);
    for (int i = 0; i < point_count; ++i) {
        // Both ends are included, so 5 points over a quarter turn make 4 equal steps.
        const double a = start_angle + span * i / (point_count - 1);
        pts.push_back(center + Vector2(std::cos(a), std::sin(a)) * radius);
    }
    // After one full turn the last point lands on the first. It is removed and the ring is stroked
    // closed, which joins the seam like any other bend; asking for more than 3 points leaves at
    // least 3 for the ring.
    const bool full = std::fabs(span) >= TAU - 1e-4 && point_count > 3;
    if (full) pts.pop_back();
    stroke(pts, color, width, full);
}

namespace {

// unit_circle has rims only for counts in this range, so circle_points must clamp to the same two
// limits.
constexpr int MIN_CIRCLE_POINTS = 16, MAX_CIRCLE_POINTS = 128;

// The rim directions of every circle size, worked out once: a crowded frame draws hundreds of circles.
const std::vector<Vector2>& unit_circle(int n) {
    static const std::vector<std::vector<Vector2>> rims = [] {
        std::vector<std::vector<Vector2>> all(MAX_CIRCLE_POINTS + 1);
        for (int k = MIN_CIRCLE_POINTS; k <= MAX_CIRCLE_POINTS; ++k)
            for (int i = 0; i < k; ++i) all[size_t(k)].push_back(Vector2::from_angle(TAU * i / k));
        return all;
    }();
    return rims[size_t(n)];
}

}  // namespace

std::vector<Vector2> TessellatingCanvas::circle_points(Vector2 center, float radius) const {
    const float px = radius * std::fabs(transform().scale);
    // The count follows the radius after scaling: 25 gives 30 points, 4 gives 12 and is raised to
    // 16, 500 gives 134 and is cut to 128. The absolute value above keeps a negative scale out of
    // the square root.
    const int n = std::clamp(int(std::sqrt(px) * 6.0f), MIN_CIRCLE_POINTS, MAX_CIRCLE_POINTS);
    std::vector<Vector2> pts;
    pts.reserve(size_t(n) + 1);
    // The centre has to come first, because do_circle fans its triangles around index 0.
    pts.push_back(center);
    for (const Vector2& dir : unit_circle(n)) pts.push_back(center + dir * radius);
    return pts;
}

void TessellatingCanvas::do_circle(Vector2 center, float radius, Color color) {
    const std::vector<Vector2> pts = circle_points(center, radius);
    const int n = int(pts.size()) - 1;
    std::vector<int> idx;
    idx.reserve(size_t(n) * 3);
    for (int i = 0; i < n; ++i) {
        idx.push_back(0);
        idx.push_back(1 + i);
        // The modulo closes the fan: with 16 rim points the last triangle runs from vertex 16 back
        // to vertex 1.
        idx.push_back(1 + (i + 1) % n);
    }
    fill_transformed(pts, idx, color);
}

void TessellatingCanvas::do_polygon(const std::vector<Vector2>& points, Color color) {
    // The indices refer to the untransformed input points, which fill_transformed maps one to one.
    // A degenerate polygon yields no indices and submits nothing.
    fill_transformed(points, triangulate_polygon(points), color);
}

void TessellatingCanvas::do_triangle(const Vector2 points[3], const Color colors[3]) {
    const CanvasTransform& xf = transform();
    // Built by hand because fill_transformed gives all vertices a single colour.
    const CanvasVertex v[3] = {{xf.xform(points[0]), colors[0], {}},
                               {xf.xform(points[1]), colors[1], {}},
                               {xf.xform(points[2]), colors[2], {}}};
    static const int idx[3] = {0, 1, 2};
    submit(nullptr, v, 3, idx, 3);
}

void TessellatingCanvas::do_texture(const TextureRef& texture, Rect2 rect, Rect2 source, Color tint, bool) {
    const CanvasTransform& xf = transform();
    // Each corner is transformed separately, so rotation carries over to the quad.
    const Vector2 corners[4] = {xf.xform(rect.position), xf.xform({rect.end().x, rect.position.y}),
                                xf.xform(rect.end()), xf.xform({rect.position.x, rect.end().y})};
    submit_quad(texture, corners, source, tint);
}

void TessellatingCanvas::do_text(Vector2, std::string_view text, int, Color color, TextAlign, float, float,
                                 const TextPlacement& pl) {
    const TextureRef tex = text_texture(text, pl.size);
    if (!tex) return;
    const float s = pl.scale;
    // pl.origin lies on the baseline, so the top is one scaled ascent above it: with ascent 16,
    // scale 0.5 and origin y 100 the quad starts at 92. Scaling the ascent and the size alike
    // keeps shrunken text on its baseline.
    const Rect2 local(pl.origin + Vector2(0.0f, -plume::font_ascent(pl.size) * s), tex->size() * s);
    const CanvasTransform& xf = transform();
    const Vector2 corners[4] = {xf.xform(local.position), xf.xform({local.end().x, local.position.y}),
                                xf.xform(local.end()), xf.xform({local.position.x, local.end().y})};
    submit_quad(tex, corners, Rect2(Vector2(), tex->size()), color);
}

// ---------------------------------------------------------------- triangulation

std::vector<int> triangulate_polygon(const std::vector<Vector2>& points) {
    std::vector<int> out;
    // The outline still to be cut, as indices into points, without equal neighbours.
    std::vector<int> v;
    v.reserve(points.size());
    for (int i = 0; i < int(points.size()); ++i)
        if (v.empty() || !(points[v.back()] == points[i])) v.push_back(i);
    while (v.size() > 1 && points[v.front()] == points[v.back()]) v.pop_back();
    if (v.size() < 3) return out;

    // Twice the signed area by the shoelace sum, 2 for a unit square. Its sign gives the winding,
    // and multiplying by orient lets the tests below treat both windings as positive.
    double area2 = 0.0;
    for (size_t i = 0; i < v.size(); ++i) {
        const Vector2 a = points[v[i]], b = points[v[(i + 1) % v.size()]];
        area2 += double(a.x) * b.y - double(b.x) * a.y;
    }
    if (std::fabs(area2) < 1e-9) return out;
    const double orient = area2 > 0 ? 1.0 : -1.0;

    auto cross = [&](int a, int b, int c) {
        const Vector2 pa = points[a], pb = points[b], pc = points[c];
        return (double(pb.x) - pa.x) * (double(pc.y) - pa.y) - (double(pb.y) - pa.y) * (double(pc.x) - pa.x);
    };
    auto inside = [&](int p, int a, int b, int c) {
        // Points on an edge count as inside, so an ear never swallows a touching vertex.
        return cross(a, b, p) * orient >= 0 && cross(b, c, p) * orient >= 0 && cross(c, a, p) * orient >= 0;
    };

    // Clipping n vertices gives at most n - 2 triangles; dropped points only lower that.
    out.reserve((points.size() - 2) * 3);
    while (v.size() > 3) {
        const size_t n = v.size();
        bool clipped = false;
        for (size_t i = 0; i < n; ++i) {
            const int a = v[(i + n - 1) % n], b = v[i], c = v[(i + 1) % n];
            const double turn = cross(a, b, c) * orient;
            if (std::fabs(turn) < 1e-12) {  // collinear: drop the middle point, no triangle
                // Erasing makes n and the indices around i stale, so the scan breaks off and
                // starts again on the shorter outline. Each pass removes one vertex, which bounds
                // the loop.
                v.erase(v.begin() + long(i));
                clipped = true;
                break;
            }
            if (turn < 0) continue;  // reflex
            bool ear = true;
            for (size_t j = 0; j < n && ear; ++j) {
                const int p = v[j];
                if (p == a || p == b || p == c) continue;
                // An outline may visit one position twice. Such a twin of a corner would count as
                // inside, being on an edge, and wrongly block the ear.
                if (points[p] == points[a] || points[p] == points[b] || points[p] == points[c]) continue;
                if (inside(p, a, b, c)) ear = false;
            }
            if (!ear) continue;
            out.push_back(a);
            out.push_back(b);
            out.push_back(c);
            // Only the ear's tip b leaves the outline; a and c are now neighbours.
            v.erase(v.begin() + long(i));
            clipped = true;
            break;
        }
        if (!clipped) {
            // Not simple (self-intersecting): fan the rest instead of dropping it.
            for (size_t i = 1; i + 1 < v.size(); ++i) {
                out.push_back(v[0]);
                out.push_back(v[i]);
                out.push_back(v[i + 1]);
            }
            return out;
        }
    }
    // The last three may be collinear, and then add no triangle.
    if (v.size() == 3 && std::fabs(cross(v[0], v[1], v[2])) > 1e-12) {
        out.push_back(v[0]);
        out.push_back(v[1]);
        out.push_back(v[2]);
    }
    return out;
}

}  // namespace plume
