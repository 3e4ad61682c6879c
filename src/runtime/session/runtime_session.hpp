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

    // Floaters
    MARROWBY_OP_add_floater;
    MARROWBY_OP_update_floaters;

    // Rectangles of the menu, history, achievements, account and officer purchase screens
    MARROWBY_OP_menu_button_rects;
    MARROWBY_OP_menu_restore_rect;
    MARROWBY_OP_history_menu_rects;
    MARROWBY_OP_achievement_page_rects;
    MARROWBY_OP_achievement_account_rect;
    MARROWBY_OP_account_primary_rect;
    plume::Rect2 account_restore_precloud_rect();
    plume::Rect2 account_restore_backup_rect();
    plume::Rect2 account_restore_older_backup_rect();
    plume::Rect2 account_restore_undo_rect();
    MARROWBY_OP_account_mode_rects;
    MARROWBY_OP_officer_purchase_confirm_rects;

    static constexpr int64_t MAX_CENTER_FLOATERS = 4;
};

}  // namespace marrowby
