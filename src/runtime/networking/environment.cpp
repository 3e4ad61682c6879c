// Which of the two multiplayer environments the client talks to, and the developer's switch.
//
// Build kinds, by feature tag (set at configure time through MARROWBY_FEATURE_TAGS):
//   "marrowby_public"  a public release: always live, never a selector
//   "marrowby_sandbox" pinned to sandbox (and never remembers a choice)
//   "marrowby_live"    pinned to live (and never remembers a choice)
//   "marrowby_test"    a test build: offers the selector even as a release build
// A debug build ("debug", the engine's tag) offers the selector unless it is public.
#include <string>

#include "runtime/networking/runtime_networking.hpp"
#include "plume/files.hpp"
#include "plume/format.hpp"
#include "plume/json.hpp"
#include "plume/os.hpp"
#include "game/networking.hpp"
#include "kit/website.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

namespace {

constexpr const char* TAG_PUBLIC = "marrowby_public";
constexpr const char* TAG_SANDBOX = "marrowby_sandbox";
constexpr const char* TAG_LIVE = "marrowby_live";
constexpr const char* TAG_TEST = "marrowby_test";
constexpr const char* TAG_DEBUG = "debug";

// "sandbox" or "live" after lower-casing, else the fallback.
std::string known_environment(const std::string& value, const std::string& fallback) {
    const std::string lowered = plume::to_lower(value);
    return lowered == "sandbox" || lowered == "live" ? lowered : fallback;
}

// Pinned builds choose their environment at build time; a remembered choice must not override it.
bool environment_pinned_by_tag() { return plume::has_feature(TAG_SANDBOX) || plume::has_feature(TAG_LIVE); }

std::string dev_network_file() {
    return plume::globalize_path("user://" + std::string(RuntimeState::DEV_NETWORK_SAVE_PATH));
}

}  // namespace

void RuntimeNetworking::configure_multiplayer_environment() {
    if (mp_build.generated_by_web_admin) {
        const std::string env = known_environment(mp_build.environment, "live");
        mp_network_build_default = env;
        mp_network_environment = env;
        mp_network_selector_enabled = false;
        apply_multiplayer_environment(env, false);
        return;
    }

    std::string build_default;
    if (plume::has_feature(TAG_PUBLIC)) {
        build_default = "live";
    } else if (plume::has_feature(TAG_SANDBOX)) {
        build_default = "sandbox";
    } else if (plume::has_feature(TAG_LIVE)) {
        build_default = "live";
    } else {
        build_default =
            known_environment(plume::project_setting("network/development_environment", "sandbox"), "sandbox");
    }
    mp_network_build_default = build_default;
    mp_network_environment = build_default;

    mp_network_selector_enabled =
        !plume::has_feature(TAG_PUBLIC) && (plume::has_feature(TAG_DEBUG) || plume::has_feature(TAG_TEST));

    if (mp_network_selector_enabled && !environment_pinned_by_tag()) {
        const std::string remembered = load_development_network_environment();
        if (remembered == "sandbox" || remembered == "live") mp_network_environment = remembered;
    }
    apply_multiplayer_environment(mp_network_environment, false);
}

std::string RuntimeNetworking::load_development_network_environment() {
    const auto text = plume::read_text_file(dev_network_file());
    if (!text) return "";
    const plume::Variant parsed = plume::json_parse_value(*text);
    if (!parsed.is_dictionary()) return "";
    const plume::Variant* value = parsed.dict().find("environment");
    if (value == nullptr || value->is_null()) return "";
    return plume::to_lower(value->as_string());
}

void RuntimeNetworking::save_development_network_environment() {
    if (environment_pinned_by_tag()) return;
    const plume::Dictionary record{{"environment", mp_network_environment}};
    // Only a convenience for the next start: a failed write changes nothing now.
    (void)plume::write_text_file(dev_network_file(), plume::json_write(record));
}

std::string RuntimeNetworking::multiplayer_environment_url(const std::string& environment) {
    // A website named for a local run or a test (GAME_WEBSITE_ROOT) is one site for either
    // environment: the local service keeps no per-environment roots.
    const std::string named_site = corvane::website_settings("").website_root;
    if (!named_site.empty()) return named_site;
    return MarrowbyNetworking::environment_url(environment, mp_build.generated_by_web_admin, mp_build.website_base_url,
                                               MP_API_SANDBOX_URL, MP_API_LIVE_URL);
}

std::string RuntimeNetworking::multiplayer_environment_label() {
    return MarrowbyNetworking::environment_label(mp_network_environment);
}

void RuntimeNetworking::apply_multiplayer_environment(const std::string& environment, bool reconnect) {
    std::string env = known_environment(environment, "live");
    if (mp_build.generated_by_web_admin) {
        env = known_environment(mp_build.environment, "live");
    } else if (plume::has_feature(TAG_PUBLIC)) {
        env = "live";
    }

    const std::string url = multiplayer_environment_url(env);
    const bool changed = url != mp_server_url || env != mp_network_environment;
    mp_network_environment = env;
    mp_server_url = url;

    if (mp_bridge && mp_bridge->is_inside_tree()) {
        const std::string token = account_bridge ? account_bridge->access_token() : std::string();
        mp_bridge->configure(mp_server_url, token, mp_network_environment, mp_player_name);
    }

    if (reconnect && changed) {
        if (mp_bridge) mp_bridge->disconnect_server(true);
        mp_client_id.clear();
        mp_public_lobbies = plume::Array();
        mp_status = plume::format("%s SERVER SELECTED // CONNECT ON MULTIPLAYER", {multiplayer_environment_label()});
    }

    save_development_network_environment();
}

void RuntimeNetworking::cycle_development_network_environment() {
    if (!mp_network_selector_enabled) return;
    if (mp_in_lobby || mp_game_active) {
        mp_status = "LEAVE LOBBY BEFORE SWITCHING SERVER";
        return;
    }
    apply_multiplayer_environment(mp_network_environment == "sandbox" ? "live" : "sandbox", true);
}

std::string RuntimeNetworking::multiplayer_build_channel_label() {
    if (plume::has_feature(TAG_PUBLIC)) return "PUBLIC RELEASE";
    if (plume::has_feature(TAG_TEST)) return "TEST APK";
    return "DEVELOPMENT";
}

}  // namespace marrowby
