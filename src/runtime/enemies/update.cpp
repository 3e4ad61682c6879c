// The enemy update: one step of every enemy of the current room, and the one place where an
// enemy's death is found and handed to the kill handling.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "game/content_megapack.hpp"
#include "runtime/enemies/runtime_enemies.hpp"
#include "runtime/state/enemy_keys.hpp"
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

// Sizes are compared first: most kinds differ in length from the one asked for.
bool is(std::string_view text, std::string_view name) { return text == name; }

struct Shooter {
    double range;
    double interval;
};

// A whole-number phase read from a record; a value that is not finite counts as the first phase.
template <class Record, class Key>
int64_t phase_of(const Record& e, const Key& key) {
    const double v = num(e, key, 1.0);
    if (!std::isfinite(v)) return 1;
    return static_cast<int64_t>(std::clamp(v, -1e15, 1e15));
}

// What a living ordinary enemy does in one step, after its timers have ticked, phase by phase in
// the order the step runs them.
class OrdinaryStep {
public:
    OrdinaryStep(RuntimeEnemies& rt, int64_t index, Dictionary e, FieldSlots& slots, const std::string& kind,
                 double delta, double crowd_delay, const Dictionary& buckets)
        : rt_(rt),
          index_(index),
          e_(std::move(e)),
          hot_(e_, slots),
          slots_(slots),
          kind_(kind),
          delta_(delta),
          crowd_delay_(crowd_delay),
          buckets_(buckets),
          target_(rt.player_pos),
          ghost_(is(kind, "ghost")),
          fox_(is(kind, "animatronic_fox")) {}

    // Gives the record (the ability hooks may hand back a different one).
    Dictionary run() {
        run_pack_abilities();
        read_body();
        choose_steering_point();
        dir_ = unit_or_zero(steer_ - pos_);
        run_fox_rush();
        add_separation();
        const double factor = speed_factor();
        aim(factor);
        move_through_room();
        end_rush_when_stopped();
        sidestep_when_stuck();
        relocate_stuck_boss();
        hot_[hot::kPos] = moved_to_;
        shoot();
        touch_officer();
        // The step is over: its record goes back whole.
        return std::move(e_);
    }

private:
    // A kind belongs to at most one of the two packs.
    void run_pack_abilities() {
        FieldSlots::KindFacts& facts = slots_.kind;
        if (!facts.known || facts.kind != kind_ || facts.expedition != rt_.expedition_content.get() ||
            facts.pack != rt_.content_megapack.get()) {
            facts.known = true;
            facts.kind = kind_;
            facts.expedition = rt_.expedition_content.get();
            facts.pack = rt_.content_megapack.get();
            facts.expedition_kind = rt_.expedition_content && rt_.expedition_content->is_expedition_enemy(kind_);
            facts.content_kind =
                !facts.expedition_kind && rt_.content_megapack && rt_.content_megapack->is_content_enemy(kind_);
        }
        expedition_kind_ = facts.expedition_kind;
        content_kind_ = facts.content_kind;
        if (expedition_kind_) {
            Dictionary r = rt_.expedition_update_enemy_abilities(e_, delta_, target_);
            if (!r.empty()) e_ = r;
        } else if (content_kind_) {
            Dictionary r = rt_.update_content_enemy_abilities(e_, delta_, target_);
            if (!r.empty()) e_ = r;
        }
        // The pack's own step counts a beacon's marks down; every other kind does it here.
        if (!content_kind_ && (hot_.find(hot::kContentSlowTimer) || hot_.find(hot::kIncidentMarkTimer)))
            rt_.count_down_content_marks(e_, delta_);
    }

    void read_body() {
        room_ = room_of(hot_, rt_.current_room);
        pos_ = point(hot_, hot::kPos, Vector2());
        nav_radius_ = rt_.enemy_navigation_radius(e_);
        target_distance_ = dist(pos_, target_);
    }

