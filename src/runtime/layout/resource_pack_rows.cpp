// The rows of the resource-pack screen: the catalogue's when it has sent any, else the three packs
// the game knows of, so the screen is whole offline too.
#include "runtime/layout/runtime_layout.hpp"
#include "game/game_dlc_bridge.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

namespace {

// Builds one fallback row. `bundled` settles everything about access: a bundled pack is available
// at once, any other starts as neither available nor downloadable.
plume::Dictionary pack_row(const char* key, const char* label, const char* description, bool bundled,
                           const std::string& version) {
    plume::Dictionary row;
    row.set("pack_key", key);
    row.set("label", label);
    row.set("version_label", version);
    row.set("description", description);
    row.set("available", bundled);
    // The two kinds carry different keys: "bundled" is set on the first kind alone and
    // "downloadable" on the second alone. Code that reads a row has to allow for either key being
    // absent.
    if (bundled) {
        row.set("bundled", true);
        row.set("format", "bundled");
        row.set("size_label", "INCLUDED");
    } else {
        row.set("downloadable", false);
        row.set("format", "mbrp");
        row.set("size_label", "SERVER CHECK");
    }
    return row;
}

}  // namespace

plume::Array RuntimeLayout::dlc_display_packs() {
    // The catalogue replaces the fallback rows as a whole; the two are never merged. A null bridge
    // and an empty catalogue both lead to the rows below.
    if (dlc_bridge) {
        const plume::Array catalogue = dlc_bridge->packs();
        if (!catalogue.empty()) return catalogue;
    }
    // Base comes first and is the one row marked available. All three carry RESOURCE_PACK_VERSION
    // as their version label, whatever the version in their titles.
    plume::Array rows;
    rows.push_back(pack_row("base", "BASE RESOURCE PACK",
                            "Bundled phone-safe Marrowby art. Complete game coverage and the permanent fallback for "
                            "every player.",
                            true, RESOURCE_PACK_VERSION));
    rows.push_back(pack_row("high", "HIGH RESOURCE PACK V1.4",
                            "Free cumulative 744-texture pack: retains all previous coverage and rebuilds every "
                            "Egyptian Tomb, Abyssal Wreck, Moonshift Outpost, and Expedition Gauntlet environment "
                            "with richer retro materials, lighting, atmosphere, and room identity.",
                            false, RESOURCE_PACK_VERSION));
    rows.push_back(pack_row("ultra", "ULTRA RESOURCE PACK V1.4",
                            "Highest-detail retro treatment for the cumulative 744-texture pack, adding stronger "
                            "Expedition lighting, spectral and emissive effects, material wear, environmental "
                            "particles, and distinct boss-room atmosphere.",
                            false, RESOURCE_PACK_VERSION));
    return rows;
}

}  // namespace marrowby
