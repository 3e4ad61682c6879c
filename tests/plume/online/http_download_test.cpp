/*
 * Tests the streaming download, which blocks its caller and hands over the response head first and
 * then the body in pieces. The fixture's server offers a file of known bytes, a body that trickles
 * and an address that stays silent. The tests cover resuming with a range, stopping through an
 * abort flag, and telling failures apart. In those failures the head's status shows how far things
 * came: 0 means that no head arrived.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "plume/http.hpp"
#include "support/https_test_server.hpp"

using namespace plume;
using marrowby::testing::HttpsTestServer;

namespace {

std::string pack_bytes() {
    std::string s(100000, '\0');
    // The pattern repeats only every 256 bytes, so a body starting at the wrong offset shows. Byte
    // 0 is 7, while byte 40000 is (40000 * 131 + 7) & 0xff = 199, so a resume that began again
    // from the start would differ at once.
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * 131 + 7) & 0xff);
    return s;
}

// A loopback port with nothing listening on it.
int closed_port() {
    // The address leaves the port at 0, so bind lets the system pick a free one and getsockname
    // reads it back. Closing the socket leaves a port number on which nothing ever listened.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

class HttpDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& http = server.http();
        // The pack; the server answers "Range: bytes=N-" itself, with 206 and Content-Range.
        http.Get("/pack", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(pack, "application/octet-stream");
        });
        // A body that trickles in 1 KiB pieces, for as long as the client stays.
        http.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
            // The promised length is 1 MiB, or 1024 pieces with a 5 ms pause before each: more
            // than 5 seconds in all, so the tests that use it always interrupt it.
            res.set_content_provider(1 << 20, "application/octet-stream",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         const std::string piece(1024, 'z');
                                         std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                         // The piece is cut to what remains, because writing past
                                         // the promised length would break the reply's framing.
                                         sink.write(piece.data(), std::min<size_t>(piece.size(), (1 << 20) - offset));
                                         return true;
                                     });
        });
        http.Get("/silent", [this](const httplib::Request&, httplib::Response& res) {
            server.hold();
            res.set_content("late", "text/plain");
        });
        ASSERT_TRUE(server.start());
    }

    DownloadResult run(const HttpDownloadRequest& request, std::string& body, const std::atomic<bool>* abort = nullptr,
                       HttpSettings settings = {}) {
        // Empty `connect_to` means that the caller gave no settings of its own, so the fixture's
        // server is used. The `{}` entries in the failure table depend on this.
        if (settings.connect_to.empty()) settings = server.client_settings();
        return HttpDownload(settings).run(
            request,
            [&](const DownloadHead& head) {
                heads_seen.push_back(head.status);
                // The head comes before any body byte.
                EXPECT_TRUE(body.empty());
                return true;
            },
            [&](const char* data, size_t n) {
                body.append(data, n);
                return true;
            },
            abort);
    }

    HttpsTestServer server;
    const std::string pack = pack_bytes();
    std::vector<int> heads_seen;
};

}  // namespace

TEST_F(HttpDownloadTest, ResumeWithRangeGetsTheRestAndItsHead) {
    HttpDownloadRequest request;
    request.url = HttpsTestServer::url("/pack?game_key=marrowby");
    request.headers = {{"Accept", "application/octet-stream"}, {"Range", "bytes=40000-"}};
    std::string body;
    const DownloadResult r = run(request, body);
    ASSERT_EQ(r.outcome, DownloadOutcome::COMPLETED) << download_outcome_name(r.outcome);
    EXPECT_EQ(r.head.status, 206);
    // From byte 40000 to the end of 100000 leaves 60000 bytes. The last position in Content-Range
    // is inclusive, hence 99999.
    EXPECT_EQ(r.head.content_length, 60000);
    EXPECT_EQ(r.head.content_range, "bytes 40000-99999/100000");
    EXPECT_TRUE(body == pack.substr(40000));
    EXPECT_EQ(r.body_bytes, 60000);
    EXPECT_EQ(heads_seen, std::vector<int>{206});

    // Without the range: the whole file and status 200.
    request.headers.pop_back();
    // `run` appends to the body and expects it to be empty when the head arrives, so it must be
    // cleared before it is used again.
    body.clear();
    const DownloadResult whole = run(request, body);
    EXPECT_EQ(whole.head.status, 200);
    EXPECT_EQ(whole.head.content_length, 100000);
    EXPECT_TRUE(body == pack);
}

TEST_F(HttpDownloadTest, AbortFlagStopsMidBody) {
    HttpDownloadRequest request;
    request.url = HttpsTestServer::url("/trickle");
    std::atomic<bool> abort{false};
    std::string body;
    const DownloadResult r = HttpDownload(server.client_settings())
                                 .run(
                                     request, [](const DownloadHead&) { return true; },
                                     [&](const char* data, size_t n) {
                                         body.append(data, n);
                                         // The callback still returns true after setting the flag,
                                         // so it is the flag that ends the transfer and not the
                                         // callback's answer.
                                         if (body.size() >= 8192) abort = true;
                                         return true;
                                     },
                                     &abort);
    EXPECT_EQ(r.outcome, DownloadOutcome::ABORTED) << download_outcome_name(r.outcome);
    EXPECT_EQ(r.head.status, 200);
    EXPECT_GE(body.size(), 8192u);
    EXPECT_LT(body.size(), size_t{1} << 20);
}

TEST_F(HttpDownloadTest, FailuresAreToldApartByHowFarTheTransferCame) {
    HttpDownloadRequest silent;
    silent.url = HttpsTestServer::url("/silent");
    silent.response_timeout_ms = 300;
    HttpDownloadRequest capped;
    capped.url = HttpsTestServer::url("/pack");
    // One byte less than the pack's 100000, so the limit is passed only at the very end.
    capped.max_body_bytes = 99999;
    HttpDownloadRequest stalled;
    stalled.url = HttpsTestServer::url("/trickle");
    // Bytes keep arriving here, so the transfer is never silent; only the limit on its whole
    // duration can end it.
    stalled.total_timeout_ms = 300;
    HttpDownloadRequest nowhere;
    nowhere.url = HttpsTestServer::url("/pack");
    HttpSettings nowhere_settings = server.client_settings();
    // Sends connections meant for the URL's host and port to the closed port instead. Being
    // non-empty, it also keeps `run` from putting the working server's settings in its place.
    nowhere_settings.connect_to = {"marrowby.test:443:127.0.0.1:" + std::to_string(closed_port())};

    struct Case {
        const char* name;
        HttpDownloadRequest request;
        HttpSettings settings;
        DownloadOutcome outcome;
        int status;
    };
    const Case cases[] = {
        {"server never answers", silent, {}, DownloadOutcome::RESPONSE_TIMEOUT, 0},
        {"more bytes than allowed", capped, {}, DownloadOutcome::BYTE_LIMIT, 200},
        {"too slow overall", stalled, {}, DownloadOutcome::TOTAL_TIMEOUT, 200},
        {"nothing listening", nowhere, nowhere_settings, DownloadOutcome::CONNECT_FAILED, 0},
    };
    for (const Case& c : cases) {
        std::string body;
        const auto started = std::chrono::steady_clock::now();
        const DownloadResult r = run(c.request, body, nullptr, c.settings);
        EXPECT_EQ(r.outcome, c.outcome) << c.name << ": " << download_outcome_name(r.outcome);
        EXPECT_EQ(r.head.status, c.status) << c.name;
        // The whole trickle needs over 5 seconds, so finishing sooner shows that the limit stopped
        // it.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.name;
    }
}
