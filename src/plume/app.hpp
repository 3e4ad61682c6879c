#pragma once
// The program loop around one SceneTree.
//
//   int main(int argc, char** argv) {
//       return plume::App(argc, argv, {.data_folder_name = "game", .window_title = "Game"})
//           .run(std::make_shared<Main>());
//   }
//
// The settings record is how the game names itself to the engine (os.hpp: AppSettings).
// Engine flags are taken out of the command line: "--headless", "--resources-dir <path>" and
// "--user-data-dir <path>" (also as "--flag=<path>"); everything else is left for the game in
// arguments(). Windowed (a display could be opened): SDL window canvas and audio, SDL events go
// through the input converter into the tree, the tree steps with real time and draws whenever a
// redraw was asked, at most ~60 frames per second. Headless (the flag, or no display): the tree steps
// at a fixed 60 per second with a sleep in between, nothing is drawn, audio is silent.
#include <memory>
#include <string>
#include <vector>

#include "plume/audio.hpp"
#include "plume/input.hpp"
#include "plume/main_loop.hpp"
#include "plume/os.hpp"

namespace plume {

class Canvas;
class SdlCanvas;
class SdlSurfaceWindow;

struct AppOptions {
    bool headless = false;
    std::string resources_dir;           // "" keeps the default
    std::string user_data_dir;           // "" keeps the default
    std::vector<std::string> arguments;  // the ones that are not engine flags, in order
};

// argv[0] is skipped. A path flag without its path is reported on stderr and ignored.
AppOptions parse_app_args(const std::vector<std::string>& args);

class App {
public:
    static constexpr double FRAME_SECONDS = 1.0 / 60.0;

    App(int argc, char** argv, AppSettings settings = {});
    explicit App(AppOptions options, AppSettings settings = {});
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Chooses headless or windowed and opens the window and audio. Called by run() when not yet
    // done; call it earlier when the main node must know the role before it is made.
    void open();
    // Adds `main_node` (when given) under the root, then loops until the tree quits or the OS exit
    // request is made. The tree is finished (exit_tree hooks run) before it returns the exit code.
    int run(const NodeRef& main_node = nullptr);

    const AppOptions& options() const { return options_; }
    const std::vector<std::string>& arguments() const { return options_.arguments; }
    bool is_headless() const { return headless_; }
    SceneTree& tree() { return tree_; }
    Input& input() { return input_; }
    // Null audio until open(), and for good when headless; windowed, its device opens on a thread.
    Audio& audio() { return *audio_; }
    // The window and what its frames are drawn on (SdlCanvas, or the software canvas of a window
    // without a GPU: canvas_sdl.hpp); nullptr when headless or before open().
    Canvas* canvas() { return canvas_; }
    SDL_Window* window() { return window_; }

private:
    void pump_events();
    void draw_frame();

    AppOptions options_;
    SceneTree tree_;
    Input input_;
    std::shared_ptr<Audio> audio_;
    // Holds the sound device's opening until the first frame is drawn (see open()).
    struct AudioGate;
    std::shared_ptr<AudioGate> audio_gate_;
    std::unique_ptr<SdlCanvas> renderer_canvas_;
    std::unique_ptr<SdlSurfaceWindow> surface_window_;
    Canvas* canvas_ = nullptr;
    SDL_Window* window_ = nullptr;
    SdlEventContext event_context_;
    bool opened_ = false;
    bool headless_ = true;
};

}  // namespace plume
