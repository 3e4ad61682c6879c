// The two ends of an expedition that pass through here: the extraction that completes the run once
// and counts it in the save, and the failure of the objective. The lobby host tells its peers.
#include <string>

#include "plume/format.hpp"
#include "game/protocol/marrowby_protocol.hpp"
#include "runtime/expedition/runtime_expedition.hpp"
#include "runtime/session/save_values.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

using plume::Dictionary;
using plume::Variant;

namespace {

// Ties a map to the save counter it raises and to the text shown when it is completed.
struct MapCompletion {
    const char* map;
    const char* counter;
    const char* line;
};

const MapCompletion COMPLETIONS[] = {
    {"egyptian_tomb", "egypt_expeditions_completed", "TOMB OF TUMA-KA COMPLETE // SUN DISC SECURED AND RETURNED."},
    {"sunken_ship", "underwater_expeditions_completed",
     "ABYSSAL WRECK COMPLETE // DIAMOND SECURED // DIVE BELL EXTRACTED."},
    {"lunar_outpost", "space_expeditions_completed",
     "MOONSHIFT OUTPOST COMPLETE // RESCUE SIGNAL CONFIRMED // TEAM EXTRACTED."},
    {"paranormal_archive", "paranormal_expeditions_completed",
     "PARANORMAL ARCHIVE 9 COMPLETE // CONTAINMENT STABLE // RESPONSE TEAM EXTRACTED."},
    {"expedition_gauntlet", "gauntlet_expeditions_completed",
     "INCIDENT GAUNTLET COMPLETE // FOUR TRIALS CLEARED // FINAL EXTRACTION CONFIRMED."},
};

// Null means the map has no row; both callers have their own fallback for that.
const MapCompletion* completion_of(const std::string& map) {
    for (const MapCompletion& c : COMPLETIONS)
        if (map == c.map) return &c;
    return nullptr;
}

// Granted for each completion, with the run's secret bonus on top: a secret_bonus of 150 gives a
// completion_bonus of 850.
constexpr int64_t COMPLETION_BASE_BONUS = 700;

}  // namespace

// The flag is set before anything is counted, so further calls do nothing until it is cleared
// elsewhere.
void RuntimeExpedition::expedition_record_local_completion() {
    if (expedition_local_completion_recorded) return;
    expedition_local_completion_recorded = true;
    const MapCompletion* c = completion_of(selected_map);
    // A map without a row is counted under the Egyptian counter, so a new map needs a row of its
    // own in COMPLETIONS.
    const char* counter = c ? c->counter : "egypt_expeditions_completed";
    Dictionary stats = save_values::stats_record(save_data);
    stats.set("expedition_wins", stats.get("expedition_wins", 0).as_int() + 1);
    stats.set(counter, stats.get(counter, 0).as_int() + 1);
}

// Maps without a row get a line built from the name in their definition, or from EXPEDITION when
// that name is empty or not a string.
std::string RuntimeExpedition::expedition_completion_text() {
    if (const MapCompletion* c = completion_of(selected_map)) return c->line;
    const Variant name = expedition_map_definition().get("name", "");
    const std::string shown = name.is_string() && !name.str().empty() ? name.str() : std::string("EXPEDITION");
    return plume::fmt("%s COMPLETE // EXTRACTION CONFIRMED.", shown.c_str());
}

// The completed flag makes a second call harmless. The order matters: flag and bonus go into
// expedition_state before the payload is built from it, so the message carries both, and end_run
// comes last.
void RuntimeExpedition::expedition_complete() {
    if (expedition_state.get("completed", false).booleanize()) return;
    expedition_state.set("completed", true);
    // A value that cannot be read as an integer counts as no bonus.
    const int64_t secret_bonus = save_values::integer(expedition_state.get("secret_bonus", 0)).value_or(0);
    expedition_state.set("completion_bonus", COMPLETION_BASE_BONUS + secret_bonus);
    expedition_record_local_completion();
    // The same field carries the closing text for success and for failure.
    run_failure_reason = expedition_completion_text();
    if (mp_game_active && mp_is_host)
        mp_send(
            protocol::GameMessage{protocol::ExpeditionComplete{Variant(mp_build_expedition_state_payload())}}.encode());
    end_run(true);
}

void RuntimeExpedition::expedition_fail(const std::string& reason) {
    // The first end of a run decides it; a later failure finds the summary showing.
    if (screen != "game") return;
    run_failure_reason = reason;
    // The message is built and sent before end_run, while the expedition state is still the one
    // the run ended with.
    if (mp_game_active && mp_is_host)
        mp_send(protocol::GameMessage{protocol::ExpeditionFailed{reason, Variant(mp_build_expedition_state_payload())}}
                    .encode());
    end_run(false);
}

Dictionary RuntimeExpedition::mp_build_expedition_state_payload() {
    const Variant encoded = mp_encode_variant(expedition_state);
    // If the encoded state is not a dictionary, an empty one is sent in its place, so the payload
    // always has the same type.
    return encoded.is_dictionary() ? encoded.as_dictionary() : Dictionary();
}

}  // namespace marrowby
