#include "server/marrowby_server.hpp"

#include <memory>
#include <string>
#include <unordered_map>

#include "game/protocol/marrowby_protocol.hpp"
#include "plume/files.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"
#include "plume/resources.hpp"

namespace marrowby {

MarrowbyServer::MarrowbyServer() {
    add_user_signal("server_boot_ready");
    add_user_signal("server_boot_failed");
}

void MarrowbyServer::fail(const std::string& reason) {
    plume::print_error(reason);
    // Listeners hear the reason first: the boot log's last line names it before the process ends.
    emit_signal("server_boot_failed", reason);
    if (plume::SceneTree* tree = get_tree()) tree->quit(AUTHORITY_UNAVAILABLE_EXIT_CODE);
}

void MarrowbyServer::ready() {
    // Which message table this server speaks, so a log shows at once whether both ends agree.
    plume::print("Marrowby protocol " + std::string(protocol::PROTOCOL_NAME) + " | fingerprint " +
                 std::string(protocol::PROTOCOL_FINGERPRINT));
    // Opened once per path and never closed: every world a library makes runs its code.
    static std::unordered_map<std::string, std::unique_ptr<plume::VersionedLibrary>> libraries;
    const std::string path = plume::absolute_path(plume::resource_path(AUTHORITY_LIBRARY_PATH));
    std::unique_ptr<plume::VersionedLibrary>& library = libraries[path];
    if (!library) library = std::make_unique<plume::VersionedLibrary>(path);
    using Status = plume::VersionedLibrary::Status;
    if (library->open<MarrowbyAuthorityEntry>(AUTHORITY_ENTRY_SYMBOL, AUTHORITY_INTERFACE_VERSION) == Status::Loaded &&
        library->record<MarrowbyAuthorityEntry>()->create_world != nullptr)
        authority_entry_ = library->record<MarrowbyAuthorityEntry>();
    if (authority_entry_ == nullptr) {
        fail(AUTHORITY_UNAVAILABLE_REASON);
        return;
    }
    fail(LISTENER_UNAVAILABLE_REASON);
}

}  // namespace marrowby
