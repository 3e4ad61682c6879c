// Crates (code from headquarters or bolt cutters), their rewards and drops, the reward of a fixed
// incident, and the client's side of the server's crate receipts. Every credit goes into the save
// the moment it is earned.
#include <algorithm>
#include <cmath>

#include "runtime/service_hotel/runtime_service_hotel.hpp"
#include "plume/format.hpp"

namespace marrowby {

namespace {

// Progress is kept in seconds of standing near the crate, so this is both the waiting time and the
// full mark for the percentage.
constexpr double CRATE_UNLOCK_SECONDS = 2.5;
// Seconds of progress lost per second away from the crate. Leaving at 2.0 seconds takes 8 seconds
// to lose it all, so a short step away costs little.
constexpr double CRATE_PROGRESS_DECAY = 0.25;
// Matches the top of the roll in open_crate, so a receipt cannot pay more than a crate opened
// locally.
constexpr int64_t RECEIPT_MAX_CREDITS = 110;
constexpr size_t SAVED_RECEIPTS_KEPT = 256;
const plume::Color CRATE_TEXT_COLOR = plume::Color::from_hex("#e4e976");

// A missing key counts as zero. This changes the save in memory only; the caller has to follow
// with save_game.
void add_save_int(plume::Dictionary& save, const char* key, int64_t amount) {
    save.set(key, save.get(key, 0).as_int() + amount);
}

// Rounded down and capped, so 1.24 of 2.5 seconds shows 49% and 100% appears only when the crate
// is ready.
int64_t crate_percent(double progress) {
    return static_cast<int64_t>(std::floor(100.0 * std::min(1.0, progress / CRATE_UNLOCK_SECONDS)));
}

// The crate the officer opens drops one of these, by one uniform draw.
struct DropRow {
    // Exclusive upper bound of the draw. Bounds are cumulative, so rows must stay in ascending
    // order, and a row's chance is the gap to the row before it.
    double below;
    const char* kind;
};
// Creatine, for example, covers 0.16 to 0.29 and so has 13%. The 7% above the last bound belongs
// to the handcuffs that open_crate starts with.
constexpr DropRow CRATE_DROPS[] = {
    {0.16, "coffee"},  {0.29, "creatine"},   {0.43, "donut"},       {0.56, "pink_doughnut"},
    {0.68, "slushie"}, {0.78, "shift_chew"}, {0.87, "police_call"}, {0.93, "steroid"},
};

}  // namespace

// ---- bolt cutters ----

int64_t RuntimeServiceHotel::get_bolt_cutter_count() {
    // A missing or malformed record and a negative count all read as zero, so callers can rely on
    // a number that is never below zero.
    const plume::Variant& consumables = save_data.get("consumables");
    if (!consumables.is_dictionary()) return 0;
    return std::max<int64_t>(0, consumables.dict().get("bolt_cutters", 0).as_int());
}

// The cutters must be in either hand and at least one must be left. An equipped slot with an empty
// stock does not count.
bool RuntimeServiceHotel::has_bolt_cutters() {
    const plume::Variant& loadout = save_data.get("loadout");
    if (!loadout.is_dictionary()) return false;
    const bool equipped = loadout.dict().get("left", "").as_string() == "bolt_cutters" ||
                          loadout.dict().get("right", "").as_string() == "bolt_cutters";
    return equipped && get_bolt_cutter_count() >= 1;
}

void RuntimeServiceHotel::consume_bolt_cutter() {
    // The remaining count is worked out before the slot is touched, and it stops at zero. A
    // malformed record is then replaced by an empty one, and the use is saved at once.
    const int64_t left = std::max<int64_t>(0, get_bolt_cutter_count() - 1);
    plume::Variant& consumables = save_data["consumables"];
    if (!consumables.is_dictionary()) consumables = plume::Dictionary();
    plume::Dictionary record = consumables.as_dictionary();
    record.set("bolt_cutters", left);
    save_game();
}

// ---- crates ----

void RuntimeServiceHotel::update_crates(double delta) {
    const plume::Variant& entry = room_crates.get(current_room);
    if (!entry.is_array()) return;
    // A handle on the room's list: records are edited in place, so the state sees every change.
    const plume::Array crates = entry.arr();

    if (mp_game_active) {
        // The server unlocks shared crates; the client only shows its progress.
        if (!mp_local_player_can_act()) return;
        // Stops at the first unopened crate in reach, so just one status is shown. The record is
        // never written here, and both progress and opening are left to the server.
        for (size_t i = 0; i < crates.size(); ++i) {
            if (!crates[i].is_dictionary()) continue;
            const plume::Dictionary& crate = crates[i].dict();
            if (crate.get("opened", false).booleanize()) continue;
            if (player_pos.distance_to(crate.get("pos").as_vector2()) > INTERACTION_RANGE) continue;
            crate_status_text = plume::fmt("GETTING THE CODE... %d%% \u00b7 STAY NEARBY",
                                           crate_percent(crate.get("progress", 0.0).as_float()));
            return;
        }
        return;
    }

    // Alone, every unopened crate is advanced or decayed in each update. With two in reach both
    // make progress, and the later one in the list sets the status text.
    for (size_t i = 0; i < crates.size(); ++i) {
        if (!crates[i].is_dictionary()) continue;
        plume::Dictionary crate = crates[i].dict();
        if (crate.get("opened", false).booleanize()) continue;
        const plume::Vector2 pos = crate.get("pos").as_vector2();
        double progress = crate.get("progress", 0.0).as_float();
        if (player_pos.distance_to(pos) <= INTERACTION_RANGE) {
            if (has_bolt_cutters()) {
                // Charges for a cutter only when there is still waiting to skip. Progress is then
                // set to full and the crate opens in the same pass, so one crate costs one cutter.
                if (progress < CRATE_UNLOCK_SECONDS) {
                    consume_bolt_cutter();
                    add_floater(plume::fmt("BOLT CUTTER USED // %d LEFT", get_bolt_cutter_count()),
                                pos - plume::Vector2(0, 62), plume::Color::from_hex("#77d5dd"), 0.9);
                }
                progress = CRATE_UNLOCK_SECONDS;
                crate_status_text = "BOLT CUTTERS: CORPORATE OVERRIDE";
            } else {
                progress += delta;
                crate_status_text = plume::fmt("GETTING CODE FROM HEADQUARTERS... %d%%", crate_percent(progress));
            }
            crate.set("progress", progress);
            if (progress >= CRATE_UNLOCK_SECONDS) {
                // Marked before the reward is paid. Later updates skip opened crates, so the
                // reward cannot be paid twice.
                crate.set("opened", true);
                open_crate(pos);
            }
        } else {
            crate.set("progress", std::max(0.0, progress - CRATE_PROGRESS_DECAY * delta));
        }
    }
}

// Pays the credits and drops one pickup beside the crate. It does nothing in a shared game, where
// the credits arrive through mp_apply_crate_reward instead.
void RuntimeServiceHotel::open_crate(plume::Vector2 pos) {
    if (mp_game_active) return;
    const int64_t credits = rng.randi_range(35, 110);
    add_save_int(save_data, "credits", credits);
    run_crate_credits += credits;
    save_game();
    play_sfx("levelup", -8.0);
    add_floater(plume::fmt("CRATE OPEN // +%d CREDITS", credits), pos - plume::Vector2(0, 30), CRATE_TEXT_COLOR, 1.0);

    const double r = rng.randf();
    // Stands when the draw passes every row. A draw of 0.30 is above 0.29 and below 0.43 and gives
    // a donut; 0.95 leaves the handcuffs.
    std::string kind = "handcuffs";
    for (const DropRow& row : CRATE_DROPS) {
        if (r < row.below) {
            kind = row.kind;
            break;
        }
    }
    spawn_pickup(kind, pos + plume::Vector2(26, 0));
}

void RuntimeServiceHotel::mp_apply_crate_reward(plume::Dictionary payload) {
    if (!mp_game_active || mp_client_id.empty()) return;
    const std::string opener = payload.get("opener_id", "").as_string();
    const std::string match_id = payload.get("match_id", "").as_string();
    const std::string crate_uid = payload.get("crate_uid", "").as_string();
    // Receipts for other players and incomplete ones are dropped before anything is recorded. All
    // three ids are needed to build a key that tells one crate of one match from another.
    if (opener != mp_client_id || match_id.empty() || crate_uid.empty()) return;

    const std::string key = opener + "|" + match_id + "|" + crate_uid;
    // The server repeats receipts in later state packets: each is looked at once per run...
    if (mp_claimed_crate_rewards.has(key)) return;
    mp_claimed_crate_rewards.set(key, true);

    // ...and credited once across runs and restarts.
    const plume::Variant& saved = save_data.get("multiplayer_crate_receipts");
    // Works on a copy, so the early returns below leave the saved list as it was.
    plume::Array receipts = saved.is_array() ? saved.arr().duplicate() : plume::Array();
    if (receipts.has(key)) return;

    // A receipt of 500 pays 110, and a negative one becomes zero. Zero pays nothing and is not
    // added to the saved list.
    const int64_t credits = std::clamp<int64_t>(payload.get("credits", 0).as_int(), 0, RECEIPT_MAX_CREDITS);
    if (credits == 0) return;

    // New keys go to the end and old ones leave from the front, so the most recent 256 are
    // remembered. The key and the credits are both set before the one save, which writes them
    // together.
    receipts.push_back(key);
    while (receipts.size() > SAVED_RECEIPTS_KEPT) receipts.remove_at(0);
    save_data.set("multiplayer_crate_receipts", receipts);
    add_save_int(save_data, "credits", credits);
    run_crate_credits += credits;
    save_game();
    play_sfx("levelup", -8.0);

    const std::string text = plume::fmt("CRATE OPEN \u00b7 +%d CREDITS", credits);
    // A receipt without a room counts as the current one, and without coordinates it falls back to
    // the officer's position. For a crate in another room its position means nothing here, so the
    // text goes to a fixed spot.
    const std::string room = payload.get("room", current_room).as_string();
    if (room == current_room) {
        const plume::Vector2 at(payload.get("x", player_pos.x).as_float(), payload.get("y", player_pos.y).as_float());
        add_floater(text, at - plume::Vector2(0, 30), CRATE_TEXT_COLOR, 1.0);
    } else {
        add_floater(text, plume::Vector2(640, 185), CRATE_TEXT_COLOR, 1.0, true);
    }
}

// ---- incidents ----

void RuntimeServiceHotel::complete_map_incident(plume::Dictionary incident) {
    const int64_t credits = rng.randi_range(25, 70);
    add_save_int(save_data, "credits", credits);
    run_incident_credits += credits;
    run_incidents_fixed += 1;
    save_game();
    play_sfx("levelup", -10.0);
    // A record without a type counts as a light, and any other type is announced as a window.
    const bool light = incident.get("type", "broken_light").as_string() == "broken_light";
    add_floater(plume::fmt("%s // +%d CREDITS", light ? "LIGHT RESTORED" : "WINDOW SECURED", credits),
                incident.get("pos").as_vector2() - plume::Vector2(0, 42), CRATE_TEXT_COLOR, 1.1);
}

}  // namespace marrowby
