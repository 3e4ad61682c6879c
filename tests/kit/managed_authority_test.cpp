#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kit/kit_build.hpp"
#include "kit/kit_fixture.hpp"
#include "kit/managed_authority.hpp"
#include "plume/json.hpp"
#include "service/realtime_fixture.hpp"
#include "support/child_process.hpp"
#include "support/raw_wire_client.hpp"

using namespace marrowby::testing;
using corvane::WireCall;

namespace {

// The real service and the demo authority program under the managed authority; raw wire clients
// are its peers, with tickets from the service's real allocation chain.
class KitManagedAuthority : public RealtimeSuite {
protected:
    struct Demo {
        std::unique_ptr<ChildProcess> process;
        int port = 0;
        std::string region;
        std::string drain_file;
    };

    // The variables a managed start reads, for a demo of its own region (so the service sends
    // this test's players to it and to no demo of an earlier test).
    std::vector<std::string> managed_env(const std::string& name, int port, int web_port) const {
        return kit_server_environment("managed-" + name, "region-" + name, service_->port(), port, web_port,
                                      dir_->file("realtime.secret"), dir_->file("drain-" + name));
    }

    // Later entries of `overrides` replace the variable of the same name.
    Demo start_demo(const std::string& name, const std::vector<std::string>& args = {},
                    const std::vector<std::string>& overrides = {}) {
        Demo d;
        d.port = free_udp_port();
        d.region = "region-" + name;
        d.drain_file = dir_->file("drain-" + name);
        std::vector<std::string> env = managed_env(name, d.port, closed_loopback_port());
        for (const std::string& o : overrides) {
            const std::string key = o.substr(0, o.find('=') + 1);
            for (std::string& e : env)
                if (e.rfind(key, 0) == 0) e = o;
        }
        d.process = std::make_unique<ChildProcess>(MARROWBY_KIT_MANAGED_DEMO, args, dir_->file(name + ".log"), env);
        return d;
    }

    // A lobby hosted by a new account; the account's token and the lobby id.
    std::pair<std::string, std::string> hosted_lobby(const std::string& username) {
        const std::string host = link_account(username);
        const auto lobby = ServiceCalls::record(calls_->post("/api/games/marrowby-native/lobbies/create",
                                                             rec({{"visibility", "code"}, {"max_players", 4}}), host))
                               .get("lobby", plume::Dictionary())
                               .as_dictionary();
        return {host, lobby.get_string("lobby_id")};
    }

    plume::Dictionary allocation(const std::string& token, const std::string& lobby_id, const Demo& d) {
        const auto reply = allocate(token, lobby_id, "marrowby-v1", d.region);
        EXPECT_EQ(reply.status, 200) << reply.body << d.process->log();
        const plume::Dictionary a = ServiceCalls::record(reply);
        std::string host;
        int port = 0;
        EXPECT_TRUE(corvane::parse_wire_endpoint(
            a.get("server", plume::Dictionary()).as_dictionary().get_string("endpoint"), host, port));
        EXPECT_EQ(port, d.port) << "the service sent the player to another server";
        return a;
    }
    static plume::Dictionary hello_of(const plume::Dictionary& a) {
        return RawWireClient::admission_payload(
            a.get("ticket", plume::Dictionary()).as_dictionary().get_string("ticket"), a.get_string("allocation_id"),
            a.get_string("allocation_token"));
    }

    std::unique_ptr<RawWireClient> connected(const Demo& d) {
        auto c = std::make_unique<RawWireClient>();
        EXPECT_TRUE(c->connect(d.port));
        EXPECT_TRUE(pump_until([&] { return c->is_connected(); }, [&] { c->pump(); }));
        return c;
    }
    // Sends the hello and waits for the client's first (or next) admission result.
    static plume::Dictionary answer_to(RawWireClient& c, const plume::Dictionary& hello) {
        const size_t before = c.records(WireCall::client_admission_result).size();
        c.send(WireCall::server_admission, hello);
        pump_until([&] { return c.records(WireCall::client_admission_result).size() > before; }, [&] { c.pump(); },
                   15000);
        const auto results = c.records(WireCall::client_admission_result);
        return results.size() > before ? results.back() : plume::Dictionary();
    }
    static void pump_for(std::initializer_list<RawWireClient*> clients, int ms) {
        pump_until([] { return false; },
                   [&] {
                       for (RawWireClient* c : clients) c->pump();
                   },
                   ms);
    }

