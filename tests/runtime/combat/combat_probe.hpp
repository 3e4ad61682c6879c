#pragma once
// A runtime whose neighbours of the run rules and of outgoing damage are knobs: the officer's
// training, equipped skills and special equipment (kept by other layers), the shared run's life
// state and sends, and the expedition's answers. Floaters and sounds are recorded.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/recording_runtime.hpp"

namespace combat_test {

using plume::Array;
using plume::Dictionary;
using plume::Vector2;

class CombatProbe : public marrowby::probe::RecordingRuntime {
public:
    std::map<std::string, int64_t> skill_ranks;
    Array equipped_skills;
    std::set<std::string> special_equipment;
    bool can_act = true;
    bool expedition_run = false;
    Dictionary expedition_map;
    std::optional<double> crit_chance;  // pins the critical chance when set
    std::vector<Dictionary> sent;
    int achievement_syncs = 0;

    CombatProbe() { rng.set_seed(7); }

    void set_loadout(const std::string& left, const std::string& right, const std::string& special = "") {
        save_data["loadout"] = Dictionary{{"left", left}, {"right", right}, {"special", special}};
    }
    // An enemy record at `pos` appended to the list; gives its index.
    int64_t add_enemy(const std::string& type, double hp, Dictionary extra = {}) {
        Dictionary e{{"uid", next_enemy_uid++},
                     {"type", type},
                     {"room", current_room},
                     {"pos", Vector2(400, 300)},
                     {"hp", hp},
                     {"max_hp", hp},
                     {"radius", 18.0}};
        e.merge(extra, true);
        enemies.append(e);
        return static_cast<int64_t>(enemies.size()) - 1;
    }
    Dictionary enemy(int64_t i) const { return enemies[static_cast<size_t>(i)].as_dictionary(); }

    MARROWBY_OP_get_active_skill_rank {
        auto it = skill_ranks.find(skill_id);
        return it == skill_ranks.end() ? 0 : it->second;
    }
    MARROWBY_OP_get_equipped_skill_ids {
        (void)officer_id;
        return equipped_skills;
    }
    MARROWBY_OP_has_special_equipment { return special_equipment.contains(item_id); }
    bool mp_local_player_can_act() override { return can_act; }
    MARROWBY_OP_mp_send { sent.push_back(message); }
    MARROWBY_OP_sync_achievements {
        (void)show_popup;
        ++achievement_syncs;
    }
    MARROWBY_OP_is_expedition_run { return expedition_run; }
    MARROWBY_OP_expedition_map_definition { return expedition_map; }
    MARROWBY_OP_training_critical_chance {
        return crit_chance ? *crit_chance : RuntimeChaos::training_critical_chance();
    }
};

}  // namespace combat_test
