// Every threat the expedition adds: single spawns in any room, scripted waves placed on a room's
// points, bosses (once per run), the archive's rift surges and the beacon's defence waves. Each is
// tagged with its wave so objectives can count what is left of it.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/expedition_content.hpp"
#include "game/map_library.hpp"
#include "plume/format.hpp"
#include "runtime/expedition/runtime_expedition.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

namespace {

constexpr double TAU = 6.283185307179586;
// Distance between one ring of enemies and the next around a spawn point.
constexpr double RING_STEP = 64.0;

struct VariantRule {
    const char* id;
    // Factors on the template's values; 1.0 leaves a value as it is.
    double hp, speed, damage;
};
// The random pick in expedition_spawn_enemy covers indices 0 to 2, so a row added or removed here
// needs that range changed as well.
constexpr VariantRule EXPEDITION_VARIANTS[] = {
    {"hardened", 1.38, 1.0, 1.12},
    {"swift", 1.0, 1.24, 1.1},
    {"cursed", 1.18, 1.0, 1.2},
};

void apply_variant(Dictionary& e, const VariantRule& v) {
    e.set("expedition_variant", v.id);
    // Health and its maximum are set together so the enemy starts full: 100 becomes 138 for
    // hardened. A factor of 1.0 skips this, leaving the swift variant's template health and
    // maximum alone.
    if (v.hp != 1.0) {
        const double hp = e.get("hp", 30.0).as_float(30.0) * v.hp;
        e.set("hp", hp);
        e.set("max_hp", hp);
    }
    e.set("speed", e.get("speed", 90.0).as_float(90.0) * v.speed);
    e.set("damage", e.get("damage", 7.0).as_float(7.0) * v.damage);
}

// An empty result covers both an enemy without a tag and an entry that is not a record.
std::string wave_tag_of(const Variant& e) {
    return e.is_dictionary() ? e.as_dictionary().get("expedition_wave", "").as_string() : std::string();
}

Array kinds_of(std::initializer_list<const char*> kinds) {
    Array a;
    for (const char* k : kinds) a.append(k);
    return a;
}

}  // namespace

// Counts the expedition's enemies in one room, the current one if none is named. Bosses are left
// out unless asked for.
int64_t RuntimeExpedition::expedition_room_enemy_count(std::optional<std::string> room_id, bool include_bosses) {
    const std::string room = room_id.value_or(current_room);
    int64_t count = 0;
    for (const Variant& v : enemies) {
        if (!v.is_dictionary()) continue;
        const Dictionary e = v.as_dictionary();
        if (e.get("room", "").as_string() != room) continue;
        if (!include_bosses && e.get("boss", false).booleanize()) continue;
        // Any one of three signs is enough: the spawn flag, a kind the content knows, or a wave
        // tag. An expedition kind that was spawned by other means is therefore counted as well.
        const bool ours =
            e.get("expedition", false).booleanize() ||
            (expedition_content && expedition_content->is_expedition_enemy(e.get("type", "").as_string())) ||
            !wave_tag_of(v).empty();
        if (ours) ++count;
    }
    return count;
}

