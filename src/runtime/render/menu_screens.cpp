// The main menu over its walkable room (with the room's hidden rewards and door) and the account
// screen with its save modes and recovery copies.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/map_library.hpp"
#include "plume/canvas.hpp"
#include "plume/files.hpp"
#include "plume/format.hpp"
#include "plume/input.hpp"
#include "plume/os.hpp"
#include "runtime/render/render_palette.hpp"
#include "runtime/render/runtime_render.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

namespace {

using plume::Color;
using plume::Rect2;
using plume::TextAlign;
using plume::Vector2;

const Color PANEL_FILL(0.025, 0.04, 0.045, 0.92);
const Color PANEL_OUTLINE = Color::from_hex("#4f6266");
using render_palette::TITLE;
const Color HEADING = Color::from_hex("#dce778");
const Color ACCENT = Color::from_hex("#dfe970");
const Color VALUE = render_palette::LIGHT;
using render_palette::BODY;
using render_palette::INFO;
using render_palette::WARNING;
const Color DIM = Color::from_hex("#75868a");

// Decides only how near the player must be for the progress bar to show; the progress itself is
// merely read in this drawing code.
constexpr double DOOR_BAR_REACH = 75.0;
constexpr Vector2 JOYSTICK_HINT_CENTER{115, 620};
constexpr float JOYSTICK_HINT_RADIUS = 58.0f;
// A stick pushed less than this counts as resting, so a slight drift does not set the officer
// walking.
constexpr double STICK_WALK_THRESHOLD = 0.08;
const plume::Rect2 ROSTER_PANEL(66, 238, 560, 330);
// Over the account screen's save choices: why the multiplayer flow sent the player here.
const plume::Rect2 LINK_REASON_PANEL(655, 116, 500, 60);
// Ends above the camera caption in the corner.
const plume::Rect2 ACCOUNT_PANEL(92, 114, 490, 581);

// mode is the value compared with the account's cloud_mode; label and text are only shown.
struct SaveModePanel {
    const char* mode;
    const char* label;
    const char* text;
};
// Paired by index with the rectangles from account_mode_rects, so the order must stay the same in
// both. Reordering one alone would put a mode's text on another mode's panel.
constexpr SaveModePanel SAVE_MODE_PANELS[] = {
    {"local_only", "LOCAL ONLY", "Device only. No full save is uploaded."},
    {"local_cloud", "LOCAL + CLOUDCORVANE",
     "Recommended. The same CORVANE account reconciles Web and installed builds while every device keeps local "
     "recovery copies."},
    {"cloudcorvane", "CLOUDCORVANE",
     "CloudCorvane synchronizes linked devices. A local cache and rolling recovery copies remain available for "
     "offline use and repair."},
};

bool walking_key_held(const plume::Input& input) {
    using plume::Key;
    // Any one key is enough. Opposite keys held together also count as walking, since only the
    // pose depends on this and not the movement.
    for (Key k : {Key::A, Key::D, Key::W, Key::S, Key::Left, Key::Right, Key::Up, Key::Down})
        if (input.is_key_pressed(k)) return true;
    return false;
}

bool user_file_exists(std::string_view name) {
    return plume::file_exists(plume::globalize_path("user://" + std::string(name)));
}

}  // namespace

// Gathers the bridge's values into one view, so draw_account needs no null checks of its own.
// Without a bridge the view keeps its default values.
RuntimeRender::AccountScreenView RuntimeRender::account_screen_view() {
    AccountScreenView view;
    if (!account_bridge) return view;
    GameAccountBridge& bridge = *account_bridge;
    view.linked = bridge.is_linked();
    view.account_label = bridge.account_label;
    view.status_text = bridge.status_text;
    view.cloud_status_text = bridge.cloud_status_text;
    view.cloud_mode = bridge.cloud_mode;
    view.button_label = bridge.button_label();
    view.cloud_mode_label = bridge.cloud_mode_label();
    view.cloud_mode_description = bridge.cloud_mode_description();
    // Requires an unlinked account, so a "pending" state on a linked one does not bring up the
    // approval address.
    view.pairing = !view.linked && bridge.state == "pending";
    view.approval_url = bridge.approval_address_to_show();
    return view;
}

