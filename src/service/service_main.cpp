// marrowby_service: the local web service over HTTPS, for local runs and the online tests.
#include <httplib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "kit/kit_common.hpp"
#include "plume/clock.hpp"
#include "plume/files.hpp"
#include "plume/json.hpp"
#include "plume/log.hpp"
#include "service/service_router.hpp"

using namespace marrowby::service;

namespace {

constexpr size_t WORKER_THREADS = 256;
constexpr size_t PIECE_BYTES = 256 << 10;

struct Options {
    std::string data_dir, listen = "127.0.0.1:0", cert, key, website_root = "https://marrowby.test",
                          environment = "sandbox", seed, realtime_secret_file;
};

[[noreturn]] void fail(const std::string& line) {
    std::fprintf(stderr, "marrowby_service: %s\n", line.c_str());
    std::exit(2);
}

Options parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail("option " + flag + " needs a value");
            return argv[++i];
        };
        if (flag == "--data-dir") o.data_dir = value();
        else if (flag == "--listen") o.listen = value();
        else if (flag == "--tls-cert") o.cert = value();
        else if (flag == "--tls-key") o.key = value();
        else if (flag == "--website-root") o.website_root = value();
        else if (flag == "--environment") o.environment = value();
        else if (flag == "--seed") o.seed = value();
        else if (flag == "--realtime-secret-file") o.realtime_secret_file = value();
        else fail("unknown option " + flag);
    }
    if (o.data_dir.empty()) fail("--data-dir DIR is required");
    if (o.cert.empty() || o.key.empty()) fail("--tls-cert FILE and --tls-key FILE are required");
    if (o.environment != "sandbox" && o.environment != "live") fail("--environment must be sandbox or live");
    while (!o.website_root.empty() && o.website_root.back() == '/') o.website_root.pop_back();
    if (o.website_root.rfind("https://", 0) != 0 || o.website_root.size() <= 8) {
        fail("--website-root must be an https address");
    }
    return o;
}

// host:port, the port 0..65535.
std::pair<std::string, int> split_listen(const std::string& listen) {
    const size_t colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0) fail("--listen must be HOST:PORT");
    const std::string port_text = listen.substr(colon + 1);
    if (port_text.empty() || port_text.size() > 5 || port_text.find_first_not_of("0123456789") != std::string::npos) {
        fail("--listen must be HOST:PORT");
    }
    const int port = std::atoi(port_text.c_str());
    if (port > 65535) fail("--listen port out of range");
    return {listen.substr(0, colon), port};
}

// The operator's token: made once, readable by the owner only.
std::string admin_token(const std::string& data_dir) {
    const std::string path = data_dir + "/admin.token";
    if (!plume::file_exists(path)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            const std::string token = random_token(32) + "\n";
            const bool written = ::write(fd, token.data(), token.size()) == ssize_t(token.size());
            ::fsync(fd);
            ::close(fd);
            if (!written) fail("cannot write " + path);
        }
    }
    ::chmod(path.c_str(), 0600);
    auto text = plume::read_text_file(path);
    if (!text) fail("cannot read " + path);
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r' || text->back() == ' ')) text->pop_back();
    if (text->size() < 32) fail(path + " holds no usable token");
    return *text;
}