// The single path by which waves and bosses enter the enemy list. It fills in a template, settles
// a position, may add a variant, then appends the record and returns its uid, or -1 if the
// template carries none.
int64_t RuntimeExpedition::expedition_spawn_enemy(const std::string& kind, const std::string& room_id, Vector2 point,
                                                  const std::string& wave_tag) {
    const std::string room = room_id.empty() ? current_room : room_id;
    Dictionary e = enemy_template(kind);
    e.set("room", room);
    // Taken from the finished template because size differs by kind; both the edge pick and the
    // final placement need it.
    const double radius = enemy_navigation_radius(e);

    // The origin means no point was given.
    Vector2 wanted = point;
    if (point == Vector2()) {
        // Only the current room uses an edge position. Other rooms take one of their own spawn
        // points, or failing that a spot near the room's spawn.
        if (room == current_room) {
            wanted = random_edge_position_for_radius(radius);
        } else {
            const Array spawns = map_lib ? map_lib->get_room_enemy_spawns(selected_map, room) : Array();
            if (!spawns.empty()) {
                // Both ends of the range are included, hence the minus one; the empty check above
                // keeps the range valid.
                wanted = spawns[static_cast<size_t>(rng.randi_range(0, int64_t(spawns.size()) - 1))].as_vector2();
            } else {
                const Vector2 base = map_lib ? map_lib->get_room_spawn(selected_map, room) : Vector2(640, 430);
                // Shifts 150 to 360 to the right and up to 130 either way vertically, so the enemy
                // does not start on the room's spawn itself.
                wanted = base + Vector2(float(rng.randf_range(150, 360)), float(rng.randf_range(-130, 130)));
            }
        }
    }
    // Each position goes through this, a given one too, so the point a caller passes is a wish and
    // the enemy may stand elsewhere.
    e.set("pos", find_safe_room_position(room, wanted, radius));
    e.set("expedition", true);
    e.set("expedition_wave", wave_tag);
    // Drawn for each enemy, so the members of a wave do not all use their abilities at the same
    // moment.
    e.set("ability_cd", rng.randf_range(3.8, 6.6));
    e.set("expedition_speed_mult", 1.0);

    if (!e.get("boss", false).booleanize()) {
        const Variant pool_mult = get_difficulty_def().get("special_pool_mult", Variant());
        const double mult = pool_mult.is_number() ? pool_mult.as_float() : 0.75;
        // The chance grows with the stage and is then scaled by difficulty. At stage 2 with the
        // default 0.75 it is (0.1 + 0.14) * 0.75 = 0.18; at stage 4 with a factor of 2 it would be
        // 0.76 and is held to 0.48.
        const double chance = std::clamp((0.1 + 0.07 * double(expedition_stage())) * mult, 0.03, 0.48);
        if (rng.randf() < chance) apply_variant(e, EXPEDITION_VARIANTS[static_cast<size_t>(rng.randi_range(0, 2))]);
    }

    enemies.append(e);
    discover_entity(kind);
    return e.get("uid", -1).as_int(-1);
}

// Spreads a wave over the room's spawn points in turn. When there are more enemies than points,
// each further round stands one ring farther out, so they do not stack.
void RuntimeExpedition::expedition_spawn_wave(const std::string& room_id, Array kinds, const std::string& wave_tag) {
    const Array points = map_lib ? map_lib->get_room_enemy_spawns(selected_map, room_id) : Array();
    const Vector2 base = map_lib ? map_lib->get_room_spawn(selected_map, room_id) : Vector2(640, 430);
    const size_t n = std::max<size_t>(kinds.size(), 1);
    for (size_t i = 0; i < kinds.size(); ++i) {
        Vector2 at;
        if (!points.empty()) {
            const size_t p = points.size();
            // Whole-number division gives the round. With 4 points, enemy 5 is in ring 1 at point
            // 1, a quarter turn round, so it stands 64 below that point; enemies 0 to 3 are in
            // ring 0 and get no offset.
            const double ring = double(i / p);
            const double angle = TAU * double(i % p) / double(p);
            at = points[i % p].as_vector2() +
                 Vector2(float(std::cos(angle) * ring * RING_STEP), float(std::sin(angle) * ring * RING_STEP));
        } else {
            // Without points the wave forms an ellipse centred 420 to the right of the room's
            // spawn. Of four enemies, the second is a quarter turn round, at base + (420, 150).
            const double angle = TAU * double(i) / double(n);
            at = base + Vector2(420.0f + float(std::cos(angle) * 240.0), float(std::sin(angle) * 150.0));
        }
        expedition_spawn_enemy(kinds[i].as_string(), room_id, at, wave_tag);
    }
}

// The last surge started for this rift, or 0 if none is recorded.
int64_t RuntimeExpedition::expedition_rift_wave_index(const std::string& rift_id) {
    const Variant waves = expedition_state.get("rift_waves", Variant());
    if (!waves.is_dictionary()) return 0;
    const Variant n = waves.as_dictionary().get(rift_id, 0);
    return n.is_number() ? n.as_int() : 0;
}

void RuntimeExpedition::expedition_set_rift_wave_index(const std::string& rift_id, int64_t number) {
    const Variant waves = expedition_state.get("rift_waves", Variant());
    // Works on a copy for the same reason as the event table, and keeps the other rifts' numbers.
    Dictionary changed = waves.is_dictionary() ? waves.as_dictionary().duplicate(true) : Dictionary();
    changed.set(rift_id, number);
    expedition_state.set("rift_waves", changed);
}

// Rift "a" on surge 2 gives "a:2". expedition_rift_threat_count matches the part up to the colon,
// so this format and that prefix must change together.
std::string RuntimeExpedition::expedition_rift_wave_tag(const std::string& rift_id, int64_t number) {
    return plume::fmt("%s:%d", rift_id, number);
}

