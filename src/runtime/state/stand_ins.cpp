#include "runtime/state/stand_ins.hpp"

#include <utility>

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

// ---- chaos pack ----
plume::Array ChaosContentStandIn::shop_items() const {
    return {};
}
plume::Array ChaosContentStandIn::database_entries() const {
    return {};
}
plume::Array ChaosContentStandIn::chew_effects() const {
    return {};
}
plume::Dictionary ChaosContentStandIn::chew_effect(const std::string&) const {
    return {};
}

// ---- content pack ----
plume::Array ContentMegaPackStandIn::officer_definitions() const {
    return {};
}
plume::Array ContentMegaPackStandIn::shop_definitions() const {
    return {};
}
plume::Array ContentMegaPackStandIn::map_definitions() const {
    return {};
}
plume::Array ContentMegaPackStandIn::database_entries() const {
    return {};
}
plume::Dictionary ContentMegaPackStandIn::enemy_definition(const std::string&) const {
    return {};
}
// The pack's eight threat kinds and their names are known before the rest of its tables land, so
// its threats are drawn as themselves.
namespace {
const std::pair<const char*, const char*> CONTENT_THREATS[] = {
    {"clown", "PIE-CERTIFIED CLOWN"},
    {"jester", "OVERTIME JESTER"},
    {"mime", "NONVERBAL CONTRACTOR"},
    {"audit_gremlin", "AUDIT GREMLIN"},
    {"audit_gremlin_overseer", "SENIOR AUDIT GREMLIN"},
    {"rift_leech", "RIFT LEECH"},
    {"rift_leech_prime", "RIFT LEECH PRIME"},
    {"board_chair_anomaly", "BOARD CHAIR ANOMALY"},
};
}  // namespace
bool ContentMegaPackStandIn::is_content_enemy(const std::string& kind) const {
    for (const auto& [id, name] : CONTENT_THREATS)
        if (kind == id) return true;
    return false;
}
std::string ContentMegaPackStandIn::enemy_name(const std::string& kind) const {
    for (const auto& [id, name] : CONTENT_THREATS)
        if (kind == id) return name;
    return name_from_kind(kind);
}
plume::Dictionary ContentMegaPackStandIn::map_definition(const std::string&) const {
    return {};
}
plume::Dictionary ContentMegaPackStandIn::officer_definition(const std::string&) const {
    return {};
}
plume::Dictionary ContentMegaPackStandIn::item_definition(const std::string&) const {
    return {};
}
plume::Array ContentMegaPackStandIn::normal_enemy_pool(const std::string&) const {
    return {};
}
std::string ContentMegaPackStandIn::final_boss(const std::string&) const {
    return {};
}
double ContentMegaPackStandIn::projectile_interval(const std::string&, int64_t) const {
    return 1.7;
}

// ---- bridges ----
AccountBridgeStandIn::AccountBridgeStandIn() {
    add_user_signal("cloud_save_received");
    add_user_signal("realtime_ticket_received");
}

void AccountBridgeStandIn::configure(const std::string&, const std::string&, const std::string&) {}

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
