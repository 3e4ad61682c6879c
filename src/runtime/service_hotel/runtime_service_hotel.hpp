#pragma once
#include <unordered_map>

#include "runtime/accordium/runtime_accordium.hpp"

namespace marrowby {

class RuntimeServiceHotel : public RuntimeAccordium {
    // Every operation of the layer with its signature and what it does, generated from the
    // operation list (runtime/contract/runtime_contract.ops) into the build folder.
#include "runtime/service_hotel/runtime_service_hotel_ops.hpp"

protected:
    // Phases of the hotel director and of the population update.
    void apply_accordium_task_completion(const plume::Dictionary& task);
    void apply_hotel_task_completion(const plume::Dictionary& task);
    void update_hotel_desk_worker();
    bool track_hostile_tasks();
    void work_nearest_service_task(double delta);
    void arrive_hotel_guests();
    bool keep_hotel_follower(plume::Dictionary& npc, size_t index,
                             const std::unordered_map<int64_t, plume::Dictionary>& leaders);
    void hold_hotel_staff(plume::Dictionary& npc, double delta);
    bool tick_offscreen_hotel_npc(plume::Dictionary& npc, size_t index, bool tick);
    void walk_hotel_npc(plume::Dictionary& npc, double delta);
    bool linger_hotel_npc(plume::Dictionary& npc, size_t index, double delta);
    void enter_hotel_room(plume::Dictionary& npc, const std::string& room, plume::Vector2 near, double radius);
    void take_new_hotel_activity(plume::Dictionary& npc);
};

}  // namespace marrowby
