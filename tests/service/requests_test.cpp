#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "plume/log.hpp"

#include "plume/files.hpp"
#include "service/service_fixture.hpp"
#include "support/https_test_server.hpp"

using namespace marrowby::testing;
using plume::Dictionary;

namespace {

class LocalServiceRequests : public LocalServiceSuite {};

TEST_F(LocalServiceRequests, MalformedRequestTable) {
    const std::string token = link_account("prober");
    ASSERT_FALSE(token.empty());
    struct Case {
        const char* what;
        std::string method, path, body;
        int status;
        const char* error;
    };
    const Case cases[] = {
        {"not JSON", "POST", "/api/games/save/download", "{not json", 400, "invalid_json_object"},
        {"an array", "POST", "/api/games/save/download", "[1,2,3]", 400, "invalid_json_object"},
        {"a lacking key", "POST", "/api/games/save/download", "{}", 400, "missing_game_key"},
        {"2 MiB", "POST", "/api/games/save/download",
         R"({"game_key":"marrowby","pad":")" + std::string(2 << 20, 'p') + "\"}", 413, "body_too_large"},
        {"depth 10000", "POST", "/api/games/save/download", std::string(10000, '[') + std::string(10000, ']'), 400,
         "invalid_json_object"},
        {"bad UTF-8 in the path", "POST", "/api/games/%FF%FEsave", "{}", 400, "invalid_path"},
        {"unknown path", "POST", "/api/games/nothing/here", "{}", 404, "not_found"},
        {"wrong method", "GET", "/api/games/save/download", "", 405, "method_not_allowed"},
        {"release check by POST", "POST", "/api/games/releases/check", "{}", 405, "method_not_allowed"},
    };
    for (const Case& c : cases) {
        plume::HttpRequest request;
        request.method = c.method;
        request.url = "https://marrowby.test" + c.path;
        request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token}};
        request.body = c.body;
        const auto r = calls_->send(request);
        EXPECT_EQ(r.status, c.status) << c.what;
        const Dictionary reply = ServiceCalls::record(r);
        EXPECT_TRUE(reply.get("ok", plume::Variant()).is_bool()) << c.what << ": " << r.body.substr(0, 200);
        EXPECT_FALSE(reply.get("ok", true).as_bool()) << c.what;
        EXPECT_EQ(reply.get("error", "").as_string(), c.error) << c.what;
        // The process stays up and keeps answering.
        EXPECT_EQ(calls_->post("/api/games/save/download", rec({{"game_key", "marrowby"}}), token).status, 200)
            << "after " << c.what;
    }
}

TEST_F(LocalServiceRequests, AuthenticationTable) {
    const Dictionary body = rec({{"game_key", "marrowby"}});
    struct Case {
        const char* what;
        plume::HttpHeaders headers;
        int status;
    };
    const Case cases[] = {
        {"no token", {}, 401},
        {"an unknown token", {{"Authorization", "Bearer not-a-token"}}, 401},
        {"an empty bearer", {{"Authorization", "Bearer "}}, 401},
        {"another scheme", {{"Authorization", "Basic YWxhZGRpbjpvcGVuc2VzYW1l"}}, 401},
    };
    for (const Case& c : cases) {
        const auto r = calls_->post("/api/games/save/download", body, "", c.headers);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_FALSE(ServiceCalls::record(r).get("error", "").as_string().empty()) << c.what;
    }
    // The open calls need nothing.
    EXPECT_EQ(calls_->post("/api/games/dlc/status", body).status, 200);
    EXPECT_EQ(calls_->get("/api/games/releases/check?game_key=marrowby&platform=linux&version=0.1.0").status, 200);
}

TEST_F(LocalServiceRequests, LogNamesNoSecretsAndAdminTokenIsOwnerOnly) {
    std::mutex mutex;
    std::vector<std::string> lines;
    plume::LogSink previous = plume::set_log_sink([&](plume::LogStream, std::string_view line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.emplace_back(line);
    });
    const std::string token = link_account("quiet");
    calls_->post("/api/games/dlc/status", rec({{"game_key", "marrowby"}}));
    calls_->get("/api/games/dlc/resource-pack?game_key=marrowby&pack_key=high&grant=SECRETGRANTVALUE");
    calls_->post("/api/games/save/download", rec({{"game_key", "marrowby"}}), token);
    // The service writes its line after the reply: give the last one a moment to arrive.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto seen = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& l : lines) {
            if (l.find("POST /api/games/save/download | 200 |") != std::string::npos) return true;
        }
        return false;
    };
    while (!seen() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    plume::set_log_sink(std::move(previous));
    EXPECT_TRUE(seen());
    for (const std::string& l : lines) {
        EXPECT_EQ(l.find(token), std::string::npos) << l;
        EXPECT_EQ(l.find("SECRETGRANTVALUE"), std::string::npos) << l;
        EXPECT_EQ(l.find(service_->admin_token()), std::string::npos) << l;
        EXPECT_EQ(l.find("grant="), std::string::npos) << l;
    }

    struct stat st {};
    ASSERT_EQ(::stat((dir_->path() + "/admin.token").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_GE(service_->admin_token().size(), 32u);
}

TEST_F(LocalServiceRequests, RefusedStartsSayWhyWithCodeTwo) {
    TempDir dir("marrowby-service-bad");
    const std::string ca = test_ca_dir();
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"an unknown option", {"--data-dir", dir.path(), "--bogus"}},
        {"no certificate", {"--data-dir", dir.path(), "--listen", "127.0.0.1:0"}},
        {"a missing certificate",
         {"--data-dir", dir.path(), "--listen", "127.0.0.1:0", "--tls-cert", ca + "/missing.pem", "--tls-key",
          ca + "/server.key"}},
        {"a certificate that is not one",
         {"--data-dir", dir.path(), "--listen", "127.0.0.1:0", "--tls-cert", ca + "/server.key", "--tls-key",
          ca + "/server.key"}},
        {"a key of another certificate",
         {"--data-dir", dir.path(), "--listen", "127.0.0.1:0", "--tls-cert", ca + "/server.pem", "--tls-key",
          other_test_ca_dir() + "/server.key"}},
        {"a bad environment",
         {"--data-dir", dir.path(), "--tls-cert", ca + "/server.pem", "--tls-key", ca + "/server.key", "--environment",
          "staging"}},
        {"a bad listen address",
         {"--data-dir", dir.path(), "--tls-cert", ca + "/server.pem", "--tls-key", ca + "/server.key", "--listen",
          "127.0.0.1:99999"}},
    };
    for (const Case& c : cases) {
        const auto [code, output] = run_to_end(MARROWBY_SERVICE_PROGRAM, c.args);
        EXPECT_EQ(code, 2) << c.what << ": " << output;
        EXPECT_NE(output.find("marrowby_service: "), std::string::npos) << c.what << ": " << output;
    }
}

TEST_F(LocalServiceRequests, SigtermEndsItCleanly) {
    TempDir dir("marrowby-service-term");
    ServiceProcess other(MARROWBY_SERVICE_PROGRAM, dir.path());
    ASSERT_TRUE(other.start());
    EXPECT_EQ(other.stop(), 0);
}

}  // namespace
