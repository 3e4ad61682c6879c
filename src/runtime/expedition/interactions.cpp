// Walking up to an expedition object and working it: when each object is usable, the prompt it
// shows, the local officer's interact action and what a confirmed interaction does to the run.
// A solo run applies an interaction at once; a shared run sends it and applies the server's answer.
#include <cmath>
#include <string>

#include "game/expedition_content.hpp"
#include "game/protocol/marrowby_protocol.hpp"
#include "game/map_library.hpp"
#include "plume/format.hpp"
#include "runtime/expedition/runtime_expedition.hpp"
#include "runtime/session/save_values.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

namespace {

// Used both when the officer presses the key and when the action is applied, so the two lookups
// agree on what is in reach.
constexpr double INTERACT_RANGE = 88.0;

// A name from the map's data; one left out or blank there reads as the default name.
std::string name_or(const Dictionary& d, const char* key, const char* fallback) {
    const std::string text = d.get_string(key);
    return text.empty() ? std::string(fallback) : text;
}

// The maps whose artifact can be secured, and where extraction demands that it is being carried.
bool artifact_map(const std::string& map) { return map == "egyptian_tomb" || map == "sunken_ship"; }

}  // namespace

// The single gate for the prompt, the key and the applied action, since all three find their
// object through expedition_nearby_object_at. The branches of expedition_do_action_at rely on it
// for most stage checks, so loosening a condition here also loosens what can change the run. An
// unlisted type is never usable.
bool RuntimeExpedition::expedition_object_is_interactable(Dictionary object) {
    const std::string type = object.get_string("type");
    const std::string id = object.get_string("id");
    const int64_t stage = expedition_stage();
    const bool carried = expedition_state.get("objective_carried", false).booleanize();
    const std::string& map = selected_map;
    // The map isn't tested here; expedition_do_action_at does that and answers with a notice.
    if (type == "artifact") return !carried && stage == 1;
    if (type == "power_relay")
        return map == "lunar_outpost" && stage == 0 && !expedition_list_has("restored_relays", id);
    // Limited to stage 1, so a beacon already being defended can't be used again to restart its
    // clock and integrity.
    if (type == "beacon") return map == "lunar_outpost" && stage == 1;
    if (type == "nest_node")
        return map == "lunar_outpost" && stage == 3 && !expedition_list_has("destroyed_nest_nodes", id);
    if (type == "gauntlet_console") return map == "expedition_gauntlet" && stage == 0;
    if (type == "ecto_rift")
        return map == "paranormal_archive" && stage == 0 && !expedition_list_has("sealed_rifts", id);
    if (type == "containment_console") return map == "paranormal_archive" && stage == 1;
    // Open at any stage of this map, but only until the first claim.
    if (type == "chew_dispenser")
        return map == "paranormal_archive" && !expedition_state.get("chew_dispenser_claimed", false).booleanize();
    if (type == "extraction") {
        // Asks only that somebody carries the artifact. Whether the person acting is the carrier
        // is settled in expedition_do_action_at.
        if (artifact_map(map)) return stage >= 4 && carried;
        if (map == "lunar_outpost") return stage >= 4;
        if (map == "paranormal_archive") return stage >= 3;
        if (map == "expedition_gauntlet") return stage >= 5;
        return false;
    }
    // The margin keeps a nearly full tank from offering a refill. In the open wreck, at 0.48 a
    // second, the station becomes usable again about a second after filling up.
    if (type == "oxygen") return expedition_local_oxygen < 99.5;
    // Tracked by the secret's id, not the object's, so several seals of one secret count as a
    // single find.
    if (type == "secret_seal") return !expedition_list_has("secrets_found", object.get_string("secret_id"));
    if (type == "secret_cache") return !expedition_list_has("secret_caches_claimed", id);
    return false;
}

