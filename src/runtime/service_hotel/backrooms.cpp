// The backrooms: an endless chain of one-way rooms borrowed from five ordinary maps, each more
// corrupted than the last, with the room-100 boss and the hazmat officer's unlock.
#include <algorithm>
#include <array>
#include <cmath>

#include "runtime/service_hotel/runtime_service_hotel.hpp"
#include "plume/format.hpp"
#include "game/map_library.hpp"

namespace marrowby {

namespace {

// A map is drawn first and a room within it second, so a given room of a small map comes up more
// often than a given room of a large one.
constexpr std::array<const char*, 5> SOURCE_MAPS = {"corvane_plaza", "southside_quickmart", "grand_hotel",
                                                    "story_city_01", "vavezira_corvane"};
// Bounds the redraw loop in random_backrooms_source: empty maps and a repeat of the current room
// each use up one attempt, and after the last one the fallback room is taken.
constexpr int ROOM_ATTEMPTS = 14;
constexpr const char* FALLBACK_MAP = "corvane_plaza";
constexpr std::array<const char*, 6> TINTS = {"#d7efce", "#f0d2e6", "#d4dbff", "#f4e2bd", "#ccecf1", "#e2d0ff"};
constexpr std::array<const char*, 6> PROP_SPRITES = {"car", "crate", "shopping_cart", "donut", "rat", "coffee"};
constexpr std::array<const char*, 6> DISGUISE_OBJECTS = {"crate", "car", "shopping_cart", "donut", "rat", "coffee"};
constexpr std::array<const char*, 8> HATS = {"beanie", "baseball_cap", "backwards_cap", "bucket_hat",
                                             "visor",  "brim_hat",     "chef_hat",      ""};
constexpr std::array<const char*, 7> RECOLOURED_PARTS = {"head",  "face",     "left_hand", "right_hand",
                                                         "torso", "left_arm", "right_arm"};
constexpr int64_t BOSS_ROOM = 100;
constexpr const char* BOSS_KIND = "jolly_roger";

// Takes one uniform draw from the shared generator. The range includes both ends, hence N - 1: the
// six tints are indexed 0 to 5. Reordering a table changes what a given seed produces.
template <size_t N>
const char* pick(plume::RandomNumberGenerator& rng, const std::array<const char*, N>& from) {
    return from[static_cast<size_t>(rng.randi_range(0, static_cast<int64_t>(N) - 1))];
}

plume::DictionaryView rooms_of(const plume::DictionaryView& map) { return map.get("rooms").dict(); }

// Corruption is a function of the room count alone: 0 in room 1, 1 from room 29.
double corruption_for_room(int64_t count) {
    // Room 8 gives 7 / 28 = 0.25, room 15 gives 14 / 28 = 0.5, and room 29 and beyond stay at 1. A
    // count of zero is treated like room 1.
    return std::clamp(static_cast<double>(std::max<int64_t>(0, count - 1)) / 28.0, 0.0, 1.0);
}

}  // namespace

plume::Array RuntimeServiceHotel::backrooms_source_maps() {
    plume::Array maps;
    for (const char* id : SOURCE_MAPS) maps.push_back(id);
    return maps;
}

// Returns the map and room ids of the next room without changing any room state. The caller must
// not have overwritten selected_map and current_room yet, because the repeat check compares the
// candidate with the room being left.
plume::Dictionary RuntimeServiceHotel::random_backrooms_source() {
    const plume::Array sources = backrooms_source_maps();
    for (int attempt = 0; attempt < ROOM_ATTEMPTS; ++attempt) {
        const std::string map_id = sources[static_cast<size_t>(rng.randi_range(0, sources.size() - 1))].as_string();
        const plume::DictionaryView rooms = rooms_of(map_lib->get_map(map_id));
        // A missing map wastes the attempt.
        if (rooms.empty()) continue;
        const std::string room_id =
            rooms.key_at(static_cast<size_t>(rng.randi_range(0, static_cast<int64_t>(rooms.size()) - 1))).as_string();
        // The same room must not follow itself. A count of zero means no backrooms room has been
        // set up, so there is nothing to repeat and any room will do.
        if (backrooms_room_count > 0 && map_id == selected_map && room_id == current_room) continue;
        return plume::Dictionary{{"map", map_id}, {"room", room_id}};
    }
    // Reached when all the attempts were wasted. This result skips the repeat check, so the start
    // room may follow itself here.
    return plume::Dictionary{{"map", FALLBACK_MAP}, {"room", map_lib->get_start_room(FALLBACK_MAP)}};
}

// Rolls everything that makes the room look wrong and overwrites all the corruption fields, so
// nothing carries over from the previous room. It reads backrooms_room_count and current_room,
// which must already describe the new room. The draws share one generator, so adding or moving one
// shifts every later result of a seeded run.
void RuntimeServiceHotel::generate_backrooms_room_corruption() {
    backrooms_room_seed = static_cast<int64_t>(rng.randi());
    const double c = corruption_for_room(backrooms_room_count);
    backrooms_corruption = c;

    backrooms_room_tint = plume::Color::white();
    // In room 1 the bound is 0 and the tint stays white; at full corruption 78% of rooms are
    // tinted. The blend weight grows as well, from just above 0.12 to 0.5, so a late tint is both
    // likelier and stronger.
    if (rng.randf() < 0.78 * c) {
        const plume::Color tint = plume::Color::from_hex(pick(rng, TINTS));
        backrooms_room_tint = plume::Color::white().lerp(tint, static_cast<float>(0.12 + 0.38 * c));
    }

    backrooms_props_rotation = 0.0;
    // The room test comes first, so before room 6 no random number is used here. In room 6
    // corruption is 5 / 28, about 0.18, which makes a turn roughly 10% likely.
    if (backrooms_room_count >= 6 && rng.randf() < 0.55 * c) {
        constexpr std::array<double, 3> turns = {plume::PI, plume::PI / 2.0, -plume::PI / 2.0};
        backrooms_props_rotation = turns[static_cast<size_t>(rng.randi_range(0, 2))];
    }

    backrooms_corruption_props = plume::Array();
    const int64_t k = rng.randi_range(0, 8);
    // Scales the roll by corruption and rounds halves up: a roll of 5 at corruption 0.5 gives 2.5
    // and so 3 props. Room 1 gets none, and full corruption keeps the whole roll, up to 8.
    const int64_t count = static_cast<int64_t>(std::floor(c * static_cast<double>(k) + 0.5));
    for (int64_t i = 0; i < count; ++i) {
        const plume::Vector2 raw(rng.randf_range(90.0, 1190.0), rng.randf_range(155.0, 620.0));
        // The raw point is uniform over the play area and knows nothing of the room's layout, so
        // it is passed through the placement search with a radius of 12 before use.
        const plume::Vector2 at = find_safe_room_position(current_room, raw, 12.0);
        const std::string sprite = pick(rng, PROP_SPRITES);
        const double scale = rng.randf_range(0.45, 1.25);
        const double hue = rng.randf();
        backrooms_corruption_props.push_back(plume::Dictionary{
            {"sprite", sprite},
            {"pos", at},
            {"scale", scale},
            {"tint", plume::Color::from_hsv(static_cast<float>(hue), static_cast<float>(0.42 + 0.35 * c), 0.95f,
                                            static_cast<float>(0.58 + 0.28 * c))}});
        // A prop may get an overlapping twin, which makes up to 16 entries from 8 props. The twin
        // is offset from the placed prop and does not go through the placement search itself.
        if (rng.randf() < 0.55 * c) {
            const plume::Vector2 offset(rng.randf_range(-12.0, 12.0), rng.randf_range(-10.0, 10.0));
            const std::string twin_sprite = pick(rng, PROP_SPRITES);
            const double twin_scale = rng.randf_range(0.45, 1.2);
            const double twin_hue = rng.randf();
            backrooms_corruption_props.push_back(
                plume::Dictionary{{"sprite", twin_sprite},
                                  {"pos", at + offset},
                                  {"scale", twin_scale},
                                  {"tint", plume::Color::from_hsv(static_cast<float>(twin_hue), 0.55f, 0.95f, 0.55f)}});
        }
    }

    backrooms_player_corruption = plume::Dictionary();
    // Chance of leaving the officer unchanged: 75% in room 1, falling to 45% at full corruption.
    // The dictionary was emptied just above, so returning here means no disguise.
    if (rng.randf() < 0.45 + 0.3 * (1.0 - c)) return;
    // Object disguises need corruption above 0.48, which room 14 (13 / 28 = 0.46) misses and room
    // 15 (0.5) reaches. The chance is then 31%, rising to 40% at full corruption. Returning keeps
    // the humanoid fields out of the record.
    if (c > 0.48 && rng.randf() < 0.22 + 0.18 * c) {
        backrooms_player_corruption.set("type", "object");
        backrooms_player_corruption.set("sprite", pick(rng, DISGUISE_OBJECTS));
        return;
    }
    plume::Dictionary overrides{{"hair", pick(rng, HATS)}};
    plume::Dictionary colours;
    // Recolouring starts in room 9, since room 8 sits exactly at 0.25 and the test is strict. One
    // colour is drawn and shared by all seven parts. Otherwise the colour dictionary stays empty
    // but is still stored below.
    if (c > 0.25 && rng.randf() < c) {
        const plume::Color colour =
            plume::Color::from_hsv(static_cast<float>(rng.randf()), static_cast<float>(0.45 + 0.4 * c), 0.95f, 1.0f);
        for (const char* part : RECOLOURED_PARTS) colours.set(part, colour);
    }
    backrooms_player_corruption.set("type", "humanoid");
    backrooms_player_corruption.set("appearance",
                                    plume::Dictionary{{"recipe_overrides", overrides}, {"part_colors", colours}});
}

// Can be called repeatedly: once the skin is in the owned list it returns before any change, save
// or message. A save whose owned_skins is not an array gets a new list. The save is written after
// the grant, so the skin is in it.
void RuntimeServiceHotel::unlock_backrooms_hazmat_officer() {
    const plume::Variant& owned = save_data.get("owned_skins");
    plume::Array skins_owned = owned.is_array() ? owned.arr() : plume::Array();
    if (skins_owned.has("hazmat")) return;
    skins_owned.push_back("hazmat");
    save_data.set("owned_skins", skins_owned);
    ensure_officer_loadout("hazmat");
    ensure_officer_progression("hazmat");
    discover_entity("hazmat");
    save_game();
    add_floater("ROOM 100 // BACKROOMS HAZMAT TECH UNLOCKED", plume::Vector2(640, 195),
                plume::Color::from_hex("#e6e66d"), 2.5, true);
}

// Moves the run into a freshly drawn room, for the first room and for every later one. The order
// matters: the source is drawn while the old room is still current, then the room and count are
// replaced, then the old contents are dropped, and only then is the new room filled and corrupted.
void RuntimeServiceHotel::setup_backrooms_room(bool first_room) {
    const plume::Dictionary next = random_backrooms_source();
    selected_map = next.get("map", FALLBACK_MAP).as_string();
    current_room = next.get("room", "").as_string();
    backrooms_room_count = first_room ? 1 : backrooms_room_count + 1;

    plume::Variant& stats_slot = save_data["stats"];
    if (!stats_slot.is_dictionary()) stats_slot = plume::Dictionary();
    // The dictionary is a handle on the record in the save, so the two sets below need no write
    // back. A stats entry of another type was replaced by an empty dictionary first.
    plume::Dictionary stats = stats_slot.as_dictionary();
    // The total counts doors passed, the best counts rooms seen. A run that ends in room 5 adds 4
    // to the total and offers 5 as the best.
    stats.set("backrooms_total_rooms", stats.get("backrooms_total_rooms", 0).as_int() + (first_room ? 0 : 1));
    stats.set("backrooms_best_rooms", std::max(stats.get("backrooms_best_rooms", 0).as_int(), backrooms_room_count));

    // Both caches were filled for the room being left and would steer bodies through the wrong
    // layout.
    navigation_grid_cache.clear();
    navigation_step_cache.clear();
    player_pos = map_lib->get_room_spawn(selected_map, current_room);

    // Nothing follows the officer through the door: enemies, shots, explosives, pickups and
    // pending door transfers are all dropped. This has to happen before the room is filled and
    // before the boss is spawned.
    enemies = plume::Array();
    reports = plume::Array();
    bullets = plume::Array();
    dynamites = plume::Array();
    dynamite_explosions = plume::Array();
    grenades = plume::Array();
    grenade_explosions = plume::Array();
    carts = plume::Array();
    pickups = plume::Array();
    door_enemy_transfers = plume::Array();
    spawn_timer = 0.65;

    init_room_crates();
    init_room_incidents();
    generate_backrooms_room_corruption();
    discover_room_objects(current_room);
    // The unlock is tried in every room from 100 on, so a save without the skin still gets it
    // later. The boss belongs to room 100 alone, hence the exact comparison below.
    if (backrooms_room_count >= BOSS_ROOM) unlock_backrooms_hazmat_officer();
    if (backrooms_room_count == BOSS_ROOM) {
        backrooms_secret_exit_ready = false;
        spawn_boss(BOSS_KIND);
    }
    save_game();
    if (!first_room) {
        // The percentage is rounded down: room 9 has 28.57 and shows 28%. The tiny addition keeps
        // a product that lands a hair under a whole number from showing one less.
        add_floater(plume::fmt("BACKROOMS // ROOM %d // CORRUPTION %d%%", backrooms_room_count,
                               static_cast<int64_t>(std::floor(backrooms_corruption * 100.0 + 1e-9))),
                    plume::Vector2(640, 170), plume::Color::from_hex("#d9df72"), 2.0, true);
    }
}

// The door step of the chain. The transition is marked after the setup, when the new room is
// already in place, and the stick is zeroed so the push that led through the door is not carried
// on.
void RuntimeServiceHotel::advance_backrooms_room() {
    door_cooldown = 1.1;
    setup_backrooms_room(false);
    mp_mark_room_transition();
    joystick_vector = plume::Vector2();
}

// The unlock is saved before achievements are synced and before the run begins. Mode and
// difficulty must be set ahead of start_game, which comes last.
void RuntimeServiceHotel::enter_backrooms_from_menu() {
    save_data.set("backrooms_unlocked", true);
    save_game();
    sync_achievements(true);
    selected_game_mode = "backrooms";
    selected_difficulty = "standard";
    mp_enter_local_mode();
    start_game();
}

// Marks an enemy with a visual effect at a chance of 20% in room 1, rising to 90% at full
// corruption. Outside the backrooms the enemy comes back untouched and no random number is used.
plume::Dictionary RuntimeServiceHotel::apply_backrooms_enemy_corruption(plume::Dictionary e) {
    if (selected_game_mode != "backrooms") return e;
    const double c = backrooms_corruption;
    if (rng.randf() > 0.2 + 0.7 * c) return e;
    static constexpr std::array<const char*, 4> effects = {"static_bw", "rainbow_static", "wrong_part", "upside_down"};
    // The last effect in the list joins the draw above corruption 0.35, which is from room 11 on
    // (10 / 28 = 0.357).
    const int64_t choices = c > 0.35 ? 4 : 3;
    e.set("corruption_effect", effects[static_cast<size_t>(rng.randi_range(0, choices - 1))]);
    return e;
}

}  // namespace marrowby
