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
    // The room record the doors are read from: the selected map's, through the map library.
    virtual plume::Dictionary door_room(const std::string& room_id);

};

}  // namespace marrowby