Dictionary RuntimeExpedition::expedition_nearby_object_at(const std::string& room_id, Vector2 point,
                                                          double max_distance) {
    // Stays empty when nothing qualifies, which callers must test for before reading a type.
    Dictionary best;
    // Starting from the limit makes it inclusive: an object exactly max_distance away can still be
    // chosen.
    double best_distance = max_distance;
    for (const Variant& v : expedition_room_objects(room_id)) {
        if (!v.is_dictionary()) continue;
        const Dictionary object = v.as_dictionary();
        // Filtered before distances are compared, so a spent object close by can't hide a usable
        // one a little further off.
        if (!expedition_object_is_interactable(object)) continue;
        const double d = point.distance_to(expedition_vector_from_array(object.get("pos", Variant())));
        // At or below: of two at the same distance, the later one wins.
        if (d <= best_distance) {
            best_distance = d;
            best = object;
        }
    }
    return best;
}

std::string RuntimeExpedition::expedition_extraction_label() {
    if (selected_map == "egyptian_tomb") return "EXPEDITION CRATE";
    if (selected_map == "sunken_ship") return "DIVE BELL";
    if (selected_map == "lunar_outpost") return "RESCUE PAD";
    if (selected_map == "paranormal_archive") return "RESPONSE VAN";
    if (selected_map == "expedition_gauntlet") return "FINAL EXTRACTION";
    return "EXTRACTION";
}

// Types here must match those in expedition_object_is_interactable; a usable type with no label
// would show an empty prompt.
std::string RuntimeExpedition::expedition_object_action_label(Dictionary object) {
    const std::string type = object.get_string("type");
    if (type == "artifact") return plume::fmt("SECURE %s", name_or(object, "label", "ARTIFACT"));
    if (type == "power_relay") return plume::fmt("RESTORE %s", name_or(object, "label", "POWER RELAY"));
    if (type == "beacon") return "ACTIVATE DISTRESS BEACON";
    if (type == "nest_node") return plume::fmt("DESTROY %s", name_or(object, "label", "NEST NODE"));
    if (type == "gauntlet_console") return "AUTHORIZE INCIDENT GAUNTLET";
    if (type == "ecto_rift") {
        const std::string id = object.get_string("id");
        // These tests follow the same order as the rift branch of expedition_do_action_at, so the
        // prompt names what the next press will do. Change both together.
        if (!expedition_list_has("active_rifts", id)) return "ACTIVATE CONTAINMENT METER";
        if (expedition_rift_threat_count(id, current_room) > 0) return "CLEAR RIFT MANIFESTATIONS";
        const int64_t surge = expedition_rift_wave_index(id);
        // The prompt names the coming surge: an index of 1 reads as "2 OF 3", and an index of 3
        // falls through to the seal.
        if (surge < 3) return plume::fmt("TRIGGER RIFT SURGE %d OF 3", surge + 1);
        return "SEAL ECTOPLASMIC RIFT";
    }
    if (type == "containment_console") return "STABILIZE CONTAINMENT ARRAY";
    if (type == "chew_dispenser") return "DISPENSE SHIFT CHEW";
    if (type == "extraction") return plume::fmt("COMPLETE EXTRACTION // %s", expedition_extraction_label());
    if (type == "oxygen") return "REFILL OXYGEN";
    if (type == "secret_seal") return "INSPECT HIDDEN ACCESS";
    if (type == "secret_cache") return "OPEN SECRET CACHE";
    return "";
}

void RuntimeExpedition::expedition_do_action() {
    // In a shared run the officer must also be allowed to act; a solo run skips that test.
    if (!is_expedition_run() || (mp_game_active && !local_player_may_act())) return;
    const Dictionary object = expedition_nearby_object_at(current_room, player_pos, INTERACT_RANGE);
    if (object.empty()) {
        expedition_action_text = "NO EXPEDITION OBJECT WITHIN INTERACTION RANGE";
        play_sfx("hit", -18.0);
        return;
    }
    // Oxygen is the officer's own: refilled here, never sent.
    if (object.get_string("type") == "oxygen") {
        // Handled before the shared-run branch, because the applying function has no case for
        // oxygen and a sent refill would do nothing there.
        expedition_local_oxygen = 100.0;
        add_floater("OXYGEN REFILLED // 100%", player_pos - Vector2(0, 42), Color::from_hex("#80dfe0"), 1.0, true);
        play_sfx("pickup", -10.0);
        return;
    }
    if (mp_game_active) {
        // The message carries only the room and position, not the object or its expected effect.
        // Nothing in the run's state changes here; this side just shows that the action was sent.
        mp_send(
            protocol::GameMessage{protocol::ExpeditionAction{current_room, double(player_pos.x), double(player_pos.y)}}
                .encode());
        expedition_action_text = "ACTION SENT TO DEDICATED SERVER";
        return;
    }
    // The id "local" becomes carrier_id when an artifact is secured. The carrier checks in
    // environment.cpp compare it with expedition_local_actor_id(), so the two must agree in a solo
    // run.
    expedition_do_action_at(current_room, player_pos, "local");
}

