#pragma once
// Offscreen canvas: draws into an RGBA8 image with straight alpha blending. Needs no display; used by
// pixel tests, the headless tools and screenshots of a windowless run. Pixel centres are sampled:
// a pixel is covered when its centre lies inside a shape (left/top edges in, right/bottom out).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plume/canvas.hpp"
#include "plume/image.hpp"

namespace plume {

class SoftwareCanvas final : public TessellatingCanvas {
public:
    // Canvas units map 1:1 to pixels; the default is the logical canvas size.
    explicit SoftwareCanvas(int width = int(CANVAS_WIDTH), int height = int(CANVAS_HEIGHT));
    ~SoftwareCanvas() override;

    // Draws are recorded and land on the image at the end of the frame, or when it is read.
    const Image& image() const {
        flush();
        return image_;
    }
    Color pixel(int x, int y) const { return image().get_pixel(x, y); }
    bool save_png(const std::string& path) const { return image().save_png(path); }
    // A frame's calls are compared with the last frame's: the picture their matching start left is
    // put back rather than drawn again, and a frame that starts with a clear and makes the last
    // frame's calls again draws nothing.
    void begin_frame() override;
    void end_frame() override;
    // The last frame drew nothing new: its picture is the one before, pixel for pixel.
    bool frame_unchanged() const;

    // Pixels blended at once, the widest the processor offers unless set: 1 blends each pixel on its
    // own, skips nothing by texel kind, works out every texel column and fills shapes as triangles: the
    // reference the wider paths must match bit for bit; 8 needs AVX2 and gives 4 without it.
    void set_blend_lanes(int lanes);
    int blend_lanes() const { return lanes_; }
    // Threads that draw bands of the frame's rows side by side, the caller's one included. Any count
    // gives the same pixels. The default is PLUME_CANVAS_THREADS, else the processor's cores, at most 8.
    void set_threads(int threads);
    int threads() const { return threads_; }

    struct Batch;  // draws recorded and not yet drawn

protected:
    // The calls are kept as made; their shapes are worked out when their batch is prepared.
    void do_clear(Color color) override;
    void do_rect(Rect2 rect, Color color, bool filled, float width) override;
    void do_line(Vector2 from, Vector2 to, Color color, float width) override;
    void do_polyline(const std::vector<Vector2>& points, Color color, float width, bool closed) override;
    void do_arc(Vector2 center, float radius, float start_angle, float end_angle, int point_count, Color color,
                float width) override;
    void do_circle(Vector2 center, float radius, Color color) override;
    void do_polygon(const std::vector<Vector2>& points, Color color) override;
    void submit(const Texture* texture, const CanvasVertex* vertices, int vertex_count, const int* indices,
                int index_count) override;
    void submit_quad(const TextureRef& texture, const Vector2 corners[4], Rect2 uv_pixels, Color tint) override;

private:
    struct Record;
    class Preparer;

    Batch& batch();
    void add_points(uint8_t kind, const std::vector<Vector2>& points, Color color, float width, bool closed);
    void after_draw();
    void log_call();
    void batch_grew() const;
    void keep(const Batch& from, size_t call) const;
    void release(size_t end) const;
    void add_marker(uint8_t kind) const;
    void part_from_previous(size_t end) const;
    void draw_differing_bands() const;
    void break_frame() const;
    bool start_streaming() const;
    int band_count() const;
    void prepare(Batch& batch) const;
    void draw_batch_band(int band, const Batch& batch) const;
    // Draws everything recorded onto the image.
    void flush() const;

    mutable Image image_;  // drawn by flush() when read
    int lanes_;
    int threads_;
    std::unique_ptr<Record> record_;
};

}  // namespace plume
