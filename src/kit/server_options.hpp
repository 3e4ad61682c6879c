#pragma once
// The dedicated-server listener's settings and the rules `configure` applies to an options record.
#include <cstdint>
#include <string>

#include "kit/wire.hpp"
#include "plume/variant.hpp"

namespace corvane {

struct ServerOptions {
    std::string server_id;
    std::string environment = "sandbox";
    std::string game_key;
    std::string protocol_version;
    std::string region_id = "default";
    std::string endpoint;
    std::string registry_api_base_url;
    std::string server_auth_secret;
    int64_t capacity = 32;
    int64_t tick_rate = 60;
    int64_t snapshot_rate = 20;
    std::string build_version;
    int64_t max_packet_bytes = DEFAULT_MAX_PACKET_BYTES;
    bool defer_admission_acceptance = false;
    bool heartbeat_enabled = true;
    bool heartbeat_fail_closed = false;
    int64_t startup_heartbeat_failure_limit = 4;
    int64_t runtime_heartbeat_failure_limit = 12;
};

// Every key is read anew: text keys take their absent value when missing, numbers and most
// switches keep the current one, and "defer_admission_acceptance" is false unless given.
ServerOptions apply_server_options(const ServerOptions& current, const plume::Dictionary& options);

}  // namespace corvane
