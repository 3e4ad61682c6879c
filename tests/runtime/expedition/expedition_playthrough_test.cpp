// Each expedition played from the menu to its end on the authored maps by a scripted officer: it
// walks the stages through the doors, works the objects with the interact key and fights every
// threat with its own weapons; then the summary, the pay and the save on disk are checked. The
// failures: the lunar beacon and the carried artifact destroyed, and the officer going down.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/map_library.hpp"
#include "plume/json.hpp"
#include "support/clock_in.hpp"
#include "support/harness.hpp"

namespace {

using marrowby::testing::Harness;
using marrowby::testing::HarnessOptions;
using plume::Array;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

// Points the harness at the resources in the build directory, so that rooms, doors and objects are
// the authored ones.
HarnessOptions on_authored_maps() {
    HarnessOptions o;
    o.resources_dir = std::string(MARROWBY_BUILD_DIR) + "/res";
    return o;
}

// The officer: walks, uses, fights. Between rooms a medic tops its health up, and its weapons hit
// hard, so a run stays short; every stage is still played.
class Officer {
public:
    // Holds references only, so the harness must outlive the officer.
    explicit Officer(Harness& h) : h_(h), rt_(h.runtime()) {}

    bool clock_in(const std::string& map) {
        if (!marrowby::testing::clock_in_to_mode(h_, "expedition") || !marrowby::testing::start_on_map(h_, map))
            return false;
        // Loadout and damage are set once the shift has started, on the running game.
        rt_.save_data.set("loadout", Dictionary{{"left", "pistol"}, {"right", "uzi"}, {"special", "ballistic_vest"}});
        rt_.damage_mult = 40.0;
        return true;
    }

    void heal() { rt_.player_hp = rt_.player_max_hp; }

    // Frames as the program runs them; a level-up card is taken at once, as a player would.
    void step(int frames = 1) {
        // The screen is checked before every frame, so stepping stops as soon as the shift ends
        // and the summary stays in place for the checks.
        for (int i = 0; i < frames && rt_.screen == "game"; ++i) {
            if (rt_.upgrade_open && !rt_.upgrade_choices.empty())
                rt_.choose_upgrade(rt_.upgrade_choices[0].as_string());
            h_.step();
        }
    }

    // Stands in the door to `to` until the room changes; false when it stays shut.
    bool walk(const std::string& to) {
        const plume::DictionaryView room = rt_.map_lib->get_room(rt_.selected_map, rt_.current_room);
        // The door is copied out of the map's view, so its rectangle stays at hand while the room
        // changes.
        Dictionary door;
        for (const plume::VariantView d : room.get("doors").arr())
            if (d.dict().get("to_room").as_string() == to) door = d.duplicate().as_dictionary();
        if (door.empty()) return false;
        // The position is written again each frame, because a step may move the officer out of the
        // door. Ninety frames, a second and a half, is the limit for a door that stays shut.
        for (int frame = 0; frame < 90 && rt_.current_room != to && rt_.screen == "game"; ++frame) {
            rt_.player_pos = marrowby::MarrowbyMapLibrary::rect_from_value(door.get("rect")).get_center();
            step();
        }
        // The top-up between rooms, given whether or not the door opened.
        heal();
        return rt_.current_room == to;
    }
    // Stops at the first door that stays shut. An empty path succeeds without moving, which the
    // artifact cases rely on.
    bool walk_path(const std::vector<std::string>& rooms) {
        for (const std::string& r : rooms)
            if (!walk(r)) return false;
        return true;
    }

    // Beside the object, then the interact key.
    void use(Vector2 object) {
        // The object's own spot may be solid or crowded, so the officer stands 40 below it.
        rt_.player_pos = object + Vector2(0, 40);
        step();
        // The step may have opened a level-up card, which is taken first so that the key press
        // goes to the object.
        if (rt_.upgrade_open && !rt_.upgrade_choices.empty()) rt_.choose_upgrade(rt_.upgrade_choices[0].as_string());
        // Placed again, since the step in between may have moved the officer out of reach.
        rt_.player_pos = object + Vector2(0, 40);
        h_.tap_key(plume::Key::E);
        step();
    }

    // Counts the current room only; enemies waiting in other rooms do not keep a fight going.
    int threats_here() const {
        int n = 0;
        for (const Variant& v : rt_.enemies) n += v.as_dictionary().get("room", "").as_string() == rt_.current_room;
        return n;
    }

