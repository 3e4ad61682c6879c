/*
 * Answers questions about the machine and the run from one lazily built state object plus the
 * environment, SDL and the project settings file. Overrides are consulted first, so the answers
 * can change during a run: the display driver name decides whether the program counts as headless,
 * and that in turn picks the user data folder. Project settings load on the first lookup and stay
 * cached until replaced or reset. Browser launching is the one operation that creates processes,
 * and the software-drawing flag is kept apart as an atomic because other threads read it.
 */
#include "plume/os.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <utility>

#include "plume/files.hpp"
#include "plume/json.hpp"
#include "plume/log.hpp"
#include "plume/resources.hpp"

#ifndef PLUME_DEFAULT_FEATURE_TAGS
#define PLUME_DEFAULT_FEATURE_TAGS "debug"
#endif
#ifndef PLUME_VERSION
#define PLUME_VERSION "0.0.0"
#endif

namespace plume {

namespace {

// Empty strings and nullopt mean "not set" here, so each getter falls through to its default. An
// override that is present but empty, such as an empty feature set, still counts as set.
struct OsState {
    AppSettings app;
    std::string user_data_override;
    std::optional<std::set<std::string>> feature_override;
    bool headless = false;
    std::string display_driver_override;
    std::optional<Dictionary> settings;  // nullopt until first read
    bool exit_requested = false;
    int exit_code = 0;
    std::string local_clipboard;
    std::vector<int> vibrations;
};

// Built on first call, so code running during static initialisation of another source file can
// already use it.
OsState& state() {
    static OsState s;
    return s;
}

std::set<std::string> build_feature_tags() {
    std::set<std::string> tags;
    const std::string_view all = PLUME_DEFAULT_FEATURE_TAGS;
    size_t start = 0;
    // The bound is inclusive so that the last piece, which ends at the string's end, goes through
    // the same path; start then becomes size + 1 and the loop stops. "debug, ,demo" yields "debug"
    // and "demo", the blank piece being trimmed to nothing and skipped.
    while (start <= all.size()) {
        size_t end = all.find(',', start);
        if (end == std::string_view::npos) end = all.size();
        std::string_view tag = all.substr(start, end - start);
        while (!tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
        while (!tag.empty() && tag.back() == ' ') tag.remove_suffix(1);
        if (!tag.empty()) tags.emplace(tag);
        start = end + 1;
    }
    tags.insert("pc");
    tags.insert("linux");
    return tags;
}

// Returns a pointer into the cached dictionary, or null for a missing key. Use it at once: loading
// or resetting the settings replaces that dictionary.
const Variant* setting(const std::string& key) {
    auto& s = state().settings;
    if (!s) {
        const std::string path = resource_path(PROJECT_SETTINGS_FILE);
        if (!path.empty() && file_exists(path)) load_project_settings(path);
        // With no file to load, an empty dictionary is stored so that later lookups do not probe
        // the disk again.
        if (!s) s = Dictionary();
    }
    return s->find(Variant(key));
}

// A variable set to an empty string counts as absent here, whereas env_has reports it as present.
bool nonempty_env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

}  // namespace

// ---- the game's start-up settings ----

void set_app_settings(AppSettings settings) {
    // A reference into settings, so the error text must be built before the field is overwritten
    // below.
    const std::string& name = settings.data_folder_name;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        print_error("Plume: data folder name \"" + name + "\" is not one folder name; keeping \"" +
                    state().app.data_folder_name + "\"");
        settings.data_folder_name = state().app.data_folder_name;
    }
    const std::string& headless = settings.headless_data_folder_name;
    // Checked after the main name, so the message quotes the name that will really be used. Empty
    // is allowed and means there is no separate headless folder.
    if (!headless.empty() && (headless == "." || headless == ".." || headless.find('/') != std::string::npos)) {
        print_error("Plume: headless data folder name \"" + headless + "\" is not one folder name; using \"" +
                    settings.data_folder_name + "\"");
        settings.headless_data_folder_name.clear();
    }
    state().app = std::move(settings);
}

const AppSettings& app_settings() { return state().app; }

// ---- folders ----

std::string user_data_dir_path() {
    std::string dir = state().user_data_override;
    if (dir.empty()) {
        const AppSettings& app = state().app;
        // is_headless depends on the reported driver as well as the flag, so this choice can
        // differ before and after the window code reports.
        const std::string& folder = is_headless() && !app.headless_data_folder_name.empty()
                                        ? app.headless_data_folder_name
                                        : app.data_folder_name;
        const std::string xdg = env_get("XDG_DATA_HOME");
        // The XDG rules say a relative value is to be ignored.
        if (!xdg.empty() && xdg.front() == '/') {
            dir = xdg + "/" + folder;
        } else {
            const std::string home = env_get("HOME");
            dir = (home.empty() ? std::string(".") : home) + "/.local/share/" + folder;
        }
    }
    return dir;
}

std::string user_data_dir() {
    std::string dir = user_data_dir_path();
    make_dirs(dir);
    return dir;
}

void set_user_data_dir(const std::string& path) {
    // The empty string bypasses absolute_path because it is the marker for "no override".
    state().user_data_override = path.empty() ? std::string() : absolute_path(path);
}

std::string globalize_path(std::string_view path) {
    auto join = [](std::string base, std::string_view rest) {
        while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
        if (rest.empty()) return base;
        if (base.empty() || base.back() != '/') base.push_back('/');
        base.append(rest);
        return base;
    };
    if (path.starts_with("user://")) {
        const std::string_view rel = path.substr(7);
        // Resolving a user path goes through user_data_dir, so it also creates the folder, even
        // when the caller only wants to read. A refused name creates nothing.
        return stays_below(rel) ? join(user_data_dir(), rel) : std::string();
    }
    if (path.starts_with("res://")) {
        const std::string_view rel = path.substr(6);
        return rel.empty() ? resources_dir() : resource_path(rel);
    }
    return std::string(path);
}

// ---- feature tags ----

const std::set<std::string>& feature_tags() {
    // Parsed once and kept, so returning a reference is fine. A reference to the override set, by
    // contrast, dies when reset_feature_tags runs.
    static const std::set<std::string> build = build_feature_tags();
    const auto& o = state().feature_override;
    return o ? *o : build;
}

bool has_feature(std::string_view tag) { return feature_tags().contains(std::string(tag)); }

void set_feature_tags(std::set<std::string> tags) { state().feature_override = std::move(tags); }

void reset_feature_tags() { state().feature_override.reset(); }

// ---- display ----

std::string display_driver_name() {
    // Order matters: the headless flag beats a reported driver, and a reported driver beats
    // anything the environment suggests.
    const OsState& s = state();
    if (s.headless) return "headless";
    if (!s.display_driver_override.empty()) return s.display_driver_override;
    // Cheap guess from the environment; the window code corrects it once SDL video is up.
    const std::string forced = env_get("SDL_VIDEODRIVER");
    if (!forced.empty()) return forced;
    if (nonempty_env("WAYLAND_DISPLAY")) return "wayland";
    if (nonempty_env("DISPLAY")) return "x11";
    return "headless";
}

void set_headless(bool headless) { state().headless = headless; }

bool is_headless() { return display_driver_name() == "headless"; }

void set_display_driver_name(const std::string& name) { state().display_driver_override = name; }

namespace {
std::atomic<bool> g_window_draws_in_software{false};  // read by decoding threads
}  // namespace

// Relaxed is enough for a lone flag, but it orders no other memory: a reader must not infer from
// it that other data is ready.
bool window_draws_in_software() { return g_window_draws_in_software.load(std::memory_order_relaxed); }

void set_window_draws_in_software(bool software) { g_window_draws_in_software.store(software); }

// ---- project settings ----

bool load_project_settings(const std::string& path) {
    auto& s = state().settings;
    // Emptied before reading, so every failure below leaves an empty dictionary and not nullopt.
    // That stops setting() from falling back to the resources file after a failed load.
    s = Dictionary();
    const auto text = read_text_file(path);
    if (!text) return false;
    const Variant parsed = json_parse_value(*text);
    if (!parsed.is_dictionary()) {
        print_error("Plume project settings: " + path + " is not a JSON object");
        return false;
    }
    s = parsed.dict();
    return true;
}

void reset_project_settings() { state().settings.reset(); }

bool has_project_setting(const std::string& key) { return setting(key) != nullptr; }

std::string project_setting(const std::string& key, const std::string& fallback) {
    const auto* v = setting(key);
    return v && v->is_string() ? v->str() : fallback;
}

// Without this overload a string literal would pick the bool one, since pointer to bool is a
// built-in conversion and beats constructing a std::string.
std::string project_setting(const std::string& key, const char* fallback) {
    return project_setting(key, std::string(fallback ? fallback : ""));
}

double project_setting(const std::string& key, double fallback) {
    const auto* v = setting(key);
    return v && v->is_number() ? v->as_float() : fallback;
}

int64_t project_setting(const std::string& key, int64_t fallback) {
    const auto* v = setting(key);
    if (!v) return fallback;
    if (v->is_int()) return v->as_int();
    if (v->is_float()) {
        // The cast drops the fraction, so 2.7 reads as 2. NaN fails both comparisons and takes the
        // default.
        const double d = v->as_float();
        // Out-of-range floats would be undefined when cast.
        if (d >= -9.2e18 && d <= 9.2e18) return static_cast<int64_t>(d);
    }
    return fallback;
}

int project_setting(const std::string& key, int fallback) {
    const int64_t v = project_setting(key, static_cast<int64_t>(fallback));
    // Out-of-range values give the default and are not clamped: 3000000000 with fallback 5 returns
    // 5.
    return v < INT32_MIN || v > INT32_MAX ? fallback : static_cast<int>(v);
}

bool project_setting(const std::string& key, bool fallback) {
    const auto* v = setting(key);
    return v && v->is_bool() ? v->as_bool() : fallback;
}

// ---- environment ----

std::string env_get(const std::string& name, const std::string& fallback) {
    const char* v = std::getenv(name.c_str());
    // The fallback applies only to an unset variable; one set to "" comes back as "".
    return v ? std::string(v) : fallback;
}

bool env_has(const std::string& name) { return std::getenv(name.c_str()) != nullptr; }

// ---- process ----

void request_exit(int code) {
    state().exit_requested = true;
    state().exit_code = code;
}

bool exit_requested() { return state().exit_requested; }
int exit_code() { return state().exit_code; }

void clear_exit_request() {
    state().exit_requested = false;
    state().exit_code = 0;
}

std::string os_name() { return "Linux"; }

std::string engine_version() { return std::string("Plume ") + PLUME_VERSION; }

// ---- browser ----

bool is_openable_url(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    // Rejects the bare scheme too, which guarantees that the character read after it exists.
    if (url.size() <= scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i) {
        const char c = url[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != scheme[i]) return false;
    }
    const char first = url[scheme.size()];
    if (first == '/' || first == '?' || first == '#' || first == '@') return false;  // no host
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

bool open_url(const std::string& url) {
    if (!is_openable_url(url)) return false;
    // exec failure is reported through a close-on-exec pipe; the grandchild is orphaned so it is
    // reaped by init and the game never waits for the browser.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (child == 0) {
        ::close(fds[0]);
        const pid_t grandchild = ::fork();
        // The middle process leaves at once, its exit code telling the parent whether the second
        // fork worked. _exit avoids running the parent's exit handlers or flushing its copied
        // stdio buffers.
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        ::setsid();
        const int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        char program[] = "xdg-open";
        char* argv[] = {program, const_cast<char*>(url.c_str()), nullptr};
        ::execvp(program, argv);
        // Reached only when execvp failed, as it does not return on success.
        const int err = errno;
        [[maybe_unused]] ssize_t n = ::write(fds[1], &err, sizeof err);
        ::_exit(127);
    }
    ::close(fds[1]);
    int status = 0;
    // Collects the short-lived middle process so it does not stay a zombie; a signal merely
    // restarts the wait.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int exec_errno = 0;
    ssize_t got;
    do {
        // Blocks until the write end is closed everywhere, which is why the parent closes its own
        // copy first. A successful exec closes the last one and gives 0 bytes; a failed exec
        // delivers its errno, so got is positive.
        got = ::read(fds[0], &exec_errno, sizeof exec_errno);
    } while (got < 0 && errno == EINTR);
    ::close(fds[0]);
    const bool forked = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return forked && got == 0;
}

// ---- clipboard and vibration ----

void set_clipboard(const std::string& text) {
    // SDL returns 0 on success. On failure the text goes to the local copy, which clipboard()
    // reads only when SDL gives no text pointer.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_SetClipboardText(text.c_str()) == 0) return;
    state().local_clipboard = text;
}

std::string clipboard() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        if (char* text = SDL_GetClipboardText()) {
            std::string out = text;
            // SDL allocates this buffer for the caller, so it is copied first and then released
            // with SDL's own function.
            SDL_free(text);
            return out;
        }
    }
    return state().local_clipboard;
}

void vibrate(int duration_ms) { state().vibrations.push_back(duration_ms); }

const std::vector<int>& vibration_requests() { return state().vibrations; }

void clear_vibration_requests() { state().vibrations.clear(); }

}  // namespace plume
