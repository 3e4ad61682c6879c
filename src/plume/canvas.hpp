#pragma once
// Immediate-mode drawing on the fixed logical canvas of 1280 x 720 units, y down.
//
// One interface, three backends: SdlCanvas (the window), SoftwareCanvas (an offscreen RGBA image,
// no display needed) and RecordingCanvas (keeps every call, for tests). The public calls check and
// normalise their arguments once here, so every backend sees the same values:
//  - font sizes are clamped to 6..66, empty texts and shapes without area draw nothing,
//  - line widths of 0 or less draw 1 unit wide, outlines straddle the shape's edge,
//  - the transform (translate, rotate, uniform scale) set by set_transform applies to everything
//    drawn until it is set again,
//  - calls between begin_overlay() and end_overlay() land on the overlay layer, which is composited
//    after every normal call of the frame, whatever the order they were issued in.
// A text is placed by the left end of its baseline. A text wider than its `max_width` is shrunk, never
// cut: it is drawn at the largest font size that fits, and scaled down about its baseline point when
// even the smallest size is too wide, so every glyph stays visible and crisp.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plume/math.hpp"
#include "plume/texture.hpp"

namespace plume {

constexpr float CANVAS_WIDTH = 1280.0f;
constexpr float CANVAS_HEIGHT = 720.0f;

enum class TextAlign { LEFT, CENTER, RIGHT };

// Canvas point = origin + rotate(local * scale, rotation).
struct CanvasTransform {
    Vector2 origin;
    float rotation = 0.0f;
    float scale = 1.0f;

    Vector2 xform(Vector2 p) const {
        if (rotation == 0.0f) return origin + p * scale;
        return origin + (p * scale).rotated(rotation);
    }
    bool is_identity() const { return rotation == 0.0f && scale == 1.0f && origin == Vector2(); }
    bool operator==(const CanvasTransform&) const = default;
};

enum class CanvasLayer { NORMAL = 0, OVERLAY = 1 };

class Canvas {
public:
    virtual ~Canvas() = default;

    // ---- frame ----
    virtual void begin_frame();
    // Composites the overlay layer over the frame.
    virtual void end_frame();
    void clear(Color color);

    // ---- state ----
    void set_transform(Vector2 origin, float rotation, float scale);
    void reset_transform();
    const CanvasTransform& transform() const { return transform_; }
    void begin_overlay() { layer_ = CanvasLayer::OVERLAY; }
    void end_overlay() { layer_ = CanvasLayer::NORMAL; }
    CanvasLayer layer() const { return layer_; }

    // ---- shapes ----
    void draw_rect(Rect2 rect, Color color, bool filled = true, float width = 1.0f);
    void draw_line(Vector2 from, Vector2 to, Color color, float width = 1.0f);
    void draw_polyline(const std::vector<Vector2>& points, Color color, float width = 1.0f, bool closed = false);
    // `point_count` points from start_angle to end_angle (radians, clockwise on screen), joined.
    void draw_arc(Vector2 center, float radius, float start_angle, float end_angle, int point_count, Color color,
                  float width = 1.0f);
    void draw_circle(Vector2 center, float radius, Color color);
    // Any simple polygon, concave included, in either winding.
    void draw_colored_polygon(const std::vector<Vector2>& points, Color color);
    // Colours are interpolated across the triangle.
    void draw_triangle(Vector2 a, Vector2 b, Vector2 c, Color color_a, Color color_b, Color color_c);

    // ---- pictures ----
    // The whole texture stretched over `rect`, multiplied by `tint`. A null texture draws nothing.
    void draw_texture_rect(const TextureRef& texture, Rect2 rect, Color tint = Color::white());
    // The `source` rectangle (texture pixels) of the texture stretched over `rect`.
    void draw_texture_rect_region(const TextureRef& texture, Rect2 rect, Rect2 source, Color tint = Color::white());

