/*
 * A small WebSocket client on a plain TCP socket that writes and reads the frames itself.
 * connect_from makes the connection, open adds the HTTP upgrade, and send_binary and read_binary
 * then exchange messages over fd_, which is -1 while there is no socket. Timed reads wait in
 * readable_before, which also runs the service_ hook, so what the hook drives keeps moving
 * meanwhile.
 */
#include "support/raw_websocket.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <cstdlib>

namespace marrowby::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, since poll takes a negative timeout as waiting for ever.
int remaining_ms(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool write_all(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error instead of a SIGPIPE that would end the process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// Waits in slices of at most 2 ms with a hook and 50 ms without, so the hook runs often. A
// deadline already past still gets one poll. True can also mean that the peer hung up, which the
// following recv finds out.
bool RawWebSocket::readable_before(Clock::time_point until) {
    while (true) {
        if (service_) service_();
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, std::min(remaining_ms(until), service_ ? 2 : 50)) > 0) return true;
        if (remaining_ms(until) == 0) return false;
    }
}

bool RawWebSocket::connect_from(int port, const std::string& from, int receive_buffer) {
    close();
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return false;
    // Set before connecting, because the window scale is settled in the TCP handshake.
    if (receive_buffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    // The local port is left at 0 for the system to choose; only the source address is fixed.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        close();
        return false;
    }
    return true;
}

bool RawWebSocket::connect_silently(int port, const std::string& from) { return connect_from(port, from, 0); }

// Returns the HTTP status of the answer, 101 when the upgrade was accepted, or 0 when no usable
// answer came in time. The one deadline covers the whole head.
int RawWebSocket::open(int port, const std::string& subprotocol, const std::string& from, int timeout_ms,
                       int receive_buffer) {
    if (!connect_from(port, from, receive_buffer)) return 0;
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                                "Sec-WebSocket-Protocol: " +
                                subprotocol + "\r\n\r\n";
    if (!write_all(fd_, reinterpret_cast<const uint8_t*>(request.data()), request.size())) return 0;
    // The answer's head, a byte at a time so nothing after it is taken.
    std::string head;
    const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192) {
        if (!readable_before(until)) return 0;
        char c;
        if (::recv(fd_, &c, 1, 0) != 1) break;
        head.push_back(c);
    }
    if (head.rfind("HTTP/1.1 ", 0) != 0 || head.size() < 12) return 0;
    // "HTTP/1.1 " is nine characters long, so the status digits start at index 9.
    return std::atoi(head.c_str() + 9);
}

bool RawWebSocket::send_binary(const std::vector<uint8_t>& payload) {
    if (fd_ < 0) return false;
    // The final-frame bit and the binary opcode: each message goes out as one frame.
    std::vector<uint8_t> frame = {0x82};
    const size_t n = payload.size();
    // A length has three forms: 5 is the byte 0x85, 300 is 0xfe 01 2c, and past 65535 comes 0xff
    // with eight bytes. The top bit says the payload is masked.
    if (n < 126) {
        frame.push_back(static_cast<uint8_t>(0x80 | n));
    } else if (n <= 0xffff) {
        frame.push_back(0x80 | 126);
        frame.push_back(static_cast<uint8_t>(n >> 8));
        frame.push_back(static_cast<uint8_t>(n));
    } else {
        frame.push_back(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8) frame.push_back(static_cast<uint8_t>(uint64_t(n) >> shift));
    }
    // A client must mask its frames. The key travels with the frame, so a fixed one can be undone
    // like any other.
    const uint8_t mask[4] = {0x11, 0x22, 0x33, 0x44};
    frame.insert(frame.end(), mask, mask + 4);
    for (size_t i = 0; i < n; ++i) frame.push_back(payload[i] ^ mask[i % 4]);
    return write_all(fd_, frame.data(), frame.size());
}

// A size of 0 succeeds without waiting, which frames with no payload rely on.
bool RawWebSocket::read_exact(uint8_t* data, size_t size, Clock::time_point until) {
    while (size > 0) {
        if (!readable_before(until)) return false;
        const ssize_t n = ::recv(fd_, data, size, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
        if (n < 0) continue;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Joins the fragments of one message under a single deadline. After a false return, payload may
// hold part of a message.
bool RawWebSocket::read_binary(std::vector<uint8_t>& payload, int timeout_ms) {
    if (fd_ < 0) return false;
    const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    payload.clear();
    while (true) {
        uint8_t head[2];
        if (!read_exact(head, 2, until)) return false;
        const uint8_t opcode = head[0] & 0x0f;
        uint64_t n = head[1] & 0x7f;
        if (n >= 126) {
            uint8_t wide[8];
            const size_t width = n == 126 ? 2 : 8;
            if (!read_exact(wide, width, until)) return false;
            n = 0;
            // High byte first: 01 2c becomes 300.
            for (size_t i = 0; i < width; ++i) n = n << 8 | wide[i];
        }
        // A server's frames are never masked; one that is, or one past any test's size, ends the read.
        if ((head[1] & 0x80) != 0 || n > (uint64_t{16} << 20) || opcode == 0x8) return false;
        const size_t at = payload.size();
        payload.resize(at + n);
        if (!read_exact(payload.data() + at, n, until)) return false;
        // Must come before the final-bit test: control frames carry that bit too and would end a
        // fragmented message early.
        if (opcode >= 0x8) {
            payload.resize(at);  // a ping or pong between fragments
            continue;
        }
        if (head[0] & 0x80) return true;
    }
}

// Data that arrives while waiting is read and thrown away; only a close or a socket error counts
// as the end.
bool RawWebSocket::ended_within(int timeout_ms) {
    if (fd_ < 0) return true;
    const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    uint8_t buffer[65536];
    while (readable_before(until)) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
    }
    return false;
}

void RawWebSocket::close() {
    if (fd_ >= 0) ::close(fd_);
    // Marks the socket as gone, so closing again does nothing.
    fd_ = -1;
}

}  // namespace marrowby::testing
