/*
 * Runs a gateway on a free port and drives it with browser-like clients, to check which packets
 * are passed on, ignored, refused or answered with a close, how sends are queued and bounded, and
 * how connections end. The fixture records the gateway's signals in one list, in the order they
 * fire, and the tests compare it with what was sent and with what each client received. Traffic
 * moves only while the gateway is polled, which happens inside wait(), so the effect of a packet,
 * a send or a close on the other end can be checked only after a wait().
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "plume/bytes_codec.hpp"
#include "server/browser_peer.hpp"
#include "server/marrowby_websocket_gateway.hpp"

namespace marrowby::testing {
namespace {

using plume::Dictionary;
using plume::Variant;

// One entry of the fixture's list: a signal or, in a test that installs typed handlers, a call to
// one of them. Both go into the same list, so their order relative to each other can be checked.
// The content stays empty for peer_opened and peer_closed, which are read for their id alone.
struct Heard {
    std::string signal;
    int64_t peer = 0;
    Variant content;
};

class WebSocketListener : public ::testing::Test {
protected:
    void SetUp() override {
        gateway = std::make_shared<MarrowbyWebSocketGateway>();
        for (const char* name : {"admission_requested", "input_received", "reliable_event_received", "ping_received"}) {
            std::string signal = name;
            // The callback keeps its own copy of the name, since the loop's variable is gone by
            // the time a signal fires.
            gateway->connect(name, [this, signal](const plume::Array& a) {
                heard.push_back({signal, a[0].as_int(), a[1]});
            });
        }
        for (const char* name : {"peer_opened", "peer_closed"}) {
            std::string signal = name;
            gateway->connect(name, [this, signal](const plume::Array& a) {
                heard.push_back({signal, a[0].as_int(), {}});
            });
        }
        // Started only after every callback is connected, so no signal can be missed. 0 means
        // success, and a fatal failure in SetUp makes GoogleTest skip the test body, so no test
        // runs against a gateway that is not listening.
        ASSERT_EQ(gateway->start_on_free_port(), 0);
        port = gateway->local_port();
    }

    // Returns once both ends see the connection, so last_peer("peer_opened") right afterwards is
    // this client's id. The count is compared with an earlier one because previous peers may have
    // left entries in the list. A timeout is noted with EXPECT and the peer is returned all the
    // same, as ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<BrowserPeer> open_peer() {
        auto peer = std::make_unique<BrowserPeer>(port);
        const size_t before = count("peer_opened");
        EXPECT_TRUE(wait([&] { return peer->opened && count("peer_opened") > before; }, {peer.get()}));
        return peer;
    }

    // Gives false when done() has not come true within the time limit. A test lists every client
    // whose progress it is waiting for, as the clients are handed over along with the gateway's
    // poll.
    bool wait(const std::function<bool()>& done, std::vector<BrowserPeer*> peers, int timeout_ms = 5000) {
        return wait_until([this] { gateway->poll(); }, peers, done, timeout_ms);
    }

    size_t count(const std::string& signal) const {
        size_t n = 0;
        for (const Heard& h : heard) n += h.signal == signal ? 1 : 0;
        return n;
    }
    // Searches from the newest entry back. 0 stands for "never heard" and cannot be mistaken for a
    // peer, as ids are expected to be above 0.
    int64_t last_peer(const std::string& signal) const {
        for (auto it = heard.rbegin(); it != heard.rend(); ++it) {
            if (it->signal == signal) return it->peer;
        }
        return 0;
    }

    std::shared_ptr<MarrowbyWebSocketGateway> gateway;
    std::vector<Heard> heard;
    int port = 0;
};

Dictionary packet(const std::string& type, const std::string& key, const Variant& content) {
    Dictionary p;
    p.set("type", type);
    // An empty key leaves the content field out altogether, which is how a packet without content
    // is made.
    if (!key.empty()) p.set(key, content);
    return p;
}

Dictionary record(const std::string& key, const Variant& value) {
    Dictionary d;
    d.set(key, value);
    return d;
}

// An "input" packet whose whole encoding is exactly `size` bytes.
std::vector<uint8_t> input_of_size(size_t size) {
    // The bytes around the padding are not worked out but found by trial: for 65537 the search
    // starts at 65473 letters and adds one until the whole encoding matches. Sizes up to 64 start
    // at 0, because the unsigned subtraction would wrap.
    for (size_t pad = size > 64 ? size - 64 : 0; pad < size; ++pad) {
        auto bytes = plume::encode_bytes(packet("input", "packet", record("pad", std::string(pad, 'x')))).bytes;
        if (bytes.size() == size) return bytes;
    }
    ADD_FAILURE() << "no padding gives " << size << " bytes";
    return {};
}

TEST_F(WebSocketListener, EachClientTypeReachesItsSignalWithItsContent) {
    // The owner's typed hand-off gets inputs and events as decoded, each just before its signal.
    gateway->input_handler = [this](int64_t peer_id, const protocol::InputPacket& p) {
        heard.push_back({"input handed", peer_id, p.sequence.value_or(-1)});
    };
    gateway->event_handler = [this](int64_t peer_id, const protocol::BrowserEvent& e) {
        // The test for an event comes first, as holds_alternative needs one to look at.
        heard.push_back({"event handed", peer_id, e.event && std::holds_alternative<protocol::ReadyEvent>(*e.event)});
    };
    auto peer = open_peer();
    const int64_t id = last_peer("peer_opened");
    EXPECT_GT(id, 0);
    EXPECT_TRUE(gateway->has_peer(id));
    heard.clear();

    peer->send_packet(packet("admission", "payload", record("ticket", "t-1")));
    peer->send_packet(packet("input", "packet", record("sequence", int64_t(7))));
    peer->send_packet(packet("reliable_event", "event", record("type", "marrowby_ready")));
    peer->send_packet(packet("ping", "payload", record("sequence", int64_t(3))));
    // Four packets make six entries, since the input and the event are each noted twice, by
    // handler and by signal. ASSERT ends the test on a timeout, before the indexes below could run
    // past the end.
    ASSERT_TRUE(wait([&] { return heard.size() == 6; }, {peer.get()}));
    EXPECT_EQ(heard[0].signal, "admission_requested");
    EXPECT_EQ(heard[0].content, Variant(record("ticket", "t-1")));
    EXPECT_EQ(heard[1].signal, "input handed");
    EXPECT_EQ(heard[1].content, Variant(int64_t(7)));
    EXPECT_EQ(heard[2].signal, "input_received");
    EXPECT_EQ(heard[2].content, Variant(record("sequence", int64_t(7))));
    EXPECT_EQ(heard[3].signal, "event handed");
    EXPECT_EQ(heard[3].content, Variant(true));
    EXPECT_EQ(heard[4].signal, "reliable_event_received");
    EXPECT_EQ(heard[5].signal, "ping_received");
    for (const Heard& h : heard) EXPECT_EQ(h.peer, id);
}

TEST_F(WebSocketListener, BurstsAndOnePacketAPassArriveWholeInOrderAndClosesStillComplete) {
    std::vector<int64_t> sequences;
    gateway->input_handler = [&](int64_t, const protocol::InputPacket& p) {
        sequences.push_back(p.sequence.value_or(-1));
    };
    // The handler looks at the sequence alone; the padding just changes where packets fall across
    // reads.
    const auto input = [](int64_t sequence, size_t pad) {
        Dictionary p = record("sequence", sequence);
        p.set("pad", std::string(pad, 'x'));
        return packet("input", "packet", p);
    };
    auto peer = open_peer();
    const int64_t id = last_peer("peer_opened");

    // Many packets in one go (within the client's queue) share segments and reads; a few large
    // ones fill whole reads.
    std::vector<int64_t> sent;
    for (int64_t i = 0; i < 200; ++i) {
        // i % 50 == 7 picks 7, 57, 107 and 157 for 20000 letters; the others get 0, 30, 60, 90 or
        // 120.
        ASSERT_TRUE(peer->send_packet(input(i, i % 50 == 7 ? 20000 : size_t(i % 5) * 30)));
        sent.push_back(i);
    }
    ASSERT_TRUE(wait([&] { return sequences.size() == sent.size(); }, {peer.get()}));
    EXPECT_EQ(sequences, sent);

    // One packet a pass, as a browser sends its inputs: each is read in the pass after it came.
    for (int64_t i = 200; i < 230; ++i) {
        ASSERT_TRUE(peer->send_packet(input(i, 0)));
        sent.push_back(i);
        // Waiting before the next send keeps each packet alone on the connection. If the gateway
        // left a packet unread until more data came, this would time out.
        ASSERT_TRUE(wait([&] { return sequences.size() == sent.size(); }, {peer.get()})) << i;
    }
    EXPECT_EQ(sequences, sent);

    // Closes either way still finish after a packet was read to the end of what had come.
    auto other = open_peer();
    const int64_t other_id = last_peer("peer_opened");
    ASSERT_TRUE(other->send_packet(input(1000, 0)));
    ASSERT_TRUE(wait([&] { return sequences.size() == sent.size() + 1; }, {peer.get(), other.get()}));
    // One connection is closed from each side: `other` by its client, `peer` by the gateway. Both
    // must be reported as closed and both ids must then be unknown.
    other->client.close();
    gateway->disconnect_peer(id);
    ASSERT_TRUE(
        wait([&] { return peer->closed && other->closed && count("peer_closed") == 2; }, {peer.get(), other.get()}));
    EXPECT_EQ(peer->client.close_reason(), "closed");
    EXPECT_FALSE(gateway->has_peer(id));
    EXPECT_FALSE(gateway->has_peer(other_id));
}

TEST_F(WebSocketListener, PacketsThatAreNotRecordsCloseTheSender) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The last case is an otherwise valid input, refused for its size alone: 65537 bytes against a
    // limit of 65536.
    const std::vector<Case> cases = {
        {"an empty message", {}},
        {"a list", plume::encode_bytes(plume::Array{Variant(1), Variant(2)}).bytes},
        {"a text", plume::encode_bytes(Variant("input")).bytes},
        {"a number", plume::encode_bytes(Variant(int64_t(42))).bytes},
        {"bytes that do not decode", {0x01, 0x0a, 0x05}},
        {"one byte past the limit", input_of_size(65537)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a new client because the one before it was closed. The list is not
        // cleared between cases, so closes are counted from closed_before.
        auto peer = open_peer();
        const int64_t id = last_peer("peer_opened");
        const size_t closed_before = count("peer_closed");
        peer->send_bytes(c.bytes);
        EXPECT_TRUE(wait([&] { return peer->closed && count("peer_closed") == closed_before + 1; }, {peer.get()}));
        EXPECT_EQ(last_peer("peer_closed"), id);
        EXPECT_FALSE(gateway->has_peer(id));
        EXPECT_EQ(count("input_received"), 0u);
    }
}

TEST_F(WebSocketListener, PacketAtTheLimitIsRoutedAndOneByteMoreClosesOnlyItsSender) {
    auto big = open_peer();
    const int64_t big_id = last_peer("peer_opened");
    auto small = open_peer();
    const int64_t small_id = last_peer("peer_opened");

    big->send_bytes(input_of_size(65536));
    ASSERT_TRUE(wait([&] { return count("input_received") == 1; }, {big.get(), small.get()}));
    EXPECT_EQ(last_peer("input_received"), big_id);

    // The oversized packet and the one behind it arrive in the same servicing pass.
    big->send_bytes(input_of_size(65537));
    small->send_packet(packet("input", "packet", record("sequence", int64_t(1))));
    // The first large packet already brought the inputs to 1, and the oversized one must add
    // nothing, so the second can come only from `small`. Closing one sender must not cost another
    // its packet.
    ASSERT_TRUE(wait([&] { return big->closed && count("peer_closed") == 1 && count("input_received") == 2; },
                     {big.get(), small.get()}));
    EXPECT_EQ(last_peer("input_received"), small_id);
    EXPECT_EQ(last_peer("peer_closed"), big_id);
    EXPECT_TRUE(gateway->has_peer(small_id));
}

TEST_F(WebSocketListener, MissingContentIsAnEmptyRecordAndOtherContentOrTypesAreIgnored) {
    auto peer = open_peer();
    const int64_t id = last_peer("peer_opened");
    heard.clear();

    // A missing content field counts as an empty record and is announced. Content that is not a
    // record is dropped, and so is a packet whose type is the server's own, empty or absent. None
    // of this closes the sender, unlike a message that is not a record at all.
    peer->send_packet(packet("ping", "", {}));
    peer->send_packet(packet("admission", "", {}));
    peer->send_packet(packet("ping", "payload", plume::Array{Variant(1)}));
    peer->send_packet(packet("input", "packet", Variant("not a record")));
    for (const char* server_type : {"snapshot", "pong", "admission_result", "delta", ""}) {
        peer->send_packet(packet(server_type, "payload", record("x", 1)));
    }
    peer->send_packet(record("no_type", 1));
    // A last good packet shows everything before it was read.
    peer->send_packet(packet("input", "packet", record("sequence", int64_t(9))));
    ASSERT_TRUE(wait([&] { return count("input_received") == 1; }, {peer.get()}));

    // Of the eleven packets sent, eight must leave no entry.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].signal, "ping_received");
    EXPECT_EQ(heard[0].content, Variant(Dictionary()));
    EXPECT_EQ(heard[1].signal, "admission_requested");
    EXPECT_EQ(heard[1].content, Variant(Dictionary()));
    EXPECT_EQ(heard[2].signal, "input_received");
    EXPECT_TRUE(gateway->has_peer(id));
    EXPECT_FALSE(peer->closed);
}

TEST_F(WebSocketListener, SendsArriveInTheirEnvelopesInOrder) {
    auto peer = open_peer();
    const int64_t id = last_peer("peer_opened");
    // A result of true means the message was accepted, not that it has arrived, so the client's
    // list is read only after the wait. Reliable events travel under the key "event", the other
    // four under "payload".
    EXPECT_TRUE(gateway->send_admission_result(id, record("ok", true)));
    EXPECT_TRUE(gateway->send_snapshot(id, record("tick", 1)));
    EXPECT_TRUE(gateway->send_delta(id, record("tick", 2)));
    EXPECT_TRUE(gateway->send_reliable_event(id, record("type", "marrowby_lobby_state")));
    EXPECT_TRUE(gateway->send_pong(id, record("sequence", 4)));
    ASSERT_TRUE(wait([&] { return peer->received.size() == 5; }, {peer.get()}));
    EXPECT_EQ(peer->received[0], Variant(packet("admission_result", "payload", record("ok", true))));
    EXPECT_EQ(peer->received[1], Variant(packet("snapshot", "payload", record("tick", 1))));
    EXPECT_EQ(peer->received[2], Variant(packet("delta", "payload", record("tick", 2))));
    EXPECT_EQ(peer->received[3], Variant(packet("reliable_event", "event", record("type", "marrowby_lobby_state"))));
    EXPECT_EQ(peer->received[4], Variant(packet("pong", "payload", record("sequence", 4))));
}

TEST_F(WebSocketListener, SendsToUnknownIdsAndOversizedDeltasAreRefused) {
    auto peer = open_peer();
    const int64_t id = last_peer("peer_opened");
    for (int64_t bad : {int64_t(0), int64_t(-1), id + 100}) {
        EXPECT_FALSE(gateway->send_delta(bad, record("tick", 1))) << bad;
        EXPECT_FALSE(gateway->send_reliable_event(bad, record("type", "x"))) << bad;
    }
    // 65536 letters fill the limit by themselves, so the envelope puts this delta over it. Only
    // the one delta is lost: the peer stays, and tick 5 is all it receives.
    EXPECT_FALSE(gateway->send_delta(id, record("pad", std::string(65536, 'x'))));
    EXPECT_TRUE(gateway->send_delta(id, record("tick", 5)));
    ASSERT_TRUE(wait([&] { return peer->received.size() == 1; }, {peer.get()}));
    EXPECT_EQ(peer->received[0], Variant(packet("delta", "payload", record("tick", 5))));
    EXPECT_TRUE(gateway->has_peer(id));

    // A closed peer takes nothing more.
    peer->client.close();
    ASSERT_TRUE(wait([&] { return count("peer_closed") == 1; }, {peer.get()}));
    EXPECT_FALSE(gateway->send_snapshot(id, record("tick", 6)));
}

TEST_F(WebSocketListener, OutgoingQueueIsBoundedByCountAndBytes) {
    // Both clients are opened before either queue is filled, because open_peer() polls the gateway
    // and would let queued messages leave.
    auto by_count = open_peer();
    const int64_t count_id = last_peer("peer_opened");
    auto by_bytes = open_peer();
    const int64_t bytes_id = last_peer("peer_opened");

    // Nothing leaves between sends without servicing, so every send stays queued.
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(gateway->send_delta(count_id, record("tick", int64_t(i)))) << i;
    EXPECT_FALSE(gateway->send_delta(count_id, record("tick", int64_t(256))));
    EXPECT_FALSE(gateway->send_pong(count_id, Dictionary()));
    EXPECT_TRUE(gateway->has_peer(count_id));
    // A reliable message cannot be dropped without breaking the stream: the peer is closed.
    EXPECT_FALSE(gateway->send_reliable_event(count_id, record("type", "marrowby_lobby_state")));

    const Dictionary big = record("pad", std::string(60000, 'x'));
    const size_t each = plume::encode_bytes(packet("delta", "payload", big)).bytes.size();
    // The limit is 4194304 bytes. If a packet came to 60100 bytes, 69 would fit (4146900) and a
    // 70th would not, while the 47404 bytes left would still take a small one. 70 messages are far
    // below 256, so here only the bytes can cause the refusal.
    const size_t fits = (size_t(4) << 20) / each;
    for (size_t i = 0; i < fits; ++i) ASSERT_TRUE(gateway->send_delta(bytes_id, big)) << i;
    EXPECT_FALSE(gateway->send_delta(bytes_id, big));
    EXPECT_TRUE(gateway->send_delta(bytes_id, record("tick", 1)));  // a small one still fits

    // The extra one is the small delta; the refused big one must not arrive. The longer time limit
    // allows for about 4 MB to travel.
    ASSERT_TRUE(wait([&] { return count("peer_closed") == 1 && by_bytes->received.size() == fits + 1; },
                     {by_count.get(), by_bytes.get()}, 20000));
    EXPECT_EQ(last_peer("peer_closed"), count_id);
    // Once sent, the queue takes deltas again.
    EXPECT_TRUE(gateway->send_delta(bytes_id, record("tick", 2)));
    EXPECT_TRUE(gateway->has_peer(bytes_id));
}

TEST_F(WebSocketListener, ContentTravelsAsItsDeclarationWritesIt) {
    auto peer = open_peer();
    heard.clear();
    Dictionary input = record("sequence", int64_t(4));
    input.set("undeclared", "dropped");
    peer->send_packet(packet("input", "packet", input));
    // A field of the wrong kind or an event of no declared type refuses the packet.
    peer->send_packet(packet("input", "packet", record("sequence", "four")));
    peer->send_packet(packet("reliable_event", "event", record("type", "not_an_event")));
    peer->send_packet(packet("ping", "payload", record("sequence", int64_t(5))));
    ASSERT_TRUE(wait([&] { return count("ping_received") == 1; }, {peer.get()}));
    ASSERT_EQ(heard.size(), 2u);
    // The signal carries the packet as decoded and written out again, so the undeclared field is
    // gone.
    EXPECT_EQ(heard[0].content, Variant(record("sequence", int64_t(4))));
    // A refusal is counted and the packet skipped, but the connection stays up; the ping behind
    // the two refused packets shows that reading went on.
    EXPECT_EQ(gateway->refused_packets(), 2);
    EXPECT_FALSE(peer->closed);
}

TEST_F(WebSocketListener, DisconnectIsOrderlyAndReportedOnceWhenTheCloseIsDone) {
    auto peer = open_peer();
    const int64_t id = last_peer("peer_opened");
    gateway->disconnect_peer(id + 50);  // unknown: nothing happens
    gateway->send_reliable_event(id, record("type", "disconnect_notice"));
    gateway->disconnect_peer(id);
    // disconnect_peer() only begins the close. The id stays known until the close is done, so
    // has_peer() alone does not tell that a peer is on its way out.
    EXPECT_TRUE(gateway->has_peer(id));
    ASSERT_TRUE(wait([&] { return peer->closed && count("peer_closed") == 1; }, {peer.get()}));
    EXPECT_FALSE(gateway->has_peer(id));
    // The notice sent before the close still arrived; the close was a WebSocket close.
    ASSERT_EQ(peer->received.size(), 1u);
    EXPECT_EQ(peer->client.close_reason(), "closed");
    // This wait cannot succeed, and its result is ignored: it keeps both ends running for 100 ms
    // more, in which a second report would show up.
    wait([] { return false; }, {peer.get()}, 100);
    EXPECT_EQ(count("peer_closed"), 1u);
}

TEST_F(WebSocketListener, ClientsWithoutTheSubprotocolNeverOpen) {
    // One client offers a different subprotocol and the other none. Both must be turned away
    // before peer_opened fires, or the owner would be told of a client it cannot talk to.
    BrowserPeer other(port, "corvane-game-v1");
    BrowserPeer none(port, "");
    ASSERT_TRUE(wait([&] { return other.closed && none.closed; }, {&other, &none}));
    EXPECT_FALSE(other.opened);
    EXPECT_FALSE(none.opened);
    EXPECT_EQ(count("peer_opened"), 0u);
    // The listener still takes the right client afterwards.
    auto good = open_peer();
    EXPECT_TRUE(good->opened);
}

TEST(WebSocketListenerStart, PortsOutsideTheRangeAreInvalidAndATakenPortFails) {
    auto gateway = std::make_shared<MarrowbyWebSocketGateway>();
    // 31 is the code for a port outside 1 to 65535. A taken port has to give another nonzero code,
    // so a caller can tell a bad setting from a busy port; which code that is, the test leaves
    // open.
    EXPECT_EQ(gateway->start(0), 31);
    EXPECT_EQ(gateway->start(65536), 31);
    EXPECT_EQ(gateway->start(-1), 31);
    EXPECT_FALSE(gateway->is_started());

    // This gateway has to stay alive for the rest of the test, as it is what keeps the port taken.
    auto first = std::make_shared<MarrowbyWebSocketGateway>();
    ASSERT_EQ(first->start_on_free_port(), 0);
    const int code = gateway->start(first->local_port());
    EXPECT_NE(code, 0);
    EXPECT_NE(code, 31);
    EXPECT_FALSE(gateway->is_started());
    EXPECT_NE(gateway->start(first->local_port() == 65535 ? 65534 : first->local_port(), "not an address"), 0);
}

TEST_F(WebSocketListener, AfterStopNoPeerIsKnownAndNoSendGoes) {
    auto peer = open_peer();
    const int64_t id = last_peer("peer_opened");
    EXPECT_TRUE(gateway->is_started());
    // stop() forgets its peers at once instead of waiting for their closes. The client still sees
    // its connection end, but no peer_closed is announced, so an owner that keeps its own list of
    // peers has to clear it when it stops the gateway.
    gateway->stop();
    EXPECT_FALSE(gateway->is_started());
    EXPECT_FALSE(gateway->has_peer(id));
    EXPECT_FALSE(gateway->send_snapshot(id, record("tick", 1)));
    EXPECT_FALSE(gateway->send_pong(id, Dictionary()));
    gateway->disconnect_peer(id);
    ASSERT_TRUE(wait([&] { return peer->closed; }, {peer.get()}));
    EXPECT_EQ(count("peer_closed"), 0u);
}

}  // namespace
}  // namespace marrowby::testing