void apply_seed(ServiceContext& context, const Options& options, const std::string& release_version) {
    plume::Dictionary seed;
    if (!options.seed.empty()) {
        const auto text = plume::read_text_file(options.seed);
        if (!text) fail("cannot read the seed file " + options.seed);
        const plume::JsonParseResult parsed = plume::json_parse(*text);
        if (!parsed.ok || !parsed.value.is_dictionary()) fail("the seed file is not a JSON object: " + parsed.error);
        seed = parsed.value.as_dictionary();
    }
    context.db->transaction([&](sqlite3* db) {
        // Without releases of its own the service knows the current build only.
        Statement any(db, "SELECT 1 FROM releases LIMIT 1");
        if (!any.step() && !seed.has("releases")) {
            for (const char* platform : {"linux", "windows", "android"}) {
                plume::Dictionary row;
                row.set("platform", platform);
                row.set("version", release_version);
                row.set("channel", options.environment == "live" ? "stable" : "sandbox");
                row.set("download_url", options.website_root + "/download/marrowby/" + platform);
                row.set("release_url", options.website_root + "/releases/marrowby/" + release_version);
                row.set("windows_signed", std::string(platform) == "windows");
                upsert_release(db, row);
            }
        }
        const plume::Array releases = seed.get("releases", plume::Array()).as_array();
        for (size_t i = 0; i < releases.size(); ++i) {
            if (auto e = upsert_release(db, releases[i].as_dictionary())) fail("seed release: " + e->error);
        }
        const plume::Array packs = seed.get("packs", plume::Array()).as_array();
        for (size_t i = 0; i < packs.size(); ++i) {
            if (auto e = upsert_pack(db, packs[i].as_dictionary())) fail("seed pack: " + e->error);
        }
    });
}

thread_local std::chrono::steady_clock::time_point request_started;
std::atomic<bool> stopping{false};

bool is_loopback(const std::string& address) {
    return address == "127.0.0.1" || address == "::1" || address.rfind("127.", 0) == 0 || address == "::ffff:127.0.0.1";
}

ServiceRequest to_service_request(const httplib::Request& req) {
    ServiceRequest r;
    r.method = req.method;
    r.path = req.path;
    for (const auto& [k, v] : req.params) r.query.emplace(k, v);
    for (const auto& [k, v] : req.headers) r.headers.emplace_back(k, v);
    r.body = req.body;
    r.from_loopback = is_loopback(req.remote_addr);
    return r;
}

void send_file(const FileBody& file, httplib::Response& res, const std::string& content_type) {
    auto stream = std::make_shared<FILE*>(std::fopen(file.path.c_str(), "rb"));
    if (!*stream) {
        res.status = 404;
        res.set_content(R"({"ok":false,"error":"pack_unavailable"})", "application/json");
        return;
    }
    std::fseek(*stream, long(file.offset), SEEK_SET);
    const int64_t length = file.length + file.extra_bytes;
    res.set_content_provider(
        size_t(length), content_type,
        [stream, file, length](size_t offset, size_t, httplib::DataSink& sink) {
            static const std::vector<char> zeros(4096, 0);
            if (int64_t(offset) >= file.length) {
                // Past the file: the misbehaving grant's extra bytes.
                const size_t n = std::min(zeros.size(), size_t(length - int64_t(offset)));
                return sink.write(zeros.data(), n);
            }
            if (file.stall && offset > 0) {
                // Hold the connection silent well past any client's idle time-out.
                for (int i = 0; i < 450 && !stopping.load() && sink.is_writable(); ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                return false;
            }
            std::vector<char> piece(size_t(std::min<int64_t>(PIECE_BYTES, file.length - int64_t(offset))));
            const size_t got = std::fread(piece.data(), 1, piece.size(), *stream);
            if (got == 0) return false;
            return sink.write(piece.data(), got);
        },
        [stream](bool) {
            if (*stream) std::fclose(*stream);
            *stream = nullptr;
        });
}

}  // namespace

