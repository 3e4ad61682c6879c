// The approval page address from the service opens only when it is https on the website's own
// host (the build's, or the root that local runs and tests name instead); otherwise the player
// gets the code alone.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/build_environment.hpp"
#include "game/game_account_bridge.hpp"
#include "kit/website.hpp"
#include "plume/format.hpp"

using namespace marrowby;

namespace {

// Runs a table of approval addresses through a bridge in the "pending" state and checks one rule
// from three sides: whether url_opener is called, what is_approval_address answers, and which
// address the bridge offers for typing. GAME_WEBSITE_ROOT is set or cleared before each bridge is
// made, since it picks the root the address is held against. The second test lets the opener fail.
// Both unset the variable at the end, because it belongs to the whole process and would reach
// later tests.
std::string build_host() {
    const std::string root(BuildEnvironment::WEBSITE_BASE_URL);
    return root.substr(root.find("://") + 3);
}

TEST(ApprovalAddress, OpenedOnlyForHttpsOnTheWebsitesHost) {
    struct Case {
        const char* root;  // nullptr: the build's own root
        std::string url;
        bool opened;
    };
    const std::string host = build_host();
    // Several refused rows contain the website's host as text without it being the host of the
    // URL: as the front of a longer name, or as user info before an "@". User info is refused even
    // before the right host, and so is an added port, while letter case makes no difference.
    const Case cases[] = {
        {nullptr, "https://" + host + "/link?code=ABCD2345", true},
        {nullptr, "  https://" + host + "/link?code=ABCD2345 ", true},
        {nullptr, "http://" + host + "/link?code=ABCD2345", false},
        {nullptr, "https://evil.example/link?code=ABCD2345", false},
        {nullptr, "https://" + host + ".evil.example/link", false},
        {nullptr, "https://guard@" + host + "/link", false},
        {nullptr, "https://" + host + "@evil.example/link", false},
        {nullptr, "javascript:alert(1)", false},
        {nullptr, "https://marrowby.test/link?code=ABCD2345", false},
        {"https://marrowby.test", "https://marrowby.test/link?code=ABCD2345", true},
        {"https://marrowby.test", "https://MARROWBY.test/link", true},
        {"https://marrowby.test", "https://" + host + "/link?code=ABCD2345", false},
        {"https://marrowby.test", "https://marrowby.test:8443/link", false},
        {"https://marrowby.test", "", false},
    };
    for (const Case& c : cases) {
        if (c.root) ::setenv("GAME_WEBSITE_ROOT", c.root, 1);
        else ::unsetenv("GAME_WEBSITE_ROOT");
        GameAccountBridge bridge;
        std::vector<std::string> opened;
        // Returning true reports an opened browser, which the status text then tells the player.
        bridge.url_opener = [&](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        bridge.state = "pending";
        bridge.pair_code = "ABCD2345";
        bridge.approval_url = c.url;
        bridge.primary_action();
        EXPECT_EQ(opened.size(), c.opened ? 1u : 0u) << c.url;
        if (c.opened) {
            EXPECT_EQ(bridge.status_text, "PAIRING ABCD2345 // BROWSER REOPENED") << c.url;
        } else if (!c.url.empty()) {
            EXPECT_EQ(bridge.status_text, "PAIRING ABCD2345") << c.url;
        }
        const std::string root = c.root ? c.root : std::string(BuildEnvironment::WEBSITE_BASE_URL);
        EXPECT_EQ(corvane::is_approval_address(c.url, root), c.opened) << c.url;
        // Only a page of the website is ever shown for the player to type.
        EXPECT_EQ(bridge.approval_address_to_show(), c.opened ? plume::strip_edges(c.url) : std::string()) << c.url;
    }
    ::unsetenv("GAME_WEBSITE_ROOT");
}

TEST(ApprovalAddress, WithNoBrowserToOpenItThePlayerIsToldToTypeTheAddress) {
    ::setenv("GAME_WEBSITE_ROOT", "https://marrowby.test", 1);
    GameAccountBridge bridge;
    bridge.url_opener = [](const std::string&) { return false; };
    bridge.state = "pending";
    bridge.pair_code = "ABCD2345";
    bridge.approval_url = "https://marrowby.test/link?code=ABCD2345";
    bridge.primary_action();
    EXPECT_EQ(bridge.status_text, "PAIRING ABCD2345 // NO BROWSER OPENED // TYPE THE ADDRESS BELOW");
    EXPECT_EQ(bridge.approval_address_to_show(), "https://marrowby.test/link?code=ABCD2345");
    // Linked, there is nothing left to approve.
    bridge.state = "linked";
    EXPECT_EQ(bridge.approval_address_to_show(), "");
    ::unsetenv("GAME_WEBSITE_ROOT");
}

}  // namespace
