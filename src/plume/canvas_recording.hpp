#pragma once
// A canvas that draws nothing and keeps every call of the frame, with its arguments, its layer and
// the transform in force, so tests can check what was drawn, in which order, with which texts.
// begin_frame() forgets the previous frame's calls.
#include <string>
#include <string_view>
#include <vector>

#include "plume/canvas.hpp"

namespace plume {

enum class CanvasOp {
    CLEAR,
    RECT,
    LINE,
    POLYLINE,
    ARC,
    CIRCLE,
    POLYGON,
    TRIANGLE,
    TEXTURE_RECT,
    TEXTURE_RECT_REGION,
    TEXT
};

const char* canvas_op_name(CanvasOp op);

struct CanvasCall {
    CanvasOp op = CanvasOp::CLEAR;
    CanvasLayer layer = CanvasLayer::NORMAL;
    CanvasTransform transform;  // in force when the call was made
    Color color;                // fill, stroke, tint or text colour; first vertex colour of a triangle

    Rect2 rect;                   // RECT, TEXTURE_*: the destination
    Rect2 source;                 // TEXTURE_*: texture pixels
    bool filled = true;           // RECT
    bool closed = false;          // POLYLINE
    float width = 1.0f;           // stroke width; TEXT: the alignment width
    std::vector<Vector2> points;  // LINE: from, to; POLYLINE/POLYGON/TRIANGLE: the points; ARC/CIRCLE: centre
    std::vector<Color> colors;    // TRIANGLE: one per vertex
    float radius = 0.0f;          // ARC, CIRCLE
    float start_angle = 0.0f;     // ARC
    float end_angle = 0.0f;       // ARC
    int point_count = 0;          // ARC
    TextureRef texture;           // TEXTURE_*

    std::string text;   // TEXT
    int font_size = 0;  // TEXT, clamped
    TextAlign align = TextAlign::LEFT;
    float max_width = -1.0f;
    Vector2 text_origin;      // TEXT: left end of the drawn baseline after alignment (local units)
    int text_draw_size = 0;   // TEXT: size drawn, smaller than font_size when shrunk to max_width
    float text_scale = 1.0f;  // TEXT: further scale when even the smallest size is too wide
    float text_width = 0.0f;  // TEXT: width at text_draw_size before text_scale

    // Local point -> canvas point with this call's transform.
    Vector2 global(Vector2 local) const { return transform.xform(local); }
    // TEXT: where the drawn baseline starts on the canvas.
    Vector2 global_text_origin() const { return transform.xform(text_origin); }
};

class RecordingCanvas final : public Canvas {
public:
    void begin_frame() override;
    void end_frame() override;

    // Calls in the order they were made (both layers).
    const std::vector<CanvasCall>& calls() const { return calls_; }
    // Calls in the order they appear on screen: the normal layer, then the overlay.
    std::vector<const CanvasCall*> draw_order() const;
    std::vector<const CanvasCall*> find(CanvasOp op) const;
    // First TEXT call whose text is exactly `text`, or nullptr.
    const CanvasCall* find_text(std::string_view text) const;
    std::vector<const CanvasCall*> find_texts_containing(std::string_view part) const;
    std::vector<std::string> texts() const;
    bool has_text(std::string_view text) const { return find_text(text) != nullptr; }
    // Index of a call in calls(), -1 for one not in it.
    int index_of(const CanvasCall* call) const;
    void clear_calls() { calls_.clear(); }
    int frames_begun() const { return frames_begun_; }
    int frames_ended() const { return frames_ended_; }

protected:
    bool defers_overlay() const override { return false; }
    void do_clear(Color color) override;
    void do_rect(Rect2 rect, Color color, bool filled, float width) override;
    void do_line(Vector2 from, Vector2 to, Color color, float width) override;
    void do_polyline(const std::vector<Vector2>& points, Color color, float width, bool closed) override;
    void do_arc(Vector2 center, float radius, float start_angle, float end_angle, int point_count, Color color,
                float width) override;
    void do_circle(Vector2 center, float radius, Color color) override;
    void do_polygon(const std::vector<Vector2>& points, Color color) override;
    void do_triangle(const Vector2 points[3], const Color colors[3]) override;
    void do_texture(const TextureRef& texture, Rect2 rect, Rect2 source, Color tint, bool region) override;
    void do_text(Vector2 pos, std::string_view text, int size, Color color, TextAlign align, float width,
                 float max_width, const TextPlacement& placement) override;

private:
    CanvasCall& add(CanvasOp op, Color color);

    std::vector<CanvasCall> calls_;
    int frames_begun_ = 0;
    int frames_ended_ = 0;
};

}  // namespace plume
