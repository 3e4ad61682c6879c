// Pickups lying in rooms: the enemy drop table, spawning, the pull toward the officer, collection
// and the effect of each kind, and the coffee and creatine boosts (which top up, never stack).
#include <algorithm>
#include <cmath>

#include "runtime/service_hotel/runtime_service_hotel.hpp"
#include "plume/format.hpp"

namespace marrowby {

namespace {

// Seconds a pickup lasts, counted only while the officer is in its room.
constexpr double PICKUP_LIFE = 18.0;
// Wider than the radius used while a pickup is being pulled, so it starts with more room around it
// than it needs to move.
constexpr double PICKUP_SPAWN_RADIUS = 9.0;
constexpr double PICKUP_BODY_RADIUS = 5.0;
constexpr double HANDCUFF_REACH = 190.0;

struct DropRow {
    // Exclusive, cumulative bound of the draw; rows must stay in ascending order.
    double below;
    const char* kind;
};
// An ordinary enemy's drop; past the last bound nothing drops.
constexpr DropRow ENEMY_DROPS[] = {
    {0.012, "police_call"}, {0.022, "steroid"}, {0.04, "shift_chew"},     {0.058, "handcuffs"}, {0.083, "creatine"},
    {0.118, "coffee"},      {0.153, "slushie"}, {0.208, "pink_doughnut"}, {0.268, "donut"},
};

// Timers shown in the buff notice are whole seconds, halves rounded up.
double shown_seconds(double timer) { return std::round(timer); }

}  // namespace

// One draw decides both whether and what: 26.8% of rolls drop something. A draw of 0.05 passes
// 0.04, falls under 0.058 and gives handcuffs.
void RuntimeServiceHotel::roll_enemy_pickup(plume::Dictionary e) {
    const double r = rng.randf();
    for (const DropRow& row : ENEMY_DROPS) {
        if (r < row.below) {
            spawn_pickup(row.kind, e.get("pos").as_vector2());
            return;
        }
    }
}

// Places the pickup in the current room, whatever room the caller had in mind, near the wanted
// point. The kind is recorded as discovered on appearing, before anyone collects it.
void RuntimeServiceHotel::spawn_pickup(const std::string& kind, plume::Vector2 pos) {
    discover_entity(kind);
    const std::string room = current_room;
    const plume::Vector2 at = find_safe_room_position(room, pos, PICKUP_SPAWN_RADIUS);
    plume::Dictionary record{{"type", kind},
                             {"room", room},
                             {"pos", at},
                             {"life", PICKUP_LIFE},
                             {"phase", rng.randf_range(0.0, plume::TAU)}};
    if (kind == "donut") record.set("variant", random_donut_variant());
    pickups.push_back(record);
}

void RuntimeServiceHotel::update_pickups(double delta) {
    const double reach = chaos_pickup_radius();
    // Walks backwards because entries are removed on the way: a removal shifts only the entries
    // already visited. The check inside the loop covers an effect that shortens the list further.
    for (int64_t i = static_cast<int64_t>(pickups.size()) - 1; i >= 0; --i) {
        if (i >= static_cast<int64_t>(pickups.size())) continue;
        if (!pickups[i].is_dictionary()) continue;
        plume::Dictionary p = pickups[i].dict();
        // Pickups of other rooms are frozen: they neither age nor move.
        if (p.get("room", current_room).as_string() != current_room) continue;
        p.set("life", p.get("life", 0.0).as_float() - delta);
        p.set("phase", p.get("phase", 0.0).as_float() + 3.0 * delta);

        plume::Vector2 pos = p.get("pos").as_vector2();
        const double d2 = player_pos.distance_squared_to(pos);
        if (d2 < reach * reach) {
            // The floor keeps the division below from hitting zero when the pickup lies exactly on
            // the officer.
            const double d = std::max(0.001, std::sqrt(d2));
            // The pull speeds up as the gap closes. With a reach of 100, a pickup at the rim moves
            // at 220 per second and one at distance 40 moves at 220 + 60 * 5 = 520.
            const double step = (220.0 + (reach - d) * 5.0) * delta;
            const plume::Vector2 dir = (player_pos - pos) / static_cast<float>(d);
            const plume::Vector2 next = pos + dir * static_cast<float>(step);
            // A blocked step is dropped for this frame, and the pickup stays where it was instead
            // of sliding along the obstacle.
            if (!is_position_blocked_in_room(next, PICKUP_BODY_RADIUS, current_room)) {
                pos = next;
                p.set("pos", pos);
            }
        }

        // Uses the position after the pull, and comes before the age test, so a pickup that is
        // touched in its last frame is still collected.
        if (player_pos.distance_squared_to(pos) <= PICKUP_COLLECT_RADIUS_SQ) {
            // Off the list before its effect runs, so the effect may change the list freely.
            pickups.remove_at(static_cast<size_t>(i));
            collect_pickup(p.get("type", "").as_string(), pos);
        } else if (p.get("life", 0.0).as_float() <= 0.0) {
            pickups.remove_at(static_cast<size_t>(i));
        }
    }
}

double RuntimeServiceHotel::get_coffee_boost_duration() {
    // Each coffee upgrade level adds two seconds, so level 3 lasts six seconds longer than the
    // base. A missing level counts as zero.
    return COFFEE_BASE_DURATION + 2.0 * static_cast<double>(upgrade_levels.get("coffee", 0).as_int());
}

// Cancels a running crash first. Taking the larger value refills the timer without adding to it,
// and a longer time that is already running is not cut short.
void RuntimeServiceHotel::start_coffee_boost() {
    coffee_crash_timer = 0.0;
    coffee_boost_timer = std::max(coffee_boost_timer, get_coffee_boost_duration());
}

void RuntimeServiceHotel::start_creatine_boost() {
    creatine_boost_timer = std::max(creatine_boost_timer, CREATINE_BASE_DURATION);
}

void RuntimeServiceHotel::collect_pickup(const std::string& kind, plume::Vector2 pos) {
    auto heal = [this](double amount) {
        // The check matters when health is already above the maximum: without it, the cap would
        // lower it.
        if (player_hp < player_max_hp) player_hp = std::min(player_max_hp, player_hp + amount);
    };
    // A boost shows its floater and its notice in one colour, with the level-up sound.
    auto announce_boost = [&](const char* hex, const char* floater, double floater_life, const char* title,
                              const std::string& detail, double notice_seconds, double volume_db) {
        const plume::Color color = plume::Color::from_hex(hex);
        add_floater(floater, pos, color, floater_life);
        set_buff_notice(title, detail, notice_seconds, color);
        play_sfx("levelup", volume_db);
    };

    if (kind == "coffee") {
        // The boost starts before the announcement, because the notice prints the timer that was
        // just set.
        start_coffee_boost();
        announce_boost("#d9a868", "CAFFEINE // +15% MOVE // +18% ATTACK SPEED", 0.9, "CAFFEINE ACTIVE",
                       plume::fmt("+15%% MOVE // +18%% ATTACK SPEED // %.0fs", shown_seconds(coffee_boost_timer)), 2.2,
                       -16.0);
    } else if (kind == "creatine") {
        start_creatine_boost();
        announce_boost(
            "#96d88a", "CREATINE // +30% MELEE DAMAGE // +15% REACH", 0.9, "CREATINE ACTIVE",
            plume::fmt("+30%% MELEE DAMAGE // +15%% MELEE REACH // %.0fs", shown_seconds(creatine_boost_timer)), 2.2,
            -16.0);
    } else if (kind == "donut") {
        heal(15.0);
        add_floater("DOUGHNUT +15 HP", pos, plume::Color::from_hex("#ef91ad"), 0.7);
    } else if (kind == "pink_doughnut") {
        heal(32.0);
        pink_sugar_timer = std::max(pink_sugar_timer, 7.0);
        announce_boost("#ef91bd", "PINK DOUGHNUT // +32 HP // +12% MOVE", 0.9, "SUGAR RUSH",
                       plume::fmt("+32 HP // +12%% MOVE // %.0fs", shown_seconds(pink_sugar_timer)), 2.1, -16.0);
    } else if (kind == "slushie") {
        heal(12.0);
        // Besides healing, the slushie puts out a burn that is running on the officer.
        player_status_effects.erase("burn");
        slushie_timer = std::max(slushie_timer, 10.0);
        announce_boost(
            "#86c9ef", "SLUSHIE // +8% MOVE // NEARBY THREATS SLOWED", 0.9, "BRAIN FREEZE AURA",
            plume::fmt("+12 HP // +8%% MOVE // NEARBY THREATS -28%% SPEED // %.0fs", shown_seconds(slushie_timer)), 2.3,
            -16.0);
    } else if (kind == "police_call") {
        apply_police_call(false);
    } else if (kind == "steroid") {
        steroid_timer = std::max(steroid_timer, 8.0);
        // Ends a daze already in progress, and the next line adds resistance for as long as the
        // injection's own minimum.
        player_dazed_timer = 0.0;
        player_daze_resist_timer = std::max(player_daze_resist_timer, 8.0);
        announce_boost("#9be990", "POWER INJECTION // INVULNERABLE // +45% DAMAGE", 1.0, "POWER INJECTION",
                       plume::fmt("INVULNERABLE // +45%% OUTGOING DAMAGE // %.0fs", shown_seconds(steroid_timer)), 2.35,
                       -14.0);
    } else if (kind == "shift_chew") {
        apply_random_shift_chew();
    } else if (kind == "handcuffs") {
        int64_t detained = 0;
        // Runs from the end with the bounds checked again each time, since dealing damage may
        // change the enemy list during the sweep.
        for (int64_t i = static_cast<int64_t>(enemies.size()) - 1; i >= 0; --i) {
            if (i >= static_cast<int64_t>(enemies.size()) || !enemies[i].is_dictionary()) continue;
            plume::Dictionary e = enemies[i].dict();
            if (e.get("room", current_room).as_string() != current_room) continue;
            if (player_pos.distance_to(e.get("pos").as_vector2()) > HANDCUFF_REACH) continue;
            if (e.get("boss", false).booleanize()) {
                // Bosses lose a fixed 160 health instead of being removed, and they are left out
                // of the detained count.
                deal_enemy_damage(i, 160.0);
            } else {
                // The enemy update finds the death and pays it out.
                e.set("hp", 0.0);
                ++detained;
            }
        }
        add_floater(plume::fmt("HANDCUFF SWEEP // %d DETAINED", detained), player_pos - plume::Vector2(0, 55),
                    plume::Color::from_hex("#b9d9df"), 0.9);
    }

    // Several pickups in one frame sound once.
    play_pickup_sfx(-10.0, 0.055);
}

}  // namespace marrowby
