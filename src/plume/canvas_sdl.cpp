/*
 * Puts the canvas in an SDL window by one of two routes, which choose_window_raster() picks
 * between. SdlCanvas gathers triangles into a pending batch that shares one texture, and flush()
 * hands the batch to SDL's renderer before anything that depends on what was drawn so far: a
 * texture change, a clear, a read back or present(). SdlSurfaceWindow instead converts the
 * software canvas's finished image into the window's surface, sending only changed rows where it
 * can. Both open their window through open_window(), and their destructors also clean up after a
 * create() that stopped halfway.
 */
#include "plume/canvas_sdl.hpp"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace plume {

namespace {
// Bounds how long the GPU copy of a dead picture lingers: the sweep runs at frames 120, 240 and so
// on.
constexpr int SWEEP_EVERY_FRAMES = 120;
// GL rasterisers break ties at pixel centres by their own rule, in their own y-up space. Shifting all
// geometry this hair up and left (more than a rasteriser's 1/256 sub-pixel step) leaves no edge on a
// centre, so an edge through centres lands as on the software canvas (left and top edges in, right
// and bottom out), and a texel boundary through a centre gives the texel after it, as its floor does.
constexpr float TIE_NUDGE = 1.0f / 128.0f;
// Returns false whatever happens, so a caller can report and leave in one statement. Call it right
// after the SDL call that failed, since a later one may replace SDL's error text.
bool fail_with(std::string* error, const char* what) {
    if (error) *error = std::string(what) + ": " + SDL_GetError();
    return false;
}

// The video subsystem (noted in `video_ok` for the caller to close) and the window.
bool open_window(const SdlCanvas::Options& options, bool& video_ok, SDL_Window*& window, std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail_with(error, "SDL video init failed");
    // Noted before the window is tried: if the window then fails, the owner's destructor still
    // closes the subsystem.
    video_ok = true;
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              std::max(1, options.width), std::max(1, options.height), flags);
    if (!window) return fail_with(error, "SDL window creation failed");
    return true;
}

// A device node of that name this user may open: one it may not is no GPU to its GL either.
bool usable_node_starts_with(const std::filesystem::path& dir, std::initializer_list<std::string_view> prefixes) {
    // With an error_code a missing or unreadable directory ends the loop instead of throwing, and
    // so counts as having no such node.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        for (std::string_view prefix : prefixes)
            if (name.starts_with(prefix) && ::access(it->path().c_str(), R_OK | W_OK) == 0) return true;
    }
    return false;
}

}  // namespace

// A render driver that is named wins over any probing, while a null or empty one counts as not
// named. On Linux the device nodes then decide: with "/dev", a readable and writable
// /dev/dri/renderD128 or /dev/dri/card0 gives Renderer, and no match at all gives SoftwareCanvas.
// Other systems get Renderer without a look.
WindowRaster choose_window_raster(const std::string& device_dir, const char* render_driver) {
    if (render_driver && *render_driver) return WindowRaster::Renderer;
#ifdef __linux__
    // A GPU shows itself as a DRM node, or as the nodes of NVIDIA's own driver.
    if (usable_node_starts_with(std::filesystem::path(device_dir) / "dri", {"renderD", "card"}))
        return WindowRaster::Renderer;
    if (usable_node_starts_with(device_dir, {"nvidiactl"})) return WindowRaster::Renderer;
    return WindowRaster::SoftwareCanvas;
#else
    (void)device_dir;
    return WindowRaster::Renderer;
#endif
}

WindowRaster choose_window_raster() { return choose_window_raster("/dev", std::getenv("SDL_RENDER_DRIVER")); }

std::unique_ptr<SdlCanvas> SdlCanvas::create(const Options& options, std::string* error) {
    auto fail = [&](const char* what) {
        fail_with(error, what);
        return nullptr;
    };
    // Owned from the start, so each early return below runs the destructor on whatever was opened
    // by then.
    std::unique_ptr<SdlCanvas> c(new SdlCanvas());
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    if (!open_window(options, c->video_ok_, c->window_, error)) return nullptr;
    const Uint32 rflags = options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    c->renderer_ = SDL_CreateRenderer(c->window_, -1, rflags);
    // Second try with SDL's own software renderer, asked for without vsync so that this flag
    // cannot rule it out.
    if (!c->renderer_) c->renderer_ = SDL_CreateRenderer(c->window_, -1, SDL_RENDERER_SOFTWARE);
    if (!c->renderer_) return fail("SDL renderer creation failed");
    SDL_RenderSetLogicalSize(c->renderer_, int(CANVAS_WIDTH), int(CANVAS_HEIGHT));
    // Shapes without a texture take their blend mode from the renderer; without this line
    // translucent ones would overwrite what lies beneath. Textures carry their own mode, set in
    // upload().
    SDL_SetRenderDrawBlendMode(c->renderer_, SDL_BLENDMODE_BLEND);
    return c;
}

