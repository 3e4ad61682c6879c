#pragma once
// The GAME_SERVER_* variables a managed game server is started with, read once.
#include <string>

namespace corvane {

struct ManagedEnvironment {
    std::string environment;  // lower case, trimmed
    int native_port = 0;      // 0 unless plain digits in 1024..65535
    int web_port = 0;
    std::string server_id;
    std::string region;
    std::string endpoint;
    std::string registry_root;  // one trailing "/" removed
    std::string websocket_bind;
    // GAME_REALTIME_SERVER_AUTH_SECRET, else (when that is not usable) the trimmed text of the
    // file GAME_REALTIME_SERVER_AUTH_SECRET_FILE names.
    std::string secret;
    // GAME_SERVER_MAX_PEERS_PER_ADDRESS: connections one address may hold; 0 when not a positive number.
    int max_peers_per_address = 0;
};

ManagedEnvironment read_managed_environment();
// Whether GAME_SERVER_DRAIN_FILE names an existing file now.
bool drain_file_exists();

}  // namespace corvane
