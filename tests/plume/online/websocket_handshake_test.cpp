// The WebSocket server's opening handshake is timed: a TCP connection that never completes its
// upgrade request is dropped, and a proper client still opens beside it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "plume/websocket.hpp"

namespace {

// A raw loopback connection that writes `text` and then only waits.
int raw_connection(int port, const std::string& text) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    if (!text.empty() && ::send(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the server ended the connection (end of stream or a reset) within `timeout_ms`.
bool dropped_within(plume::WebSocketServer& server, int fd, int timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < until) {
        server.poll();
        char c;
        const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(WebSocketHandshake, AnUnfinishedUpgradeIsDroppedAfterTheTimeout) {
    plume::WebSocketServerSettings settings;
    settings.subprotocol = "test-v1";
    settings.limits.handshake_timeout_ms = 300;
    plume::WebSocketServer server(settings);
    ASSERT_EQ(server.listen(0, "127.0.0.1"), 0);

    struct Case {
        const char* name;
        std::string sent;
    };
    for (const Case& c : {Case{"nothing sent", ""}, Case{"half a request", "GET / HTTP/1.1\r\nHost: x\r\n"}}) {
        SCOPED_TRACE(c.name);
        const int fd = raw_connection(server.local_port(), c.sent);
        ASSERT_GE(fd, 0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(dropped_within(server, fd, 5000));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250)) << "not before its time";
        ::close(fd);
    }

    // A client that speaks the protocol opens, and is not dropped by the same timer.
    plume::WebSocketClientSettings client_settings;
    client_settings.subprotocol = "test-v1";
    plume::WebSocketClient client(client_settings);
    ASSERT_TRUE(client.connect("ws://127.0.0.1:" + std::to_string(server.local_port()) + "/"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    plume::WebSocketEvent event;
    bool opened = false;
    while (!opened && std::chrono::steady_clock::now() < until) {
        server.poll();
        client.poll();
        while (server.next_event(event)) opened = opened || event.kind == plume::WebSocketEvent::Kind::OPENED;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(opened);
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    while (std::chrono::steady_clock::now() < settle) {
        server.poll();
        client.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(client.state(), plume::WebSocketClient::State::OPEN);
    EXPECT_EQ(server.peer_count(), 1u);
}

}  // namespace
