// A brand-new player's save record. Key order is part of the format: the saved JSON keeps it, and
// the loader merges a stored record onto this one, so a key an old file lacks keeps its default.
#include "runtime/state/runtime_state.hpp"

namespace marrowby {

namespace {

// Builds the stats block in stages because insertion order becomes key order. The loops write
// integer zeros, and each break between them lets a floating-point entry land in its place:
// best_time comes fifth, after runs, wins, total_kills and best_kills. Merging the loops would
// move keys in the saved JSON.
plume::Dictionary default_stats() {
    plume::Dictionary stats;
    for (const char* key : {"runs", "wins", "total_kills", "best_kills"}) stats.set(key, 0);
    // Written as 0.0 so the default is a floating-point value, unlike the integer counters around
    // it; a plain 0 would change the stored type.
    stats.set("best_time", 0.0);
    for (const char* key : {"multiplayer_runs", "backrooms_best_rooms", "backrooms_total_rooms", "backrooms_escapes"})
        stats.set(key, 0);
    stats.set("unsecured_best_time", 0.0);
    for (const char* key : {"accordium_runs",
                            "accordium_cop_stops",
                            "accordium_cop_fled",
                            "accordium_turn_crashes",
                            "accordium_manager_inspections",
                            "accordium_bird_rescues",
                            "accordium_wolf_sightings",
                            "accordium_paranormal_sightings",
                            "accordium_officer_calls",
                            "accordium_socks_orders",
                            "accordium_shifts_completed",
                            "accordium_best_score",
                            "accordium_access_improvisations",
                            "accordium_pee_accidents",
                            "accordium_heat_strokes",
                            "expedition_runs",
                            "expedition_wins",
                            "expedition_secrets",
                            "expedition_bosses",
                            "egypt_expeditions_completed",
                            "underwater_expeditions_completed",
                            "space_expeditions_completed",
                            "paranormal_expeditions_completed",
                            "gauntlet_expeditions_completed",
                            "police_calls_used",
                            "police_calls_successful",
                            "shift_chews_used",
                            "ufo_abductions",
                            "performance_points",
                            "best_run_score"})
        stats.set(key, 0);
    return stats;
}

// The order of the initializer list is the order of the settings keys, so rearranging these rows
// changes the saved layout. The two volumes are fractional, the graphics choice is text and the
// rest are booleans.
plume::Dictionary default_settings() {
    return plume::Dictionary{
        {"shake", true},
        {"damage_numbers", true},
        {"vibration", true},
        {"collision_debug", false},
        {"show_network_latency", false},
        {"sfx_volume", 0.8},
        {"music_volume", 0.55},
        {"graphics", "High"},
    };
}

}  // namespace

// The record arrives by value and nothing is returned, so the stamp reaches the caller through
// contents shared between plume::Dictionary copies. Passing a temporary would lose both versions.
void RuntimeState::stamp_save_version(plume::Dictionary record) {
    record.set("save_schema", SAVE_SCHEMA_VERSION);
    record.set("app_data_version", APP_DATA_VERSION);
}

// Matches the four names exactly, including case; any other name, the empty string included, gives
// false.
bool RuntimeState::screen_holds_cloud_save(const std::string& screen_name) {
    return screen_name == "game" || screen_name == "story_cutscene" || screen_name == "story_outro" ||
           screen_name == "summary";
}

// Assembles everything anew on each call, nested blocks included, so changing one returned record
// leaves the next one at its defaults.
plume::Dictionary RuntimeState::make_default_save_data() {
    // Each slot its own record, so filling one slot never fills the others.
    plume::Array class_slots;
    // Constructs a new Dictionary on every pass; pushing one created before the loop would tie the
    // slots together.
    for (int64_t i = 0; i < OFFICER_CLASS_SLOTS; ++i) class_slots.push_back(plume::Dictionary());

    plume::Dictionary save;
    save.set("multiplayer_crate_receipts", plume::Array());
    // Stamping here puts save_schema and app_data_version second and third, between the receipts
    // and last_saved_unix. Moving the call moves both keys.
    stamp_save_version(save);
    save.set("last_saved_unix", 0);
    save.set("last_saved_unix_ms", 0);
    save.set("save_generation", 0);
    save.set("recovery_version", 0);
    save.set("last_recovery_unix", 0);
    save.set("last_recovery_sources", plume::Array());
    save.set("credits", 0);
    save.set("employee_appreciation_points", 0);
    save.set("achievements_unlocked", plume::Array());
    save.set("backrooms_unlocked", false);
    save.set("menu_credits_found", 0);
    save.set("menu_eap_found", 0);
    save.set("eap_explained", false);
    save.set("discovered_database", plume::Array());
    save.set("story_completed_levels", plume::Array());
    save.set("difficulty_clears", plume::Array());
    save.set("onboarding_completed", false);
    save.set("onboarding_runs", 0);
    save.set("consumables", plume::Dictionary{{"bolt_cutters", 0}});
    save.set("officer_loadouts", plume::Dictionary());
    save.set("officer_training", plume::Dictionary());
    save.set("officer_classes", class_slots);
    save.set("training_legacy_refund", 0);
    // An old file without this key loads with 0, the same as a new player's record.
    save.set("training_migration_version", 0);
    save.set("officer_prestige", plume::Dictionary());
    save.set("officer_extra_equipment", plume::Dictionary());
    save.set("owned_skins", plume::Array{"company"});
    // Names the one entry in owned_skins, so the starting selection is a skin the player owns.
    // Change the two together.
    save.set("selected_skin", "company");
    save.set("owned_items", plume::Array{"flashlight", "baton", "ballistic_vest"});
    // All three equipped items also appear in owned_items above; swapping a starting item means
    // editing both lines, or the player starts with gear they do not own.
    save.set("loadout", plume::Dictionary{{"left", "flashlight"}, {"right", "baton"}, {"special", "ballistic_vest"}});
    save.set("meta", plume::Dictionary{{"vest", 0}, {"boots", 0}, {"training", 0}, {"paperwork", 0}});
    save.set("stats", default_stats());
    save.set("settings", default_settings());
    return save;
}

}  // namespace marrowby
