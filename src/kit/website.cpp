/*
 * Settles which website and API the program uses, and decides whether an address belongs to that
 * website. A usable root from the environment replaces both build values; a refused one is logged
 * and the build values apply. The address check compares scheme and host only, so it depends on
 * both addresses being split by the same helper.
 */
#include "kit/website.hpp"

#include <optional>

#include "plume/format.hpp"
#include "plume/http.hpp"
#include "plume/log.hpp"
#include "plume/os.hpp"

namespace corvane {

namespace {

std::string without_trailing_slashes(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

// The host of an http(s) address, lower-cased, with its port; nullopt when the address has user
// information or no host.
struct Authority {
    std::string scheme;
    std::string host;
};

std::optional<Authority> authority_of(std::string_view url) {
    const size_t colon = url.find("://");
    if (colon == std::string_view::npos) return std::nullopt;
    Authority a;
    a.scheme = plume::to_lower(url.substr(0, colon));
    std::string_view rest = url.substr(colon + 3);
    const size_t end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, end);
    if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
    a.host = plume::to_lower(authority);
    return a;
}

}  // namespace

bool is_approval_address(std::string_view url, std::string_view website_root) {
    const std::string address = plume::strip_edges(url);
    if (!plume::is_openable_url(address)) return false;
    // Browsers read a backslash as "/", so the host they open could differ from the one compared
    // below. The unsigned type keeps bytes above 0x7f from turning negative and being refused as
    // control characters.
    for (const unsigned char c : address) {
        if (c <= 0x20 || c == 0x7f || c == '\\') return false;
    }
    const std::optional<Authority> target = authority_of(address);
    const std::optional<Authority> site = authority_of(plume::strip_edges(website_root));
    if (!target || !site || target->scheme != "https" || site->scheme != "https") return false;
    // The default port written out is the same host.
    const auto bare = [](std::string host) {
        // "shop.test:443" becomes "shop.test", while "shop.test:8443" keeps its port and so counts
        // as another host.
        if (host.ends_with(":443")) host.resize(host.size() - 4);
        return host;
    };
    return bare(target->host) == bare(site->host);
}

WebsiteSettings website_settings(std::string_view build_website_root, std::string_view build_api_base_url) {
    WebsiteSettings s;
    std::string root = without_trailing_slashes(plume::strip_edges(plume::env_get("GAME_WEBSITE_ROOT")));
    // The slash is put back for the test because the trimming above removed it.
    if (!root.empty() && !plume::is_sendable_http_url(root + "/")) {
        plume::print_error("GAME_WEBSITE_ROOT " + plume::log_safe_text(root, 120) +
                           " is ignored: plain http is for this machine only, use https");
        root.clear();
    }
    if (!root.empty()) {
        s.website_root = root;
        // The build's API base is left out here, so a replaced root is not paired with the API of
        // another site.
        s.api_base_url = root + "/api";
    } else {
        s.website_root = without_trailing_slashes(std::string(build_website_root));
        const std::string api = without_trailing_slashes(std::string(build_api_base_url));
        s.api_base_url = api.empty() ? s.website_root + "/api" : api;
    }
    s.http.ca_file = plume::strip_edges(plume::env_get("GAME_CA_FILE"));
    for (const plume::Variant& part : plume::split(plume::env_get("GAME_CONNECT_TO"), ",", false)) {
        const std::string mapping = plume::strip_edges(part.as_string());
        // Blank entries, such as the one between two commas, are skipped.
        if (!mapping.empty()) s.http.connect_to.push_back(mapping);
    }
    return s;
}

}  // namespace corvane
