// Choosing or removing a resource pack: the loader takes the change, the game is saved, and the
// whole runtime is started again so every picture is loaded anew through the packs now chosen.
#include "game/game_dlc_bridge.hpp"
#include "game/resource_packs.hpp"
#include "runtime/layout/runtime_layout.hpp"
#include "plume/log.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

namespace {

void refuse_pack_change(RuntimeLayout& rt, const char* text) {
    if (rt.dlc_bridge) rt.dlc_bridge->status_text = text;
    rt.queue_redraw();
}

}  // namespace

void RuntimeLayout::apply_resource_pack_and_reload(const std::string& pack_key) {
    if (!MarrowbyResourcePacks::select_pack(pack_key))
        return refuse_pack_change(*this, "RESOURCE PACK // INSTALL REQUIRED");
    save_game();
    play_sfx("click", -14.0);
    call_deferred([this] { _reload_after_resource_pack_change(); });
}

void RuntimeLayout::remove_resource_pack_and_reload(const std::string& pack_key) {
    if (!MarrowbyResourcePacks::remove_pack(pack_key))
        return refuse_pack_change(*this, "RESOURCE PACK // REMOVE FAILED");
    save_game();
    play_sfx("click", -14.0);
    call_deferred([this] { _reload_after_resource_pack_change(); });
}

void RuntimeLayout::_reload_after_resource_pack_change() {
    // Nothing held only in memory survives: the boot loader drops this runtime (its end waits for
    // the save writer) and starts a new one from the save on disk.
    if (connection_count("runtime_reload_requested") == 0) {
        plume::print_error("Marrowby runtime reload was asked for, but no boot loader restarts this runtime.");
        return;
    }
    emit_signal("runtime_reload_requested");
}

}  // namespace marrowby
