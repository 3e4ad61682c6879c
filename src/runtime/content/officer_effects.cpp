// Officer effects of the content pack's officers and the executive override's burst.
#include "game/content_megapack.hpp"
#include "runtime/content/runtime_content.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

namespace {

constexpr double DIRECTOR_MOVE_MULT = 1.1;
constexpr double DIRECTOR_ACTION_MULT = 1.1;
constexpr double DIRECTOR_DAMAGE_MULT = 1.14;
constexpr double DIRECTOR_CHAIN_HIT_MULT = 1.08;
constexpr double MARSHAL_PARANORMAL_DAMAGE_MULT = 1.18;
constexpr double MARSHAL_STATUS_DURATION_MULT = 0.62;
constexpr double BURST_MOVE_MULT = 1.22;
constexpr double BURST_ACTION_MULT = 1.25;
constexpr double BURST_DAMAGE_MULT = 1.3;

}  // namespace

bool RuntimeContent::executive_override_burst_running() {
    // A positive timer alone is not enough: the override must also be equipped at the moment of
    // asking. The move, action and damage multipliers below ask afresh on each call, so the bonus
    // ends as soon as either condition fails.
    return content_equipment_active_timer > 0.0 && has_special_equipment("executive_override");
}

std::string RuntimeContent::content_current_officer_id() {
    // A missing key and a value that is not text both give "company", which matches no officer
    // tested below and so leaves the factors at 1.0.
    const plume::Variant id = save_data.get("selected_skin", "company");
    return id.is_string() ? id.str() : std::string("company");
}

double RuntimeContent::content_officer_move_multiplier() {
    double mult = content_current_officer_id() == "director_zero" ? DIRECTOR_MOVE_MULT : 1.0;
    // The burst stacks by multiplication and works for any officer: director_zero gets 1.1 * 1.22
    // = 1.342, the others 1.22.
    if (executive_override_burst_running()) mult *= BURST_MOVE_MULT;
    return mult;
}

double RuntimeContent::content_officer_action_multiplier() {
    double mult = content_current_officer_id() == "director_zero" ? DIRECTOR_ACTION_MULT : 1.0;
    if (executive_override_burst_running()) mult *= BURST_ACTION_MULT;
    return mult;
}

bool RuntimeContent::content_is_paranormal_threat(plume::Dictionary enemy) {
    const std::string kind = enemy.get("type", "").as_string();
    // These kinds need no content object. The two lookups after them are guarded against null, so
    // with neither object loaded only these three names count.
    if (kind == "ghost" || kind == "demon" || kind == "spectral_supervisor") return true;
    if (expedition_content && expedition_content->is_expedition_enemy(kind)) return true;
    return content_megapack && content_megapack->is_content_enemy(kind);
}

double RuntimeContent::content_officer_damage_multiplier(plume::Dictionary enemy) {
    const std::string officer = content_current_officer_id();
    double mult = 1.0;
    if (officer == "rift_marshal") {
        // Against other enemies the marshal keeps 1.0, but the burst below still applies. With it
        // running he deals 1.18 * 1.3 = 1.534 to a paranormal threat and 1.3 to the rest.
        if (content_is_paranormal_threat(enemy)) mult = MARSHAL_PARANORMAL_DAMAGE_MULT;
    } else if (officer == "director_zero") {
        mult = DIRECTOR_DAMAGE_MULT;
    }
    if (executive_override_burst_running()) mult *= BURST_DAMAGE_MULT;
    return mult;
}

double RuntimeContent::content_incoming_damage_multiplier(bool contributes_to_hit_chain) {
    return contributes_to_hit_chain && content_current_officer_id() == "director_zero" ? DIRECTOR_CHAIN_HIT_MULT : 1.0;
}

double RuntimeContent::content_status_duration_multiplier() {
    return content_current_officer_id() == "rift_marshal" ? MARSHAL_STATUS_DURATION_MULT : 1.0;
}

}  // namespace marrowby
