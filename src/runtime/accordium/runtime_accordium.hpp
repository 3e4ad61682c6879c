#pragma once
#include "runtime/navigation/runtime_navigation.hpp"

namespace marrowby {

class RuntimeAccordium : public RuntimeNavigation {
public:
    // Room crates and incidents placement
    MARROWBY_OP_init_room_crates;
    MARROWBY_OP_init_room_incidents;
    // Door transitions.
    MARROWBY_OP_check_doors;
    MARROWBY_OP_officer_gender;
    // The shared service-task list: families, cooldowns, adding; the officer's bathroom; windows.
    MARROWBY_OP_service_task_family_from_id;
    MARROWBY_OP_service_task_family_active;
    MARROWBY_OP_service_task_family_ready;
    MARROWBY_OP_service_task_family_cooldown_seconds;
    MARROWBY_OP_make_service_task;
    MARROWBY_OP_service_task_exists;
    MARROWBY_OP_add_service_task;
    MARROWBY_OP_active_bathroom_room;
    MARROWBY_OP_inactive_bathroom_room;
    MARROWBY_OP_is_bathroom_blocked_for_officer;
    MARROWBY_OP_accordium_all_windows;
    MARROWBY_OP_accordium_random_unlocked_windows;
    // The room record the doors are read from: the selected map's, through the map library.
    virtual plume::Dictionary door_room(const std::string& room_id);

};

}  // namespace marrowby
