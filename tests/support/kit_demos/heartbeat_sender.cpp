// A stand-in game server for the service's chain test: it announces itself to the registry with a
// signed heartbeat every interval until SIGTERM, then sends its offline drain notice and ends.
//   heartbeat_sender --port P --ca FILE --secret-file F --server-id ID --endpoint E
//                    [--region R] [--capacity N] [--interval-ms MS]
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "kit/kit_common.hpp"
#include "kit/signed_request.hpp"
#include "plume/files.hpp"
#include "plume/http.hpp"
#include "plume/json.hpp"

namespace {

// Set by the SIGTERM handler and polled by the loops in main.
std::atomic<bool> stopping{false};

int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// One signed post, serviced until it is done; the HTTP status (0 when none came).
int post_signed(plume::HttpClient& client, const std::string& secret, const std::string& server_id,
                const std::string& path, const plume::Dictionary& body) {
    // Serialised once, so the signature covers exactly the bytes that are sent as the body.
    const std::string text = plume::json_write(body);
    plume::HttpRequest request;
    request.method = "POST";
    request.url = "https://marrowby.test" + path;
    request.headers = corvane::signed_request_headers(secret, server_id, text, unix_now());
    request.body = text;
    request.timeout_ms = 10000;
    // -1 means still in flight; the callback puts 0 or the HTTP status here, and either ends the
    // loop below.
    int status = -1;
    const int64_t id = client.request(std::move(request),
                                      [&](const plume::HttpResponse& r) { status = r.completed() ? r.status : 0; });
    // No request is pending for id 0, so waiting for its callback could go on forever.
    if (id == 0) return 0;
    while (status < 0) {
        client.service_frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::string port, ca, secret_file, server_id, endpoint, region = "eu";
    int64_t capacity = 4, interval_ms = 1000;
    // Flags are read in pairs, and an unknown flag is skipped with its value. A last flag without
    // a value is ignored: with `--port 8443 --ca`, argc is 4, so i = 1 reads the port and i = 3
    // ends the loop with ca still empty.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--port") port = value;
        else if (flag == "--ca") ca = value;
        else if (flag == "--secret-file") secret_file = value;
        else if (flag == "--server-id") server_id = value;
        else if (flag == "--endpoint") endpoint = value;
        else if (flag == "--region") region = value;
        else if (flag == "--capacity") capacity = std::atoll(value.c_str());
        else if (flag == "--interval-ms") interval_ms = std::atoll(value.c_str());
    }
    // A file that cannot be read becomes empty text, so it meets the same usability check as a bad
    // secret.
    const std::string secret = corvane::secret_key_text(plume::read_text_file(secret_file).value_or(""));
    if (port.empty() || server_id.empty() || !corvane::secret_is_usable(secret)) {
        std::fprintf(stderr, "heartbeat_sender: --port, --server-id and a usable --secret-file are required\n");
        return 2;
    }
    ::signal(SIGTERM, [](int) { stopping = true; });
    plume::HttpSettings settings;
    settings.ca_file = ca;
    // Only the connection is redirected to loopback; the URL keeps the name marrowby.test, which
    // the server's certificate is checked against.
    settings.connect_to.push_back("marrowby.test:443:127.0.0.1:" + port);
    plume::HttpClient client(settings);

    plume::Dictionary body;
    body.set("server_id", server_id);
    body.set("game_key", "marrowby");
    body.set("region_id", region);
    body.set("endpoint", endpoint);
    body.set("transport", "enet_udp");
    body.set("protocol_version", "marrowby-v1");
    body.set("status", "online");
    body.set("capacity", capacity);
    body.set("current_sessions", 0);
    body.set("tick_rate", 30);
    body.set("snapshot_rate", 15);
    body.set("build_version", "demo");
    plume::Dictionary metadata;
    // Taken once before the loop, so each heartbeat repeats the same start time; only the signed
    // headers get a new time per post.
    metadata.set("process_started_unix", unix_now());
    metadata.set("pending_admissions", 0);
    body.set("metadata", metadata);

    while (!stopping) {
        // The status is printed but not acted on: a failed heartbeat is simply followed by the
        // next one.
        const int status = post_signed(client, secret, server_id, "/api/games/realtime/server/heartbeat", body);
        std::printf("HEARTBEAT_SENDER | heartbeat | server=%s | http=%d\n", server_id.c_str(), status);
        std::fflush(stdout);
        // Sleeps in 10 ms slices so that SIGTERM cuts a long interval short. The wait rounds up to
        // whole slices (25 gives three, 30 ms), and the time the post took comes on top.
        for (int64_t waited = 0; waited < interval_ms && !stopping; waited += 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    plume::Dictionary drain;
    drain.set("server_id", server_id);
    drain.set("offline", true);
    // Sent only after the loop has ended, so a heartbeat in flight at SIGTERM finishes first and
    // the drain is the last post.
    const int status = post_signed(client, secret, server_id, "/api/games/realtime/server/drain", drain);
    std::printf("HEARTBEAT_SENDER | drain | server=%s | http=%d\n", server_id.c_str(), status);
    // Only a 200 for the drain counts as success; earlier heartbeat results do not affect the exit
    // code.
    return status == 200 ? 0 : 1;
}
