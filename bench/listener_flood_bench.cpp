// Hostile traffic against a running server's listeners, for a load run beside it: the floods that
// once took a lobby down, all at once, each from a loopback address of its own, for SECONDS.
//   bench_listener_flood PORT [SECONDS=60] [--crafted WS_PORT]
//     127.0.0.2  connection requests from 100 sockets, 33 a second, never followed up
//     127.0.0.3  empty datagrams, 100 a second
//     127.0.0.4  junk of every length up to 64 KB, 4700 a second
//     127.0.0.5  a connected peer sending undecodable packets as fast as it can, reconnecting
//                whenever it is dropped
//   with --crafted, besides:
//     127.0.0.6-13   connected native peers sending records crafted against the byte decoder
//                    (lists and dictionaries nested to the limit, each claiming as many items as
//                    bytes remain, counts and lengths past any packet, nesting past the limit,
//                    64 KiB of items), reconnecting whenever they are dropped
//     127.0.0.14-17  browser peers on WS_PORT that upgrade and send the same records, opening a
//                    new connection whenever one is closed
// Prints what was sent and how often the native peers were dropped and the browser peers closed.
// With a lobby of four on the same server (MARROWBY_LOAD_FLOOD=plain or =crafted beside
// tools/load/run.sh), the load harness's ticks_per_s_min is the figure: the server must hold its
// 60 steps a second throughout.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/wire.hpp"
#include "plume/bytes_codec.hpp"
#include "support/raw_websocket.hpp"
#include "support/raw_wire_client.hpp"
#include "support/udp_flood.hpp"

using namespace marrowby::testing;
using Clock = std::chrono::steady_clock;

namespace {

void varint(std::vector<uint8_t>& bytes, uint64_t u) {
    while (u >= 0x80) {
        bytes.push_back(static_cast<uint8_t>(u | 0x80));
        u >>= 7;
    }
    bytes.push_back(static_cast<uint8_t>(u));
}

// Containers of `tag` nested one past the depth limit, each claiming as many items as bytes are
// left, in `size` bytes.
std::vector<uint8_t> nested_claims(uint8_t tag, size_t size) {
    std::vector<uint8_t> bytes{plume::BYTES_FORMAT_VERSION};
    for (int level = 0; level <= plume::BYTES_MAX_DEPTH; ++level) {
        bytes.push_back(tag);
        varint(bytes, size - bytes.size() - 4);
    }
    bytes.resize(size, 0);
    return bytes;
}

// What the byte decoder refuses, the costliest kinds first: every record a 64 KiB message can hold.
std::vector<std::vector<uint8_t>> crafted_records() {
    constexpr size_t SIZE = 65536 - 16;
    std::vector<std::vector<uint8_t>> out;
    out.push_back(nested_claims(0x0a, SIZE));
    out.push_back(nested_claims(0x0b, SIZE));
    // A list of single nils as long as the message: decodes whole, then is no keyed record.
    std::vector<uint8_t> items{plume::BYTES_FORMAT_VERSION, 0x0a};
    varint(items, SIZE - 8);
    items.resize(SIZE - 8 + items.size(), 0x00);
    out.push_back(items);
    // A dictionary of new 64-byte keys claiming one entry more than it holds: read to its end.
    std::vector<uint8_t> entries;
    uint64_t count = 0;
    for (; entries.size() + 80 < SIZE; ++count) {
        entries.push_back(0x0c);
        varint(entries, 64);
        char text[65];
        std::snprintf(text, sizeof text, "%064llu", static_cast<unsigned long long>(count));
        entries.insert(entries.end(), text, text + 64);
        entries.push_back(0x00);
    }
    std::vector<uint8_t> keys{plume::BYTES_FORMAT_VERSION, 0x0b};
    varint(keys, count + 1);
    keys.insert(keys.end(), entries.begin(), entries.end());
    out.push_back(keys);
    // Counts and lengths far past any packet.
    for (uint8_t tag : {uint8_t{0x0a}, uint8_t{0x0b}, uint8_t{0x0c}, uint8_t{0x0d}}) {
        std::vector<uint8_t> huge{plume::BYTES_FORMAT_VERSION, tag};
        varint(huge, uint64_t{1} << 62);
        huge.resize(SIZE, 0x41);
        out.push_back(huge);
    }
    // Nesting past the limit, one item each.
    std::vector<uint8_t> deep{plume::BYTES_FORMAT_VERSION};
    deep.insert(deep.end(), 4096, 0xa1);
    out.push_back(deep);
    return out;
}

// A native peer from an address of its own: connects, sends the crafted records in turn, one more
// than the server takes before it drops the sender, and connects again once dropped.
struct CraftedNative {
    CraftedNative(int port_, std::string from_) : port(port_), from(std::move(from_)) {}
    int port;
    std::string from;
    std::unique_ptr<RawWireClient> peer;
    Clock::time_point since;
    int burst = 0;
    long sent = 0;
    int dropped = 0;
    int kept = 0;  // still connected 2 s after its burst
    size_t next = 0;

