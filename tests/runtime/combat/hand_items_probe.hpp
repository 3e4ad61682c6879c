#pragma once
// The combat probe with the neighbours the hand items call that live in other layers faked: the
// officer's facing, discoveries, the chaos daze wrapper, kills, and harm to the officer (none).
// Every hand action and every hit is recorded with the frame it happened in.
#include <cmath>
#include <string>
#include <vector>

#include "runtime/combat/combat_probe.hpp"

namespace combat_test {

struct HandAction {
    int frame;
    std::string item;
    std::string side;
    double recovery;
};

struct Hit {
    int frame;
    int64_t index;
    double raw;
    double hp_lost;
};

class HandProbe : public CombatProbe {
public:
    int frame = 0;
    std::vector<HandAction> actions;
    std::vector<Hit> hits;
    std::vector<std::string> discovered;

    HandProbe() {
        crit_chance = 0.0;
        selected_game_mode = "standard";
        // No authored map: only mime walls block, unless a test picks a map.
        selected_map = "test_arena";
        current_room = "lobby";
        player_pos = Vector2(640, 400);
        set_loadout("", "");
        hand_timers = Dictionary{{"left", 0.12}, {"right", 0.26}};
        fist_timer = 0.15;
        railgun_charging = Dictionary{{"left", false}, {"right", false}};
        railgun_charge_dirs = Dictionary{{"left", Vector2(1, 0)}, {"right", Vector2(1, 0)}};
        flashlight_level = 0;
        radio_level = 0;
        camera_level = 0;
        golf_level = 0;
    }

    // A threat `distance` units from the officer along `angle_deg`; gives its index.
    int64_t enemy_at(double distance, double angle_deg = 0.0, double hp = 1e6, Dictionary extra = {}) {
        const double a = angle_deg * plume::PI / 180.0;
        extra.merge(
            Dictionary{{"pos", player_pos + Vector2(float(std::cos(a) * distance), float(std::sin(a) * distance))}},
            false);
        return add_enemy("trespasser", hp, extra);
    }
    double hp(int64_t i) const { return enemy(i).get("hp").as_float(); }
    // One frame of the combat objects, in the frame update's order.
    void combat_frame(double dt = 1.0 / 60.0) {
        ++frame;
        t += dt;
        update_weapons(dt);
        update_bullets(dt);
        update_dynamites(dt);
        update_grenades(dt);
        update_launcher_rounds(dt);
        update_spell_effects(dt);
        update_carts(dt);
    }
    std::vector<HandAction> actions_of(const std::string& item) const {
        std::vector<HandAction> out;
        for (const auto& a : actions)
            if (a.item == item) out.push_back(a);
        return out;
    }

    MARROWBY_OP_fire_hand_item {
        const double recovery = CombatProbe::fire_hand_item(item_id, side);
        actions.push_back({frame, item_id, side, recovery});
        return recovery;
    }
    MARROWBY_OP_deal_enemy_damage {
        const double before = index >= 0 && index < int64_t(enemies.size()) ? this->hp(index) : 0.0;
        CombatProbe::deal_enemy_damage(index, amount);
        const double after = index >= 0 && index < int64_t(enemies.size()) ? this->hp(index) : 0.0;
        hits.push_back({frame, index, amount, before - after});
    }
    MARROWBY_OP_direction_from_vector {
        if (std::abs(v.x) > std::abs(v.y)) return v.x >= 0 ? "right" : "left";
        return v.y >= 0 ? "front" : "back";
    }
    MARROWBY_OP_discover_entity { discovered.push_back(entity_id); }
    MARROWBY_OP_apply_enemy_daze_from_chaos { apply_enemy_control_daze(index, duration); }
    MARROWBY_OP_kill_enemy {
        if (index < 0 || index >= int64_t(enemies.size())) return;
        enemies.remove_at(size_t(index));
        ++kills;
    }
    MARROWBY_OP_hurt_player {
        (void)amount, (void)source, (void)allow_dodge, (void)contributes_to_hit_chain;
        return false;
    }
    // The officer's and threats' speed factors of layers not in the build yet: the plain ones.
    double content_officer_move_multiplier() override { return 1.0; }
    MARROWBY_OP_get_difficulty_def { return difficulty_defs[0].as_dictionary(); }
};

}  // namespace combat_test