    // Keeps a little distance from the nearest threat of the room, weapons firing on their own,
    // until the room is clear; `until` ends the fight early when it holds.
    bool fight(double seconds = 120.0, const std::function<bool()>& until = {}) {
        // Sixty frames to the second, played six at a time: the default of 120 seconds gives 7200
        // frames, or 1200 choices of target.
        const int frames = int(seconds * 60.0);
        for (int f = 0; f < frames && rt_.screen == "game"; f += 6) {
            // Tested before a target is chosen, so a goal reached with threats still alive ends
            // the fight.
            if (until && until()) return true;
            const Variant* target = nullptr;
            double best = 1e9;
            for (const Variant& v : rt_.enemies) {
                const Dictionary e = v.as_dictionary();
                if (e.get("room", "").as_string() != rt_.current_room) continue;
                const double d = e.get("pos", Vector2()).as_vector2().distance_to(rt_.player_pos);
                // Both assignments belong to the condition. The pointer leads into the enemy list
                // and is used only before the next step, which can change that list.
                if (d < best) best = d, target = &v;
            }
            if (!target) {
                // Without a condition an empty room means the fight is won. With one, time must go
                // on, as when a defence clock runs between waves.
                if (!until) return true;
                step(6);
                continue;
            }
            const Vector2 at = target->as_dictionary().get("pos", Vector2()).as_vector2();
            // The officer stands on the side of the threat that faces (640, 400), which keeps it
            // off the walls. A threat at (340, 400) puts it at (460, 400).
            Vector2 away = Vector2(640, 400) - at;
            // A threat almost on that point gives no usable direction, so the officer goes to its
            // right.
            away = away.length() > 1.0f ? away.normalized() : Vector2(1, 0);
            rt_.player_pos = at + away * 120.0f;
            // Healing comes below half health and before the six frames are played, so that a long
            // boss fight does not end the run.
            if (rt_.player_hp < rt_.player_max_hp * 0.5) heal();
            step(6);
        }
        // Reached when the time is up or the game screen is left, so the result is judged by the
        // state and not taken as a loss.
        return until ? until() : threats_here() == 0;
    }

private:
    Harness& h_;
    marrowby::RuntimeChaos& rt_;
};

// What a completed run must show. The counter is the key of the map's own completion count in the
// saved stats, and secret_bonus is everything secrets added to the pay.
struct Finish {
    std::string map, counter, line;
    int64_t bosses, secrets, secret_bonus;
};

// Boots a harness for each test and notes the credits held before the run, which the check of the
// save needs as its starting point.
class ExpeditionPlaythrough : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.boot());
        credits_before = h.runtime().save_data.get("credits", 0).as_int();
    }
    int64_t stage() { return h.runtime().expedition_stage(); }

    Dictionary save_on_disk() {
        // The save is written in the background, so reading without waiting could find the older
        // file.
        h.runtime().wait_for_save_writer();
        const std::optional<std::string> text = h.read_user_file("marrowby_save.json");
        if (!text) return {};
        const Variant parsed = plume::json_parse_value(*text);
        // A missing file or one that holds no dictionary gives an empty dictionary, which the
        // caller's assertion catches.
        return parsed.is_dictionary() ? parsed.as_dictionary() : Dictionary();
    }

    // The summary, the pay with its completion bonus, and the save on disk.
    void expect_completed(const Finish& f) {
        auto& rt = h.runtime();
        // The rest reads the summary, so it stops here if the run has not ended.
        ASSERT_EQ(rt.screen, "summary");
        const Dictionary& s = rt.last_summary;
        EXPECT_TRUE(s.get("victory", false).booleanize());
        EXPECT_EQ(s.get("failure_reason").as_string(), f.line);
        EXPECT_EQ(s.get("expedition_map").as_string(), f.map);
        EXPECT_EQ(s.get("expedition_bosses").as_int(), f.bosses);
        EXPECT_EQ(s.get("expedition_secrets").as_int(), f.secrets);
        // For the tomb this is 700 + 375 = 1075; a run without secrets has 700.
        EXPECT_EQ(rt.expedition_state.get("completion_bonus").as_int(), 700 + f.secret_bonus);
        EXPECT_GT(s.get("expedition_integrity").as_int(), 0);

        // Time past the shift's length earns nothing, and the share is one credit for every four
        // full seconds.
        const double time_share = std::floor(std::min(rt.elapsed, rt.shift_length) / 4.0);
        // The ordinary pay and the 250 are multiplied and rounded apart, then the completion bonus
        // is added unmultiplied. With 50 kills, 400 counted seconds and a multiplier of 1 that
        // makes 100 + 100 + 250 + 700 = 1150 without secrets.
        const int64_t expected = int64_t(std::round((double(rt.kills) * 2.0 + time_share) * rt.run_credit_mult)) +
                                 int64_t(std::round(250.0 * rt.run_credit_mult)) + 700 + f.secret_bonus;
        EXPECT_EQ(s.get("earned").as_int(), expected);

        const Dictionary save = save_on_disk();
        ASSERT_FALSE(save.empty());
        EXPECT_EQ(save.get("credits").as_int(), credits_before + expected);
        const Dictionary stats = save.get("stats").as_dictionary();
        // Exactly one, so a completion that was recorded twice would fail here.
        EXPECT_EQ(stats.get("expedition_wins", 0).as_int(), 1);
        EXPECT_EQ(stats.get(f.counter, 0).as_int(), 1);
        EXPECT_EQ(stats.get("expedition_runs", 0).as_int(), 1);
        EXPECT_EQ(stats.get("expedition_bosses", 0).as_int(), f.bosses);
        EXPECT_EQ(stats.get("expedition_secrets", 0).as_int(), f.secrets);
    }

    // Declared before the harness, so it is made first and destroyed last and covers the harness's
    // whole life.
    plume::LogCapture quiet;
    Harness h{on_authored_maps()};
    int64_t credits_before = 0;
};

