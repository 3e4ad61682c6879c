#pragma once
// An in-process listener named "Network" in a headless tree on a clock the test moves, with raw
// wire clients on loopback, and a stand-in admission client whose answers the test gives.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/dedicated_server.hpp"
#include "plume/clock.hpp"
#include "plume/main_loop.hpp"
#include "support/raw_wire_client.hpp"

namespace marrowby::testing {

// Holds every verification until the test answers it; can refuse at once or fail to start.
class HeldAdmission : public corvane::ListenerAdmission {
public:
    bool ready = true;
    int start_code = 0;          // what verify returns
    std::string refuse_at_once;  // a refusal found before verify returns
    corvane::CorvaneDedicatedServer* listener = nullptr;
    std::vector<std::pair<uint32_t, plume::Dictionary>> verified;  // every verify call
    std::vector<std::string> reported;                             // notify_disconnected ids

    bool ready_for_admission() const override { return ready; }
    int verify(uint32_t peer_id, const plume::Dictionary& payload) override {
        verified.emplace_back(peer_id, payload);
        if (!refuse_at_once.empty()) listener->verification_refused(peer_id, refuse_at_once);
        return start_code;
    }
    int notify_disconnected(const std::string& allocation_id) override {
        reported.push_back(allocation_id);
        return 0;
    }
};

struct SignalRecord {
    std::string name;
    plume::Array args;
};

class ListenerFixture : public ::testing::Test {
protected:
    static constexpr const char* SECRET = "listener-secret-for-the-tests-0123456789-abcdefghij";

    void SetUp() override {
        listener = std::make_shared<corvane::CorvaneDedicatedServer>(plume::HttpSettings(), clock);
        listener->set_name("Network");
        tree.root()->add_child(listener);
        admission.listener = listener.get();
        listener->set_admission(&admission);
        for (const char* name :
             {"server_started", "admission_requested", "admission_verified", "admission_accepted", "admission_rejected",
              "peer_session_disconnected", "input_received", "reliable_event_received"}) {
            const std::string n = name;
            listener->connect(n, [this, n](const plume::Array& args) { signals.push_back({n, args}); });
        }
    }

    plume::Dictionary options(plume::Dictionary extra = {}) const {
        plume::Dictionary o;
        o.set("server_id", "kit-test-server");
        o.set("game_key", "marrowby");
        o.set("protocol_version", "marrowby-v1");
        o.set("registry_api_base_url", "https://marrowby.test/api");
        o.set("server_auth_secret", SECRET);
        o.set("endpoint", "enet://127.0.0.1:7777");
        o.set("heartbeat_enabled", false);
        // Every client of the tests comes from this machine.
        o.set("max_peers_per_address", 32);
        for (size_t i = 0; i < extra.size(); ++i) o.set(extra.key_at(i), extra.value_at(i));
        return o;
    }

    void start(plume::Dictionary extra = {}) {
        listener->configure(options(std::move(extra)));
        ASSERT_EQ(listener->start(0, "127.0.0.1"), 0);
    }

    // One frame of the tree, then every client's transport.
    void frame() {
        tree.step(1.0 / 60);
        for (auto& c : clients) c->pump();
    }
    bool frames_until(const std::function<bool()>& done, int timeout_ms = 5000) {
        return pump_until(
            done, [this] { frame(); }, timeout_ms);
    }
    // Real frames for `ms` milliseconds, for checks that something does not come.
    void frames_for(int ms) {
        pump_until([] { return false; }, [this] { frame(); }, ms);
    }

    RawWireClient& connect_client() {
        clients.push_back(std::make_unique<RawWireClient>());
        RawWireClient& c = *clients.back();
        EXPECT_TRUE(c.connect(listener->port()));
        const size_t before = listener->pending_admissions();
        EXPECT_TRUE(frames_until([&] { return c.is_connected() && listener->pending_admissions() > before; }));
        return c;
    }
    static plume::Dictionary claims(const std::string& lobby, int64_t account, const std::string& allocation) {
        plume::Dictionary c;
        c.set("ok", true);
        c.set("lobby_id", lobby);
        c.set("account_id", account);
        c.set("allocation_id", allocation);
        plume::Dictionary context;
        context.set("role", "player");
        c.set("context", context);
        return c;
    }

    // Sends an admission request and waits for the listener to ask its admission client; the
    // peer id (0 when it never asked).
    int64_t ask_admission(RawWireClient& c) {
        const size_t asked = admission.verified.size();
        c.send(corvane::WireCall::server_admission, RawWireClient::admission_payload("t", "a", "tok"));
        if (!frames_until([&] { return admission.verified.size() > asked; })) return 0;
        return admission.verified.back().first;
    }
    // Connects and has the listener admit the client with these claims; the peer id.
    int64_t admit(RawWireClient& c, const plume::Dictionary& with) {
        const int64_t peer = ask_admission(c);
        EXPECT_GT(peer, 0);
        listener->verification_accepted(peer, with);
        EXPECT_TRUE(frames_until([&] { return !c.records(corvane::WireCall::client_admission_result).empty(); }));
        return peer;
    }

    std::vector<SignalRecord> of(const std::string& name) const {
        std::vector<SignalRecord> out;
        for (const auto& s : signals)
            if (s.name == name) out.push_back(s);
        return out;
    }

    plume::SceneTree tree;
    std::shared_ptr<corvane::CorvaneDedicatedServer> listener;
    HeldAdmission admission;
    std::shared_ptr<plume::TestClock> clock = std::make_shared<plume::TestClock>(1'700'000'000.0, 1000);
    std::vector<SignalRecord> signals;
    std::vector<std::unique_ptr<RawWireClient>> clients;
};

}  // namespace marrowby::testing
