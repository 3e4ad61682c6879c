#pragma once
// What the kit's account and cloud-save suites share: a user data folder of the test's (a second
// one for a second device), a display that is not headless, a test clock, and account clients that
// keep their secrets in a file store of the test's and open pages only into a list.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/account_client.hpp"
#include "kit/cloud_save_client.hpp"
#include "plume/files.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"
#include "plume/os.hpp"
#include "support/temp_dir.hpp"

namespace marrowby::testing {

class CloudDevice {
public:
    explicit CloudDevice(std::string_view name) : user_dir_(name) {}
    const TempDir& dir() const { return user_dir_; }
    void write(const std::string& name, const std::string& text) const {
        const std::string path = user_dir_.file(name);
        plume::make_dirs(path.substr(0, path.rfind('/')));
        ASSERT_TRUE(plume::write_text_file(path, text));
    }

private:
    TempDir user_dir_;
};

class CloudClientsTest {
public:
    CloudClientsTest() {
        previous_user_dir_ = plume::user_data_dir();
        previous_headless_ = plume::is_headless();
        plume::set_headless(false);
        plume::set_display_driver_name("x11");
        plume::reset_feature_tags();
    }
    ~CloudClientsTest() {
        tree_.reset();
        plume::set_user_data_dir(previous_user_dir_);
        plume::set_display_driver_name("");
        plume::set_headless(previous_headless_);
        plume::reset_feature_tags();
    }

    // A fresh tree on the device's folder, with an account client (not yet configured).
    std::shared_ptr<corvane::CorvaneBrowserAccountClient> account_on(const CloudDevice& device,
                                                                     const plume::HttpSettings& http) {
        tree_.reset();
        plume::set_user_data_dir(device.dir().path());
        tree_ = std::make_unique<plume::SceneTree>();
        auto client = std::make_shared<corvane::CorvaneBrowserAccountClient>();
        corvane::WebsiteSettings website;
        website.website_root = "https://marrowby.test";
        website.api_base_url = "https://marrowby.test/api";
        website.http = http;
        client->set_website(website);
        client->set_clock(clock_);
        client->credential_settings.folder = device.dir().file("credentials");
        client->credential_settings.file_only = true;
        client->url_opener = [this](const std::string& url) {
            opened_.push_back(url);
            return true;
        };
        client->set_name("CloudAccount");
        tree_->root()->add_child(client);
        return client;
    }
    static plume::Dictionary options(const std::string& key = corvane::CloudSaveCatalog::TEST_GAME_KEY) {
        plume::Dictionary o;
        o.set("api_base_url", "https://marrowby.test/");
        o.set("game_key", key);
        o.set("client_version", "0.18.2");
        return o;
    }
    std::shared_ptr<corvane::CorvaneCloudSaveClient> cloud() const {
        return tree_->root()->get_node_as<corvane::CorvaneCloudSaveClient>(
            corvane::CorvaneCloudSaveClient::OBJECT_NAME);
    }

    // Frames of no time until `done`, giving the network real time; false after 20 s.
    bool settle(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            tree_->step(0.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // The clock moves on, one frame runs, and any cloud request it started is answered.
    void tick(int64_t ms = 1000) {
        clock_->advance_ms(ms);
        tree_->step(0.0);
        if (auto c = cloud()) {
            EXPECT_TRUE(settle([&] { return !c->busy(); }));
        }
    }

    std::shared_ptr<plume::TestClock> clock_ = std::make_shared<plume::TestClock>();
    std::unique_ptr<plume::SceneTree> tree_;
    std::vector<std::string> opened_;
    std::string previous_user_dir_;
    bool previous_headless_ = true;
};

}  // namespace marrowby::testing
