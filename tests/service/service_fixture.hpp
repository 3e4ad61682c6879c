/*
 * Starts the service process when a suite begins and stops it when the suite ends, while each test
 * gets a fresh client. Stored data and any clock shift carry over from one test to the next within
 * a suite, so tests need their own usernames and must undo shifts that others would notice.
 */
#pragma once
// One real service per suite, on its own data folder; helpers for the calls every suite makes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "plume/json.hpp"
#include "support/service_process.hpp"
#include "support/temp_dir.hpp"

namespace marrowby::testing {

class LocalServiceSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>("marrowby-service");
        service_ = std::make_unique<ServiceProcess>(MARROWBY_SERVICE_PROGRAM, dir_->path());
        ASSERT_TRUE(service_->start());
    }
    static void TearDownTestSuite() {
        // The process goes first because its data lives in the folder that is removed next.
        service_.reset();
        dir_.reset();
    }
    void SetUp() override {
        // Stops a test early if the service did not start or died during an earlier test.
        ASSERT_TRUE(service_ && service_->running());
        calls_ = std::make_unique<ServiceCalls>(service_->client_settings());
    }

    static plume::Dictionary rec(std::initializer_list<std::pair<const char*, plume::Variant>> items) {
        plume::Dictionary d;
        for (const auto& [k, v] : items) d.set(k, v);
        return d;
    }
    plume::HttpResponse admin(const std::string& path, const plume::Dictionary& body) {
        return calls_->post(path, body, service_->admin_token());
    }
    // A linked device's token for `username`, through pairing and the operator's approval.
    std::string link_account(const std::string& username) {
        // Start yields a code and a secret. The operator approves by code, and the device then
        // proves itself with both to collect its token, so the approval has to come before the
        // status call.
        const auto start = calls_->post(
            "/api/games/account/pair/start",
            rec({{"game_key", "marrowby"}, {"client_version", "0.18.2"}, {"device_id", "device-" + username}}));
        const plume::Dictionary started = ServiceCalls::record(start);
        const std::string code = started.get("pair_code", "").as_string();
        EXPECT_EQ(admin("/_local/pair/approve", rec({{"pair_code", code}, {"username", username}})).status, 200);
        const auto status = calls_->post("/api/games/account/pair/status",
                                         rec({{"pair_code", code}, {"pair_secret", started.get("pair_secret", "")}}));
        return ServiceCalls::record(status).get("access_token", "").as_string();
    }

    // Static members of the base class, so derived suites share the same two slots; gtest tears
    // one suite down before it sets up the next.
    static inline std::unique_ptr<TempDir> dir_;
    static inline std::unique_ptr<ServiceProcess> service_;
    std::unique_ptr<ServiceCalls> calls_;
};

}  // namespace marrowby::testing
