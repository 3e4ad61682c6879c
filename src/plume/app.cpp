/*
 * Runs one scene tree from command line to exit code. The constructor applies options and routes
 * input into the tree; open() then settles on a window or headless running, and run() loops over
 * events, tree step, audio poll and drawing. A window is either a renderer canvas or a software
 * surface, and canvas_ and window_ point into whichever was made. The sound device opens behind a
 * gate that the first drawn frame, the end of the loop or the destructor lets through.
 */
#include "plume/app.hpp"

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "plume/canvas_sdl.hpp"
#include "plume/log.hpp"
#include "plume/os.hpp"
#include "plume/resources.hpp"

namespace plume {

namespace {

using SteadyClock = std::chrono::steady_clock;

// "--flag <value>" or "--flag=<value>"; true when args[i] is the flag (i then points at its value).
bool take_path_flag(const std::vector<std::string>& args, size_t& i, const std::string& flag, std::string& out) {
    const std::string& a = args[i];
    // Only a match at position 0 counts, so the flag text inside another argument is left alone.
    if (a.rfind(flag + "=", 0) == 0) {
        out = a.substr(flag.size() + 1);
        if (out.empty()) print_error("Plume: " + flag + " needs a path");
        return true;
    }
    if (a != flag) return false;
    // The flag was the last argument: it is still consumed, so it does not reach the game, and
    // `out` keeps its earlier value.
    if (i + 1 >= args.size()) {
        print_error("Plume: " + flag + " needs a path");
        return true;
    }
    out = args[++i];
    return true;
}

// Longest the sound device waits for the first frame, should none be drawn.
constexpr auto AUDIO_GATE_LIMIT = std::chrono::seconds(1);

SteadyClock::duration seconds(double s) {
    return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

// A one-way latch between the main thread and the one that opens the sound device; once open it
// never closes, so repeated let_through() calls do no harm.
struct App::AudioGate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;

    void let_through() {
        {
            // Setting the flag under the mutex keeps a waiter from checking it, missing the
            // notification and then sleeping until the limit.
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        // The predicate returns at once if the gate is already open and ignores spurious wakeups;
        // on timeout the wait simply ends and the opening goes ahead.
        opened.wait_for(lock, AUDIO_GATE_LIMIT, [this] { return open; });
    }
};

// The path flags advance `i` past their value themselves, so a value never ends up among the
// game's arguments. A repeated flag overwrites the earlier path.
AppOptions parse_app_args(const std::vector<std::string>& args) {
    AppOptions o;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--headless") {
            o.headless = true;
            continue;
        }
        if (take_path_flag(args, i, "--resources-dir", o.resources_dir)) continue;
        if (take_path_flag(args, i, "--user-data-dir", o.user_data_dir)) continue;
        o.arguments.push_back(args[i]);
    }
    return o;
}

App::App(int argc, char** argv, AppSettings settings)
    : App(parse_app_args(argv ? std::vector<std::string>(argv, argv + argc) : std::vector<std::string>{}),
          std::move(settings)) {}

// Starts with silent audio so that audio() has an object to return before open(). The input
// listener captures `this`, which holds because an App cannot be copied.
App::App(AppOptions options, AppSettings settings)
    : options_(std::move(options)), audio_(std::make_shared<NullAudio>()) {
    set_app_settings(std::move(settings));
    if (!options_.resources_dir.empty()) set_resources_dir(options_.resources_dir);
    if (!options_.user_data_dir.empty()) set_user_data_dir(options_.user_data_dir);
    input_.set_listener([this](const InputEvent& event) { tree_.push_input(event); });
}

App::~App() {
    // First of all, so that a sound opening still waiting at the gate need not sit out its limit
    // during teardown.
    if (audio_gate_) audio_gate_->let_through();
    // Nodes may still use the window or audio while they leave the tree.
    tree_.finish();
    if (surface_window_) set_window_draws_in_software(false);
    // Clears the shared audio only while it is still this App's, leaving one that somebody else
    // has set since.
    if (app_audio() == audio_) set_app_audio(nullptr);
}

void App::open() {
    if (opened_) return;
    // Set before any work, so a second call does nothing, even after a window failed to open.
    opened_ = true;
    if (options_.headless) set_headless(true);
    // Asks the engine rather than the option, since headless running may have been set without
    // this App's flag.
    headless_ = plume::is_headless();
    if (!headless_) {
        std::string error;
        SdlCanvas::Options window;
        window.title = app_settings().window_title;
        if (choose_window_raster() == WindowRaster::SoftwareCanvas) {
            surface_window_ = SdlSurfaceWindow::create(window, &error);
            if (surface_window_) {
                canvas_ = &surface_window_->canvas();
                window_ = surface_window_->window();
                event_context_.mouse_in_window_pixels = true;
                set_window_draws_in_software(true);
            }
        } else {
            renderer_canvas_ = SdlCanvas::create(window, &error);
            if (renderer_canvas_) {
                canvas_ = renderer_canvas_.get();
                window_ = renderer_canvas_->window();
            }
        }
        // Null when either kind of window failed; the else branch then turns the run headless
        // instead of ending it.
        if (canvas_) {
            if (const char* driver = SDL_GetCurrentVideoDriver()) set_display_driver_name(driver);
            int w = 0, h = 0;
            SDL_GetWindowSize(window_, &w, &h);
            event_context_.window_size = Vector2(float(w), float(h));
            // The device opens beside the frames after the first: the window shows without waiting
            // for it, and the sound libraries it loads do not hold the loader's lock while the game
            // and the GL driver are opened.
            audio_gate_ = std::make_shared<AudioGate>();
            // The lambda holds its own share of the gate, so the gate lives on for as long as the
            // opener needs it, whatever happens to the App.
            audio_ = std::make_shared<DeferredAudio>([gate = audio_gate_] {
                gate->wait();
                return make_audio();
            });
            set_app_audio(audio_);
        } else {
            print_error("Plume: no display could be opened (" + error + "); running headless");
            set_headless(true);
            headless_ = true;
        }
    }
}

// Drains the whole SDL queue each frame. A quit request only marks the tree; the events behind it
// are still handled, and the loop ends at its next exit check.
void App::pump_events() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        if (ev.type == SDL_QUIT) {
            tree_.quit(0);
            continue;
        }
        if (ev.type == SDL_WINDOWEVENT) {
            switch (ev.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    // Kept current because event conversion reads this context; a stale size would
                    // go into every later conversion.
                    event_context_.window_size = Vector2(float(ev.window.data1), float(ev.window.data2));
                    if (surface_window_) surface_window_->window_changed();
                    tree_.request_redraw();
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                    if (surface_window_) surface_window_->window_changed();
                    tree_.request_redraw();
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    input_.release_all();  // releases that happen elsewhere never reach us
                    break;
                default: break;
            }
            continue;
        }
        // Events that have no counterpart in the engine convert to nothing and are dropped here.
        if (auto event = from_sdl_event(ev, event_context_)) input_.inject(*event);
    }
}

