/*
 * Supplies fixed rectangles for menu, history, achievement, account and officer purchase controls.
 * Each is built from constants without reading session state, so repeated calls agree. Grouped
 * controls come back as arrays, where order matters, or as dictionaries, where the key names the
 * control.
 */
#include "runtime/session/runtime_session.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Rect2;

Array RuntimeSession::menu_button_rects() {
    static const std::pair<const char*, const char*> buttons[] = {
        {"CLOCK IN", "play"},
        {"SECURITY DEPOT", "depot"},
        {"SECURITY DATABASE", "database"},
        {"INCIDENT HISTORY", "history"},
        {"CORVANE ACCOUNT", "account"},
        {"SETTINGS", "settings"},
        {"ABOUT / PRIVACY", "about"},
    };
    Array out;
    // Rows are 50 high and start 58 apart, leaving a gap of 8. The seventh starts at 238 + 6 * 58
    // = 586 and ends at 636.
    double y = 238;
    for (const auto& [label, action] : buttons) {
        out.push_back(Dictionary{{"rect", Rect2(760, y, 420, 50)}, {"label", label}, {"action", action}});
        y += 58;
    }
    return out;
}

Rect2 RuntimeSession::menu_restore_rect() { return Rect2(1030, 28, 210, 44); }
Array RuntimeSession::history_menu_rects() { return Array{Rect2(170, 205, 430, 360), Rect2(680, 205, 430, 360)}; }
Dictionary RuntimeSession::achievement_page_rects() {
    return Dictionary{{"prev", Rect2(420, 642, 180, 44)}, {"next", Rect2(680, 642, 180, 44)}};
}
Rect2 RuntimeSession::achievement_account_rect() { return Rect2(900, 642, 310, 44); }
Rect2 RuntimeSession::account_primary_rect() { return Rect2(110, 520, 430, 46); }
// The four restore buttons form two columns, 110 to 320 and 330 to 540, which together match the
// width of the primary button above.
Rect2 RuntimeSession::account_restore_precloud_rect() { return Rect2(110, 598, 210, 38); }
Rect2 RuntimeSession::account_restore_backup_rect() { return Rect2(330, 598, 210, 38); }
Rect2 RuntimeSession::account_restore_older_backup_rect() { return Rect2(110, 642, 210, 36); }
Rect2 RuntimeSession::account_restore_undo_rect() { return Rect2(330, 642, 210, 36); }
Array RuntimeSession::account_mode_rects() {
    return Array{Rect2(655, 225, 500, 92), Rect2(655, 337, 500, 92), Rect2(655, 449, 500, 92)};
}
Dictionary RuntimeSession::officer_purchase_confirm_rects() {
    // Both buttons must stay inside the panel, which spans 330 to 950 across and 205 to 515 down.
    return Dictionary{{"panel", Rect2(330, 205, 620, 310)},
                      {"confirm", Rect2(382, 430, 235, 58)},
                      {"cancel", Rect2(662, 430, 235, 58)}};
}

}  // namespace marrowby