    plume::Dictionary allocation_row(const std::string& allocation_id) {
        const auto rows = ServiceCalls::record(admin("/_local/realtime/allocations", plume::Dictionary()))
                              .get("allocations", plume::Array());
        for (const plume::Variant& row : rows.as_array())
            if (row.as_dictionary().get_string("allocation_id") == allocation_id) return row.as_dictionary();
        return plume::Dictionary();
    }
};

TEST_F(KitManagedAuthority, SameAccountTwiceRefusesTheSecondAndFreesItsAllocation) {
    Demo d = start_demo("same");
    ASSERT_TRUE(d.process->wait_for_output("heartbeat_ok")) << d.process->log();
    const auto [host, lobby_id] = hosted_lobby("managed_same");
    // Two devices of one account (one device's retry would replace its own allocation).
    const std::string other_device = link_account("managed_same");
    const plume::Dictionary first = allocation(host, lobby_id, d);
    const plume::Dictionary second = allocation(other_device, lobby_id, d);
    ASSERT_NE(first.get_string("allocation_id"), second.get_string("allocation_id"));

    auto a = connected(d);
    const plume::Dictionary admitted = answer_to(*a, hello_of(first));
    ASSERT_TRUE(admitted.get_bool("ok")) << plume::json_write(plume::Variant(admitted)) << d.process->log();
    EXPECT_EQ(admitted.get_string("allocation_id"), first.get_string("allocation_id"));
    // A second hello from a peer holding claims is ignored: no answer, no second admission.
    a->send(WireCall::server_admission, hello_of(first));

    auto b = connected(d);
    const plume::Dictionary refused = answer_to(*b, hello_of(second));
    EXPECT_FALSE(refused.get_bool("ok", true));
    EXPECT_EQ(refused.get_string("reason"), "This admission is no longer available. Rejoin the lobby.");
    EXPECT_TRUE(pump_until([&] { return b->was_dropped(); }, [&] { b->pump(); }));

    // The refused claims' allocation is reported as ended; the admitted one stays in session.
    EXPECT_TRUE(pump_until(
        [&] {
            return !allocation_row(second.get_string("allocation_id"))
                        .get("session_ended_at", plume::Variant())
                        .is_null();
        },
        [] {}, 10000))
        << plume::json_write(plume::Variant(allocation_row(second.get_string("allocation_id"))));
    const plume::Dictionary kept = allocation_row(first.get_string("allocation_id"));
    EXPECT_TRUE(kept.get_bool("ticket_used"));
    EXPECT_TRUE(kept.get("session_ended_at", plume::Variant()).is_null());

    pump_for({a.get()}, 500);
    EXPECT_EQ(a->records(WireCall::client_admission_result).size(), 1u);
    EXPECT_FALSE(a->was_dropped());
    EXPECT_EQ(d.process->stop(), 0) << d.process->log();
}

TEST_F(KitManagedAuthority, HelloWithoutTicketIsRefusedOnceWithTheServiceMessage) {
    Demo d = start_demo("ticketless");
    ASSERT_TRUE(d.process->wait_for_output("listening")) << d.process->log();
    auto c = connected(d);
    const plume::Dictionary refused = answer_to(*c, RawWireClient::admission_payload("", "", ""));
    EXPECT_FALSE(refused.get_bool("ok", true)) << d.process->log();
    EXPECT_EQ(refused.get_string("reason"), "Your lobby admission was rejected. Rejoin with your CORVANE account.");
    pump_for({c.get()}, 500);
    EXPECT_EQ(c->records(WireCall::client_admission_result).size(), 1u);
    EXPECT_EQ(d.process->stop(), 0) << d.process->log();
}

TEST_F(KitManagedAuthority, StartRefusesABadManagedEnvironment) {
    const std::string other_environment =
        corvane::kit_build().environment == std::string_view("live") ? "sandbox" : "live";
    struct Case {
        std::string name;
        std::vector<std::string> overrides;
        std::string message;
    };
    const Case cases[] = {
        {"short-secret",
         {"GAME_REALTIME_SERVER_AUTH_SECRET=" + std::string(47, 's'), "GAME_REALTIME_SERVER_AUTH_SECRET_FILE="},
         "Managed game identity or website credential is missing."},
        {"other-root",
         {"GAME_SERVER_API_BASE_URL=https://elsewhere.test"},
         "Managed game identity or website credential is missing."},
        {"no-endpoint", {"GAME_SERVER_PUBLIC_ENDPOINT="}, "Managed game identity or website credential is missing."},
        {"other-environment",
         {"GAME_SERVER_ENVIRONMENT=" + other_environment},
         "Managed game build/environment mismatch."},
        {"unknown-environment", {"GAME_SERVER_ENVIRONMENT=staging"}, "Managed game build/environment mismatch."},
        {"low-port", {"GAME_SERVER_PORT=80"}, "Managed game ports or browser proxy bind are invalid."},
        {"open-bind", {"GAME_SERVER_WEBSOCKET_BIND=0.0.0.0"}, "Managed game ports or browser proxy bind are invalid."},
    };
    for (const Case& c : cases) {
        Demo d = start_demo(c.name, {}, c.overrides);
        EXPECT_EQ(d.process->wait_exit(), 1) << c.name << "\n" << d.process->log();
        EXPECT_NE(d.process->log().find(c.message), std::string::npos) << c.name << "\n" << d.process->log();
        EXPECT_EQ(d.process->log().find("heartbeat"), std::string::npos) << c.name;
    }
}

TEST_F(KitManagedAuthority, HeartbeatsFailingFromTheStartEndTheProcessWith78AfterFour) {
    Demo d = start_demo("unreachable", {},
                        {"GAME_CONNECT_TO=marrowby.test:443:127.0.0.1:" + std::to_string(closed_loopback_port())});
    EXPECT_EQ(d.process->wait_exit(40000), corvane::CorvaneDedicatedServer::FAIL_CLOSED_EXIT_CODE) << d.process->log();
    const std::string log = d.process->log();
    EXPECT_NE(log.find("heartbeat_failure_limit | failures=4 |"), std::string::npos) << log;
    EXPECT_EQ(log.find("failures=5"), std::string::npos) << log;
}

TEST_F(KitManagedAuthority, DrainEndsTheProcessOnceNoPeerHoldsClaimsOrAfterEightSeconds) {
    struct Case {
        std::string name;
        bool keep_peers;
        std::string ended;
    };
    const Case cases[] = {
        {"drain-drop", false, "drain_ended | no_peers"},
        {"drain-keep", true, "drain_ended | time_limit"},
    };
    for (const Case& c : cases) {
        Demo d =
            start_demo(c.name, c.keep_peers ? std::vector<std::string>{"--keep-peers"} : std::vector<std::string>{});
        ASSERT_TRUE(d.process->wait_for_output("heartbeat_ok")) << d.process->log();
        const auto [host, lobby_id] = hosted_lobby("managed_" + c.name);
        auto peer = connected(d);
        ASSERT_TRUE(answer_to(*peer, hello_of(allocation(host, lobby_id, d))).get_bool("ok")) << d.process->log();

        std::ofstream(d.drain_file) << "drain\n";
        EXPECT_TRUE(pump_until([&] { return peer->records(WireCall::client_admission_result).size() > 1; },
                               [&] { peer->pump(); }, 10000))
            << d.process->log();
        EXPECT_EQ(peer->records(WireCall::client_admission_result).back().get_string("reason"),
                  "The game is updating. Rejoin in a moment.")
            << c.name;
        EXPECT_TRUE(pump_until([&] { return d.process->wait_exit(0) != -1; }, [&] { peer->pump(); }, 20000))
            << c.name << "\n"
            << d.process->log();
        EXPECT_EQ(d.process->wait_exit(0), 0) << c.name << "\n" << d.process->log();
        EXPECT_NE(d.process->log().find(c.ended), std::string::npos) << c.name << "\n" << d.process->log();
        if (!c.keep_peers) {
            EXPECT_TRUE(peer->was_dropped()) << c.name;
        }
    }
}

}  // namespace
