/*
 * Sends server calls with good and bad signatures and checks that each kind of fault gets its own
 * error while the service keeps running. A signature covers the body, a timestamp and a nonce, and
 * the server id that signed must match the one in the body. The second test starts separate
 * processes to cover a secret that is too short and a service run without one.
 */
#include "service/realtime_fixture.hpp"

using namespace marrowby::testing;
using plume::Dictionary;

namespace {

class LocalServiceSignature : public RealtimeSuite {};

TEST_F(LocalServiceSignature, EachBadSignatureHasItsErrorAndTheServiceStaysUp) {
    // Spent once in the accepted heartbeat below, so that its second use in the table counts as a
    // replay.
    const std::string reused = corvane::make_request_nonce();
    ASSERT_EQ(heartbeat(heartbeat_body("srv-sig")).status, 200);
    ASSERT_EQ(signed_post("/api/games/realtime/server/heartbeat", heartbeat_body("srv-sig"), "srv-sig",
                          Signing{REALTIME_SECRET, 0, reused, ""})
                  .status,
              200);

    // Differs from the ordinary heartbeat in capacity alone, so signature and body disagree by one
    // value. The server list at the end still shows 4, so 64 was not taken over.
    Dictionary changed = heartbeat_body("srv-sig");
    changed.set("capacity", 64);
    struct Case {
        const char* what;
        Signing how;
        const char* error;
    };
    // A row departs from a valid call in one respect only, so its error can be traced to that one
    // cause. An empty nonce or body leaves that part at its usual value.
    const Case cases[] = {
        {"wrong secret", {std::string(60, 'w'), 0, "", ""}, "signature_invalid"},
        // Past the 300 s by more than the real seconds a call can take on a busy machine.
        {"310 s behind", {REALTIME_SECRET, -310, "", ""}, "timestamp_out_of_window"},
        {"310 s ahead", {REALTIME_SECRET, 310, "", ""}, "timestamp_out_of_window"},
        {"reused nonce", {REALTIME_SECRET, 0, reused, ""}, "nonce_replayed"},
        {"body changed after signing", {REALTIME_SECRET, 0, "", plume::json_write(changed)}, "signature_invalid"},
    };
    for (const Case& c : cases) {
        const auto r = signed_post("/api/games/realtime/server/heartbeat", heartbeat_body("srv-sig"), "srv-sig", c.how);
        EXPECT_EQ(r.status, 401) << c.what;
        EXPECT_EQ(error_of(r), c.error) << c.what;
    }
    // Within the window either way still passes.
    for (const int64_t off : {-290, 290}) {
        EXPECT_EQ(signed_post("/api/games/realtime/server/heartbeat", heartbeat_body("srv-sig"), "srv-sig",
                              Signing{REALTIME_SECRET, off, "", ""})
                      .status,
                  200)
            << off;
    }

    const auto unsigned_call = calls_->post("/api/games/realtime/server/heartbeat", heartbeat_body("srv-sig"));
    EXPECT_EQ(unsigned_call.status, 401);
    EXPECT_EQ(error_of(unsigned_call), "signature_invalid");
    // Signed, but for another server than the body names.
    const auto other = signed_post("/api/games/realtime/server/heartbeat", heartbeat_body("srv-sig"), "srv-other");
    // 403 and not 401: the signature itself holds, but srv-other may not report for srv-sig.
    EXPECT_EQ(other.status, 403);

    EXPECT_TRUE(service_->running());
    const auto servers = ServiceCalls::record(admin("/_local/realtime/servers", Dictionary()));
    // One server is listed, so the heartbeat signed as srv-other did not register a second.
    ASSERT_EQ(servers.get("servers", plume::Array()).as_array().size(), 1u);
    EXPECT_EQ(servers.get("servers", plume::Array()).as_array()[0].as_dictionary().get("capacity", 0).as_int(), 4);
}

TEST_F(LocalServiceSignature, TheSecretFileDecidesWhetherSignedCallsWork) {
    TempDir dir("marrowby-realtime-secret");
    const std::string short_file = dir.file("short.secret");
    // 47 characters is one below the minimum. The newline makes the file 48 bytes long, so this
    // also shows that the line end does not count towards the length.
    std::ofstream(short_file) << std::string(47, 's') << "\n";
    const auto [code, output] =
        run_to_end(MARROWBY_SERVICE_PROGRAM, {"--data-dir", dir.path() + "/data", "--tls-cert", dir.file("none.pem"),
                                              "--tls-key", dir.file("none.pem"), "--realtime-secret-file", short_file});
    EXPECT_EQ(code, 2);
    // The exit code alone could have another cause, such as the certificate files that were not
    // created; the message ties it to the secret.
    EXPECT_NE(output.find("shorter than 48 characters"), std::string::npos) << output;

    // Without a secret the signed calls are unconfigured, the rest of the service works.
    ServiceProcess plain(MARROWBY_SERVICE_PROGRAM, dir.path() + "/plain");
    ASSERT_TRUE(plain.start());
    // The fixture's calls_ is bound to the suite's own service, so this process needs its own
    // client.
    ServiceCalls calls(plain.client_settings());
    for (const char* path : {"/api/games/realtime/server/heartbeat", "/api/games/realtime/server/admission/consume",
                             "/api/games/marrowby/server/result"}) {
        // The calls are unsigned and share one heartbeat body, yet get 503 instead of 401, so the
        // missing secret is reported before signature or content matter.
        const auto r = calls.post(path, heartbeat_body("srv-x"));
        EXPECT_EQ(r.status, 503) << path;
        EXPECT_EQ(ServiceCalls::record(r).get("error", "").as_string(), "realtime_unconfigured") << path;
    }
}

}  // namespace