    // ---- text ----
    // `pos` is the left end of the baseline of the span: LEFT starts there; CENTER centres the text in
    // pos.x .. pos.x + width; RIGHT ends it at pos.x + width (with no width, CENTER centres on pos.x
    // and RIGHT ends there). A positive `max_width` shrinks a wider text to fit it.
    void draw_string(Vector2 pos, std::string_view text, int size, Color color, TextAlign align = TextAlign::LEFT,
                     float width = -1.0f, float max_width = -1.0f);
    Vector2 string_size(std::string_view text, int size) const;
    float font_ascent(int size) const;

protected:
    // Text placement resolved by draw_string: the left end of the drawn baseline (local units), the font
    // size drawn (smaller than asked to fit max_width) and any further scale.
    struct TextPlacement {
        Vector2 origin;
        int size = 0;
        float scale = 1.0f;
        float text_width = 0.0f;  // at `size`, before `scale`
    };

    // Backend hooks; arguments are already validated. Each reads transform() for its mapping.
    virtual bool defers_overlay() const { return true; }
    virtual void do_clear(Color color) = 0;
    virtual void do_rect(Rect2 rect, Color color, bool filled, float width) = 0;
    virtual void do_line(Vector2 from, Vector2 to, Color color, float width) = 0;
    virtual void do_polyline(const std::vector<Vector2>& points, Color color, float width, bool closed) = 0;
    virtual void do_arc(Vector2 center, float radius, float start_angle, float end_angle, int point_count, Color color,
                        float width) = 0;
    virtual void do_circle(Vector2 center, float radius, Color color) = 0;
    virtual void do_polygon(const std::vector<Vector2>& points, Color color) = 0;
    virtual void do_triangle(const Vector2 points[3], const Color colors[3]) = 0;
    // `source` is always given, in texture pixels (the whole texture for draw_texture_rect).
    virtual void do_texture(const TextureRef& texture, Rect2 rect, Rect2 source, Color tint, bool region) = 0;
    virtual void do_text(Vector2 pos, std::string_view text, int size, Color color, TextAlign align, float width,
                         float max_width, const TextPlacement& placement) = 0;
    virtual void do_overlay_flush() {}

    // Runs `op` now, or on the overlay queue when the overlay layer is active and the backend defers it.
    void dispatch(std::function<void()> op);

private:
    CanvasTransform transform_;
    CanvasLayer layer_ = CanvasLayer::NORMAL;
    bool replaying_ = false;
    std::vector<std::pair<CanvasTransform, std::function<void()>>> overlay_queue_;
};

// Base of the backends that draw triangles: shapes are tessellated here (in canvas units, transform
// applied) and handed to the backend as indexed triangle lists.
struct CanvasVertex {
    Vector2 pos;
    Color color;
    Vector2 uv;  // 0..1 over the texture
};

class TessellatingCanvas : public Canvas {
protected:
    // `texture` may be null (flat colour). Triangles reference `vertices` by index.
    virtual void submit(const Texture* texture, const CanvasVertex* vertices, int vertex_count, const int* indices,
                        int index_count) = 0;
    // A textured quad, corners clockwise from the top left of the destination; uv in texture pixels.
    // The default splits it into two triangles.
    virtual void submit_quad(const TextureRef& texture, const Vector2 corners[4], Rect2 uv_pixels, Color tint);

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

    // The centre, then the rim points of the fan a filled circle is drawn as.
    std::vector<Vector2> circle_points(Vector2 center, float radius) const;

private:
    void fill_transformed(const std::vector<Vector2>& pts, const std::vector<int>& indices, Color color);
    void stroke(const std::vector<Vector2>& points, Color color, float width, bool closed);

    std::vector<CanvasVertex> verts_;
    std::vector<int> idx_;
    std::vector<Vector2> scratch_;
};

// Ear-clipping triangulation of a simple polygon (either winding). Gives index triples into
// `points`; empty for fewer than three points or no area. Self-intersecting input still yields
// triangles covering most of it rather than nothing.
std::vector<int> triangulate_polygon(const std::vector<Vector2>& points);

}  // namespace plume
