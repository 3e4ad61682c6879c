#include "plume/canvas_sdl.hpp"

#include <SDL.h>

#include <cmath>
#include <cstring>

namespace plume {

namespace {
constexpr int SWEEP_EVERY_FRAMES = 120;
// GL rasterisers break ties at pixel centres by their own rule, in their own y-up space. Shifting all
// geometry this hair up and left (more than a rasteriser's 1/256 sub-pixel step) leaves no edge on a
// centre, so an edge through centres lands as on the software canvas (left and top edges in, right
// and bottom out), and a texel boundary through a centre gives the texel after it, as its floor does.
constexpr float TIE_NUDGE = 1.0f / 128.0f;
}  // namespace

std::unique_ptr<SdlCanvas> SdlCanvas::create(const Options& options, std::string* error) {
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + SDL_GetError();
        return nullptr;
    };
    std::unique_ptr<SdlCanvas> c(new SdlCanvas());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("SDL video init failed");
    c->video_ok_ = true;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    c->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  std::max(1, options.width), std::max(1, options.height), flags);
    if (!c->window_) return fail("SDL window creation failed");
    const Uint32 rflags = options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    c->renderer_ = SDL_CreateRenderer(c->window_, -1, rflags);
    if (!c->renderer_) c->renderer_ = SDL_CreateRenderer(c->window_, -1, SDL_RENDERER_SOFTWARE);
    if (!c->renderer_) return fail("SDL renderer creation failed");
    SDL_RenderSetLogicalSize(c->renderer_, int(CANVAS_WIDTH), int(CANVAS_HEIGHT));
    SDL_SetRenderDrawBlendMode(c->renderer_, SDL_BLENDMODE_BLEND);
    return c;
}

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
            it = uploads_.erase(it);
        } else {
            ++it;
        }
    }
}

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
    std::weak_ptr<const Object> owner = texture.weak_from_this();
    if (owner.expired()) {
        if (t) frame_uploads_.push_back(t);
        return t;
    }
    // A failed upload is remembered too, so a too-large picture is not retried every frame.
    uploads_.emplace(texture.id(), Upload{std::move(owner), t});
    return t;
}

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
    flush();
    SDL_SetRenderDrawColor(renderer_, color_channel_to_u8(color.r), color_channel_to_u8(color.g),
                           color_channel_to_u8(color.b), color_channel_to_u8(color.a));
    SDL_RenderClear(renderer_);
}

void SdlCanvas::submit(const Texture* texture, const CanvasVertex* v, int vertex_count, const int* indices,
                       int index_count) {
    if (vertex_count <= 0 || index_count <= 0) return;
    SDL_Texture* t = nullptr;
    if (texture) {
        t = upload(*texture);
        if (!t) return;
    }
    if (t != pending_texture_ && !pending_indices_.empty()) flush();
    pending_texture_ = t;
    const int base = int(pending_vertices_.size());
    for (int i = 0; i < vertex_count; ++i) {
        const CanvasVertex& cv = v[i];
        SDL_Vertex sv;
        sv.position = {cv.pos.x - TIE_NUDGE, cv.pos.y - TIE_NUDGE};
        sv.color = {color_channel_to_u8(cv.color.r), color_channel_to_u8(cv.color.g), color_channel_to_u8(cv.color.b),
                    color_channel_to_u8(cv.color.a)};
        sv.tex_coord = {cv.uv.x, cv.uv.y};
        pending_vertices_.push_back(sv);
    }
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
    SDL_RenderSetLogicalSize(renderer_, lw, lh);
    if (rc != 0) return {};
    return img;
}

}  // namespace plume
