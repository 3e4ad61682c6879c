#include "service/realtime_fixture.hpp"

using namespace marrowby::testing;
using plume::Array;
using plume::Dictionary;

namespace {

class LocalServiceRegistry : public RealtimeSuite {
protected:
    static std::string server_of_record(const Dictionary& allocation) {
        return allocation.get("server", Dictionary()).as_dictionary().get("endpoint", "").as_string();
    }
    static std::string server_of(const plume::HttpResponse& r) { return server_of_record(ServiceCalls::record(r)); }
};

TEST_F(LocalServiceRegistry, OnlyFreshOnlineMatchingServersWithRoomAreAllocatable) {
    const std::string token = link_account("reg_host");
    struct Case {
        const char* what;
        std::string protocol;  // each case on a protocol of its own, so no other server matches
        std::string heartbeat_status;
        const char* drain;  // "", "draining" or "offline"
        int64_t capacity, sessions, age;
        std::string asked_protocol, asked_game;
        int status;
    };
    const Case cases[] = {
        {"fresh and online", "p-ok", "online", "", 4, 0, 0, "p-ok", "marrowby", 200},
        {"stale", "p-stale", "online", "", 4, 0, 46, "p-stale", "marrowby", 503},
        // Under the 45 s with room for the real seconds the calls in between take on a busy machine.
        {"40 s old", "p-40", "online", "", 4, 0, 40, "p-40", "marrowby", 200},
        {"draining by heartbeat", "p-hb-drain", "draining", "", 4, 0, 0, "p-hb-drain", "marrowby", 503},
        {"drain notice", "p-drain", "online", "draining", 4, 0, 0, "p-drain", "marrowby", 503},
        {"offline notice", "p-offline", "online", "offline", 4, 0, 0, "p-offline", "marrowby", 503},
        {"full", "p-full", "online", "", 2, 2, 0, "p-full", "marrowby", 503},
        {"wrong protocol", "p-proto", "online", "", 4, 0, 0, "p-proto-v2", "marrowby", 503},
        {"wrong game", "p-game", "online", "", 4, 0, 0, "p-game", "otherbay", 503},
    };
    for (const Case& c : cases) {
        Dictionary body = heartbeat_body("srv-" + c.protocol);
        body.set("protocol_version", c.protocol);
        body.set("status", c.heartbeat_status);
        body.set("capacity", c.capacity);
        body.set("current_sessions", c.sessions);
        ASSERT_EQ(heartbeat(body).status, 200) << c.what;
        if (*c.drain) {
            const auto d =
                signed_post("/api/games/realtime/server/drain",
                            rec({{"server_id", "srv-" + c.protocol}, {"offline", std::string(c.drain) == "offline"}}),
                            "srv-" + c.protocol);
            ASSERT_EQ(d.status, 200) << c.what;
        }
        shift_clock(c.age);
        const Dictionary lobby = make_lobby("reg_host");
        const auto r = calls_->post("/api/games/realtime/allocate",
                                    rec({{"game_key", c.asked_game},
                                         {"protocol_version", c.asked_protocol},
                                         {"preferred_region", "default"},
                                         {"lobby_id", lobby.get("lobby_id", "")}}),
                                    token);
        shift_clock(-c.age);
        EXPECT_EQ(r.status, c.status) << c.what;
        if (c.status == 503) {
            EXPECT_EQ(error_of(r), "no_game_server_available") << c.what;
        }
    }
}

TEST_F(LocalServiceRegistry, UnconsumedTicketsHoldPlacesAndThePreferredRegionWins) {
    const std::string token = link_account("region_host");
    auto server = [&](const std::string& id, const std::string& region, int64_t capacity, const std::string& proto) {
        Dictionary body = heartbeat_body(id);
        body.set("region_id", region);
        body.set("endpoint", "enet://127.0.0.1:" + std::to_string(7000 + capacity));
        body.set("capacity", capacity);
        body.set("protocol_version", proto);
        ASSERT_EQ(heartbeat(body).status, 200);
    };
    server("srv-eu", "eu", 8, "p-regions");
    server("srv-us", "us", 3, "p-regions");
    const std::string us_endpoint = "enet://127.0.0.1:7003";
    const std::string eu_endpoint = "enet://127.0.0.1:7008";
    // Preferred region first, else the least loaded.
    EXPECT_EQ(server_of(allocate(token, make_lobby("region_host").get("lobby_id", "").as_string(), "p-regions", "us")),
              us_endpoint);
    EXPECT_EQ(
        server_of(allocate(token, make_lobby("region_host").get("lobby_id", "").as_string(), "p-regions", "default")),
        eu_endpoint);

    // One place, taken by an allocation whose ticket is not yet used.
    server("srv-one", "eu", 1, "p-one");
    const auto first = allocate(token, make_lobby("region_host").get("lobby_id", "").as_string(), "p-one");
    ASSERT_EQ(first.status, 200);
    const auto second = allocate(token, make_lobby("region_host").get("lobby_id", "").as_string(), "p-one");
    EXPECT_EQ(second.status, 503);
    // Its ticket running out frees the place.
    shift_clock(121);
    server("srv-one", "eu", 1, "p-one");
    EXPECT_EQ(allocate(token, make_lobby("region_host").get("lobby_id", "").as_string(), "p-one").status, 200);
    shift_clock(-121);
}

TEST_F(LocalServiceRegistry, ARetriedAllocationHoldsOnePlace) {
    const std::string token = link_account("retry_host");
    Dictionary body = heartbeat_body("srv-retry");
    body.set("capacity", 1);
    body.set("protocol_version", "p-retry");
    ASSERT_EQ(heartbeat(body).status, 200);
    const std::string lobby_id = make_lobby("retry_host").get("lobby_id", "").as_string();
    const Dictionary first = ServiceCalls::record(allocate(token, lobby_id, "p-retry"));
    ASSERT_FALSE(first.get_string("allocation_id").empty());
    // The client lost the reply and asks again: its new ticket replaces the old one.
    for (int retry = 0; retry < 3; ++retry) EXPECT_EQ(allocate(token, lobby_id, "p-retry").status, 200) << retry;
    const Array rows = ServiceCalls::record(admin("/_local/realtime/allocations", Dictionary()))
                           .get("allocations", Array())
                           .as_array();
    int open = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Dictionary row = rows[i].as_dictionary();
        if (row.get_string("lobby_id") != lobby_id) continue;
        if (row.get("released_at", plume::Variant()).is_null()) ++open;
        if (row.get_string("allocation_id") == first.get_string("allocation_id")) {
            EXPECT_FALSE(row.get("released_at", plume::Variant()).is_null());
        }
    }
    EXPECT_EQ(open, 1);
    // The one place is still held, once: another lobby finds none.
    EXPECT_EQ(allocate(token, make_lobby("retry_host").get("lobby_id", "").as_string(), "p-retry").status, 503);
}

