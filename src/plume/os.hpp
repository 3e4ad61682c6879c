#pragma once
// Operating-system services: folders, feature tags, display driver, project settings, environment,
// exit request, browser, clipboard and vibration. All state here is process-wide and belongs to
// the main thread.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace plume {

// ---- the game's start-up settings ----
// What the engine knows of the game it runs: given once at start (App hands them over) before any
// folder is asked for or any window opens.
struct AppSettings {
    // One folder name, the user data folder under $XDG_DATA_HOME or ~/.local/share.
    std::string data_folder_name = "plume";
    // The same, while the program runs headless; empty means data_folder_name. A headless role (a
    // server) then keeps its files apart from those of the windowed program on the same account.
    std::string headless_data_folder_name{};
    std::string window_title = "Plume";
};
// A data folder name that is empty or not a single plain name is refused (one error line) and the
// name in use kept, so user data never lands beside other programs' folders; a headless folder
// name that is not one plain name is dropped the same way.
void set_app_settings(AppSettings settings);
const AppSettings& app_settings();

// ---- folders ----
// "$XDG_DATA_HOME/<data folder name>", else "~/.local/share/<data folder name>", unless overridden
// (the headless folder name while headless, when the settings give one).
// Created on demand: the folder exists when this returns (or the returned path could not be created).
std::string user_data_dir();
// The same path without the check that it exists: for callers on a hot path whose writer creates
// the folder where it writes.
std::string user_data_dir_path();
// "" goes back to the default (tests, --user-data-dir).
void set_user_data_dir(const std::string& path);
// "user://a/b" -> <user data dir>/a/b, "res://a/b" -> resource_path("a/b"); either gives "" when
// the name would leave its folder (a ".." segment). Other paths unchanged.
std::string globalize_path(std::string_view path);

// ---- feature tags ----
// Build tags (PLUME_DEFAULT_FEATURE_TAGS) plus "pc" and "linux".
const std::set<std::string>& feature_tags();
bool has_feature(std::string_view tag);
// Replaces the whole set (no platform tags added), so a test can stand in for any build.
void set_feature_tags(std::set<std::string> tags);
void reset_feature_tags();

// ---- display ----
// "headless" under --headless or when no display is reachable; else the video driver's name
// ("x11", "wayland", or what the window code reported).
std::string display_driver_name();
void set_headless(bool headless);
bool is_headless();
// The window code reports the driver SDL actually chose, or "headless" when it could not open one.
void set_display_driver_name(const std::string& name);
// True while the window shows the software canvas (a machine without a GPU): a picture's texel
// coverage is then wanted before its first draw, and may be worked out where it is decoded.
bool window_draws_in_software();
void set_window_draws_in_software(bool software);

// ---- project settings ("project_settings.json" in the resources folder: {"section/key": value}) ----
inline constexpr const char* PROJECT_SETTINGS_FILE = "project_settings.json";
// Read on first use from the resources folder; a missing file means every key takes its default.
// load_project_settings replaces them from another file (tests): false, and none loaded, when it is
// missing or not an object. reset_project_settings goes back to the resources folder's file.
bool load_project_settings(const std::string& path);
void reset_project_settings();
bool has_project_setting(const std::string& key);
// A missing key or a value of another kind gives the default. Integers read as numbers.
std::string project_setting(const std::string& key, const std::string& fallback);
std::string project_setting(const std::string& key, const char* fallback);
double project_setting(const std::string& key, double fallback);
int64_t project_setting(const std::string& key, int64_t fallback);
int project_setting(const std::string& key, int fallback);
bool project_setting(const std::string& key, bool fallback);

// ---- environment ----
std::string env_get(const std::string& name, const std::string& fallback = {});
bool env_has(const std::string& name);

// ---- process ----
// Stored for the main loop, which ends the program with this code at the end of the frame.
void request_exit(int code = 0);
bool exit_requested();
int exit_code();
void clear_exit_request();

std::string os_name();         // "Linux"
std::string engine_version();  // "Plume <version>"

// ---- browser ----
// Only "https://" addresses with a host and no spaces or control characters.
bool is_openable_url(std::string_view url);
// Starts xdg-open with the address as its one argument (no shell). False when refused or when
// xdg-open could not be started.
bool open_url(const std::string& url);

// ---- clipboard and vibration ----
// The system clipboard once SDL video runs, else a process-local one.
void set_clipboard(const std::string& text);
std::string clipboard();
// No-op on desktop; the requests are kept so tests can read them.
void vibrate(int duration_ms);
const std::vector<int>& vibration_requests();
void clear_vibration_requests();

}  // namespace plume
