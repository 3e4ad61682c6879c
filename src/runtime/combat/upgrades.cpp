// Level-up upgrades of a shift, the serial-killer kill streak, the weapon combo and the training
// and buff multipliers the weapons and the movement read every frame.
#include <algorithm>
#include <cmath>
#include <utility>

#include "plume/format.hpp"
#include "runtime/combat/runtime_combat.hpp"

namespace marrowby {

namespace {

const plume::Vector2 NOTICE_POS{640, 185};
const plume::Color UPGRADE_COLOR = plume::Color::from_hex("#e5e976");
constexpr double DEGREE = plume::PI / 180.0;

// Gives an empty record for an unknown key; choose_upgrade then shows the key itself as the name.
plume::Dictionary upgrade_row(const plume::Array& table, const std::string& key) {
    for (const plume::Variant& row : table)
        if (row.is_dictionary() && row.dict().get("key", "").as_string() == key) return row.dict();
    return {};
}

}  // namespace

// An upgrade never taken has no entry and counts as rank 0.
int64_t RuntimeCombat::upgrade_rank(const std::string& key) const { return upgrade_levels.get(key, 0).as_int(); }

std::string RuntimeCombat::loadout_item(const std::string& slot) const {
    const plume::Variant item = save_data.get("loadout", plume::Dictionary()).as_dictionary().get(slot, "");
    return item.is_string() ? item.str() : std::string();
}

// Opens the card choice. The stick and touch state is let go first, so a direction held at
// level-up does not carry on after the cards close.
void RuntimeCombat::open_upgrade() {
    upgrade_open = true;
    joystick_vector = plume::Vector2();
    touch_id = -1;
    mouse_joystick = false;
    upgrade_choices = roll_upgrades(3);
    play_sfx("levelup", -4.0);
}

// Builds the pool of upgrades this loadout can use and that are below their maximum, shuffles it
// and takes the first `count`. Drawing from a shuffled pool means a card repeats only through the
// coffee filler.
plume::Array RuntimeCombat::roll_upgrades(int64_t count) {
    const std::string left = loadout_item("left");
    const std::string right = loadout_item("right");
    const std::string special = loadout_item("special");
    // Only the loadout's own special slot decides, not the extra slots of prestige.
    const bool flashlight = left == "flashlight" || right == "flashlight";
    const bool radio = left == "radio" || right == "radio";
    const bool drone = special == "cctv_drone";
    const bool golf = special == "golf_keys";

    plume::Array pool;
    for (const plume::Variant& row : upgrade_defs) {
        if (!row.is_dictionary()) continue;
        const std::string key = row.dict().get("key", "").as_string();
        // The vest only raises health, which apply_upgrade_rank leaves alone in a shared run, so
        // the card would do nothing there.
        if (key == "vest" && mp_game_active) continue;
        // All four of these improve the flashlight and are useless without one in either hand.
        if ((key == "flashlight" || key == "beam" || key == "range" || key == "rate") && !flashlight) continue;
        if (key == "radio" && !radio) continue;
        if (key == "camera" && !drone) continue;
        if (key == "golf" && !golf) continue;
        // A row without "max" counts as 0 and so never enters the pool.
        if (upgrade_rank(key) >= row.dict().get("max", 0).as_int()) continue;
        pool.append(key);
    }
    // Shuffle from the back: each place is swapped with a drawn one at or before it. A pool of one
    // or none skips the loop.
    for (int64_t i = static_cast<int64_t>(pool.size()) - 1; i > 0; --i)
        std::swap(pool[static_cast<size_t>(i)], pool[static_cast<size_t>(rng.randi_range(0, i))]);

    // A negative count is taken as zero. With two upgrades left and three cards wanted, the third
    // is filled below.
    plume::Array picked = pool.slice(0, std::max<int64_t>(0, count));
    // Coffee fills the cards when too few upgrades are left, past its own maximum if need be.
    while (static_cast<int64_t>(picked.size()) < count) picked.append("coffee");
    return picked;
}

// Applies what a single rank changes at once. Keys without a branch, such as "reach", work through
// upgrade_rank where their multiplier is computed, so a new upgrade needs a branch here only if it
// changes state.
void RuntimeCombat::apply_upgrade_rank(const std::string& key) {
    auto notice = [&](const char* text, double life = 1.0) {
        add_floater(text, NOTICE_POS, UPGRADE_COLOR, life, true);
    };
    if (key == "flashlight") {
        flashlight_level += 1;
    } else if (key == "beam") {
        flashlight_half_angle += 5.0 * DEGREE;
    } else if (key == "range") {
        flashlight_range += 48.0;
    } else if (key == "rate") {
        // Multiplies rather than subtracts, so the recovery never reaches zero: two ranks give
        // 0.86 * 0.86, about 0.74.
        flashlight_rate_mult *= 0.86;
    } else if (key == "radio") {
        radio_level += 1;
    } else if (key == "camera") {
        camera_level += 1;
        // A long wait left on the timer is cut, so the upgrade is seen to work soon; a shorter
        // wait stays. The golf cart below follows the same rule with 4 seconds.
        camera_timer = std::min(camera_timer, 0.5);
    } else if (key == "golf") {
        golf_level += 1;
        golf_timer = std::min(golf_timer, 4.0);
    } else if (key == "boots") {
        player_speed += 18.0;
    } else if (key == "vest") {
        // The server keeps the officer's health in a shared run.
        if (!mp_game_active) {
            // The maximum rises before the healing, which is capped by it: 90 of 100 becomes 110
            // of 120.
            player_max_hp += 20.0;
            player_hp = std::min(player_max_hp, player_hp + 20.0);
        }
    } else if (key == "paperwork") {
        pickup_radius += 30.0;
        xp_mult += 0.12;
    } else if (key == "overtime") {
        damage_mult += 0.18;
    } else if (key == "coffee") {
        start_coffee_boost();
    } else if (key == "serial_killer") {
        notice("SERIAL KILLER // KILL-STREAK SPEED ENABLED");
    } else if (key == "employee_month") {
        notice("EMPLOYEE OF THE MONTH // HELL REINSTATEMENT READY");
    } else if (key == "door_dash") {
        door_dash_timer = 16.0;
        notice("DOOR DASH BENEFIT // DELIVERY EN ROUTE");
    } else if (key == "parkour") {
        parkour_cooldown = 0.0;
        notice("UNPAID PARKOUR TRAINING // VAULT UNLOCKED", 1.25);
    }
}

void RuntimeCombat::choose_upgrade(const std::string& key) {
    const int64_t rank = upgrade_rank(key) + 1;
    // The rank is stored before the effect is applied, so code reached from there reads the new
    // rank. No maximum is checked here, which lets filler coffee go past its own.
    upgrade_levels[key] = rank;
    apply_upgrade_rank(key);

    const plume::Dictionary row = upgrade_row(upgrade_defs, key);
    const std::string name = row.get("name", "").as_string();
    set_buff_notice(plume::fmt("SHIFT BUFF ACTIVE // %s R%d", plume::to_upper(name.empty() ? key : name), rank),
                    plume::fmt("%s // ACTIVE FOR THIS SHIFT", row.get("desc", "").as_string()), 2.8, UPGRADE_COLOR);

    // Must come before the backlog test below: take_level_up opens the cards again, and closing
    // them afterwards would lose that choice.
    upgrade_open = false;
    onboarding_note_upgrade();
    play_sfx("levelup", -10.0);
    // A backlog of experience is worked off one choice after another.
    if (xp >= xp_next) take_level_up();
}

// The caller checks that xp has reached xp_next; nothing here does. The cost is paid at the old
// price before xp_next is raised, and any surplus stays for the next level.
void RuntimeCombat::take_level_up() {
    xp -= xp_next;
    level += 1;
    if (!mp_game_active) {
        player_max_hp += 1.0;
        player_hp = player_max_hp;
    }
    add_floater(mp_game_active ? "LEVEL UP // CHOOSE A SHIFT BUFF" : "LEVEL UP // FULL HEALTH // +1 MAX HP", NOTICE_POS,
                plume::Color::from_hex("#dfe970"), 1.0, true);
    // Each level costs about a quarter more plus 5, rounded down: 10 becomes 17, then 26.
    xp_next = std::floor(xp_next * 1.24 + 5.0);
    open_upgrade();
}

void RuntimeCombat::advance_serial_kill_streak() {
    if (upgrade_rank("serial_killer") <= 0) return;
    // The count stops at 12, past the last notice at 10. Stopping at 10 would repeat that notice
    // on every further kill.
    serial_kill_count = std::min<int64_t>(12, serial_kill_count + 1);
    // The window is renewed before the bonus is read below, because the multiplier is 1.0 when no
    // time is left.
    serial_kill_timer = SERIAL_KILL_WINDOW;
    if (serial_kill_count == 2 || serial_kill_count == 5 || serial_kill_count == 10) {
        // The bonus is shown as a whole percentage: 2, 5 and 10 kills give 6, 15 and 30. Rounding
        // keeps a floating-point 14.99 from showing as 14.
        const auto bonus = static_cast<int64_t>(std::round((get_serial_killer_attack_speed_mult() - 1.0) * 100.0));
        set_buff_notice(plume::fmt("INCIDENT STREAK x%d", serial_kill_count),
                        plume::fmt("+%d%% ATTACK SPEED // KEEP RESOLVING INCIDENTS", bonus), 1.35,
                        plume::Color::from_hex("#ef8878"));
    }
}

double RuntimeCombat::get_serial_killer_attack_speed_mult() {
    if (upgrade_rank("serial_killer") <= 0 || serial_kill_timer <= 0.0) return 1.0;
    // The bonus stops growing at ten kills, 1.30, although the count itself goes on to 12.
    return 1.0 + 0.03 * static_cast<double>(std::min<int64_t>(serial_kill_count, 10));
}

plume::Dictionary RuntimeCombat::get_active_weapon_combo() {
    const std::string left = loadout_item("left");
    const std::string right = loadout_item("right");
    // The same item in both hands, or two empty hands, is no combo. Without this test one half of
    // a pair held twice would pass both checks below.
    if (left == right) return {};
    for (const plume::Variant& row : weapon_combo_defs) {
        if (!row.is_dictionary()) continue;
        const plume::Array items = row.dict().get("items", plume::Array()).as_array();
        // Which hand holds which item does not matter.
        if (items.size() == 2 && items.has(left) && items.has(right)) return row.dict();
    }
    return {};
}

// Without a combo, or with one that does not name ranged damage, the first factor is 1.0, so rank
// 5 of the skill gives 1.15. Blasts use this multiplier too.
double RuntimeCombat::get_ranged_damage_multiplier() {
    const double combo = get_active_weapon_combo().get("ranged_damage", 1.0).as_float(1.0);
    return combo * (1.0 + 0.03 * static_cast<double>(get_active_skill_rank("trigger_discipline")));
}

// The bonuses multiply instead of adding up: two ranks of long_arms under steroids give 1.08 *
// 1.18, about 1.27.
double RuntimeCombat::get_melee_range_multiplier() {
    double mult = (1.0 + MELEE_REACH_PER_RANK * static_cast<double>(upgrade_rank("reach"))) *
                  (1.0 + 0.04 * static_cast<double>(get_active_skill_rank("long_arms")));
    if (creatine_boost_timer > 0.0) mult *= CREATINE_MELEE_RANGE_MULT;
    if (steroid_timer > 0.0) mult *= 1.18;
    return mult;
}

double RuntimeCombat::get_melee_damage_multiplier() {
    const double creatine = creatine_boost_timer > 0.0 ? CREATINE_MELEE_DAMAGE_MULT : 1.0;
    return creatine * (1.0 + 0.05 * static_cast<double>(get_active_skill_rank("heavy_lifting")));
}

double RuntimeCombat::fitness_action_speed_multiplier() {
    return 1.0 + 0.02 * static_cast<double>(get_active_skill_rank("fitness_test"));
}

double RuntimeCombat::low_health_training_damage_multiplier() {
    const int64_t rank = get_active_skill_rank("last_warning");
    // Written as "not greater than zero" so that a NaN maximum is caught as well and the division
    // below is always sound.
    if (rank == 0 || !(player_max_hp > 0.0)) return 1.0;
    const double ratio = player_hp / player_max_hp;
    // Health that is no number pays no bonus rather than a NaN one.
    if (std::isnan(ratio)) return 1.0;
    const double h = std::clamp(ratio, 0.0, 1.0);
    // The bonus starts below half health and grows in a straight line to 5% per rank at zero. At a
    // quarter of health p is 0.5, so rank 2 gives 1.05.
    const double p = std::clamp((0.5 - h) / 0.5, 0.0, 1.0);
    return 1.0 + p * static_cast<double>(rank) * 0.05;
}

double RuntimeCombat::training_critical_chance() {
    // The chance is held at 35% however high the skill rank goes.
    return std::clamp(BASE_CRITICAL_CHANCE + 0.02 * static_cast<double>(get_active_skill_rank("critical_incident")),
                      0.0, 0.35);
}

}  // namespace marrowby
