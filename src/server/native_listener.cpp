/*
 * Checks a listener's options, declares its signals and tracks draining, without opening a socket:
 * configure must come before start, which judges the stored options and ignores its port and
 * address.
 */
#include "server/native_listener.hpp"

#include "kit/kit_common.hpp"
#include "plume/format.hpp"

namespace marrowby {

StandInNativeListener::StandInNativeListener() {
    for (const char* name :
         {"admission_verified", "peer_session_disconnected", "input_received", "reliable_event_received",
          "signed_request_completed", "registry_heartbeat_succeeded", "registry_heartbeat_failed", "drain_started"}) {
        add_user_signal(name);
    }
}

// A deep copy, so later edits to the caller's dictionary do not reach the stored options.
void StandInNativeListener::configure(const plume::Dictionary& options) { options_ = options.duplicate(true); }

int StandInNativeListener::start(int port, const std::string& bind_address) {
    (void)port;
    (void)bind_address;
    if (corvane::safe_token(options_.get_string("server_id"), 96).empty() || options_.get_string("game_key").empty() ||
        options_.get_string("protocol_version").empty()) {
        return corvane::RESULT_NOT_CONFIGURED;
    }
    // Reached once the identity options are present; a missing registry address also counts as not
    // authorised.
    if (options_.get_string("registry_api_base_url").empty() ||
        !corvane::secret_is_usable(plume::strip_edges(options_.get_string("server_auth_secret")))) {
        return corvane::RESULT_NOT_AUTHORISED;
    }
    return corvane::RESULT_OK;
}

void StandInNativeListener::begin_drain(bool offline) {
    (void)offline;
    // Repeated calls emit drain_started just once.
    if (draining_) return;
    draining_ = true;
    emit_signal("drain_started");
}

}  // namespace marrowby
