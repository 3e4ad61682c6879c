// Hostile traffic against a running native listener, for a load run beside it: the floods that
// once took a lobby down, all at once, each from a loopback address of its own, for SECONDS.
//   bench_listener_flood PORT [SECONDS=60]
//     127.0.0.2  connection requests from 100 sockets, 33 a second, never followed up
//     127.0.0.3  empty datagrams, 100 a second
//     127.0.0.4  junk of every length up to 64 KB, 4700 a second
//     127.0.0.5  a connected peer sending undecodable packets as fast as it can, reconnecting
//                whenever it is dropped
// Prints what was sent and how often the junk peer was dropped. With a lobby of four on the same
// server (tools/load/run.sh --build DIR 1 MINUTES), the load harness's ticks_per_s_min is the
// figure: the server must hold its 60 steps a second throughout.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "support/raw_wire_client.hpp"
#include "support/udp_flood.hpp"

using namespace marrowby::testing;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_listener_flood PORT [SECONDS]\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
    const int ms = seconds * 1000;
    UdpFlood connects(port, {UdpFloodPlan::Kind::CONNECTS, "127.0.0.2", 100, 33, 33 * seconds, ms});
    UdpFlood empty(port, {UdpFloodPlan::Kind::EMPTY, "127.0.0.3", 1, 100, 100 * seconds, ms});
    UdpFlood junk(port, {UdpFloodPlan::Kind::JUNK, "127.0.0.4", 8, 4700, 4700 * seconds, ms});

    const std::vector<uint8_t> bad = {0xde, 0xad, 0xbe, 0xef, 0x00, 0xff};
    int dropped = 0;
    long sent = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        RawWireClient peer;
        if (!peer.connect(port, size_t{1} << 20, "127.0.0.5")) break;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!peer.is_connected() && std::chrono::steady_clock::now() < give_up) {
            peer.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        while (peer.is_connected() && std::chrono::steady_clock::now() < until) {
            for (int i = 0; i < 16; ++i) sent += peer.send_raw(0, false, bad) ? 1 : 0;
            peer.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (peer.was_dropped()) ++dropped;
    }
    std::printf(
        "MARROWBY_FLOOD | seconds=%d | connects=%llu | empty=%llu | junk=%llu | bad_packets=%ld | "
        "junk_peer_dropped=%d\n",
        seconds, static_cast<unsigned long long>(connects.sent()), static_cast<unsigned long long>(empty.sent()),
        static_cast<unsigned long long>(junk.sent()), sent, dropped);
    return 0;
}
