// Connections that would hold the service: slow clients are closed at their deadline while others
// are served, a stop closes idle connections at once, and the listen address is this machine's
// unless the operator says otherwise.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "plume/http.hpp"
#include "service/service_fixture.hpp"
#include "support/child_process.hpp"

using namespace marrowby::testing;
using Clock = std::chrono::steady_clock;

namespace {

// A TLS connection to the service that the test writes to byte by byte.
class SlowTlsClient {
public:
    explicit SlowTlsClient(int port) {
        // A write after the service closed must fail, not end the test program.
        ::signal(SIGPIPE, SIG_IGN);
        context_ = SSL_CTX_new(TLS_client_method());
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return;
        ssl_ = SSL_new(context_);
        SSL_set_fd(ssl_, fd_);
        SSL_set_tlsext_host_name(ssl_, "marrowby.test");
        connected_ = SSL_connect(ssl_) == 1;
        // From here reads only look: no reply is due, only the service's close.
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    }
    ~SlowTlsClient() {
        if (ssl_) SSL_free(ssl_);
        if (fd_ >= 0) ::close(fd_);
        SSL_CTX_free(context_);
    }
    bool connected() const { return connected_; }
    // False once the service has closed the connection.
    bool send_byte(char c) { return SSL_write(ssl_, &c, 1) == 1 && still_open(); }
    bool still_open() {
        char c;
        const int got = SSL_read(ssl_, &c, 1);
        if (got > 0) return true;
        const int error = SSL_get_error(ssl_, got);
        return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
    }

private:
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    int fd_ = -1;
    bool connected_ = false;
};

// An IPv4 address of this machine that is not loopback ("" when it has none).
std::string network_address() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return "";
    std::string found;
    for (ifaddrs* a = list; a && found.empty(); a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        const in_addr address = reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr;
        if ((ntohl(address.s_addr) >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address, text, sizeof text);
        found = text;
    }
    ::freeifaddrs(list);
    return found;
}

// A plain TCP connection from `from` to `to`:`port`; -1 when it cannot be made.
int tcp_connection(const std::string& from, const std::string& to, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{}, remote{};
    local.sin_family = remote.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    ::inet_pton(AF_INET, to.c_str(), &remote.sin_addr);
    remote.sin_port = htons(uint16_t(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the service closed `fd` within `ms`.
bool closed_within(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    char c;
    return ::recv(fd, &c, 1, 0) <= 0;
}

class LocalServiceConnections : public LocalServiceSuite {
protected:
    static std::vector<std::string> tls_args() {
        const std::string ca = MARROWBY_TEST_CA_DIR;
        return {"--tls-cert", ca + "/server.pem", "--tls-key", ca + "/server.key"};
    }
};

TEST_F(LocalServiceConnections, ASlowClientIsClosedAtItsDeadlineWhileOthersAreServed) {
    SlowTlsClient slow(service_->port());
    ASSERT_TRUE(slow.connected());
    const auto started = Clock::now();
    const std::string request = "POST /api/games/save/download HTTP/1.1\r\nHost: marrowby.test\r\nX-Pad: ";
    size_t sent = 0;
    bool closed = false;
    while (Clock::now() - started < std::chrono::seconds(20)) {
        // One byte every 400 ms: within any per-read time-out, far past the whole-request deadline.
        if (!slow.send_byte(sent < request.size() ? request[sent] : 'x')) {
            closed = true;
            break;
        }
        ++sent;
        if (sent == 5) {
            // Meanwhile a normal client is served at once.
            EXPECT_EQ(calls_->get("/api/games/marrowby-native/lobbies").status, 200);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    EXPECT_TRUE(closed);
    const double held_s = std::chrono::duration<double>(Clock::now() - started).count();
    EXPECT_GT(held_s, 8.0);
    EXPECT_LT(held_s, 14.0);
}

TEST_F(LocalServiceConnections, AStopClosesIdleAndSlowConnectionsWithinASecond) {
    TempDir dir("marrowby-stop");
    ServiceProcess service(MARROWBY_SERVICE_PROGRAM, dir.path());
    ASSERT_TRUE(service.start());
    // A keep-alive connection left idle after its reply, and one that never finishes its request.
    ServiceCalls calls(service.client_settings());
    EXPECT_EQ(calls.get("/api/games/marrowby-native/lobbies").status, 200);
    SlowTlsClient slow(service.port());
    ASSERT_TRUE(slow.connected());
    ASSERT_TRUE(slow.send_byte('P'));
    const auto asked = Clock::now();
    EXPECT_EQ(service.stop(), 0);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - asked).count(), 1.0);
}

TEST_F(LocalServiceConnections, ABurstOfClientsIsQueuedWhileTheServiceIsBusy) {
    TempDir dir("marrowby-burst");
    ServiceProcess service(MARROWBY_SERVICE_PROGRAM, dir.path());
    ASSERT_TRUE(service.start());
    // Stopped, the service accepts nothing: only what the kernel queues for it can open.
    ASSERT_EQ(::kill(service.pid(), SIGSTOP), 0);
    std::vector<int> opening;
    for (int i = 0; i < 40; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(service.port()));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        opening.push_back(fd);
    }
    size_t opened = 0;
    const auto until = Clock::now() + std::chrono::seconds(2);
    std::vector<bool> done(opening.size(), false);
    while (opened < opening.size() && Clock::now() < until) {
        for (size_t i = 0; i < opening.size(); ++i) {
            pollfd p{opening[i], POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            if (done[i] || ::poll(&p, 1, 0) <= 0) continue;
            ::getsockopt(opening[i], SOL_SOCKET, SO_ERROR, &error, &length);
            done[i] = error == 0;
            opened += done[i] ? 1 : 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(service.pid(), SIGCONT);
    for (int fd : opening) ::close(fd);
    EXPECT_EQ(opened, opening.size());
    ServiceCalls calls(service.client_settings());
    EXPECT_EQ(calls.get("/api/games/marrowby-native/lobbies").status, 200);
    EXPECT_EQ(service.stop(), 0);
}

TEST_F(LocalServiceConnections, IdleKeptAliveConnectionsGiveTheirWorkersToClientsThatWait) {
    TempDir dir("marrowby-crowd");
    ServiceProcess service(MARROWBY_SERVICE_PROGRAM, dir.path());
    ASSERT_TRUE(service.start());
    // A crowd of clients asking at once, more than the largest pool, whose connections stay open
    // idle after their replies (a crew of bots allocating): each would hold a worker for the whole
    // keep-alive time while the rest of the crowd and the next client wait behind them.
    constexpr int CROWD = 300;
    plume::HttpClient crowd(service.client_settings());
    int answered = 0;
    for (int i = 0; i < CROWD; ++i) {
        plume::HttpRequest r;
        r.url = "https://marrowby.test/api/games/marrowby-native/lobbies";
        ASSERT_GT(crowd.request(r, [&](const plume::HttpResponse& res) { answered += res.status == 200; }), 0);
    }
    const auto asked = Clock::now();
    while (answered < CROWD && Clock::now() - asked < std::chrono::seconds(30)) {
        crowd.service_frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(answered, CROWD);
    const double crowd_s = std::chrono::duration<double>(Clock::now() - asked).count();
    EXPECT_LT(crowd_s, 4.0) << "the crowd's last replies waited for idle connections to time out";

    // The crowd's connections are all idle now; the next client is served at once.
    ServiceCalls next(service.client_settings());
    const auto next_asked = Clock::now();
    EXPECT_EQ(next.get("/api/games/marrowby-native/lobbies").status, 200);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - next_asked).count(), 2.0);
    EXPECT_EQ(service.stop(), 0);
}

TEST_F(LocalServiceConnections, ASecondServiceOnATakenPortDoesNotStart) {
    TempDir dir("marrowby-taken");
    std::vector<std::string> args = {"--data-dir", dir.path(), "--listen",
                                     "127.0.0.1:" + std::to_string(service_->port())};
    for (const std::string& a : tls_args()) args.push_back(a);
    const auto [code, output] = run_to_end(MARROWBY_SERVICE_PROGRAM, args);
    EXPECT_EQ(code, 2);
    EXPECT_NE(output.find("cannot listen on 127.0.0.1:"), std::string::npos) << output;
    EXPECT_EQ(calls_->get("/api/games/marrowby-native/lobbies").status, 200);
}

TEST_F(LocalServiceConnections, ANetworkAddressNeedsPublicAndTheFirstLineSaysSo) {
    TempDir dir("marrowby-public");
    std::vector<std::string> args = {"--data-dir", dir.path(), "--listen", "0.0.0.0:0"};
    for (const std::string& a : tls_args()) args.push_back(a);
    const auto [code, output] = run_to_end(MARROWBY_SERVICE_PROGRAM, args);
    EXPECT_EQ(code, 2);
    EXPECT_NE(output.find("--public"), std::string::npos) << output;
    EXPECT_EQ(output.find("ready"), std::string::npos) << output;

    args.push_back("--public");
    ChildProcess open_service(MARROWBY_SERVICE_PROGRAM, args, dir.file("public.log"));
    ASSERT_TRUE(open_service.wait_for_output("| ready |")) << open_service.log();
    const std::string log = open_service.log();
    EXPECT_EQ(log.rfind("MARROWBY_SERVICE | public | reachable from the network on 0.0.0.0:", 0), 0u) << log;
    EXPECT_EQ(open_service.stop(), 0);
}

TEST_F(LocalServiceConnections, OneNetworkAddressHoldsAtMost32ConnectionsAtOnce) {
    const std::string address = network_address();
    if (address.empty()) GTEST_SKIP() << "this machine has no network address besides loopback";
    TempDir dir("marrowby-cap");
    std::vector<std::string> args = {"--data-dir", dir.path(), "--listen", "0.0.0.0:0", "--public"};
    for (const std::string& a : tls_args()) args.push_back(a);
    ChildProcess open_service(MARROWBY_SERVICE_PROGRAM, args, dir.file("cap.log"));
    ASSERT_TRUE(open_service.wait_for_output("| ready |")) << open_service.log();
    const std::string log = open_service.log();
    const std::string marker = "reachable from the network on 0.0.0.0:";
    const int port = std::atoi(log.c_str() + log.find(marker) + marker.size());
    ASSERT_GT(port, 0) << log;

    // Connections that never start their handshake hold their places until their deadline: of 33,
    // whichever comes to the service last is closed at once, the others stay. A connection older
    // than the TLS layer's own 5 s wait for a handshake may meet that first (a busy machine starts
    // the 33 handshakes slowly): it is not counted either way.
    std::vector<int> held;
    std::vector<Clock::time_point> opened;
    for (int i = 0; i < 33; ++i) {
        held.push_back(tcp_connection(address, address, port));
        opened.push_back(Clock::now());
        ASSERT_GE(held.back(), 0);
    }
    const auto handshake_wait = std::chrono::milliseconds(4500);
    std::vector<bool> closed(held.size(), false);
    size_t refused = 0, expired = 0;
    const auto look = [&] {
        for (size_t i = 0; i < held.size(); ++i) {
            if (closed[i] || !closed_within(held[i], 0)) continue;
            closed[i] = true;
            ++(Clock::now() - opened[i] >= handshake_wait ? expired : refused);
        }
    };
    const auto until = Clock::now() + std::chrono::seconds(3);
    while (refused == 0 && Clock::now() < until) {
        look();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    look();
    EXPECT_GE(refused, 1u);
    EXPECT_LE(refused, 6u) << refused << " of 33 closed before their deadline, " << expired << " after it";
    for (int fd : held) ::close(fd);
    // Places come back as their connections go.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    bool kept = false;
    while (!kept && Clock::now() < deadline) {
        const int again = tcp_connection(address, address, port);
        kept = again >= 0 && !closed_within(again, 300);
        if (again >= 0) ::close(again);
    }
    EXPECT_TRUE(kept);
    EXPECT_EQ(open_service.stop(), 0);
}

}  // namespace
