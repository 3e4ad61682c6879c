/*
 * Stands in for the game's runtime: the neighbouring steps only note their names in a shared list,
 * while the boot and frame logic that calls them is inherited and runs for real. A test boots the
 * probe through the harness, then reads the list for order and counts. The save check and repair
 * do act on the save data, because the inherited code branches on their answers. Drawing is
 * counted and passed on to the base class. A small server node beside it plays the dedicated
 * server, reporting success or failure as soon as it is ready.
 */
#pragma once
// A runtime whose neighbouring subsystems are fakes that record their calls, so the boot and the
// frame step can be checked step by step. The save check and repair follow the documented rules
// (the required keys; missing keys copied from the defaults) unless a test breaks them.
#include <functional>
#include <string>
#include <vector>

#include "runtime/runtime.hpp"
#include "plume/node.hpp"

namespace marrowby::testing {

class BootProbe : public RuntimeChaos {
public:
    // Calls in the order they came. Nothing here empties the list, so a test that wants a single
    // frame clears it first. Entries are bare method names, except that apply_officer_loadout and
    // sync_achievements add their argument after a colon.
    std::vector<std::string> calls;
    // Forces the save check's answer when set.
    std::function<bool()> schema_complete_override;
    // What _load_dedicated_server hands out when set (a test's server node, or null).
    std::function<plume::NodeRef()> server_factory;
    int draw_calls = 0;
    // This and the flag below keep the arguments of the latest _apply_cloud_save; an earlier
    // call's are overwritten.
    plume::Dictionary applied_cloud_save;
    bool applied_cloud_conflict = false;

    std::string class_name() const override { return "BootProbe"; }

    // Nine keys must be present, and the first three must also hold dictionaries: a save whose
    // "stats" is a number fails although the key is there. Presence is checked first, so the type
    // test only reads keys that exist.
    static bool schema_complete(const plume::Dictionary& save) {
        for (const char* key : {"loadout", "settings", "stats", "meta", "owned_items", "owned_skins",
                                "officer_loadouts", "officer_training", "officer_classes"})
            if (!save.has(key)) return false;
        for (const char* key : {"loadout", "settings", "stats"})
            if (save.get(key).type() != plume::Variant::Type::DICTIONARY) return false;
        return true;
    }

    // Compares whole entries, so count("sync_achievements") is 0 even after a call; ask for
    // "sync_achievements:true" instead.
    size_t count(const std::string& call) const {
        size_t n = 0;
        for (const auto& c : calls) n += c == call;
        return n;
    }
    // Index of the first such call, -1 for none.
    int index_of(const std::string& call) const {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == call) return int(i);
        // Since -1 is below every real index, a test comparing two positions must also make sure
        // the earlier call happened.
        return -1;
    }

    void register_expedition_database_entries() override { calls.push_back("register_expedition_database_entries"); }
    void register_chaos_content() override { calls.push_back("register_chaos_content"); }
    void register_content_megapack() override { calls.push_back("register_content_megapack"); }
    void load_save() override { calls.push_back("load_save"); }
    // Adds what is missing and leaves existing keys alone, so a key with a value of the wrong type
    // is not mended and the check still fails afterwards. Returns true only if something was
    // added.
    bool ensure_save_data_schema() override {
        calls.push_back("ensure_save_data_schema");
        bool changed = false;
        for (size_t i = 0; i < save_data_defaults.size(); ++i) {
            const plume::Variant& key = save_data_defaults.key_at(i);
            if (save_data.has(key)) continue;
            // A deep copy, so later changes to nested save data do not reach the defaults.
            save_data[key] = save_data_defaults.value_at(i).duplicate(true);
            changed = true;
        }
        return changed;
    }
    bool save_data_schema_is_complete() override {
        calls.push_back("save_data_schema_is_complete");
        // A set override decides alone, without a look at the save; the call is recorded in either
        // case.
        return schema_complete_override ? schema_complete_override() : schema_complete(save_data);
    }
    void ensure_all_officer_loadouts() override { calls.push_back("ensure_all_officer_loadouts"); }
    void ensure_all_officer_training() override { calls.push_back("ensure_all_officer_training"); }
    void ensure_officer_class_slots() override { calls.push_back("ensure_officer_class_slots"); }
    void apply_officer_loadout(const std::string& officer_id) override {
        calls.push_back("apply_officer_loadout:" + officer_id);
    }
    void setup_audio() override { calls.push_back("setup_audio"); }
    void setup_main_menu_scene() override { calls.push_back("setup_main_menu_scene"); }
    void setup_multiplayer_join_input() override { calls.push_back("setup_multiplayer_join_input"); }
    void sync_multiplayer_join_input() override { calls.push_back("sync_multiplayer_join_input"); }
    void configure_multiplayer_environment() override { calls.push_back("configure_multiplayer_environment"); }
    void sync_achievements(bool show_popup = true) override {
        calls.push_back(show_popup ? "sync_achievements:true" : "sync_achievements:false");
    }
    void queue_website_achievement_sync() override { calls.push_back("queue_website_achievement_sync"); }
    void update_multiplayer_network(double) override { calls.push_back("update_multiplayer_network"); }
    void update_game(double) override { calls.push_back("update_game"); }
    void update_main_menu_scene(double) override { calls.push_back("update_main_menu_scene"); }
    void update_floaters(double) override { calls.push_back("update_floaters"); }
    void update_achievement_popups(double) override { calls.push_back("update_achievement_popups"); }
    void begin_multiplayer_flow() override { calls.push_back("begin_multiplayer_flow"); }
    void _apply_cloud_save(plume::Dictionary cloud_save, bool conflict) override {
        calls.push_back("_apply_cloud_save");
        applied_cloud_save = cloud_save;
        applied_cloud_conflict = conflict;
    }
    void _draw() override {
        ++draw_calls;
        // The real draw must still run, because the runtime's first draw gives the ready report
        // that ends the boot.
        RuntimeChaos::_draw();
    }
    plume::NodeRef _load_dedicated_server() override {
        // An unset factory goes to the real loading, while one that returns null hands out null,
        // so a test can play a server that fails to load.
        return server_factory ? server_factory() : RuntimeChaos::_load_dedicated_server();
    }
};

// A server node whose start reports ready, or fails with the given reason (without ending anything).
class FakeServer : public plume::Node {
public:
    // An empty reason means success, so a failure needs some text. The signals are declared here,
    // ahead of ready(), so that listeners can be connected before the one emission.
    explicit FakeServer(std::string failure = {}) : failure_(std::move(failure)) {
        add_user_signal("server_boot_ready");
        add_user_signal("server_boot_failed");
    }

protected:
    void ready() override {
        if (failure_.empty()) emit_signal("server_boot_ready");
        else emit_signal("server_boot_failed", failure_);
    }

private:
    std::string failure_;
};

}  // namespace marrowby::testing