// The order matters: destroying a renderer frees its textures too, so they must go before it, then
// the renderer before its window, and the video subsystem last.
SdlCanvas::~SdlCanvas() {
    for (auto& [id, up] : uploads_)
        if (up.texture) SDL_DestroyTexture(up.texture);
    for (SDL_Texture* t : frame_uploads_) SDL_DestroyTexture(t);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (video_ok_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlCanvas::begin_frame() {
    TessellatingCanvas::begin_frame();
    // Anything still pending is dropped, not drawn. This comes before the textures below are
    // destroyed, so no batch is left naming one of them.
    pending_vertices_.clear();
    pending_indices_.clear();
    pending_texture_ = nullptr;
    geometry_calls_ = 0;
    for (SDL_Texture* t : frame_uploads_) SDL_DestroyTexture(t);
    frame_uploads_.clear();
    if (++frames_ % SWEEP_EVERY_FRAMES == 0) sweep_uploads();
}

void SdlCanvas::sweep_uploads() {
    // Pictures that died (evicted texts, dropped resources) free their GPU copies here.
    for (auto it = uploads_.begin(); it != uploads_.end();) {
        if (it->second.owner.expired()) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            // erase() gives the next entry, so the iterator moves on only in the other branch.
            // Entries remembering a failed upload leave the same way, without a texture to
            // destroy.
            it = uploads_.erase(it);
        } else {
            ++it;
        }
    }
}

// Gives the GPU copy of a picture, made on first use and found by the picture's id afterwards. The
// result may be null, and the caller must not destroy it.
SDL_Texture* SdlCanvas::upload(const Texture& texture) {
    auto it = uploads_.find(texture.id());
    if (it != uploads_.end()) return it->second.texture;
    const Image& img = texture.image();
    SDL_Texture* t =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, img.width(), img.height());
    if (t) {
        SDL_UpdateTexture(t, nullptr, img.data(), img.width() * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    }
    // A texture no shared_ptr owns yields an empty weak_ptr, so its death could not be noticed
    // later. Its copy is kept out of the cache, made anew at each upload, and destroyed by the
    // next begin_frame().
    std::weak_ptr<const Object> owner = texture.weak_from_this();
    if (owner.expired()) {
        if (t) frame_uploads_.push_back(t);
        return t;
    }
    // A failed upload is remembered too, so a too-large picture is not retried every frame.
    uploads_.emplace(texture.id(), Upload{std::move(owner), t});
    return t;
}

// Draws the pending batch in one call and empties it. With nothing pending it makes no call and
// counts none, so calling it again is harmless.
void SdlCanvas::flush() {
    if (!pending_indices_.empty()) {
        SDL_RenderGeometry(renderer_, pending_texture_, pending_vertices_.data(), int(pending_vertices_.size()),
                           pending_indices_.data(), int(pending_indices_.size()));
        ++geometry_calls_;
    }
    pending_vertices_.clear();
    pending_indices_.clear();
}

void SdlCanvas::do_clear(Color color) {
    // Shapes pending from before the clear must reach the renderer first, or they would be drawn
    // on top of it.
    flush();
    SDL_SetRenderDrawColor(renderer_, color_channel_to_u8(color.r), color_channel_to_u8(color.g),
                           color_channel_to_u8(color.b), color_channel_to_u8(color.a));
    // SDL clears the whole target whatever the viewport, so the letterbox bars take this colour
    // too.
    SDL_RenderClear(renderer_);
}

void SdlCanvas::submit(const Texture* texture, const CanvasVertex* v, int vertex_count, const int* indices,
                       int index_count) {
    if (vertex_count <= 0 || index_count <= 0) return;
    SDL_Texture* t = nullptr;
    if (texture) {
        t = upload(*texture);
        // A picture that could not be uploaded draws nothing, and the pending batch stays as it
        // was.
        if (!t) return;
    }
    // Only a change of texture ends a batch. Drawing A, A, B, A makes three calls, because shapes
    // must keep their order on screen.
    if (t != pending_texture_ && !pending_indices_.empty()) flush();
    pending_texture_ = t;
    // The caller's indices count from its own first vertex. With 4 vertices already pending, its
    // index 2 becomes 6.
    const int base = int(pending_vertices_.size());
    for (int i = 0; i < vertex_count; ++i) {
        const CanvasVertex& cv = v[i];
        SDL_Vertex sv;
        // For example an edge at x = 10.5, the centre of pixel 10 at scale 1, moves to 10.4921875:
        // as a left edge it takes the pixel in, as a right edge it leaves it out.
        sv.position = {cv.pos.x - TIE_NUDGE, cv.pos.y - TIE_NUDGE};
        sv.color = {color_channel_to_u8(cv.color.r), color_channel_to_u8(cv.color.g), color_channel_to_u8(cv.color.b),
                    color_channel_to_u8(cv.color.a)};
        sv.tex_coord = {cv.uv.x, cv.uv.y};
        pending_vertices_.push_back(sv);
    }
    // Whole triangles only: 7 indices give two, and the last index is ignored. A triangle with any
    // index out of range is skipped entirely, as SDL would otherwise be handed a vertex of another
    // shape or none.
    for (int i = 0; i + 2 < index_count; i += 3) {
        const int a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a < 0 || b < 0 || c < 0 || a >= vertex_count || b >= vertex_count || c >= vertex_count) continue;
        pending_indices_.push_back(base + a);
        pending_indices_.push_back(base + b);
        pending_indices_.push_back(base + c);
    }
}