TEST_F(LocalServiceRegistry, TicketsClaimsResumesAndRelease) {
    const std::string host = link_account("claims_host");
    const std::string guest = link_account("claims_guest");
    const std::string stranger = link_account("claims_stranger");
    ASSERT_EQ(heartbeat(heartbeat_body("srv-claims")).status, 200);
    const Dictionary lobby = make_lobby("claims_host", {"claims_guest"});
    const std::string lobby_id = lobby.get("lobby_id", "").as_string();

    EXPECT_EQ(error_of(allocate(stranger, lobby_id)), "not_a_lobby_member");
    const auto host_reply = allocate(host, lobby_id);
    ASSERT_EQ(host_reply.status, 200) << host_reply.body;
    const Dictionary host_alloc = ServiceCalls::record(host_reply);
    const Dictionary guest_alloc = ServiceCalls::record(allocate(guest, lobby_id));
    EXPECT_EQ(host_alloc.get("lobby_id", "").as_string(), lobby_id);
    EXPECT_EQ(host_alloc.get("allocation_token", "").as_string().size(), 43u);
    EXPECT_EQ(host_alloc.get("server", Dictionary()).as_dictionary().get("protocol_version", "").as_string(),
              "marrowby-v1");
    EXPECT_GT(host_alloc.get("ticket", Dictionary()).as_dictionary().get("expires_at", 0).as_int(), 0);

    // Another server cannot spend the lobby's ticket.
    ASSERT_EQ(heartbeat(heartbeat_body("srv-thief")).status, 200);
    EXPECT_EQ(consume(host_alloc, "srv-thief").status, 403);

    const auto host_claims_reply = consume(host_alloc, "srv-claims");
    ASSERT_EQ(host_claims_reply.status, 200) << host_claims_reply.body;
    const Dictionary host_claims = ServiceCalls::record(host_claims_reply);
    const Dictionary guest_claims = ServiceCalls::record(consume(guest_alloc, "srv-claims"));
    for (const Dictionary* c : {&host_claims, &guest_claims}) {
        EXPECT_GT(c->get("account_id", 0).as_int(), 0);
        EXPECT_EQ(c->get("lobby_id", "").as_string(), lobby_id);
        EXPECT_EQ(c->get("game_key", "").as_string(), "marrowby");
        EXPECT_EQ(c->get("protocol_version", "").as_string(), "marrowby-v1");
        EXPECT_FALSE(c->get("display_name", "").as_string().empty());
        const Dictionary context = c->get("context", Dictionary()).as_dictionary();
        EXPECT_EQ(context.get("host_account_id", 0).as_int(), host_claims.get("account_id", -1).as_int());
        EXPECT_EQ(context.get("room_code", "").as_string(), lobby.get("code", "x").as_string());
        EXPECT_EQ(context.get("max_players", 0).as_int(), 4);
        for (const char* key : {"profile", "settings", "visibility"}) EXPECT_TRUE(context.has(key)) << key;
    }
    EXPECT_EQ(host_claims.get("context", Dictionary()).as_dictionary().get("role", "").as_string(), "host");
    EXPECT_EQ(guest_claims.get("context", Dictionary()).as_dictionary().get("role", "").as_string(), "player");
    auto has = [](const Dictionary& claims, const char* permission) {
        const Array list = claims.get("permissions", Array()).as_array();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].as_string() == permission) return true;
        return false;
    };
    for (const char* p :
         {"marrowby:play", "marrowby:input", "marrowby:combat", "marrowby:interact", "diagnostics:ping"}) {
        EXPECT_TRUE(has(host_claims, p) && has(guest_claims, p)) << p;
    }
    for (const char* p : {"marrowby:host", "marrowby:start"}) {
        EXPECT_TRUE(has(host_claims, p)) << p;
        EXPECT_FALSE(has(guest_claims, p)) << p;
    }

    EXPECT_EQ(error_of(consume(host_alloc, "srv-claims")), "ticket_already_used");

    // Resumes: the right proof gets a fresh ticket on the same server; the wrong ones their phrase.
    const std::string id = host_alloc.get("allocation_id", "").as_string();
    const std::string proof = host_alloc.get("allocation_token", "").as_string();
    EXPECT_EQ(error_of(allocate(host, lobby_id, "marrowby-v1", "default", id, "forged")), "resume proof was rejected");
    EXPECT_EQ(error_of(allocate(guest, lobby_id, "marrowby-v1", "default", id, proof)), "resume proof was rejected");
    const Dictionary resumed = ServiceCalls::record(allocate(host, lobby_id, "marrowby-v1", "default", id, proof));
    EXPECT_EQ(resumed.get("allocation_id", "").as_string(), id);
    EXPECT_EQ(server_of_record(resumed), server_of_record(host_alloc));
    EXPECT_EQ(consume(resumed, "srv-claims").status, 200);

    // A ticket left too long.
    const Dictionary late = ServiceCalls::record(allocate(host, lobby_id, "marrowby-v1", "default", id, proof));
    shift_clock(121);
    ASSERT_EQ(heartbeat(heartbeat_body("srv-claims")).status, 200);
    EXPECT_EQ(error_of(consume(late, "srv-claims")), "ticket_expired");
    shift_clock(-121);

    // The session end frees the place and leaves 300 s to come back.
    const std::string guest_id = guest_alloc.get("allocation_id", "").as_string();
    const std::string guest_proof = guest_alloc.get("allocation_token", "").as_string();
    EXPECT_EQ(
        signed_post("/api/games/realtime/server/session/disconnected", rec({{"allocation_id", guest_id}}), "srv-claims")
            .status,
        200);
    // Well within the 300 s: the calls in between take real seconds on a busy machine.
    shift_clock(290);
    ASSERT_EQ(heartbeat(heartbeat_body("srv-claims")).status, 200);
    EXPECT_EQ(allocate(guest, lobby_id, "marrowby-v1", "default", guest_id, guest_proof).status, 200);
    EXPECT_EQ(consume(ServiceCalls::record(allocate(guest, lobby_id, "marrowby-v1", "default", guest_id, guest_proof)),
                      "srv-claims")
                  .status,
              200);
    EXPECT_EQ(
        signed_post("/api/games/realtime/server/session/disconnected", rec({{"allocation_id", guest_id}}), "srv-claims")
            .status,
        200);
    shift_clock(302);
    ASSERT_EQ(heartbeat(heartbeat_body("srv-claims")).status, 200);
    EXPECT_EQ(error_of(allocate(guest, lobby_id, "marrowby-v1", "default", guest_id, guest_proof)),
              "allocation expired");
    shift_clock(-592);

    // A lobby moved to another server refuses the old allocation's resume.
    ASSERT_EQ(heartbeat(heartbeat_body("srv-claims")).status, 200);
    ASSERT_EQ(signed_post("/api/games/realtime/server/drain", rec({{"server_id", "srv-claims"}, {"offline", true}}),
                          "srv-claims")
                  .status,
              200);
    ASSERT_EQ(heartbeat(heartbeat_body("srv-thief")).status, 200);
    EXPECT_EQ(error_of(allocate(host, lobby_id, "marrowby-v1", "default", id, proof)), "lobby/server binding changed");

    // Release ends it: its ticket cannot be spent and it cannot be resumed.
    const Dictionary fresh = ServiceCalls::record(allocate(host, lobby_id));
    const auto released = calls_->post("/api/games/realtime/allocation/release",
                                       rec({{"allocation_id", fresh.get("allocation_id", "")},
                                            {"allocation_token", fresh.get("allocation_token", "")}}),
                                       host);
    EXPECT_EQ(released.status, 200);
    EXPECT_EQ(ServiceCalls::record(released).get("allocation_id", "").as_string(),
              fresh.get("allocation_id", "").as_string());
    EXPECT_NE(consume(fresh, "srv-thief").status, 200);
    EXPECT_EQ(error_of(allocate(host, lobby_id, "marrowby-v1", "default", fresh.get("allocation_id", "").as_string(),
                                fresh.get("allocation_token", "").as_string())),
              "allocation expired");
}

TEST_F(LocalServiceRegistry, TheOperatorCanMakeAFamilyFail) {
    const std::string token = link_account("fault_host");
    ASSERT_EQ(heartbeat(heartbeat_body("srv-fault")).status, 200);
    const std::string lobby_id = make_lobby("fault_host").get("lobby_id", "").as_string();
    ASSERT_EQ(
        admin("/_local/fail", rec({{"family", "allocation"}, {"status", 502}, {"error", "upstream_down"}})).status,
        200);
    const auto refused = allocate(token, lobby_id);
    EXPECT_EQ(refused.status, 502);
    EXPECT_EQ(error_of(refused), "upstream_down");
    EXPECT_EQ(heartbeat(heartbeat_body("srv-fault")).status, 200);  // other families untouched
    ASSERT_EQ(admin("/_local/fail", rec({{"family", "allocation"}, {"status", 0}})).status, 200);
    EXPECT_EQ(allocate(token, lobby_id).status, 200);
    EXPECT_EQ(admin("/_local/fail", rec({{"family", "nonsense"}, {"status", 500}})).status, 400);
}

}  // namespace
