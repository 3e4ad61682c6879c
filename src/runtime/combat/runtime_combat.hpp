#pragma once
#include "runtime/enemies/runtime_enemies.hpp"

namespace marrowby {

class RuntimeCombat : public RuntimeEnemies {
    // Every operation of the layer with its signature and what it does, generated from the
    // operation list (runtime/contract/runtime_contract.ops) into the build folder.
#include "runtime/combat/runtime_combat_ops.hpp"

public:
    // One level from the experience held: the level-up of a report pick-up and of a choice made
    // with experience to spare.
    virtual void take_level_up();
    // A counted kill's step of the serial-killer streak (nothing without the upgrade).
    virtual void advance_serial_kill_streak();

protected:
    int64_t upgrade_rank(const std::string& key) const;
    // The item id in a slot of the current loadout ("left", "right", "special"), "" for none.
    std::string loadout_item(const std::string& slot) const;

    // Hand items' shared pieces (the chaos pack's scythe, launcher and spells use them too).
    // The officer turns toward `direction`.
    void face_toward(plume::Vector2 direction);
    // Index of the record in `enemies` with this uid (or, without a uid, this very record); -1.
    int64_t enemy_index_of(const plume::Dictionary& enemy) const;
    // Threats of the current room within `reach` plus their radius and, unless on the officer,
    // within `half_angle` of `angle`: at most `limit`, nearest first (ties: the earlier record).
    std::vector<int64_t> sweep_targets(double reach, double angle, double half_angle, size_t limit) const;
    // Every threat of `room` within `radius` plus its own takes the blast's damage, falling from
    // `centre_damage` to `edge_damage` at the radius; gives how many were hit.
    int64_t blast_threats(const std::string& room, plume::Vector2 pos, double radius, double centre_damage,
                          double edge_damage);
    // The screen-shake setting is on.
    bool screen_shake_enabled() const;
    // A random offset of up to `extent` units on each axis.
    plume::Vector2 random_shake(double extent);

private:
    double hand_speed_multiplier(const std::string& item_id);
    double fist_speed_multiplier();
    void apply_upgrade_rank(const std::string& key);
    void interrupt_property_manager_call(plume::Dictionary enemy);
    void show_damage_number(const plume::Dictionary& enemy, double amount, bool critical);
};

}  // namespace marrowby
