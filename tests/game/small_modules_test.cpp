/*
 * Exercises the small static helpers of the game one by one: upgrade colours, weighted picks,
 * resource pack hooks, text formatting and the shipped build values. Most tests only pass values
 * in and compare what comes back. The resource pack tests share one installed loader that outlives
 * a test, so they begin by setting their own and end by putting an empty one back. The build test
 * ties the constants to each other, to the kit's copy of them and to the networking helpers.
 */
#include <gtest/gtest.h>

#include "game/build_environment.hpp"
#include "kit/kit_build.hpp"
#include "game/combat.hpp"
#include "game/enemy_content.hpp"
#include "game/networking.hpp"
#include "game/resource_packs.hpp"
#include "game/ui_formatting.hpp"
#include "plume/log.hpp"

namespace marrowby {
namespace {

using plume::Array;
using plume::Color;

TEST(Combat, ProjectileColourByClampedLevel) {
    const Color base = Color::from_hex("#72e7ee");
    const char* by_level[] = {"#76f0b1", "#d6ea72", "#ffd166", "#ff9b5e", "#ff6fae"};
    for (int level = 1; level <= 5; ++level)
        EXPECT_EQ(MarrowbyCombat::damage_upgrade_projectile_color(level), Color::from_hex(by_level[level - 1]));
    // Levels below 1 give the fallback argument, which defaults to this base colour, while levels
    // above 5 clamp to 5. So 9 yields the level 5 colour even when white is passed as the
    // fallback.
    EXPECT_EQ(MarrowbyCombat::damage_upgrade_projectile_color(0), base);
    EXPECT_EQ(MarrowbyCombat::damage_upgrade_projectile_color(-3), base);
    EXPECT_EQ(MarrowbyCombat::damage_upgrade_projectile_color(-3, Color::white()), Color::white());
    EXPECT_EQ(MarrowbyCombat::damage_upgrade_projectile_color(9, Color::white()), Color::from_hex("#ff6fae"));
}

TEST(EnemyContent, PickFromPool) {
    // Both generators start from seed 42 and only rng goes to the picker, so equal states
    // afterwards show that an empty pool returns the fallback without using up randomness. A stray
    // draw would shift later rolls of a seeded run.
    plume::RandomNumberGenerator rng(42), twin(42);
    EXPECT_EQ(MarrowbyEnemyContent::pick_from_pool(Array(), "zombie", rng), "zombie");
    EXPECT_EQ(rng.get_state(), twin.get_state());  // nothing drawn

    // Uniform by position: a kind listed three times of four comes up about three times as often.
    const Array pool{"rat", "guard", "rat", "rat"};
    int rats = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::string kind = MarrowbyEnemyContent::pick_from_pool(pool, "zombie", rng);
        ASSERT_TRUE(kind == "rat" || kind == "guard");
        rats += kind == "rat";
    }
    // Over 4000 picks the standard deviation of the share is about 0.007, so 0.04 leaves ample
    // room. Picking evenly between the two distinct kinds would give about 0.5 and fail.
    EXPECT_NEAR(rats / 4000.0, 0.75, 0.04);
    // Exactly one draw per pick, from the given generator.
    plume::RandomNumberGenerator one(7), same(7);
    MarrowbyEnemyContent::pick_from_pool(pool, "zombie", one);
    // 0 and 3 are the first and last index of the four-entry pool.
    same.randi_range(0, 3);
    EXPECT_EQ(one.get_state(), same.get_state());
}

TEST(ResourcePacks, PassesTheLoaderFlagThrough) {
    {
        plume::LogCapture log;
        MarrowbyResourcePacks::set_loader({});
        EXPECT_FALSE(MarrowbyResourcePacks::select_pack("high"));
        EXPECT_FALSE(MarrowbyResourcePacks::remove_pack("high"));
        EXPECT_EQ(log.err().size(), 2u);
    }
    std::vector<std::string> calls;
    // Select succeeds only for "high" and remove only for "ultra", so a swapped hook or a fixed
    // return value fails at least one of the four checks below.
    MarrowbyResourcePacks::set_loader({
        [&](const std::string& key) {
            calls.push_back("select " + key);
            return key == "high";
        },
        [&](const std::string& key) {
            calls.push_back("remove " + key);
            return key == "ultra";
        },
        nullptr,
    });
    EXPECT_TRUE(MarrowbyResourcePacks::select_pack("high"));
    EXPECT_FALSE(MarrowbyResourcePacks::select_pack("ultra"));
    EXPECT_TRUE(MarrowbyResourcePacks::remove_pack("ultra"));
    EXPECT_FALSE(MarrowbyResourcePacks::remove_pack("high"));
    EXPECT_EQ(calls, (std::vector<std::string>{"select high", "select ultra", "remove ultra", "remove high"}));
    // The hooks hold a reference to the local calls vector, so they must be dropped before the
    // test returns.
    MarrowbyResourcePacks::set_loader({});
}

TEST(ResourcePacks, WithoutALoaderOnlyTheBundledBaseArtIsThere) {
    MarrowbyResourcePacks::set_loader({});
    EXPECT_FALSE(MarrowbyResourcePacks::is_installed("high"));
    EXPECT_FALSE(MarrowbyResourcePacks::is_installed_current("high", "0.16.10"));
    EXPECT_TRUE(MarrowbyResourcePacks::is_active_current("base", "0.16.10"));
    EXPECT_FALSE(MarrowbyResourcePacks::is_active_current("high", "0.16.10"));
    EXPECT_EQ(MarrowbyResourcePacks::selected_pack(), "base");
    EXPECT_EQ(MarrowbyResourcePacks::boot_status(), "BASE BUNDLED // PHONE-SAFE");
    // A loader that records no choice still reads as the base pack.
    MarrowbyResourcePacks::set_loader({.selected_pack = [] { return std::string(); }});
    EXPECT_EQ(MarrowbyResourcePacks::selected_pack(), "base");
    MarrowbyResourcePacks::set_loader({});
}

TEST(UiFormatting, JoinStrings) {
    const Array abc{"a", "b", "c"};
    // The limit counts items, not characters, and no separator trails the last one kept. A limit
    // past the end takes the whole array, and 0 means no items rather than no limit.
    EXPECT_EQ(MarrowbyUiFormatting::join_strings(abc, ", ", 2), "a, b");
    EXPECT_EQ(MarrowbyUiFormatting::join_strings(abc, ", "), "a, b, c");
    EXPECT_EQ(MarrowbyUiFormatting::join_strings(abc, ", ", 10), "a, b, c");
    EXPECT_EQ(MarrowbyUiFormatting::join_strings(abc, ", ", 0), "");
    EXPECT_EQ(MarrowbyUiFormatting::join_strings(Array(), ", "), "");
    EXPECT_EQ(MarrowbyUiFormatting::join_strings(Array{1, true, "x"}, "/"), "1/true/x");
}

TEST(UiFormatting, FormatDuration) {
    // Seconds are cut, not rounded, and minutes never roll over into hours: 7322.5 becomes 7322,
    // which is 122 * 60 + 2, hence "122:02".
    const std::pair<double, const char*> cases[] = {
        {125.9, "2:05"}, {59.99, "0:59"}, {3600.0, "60:00"}, {0.0, "0:00"}, {61.0, "1:01"}, {7322.5, "122:02"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(MarrowbyUiFormatting::format_duration(seconds), text) << seconds;
    // A broken timer must not be undefined behaviour.
    EXPECT_EQ(MarrowbyUiFormatting::format_duration(std::nan("")), "0:00");
    // Converting a double this large to an integer type is undefined in C++, so the helper has to
    // bound it first; the exact text is left open.
    EXPECT_FALSE(MarrowbyUiFormatting::format_duration(1e300).empty());
}

TEST(BuildEnvironment, ShippedValues) {
    using B = BuildEnvironment;
    EXPECT_EQ(B::ENVIRONMENT, "live");
    EXPECT_FALSE(B::IS_SANDBOX);
    EXPECT_TRUE(B::GENERATED_BY_WEB_ADMIN);
    EXPECT_EQ(B::RELEASE_VERSION, "0.18.2");
    EXPECT_EQ(B::RESOURCE_PACK_VERSION, "0.16.10");
    EXPECT_EQ(B::RELEASE_MANIFEST_SCHEMA, 4);
    EXPECT_EQ(B::DATABASE_SCOPE, "webdata");
    EXPECT_EQ(B::DISTRIBUTION_CHANNEL, "direct");
    EXPECT_EQ(B::STORE_PROVIDER, "");
    EXPECT_EQ(B::STORE_PRODUCT_ID, "");
    EXPECT_EQ(B::STORE_PROTOCOL_URL, "");
    EXPECT_FALSE(B::STORE_MANAGED_UPDATES);

    const std::string site(B::WEBSITE_BASE_URL);
    ASSERT_TRUE(site.starts_with("https://"));
    const std::string host = site.substr(8, site.find('/', 8) - 8);
    EXPECT_EQ(B::API_BASE_URL, site + "/api");
    // The socket address is built from the bare host, so a path in the site address would not
    // carry over here, whereas the API addresses extend the full site.
    EXPECT_EQ(B::MULTIPLAYER_WS_URL, "wss://" + host + "/marrowby/ws");
    EXPECT_EQ(B::MULTIPLAYER_HEALTH_URL, site + "/api/games/realtime/servers?game_key=marrowby");

    ASSERT_EQ(B::RELEASE_SOURCE_FINGERPRINT.size(), 64u);
    EXPECT_EQ(B::RELEASE_SOURCE_FINGERPRINT.find_first_not_of("0123456789abcdef"), std::string_view::npos);
    // The kit carries the same build values under its own settings.
    const corvane::KitBuild& kit = corvane::kit_build();
    // The kit holds its own copy of these values, so changing one side alone fails here.
    EXPECT_EQ(kit.environment, B::ENVIRONMENT);
    EXPECT_EQ(kit.is_sandbox, B::IS_SANDBOX);
    EXPECT_EQ(kit.website_base_url, B::WEBSITE_BASE_URL);
    EXPECT_EQ(kit.api_base_url, B::API_BASE_URL);
    EXPECT_EQ(kit.multiplayer_ws_url, B::MULTIPLAYER_WS_URL);
    EXPECT_EQ(kit.release_version, B::RELEASE_VERSION);

    // The shipped build: live, at the website root, whatever a developer would pick.
    for (const char* picked : {"sandbox", "live"}) {
        EXPECT_EQ(MarrowbyNetworking::environment_url(picked, B::GENERATED_BY_WEB_ADMIN, site, site + "/SandBox", site),
                  site);
    }
    EXPECT_EQ(MarrowbyNetworking::environment_label(std::string(B::ENVIRONMENT)), "LIVE");
}

}  // namespace
}  // namespace marrowby