TEST_F(ExpeditionPlaythrough, TombOfTumaKa) {
    auto& rt = h.runtime();
    Officer o(h);
    ASSERT_TRUE(o.clock_in("egyptian_tomb"));
    ASSERT_TRUE(o.walk("grand_gallery"));
    EXPECT_EQ(rt.expedition_state.get("wave_remaining").as_int(), 6);
    ASSERT_TRUE(o.fight());
    // The stage rises only when the gallery's six guardians are gone, and the artifact chamber's
    // door depends on it.
    ASSERT_EQ(stage(), 1);
    o.use({640, 200});  // the glyph wall hides the scribe's tomb
    ASSERT_TRUE(o.walk("scribe_tomb"));
    // The cache inside the secret room, the source of the 250 in the expected bonus; finding the
    // secret gives the 125.
    o.use({640, 360});
    ASSERT_TRUE(o.walk_path({"grand_gallery", "artifact_chamber"}));
    o.use({640, 290});
    ASSERT_EQ(stage(), 2);
    // The disc now travels with the local officer and must survive both chambers, since the final
    // check wants some integrity left.
    EXPECT_EQ(rt.expedition_state.get("carrier_id").as_string(), "local");
    ASSERT_TRUE(o.walk("pharaoh_chamber"));
    ASSERT_TRUE(o.fight());
    ASSERT_EQ(stage(), 3);
    ASSERT_TRUE(o.walk("anubis_sanctum"));
    ASSERT_TRUE(o.fight());
    ASSERT_EQ(stage(), 4);
    // The way back starts from the sanctum, so its first entry is the room next door.
    ASSERT_TRUE(o.walk_path({"pharaoh_chamber", "artifact_chamber", "grand_gallery", "tomb_entrance"}));
    o.use({820, 300});
    expect_completed({"egyptian_tomb", "egypt_expeditions_completed",
                      "TOMB OF TUMA-KA COMPLETE // SUN DISC SECURED AND RETURNED.", 2, 1, 125 + 250});
}

