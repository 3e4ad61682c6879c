#pragma once
#include "runtime/session/runtime_session.hpp"

namespace marrowby {

// Where every control of every screen lies on the 1280 x 720 canvas. The drawing and the pointer
// dispatch ask the same operation, evaluated anew at each use, so a control reacts where it is drawn.
class RuntimeLayout : public RuntimeSession {
public:
    // Common controls and the in-shift buttons
    MARROWBY_OP_back_rect;
    MARROWBY_OP_pause_rect;
    MARROWBY_OP_upgrade_card_rects;
    MARROWBY_OP_parkour_vault_rect;
    MARROWBY_OP_park_vehicle_rect;
    MARROWBY_OP_draw_parkour_vault_control;
    // Security depot, shop, officers, training, classes and prestige
    MARROWBY_OP_depot_rects;
    MARROWBY_OP_shop_item_rects;
    MARROWBY_OP_depot_page_controls;
    MARROWBY_OP_shop_purchase_confirm_rects;
    MARROWBY_OP_officer_depot_visible_indices;
    MARROWBY_OP_officer_depot_page_controls;
    MARROWBY_OP_uniform_rects;
    MARROWBY_OP_officer_customize_nav_rects;
    MARROWBY_OP_loadout_control_rects;
    MARROWBY_OP_officer_class_rects;
    MARROWBY_OP_officer_class_action_rects;
    MARROWBY_OP_prestige_buy_rect;
    MARROWBY_OP_prestige_equipment_control_rects;
    MARROWBY_OP_training_skill_card_rects;
    MARROWBY_OP_training_skill_action_rects;
    MARROWBY_OP_training_page_controls;
    MARROWBY_OP_dlc_refresh_rect;
    MARROWBY_OP_dlc_account_rect;
    MARROWBY_OP_dlc_pack_button_rects;
    MARROWBY_OP_dlc_pack_remove_rects;
    MARROWBY_OP_dlc_display_packs;
    // Security database
    MARROWBY_OP_database_category_rects;
    MARROWBY_OP_database_entry_rects;
    MARROWBY_OP_database_prev_rect;
    MARROWBY_OP_database_next_rect;
    MARROWBY_OP_database_total_pages;
    // Clock-in and run set-up
    MARROWBY_OP_player_mode_rects;
    MARROWBY_OP_mode_rects;
    MARROWBY_OP_story_level_rects;
    MARROWBY_OP_map_select_rects;
    MARROWBY_OP_map_select_page_controls;
    MARROWBY_OP_difficulty_select_pages;
    MARROWBY_OP_difficulty_visible_indices;
    MARROWBY_OP_difficulty_rects;
    MARROWBY_OP_difficulty_page_controls;
    MARROWBY_OP_difficulty_progression_rects;
    MARROWBY_OP_officer_select_visible_indices;
    MARROWBY_OP_officer_select_page_controls;
    MARROWBY_OP_officer_select_rects;
    MARROWBY_OP_officer_select_quick_rects;
    MARROWBY_OP_start_shift_rect;
    // Multiplayer
    MARROWBY_OP_multiplayer_entry_rects;
    MARROWBY_OP_multiplayer_create_controls;
    MARROWBY_OP_multiplayer_join_controls;
    MARROWBY_OP_multiplayer_lobby_slot_rects;
    MARROWBY_OP_multiplayer_lobby_button_rects;
    // Settings
    MARROWBY_OP_settings_update_rect;
    MARROWBY_OP_settings_rects;
    MARROWBY_OP_pause_settings_rects;
    // Difficulty cards
    MARROWBY_OP_difficulty_short_label;
    MARROWBY_OP_difficulty_card_accent;
    MARROWBY_OP_difficulty_art_texture;
    MARROWBY_OP_draw_difficulty_lock_icon;
    MARROWBY_OP_draw_difficulty_card_fx;

    // Controls written with the same numbers by the dispatch and the drawing.
    static constexpr plume::Rect2 PAUSE_RESUME_RECT{465, 330, 350, 62};
    static constexpr plume::Rect2 PAUSE_SETTINGS_RECT{465, 410, 350, 62};
    static constexpr plume::Rect2 PAUSE_ABANDON_RECT{465, 490, 350, 62};
    static constexpr plume::Rect2 QUICK_SETTINGS_BACK_RECT{430, 592, 420, 46};
    static constexpr plume::Rect2 CHECKPOINT_RETURN_RECT{420, 405, 440, 64};
    static constexpr plume::Rect2 CHECKPOINT_END_RECT{420, 492, 440, 54};
    static constexpr plume::Rect2 SUMMARY_RETURN_RECT{455, 600, 370, 60};
    static constexpr plume::Rect2 STORY_PAGE_BUTTON_AREA{920, 628, 210, 48};
    static constexpr plume::Rect2 STORY_PAGE_PICTURE_AREA{110, 110, 1060, 500};
    static constexpr plume::Rect2 STORY_PAGE_BUTTON_DRAWN{920, 620, 210, 50};
    static constexpr int64_t MAX_LISTED_PUBLIC_LOBBIES = 4;
    // Public lobby row i of the join screen.
    static plume::Rect2 public_lobby_row_rect(int64_t i);

    // The controls a release on `screen` is offered, in the dispatch's order, as records {"name",
    // "rect"}. Open dialogs and overlays that take every release stand alone; whether a control
    // acts in the moment (a locked card, a vault not yet learned) is the dispatch's to decide.
    plume::Array screen_controls(const std::string& screen);
    // The name of the first control of `screen` under `point`; "" when none.
    std::string hit_test(const std::string& screen, plume::Vector2 point);
};

}  // namespace marrowby
