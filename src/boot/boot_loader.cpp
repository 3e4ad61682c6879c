/*
 * Brings the game up in stages and keeps a trace of each. ready() opens the log and the overlay,
 * then a deferred start_runtime() loads the bundle, checks the signals of the node it made,
 * connects them and only then adds the node to the tree, since the runtime can already report
 * during that call. Status text goes through _set_boot_status(), which feeds the log, the overlay
 * and the stored status that process() reads for its timeout. The ready report ends the timing and
 * removes the overlay. A reload request leads back to start_runtime() through restart_runtime(),
 * with the same source.
 */
#include "boot/boot_loader.hpp"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "game/build_environment.hpp"
#include "plume/canvas.hpp"
#include "plume/files.hpp"
#include "plume/format.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"
#include "plume/os.hpp"
#include "plume/resources.hpp"
#include "plume/text.hpp"

namespace marrowby {

namespace {

// With a four-digit year the format gives 19 characters, so 32 bytes leave room. strftime returns
// the length without the terminator, which is what the string constructor needs.
std::string local_timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return std::string(buf, n);
}

std::string or_unknown(std::string value) { return value.empty() ? std::string("unknown") : value; }

// A signal may carry fewer arguments than the handler takes: a missing one becomes an empty
// string, so a stage sent without detail is logged as the stage alone.
std::string arg_string(const plume::Array& args, size_t i) {
    return i < args.size() ? args[i].as_string() : std::string();
}

}  // namespace

// ---- runtime sources ----

SharedLibraryRuntimeSource::SharedLibraryRuntimeSource(std::string absolute_path)
    : library_(std::move(absolute_path)) {}

// Once create_ is set, later calls return at once, so a restart reuses the library that is already
// open. A failed load leaves create_ null, and the next call tries the open again.
RuntimeLoad SharedLibraryRuntimeSource::load() {
    if (create_) return RuntimeLoad::Loaded;
    using Status = plume::VersionedLibrary::Status;
    switch (library_.open<MarrowbyBundleEntry>(BUNDLE_ENTRY_SYMBOL, BUNDLE_INTERFACE_VERSION)) {
        case Status::Missing: return RuntimeLoad::Missing;
        case Status::NotLoadable: return RuntimeLoad::NotLoadable;
        case Status::NoEntry: return RuntimeLoad::NoEntry;
        case Status::OtherVersion: return RuntimeLoad::OtherVersion;
        case Status::Loaded: break;
    }
    const MarrowbyBundleEntry* record = library_.record<MarrowbyBundleEntry>();
    // A record of the right version can still hold a null function. It counts as having no entry,
    // so create_ is set only to something that can be called.
    if (!record->create_runtime) return RuntimeLoad::NoEntry;
    create_ = record->create_runtime;
    return RuntimeLoad::Loaded;
}

// The caller owns the bare pointer the bundle returns, so it goes straight into a NodeRef. Null is
// passed on, and start_runtime() turns it into its own refusal.
plume::NodeRef SharedLibraryRuntimeSource::instantiate() {
    if (!create_) return nullptr;
    plume::Node* node = create_();
    return node ? plume::NodeRef(node) : nullptr;
}

// ---- boot loader ----

std::FILE* BootLoader::open_boot_log(const std::string& path) {
    // The windowed game rewrites its log at each start. Headless servers may share one folder and
    // run side by side: each appends whole lines, and a log grown past its limit is set aside
    // (once, as ".old") at the next start.
    if (!plume::is_headless()) return std::fopen(path.c_str(), "w");
    // The error_code forms keep a missing log, normal at a first start, from throwing. On failure
    // file_size returns the largest uintmax_t, which would pass the size test, so the error is
    // checked as well, after the call has set it. The limit is 4 * 1024 * 1024 = 4194304 bytes; a
    // log of exactly that size stays.
    std::error_code ignored;
    if (std::filesystem::file_size(path, ignored) > HEADLESS_BOOT_LOG_LIMIT_BYTES && !ignored)
        std::filesystem::rename(path, path + ".old", ignored);
    return std::fopen(path.c_str(), "a");
}

BootLoader::BootLoader(std::unique_ptr<RuntimeSource> source) : Node("BootLoader"), source_(std::move(source)) {}

// Covers a loader destroyed without leaving the tree. After exit_tree() this second close does
// nothing, because the pointer is already null.
BootLoader::~BootLoader() { close_log(); }

