// Connections that would hold the service: slow clients are closed at their deadline while others
// are served, a stop closes idle connections at once, and the listen address is this machine's
// unless the operator says otherwise.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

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

}  // namespace