int64_t RuntimeExpedition::expedition_rift_threat_count(const std::string& rift_id, const std::string& room_id) {
    // The colon keeps a rift whose id begins another rift's id from counting that rift's threats.
    const std::string prefix = rift_id + ":";
    int64_t count = 0;
    for (const Variant& v : enemies) {
        if (!v.is_dictionary() || v.as_dictionary().get("room", "").as_string() != room_id) continue;
        // The surge number is not compared, so survivors of an earlier surge still count towards
        // the rift.
        if (plume::starts_with(wave_tag_of(v), prefix)) ++count;
    }
    return count;
}

void RuntimeExpedition::expedition_spawn_rift_wave(const std::string& rift_id, const std::string& room_id,
                                                   int64_t surge) {
    // Surge 1 brings three enemies, surge 2 four and anything higher five. Values below 1 get the
    // first mix.
    const Array kinds = surge < 2    ? kinds_of({"ghost", "ghost", "demon"})
                        : surge == 2 ? kinds_of({"ghost", "demon", "demon", "ghost"})
                                     : kinds_of({"demon", "ghost", "demon", "ghost", "demon"});
    expedition_set_rift_wave_index(rift_id, surge);
    expedition_spawn_wave(room_id, kinds, expedition_rift_wave_tag(rift_id, surge));
    add_floater(plume::fmt("RIFT SURGE %d OF 3 // CLEAR %d MANIFESTATIONS", surge, int64_t(kinds.size())),
                Vector2(640, 180), plume::Color::from_hex("#8be0cd"), 1.7, true);
}

void RuntimeExpedition::expedition_spawn_lunar_defense_wave() {
    // Waves are numbered from 1, and the new number is stored before anything spawns, so the next
    // call moves on to the next wave.
    const int64_t n = expedition_state.get("defense_wave_index", 0).as_int() + 1;
    expedition_state.set("defense_wave_index", n);
    // Repeats the three mixes in order: waves 1, 2 and 3 give cycles 1, 2 and 3, and wave 4 gives
    // (3 % 3) + 1 = 1 again.
    const int64_t cycle = ((n - 1) % 3) + 1;
    const Array kinds = cycle == 1 ? kinds_of({"moon_alien", "moon_alien", "hostile_astronaut"})
                        : cycle == 2
                            ? kinds_of({"moon_alien", "squid_alien", "hostile_astronaut", "moon_alien"})
                            : kinds_of({"moon_alien", "squid_alien", "hostile_astronaut", "squid_alien", "moon_alien"});
    // Tagged with the running number, not the cycle, so waves 1 and 4 can be told apart although
    // their mix is the same.
    expedition_spawn_wave("damaged_station", kinds, plume::fmt("space_beacon_%d", n));
    // The pause shrinks by 0.45 a wave: 9.05 after wave 1, 8.6 after wave 2 and 7.25 from wave 5
    // on, where the count is capped.
    expedition_state.set("defense_wave_timer", std::max(6.5, 9.5 - 0.45 * double(std::min<int64_t>(n, 5))));
    add_floater(plume::fmt("BEACON PRESSURE WAVE %d // %d THREATS", n, int64_t(kinds.size())), Vector2(640, 180),
                plume::Color::from_hex("#a9b8ff"), 1.5, true);
}

// Brings a boss kind at most once in a run. The record in bosses_spawned outlasts the enemy, so a
// defeated boss does not return when its room is entered again.
void RuntimeExpedition::expedition_spawn_boss(const std::string& kind, const std::string& room_id, Vector2 point) {
    if (expedition_list_has("bosses_spawned", kind)) return;
    // An enemy of this kind in any room blocks the spawn too. This exit comes before the kind is
    // recorded, so a later call can still bring the boss.
    for (const Variant& v : enemies)
        if (v.is_dictionary() && v.as_dictionary().get("type", "").as_string() == kind) return;
    expedition_list_add("bosses_spawned", kind);
    Vector2 at = point;
    if (point == Vector2()) {
        const Vector2 base = map_lib ? map_lib->get_room_spawn(selected_map, room_id) : Vector2(640, 430);
        // Used when no point was given: far to the right of the room's spawn and slightly above
        // it.
        at = base + Vector2(720, -20);
    }
    expedition_spawn_enemy(kind, room_id, at, "boss");
    // The kind's id stands in for the display name when there is no content.
    const std::string name = expedition_content ? expedition_content->boss_name(kind) : kind;
    add_floater(plume::fmt("BOSS INCIDENT // %s", name), Vector2(640, 166), expedition_accent(), 2.8, true);
    play_sfx("radio", -3.0);
}

}  // namespace marrowby
