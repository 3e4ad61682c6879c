// Where rooms and doors meet the expedition: the room-entry hook credits a found secret area and
// fires the map's scripted arrivals (contact waves, the gallery, bosses, gauntlet trials); the door
// lock keeps a route shut until its secret is found or its stage is reached.
#include <string>
#include <vector>

#include "game/expedition_content.hpp"
#include "game/protocol/marrowby_protocol.hpp"
#include "game/map_library.hpp"
#include "plume/format.hpp"
#include "runtime/expedition/runtime_expedition.hpp"
#include "runtime/session/save_values.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

namespace {

// One scripted arrival of a map: what entering the room at its stage brings.
struct RoomEvent {
    const char* map_id;
    const char* room_id;
    // Compared for equality, so a row answers only while the run stands at exactly this stage.
    // Entering pharaoh_chamber at stage 1 or 3 brings nothing.
    int64_t stage;
    const char* once;  // one-shot event id; "" for boss rooms, which the boss rule keeps to one
    // One enemy for each entry, repeats included; empty means no wave. The order counts too, since
    // an entry's index picks its spawn point in expedition_spawn_wave.
    std::vector<const char*> wave;
    // Written on each enemy of the wave, so it is what later counts match. It need not equal the
    // event id: gauntlet_tomb spawns under gauntlet_tomb_support.
    const char* wave_tag;
    bool hold_ambient;  // ambient spawning waits 2.4 s after the wave
    // "" for none. A row may carry both a wave and a boss, as the gauntlet trials do.
    const char* boss;
    // The origin means "not given" to expedition_spawn_boss, which then works out a place itself,
    // so (0, 0) cannot be used as a real position.
    Vector2 boss_at;
    // With "" no floater is made and the colour is not parsed, which is why the boss rows can
    // leave the colour empty.
    const char* notice;
    const char* notice_color;
    double notice_life;
};

// Built on the first call and shared by reference afterwards. The text fields point at string
// literals, which live as long as the program; a row must not be given a pointer to a temporary
// string.
const std::vector<RoomEvent>& room_events() {
    static const std::vector<RoomEvent> rows = {
        {"egyptian_tomb",
         "grand_gallery",
         0,
         "egypt_gallery_wave",
         {"mummy", "mummy", "skeleton", "scarab_swarm", "mummy", "scarab_swarm"},
         "egypt_gallery",
         false,
         "",
         {},
         "TOMB GUARDIANS ACTIVE // CLEAR THE GALLERY",
         "#e2b866",
         2.2},
        {"egyptian_tomb", "pharaoh_chamber", 2, "", {}, "", false, "pharaoh_boss", {940, 360}, "", "", 0},
        {"egyptian_tomb", "anubis_sanctum", 3, "", {}, "", false, "anubis_boss", {940, 360}, "", "", 0},
        {"sunken_ship",
         "wreck_deck",
         0,
         "wreck_deck_contact",
         {"shark", "mermaid", "shark"},
         "wreck_deck_contact",
         true,
         "",
         {},
         "WRECK CONTACT // HOSTILES MOVING THROUGH THE FLOODED DECK",
         "#62d5d3",
         2.0},
        {"sunken_ship", "cargo_hold", 0, "", {}, "", false, "giant_crab_boss", {900, 360}, "", "", 0},
        {"sunken_ship", "whale_trench", 2, "", {}, "", false, "whale_boss", {930, 360}, "", "", 0},
        {"sunken_ship", "poseidon_sanctum", 3, "", {}, "", false, "poseidon_boss", {930, 350}, "", "", 0},
        {"lunar_outpost",
         "crater_field",
         0,
         "lunar_crater_contact",
         {"moon_alien", "hostile_astronaut", "moon_alien"},
         "lunar_crater_contact",
         true,
         "",
         {},
         "CRATER CONTACT // LUNAR THREATS ACTIVE",
         "#a9b8ff",
         2.0},
        {"lunar_outpost", "alien_nest", 3, "", {}, "", false, "large_alien_boss", {930, 350}, "", "", 0},
        {"paranormal_archive",
         "records_hall",
         0,
         "paranormal_records_contact",
         {"ghost", "demon", "ghost"},
         "paranormal_records_contact",
         true,
         "",
         {},
         "ARCHIVE CONTACT // MANIFESTATIONS ACTIVE",
         "#8be0cd",
         2.0},
        {"paranormal_archive",
         "containment_wing",
         1,
         "paranormal_containment_wave",
         {"ghost", "ghost", "demon", "ghost", "demon"},
         "paranormal_containment",
         false,
         "",
         {},
         "CONTAINMENT BREACH // CLEAR THE WING",
         "#8be0cd",
         2.2},
        {"paranormal_archive", "roof_array", 2, "", {}, "", false, "spectral_supervisor", {930, 360}, "", "", 0},
        {"expedition_gauntlet",
         "tomb_trial",
         1,
         "gauntlet_tomb",
         {"mummy", "scarab_swarm", "mummy", "skeleton"},
         "gauntlet_tomb_support",
         false,
         "pharaoh_boss",
         {930, 360},
         "GAUNTLET TRIAL 1 // TOMB PRESSURE ACTIVE",
         "#d9b55f",
         2.0},
        {"expedition_gauntlet",
         "wreck_trial",
         2,
         "gauntlet_wreck",
         {"shark", "mermaid", "shark", "mermaid"},
         "gauntlet_wreck_support",
         false,
         "giant_crab_boss",
         {930, 360},
         "GAUNTLET TRIAL 2 // WRECK PRESSURE ACTIVE",
         "#62d5d3",
         2.0},
        {"expedition_gauntlet",
         "lunar_trial",
         3,
         "gauntlet_lunar",
         {"moon_alien", "hostile_astronaut", "squid_alien", "moon_alien"},
         "gauntlet_lunar_support",
         false,
         "large_alien_boss",
         {930, 360},
         "GAUNTLET TRIAL 3 // LUNAR PRESSURE ACTIVE",
         "#a9b8ff",
         2.0},
        {"expedition_gauntlet",
         "paranormal_trial",
         4,
         "gauntlet_paranormal",
         {"ghost", "demon", "ghost", "demon"},
         "gauntlet_paranormal_support",
         false,
         "spectral_supervisor",
         {930, 360},
         "GAUNTLET TRIAL 4 // PARANORMAL PRESSURE ACTIVE",
         "#8be0cd",
         2.0},
    };
    return rows;
}

}  // namespace

