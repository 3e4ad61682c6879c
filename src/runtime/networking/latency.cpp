// The link's quality as the player sees it: one line of text and the game screen's small box.
#include <cmath>

#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/networking/runtime_networking.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

namespace {

bool latency_setting_on(const plume::Dictionary& save_data) {
    return save_data.get("settings", plume::Dictionary())
        .as_dictionary()
        .get("show_network_latency", false)
        .booleanize();
}

}  // namespace

std::string RuntimeNetworking::multiplayer_latency_text() {
    if (!mp_in_lobby && !mp_game_active) return "LOCAL MODE";
    if (mp_bridge && mp_bridge->is_connecting()) return "SERVER CONNECTING";
    if (!mp_bridge || !mp_bridge->is_server_connected()) return "SERVER WAITING";
    if (mp_latency_ms < 0.0 || t - mp_latency_last_at > 4.0) return "SERVER CONNECTED";
    return plume::format("SERVER %d MS", {int64_t(std::llround(mp_latency_ms))});
}

void RuntimeNetworking::draw_network_latency_overlay() {
    if (draw_canvas == nullptr || !latency_setting_on(save_data)) return;
    plume::Canvas& canvas = *draw_canvas;
    plume::CanvasGroup box(&canvas);
    const plume::Rect2 frame({1035, 108}, {200, 27});
    canvas.draw_rect(frame, plume::Color(0.02, 0.04, 0.045, 0.9));
    canvas.draw_rect(frame, plume::Color::from_hex("#53656a"), false, 1.0f);
    // The colour follows the last value even while the text shows another line.
    const char* colour = mp_latency_ms >= 320.0 ? "#ef777c" : mp_latency_ms >= 180.0 ? "#efb56a" : "#80d9c7";
    canvas.draw_string({1043, 127}, multiplayer_latency_text(), 11, plume::Color::from_hex(colour),
                       plume::TextAlign::CENTER, 184.0f, 184.0f);
}

}  // namespace marrowby
