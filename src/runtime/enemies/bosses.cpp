// Boss spawning: fixed statistics on an ordinary kind's template, placement and the announcement.
#include "game/content_megapack.hpp"
#include "runtime/enemies/runtime_enemies.hpp"
#include "plume/format.hpp"
#include "game/map_library.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

namespace {

const plume::Vector2 BOSS_NOTICE_POS{640.0f, 160.0f};

// A boss built on another kind's template takes none of a rare variant the template rolled.
void make_plain_boss(plume::Dictionary& e, const std::string& kind) {
    e["type"] = kind;
    e["boss"] = true;
    e["rare"] = false;
    e["rare_variant"] = "";
    // These keys are removed rather than blanked, so a reader that tests for their presence finds
    // none. Template fields not named in this function stay as they were.
    e.erase("rare_label");
    e.erase("rare_tint");
    e.erase("visual_scale");
}

void set_boss_stats(plume::Dictionary& e, double hp, double speed, double damage, double radius, int64_t xp) {
    // Both values are set together so the boss starts at full health. The numbers replace the
    // template's outright, so any difficulty factor must already be multiplied in by the caller.
    e["hp"] = hp;
    e["max_hp"] = hp;
    e["speed"] = speed;
    e["damage"] = damage;
    e["radius"] = radius;
    e["xp"] = xp;
}

}  // namespace

std::string RuntimeEnemies::patrol_final_boss_kind() {
    // Sources are asked in order of priority, and an empty string means "no answer here". A
    // missing content object gives the same empty string, so the search falls through to the two
    // named maps and at last to "supervisor".
    const std::string content = content_megapack ? content_megapack->final_boss(selected_map) : std::string();
    if (!content.empty()) return content;
    const std::string expedition =
        expedition_content ? expedition_content->patrol_boss_kind(selected_map, patrol_wave_boss_cycle, true)
                           : std::string();
    if (!expedition.empty()) return expedition;
    if (selected_map == "corvane_plaza" || selected_map == "southside_quickmart") return "ufo_boss";
    return "supervisor";
}

std::string RuntimeEnemies::ufo_boss_encounter_room() {
    // The two maps are the ones for which patrol_final_boss_kind picks "ufo_boss", so a map added
    // there may need its room named here. On other maps the encounter takes place in the current
    // room.
    if (selected_map == "corvane_plaza") return "parking_lot";
    if (selected_map == "southside_quickmart") return "street";
    return current_room;
}

