#pragma once
// The service with a realtime secret, and the calls a game server and a player make to it.
#include <sys/stat.h>

#include <fstream>

#include "kit/signed_request.hpp"
#include "service/service_fixture.hpp"
#include "support/https_test_server.hpp"

namespace marrowby::testing {

inline const std::string REALTIME_SECRET = "realtime-secret-for-the-tests-0123456789-abcdefghij";

class RealtimeSuite : public LocalServiceSuite {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>("marrowby-realtime");
        const std::string secret_file = dir_->file("realtime.secret");
        std::ofstream(secret_file) << REALTIME_SECRET << "\n";
        ::chmod(secret_file.c_str(), 0600);
        service_ = std::make_unique<ServiceProcess>(MARROWBY_SERVICE_PROGRAM, dir_->path(),
                                                    std::vector<std::string>{"--realtime-secret-file", secret_file});
        ASSERT_TRUE(service_->start());
    }

    // The service's clock, moved by `seconds` first.
    int64_t shift_clock(int64_t seconds) {
        return ServiceCalls::record(admin("/_local/clock/shift", rec({{"seconds", seconds}}))).get("now", 0).as_int();
    }

    struct Signing {
        std::string secret = REALTIME_SECRET;
        int64_t skew = 0;       // seconds off the service's clock
        std::string nonce;      // "" draws a new one
        std::string sent_body;  // "" sends the signed body
    };
    // A game server's signed POST of `body`.
    plume::HttpResponse signed_post(const std::string& path, const plume::Dictionary& body,
                                    const std::string& server_id, const Signing& how) {
        const std::string text = plume::json_write(body);
        const int64_t at = shift_clock(0) + how.skew;
        plume::HttpRequest request;
        request.method = "POST";
        request.url = HttpsTestServer::url(path);
        request.headers = how.nonce.empty()
                              ? corvane::signed_request_headers(how.secret, server_id, text, at)
                              : corvane::signed_request_headers(how.secret, server_id, text, at, how.nonce);
        request.body = how.sent_body.empty() ? text : how.sent_body;
        return calls_->send(std::move(request));
    }
    plume::HttpResponse signed_post(const std::string& path, const plume::Dictionary& body,
                                    const std::string& server_id) {
        return signed_post(path, body, server_id, Signing());
    }

    static plume::Dictionary heartbeat_body(const std::string& server_id) {
        return rec({{"server_id", server_id},
                    {"game_key", "marrowby"},
                    {"region_id", "eu"},
                    {"endpoint", "enet://127.0.0.1:7777"},
                    {"transport", "enet_udp"},
                    {"protocol_version", "marrowby-v1"},
                    {"status", "online"},
                    {"capacity", 4},
                    {"current_sessions", 0},
                    {"tick_rate", 30},
                    {"snapshot_rate", 15},
                    {"build_version", "0.18.2"},
                    {"metadata", rec({{"pending_admissions", 0}})}});
    }
    plume::HttpResponse heartbeat(const plume::Dictionary& body) {
        return signed_post("/api/games/realtime/server/heartbeat", body, body.get("server_id", "").as_string());
    }

    // A lobby of the operator's with `host` first; its record.
    plume::Dictionary make_lobby(const std::string& host, std::vector<std::string> members = {}) {
        plume::Array names;
        for (const auto& m : members) names.push_back(m);
        const auto r = admin("/_local/lobbies/make", rec({{"host", host}, {"members", names}}));
        return ServiceCalls::record(r).get("lobby", plume::Dictionary()).as_dictionary();
    }
    plume::HttpResponse allocate(const std::string& token, const std::string& lobby_id,
                                 const std::string& protocol = "marrowby-v1", const std::string& region = "default",
                                 const std::string& resume_id = "", const std::string& resume_token = "") {
        return calls_->post("/api/games/realtime/allocate",
                            rec({{"game_key", "marrowby"},
                                 {"protocol_version", protocol},
                                 {"preferred_region", region},
                                 {"lobby_id", lobby_id},
                                 {"client_transport", "enet"},
                                 {"resume_allocation_id", resume_id},
                                 {"resume_allocation_token", resume_token}}),
                            token);
    }
    // The server's admission of an allocation reply's ticket.
    plume::HttpResponse consume(const plume::Dictionary& allocation, const std::string& server_id) {
        return signed_post(
            "/api/games/realtime/server/admission/consume",
            rec({{"ticket", allocation.get("ticket", plume::Dictionary()).as_dictionary().get("ticket", "")},
                 {"allocation_id", allocation.get("allocation_id", "")},
                 {"allocation_token", allocation.get("allocation_token", "")},
                 {"peer_id", 1}}),
            server_id);
    }
    static std::string error_of(const plume::HttpResponse& r) {
        return ServiceCalls::record(r).get("error", "").as_string();
    }
};

}  // namespace marrowby::testing
