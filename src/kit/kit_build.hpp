#pragma once
// What the kit knows of the build that carries it: the service environment, the website and its
// realtime roots, the release version. The build hands the values over
// (cmake/build_environment.cmake, the same values the game's own constants take); nothing changes
// them at run time.
#include <string_view>

namespace corvane {

struct KitBuild {
    // "sandbox" or "live".
    std::string_view environment;
    bool is_sandbox = false;
    std::string_view website_base_url;
    std::string_view api_base_url;
    std::string_view multiplayer_ws_url;
    std::string_view release_version;
};

const KitBuild& kit_build();

}  // namespace corvane
