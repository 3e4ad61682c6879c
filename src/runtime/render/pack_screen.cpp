// The resource-pack screen of the depot: one card per texture pack with its state, and the action
// and remove buttons along the cards' foot. Pack state comes from the resource-pack loader, the
// catalogue and downloads from the content-status bridge.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/resource_packs.hpp"
#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/render/runtime_render.hpp"
#include "game/game_dlc_bridge.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

namespace {

using plume::Color;
using plume::Rect2;
using plume::TextAlign;

// Tied to the layout in draw_dlc: cards 360 wide with a step of 400 start at 60, 460 and 860, and
// the third ends at 1220, level with the bands. A fourth would run past them.
constexpr size_t PACK_CARDS = 3;

// What one pack is right now, derived once per card.
struct PackState {
    // Bundled implies installed and current, and selected and pending exclude each other. The
    // texts and buttons below rely on both.
    bool bundled = false, installed = false, current = false, selected = false, pending = false;
    bool downloading = false;
};

// Combines what the catalogue row says, what the loader reports and the state of any download. An
// empty download simply means that nothing is running.
PackState pack_state(const plume::Dictionary& pack, const plume::Dictionary& download) {
    PackState s;
    const std::string key = pack.get_string("pack_key");
    const std::string version = pack.get_string("version_label");
    s.bundled = pack.get("bundled", false).booleanize();
    // A bundled pack counts as installed and current without asking the loader.
    s.installed = s.bundled || MarrowbyResourcePacks::is_installed(key);
    s.current = s.bundled || MarrowbyResourcePacks::is_installed_current(key, version);
    s.selected = MarrowbyResourcePacks::is_active_current(key, version);
    // The pack is the chosen one, but this version of it is not the one in use, so it still has to
    // be applied.
    s.pending = !s.selected && MarrowbyResourcePacks::selected_pack() == key;
    const std::string state = download.get_string("state");
    s.downloading = state == "starting" || state == "downloading";
    return s;
}

// Picks the first text that fits, from the most urgent down: a running download, the message of a
// finished one, then the state of the pack itself.
std::string pack_state_text(const plume::Dictionary& pack, const plume::Dictionary& download, const PackState& s) {
    const std::string state = download.get_string("state");
    if (s.downloading) {
        // A total that is missing or zero becomes 1, so the division is defined before the size is
        // known. With 512 of 2048 received the result is 25.
        const double total = std::max(1.0, download.get("total", 0).as_float());
        const double percent =
            std::clamp(std::round(download.get("received", 0).as_float() / total * 100.0), 0.0, 100.0);
        return plume::fmt("DOWNLOADING // %d%%", int64_t(percent));
    }
    // A finished or failed download speaks through its own message. Without one, the pack's state
    // below is shown instead.
    if (state == "complete" || state == "error") {
        const std::string message = download.get_string("message");
        if (!message.empty()) return message;
    }
    if (s.selected) return "ACTIVE // MENU RELOADED";
    // Has to come before the plain current test, which would otherwise also catch packs that are
    // chosen but not yet applied.
    if (s.pending && s.current) return "UPDATED PACK INSTALLED // APPLY & RELOAD";
    if (s.current) return "INSTALLED // APPLY READY";
    // Current packs have returned by now, so installed here means that an older version is
    // present.
    if (s.installed) return "UPDATE AVAILABLE";
    if (pack.get("downloadable", false).booleanize()) return "DOWNLOAD READY";
    return "SERVER FILE UNAVAILABLE";
}

}  // namespace

// Gathers what the screen needs in one place. Without the bridge the packs are still listed, with
// no status line and no downloads.
RuntimeRender::ResourcePackScreenView RuntimeRender::resource_pack_screen_view() {
    ResourcePackScreenView view;
    view.packs = dlc_display_packs();
    if (dlc_bridge) {
        view.status_text = dlc_bridge->status_text;
        view.status_busy = dlc_bridge->status_busy;
        for (const plume::Variant& row : view.packs) {
            if (!row.is_dictionary()) continue;
            const std::string key = row.dict().get_string("pack_key");
            const plume::Dictionary download = dlc_bridge->download_info(key);
            // Only packs with something to report get an entry, so the reader has to supply an
            // empty dictionary for the rest, as draw_dlc does.
            if (!download.empty()) view.downloads.set(key, download);
        }
    }
    // Without an account bridge this is false, so the link button is shown.
    view.linked = account_bridge && account_bridge->is_linked();
    return view;
}

// Also gets an empty pack for places without one, so each text has to cope with missing fields.
// The buttons are left to draw_dlc. The caller has to have checked draw_canvas.
void RuntimeRender::draw_pack_card(const plume::Dictionary& pack, const plume::Dictionary& download, Rect2 r) {
    plume::Canvas& canvas = *draw_canvas;
    const PackState s = pack_state(pack, download);
    const float x = r.position.x, y = r.position.y, w = r.size.x;

    // The first match wins: selected, then pending, then bundled or available, then the rest. A
    // selected pack that is also bundled therefore gets the selected outline.
    const char* outline = s.selected                                               ? "#dce870"
                          : s.pending                                              ? "#d69a55"
                          : s.bundled || pack.get("available", false).booleanize() ? "#70d6c4"
                                                                                   : "#8c73da";
    draw_panel(r, Color::from_hex("#0e171b"), Color::from_hex(outline), s.selected ? 4.0 : 3.0);

    const std::string label = pack.get_string("label");
    canvas.draw_string({x + 18.0f, y + 32.0f}, plume::to_upper(label.empty() ? "RESOURCE PACK" : label), 16,
                       Color::from_hex("#e4e8de"), TextAlign::LEFT, -1.0f, w - 36.0f);
    const std::string format = pack.get_string("format");
    std::string size = pack.get_string("size_label");
    // Only a bundled pack without a size gets this word. With no format either, the line reads
    // "BUNDLED // INCLUDED".
    if (size.empty() && s.bundled) size = "INCLUDED";
    std::string format_line = plume::to_upper(format.empty() ? "BUNDLED" : format);
    if (!size.empty()) format_line += " // " + size;
    canvas.draw_string({x + 18.0f, y + 50.0f}, format_line, 9, Color::from_hex("#d0bbff"), TextAlign::LEFT, -1.0f,
                       w - 36.0f);
    draw_multiline_text(pack.get_string("description"), {x + 18.0f, y + 72.0f}, w - 36.0f, 10,
                        Color::from_hex("#9eadaf"), 5);
    canvas.draw_string({x + 18.0f, y + 174.0f}, pack_state_text(pack, download, s), 10, Color::from_hex("#dfe970"),
                       TextAlign::LEFT, -1.0f, w - 36.0f);
}

