#pragma once
#include "game/coop_status_text.hpp"
#include "runtime/layout/runtime_layout.hpp"

namespace marrowby {

class RuntimeRender : public RuntimeLayout {
    // Every operation of the layer with its signature and what it does, generated from the
    // operation list (runtime/contract/runtime_contract.ops) into the build folder.
#include "runtime/render/runtime_render_ops.hpp"

public:
    // The game view.
    virtual void draw_standard_checkpoint_badge();
    virtual void draw_standard_checkpoint_overlay();
    // Where the objective panel of the running mode is drawn this frame; no area when none is.
    virtual plume::Rect2 open_objective_panel() { return {}; }

    // The HUD's lower status line: combo, worn equipment, then the mode's or the run's line.
    std::string hud_mode_status_line();
    void draw_move_pad();

    // Shift panels and modals: training steps, the co-op life state, level-up cards, pause.
    virtual plume::Dictionary onboarding_panel_text();
    virtual void draw_onboarding_panel();
    virtual void draw_multiplayer_life_state_overlay();

    // The screen ids the frame dispatch knows, in table order.
    static const std::vector<std::string>& drawn_screen_ids();

    // What the account screen shows of the account bridge, read once per frame; a probe or a
    // snapshot fixture stands in for a bridge state here.
    struct AccountScreenView {
        bool linked = false;
        std::string account_label, status_text, cloud_status_text, cloud_mode = "local_only";
        std::string button_label, cloud_mode_label, cloud_mode_description;
        // A pairing waits for approval; the page where it is approved, when the service gave one.
        bool pairing = false;
        std::string approval_url;
    };
    virtual AccountScreenView account_screen_view();

    // The depot shop's purchase confirmation.
    virtual void draw_shop_purchase_confirmation();

    // The officer select's start button label.
    std::string officer_select_start_label();

    // The resource-pack screen and what it shows of the content-status and account bridges, read
    // once per frame; a probe or a snapshot fixture stands in for the bridges here.
    struct ResourcePackScreenView {
        plume::Array packs;
        plume::Dictionary downloads;  // pack key -> its download record
        std::string status_text;
        bool status_busy = false;
        bool linked = false;
    };
    virtual ResourcePackScreenView resource_pack_screen_view();

    // Whether the local player's loadout or ready change still waits for the server's echo
    // (virtual so a probe stands in the multiplayer client's pending state).
    virtual bool lobby_profile_change_pending();
    virtual bool lobby_ready_change_pending();

    // Buff stack, notice and aura.
    virtual plume::Array active_buff_hud_entries();
    virtual void draw_active_buff_stack();
    virtual void draw_buff_notice_overlay();
    virtual void draw_player_buff_aura(plume::Vector2 center);

protected:
    void draw_menu_portal();
    void draw_mode_card(const plume::Dictionary& mode, plume::Rect2 r);
    void draw_map_card(const plume::Dictionary& map, plume::Rect2 r);
    void draw_difficulty_card(int64_t index, plume::Rect2 r);
    void draw_difficulty_progression_strip(const plume::Array& shown);
    void draw_shop_item_card(int64_t index, plume::Rect2 r);
    void draw_menu_screen_frame(const std::string& title);
    void draw_page_strip(const plume::Dictionary& controls, const std::string& prev_label,
                         const std::string& next_label, int64_t page, int64_t pages, int64_t font_size);
    void draw_loadout_slot_rows();
    void draw_officer_select_card(const plume::Dictionary& officer, plume::Rect2 r);
    void draw_training_skill_card(const plume::Dictionary& skill, plume::Rect2 r, const std::string& officer,
                                  const plume::Array& active);
    void draw_pack_card(const plume::Dictionary& pack, const plume::Dictionary& download, plume::Rect2 r);
    // Mega-pack equipment is shown as available and never offered for purchase.
    virtual bool is_megapack_equipment(const std::string& item_id);

    // One empty record shared by every figure drawn without held items, pose or look, so none
    // allocates its own; drawing only reads it.
    static const plume::Dictionary& no_entries();

    // Property manager Q's shared bar, gathered from the room's crowd in its order: the last
    // manager and assistant found count.
    struct ManagerHealth {
        bool found = false;
        double manager_hp = 0, manager_max = 0, assistant_hp = 0, assistant_max = 0;
        // Takes the enemy if it is the manager or his assistant (its room is not looked at).
        void add(const plume::Dictionary& enemy);
        double hp() const { return manager_hp + 0.35 * assistant_hp; }
        // The fixed maximum when one is set.
        double max(double fixed_max) const { return fixed_max > 0.0 ? fixed_max : manager_max + 0.35 * assistant_max; }
    };
    void draw_property_manager_bar(double hp, double max);

    // A record belongs to the room shown when its "room" is the current room or it has none.
    bool in_current_room(const plume::Dictionary& record) const;

    // draw_enemy's work, reading the record in place: the crowd is drawn each frame, and a copy of
    // each record's handle would write its shared count.
    void draw_enemy_record(const plume::Dictionary& e);
    // Phases of one enemy's drawing; the canvas is set when they run.
    void draw_enemy_windup(const plume::Dictionary& e, plume::Vector2 p, float radius);
    void draw_enemy_body(const plume::Dictionary& e, plume::Vector2 p, const std::string& facing, plume::Color hit);
    void draw_enemy_marks(const plume::Dictionary& e, plume::Vector2 p, const std::string& facing, float radius);
    void draw_vampire_marks(plume::Vector2 p, const std::string& facing);
    void draw_animatronic(const plume::Dictionary& e, const std::string& kind, plume::Vector2 p, plume::Color hit);
    // The co-op status line in the player's words, a refusal when it says something failed.
    CoopStatus mp_status_shown() const;
    // Phases of the lobby screen and the database.
    void draw_lobby_place(int64_t index, plume::Rect2 r, const plume::Dictionary& lobby, int64_t& ready_count,
                          plume::Array& blockers);
    void draw_lobby_buttons(const plume::Dictionary& lobby, bool start_allowed);
    void draw_database_detail(const plume::Dictionary& entry);
    // Phases of the officer's drawing.
    bool player_is_walking(bool alive) const;
    void draw_player_figure(plume::Vector2 p, plume::Color tint, bool moving);
    void draw_player_health_plate(plume::Vector2 p, bool alive);
};

}  // namespace marrowby
