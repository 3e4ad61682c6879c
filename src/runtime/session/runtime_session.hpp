#pragma once
#include "runtime/service_hotel/runtime_service_hotel.hpp"

namespace marrowby {

class RuntimeSession : public RuntimeServiceHotel {
public:
    // Reached from lower layers; real bodies come with this layer's own work.
    MARROWBY_OP_setup_multiplayer_join_input;
    MARROWBY_OP_sync_multiplayer_join_input;
    MARROWBY_OP_ensure_save_data_schema;
    MARROWBY_OP_save_data_schema_is_complete;
};

}  // namespace marrowby
