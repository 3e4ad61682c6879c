#include "server/marrowby_server.hpp"

#include "game/protocol/marrowby_protocol.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"

namespace marrowby {

MarrowbyServer::MarrowbyServer() {
    add_user_signal("server_boot_ready");
    add_user_signal("server_boot_failed");
}

void MarrowbyServer::ready() {
    // Which message table this server speaks, so a log shows at once whether both ends agree.
    plume::print("Marrowby protocol " + std::string(protocol::PROTOCOL_NAME) + " | fingerprint " +
                 std::string(protocol::PROTOCOL_FINGERPRINT));
    const std::string reason = AUTHORITY_UNAVAILABLE_REASON;
    plume::print_error(reason);
    // Listeners hear the reason first: the boot log's last line names it before the process ends.
    emit_signal("server_boot_failed", reason);
    if (plume::SceneTree* tree = get_tree()) tree->quit(AUTHORITY_UNAVAILABLE_EXIT_CODE);
}

}  // namespace marrowby
