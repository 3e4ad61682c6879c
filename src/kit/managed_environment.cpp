/*
 * Turns the server's environment variables into one struct and tells whether a drain has been
 * requested. Bad values do not raise errors here: a malformed port or limit becomes 0 and a
 * missing text becomes empty, which leaves the judgement to the caller.
 */
#include "kit/managed_environment.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include "kit/kit_common.hpp"
#include "plume/files.hpp"
#include "plume/format.hpp"

namespace corvane {

namespace {

// An unset variable and an empty one look the same to the callers.
std::string env_text(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Follows symbolic links and wants a regular file, so a directory does not count.
bool file_exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A port in 1024..65535 written as plain decimal digits; 0 otherwise.
int port_of(const std::string& text) {
    const std::string t = plume::strip_edges(text);
    // Five digits at most keep atoi within int. " 8080 " gives 8080, while "80", "70000" and
    // "+8080" all give 0.
    if (t.empty() || t.size() > 5 || t.find_first_not_of("0123456789") != std::string::npos) return 0;
    const int port = std::atoi(t.c_str());
    return port >= 1024 && port <= 65535 ? port : 0;
}

}  // namespace

ManagedEnvironment read_managed_environment() {
    ManagedEnvironment e;
    e.environment = plume::to_lower(plume::strip_edges(env_text("GAME_SERVER_ENVIRONMENT")));
    e.native_port = port_of(env_text("GAME_SERVER_PORT"));
    e.web_port = port_of(env_text("GAME_SERVER_WEB_PORT"));
    e.server_id = plume::strip_edges(env_text("GAME_SERVER_ID"));
    e.region = plume::strip_edges(env_text("GAME_SERVER_REGION"));
    e.endpoint = plume::strip_edges(env_text("GAME_SERVER_PUBLIC_ENDPOINT"));
    e.registry_root = plume::strip_edges(env_text("GAME_SERVER_API_BASE_URL"));
    if (!e.registry_root.empty() && e.registry_root.back() == '/') e.registry_root.pop_back();
    // Not trimmed, unlike its neighbours, so a stray space makes the caller's exact comparison
    // fail.
    e.websocket_bind = env_text("GAME_SERVER_WEBSOCKET_BIND");
    const std::string per_address = plume::strip_edges(env_text("GAME_SERVER_MAX_PEERS_PER_ADDRESS"));
    // Six digits at most, up to 999999; "1000000" or "-5" leaves the default of 0.
    if (!per_address.empty() && per_address.size() <= 6 &&
        per_address.find_first_not_of("0123456789") == std::string::npos)
        e.max_peers_per_address = std::atoi(per_address.c_str());
    e.secret = secret_key_text(env_text("GAME_REALTIME_SERVER_AUTH_SECRET"));
    if (!secret_is_usable(e.secret)) {
        const std::string secret_file = env_text("GAME_REALTIME_SERVER_AUTH_SECRET_FILE");
        // An unreadable file counts as empty text. The result is stored without a second check, so
        // callers test it with secret_is_usable.
        if (file_exists(secret_file)) e.secret = secret_key_text(plume::read_text_file(secret_file).value_or(""));
    }
    return e;
}

// Reads the variable and the disk on each call, so a file created while the server runs is
// noticed.
bool drain_file_exists() { return file_exists(env_text("GAME_SERVER_DRAIN_FILE")); }

}  // namespace corvane