TEST_F(ExpeditionPlaythrough, AbyssalWreck) {
    auto& rt = h.runtime();
    Officer o(h);
    ASSERT_TRUE(o.clock_in("sunken_ship"));
    ASSERT_TRUE(o.walk("wreck_deck"));
    // Clearing the deck does not raise the stage; that comes with the crab in the cargo hold.
    ASSERT_TRUE(o.fight());
    ASSERT_TRUE(o.walk("cargo_hold"));
    ASSERT_TRUE(o.fight());
    ASSERT_EQ(stage(), 1);
    ASSERT_TRUE(o.walk("treasure_room"));
    o.use({640, 345});
    ASSERT_EQ(stage(), 2);
    // Some oxygen has been used by now, so the refill that follows has something to restore.
    EXPECT_LT(rt.expedition_local_oxygen, 100.0);
    o.use({1080, 240});  // a refill before the trench
    EXPECT_GT(rt.expedition_local_oxygen, 99.9);
    ASSERT_TRUE(o.walk("whale_trench"));
    ASSERT_TRUE(o.fight());
    ASSERT_EQ(stage(), 3);
    ASSERT_TRUE(o.walk("poseidon_sanctum"));
    ASSERT_TRUE(o.fight());
    ASSERT_EQ(stage(), 4);
    ASSERT_TRUE(o.walk_path({"whale_trench", "treasure_room", "cargo_hold", "wreck_deck", "dive_bell_bay"}));
    o.use({640, 340});
    expect_completed({"sunken_ship", "underwater_expeditions_completed",
                      "ABYSSAL WRECK COMPLETE // DIAMOND SECURED // DIVE BELL EXTRACTED.", 3, 0, 0});
}

TEST_F(ExpeditionPlaythrough, MoonshiftOutpost) {
    auto& rt = h.runtime();
    Officer o(h);
    ASSERT_TRUE(o.clock_in("lunar_outpost"));
    ASSERT_TRUE(o.walk("crater_field"));
    ASSERT_TRUE(o.fight());
    // The first of three relays, followed by a fight with whatever it brings. The stage rises only
    // after the third, in the habitation module.
    o.use({460, 300});
    ASSERT_TRUE(o.fight());
    ASSERT_TRUE(o.walk_path({"damaged_station", "reactor_bay"}));
    o.use({640, 340});
    ASSERT_TRUE(o.fight());
    ASSERT_TRUE(o.walk_path({"damaged_station", "hab_module"}));
    o.use({480, 520});
    ASSERT_TRUE(o.fight());
    ASSERT_EQ(stage(), 1);
    ASSERT_TRUE(o.walk("damaged_station"));
    // The beacon in the damaged station starts the defence.
    o.use({650, 350});
    ASSERT_EQ(stage(), 2);
    // The defence is held in full, on a shorter clock.
    rt.expedition_state.set("defense_timer", 6.0);
    // The condition keeps the fight going while the room is empty between waves, and ends it when
    // the stage moves on, for better or worse; the next line tells which.
    ASSERT_TRUE(o.fight(60.0, [&] { return stage() != 2; }));
    ASSERT_EQ(stage(), 3);
    EXPECT_GT(rt.expedition_state.get("beacon_integrity").as_float(), 0.0);
    // Threats left over from the defence are cleared before the officer leaves.
    ASSERT_TRUE(o.fight());
    ASSERT_TRUE(o.walk("alien_nest"));
    // Every node is followed by a fight, and the stage rises once all three are dealt with.
    for (const Vector2 node : {Vector2(500, 240), Vector2(420, 420), Vector2(640, 560)}) {
        o.use(node);
        ASSERT_TRUE(o.fight());
    }
    ASSERT_EQ(stage(), 4);
    ASSERT_TRUE(o.walk_path({"damaged_station", "crater_field", "landing_pad"}));
    o.use({820, 300});
    expect_completed({"lunar_outpost", "space_expeditions_completed",
                      "MOONSHIFT OUTPOST COMPLETE // RESCUE SIGNAL CONFIRMED // TEAM EXTRACTED.", 1, 0, 0});
}