int main(int argc, char** argv) {
    // SIGTERM and SIGINT are taken by one thread that stops the server; no other thread (workers,
    // the storage's checkpointer) ever sees them, so it is blocked before any thread starts.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    const Options options = parse_options(argc, argv);
    const auto [host, port] = split_listen(options.listen);
    std::string realtime_secret;
    if (!options.realtime_secret_file.empty()) {
        const auto secret = plume::read_text_file(options.realtime_secret_file);
        if (!secret) fail("cannot read the realtime secret file " + options.realtime_secret_file);
        if (!corvane::secret_is_usable(*secret)) {
            fail("the realtime secret in " + options.realtime_secret_file + " is shorter than " +
                 std::to_string(corvane::MIN_SECRET_CHARACTERS) + " characters");
        }
        realtime_secret = corvane::secret_key_text(*secret);
    }
    if (!plume::make_dirs(options.data_dir) || !plume::make_dirs(options.data_dir + "/packs")) {
        fail("cannot make the data folder " + options.data_dir);
    }
    if (!plume::file_exists(options.cert) || !plume::file_exists(options.key)) {
        fail("the certificate or key file does not exist");
    }

    ServiceContext context;
    context.config.data_dir = options.data_dir;
    context.config.website_root = options.website_root;
    context.config.environment = options.environment;
    context.config.release_version = MARROWBY_SERVICE_RELEASE_VERSION;
    context.config.admin_token_hash = hash_secret(admin_token(options.data_dir));
    context.config.realtime_secret = realtime_secret;
    context.now = [&context] { return plume::system_clock()->unix_seconds() + context.clock_shift.load(); };
    std::string error;
    context.db = ServiceDb::open(options.data_dir + "/service.db", service_migrations(), error);
    if (!context.db) fail("cannot open " + options.data_dir + "/service.db: " + error);
    apply_seed(context, options, context.config.release_version);
    context.verifier = make_realtime_verifier(context);

    Router router(context);
    register_all_families(router);

    httplib::SSLServer server(options.cert.c_str(), options.key.c_str());
    if (!server.is_valid()) fail("the TLS certificate or key cannot be used");
    // A keep-alive connection holds a worker for its whole life.
    server.new_task_queue = [] { return new httplib::ThreadPool(WORKER_THREADS); };
    server.set_keep_alive_max_count(100000);
    // Replies leave in pieces (head, body); Nagle would hold the last one for the peer's delayed ACK.
    server.set_tcp_nodelay(true);
    server.set_keep_alive_timeout(10);
    server.set_payload_max_length(SAVE_UPLOAD_BODY_CAP + (64 << 10));
    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        request_started = std::chrono::steady_clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    auto handle = [&router](const httplib::Request& req, httplib::Response& res) {
        // Ranges are the pack call's own business.
        const_cast<httplib::Request&>(req).ranges.clear();
        const ServiceReply reply = router.dispatch(to_service_request(req));
        res.status = reply.status;
        for (const auto& [k, v] : reply.headers) res.set_header(k.c_str(), v);
        if (reply.file) {
            send_file(*reply.file, res, reply.content_type);
        } else {
            res.set_content(reply.body, reply.content_type.c_str());
        }
    };
    // Every path and method reaches the router, which answers unknown ones in the envelope.
    const char* any_path = ".*";
    server.Get(any_path, handle);
    server.Post(any_path, handle);
    server.Put(any_path, handle);
    server.Delete(any_path, handle);
    server.Patch(any_path, handle);
    server.Options(any_path, handle);
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            const char* error = res.status == 413 ? "body_too_large" : res.status == 404 ? "not_found" : "bad_request";
            res.set_content(std::string(R"({"ok":false,"error":")") + error + "\"}", "application/json");
        }
    });
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        const auto ms =
            request_started.time_since_epoch().count() == 0
                ? 0.0
                : std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - request_started).count();
        char line[512];
        std::snprintf(
            line, sizeof line, "MARROWBY_SERVICE | %s %s | %d | %.1f ms", plume::log_safe_text(req.method, 16).c_str(),
            valid_utf8(req.path) ? plume::log_safe_text(req.path, 160).c_str() : "(not UTF-8)", res.status, ms);
        plume::print(line);
    });

    const int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
    if (bound <= 0) fail("cannot listen on " + options.listen);

    std::thread signal_thread([&server, signals] {
        int got = 0;
        sigwait(&signals, &got);
        stopping = true;
        server.stop();
    });
    std::printf("MARROWBY_SERVICE | ready | https://%s:%d\n", host.c_str(), bound);
    std::fflush(stdout);
    server.listen_after_bind();
    if (!stopping) {
        // The listener ended by itself: let the signal thread go too.
        stopping = true;
        pthread_kill(signal_thread.native_handle(), SIGTERM);
    }
    signal_thread.join();
    plume::print("MARROWBY_SERVICE | stopped");
    return 0;
}
