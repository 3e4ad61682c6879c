// What the officer sees of the task board: short titles, the panel of live tasks, a marker with a
// bit of scenery over each task of the room, and arrows at the doors toward the rest.
#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "game/map_library.hpp"
#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/service_hotel/runtime_service_hotel.hpp"
#include "runtime/state/stand_ins.hpp"
#include "runtime/render/render_palette.hpp"

namespace marrowby {

namespace {

using plume::Color;
using plume::Dictionary;
using plume::Rect2;
using plume::Vector2;

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }
using render_palette::hex;

const Color PANEL_BG(0.025f, 0.04f, 0.045f, 0.9f);
const Color PANEL_EDGE = Color::from_hex("#89936a");
const Color TITLE_TEXT = Color::from_hex("#e8ee79");
const Color ROW_TEXT = Color::from_hex("#e8ecaa");
const Color ROOM_TEXT = Color::from_hex("#9fb4b8");
const Color MARKER = Color::from_hex("#e6e05a");

struct Title {
    const char* id;
    const char* title;
};
constexpr Title EXACT_TITLES[] = {{"park_car", "PARK THE PATROL CAR"},
                                  {"clock_in", "CLOCK IN AT FRONT DESK"},
                                  {"accordium_arrive", "ARRIVE + PARK"},
                                  {"accordium_lockbox", "GET BUILDING KEYCARD"},
                                  {"accordium_rearm_doors", "REARM DOOR LOCK SYSTEM"},
                                  {"accordium_fire_alarm", "SILENCE FALSE FIRE ALARM"}};
constexpr Title LATER_EXACT_TITLES[] = {{"accordium_return_car", "RETURN TO CAR"},
                                        {"accordium_manager_tour", "MANAGER Q INSPECTION"},
                                        {"accordium_life_shave", "SHAVE"},
                                        {"accordium_life_paint_nails", "PAINT NAILS"},
                                        {"accordium_life_dinner", "EAT DINNER"},
                                        {"accordium_life_nap", "TAKE A NAP"},
                                        {"accordium_life_smoke", "QUESTIONABLE TOBACCO BREAK"},
                                        {"accordium_life_message_husband", "MESSAGE HUSBAND"},
                                        {"accordium_life_phone_games", "PLAY PHONE GAMES"},
                                        {"accordium_life_laptop", "SET UP TABLE + LAPTOP"},
                                        {"accordium_life_pc_games", "PLAY PC GAME"},
                                        {"accordium_life_manager_window", "LOCK Q'S WINDOW"},
                                        {"accordium_life_shower", "TAKE A SHOWER"},
                                        {"accordium_bird_rescue", "RESCUE BIRD"}};
constexpr Title PREFIX_TITLES[] = {{"trash_", "REPORT TRASH"},
                                   {"spill_", "REPORT SPILL"},
                                   {"window_", "REPORT BROKEN WINDOW"},
                                   {"bathroom_", "REPORT BATHROOM DAMAGE"},
                                   {"front_desk", "HELP WAITING GUEST"},
                                   {"customer", "HELP WAITING GUEST"},
                                   {"worker_call", "GET FRONT DESK WORKER"},
                                   {"angry_guest_", "ANGRY GUEST INCIDENT"}};
constexpr Title PART_TITLES[] = {{"convention", "CONVENTION CENTER ROUND"},
                                 {"kitchen", "KITCHEN SECURITY ROUND"},
                                 {"pool", "POOL / GYM ROUND"},
                                 {"bar", "BAR SECURITY ROUND"},
                                 {"lobby", "LOBBY WALKTHROUGH"}};

}  // namespace

std::string RuntimeServiceHotel::service_task_display_name(plume::Dictionary task) {
    const std::string id = task.get("id", "").as_string();
    for (const Title& t : EXACT_TITLES)
        if (id == t.id) return t.title;
    if (starts_with(id, "accordium_photo_")) return "PATROL PHOTO";
    for (const Title& t : LATER_EXACT_TITLES)
        if (id == t.id) return t.title;
    for (const Title& t : PREFIX_TITLES)
        if (starts_with(id, t.id)) return t.title;
    for (const Title& t : PART_TITLES)
        if (contains(id, t.id)) return t.title;
    return "ACTIVE TASK";
}