// The log is opened first because the steps after it write to it. If it cannot be opened the boot
// goes on, and the messages still reach the standard output.
void BootLoader::ready() {
    const std::string log_path = plume::user_data_dir() + "/" + BOOT_LOG_PATH;
    _boot_log = open_boot_log(log_path);
    if (!_boot_log) plume::print_error("Marrowby boot log could not be opened: " + log_path);

    _log_boot("CORVANE MARROWBY STARTUP DIAGNOSTIC");
    _log_boot("Version: " + or_unknown(plume::project_setting("application/config/version", "")));
    _log_boot("Plume: " + or_unknown(PLUME_VERSION));
    _log_boot("OS: " + or_unknown(plume::os_name()));
    _log_boot("Environment: " + std::string(BuildEnvironment::ENVIRONMENT));

    overlay_ = std::make_shared<BootOverlay>();
    add_child(overlay_);

    _set_boot_status("STARTING MARROWBY...", "Loading the packaged runtime.");
    set_process(true);
    // After this start has returned, so the tree is settled before the runtime joins it.
    call_deferred([this] { start_runtime(); });
}

// Serves the first start and each restart. Every refusal returns before _runtime is set, so a
// refused node is never kept or added to the tree. The default source is made once and then kept.
void BootLoader::start_runtime() {
    if (!source_)
        source_ =
            std::make_unique<SharedLibraryRuntimeSource>(plume::absolute_path(plume::resource_path(RUNTIME_PATH)));
    const std::string path = source_->path();
    _set_boot_status("LOADING MARROWBY RUNTIME...", path);

    const char* unloadable = "Plume could not parse/load generated/runtime_bundle. Review the Weldrix build log.";
    // Each failure ends with its own exit code. A missing file gives 20; a bundle declaring
    // version 2, where this build expects 1, gives 23 and a message naming both numbers.
    switch (source_->load()) {
        case RuntimeLoad::Loaded: break;
        case RuntimeLoad::Missing:
            refuse_runtime("MARROWBY RUNTIME FAILED TO LOAD", unloadable, "Marrowby runtime bundle is missing: " + path,
                           EXIT_RUNTIME_MISSING);
            return;
        case RuntimeLoad::NotLoadable:
            refuse_runtime("MARROWBY RUNTIME FAILED TO LOAD", unloadable,
                           "Marrowby runtime bundle could not be opened: " + source_->load_error(),
                           EXIT_RUNTIME_NOT_LOADABLE);
            return;
        case RuntimeLoad::NoEntry:
            refuse_runtime(
                "MARROWBY RUNTIME CANNOT INSTANTIATE", "The generated runtime parsed but cannot create an instance.",
                std::string("Marrowby runtime bundle has no usable entry ") + BUNDLE_ENTRY_SYMBOL + ": " + path,
                EXIT_RUNTIME_NO_ENTRY);
            return;
        case RuntimeLoad::OtherVersion: {
            const std::string expected = std::to_string(BUNDLE_INTERFACE_VERSION);
            const std::string found = std::to_string(source_->interface_version());
            refuse_runtime(
                "MARROWBY RUNTIME VERSION MISMATCH",
                "The generated runtime speaks interface version " + found + "; this program needs version " + expected +
                    ".",
                "Marrowby runtime bundle refused: interface version " + found + ", expected " + expected + ": " + path,
                EXIT_RUNTIME_OTHER_VERSION);
            return;
        }
    }
    plume::NodeRef runtime = source_->instantiate();
    if (!runtime) {
        refuse_runtime("MARROWBY RUNTIME FAILED TO START", "The generated runtime did not create a Node.",
                       "Marrowby runtime bundle created no runtime: " + path, EXIT_RUNTIME_NO_INSTANCE);
        return;
    }

    runtime->set_name("Runtime");
    // Optional: a runtime without this signal still boots, and the overlay keeps showing the
    // loading line.
    if (runtime->has_signal("runtime_boot_status")) {
        runtime->connect("runtime_boot_status",
                         plume::Callable(this, "_on_runtime_boot_status", [this](const plume::Array& args) {
                             _on_runtime_boot_status(arg_string(args, 0), arg_string(args, 1));
                         }));
    }
    if (!runtime->has_signal("runtime_boot_ready")) {
        // Without the ready report the overlay could never leave: the runtime is never started.
        refuse_runtime("MARROWBY RUNTIME CONTRACT ERROR",
                       "runtime_boot_ready signal is missing from the generated runtime.",
                       "Marrowby runtime has no runtime_boot_ready signal: " + path, EXIT_RUNTIME_NO_READY_SIGNAL);
        return;
    }
    if (runtime->has_signal("runtime_reload_requested")) {
        runtime->connect("runtime_reload_requested",
                         plume::Callable(this, "_on_runtime_reload_requested",
                                         [this](const plume::Array&) { _on_runtime_reload_requested(); }));
    }
    // One-shot, so a repeated ready report from the same runtime is not handled again. A restarted
    // runtime is a new node and gets its own connection.
    runtime->connect(
        "runtime_boot_ready",
        plume::Callable(this, "_on_runtime_boot_ready", [this](const plume::Array&) { _on_runtime_boot_ready(); }),
        plume::CONNECT_ONE_SHOT);
    // Set before add_child: a reload requested while the runtime is still starting must find
    // _runtime filled, or the request would be dropped.
    _runtime = runtime;
    // The runtime's start runs inside this call and reports its stages as it goes.
    add_child(runtime);
}

