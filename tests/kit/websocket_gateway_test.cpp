/*
 * Runs the WebSocket gateway against real local peers to check its configuration, its packet limit
 * and its choice of subprotocol. Live owns a gateway, records its signals and polls it together
 * with the peers, since nothing moves unless both sides are driven. Each table row builds its own
 * gateway, so rows do not affect each other. Within a row the order counts, because configure()
 * changes some values at once and others at the next start.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/websocket_gateway.hpp"
#include "plume/bytes_codec.hpp"
#include "server/browser_peer.hpp"

using corvane::CorvaneWebSocketGateway;
using marrowby::testing::BrowserPeer;

namespace {

plume::Dictionary options(std::initializer_list<std::pair<const char*, plume::Variant>> items) {
    plume::Dictionary d;
    for (const auto& [k, v] : items) d.set(k, v);
    return d;
}

// A packet of `type` whose whole encoding is exactly `size` bytes, its content under `key`.
plume::Dictionary input_of_size(size_t size, const char* type = "input", const char* key = "packet") {
    // The overhead of the envelope is not computed but searched for: for 4096 bytes, paddings from
    // 4032 to 4095 are tried until the encoding fits exactly. The test on 64 keeps the unsigned
    // subtraction from wrapping for small sizes.
    for (size_t pad = size > 64 ? size - 64 : 0; pad < size; ++pad) {
        plume::Dictionary p = options({{"type", type}, {key, options({{"pad", std::string(pad, 'x')}})}});
        if (plume::encode_bytes(p).bytes.size() == size) return p;
    }
    ADD_FAILURE() << "no padding gives " << size << " bytes";
    return {};
}

// The signal handlers capture `this`, so a Live has to stay where it was built while its gateway
// can still emit.
struct Live {
    Live() {
        gateway = std::make_shared<CorvaneWebSocketGateway>();
        gateway->connect("peer_opened", [this](const plume::Array& a) { opened.push_back(a[0].as_int()); });
        gateway->connect("peer_closed", [this](const plume::Array& a) { closed.push_back(a[0].as_int()); });
        gateway->connect("input_received", [this](const plume::Array&) { ++inputs; });
    }
    // Polls the gateway and the given peers until `done` holds or the time runs out. A peer left
    // out of the list is not driven.
    bool wait(const std::function<bool()>& done, std::vector<BrowserPeer*> peers, int timeout_ms = 5000) {
        return marrowby::testing::wait_until([this] { gateway->poll(); }, peers, done, timeout_ms);
    }
    // A peer offering `subprotocol`; whether the gateway let it open.
    std::unique_ptr<BrowserPeer> peer(const std::string& subprotocol, bool& was_opened) {
        auto p = std::make_unique<BrowserPeer>(gateway->local_port(), subprotocol);
        wait([&] { return p->opened || p->closed; }, {p.get()});
        // `opened` keeps the ids of earlier peers, so the second half of this condition says
        // something about the new peer only if the list was empty before. Rows that open several
        // peers clear it in between.
        was_opened = p->opened && !opened.empty();
        return p;
    }
    std::shared_ptr<CorvaneWebSocketGateway> gateway;
    std::vector<int64_t> opened, closed;
    int inputs = 0;
};

TEST(KitGateway, ConfigureAndLimitCasesTable) {
    struct Case {
        const char* what;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"the subprotocol keeps letters in their case, digits, dot, underscore and dash",
         [] {
             CorvaneWebSocketGateway g;
             EXPECT_EQ(g.subprotocol(), "corvane-game-v1");
             // The outer spaces and the colon go, while the case, dot and underscore stay.
             g.configure(options({{"subprotocol", " My.Proto_2:x "}}));
             EXPECT_EQ(g.subprotocol(), "My.Proto_2x");
         }},
        {"100 allowed characters keep their first 80",
         [] {
             CorvaneWebSocketGateway g;
             std::string long_name;
             for (int i = 0; i < 100; ++i) long_name += char('a' + i % 26);
             g.configure(options({{"subprotocol", long_name}}));
             EXPECT_EQ(g.subprotocol(), long_name.substr(0, 80));
         }},
        {"a subprotocol that cleans to nothing keeps start from creating anything",
         [] {
             CorvaneWebSocketGateway g;
             g.configure(options({{"subprotocol", "!!!"}}));
             EXPECT_EQ(g.subprotocol(), "");
             // These ports are in range, so 31 comes from the empty subprotocol.
             for (const int port : {1, 8080, 65535}) EXPECT_EQ(g.start(port), 31) << port;
             EXPECT_EQ(g.start_on_free_port(), 31);
             EXPECT_FALSE(g.is_started());
             EXPECT_EQ(g.start(0), 31);
             EXPECT_EQ(g.start(65536), 31);
         }},
        {"the limit clamps to 4096..262144 and absent keys keep their values",
         [] {
             CorvaneWebSocketGateway g;
             EXPECT_EQ(g.max_packet_bytes(), 65536);
             g.configure(options({{"max_packet_bytes", 1000}}));
             EXPECT_EQ(g.max_packet_bytes(), 4096);
             g.configure(options({{"max_packet_bytes", 262145}, {"subprotocol", "kept-v2"}}));
             EXPECT_EQ(g.max_packet_bytes(), 262144);
             // Called without options, it resets nothing: both values set just before remain.
             g.configure();
             EXPECT_EQ(g.max_packet_bytes(), 262144);
             EXPECT_EQ(g.subprotocol(), "kept-v2");
             // A number given as text is accepted and, being within the range, is not clamped.
             g.configure(options({{"max_packet_bytes", "5000"}}));
             EXPECT_EQ(g.max_packet_bytes(), 5000);
             EXPECT_EQ(g.subprotocol(), "kept-v2");
         }},
        {"a lowered limit holds at once for what is received and sent",
         [] {
             Live live;
             ASSERT_EQ(live.gateway->start_on_free_port(), 0);
             bool up = false;
             auto p = live.peer("corvane-game-v1", up);
             ASSERT_TRUE(up);
             const int64_t id = live.opened.back();
             live.gateway->configure(options({{"max_packet_bytes", 4096}}));
             // The limit is inclusive: a packet of exactly 4096 bytes is delivered.
             p->send_packet(input_of_size(4096));
             EXPECT_TRUE(live.wait([&] { return live.inputs == 1; }, {p.get()}));
             // The payload inside an envelope of exactly 4097 bytes, then of 4096.
             const plume::Dictionary big = input_of_size(4097, "delta", "payload").get("payload").dict();
             const plume::Dictionary fits = input_of_size(4096, "delta", "payload").get("payload").dict();
             // A delta that is too large is refused with false and the connection stays open, as
             // the next send shows.
             EXPECT_FALSE(live.gateway->send_delta(id, big));
             EXPECT_TRUE(live.gateway->send_delta(id, fits));
             // On the receiving side one byte too many closes the peer, and the packet does not
             // reach input_received.
             p->send_packet(input_of_size(4097));
             EXPECT_TRUE(live.wait([&] { return p->closed && !live.closed.empty(); }, {p.get()}));
             EXPECT_EQ(live.closed, std::vector<int64_t>{id});
             EXPECT_EQ(live.inputs, 1);
             EXPECT_EQ(p->received.size(), 1u);
         }},
        {"a new subprotocol is refused until the gateway starts again",
         [] {
             Live live;
             ASSERT_EQ(live.gateway->start_on_free_port(), 0);
             live.gateway->configure(options({{"subprotocol", "next-v2"}}));
             // Starts as the opposite of the expected result, so a value that was never written
             // would be noticed.
             bool up = true;
             auto refused = live.peer("next-v2", up);
             EXPECT_FALSE(up);
             auto old = live.peer("corvane-game-v1", up);
             EXPECT_TRUE(up);
             live.gateway->stop();
             ASSERT_EQ(live.gateway->start_on_free_port(), 0);
             // Without this the id from the earlier run would remain in the list that peer() looks
             // at.
             live.opened.clear();
             auto fresh = live.peer("next-v2", up);
             EXPECT_TRUE(up);
             live.opened.clear();
             auto stale = live.peer("corvane-game-v1", up);
             EXPECT_FALSE(up);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.run();
    }
}

}  // namespace
