#include "runtime/state/stand_ins.hpp"

#include "plume/format.hpp"

namespace marrowby {

namespace {

// A kind with no row of its own is named after itself: "rift_leech" -> "RIFT LEECH".
std::string name_from_kind(const std::string& kind) {
    std::string name = kind;
    for (char& c : name) {
        if (c == '_') c = ' ';
    }
    return plume::to_upper(name);
}

}  // namespace

// ---- expedition content ----
plume::Array ExpeditionContentStandIn::map_definitions() const {
    return {};
}
// The four expedition maps are named before their content lands, so the map offers per mode
// already tell them apart.
plume::Array ExpeditionContentStandIn::map_ids() const {
    return {"egyptian_tomb", "sunken_ship", "lunar_outpost", "expedition_gauntlet"};
}
bool ExpeditionContentStandIn::is_expedition_map(const std::string&) const {
    return false;
}
plume::Dictionary ExpeditionContentStandIn::map_definition(const std::string&) const {
    return {};
}
plume::Dictionary ExpeditionContentStandIn::enemy_definition(const std::string&) const {
    return {};
}
bool ExpeditionContentStandIn::is_expedition_enemy(const std::string&) const {
    return false;
}
std::string ExpeditionContentStandIn::boss_name(const std::string& kind) const {
    return name_from_kind(kind);
}
std::string ExpeditionContentStandIn::patrol_boss_kind(const std::string&, int64_t, bool) const {
    return {};
}
plume::Array ExpeditionContentStandIn::ordinary_enemy_pool(const std::string&, int64_t) const {
    return {};
}
std::string ExpeditionContentStandIn::objective_text(const std::string&, int64_t,
                                                     const plume::Dictionary&) const {
    return {};
}
std::string ExpeditionContentStandIn::outfit_label(const std::string&) const {
    return "EXPEDITION PPE";
}
plume::Color ExpeditionContentStandIn::accent_color(const std::string&) const {
    return plume::Color::from_hex("#dfe970");
}
plume::Array ExpeditionContentStandIn::database_entries() const {
    return {};
}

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

ContentStatusBridgeStandIn::ContentStatusBridgeStandIn() {
    add_user_signal("status_updated");
    add_user_signal("download_updated");
}

void ContentStatusBridgeStandIn::configure(const std::string&, const std::string&, const std::string&,
                                           const std::shared_ptr<plume::Node>&) {}

plume::Dictionary ContentStatusBridgeStandIn::download_info(const std::string&) const {
    return {};
}

// No catalogue, so no download can start.
bool ContentStatusBridgeStandIn::begin_download(const plume::Dictionary&) {
    return false;
}

void MultiplayerBridgeStandIn::configure(const std::string&, const std::string&, const std::string&,
                                         const std::string&) {}

}  // namespace marrowby