void BootLoader::_on_runtime_reload_requested() {
    // Requests made while a restart is already queued collapse into that one.
    if (_restart_queued || !_runtime) return;
    _restart_queued = true;
    // Not inside the runtime's own call: it is dropped once that call has returned.
    call_deferred([this] { restart_runtime(); });
}

void BootLoader::restart_runtime() {
    // Cleared before the new start, so the new runtime can ask for a restart of its own, even from
    // within its start.
    _restart_queued = false;
    if (!_runtime) return;
    _log_boot("RESTARTING MARROWBY RUNTIME");
    // The local reference keeps the old node alive until this function returns, while runtime()
    // already reads null.
    const plume::NodeRef old = std::move(_runtime);
    _runtime = nullptr;
    remove_child(old);

    // Both must be reset: with the ready flag left set, process() would return at once, and the
    // old elapsed time would shorten the 12 seconds of the new boot.
    _runtime_ready = false;
    _boot_elapsed = 0.0;
    ++_runtime_restarts;
    // The ready report removed the overlay. A reload asked for before that report still has it,
    // and it is reused.
    if (!overlay_) {
        overlay_ = std::make_shared<BootOverlay>();
        add_child(overlay_);
    }
    _set_boot_status("STARTING MARROWBY...", "Reloading the packaged runtime.");
    set_process(true);
    start_runtime();
}

// Only asks the tree to quit, so callers must return straight after it. Without a tree the failure
// is still shown and logged.
void BootLoader::refuse_runtime(const std::string& status, const std::string& detail, const std::string& error_line,
                                int exit_code) {
    _set_boot_status(status, detail);
    plume::print_error(error_line);
    if (plume::SceneTree* tree = get_tree()) tree->quit(exit_code);
}

void BootLoader::_set_boot_status(const std::string& status, const std::string& detail) {
    _boot_status = status;
    _boot_detail = detail;
    _log_boot(detail.empty() ? status : status + " | " + detail);
    if (overlay_) overlay_->set_lines(status, detail);
}

void BootLoader::_log_boot(const std::string& message) {
    if (_boot_log) {
        // The line is built whole and written in one call, so that servers appending to the same
        // file do not mix their lines.
        const std::string line = local_timestamp() + " | " + message + "\n";
        std::fwrite(line.data(), 1, line.size(), _boot_log);
        std::fflush(_boot_log);  // a start that dies mid-way still leaves its last line
    }
    plume::print("MARROWBY_BOOT | " + message);
}

void BootLoader::_on_runtime_boot_status(const std::string& stage, const std::string& detail) {
    _set_boot_status(stage, detail);
}

void BootLoader::_on_runtime_boot_ready() {
    _runtime_ready = true;
    _log_boot("FIRST GAME FRAME COMPLETED");
    // The timeout has no more work after this; restart_runtime() turns processing on again.
    set_process(false);
    if (overlay_) {
        // Removed at once, even mid-draw: the tree skips nodes that left it.
        remove_child(overlay_);
        overlay_.reset();
    }
}