    // The ghost heads straight for the officer and its dash states tick here; the others follow a
    // waypoint, asked again when its timer runs out or the enemy is nearly there.
    void choose_steering_point() {
        double nav_timer = tick(hot_, hot::kNavTimer, delta_);
        steer_ = target_;
        if (ghost_) {
            hot_[hot::kNavTimer] = 0.0;
            hot_[hot::kNavPoint] = target_;
            tick(hot_, hot::kPhaseDashFx, delta_);
            const double windup = tick(hot_, hot::kPhaseDashWindup, delta_);
            if (flag(hot_, hot::kPhaseDashCharging)) {
                if (windup <= 0.0) {
                    hot_[hot::kPhaseDashCharging] = false;
                    hot_[hot::kPhaseDashTrigger] = true;
                }
            } else {
                const double cd = tick(hot_, hot::kPhaseDashCd, delta_, 3.4);
                if (cd <= 0.0 && target_distance_ > 120.0) {
                    hot_[hot::kPhaseDashCharging] = true;
                    hot_[hot::kPhaseDashWindup] = 0.32;
                    hot_[hot::kPhaseDashFx] = 0.34;
                }
            }
            dash_now_ = flag(hot_, hot::kPhaseDashTrigger);
            return;
        }
        steer_ = point(hot_, hot::kNavPoint, target_);
        if (nav_timer <= 0.0 || dist(steer_, pos_) < EARLY_REPATH_DISTANCE) {
            steer_ = rt_.navigation_waypoint(pos_, target_, nav_radius_, room_);
            hot_[hot::kNavPoint] = steer_;
            const double base = is(rt_.selected_game_mode, "unsecured") ? 0.52 : 0.32;
            nav_timer = base + crowd_delay_ + rt_.rng.randf_range(0.0, 0.22);
            hot_[hot::kNavTimer] = nav_timer;
        }
    }

    // The fox's rush: idle, wind-up, rushing.
    void run_fox_rush() {
        if (!fox_) return;
        if (flag(hot_, hot::kRushActive)) {
            const double left = tick(hot_, hot::kRushTimer, delta_);
            if (left <= 0.0) {
                hot_[hot::kRushActive] = false;
                hot_[hot::kRushCd] = rt_.rng.randf_range(4.3, 7.2);
            } else {
                rushing_ = true;
            }
        } else if (num(hot_, hot::kRushWindup, 0.0) > 0.0) {
            if (tick(hot_, hot::kRushWindup, delta_) <= 0.0) {
                const Vector2 to_target = target_ - pos_;
                if (target_distance_ > 0.01) {
                    hot_[hot::kRushDir] = unit_or_zero(to_target);
                    hot_[hot::kRushActive] = true;
                    hot_[hot::kRushTimer] = 0.72;
                    rushing_ = true;
                } else {
                    hot_[hot::kRushCd] = rt_.rng.randf_range(3.8, 5.4);
                }
            }
        } else {
            const double cd = tick(hot_, hot::kRushCd, delta_, 4.5);
            if (cd <= 0.0 && target_distance_ > 120.0 && target_distance_ < 650.0) hot_[hot::kRushWindup] = 0.52;
        }
        if (rushing_) dir_ = point(hot_, hot::kRushDir, dir_);
    }

    // Neighbours push a walking enemy aside; the ghost and a rushing fox go straight.
    void add_separation() {
        if (ghost_ || rushing_) return;
        const Vector2 force = rt_.enemy_separation_force(index_, e_, buckets_);
        if (force.length() > 0.01f) dir_ = (dir_ + force * static_cast<float>(SEPARATION_WEIGHT)).normalized();
    }