TEST_F(ExpeditionPlaythrough, ParanormalArchive9) {
    Officer o(h);
    ASSERT_TRUE(o.clock_in("paranormal_archive"));
    // Each rift: the meter, three surges cleared, then the seal.
    auto work_rift = [&](Vector2 rift) {
        // Four uses for each rift: those numbered 0, 1 and 2 are each followed by a fight, and
        // number 3 closes the rift, so nothing is fought after it.
        for (int press = 0; press < 4; ++press) {
            o.use(rift);
            if (press < 3 && !o.fight()) return false;
        }
        return true;
    };
    ASSERT_TRUE(o.walk("records_hall"));
    ASSERT_TRUE(o.fight());
    ASSERT_TRUE(work_rift({520, 300}));
    ASSERT_TRUE(o.walk("stacks"));
    ASSERT_TRUE(work_rift({640, 300}));
    ASSERT_TRUE(o.walk_path({"records_hall", "reading_room"}));
    ASSERT_TRUE(work_rift({760, 320}));
    // One stage for all three rifts together.
    ASSERT_EQ(stage(), 1);
    ASSERT_TRUE(o.walk_path({"records_hall", "containment_wing"}));
    ASSERT_TRUE(o.fight());
    o.use({640, 250});
    ASSERT_EQ(stage(), 2);
    ASSERT_TRUE(o.walk("roof_array"));
    ASSERT_TRUE(o.fight());
    ASSERT_EQ(stage(), 3);
    ASSERT_TRUE(o.walk_path({"containment_wing", "records_hall", "loading_dock"}));
    o.use({470, 320});
    expect_completed({"paranormal_archive", "paranormal_expeditions_completed",
                      "PARANORMAL ARCHIVE 9 COMPLETE // CONTAINMENT STABLE // RESPONSE TEAM EXTRACTED.", 1, 0, 0});
}

TEST_F(ExpeditionPlaythrough, IncidentGauntlet) {
    auto& rt = h.runtime();
    Officer o(h);
    ASSERT_TRUE(o.clock_in("expedition_gauntlet"));
    o.use({640, 320});
    ASSERT_EQ(stage(), 1);
    // Authorizing the gauntlet gave stage 1, so the four trials must end at stages 2, 3, 4 and 5.
    int64_t next = 2;
    for (const char* trial : {"tomb_trial", "wreck_trial", "lunar_trial", "paranormal_trial"}) {
        ASSERT_TRUE(o.walk(trial)) << trial;
        ASSERT_TRUE(o.fight()) << trial;
        ASSERT_EQ(stage(), next++) << trial;
        // The trials are entered from the lobby, so the officer returns after each one, the last
        // included, where the extraction is.
        ASSERT_TRUE(o.walk("gauntlet_lobby"));
    }
    // Arrays compare in order, so this also checks the sequence of the trials.
    EXPECT_EQ(rt.expedition_state.get("gauntlet_trials_cleared"),
              Variant(Array{"tomb", "wreck", "lunar", "paranormal"}));
    o.use({880, 560});
    expect_completed({"expedition_gauntlet", "gauntlet_expeditions_completed",
                      "INCIDENT GAUNTLET COMPLETE // FOUR TRIALS CLEARED // FINAL EXTRACTION CONFIRMED.", 4, 0, 0});
}

// A run that ends in failure: the summary, no completion counted, no bonus paid.
void expect_failed(Harness& h, const std::string& reason) {
    auto& rt = h.runtime();
    ASSERT_EQ(rt.screen, "summary");
    // The default is true, so a summary without the key fails the check instead of passing it.
    EXPECT_FALSE(rt.last_summary.get("victory", true).booleanize());
    EXPECT_EQ(rt.last_summary.get("failure_reason").as_string(), reason);
    EXPECT_FALSE(rt.expedition_state.get("completed", false).booleanize());
    // The bonus must be absent, not zero: it is written only on completion.
    EXPECT_FALSE(rt.expedition_state.has("completion_bonus"));
    EXPECT_EQ(rt.save_data.get("stats").as_dictionary().get("expedition_wins", 0).as_int(), 0);
}

TEST_F(ExpeditionPlaythrough, TheBeaconFallsToTheWavesItWasNotHeldAgainst) {
    auto& rt = h.runtime();
    Officer o(h);
    ASSERT_TRUE(o.clock_in("lunar_outpost"));
    rt.expedition_state.set("stage", int64_t(1));  // the relays are the full run's walk
    ASSERT_TRUE(o.walk_path({"crater_field", "damaged_station"}));
    o.use({650, 350});
    ASSERT_EQ(stage(), 2);
    // An officer without weapons beside the beacon: the waves crowd it and tear it down.
    rt.save_data.set("loadout", Dictionary{{"left", ""}, {"right", ""}, {"special", ""}});
    // Even a stray source of damage can hardly thin the waves at a hundredth of its strength.
    rt.damage_mult = 0.01;
    // At most 2700 frames, 45 seconds, and less if the beacon falls sooner.
    for (int f = 0; f < 60 * 45 && rt.screen == "game"; ++f) {
        rt.player_pos = Vector2(650, 420);
        o.step();
        // Healed after every frame, so that it is the beacon's loss that ends the run and not the
        // officer's.
        o.heal();
    }
    // Time was still left on the clock, so the beacon fell during the defence and not after it.
    EXPECT_GT(rt.expedition_state.get("defense_timer").as_float(), 0.0);
    expect_failed(h, "THE DISTRESS BEACON WAS DESTROYED. RESCUE HAS REMOVED YOUR NUMBER FROM THE CALLBACK QUEUE.");
}

