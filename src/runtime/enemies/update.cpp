// The enemy update: one step of every enemy of the current room, and the one place where an
// enemy's death is found and handed to the kill handling.
#include <cmath>
#include <optional>

#include "runtime/enemies/runtime_enemies.hpp"
#include "runtime/enemies/keys.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

namespace {

using namespace enemy_keys;
using plume::Dictionary;
using plume::Vector2;

constexpr double CROWD_THRESHOLD = 16.0;
constexpr double CROWD_DELAY_PER_ENEMY = 0.012;
constexpr double CROWD_DELAY_MAX = 0.3;
constexpr double EARLY_REPATH_DISTANCE = 20.0;
constexpr double SEPARATION_WEIGHT = 1.35;
constexpr double STUCK_MOVE = 0.35;
constexpr double BOSS_STUCK_MOVE = 0.2;
constexpr double BOSS_RELOCATE_AFTER = 0.85;
constexpr double BOSS_RELOCATE_PROBE = 34.0;
constexpr double FOX_RUSH_DAMAGE = 1.35;

struct Shooter {
    double range;
    double interval;
};

// What a living ordinary enemy does in one step, after its timers have ticked. Gives the record
// (the ability hooks may hand back a different one).
Dictionary step_ordinary(RuntimeEnemies& rt, int64_t index, Dictionary e, const std::string& kind, double delta,
                         double crowd_delay, const Dictionary& buckets) {
    // 5.
    const Vector2 target = rt.player_pos;

    // 6. A kind belongs to at most one of the two packs.
    const bool expedition_kind = rt.expedition_content && rt.expedition_content->is_expedition_enemy(kind);
    const bool content_kind = !expedition_kind && rt.content_megapack && rt.content_megapack->is_content_enemy(kind);
    if (expedition_kind) {
        Dictionary r = rt.expedition_update_enemy_abilities(e, delta, target);
        if (!r.empty()) e = r;
    } else if (content_kind) {
        Dictionary r = rt.update_content_enemy_abilities(e, delta, target);
        if (!r.empty()) e = r;
    }

    const std::string room = room_of(e, rt.current_room);
    const Vector2 pos = point(e, kPos, Vector2());
    const double nav_radius = rt.enemy_navigation_radius(e);
    const double target_distance = dist(pos, target);
    const bool ghost = kind == "ghost";
    const bool fox = kind == "animatronic_fox";

    // 7. Steering point; the ghost's dash states tick here too.
    double nav_timer = tick(e, kNavTimer, delta);
    Vector2 steer = target;
    bool dash_now = false;
    if (ghost) {
        e[kNavTimer] = 0.0;
        e[kNavPoint] = target;
        tick(e, kPhaseDashFx, delta);
        const double windup = tick(e, kPhaseDashWindup, delta);
        if (flag(e, kPhaseDashCharging)) {
            if (windup <= 0.0) {
                e[kPhaseDashCharging] = false;
                e[kPhaseDashTrigger] = true;
            }
        } else {
            const double cd = tick(e, kPhaseDashCd, delta, 3.4);
            if (cd <= 0.0 && target_distance > 120.0) {
                e[kPhaseDashCharging] = true;
                e[kPhaseDashWindup] = 0.32;
                e[kPhaseDashFx] = 0.34;
            }
        }
        dash_now = flag(e, kPhaseDashTrigger);
    } else {
        steer = point(e, kNavPoint, target);
        if (nav_timer <= 0.0 || dist(steer, pos) < EARLY_REPATH_DISTANCE) {
            steer = rt.navigation_waypoint(pos, target, nav_radius, room);
            e[kNavPoint] = steer;
            const double base = rt.selected_game_mode == "unsecured" ? 0.52 : 0.32;
            nav_timer = base + crowd_delay + rt.rng.randf_range(0.0, 0.22);
            e[kNavTimer] = nav_timer;
        }
    }

    // 8.
    Vector2 dir = unit_or_zero(steer - pos);

    // 9. The fox's rush: idle, wind-up, rushing.
    bool rushing = false;
    if (fox) {
        if (flag(e, kRushActive)) {
            const double left = tick(e, kRushTimer, delta);
            if (left <= 0.0) {
                e[kRushActive] = false;
                e[kRushCd] = rt.rng.randf_range(4.3, 7.2);
            } else {
                rushing = true;
            }
        } else if (num(e, kRushWindup, 0.0) > 0.0) {
            if (tick(e, kRushWindup, delta) <= 0.0) {
                const Vector2 to_target = target - pos;
                if (target_distance > 0.01) {
                    e[kRushDir] = unit_or_zero(to_target);
                    e[kRushActive] = true;
                    e[kRushTimer] = 0.72;
                    rushing = true;
                } else {
                    e[kRushCd] = rt.rng.randf_range(3.8, 5.4);
                }
            }
        } else {
            const double cd = tick(e, kRushCd, delta, 4.5);
            if (cd <= 0.0 && target_distance > 120.0 && target_distance < 650.0) e[kRushWindup] = 0.52;
        }
        if (rushing) dir = point(e, kRushDir, dir);
    }

    // 10.
    if (!ghost && !rushing) {
        const Vector2 force = rt.enemy_separation_force(index, e, buckets);
        if (force.length() > 0.01f) dir = (dir + force * static_cast<float>(SEPARATION_WEIGHT)).normalized();
    }

    // 11.
    double factor = 1.0;
    if (num(e, kDazed, 0.0) > 0.0) factor *= 0.46;
    if (rt.slushie_timer > 0.0 && target_distance <= 220.0) factor *= 0.72;
    factor *= rt.zombie_day_night_speed_multiplier(kind);
    factor *= num(e, kExpeditionSpeedMult, 1.0) * num(e, kContentSpeedMult, 1.0);
    if (ghost && flag(e, kPhaseDashCharging)) factor *= 0.38;
    if (fox) {
        if (num(e, kRushWindup, 0.0) > 0.0) factor *= 0.12;
        if (rushing) factor *= 2.85;
    }
    if (kind == "supervisor") factor *= 0.9 + 0.25 * std::max(0.0, std::sin(2.8 * rt.t));
    const std::string trait = text(e, kAnimTrait, "");
    if (!trait.empty()) {
        const double phase = num(e, kPhase, 0.0);
        if (trait == "lurch") factor *= std::sin(3.0 * rt.t + phase) > 0.66 ? 1.75 : 0.66;
        else if (trait == "stutter") factor *= std::sin(5.8 * rt.t + phase) > 0.76 ? 0.2 : 1.08;
        else if (trait == "stomp") factor *= 0.88 + 0.16 * std::max(0.0, std::sin(2.15 * rt.t + phase));
    }

    // 12.
    const double step_length = num(e, kSpeed, 0.0) * factor * delta;
    Vector2 desired = pos + dir * static_cast<float>(step_length);
    if (dash_now) {
        desired += dir * static_cast<float>(std::min(58.0, 0.2 * target_distance));
        e[kPhaseDashTrigger] = false;
        e[kPhaseDashCd] = rt.rng.randf_range(3.0, 4.8);
        e[kPhaseDashFx] = 0.24;
    }

    // 13. The ghost passes through walls but keeps inside the field.
    Vector2 moved_to;
    if (ghost) {
        const plume::Rect2 f = RuntimeState::GAME_RECT;
        moved_to = Vector2(std::clamp<double>(desired.x, f.position.x + 18.0, f.end().x - 18.0),
                           std::clamp<double>(desired.y, f.position.y + 22.0, f.end().y - 18.0));
    } else {
        moved_to = rt.resolve_map_collision(pos, desired, nav_radius);
    }
    double moved = dist(moved_to, pos);

    // 14.
    if (rushing && moved < 0.22) {
        e[kRushActive] = false;
        e[kRushTimer] = 0.0;
        e[kRushCd] = rt.rng.randf_range(3.5, 5.5);
    }

    // 15.
    if (!ghost && !rushing && moved < STUCK_MOVE && !(dir == Vector2())) {
        const Vector2 left(-dir.y, dir.x), right(dir.y, -dir.x);
        const Vector2 tries[4] = {left, right, (left * 0.72f + dir * 0.46f).normalized(),
                                  (right * 0.72f + dir * 0.46f).normalized()};
        bool found = false;
        double best_score = 0.0;
        Vector2 best;
        for (const Vector2& c : tries) {
            const Vector2 r = rt.resolve_map_collision(pos, pos + c * static_cast<float>(step_length), nav_radius * 0.92);
            const double m = dist(r, pos);
            if (m <= 0.1) continue;
            const double score = dist(r, target) - 0.35 * m;
            if (!found || score < best_score) {
                found = true;
                best_score = score;
                best = r;
            }
        }
        if (found) {
            moved_to = best;
            moved = dist(moved_to, pos);
        }
    }

    // 16.
    if (flag(e, kBoss) && !ghost) {
        double stuck = num(e, kStuckTimer, 0.0);
        stuck = moved < BOSS_STUCK_MOVE ? stuck + delta : std::max(0.0, stuck - 2.0 * delta);
        if (stuck >= BOSS_RELOCATE_AFTER) {
            moved_to = rt.find_safe_room_position(room, pos + dir * static_cast<float>(BOSS_RELOCATE_PROBE), nav_radius);
            e[kNavTimer] = 0.0;
            stuck = 0.0;
        }
        e[kStuckTimer] = stuck;
    }
    e[kPos] = moved_to;

    // 17. Shots: at most one per step, in the table's order.
    if (num(e, kProjectileCd, 0.0) <= 0.0) {
        std::optional<Shooter> shot;
        const double d = dist(moved_to, rt.player_pos);
        if (content_kind && rt.content_megapack->enemy_definition(kind).get("ranged", false).as_bool()) {
            if (d <= 660.0) {
                const int64_t phase = static_cast<int64_t>(num(e, kContentBossPhase, 1.0));
                shot = Shooter{660.0, rt.content_megapack->projectile_interval(kind, phase)};
            }
        } else if (kind == "skeleton") {
            if (d <= 520.0) shot = Shooter{520.0, rt.rng.randf_range(1.35, 2.15)};
        } else if (kind == "demon") {
            if (d <= 540.0) shot = Shooter{540.0, rt.rng.randf_range(1.55, 2.25)};
        } else if (kind == "jolly_roger") {
            if (d <= 610.0) shot = Shooter{610.0, rt.rng.randf_range(1.05, 1.65)};
        } else if (expedition_kind && rt.expedition_enemy_projectile_ready(kind)) {
            if (d <= 640.0) {
                const int64_t phase = static_cast<int64_t>(num(e, kExpeditionBossPhase, 1.0));
                shot = Shooter{640.0, rt.expedition_enemy_projectile_interval(kind, phase)};
            }
        }
        if (shot) {
            rt.fire_enemy_projectile(e, rt.player_pos);
            e[kProjectileCd] = shot->interval;
        }
    }

    // Contact.
    if (dist(moved_to, target) < num(e, kRadius, 18.0) + rt.player_radius && num(e, kTouchCd, 0.0) <= 0.0) {
        double damage = num(e, kDamage, 7.0);
        if (fox && flag(e, kRushActive)) damage *= FOX_RUSH_DAMAGE;
        const bool landed = rt.hurt_player(damage);
        if (landed) {
            if (kind == "ghost") rt.try_apply_player_daze(0.55, "PARANORMAL SHOCK");
            if (kind == "demon") rt.apply_player_status("burn", 2.6, 1.35);
            if (text(e, kRareVariant, "") == "toxic") rt.apply_player_status("poison", 6.0, 2.0);
            if (expedition_kind) rt.expedition_apply_contact_effect(kind);
            if (content_kind) {
                const Dictionary fx = rt.content_enemy_contact_effect(kind);
                const std::string status = fx.get("status", "").as_string();
                if (!status.empty())
                    rt.apply_player_status(status, fx.get("duration", 4.0).as_float(4.0),
                                           fx.get("potency", 1.0).as_float(1.0));
                const double daze = fx.get("daze", 0.0).as_float(0.0);
                if (daze > 0.0) rt.try_apply_player_daze(daze, fx.get("reason", "CONTENT IMPACT").as_string());
            }
        }
        // A dodged or refused touch still costs the enemy its touch.
        e[kTouchCd] = rt.zombie_day_night_touch_cooldown(kind);
    }
    return e;
}

}  // namespace

