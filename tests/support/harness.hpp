#pragma once
// The headless harness: boots the real runtime the way `main` does (boot loader, deferred runtime
// start, boot log in a temp user data folder), on a recording or software canvas, with null audio,
// a fixture resources folder, a seeded rng, a fixed Unix clock and a fixed frame delta.
//
//   Harness h({.seed = 1, .unix_time = 1.7e9});
//   ASSERT_TRUE(h.boot());
//   h.step(10);
//   h.tap_key(plume::Key::Enter);
//   EXPECT_EQ(h.runtime().screen, "menu");
//   EXPECT_THAT(h.boot_log_lines(), Contains("FIRST GAME FRAME COMPLETED"));
//
// One harness at a time per process: it owns the engine's process-wide settings (folders, role,
// project settings, log sink) while it lives and restores them when it goes.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boot/boot_loader.hpp"
#include "runtime/runtime.hpp"
#include "plume/audio.hpp"
#include "plume/canvas_recording.hpp"
#include "plume/canvas_software.hpp"
#include "plume/clock.hpp"
#include "plume/input.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"
#include "support/temp_dir.hpp"

namespace marrowby::testing {

enum class HarnessRole {
    Client,  // a display is there: the runtime takes the client role
    Server,  // the display driver reads "headless": the dedicated-server role
};

enum class HarnessCanvas { Recording, Software };

struct HarnessOptions {
    uint64_t seed = 1;
    // The runtime's Unix clock (seconds); set_unix_time / advance_time move it.
    double unix_time = 1'700'000'000.0;
    double frame_delta = 1.0 / 60.0;
    HarnessRole role = HarnessRole::Client;
    HarnessCanvas canvas = HarnessCanvas::Recording;
    // "" means tests/fixtures/resources.
    std::string resources_dir{};
    // "" means a fresh temp folder, removed with the harness; a folder given here is kept.
    std::string user_data_dir{};
    // Replaces the whole set of feature tags (e.g. {"web"}); unset keeps the build's.
    std::optional<std::vector<std::string>> feature_tags{};
    // Makes the runtime; default a plain marrowby::Runtime. A probe derived from RuntimeChaos
    // fakes other layers' operations.
    std::function<std::shared_ptr<RuntimeChaos>()> make_runtime{};
    // Takes the place of the runtime entirely (fixture libraries for the boot loader's failures).
    std::function<std::unique_ptr<RuntimeSource>()> runtime_source{};
    // Echo captured output to the real stdout/stderr.
    bool echo = false;
};

class Harness {
public:
    explicit Harness(HarnessOptions options = {});
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // ---- running ----
    // Adds the boot loader (once) and steps until the runtime's ready report, then one more frame
    // so the online boot queued after the first frame has run. False when no ready report came
    // within max_frames or the program asked to quit.
    bool boot(int max_frames = 10);
    // Adds the boot loader without stepping (its start runs; the runtime comes with the first frame).
    void start();
    // Frames of the fixed delta, each followed by a draw when one was asked for (as the program
    // does). Stops after the frame in which the program asked to quit; gives the frames stepped.
    int step(int frames = 1);
    // As many frames as fit in `seconds` (at least one).
    int step_seconds(double seconds);
    // Frames with no draw at all: a long stretch of play runs at the speed of the simulation
    // alone. save_frame_png draws the frame when a picture is wanted.
    int step_undrawn(int frames);
    // Holds `keys` down for `frames` frames (undrawn), then lets them go: scripted walking through
    // the same key path a player uses.
    int hold_keys(const std::vector<plume::Key>& keys, int frames);
    bool quit_requested() const { return tree_->is_quitting(); }
    int exit_code() const { return tree_->exit_code(); }
    double frame_delta() const { return options_.frame_delta; }

    // ---- input (through plume::Input, so held state is kept as in the program) ----
    void press_key(plume::Key key);
    void release_key(plume::Key key);
    void tap_key(plume::Key key);  // press, then release
    void type_text(const std::string& text);
    void mouse_move(plume::Vector2 position);
    void mouse_press(plume::Vector2 position, int button = plume::MOUSE_BUTTON_LEFT);
    void mouse_release(plume::Vector2 position, int button = plume::MOUSE_BUTTON_LEFT);
    void click(plume::Vector2 position, int button = plume::MOUSE_BUTTON_LEFT);
    void touch_press(plume::Vector2 position, int index = 0);
    void touch_release(plume::Vector2 position, int index = 0);
    void touch_drag(plume::Vector2 position, plume::Vector2 relative, int index = 0);
    void inject(const plume::InputEvent& event);

