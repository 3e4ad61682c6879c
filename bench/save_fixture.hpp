#pragma once
// The officer records of a save played long with every officer: a loadout, three ranks in every
// training skill with four equipped, prestige 2 and two extra items each.
#include "plume/variant.hpp"

namespace bench_saves {

template <class Runtime>
void fill_officer_records(plume::Dictionary& save, const Runtime& rt) {
    using plume::Array;
    using plume::Dictionary;
    Dictionary loadouts, training, prestige, extras;
    for (const plume::Variant& id : save["owned_skins"].as_array()) {
        loadouts[id] = Dictionary{{"left", "pistol"}, {"right", "taser"}, {"special", "gun_sling"}};
        Dictionary skills;
        for (const plume::Variant& skill : rt.training_skill_defs) skills[skill.dict().get("id")] = 3;
        training[id] =
            Dictionary{{"skills", skills}, {"equipped", Array{"flee", "hard_head", "long_arms", "heavy_lifting"}}};
        prestige[id] = 2;
        extras[id] = Array{"body_camera", "cctv_drone", "", "", ""};
    }
    save["officer_loadouts"] = loadouts;
    save["officer_training"] = training;
    save["officer_prestige"] = prestige;
    save["officer_extra_equipment"] = extras;
}

}  // namespace bench_saves
