#pragma once
// What the account bridge's suites share: a user data folder of the test's, a tree to step, the
// bridge reaching https://marrowby.test (the local service, or a fake where the service never
// answers that way), its secrets in a file store of the test's and an opener that only records.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/game_account_bridge.hpp"
#include "plume/main_loop.hpp"
#include "plume/os.hpp"
#include "support/real_time_wait.hpp"
#include "support/service_process.hpp"
#include "support/temp_dir.hpp"

namespace marrowby::testing {

class AccountSuite : public ::testing::Test {
protected:
    void SetUp() override {
        previous_user_dir_ = plume::user_data_dir();
        plume::set_user_data_dir(user_dir_.path());
        plume::reset_feature_tags();
    }
    void TearDown() override {
        bridge_.reset();
        tree_.reset();
        plume::set_user_data_dir(previous_user_dir_);
        plume::reset_feature_tags();
        plume::set_page_bridge(nullptr);
    }

    // The local service, started once per test.
    ServiceProcess& service() {
        if (!service_) {
            service_ = std::make_unique<ServiceProcess>(MARROWBY_SERVICE_PROGRAM, service_dir_.path());
            EXPECT_TRUE(service_->start());
            calls_ = std::make_unique<ServiceCalls>(service_->client_settings());
        }
        return *service_;
    }
    ServiceCalls& calls() {
        service();
        return *calls_;
    }
    plume::Dictionary admin(const std::string& path, const plume::Dictionary& body) {
        return ServiceCalls::record(calls().post(path, body, service().admin_token()));
    }

    // A new bridge configured for the website and added to a fresh tree (its start-up runs).
    template <class Bridge = GameAccountBridge>
    std::shared_ptr<Bridge> start_bridge(const plume::HttpSettings& http,
                                         const std::string& api = "https://marrowby.test/api") {
        auto bridge = std::make_shared<Bridge>();
        corvane::WebsiteSettings website;
        website.website_root = "https://marrowby.test";
        website.api_base_url = api;
        website.http = http;
        bridge->set_website(website);
        bridge->credential_settings.folder = user_dir_.file("credentials");
        bridge->credential_settings.file_only = true;
        bridge->url_opener = [this](const std::string& url) {
            opened_.push_back(url);
            return true;
        };
        bridge->configure(api, "marrowby", "0.18.2");
        tree_ = std::make_unique<plume::SceneTree>();
        tree_->root()->add_child(bridge);
        bridge_ = bridge;
        return bridge;
    }
    std::shared_ptr<GameAccountBridge> start_bridge_on_service() { return start_bridge(service().client_settings()); }

    // Steps frames of 50 ms until the condition holds; false after 20 s of real time.
    bool step_until(const std::function<bool()>& done, double frame = 0.05) {
        return frames_until([&] { tree_->step(frame); }, done, 20000, 5);
    }
    void step(int frames, double frame = 0.05) {
        for (int i = 0; i < frames; ++i) tree_->step(frame);
    }

    TempDir user_dir_{"marrowby-account"};
    TempDir service_dir_{"marrowby-account-service"};
    std::unique_ptr<ServiceProcess> service_;
    std::unique_ptr<ServiceCalls> calls_;
    std::unique_ptr<plume::SceneTree> tree_;
    std::shared_ptr<GameAccountBridge> bridge_;
    std::vector<std::string> opened_;
    std::string previous_user_dir_;
};

}  // namespace marrowby::testing