// Draws from back to front: the room, the pickups and door, the officer, then the cover with the
// overlay and the portal. Pickups and officer must come before begin_cover to lie beneath the
// panels.
void RuntimeRender::draw_menu() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;

    draw_map_room(menu_map_id, menu_room_id, menu_scene_hour, true);
    draw_menu_secrets();
    draw_menu_officer();
    // The portal lies over the live scene, which the player may walk under it; the scan lines lie
    // under the portal's panels and buttons.
    canvas.begin_cover();
    draw_cctv_overlay();

    // The minimized menu leaves the room in view and returns early, so it has to draw the floaters
    // itself. The portal, the menu buttons, the stick hint and the build line are all left out.
    if (menu_ui_minimized) {
        draw_panel(Rect2(24, 28, 560, 44), PANEL_FILL, PANEL_OUTLINE, 2.0);
        canvas.draw_string({42, 56}, "BACKROOMS ACCESS // FIND THE UNMARKED DOOR", 16, ACCENT, TextAlign::LEFT, -1.0f,
                           524.0f);
        draw_button(menu_restore_rect(), "RESTORE MENU", false, 13);
        draw_floaters();
        return;
    }

    draw_menu_portal();
    // A row that is not a dictionary is skipped, and only the button whose action is "play" is
    // highlighted.
    for (const plume::Variant& row : menu_button_rects()) {
        if (!row.is_dictionary()) continue;
        const plume::Dictionary& b = row.dict();
        draw_button(b.get("rect").as_rect2(), b.get("label", "").as_string(), b.get("action", "").as_string() == "play",
                    20);
    }

    // Where a press starts the virtual stick; it marks the spot and never moves.
    canvas.draw_circle(JOYSTICK_HINT_CENTER, JOYSTICK_HINT_RADIUS, Color(0.6, 0.75, 0.76, 0.07));
    canvas.draw_arc(JOYSTICK_HINT_CENTER, JOYSTICK_HINT_RADIUS, 0.0f, float(plume::TAU), 48,
                    Color(0.6, 0.75, 0.76, 0.22), 2.0f);
    canvas.draw_string({JOYSTICK_HINT_CENTER.x - 50.0f, JOYSTICK_HINT_CENTER.y + 5.0f}, "MOVE", 14,
                       Color(0.75, 0.85, 0.85, 0.45), TextAlign::CENTER, 100.0f, 100.0f);

    // The network line is drawn only when the selector is enabled, and it sits 18 above the build
    // line, which is always there in the full menu.
    if (mp_network_selector_enabled)
        canvas.draw_string({770, 682}, plume::fmt("DEV NET: %s // F8", multiplayer_environment_label()), 12,
                           Color(INFO, 0.8f), TextAlign::RIGHT, 480.0f, 480.0f);
    canvas.draw_string({770, 700}, plume::fmt("BUILD %s // NETWORK CHANNELS", APP_DATA_VERSION), 12, DIM,
                       TextAlign::RIGHT, 480.0f, 480.0f);
    draw_floaters();
}

