// The content pack's special items: a pulse on a cool-down from the loadout's special slot, the
// slow, mark and daze a pulse leaves on threats, the HUD's status text and the pulse ring.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/content_megapack.hpp"
#include "game/protocol/marrowby_protocol.hpp"
#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/content/runtime_content.hpp"

namespace marrowby {

namespace {

// Fires the special slot's pack item by itself whenever its cool-down reaches zero. The update
// lowers three timers (cool-down, override burst, ring), looks up the slot's item, then restarts
// the cool-down and hands over to that item's pulse. Two of the pulses walk the enemies near the
// player and leave slow, mark or daze through one shared function, which also sends the effect out
// in a multiplayer game; the third only starts the burst timer. Each pulse sets the colour and
// label that the ring drawing uses while content_equipment_fx runs.
constexpr double RING_SECONDS = 0.72;
constexpr double RING_MIN_RADIUS = 58.0;
constexpr double RING_MAX_RADIUS = 330.0;
constexpr double NIGHT_AUDITOR_COOLDOWN_MULT = 0.9;

constexpr double BEACON_RANGE = 285.0;
constexpr double BEACON_SLOW = 4.0;
constexpr double BEACON_MARK = 7.0;

constexpr double PROJECTOR_RANGE = 310.0;
constexpr double PROJECTOR_SLOW = 1.8;
constexpr double PROJECTOR_DAZE = 1.15;
constexpr double PROJECTOR_DAMAGE = 38.0;
constexpr double PROJECTOR_STATUS_CUT = 2.5;
constexpr double PROJECTOR_DAZE_CUT = 0.75;

constexpr double OVERRIDE_BURST = 5.0;

const plume::Vector2 NOTICE_POS(640, 190);

const char* const PACK_ITEMS[] = {"incident_beacon", "containment_projector", "executive_override"};

bool is_pack_item(const std::string& item) {
    return std::find(std::begin(PACK_ITEMS), std::end(PACK_ITEMS), item) != std::end(PACK_ITEMS);
}

// With 0.0 as the first argument, a NaN difference also comes out as 0.0, because the comparison
// inside std::max fails.
double lowered(double value, double delta) { return std::max(0.0, value - delta); }

}  // namespace

// A missing loadout, a missing entry or a value that is not a string gives an empty name, which
// matches no pack item.
std::string RuntimeContent::special_slot_item() {
    const plume::Variant& loadout = save_data.get("loadout");
    if (!loadout.is_dictionary()) return {};
    const plume::Variant* item = loadout.dict().find("special");
    return item != nullptr && item->is_string() ? item->str() : std::string();
}

// The beacon, like an id not named here, takes the 10 second default. For the night_auditor the
// three items come to 9.0, 7.2 and 14.4 seconds.
double RuntimeContent::content_equipment_base_cooldown(const std::string& item_id) {
    double cooldown = 10.0;
    if (item_id == "containment_projector") cooldown = 8.0;
    if (item_id == "executive_override") cooldown = 16.0;
    if (content_current_officer_id() == "night_auditor") cooldown *= NIGHT_AUDITOR_COOLDOWN_MULT;
    return cooldown;
}

// Effects do not add up: each timer keeps the longer of what is left and what is new, so passing 0
// for one leaves it as it was. Writing the slow and mark keys is also what makes
// count_down_content_marks start work on a threat outside the pack.
void RuntimeContent::content_apply_enemy_effect(int64_t index, double slow_seconds, double mark_seconds,
                                                double daze_seconds) {
    if (index < 0 || index >= static_cast<int64_t>(enemies.size())) return;
    const plume::Variant& slot = enemies[static_cast<size_t>(index)];
    if (!slot.is_dictionary()) return;
    plume::Dictionary enemy = slot.dict();
    // Non-finite seconds from a caller must not leave a timer that never runs out.
    const auto finite = [](double s) { return std::isfinite(s) ? s : 0.0; };
    // A projector's 1.8 seconds on a threat with 3.0 seconds of beacon slow left changes nothing.
    enemy.set("content_slow_timer", std::max(enemy.get("content_slow_timer", 0.0).as_float(), finite(slow_seconds)));
    const double mark = std::max(enemy.get("incident_mark_timer", 0.0).as_float(), finite(mark_seconds));
    enemy.set("incident_mark_timer", mark);
    // The flag repeats the timer's state for readers such as draw_content_enemy, so the two must
    // be written together.
    enemy.set("incident_marked", mark > 0.0);
    // The multiplier scales only the daze: at 0.5, 1.15 seconds would become 0.575, and that
    // scaled value is what is compared and sent.
    const double daze = std::max(0.0, finite(daze_seconds)) * enemy_control_duration_multiplier(enemy);
    if (daze > enemy.get("dazed", 0.0).as_float()) enemy.set("dazed", daze);
    if (mp_game_active) {
        protocol::EnemyEffect effect;
        effect.uid = enemy.get("uid", -1).as_int(-1);
        effect.dazed = daze;
        effect.lit_close = 0.0;
        effect.content_slow = slow_seconds;
        effect.incident_mark = mark_seconds;
        mp_send(protocol::GameMessage{effect}.encode());
    }
}

void RuntimeContent::update_content_equipment(double delta) {
    content_equipment_cooldown = lowered(content_equipment_cooldown, delta);
    content_equipment_active_timer = lowered(content_equipment_active_timer, delta);
    content_equipment_fx = lowered(content_equipment_fx, delta);

    // Only the loadout's own special slot pulses; a pack item in an extra prestige slot does not.
    const std::string item = special_slot_item();
    // Clearing the cool-down here means a pack item put into the slot later pulses on its first
    // update. Changing straight from one pack item to another keeps the remaining wait. The ring
    // timer is left alone so a ring already showing can finish.
    if (!is_pack_item(item)) {
        content_equipment_cooldown = 0.0;
        content_equipment_active_timer = 0.0;
        return;
    }
    if (content_equipment_cooldown > 0.0) return;
    content_equipment_cooldown = content_equipment_base_cooldown(item);
    content_equipment_fx = RING_SECONDS;
    // The last branch stands for executive_override only because is_pack_item has filtered the
    // rest; a new entry in PACK_ITEMS needs its own branch here.
    if (item == "incident_beacon") pulse_incident_beacon();
    else if (item == "containment_projector") pulse_containment_projector();
    else pulse_executive_override();
    play_sfx("radio", -11.0);
}

// Reaches every threat in range, whether or not it belongs to the pack. With none in range the
// notice still appears, with a count of 0, and the cool-down is spent.
void RuntimeContent::pulse_incident_beacon() {
    content_equipment_fx_color = plume::Color::from_hex("#79d7d0");
    content_equipment_fx_label = "INCIDENT BEACON";
    int64_t marked = 0;
    for (int64_t i = 0; i < static_cast<int64_t>(enemies.size()); ++i) {
        if (!enemy_within_pulse(i, BEACON_RANGE)) continue;
        content_apply_enemy_effect(i, BEACON_SLOW, BEACON_MARK, 0.0);
        ++marked;
    }
    add_floater(plume::format("INCIDENT BEACON // %d THREATS MARKED", {marked}), NOTICE_POS, content_equipment_fx_color,
                1.0, true);
}

void RuntimeContent::pulse_containment_projector() {
    content_equipment_fx_color = plume::Color::from_hex("#ba8cff");
    content_equipment_fx_label = "CONTAINMENT PULSE";
    int64_t disrupted = 0;
    // The hit never removes a threat, so the indices stay valid through the walk.
    for (int64_t i = 0; i < static_cast<int64_t>(enemies.size()); ++i) {
        // This test must stay first: it rejects slots that are not dictionaries, and the next line
        // calls dict() without checking.
        if (!enemy_within_pulse(i, PROJECTOR_RANGE)) continue;
        if (!content_is_paranormal_threat(enemies[static_cast<size_t>(i)].dict())) continue;
        content_apply_enemy_effect(i, PROJECTOR_SLOW, 0.0, PROJECTOR_DAZE);
        deal_enemy_damage(i, PROJECTOR_DAMAGE);
        ++disrupted;
    }
    // Walks a separate list of keys because the loop erases entries from player_status_effects.
    const plume::Array effect_ids = player_status_effects.keys();
    for (const plume::Variant& id : effect_ids) {
        plume::Variant* effect = player_status_effects.find(id);
        if (effect == nullptr || !effect->is_dictionary()) continue;
        plume::Dictionary status = effect->dict();
        // An effect with 4.5 seconds left drops to 2.0; one with 2.5 or less is removed.
        const double remaining = status.get("remaining", 0.0).as_float() - PROJECTOR_STATUS_CUT;
        if (remaining > 0.0) status.set("remaining", remaining);
        else player_status_effects.erase(id);
    }
    player_dazed_timer = lowered(player_dazed_timer, PROJECTOR_DAZE_CUT);
    add_floater(plume::format("CONTAINMENT PULSE // %d THREATS DISRUPTED", {disrupted}), NOTICE_POS,
                content_equipment_fx_color, 1.0, true);
}

void RuntimeContent::pulse_executive_override() {
    content_equipment_fx_color = plume::Color::from_hex("#efc85e");
    content_equipment_fx_label = "EXECUTIVE OVERRIDE";
    // The burst covers the first 5 seconds of the item's wait, as both timers start in the same
    // update.
    content_equipment_active_timer = OVERRIDE_BURST;
    add_floater("EXECUTIVE OVERRIDE // ALL SYSTEMS AUTHORIZED", NOTICE_POS, content_equipment_fx_color, 1.2, true);
}

// The index must be valid, as it is not checked here. An enemy without a room counts as being in
// the current one, and the distance runs to its position, so its radius does not extend the reach.
bool RuntimeContent::enemy_within_pulse(int64_t index, double range) {
    const plume::Variant& slot = enemies[static_cast<size_t>(index)];
    if (!slot.is_dictionary()) return false;
    const plume::Dictionary& enemy = slot.dict();
    if (enemy.get("room", current_room).as_string() != current_room) return false;
    const plume::Vector2 pos = enemy.get("pos", plume::Vector2()).as_vector2();
    return double(pos.distance_to(player_pos)) <= range;
}

std::string RuntimeContent::content_equipment_status_text() {
    const std::string item = special_slot_item();
    if (!is_pack_item(item)) return {};
    // During the burst its remaining time hides the cool-down, which is running underneath.
    if (item == "executive_override" && content_equipment_active_timer > 0.0)
        return plume::format("OVERRIDE %.1fs", {content_equipment_active_timer});
    // These items' short names are their full names.
    const std::string name =
        content_megapack ? content_megapack->item_definition(item).get("name", item).as_string() : item;
    return plume::format("%s %.1fs", {name, content_equipment_cooldown});
}

void RuntimeContent::draw_content_equipment_fx() {
    if (draw_canvas == nullptr || !(content_equipment_fx > 0.0)) return;
    // Falls from 1 to 0 as the ring ages, so the radius grows while the colour fades: after 0.36
    // seconds r is 0.5, the radius 194 and the arc's alpha 0.4. The size is the same for all items
    // and does not show their actual range.
    const float r = float(std::clamp(content_equipment_fx / RING_SECONDS, 0.0, 1.0));
    const float radius = float(RING_MAX_RADIUS + (RING_MIN_RADIUS - RING_MAX_RADIUS) * r);
    const plume::Color c = content_equipment_fx_color;
    draw_canvas->draw_circle(player_pos, radius, plume::Color(c, 0.05f * r));
    draw_canvas->draw_arc(player_pos, radius, 0.0f, float(2.0 * M_PI), 72, plume::Color(c, 0.8f * r), 4.0f);
    draw_canvas->draw_string(player_pos + plume::Vector2(-115, -78), content_equipment_fx_label, 11, c,
                             plume::TextAlign::CENTER, 230.0f);
}

}  // namespace marrowby