void RuntimeEnemies::spawn_boss(const std::string& kind) {
    // Expedition and content bosses keep their rows' statistics, time scale included.
    auto add_row_boss = [&](double absent_radius) {
        plume::Dictionary e = enemy_template(kind);
        e["boss"] = true;
        e["room"] = current_room;
        // The fallback is given twice because it covers two cases: get() uses it when the row has
        // no radius, as_float() when the value is not a number.
        e["pos"] = random_edge_position_for_radius(e.get("radius", absent_radius).as_float(absent_radius));
        // The maximum is taken from the row's own hp, so the boss starts at full health. The
        // difficulty and level factors read below are not applied in this lambda.
        e["max_hp"] = e.get("hp").as_float();
        enemies.push_back(e);
        discover_entity(kind);
    };
    const plume::Dictionary diff = get_difficulty_def();
    // A difficulty row without one of these keys counts as 1.0, which leaves the base statistic
    // unchanged.
    const double boss_hp = diff.get("boss_hp", 1.0).as_float(1.0);
    const double speed_mult = diff.get("enemy_speed", 1.0).as_float(1.0);
    const double damage_mult = diff.get("enemy_damage", 1.0).as_float(1.0);
    const double lv = static_cast<double>(level);

    if (kind == "property_manager_q") {
        plume::Dictionary q = enemy_template("zombie");
        make_plain_boss(q, kind);
        // Level adds to the base before difficulty multiplies the sum: at level 10 with boss_hp
        // 1.0 the manager has 780 + 300 = 1080 health, and with boss_hp 1.5 he has 1620.
        set_boss_stats(q, (780.0 + 30.0 * lv) * boss_hp, 74.0 * speed_mult, 14.0 * damage_mult, 52.0, 78);
        q["pos"] = random_edge_position_for_radius(44.0);
        q["room"] = current_room;
        q["ability_state"] = "normal";
        q["state_timer"] = 0.0;
        q["call_cd"] = rng.randf_range(8.0, 11.0);
        q["insult_cd"] = rng.randf_range(6.0, 9.0);
        q["insult_text"] = "";
        q["last_attack_text"] = "";
        enemies.push_back(q);
        // Stored before the assistant is built, because her boss_uid is copied from it.
        // update_qs_assistant uses that uid to find the manager she follows and heals.
        property_manager_q_uid = q.get("uid").as_int();

        plume::Dictionary a = enemy_template("trespasser");
        make_plain_boss(a, "qs_assistant");
        set_boss_stats(a, (240.0 + 10.0 * lv) * boss_hp, 106.0 * speed_mult, 5.0 * damage_mult, 23.0, 30);
        // Placed beside the manager without a collision test.
        a["pos"] = q.get("pos").as_vector2() + plume::Vector2(70.0f, 18.0f);
        a["room"] = current_room;
        a["boss_support"] = true;
        a["heal_cd"] = rng.randf_range(4.5, 6.0);
        a["hugging"] = false;
        a["hug_timer"] = 0.0;
        a["boss_uid"] = property_manager_q_uid;
        enemies.push_back(a);
        property_manager_assistant_uid = a.get("uid").as_int();
        // The shared maximum counts the manager in full and the assistant at 35 percent. At level
        // 10 with boss_hp 1.0 that is 1080 + 0.35 * 340 = 1199. Both max_hp values must be set by
        // this point.
        property_manager_shared_max = q.get("max_hp").as_float() + 0.35 * a.get("max_hp").as_float();

        discover_entity("property_manager_q");
        discover_entity("qs_assistant");
        add_floater("PROPERTY MANAGER Q + ASSISTANT ON SITE", BOSS_NOTICE_POS, plume::Color::from_hex("#ffcf58"), 2.8,
                    true);
    } else if (kind == "ufo_boss") {
        plume::Dictionary u = enemy_template("alien");
        make_plain_boss(u, kind);
        set_boss_stats(u, (2050.0 + 65.0 * lv) * boss_hp, 118.0 * speed_mult, 21.0 * damage_mult, 58.0, 155);
        const std::string room = ufo_boss_encounter_room();
        // The search starts at an offset from the encounter room's spawn point and uses the body
        // radius set above, 58. The two numbers should change together.
        const plume::Vector2 pos = find_safe_room_position(
            room, map_lib->get_room_spawn(selected_map, room) + plume::Vector2(300.0f, -125.0f), 58.0);
        // This may differ from current_room, so the room and the position must come from the same
        // choice.
        u["room"] = room;
        u["pos"] = pos;
        u["projectile_cd"] = 0.65;
        u["beam_state"] = "idle";
        u["beam_timer"] = 0.0;
        u["beam_cd"] = rng.randf_range(4.8, 6.6);
        u["beam_target"] = pos + plume::Vector2(0.0f, 120.0f);
        u["summon_cd"] = rng.randf_range(6.5, 8.5);
        // The draw of 0 or 1 is mapped to -1 or 1, so the direction is never zero.
        u["orbit_dir"] = rng.randi_range(0, 1) == 0 ? -1 : 1;
        enemies.push_back(u);
        discover_entity(kind);
        const plume::DictionaryView room_rec = map_lib->get_room(selected_map, room);
        std::string room_name = room_rec.has("name") ? room_rec.get("name").as_string() : std::string();
        // An absent name and an empty one both fall back to the room's id, so the notice names
        // some place either way.
        if (room_name.empty()) room_name = room;
        add_floater(plume::fmt("UNAUTHORIZED UFO // %s", plume::to_upper(room_name)), BOSS_NOTICE_POS,
                    plume::Color::from_hex("#8ef4d2"), 3.0, true);
    } else if (kind == "jolly_roger") {
        plume::Dictionary j = enemy_template("zombie");
        make_plain_boss(j, kind);
        set_boss_stats(j, (2400.0 + 80.0 * lv) * boss_hp, 86.0 * speed_mult, 27.0 * damage_mult, 48.0, 180);
        j["room"] = current_room;
        j["pos"] = random_edge_position_for_radius(42.0);
        j["projectile_cd"] = 1.0;
        enemies.push_back(j);
        discover_entity(kind);
        add_floater("ROOM 100 // JOLLY ROGER BLOCKS THE EXIT", BOSS_NOTICE_POS, plume::Color::from_hex("#d9e16f"), 3.0,
                    true);
    } else if (expedition_content && expedition_content->is_expedition_enemy(kind)) {
        // The three kinds tested by name above are taken first, so a row that shares one of those
        // names would get the fixed statistics instead of its own.
        add_row_boss(48.0);
        add_floater(plume::fmt("TOMB INCIDENT // %s", expedition_content->boss_name(kind)), BOSS_NOTICE_POS,
                    expedition_accent(), 3.0, true);
    } else if (content_megapack && content_megapack->is_content_enemy(kind)) {
        add_row_boss(52.0);
        add_floater(plume::fmt("FINAL INCIDENT // %s", content_megapack->enemy_name(kind)), BOSS_NOTICE_POS,
                    plume::Color::from_hex("#efc85e"), 3.0, true);
    } else {
        // This branch takes "supervisor" and any kind that no test above recognised. Such a kind
        // keeps its own name as its type but gets these statistics: at level 10 with boss_hp 1.0,
        // 1650 + 550 = 2200 health.
        plume::Dictionary s = enemy_template("zombie");
        make_plain_boss(s, kind);
        set_boss_stats(s, (1650.0 + 55.0 * lv) * boss_hp, 90.0 * speed_mult, 24.0 * damage_mult, 52.0, 120);
        s["room"] = current_room;
        // The ordinary enemy's entry radius, not the body's.
        s["pos"] = random_edge_position();
        enemies.push_back(s);
        discover_entity(kind);
        add_floater("RELIEF OFFICER CANCELLED — SUPERVISOR ARRIVED", BOSS_NOTICE_POS, plume::Color::from_hex("#ff6d72"),
                    3.0, true);
    }
    // Each call plays this once, whichever branch ran, so the manager and his assistant share a
    // single cue.
    play_sfx("radio", -3.0);
}

}  // namespace marrowby
