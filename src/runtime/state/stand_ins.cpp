#include "runtime/state/stand_ins.hpp"

#include "plume/format.hpp"

namespace marrowby {

// ---- bridges ----
ContentStatusBridgeStandIn::ContentStatusBridgeStandIn() {
    add_user_signal("status_updated");
    add_user_signal("download_updated");
}

void ContentStatusBridgeStandIn::configure(const std::string&, const std::string&, const std::string&,
                                           const std::shared_ptr<plume::Node>&) {}

plume::Dictionary ContentStatusBridgeStandIn::download_info(const std::string&) const { return {}; }

// No catalogue, so no download can start.
bool ContentStatusBridgeStandIn::begin_download(const plume::Dictionary&) { return false; }

void MultiplayerBridgeStandIn::configure(const std::string&, const std::string&, const std::string&,
                                         const std::string&) {}

}  // namespace marrowby