void SdlCanvas::present() {
    flush();
    SDL_RenderPresent(renderer_);
}

bool SdlCanvas::save_png(const std::string& path) {
    flush();
    float sx = 1.0f, sy = 1.0f;
    SDL_RenderGetScale(renderer_, &sx, &sy);
    SDL_Rect vp{};
    SDL_RenderGetViewport(renderer_, &vp);
    // Under a logical size the viewport comes back in canvas units, so the scale turns it into
    // window pixels. In a 1920 x 1200 window the scale is 1.5 and 1280 x 720 becomes 1920 x 1080,
    // without the bars.
    const int w = int(std::lround(vp.w * sx)), h = int(std::lround(vp.h * sy));
    Image img = Image::create(w, h);
    if (img.is_empty()) return false;
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, img.data(), w * 4) != 0) return false;
    return img.save_png(path);
}

Image SdlCanvas::read_window() {
    flush();
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return {};
    Image img = Image::create(w, h);
    if (img.is_empty()) return {};
    // Under a logical size a read covers only the letterboxed picture: lift it for the read.
    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(renderer_, &lw, &lh);
    SDL_RenderSetLogicalSize(renderer_, 0, 0);
    const int rc = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, img.data(), w * 4);
    // Put back before the result is looked at, so a failed read does not leave later frames drawn
    // unscaled.
    SDL_RenderSetLogicalSize(renderer_, lw, lh);
    if (rc != 0) return {};
    return img;
}

// ---- the window through the software canvas ----

std::unique_ptr<SdlSurfaceWindow> SdlSurfaceWindow::create(const SdlCanvas::Options& options, std::string* error) {
    std::unique_ptr<SdlSurfaceWindow> w(new SdlSurfaceWindow());
    // Else SDL would back the window's surface with a GL texture, loading the very driver avoided here.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!open_window(options, w->video_ok_, w->window_, error)) return nullptr;
    // Asked for here so that a window without a surface fails in create(), with a reason, rather
    // than at the first present().
    if (!SDL_GetWindowSurface(w->window_)) {
        fail_with(error, "SDL window surface creation failed");
        return nullptr;
    }
    return w;
}