// Uses draw_canvas without a test and relies on draw_menu having made it.
void RuntimeRender::draw_menu_portal() {
    plume::Canvas& canvas = *draw_canvas;
    canvas.draw_string({62, 122}, "CORVANE", 66, TITLE, TextAlign::LEFT, -1.0f, 560.0f);
    canvas.draw_string({66, 174}, "MARROWBY", 46, ACCENT, TextAlign::LEFT, -1.0f, 560.0f);
    // The small line sits on its own plate: the menu scene's crates and props pass under it.
    canvas.draw_rect(Rect2(58, 189, 356, 27), Color(0.015, 0.025, 0.03, 0.86), true);
    canvas.draw_string({68, 208}, "SECURITY SERVICES // EMPLOYEE PORTAL", 16, INFO, TextAlign::LEFT, -1.0f, 344.0f);

    draw_panel(ROSTER_PANEL, PANEL_FILL, PANEL_OUTLINE, 2.0);
    // The text is inset 26 on both sides: it starts at 66 + 26 = 92 and is 560 - 52 = 508 wide.
    // Its heights below are fixed numbers, so moving the panel up or down means moving each line
    // too.
    const float x = ROSTER_PANEL.position.x + 26.0f;
    const float inner = ROSTER_PANEL.size.x - 52.0f;
    canvas.draw_string({x, 278}, "CURRENT ROSTER ASSIGNMENT", 20, HEADING, TextAlign::LEFT, -1.0f, inner);
    // A map without a document names no property.
    std::string property;
    // A missing library or a name that is not text leaves the property empty; the label is still
    // drawn, with nothing after it.
    if (map_lib) {
        const plume::VariantView name = map_lib->get_map(menu_map_id).get("name");
        if (name.is_string()) property = name.as_string();
    }
    canvas.draw_string({x, 318}, "PROPERTY:  " + property, 18, VALUE, TextAlign::LEFT, -1.0f, inner);
    canvas.draw_string({x, 348}, "NEXT SHIFT: " + get_shift_assignment_text(), 18, VALUE, TextAlign::LEFT, -1.0f,
                       inner);
    draw_multiline_text("STATUS:    " + join_strings(build_run_statuses(), " // "), {x, 378}, 500, 18, WARNING, 3);
    canvas.draw_string({x, 500}, "One officer assigned. Backup availability: theoretical.", 14, DIM, TextAlign::LEFT,
                       -1.0f, inner);
    canvas.draw_string({x, 526}, "Management is not responsible for paranormal events.", 14, DIM, TextAlign::LEFT,
                       -1.0f, inner);
}

// Draws the pickups first and the door after them, with the door's progress bar only when the
// player is near.
void RuntimeRender::draw_menu_secrets() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;

    for (const plume::Variant& entry : menu_reward_pickups) {
        if (!entry.is_dictionary()) continue;
        const plume::Dictionary& p = entry.dict();
        const Vector2 base = p.get("pos", Vector2()).as_vector2();
        // The sine moves the drawn spot up to 2 units up or down, and each pickup's own phase
        // keeps them out of step. The stored position is not changed, so anything that measures
        // distance to it is unaffected by the bobbing.
        const Vector2 pos(base.x, base.y + float(std::sin(2.5 * t + p.get("phase", 0.0).as_float()) * 2.0));
        // Any type other than "eap", a missing one included, is drawn as the smaller blue pickup
        // with a "$".
        const bool eap = p.get("type", "credits").as_string() == "eap";
        canvas.draw_circle(pos, eap ? 10.0f : 9.0f, Color(0.05, 0.07, 0.08, 0.9));
        canvas.draw_circle(pos, eap ? 7.0f : 6.0f, Color::from_hex(eap ? "#e9e66c" : "#75ccd5"));
        canvas.draw_string({pos.x - 8.0f, pos.y + 3.5f}, eap ? "E" : "$", 10, Color::from_hex("#10191d"),
                           TextAlign::CENTER, 16.0f, 16.0f);
    }

    // Barely set off from the scene: only someone looking finds it.
    const Vector2 door = menu_hidden_door_pos;
    const Rect2 body(door.x - 18.0f, door.y - 28.0f, 36.0f, 56.0f);
    canvas.draw_rect(body, Color(0.07, 0.08, 0.085, 0.82), true);
    canvas.draw_rect(body, Color(0.16, 0.18, 0.19, 0.7), false, 1.0f);
    canvas.draw_circle({door.x + 11.0f, door.y + 2.0f}, 2.0f, Color(0.24, 0.26, 0.26, 0.8));

    // The door is already drawn at this point; only the bar and its caption depend on the
    // distance. Anything added below this line would vanish as well when the player walks away.
    if (menu_player_pos.distance_to(door) > DOOR_BAR_REACH) return;
    // The lower bound on the divisor avoids a division by zero: with nothing required, any
    // progress at all fills the bar. Progress 1 of 4 gives 0.25, a bar 17.5 wide and "25%".
    const double ratio = std::clamp(menu_hidden_door_progress / std::max(1e-6, menu_hidden_door_required), 0.0, 1.0);
    const Rect2 bar(door.x - 35.0f, door.y - 42.0f, 70.0f, 7.0f);
    canvas.draw_rect(bar, Color(0.02, 0.03, 0.035, 0.85), true);
    canvas.draw_rect(Rect2(bar.position, {70.0f * float(ratio), 7.0f}), Color::from_hex("#e9e66c"), true);
    // The cast cuts off the fraction, so 99.9 still reads 99% and 100% appears only when the bar
    // is full.
    canvas.draw_string({door.x - 80.0f, door.y - 48.0f}, plume::fmt("UNMARKED DOOR // %d%%", int64_t(ratio * 100.0)),
                       10, Color(0.9, 0.92, 0.8, 0.9), TextAlign::CENTER, 160.0f, 160.0f);
}

