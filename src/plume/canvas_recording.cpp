/*
 * Stores drawing calls as data instead of painting them, so they can be inspected afterwards. The
 * do_ hooks append a compact record to kept_ and put points, triangle colours and text into shared
 * pools, which the record refers to by offset. The first query after new calls expands the
 * outstanding records into CanvasCall objects through calls(), which the search methods build on.
 * Pointers the queries return lead into calls_, so they last only until the calls are cleared or a
 * later query expands more records.
 */
#include "plume/canvas_recording.hpp"

#include <algorithm>

namespace plume {

const char* canvas_op_name(CanvasOp op) {
    switch (op) {
        case CanvasOp::CLEAR: return "clear";
        case CanvasOp::RECT: return "rect";
        case CanvasOp::LINE: return "line";
        case CanvasOp::POLYLINE: return "polyline";
        case CanvasOp::ARC: return "arc";
        case CanvasOp::CIRCLE: return "circle";
        case CanvasOp::POLYGON: return "polygon";
        case CanvasOp::TRIANGLE: return "triangle";
        case CanvasOp::TEXTURE_RECT: return "texture_rect";
        case CanvasOp::TEXTURE_RECT_REGION: return "texture_rect_region";
        case CanvasOp::TEXT: return "text";
        case CanvasOp::COVER: return "cover";
    }
    // Reached only by a value matching no case; with no default label, compilers can warn when a
    // new enumerator is left out.
    return "?";
}

namespace {

// The default font's capital height and descent, in ems: a text's ink sits in this band about
// its baseline, whatever room the font's line box leaves above it.
constexpr float CAP_HEIGHT_EM = 0.73f;
constexpr float DESCENT_EM = 0.24f;

// Smallest upright box around the transformed rectangle. All four corners are mapped because a
// rotation can make any of them the extreme: a 10 x 20 rectangle given a quarter turn yields a 20
// x 10 box.
Rect2 bounds_of(const CanvasTransform& xf, Rect2 local) {
    const Vector2 corners[4] = {
        local.position, {local.end().x, local.position.y}, local.end(), {local.position.x, local.end().y}};
    Vector2 lo = xf.xform(corners[0]), hi = lo;
    for (const Vector2& c : corners) {
        const Vector2 p = xf.xform(c);
        lo = Vector2(std::min(lo.x, p.x), std::min(lo.y, p.y));
        hi = Vector2(std::max(hi.x, p.x), std::max(hi.y, p.y));
    }
    return Rect2(lo, hi - lo);
}

}  // namespace

// Box of the text as drawn, in canvas units. text_width was measured before text_scale, so it is
// scaled here: at draw size 20 and scale 0.5 an em is 10 units, and the local box starts 7.3 above
// the baseline and is 9.7 high.
Rect2 CanvasCall::text_box() const {
    const float em = float(text_draw_size) * text_scale;
    const Rect2 local(text_origin.x, text_origin.y - CAP_HEIGHT_EM * em, text_width * text_scale,
                      (CAP_HEIGHT_EM + DESCENT_EM) * em);
    return bounds_of(transform, local);
}

Rect2 CanvasCall::global_rect() const { return bounds_of(transform, rect); }

// The previous frame's calls stay readable after end_frame and are dropped only here or by
// clear_calls().
void RecordingCanvas::begin_frame() {
    Canvas::begin_frame();
    clear_calls();
    ++frames_begun_;
}

void RecordingCanvas::end_frame() {
    Canvas::end_frame();
    ++frames_ended_;
}

// The records, their pools and the expanded calls must be emptied together: offsets refer to the
// pools, and calls() detects new records only by comparing sizes, so leftovers in calls_ would
// pass for current ones.
void RecordingCanvas::clear_calls() {
    kept_.clear();
    kept_points_.clear();
    kept_colors_.clear();
    kept_text_.clear();
    calls_.clear();
}

// Expands only the records added since the last query: with 5 kept and 3 expanded, it builds
// indices 3 and 4. Growing calls_ may move its elements. Since this const method changes calls_,
// queries from several threads need outside locking.
const std::vector<CanvasCall>& RecordingCanvas::calls() const {
    if (calls_.size() == kept_.size()) return calls_;
    calls_.reserve(kept_.size());
    for (size_t i = calls_.size(); i < kept_.size(); ++i) {
        const Kept& k = kept_[i];
        CanvasCall& c = calls_.emplace_back();
        c.op = k.op;
        c.layer = k.layer;
        c.group = k.group;
        c.transform = k.transform;
        c.color = k.color;
        c.rect = k.rect;
        c.source = k.source;
        c.filled = k.filled;
        c.closed = k.closed;
        c.width = k.width;
        // `at` and `count` select bytes of kept_text_ for a text but elements of kept_points_ for
        // other ops, so the op must be checked first. A text's single point is the position that
        // was asked for.
        if (k.op == CanvasOp::TEXT) {
            c.text.assign(kept_text_, k.at, k.count);
            c.points = {k.text_pos};
        } else {
            c.points.assign(kept_points_.begin() + k.at, kept_points_.begin() + k.at + k.count);
        }
        c.radius = k.radius;
        c.start_angle = k.start_angle;
        c.end_angle = k.end_angle;
        c.point_count = k.point_count;
        if (k.op == CanvasOp::TRIANGLE)
            c.colors.assign(kept_colors_.begin() + k.colors_at, kept_colors_.begin() + k.colors_at + 3);
        c.texture = k.texture;
        c.font_size = k.font_size;
        c.align = k.align;
        c.max_width = k.max_width;
        c.text_origin = k.text_origin;
        c.text_draw_size = k.text_draw_size;
        c.text_scale = k.text_scale;
        c.text_width = k.text_width;
    }
    return calls_;
}

// One pass per layer keeps the issue order within each: normal A, overlay B, normal C comes out as
// A, C, B.
std::vector<const CanvasCall*> RecordingCanvas::draw_order() const {
    const std::vector<CanvasCall>& all = calls();
    std::vector<const CanvasCall*> out;
    out.reserve(all.size());
    for (CanvasLayer layer : {CanvasLayer::NORMAL, CanvasLayer::OVERLAY})
        for (const CanvasCall& c : all)
            if (c.layer == layer) out.push_back(&c);
    return out;
}

std::vector<const CanvasCall*> RecordingCanvas::find(CanvasOp op) const {
    std::vector<const CanvasCall*> out;
    for (const CanvasCall& c : calls())
        if (c.op == op) out.push_back(&c);
    return out;
}

// Needs an exact match and returns the earliest one issued, or null if there is none.
const CanvasCall* RecordingCanvas::find_text(std::string_view text) const {
    for (const CanvasCall& c : calls())
        if (c.op == CanvasOp::TEXT && c.text == text) return &c;
    return nullptr;
}

std::vector<const CanvasCall*> RecordingCanvas::find_texts_containing(std::string_view part) const {
    std::vector<const CanvasCall*> out;
    for (const CanvasCall& c : calls())
        if (c.op == CanvasOp::TEXT && c.text.find(part) != std::string::npos) out.push_back(&c);
    return out;
}

std::vector<std::string> RecordingCanvas::texts() const {
    std::vector<std::string> out;
    for (const CanvasCall& c : calls())
        if (c.op == CanvasOp::TEXT) out.push_back(c.text);
    return out;
}

// Compares addresses, not contents, so a copy of a call gives -1, as does null. The index follows
// issue order, not draw_order().
int RecordingCanvas::index_of(const CanvasCall* call) const {
    const std::vector<CanvasCall>& all = calls();
    if (call == nullptr || all.empty() || call < all.data() || call >= all.data() + all.size()) return -1;
    return int(call - all.data());
}

// Captures the layer, group and transform in force now, since later state changes must not affect
// the record. The reference holds only until the next add(), which may reallocate kept_.
RecordingCanvas::Kept& RecordingCanvas::add(CanvasOp op, Color color) {
    Kept& c = kept_.emplace_back();
    c.op = op;
    c.layer = layer();
    c.group = group();
    c.transform = transform();
    c.color = color;
    return c;
}

// Stores an offset because the pool may move as it grows: with 7 points already kept, a line gets
// at 7 and count 2. A record has room for one run, so a second call on it would replace the first.
// Points stay in local units, before the transform.
void RecordingCanvas::keep_points(Kept& call, const Vector2* points, size_t count) {
    call.at = uint32_t(kept_points_.size());
    call.count = uint32_t(count);
    kept_points_.insert(kept_points_.end(), points, points + count);
}

// Forced onto the normal layer even while the overlay is active, so draw_order() places it among
// the normal calls.
void RecordingCanvas::do_clear(Color color) { add(CanvasOp::CLEAR, color).layer = CanvasLayer::NORMAL; }

// A marker without geometry; its position among the calls tells where the cover began.
void RecordingCanvas::do_begin_cover() { add(CanvasOp::COVER, Color()); }

void RecordingCanvas::do_rect(Rect2 rect, Color color, bool filled, float width) {
    Kept& c = add(CanvasOp::RECT, color);
    c.rect = rect;
    c.filled = filled;
    c.width = width;
}

void RecordingCanvas::do_line(Vector2 from, Vector2 to, Color color, float width) {
    Kept& c = add(CanvasOp::LINE, color);
    const Vector2 ends[2] = {from, to};
    keep_points(c, ends, 2);
    c.width = width;
}

void RecordingCanvas::do_polyline(const std::vector<Vector2>& points, Color color, float width, bool closed) {
    Kept& c = add(CanvasOp::POLYLINE, color);
    keep_points(c, points.data(), points.size());
    c.width = width;
    c.closed = closed;
}

void RecordingCanvas::do_arc(Vector2 center, float radius, float start_angle, float end_angle, int point_count,
                             Color color, float width) {
    Kept& c = add(CanvasOp::ARC, color);
    keep_points(c, &center, 1);
    c.radius = radius;
    c.start_angle = start_angle;
    c.end_angle = end_angle;
    c.point_count = point_count;
    c.width = width;
}

void RecordingCanvas::do_circle(Vector2 center, float radius, Color color) {
    Kept& c = add(CanvasOp::CIRCLE, color);
    keep_points(c, &center, 1);
    c.radius = radius;
}

void RecordingCanvas::do_polygon(const std::vector<Vector2>& points, Color color) {
    keep_points(add(CanvasOp::POLYGON, color), points.data(), points.size());
}

void RecordingCanvas::do_triangle(const Vector2 points[3], const Color colors[3]) {
    // The record's plain colour is the first corner's; the full set goes to kept_colors_.
    Kept& c = add(CanvasOp::TRIANGLE, colors[0]);
    keep_points(c, points, 3);
    // Colours need their own offset because `at` already refers to the points. No count is stored,
    // as calls() reads exactly three.
    c.colors_at = uint32_t(kept_colors_.size());
    kept_colors_.insert(kept_colors_.end(), colors, colors + 3);
}

void RecordingCanvas::do_texture(const TextureRef& texture, Rect2 rect, Rect2 source, Color tint, bool region) {
    Kept& c = add(region ? CanvasOp::TEXTURE_RECT_REGION : CanvasOp::TEXTURE_RECT, tint);
    c.texture = texture;
    c.rect = rect;
    c.source = source;
}

// Copies the characters, so the caller's buffer need not outlive the call. Both request and result
// are kept: a text asked for at 30 but shrunk to 22 has font_size 30 and text_draw_size 22. Here
// `width` is the alignment span, not a line width.
void RecordingCanvas::do_text(Vector2 pos, std::string_view text, int size, Color color, TextAlign align, float width,
                              float max_width, const TextPlacement& pl) {
    Kept& c = add(CanvasOp::TEXT, color);
    c.text_pos = pos;
    c.at = uint32_t(kept_text_.size());
    c.count = uint32_t(text.size());
    kept_text_.append(text);
    c.font_size = size;
    c.align = align;
    c.width = width;
    c.max_width = max_width;
    c.text_origin = pl.origin;
    c.text_draw_size = pl.size;
    c.text_scale = pl.scale;
    c.text_width = pl.text_width;
}

}  // namespace plume