// The surface belongs to the window and goes with it, so it is not freed here.
SdlSurfaceWindow::~SdlSurfaceWindow() {
    if (window_) SDL_DestroyWindow(window_);
    if (video_ok_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlSurfaceWindow::present() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);  // a new one after every resize
    if (!surface) return false;
    if (surface == shown_ && canvas_.frame_unchanged()) return true;
    const bool same_surface = surface == shown_;
    // Forgotten until the frame has gone out. Each failure below returns with it null, so the next
    // present() sends everything and does not trust `sent_`.
    shown_ = nullptr;
    const Image& frame = canvas_.image();
    const int fw = frame.width(), fh = frame.height();
    const int ww = surface->w, wh = surface->h;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    uint8_t* target = static_cast<uint8_t*>(surface->pixels);
    const int bytes = surface->format->BytesPerPixel;
    int rc = 0;
    if (ww == fw && wh == fh) {
        // The window still shows the last frame: only the runs of rows that changed since go out.
        const bool partial = same_surface && sent_.width() == fw && sent_.height() == fh;
        // With a full copy taken, the loop below treats every row as changed and makes a single
        // run of the whole frame.
        if (!partial) sent_ = frame;
        const size_t row_bytes = size_t(fw) * 4;
        std::vector<SDL_Rect> changed;
        for (int y = 0; y < fh && rc == 0;) {
            if (partial && std::memcmp(frame.pixel_ptr(0, y), sent_.pixel_ptr(0, y), row_bytes) == 0) {
                ++y;
                continue;
            }
            // Neighbouring changed rows join into one run: changes in rows 3, 4 and 9 give one run
            // of two rows from 3 and one of a single row at 9.
            int end = y + 1;
            while (end < fh &&
                   (!partial || std::memcmp(frame.pixel_ptr(0, end), sent_.pixel_ptr(0, end), row_bytes) != 0))
                ++end;
            if (partial) std::memcpy(sent_.pixel_ptr(0, y), frame.pixel_ptr(0, y), row_bytes * size_t(end - y));
            rc = SDL_ConvertPixels(fw, end - y, SDL_PIXELFORMAT_RGBA32, frame.pixel_ptr(0, y), fw * 4,
                                   surface->format->format, target + size_t(y) * surface->pitch, surface->pitch);
            changed.push_back(SDL_Rect{0, y, fw, end - y});
            y = end;
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        if (rc != 0) return false;
        // When no row differs there is nothing to send, and the frame still counts as shown.
        if (!changed.empty() && SDL_UpdateWindowSurfaceRects(window_, changed.data(), int(changed.size())) != 0)
            return false;
        shown_ = surface;
        return true;
    } else {
        // Letterboxed at the largest size that fits, each window pixel the canvas pixel under its centre.
        const double scale = std::min(double(ww) / fw, double(wh) / fh);
        // A 1280 x 720 frame in a 1000 x 1000 window has scale 0.78125 and becomes 1000 x 562,
        // with 219 rows above it. The clamp keeps at least one pixel in a very thin window.
        const int w = std::clamp(int(fw * scale), 1, ww), h = std::clamp(int(fh * scale), 1, wh);
        const int ox = (ww - w) / 2, oy = (wh - h) / 2;
        // The column table depends on the window's size, not on the frame's content, so it is
        // worked out again only when the scaled size changes. At scale 2, window column 5 takes
        // canvas column int(5.5 / 2) = 2.
        if (scaled_.width() != w || scaled_.height() != h) {
            scaled_ = Image::create(w, h);
            source_columns_.resize(size_t(w));
            for (int x = 0; x < w; ++x) source_columns_[size_t(x)] = std::min(fw - 1, int((x + 0.5) / scale));
        }
        for (int y = 0; y < h; ++y) {
            const uint32_t* from =
                reinterpret_cast<const uint32_t*>(frame.pixel_ptr(0, std::min(fh - 1, int((y + 0.5) / scale))));
            uint32_t* to = reinterpret_cast<uint32_t*>(scaled_.pixel_ptr(0, y));
            for (int x = 0; x < w; ++x) to[x] = from[source_columns_[size_t(x)]];
        }
        // Blackens the whole surface for the bars; the picture is then converted over its middle,
        // so this has to come first.
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        rc = SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGBA32, scaled_.data(), w * 4, surface->format->format,
                               target + size_t(oy) * surface->pitch + size_t(ox) * bytes, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    const bool shown = rc == 0 && SDL_UpdateWindowSurface(window_) == 0;
    if (shown) shown_ = surface;
    return shown;
}

// Reads the window's surface rather than the canvas, converting from the surface's own pixel
// format to RGBA. Gives an empty image when there is no surface or the conversion fails.
Image SdlSurfaceWindow::read_window() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return {};
    Image img = Image::create(surface->w, surface->h);
    if (img.is_empty()) return {};
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    const int rc = SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                                     SDL_PIXELFORMAT_RGBA32, img.data(), surface->w * 4);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (rc != 0) return {};
    return img;
}

}  // namespace plume
