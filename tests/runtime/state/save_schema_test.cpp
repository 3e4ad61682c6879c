/*
 * Damages a fresh runtime's save in four ways (a key dropped, a string and an integer put where
 * containers belong, a dictionary emptied) and checks that one repair call brings back the default
 * parts and writes both version stamps. The repair's return value tells whether it had to change
 * anything.
 */
#include <gtest/gtest.h>

#include "runtime/runtime.hpp"

using plume::Array;
using plume::Dictionary;

TEST(SaveSchema, RepairFillsMissingAndWrongKindsAndStamps) {
    marrowby::Runtime rt;
    EXPECT_TRUE(rt.save_data_schema_is_complete());
    EXPECT_FALSE(rt.ensure_save_data_schema());  // the defaults lack nothing

    rt.save_data.erase("stats");
    rt.save_data["settings"] = "broken";
    rt.save_data["owned_items"] = 3;
    // The emptied dictionary still has the right kind, so the completeness check must also look
    // inside it.
    rt.save_data.get("loadout").as_dictionary().clear();
    EXPECT_FALSE(rt.save_data_schema_is_complete());

    EXPECT_TRUE(rt.ensure_save_data_schema());
    EXPECT_TRUE(rt.save_data_schema_is_complete());
    EXPECT_TRUE(rt.save_data.get("stats") == rt.save_data_defaults.get("stats"));
    EXPECT_TRUE(rt.save_data.get("settings").is_dictionary());
    EXPECT_TRUE(rt.save_data.get("owned_items").is_array());
    EXPECT_TRUE(rt.save_data.get("loadout") == rt.save_data_defaults.get("loadout"));
    EXPECT_EQ(rt.save_data.get("save_schema").as_int(), marrowby::RuntimeState::SAVE_SCHEMA_VERSION);
    EXPECT_EQ(rt.save_data.get("app_data_version").as_string(), marrowby::RuntimeState::APP_DATA_VERSION);

    // Repaired parts are copies: filling them leaves the defaults untouched.
    rt.save_data.get("stats").as_dictionary()["runs"] = 99;
    // Passes whether the defaults lack the key or hold another number.
    EXPECT_FALSE(rt.save_data_defaults.get("stats").as_dictionary().has("runs") &&
                 rt.save_data_defaults.get("stats").as_dictionary().get("runs").as_int() == 99);
}