    void step(const std::vector<std::vector<uint8_t>>& records) {
        const bool overdue = Clock::now() - since > std::chrono::seconds(burst > BURST ? 2 : 3);
        if (!peer || peer->was_dropped() || overdue) {
            if (peer && peer->was_dropped()) ++dropped;
            else if (peer && peer->is_connected()) ++kept;
            peer = std::make_unique<RawWireClient>();
            since = Clock::now();
            burst = 0;
            if (!peer->connect(port, size_t{1} << 20, from)) peer.reset();
            return;
        }
        if (peer->is_connected() && burst <= BURST) {
            // The call byte the server reads first, then the record it cannot take.
            const std::vector<uint8_t>& record = records[next++ % records.size()];
            std::vector<uint8_t> packet(record.size() + 1);
            packet[0] = static_cast<uint8_t>(corvane::WireCall::server_reliable_event);
            std::copy(record.begin(), record.end(), packet.begin() + 1);
            sent += peer->send_raw(0, true, packet) ? 1 : 0;
            if (++burst > BURST) since = Clock::now();
        }
        peer->pump();
    }
    // The server's drop comes after 4 undecodable packets within a second.
    static constexpr int BURST = 4;
};

// Browser peers: upgrade, send one crafted record, wait for the server to close, and again.
void crafted_browsers(int ws_port, const std::string& from, Clock::time_point until,
                      const std::vector<std::vector<uint8_t>>& records, std::atomic<long>& sent,
                      std::atomic<long>& closed, std::atomic<long>& refused) {
    size_t next = 0;
    std::vector<uint8_t> frame;
    while (Clock::now() < until) {
        RawWebSocket socket;
        if (socket.open(ws_port, "corvane-marrowby-v3", from, 2000) != 101) {
            ++refused;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (!socket.send_binary(records[next++ % records.size()])) continue;
        ++sent;
        // No message comes before the close: a read that ends early ended with it.
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        while (socket.read_binary(frame, 2000)) {
        }
        if (Clock::now() < deadline) ++closed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_listener_flood PORT [SECONDS] [--crafted WS_PORT]\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    int seconds = 60;
    int ws_port = 0;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--crafted") == 0 && i + 1 < argc) ws_port = std::atoi(argv[++i]);
        else seconds = std::max(1, std::atoi(argv[i]));
    }
    const int ms = seconds * 1000;
    UdpFlood connects(port, {UdpFloodPlan::Kind::CONNECTS, "127.0.0.2", 100, 33, 33 * seconds, ms});
    UdpFlood empty(port, {UdpFloodPlan::Kind::EMPTY, "127.0.0.3", 1, 100, 100 * seconds, ms});
    UdpFlood junk(port, {UdpFloodPlan::Kind::JUNK, "127.0.0.4", 8, 4700, 4700 * seconds, ms});
    const auto until = Clock::now() + std::chrono::seconds(seconds);

    const std::vector<std::vector<uint8_t>> records = crafted_records();
    std::atomic<long> browser_sent{0}, browser_closed{0}, browser_refused{0};
    std::vector<std::thread> browsers;
    std::vector<CraftedNative> natives;
    if (ws_port > 0) {
        for (int i = 0; i < 8; ++i) natives.emplace_back(port, "127.0.0." + std::to_string(6 + i));
        for (int i = 0; i < 4; ++i) {
            browsers.emplace_back(crafted_browsers, ws_port, "127.0.0." + std::to_string(14 + i), until,
                                  std::cref(records), std::ref(browser_sent), std::ref(browser_closed),
                                  std::ref(browser_refused));
        }
    }

    const std::vector<uint8_t> bad = {0xde, 0xad, 0xbe, 0xef, 0x00, 0xff};
    int dropped = 0;
    long sent = 0;
    while (Clock::now() < until) {
        RawWireClient peer;
        if (!peer.connect(port, size_t{1} << 20, "127.0.0.5")) break;
        const auto give_up = Clock::now() + std::chrono::seconds(3);
        while (!peer.is_connected() && Clock::now() < give_up) {
            peer.pump();
            for (CraftedNative& n : natives) n.step(records);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        while (peer.is_connected() && Clock::now() < until) {
            for (int i = 0; i < 16; ++i) sent += peer.send_raw(0, false, bad) ? 1 : 0;
            peer.pump();
            for (CraftedNative& n : natives) n.step(records);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (peer.was_dropped()) ++dropped;
    }
    for (std::thread& t : browsers) t.join();
    long crafted_sent = 0;
    int crafted_dropped = 0, crafted_kept = 0;
    for (const CraftedNative& n : natives) {
        crafted_sent += n.sent;
        crafted_dropped += n.dropped;
        crafted_kept += n.kept;
    }
    std::printf(
        "MARROWBY_FLOOD | seconds=%d | connects=%llu | empty=%llu | junk=%llu | bad_packets=%ld | "
        "junk_peer_dropped=%d | crafted_native=%ld | crafted_native_dropped=%d | crafted_native_kept=%d | "
        "crafted_browser=%ld | "
        "crafted_browser_closed=%ld | crafted_browser_refused=%ld\n",
        seconds, static_cast<unsigned long long>(connects.sent()), static_cast<unsigned long long>(empty.sent()),
        static_cast<unsigned long long>(junk.sent()), sent, dropped, crafted_sent, crafted_dropped, crafted_kept,
        browser_sent.load(), browser_closed.load(), browser_refused.load());
    return 0;
}
