#pragma once
// The window canvas: an SDL window and renderer showing the logical 1280 x 720 canvas letterboxed at
// any window size, nearest-neighbour scaled. Every shape goes through SDL_RenderGeometry; consecutive
// shapes with the same texture are batched into one call, flushed when the texture changes, on
// clear() and at end_frame().
//
// Frame order: begin_frame(), drawing, end_frame(), optionally save_png(), then present().
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <SDL.h>

#include "plume/canvas.hpp"
#include "plume/canvas_software.hpp"
#include "plume/image.hpp"

namespace plume {

// How a window draws. SDL's GL renderer where a GPU can run it; on a machine without one, GL would
// be Mesa's software rasteriser, whose compiler alone takes ~100 ms to load and whose shaders compile
// on the first frame, so the window shows the engine's own software canvas instead. A user's
// SDL_RENDER_DRIVER keeps SDL's renderers.
enum class WindowRaster { Renderer, SoftwareCanvas };

// `device_dir` is where the GPU device nodes live ("/dev"); `render_driver` is SDL_RENDER_DRIVER.
WindowRaster choose_window_raster(const std::string& device_dir, const char* render_driver);
WindowRaster choose_window_raster();

class SdlCanvas final : public TessellatingCanvas {
public:
    struct Options {
        std::string title;  // App fills it from the game's settings
        int width = int(CANVAS_WIDTH);
        int height = int(CANVAS_HEIGHT);
        bool resizable = true;
        bool vsync = true;
    };

    // Opens the video subsystem, the window and its renderer; nullptr (with the reason in `error`)
    // when there is no display or any of them fails.
    static std::unique_ptr<SdlCanvas> create(const Options& options, std::string* error = nullptr);
    ~SdlCanvas() override;
    SdlCanvas(const SdlCanvas&) = delete;
    SdlCanvas& operator=(const SdlCanvas&) = delete;

    void begin_frame() override;
    void present();
    // Reads back what is drawn so far in window pixels; call after end_frame() and before present().
    bool save_png(const std::string& path);
    // The whole window as drawn so far, letterbox bars included, in window pixels; empty on failure.
    // Same time as save_png().
    Image read_window();

    SDL_Window* window() const { return window_; }
    SDL_Renderer* renderer() const { return renderer_; }
    // SDL_RenderGeometry calls of the current frame so far (batching shows here).
    int geometry_calls() const { return geometry_calls_; }
    size_t uploaded_textures() const { return uploads_.size(); }

protected:
    void do_clear(Color color) override;
    void submit(const Texture* texture, const CanvasVertex* vertices, int vertex_count, const int* indices,
                int index_count) override;
    void do_overlay_flush() override { flush(); }

private:
    SdlCanvas() = default;
    SDL_Texture* upload(const Texture& texture);
    void flush();
    void sweep_uploads();

    struct Upload {
        std::weak_ptr<const Object> owner;
        SDL_Texture* texture = nullptr;
    };

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool video_ok_ = false;
    std::unordered_map<uint64_t, Upload> uploads_;
    std::vector<SDL_Texture*> frame_uploads_;  // pictures not owned by a shared_ptr: this frame only

    std::vector<SDL_Vertex> pending_vertices_;
    std::vector<int> pending_indices_;
    SDL_Texture* pending_texture_ = nullptr;
    int geometry_calls_ = 0;
    int frames_ = 0;
};

// The window shown through the software canvas: frames are drawn on canvas() and present() copies
// them into the window, letterboxed and nearest-neighbour scaled as SdlCanvas shows them. No GL is
// loaded. Mouse events arrive in window pixels (no renderer maps them).
class SdlSurfaceWindow {
public:
    static std::unique_ptr<SdlSurfaceWindow> create(const SdlCanvas::Options& options, std::string* error = nullptr);
    ~SdlSurfaceWindow();
    SdlSurfaceWindow(const SdlSurfaceWindow&) = delete;
    SdlSurfaceWindow& operator=(const SdlSurfaceWindow&) = delete;

    SoftwareCanvas& canvas() { return canvas_; }
    // After end_frame(); false when the window has no surface to show it on. A frame that drew
    // nothing new is not sent again while the window still shows the last one.
    bool present();
    // The window lost what it showed (exposed, resized): the next present() sends the frame whole.
    void window_changed() { shown_ = nullptr; }
    // What the last present() put in the window, letterbox bars included, in window pixels.
    Image read_window();
    SDL_Window* window() const { return window_; }

private:
    SdlSurfaceWindow() = default;

    SDL_Window* window_ = nullptr;
    bool video_ok_ = false;
    SoftwareCanvas canvas_;
    Image scaled_;                     // the frame at the window's letterboxed size
    std::vector<int> source_columns_;  // per window column of the picture, its canvas column
    SDL_Surface* shown_ = nullptr;     // the surface the last frame went to, while it still shows it
    Image sent_;                       // what the window shows, at the canvas's size
};

}  // namespace plume