// Runs only when windowed, where exactly one of the two window objects exists; that is why the
// else branch needs no null check.
void App::draw_frame() {
    canvas_->begin_frame();
    canvas_->clear(Color(0, 0, 0));
    tree_.draw(*canvas_);
    canvas_->end_frame();
    if (renderer_canvas_) renderer_canvas_->present();
    else surface_window_->present();
}

int App::run(const NodeRef& main_node) {
    open();
    if (main_node) tree_.root()->add_child(main_node);

    const SteadyClock::duration frame = seconds(FRAME_SECONDS);
    SteadyClock::time_point last = SteadyClock::now();
    SteadyClock::time_point next = last + frame;
    // Turns an exit request from the OS layer into a quit of the tree, once, so a quit already
    // under way keeps its own code.
    auto exit_asked = [&] {
        if (exit_requested() && !tree_.is_quitting()) tree_.quit(plume::exit_code());
        return tree_.is_quitting();
    };

    while (!exit_asked()) {
        if (headless_) {
            tree_.step(FRAME_SECONDS);
            audio_->poll();
        } else {
            pump_events();
            const SteadyClock::time_point now = SteadyClock::now();
            // Real time since the previous step, so the game keeps pace when frames come late; the
            // headless branch passes the fixed step instead.
            const double delta = std::chrono::duration<double>(now - last).count();
            last = now;
            tree_.step(delta);
            audio_->poll();
            // The step may have asked to quit; leaving here avoids drawing one more frame.
            if (exit_asked()) break;
            if (tree_.needs_redraw()) {
                draw_frame();
                if (audio_gate_) audio_gate_->let_through();
            }
        }
        // Sleep to the next tick; after a long stall start counting afresh instead of racing.
        const SteadyClock::time_point now = SteadyClock::now();
        if (now < next) {
            std::this_thread::sleep_until(next);
            // Counts from the planned tick, not from the wakeup, so oversleeping does not add up.
            next += frame;
        } else {
            // Slightly late: with a tick due at 100 ms and now at 105, the next is due near 116.7,
            // which wins the delay back.
            next = (now - next > seconds(SceneTree::MAX_FRAME_DELTA)) ? now + frame : next + frame;
        }
    }

    // If the loop ended before anything was drawn, the gate is still shut; opening it lets the
    // sound thread go on.
    if (audio_gate_) audio_gate_->let_through();
    // Before the exit code is read and while window and audio still exist, since nodes may use
    // them as they leave.
    tree_.finish();
    return tree_.exit_code();
}

}  // namespace plume
