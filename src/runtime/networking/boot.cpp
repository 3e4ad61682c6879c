// The runtime's start (role choice, local stages, online boot) and its per-frame step.
#include <algorithm>
#include <memory>
#include <string>

#include "game/build_environment.hpp"
#include "game/save_writer.hpp"
#include "kit/website.hpp"
#include "runtime/networking/runtime_networking.hpp"
#include "plume/format.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"
#include "plume/os.hpp"
#include "server/marrowby_server.hpp"
#include "game/game_dlc_bridge.hpp"
#include "game/multiplayer_bridge.hpp"
#include "game/update_manager.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

namespace {

constexpr size_t SERVER_FAILURE_REASON_MAX_CHARS = 240;

}  // namespace

void RuntimeNetworking::_runtime_boot_stage(const std::string& stage, const std::string& detail) {
    plume::print("MARROWBY_RUNTIME | " + stage + (detail.empty() ? "" : " | " + detail));
    emit_signal("runtime_boot_status", stage, detail);
}

// ---- start ----

void RuntimeNetworking::_ready() {
    set_process(false);
    set_physics_process(false);  // the fixed-rate step stays off for good

    save_data = save_data_defaults.duplicate(true);
    ensure_save_data_schema();

    const bool server_role =
        plume::has_feature("dedicated_server") || plume::to_lower(plume::display_driver_name()) == "headless";
    if (server_role) {
        plume::NodeRef server = _load_dedicated_server();
        if (!server) {
            plume::print_error("Marrowby dedicated-server script did not instantiate a Node.");
            return;
        }
        server->set_name("MarrowbyDedicatedServer");
        if (server->has_signal(MarrowbyServer::SERVER_BOOT_READY.name())) {
            server->connect(
                MarrowbyServer::SERVER_BOOT_READY, this, "_on_dedicated_server_boot_ready",
                [this] { _on_dedicated_server_boot_ready(); }, plume::CONNECT_ONE_SHOT);
        }
        if (server->has_signal(MarrowbyServer::SERVER_BOOT_FAILED.name())) {
            server->connect(
                MarrowbyServer::SERVER_BOOT_FAILED, this, "_on_dedicated_server_boot_failed",
                [this](const std::string& reason) { _on_dedicated_server_boot_failed(reason); },
                plume::CONNECT_ONE_SHOT);
        }
        // The server's start emits one of its two signals inside this call.
        add_child(server);
        return;
    }

    // Plume's canvases always sample textures nearest-neighbour, so there is no filter to set.
    if (rng_seed_source) rng.set_seed(rng_seed_source());
    else rng.randomize();
    _finish_local_boot();
}

plume::NodeRef RuntimeNetworking::_load_dedicated_server() { return std::make_shared<MarrowbyServer>(); }

std::shared_ptr<MarrowbyMultiplayerBridgeBase> RuntimeNetworking::_load_native_multiplayer_bridge() {
    if (plume::has_feature("web")) return nullptr;
    return std::make_shared<MarrowbyMultiplayerBridge>();
}

void RuntimeNetworking::_on_dedicated_server_boot_ready() {
    runtime_first_frame_ready = true;
    _runtime_boot_stage("DEDICATED SERVER", "Authority world and native listener initialized.");
    emit_signal("runtime_boot_ready");
}

void RuntimeNetworking::_on_dedicated_server_boot_failed(const std::string& reason) {
    // The server node ends the process right after this; the reason is the boot log's last word.
    _runtime_boot_stage("DEDICATED SERVER STARTUP FAILED", plume::utf8_cut(reason, SERVER_FAILURE_REASON_MAX_CHARS));
}

void RuntimeNetworking::_finish_local_boot() {
    _runtime_boot_stage("LOCAL CONTENT", "Registering Marrowby content.");
    register_expedition_database_entries();
    register_chaos_content();
    register_content_megapack();

    _runtime_boot_stage("LOCAL SAVE", "Loading local progression data.");
    load_save();
    ensure_save_data_schema();
    if (!save_data_schema_is_complete()) {
        // Nothing after this may run on a save that lacks its records: the runtime stays idle.
        plume::print_error("Marrowby local save schema is incomplete after migration.");
        return;
    }

    _runtime_boot_stage("LOCAL LOADOUT", "Preparing officers, equipment, and classes.");
    ensure_all_officer_loadouts();
    ensure_all_officer_training();
    ensure_officer_class_slots();
    apply_officer_loadout(save_data.get("selected_skin", "").as_string());

    _runtime_boot_stage("LOCAL AUDIO", "Preparing local audio.");
    setup_audio();

    _runtime_boot_stage("LOCAL MENU", "Preparing the main-menu scene.");
    setup_main_menu_scene();
    setup_multiplayer_join_input();
    runtime_local_boot_complete = true;

    _runtime_boot_stage("FIRST FRAME", "Drawing the Marrowby menu.");
    set_process(true);
    queue_redraw();
    // The online boot follows the first drawn frame (see draw()), so the ready report never waits
    // for the services.
}