void RuntimeEnemies::update_enemies(double delta) {
    int64_t living = 0;
    for (const plume::Variant& v : enemies) {
        if (!v.is_dictionary()) continue;
        const Dictionary& e = v.dict();
        if (in_room(e, current_room, current_room) && num(e, kHp, 0.0) > 0.0) ++living;
    }
    const Dictionary buckets = build_enemy_separation_buckets(current_room);
    begin_separation_pass(buckets);
    struct PassEnd {
        RuntimeEnemies& rt;
        ~PassEnd() { rt.end_separation_pass(); }
    } pass_end{*this};
    const double crowd_delay =
        std::min(CROWD_DELAY_MAX, std::max(0.0, static_cast<double>(living) - CROWD_THRESHOLD) * CROWD_DELAY_PER_ENEMY);

    // Downwards from the last record present now: enemies appended during the pass act next frame.
    for (int64_t i = static_cast<int64_t>(enemies.size()) - 1; i >= 0; --i) {
        if (i >= static_cast<int64_t>(enemies.size())) continue;
        const plume::Variant& slot = enemies[static_cast<size_t>(i)];
        if (!slot.is_dictionary()) continue;
        Dictionary e = slot.dict();
        if (!in_room(e, current_room, current_room)) continue;

        tick(e, kTouchCd, delta);
        tick(e, kFlash, delta);
        tick(e, kDazed, delta);
        tick(e, kLitClose, delta);
        tick(e, kProjectileCd, delta);
        const std::string kind = text(e, kType, "");
        e[kPhase] = num(e, kPhase, 0.0) + (kind == "rat" ? 5.5 : 3.4) * delta;

        Dictionary stepped;
        if (kind == "property_manager_q") stepped = update_property_manager_q(e, delta);
        else if (kind == "qs_assistant") stepped = update_qs_assistant(e, delta);
        else if (kind == "ufo_boss") stepped = update_ufo_boss(e, delta);
        else stepped = step_ordinary(*this, i, e, kind, delta, crowd_delay, buckets);
        // The bosses move, heal and summon others: the separation copy is read afresh after them.
        if (kind == "property_manager_q" || kind == "qs_assistant" || kind == "ufo_boss") separation_records_changed();
        if (!stepped.empty()) e = stepped;

        // 18. The one place a death is found.
        if (i >= static_cast<int64_t>(enemies.size())) continue;
        enemies[static_cast<size_t>(i)] = e;
        separation_record_stored(i);
        if (num(e, kHp, 0.0) <= 0.0) {
            kill_enemy(i);
            separation_records_changed();
        }
    }
}

}  // namespace marrowby