    double speed_factor() const {
        double factor = 1.0;
        if (num(hot_, hot::kDazed, 0.0) > 0.0) factor *= 0.46;
        if (rt_.slushie_timer > 0.0 && target_distance_ <= 220.0) factor *= 0.72;
        factor *= rt_.zombie_day_night_speed_multiplier(kind_);
        factor *= num(hot_, hot::kExpeditionSpeedMult, 1.0) * num(hot_, hot::kContentSpeedMult, 1.0);
        if (ghost_ && flag(hot_, hot::kPhaseDashCharging)) factor *= 0.38;
        if (fox_) {
            if (num(hot_, hot::kRushWindup, 0.0) > 0.0) factor *= 0.12;
            if (rushing_) factor *= 2.85;
        }
        if (is(kind_, "supervisor")) factor *= 0.9 + 0.25 * std::max(0.0, std::sin(2.8 * rt_.t));
        const std::string trait = text(hot_, hot::kAnimTrait, "");
        if (!trait.empty()) {
            const double phase = num(hot_, hot::kPhase, 0.0);
            if (is(trait, "lurch")) factor *= std::sin(3.0 * rt_.t + phase) > 0.66 ? 1.75 : 0.66;
            else if (is(trait, "stutter")) factor *= std::sin(5.8 * rt_.t + phase) > 0.76 ? 0.2 : 1.08;
            else if (is(trait, "stomp")) factor *= 0.88 + 0.16 * std::max(0.0, std::sin(2.15 * rt_.t + phase));
        }
        return factor;
    }

    // Where the step would take the enemy; the ghost's dash adds its lunge.
    void aim(double factor) {
        step_length_ = num(hot_, hot::kSpeed, 0.0) * factor * delta_;
        desired_ = pos_ + dir_ * static_cast<float>(step_length_);
        if (dash_now_) {
            desired_ += dir_ * static_cast<float>(std::min(58.0, 0.2 * target_distance_));
            hot_[hot::kPhaseDashTrigger] = false;
            hot_[hot::kPhaseDashCd] = rt_.rng.randf_range(3.0, 4.8);
            hot_[hot::kPhaseDashFx] = 0.24;
        }
    }

    // The ghost passes through walls but keeps inside the field; a point that is not finite (a
    // broken speed or frame time) keeps it where it is, as the slide does for everyone else.
    void move_through_room() {
        if (ghost_) {
            const plume::Rect2 f = RuntimeState::GAME_RECT;
            moved_to_ = !desired_.is_finite()
                            ? pos_
                            : Vector2(std::clamp<double>(desired_.x, f.position.x + 18.0, f.end().x - 18.0),
                                      std::clamp<double>(desired_.y, f.position.y + 22.0, f.end().y - 18.0));
        } else {
            moved_to_ = rt_.resolve_map_collision(pos_, desired_, nav_radius_);
        }
        moved_ = dist(moved_to_, pos_);
    }

    // A rush that hits a wall is over.
    void end_rush_when_stopped() {
        if (!rushing_ || !(moved_ < 0.22)) return;
        hot_[hot::kRushActive] = false;
        hot_[hot::kRushTimer] = 0.0;
        hot_[hot::kRushCd] = rt_.rng.randf_range(3.5, 5.5);
    }

    // A walker that barely moved tries four ways round, a little slimmer, and takes the one that
    // gets it closest to the officer.
    void sidestep_when_stuck() {
        if (ghost_ || rushing_ || !(moved_ < STUCK_MOVE) || dir_ == Vector2()) return;
        const Vector2 left(-dir_.y, dir_.x), right(dir_.y, -dir_.x);
        const Vector2 tries[4] = {left, right, (left * 0.72f + dir_ * 0.46f).normalized(),
                                  (right * 0.72f + dir_ * 0.46f).normalized()};
        bool found = false;
        double best_score = 0.0;
        Vector2 best;
        for (const Vector2& c : tries) {
            const Vector2 r =
                rt_.resolve_map_collision(pos_, pos_ + c * static_cast<float>(step_length_), nav_radius_ * 0.92);
            const double m = dist(r, pos_);
            if (m <= 0.1) continue;
            const double score = dist(r, target_) - 0.35 * m;
            if (!found || score < best_score) {
                found = true;
                best_score = score;
                best = r;
            }
        }
        if (found) {
            moved_to_ = best;
            moved_ = dist(moved_to_, pos_);
        }
    }

