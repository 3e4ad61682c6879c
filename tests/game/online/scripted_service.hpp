#pragma once
// Replies the local service never gives, on the same address: each path answers with the status
// and body the test sets, keeps the bodies it was sent, and can hold its reply until released.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "plume/json.hpp"
#include "support/https_test_server.hpp"

namespace marrowby::testing {

class ScriptedService {
public:
    explicit ScriptedService(const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            server_.http().Post("/api" + path, [this, path](const httplib::Request& req, httplib::Response& res) {
                bool hold = false;
                Answer answer;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    bodies_[path].push_back(req.body);
                    answer = answers_[path];
                    hold = holding_;
                }
                if (hold) server_.hold();
                res.status = answer.status;
                res.set_content(answer.body, "application/json");
            });
        }
        EXPECT_TRUE(server_.start());
    }
    void answer(const std::string& path, int status, std::string body) {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_[path] = {status, std::move(body)};
    }
    // Replies wait until release().
    void hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = true;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            holding_ = false;
        }
        server_.release();
    }
    size_t count(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        return bodies_[path].size();
    }
    // The record of the n-th body sent to the path (empty when there is none).
    plume::Dictionary body(const std::string& path, size_t n) {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::vector<std::string>& list = bodies_[path];
        return n < list.size() ? plume::json_parse_value(list[n]).as_dictionary() : plume::Dictionary();
    }
    plume::HttpSettings settings() const { return server_.client_settings(); }

private:
    struct Answer {
        int status = 200;
        std::string body = R"({"ok":true})";
    };
    HttpsTestServer server_;
    std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::map<std::string, std::vector<std::string>> bodies_;
    bool holding_ = false;
};

}  // namespace marrowby::testing