    // ---- reading ----
    plume::SceneTree& tree() { return *tree_; }
    BootLoader& boot_loader() { return *boot_loader_; }
    // The runtime made by make_runtime (fails the test when there is none yet).
    RuntimeChaos& runtime();
    template <class T>
    T& runtime_as() {
        T* probe = dynamic_cast<T*>(&runtime());
        if (!probe) fail("the runtime is not of the asked type");
        return *probe;
    }
    bool has_runtime() const { return runtime_ != nullptr; }
    plume::Input& input() { return input_; }
    // The runtime's sound service: every request is kept, nothing is decoded. The runtime loads
    // only the sounds whose files exist; the fixture resources hold all ten and the ambient
    // track (a test that wants some missing points resources_dir elsewhere). finish_ambient() is
    // announced in the next step(), as the program loop polls the service after each frame.
    plume::NullAudio& audio() { return *audio_; }
    plume::Canvas& canvas();
    // Only with the matching HarnessCanvas.
    plume::RecordingCanvas& recording_canvas();
    plume::SoftwareCanvas& software_canvas();
    int frames_drawn() const { return frames_drawn_; }
    // Draws the current frame on the software canvas and writes it as
    // <build folder>/test_frames/<name>.png; gives the path, "" when it could not be written.
    std::string save_frame_png(const std::string& name);
    // Draws the current frame once more on a recording canvas of its own and gives it, whatever
    // canvas the harness draws on: what a layout check reads.
    const plume::RecordingCanvas& record_frame();

    // The boot log's messages (the time stamp taken off), and its lines as written.
    std::vector<std::string> boot_log_lines() const;
    std::vector<std::string> boot_log_raw_lines() const;
    std::vector<std::string> stdout_lines() const { return capture_->out(); }
    std::vector<std::string> stderr_lines() const { return capture_->err(); }
    bool has_stderr(const std::string& line) const { return capture_->has_err(line); }
    void clear_output() { capture_->clear(); }

    // ---- files and clock ----
    const std::string& user_data_dir() const { return user_dir_path_; }
    std::string user_path(const std::string& relative) const { return user_dir_path_ + "/" + relative; }
    std::optional<std::string> read_user_file(const std::string& relative) const;
    bool write_user_file(const std::string& relative, const std::string& text) const;
    const std::string& resources_dir() const { return resources_dir_; }
    // The runtime's and the tree's clock: it stands still between steps, moving only when told.
    const std::shared_ptr<plume::TestClock>& clock() const { return clock_; }
    void set_unix_time(double seconds) { clock_->set_unix_time(seconds); }
    void advance_time(double seconds) { clock_->advance(seconds); }
    double unix_time() const { return clock_->unix_time(); }

private:
    int run_frames(int frames, bool drawn);
    void draw_if_asked();
    void draw_frame();
    [[noreturn]] void fail(const std::string& why) const;

    HarnessOptions options_;
    std::unique_ptr<TempDir> temp_user_dir_;
    std::string user_dir_path_;
    std::string resources_dir_;
    std::shared_ptr<plume::TestClock> clock_;
    std::unique_ptr<plume::LogCapture> capture_;
    std::shared_ptr<plume::NullAudio> audio_ = std::make_shared<plume::NullAudio>(false);
    plume::Input input_;
    std::unique_ptr<plume::RecordingCanvas> recording_;
    std::unique_ptr<plume::SoftwareCanvas> software_;
    plume::RecordingCanvas recorded_;
    std::unique_ptr<plume::SceneTree> tree_;
    std::shared_ptr<BootLoader> boot_loader_;
    std::shared_ptr<RuntimeChaos> runtime_;
    int frames_drawn_ = 0;
    bool started_ = false;
};

// The boot log's message part: "2024-01-02T03:04:05 | MESSAGE" -> "MESSAGE".
std::string strip_log_time(const std::string& line);

}  // namespace marrowby::testing