    // A boss held in place too long is put on a free spot ahead of it.
    void relocate_stuck_boss() {
        if (!flag(hot_, hot::kBoss) || ghost_) return;
        double stuck = num(hot_, hot::kStuckTimer, 0.0);
        stuck = moved_ < BOSS_STUCK_MOVE ? stuck + delta_ : std::max(0.0, stuck - 2.0 * delta_);
        if (stuck >= BOSS_RELOCATE_AFTER) {
            moved_to_ =
                rt_.find_safe_room_position(room_, pos_ + dir_ * static_cast<float>(BOSS_RELOCATE_PROBE), nav_radius_);
            hot_[hot::kNavTimer] = 0.0;
            stuck = 0.0;
        }
        hot_[hot::kStuckTimer] = stuck;
    }

    // At most one shot per step, in the table's order.
    void shoot() {
        if (!(num(hot_, hot::kProjectileCd, 0.0) <= 0.0)) return;
        std::optional<Shooter> shot;
        const double d = dist(moved_to_, rt_.player_pos);
        if (content_kind_ && rt_.content_megapack->enemy_definition(kind_).get("ranged", false).as_bool()) {
            if (d <= 660.0)
                shot = Shooter{
                    660.0, rt_.content_megapack->projectile_interval(kind_, phase_of(hot_, hot::kContentBossPhase))};
        } else if (is(kind_, "skeleton")) {
            if (d <= 520.0) shot = Shooter{520.0, rt_.rng.randf_range(1.35, 2.15)};
        } else if (is(kind_, "demon")) {
            if (d <= 540.0) shot = Shooter{540.0, rt_.rng.randf_range(1.55, 2.25)};
        } else if (is(kind_, "jolly_roger")) {
            if (d <= 610.0) shot = Shooter{610.0, rt_.rng.randf_range(1.05, 1.65)};
        } else if (expedition_kind_ && rt_.expedition_enemy_projectile_ready(kind_)) {
            if (d <= 640.0)
                shot = Shooter{
                    640.0, rt_.expedition_enemy_projectile_interval(kind_, phase_of(hot_, hot::kExpeditionBossPhase))};
        }
        if (shot) {
            rt_.fire_enemy_projectile(e_, rt_.player_pos);
            hot_[hot::kProjectileCd] = shot->interval;
        }
    }

    // A touch that is dodged or refused still costs the enemy its touch.
    void touch_officer() {
        if (!(dist(moved_to_, target_) < num(hot_, hot::kRadius, 18.0) + rt_.player_radius &&
              num(hot_, hot::kTouchCd, 0.0) <= 0.0))
            return;
        double damage = num(hot_, hot::kDamage, 7.0);
        if (fox_ && flag(hot_, hot::kRushActive)) damage *= FOX_RUSH_DAMAGE;
        if (rt_.hurt_player(damage)) {
            if (is(kind_, "ghost")) rt_.try_apply_player_daze(0.55, "PARANORMAL SHOCK");
            if (is(kind_, "demon")) rt_.apply_player_status("burn", 2.6, 1.35);
            if (is(text(hot_, hot::kRareVariant, ""), "toxic")) rt_.apply_player_status("poison", 6.0, 2.0);
            if (expedition_kind_) rt_.expedition_apply_contact_effect(kind_);
            if (content_kind_) {
                const Dictionary fx = rt_.content_enemy_contact_effect(kind_);
                const std::string status = fx.get("status", "").as_string();
                if (!status.empty())
                    rt_.apply_player_status(status, fx.get("duration", 4.0).as_float(4.0),
                                            fx.get("potency", 1.0).as_float(1.0));
                const double daze = fx.get("daze", 0.0).as_float(0.0);
                if (daze > 0.0) rt_.try_apply_player_daze(daze, fx.get("reason", "CONTENT IMPACT").as_string());
            }
        }
        hot_[hot::kTouchCd] = rt_.zombie_day_night_touch_cooldown(kind_);
    }

