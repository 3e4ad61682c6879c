// Kills, the incident reports they drop and the experience those reports carry: where a run counts
// and pays for the threats it removes.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "plume/format.hpp"
#include "runtime/combat/runtime_combat.hpp"
#include "runtime/state/enemy_keys.hpp"

namespace marrowby {

namespace {

using namespace enemy_keys;
using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Vector2;

// Turns a dead threat into run counts, wallet credits and report records, and turns collected
// reports into experience. kill_enemy settles one threat in a fixed order: expedition hook,
// counts, bonuses, reports, announcement, removal, patrol progress. update_reports later pulls the
// dropped records towards the officer and hands their summed value to gain_xp, which may open a
// level-up. In a shared run kill_enemy and update_reports return at once, so none of this local
// bookkeeping happens there.
const Vector2 CENTRE_NOTICE(640, 160);
constexpr double REPORT_LIFE = 15.0;

// One row of the table below: the exact type string to match, the notice to show and the life
// handed to add_floater.
struct KillAnnouncement {
    std::string_view kind;
    std::string_view text;
    double life;
};

// Checked by kind before the general boss line.
constexpr KillAnnouncement KIND_ANNOUNCEMENTS[] = {
    {"qs_assistant", "Q'S ASSISTANT CLOCKED OUT", 1.4},
    {"property_manager_q", "PROPERTY MANAGER Q REMOVED FROM SITE", 1.8},
    {"jolly_roger", "JOLLY ROGER CLOCKED OUT // THE EXIT IS OPEN", 2.2},
    {"ufo_boss", "UFO IMPOUNDED // AIRSPACE SECURE", 2.0},
    {"audit_gremlin_overseer", "SENIOR AUDIT CLOSED // RECORDS RECONCILED", 2.0},
    {"rift_leech_prime", "RIFT LEECH PRIME CONTAINED // GRID STABLE", 2.0},
    {"board_chair_anomaly", "MEETING ADJOURNED // BOARDROOM SECURE", 2.0},
};

int64_t enemy_xp(const Dictionary& e) {
    const plume::Variant* v = e.find(plume::Variant("xp"));
    if (v == nullptr || !v->is_number()) return 3;
    const double xp = v->as_float(3.0);
    return std::isfinite(xp) ? static_cast<int64_t>(xp) : 3;
}

// The two named kinds come before the boss test, so their counts hold whether or not they carry
// the boss flag. For the rest, xp 5 gives one report and xp 6 gives two.
int64_t reports_dropped_by(const std::string& kind, bool boss, int64_t xp) {
    if (kind == "property_manager_q") return 12;
    if (kind == "qs_assistant") return 4;
    if (boss) return 8;
    return xp >= 6 ? 2 : 1;
}

// The record's index now: a hook run during the kill may have moved it in the list.
int64_t index_of(const Array& list, const Dictionary& e) {
    // Matches the record itself through same_as and not its uid or position, so two threats with
    // equal fields are not confused.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].is_dictionary() && list[i].dict().same_as(e)) return static_cast<int64_t>(i);
    return -1;
}

void count_kill(RuntimeCombat& rt, const Dictionary& e, const std::string& kind) {
    rt.kills += 1;
    // This tally by type feeds the zombie and paranormal counts and the calling cards at the end
    // of the run.
    rt.run_kill_types[kind] = rt.run_kill_types.get(kind, 0).as_int(0) + 1;
    if (flag(e, kBoss)) rt.run_boss_kills += 1;
    if (flag(e, "rare")) rt.run_rare_kills += 1;
    rt.advance_serial_kill_streak();
}

// Both bonuses go straight into the saved wallet, not into the run's earnings.
void pay_kill_bonuses(RuntimeCombat& rt, const Dictionary& e) {
    // The two bonuses add up: a marked and rare threat with xp 5 pays 8 + 5 = 13 and then 20 + 20
    // = 40, 53 credits in all.
    const int64_t xp = enemy_xp(e);
    if (flag(e, "incident_marked")) {
        const int64_t bonus = 8 + xp;
        rt.save_data["credits"] = rt.save_data.get("credits", 0).as_int(0) + bonus;
        rt.add_floater(plume::fmt("INCIDENT BEACON REPORT // +%d CREDITS", bonus), CENTRE_NOTICE,
                       Color::from_hex("#dfe970"), 1.0, true);
    }
    if (flag(e, "rare")) {
        const int64_t bonus = 20 + 4 * xp;
        rt.save_data["credits"] = rt.save_data.get("credits", 0).as_int(0) + bonus;
        rt.add_floater(plume::fmt("RARE THREAT // +%d CREDITS", bonus), CENTRE_NOTICE, Color::from_hex("#f0c85f"), 1.0,
                       true);
        // By now save_data holds the marked bonus too, if there was one, so this one save covers
        // both.
        rt.save_game();
    }
}

void drop_kill_reports(RuntimeCombat& rt, const Dictionary& e, const std::string& kind, Vector2 pos) {
    const int64_t xp = enemy_xp(e);
    const int64_t count = reports_dropped_by(kind, flag(e, kBoss), xp);
    // Rounded up, so the reports together carry at least the threat's xp: xp 7 over 2 reports
    // gives 4 each, 8 in all. The floor of 1 keeps a threat with xp 0 or less from dropping
    // worthless reports.
    const int64_t value =
        std::max<int64_t>(1, static_cast<int64_t>(std::ceil(static_cast<double>(xp) / static_cast<double>(count))));
    // Reports fall in the threat's own room, which need not be the officer's; update_reports
    // leaves them untouched until the officer is there.
    const std::string room = room_of(e, rt.current_room);
    for (int64_t i = 0; i < count; ++i) {
        const Vector2 jitter(static_cast<float>(rt.rng.randf_range(-14.0, 14.0)),
                             static_cast<float>(rt.rng.randf_range(-14.0, 14.0)));
        rt.reports.push_back(Dictionary{
            {"room", room},
            {"pos", rt.find_safe_room_position(room, pos + jitter, 6.0)},
            {"value", value},
            {"life", REPORT_LIFE},
            {"phase", rt.rng.randf_range(0.0, plume::TAU)},
        });
    }
}

// Does more than show a notice: a named kind can also change run state, and a threat that is
// neither named nor a boss gets its pickup roll here. Each path ends after one notice at most.
void announce_kill(RuntimeCombat& rt, const Dictionary& e, const std::string& kind) {
    for (const KillAnnouncement& row : KIND_ANNOUNCEMENTS) {
        if (kind != row.kind) continue;
        rt.add_floater(std::string(row.text), CENTRE_NOTICE, Color::from_hex("#efc85e"), row.life, true);
        if (kind == "qs_assistant") {
            rt.property_manager_assistant_uid = -1;
        } else if (kind == "property_manager_q") {
            rt.property_manager_q_uid = -1;
            // Each assistant is then its own kill, found at 0 health by the next enemy pass.
            for (const plume::Variant& other : rt.enemies) {
                // The dying manager is still in the list at this point and is skipped by identity.
                // Only health is written to the others: removing them here would shift the list
                // under the loop.
                if (!other.is_dictionary() || other.dict().same_as(e)) continue;
                Dictionary o = other.dict();
                if (text(o, kType, "") == "qs_assistant") o[kHp] = 0.0;
            }
        } else if (kind == "jolly_roger") {
            rt.backrooms_secret_exit_ready = true;
        }
        // A named kind stops here, so it gets neither the general boss line nor a pickup roll.
        return;
    }
    if (flag(e, kBoss)) {
        rt.add_floater("INCIDENT ESCALATION RESOLVED", CENTRE_NOTICE, Color::from_hex("#efc85e"), 1.6, true);
        return;
    }
    rt.roll_enemy_pickup(e);
}

}  // namespace

// Returns the first match or -1. A record without a numeric uid never matches, not even when -1 is
// asked for. The index is good only until the list next changes.
int64_t RuntimeCombat::get_enemy_index_by_uid(int64_t uid) {
    for (size_t i = 0; i < enemies.size(); ++i) {
        const plume::Variant& slot = enemies[i];
        if (!slot.is_dictionary()) continue;
        const plume::Variant* v = slot.dict().find(kUid);
        if (v != nullptr && v->is_number() && v->as_int(-1) == uid) return static_cast<int64_t>(i);
    }
    return -1;
}

void RuntimeCombat::kill_enemy(int64_t index) {
    if (mp_game_active) return;  // the server decides kills in a shared run
    if (index < 0 || index >= static_cast<int64_t>(enemies.size())) return;
    // Held by value, so the record stays usable after remove_at and while hooks change the list.
    const plume::Variant slot = enemies[static_cast<size_t>(index)];
    if (!slot.is_dictionary()) {
        enemies.remove_at(static_cast<size_t>(index));
        return;
    }
    const Dictionary e = slot.dict();
    const std::string kind = text(e, kType, "");
    const Vector2 pos = point(e, kPos, player_pos);

    // A revive trial kill counts only towards the trial: it leaves before the run counts, credits,
    // reports and patrol progress.
    if (flag(e, "revive_trial")) {
        revive_trial_kills += 1;
        add_floater("HELL INCIDENT CLOSED", above(pos, 42), Color::from_hex("#ef7b6b"), 0.55, false);
        enemies.remove_at(static_cast<size_t>(index));
        return;
    }

    // Runs first, while the threat is still in the list and before its kill is counted.
    if (is_expedition_run()) expedition_on_enemy_killed(e);
    count_kill(*this, e, kind);
    pay_kill_bonuses(*this, e);
    drop_kill_reports(*this, e, kind, pos);
    announce_kill(*this, e, kind);

    const bool boss = flag(e, kBoss);
    // Support bosses and the assistant do not end a patrol boss phase. They do not count as wave
    // kills either, if flagged as bosses, since that branch asks for a threat that is no boss.
    const bool primary_boss = boss && !flag(e, "boss_support") && kind != "qs_assistant";
    const int64_t now = index_of(enemies, e);
    // With -1 a hook has already taken the record out, and removing by the old index would delete
    // another threat.
    if (now >= 0) enemies.remove_at(static_cast<size_t>(now));

    // Comes after the removal, so the boss hook no longer finds the defeated threat in the list.
    if (patrol_wave_mode_enabled()) {
        if (primary_boss && patrol_wave_phase == "boss") patrol_wave_on_boss_defeated();
        else if (!boss && patrol_wave_phase == "wave") patrol_wave_kills += 1;
    }
}

void RuntimeCombat::update_reports(double delta) {
    if (mp_game_active) return;  // the server's reports arrive with its snapshots
    int64_t collected = 0;
    double total = 0.0;
    Vector2 last_pos;
    const double radius_sq = pickup_radius * pickup_radius;

    // Backwards so that removals shift only visited entries, and with a signed index so that the
    // loop can end below 0.
    for (int64_t i = static_cast<int64_t>(reports.size()) - 1; i >= 0; --i) {
        if (i >= static_cast<int64_t>(reports.size())) continue;
        const plume::Variant slot = reports[static_cast<size_t>(i)];
        if (!slot.is_dictionary()) {
            reports.remove_at(static_cast<size_t>(i));
            continue;
        }
        Dictionary r = slot.dict();
        if (!in_room(r, current_room, current_room)) continue;  // another room's reports wait for the officer

        const double life = num(r, "life", 0.0) - delta;
        r["life"] = life;
        r["phase"] = num(r, kPhase, 0.0) + 4.0 * delta;

        Vector2 pos = point(r, kPos, player_pos);
        const double dx = double(player_pos.x) - pos.x, dy = double(player_pos.y) - pos.y;
        const double d_sq = dx * dx + dy * dy;
        if (d_sq < radius_sq) {
            // The floor of 0.001 avoids a division by zero when the report lies exactly on the
            // officer.
            const double d = std::max(0.001, std::sqrt(d_sq));
            // The pull strengthens as the report nears: with a pickup radius of 100, it moves at
            // 220 a second at the rim and at 220 + 5 * 60 = 520 when 40 away.
            const double step = (220.0 + 5.0 * (pickup_radius - d)) * delta;
            const Vector2 moved(static_cast<float>(pos.x + dx / d * step), static_cast<float>(pos.y + dy / d * step));
            // A wall between the report and the officer holds it where it lies.
            if (!is_position_blocked_in_room(moved, 4.0, current_room)) {
                pos = moved;
                r[kPos] = pos;
            }
        }

        // Measured again after the pull, so a report drawn into reach is collected in the same
        // step. This test also precedes the expiry test: a report in reach still pays on the step
        // its life ends.
        const double cx = double(player_pos.x) - pos.x, cy = double(player_pos.y) - pos.y;
        if (cx * cx + cy * cy < REPORT_COLLECT_RADIUS_SQ) {
            collected += 1;
            total += num(r, "value", 1.0);
            last_pos = pos;
            reports.remove_at(static_cast<size_t>(i));
        } else if (life <= 0.0) {
            reports.remove_at(static_cast<size_t>(i));
        }
    }
    if (collected == 0) return;

    // Paid once for the whole step, so collecting many reports together makes a single gain_xp
    // call and opens at most one level-up.
    gain_xp(total * xp_mult);
    onboarding_note_reports(collected);
    if (selected_game_mode == "postal") {
        const double before = bloodlust;
        bloodlust = std::min(100.0, bloodlust + BLOODLUST_REPORT_RESTORE * static_cast<double>(collected));
        // The notice shows what was really gained under the cap of 100: from 99.8 the rise is 0.2,
        // which rounds to 0 and shows nothing.
        const int64_t rise = static_cast<int64_t>(std::round(bloodlust - before));
        if (rise > 0)
            add_floater(plume::fmt("BLOODLUST +%d%% // %d REPORT%s FILED", rise, collected, collected == 1 ? "" : "S"),
                        above(last_pos, 34), Color::from_hex("#ef7b6b"), 0.75, false);
    }
    // Limits the sound when reports arrive in quick succession. The experience above is paid
    // whether or not it plays.
    if (pickup_sound_cd <= 0.0) {
        play_sfx("pickup", -18.0);
        pickup_sound_cd = 0.075;
    }
}

void RuntimeCombat::gain_xp(double amount) {
    // A single NaN added to xp would stay there through every later gain.
    if (!std::isfinite(amount)) return;
    xp += amount;
    if (selected_game_mode == "story") return;  // story levels offer no upgrades
    // Experience is banked before this return, so what arrives while a choice is open is not lost.
    if (xp < xp_next || upgrade_open) return;

    // One level a call: the rest waits for the choice, which takes the next.
    take_level_up();
}

}  // namespace marrowby
