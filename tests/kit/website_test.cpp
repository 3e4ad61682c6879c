#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "kit/website.hpp"

using namespace corvane;

namespace {

// Sets the three variables for one case and puts back what the test run had afterwards.
struct WebsiteEnvironment {
    WebsiteEnvironment(const char* root, const char* ca, const char* connect_to) {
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
        EXPECT_EQ(website_settings("https://www.site.example", "").api_base_url, "https://www.site.example/api");
    }
    {
        const WebsiteEnvironment env(" https://marrowby.test/ ", "/tmp/ca.pem",
                                     "marrowby.test:443:127.0.0.1:4711, localhost:443:127.0.0.1:4712");
        const WebsiteSettings s = website_settings("https://www.site.example", "https://api.site.example/v2");
        EXPECT_EQ(s.website_root, "https://marrowby.test");
        EXPECT_EQ(s.api_base_url, "https://marrowby.test/api");
        EXPECT_EQ(s.http.ca_file, "/tmp/ca.pem");
        EXPECT_EQ(s.http.connect_to,
                  (std::vector<std::string>{"marrowby.test:443:127.0.0.1:4711", "localhost:443:127.0.0.1:4712"}));
    }
}
