/*
 * Pins down what a newly built RuntimeState contains and how its parts may be changed without
 * touching each other. The save-data tests compare the live record with the defaults it was copied
 * from, first by value and key order and then by container identity, because lists and records are
 * shared handles. Later tests cover the buff notice, constants and start values, the boot signals,
 * the objects held from construction and the replaceable clock. Each test builds its own state, so
 * none depends on the order they run in.
 */
#include "runtime/state/runtime_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/build_environment.hpp"
#include "game/ambient_player.hpp"
#include "game/map_library.hpp"
#include "game/content_megapack.hpp"
#include "game/game_dlc_bridge.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {
namespace {

using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Variant;

std::shared_ptr<RuntimeState> make_state() { return std::make_shared<RuntimeState>(); }

// Keeps the order of iteration, so comparing two results checks the order of keys apart from their
// values.
std::vector<std::string> key_names(const Dictionary& d) {
    std::vector<std::string> out;
    for (const auto& [key, value] : d) out.push_back(key.as_string());
    return out;
}

// Every list and record reachable from a value, container first.
void collect_containers(const Variant& v, std::vector<Variant>& out) {
    // Stores handles to the containers themselves, which is what lets same_container compare
    // identity later. Plain values are skipped. The walk has no check for cycles, so it expects
    // data that does not contain itself.
    if (v.is_array()) {
        out.push_back(v);
        for (const Variant& item : v.arr()) collect_containers(item, out);
    } else if (v.is_dictionary()) {
        out.push_back(v);
        for (const auto& [key, value] : v.dict()) collect_containers(value, out);
    }
}

// Identity, not equality: two separate empty lists are equal but are not the same container. A
// list against a record, or any plain value, gives false.
bool same_container(const Variant& a, const Variant& b) {
    if (a.is_array() && b.is_array()) return a.arr().same_as(b.arr());
    if (a.is_dictionary() && b.is_dictionary()) return a.dict().same_as(b.dict());
    return false;
}

// ---------------------------------------------------------------------------------------------
// Save-data defaults

TEST(SaveDefaults, ThirtySixKeysInTheirFixedOrder) {
    // Order is part of the check, so a key added, dropped or moved in the defaults has to be
    // changed here too.
    const std::vector<std::string> expected = {"multiplayer_crate_receipts",
                                               "save_schema",
                                               "app_data_version",
                                               "last_saved_unix",
                                               "last_saved_unix_ms",
                                               "save_generation",
                                               "recovery_version",
                                               "last_recovery_unix",
                                               "last_recovery_sources",
                                               "credits",
                                               "employee_appreciation_points",
                                               "achievements_unlocked",
                                               "backrooms_unlocked",
                                               "menu_credits_found",
                                               "menu_eap_found",
                                               "eap_explained",
                                               "discovered_database",
                                               "story_completed_levels",
                                               "difficulty_clears",
                                               "onboarding_completed",
                                               "onboarding_runs",
                                               "consumables",
                                               "officer_loadouts",
                                               "officer_training",
                                               "officer_classes",
                                               "training_legacy_refund",
                                               "training_migration_version",
                                               "officer_prestige",
                                               "officer_extra_equipment",
                                               "owned_skins",
                                               "selected_skin",
                                               "owned_items",
                                               "loadout",
                                               "meta",
                                               "stats",
                                               "settings"};
    auto state = make_state();
    EXPECT_EQ(key_names(state->save_data_defaults), expected);
    // The live record must match in order as well as in content, hence both the key comparison and
    // the equality below.
    EXPECT_EQ(key_names(state->save_data), expected);
    EXPECT_EQ(state->save_data, state->save_data_defaults);

    const Dictionary& d = state->save_data_defaults;
    EXPECT_EQ(d.get("save_schema"), Variant(int64_t{5}));
    // The kind is checked apart from the value, so that a schema number stored as a real does not
    // slip by.
    EXPECT_TRUE(d.get("save_schema").is_int());
    EXPECT_EQ(d.get("app_data_version").as_string(), std::string(BuildEnvironment::RELEASE_VERSION));
    EXPECT_EQ(d.get("consumables"), Variant(Dictionary{{"bolt_cutters", 0}}));
    EXPECT_EQ(d.get("meta"), Variant(Dictionary{{"vest", 0}, {"boots", 0}, {"training", 0}, {"paperwork", 0}}));
    EXPECT_EQ(d.get("credits"), Variant(0));
    EXPECT_TRUE(d.get("credits").is_int());
}

TEST(SaveDefaults, FortyZeroCountersWithTheTwoTimesAsReals) {
    auto state = make_state();
    const Dictionary stats = state->save_data_defaults.get("stats").as_dictionary();
    ASSERT_EQ(stats.size(), 40u);
    const std::vector<std::string> keys = key_names(stats);
    EXPECT_EQ(keys.front(), "runs");
    // Positions 4 and 9 fix where the two times sit among the counters, and the first and last
    // names fix the ends.
    EXPECT_EQ(keys[4], "best_time");
    EXPECT_EQ(keys[9], "unsecured_best_time");
    EXPECT_EQ(keys.back(), "best_run_score");
    for (const auto& [key, value] : stats) {
        const std::string k = key.as_string();
        // The fallback of -1.0 keeps a value that cannot be read as a number from passing as zero.
        EXPECT_EQ(value.as_float(-1.0), 0.0) << k;
        if (k == "best_time" || k == "unsecured_best_time") {
            EXPECT_TRUE(value.is_float()) << k;
        } else {
            EXPECT_TRUE(value.is_int()) << k;
        }
    }
}

TEST(SaveDefaults, EightSettingsInOrder) {
    auto state = make_state();
    const Dictionary expected{{"shake", true},
                              {"damage_numbers", true},
                              {"vibration", true},
                              {"collision_debug", false},
                              {"show_network_latency", false},
                              {"sfx_volume", 0.8},
                              {"music_volume", 0.55},
                              {"graphics", "High"}};
    const Dictionary settings = state->save_data_defaults.get("settings").as_dictionary();
    EXPECT_EQ(settings, expected);
    // The values were compared above; this compares the order of the keys.
    EXPECT_EQ(key_names(settings), key_names(expected));
    EXPECT_TRUE(settings.get("sfx_volume").is_float());
}

TEST(SaveDefaults, NewPlayerOwnsTheCompanyOfficerAndThreeItemsEquipped) {
    auto state = make_state();
    const Dictionary& d = state->save_data_defaults;
    EXPECT_EQ(d.get("owned_skins"), Variant(Array{"company"}));
    EXPECT_EQ(d.get("selected_skin"), Variant("company"));
    EXPECT_EQ(d.get("owned_items"), Variant(Array{"flashlight", "baton", "ballistic_vest"}));
    // Each equipped item is also in the owned list above, so a new player holds nothing they do
    // not own.
    EXPECT_EQ(d.get("loadout"),
              Variant(Dictionary{{"left", "flashlight"}, {"right", "baton"}, {"special", "ballistic_vest"}}));
}

TEST(SaveDefaults, FourEmptyClassSlotsThatAreSeparateRecords) {
    auto state = make_state();
    const Array slots = state->save_data_defaults.get("officer_classes").as_array();
    // Checked against the constant and the literal 4, so changing the constant alone is noticed
    // here.
    ASSERT_EQ(slots.size(), static_cast<size_t>(RuntimeState::OFFICER_CLASS_SLOTS));
    ASSERT_EQ(slots.size(), 4u);
    for (const Variant& slot : slots) {
        ASSERT_TRUE(slot.is_dictionary());
        EXPECT_TRUE(slot.dict().empty());
    }
    // Filling one slot of the live record fills only that slot.
    Array live = state->save_data.get("officer_classes").as_array();
    live[0].as_dictionary().set("name", "RIOT");
    EXPECT_EQ(live[0].as_dictionary().size(), 1u);
    for (size_t i = 1; i < live.size(); ++i) EXPECT_TRUE(live[i].as_dictionary().empty()) << i;
}

TEST(SaveDefaults, LiveRecordSharesNoListOrRecordWithTheDefaults) {
    auto state = make_state();
    std::vector<Variant> live, defaults;
    collect_containers(Variant(state->save_data), live);
    collect_containers(Variant(state->save_data_defaults), defaults);
    // Both walks must find the same number of containers; otherwise a part absent from one side
    // would go uncompared.
    ASSERT_EQ(live.size(), defaults.size());
    // Every live container is tried against every default one, not just its counterpart, so
    // sharing between different keys is caught too.
    for (const Variant& a : live)
        for (const Variant& b : defaults) EXPECT_FALSE(same_container(a, b)) << a.to_string();
}

TEST(SaveDefaults, PlayingOnTheLiveRecordLeavesTheDefaultsAsBuilt) {
    auto state = make_state();
    // A reference to the live record. The writes below reach plain values, lists, records and,
    // through officer_classes, a record inside a list, so a copy that stopped at the top level
    // would let some of them into the defaults.
    Dictionary& save = state->save_data;
    save["credits"] = 900;
    save.get("owned_items").as_array().push_back("taser");
    save.get("owned_skins").as_array().push_back("mall");
    save.get("loadout").as_dictionary().set("right", "taser");
    save.get("stats").as_dictionary().set("runs", 3);
    save.get("settings").as_dictionary().set("graphics", "Low");
    save.get("consumables").as_dictionary().set("bolt_cutters", 2);
    save.get("officer_classes").as_array()[2].as_dictionary().set("name", "NIGHT");
    save.get("officer_loadouts").as_dictionary().set("company", Dictionary{{"left", "flashlight"}});
    save.get("multiplayer_crate_receipts").as_array().push_back("crate:1");

    // Compared with a freshly built record, not with a copy taken earlier, which could itself
    // share containers with the defaults.
    EXPECT_EQ(state->save_data_defaults, RuntimeState::make_default_save_data());
    // A second copy for the next run starts clean as well.
    EXPECT_EQ(state->save_data_defaults.duplicate(true).get("owned_items"),
              Variant(Array{"flashlight", "baton", "ballistic_vest"}));
}

TEST(SaveDefaults, EachRuntimeBuildsItsOwnRecord) {
    auto a = make_state();
    auto b = make_state();
    // Writes to the defaults themselves this time. If they came from one shared static record, the
    // second runtime would count four items.
    a->save_data_defaults.get("owned_items").as_array().push_back("taser");
    EXPECT_EQ(b->save_data_defaults.get("owned_items").as_array().size(), 3u);
}

// ---------------------------------------------------------------------------------------------
// Buff notice

TEST(BuffNotice, DurationHasAQuarterSecondFloor) {
    struct Case {
        double seconds;
        double expected;
    };
    // Below the floor, 0.1 becomes 0.25; above it, 0.3 stays. The NaN case depends on how the
    // floor is written: std::max(0.25, seconds) gives 0.25, while std::max(seconds, 0.25) would
    // hand the NaN through, since any comparison with it is false.
    const Case cases[] = {{0.0, 0.25}, {-4.0, 0.25}, {0.1, 0.25},         {0.25, 0.25},
                          {0.3, 0.3},  {6.0, 6.0},   {std::nan(""), 0.25}};
    auto state = make_state();
    for (const Case& c : cases) {
        state->set_buff_notice("SLUSHIE", "COOL", c.seconds);
        EXPECT_DOUBLE_EQ(state->buff_notice_duration, c.expected) << c.seconds;
        // The timer starts at the floored duration, not at the raw argument. The state is reused
        // between cases, so each call must also replace what the last one left.
        EXPECT_DOUBLE_EQ(state->buff_notice_timer, c.expected) << c.seconds;
    }
}

TEST(BuffNotice, TextIsTrimmedAndABlankTitleBecomesEmpty) {
    auto state = make_state();
    // Spaces, tabs and newlines go from both ends, while the space between the words stays.
    state->set_buff_notice("  CAFFEINE CRASH \n", "\t-12% MOVE  ");
    EXPECT_EQ(state->buff_notice_title, "CAFFEINE CRASH");
    EXPECT_EQ(state->buff_notice_detail, "-12% MOVE");

    state->set_buff_notice("    ", " detail ");
    EXPECT_EQ(state->buff_notice_title, "");  // an empty title is never drawn
    EXPECT_EQ(state->buff_notice_detail, "detail");
}

TEST(BuffNotice, DefaultsAndTheSecondNoticeOfAFrameWins) {
    auto state = make_state();
    EXPECT_EQ(state->buff_notice_title, "");
    EXPECT_EQ(state->buff_notice_timer, 0.0);
    EXPECT_EQ(state->buff_notice_color, Color::from_hex("#dfe970"));

    // Sets every field away from its default, so that the next call shows which ones are reset.
    state->set_buff_notice("CAFFEINE CRASH", "SLOW", 9.0, Color::from_hex("#b68a7c"), true);
    state->set_buff_notice("SHIFT BUFF ACTIVE // SPEED R1", "", 1.0);
    EXPECT_EQ(state->buff_notice_title, "SHIFT BUFF ACTIVE // SPEED R1");
    EXPECT_EQ(state->buff_notice_detail, "");
    EXPECT_DOUBLE_EQ(state->buff_notice_duration, 1.0);
    EXPECT_DOUBLE_EQ(state->buff_notice_timer, 1.0);  // its own duration, not what was left of the first
    // The second call named no colour and no negative flag. Both return to their defaults instead
    // of keeping those of the first notice.
    EXPECT_EQ(state->buff_notice_color, Color::from_hex("#dfe970"));
    EXPECT_FALSE(state->buff_notice_negative);

    state->set_buff_notice("X", "Y");
    // The duration used when the caller gives none.
    EXPECT_DOUBLE_EQ(state->buff_notice_duration, 2.2);
}

// ---------------------------------------------------------------------------------------------
// Constants, start values, signals, held objects, clock

TEST(RuntimeConstants, ValuesOtherLayersDependOn) {
    // The play area leaves 38 on the left and, with 38 + 1204 = 1242 of 1280, 38 on the right.
    // Below it, 105 + 575 = 680 leaves 40 of 720.
    EXPECT_EQ(RuntimeState::GAME_RECT, plume::Rect2(38, 105, 1204, 575));
    // Checked while compiling, so a changed value stops the build before any test runs.
    static_assert(RuntimeState::W == 1280.0 && RuntimeState::H == 720.0);
    static_assert(RuntimeState::SAVE_SCHEMA_VERSION == 5);
    static_assert(RuntimeState::PRESTIGE_COSTS[4] == 70000);
    static_assert(RuntimeState::MODULAR_PART_DRAW_ORDER.front() == "left_leg");
    static_assert(RuntimeState::MODULAR_PART_DRAW_ORDER.back() == "item_right");
    EXPECT_EQ(RuntimeState::APP_DATA_VERSION, std::string(BuildEnvironment::RELEASE_VERSION));
    EXPECT_EQ(RuntimeState::RESOURCE_PACK_VERSION, std::string(BuildEnvironment::RESOURCE_PACK_VERSION));
    EXPECT_EQ(RuntimeState::MP_API_LIVE_URL, std::string(BuildEnvironment::WEBSITE_BASE_URL));
    // The sandbox address must stay derived from the live one, so that the two move together.
    EXPECT_EQ(RuntimeState::MP_API_SANDBOX_URL, RuntimeState::MP_API_LIVE_URL + "/SandBox");
    EXPECT_EQ(RuntimeState::SAVE_PATH, "marrowby_save.json");
    EXPECT_EQ(RuntimeState::SAVE_CLOUD_REMOTE_PATH, "marrowby_save.cloud_remote.json");
}

TEST(RuntimeStartValues, BeforeAnyRunTheStateIsUsable) {
    auto s = make_state();
    EXPECT_EQ(s->screen, "menu");
    EXPECT_EQ(s->t, 0.0);
    EXPECT_EQ(s->current_room, "parking_lot");
    EXPECT_EQ(s->player_pos, plume::Vector2(640, 360));
    EXPECT_EQ(s->menu_player_pos, plume::Vector2(640, 430));
    EXPECT_EQ(s->selected_game_mode, "standard");
    EXPECT_EQ(s->selected_map, "corvane_plaza");
    EXPECT_EQ(s->selected_difficulty, "weenie");
    EXPECT_EQ(s->selected_shift_start_hour, 0);
    EXPECT_EQ(s->shift_length, 180.0);
    EXPECT_EQ(s->next_enemy_uid, 1);
    EXPECT_EQ(s->property_manager_q_uid, -1);
    EXPECT_EQ(s->touch_id, -1);
    EXPECT_EQ(s->mp_latency_ms, -1.0);
    EXPECT_EQ(s->mp_server_url, RuntimeState::MP_API_LIVE_URL);
    EXPECT_EQ(s->mp_status, "OFFLINE");
    // Angles are in radians. -PI / 2 points up on a screen where y grows downwards, and a half
    // angle of 22 degrees makes a beam 44 degrees wide.
    EXPECT_DOUBLE_EQ(s->flashlight_angle, -plume::PI / 2.0);
    EXPECT_DOUBLE_EQ(s->flashlight_half_angle, 22.0 * plume::PI / 180.0);
    EXPECT_EQ(s->content_equipment_fx_color, Color::white());
    EXPECT_FALSE(s->runtime_local_boot_complete);
    EXPECT_FALSE(s->runtime_first_frame_ready);

    EXPECT_EQ(s->hand_timers, Dictionary({{"left", 0.0}, {"right", 0.0}}));
    EXPECT_EQ(s->railgun_charging, Dictionary({{"left", false}, {"right", false}}));
    // Both directions start as a unit vector to the right and not as zero, so they can be used as
    // a direction before any aim is set.
    EXPECT_EQ(s->railgun_charge_dirs, Dictionary({{"left", plume::Vector2(1, 0)}, {"right", plume::Vector2(1, 0)}}));
    // Records of one runtime are its own.
    auto other = make_state();
    // Dictionaries are handles, so equal start values would not reveal a shared one; a write does.
    s->hand_timers.set("left", 0.5);
    EXPECT_EQ(other->hand_timers.get("left"), Variant(0.0));
}

TEST(RuntimeSignals, BothBootSignalsAreDeclared) {
    auto s = make_state();
    EXPECT_TRUE(s->has_signal("runtime_boot_status"));
    EXPECT_TRUE(s->has_signal("runtime_boot_ready"));
    Array got;
    // All arguments of the signal arrive as one list, in the order they were emitted. The callback
    // holds got by reference, so got has to outlive the emit below.
    ASSERT_TRUE(s->connect("runtime_boot_status", [&](const Array& args) { got = args; }));
    EXPECT_TRUE(s->emit_signal("runtime_boot_status", "LOCAL SAVE", "Loading save."));
    EXPECT_EQ(got, Array({"LOCAL SAVE", "Loading save."}));
}

TEST(HeldObjects, ExistFromConstructionAndAnswerNothing) {
    auto s = make_state();
    // Fatal, because the lines below call through these pointers.
    ASSERT_TRUE(s->sprite_lib && s->map_lib && s->expedition_content && s->chaos_content && s->content_megapack);
    ASSERT_TRUE(s->mp_bridge && s->account_bridge && s->dlc_bridge);
    EXPECT_TRUE(s->sfx.empty());
    EXPECT_EQ(s->ambient_player, nullptr);
    EXPECT_EQ(s->mp_join_code_input, nullptr);

    // An unknown map is answered with fallbacks: an empty record, the parking lot as start room
    // and a fixed spawn point.
    EXPECT_TRUE(s->map_lib->get_map("no_such_map").empty());
    EXPECT_EQ(s->map_lib->get_start_room("no_such_map"), "parking_lot");
    EXPECT_EQ(s->map_lib->get_room_spawn("no_such_map", "lobby"), plume::Vector2(640, 430));
    // Fewer than four numbers give an empty rectangle. With more than four, the first four are
    // used and the rest ignored.
    EXPECT_EQ(s->map_lib->rect_from_array(Array{1, 2, 3}), plume::Rect2());
    EXPECT_EQ(s->map_lib->rect_from_array(Array{1, 2, 3, 4, 5}), plume::Rect2(1, 2, 3, 4));
    EXPECT_EQ(s->expedition_content->map_ids(),
              (Array{"egyptian_tomb", "sunken_ship", "lunar_outpost", "paranormal_archive", "expedition_gauntlet"}));
    EXPECT_EQ(s->content_megapack->enemy_name("rift_leech"), "RIFT LEECH");

    // The browser bridge opens with an address alone; without a page nothing connects.
    s->mp_bridge->configure(RuntimeState::MP_API_LIVE_URL, "", "live", "GUARD-1234");
    // Open and connected are separate states: configuring is enough for the first and does not
    // bring about the second.
    EXPECT_TRUE(s->mp_bridge->is_open());
    EXPECT_FALSE(s->mp_bridge->is_connecting());
    EXPECT_FALSE(s->mp_bridge->is_server_connected());
    EXPECT_FALSE(s->account_bridge->is_linked());
    EXPECT_EQ(s->account_bridge->access_token(), "");
    EXPECT_TRUE(s->account_bridge->has_signal("cloud_save_received"));
    EXPECT_TRUE(s->dlc_bridge->has_signal("status_updated"));
    // The download is refused by the return value, so a caller has to check it.
    EXPECT_FALSE(s->dlc_bridge->begin_download(Dictionary{{"key", "high"}}));

    // The bridges become children at online boot; that has to work with what construction made.
    EXPECT_TRUE(s->add_child(s->mp_bridge));
    EXPECT_TRUE(s->add_child(s->account_bridge));
}

// The online boot puts the native bridge in the stand-in's place: any bridge kind is held, calls
// reach it, and the stand-in is let go rather than kept alive beside it.
TEST(HeldObjects, TheMultiplayerBridgeCanBeSwapped) {
    // A bridge that is open from the start and records what it is given, so the test can tell
    // which object a call reached.
    struct OpenBridge final : MarrowbyMultiplayerBridgeBase {
        void configure(const std::string&, const std::string&, const std::string& environment,
                       const std::string&) override {
            configured = environment;
        }
        bool is_open() const override { return true; }
        void send(const protocol::BridgeMessage::Message& message) override {
            // Kept in encoded form, so the test can read the type field of the message as a
            // record.
            sent.push_back(protocol::BridgeMessage::encode(message));
        }
        void disconnect_server(bool) override {}
        std::string configured;
        std::vector<Dictionary> sent;
    };
    auto s = make_state();
    const std::weak_ptr<MarrowbyMultiplayerBridgeBase> stand_in = s->mp_bridge;
    EXPECT_FALSE(s->mp_bridge->is_open());

    // Kept under its own type to read configured and sent, while the calls below go through the
    // base pointer in the state.
    auto replacement = std::make_shared<OpenBridge>();
    s->mp_bridge = replacement;
    EXPECT_TRUE(stand_in.expired());
    s->mp_bridge->configure(RuntimeState::MP_API_LIVE_URL, "", "live", "GUARD-1234");
    ASSERT_TRUE(s->mp_bridge->is_open());
    s->mp_bridge->send(protocol::PingRequest{});
    EXPECT_EQ(replacement->configured, "live");
    // Fatal, since the next line reads the first entry.
    ASSERT_EQ(replacement->sent.size(), 1u);
    EXPECT_EQ(replacement->sent[0].get("type"), Variant("ping"));
}

TEST(RuntimeClock, UnixTimeComesThroughTheInjectableSource) {
    auto s = make_state();
    const double now = s->unix_time();
    // Large enough to tell time since the Unix epoch from seconds counted since the program
    // started.
    EXPECT_GT(now, 1.6e9);  // the system clock by default
    auto clock = std::make_shared<plume::TestClock>(777.5);
    s->clock = clock;
    EXPECT_EQ(s->unix_time(), 777.5);
    clock->advance(2.0);
    // The state keeps the clock itself and not a reading of it, so 777.5 advanced by 2 shows up at
    // once as 779.5.
    EXPECT_EQ(s->unix_time(), 779.5);
    // The test clock is still installed, so the result shows that unix_time_source takes
    // precedence over clock.
    s->unix_time_source = [] { return 1234.5; };
    EXPECT_EQ(s->unix_time(), 1234.5);
}

TEST(VocabularyTables, EachRuntimeOwnsItsTables) {
    auto a = make_state();
    auto b = make_state();
    // Fatal, because skins[0] is written below.
    ASSERT_FALSE(a->shop_items.empty());
    ASSERT_FALSE(a->skins.empty());
    const size_t before = b->shop_items.size();
    a->shop_items.push_back(Dictionary{{"id", "pack_item"}});
    // Adding a row tests the outer list alone. Changing a field inside a row also catches tables
    // that are separate lists but share their rows.
    a->skins[0].as_dictionary().set("name", "CHANGED");
    EXPECT_EQ(b->shop_items.size(), before);
    EXPECT_NE(b->skins[0].as_dictionary().get("name"), Variant("CHANGED"));
    EXPECT_EQ(a->npc_skin_palette.size(), 6u);
    EXPECT_EQ(a->npc_skin_palette.get(0), Variant(Color::from_hex("#f2d2b6")));
    EXPECT_EQ(a->alien_color_palette.size(), 6u);
    EXPECT_EQ(a->car_color_palette.size(), 7u);
}

}  // namespace
}  // namespace marrowby
