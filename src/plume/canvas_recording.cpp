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
    return "?";
}

namespace {

// The default font's capital height and descent, in ems: a text's ink sits in this band about
// its baseline, whatever room the font's line box leaves above it.
constexpr float CAP_HEIGHT_EM = 0.73f;
constexpr float DESCENT_EM = 0.24f;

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

Rect2 CanvasCall::text_box() const {
    const float em = float(text_draw_size) * text_scale;
    const Rect2 local(text_origin.x, text_origin.y - CAP_HEIGHT_EM * em, text_width * text_scale,
                      (CAP_HEIGHT_EM + DESCENT_EM) * em);
    return bounds_of(transform, local);
}

Rect2 CanvasCall::global_rect() const { return bounds_of(transform, rect); }

void RecordingCanvas::begin_frame() {
    Canvas::begin_frame();
    calls_.clear();
    ++frames_begun_;
}

void RecordingCanvas::end_frame() {
    Canvas::end_frame();
    ++frames_ended_;
}

std::vector<const CanvasCall*> RecordingCanvas::draw_order() const {
    std::vector<const CanvasCall*> out;
    out.reserve(calls_.size());
    for (CanvasLayer layer : {CanvasLayer::NORMAL, CanvasLayer::OVERLAY})
        for (const CanvasCall& c : calls_)
            if (c.layer == layer) out.push_back(&c);
    return out;
}

std::vector<const CanvasCall*> RecordingCanvas::find(CanvasOp op) const {
    std::vector<const CanvasCall*> out;
    for (const CanvasCall& c : calls_)
        if (c.op == op) out.push_back(&c);
    return out;
}

const CanvasCall* RecordingCanvas::find_text(std::string_view text) const {
    for (const CanvasCall& c : calls_)
        if (c.op == CanvasOp::TEXT && c.text == text) return &c;
    return nullptr;
}

std::vector<const CanvasCall*> RecordingCanvas::find_texts_containing(std::string_view part) const {
    std::vector<const CanvasCall*> out;
    for (const CanvasCall& c : calls_)
        if (c.op == CanvasOp::TEXT && c.text.find(part) != std::string::npos) out.push_back(&c);
    return out;
}

std::vector<std::string> RecordingCanvas::texts() const {
    std::vector<std::string> out;
    for (const CanvasCall& c : calls_)
        if (c.op == CanvasOp::TEXT) out.push_back(c.text);
    return out;
}

int RecordingCanvas::index_of(const CanvasCall* call) const {
    if (call == nullptr || calls_.empty() || call < calls_.data() || call >= calls_.data() + calls_.size()) return -1;
    return int(call - calls_.data());
}

CanvasCall& RecordingCanvas::add(CanvasOp op, Color color) {
    CanvasCall& c = calls_.emplace_back();
    c.op = op;
    c.layer = layer();
    c.group = group();
    c.transform = transform();
    c.color = color;
    return c;
}

void RecordingCanvas::do_clear(Color color) { add(CanvasOp::CLEAR, color).layer = CanvasLayer::NORMAL; }

void RecordingCanvas::do_begin_cover() { add(CanvasOp::COVER, Color()); }

void RecordingCanvas::do_rect(Rect2 rect, Color color, bool filled, float width) {
    CanvasCall& c = add(CanvasOp::RECT, color);
    c.rect = rect;
    c.filled = filled;
    c.width = width;
}

void RecordingCanvas::do_line(Vector2 from, Vector2 to, Color color, float width) {
    CanvasCall& c = add(CanvasOp::LINE, color);
    c.points = {from, to};
    c.width = width;
}

void RecordingCanvas::do_polyline(const std::vector<Vector2>& points, Color color, float width, bool closed) {
    CanvasCall& c = add(CanvasOp::POLYLINE, color);
    c.points = points;
    c.width = width;
    c.closed = closed;
}

void RecordingCanvas::do_arc(Vector2 center, float radius, float start_angle, float end_angle, int point_count,
                             Color color, float width) {
    CanvasCall& c = add(CanvasOp::ARC, color);
    c.points = {center};
    c.radius = radius;
    c.start_angle = start_angle;
    c.end_angle = end_angle;
    c.point_count = point_count;
    c.width = width;
}

void RecordingCanvas::do_circle(Vector2 center, float radius, Color color) {
    CanvasCall& c = add(CanvasOp::CIRCLE, color);
    c.points = {center};
    c.radius = radius;
}

void RecordingCanvas::do_polygon(const std::vector<Vector2>& points, Color color) {
    add(CanvasOp::POLYGON, color).points = points;
}

void RecordingCanvas::do_triangle(const Vector2 points[3], const Color colors[3]) {
    CanvasCall& c = add(CanvasOp::TRIANGLE, colors[0]);
    c.points = {points[0], points[1], points[2]};
    c.colors = {colors[0], colors[1], colors[2]};
}

void RecordingCanvas::do_texture(const TextureRef& texture, Rect2 rect, Rect2 source, Color tint, bool region) {
    CanvasCall& c = add(region ? CanvasOp::TEXTURE_RECT_REGION : CanvasOp::TEXTURE_RECT, tint);
    c.texture = texture;
    c.rect = rect;
    c.source = source;
}

void RecordingCanvas::do_text(Vector2 pos, std::string_view text, int size, Color color, TextAlign align, float width,
                              float max_width, const TextPlacement& pl) {
    CanvasCall& c = add(CanvasOp::TEXT, color);
    c.points = {pos};
    c.text = std::string(text);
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
