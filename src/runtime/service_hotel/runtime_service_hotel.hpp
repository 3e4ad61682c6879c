#pragma once
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "plume/record_slots.hpp"
#include "runtime/accordium/runtime_accordium.hpp"

namespace marrowby {

class RuntimeServiceHotel : public RuntimeAccordium {
    // Every operation of the layer with its signature and what it does, generated from the
    // operation list (runtime/contract/runtime_contract.ops) into the build folder.
#include "runtime/service_hotel/runtime_service_hotel_ops.hpp"

protected:
    // The fields of a hotel person the population pass reads every frame.
    static constexpr size_t HOTEL_HOT_FIELDS = 12;
    using HotelRecord = plume::SlottedRecord<HOTEL_HOT_FIELDS>;
    // A family's leader by uid, with its place in hotel_population.
    struct HotelLeader {
        int64_t uid;
        size_t index;
        plume::Dictionary record;
    };

    // Phases of the hotel director and of the population update.
    void apply_accordium_task_completion(const plume::Dictionary& task);
    void apply_hotel_task_completion(const plume::Dictionary& task);
    void update_hotel_desk_worker();
    bool track_hostile_tasks();
    void work_nearest_service_task(double delta);
    void arrive_hotel_guests();
    bool keep_hotel_follower(HotelRecord& npc, size_t index, std::vector<HotelLeader>& leaders);
    void hold_hotel_staff(plume::Dictionary& npc, double delta);
    bool tick_offscreen_hotel_npc(plume::Dictionary& npc, size_t index, bool tick);
    void walk_hotel_npc(plume::Dictionary& npc, double delta);
    bool linger_hotel_npc(plume::Dictionary& npc, size_t index, double delta);
    void enter_hotel_room(plume::Dictionary& npc, const std::string& room, plume::Vector2 near, double radius);
    void take_new_hotel_activity(plume::Dictionary& npc);

private:
    // Where the pass's fields sit in each record of `hotel_population`, by index; and the pass's
    // leaders, kept so a frame makes no new lists.
    std::deque<plume::RecordSlots<HOTEL_HOT_FIELDS>> hotel_field_slots_;
    std::vector<HotelLeader> hotel_leaders_;
};

}  // namespace marrowby