void RuntimeRender::draw_menu_officer() {
    if (!draw_canvas) return;
    const std::string officer = save_data.get("selected_skin", "").as_string();
    // Either the stick or a held key will do, so touch and keyboard players both see the officer
    // walk.
    const bool walking = joystick_vector.length() > STICK_WALK_THRESHOLD || walking_key_held(held_input);

    // The officer's own saved loadout, else the active one.
    plume::Dictionary loadout = save_data.get("loadout", plume::Dictionary()).as_dictionary();
    // A saved entry for this officer replaces the active loadout whole, with no merging: a hand
    // missing from it is drawn as empty rather than taken from the active one. An officer without
    // an entry keeps the active loadout.
    const plume::Variant saved = save_data.get("officer_loadouts", plume::Dictionary()).as_dictionary().get(officer);
    if (saved.is_dictionary()) loadout = saved.dict();
    plume::Dictionary items;
    items.set("item_left", item_part_for_loadout(loadout.get("left", "").as_string(), "left"));
    items.set("item_right", item_part_for_loadout(loadout.get("right", "").as_string(), "right"));

    // The officer is drawn at normal size, except "vell", who is 4 percent larger.
    draw_modular_humanoid(menu_player_pos, officer, menu_player_facing, menu_player_phase, walking,
                          officer == "vell" ? 1.04 : 1.0, Color::white(), true, items);
}

