// marrowby_service: the local web service over HTTPS, for local runs and the online tests.
#include <httplib.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "kit/kit_common.hpp"
#include "plume/bytes_codec.hpp"
#include "plume/clock.hpp"
#include "plume/files.hpp"
#include "plume/json.hpp"
#include "plume/log.hpp"
#include "service/connection_guard.hpp"
#include "service/service_router.hpp"

using namespace marrowby::service;

namespace {

constexpr size_t PIECE_BYTES = 256 << 10;
// Bodies being read or worked on at once, in bytes; a body that would pass it waits for none and
// is refused with 503, so memory stays bounded whatever the number of uploads.
constexpr size_t BODY_BYTES_IN_FLIGHT = 8 << 20;
constexpr int BUSY_RETRY_AFTER_S = 1;
// Storage past its time goes on this beat.
constexpr std::chrono::seconds PRUNE_INTERVAL{10};
// A stop waits this long for replies under way, then closes them too.
constexpr std::chrono::milliseconds STOP_GRACE{500};

struct Options {
    std::string data_dir, listen = "127.0.0.1:0", cert, key, website_root = "https://marrowby.test",
                          environment = "sandbox", seed, realtime_secret_file;
    bool public_listen = false;
};

// Openings the kernel queues for the listener before it accepts them.
constexpr int LISTEN_BACKLOG = 1024;

// Each worker holds one keep-alive connection for its life, so the pool is the number of clients
// served at once (a full pool's idle connections give their workers to those waiting); memory is
// bounded by the body budget, not by the pool.
size_t worker_threads() {
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<size_t>(cores * 16, 64, 256);
}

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
        else if (flag == "--public") o.public_listen = true;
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
    const plume::Array accounts = seed.get("accounts", plume::Array()).as_array();
    for (size_t i = 0; i < accounts.size(); ++i) {
        try {
            put_account(context, accounts[i].as_dictionary());
        } catch (const CallError& e) {
            fail("seed account " + std::to_string(i) + ": " + e.error);
        }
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
    return address == "127.0.0.1" || address == "::1" || address.rfind("127.", 0) == 0 ||
           address.rfind("::ffff:127.", 0) == 0;
}

// Whether a listen host is this machine only: a loopback address or "localhost".
bool is_loopback_host(const std::string& host) { return host == "localhost" || is_loopback(host); }

// The body moves in: it is read once and never copied.
ServiceRequest to_service_request(const httplib::Request& req, std::string body) {
    ServiceRequest r;
    r.method = req.method;
    r.path = req.path;
    for (const auto& [k, v] : req.params) r.query.emplace(k, v);
    for (const auto& [k, v] : req.headers) r.headers.emplace_back(k, v);
    r.body = std::move(body);
    r.from_loopback = is_loopback(req.remote_addr);
    r.remote_address = req.remote_addr;
    return r;
}

// Bytes of bodies in flight, taken before a body is read and given back when its reply is made.
class BodyBudget {
public:
    explicit BodyBudget(size_t total) : left_(total) {}
    bool take(size_t bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (bytes > left_) return false;
        left_ -= bytes;
        return true;
    }
    void give(size_t bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        left_ += bytes;
    }

private:
    std::mutex mutex_;
    size_t left_;
};

// The pool of workers, each connection's work run under the guard.
class GuardedPool : public httplib::TaskQueue {
public:
    GuardedPool(size_t threads, ConnectionGuard& guard) : pool_(threads), guard_(guard) {}
    void enqueue(std::function<void()> work) override {
        guard_.connection_queued();
        pool_.enqueue([this, work = std::move(work)] { guard_.run_connection(work); });
    }
    void shutdown() override { pool_.shutdown(); }

private:
    httplib::ThreadPool pool_;
    ConnectionGuard& guard_;
};

// The expired rows of every table, on a timer (and once at start).
class Pruner {
public:
    explicit Pruner(ServiceContext& context) : context_(context), thread_([this] { run(); }) {}
    ~Pruner() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!ending_) {
            lock.unlock();
            try {
                prune_expired(context_);
            } catch (const StorageError& e) {
                plume::print(std::string("MARROWBY_SERVICE | prune failed | ") + e.what());
            }
            lock.lock();
            wake_.wait_for(lock, PRUNE_INTERVAL, [this] { return ending_; });
        }
    }
    ServiceContext& context_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool ending_ = false;
    std::thread thread_;
};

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

    // Everything the service writes (its database holds every save) is its user's alone.
    ::umask(0077);
    // Large bodies and their parsed trees come and go: blocks past 256 KiB are mapped and given
    // back on free (not kept in an arena once one was freed), and a few arenas serve all workers,
    // so the memory of a burst of uploads returns to the system.
    ::mallopt(M_MMAP_THRESHOLD, 256 << 10);
    ::mallopt(M_ARENA_MAX, 4);
    const Options options = parse_options(argc, argv);
    const auto [host, port] = split_listen(options.listen);
    if (!is_loopback_host(host) && !options.public_listen) {
        fail("--listen " + options.listen +
             " is reachable from the network: add --public to serve other machines, or listen on 127.0.0.1");
    }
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
    // A folder or database of an earlier run may have been made readable by others.
    for (const std::string& path : {options.data_dir, options.data_dir + "/packs"}) ::chmod(path.c_str(), 0700);
    for (const char* name : {"/service.db", "/service.db-wal", "/service.db-shm"}) {
        const std::string path = options.data_dir + name;
        if (plume::file_exists(path)) ::chmod(path.c_str(), 0600);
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
    const size_t workers = worker_threads();
    GuardLimits limits;
    limits.workers = workers;
    ConnectionGuard guard{limits};
    guard.attach(server.ssl_context());
    server.new_task_queue = [workers, &guard] { return new GuardedPool(workers, guard); };
    server.set_keep_alive_max_count(1000);
    // Replies leave in pieces (head, body); Nagle would hold the last one for the peer's delayed ACK.
    server.set_tcp_nodelay(true);
    server.set_keep_alive_timeout(5);
    server.set_read_timeout(5);
    server.set_write_timeout(10);
    server.set_payload_max_length(SAVE_UPLOAD_BODY_CAP + (64 << 10));
    server.set_pre_routing_handler([&guard](const httplib::Request&, httplib::Response&) {
        request_started = std::chrono::steady_clock::now();
        guard.headers_read();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    thread_local bool close_after_reply = false;
    auto reply_with = [&router, &guard](const httplib::Request& req, httplib::Response& res, std::string body) {
        guard.body_read();
        // Ranges are the pack call's own business.
        const_cast<httplib::Request&>(req).ranges.clear();
        const ServiceReply reply = router.dispatch(to_service_request(req, std::move(body)));
        res.status = reply.status;
        for (const auto& [k, v] : reply.headers) res.set_header(k.c_str(), v);
        if (reply.file) {
            send_file(*reply.file, res, reply.content_type);
        } else {
            res.set_content(reply.body, reply.content_type.c_str());
        }
    };
    auto refuse = [](httplib::Response& res, int status, const char* error) {
        res.status = status;
        // The body was left unread: the connection cannot carry another request.
        res.set_header("Connection", "close");
        close_after_reply = true;
        res.set_content(std::string(R"({"ok":false,"error":")") + error + "\"}", "application/json");
    };
    auto without_body = [reply_with](const httplib::Request& req, httplib::Response& res) {
        reply_with(req, res, std::string());
    };
    // Bodies are read here, once, into a string of their declared size, and only while the budget
    // of bodies in flight holds them.
    BodyBudget budget(BODY_BYTES_IN_FLIGHT);
    auto with_body = [reply_with, refuse, &budget](const httplib::Request& req, httplib::Response& res,
                                                   const httplib::ContentReader& read) {
        constexpr size_t cap = SAVE_UPLOAD_BODY_CAP + (64 << 10);
        const std::string declared_text = req.get_header_value("Content-Length");
        const bool declared = !declared_text.empty();
        const uint64_t length = declared ? std::strtoull(declared_text.c_str(), nullptr, 10) : cap;
        if (length > cap) return refuse(res, 413, "body_too_large");
        const size_t weight = std::max<size_t>(size_t(length), 1);
        if (!budget.take(weight)) {
            // Read past without keeping it, so the client gets to read the answer and may keep the
            // connection.
            if (!read([](const char*, size_t) { return true; })) return refuse(res, 413, "body_too_large");
            res.status = 503;
            res.set_header("Retry-After", std::to_string(BUSY_RETRY_AFTER_S));
            res.set_content(R"({"ok":false,"error":"service_busy"})", "application/json");
            return;
        }
        std::string body;
        body.reserve(declared ? size_t(length) : 0);
        const bool read_whole = read([&](const char* data, size_t size) {
            if (body.size() + size > cap) return false;
            body.append(data, size);
            return true;
        });
        if (!read_whole) {
            budget.give(weight);
            return refuse(res, 413, "body_too_large");
        }
        reply_with(req, res, std::move(body));
        budget.give(weight);
        // A large body's pages go back to the system now, not at some later allocation.
        if (weight > (256 << 10)) ::malloc_trim(0);
    };
    // Every path and method reaches the router, which answers unknown ones in the envelope.
    const char* any_path = ".*";
    server.Get(any_path, without_body);
    server.Post(any_path, with_body);
    server.Put(any_path, with_body);
    server.Delete(any_path, with_body);
    server.Patch(any_path, with_body);
    server.Options(any_path, without_body);
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            const char* error = res.status == 413 ? "body_too_large" : res.status == 404 ? "not_found" : "bad_request";
            res.set_content(std::string(R"({"ok":false,"error":")") + error + "\"}", "application/json");
        }
    });
    server.set_logger([&guard](const httplib::Request& req, const httplib::Response& res) {
        guard.reply_sent(close_after_reply);
        close_after_reply = false;
        const auto ms =
            request_started.time_since_epoch().count() == 0
                ? 0.0
                : std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - request_started).count();
        char line[512];
        std::snprintf(line, sizeof line, "MARROWBY_SERVICE | %s %s | %d | %.1f ms",
                      plume::log_safe_text(req.method, 16).c_str(),
                      plume::is_valid_utf8(req.path) ? plume::log_safe_text(req.path, 160).c_str() : "(not UTF-8)",
                      res.status, ms);
        plume::print(line);
    });

    // The library listens with a queue of 5: past it, the openings of a burst of clients (a crew's
    // allocations at once, or every worker busy) are dropped and each waits out the kernel's retry
    // of a second or more, so the queue is raised once the socket is bound. SO_REUSEADDR in place
    // of the library's SO_REUSEPORT: a second service on a taken port fails to start rather than
    // being handed part of its connections.
    int listen_socket = -1;
    server.set_socket_options([&listen_socket](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listen_socket = sock;
    });
    const int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
    if (bound <= 0 || ::listen(listen_socket, LISTEN_BACKLOG) != 0) fail("cannot listen on " + options.listen);

    Pruner pruner(context);
    std::atomic<bool> listen_over{false};
    std::thread signal_thread([&server, &guard, &listen_over, signals] {
        int got = 0;
        sigwait(&signals, &got);
        stopping = true;
        // Idle keep-alive connections go at once, replies under way get a moment.
        guard.stop(STOP_GRACE);
        // The listener's stop acts only on a running accept loop: a signal that lands between the
        // ready line and the loop's start would be lost, so it is repeated until the loop is over.
        while (!listen_over) {
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    if (!is_loopback_host(host)) {
        std::printf("MARROWBY_SERVICE | public | reachable from the network on %s:%d\n", host.c_str(), bound);
    }
    std::printf("MARROWBY_SERVICE | ready | https://%s:%d\n", host.c_str(), bound);
    std::fflush(stdout);
    server.listen_after_bind();
    listen_over = true;
    if (!stopping) {
        // The listener ended by itself: let the signal thread go too.
        stopping = true;
        pthread_kill(signal_thread.native_handle(), SIGTERM);
    }
    signal_thread.join();
    plume::print("MARROWBY_SERVICE | stopped");
    return 0;
}
