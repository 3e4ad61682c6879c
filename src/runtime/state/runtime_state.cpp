#include "runtime/state/runtime_state.hpp"

#include <algorithm>

#include "game/ambient_player.hpp"
#include "game/chaos_content.hpp"
#include "game/content_megapack.hpp"
#include "game/map_library.hpp"
#include "game/multiplayer_bridge_web_safe.hpp"
#include "game/resource_packs.hpp"
#include "game/sprite_library.hpp"
#include "game/save_writer.hpp"
#include "game/game_dlc_bridge.hpp"
#include "game/update_manager.hpp"
#include "runtime/state/stand_ins.hpp"
#include "runtime/tables/runtime_tables.hpp"
#include "plume/audio.hpp"
#include "plume/format.hpp"

namespace marrowby {

namespace {

plume::Dictionary per_hand(plume::Variant left, plume::Variant right) {
    return plume::Dictionary{{"left", std::move(left)}, {"right", std::move(right)}};
}

}  // namespace

RuntimeState::RuntimeState() : audio(plume::app_audio() ? plume::app_audio() : std::make_shared<plume::NullAudio>()) {
    add_user_signal("runtime_boot_status");
    add_user_signal("runtime_boot_ready");
    add_user_signal("runtime_reload_requested");

    // Pictures are asked of the resource-pack loader first; with no loader nothing is overridden.
    sprite_lib = std::make_shared<HeldSpriteLibrary>(
        [](const std::string& path) { return MarrowbyResourcePacks::get_texture(path); });
    map_lib = std::make_shared<HeldMapLibrary>(
        [](const std::string& path) { return MarrowbyResourcePacks::get_texture(path); });
    expedition_content = std::make_shared<HeldExpeditionContent>();
    chaos_content = std::make_shared<HeldChaosContent>();
    content_megapack = std::make_shared<HeldContentMegaPack>();
    mp_bridge = std::make_shared<HeldInitialMultiplayerBridge>();
    account_bridge = std::make_shared<HeldAccountBridge>();
    dlc_bridge = std::make_shared<HeldContentStatusBridge>();
    update_manager = UpdateManager::program_instance();
    if (!update_manager) update_manager = std::make_shared<UpdateManager>();
    save_writer = std::make_shared<MarrowbySaveWriter>();

    // Records start as fresh containers of their own: every handle here is unshared.
    hand_timers = per_hand(0.0, 0.0);
    railgun_charging = per_hand(false, false);
    railgun_charge_dirs = per_hand(plume::Vector2(1, 0), plume::Vector2(1, 0));

    load_vocabulary_tables();

    // The defaults are taken before anything is loaded; the live record never shares a list or
    // record with them, so play can't leak into the next run's starting point.
    save_data_defaults = make_default_save_data();
    save_data = save_data_defaults.duplicate(true);
}

RuntimeState::~RuntimeState() = default;

void RuntimeState::load_vocabulary_tables() {
    skins = tables::skins();
    shop_items = tables::shop_items();
    weapon_combo_defs = tables::weapon_combo_defs();
    BASE_SHOP_ICONS = tables::base_shop_icons();
    game_mode_defs = tables::game_mode_defs();
    map_defs = tables::map_defs();
    difficulty_defs = tables::difficulty_defs();
    shift_start_options = tables::shift_start_options();
    training_skill_defs = tables::training_skill_defs();
    meta_defs = tables::meta_defs();
    upgrade_defs = tables::upgrade_defs();
    database_defs = tables::database_defs();

    npc_skin_palette = tables::npc_skin_palette();
    npc_shirt_palette = tables::npc_shirt_palette();
    npc_pants_palette = tables::npc_pants_palette();
    npc_hair_palette = tables::npc_hair_palette();
    npc_shoe_palette = tables::npc_shoe_palette();
    npc_dingy_shirt_palette = tables::npc_dingy_shirt_palette();
    npc_dingy_pants_palette = tables::npc_dingy_pants_palette();
    zombie_skin_palette = tables::zombie_skin_palette();
    zombie_clothes_palette = tables::zombie_clothes_palette();
    zombie_hair_palette = tables::zombie_hair_palette();
    rat_color_palette = tables::rat_color_palette();
    car_color_palette = tables::car_color_palette();
    alien_color_palette = tables::alien_color_palette();
}

void RuntimeState::set_buff_notice(const std::string& title, const std::string& detail, double seconds,
                                   plume::Color color, bool negative) {
    buff_notice_title = plume::strip_edges(title);
    buff_notice_detail = plume::strip_edges(detail);
    // std::max with the floor first also turns a NaN duration into the floor.
    buff_notice_duration = std::max(0.25, seconds);
    buff_notice_timer = buff_notice_duration;
    buff_notice_color = color;
    buff_notice_negative = negative;
}

plume::Rect2 RuntimeState::place_top_panel(plume::Rect2 wanted, float gap) {
    // Each move goes down, below one panel, so the search ends after at most one move per panel.
    for (bool moved = true; moved;) {
        moved = false;
        for (const plume::Rect2& taken : top_panels)
            if (wanted.intersects(taken)) {
                wanted.position.y = taken.end().y + gap;
                moved = true;
            }
    }
    top_panels.push_back(wanted);
    return wanted;
}

double RuntimeState::unix_time() const {
    if (unix_time_source) return unix_time_source();
    return (clock ? clock : plume::system_clock())->unix_time();
}

}  // namespace marrowby