// The timeout reports and ends nothing, so a slow runtime can still finish. At 11.9 seconds a step
// of 0.2 gives 12.1 and the report appears; the status prefix then keeps it from repeating. A
// stage reported later replaces that status, and the next step times out again, naming the new
// stage.
void BootLoader::process(double delta) {
    if (_runtime_ready) return;
    _boot_elapsed += delta;
    if (_boot_elapsed < BOOT_TIMEOUT_SECONDS || plume::starts_with(_boot_status, TIMED_OUT_STATUS)) return;
    // A copy, because the call below overwrites _boot_status.
    const std::string last = _boot_status;
    _set_boot_status(TIMED_OUT_STATUS,
                     plume::format("Last completed stage: %s. See MarrowbyBoot.log and the debug console for the "
                                   "underlying Plume error.",
                                   {last}));
}

void BootLoader::exit_tree() { close_log(); }

// May be called repeatedly. Clearing the pointer also makes _log_boot() skip the file, so later
// messages go to the standard output only.
void BootLoader::close_log() {
    if (!_boot_log) return;
    std::fflush(_boot_log);
    std::fclose(_boot_log);
    _boot_log = nullptr;
}

// ---- overlay ----

BootOverlay::BootOverlay() : LayerNode(BootLoader::OVERLAY_NAME, BootLoader::OVERLAY_LAYER) {}

void BootOverlay::set_lines(const std::string& status, const std::string& detail) {
    status_ = status;
    detail_ = detail;
    queue_redraw();
}

// Fills each line with as many words as fit. Runs of spaces collapse: "a  b" gives "a", an empty
// word that is skipped, then "b", joined as "a b". The last word ends at the text's size, so start
// becomes size + 1 and the loop stops. An empty detail gives no lines.
std::vector<std::string> BootOverlay::detail_lines() const {
    std::vector<std::string> lines;
    std::string line;
    size_t start = 0;
    while (start <= detail_.size()) {
        size_t end = detail_.find(' ', start);
        if (end == std::string::npos) end = detail_.size();
        const std::string word = detail_.substr(start, end - start);
        start = end + 1;
        if (word.empty()) continue;
        const std::string joined = line.empty() ? word : line + " " + word;
        // A word wider than the box alone still gets its own line (the canvas shrinks it to fit).
        if (line.empty() || plume::string_size(joined, DETAIL_SIZE).x <= DETAIL_WIDTH) {
            line = joined;
        } else {
            lines.push_back(line);
            line = word;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

void BootOverlay::draw(plume::Canvas& canvas) {
    const plume::Color background(0.03f, 0.035f, 0.05f, 0.97f);
    const plume::Color title_color(0.93f, 0.95f, 0.98f);
    const plume::Color status_color(0.99f, 0.82f, 0.35f);
    const plume::Color detail_color(0.80f, 0.84f, 0.90f);
    const plume::Color hint_color(0.55f, 0.60f, 0.68f);
    canvas.draw_rect(plume::Rect2(0, 0, plume::CANVAS_WIDTH, plume::CANVAS_HEIGHT), background);

    const float left = (plume::CANVAS_WIDTH - COLUMN_WIDTH) / 2.0f;
    float y = (plume::CANVAS_HEIGHT - COLUMN_HEIGHT) / 2.0f;
    // y is captured by reference, so each call draws at the current height. It marks the top of
    // the line; the ascent is added to reach the baseline.
    auto line = [&](const std::string& text, int size, plume::Color color, float x, float width) {
        canvas.draw_string(plume::Vector2(x, y + plume::font_ascent(size)), text, size, color, plume::TextAlign::CENTER,
                           width, width);
    };

    line(TITLE, TITLE_SIZE, title_color, left, COLUMN_WIDTH);
    y += plume::font_height(TITLE_SIZE) + LINE_GAP;
    line(status_, STATUS_SIZE, status_color, left, COLUMN_WIDTH);
    y += plume::font_height(STATUS_SIZE) + LINE_GAP;

    const float detail_top = y;
    // The detail box is centred by itself, (760 - 720) / 2 = 20 units inside the column on each
    // side.
    const float detail_left = (plume::CANVAS_WIDTH - DETAIL_WIDTH) / 2.0f;
    for (const std::string& text : detail_lines()) {
        line(text, DETAIL_SIZE, detail_color, detail_left, DETAIL_WIDTH);
        y += plume::font_height(DETAIL_SIZE);
    }
    y = std::max(y, detail_top + DETAIL_HEIGHT) + LINE_GAP;
    line(HINT, HINT_SIZE, hint_color, left, COLUMN_WIDTH);
}

}  // namespace marrowby
