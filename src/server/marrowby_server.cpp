/*
 * Boots the server node and keeps it running until it is told to stop. boot() loads the authority
 * library first, then opens the native UDP listener and last the browser one; failure of either of
 * the first two ends the boot, while without the third the server runs on for native players. The
 * listeners' signals lead into the handler methods, and _fixed_step does the timed work: admission
 * deadlines, the drain file, stop signals, and each lobby's expiry, world step and result post.
 * Signal handlers merely set atomics, so draining and stopping happen on that step.
 */
#include "server/marrowby_server.hpp"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "game/build_environment.hpp"
#include "game/protocol/marrowby_protocol.hpp"
#include "kit/dedicated_server.hpp"
#include "kit/kit_common.hpp"
#include "kit/server_admission_client.hpp"
#include "kit/website.hpp"
#include "plume/files.hpp"
#include "plume/format.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"
#include "plume/os.hpp"
#include "plume/resources.hpp"
#include "plume/versioned_library.hpp"
#include "server/marrowby_websocket_gateway.hpp"

namespace marrowby {

namespace {

// What the signal handlers saw; the fixed-rate step acts on it.
std::atomic<int> g_sigterm_count{0};
std::atomic<bool> g_sigint_seen{false};

// Does nothing beyond atomic writes, because a signal can interrupt the process at any point, even
// inside an allocation or a print. SIGTERM is counted since the second one means something else
// than the first; for SIGINT a flag is enough.
extern "C" void on_stop_signal(int signal_number) {
    if (signal_number == SIGTERM) g_sigterm_count.fetch_add(1);
    else g_sigint_seen.store(true);
}

void install_stop_signal_handlers() {
    // Zeroed flags leave the handler installed after it has run, so a second SIGTERM is counted
    // too and does not end the process by default action.
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// A whole number above 0, else 0 (missing, not a number, zero or negative).
int64_t positive_int(const std::string& text) {
    const std::string t = plume::strip_edges(text);
    // Callers take 0 as not set, so a mistyped number gets the default and does not stop the boot.
    if (t.empty() || !plume::is_valid_int_text(t)) return 0;
    const int64_t value = plume::Variant(t).as_int(0);
    return value > 0 ? value : 0;
}

// Added to the signal number, as shells report a process ended by a signal: SIGINT gives 130 and
// SIGTERM gives 143.
constexpr int STOP_EXIT_CODE_BASE = 128;

// This machine's name as it may stand in a server id: lower-case ASCII letters, digits and "-",
// "local" when there is none.
std::string host_label() {
    char name[256] = {};
    // One byte less than the buffer is offered, so the zeroed last byte ends the text even if the
    // name was cut. A failed call leaves an empty name, which becomes "local".
    if (::gethostname(name, sizeof(name) - 1) != 0) name[0] = '\0';
    std::string label;
    // The limit of 40 counts kept characters, not those read. "Web_01-.lan" gives "web01": the
    // underscore is skipped, the dot ends the loop and the hyphen left at the end is removed.
    for (const char* c = name; *c && label.size() < 40; ++c) {
        const char lower = (*c >= 'A' && *c <= 'Z') ? static_cast<char>(*c - 'A' + 'a') : *c;
        if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == '-') label += lower;
        else if (lower == '.') break;  // the first label of a qualified name
    }
    while (!label.empty() && label.back() == '-') label.pop_back();
    return label.empty() ? "local" : label;
}

// What a heartbeat failure reason means to an operator, or "" when it speaks for itself.
std::string heartbeat_failure_in_words(const std::string& reason, const std::string& registry_root) {
    if (reason == "server_auth_secret_missing_or_too_short")
        return "no signing secret of at least 48 characters in GAME_REALTIME_SERVER_AUTH_SECRET or the file named "
               "by GAME_REALTIME_SERVER_AUTH_SECRET_FILE";
    if (reason == "registry_api_base_url_missing") return "no registry root: set GAME_SERVER_API_BASE_URL";
    int result = -1, http = -1;
    // Both numbers must be found; any other reason returns an empty text and is logged without an
    // explanation.
    if (std::sscanf(reason.c_str(), "result=%d http=%d", &result, &http) != 2) return "";
    // The root can come from the environment, so it is made fit for a log line before it goes into
    // one.
    const std::string where = plume::log_safe_text(registry_root);
    if (result > 0 && result <= static_cast<int>(plume::HttpOutcome::FAILED))
        return "the registry at " + where + " was not reached (" +
               plume::http_outcome_name(static_cast<plume::HttpOutcome>(result)) + ")";
    // Tested before the general case below, which would also take 401 and 403 but say nothing of
    // the secret. "result=0 http=503" passes this by and reads as answered HTTP 503.
    if (http == 401 || http == 403)
        return "the registry at " + where + " refused this server's signature (HTTP " + std::to_string(http) +
               "): check that the server's secret is the service's realtime secret";
    if (http < 200 || http > 299) return "the registry at " + where + " answered HTTP " + std::to_string(http);
    // What is left here is a status from 200 to 299 that was still reported as a failure.
    return "the registry at " + where + " gave no keyed success reply";
}

}  // namespace

MarrowbyServer::MarrowbyServer() {
    add_signal(SERVER_BOOT_READY);
    add_signal(SERVER_BOOT_FAILED);
    // The configuration methods read environment variables through this function alone, so
    // replacing it changes every such setting they see.
    read_env = [](const std::string& name) { return plume::env_get(name); };
}

MarrowbyServer::~MarrowbyServer() = default;

int64_t MarrowbyServer::now_ms() const {
    const plume::SceneTree* tree = get_tree();
    // Monotonic time does not jump when the wall clock is set, so timeouts and retry times hold.
    // The values mean something only when compared with each other.
    return (tree ? tree->clock() : plume::system_clock())->monotonic_ms();
}

// ---- configuration ----

std::string MarrowbyServer::environment_name() const {
    // Live has to be asked for by name, though case and outer spaces do not matter. A missing or
    // misspelt value runs as sandbox.
    return plume::to_lower(plume::strip_edges(read_env("GAME_SERVER_ENVIRONMENT"))) == "live" ? "live" : "sandbox";
}

int MarrowbyServer::native_port() const {
    const int64_t port = positive_int(read_env("GAME_SERVER_PORT"));
    // The cap keeps a very large number from overflowing in the cast to int.
    return port > 0 ? static_cast<int>(std::min<int64_t>(port, INT32_MAX)) : DEFAULT_PORT;
}

std::string MarrowbyServer::native_bind() const {
    const std::string bind = plume::strip_edges(read_env("GAME_SERVER_BIND"));
    return bind.empty() ? "*" : bind;
}

int MarrowbyServer::websocket_port(const std::string& environment) const {
    const int64_t port = positive_int(read_env("GAME_SERVER_WEBSOCKET_PORT"));
    // A port set here holds in both environments; the defaults differ between them.
    if (port > 0) return static_cast<int>(std::min<int64_t>(port, INT32_MAX));
    return environment == "sandbox" ? DEFAULT_WEBSOCKET_SANDBOX_PORT : DEFAULT_WEBSOCKET_LIVE_PORT;
}

std::string MarrowbyServer::websocket_bind() const {
    const std::string bind = plume::strip_edges(read_env("GAME_SERVER_WEBSOCKET_BIND"));
    // Listens on this machine alone unless told otherwise, so browsers elsewhere need something on
    // the same machine to pass their connections on. The native listener's default "*" is open to
    // all interfaces.
    return bind.empty() ? "127.0.0.1" : bind;
}

std::string MarrowbyServer::_server_secret() const {
    const std::string direct = plume::strip_edges(read_env("GAME_REALTIME_SERVER_AUTH_SECRET"));
    // The variable wins over the file, but only if it holds a usable secret; one that is too short
    // falls through to the file. With neither usable the result is empty, and
    // start_failure_in_words explains the refused start.
    if (corvane::secret_is_usable(direct)) return direct;
    const std::string file = plume::strip_edges(read_env("GAME_REALTIME_SERVER_AUTH_SECRET_FILE"));
    if (!file.empty()) {
        if (auto text = plume::read_text_file(file)) {
            // Files often end in a newline, which would otherwise become part of the secret and
            // spoil the signatures.
            const std::string from_file = plume::strip_edges(*text);
            if (corvane::secret_is_usable(from_file)) return from_file;
        }
    }
    return {};
}

// Builds the options from the environment at each call. The heartbeat failure handler calls it
// again while the server runs, so it must stay free of side effects.
plume::Dictionary MarrowbyServer::_server_options() const {
    const std::string environment = environment_name();
    // For port 7000 on a machine labelled web01, the fallback id in the sandbox is
    // "marrowby-sandbox-web01-7000".
    std::string server_id = plume::strip_edges(read_env("GAME_SERVER_ID"));
    // Unique per machine and port, so two servers left at their defaults never share a registry row.
    if (server_id.empty())
        server_id = "marrowby-" + environment + "-" + host_label() + "-" + std::to_string(native_port());
    std::string region = plume::strip_edges(read_env("GAME_SERVER_REGION"));
    if (region.empty()) region = "us-east";
    std::string endpoint = plume::strip_edges(read_env("GAME_SERVER_PUBLIC_ENDPOINT"));
    // This default leads back to the machine itself, so players elsewhere need
    // GAME_SERVER_PUBLIC_ENDPOINT to be set.
    if (endpoint.empty()) endpoint = "enet://127.0.0.1:" + std::to_string(native_port());

    std::string root = plume::strip_edges(read_env("GAME_SERVER_API_BASE_URL"));
    // The sandbox path is added to the website's own root only. A root given in the environment is
    // used as it stands, so for the sandbox it must already include that path.
    if (root.empty()) {
        root = corvane::website_settings(BuildEnvironment::WEBSITE_BASE_URL).website_root;
        if (environment == "sandbox") root += "/SandBox";
    }
    // Takes off one trailing slash, so that a path starting with a slash can be joined on.
    if (!root.empty() && root.back() == '/') root.pop_back();

    int64_t capacity = positive_int(read_env("GAME_SERVER_CAPACITY"));
    // An unset or unreadable capacity gets the default, while one above MAX_CAPACITY is cut to
    // that limit.
    capacity = capacity > 0 ? std::clamp<int64_t>(capacity, 1, MAX_CAPACITY) : DEFAULT_CAPACITY;

    std::string build_version = plume::project_setting("application/config/version", "");
    if (build_version.empty()) build_version = std::string(BuildEnvironment::RELEASE_VERSION);

    plume::Dictionary o;
    o.set("server_id", server_id);
    o.set("environment", environment);
    o.set("game_key", GAME_KEY);
    o.set("protocol_version", PROTOCOL_VERSION);
    o.set("region_id", region);
    o.set("endpoint", endpoint);
    o.set("registry_api_base_url", root);
    o.set("server_auth_secret", _server_secret());
    o.set("capacity", capacity);
    o.set("tick_rate", int64_t(SIMULATION_TICK_RATE));
    // Whole-number division, so the rate is rounded down: 60 ticks with a delta every 7 would give
    // 8.
    o.set("snapshot_rate", int64_t(SIMULATION_TICK_RATE / DELTA_EVERY_TICKS));
    o.set("build_version", build_version);
    o.set("defer_admission_acceptance", true);
    o.set("heartbeat_enabled", true);
    o.set("heartbeat_fail_closed", true);
    // _on_registry_heartbeat_failed reads this key back to decide when to log again.
    o.set("startup_heartbeat_failure_limit", int64_t(4));
    o.set("runtime_heartbeat_failure_limit", int64_t(12));
    // Players behind one address (a shared NAT, a load run on one machine) past the default few.
    if (const int64_t per_address = positive_int(read_env("GAME_SERVER_MAX_PEERS_PER_ADDRESS")); per_address > 0)
        o.set("max_peers_per_address", per_address);
    return o;
}

// ---- authority ----

namespace {

// Read within a fingerprint's length: the library is another build, its text is not trusted.
std::string_view authority_fingerprint(const MarrowbyAuthorityEntry& entry) {
    // A missing fingerprint becomes an empty text, which cannot equal the server's own and is
    // logged as "none".
    if (entry.protocol_fingerprint == nullptr) return {};
    // One character more than the right length is allowed, so a longer text that begins with the
    // right fingerprint still differs. For a fingerprint of 16 characters at most 17 are read.
    return {entry.protocol_fingerprint, strnlen(entry.protocol_fingerprint, protocol::PROTOCOL_FINGERPRINT.size() + 1)};
}

}  // namespace

bool MarrowbyServer::_load_authority_world_script() {
    // Only success is remembered. After a failure the next call goes through all the checks again.
    if (_authority_world_script) return true;
    // Opened once per path and never closed: every world a library makes runs its code.
    static std::map<std::string, std::unique_ptr<plume::VersionedLibrary>> libraries;
    const std::string path = plume::absolute_path(
        authority_unit_path.empty() ? plume::resource_path(MARROWBY_AUTHORITY_WORLD_PATH) : authority_unit_path);
    // This is a reference into the map, so a newly made library is stored there at once and stays
    // even if a check below fails. The absolute path as key lets different spellings relative to
    // one folder share an entry.
    std::unique_ptr<plume::VersionedLibrary>& library = libraries[path];
    if (!library) library = std::make_unique<plume::VersionedLibrary>(path);
    // The interface version is settled before the record is read, because the fields of another
    // version could lie elsewhere.
    if (library->open<MarrowbyAuthorityEntry>(AUTHORITY_ENTRY_SYMBOL, AUTHORITY_INTERFACE_VERSION) !=
        plume::VersionedLibrary::Status::Loaded) {
        plume::print_error("Marrowby authority script failed to load: " + path);
        return false;
    }
    const MarrowbyAuthorityEntry* record = library->record<MarrowbyAuthorityEntry>();
    // Its structs are laid out for the messages it was built with: another protocol is not called.
    const std::string_view fingerprint = authority_fingerprint(*record);
    // Compared before create_world is called, so no code of a library with another protocol is
    // asked to make a world.
    if (fingerprint != protocol::PROTOCOL_FINGERPRINT) {
        plume::print_error(plume::format("Marrowby authority script speaks protocol %s, this server %s: %s",
                                         {plume::log_safe_text(fingerprint.empty() ? "none" : fingerprint),
                                          std::string(protocol::PROTOCOL_FINGERPRINT), path}));
        return false;
    }
    // One world shows the library can make them; it is not kept.
    std::unique_ptr<AuthorityWorld> probe(record->create_world ? record->create_world() : nullptr);
    // Covers both a record without a create_world function and one whose function returned
    // nothing.
    if (!probe) {
        plume::print_error("Marrowby authority script loaded but cannot instantiate: " + path);
        return false;
    }
    // Set last, so a pointer that is not null means every check passed. _create_authority_world
    // relies on this and calls create_world without testing it.
    _authority_world_script = record;
    return true;
}

// Null means the library could not be loaded, so the caller has to check. Otherwise the caller
// owns the new world.
std::unique_ptr<AuthorityWorld> MarrowbyServer::_create_authority_world() {
    if (!_load_authority_world_script()) return nullptr;
    return std::unique_ptr<AuthorityWorld>(_authority_world_script->create_world());
}

// ---- boot ----

void MarrowbyServer::ready() { boot(); }

void MarrowbyServer::fail_boot(const std::string& reason, int exit_code) {
    plume::print_error(reason);
    // Listeners hear the reason first: the boot log's last line names it before the process ends.
    emit(SERVER_BOOT_FAILED, reason);
    // In a process this node does not own, the failure is only logged and emitted. Nothing here
    // stops boot(), so it must return by itself after each call.
    if (!owns_process) return;
    if (plume::SceneTree* tree = get_tree()) tree->quit(exit_code);
}

void MarrowbyServer::boot() {
    // Which message table this server speaks, so a log shows at once whether both ends agree.
    plume::print("Marrowby protocol " + std::string(protocol::PROTOCOL_NAME) + " | fingerprint " +
                 std::string(protocol::PROTOCOL_FINGERPRINT));
    _drain_file = plume::strip_edges(read_env("GAME_SERVER_DRAIN_FILE"));
    // By default in the server's own folder, one per port: a shared /tmp is anyone's to write in.
    if (_drain_file.empty())
        _drain_file = plume::user_data_dir_path() + "/server-" + std::to_string(native_port()) + ".drain";

    // Comes before any listener is made, so a server that cannot run a shift opens no port.
    if (!_load_authority_world_script()) {
        fail_boot(AUTHORITY_UNAVAILABLE_REASON, AUTHORITY_UNAVAILABLE_EXIT_CODE);
        return;
    }

    // The same choice of clock as in now_ms(), so the listener and this node measure time alike.
    const std::shared_ptr<plume::Clock> clock = get_tree() ? get_tree()->clock() : plume::system_clock();
    const plume::HttpSettings http = corvane::website_settings(BuildEnvironment::WEBSITE_BASE_URL).http;
    network = make_native_listener ? make_native_listener(http, clock)
                                   : std::make_shared<corvane::CorvaneDedicatedServer>(http, clock);
    network->set_name("Network");
    // The native client places its own "Network" in the same place under its runtime; the remote
    // calls pair the two ends by that place.
    if (plume::Node* parent = get_parent()) parent->add_child(network);
    else add_child(network);
    // Connected before configure and start, so a signal sent during either already reaches this
    // node.
    _connect_native_listener();

    const plume::Dictionary options = _server_options();
    network->configure(options);
    const int result = network->start(native_port(), native_bind());
    // The listener's result also becomes the exit code, so whatever started the process can tell a
    // port problem from a missing secret.
    if (result != 0) {
        const std::string why = start_failure_in_words(result, options);
        if (!why.empty()) plume::print_error("Marrowby dedicated server cannot start: " + why + ".");
        fail_boot(plume::format("Marrowby dedicated server failed to start: %d", {result}), result);
        return;
    }
    // As the listener keeps and sends it, so the line shows the id the registry sees.
    std::string server_id = network->settings().server_id;
    if (server_id.empty()) server_id = "unknown";
    plume::print(plume::format(
        "Marrowby dedicated server is listening on UDP %d (%s); waiting for an authoritative registry heartbeat "
        "before reporting ONLINE.",
        {network->port(), server_id}));

    // Its failure is handled inside and not returned, so the boot goes on with native players
    // alone.
    _start_websocket_gateway(options);

    // Set after both listeners have been dealt with. _fixed_step does nothing until then, so a
    // failed boot leaves it idle.
    booted_ = true;
    if (owns_process) install_stop_signal_handlers();
    set_physics_process(true);
    emit(SERVER_BOOT_READY);
}

// These are the ways native traffic gets into the lobbies: admission, input, events and loss of
// the connection each go to the method named beside them. The heartbeat and signed request signals
// come from the same listener but concern the registry and the result posts.
void MarrowbyServer::_connect_native_listener() {
    using Listener = corvane::CorvaneDedicatedServer;
    network->connect(
        Listener::ADMISSION_VERIFIED, this, "_on_native_admission_verified",
        [this](int64_t peer, const plume::Dictionary& claims) { _on_native_admission_verified(peer, claims); });
    network->connect(
        Listener::PEER_SESSION_DISCONNECTED, this, "_on_native_peer_disconnected",
        [this](int64_t peer, const plume::Dictionary& claims) { _on_native_peer_disconnected(peer, claims); });
    network->connect(Listener::INPUT_RECEIVED, this, "_on_native_input",
                     [this](int64_t peer, const plume::Dictionary& packet) { _on_native_input(peer, packet); });
    network->connect(Listener::RELIABLE_EVENT_RECEIVED, this, "_on_native_reliable_event",
                     [this](int64_t peer, const plume::Dictionary& event) { _on_native_reliable_event(peer, event); });
    // Brings back the outcome of a post started by _post_match_result.
    network->connect(Listener::SIGNED_REQUEST_COMPLETED, this, "_on_signed_request_completed",
                     [this](const std::string& path, bool ok, const plume::Dictionary& payload) {
                         _on_signed_request_completed(path, ok, payload);
                     });
    network->connect(Listener::REGISTRY_HEARTBEAT_SUCCEEDED, this, "_on_registry_heartbeat_succeeded",
                     [this](const plume::Dictionary& reply) { _on_registry_heartbeat_succeeded(reply); });
    network->connect(
        Listener::REGISTRY_HEARTBEAT_FAILED, this, "_on_registry_heartbeat_failed",
        [this](const std::string& reason, int64_t failures) { _on_registry_heartbeat_failed(reason, failures); });
}

void MarrowbyServer::_start_websocket_gateway(const plume::Dictionary& options) {
    const int port = websocket_port(options.get_string("environment"));
    const std::string bind = websocket_bind();
    const std::shared_ptr<plume::Clock> clock = get_tree() ? get_tree()->clock() : plume::system_clock();

    const plume::HttpSettings http = corvane::website_settings(BuildEnvironment::WEBSITE_BASE_URL).http;
    auto admission = make_web_admission_client ? make_web_admission_client(http, clock)
                                               : std::make_shared<corvane::CorvaneServerAdmissionClient>(http, clock);
    admission->set_name("WebAdmissionClient");
    add_child(admission);
    plume::Dictionary admission_options;
    // The id, root and secret are those the native listener uses, so browser admissions are made
    // in the name of the same server.
    admission_options.set("api_base_url", options.get("registry_api_base_url"));
    admission_options.set("server_id", options.get("server_id"));
    admission_options.set("server_auth_secret", options.get("server_auth_secret"));
    admission->configure(admission_options);
    using Admission = corvane::CorvaneServerAdmissionClient;
    admission->connect(
        Admission::ADMISSION_ACCEPTED, this, "_on_web_admission_accepted",
        [this](int64_t peer, const plume::Dictionary& claims) { _on_web_admission_accepted(peer, claims); });
    admission->connect(Admission::ADMISSION_REJECTED, this, "_on_web_admission_rejected",
                       [this](int64_t peer, const std::string& reason) { _on_web_admission_rejected(peer, reason); });
    // Kept before the gateway starts, so it is in place when the first browser asks to be
    // admitted.
    web_admission_client = admission;

    auto gateway = make_web_gateway ? make_web_gateway() : std::make_shared<MarrowbyWebSocketGateway>();
    gateway->set_name("WebSocketGateway");
    add_child(gateway);
    // The handlers go on before start, as with the native listener, so the first connection is not
    // missed.
    _connect_web_gateway(*gateway);
    const int result = gateway->start(port, bind);
    // web_gateway stays null after a failed start, and _send_reliable_to_peer checks for that. The
    // boot is not failed.
    if (result != 0) {
        plume::print_error(plume::format(
            "Marrowby Web cross-play listener failed to start on TCP %d (%d). Native ENet remains online.",
            {port, result}));
        remove_child(gateway);
        return;
    }
    web_gateway = gateway;
    plume::print(plume::format("MARROWBY_WEBSOCKET | listener_ready | tcp=%d | bind=%s | public=%s",
                               {port, bind, std::string(BuildEnvironment::MULTIPLAYER_WS_URL)}));
}

void MarrowbyServer::_connect_web_gateway(MarrowbyWebSocketGateway& gateway) {
    // The admission window opens with the connection, so a peer that never asks is refused in time.
    gateway.connect(MarrowbyWebSocketGateway::PEER_OPENED, this, "_on_web_peer_opened",
                    [this](int64_t peer) { _on_web_peer_opened(peer); });
    gateway.connect(MarrowbyWebSocketGateway::PEER_CLOSED, this, "_on_web_peer_closed",
                    [this](int64_t peer) { _on_web_peer_closed(peer); });
    gateway.connect(
        MarrowbyWebSocketGateway::ADMISSION_REQUESTED, this, "_on_web_admission_requested",
        [this](int64_t peer, const plume::Dictionary& payload) { _on_web_admission_requested(peer, payload); });
    // Inputs and events come as they were decoded: no record is built for them and read again.
    // As with a signal, a node held by shared pointer is no longer called once it is gone.
    const std::weak_ptr<plume::Object> alive = weak_from_this();
    // A node not held by a shared pointer has an expired weak pointer from the beginning. Without
    // this flag the handlers below would take such a node for gone and drop every input and event.
    const bool tracked = !alive.expired();
    gateway.input_handler = [this, alive, tracked](int64_t peer_id, const protocol::InputPacket& packet) {
        if (!tracked || !alive.expired()) _on_web_input(peer_id, packet);
    };
    gateway.event_handler = [this, alive, tracked](int64_t peer_id, const protocol::BrowserEvent& event) {
        if (!tracked || !alive.expired()) _on_web_reliable_event(peer_id, event);
    };
    gateway.connect(MarrowbyWebSocketGateway::PING_RECEIVED, this, "_on_web_ping",
                    [this](int64_t peer, const plume::Dictionary& payload) { _on_web_ping(peer, payload); });
}

// ---- registry ----

void MarrowbyServer::_on_registry_heartbeat_succeeded(const plume::Dictionary&) {
    // Heartbeats go on succeeding while the server runs; the line is printed for the first alone.
    if (_registry_online_announced) return;
    _registry_online_announced = true;
    plume::print(
        "Marrowby dedicated server ONLINE: UDP listener and authoritative registry heartbeat are both healthy.");
}

void MarrowbyServer::_on_registry_heartbeat_failed(const std::string& reason, int64_t consecutive_failures) {
    // The threshold is this node's startup limit, also after a success raised the listener's own.
    const plume::Dictionary options = _server_options();
    const int64_t threshold = options.get_int("startup_heartbeat_failure_limit", 4);
    // With the limit of 4, failures 1, 4, 5 and later are logged while 2 and 3 pass quietly. The
    // first shows the trouble at once, and a short gap does not fill the log.
    if (consecutive_failures != 1 && consecutive_failures < threshold) return;
    std::string line = plume::format("Marrowby server remains OFFLINE until its registry heartbeat succeeds (%d): %s",
                                     {consecutive_failures, plume::log_safe_text(reason)});
    const std::string words = heartbeat_failure_in_words(reason, options.get_string("registry_api_base_url"));
    if (!words.empty()) line += " (" + words + ")";
    plume::print_error(line);
}

std::string MarrowbyServer::start_failure_in_words(int result, const plume::Dictionary& options) {
    // The game key and protocol are this node's own; only an id cleaned down to nothing is left.
    if (result == corvane::RESULT_NOT_CONFIGURED)
        return "GAME_SERVER_ID keeps no character a server id may hold (ASCII letters, digits, \".\", \"_\", \":\", "
               "\"-\")";
    if (result == corvane::RESULT_NOT_AUTHORISED) {
        // The settings are named but their values are not shown, so the secret stays out of the
        // log.
        if (!corvane::secret_is_usable(options.get_string("server_auth_secret")))
            return "server_auth_secret_missing_or_too_short: GAME_REALTIME_SERVER_AUTH_SECRET, or the file named by "
                   "GAME_REALTIME_SERVER_AUTH_SECRET_FILE, must hold a secret of at least 48 characters";
        if (options.get_string("registry_api_base_url").empty())
            return "registry_api_base_url_missing: set GAME_SERVER_API_BASE_URL";
        // Reached when both the secret and the root look usable, so neither of them can be named
        // as the cause.
        return "its admission client is not configured";
    }
    // Every code other than the two above is put down to the port.
    return "the UDP port could not be opened (is another server on it?)";
}

// ---- fixed-rate step ----

void MarrowbyServer::begin_drain(const std::string& why) {
    // Makes repeated calls harmless: the drain file is found again at each check and SIGTERM may
    // follow it, yet the drain starts and is logged once.
    if (!network || network->draining()) return;
    network->begin_drain(false);
    ++drains_started_;
    plume::print("Marrowby dedicated server is draining (" + why + "); no new player is admitted.");
}

void MarrowbyServer::check_drain_file(int64_t now_ms) {
    // An empty path turns the check off. Otherwise the disk is asked at most once per
    // DRAIN_FILE_CHECK_MS, not on every step.
    if (_drain_file.empty() || now_ms - _drain_checked_at_ms < DRAIN_FILE_CHECK_MS) return;
    _drain_checked_at_ms = now_ms;
    // A folder of that name counts as well. The file is not deleted here, so one left behind also
    // drains the next server started with the same path.
    if (plume::file_exists(_drain_file) || plume::dir_exists(_drain_file)) begin_drain("drain file");
}

void MarrowbyServer::check_signals() {
    // The signal counts belong to the whole process, so a node that does not own it must leave
    // them alone.
    if (!owns_process) return;
    const int terms = g_sigterm_count.load();
    if (g_sigint_seen.load() || terms >= 2) {
        // A second request to stop is not to be kept waiting by the drain.
        if (plume::SceneTree* tree = get_tree()) {
            // The condition that led here stays true on later steps, so without this test the line
            // would be printed again and again.
            if (!tree->is_quitting()) {
                plume::print("Marrowby dedicated server is stopping now.");
                // SIGINT decides the code if both signals came, giving 130; two SIGTERMs give 143.
                tree->quit(STOP_EXIT_CODE_BASE + (g_sigint_seen.load() ? SIGINT : SIGTERM));
            }
        }
        return;
    }
    // Acts once on the first SIGTERM: the count stays at 1 on later steps and no longer exceeds
    // what was seen.
    if (terms > signal_terms_seen_) {
        signal_terms_seen_ = terms;
        stop_after_drain();
    }
}

void MarrowbyServer::stop_after_drain() {
    begin_drain("SIGTERM");
    // Only a SIGTERM sets this. A drain begun by the drain file turns new players away but leaves
    // the process running.
    stop_when_idle_ = true;
}

// Lobbies that are still gathering do not hold up the stop. A result that was not saved does, and
// as its post is retried without an end, a registry that stays away keeps the process up until
// SIGINT or a second SIGTERM.
bool MarrowbyServer::shift_work_left() const {
    for (const auto& [id, lobby] : lobbies) {
        if (lobby.phase == Phase::Active) return true;
        if (lobby.pending_result && !lobby.result_reported) return true;
    }
    return false;
}

void MarrowbyServer::stop_if_idle() {
    if (!stop_when_idle_ || shift_work_left()) return;
    plume::SceneTree* tree = get_tree();
    // Keeps an exit code already chosen, such as that of an immediate stop, from being replaced by
    // 0.
    if (!tree || tree->is_quitting()) return;
    plume::print("Marrowby dedicated server drained: no shift is running and every result is saved; exiting.");
    tree->quit(0);
}

void MarrowbyServer::_fixed_step(double delta) {
    if (!booted_) return;
    // Taken once, so all deadlines in this step are judged against the same moment.
    const int64_t now_ms = this->now_ms();

    for (const int64_t peer_id : web_peers.windows_closed(now_ms)) _reject_web_admission(peer_id, "admission_timeout");
    // The refused and closed are closed by the listener; their drop is in its hands.
    for (const int64_t peer_id : web_peers.drops_due(now_ms)) web_peers.mark_dropped(peer_id);

    check_drain_file(now_ms);
    // Runs after the drain file check and before the lobbies, so a SIGTERM seen now can already
    // end an idle server in stop_if_idle below.
    check_signals();

    // Only the expiry removes a lobby, and only the one it is given.
    for (auto it = lobbies.begin(); it != lobbies.end();) {
        const std::string& lobby_id = it->first;
        Lobby& lobby = it->second;
        // Expiry comes first, so a lobby that is removed is not stepped or posted for any more.
        if (_expire_disconnected_members(lobby_id, lobby, now_ms)) {
            // The erase ends the lifetime of lobby and lobby_id, so neither may be used after it;
            // the returned iterator is already at the next lobby, which is why ++it is skipped.
            it = lobbies.erase(it);
            continue;
        }
        _step_lobby_world(lobby_id, lobby, delta);
        // A result first posted by _finish_shift has its next time set ahead, so this call does
        // not send it again in the same step.
        _post_pending_result(lobby_id, lobby, now_ms);
        ++it;
    }
    // Comes last, so it judges the lobbies as this step has left them.
    stop_if_idle();
}

}  // namespace marrowby
