// The content pack's officers and the executive override's burst as multipliers.
#include <gtest/gtest.h>

#include <set>

#include "support/recording_runtime.hpp"

namespace {

using plume::Dictionary;

// Replaces the equipment lookup with a set the test fills, so an item can count as worn without a
// loadout in the save.
class ContentProbe : public marrowby::probe::RecordingRuntime {
public:
    std::set<std::string> special_equipment;
    MARROWBY_OP_has_special_equipment { return special_equipment.contains(item_id); }
};

TEST(OfficerEffects, EachOfficerAndTheOverrideBurst) {
    struct Case {
        std::string officer;
        bool burst;
        double move, action, vs_zombie, vs_ghost, chain_hit, status;
    };
    const std::vector<Case> cases = {
        {"company", false, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0},
        {"night_auditor", false, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0},
        {"rift_marshal", false, 1.0, 1.0, 1.0, 1.18, 1.0, 0.62},
        {"director_zero", false, 1.1, 1.1, 1.14, 1.14, 1.08, 1.0},
        {"company", true, 1.22, 1.25, 1.3, 1.3, 1.0, 1.0},
        {"director_zero", true, 1.1 * 1.22, 1.1 * 1.25, 1.14 * 1.3, 1.14 * 1.3, 1.08, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.officer + (c.burst ? " in a burst" : ""));
        ContentProbe rt;
        rt.save_data["selected_skin"] = c.officer;
        // A burst takes both settings together, the item worn and time left on the timer; the
        // block after the loop takes one away at a time.
        if (c.burst) {
            rt.special_equipment = {"executive_override"};
            rt.content_equipment_active_timer = 2.0;
        }
        EXPECT_EQ(rt.content_current_officer_id(), c.officer);
        // Officer and burst stack by multiplying: director_zero in a burst moves at 1.1 * 1.22 =
        // 1.342. The small tolerance leaves room for a product that was rounded in another order.
        EXPECT_NEAR(rt.content_officer_move_multiplier(), c.move, 1e-12);
        EXPECT_NEAR(rt.content_officer_action_multiplier(), c.action, 1e-12);
        EXPECT_NEAR(rt.content_officer_damage_multiplier(Dictionary{{"type", "zombie"}}), c.vs_zombie, 1e-12);
        // The officer is asked about both types because the bonus can depend on the target:
        // rift_marshal gives 1.0 against the zombie but 1.18 against the ghost.
        EXPECT_NEAR(rt.content_officer_damage_multiplier(Dictionary{{"type", "ghost"}}), c.vs_ghost, 1e-12);
        EXPECT_DOUBLE_EQ(rt.content_incoming_damage_multiplier(true), c.chain_hit);
        // Only the call with true may show an officer's factor; with false even director_zero's
        // 1.08 has to stay out.
        EXPECT_DOUBLE_EQ(rt.content_incoming_damage_multiplier(false), 1.0);
        EXPECT_DOUBLE_EQ(rt.content_status_duration_multiplier(), c.status);
    }
    // The burst needs the override worn, and a worn override needs its burst running.
    ContentProbe rt;
    rt.content_equipment_active_timer = 2.0;
    EXPECT_DOUBLE_EQ(rt.content_officer_move_multiplier(), 1.0);
    rt.special_equipment = {"executive_override"};
    rt.content_equipment_active_timer = 0.0;
    EXPECT_DOUBLE_EQ(rt.content_officer_action_multiplier(), 1.0);
    // Without a selected skin in the save the id falls back to company; it does not come back
    // empty.
    rt.save_data.erase("selected_skin");
    EXPECT_EQ(rt.content_current_officer_id(), "company");
}

TEST(OfficerEffects, ParanormalThreats) {
    ContentProbe rt;
    for (const char* kind : {"ghost", "demon", "spectral_supervisor"})
        EXPECT_TRUE(rt.content_is_paranormal_threat(Dictionary{{"type", kind}})) << kind;
    // An empty type has to come out as ordinary, like the zombie.
    for (const char* kind : {"zombie", "vampire", ""})
        EXPECT_FALSE(rt.content_is_paranormal_threat(Dictionary{{"type", kind}})) << kind;
}

}  // namespace
