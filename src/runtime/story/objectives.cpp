// The story levels' objective lists and the machine that works through them one at a time: walk
// to a spot, work it, trigger a wave, clear the story threats, hold the office; with the facility
// power of the second level and the two overlays that tell the officer where to go.
#include <algorithm>
#include <cmath>

#include "game/map_library.hpp"
#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/state/stand_ins.hpp"
#include "runtime/story/runtime_story.hpp"

namespace marrowby {

using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Rect2;
using plume::TextAlign;
using plume::Vector2;

namespace {

// How near a reach_wave spot counts as reached, in screen units. The test is inclusive: exactly 78
// away still triggers.
constexpr double REACH_RANGE = 78.0;
// Progress an interact job loses per second while the officer is in another room. With 1.2 seconds
// of work done, 2.4 seconds away wipes it out.
constexpr double OUT_OF_ROOM_DECAY = 0.5;
constexpr double OUT_OF_RANGE_DECAY = 0.25;
// Power lost per second through the whole second level, whatever the objective. On its own it
// would take over 27 minutes to empty the starting 58.
constexpr double FACILITY_DRAIN = 0.035;
// Extra loss per second while the office is being held, added to FACILITY_DRAIN: 2.285 a second
// together, so a full 42-second hold costs about 96.
constexpr double DEFENCE_DRAIN = 2.25;
// Ceiling applied to the power when the hold ends. It only lowers: a reserve of 40 becomes 14, a
// reserve of 3 stays 3.
constexpr double DEFENCE_END_POWER_CAP = 14.0;
constexpr double SCREEN_W = 1280.0;
constexpr double SCREEN_H = 720.0;
const Vector2 NOTICE_POS{640, 360};

// Compact table form of one objective. The rows are filled by position, so a new field belongs at
// the end or every row must change with it. Empty strings, a zero duration and a negative power
// mean the key is left out of the record.
struct ObjectiveRow {
    const char* type;
    const char* room;
    // False for the clear rows, which have no spot to walk to; their empty pos is never copied
    // into the record.
    bool has_pos;
    Vector2 pos;
    const char* short_text;
    const char* action;
    double duration;  // 0: the type's default
    // Id handed to spawn_story_wave when the objective completes. It must match an id known there:
    // an unknown one spawns nobody and the story still moves on.
    const char* wave;
    // Only the interact branch of update_story_level_1 acts on it, once the work is done.
    double power_set;  // below 0: none
    const char* text;
};

// Turns a row into the record the machine reads. Optional keys are left out, not stored empty,
// because the readers lean on get() defaults and has(). A stored duration of 0 would finish an
// interact objective on the first frame in range; left out, it reads as 1.8.
Dictionary objective_record(const ObjectiveRow& row) {
    Dictionary o{{"type", row.type}, {"room", row.room}, {"text", row.text}, {"short", row.short_text}};
    if (row.has_pos) o["pos"] = row.pos;
    if (*row.action) o["action"] = row.action;
    if (row.duration > 0.0) o["duration"] = row.duration;
    if (*row.wave) o["wave"] = row.wave;
    // Zero is a real setting (power fully off), so only negative values count as absent.
    if (row.power_set >= 0.0) o["power_set"] = row.power_set;
    return o;
}

// Taking the table by reference lets the compiler deduce N, so adding a row needs no count kept in
// step.
template <size_t N>
Array objective_list(const ObjectiveRow (&rows)[N]) {
    Array out;
    for (const ObjectiveRow& row : rows) out.push_back(objective_record(row));
    return out;
}

// Rows are played strictly from top to bottom. Each reach_wave row is followed by a clear row: the
// first brings the enemies in, the second holds the story until they are gone. Without the clear
// row the next objective would start with the fight still running.
const ObjectiveRow LEVEL_1[] = {
    {"interact",
     "arrival_street",
     true,
     {1062, 587},
     "REPORT TO SECURITY KIOSK",
     "ACKNOWLEDGING FIRST ASSIGNMENT...",
     1.6,
     "",
     -1,
     "Report to the security kiosk and acknowledge the assignment."},
    {"reach_wave",
     "retail_strip",
     true,
     {1040, 480},
     "PATROL THE RETAIL STRIP",
     "",
     0,
     "storefront",
     -1,
     "Patrol east through the retail strip. Dispatch reports a disturbance near Metro Mart."},
    {"clear",
     "retail_strip",
     false,
     {},
     "CLEAR STOREFRONT DISTURBANCE",
     "",
     0,
     "",
     -1,
     "Clear the storefront disturbance so the service route can be reopened."},
    {"reach_wave",
     "service_alley",
     true,
     {930, 470},
     "FOLLOW THEM INTO SERVICE ALLEY",
     "",
     0,
     "alley",
     -1,
     "Follow the fleeing trespassers through the service alley."},
    {"clear",
     "service_alley",
     false,
     {},
     "CLEAR SERVICE ALLEY",
     "",
     0,
     "",
     -1,
     "Clear the service alley and make sure nobody is hiding behind the dumpsters."},
    {"interact",
     "parking_court",
     true,
     {760, 360},
     "REPORT DAMAGED LOT LIGHT",
     "PHOTOGRAPHING / REPORTING DAMAGED LIGHT...",
     1.8,
     "",
     -1,
     "Check the rear parking court and report the damaged lot light."},
    {"reach_wave",
     "metro_mart",
     true,
     {710, 480},
     "INVESTIGATE METRO MART ALARM",
     "",
     0,
     "store",
     -1,
     "The store alarm is still active. Enter Metro Mart and investigate the sales floor."},
    {"clear",
     "metro_mart",
     false,
     {},
     "CLEAR THE STORE",
     "",
     0,
     "",
     -1,
     "Remove the remaining trouble from the sales floor."},
    {"interact",
     "back_office",
     true,
     {960, 470},
     "FILE FIRST INCIDENT REPORT",
     "FILING AN UNREASONABLY LONG INCIDENT REPORT...",
     2.2,
     "",
     -1,
     "The site is secure. File your first incident report in the back office."},
};

// Power shapes this level: it starts at 58, the kitchen and backstage rows each put it back to
// 100, the hold burns most of that, and the finale wave sets its own level. Moving the backstage
// row after the defend row would leave the hold with far less to burn. The stage inspection is an
// interact row with a wave, so its enemies appear when the counting ends, not on arrival.
const ObjectiveRow LEVEL_2[] = {
    {"interact",
     "security_office",
     true,
     {820, 390},
     "CLOCK IN AT SECURITY OFFICE",
     "SIGNING A LIABILITY WAIVER...",
     1.8,
     "",
     -1,
     "Clock in at the security office. The previous guard left a note that only says DON'T LET THEM MOVE."},
    {"interact",
     "dining_room",
     true,
     {640, 275},
     "INSPECT EMPTY MAIN STAGE",
     "COUNTING ANIMATRONICS...",
     1.6,
     "stage_wake",
     -1,
     "Inspect the main stage. Dispatch says there should be three mascot units. The stage currently contains zero."},
    {"clear",
     "dining_room",
     false,
     {},
     "SURVIVE THE STAGE UNITS",
     "",
     0,
     "",
     -1,
     "The missing mascots have answered the inventory check personally. Put them back out of service."},
    {"interact",
     "kitchen",
     true,
     {965, 325},
     "RESET KITCHEN BREAKER",
     "RESETTING QUESTIONABLE BREAKER...",
     2.4,
     "",
     100,
     "Facility power is failing. Reset the kitchen breaker before every light in the building gives up."},
    {"reach_wave",
     "arcade",
     true,
     {860, 420},
     "INVESTIGATE ARCADE MOTION",
     "",
     0,
     "arcade_motion",
     -1,
     "Camera motion triggered in the arcade. Walk the floor and verify the cabinets are the only things moving."},
    {"clear",
     "arcade",
     false,
     {},
     "CLEAR THE ARCADE",
     "",
     0,
     "",
     -1,
     "The arcade cabinets are innocent. The rabbit and chicken are not."},
    {"interact",
     "backstage",
     true,
     {650, 375},
     "RESET SHOW CONTROLLER",
     "REBOOTING STAGE CONTROLLER...",
     2.2,
     "",
     100,
     "Reset the backstage show controller. Corporate believes rebooting haunted machinery counts as "
     "troubleshooting."},
    {"defend",
     "security_office",
     true,
     {820, 390},
     "HOLD SECURITY OFFICE",
     "",
     42,
     "",
     -1,
     "Return to the security office and hold it until the 12:00 AM system cycle completes. Facility power will "
     "not last."},
    {"clear",
     "security_office",
     false,
     {},
     "CLEAR SECURITY OFFICE",
     "",
     0,
     "",
     -1,
     "The cycle completed. Unfortunately, everything that came through the office doors is still employed. Clear "
     "the room."},
    {"reach_wave",
     "dining_room",
     true,
     {640, 330},
     "RETURN TO MAIN STAGE",
     "",
     0,
     "finale",
     -1,
     "The main stage restarted itself. Return to the dining room for the final show nobody purchased tickets for."},
    {"clear",
     "dining_room",
     false,
     {},
     "END THE FINAL SHOW",
     "",
     0,
     "",
     -1,
     "Terminate the final mascot performance. Management has declined to clarify whether this voids the "
     "warranty."},
    {"interact",
     "parking_lot",
     true,
     {190, 560},
     "CLOCK OUT / FILE REPORT",
     "WRITING ABSOLUTELY NOTHING HAUNTED...",
     2.4,
     "",
     -1,
     "Get outside, clock out, and file the incident as 'routine property patrol' before anyone asks follow-up "
     "questions."},
};

// A frame time the machine can use: a broken clock advances nothing.
double usable(double delta) { return std::isfinite(delta) && delta > 0.0 ? delta : 0.0; }

// Whole percentage for the status lines. The negated test also catches a NaN duration, so the
// division never sees zero or NaN and such a job reads 100. Fractions are cut, not rounded: 0.9 of
// 1.8 gives 50, and 1.79 of 1.8 gives 99, so 100 shows only when the work is complete.
int64_t percent_of(double progress, double duration) {
    if (!(duration > 0.0)) return 100;
    return int64_t(std::clamp(progress / duration * 100.0, 0.0, 100.0));
}

// Cuts the fraction for display, 18.9 to 18. Infinity and NaN become 0 because converting them to
// an integer is undefined.
int64_t whole(double value) { return std::isfinite(value) ? int64_t(value) : 0; }

// Where an arrow at a door points: into the screen, away from the edge the door sits on.
Vector2 inward_direction(Vector2 door_centre) {
    // The side edges are tested first, so a door in a corner counts as a left or right door: a
    // centre of (40, 700) points right, not up.
    if (door_centre.x < 100.0) return {1, 0};
    if (door_centre.x > SCREEN_W - 100.0) return {-1, 0};
    if (door_centre.y > SCREEN_H - 100.0) return {0, -1};
    // Top doors end here, and so does a door away from every edge. Y grows downwards, so this
    // points down into the room.
    return {0, 1};
}

}  // namespace

// Each call builds a new list from the table, so changing a returned list cannot alter the level
// for the next caller.
Array RuntimeStory::story_level_1_objectives() { return objective_list(LEVEL_1); }
Array RuntimeStory::story_level_2_objectives() { return objective_list(LEVEL_2); }

// Every id except "story_level_2" falls back to the first level, an empty one included. The level
// number and the title below repeat the same test, so a further level has to be added to all
// three.
Array RuntimeStory::current_story_objectives() {
    return story_level_id == "story_level_2" ? story_level_2_objectives() : story_level_1_objectives();
}

int64_t RuntimeStory::current_story_level_number() { return story_level_id == "story_level_2" ? 2 : 1; }

std::string RuntimeStory::current_story_level_title() {
    return story_level_id == "story_level_2" ? "CORVANE NIGHTS AT VAVEZIRA" : "FIRST SHIFT";
}

// Shared reset for both levels. Enemies are emptied because a living story enemy left from an
// earlier run would keep the first clear objective from finishing.
void RuntimeStory::init_story_level_1() {
    story_objective_index = 0;
    story_objective_progress = 0.0;
    story_objective_status_text = "";
    story_level_finished = false;
    enemies = Array();
}

// Runs the first level's reset, then sets what only this level needs: power and the state of the
// defence waves.
void RuntimeStory::init_story_level_2() {
    init_story_level_1();
    story_power = 58.0;
    // This timer runs only while the office is being held, so the first wave arrives 1.5 seconds
    // into the hold, however late in the level that is.
    story_defense_wave_timer = 1.5;
    // Drives both the size of the defence waves and the gap between them, so it has to restart
    // with the level.
    story_defense_wave_count = 0;
    story_blackout_flash = 0.0;
}

// An empty dictionary means there is no current objective, which is the case once the index has
// passed the last row. Callers test empty() before reading any key.
Dictionary RuntimeStory::get_story_objective() {
    const Array list = current_story_objectives();
    if (story_objective_index < 0 || story_objective_index >= int64_t(list.size())) return {};
    return list[size_t(story_objective_index)].as_dictionary();
}

std::string RuntimeStory::story_objective_short_text() {
    const Dictionary o = get_story_objective();
    return o.empty() ? "LEVEL COMPLETE" : o.get("short", "CONTINUE").as_string();
}

// Says nothing when the list is over, so there is no notice for an objective that does not exist.
void RuntimeStory::story_announce_objective() {
    const Dictionary o = get_story_objective();
    if (o.empty()) return;
    add_floater(plume::fmt("NEW OBJECTIVE // %s", o.get("short", "CONTINUE").as_string()), NOTICE_POS,
                Color::from_hex("#75ccd5"), 2.6, true);
}

// The one place the story moves forward. Index and progress change before the announcement, which
// looks the objective up by index. Progress must return to zero: the 1.8 seconds spent clocking in
// would otherwise finish the 1.6-second stage inspection on its first frame in range.
void RuntimeStory::story_advance_objective() {
    story_objective_index += 1;
    story_objective_progress = 0.0;
    // Both levels end through this call despite its name, since the list length follows
    // story_level_id.
    if (story_objective_index >= int64_t(current_story_objectives().size())) finish_story_level_1();
    else story_announce_objective();
}

// One step of the machine for either level. The objective is looked up once and every branch
// returns after advancing, so a call completes at most one objective and the next one is first
// judged on the following call.
void RuntimeStory::update_story_level_1(double delta) {
    if (selected_game_mode != "story" || story_level_finished) return;
    delta = usable(delta);
    // Faded before any objective runs, so a flash started later in this call keeps its full length
    // until the next frame.
    story_blackout_flash = std::max(0.0, story_blackout_flash - delta);
    if (current_story_level_number() == 2) story_power = std::max(0.0, story_power - FACILITY_DRAIN * delta);

    const Dictionary o = get_story_objective();
    if (o.empty()) return;
    const std::string type = o.get("type", "").as_string();
    const bool in_room = current_room == o.get("room", "").as_string();

    // Checked without regard to the officer's room, and has_story_enemies looks at all rooms. With
    // nobody left alive, the objective completes on its first update.
    if (type == "clear") {
        if (!has_story_enemies()) story_advance_objective();
        return;
    }
    if (type == "defend") {
        // Leaving the office freezes the hold: progress is kept, and neither the wave timer nor
        // the extra drain runs. Only the slow facility drain above goes on. This differs from
        // interact jobs, which lose progress.
        if (!in_room) {
            story_objective_status_text = "RETURN TO SECURITY OFFICE // TIMER PAUSED";
            return;
        }
        const double duration = o.get("duration", 42.0).as_float();
        story_objective_progress += delta;
        story_power = std::max(0.0, story_power - DEFENCE_DRAIN * delta);
        story_defense_wave_timer -= delta;
        // The timer is set anew, not topped up, so one very long frame brings a single wave
        // instead of a burst.
        if (story_defense_wave_timer <= 0.0) {
            spawn_story_wave("office_defense");
            // spawn_story_wave has already raised the count, so the first gap uses 1: 8.2 - 0.45 =
            // 7.75 seconds, then 7.3, 6.85 and so on. The floor of 4.8 would take over from the
            // eighth wave. At ordinary frame rates a 42-second hold sees seven waves, the last
            // shortly after 41 seconds.
            story_defense_wave_timer = std::max(4.8, 8.2 - 0.45 * double(story_defense_wave_count));
        }
        story_objective_status_text = plume::fmt("HOLDING OFFICE // %d%% // POWER %d%%",
                                                 percent_of(story_objective_progress, duration), whole(story_power));
        // Tested after the wave timer, so a wave due on the final frame still appears and is left
        // to the clear objective that follows.
        if (story_objective_progress >= duration) {
            story_power = std::min(story_power, DEFENCE_END_POWER_CAP);
            story_advance_objective();
        }
        return;
    }
    // An unknown type stops here on every frame, so a misspelt type in a table would stall the
    // level.
    if (type != "reach_wave" && type != "interact") return;
    if (!in_room) {
        // Floored at zero so a long absence builds up no debt to be worked off on return.
        story_objective_progress = std::max(0.0, story_objective_progress - OUT_OF_ROOM_DECAY * delta);
        return;
    }
    // Without a stored pos the target is the officer's own position. The distance is then zero,
    // and the objective counts as reached anywhere in its room.
    const Vector2 target = o.get("pos", player_pos).as_vector2(player_pos);
    const double distance = player_pos.distance_to(target);
    const std::string wave = o.get("wave", "").as_string();
    if (type == "reach_wave") {
        if (distance > REACH_RANGE) return;
        // The enemies are in the list before the next call judges the clear objective; had the
        // wave put nobody there, that objective would complete at once.
        if (!wave.empty()) spawn_story_wave(wave);
        story_advance_objective();
        return;
    }
    // Eight units beyond INTERACTION_RANGE are allowed before work stops, and stepping past them
    // drains progress slowly instead of resetting it.
    if (distance > INTERACTION_RANGE + 8.0) {
        story_objective_progress = std::max(0.0, story_objective_progress - OUT_OF_RANGE_DECAY * delta);
        return;
    }
    const double duration = o.get("duration", 1.8).as_float();
    story_objective_progress += delta;
    story_objective_status_text = plume::fmt("%s %d%%", o.get("action", "WORKING...").as_string(),
                                             percent_of(story_objective_progress, duration));
    if (story_objective_progress < duration) return;
    // Tests for the key and not its value, so a setting of 0 would still be applied.
    if (o.has("power_set")) {
        story_power = std::max(0.0, o.get("power_set", 0.0).as_float());
        story_blackout_flash = 0.45;
        add_floater(plume::fmt("FACILITY POWER // %d%%", whole(story_power)), NOTICE_POS, Color::from_hex("#e8ee79"),
                    1.4, true);
    }
    // Runs after the power change, so in a row with both, a wave's own blackout would replace the
    // 0.45 set above.
    if (!wave.empty()) spawn_story_wave(wave);
    story_advance_objective();
}

// ---- the two overlays ----

void RuntimeStory::draw_story_objective_panel() {
    if (!draw_canvas || selected_game_mode != "story" || screen != "game") return;
    const Dictionary o = get_story_objective();
    if (o.empty()) return;
    plume::Canvas& canvas = *draw_canvas;
    const Rect2 panel(850, 118, 388, 104);
    draw_panel(panel, Color(0.025, 0.04, 0.045, 0.88), Color::from_hex("#4f6266"), 2.0);
    // The index counts from zero and is shown from one: the first level opens with 1 / 9, the
    // second with 1 / 12.
    const std::string title = plume::fmt("STORY // LEVEL %d // OBJECTIVE %d / %d", current_story_level_number(),
                                         story_objective_index + 1, int64_t(current_story_objectives().size()));
    const bool level_2 = current_story_level_number() == 2;
    // The second level shortens the title to 270 so it ends at x 1132, just before the power
    // reading that fills 1136 to 1226.
    canvas.draw_string({862, 140}, title, 13, Color::from_hex("#75ccd5"), TextAlign::LEFT, -1.0f,
                       level_2 ? 270.0f : 364.0f);
    if (level_2) {
        // Red strictly below 30. The test uses the exact value and the text the cut one, so 29.9
        // shows as 29 in red.
        const Color power = story_power < 30.0 ? Color::from_hex("#ef6d72") : Color::from_hex("#e8ee79");
        canvas.draw_string({1136, 140}, plume::fmt("POWER %d%%", whole(story_power)), 13, power, TextAlign::RIGHT,
                           90.0f, 90.0f);
    }
    // Three lines at most: with 20 between baselines they sit at 164, 184 and 204, inside the
    // panel that ends at 222.
    draw_multiline_text(o.get("text", "Continue the assignment.").as_string(), {862, 164}, 364.0, 13,
                        Color::from_hex("#d5dcd6"), 3);
}

// Clear objectives get no marker, as they have no fixed spot. Otherwise the marker floats above
// the target in the officer's room, or stands at the door returned for the way there.
void RuntimeStory::draw_story_objective_marker() {
    if (!draw_canvas || selected_game_mode != "story" || screen != "game") return;
    const Dictionary o = get_story_objective();
    if (o.empty() || o.get("type", "").as_string() == "clear") return;
    plume::Canvas& canvas = *draw_canvas;
    const std::string room = o.get("room", "").as_string();
    const Color label_colour = Color::from_hex("#e5ea79");
    if (room == current_room) {
        const Vector2 target = o.get("pos", player_pos).as_vector2(player_pos);
        // A swing of 3 units up and down, about one cycle every 1.6 seconds. It moves only the
        // drawing; the reach tests use the target itself.
        const float bob = float(3.0 * std::sin(4.0 * elapsed));
        draw_special_sprite("story_objective", target + Vector2(0, -26 + bob), 0.85, Color::white());
        const Rect2 label(target.x - 165, target.y - 88 + bob, 330, 35);
        draw_panel(label, Color(0.025, 0.04, 0.045, 0.86), Color::from_hex("#8a9a5a"), 2.0);
        canvas.draw_string({label.position.x + 8, label.position.y + 23}, o.get("short", "OBJECTIVE").as_string(), 14,
                           label_colour, TextAlign::CENTER, 314.0f, 314.0f);
        return;
    }
    const Dictionary door = first_door_toward_room(current_room, room);
    if (door.empty()) return;
    const plume::Variant rect_value = door.get("rect", plume::Variant());
    // A door's rect may be stored as a native Rect2 or in another form, which the map library
    // converts.
    const Rect2 rect = rect_value.is_rect2() ? rect_value.as_rect2() : HeldMapLibrary::rect_from_value(rect_value);
    const Vector2 centre = rect.get_center();
    const Vector2 dir = inward_direction(centre);
    // The inward direction turned a quarter circle, used to spread the arrow's two rear corners.
    const Vector2 side(-dir.y, dir.x);
    // The arrow stands inside the room and points back at the door, the way the officer must go.
    const Vector2 at = centre + dir * 42.0f;
    // The direction points into the room, so subtracting it moves the tip towards the door. A left
    // door centred at (20, 360) puts the arrow at (62, 360), its tip at x 46 and its base at x 72.
    const Vector2 tip = at - dir * 16.0f, back = at + dir * 10.0f;
    canvas.draw_colored_polygon({tip, back + side * 12.0f, back - side * 12.0f}, label_colour);
    canvas.draw_string({at.x - 90, at.y - 22}, "OBJECTIVE THIS WAY", 12, label_colour, TextAlign::CENTER, 180.0f,
                       180.0f);
}

}  // namespace marrowby