void RuntimeRender::draw_account() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    // Read once at the top, so the whole screen shows one reading of the account even where
    // several parts use the same value.
    const AccountScreenView account = account_screen_view();

    draw_security_background();
    draw_cctv_overlay();
    draw_header("CORVANE ACCOUNT // CLOUDCORVANE");

    // The link and its save mode, on the left.
    draw_panel(ACCOUNT_PANEL, PANEL_FILL, PANEL_OUTLINE, 2.0);
    // The text starts 18 inside the panel, which begins at 92, and ends at 110 + 455 = 565, 17
    // short of its right edge at 582. As in the roster panel, the heights below are fixed and do
    // not follow the panel.
    const float x = 110.0f;
    const float wrap = 455.0f;
    canvas.draw_string({x, 148}, "LINKED ACCOUNT", 16, HEADING, TextAlign::LEFT, -1.0f, wrap);
    std::string account_line = "Not linked";
    // A linked account without a label gets a general name, so the line is never blank; a label
    // left on an unlinked account is not shown.
    if (account.linked) account_line = account.account_label.empty() ? "Linked CORVANE account" : account.account_label;
    canvas.draw_string({x, 180}, account_line, 23, VALUE, TextAlign::LEFT, -1.0f, wrap);
    // The last argument drops from 3 to 2 while pairing, because the address heading at 242 and
    // the address at 260 then take the space just below this text.
    draw_multiline_text(account.status_text, {x, 206}, wrap, 14, INFO, account.pairing ? 2 : 3);
    // The approval page's address where it can be read and typed, for a desktop with no browser
    // that opens.
    if (account.pairing && !account.approval_url.empty()) {
        canvas.draw_string({x, 242}, "APPROVE AT THIS ADDRESS IF NO BROWSER OPENS:", 11, DIM, TextAlign::LEFT, -1.0f,
                           wrap);
        canvas.draw_string({x, 260}, account.approval_url, 12, VALUE, TextAlign::LEFT, -1.0f, wrap);
    }
    // Sent here by the multiplayer flow: why, over the save choices.
    if (mp_account_link_return_pending && !account.linked) {
        // Disappears as soon as the account is linked, even if the return to multiplayer is still
        // pending. The panel ends at 116 + 60 = 176, clear of the heading at 206.
        draw_panel(LINK_REASON_PANEL, PANEL_FILL, WARNING, 2.0);
        const float rx = LINK_REASON_PANEL.position.x + 18.0f, rw = LINK_REASON_PANEL.size.x - 36.0f;
        canvas.draw_string({rx, LINK_REASON_PANEL.position.y + 26.0f}, mp_status, 17, WARNING, TextAlign::LEFT, -1.0f,
                           rw);
        canvas.draw_string({rx, LINK_REASON_PANEL.position.y + 46.0f},
                           "Approve the link and multiplayer opens by itself.", 12, BODY, TextAlign::LEFT, -1.0f, rw);
    }

    canvas.draw_string({x, 290}, "SAVE MODE", 16, HEADING, TextAlign::LEFT, -1.0f, wrap);
    canvas.draw_string({x, 320}, account.cloud_mode_label, 22, VALUE, TextAlign::LEFT, -1.0f, wrap);
    draw_multiline_text(account.cloud_mode_description, {x, 346}, wrap, 14, BODY, 4);
    draw_multiline_text(account.cloud_status_text, {x, 474}, wrap, 13, INFO, 2);

    // Here the highlight means that an account is linked, not that a press is called for.
    draw_button(account_primary_rect(), account.button_label, account.linked, 15);

    canvas.draw_string({x, 589}, "LOCAL RECOVERY COPIES", 13, HEADING, TextAlign::LEFT, -1.0f, wrap);
    // Ties a button's rectangle and label to the file it depends on. The path is only a view, so
    // the text behind it must last as long as the array.
    struct Copy {
        Rect2 rect;
        const char* label;
        std::string_view path;
    };
    const Copy copies[] = {
        {account_restore_precloud_rect(), "PRE-CLOUD", SAVE_CONFLICT_PATH},
        {account_restore_backup_rect(), "PREVIOUS LOCAL", SAVE_BACKUP_PATH},
        {account_restore_older_backup_rect(), "OLDER LOCAL", SAVE_BACKUP_PREVIOUS_PATH},
        {account_restore_undo_rect(), "UNDO RESTORE", SAVE_RECOVERY_PATH},
    };
    // All four buttons are drawn in any case; the highlight tells whether the copy exists. The
    // files are looked up again at each draw, so a copy that appears or goes shows at once, at the
    // cost of four lookups.
    for (const Copy& copy : copies) draw_button(copy.rect, copy.label, user_file_exists(copy.path), 11);
    // One line under the buttons, so the panel can stop short of the camera caption.
    canvas.draw_string({x, 690},
                       "Recovery can restore only copies still present on this device or in CloudCorvane history.", 10,
                       DIM, TextAlign::LEFT, -1.0f, wrap);

    // Where saves go, on the right.
    canvas.draw_string({655, 206}, "CHOOSE HOW MARROWBY SAVES", 18, HEADING, TextAlign::LEFT, -1.0f, 500.0f);
    const plume::Array panels = account_mode_rects();
    // Stops at the shorter of the two lists, so neither a missing rectangle nor an extra one is
    // read out of range.
    for (size_t i = 0; i < std::min(panels.size(), std::size(SAVE_MODE_PANELS)); ++i) {
        const SaveModePanel& mode = SAVE_MODE_PANELS[i];
        const Rect2 r = panels[i].as_rect2();
        // A cloud_mode that matches none of the entries leaves every panel in its plain colours.
        const bool current = account.cloud_mode == mode.mode;
        draw_panel(r, Color::from_hex(current ? "#102127" : "#10191d"),
                   Color::from_hex(current ? "#dce870" : "#4b5c60"), 2.0);
        // Leaves 22 on either side, matching the offset at which the label and text start, so a
        // panel 500 wide has 456 for its text.
        const float inner = r.size.x - 44.0f;
        canvas.draw_string({r.position.x + 22.0f, r.position.y + 32.0f}, mode.label, 18, current ? ACCENT : VALUE,
                           TextAlign::LEFT, -1.0f, inner);
        draw_multiline_text(mode.text, {r.position.x + 22.0f, r.position.y + 56.0f}, inner, 12, BODY, 2);
    }
    draw_multiline_text(
        "Unlocks, ownership, training, achievements, and best results are retained across devices. "
        "Mutable balances follow the newest save so stale devices cannot restore spent currency. "
        "CloudCorvane keeps 10 server revisions.",
        {655, 574}, 500, 12, DIM, 4);
}

}  // namespace marrowby
