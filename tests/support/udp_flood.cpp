#include "support/udp_flood.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <vector>

namespace marrowby::testing {

namespace {

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v >> 16));
    put16(out, static_cast<uint16_t>(v));
}

// A connection request as the transport's clients send it: header without a peer, then the
// connect command with three channels.
std::vector<uint8_t> connect_request(uint32_t connect_id, uint16_t sent_time) {
    std::vector<uint8_t> out;
    put16(out, 0x8000 | 0x0FFF);  // sent time present, no peer yet
    put16(out, sent_time);
    out.push_back(0x80 | 2);  // CONNECT, acknowledge
    out.push_back(0xFF);      // no channel
    put16(out, 1);            // reliable sequence number
    put16(out, 0);            // outgoing peer id
    out.push_back(0xFF);      // incoming session id
    out.push_back(0xFF);      // outgoing session id
    put32(out, 1392);         // mtu
    put32(out, 32768);        // window size
    put32(out, 3);            // channels
    put32(out, 0);            // incoming bandwidth
    put32(out, 0);            // outgoing bandwidth
    put32(out, 5000);         // throttle interval
    put32(out, 2);            // throttle acceleration
    put32(out, 2);            // throttle deceleration
    put32(out, connect_id);
    put32(out, 0);  // data
    return out;
}

}  // namespace

UdpFlood::UdpFlood(int port, UdpFloodPlan plan) : thread_([this, port, plan] { run(port, plan); }) {}

UdpFlood::~UdpFlood() { stop(); }

void UdpFlood::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void UdpFlood::run(int port, UdpFloodPlan plan) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, plan.from.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    std::vector<int> sockets;
    for (int i = 0; i < std::max(plan.sockets, 1); ++i) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0) continue;
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0) {
            ::close(fd);
            continue;
        }
        sockets.push_back(fd);
    }
    std::mt19937 random(12345);
    std::vector<uint8_t> junk(65000);
    const auto started = std::chrono::steady_clock::now();
    const auto until = started + std::chrono::milliseconds(plan.max_ms);
    const double interval_us = 1e6 / std::max(plan.per_second, 1.0);
    for (int n = 0; !sockets.empty() && n < plan.max_datagrams && !stop_; ++n) {
        const auto due = started + std::chrono::microseconds(static_cast<int64_t>(n * interval_us));
        while (std::chrono::steady_clock::now() < due && !stop_)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (stop_ || std::chrono::steady_clock::now() >= until) break;
        const int fd = sockets[static_cast<size_t>(n) % sockets.size()];
        const auto* address = reinterpret_cast<const sockaddr*>(&to);
        switch (plan.kind) {
            case UdpFloodPlan::Kind::CONNECTS: {
                const std::vector<uint8_t> request = connect_request(random(), static_cast<uint16_t>(n));
                ::sendto(fd, request.data(), request.size(), 0, address, sizeof to);
                break;
            }
            case UdpFloodPlan::Kind::EMPTY: ::sendto(fd, junk.data(), 0, 0, address, sizeof to); break;
            case UdpFloodPlan::Kind::JUNK: {
                // Mostly small, now and then as long as a datagram goes.
                const size_t length = random() % 8 == 0 ? junk.size() : random() % 1400;
                for (size_t i = 0; i < std::min<size_t>(length, 64); ++i) junk[i] = static_cast<uint8_t>(random());
                ::sendto(fd, junk.data(), length, 0, address, sizeof to);
                break;
            }
        }
        ++sent_;
    }
    for (const int fd : sockets) ::close(fd);
}

}  // namespace marrowby::testing