void RuntimeServiceHotel::draw_service_task_list() {
    if (selected_game_mode != "unarmed" || service_tasks.empty() || !draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    const size_t rows = std::min<size_t>(4, service_tasks.size());
    const Rect2 box(908, 118, 330, float(34 + 31 * rows));
    canvas.draw_rect(box, PANEL_BG, true);
    canvas.draw_rect(box, PANEL_EDGE, false, 2.0f);
    canvas.draw_string({box.position.x + 12, box.position.y + 23},
                       plume::fmt("ACTIVE TASKS // %d", service_tasks.size()), 16, TITLE_TEXT, plume::TextAlign::LEFT,
                       -1, box.size.x - 24);
    for (size_t i = 0; i < rows; ++i) {
        const Dictionary task = service_tasks[i].as_dictionary();
        const float y = box.position.y + 54 + 31 * float(i);
        std::string room_name = task.get("room", "").as_string();
        if (map_lib) {
            const plume::DictionaryView room = map_lib->get_room(selected_map, room_name);
            if (room.has("name")) room_name = room.get("name").as_string();
        }
        // The room's name gets the right third; the title the rest, shrunk to fit.
        canvas.draw_string({box.position.x + 12, y}, "• " + service_task_display_name(task), 14, ROW_TEXT,
                           plume::TextAlign::LEFT, -1, 196);
        canvas.draw_string({box.position.x + 214, y}, room_name, 12, ROOM_TEXT, plume::TextAlign::RIGHT, 104, 104);
    }
}

void RuntimeServiceHotel::draw_service_task_environment(plume::Dictionary task, plume::Vector2 pos) {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    const std::string id = task.get("id", "").as_string();
    if (id == "accordium_rearm_doors") {
        canvas.draw_rect(Rect2(pos + Vector2(-14, -18), Vector2(28, 26)), hex("#3a434a"), true);
        canvas.draw_rect(Rect2(pos + Vector2(-14, -18), Vector2(28, 26)), hex("#1c2226"), false, 2.0f);
        const bool armed = accordium_state.get("doors_rearmed", false).booleanize();
        canvas.draw_rect(Rect2(pos + Vector2(-9, -12), Vector2(18, 5)), armed ? hex("#5ed27a") : hex("#e7b04a"), true);
        for (int k = 0; k < 3; ++k)
            canvas.draw_rect(Rect2(pos + Vector2(-9 + 7 * k, -2), Vector2(4, 4)), hex("#9aa6ad"), true);
    } else if (id == "accordium_fire_alarm") {
        canvas.draw_rect(Rect2(pos + Vector2(-12, -20), Vector2(24, 28)), hex("#b83a32"), true);
        canvas.draw_circle(pos + Vector2(0, -8), float(8 + 2 * std::sin(7 * t)), Color(1.0f, 0.25f, 0.2f, 0.55f));
        canvas.draw_circle(pos + Vector2(0, -8), 4, hex("#ffd0c8"));
    } else if (starts_with(id, "accordium_photo_")) {
        canvas.draw_rect(Rect2(pos + Vector2(-12, -8), Vector2(24, 16)), hex("#2b3034"), true);
        canvas.draw_rect(Rect2(pos + Vector2(-6, -12), Vector2(8, 4)), hex("#2b3034"), true);
        canvas.draw_circle(pos, 5, hex("#7fa9c4"));
    } else if (starts_with(id, "spill_")) {
        draw_special_sprite("spill_task", pos + Vector2(0, 8), 1.05, Color::white());
    } else if (starts_with(id, "trash_")) {
        draw_special_sprite("trash_task", pos + Vector2(0, 2), 0.92, Color::white());
    } else if (starts_with(id, "window_")) {
        draw_special_sprite("broken_window", pos, 1.05, Color::white());
    } else if (starts_with(id, "bathroom_")) {
        const std::string icon = task.get("icon", "").as_string();
        draw_special_sprite(icon.empty() ? "sink_task" : icon, pos, 0.9, Color::white());
    } else if (id == "accordium_bird_rescue") {
        draw_accordium_bird(pos, 1.18, hex("#d9d8c7"));
    } else if (id == "accordium_life_laptop" || id == "accordium_life_pc_games") {
        canvas.draw_rect(Rect2(pos + Vector2(-22, -4), Vector2(44, 8)), hex("#7a5a3a"), true);
        canvas.draw_rect(Rect2(pos + Vector2(-18, 4), Vector2(4, 14)), hex("#5a4028"), true);
        canvas.draw_rect(Rect2(pos + Vector2(14, 4), Vector2(4, 14)), hex("#5a4028"), true);
        canvas.draw_rect(Rect2(pos + Vector2(-10, -18), Vector2(20, 13)), hex("#2c3440"), true);
        canvas.draw_rect(Rect2(pos + Vector2(-8, -16), Vector2(16, 9)), hex("#7fc4e6"), true);
    } else if (id == "accordium_life_dinner") {
        draw_oval(pos, Vector2(16, 9), hex("#eceae2"));
        draw_oval(pos + Vector2(-4, -1), Vector2(6, 4), hex("#b86a3a"));
        draw_oval(pos + Vector2(5, 1), Vector2(5, 3), hex("#6aa048"));
    } else if (id == "accordium_life_nap") {
        canvas.draw_rect(Rect2(pos + Vector2(-30, -12), Vector2(60, 24)), hex("#4a6a8a"), true);
        canvas.draw_rect(Rect2(pos + Vector2(-26, -8), Vector2(16, 16)), hex("#e6e2d6"), true);
    } else if (id == "accordium_life_shower") {
        for (int k = 0; k < 4; ++k) {
            const Vector2 top = pos + Vector2(float(-15 + 10 * k), -26);
            canvas.draw_line(top, top + Vector2(-5, 22), Color(0.6f, 0.8f, 1.0f, 0.8f), 2.0f);
        }
    } else if (id == "accordium_life_smoke") {
        canvas.draw_line(pos + Vector2(-9, 0), pos + Vector2(7, 0), hex("#eeeae0"), 3.0f);
        canvas.draw_line(pos + Vector2(7, 0), pos + Vector2(10, 0), hex("#ff7a2a"), 3.0f);
    }
}

void RuntimeServiceHotel::draw_service_task_markers() {
    if (selected_game_mode != "unarmed" || !draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;

    // The tasks of this room: scenery, then the bobbing marker and its title.
    for (const plume::Variant& entry : service_tasks) {
        if (!entry.is_dictionary()) continue;
        const Dictionary task = entry.dict();
        if (task.get("room", "").as_string() != current_room) continue;
        const Vector2 pos = task.get("pos", Vector2()).as_vector2();
        draw_service_task_environment(task, pos);
        const float bob = float(3.0 * std::sin(4.0 * t + double(task.get("uid", 0).as_int())));
        const Vector2 mark = pos + Vector2(0, -42 + bob);
        draw_special_sprite("story_objective", mark, 0.58, Color::white());
        canvas.draw_arc(mark, 18, 0.0f, float(plume::TAU), 32, MARKER, 2.0f);
        const Rect2 label(mark + Vector2(-145, -58), Vector2(290, 35));
        canvas.draw_rect(label, PANEL_BG, true);
        canvas.draw_rect(label, PANEL_EDGE, false, 1.5f);
        canvas.draw_string(label.position + Vector2(0, 23), service_task_display_name(task), 15, TITLE_TEXT,
                           plume::TextAlign::CENTER, label.size.x, label.size.x - 12);
    }

    // Tasks elsewhere: one arrow per door the routes begin with, counting the tasks behind it.
    struct Way {
        std::string to_room;
        Rect2 door;
        int count;
    };
    std::vector<Way> ways;
    for (const plume::Variant& entry : service_tasks) {
        if (!entry.is_dictionary()) continue;
        const std::string room = entry.dict().get("room", "").as_string();
        if (room == current_room) continue;
        const Dictionary door = first_door_toward_room(current_room, room);
        if (door.empty()) continue;
        const std::string to_room = door.get("to_room", "").as_string();
        auto found = std::find_if(ways.begin(), ways.end(), [&](const Way& w) { return w.to_room == to_room; });
        if (found != ways.end()) {
            found->count += 1;
            continue;
        }
        const plume::Variant rect = door.get("rect", plume::Variant());
        ways.push_back({to_room, rect.is_rect2() ? rect.as_rect2() : HeldMapLibrary::rect_from_value(rect), 1});
    }
    for (const Way& way : ways) {
        const Vector2 c = way.door.get_center();
        Vector2 inward(0, 1);
        if (c.x < 100) inward = Vector2(1, 0);
        else if (c.x > W - 100) inward = Vector2(-1, 0);
        else if (c.y > H - 100) inward = Vector2(0, -1);
        const Vector2 side(-inward.y, inward.x);
        // The arrow stands inside the room and points at the door, the way the officer must go.
        const Vector2 at = c + inward * 42.0f;
        const Vector2 tip = at - inward * 16.0f, base = at + inward * 10.0f;
        canvas.draw_colored_polygon({tip, base + side * 12.0f, base - side * 12.0f}, MARKER);
        canvas.draw_polyline({tip, base + side * 12.0f, base - side * 12.0f}, hex("#2a2a20"), 1.5f, true);
        // The count sits just above the arrow, on the room's side.
        const Vector2 text_at = at + Vector2(0, -22);
        const std::string label = plume::fmt("TASKS THIS WAY x%d", way.count);
        const Vector2 size = canvas.string_size(label, 13);
        canvas.draw_rect(Rect2(text_at + Vector2(-size.x / 2 - 6, -15), Vector2(size.x + 12, 20)), PANEL_BG, true);
        canvas.draw_string(text_at + Vector2(-size.x / 2 - 6, 0), label, 13, TITLE_TEXT, plume::TextAlign::CENTER,
                           size.x + 12);
    }
}

}  // namespace marrowby
