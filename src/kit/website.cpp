#include "kit/website.hpp"

#include "plume/format.hpp"
#include "plume/os.hpp"

namespace corvane {

namespace {

std::string without_trailing_slashes(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

WebsiteSettings website_settings(std::string_view build_website_root, std::string_view build_api_base_url) {
    WebsiteSettings s;
    const std::string root = without_trailing_slashes(plume::strip_edges(plume::env_get("GAME_WEBSITE_ROOT")));
    if (!root.empty()) {
        s.website_root = root;
        s.api_base_url = root + "/api";
    } else {
        s.website_root = without_trailing_slashes(std::string(build_website_root));
        const std::string api = without_trailing_slashes(std::string(build_api_base_url));
        s.api_base_url = api.empty() ? s.website_root + "/api" : api;
    }
    s.http.ca_file = plume::strip_edges(plume::env_get("GAME_CA_FILE"));
    for (const plume::Variant& part : plume::split(plume::env_get("GAME_CONNECT_TO"), ",", false)) {
        const std::string mapping = plume::strip_edges(part.as_string());
        if (!mapping.empty()) s.http.connect_to.push_back(mapping);
    }
    return s;
}

}  // namespace corvane