// A map with the way to its artifact, then the way to a hazard and the spot to stand in it. An
// empty second path means that the hazard is in the artifact's own room.
struct ArtifactCase {
    std::string map;
    std::vector<std::string> to_artifact;
    Vector2 artifact;
    std::vector<std::string> to_hazard;
    Vector2 hazard;
};

// Takes the parameter interface on top of the existing fixture, so the booted harness and its
// helpers serve here too.
class ArtifactLost : public ExpeditionPlaythrough, public ::testing::WithParamInterface<ArtifactCase> {};

TEST_P(ArtifactLost, ItsLastPointGoesOnTheNextHitAndTheRunFails) {
    const ArtifactCase& c = GetParam();
    auto& rt = h.runtime();
    Officer o(h);
    ASSERT_TRUE(o.clock_in(c.map));
    rt.expedition_state.set("stage", int64_t(1));  // the first boss or wave is another test's fight
    ASSERT_TRUE(o.walk_path(c.to_artifact));
    o.use(c.artifact);
    // Without the artifact in hand the hazard would have nothing to destroy, so the test stops
    // here if the pickup failed.
    ASSERT_TRUE(rt.expedition_state.get("objective_carried").booleanize());
    // One point left makes the next hit decisive, with no need to wear the artifact down first.
    rt.expedition_state.set("objective_integrity", 1.0);
    ASSERT_TRUE(o.walk_path(c.to_hazard));
    for (int f = 0; f < 60 * 20 && rt.screen == "game"; ++f) {
        // Set again each frame to hold the officer in the hazard, for up to 20 seconds.
        rt.player_pos = c.hazard;
        o.step();
        // Keeps the officer alive, so that only the artifact's loss can end the run.
        o.heal();
    }
    expect_failed(h, "THE OBJECTIVE ARTIFACT WAS DESTROYED. THE INSURANCE FORM IS OLDER THAN THE PYRAMID.");
    EXPECT_EQ(rt.last_summary.get("expedition_integrity").as_int(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    maps, ArtifactLost,
    ::testing::Values(
        ArtifactCase{"egyptian_tomb", {"grand_gallery", "artifact_chamber"}, {640, 290}, {}, {380, 560}},
        ArtifactCase{
            "sunken_ship", {"wreck_deck", "cargo_hold", "treasure_room"}, {640, 345}, {"cargo_hold"}, {460, 420}}),
    [](const ::testing::TestParamInfo<ArtifactCase>& info) { return info.param.map; });

TEST_F(ExpeditionPlaythrough, GoingDownOnTheMoonEndsTheRunTheOrdinaryWay) {
    auto& rt = h.runtime();
    Officer o(h);
    ASSERT_TRUE(o.clock_in("lunar_outpost"));
    rt.save_data.set("loadout", Dictionary{{"left", ""}, {"right", ""}, {"special", ""}});
    // Starting with no air brings the drain on at once.
    rt.expedition_local_oxygen = 0.0;
    // Little enough to be gone within a few seconds: at five a second, 12 does not last past the
    // third loss.
    rt.player_hp = 12.0;
    const double hp = rt.player_hp;
    // Seventy frames are a little over one second, enough for the first loss to show.
    o.step(70);
    EXPECT_LT(rt.player_hp, hp);  // five a second without air
    // Up to 30 seconds more; the stepping stops by itself once the summary is up.
    o.step(60 * 30);
    ASSERT_EQ(rt.screen, "summary");
    // No failure line is checked here, only that the run counts as neither a victory nor a
    // completion.
    EXPECT_FALSE(rt.last_summary.get("victory", true).booleanize());
    EXPECT_FALSE(rt.expedition_state.get("completed", false).booleanize());
    EXPECT_EQ(rt.save_data.get("stats").as_dictionary().get("expedition_wins", 0).as_int(), 0);
}

}  // namespace
