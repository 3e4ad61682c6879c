// What the level-up cards read of an upgrade.
#include "runtime/render/runtime_render.hpp"

namespace marrowby {

plume::Dictionary RuntimeRender::get_upgrade_def(const std::string& key) {
    for (const plume::Variant& row : upgrade_defs)
        if (row.is_dictionary() && row.dict().get("key", "").as_string() == key) return row.dict();
    // A card always has something to show.
    return upgrade_defs.empty() ? plume::Dictionary() : upgrade_defs[0].as_dictionary();
}

}  // namespace marrowby
