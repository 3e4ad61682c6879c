#pragma once
// A runtime whose map list stands in for the selection rules: the map cards show whatever maps the
// test puts on the page.
#include <string>
#include <vector>

#include "support/recording_runtime.hpp"

namespace layout_test {

class LayoutProbe : public marrowby::probe::RecordingRuntime {
public:
    std::vector<std::string> maps_on_page{"corvane_plaza", "grand_hotel"};

    plume::Array get_visible_map_select_defs() override {
        plume::Array out;
        for (const std::string& id : maps_on_page) out.push_back(plume::Dictionary{{"id", id}});
        return out;
    }
    plume::Array database_entries_for_category(const std::string&) override { return {}; }
};

}  // namespace layout_test
