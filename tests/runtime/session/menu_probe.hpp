#pragma once
// A booted runtime driven through the player's input path: releases land at the centre of a
// control named by the layout, so a control reacts exactly where it is drawn.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "plume/json.hpp"
#include "runtime/layout/runtime_layout.hpp"
#include "support/harness.hpp"
#include "support/recording_runtime.hpp"

namespace menu_test {

using plume::Array;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

class MenuProbe : public marrowby::probe::RecordingRuntime {
public:
    int saves = 0;
    MARROWBY_OP_save_game {
        ++saves;
        RecordingRuntime::save_game();
    }
    bool accordium = false;
    MARROWBY_OP_is_accordium_run { return accordium; }
    MARROWBY_OP_accordium_do_action { note("accordium_do_action"); }
    bool officer_is_available(const std::string& id) override {
        return id == "company" || save_data.get("owned_skins").as_array().has(id);
    }
};

inline std::optional<Vector2> control_centre(MenuProbe& rt, const std::string& name) {
    for (const Variant& c : rt.screen_controls(rt.screen))
        if (c.dict().get("name").as_string() == name) return c.dict().get("rect").as_rect2().get_center();
    return std::nullopt;
}

// Clicks the named control of the current screen; fails the test when the screen has none.
inline void press_control(marrowby::testing::Harness& h, const std::string& name) {
    auto& rt = h.runtime_as<MenuProbe>();
    const std::optional<Vector2> at = control_centre(rt, name);
    ASSERT_TRUE(at) << "no control \"" << name << "\" on " << rt.screen;
    h.click(*at);
}

inline Dictionary save_on_disk(marrowby::testing::Harness& h) {
    h.runtime_as<MenuProbe>().wait_for_save_writer();
    const std::optional<std::string> text = h.read_user_file("marrowby_save.json");
    if (!text) return {};
    const Variant parsed = plume::json_parse_value(*text);
    return parsed.is_dictionary() ? parsed.as_dictionary() : Dictionary();
}

inline marrowby::testing::HarnessOptions probe_options() {
    marrowby::testing::HarnessOptions options;
    options.make_runtime = [] { return std::make_shared<MenuProbe>(); };
    return options;
}

}  // namespace menu_test
