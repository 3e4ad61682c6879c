/*
 * Boots a runtime inside a scene tree and drives it frame by frame with a test clock and injected
 * input. The constructor sets up process-wide settings, a canvas, the tree and a boot loader; the
 * runtime itself is made later, when the loader calls its source. Input goes through `input_` to
 * the tree, and `run_frames` advances the tree, the audio and the exit request before it draws.
 * The destructor puts the process-wide settings back, so two harnesses alive at once would disturb
 * each other.
 */
#include "support/harness.hpp"

#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <stdexcept>

#include "plume/files.hpp"
#include "plume/os.hpp"
#include "plume/resources.hpp"

namespace marrowby::testing {

namespace {

// The character an unshifted key types, as the SDL converter gives it.
char32_t key_unicode(plume::Key key) {
    // Counts from the start of a range, which needs the keys of a range to be consecutive: the key
    // two after A gives 'c'. Keypad digits type the same characters as the number row, and other
    // keys give 0, no character.
    const int k = static_cast<int>(key);
    if (k >= int(plume::Key::A) && k <= int(plume::Key::Z)) return U'a' + (k - int(plume::Key::A));
    if (k >= int(plume::Key::Num0) && k <= int(plume::Key::Num9)) return U'0' + (k - int(plume::Key::Num0));
    if (k >= int(plume::Key::Kp0) && k <= int(plume::Key::Kp9)) return U'0' + (k - int(plume::Key::Kp0));
    if (key == plume::Key::Space) return U' ';
    return 0;
}

}  // namespace

std::string strip_log_time(const std::string& line) {
    // Cuts at the first separator, so later bars in the message stay: "10:02 | a | b" becomes "a |
    // b". A line without one is returned whole.
    const size_t bar = line.find(" | ");
    return bar == std::string::npos ? line : line.substr(bar + 3);
}

Harness::Harness(HarnessOptions options)
    : options_(std::move(options)), clock_(std::make_shared<plume::TestClock>(options_.unix_time)) {
    if (options_.user_data_dir.empty()) {
        // Held as a member so that the folder lasts as long as the harness that uses it.
        temp_user_dir_ = std::make_unique<TempDir>("marrowby-harness");
        user_dir_path_ = temp_user_dir_->path();
    } else {
        user_dir_path_ = options_.user_data_dir;
        plume::make_dirs(user_dir_path_);
    }
    capture_ = std::make_unique<plume::LogCapture>(options_.echo);
    resources_dir_ =
        options_.resources_dir.empty() ? std::string(MARROWBY_FIXTURES_DIR) + "/resources" : options_.resources_dir;
    plume::set_user_data_dir(user_dir_path_);
    plume::set_resources_dir(resources_dir_);
    plume::reset_project_settings();
    plume::clear_exit_request();
    if (options_.role == HarnessRole::Server) {
        plume::set_headless(true);
    } else {
        plume::set_headless(false);
        plume::set_display_driver_name("harness");
    }
    if (options_.feature_tags)
        plume::set_feature_tags(std::set<std::string>(options_.feature_tags->begin(), options_.feature_tags->end()));

    // One of the two canvases is made and the other pointer stays null; `canvas()` and the typed
    // getters tell by that which one is in use.
    if (options_.canvas == HarnessCanvas::Software) software_ = std::make_unique<plume::SoftwareCanvas>();
    else recording_ = std::make_unique<plume::RecordingCanvas>();

    tree_ = std::make_unique<plume::SceneTree>();
    tree_->set_clock(clock_);
    // Injected events reach the tree through this listener, which uses `tree_` at the time of the
    // call, so the tree must be alive whenever input is injected.
    input_.set_listener([this](const plume::InputEvent& event) { tree_->push_input(event); });

    std::unique_ptr<RuntimeSource> source;
    // A source given by the caller takes the place of the factory below: `make_runtime`, the seed,
    // the clock and the audio are then not applied here, and `runtime_` is not set by it.
    if (options_.runtime_source) {
        source = options_.runtime_source();
    } else {
        auto make = options_.make_runtime ? options_.make_runtime
                                          : [] { return std::shared_ptr<RuntimeChaos>(std::make_shared<Runtime>()); };
        source = std::make_unique<FactoryRuntimeSource>(plume::resource_path(BootLoader::RUNTIME_PATH),
                                                        [this, make]() -> plume::NodeRef {
                                                            // The harness keeps its own reference, through which
                                                            // `runtime()` later reaches the node the loader was
                                                            // given.
                                                            runtime_ = make();
                                                            if (!runtime_) return nullptr;
                                                            const uint64_t seed = options_.seed;
                                                            runtime_->rng.set_seed(seed);
                                                            // The seed source returns the same number as the
                                                            // seed set above, so a runtime that seeds itself
                                                            // again from it repeats the same sequence.
                                                            runtime_->rng_seed_source = [seed] { return seed; };
                                                            runtime_->clock = clock_;
                                                            runtime_->audio = audio_;
                                                            return runtime_;
                                                        });
    }
    boot_loader_ = std::make_shared<BootLoader>(std::move(source));
}

Harness::~Harness() {
    // The tree is finished while the loader and the runtime still exist, and the references are
    // dropped after that. The log capture goes last, so it is still in place for whatever the
    // teardown logs.
    tree_->finish();
    boot_loader_.reset();
    runtime_.reset();
    tree_.reset();
    plume::set_user_data_dir("");
    plume::set_resources_dir("");
    plume::reset_project_settings();
    plume::set_headless(false);
    plume::set_display_driver_name("");
    plume::reset_feature_tags();
    plume::clear_exit_request();
    capture_.reset();
}

// Throws rather than recording a test failure: it reports a harness used in the wrong way, not a
// wrong result.
void Harness::fail(const std::string& why) const { throw std::logic_error("harness: " + why); }

void Harness::start() {
    // `boot`, `run_frames` and `inject` all come through here, so the loader must be added to the
    // tree on the first call alone.
    if (started_) return;
    started_ = true;
    tree_->root()->add_child(boot_loader_);
}

bool Harness::boot(int max_frames) {
    start();
    // Stops at the first of three: the runtime is ready, a quit was asked for, or `max_frames`
    // have run.
    for (int i = 0; i < max_frames && !boot_loader_->runtime_ready() && !quit_requested(); ++i) step();
    if (!boot_loader_->runtime_ready()) return false;
    // One more frame after the loader reports ready, so the runtime has had a step before the test
    // looks at it. A quit during that frame still makes the boot fail.
    if (!quit_requested()) step();
    return !quit_requested();
}

void Harness::draw_if_asked() {
    if (tree_->needs_redraw()) draw_frame();
}

void Harness::draw_frame() {
    plume::Canvas& c = canvas();
    c.begin_frame();
    c.clear(plume::Color(0, 0, 0));
    tree_->draw(c);
    c.end_frame();
    ++frames_drawn_;
}

int Harness::step(int frames) { return run_frames(frames, true); }

int Harness::step_undrawn(int frames) { return run_frames(frames, false); }

int Harness::run_frames(int frames, bool drawn) {
    start();
    int done = 0;
    // The frame in which the tree quits is counted: if the third of five asks to quit, the result
    // is 3.
    while (done < frames && !tree_->is_quitting()) {
        tree_->step(options_.frame_delta);
        // As the program loop does: the sound service's end-of-track notices arrive after the step.
        audio_->poll();
        ++done;
        // A server node may ask through the process-wide exit request, as the program loop honours it.
        if (plume::exit_requested() && !tree_->is_quitting()) tree_->quit(plume::exit_code());
        // Drawing comes after the exit request is honoured, so a frame that ends the program is
        // not drawn.
        if (drawn && !tree_->is_quitting()) draw_if_asked();
    }
    return done;
}

int Harness::hold_keys(const std::vector<plume::Key>& keys, int frames) {
    for (plume::Key k : keys) press_key(k);
    // The keys go down before the first frame and come up after the last, with no frame run after
    // the release: the caller's next step is the first without them.
    const int done = step_undrawn(frames);
    for (plume::Key k : keys) release_key(k);
    return done;
}

std::string Harness::save_frame_png(const std::string& name) {
    if (!software_) fail("save_frame_png needs the software canvas");
    // Draws even when the tree asks for no redraw, so the picture shows the present state.
    draw_frame();
    const std::filesystem::path folder = std::filesystem::path(MARROWBY_BUILD_DIR) / "test_frames";
    std::error_code ec;
    // An error here is not reported by itself; it shows as a failed save, which returns an empty
    // path.
    std::filesystem::create_directories(folder, ec);
    const std::string path = (folder / (name + ".png")).string();
    return software_->save_png(path) ? path : std::string();
}

const plume::RecordingCanvas& Harness::record_frame() {
    // Records on a canvas of its own, so it works whichever canvas the harness draws on and leaves
    // `frames_drawn_` as it was. The next call draws over the frame returned by reference.
    recorded_.begin_frame();
    recorded_.clear(plume::Color(0, 0, 0));
    tree_->draw(recorded_);
    recorded_.end_frame();
    return recorded_;
}

int Harness::step_seconds(double seconds) {
    // Rounds up to whole frames, at least one. The small subtraction takes off rounding noise: a
    // quotient of 30.0000000000001 gives 30 frames, not 31.
    const int frames = std::max(1, int(std::ceil(seconds / options_.frame_delta - 1e-9)));
    return step(frames);
}

// ---- input ----

void Harness::inject(const plume::InputEvent& event) {
    // The loader joins the tree before the first event is sent, even if no frame has run yet.
    start();
    input_.inject(event);
}
void Harness::press_key(plume::Key key) { inject(plume::KeyEvent{key, true, false, key_unicode(key)}); }
void Harness::release_key(plume::Key key) { inject(plume::KeyEvent{key, false, false, key_unicode(key)}); }
// Both events are sent with no frame between them, so a key that must be seen held needs
// `hold_keys`.
void Harness::tap_key(plume::Key key) {
    press_key(key);
    release_key(key);
}
void Harness::type_text(const std::string& text) { inject(plume::TextInputEvent{text}); }
void Harness::mouse_move(plume::Vector2 position) {
    // The relative motion is measured from the position `input_` holds: from (100, 50) to (130,
    // 40) it is (30, -10).
    inject(plume::MouseMotionEvent{position, position - input_.mouse_position()});
}
void Harness::mouse_press(plume::Vector2 position, int button) {
    inject(plume::MouseButtonEvent{position, button, true});
}
void Harness::mouse_release(plume::Vector2 position, int button) {
    inject(plume::MouseButtonEvent{position, button, false});
}
// Sends no motion event and runs no frame; the caller steps afterwards.
void Harness::click(plume::Vector2 position, int button) {
    mouse_press(position, button);
    mouse_release(position, button);
}
void Harness::touch_press(plume::Vector2 position, int index) { inject(plume::TouchEvent{index, position, true}); }
void Harness::touch_release(plume::Vector2 position, int index) { inject(plume::TouchEvent{index, position, false}); }
// `relative` is the caller's to give; unlike `mouse_move`, nothing is worked out from an earlier
// position.
void Harness::touch_drag(plume::Vector2 position, plume::Vector2 relative, int index) {
    inject(plume::TouchDragEvent{index, position, relative});
}

// ---- reading ----

RuntimeChaos& Harness::runtime() {
    if (!runtime_) fail("no runtime yet (boot() or step() first, and make_runtime must give one)");
    return *runtime_;
}

plume::Canvas& Harness::canvas() {
    if (software_) return *software_;
    return *recording_;
}

plume::RecordingCanvas& Harness::recording_canvas() {
    if (!recording_) fail("the harness draws on the software canvas");
    return *recording_;
}

plume::SoftwareCanvas& Harness::software_canvas() {
    if (!software_) fail("the harness draws on the recording canvas");
    return *software_;
}

std::vector<std::string> Harness::boot_log_raw_lines() const {
    std::vector<std::string> lines;
    const auto text = plume::read_text_file(user_path(BootLoader::BOOT_LOG_PATH));
    // A log that cannot be read gives no lines, the same as an empty one.
    if (!text) return lines;
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> Harness::boot_log_lines() const {
    std::vector<std::string> lines = boot_log_raw_lines();
    for (auto& line : lines) line = strip_log_time(line);
    return lines;
}

std::optional<std::string> Harness::read_user_file(const std::string& relative) const {
    return plume::read_text_file(user_path(relative));
}

bool Harness::write_user_file(const std::string& relative, const std::string& text) const {
    const std::filesystem::path path(user_path(relative));
    // Makes the parent folders first, so `relative` may name a file in a folder that does not
    // exist yet.
    plume::make_dirs(path.parent_path().string());
    return plume::write_text_file(path.string(), text);
}

}  // namespace marrowby::testing