// Takes one room entry through three steps: pass it on if this side may not decide, credit the
// room's secret, then run the scripted arrival that fits map, room and stage. It can be called
// again for the same room, because the secret list, the event record and the boss list each refuse
// a repeat.
void RuntimeExpedition::expedition_on_actor_enter_room(const std::string& room_id, const std::string& actor_id,
                                                       bool authoritative) {
    (void)actor_id;  // who entered does not change what the room brings
    if (!is_expedition_run()) return;
    // In a multiplayer game a call that is not authoritative only reports the room and the
    // player's position. Returning here keeps this side from also crediting the secret and
    // spawning its own copy of the wave.
    if (mp_game_active && !authoritative) {
        mp_send(
            protocol::GameMessage{protocol::ExpeditionRoomEnter{room_id, double(player_pos.x), double(player_pos.y)}}
                .encode());
        return;
    }

    const Dictionary row = expedition_map_definition();
    const std::string secret_id = row.get("secret_id", "").as_string();
    const bool secret_room =
        map_lib && map_lib->get_room(selected_map, room_id).get("expedition_secret_room").as_bool(false);
    // The add comes last because it changes the state: it runs only for a secret room with a named
    // secret. It returns false when the id is already listed, so walking in again earns nothing.
    if (secret_room && !secret_id.empty() && expedition_list_add("secrets_found", secret_id)) {
        Dictionary stats = save_values::stats_record(save_data);
        stats.set("expedition_secrets", stats.get("expedition_secrets", 0).as_int() + 1);
        // The bonus belongs to this run's state and starts at 0 with each run, while the count
        // above goes to the save's statistics.
        expedition_state.set("secret_bonus", expedition_state.get("secret_bonus", 0).as_int() + 125);
        const std::string name = row.get("secret_name", "").as_string();
        add_floater(plume::fmt("SECRET AREA FOUND // %s", name.empty() ? std::string("HIDDEN AREA") : name),
                    Vector2(640, 170), expedition_accent(), 2.4, true);
    }

    const int64_t stage = expedition_stage();
    for (const RoomEvent& ev : room_events()) {
        // The std::string on the left makes these comparisons of text, not of pointers.
        if (selected_map != ev.map_id || room_id != ev.room_id || stage != ev.stage) continue;
        // The nest's boss waits until every node is down; the third node brings it otherwise.
        if (std::string(ev.room_id) == "alien_nest" && expedition_state.get("nest_nodes_destroyed", 0).as_int() < 3)
            continue;
        // Tests the first character, so an unused text field has to be "" and not a null pointer;
        // the boss and notice checks below rely on the same rule.
        if (*ev.once) {
            if (expedition_event_seen(ev.once)) continue;
            // Marked only after the stage has matched, so an early visit does not use the event
            // up. Entering containment_wing at stage 0 leaves its wave waiting for an entry at
            // stage 1.
            expedition_mark_event(ev.once);
        }
        if (!ev.wave.empty()) {
            // Six is the length of the gallery row's wave: three mummies, one skeleton and two
            // scarab swarms. Change the row and this number together.
            if (std::string(ev.wave_tag) == "egypt_gallery") expedition_state.set("wave_remaining", int64_t(6));
            Array kinds;
            for (const char* k : ev.wave) kinds.append(k);
            expedition_spawn_wave(room_id, kinds, ev.wave_tag);
            // Only ever lengthens the wait: a timer at 0.8 becomes 2.4, one at 5.0 stays.
            if (ev.hold_ambient && expedition_spawn_timer < 2.4) expedition_spawn_timer = 2.4;
        }
        // Boss rooms without an event id reach this on every entry at their stage;
        // expedition_spawn_boss turns the repeats away.
        if (*ev.boss) expedition_spawn_boss(ev.boss, room_id, ev.boss_at);
        // Each row with a notice also has an event id, so the text shows once in a run. Its height
        // of 202 puts it below the boss line at 166, since a gauntlet trial raises both on one
        // entry.
        if (*ev.notice)
            add_floater(ev.notice, Vector2(640, 202), plume::Color::from_hex(ev.notice_color), ev.notice_life, true);
        break;  // the first matching row only
    }
}

// An empty answer means the door is open; other text is the reason to show. The secret is tested
// before the stage, so a door with both locks reports the secret first. Outside an expedition run
// no door is held by these rules.
std::string RuntimeExpedition::expedition_door_block_reason(Dictionary door) {
    if (!is_expedition_run()) return "";
    const Variant secret = door.get("secret_id", "");
    // A missing, empty or non-text secret id puts no secret lock on the door.
    if (secret.is_string() && !secret.str().empty() && !expedition_list_has("secrets_found", secret.str()))
        return "SEALED ROUTE // INSPECT THE NEARBY WALL OR CONTROL PANEL";
    // The stage is a minimum: a door asking for 2 is shut at stages 0 and 1 and open from 2 on.
    // Without the field the need is 0, which a run at its starting stage already meets.
    const Variant need = door.get("min_expedition_stage", 0);
    if (need.is_number() && need.as_int() > expedition_stage())
        return "ROUTE LOCKED // COMPLETE THE CURRENT EXPEDITION OBJECTIVE";
    return "";
}

}  // namespace marrowby
