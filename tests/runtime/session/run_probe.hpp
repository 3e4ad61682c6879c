#pragma once
// A runtime for the run and progression operations: the session probe's content fakes, the list
// of available items in the order the content layer gives it, saves counted, the mode set-ups and
// mode answers of layers still to come noted or knobbed, and floaters both recorded and kept.
#include <string>

#include "runtime/session/session_probe.hpp"

namespace session_test {

class RunProbe : public SessionProbe {
public:
    int saves = 0;
    Dictionary expedition_map;
    Dictionary active_service_task;
    Dictionary accordium_score;
    bool expedition_run = false;

    RunProbe() { rng.set_seed(3); }

    // Owned items in their order, then the pack's, without repeats.
    MARROWBY_OP_available_item_ids {
        Array ids;
        for (const Variant& id : list("owned_items"))
            if (!ids.has(id)) ids.push_back(id);
        for (const Variant& row : shop_items) {
            const Variant id = row.dict().get("id");
            if (pack_items.count(id.as_string()) && !ids.has(id)) ids.push_back(id);
        }
        return ids;
    }
    MARROWBY_OP_save_game { ++saves; }
    MARROWBY_OP_add_floater {
        RecordingRuntime::add_floater(text, pos, color, life, center);
        RuntimeChaos::add_floater(text, pos, color, life, center);
    }

    MARROWBY_OP_init_story_level_1 { note("init_story_level_1"); }
    MARROWBY_OP_init_story_level_2 { note("init_story_level_2"); }
    MARROWBY_OP_init_expedition_mode { note("init_expedition_mode"); }
    MARROWBY_OP_init_accordium_level { note("init_accordium_level"); }
    MARROWBY_OP_init_unarmed_service_tasks { note("init_unarmed_service_tasks"); }
    MARROWBY_OP_init_hotel_population { note("init_hotel_population"); }
    MARROWBY_OP_discover_entity { note("discover_entity " + entity_id); }
    MARROWBY_OP_discover_room_objects { note("discover_room_objects " + room_id); }
    MARROWBY_OP_get_active_service_task { return active_service_task; }
    MARROWBY_OP_expedition_map_definition { return expedition_map; }
    MARROWBY_OP_expedition_accent { return plume::Color::from_hex("#d8b45a"); }
    MARROWBY_OP_is_expedition_run { return expedition_run; }
    MARROWBY_OP_expedition_list_size {
        const Variant v = expedition_state.get(key, Array());
        return v.is_array() ? int64_t(v.arr().size()) : 0;
    }
    MARROWBY_OP_accordium_finalize_shift_score {
        note(victory ? "accordium_finalize_shift_score(true)" : "accordium_finalize_shift_score(false)");
        return accordium_score;
    }

    // The selected officer's trained ranks, each equipped or not.
    void train(const std::string& officer, Dictionary ranks, Array equipped) {
        save("officer_training").set(officer, Dictionary{{"skills", ranks}, {"equipped", equipped}});
    }
    void set_loadout(const std::string& left, const std::string& right, const std::string& special) {
        save_data.set("loadout", Dictionary{{"left", left}, {"right", right}, {"special", special}});
    }
    Dictionary loadout() const { return save("loadout"); }
    int64_t stat(const char* key) const { return save("stats").get(key).as_int(); }
    std::vector<std::string> centred_texts() const {
        std::vector<std::string> out;
        for (const Variant& f : RuntimeState::floaters)
            if (f.dict().get("center").as_bool()) out.push_back(f.dict().get("text").as_string());
        return out;
    }
};

}  // namespace session_test
