/*
 * Checks how the website root, the API address and the HTTP settings are worked out from built-in
 * values and three environment variables, and which URLs may be sent to. Each case first builds a
 * WebsiteEnvironment, then calls website_settings(), and the old variables return when the scope
 * ends. The environment belongs to the whole process, so the guard must outlive the call it
 * serves.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "kit/website.hpp"
#include "plume/http.hpp"

using namespace corvane;

namespace {

// Sets the three variables for one case and puts back what the test run had afterwards.
struct WebsiteEnvironment {
    WebsiteEnvironment(const char* root, const char* ca, const char* connect_to) {
        // All old values are saved before the first one is changed. The bool tells an unset
        // variable from one set to an empty text, so the destructor can restore either state.
        for (const char* name : NAMES) {
            const char* value = ::getenv(name);
            saved.emplace_back(value != nullptr, value ? value : "");
        }
        set("GAME_WEBSITE_ROOT", root);
        set("GAME_CA_FILE", ca);
        set("GAME_CONNECT_TO", connect_to);
    }
    ~WebsiteEnvironment() {
        for (size_t i = 0; i < NAMES.size(); ++i) set(NAMES[i], saved[i].first ? saved[i].second.c_str() : nullptr);
    }
    // The order matters: `saved` is filled in this order and the destructor pairs the two by
    // index.
    static constexpr std::array<const char*, 3> NAMES = {"GAME_WEBSITE_ROOT", "GAME_CA_FILE", "GAME_CONNECT_TO"};
    std::vector<std::pair<bool, std::string>> saved;
    static void set(const char* name, const char* value) {
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
};

}  // namespace

TEST(KitWebsite, EnvironmentReplacesTheBuildsRootAndReachesTheHttpSettings) {
    {
        const WebsiteEnvironment env(nullptr, nullptr, nullptr);
        const WebsiteSettings s = website_settings("https://www.site.example/", "https://api.site.example/v2");
        EXPECT_EQ(s.website_root, "https://www.site.example");
        EXPECT_EQ(s.api_base_url, "https://api.site.example/v2");
        EXPECT_TRUE(s.http.ca_file.empty());
        EXPECT_TRUE(s.http.connect_to.empty());
        // With an empty API address, the result is the root with "/api" appended.
        EXPECT_EQ(website_settings("https://www.site.example", "").api_base_url, "https://www.site.example/api");
    }
    {
        const WebsiteEnvironment env(" https://marrowby.test/ ", "/tmp/ca.pem",
                                     "marrowby.test:443:127.0.0.1:4711, localhost:443:127.0.0.1:4712");
        const WebsiteSettings s = website_settings("https://www.site.example", "https://api.site.example/v2");
        EXPECT_EQ(s.website_root, "https://marrowby.test");
        // A root from the environment also replaces the API address: the built-in "/v2" address is
        // ignored and "/api" is appended to the new root.
        EXPECT_EQ(s.api_base_url, "https://marrowby.test/api");
        EXPECT_EQ(s.http.ca_file, "/tmp/ca.pem");
        // The list is split at the comma and the space after it is dropped.
        EXPECT_EQ(s.http.connect_to,
                  (std::vector<std::string>{"marrowby.test:443:127.0.0.1:4711", "localhost:443:127.0.0.1:4712"}));
    }
}

TEST(KitWebsite, PlainHttpRootsAreTakenForThisMachineOnly) {
    const struct {
        const char* root;
        const char* expected;
    } cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://localhost:8080/", "http://localhost:8080"},
        {"http://[::1]:8080", "http://[::1]:8080"},
        {"https://site.example", "https://site.example"},
        {"http://site.example", "https://build.example"},
        {"http://192.168.1.20:8080", "https://build.example"},
        {"http://127.0.0.1.evil.example", "https://build.example"},
        {"http://user@10.0.0.1", "https://build.example"},
    };
    // A refused root falls back to the built-in one and gives no error. The host must match as a
    // whole: "127.0.0.1.evil.example" merely begins like a loopback address and is refused.
    for (const auto& c : cases) {
        const WebsiteEnvironment env(c.root, nullptr, nullptr);
        EXPECT_EQ(website_settings("https://build.example", "").website_root, c.expected) << c.root;
    }
    // In the last URL the text before "@" is user information, so the host is evil.example and not
    // the loopback address.
    for (const char* refused : {"http://site.example/api/x", "http://10.0.0.1/api", "http://127.0.0.1@evil.example/"}) {
        EXPECT_FALSE(plume::is_sendable_http_url(refused)) << refused;
    }
    for (const char* sent : {"https://site.example/api", "http://127.0.0.1:4711/api", "http://localhost/api"}) {
        EXPECT_TRUE(plume::is_sendable_http_url(sent)) << sent;
    }
}