// Finds the object again from the room and position instead of taking it from the caller. An
// object used up in the meantime no longer passes the gate, so a repeated action finds nothing or
// the next usable object in reach.
void RuntimeExpedition::expedition_do_action_at(const std::string& room_id, Vector2 actor_pos,
                                                const std::string& actor_id) {
    const Dictionary object = expedition_nearby_object_at(room_id, actor_pos, INTERACT_RANGE);
    if (object.empty()) return;
    const std::string type = object.get_string("type");
    const std::string id = object.get_string("id");
    const Color accent = expedition_accent();
    // A second notice in the same call passes its own position, since the first has already taken
    // the default one.
    auto notice = [&](const std::string& text, const char* color, double life, Vector2 at = NOTICE_POS) {
        add_floater(text, at, Color::from_hex(color), life, true);
    };
    // Falls back to the actor's position when the object has none, so dropped pickups still land
    // nearby.
    const Vector2 object_pos = expedition_vector_from_array(object.get("pos", Variant()), actor_pos);

    if (type == "gauntlet_console") {
        // Leaving stage 0 also lets expedition_update_world start its ambient spawns on this map.
        expedition_state.set("stage", int64_t(1));
        notice("INCIDENT GAUNTLET AUTHORIZED // TOMB TRIAL OPEN", "#efc85e", 2.2);
        play_sfx("levelup", -6.0);
    } else if (type == "power_relay") {
        // A relay that can't be added to the list ends the action here, before it could be counted
        // again or call another wave.
        if (!expedition_list_add("restored_relays", id)) return;
        // The count is taken from the list instead of being incremented, so the stored number
        // can't drift from the relays actually recorded.
        const int64_t restored = expedition_list_size("restored_relays");
        expedition_state.set("relays_restored", restored);
        notice(plume::fmt("POWER RELAY ONLINE // %d OF 3", restored), "#a9b8ff", 1.7);
        // The relay's id is part of the wave's name, which keeps the waves of different relays
        // apart.
        expedition_spawn_wave(room_id, Array{"moon_alien", "hostile_astronaut"}, "relay_" + id);
        play_sfx("radio", -8.0);
        // The third relay moves the run to stage 1, the only stage at which the beacon can be
        // used.
        if (restored >= 3) {
            expedition_state.set("stage", int64_t(1));
            notice("STATION POWER RESTORED // DISTRESS BEACON READY", "#a9b8ff", 2.3, Vector2(640, 214));
            play_sfx("levelup", -6.0);
        }
    } else if (type == "beacon") {
        expedition_state.set("stage", int64_t(2));
        // Timer, wave state and integrity are all set together with stage 2, because
        // expedition_update_world acts on them from its next call. The first wave is spawned only
        // after these resets.
        expedition_state.set("defense_timer", 45.0);
        expedition_state.set("defense_wave_timer", 0.0);
        expedition_state.set("defense_wave_index", int64_t(0));
        expedition_state.set("defense_pause_notified", false);
        expedition_state.set("beacon_integrity", 100.0);
        expedition_state.set("beacon_active", true);
        discover_entity("distress_beacon");
        expedition_spawn_lunar_defense_wave();
        notice("DISTRESS BEACON ONLINE // DEFEND 45 SECONDS", "#a9b8ff", 2.4);
        play_sfx("radio", -5.0);
    } else if (type == "nest_node") {
        if (!expedition_list_add("destroyed_nest_nodes", id)) return;
        const int64_t destroyed = expedition_list_size("destroyed_nest_nodes");
        expedition_state.set("nest_nodes_destroyed", destroyed);
        notice(plume::fmt("NEST NODE DESTROYED // %d OF 3", destroyed), "#a9b8ff", 1.7);
        expedition_spawn_wave(room_id, Array{"moon_alien", "squid_alien", "moon_alien"}, "nest_" + id);
        play_sfx("hit", -7.0);
        // The third node brings out the boss but leaves the stage at 3. The rescue pad needs stage
        // 4, so destroying the nodes does not open extraction by itself.
        if (destroyed >= 3) {
            notice("NEST SHIELD COLLAPSED // LARGE ALIEN EXPOSED", "#a9b8ff", 2.3, Vector2(640, 214));
            expedition_spawn_boss("large_alien_boss", room_id, Vector2(930, 350));
        }
    } else if (type == "chew_dispenser") {
        // Set before the pickup is dropped; the gate reads this flag, so the dispenser gives one
        // chew per run.
        expedition_state.set("chew_dispenser_claimed", true);
        pickups.append(Dictionary{{"type", "shift_chew"},
                                  {"room", room_id},
                                  {"pos", object_pos + Vector2(0, 52)},
                                  {"life", 28.0},
                                  {"phase", rng.randf_range(0.0, 6.283185307179586)}});
        discover_entity("shift_chew");
        notice("SHIFT CHEW DISPENSED // EFFECT NOT GUARANTEED", "#dfe66f", 1.5);
        play_sfx("pickup", -8.0);
    } else if (type == "ecto_rift") {
        // A rift takes several presses. The first activates it and calls wave 1, later ones call
        // waves 2 and 3, and the last seals it. Each step after the first needs the previous
        // threats cleared, and a press made too early only reports how many remain.
        if (!expedition_list_has("active_rifts", id)) {
            expedition_list_add("active_rifts", id);
            expedition_spawn_rift_wave(id, room_id, 1);
            discover_entity("ecto_rift");
            play_sfx("radio", -9.0);
            return;
        }
        const int64_t left = expedition_rift_threat_count(id, room_id);
        if (left > 0) {
            notice(plume::fmt("RIFT UNSTABLE // %d MANIFESTATIONS REMAIN", left), "#e3b278", 1.2);
            return;
        }
        const int64_t surge = expedition_rift_wave_index(id);
        // With an index of 1 the press calls wave 2, with 2 it calls wave 3, and with 3 it goes on
        // to the seal.
        if (surge < 3) {
            expedition_spawn_rift_wave(id, room_id, surge + 1);
            play_sfx("radio", -9.0);
            return;
        }
        // The result needs no check, because a rift already on this list fails the gate and can't
        // reach this line.
        expedition_list_add("sealed_rifts", id);
        const int64_t sealed = expedition_list_size("sealed_rifts");
        notice(plume::fmt("ECTOPLASMIC RIFT SEALED // %d OF 3", sealed), "#8be0cd", 1.7);
        play_sfx("levelup", -9.0);
        // The third seal opens stage 1, which is what makes the containment console usable.
        if (sealed >= 3) {
            expedition_state.set("stage", int64_t(1));
            notice("ALL RIFTS CONTAINED // CONTAINMENT WING OPEN", "#8be0cd", 2.2, Vector2(640, 212));
        }
    } else if (type == "containment_console") {
        // This must come before the count. A room whose wave has not yet come holds no wave
        // threats either, and would otherwise pass as cleared.
        if (!expedition_event_seen("paranormal_containment_wave")) {
            notice("CONTAINMENT WING HAS NOT BEEN CLEARED", "#e3b278", 1.2);
            return;
        }
        // Only threats tagged with the containment wave and standing in this room count, so
        // ambient spawns can't block the console.
        int64_t left = 0;
        for (const Variant& v : enemies)
            if (v.is_dictionary() && v.as_dictionary().get("room", "").as_string() == room_id &&
                v.as_dictionary().get("expedition_wave", "").as_string() == "paranormal_containment")
                ++left;
        if (left > 0) {
            notice(plume::fmt("CONTROL ARRAY BLOCKED // %d THREATS REMAIN", left), "#e3b278", 1.2);
            return;
        }
        expedition_state.set("containment_stabilized", true);
        // Stage 2 closes the console again, but the response van stays shut until stage 3.
        expedition_state.set("stage", int64_t(2));
        notice("CONTAINMENT STABLE // ROOF ARRAY OPEN", "#8be0cd", 2.1);
        play_sfx("levelup", -7.0);
    } else if (type == "secret_seal") {
        if (!expedition_list_add("secrets_found", object.get_string("secret_id"))) return;
        Dictionary stats = save_values::stats_record(save_data);
        stats.set("expedition_secrets", stats.get("expedition_secrets", 0).as_int() + 1);
        // Bonuses add up over the run: one seal and one cache together give 125 + 250 = 375.
        expedition_state.set("secret_bonus", expedition_state.get("secret_bonus", 0).as_int() + 125);
        const std::string name = name_or(expedition_map_definition(), "secret_name", "SECRET ROOM");
        add_floater(plume::fmt("HIDDEN ACCESS REVEALED // %s", name), NOTICE_POS, accent, 2.0, true);
        play_sfx("levelup", -9.0);
    } else if (type == "secret_cache") {
        if (!expedition_list_add("secret_caches_claimed", id)) return;
        expedition_state.set("secret_bonus", expedition_state.get("secret_bonus", 0).as_int() + 250);
        // Restores up to 18 integrity without passing 100: 60 becomes 78 and 90 becomes 100.
        // Opening a cache before the artifact is secured gains nothing here, as securing it sets
        // the value to 100 anyway.
        expedition_state.set("objective_integrity",
                             std::min(100.0, expedition_state.get("objective_integrity", 100.0).as_float() + 18.0));
        if (selected_map == "paranormal_archive") {
            // The two supplies land 28 units to either side of the cache, so they don't lie on top
            // of each other.
            for (const auto& [offset, kind] :
                 {std::pair{Vector2(-28, 48), "police_call"}, std::pair{Vector2(28, 48), "shift_chew"}})
                pickups.append(Dictionary{{"type", kind},
                                          {"room", room_id},
                                          {"pos", object_pos + offset},
                                          {"life", 30.0},
                                          {"phase", rng.randf_range(0.0, 6.283185307179586)}});
            add_floater("EVIDENCE CACHE // +250 CREDITS + CHAOS SUPPLIES", NOTICE_POS, accent, 1.8, true);
        } else {
            add_floater("SECRET CACHE // +250 EXPEDITION CREDITS", NOTICE_POS, accent, 1.8, true);
        }
        play_sfx("pickup", -6.0);
    } else if (type == "artifact") {
        // Needed because the gate accepts an artifact on any map at stage 1.
        if (!artifact_map(selected_map)) {
            notice("ARTIFACT CANNOT BE SECURED YET", "#efb56a", 1.2);
            return;
        }
        // The flag and the carrier's id belong together: the flag takes the artifact out of reach
        // and allows extraction, while the id decides who is slowed, whose hurts wear it and who
        // may extract.
        expedition_state.set("objective_carried", true);
        expedition_state.set("carrier_id", actor_id);
        expedition_state.set("objective_integrity", 100.0);
        expedition_state.set("stage", int64_t(2));
        discover_entity(selected_map == "egyptian_tomb" ? "sacred_sun_disc" : "abyssal_diamond");
        add_floater("ARTIFACT SECURED // PROTECT ITS INTEGRITY", NOTICE_POS, accent, 2.2, true);
        play_sfx("levelup", -6.0);
    } else if (type == "extraction") {
        // Applies only while something is carried, so on maps without an artifact anyone at the
        // exit can finish the run.
        if (expedition_state.get("objective_carried", false).booleanize() &&
            expedition_state.get("carrier_id", "").as_string() != actor_id) {
            notice("ARTIFACT CARRIER MUST COMPLETE EXTRACTION", "#efb56a", 1.4);
            return;
        }
        expedition_complete();
    }
    // "oxygen": the refill is the officer's own and happens where the key is pressed.
}

}  // namespace marrowby
