#pragma once
// Hostile traffic for tests and benchmarks: a thread that sends raw UDP datagrams to a loopback
// port from an address of its own, paced, and bounded in count and in time.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace marrowby::testing {

struct UdpFloodPlan {
    enum class Kind {
        CONNECTS,  // the transport's connection requests, each with a fresh connection id, never followed up
        EMPTY,     // zero-length datagrams
        JUNK,      // random bytes of random lengths up to 64 KB
    };
    Kind kind = Kind::CONNECTS;
    // Another loopback address than the real clients' 127.0.0.1.
    std::string from = "127.0.0.2";
    int sockets = 1;  // sent from in turn, each its own source port
    double per_second = 100;
    int max_datagrams = 10000;
    int max_ms = 10000;
};

class UdpFlood {
public:
    UdpFlood(int port, UdpFloodPlan plan);
    // Stops the sender and waits for it.
    ~UdpFlood();
    UdpFlood(const UdpFlood&) = delete;
    UdpFlood& operator=(const UdpFlood&) = delete;

    void stop();
    uint64_t sent() const { return sent_.load(); }

private:
    void run(int port, UdpFloodPlan plan);

    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> sent_{0};
    std::thread thread_;
};

}  // namespace marrowby::testing
