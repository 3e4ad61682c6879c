#pragma once
// Which website a program talks to, and how its HTTP clients reach it. A build names its own root;
// the environment may replace it for local runs and tests:
//   GAME_WEBSITE_ROOT  the website root, e.g. "https://marrowby.test" (the API is root + "/api")
//   GAME_CA_FILE       a PEM file of the authorities to trust in place of the system's
//   GAME_CONNECT_TO    libcurl connect-to mappings, comma-separated,
//                      e.g. "marrowby.test:443:127.0.0.1:PORT"
#include <string>
#include <string_view>

#include "plume/http.hpp"

namespace corvane {

struct WebsiteSettings {
    std::string website_root;  // no trailing "/"
    std::string api_base_url;  // website_root + "/api"
    plume::HttpSettings http;  // for every HTTP client of the program
};

// The build's own root and API base ("" means root + "/api"); an override of the root always
// brings its own "/api".
WebsiteSettings website_settings(std::string_view build_website_root, std::string_view build_api_base_url = "");

}  // namespace corvane

namespace corvane {

// Whether an approval page address from the service may be opened in the browser: https, no user
// information, and the host of the configured website root (compared without regard to case).
bool is_approval_address(std::string_view url, std::string_view website_root);

}  // namespace corvane