    RuntimeEnemies& rt_;
    const int64_t index_;
    Dictionary e_;
    HotRecord hot_;
    FieldSlots& slots_;
    const std::string& kind_;
    const double delta_, crowd_delay_;
    const Dictionary& buckets_;
    const Vector2 target_;
    const bool ghost_, fox_;
    bool expedition_kind_ = false, content_kind_ = false;
    std::string room_;
    Vector2 pos_;
    double nav_radius_ = 0.0, target_distance_ = 0.0;
    Vector2 steer_, dir_, desired_, moved_to_;
    bool dash_now_ = false, rushing_ = false;
    double step_length_ = 0.0, moved_ = 0.0;
};

}  // namespace

void RuntimeEnemies::update_enemies(double delta) {
    // The slots follow the list's indices; a record that moved to another index is found anew.
    std::deque<FieldSlots>& slots = enemy_field_slots_;
    if (slots.size() > enemies.size()) slots.erase(slots.begin() + static_cast<long>(enemies.size()), slots.end());
    slots.resize(enemies.size());
    int64_t living = 0;
    for (size_t i = 0; i < enemies.size(); ++i) {
        const plume::Variant& v = enemies[i];
        if (!v.is_dictionary()) continue;
        Dictionary e = v.dict();
        const HotRecord h(e, slots[i]);
        if (in_room(h, current_room, current_room) && num(h, hot::kHp, 0.0) > 0.0) ++living;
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
    for (int64_t i = static_cast<int64_t>(std::min(enemies.size(), slots.size())) - 1; i >= 0; --i) {
        if (i >= static_cast<int64_t>(enemies.size())) continue;
        const plume::Variant& slot = enemies[static_cast<size_t>(i)];
        if (!slot.is_dictionary()) continue;
        Dictionary e = slot.dict();
        FieldSlots& fields = slots[static_cast<size_t>(i)];
        HotRecord h(e, fields);
        if (!in_room(h, current_room, current_room)) continue;

        tick(h, hot::kTouchCd, delta);
        tick(h, hot::kFlash, delta);
        tick(h, hot::kDazed, delta);
        tick(h, hot::kLitClose, delta);
        tick(h, hot::kProjectileCd, delta);
        const std::string kind = text(h, hot::kType, "");
        h[hot::kPhase] = num(h, hot::kPhase, 0.0) + (is(kind, "rat") ? 5.5 : 3.4) * delta;

        Dictionary stepped;
        if (is(kind, "property_manager_q")) stepped = update_property_manager_q(e, delta);
        else if (is(kind, "qs_assistant")) stepped = update_qs_assistant(e, delta);
        else if (is(kind, "ufo_boss")) stepped = update_ufo_boss(e, delta);
        else stepped = OrdinaryStep(*this, i, e, fields, kind, delta, crowd_delay, buckets).run();
        // The bosses move, heal and summon others: the separation copy is read afresh after them.
        if (is(kind, "property_manager_q") || is(kind, "qs_assistant") || is(kind, "ufo_boss"))
            separation_records_changed();
        if (!stepped.empty()) e = stepped;

        // The one place a death is found.
        if (i >= static_cast<int64_t>(enemies.size())) continue;
        plume::Variant& stored = enemies[static_cast<size_t>(i)];
        if (!stored.is_dictionary() || !stored.dict().same_as(e)) stored = e;
        separation_record_stored(i);
        if (num(h, hot::kHp, 0.0) <= 0.0) {
            const size_t before = enemies.size();
            kill_enemy(i);
            // The records above the one removed move down a place, and so do their slots.
            if (enemies.size() + 1 == before && static_cast<size_t>(i) < slots.size()) slots.erase(slots.begin() + i);
            separation_records_changed();
        }
    }
}

}  // namespace marrowby
