#pragma once
// A canvas that draws nothing and keeps every call of the frame, with its arguments, its layer and
// the transform in force, so tests can check what was drawn, in which order, with which texts.
// begin_frame() forgets the previous frame's calls. While a frame is drawn the calls are kept in a
// compact form, their points and texts in lists of the frame; they are written out as CanvasCalls
// when first read, so a frame nobody reads costs no more than keeping them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plume/canvas.hpp"

namespace plume {

// COVER marks Canvas::begin_cover().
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
    TEXT,
    COVER
};

const char* canvas_op_name(CanvasOp op);

struct CanvasCall {
    CanvasOp op = CanvasOp::CLEAR;
    CanvasLayer layer = CanvasLayer::NORMAL;
    int group = 0;              // the widget group open when the call was made, 0 for none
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
    // TEXT: the canvas box its glyphs' ink takes, capitals to descenders, as drawn (shrunk and
    // scaled); the bounding box when the transform rotates.
    Rect2 text_box() const;
    // RECT: the rectangle on the canvas (the bounding box when the transform rotates).
    Rect2 global_rect() const;
};

class RecordingCanvas final : public Canvas {
public:
    void begin_frame() override;
    void end_frame() override;

    // Calls in the order they were made (both layers). Calls made after a read are added to the list;
    // what was read stays where it was until the list grows.
    const std::vector<CanvasCall>& calls() const;
    // How many calls the frame holds so far, without writing them out.
    size_t call_count() const { return kept_.size(); }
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
    void clear_calls();
    int frames_begun() const { return frames_begun_; }
    int frames_ended() const { return frames_ended_; }

protected:
    bool defers_overlay() const override { return false; }
    void do_clear(Color color) override;
    void do_begin_cover() override;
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
    // A call with the fields of every kind it may be, but none that owns storage except the picture.
    struct Kept {
        int group = 0;
        CanvasOp op = CanvasOp::CLEAR;
        CanvasLayer layer = CanvasLayer::NORMAL;
        TextAlign align = TextAlign::LEFT;
        bool filled = true;
        bool closed = false;
        CanvasTransform transform;
        Color color;
        Rect2 rect;
        Rect2 source;
        float width = 1.0f;
        float radius = 0.0f;
        float start_angle = 0.0f;
        float end_angle = 0.0f;
        int point_count = 0;
        int font_size = 0;
        float max_width = -1.0f;
        Vector2 text_origin;
        int text_draw_size = 0;
        float text_scale = 1.0f;
        float text_width = 0.0f;
        Vector2 text_pos;  // TEXT: the point asked for
        // Points or text bytes (TEXT) kept aside, and a triangle's colours.
        uint32_t at = 0;
        uint32_t count = 0;
        uint32_t colors_at = 0;
        TextureRef texture;
    };
    Kept& add(CanvasOp op, Color color);
    // Keeps `points` aside; the call's `at` and `count` name them.
    void keep_points(Kept& call, const Vector2* points, size_t count);

    std::vector<Kept> kept_;
    std::vector<Vector2> kept_points_;
    std::vector<Color> kept_colors_;
    std::string kept_text_;
    mutable std::vector<CanvasCall> calls_;  // kept_ written out, as far as it was read
    int frames_begun_ = 0;
    int frames_ended_ = 0;
};

}  // namespace plume
