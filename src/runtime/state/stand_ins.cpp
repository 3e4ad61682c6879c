#include "runtime/state/stand_ins.hpp"

#include "plume/format.hpp"

namespace marrowby {

// ---- bridges ----
AccountBridgeStandIn::AccountBridgeStandIn() {
    add_user_signal("cloud_save_received");
    add_user_signal("realtime_ticket_received");
}

void AccountBridgeStandIn::configure(const std::string&, const std::string&, const std::string&) {}

std::string AccountBridgeStandIn::cloud_mode_label() const {
    if (cloud_mode == "local_cloud") return "Local + CloudCorvane";
    if (cloud_mode == "cloudcorvane") return "CloudCorvane";
    return "Local Only";
}

std::string AccountBridgeStandIn::cloud_mode_description() const {
    if (cloud_mode == "local_cloud")
        return "Recommended. Web and installed builds reconcile through the same CORVANE account. Earned "
               "unlocks/career progress are protected; spendable balances, settings, and active loadouts follow the "
               "newest complete save.";
    if (cloud_mode == "cloudcorvane")
        return "CloudCorvane synchronizes the same CORVANE account across devices while local, pre-cloud, and "
               "rolling recovery copies remain available.";
    return "Save only on this device. Nothing from the full save is uploaded to CloudCorvane.";
}

void MultiplayerBridgeStandIn::configure(const std::string&, const std::string&, const std::string&,
                                         const std::string&) {}

}  // namespace marrowby
