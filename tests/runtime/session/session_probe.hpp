#pragma once
// A runtime whose content and equipment neighbours are small fakes: the content pack offers the
// officers and items a test names, categories come from the shop table, and special equipment is
// the loadout's special plus the selected officer's active extra slots.
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "plume/json.hpp"
#include "support/recording_runtime.hpp"

namespace session_test {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

class SessionProbe : public marrowby::probe::RecordingRuntime {
public:
    std::set<std::string> pack_officers;
    std::set<std::string> pack_items;
    int audio_applied = 0;

    bool officer_is_available(const std::string& id) override {
        return save_data.get("owned_skins").as_array().has(id) || pack_officers.count(id) > 0;
    }
    bool item_is_available(const std::string& id) override {
        return save_data.get("owned_items").as_array().has(id) || pack_items.count(id) > 0;
    }
    std::string get_item_category(const std::string& id) override {
        for (const Variant& row : shop_items)
            if (row.dict().get("id").as_string() == id) return row.dict().get("category", "empty").as_string();
        return "empty";
    }
    bool has_special_equipment(const std::string& id) override {
        if (save_data.get("loadout").dict().get("special", "").as_string() == id) return true;
        const std::string officer = save_data.get("selected_skin").as_string();
        const int64_t level = save_data.get("officer_prestige").dict().get(officer, 0).as_int();
        const Array extras = save_data.get("officer_extra_equipment").dict().get(officer, Array()).as_array();
        for (int64_t i = 0; i < std::min<int64_t>(level, int64_t(extras.size())); ++i)
            if (extras[size_t(i)].as_string() == id) return true;
        return false;
    }
    void apply_audio_settings() override { ++audio_applied; }

    Dictionary save(const char* key) const { return save_data.get(key).as_dictionary(); }
    Array list(const char* key) const { return save_data.get(key).as_array(); }
    int64_t number(const char* key) const { return save_data.get(key).as_int(); }
};

// A save from tests/fixtures/saves, read as the loader reads one.
inline Dictionary fixture_save(const std::string& name) {
    std::ifstream in(std::string(MARROWBY_FIXTURES_DIR) + "/saves/" + name);
    std::stringstream text;
    text << in.rdbuf();
    const plume::Variant parsed = plume::json_parse_value(text.str());
    EXPECT_TRUE(parsed.is_dictionary()) << name;
    return parsed.as_dictionary();
}

}  // namespace session_test
