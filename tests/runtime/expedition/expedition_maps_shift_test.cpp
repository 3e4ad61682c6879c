// Each expedition map played from the menu on the authored maps: the shift starts at the map's
// hour in its start room with the issued gear, the first objective shows, the first wave spawns on
// its points, a locked door refuses until its stage and a secret opens from its seal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/map_library.hpp"
#include "support/clock_in.hpp"
#include "support/harness.hpp"

namespace {

using marrowby::testing::Harness;
using marrowby::testing::HarnessOptions;
using plume::Array;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

struct MapRun {
    std::string map, start_room, outfit, objective;
    int64_t start_hour;
    Vector2 before_wave_use;  // where an object must be used before the first wave; the origin for none
    std::vector<std::string> to_wave_room;
    std::string wave_tag;
    size_t wave_size;
    std::vector<std::string> to_lock;  // from the wave room to the room of the locked door
    std::string locked_to;
    int64_t unlock_stage;
    std::vector<std::string> to_seal;  // from there to the room of the seal; empty path and no seal: none
    Vector2 seal_stand;
    std::string secret_room;
};

const std::vector<MapRun>& runs() {
    static const std::vector<MapRun> s = {
        {"egyptian_tomb",
         "tomb_entrance",
         "ARCHAEOLOGY FIELD KIT",
         "BREACH THE GRAND GALLERY // CLEAR THE TOMB GUARDIANS",
         20,
         {},
         {"grand_gallery"},
         "egypt_gallery",
         6,
         {},
         "artifact_chamber",
         1,
         {"grand_gallery"},
         {640, 240},
         "scribe_tomb"},
        {"sunken_ship",
         "dive_bell_bay",
         "CORVANE DEEP-DIVE SUIT",
         "ENTER THE CARGO HOLD // DEFEAT THE GIANT CRAB",
         2,
         {},
         {"wreck_deck"},
         "wreck_deck_contact",
         3,
         {"cargo_hold"},
         "treasure_room",
         1,
         {"cargo_hold", "wreck_deck"},
         {420, 240},
         "captain_vault"},
        {"lunar_outpost",
         "landing_pad",
         "LUNAR RESPONSE SUIT",
         "RESTORE STATION POWER RELAYS // 0 OF 3 ONLINE",
         21,
         {},
         {"crater_field"},
         "lunar_crater_contact",
         3,
         {"damaged_station"},
         "alien_nest",
         3,
         {"damaged_station", "hab_module"},
         {1060, 300},
         "xenobiology_lab"},
        {"paranormal_archive",
         "loading_dock",
         "PARANORMAL RESPONSE HARNESS",
         "SEAL ARCHIVE RIFTS // 0 OF 3 CONTAINED",
         1,
         {},
         {"records_hall"},
         "paranormal_records_contact",
         3,
         {},
         "containment_wing",
         1,
         {"records_hall", "reading_room"},
         {640, 560},
         "evidence_locker"},
        {"expedition_gauntlet",
         "gauntlet_lobby",
         "INCIDENT GAUNTLET FIELD KIT",
         "AUTHORIZE THE INCIDENT GAUNTLET",
         23,
         {640, 340},
         {"tomb_trial"},
         "gauntlet_tomb_support",
         4,
         {"gauntlet_lobby"},
         "wreck_trial",
         2,
         {},
         {},
         ""},
    };
    return s;
}

HarnessOptions on_authored_maps() {
    HarnessOptions o;
    o.resources_dir = std::string(MARROWBY_BUILD_DIR) + "/res";
    return o;
}

bool has_floater(marrowby::RuntimeChaos& rt, const std::string& text) {
    for (const Variant& f : rt.floaters)
        if (f.as_dictionary().get("text", "").as_string() == text) return true;
    return false;
}

// Menu, player mode, the expedition mode, the map, the first difficulty, the start button.
bool clock_in(Harness& h, const std::string& map) {
    return marrowby::testing::clock_in_to_mode(h, "expedition") && marrowby::testing::start_on_map(h, map);
}

Dictionary door_to(marrowby::RuntimeChaos& rt, const std::string& to) {
    const plume::DictionaryView room = rt.map_lib->get_room(rt.selected_map, rt.current_room);
    for (const plume::VariantView d : room.get("doors").arr())
        if (d.dict().get("to_room").as_string() == to) return d.duplicate().as_dictionary();
    return {};
}

// Stands the officer in the door to `to` until the room changes (a refusal keeps it out).
bool walk_into(Harness& h, const std::string& to) {
    auto& rt = h.runtime();
    const Dictionary door = door_to(rt, to);
    if (door.empty()) return false;
    for (int frame = 0; frame < 60 && rt.current_room != to; ++frame) {
        rt.player_pos = marrowby::MarrowbyMapLibrary::rect_from_value(door.get("rect")).get_center();
        h.step();
    }
    return rt.current_room == to;
}

bool walk_path(Harness& h, const std::vector<std::string>& rooms) {
    for (const std::string& r : rooms)
        if (!walk_into(h, r)) return false;
    return true;
}

void use_at(Harness& h, Vector2 stand) {
    h.runtime().player_pos = stand;
    h.step();
    h.tap_key(plume::Key::E);
    h.step();
}

class ExpeditionMapShift : public ::testing::TestWithParam<MapRun> {};

TEST_P(ExpeditionMapShift, PlaysItsFirstObjectivesFromTheMenu) {
    const MapRun& m = GetParam();
    plume::LogCapture quiet;
    Harness h(on_authored_maps());
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime();
    ASSERT_TRUE(clock_in(h, m.map));
    // The officer stays standing for the whole walk: this is about rooms and doors, not combat.
    auto keep_standing = [&] { rt.player_hp = rt.player_max_hp = 100000.0; };
    keep_standing();

    EXPECT_EQ(rt.selected_shift_start_hour, m.start_hour);
    EXPECT_EQ(rt.current_room, m.start_room);
    EXPECT_TRUE(has_floater(rt, "ISSUED GEAR // " + m.outfit));
    h.step();
    EXPECT_FALSE(h.recording_canvas().find_texts_containing(m.objective).empty()) << m.objective;

    if (m.before_wave_use != Vector2()) {
        ASSERT_FALSE(walk_into(h, m.to_wave_room.front())) << "the first trial opened before its console";
        use_at(h, m.before_wave_use);
        EXPECT_EQ(rt.expedition_state.get("stage", 0).as_int(), 1);
    }
    ASSERT_TRUE(walk_path(h, m.to_wave_room));
    const Array points = rt.map_lib->get_room_enemy_spawns(m.map, rt.current_room);
    std::vector<Vector2> wave;
    for (const Variant& e : rt.enemies)
        if (e.as_dictionary().get("expedition_wave", "").as_string() == m.wave_tag)
            wave.push_back(e.as_dictionary().get("pos").as_vector2());
    ASSERT_EQ(wave.size(), m.wave_size);
    for (size_t i = 0; i < wave.size() && i < points.size(); ++i)
        EXPECT_LT(wave[i].distance_to(points[i].as_vector2()), 12.0) << "threat " << i << " of the first wave";

    keep_standing();
    ASSERT_TRUE(walk_path(h, m.to_lock));
    const std::string lock_room = rt.current_room;
    EXPECT_FALSE(walk_into(h, m.locked_to));
    EXPECT_EQ(rt.current_room, lock_room);
    EXPECT_TRUE(has_floater(rt, "ROUTE LOCKED // COMPLETE THE CURRENT EXPEDITION OBJECTIVE"));
    // The objective that opens it (a kill or an interaction) is stood in for by its stage.
    rt.expedition_state.set("stage", m.unlock_stage);
    EXPECT_TRUE(walk_into(h, m.locked_to));

    if (m.secret_room.empty()) return;
    keep_standing();
    ASSERT_TRUE(walk_path(h, m.to_seal));
    EXPECT_FALSE(walk_into(h, m.secret_room));
    EXPECT_TRUE(has_floater(rt, "SEALED ROUTE // INSPECT THE NEARBY WALL OR CONTROL PANEL"));
    use_at(h, m.seal_stand);
    const std::string secret_id = rt.expedition_map_definition().get("secret_id", "").as_string();
    EXPECT_EQ(rt.expedition_state.get("secrets_found"), Variant(Array{secret_id}));
    EXPECT_TRUE(walk_into(h, m.secret_room));
    EXPECT_EQ(rt.expedition_state.get("secret_bonus"), Variant(int64_t(125)));
}

INSTANTIATE_TEST_SUITE_P(maps, ExpeditionMapShift, ::testing::ValuesIn(runs()),
                         [](const ::testing::TestParamInfo<MapRun>& info) { return info.param.map; });

}  // namespace
