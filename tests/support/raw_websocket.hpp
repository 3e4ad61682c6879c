#pragma once
// A browser that misbehaves, for tests: a bare TCP connection from a loopback address of its
// choosing that does the WebSocket upgrade by hand, sends binary frames, and reads only when told.
#include <cstdint>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace marrowby::testing {

class RawWebSocket {
public:
    // `service` runs while it waits (an in-process server polled on this thread).
    explicit RawWebSocket(std::function<void()> service = {}) : service_(std::move(service)) {}
    ~RawWebSocket() { close(); }
    RawWebSocket(const RawWebSocket&) = delete;
    RawWebSocket& operator=(const RawWebSocket&) = delete;

    // Connects from `from` to 127.0.0.1:port and asks for the upgrade with `subprotocol`; the
    // answer's HTTP status (101 when it opened), 0 when none came within `timeout_ms`. A
    // `receive_buffer` above 0 shrinks the socket's buffer first, so a reader that stops fills it soon.
    int open(int port, const std::string& subprotocol, const std::string& from = "127.0.0.1", int timeout_ms = 3000,
             int receive_buffer = 0);
    // Only the TCP connection, from `from`: a handshake that never starts.
    bool connect_silently(int port, const std::string& from = "127.0.0.1");
    // One masked binary frame, written whole (blocking).
    bool send_binary(const std::vector<uint8_t>& payload);
    // The next binary message the server sent, read frame by frame; false when none came whole
    // within `timeout_ms` or the connection ended (a close frame included).
    bool read_binary(std::vector<uint8_t>& payload, int timeout_ms);
    // Reads (and forgets) whatever came until the server ends the connection; false when it is
    // still open after `timeout_ms`.
    bool ended_within(int timeout_ms);
    void close();

private:
    // Waits at most a few milliseconds for the socket to be readable, servicing meanwhile.
    bool readable_before(std::chrono::steady_clock::time_point until);
    bool read_exact(uint8_t* data, size_t size, std::chrono::steady_clock::time_point until);
    bool connect_from(int port, const std::string& from, int receive_buffer);

    std::function<void()> service_;
    int fd_ = -1;
};

}  // namespace marrowby::testing