void RuntimeNetworking::draw(plume::Canvas& canvas) {
    // Idle until the local boot is complete (always, in the server role).
    if (!runtime_local_boot_complete) return;
    const bool was_ready = runtime_first_frame_ready;
    // The draw callback emits the ready signal at the end of its first frame.
    RuntimeContent::draw(canvas);
    if (was_ready || !runtime_first_frame_ready) return;
    // Queued from the draw, it runs at the start of the next frame: after the ready report.
    call_deferred([this] { _finish_online_boot(); });
}

void RuntimeNetworking::_finish_online_boot() {
    _runtime_boot_stage("ONLINE SERVICES", "Starting account, cloud, DLC, and multiplayer services.");
    // Local runs and tests name their own website (GAME_WEBSITE_ROOT) in place of the build's.
    const corvane::WebsiteSettings website =
        corvane::website_settings(BuildEnvironment::WEBSITE_BASE_URL, BuildEnvironment::API_BASE_URL);
    const std::string& api_url = website.api_base_url;
    const std::string& website_url = website.website_root;

    account_bridge->configure(api_url, "marrowby", APP_DATA_VERSION);
    if (account_bridge->has_signal("cloud_save_received")) {
        account_bridge->connect(
            "cloud_save_received", plume::Callable(this, "_on_cloud_save_received", [this](const plume::Array& args) {
                _on_cloud_save_received(args.get(0, plume::Dictionary()).as_dictionary(),
                                        args.get(1, int64_t(0)).as_int(), args.get(2, false).booleanize());
            }));
    }
    // Its own start (the saved link state) runs now, after configure.
    add_child(account_bridge);

    mp_player_name = plume::format("GUARD-%04d", {rng.randi_range(1000, 9999)});

    const bool web = plume::has_feature("web");
    if (!web) {
        if (auto native = _load_native_multiplayer_bridge()) mp_bridge = native;
        else plume::print_error("Marrowby native multiplayer bridge could not be loaded.");
    }
    mp_bridge->set_name("MultiplayerBridge");
    add_child(mp_bridge);
    configure_multiplayer_environment();
    mp_bridge->configure(mp_server_url, account_bridge->access_token(), mp_network_environment, mp_player_name);
    if (web) mp_status = "WEB CLIENT READY // CROSS-PLATFORM MULTIPLAYER AVAILABLE";

    account_bridge->queue_cloud_save(save_data.duplicate(true));

    dlc_bridge->configure(api_url, website_url, APP_DATA_VERSION, account_bridge);
    for (const char* signal : {"status_updated", "download_updated"}) {
        if (!dlc_bridge->has_signal(signal)) continue;
        dlc_bridge->connect(signal, plume::Callable(this, std::string("queue_redraw:") + signal,
                                                    [this](const plume::Array&) { queue_redraw(); }));
    }
    add_child(dlc_bridge);
    // The program's checker outlives this runtime; a reloaded one takes it over.
    if (update_manager) {
        if (update_manager->get_parent()) update_manager->get_parent()->remove_child(update_manager.get());
        add_child(update_manager);
        update_manager->use_account_opener(account_bridge);
    }

    sync_achievements(false);
    queue_website_achievement_sync();
}

// ---- per-frame step ----

void RuntimeNetworking::_process(double delta) {
    if (!runtime_local_boot_complete) return;

    if (!save_data_schema_is_complete()) {
        ensure_save_data_schema();
        if (!save_data_schema_is_complete()) {
            plume::print_error("Marrowby runtime state became incomplete during frame processing.");
            set_process(false);
            return;
        }
    }

    t += delta;
    update_multiplayer_network(delta);
    pickup_sound_cd = std::max(0.0, pickup_sound_cd - delta);
    door_cooldown = std::max(0.0, door_cooldown - delta);

    if (screen != previous_screen) {
        if (screen == "menu") setup_main_menu_scene();
        previous_screen = screen;
    }

    sync_multiplayer_join_input();

    if (mp_account_link_return_pending && screen == "account" && account_bridge && account_bridge->is_linked()) {
        mp_account_link_return_pending = false;
        begin_multiplayer_flow();
    }

    // A held cloud save is taken in the first frame off the holding screens: after a co-op shift
    // the summary returns to the lobby, not the menu, and the copy must not wait there for shifts.
    if (!pending_cloud_restore.empty() && !screen_holds_cloud_save(screen)) {
        const plume::Dictionary restore = pending_cloud_restore.duplicate(true);
        const bool conflict = pending_cloud_restore_conflict;
        pending_cloud_restore = plume::Dictionary();
        pending_cloud_restore_conflict = false;
        _apply_cloud_save(restore, conflict);
    }

    if (screen == "game") {
        if (!game_paused && !upgrade_open) update_game(delta);
        else player_hurt_flash = std::max(0.0, player_hurt_flash - delta);
    } else if (screen == "menu") {
        update_main_menu_scene(delta);
    }

    // Finished saves report back on the frame (a written save goes on to the cloud from here).
    if (save_writer) save_writer->deliver();
    update_floaters(delta);
    update_achievement_popups(delta);
    queue_redraw();
}

}  // namespace marrowby
