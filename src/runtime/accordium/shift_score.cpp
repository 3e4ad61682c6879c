// The renovation-site shift's own score, rating and credit bonus, fixed once at the run end.
#include <algorithm>
#include <cmath>

#include "runtime/accordium/runtime_accordium.hpp"

namespace marrowby {

using plume::Dictionary;

// Each limit is inclusive and they are tested from the top down, so exactly 3200 is an "A" and
// 3199 a "B". Without a victory the score is ignored.
std::string RuntimeAccordium::accordium_shift_rating(int64_t score, bool victory) {
    if (!victory) return "INCOMPLETE";
    if (score >= 4000) return "S";
    if (score >= 3200) return "A";
    if (score >= 2400) return "B";
    if (score >= 1700) return "C";
    return "D";
}

Dictionary RuntimeAccordium::accordium_calculate_shift_score(bool victory) {
    const Dictionary& s = accordium_state;
    // Leaving early costs a victory 550 points: it earns 200 here instead of 500 and misses the
    // 250 added near the end.
    const bool early = s.get_bool("early_departure");
    int64_t score = 0;
    if (victory) score += early ? 200 : 500;
    score += 150 * s.get_int("tasks_completed");
    score += 50 * s.get_int("life_tasks_completed");
    score += 50 * s.get_int("photos_completed");
    if (s.get_bool("doors_rearmed")) score += 200;
    if (s.get_bool("fire_alarm_silenced")) score += 150;
    if (s.get_bool("access_improvised")) score += 200;
    if (s.get_bool("inspection_done")) score += 400;
    // The escort bonus depends on the inspection itself, so a stray perfect flag without a
    // finished inspection earns nothing.
    if (s.get_bool("inspection_done") && s.get_bool("inspection_perfect_escort")) score += 100;
    if (s.get_bool("bird_rescue_done")) score += 250;
    if (s.get_bool("wolf_started")) score += 300;
    if (s.get_bool("paranormal_started")) score += 450;
    if (s.get_bool("doors_rearmed") && !s.get_bool("homeless_spawned")) score += 100;
    score -= 100 * s.get_int("pee_accidents");
    if (s.get_bool("stained")) score -= 150;
    if (s.get_bool("homeless_spawned")) score -= 350;
    // The loss costs four points a unit up to a ceiling: 100 units cost 400, and from 163 units on
    // the cost stays at 650.
    score -= std::min<int64_t>(650, 4 * s.get_int("theft_loss"));
    if (victory && !early) score += 250;
    // The floor comes before the bonus and the rating, so neither sees a negative score.
    score = std::max<int64_t>(0, score);

    int64_t bonus = 0;
    // A score of 3000 gives 3000 / 24 = 125 credits. The cap of 240 is reached at about 5750
    // points, and a lost shift pays no bonus.
    if (victory) bonus = std::clamp<int64_t>(int64_t(std::llround(double(score) / 24.0)), 0, 240);
    return Dictionary{{"score", score}, {"rating", accordium_shift_rating(score, victory)}, {"bonus", bonus}};
}

Dictionary RuntimeAccordium::accordium_finalize_shift_score(bool victory) {
    // The first call decides. Later calls return the stored figures even with a different victory
    // argument, which keeps the completed-shift stat from being raised twice.
    if (accordium_state.get("score_finalized", false).booleanize()) {
        std::string rating = accordium_state.get("shift_rating", "").as_string();
        if (rating.empty()) rating = "INCOMPLETE";
        return Dictionary{{"score", accordium_state.get("shift_score", 0).as_int()},
                          {"rating", rating},
                          {"bonus", accordium_state.get("score_bonus", 0).as_int()}};
    }
    const Dictionary result = accordium_calculate_shift_score(victory);
    accordium_state["score_finalized"] = true;
    accordium_state["shift_score"] = result.get("score", 0);
    accordium_state["shift_rating"] = result.get("rating", "");
    accordium_state["score_bonus"] = result.get("bonus", 0);
    if (victory) {
        accordium_raise_stat("accordium_shifts_completed");
        Dictionary stats = save_data["stats"].as_dictionary();
        stats["accordium_best_score"] =
            std::max(stats.get("accordium_best_score", 0).as_int(), result.get("score", 0).as_int());
        sync_achievements(true);
    }
    return result;
}

}  // namespace marrowby
