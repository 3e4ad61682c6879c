// The shift clock: the run's seconds told as game hours, night and day, and the zombie kinds'
// day/night pace.
#include <algorithm>
#include <cmath>

#include "plume/format.hpp"
#include "runtime/combat/runtime_combat.hpp"

namespace marrowby {

namespace {

constexpr double UNSECURED_SHIFT_SECONDS = 300.0;
constexpr double UNSECURED_START_HOUR = 8.0;
constexpr double UNSECURED_SHIFT_HOURS = 16.0;
constexpr double ACCORDIUM_SHIFT_HOURS = 13.0;
constexpr double UNARMED_SHIFT_HOURS = 8.0;
constexpr const char* EM_DASH = "\u2014";

// Into [0, 24), for any finite hour.
double wrap_hour(double hour) {
    // fmod keeps the sign of its input, so a negative hour needs a day added: -1 becomes 23, and
    // 25 becomes 1.
    const double w = std::fmod(hour, 24.0);
    return w < 0.0 ? w + 24.0 : w;
}

}  // namespace

// In these modes get_current_hour_float lets the clock run on past shift_length instead of
// stopping it there.
bool RuntimeCombat::is_endless_game_mode() {
    const std::string& mode = selected_game_mode;
    return mode == "endless" || mode == "unsecured" || mode == "backrooms" || mode == "postal";
}

double RuntimeCombat::get_mode_shift_hours() {
    // The accordium run is itself an unarmed run, so it must be tested before the plain unarmed
    // mode or it would get 8 hours instead of 13.
    if (is_accordium_run()) return ACCORDIUM_SHIFT_HOURS;
    if (selected_game_mode == "unarmed") return UNARMED_SHIFT_HOURS;
    if (selected_game_mode == "unsecured") return UNSECURED_SHIFT_HOURS;
    return STANDARD_SHIFT_GAME_HOURS;
}

double RuntimeCombat::get_unsecured_clock_hour(double seconds) {
    const double progress = std::clamp(seconds / UNSECURED_SHIFT_SECONDS, 0.0, 1.0);
    // Midnight for good once the morning-to-midnight run is over.
    if (progress >= 1.0) return 0.0;
    // After 150 seconds progress is 0.5 and the hour is 8 + 16 * 0.5 = 16. Night by is_night_hour
    // begins at hour 20, which is reached after 225 seconds.
    return UNSECURED_START_HOUR + UNSECURED_SHIFT_HOURS * progress;
}

double RuntimeCombat::get_unarmed_shift_duration_for(const std::string& difficulty_id) {
    if (difficulty_id == "weenie") return 900.0;
    if (difficulty_id == "understaffed") return 600.0;
    if (difficulty_id == "crime") return 480.0;
    if (difficulty_id == "mega") return 360.0;
    if (difficulty_id == "raid") return 300.0;
    if (difficulty_id == "nightmare_raid") return 240.0;
    // Any difficulty not named above gets twelve minutes.
    return 720.0;
}

double RuntimeCombat::get_unarmed_shift_duration() { return get_unarmed_shift_duration_for(selected_difficulty); }

double RuntimeCombat::get_current_hour_float() {
    // The unsecured mode has its own fixed clock and ignores the chosen start hour and
    // shift_length.
    if (selected_game_mode == "unsecured") return get_unsecured_clock_hour(elapsed);
    const double clock_seconds = is_endless_game_mode() ? elapsed : std::min(elapsed, shift_length);
    // Elapsed time is scaled to the mode's game hours: an unarmed shift from 20:00 has reached 20
    // + 4 = 24 at its half, which wraps to 0. The divisor is at least 1, so a zero shift_length
    // cannot divide by zero.
    const double hour = static_cast<double>(selected_shift_start_hour) +
                        clock_seconds * get_mode_shift_hours() / std::max(1.0, shift_length);
    // A broken clock reads as the start of the shift rather than poisoning every rule of the hour.
    return std::isfinite(hour) ? wrap_hour(hour) : wrap_hour(static_cast<double>(selected_shift_start_hour));
}

bool RuntimeCombat::is_night_hour(double hour) {
    if (!std::isfinite(hour)) return false;
    const double w = wrap_hour(hour + 24.0);
    // Night spans midnight, hence the "or": 20:00 is already night and 6:00 is day again.
    return w >= 20.0 || w < 6.0;
}

bool RuntimeCombat::is_zombie_family(const std::string& kind) {
    return kind == "zombie" || kind == "officer_zombie" || kind == "child_zombie" || kind == "zombie_dog_bulldog" ||
           kind == "zombie_dog_shepherd" || kind == "zombie_dog_hound" || kind == "hazmat_zombie";
}

// Zombie kinds are faster by night and slower by day; other kinds keep a neutral pace at any hour.
double RuntimeCombat::zombie_day_night_speed_multiplier(const std::string& kind) {
    if (!is_zombie_family(kind)) return 1.0;
    return is_night_hour(get_current_hour_float()) ? 1.22 : 0.78;
}

// A shorter cooldown is the harsher one, so night has the lower value; 0.72 is for kinds outside
// the family.
double RuntimeCombat::zombie_day_night_touch_cooldown(const std::string& kind) {
    if (!is_zombie_family(kind)) return 0.72;
    return is_night_hour(get_current_hour_float()) ? 0.58 : 0.88;
}

std::string RuntimeCombat::format_clock_hour(double hour) {
    const double wrapped = std::isfinite(hour) ? wrap_hour(hour + 24.0) : 0.0;
    // The remainder comes after rounding, because 23.995 hours round to 1440 minutes, which must
    // read 12:00 AM and not hour 24.
    const int64_t minutes = static_cast<int64_t>(std::round(wrapped * 60.0)) % 1440;
    const int64_t h = minutes / 60;
    const int64_t m = minutes % 60;
    // Hours 0 and 12 both show as 12; 13.5 gives 810 minutes and reads 1:30 PM.
    const int64_t shown = h % 12 == 0 ? 12 : h % 12;
    return plume::fmt("%d:%02d %s", shown, m, h < 12 ? "AM" : "PM");
}

std::string RuntimeCombat::get_shift_assignment_text() {
    const double start = static_cast<double>(selected_shift_start_hour);
    if (selected_game_mode == "unsecured") return plume::fmt("8:00 AM %s MIDNIGHT // THEN STAYS DARK", EM_DASH);
    if (selected_game_mode == "endless" || selected_game_mode == "postal")
        return plume::fmt("%s %s UNTIL RELIEF ARRIVES", format_clock_hour(start), EM_DASH);
    // The end hour may pass 24 here, since format_clock_hour wraps it: 22 plus 8 hours shows 6:00
    // AM.
    return plume::fmt("%s %s %s", format_clock_hour(start), EM_DASH, format_clock_hour(start + get_mode_shift_hours()));
}

}  // namespace marrowby
