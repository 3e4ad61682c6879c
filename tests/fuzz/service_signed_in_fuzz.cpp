// libFuzzer target for the service's handlers past their checks: each input runs against a fresh
// in-memory service holding a linked account (bearer token and browser session), a registered
// game server, a lobby the account hosts, a kit room and an allocation with its ticket. Input: a
// first line naming the credential the request carries ("bearer", "session", "signed", "admin",
// anything else none), then a request as the router target reads it. "$LOBBY", "$ROOM",
// "$ALLOCATION", "$ALLOCATION_TOKEN" and "$TICKET" in the path or body become the fixture's own,
// so saves, lobbies, rooms, allocation, tickets, badges, heartbeat, drain, consume and results
// are reached with ids that exist. Signed requests get valid headers over the body as sent.
//
// The fuzz build makes it a libFuzzer program; the test build replays its corpus (see README).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/signed_request.hpp"
#include "service_fuzz_common.hpp"

using namespace marrowby::service;

namespace {

constexpr int64_t NOW = 1700000000;
constexpr const char* ADMIN_TOKEN = "fuzz-admin-token-fuzz-admin-token";
constexpr const char* SECRET = "fuzz-realtime-secret-0123456789-abcdefghijklmnopqrstuvwxyz";
constexpr const char* SERVER_ID = "fuzz-server";

plume::Dictionary record_of(const ServiceReply& reply) {
    const plume::Variant v = plume::json_parse_value(reply.body);
    return v.is_dictionary() ? v.as_dictionary() : plume::Dictionary();
}

std::string replaced(std::string text, const std::string& name, const std::string& value) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
        text.replace(at, name.size(), value);
    }
    return text;
}

struct SignedInService {
    ServiceContext context;
    std::unique_ptr<Router> router;
    std::string token, cookie, lobby, room, allocation, allocation_token, ticket;
    uint64_t nonces = 0;

    SignedInService() {
        std::string error;
        context.config.data_dir = "/nonexistent-marrowby-fuzz";
        context.config.admin_token_hash = hash_secret(ADMIN_TOKEN);
        context.config.realtime_secret = SECRET;
        context.db = ServiceDb::open(":memory:", service_migrations(), error);
        if (!context.db) std::abort();
        context.now = [] { return NOW; };
        context.verifier = make_realtime_verifier(context);
        router = std::make_unique<Router>(context);
        register_all_families(*router);

        const plume::Dictionary started =
            record_of(call("", "POST", "/api/games/account/pair/start",
                           R"({"game_key":"marrowby","client_version":"0.18.2","device_id":"fuzz"})"));
        const std::string code = started.get_string("pair_code");
        call("admin", "POST", "/_local/pair/approve", R"({"pair_code":")" + code + R"(","username":"fuzzer"})");
        token = record_of(call("", "POST", "/api/games/account/pair/status",
                               R"({"pair_code":")" + code + R"(","pair_secret":")" + started.get_string("pair_secret") +
                                   "\"}"))
                    .get_string("access_token");
        cookie = record_of(call("admin", "POST", "/_local/session", R"({"username":"fuzzer"})")).get_string("cookie");
        call("signed", "POST", "/api/games/realtime/server/heartbeat",
             std::string(R"({"server_id":")") + SERVER_ID +
                 R"(","game_key":"marrowby","region_id":"eu","endpoint":"enet://127.0.0.1:7777",)"
                 R"("protocol_version":"marrowby-v1","status":"online","capacity":8,"current_sessions":0})");
        lobby = record_of(call("bearer", "POST", "/api/games/marrowby-native/lobbies/create",
                               R"({"visibility":"code","max_players":4})"))
                    .get("lobby", plume::Dictionary())
                    .as_dictionary()
                    .get_string("lobby_id");
        room = record_of(call("bearer", "POST", "/api/games/rooms/create",
                              R"({"game_key":"marrowby","protocol_version":"marrowby-v1","visibility":"code",)"
                              R"("max_players":4})"))
                   .get("lobby", plume::Dictionary())
                   .as_dictionary()
                   .get_string("lobby_id");
        const plume::Dictionary allocated =
            record_of(call("bearer", "POST", "/api/games/realtime/allocate",
                           R"({"game_key":"marrowby","protocol_version":"marrowby-v1","lobby_id":")" + lobby + "\"}"));
        allocation = allocated.get_string("allocation_id");
        allocation_token = allocated.get_string("allocation_token");
        ticket = allocated.get("ticket", plume::Dictionary()).as_dictionary().get_string("ticket");
        if (token.empty() || cookie.empty() || lobby.empty() || room.empty() || ticket.empty()) std::abort();
    }

    std::string with_fixture(std::string text) const {
        text = replaced(std::move(text), "$LOBBY", lobby);
        text = replaced(std::move(text), "$ROOM", room);
        text = replaced(std::move(text), "$ALLOCATION_TOKEN", allocation_token);
        text = replaced(std::move(text), "$ALLOCATION", allocation);
        return replaced(std::move(text), "$TICKET", ticket);
    }

    void carry(ServiceRequest& request, std::string_view credential) {
        if (credential == "bearer") {
            request.headers.emplace_back("Authorization", "Bearer " + token);
        } else if (credential == "session") {
            request.headers.emplace_back("Cookie", cookie);
            request.headers.emplace_back("X-CORVANE-Marrowby-Web", "1");
        } else if (credential == "admin") {
            request.headers.emplace_back("Authorization", std::string("Bearer ") + ADMIN_TOKEN);
        } else if (credential == "signed") {
            // A nonce of its own for every request, so none is refused as replayed.
            char nonce[33];
            std::snprintf(nonce, sizeof nonce, "%032llx", static_cast<unsigned long long>(++nonces));
            for (auto& header : corvane::signed_request_headers(SECRET, SERVER_ID, request.body, NOW, nonce)) {
                request.headers.push_back(std::move(header));
            }
        }
    }

    ServiceReply call(std::string_view credential, std::string method, std::string path, std::string body) {
        ServiceRequest request;
        request.method = std::move(method);
        request.path = std::move(path);
        request.body = std::move(body);
        request.from_loopback = true;
        request.remote_address = "127.0.0.1";
        carry(request, credential);
        return router->dispatch(request);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string credential(fuzz::next_line(text));
    // A fresh service for every input, so an input replays the same way alone or in a run.
    SignedInService service;
    ServiceRequest request = fuzz::request_of(service.with_fixture(std::string(text)));
    service.carry(request, credential);
    fuzz::check_reply(service.router->dispatch(request));
    return 0;
}

#include "fuzz_replay.hpp"