// Takes one view at the start and draws from it, so the list, the status line and the download
// figures belong to the same moment.
void RuntimeRender::draw_dlc() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    const ResourcePackScreenView view = resource_pack_screen_view();
    draw_security_background();
    draw_cctv_overlay();
    draw_header("SECURITY DEPOT // DLC + RESOURCE PACKS");

    if (!view.linked) draw_button(dlc_account_rect(), "LINK CORVANE ACCOUNT", true, 13);
    draw_button(dlc_refresh_rect(), "REFRESH ACCESS", false, 12);

    const Color band_fill(0.025, 0.04, 0.045, 0.92), band_edge = Color::from_hex("#4f6266");
    draw_panel(Rect2(60, 190, 1160, 130), band_fill, band_edge, 2.0);
    canvas.draw_string({60, 226}, "BASE / HIGH / ULTRA VISUAL PACKS // SAME SHIFTS, SHARPER ART", 21,
                       Color::from_hex("#e4e976"), TextAlign::CENTER, 1160.0f, 1120.0f);
    canvas.draw_string({60, 252},
                       "BASE IS BUNDLED. HIGH AND ULTRA GROW ACROSS VERSIONS AND FALL BACK SAFELY WHEN AN ASSET HAS "
                       "NOT BEEN UPGRADED YET.",
                       10, Color::from_hex("#8fa0a4"), TextAlign::CENTER, 1160.0f, 1120.0f);
    // Before the catalogue has said anything, the loader's line stands alone.
    const std::string boot = MarrowbyResourcePacks::boot_status();
    const std::string status = view.status_text.empty() ? boot : view.status_text + "    //    " + boot;
    canvas.draw_string({60, 298}, status, 13, Color::from_hex(view.status_busy ? "#dfe970" : "#79d6c5"),
                       TextAlign::CENTER, 1160.0f, 1120.0f);

    // Button and remove rectangles share their index with the packs and the cards, so the three
    // have to stay in the same order.
    const plume::Array buttons = dlc_pack_button_rects();
    const plume::Array removes = dlc_pack_remove_rects();
    for (size_t i = 0; i < PACK_CARDS; ++i) {
        const Rect2 card(60.0f + 400.0f * float(i), 344, 360, 190);
        // A place beyond the list, or a row that is not a dictionary, leaves the pack empty, and
        // the card is drawn with its fallback texts.
        const bool listed = i < view.packs.size() && view.packs[i].is_dictionary();
        const plume::Dictionary pack = listed ? view.packs[i].as_dictionary() : plume::Dictionary();
        const std::string key = pack.get_string("pack_key");
        const plume::Dictionary download = view.downloads.get(key, plume::Dictionary()).as_dictionary();
        draw_pack_card(pack, download, card);
        // A card past the end of the list is only a placeholder: nothing on it acts.
        if (i >= view.packs.size() || i >= buttons.size()) continue;

        // Worked out from the same pack and download as in draw_pack_card, so the button agrees
        // with the card's text.
        const PackState s = pack_state(pack, download);
        // A running download is tested before current and installed, so a pack being updated reads
        // "PLEASE WAIT" and not "UPDATE PACK".
        const char* action = s.selected      ? "ACTIVE"
                             : s.downloading ? "PLEASE WAIT"
                             : s.current     ? "APPLY & RELOAD"
                             : s.installed   ? "UPDATE PACK"
                                             : "DOWNLOAD PACK";
        draw_button(buttons[i].as_rect2(), action, !s.selected && !s.downloading, 10);
        // Asks the loader directly because s.installed is also true for a bundled pack, which has
        // no separate files to remove. The last test guards the rectangle list, which may be
        // shorter than the cards.
        if ((key == "high" || key == "ultra") && MarrowbyResourcePacks::is_installed(key) && i < removes.size())
            draw_button(removes[i].as_rect2(), "REMOVE", !s.downloading, 9);
    }

    draw_panel(Rect2(60, 612, 1160, 42), band_fill, band_edge, 2.0);
    canvas.draw_string({60, 638},
                       "PACK CHANGES USE A SAFE MAIN-MENU RELOAD. ULTRA \u2192 HIGH \u2192 BASE FALLBACK KEEPS PARTIAL "
                       "PACK VERSIONS COMPLETE.",
                       11, Color::from_hex("#75868a"), TextAlign::CENTER, 1160.0f, 1120.0f);
    // Comes last so that the floaters lie over the cards and both bands.
    draw_floaters();
}

}  // namespace marrowby
