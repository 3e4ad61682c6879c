/*
 * Pins the built-in game tables: row counts, column order, value types, chosen values, and that
 * editing a returned table leaves the next call untouched. The list from table_cases() drives the
 * checks that hold for its ten row tables alike, while the later tests go into single tables with
 * column_of and row_by. Icons, palettes and start hours have other shapes, so they are handled by
 * hand. The last tests cover the weighted skin pick and the row parser with its error log. Each
 * test fetches its own tables and makes its own generator or log, so the tests can run in any
 * order.
 */
#include "runtime/tables/runtime_tables.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "plume/log.hpp"

namespace tables = marrowby::tables;
using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Variant;

namespace {

// One table and what it must look like. make holds the table function and not its result, because
// the fresh-copy test has to call it three times. id_key differs by table: most rows are
// identified by "id", the meta and upgrade rows by "key".
struct TableCase {
    const char* name;
    std::function<Array()> make;
    size_t rows;
    const char* id_key;
    std::vector<std::string> columns;  // every row's keys, in order (optional keys excluded)
};

// A row or column added to one of these tables has to be added here too, since both the count and
// the column list are compared exactly.
std::vector<TableCase> table_cases() {
    return {
        {"skins", tables::skins, 12, "id", {"id", "name", "price", "shirt", "pants", "accent", "desc"}},
        {"shop_items", tables::shop_items, 25, "id", {"id", "name", "category", "price", "desc"}},
        {"weapon_combo_defs", tables::weapon_combo_defs, 1, "id", {"id", "name", "items", "ranged_damage", "desc"}},
        {"game_mode_defs",
         tables::game_mode_defs,
         8,
         "id",
         {"id", "name", "desc", "duration", "endless", "credit_mult"}},
        {"map_defs", tables::map_defs, 10, "id", {"id", "name", "desc"}},
        {"difficulty_defs",
         tables::difficulty_defs,
         7,
         "id",
         {"id", "name", "desc", "tier", "unlock_requires", "pool_label", "enemy_hp", "boss_hp", "enemy_speed",
          "enemy_damage", "spawn", "credits", "pool_time_offset", "special_pool_mult", "rare_chance", "batch_chance",
          "unsecured_cap", "unsecured_batch_offset"}},
        {"training_skill_defs", tables::training_skill_defs, 11, "id", {"id", "name", "desc", "base", "max"}},
        {"meta_defs", tables::meta_defs, 4, "key", {"key", "name", "desc", "base", "max"}},
        {"upgrade_defs", tables::upgrade_defs, 17, "key", {"key", "name", "desc", "max"}},
        {"database_defs", tables::database_defs, 64, "id", {"id", "category", "name", "sprite", "archetype", "desc"}},
    };
}

// These keys are dropped before the column lists are compared, by name and for every table alike.
// Which rows carry them is checked further down: "unlock" with the skins, "variant" with the
// database.
const std::set<std::string> OPTIONAL_COLUMNS = {"unlock", "variant"};

// The result keeps row order, so an index into it is also the row's index in the table. The order
// checks on ids and categories rely on that.
std::vector<std::string> column_of(const Array& rows, const char* key) {
    std::vector<std::string> out;
    for (const Variant& row : rows) out.push_back(row.dict().get(key).as_string());
    return out;
}

// The first match wins. When nothing matches, the caller gets an empty dictionary and not a test
// failure, so a mistyped id shows up only in what the caller then compares.
Dictionary row_by(const Array& rows, const char* key, const std::string& value) {
    for (const Variant& row : rows) {
        if (row.dict().get(key).as_string() == value) return row.dict();
    }
    return {};
}

}  // namespace

TEST(RuntimeTables, ShapesColumnsAndUniqueIds) {
    for (const TableCase& t : table_cases()) {
        SCOPED_TRACE(t.name);
        const Array rows = t.make();
        // A wrong count ends the whole test here, so the tables after this one in the list are not
        // looked at in that run.
        ASSERT_EQ(rows.size(), t.rows);
        std::set<std::string> ids;
        for (const Variant& row_value : rows) {
            ASSERT_TRUE(row_value.is_dictionary());
            const Dictionary& row = row_value.dict();
            std::vector<std::string> keys;
            for (const Variant& k : row.keys()) {
                if (!OPTIONAL_COLUMNS.count(k.as_string())) keys.push_back(k.as_string());
            }
            // Both sides are vectors, so order counts as well as presence: a skin row with "price"
            // ahead of "name" fails even though it has all seven keys.
            EXPECT_EQ(keys, t.columns) << row.get(t.id_key).as_string();
            const Variant& id = row.get(t.id_key);
            ASSERT_TRUE(id.is_string());
            EXPECT_FALSE(id.str().empty());
            // insert().second is false when the id is already in the set. The set is new for each
            // table, so an id may appear in two tables, as the officers' ids do in both skins and
            // the database.
            EXPECT_TRUE(ids.insert(id.str()).second) << "duplicate id " << id.str();
            EXPECT_FALSE(row.get("name").as_string().empty());
            EXPECT_FALSE(row.get("desc").as_string().empty()) << id.str();
        }
    }
}

// The shape test looks at key names only, so a price stored as a float would pass it. This one
// fixes the stored type of the numeric and colour columns.
TEST(RuntimeTables, IntegerColumnsAreIntsAndRealColumnsAreFloats) {
    struct Kinds {
        std::function<Array()> make;
        // The initialisers below fill these lists by position: ints, then floats, then colours. A
        // column in the wrong braces is tested for the wrong type.
        std::vector<const char*> ints, floats, colors;
    };
    const std::vector<Kinds> cases = {
        {tables::skins, {"price"}, {}, {"shirt", "pants", "accent"}},
        {tables::shop_items, {"price"}, {}, {}},
        {tables::weapon_combo_defs, {}, {"ranged_damage"}, {}},
        {tables::game_mode_defs, {}, {"duration", "credit_mult"}, {}},
        {tables::difficulty_defs,
         {"tier", "unsecured_cap", "unsecured_batch_offset"},
         {"enemy_hp", "boss_hp", "enemy_speed", "enemy_damage", "spawn", "credits", "pool_time_offset",
          "special_pool_mult", "rare_chance", "batch_chance"},
         {}},
        {tables::training_skill_defs, {"base", "max"}, {}, {}},
        {tables::meta_defs, {"base", "max"}, {}, {}},
        {tables::upgrade_defs, {"max"}, {}, {}},
    };
    for (const Kinds& c : cases) {
        for (const Variant& row : c.make()) {
            SCOPED_TRACE(row.to_string());
            for (const char* k : c.ints) EXPECT_TRUE(row.dict().get(k).is_int()) << k;
            for (const char* k : c.floats) EXPECT_TRUE(row.dict().get(k).is_float()) << k;
            for (const char* k : c.colors) {
                // Stops at a value that is not a colour, so the alpha below is read only from a
                // real one.
                ASSERT_TRUE(row.dict().get(k).is_color()) << k;
                EXPECT_EQ(row.dict().get(k).as_color().a, 1.0f);
            }
        }
    }
    // Kinds has no list for booleans, so the one boolean column is checked by itself.
    for (const Variant& row : tables::game_mode_defs()) EXPECT_TRUE(row.dict().get("endless").is_bool());
}

TEST(RuntimeTables, EachCallReturnsFreshContainers) {
    for (const TableCase& t : table_cases()) {
        SCOPED_TRACE(t.name);
        Array first = t.make();
        const Array second = t.make();
        // Two calls must give equal contents in separate containers: same_as asks whether both are
        // one container, the equality below compares what is in them.
        EXPECT_FALSE(first.same_as(second));
        EXPECT_EQ(first, second);
        // Editing a row of one copy, and the table itself, must not leak into the next call.
        first[0].as_dictionary().set("name", "CHANGED");
        first.push_back(Dictionary{{"id", "pack_row"}});
        // Fetched after both edits. A size of t.rows shows the pushed row did not stay, and the
        // name shows the first row was not shared.
        const Array third = t.make();
        EXPECT_EQ(third.size(), t.rows);
        EXPECT_NE(third[0].dict().get("name").as_string(), "CHANGED");
    }
    // An array nested inside a row must be fresh too. If the copies shared it, the pushed "uzi"
    // would make the next call return 3 items in place of 2.
    Array combo = tables::weapon_combo_defs();
    combo[0].as_dictionary().get("items").as_array().push_back("uzi");
    EXPECT_EQ(tables::weapon_combo_defs()[0].dict().get("items").as_array().size(), 2u);

    Dictionary icons = tables::base_shop_icons();
    icons.set("pistol", "elsewhere.png");
    EXPECT_EQ(tables::base_shop_icons().get("pistol").as_string(), "assets/shop_icons_v2/pistol.png");

    Array palette = tables::npc_skin_palette();
    palette.clear();
    EXPECT_EQ(tables::npc_skin_palette().size(), 6u);
}

TEST(RuntimeTables, SkinsAndShop) {
    const Array skins = tables::skins();
    // Row order is pinned as well as the ids. The officer entries of the database are matched to
    // these rows by index, so a new skin needs its database row at the same position.
    EXPECT_EQ(column_of(skins, "id"),
              (std::vector<std::string>{"company", "mall", "retro", "corporate", "hivis", "vell", "knight",
                                        "alien_officer", "brit_constable", "cyborg", "violet_9", "hazmat"}));
    // Only the backrooms officer carries an unlock, and it is the one row priced 0 besides the default.
    for (const Variant& row : skins) {
        const std::string id = row.dict().get("id").as_string();
        // The comparison works both ways: it fails if hazmat loses its unlock and also if another
        // skin gains one.
        EXPECT_EQ(row.dict().has("unlock"), id == "hazmat") << id;
        EXPECT_EQ(row.dict().get("price").as_int() == 0, id == "company" || id == "hazmat") << id;
    }
    const Dictionary hazmat = row_by(skins, "id", "hazmat");
    EXPECT_EQ(hazmat.get("unlock").as_string(), "backrooms_100");
    EXPECT_EQ(hazmat.get("shirt").as_color(), Color::from_hex("#d6d23c"));
    EXPECT_EQ(row_by(skins, "id", "violet_9").get("price").as_int(), 5800);

    const Array items = tables::shop_items();
    std::vector<std::string> categories = column_of(items, "category");
    EXPECT_EQ(std::count(categories.begin(), categories.end(), "tool"), 4);
    EXPECT_EQ(std::count(categories.begin(), categories.end(), "weapon"), 12);
    EXPECT_EQ(std::count(categories.begin(), categories.end(), "special"), 9);
    // Depot order keeps the hands' items before the specials.
    EXPECT_EQ(categories.front(), "tool");
    // The 4 tools take indices 0 to 3, so the first weapon sits at 4. After 12 weapons the
    // specials start at 4 + 12 = 16, and their 9 rows end at 24, the last of the 25.
    EXPECT_EQ(categories[4], "weapon");
    EXPECT_EQ(categories[16], "special");
    for (const char* free_id : {"flashlight", "baton", "ballistic_vest"}) {
        EXPECT_EQ(row_by(items, "id", free_id).get("price").as_int(), 0) << free_id;
    }
    EXPECT_EQ(row_by(items, "id", "incident_capacitor").get("desc").as_string(),
              "Tracks 35% of direct-hit damage taken. At 40 charge it releases a damaging, stunning "
              "knockback field "
              "around the Officer.");

    const Dictionary combo = tables::weapon_combo_defs()[0].dict();
    EXPECT_EQ(combo.get("id").as_string(), "fully_loaded");
    EXPECT_EQ(combo.get("items"), Variant(Array{"pistol", "shotgun"}));
    EXPECT_DOUBLE_EQ(combo.get("ranged_damage").as_float(), 1.1);
}

TEST(RuntimeTables, ShopIconsCoverTheBaseItemsInOrder) {
    const Dictionary icons = tables::base_shop_icons();
    // Has to hold before the key_at calls below, which reach up to index 35.
    ASSERT_EQ(icons.size(), 36u);
    const Array items = tables::shop_items();
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(icons.key_at(i).as_string(), items[i].dict().get("id").as_string()) << i;
    }
    // The first 25 keys, 0 to 24, follow the shop items. The remaining 11, from 25 to 35, are
    // icons for ids that shop_items does not list.
    EXPECT_EQ(icons.key_at(25).as_string(), "incident_beacon");
    EXPECT_EQ(icons.key_at(35).as_string(), "trauma_plates");
    for (const auto& [id, path] : icons) {
        // The file name is always the id itself, so "pistol" must give
        // assets/shop_icons_v2/pistol.png.
        EXPECT_EQ(path.as_string(), "assets/shop_icons_v2/" + id.as_string() + ".png");
    }
}

TEST(RuntimeTables, ModesMapsDifficultiesAndStartHours) {
    const Array modes = tables::game_mode_defs();
    EXPECT_EQ(column_of(modes, "id"), (std::vector<std::string>{"standard", "story", "unarmed", "unsecured", "endless",
                                                                "backrooms", "postal", "expedition"}));
    const std::set<std::string> endless = {"unsecured", "endless", "backrooms", "postal"};
    for (const Variant& row : modes) {
        const std::string id = row.dict().get("id").as_string();
        // Checked in both directions: a mode in the set must be flagged endless, and one outside
        // it must not be.
        EXPECT_EQ(row.dict().get("endless").as_bool(), endless.count(id) == 1) << id;
        if (endless.count(id)) {
            EXPECT_DOUBLE_EQ(row.dict().get("duration").as_float(), 999999.0) << id;
        }
    }
    EXPECT_DOUBLE_EQ(row_by(modes, "id", "standard").get("duration").as_float(), 180.0);
    EXPECT_DOUBLE_EQ(row_by(modes, "id", "postal").get("credit_mult").as_float(), 1.65);

    const Array maps = tables::map_defs();
    EXPECT_EQ(column_of(maps, "id").front(), "corvane_plaza");
    EXPECT_EQ(column_of(maps, "id").back(), "expedition_gauntlet");
    EXPECT_EQ(row_by(maps, "id", "the_accordium").get("desc").as_string(),
              "Unarmed 6 PM\u20137 AM renovation-site shift. Drive in, secure access, manage heat/needs, and "
              "survive "
              "management decisions.");

    // Each difficulty unlocks from the one before it; the tier is the card's position.
    const Array diffs = tables::difficulty_defs();
    for (size_t i = 0; i < diffs.size(); ++i) {
        const Dictionary& row = diffs[i].dict();
        EXPECT_EQ(row.get("tier").as_int(), static_cast<int64_t>(i));
        // Row 0 requires nothing, and testing i == 0 first also keeps i - 1 from wrapping round as
        // an unsigned index. Moving a row therefore means changing its tier and the
        // unlock_requires of its neighbours together.
        EXPECT_EQ(row.get("unlock_requires").as_string(), i == 0 ? "" : diffs[i - 1].dict().get("id").as_string());
        // This counts every key, optional ones included, so a difficulty row may not carry
        // "unlock" or "variant" on top of its 18 columns.
        EXPECT_EQ(row.size(), 18u);
    }
    EXPECT_EQ(diffs[1].dict().get("id").as_string(), "standard");
    const Dictionary weenie = diffs[0].dict();
    EXPECT_DOUBLE_EQ(weenie.get("pool_time_offset").as_float(), -105.0);
    EXPECT_EQ(weenie.get("unsecured_batch_offset").as_int(), -1);
    const Dictionary nightmare = diffs[6].dict();
    EXPECT_DOUBLE_EQ(nightmare.get("enemy_hp").as_float(), 9.5);
    EXPECT_EQ(nightmare.get("unsecured_cap").as_int(), 220);
    EXPECT_EQ(nightmare.get("pool_label").as_string(), "NIGHTMARE");

    const Array hours = tables::shift_start_options();
    EXPECT_EQ(hours, (Array{0, 6, 10, 14, 18, 22}));
    // The type is tested apart from the values, so the check does not depend on how Variant
    // compares 6 with 6.0.
    for (const Variant& h : hours) EXPECT_TRUE(h.is_int());
}

TEST(RuntimeTables, ProgressionTablesAndLimits) {
    for (const Variant& row : tables::training_skill_defs()) {
        const std::string id = row.dict().get("id").as_string();
        EXPECT_EQ(row.dict().get("max").as_int(), id == "pistol_tolland" ? 10 : 5) << id;
    }
    const Dictionary pistol = row_by(tables::training_skill_defs(), "id", "pistol_tolland");
    EXPECT_EQ(pistol.get("base").as_int(), 120);

    EXPECT_EQ(column_of(tables::meta_defs(), "key"),
              (std::vector<std::string>{"vest", "boots", "training", "paperwork"}));
    EXPECT_EQ(row_by(tables::meta_defs(), "key", "vest").get("base").as_int(), 180);

    const Array upgrades = tables::upgrade_defs();
    EXPECT_EQ(column_of(upgrades, "key").front(), "flashlight");
    EXPECT_EQ(column_of(upgrades, "key").back(), "parkour");
    EXPECT_TRUE(row_by(upgrades, "key", "coffee").get("max").as_int() > 0);  // the level-up filler must exist
    EXPECT_EQ(row_by(upgrades, "key", "parkour").get("desc").as_string(),
              "Unlock VAULT: hop over one short obstacle when the landing is clear. 12 second cooldown. Shift/J on "
              "keyboard or VAULT on mobile.");

    // Checked at compile time: raising PRESTIGE_MAX without adding a cost, or the reverse, stops
    // this test from building.
    static_assert(tables::PRESTIGE_COSTS.size() == static_cast<size_t>(tables::PRESTIGE_MAX));
    EXPECT_EQ(tables::PRESTIGE_COSTS.front(), 5000);
    EXPECT_EQ(tables::PRESTIGE_COSTS.back(), 70000);
    EXPECT_EQ(tables::MAX_EQUIPPED_SKILLS, 4);
    EXPECT_EQ(tables::OFFICER_CLASS_SLOTS, 4);
}

TEST(RuntimeTables, DatabaseCategoriesInScreenOrder) {
    const Array db = tables::database_defs();
    // The counts add up to the table's 64 rows (12 + 34 + 5 + 13), so a new entry changes both
    // this list and the row count in table_cases().
    const std::vector<std::pair<std::string, size_t>> expected = {
        {"OFFICERS", 12}, {"NPCS", 34}, {"BOSSES", 5}, {"OBJECTS", 13}};
    // Runs on across the categories and is not reset: OFFICERS cover 0 to 11, NPCS 12 to 45,
    // BOSSES 46 to 50 and OBJECTS 51 to 63. A row filed under the wrong block fails at its own
    // index.
    size_t at = 0;
    for (const auto& [category, count] : expected) {
        for (size_t i = 0; i < count; ++i, ++at) {
            ASSERT_LT(at, db.size());
            EXPECT_EQ(db[at].dict().get("category").as_string(), category) << at;
        }
    }
    EXPECT_EQ(at, db.size());

    // Officer entries are the officers themselves: same ids and names, in the same order.
    const Array skins = tables::skins();
    // Officers are the first block, so database row i and skin i must be the same officer without
    // any lookup by id.
    for (size_t i = 0; i < skins.size(); ++i) {
        EXPECT_EQ(db[i].dict().get("id"), skins[i].dict().get("id"));
        EXPECT_EQ(db[i].dict().get("name"), skins[i].dict().get("name"));
        EXPECT_EQ(db[i].dict().get("sprite").as_string(), "humanoid");
    }

    const std::set<std::string> sprites = {"humanoid", "special", "item"};
    // The full set of values a "variant" may have. It holds 19 names for the 23 rows counted
    // below, so some names are used by more than one row.
    const std::set<std::string> variants = {
        "staff",      "cook",         "guest",    "angry_guest", "trespasser", "shoplifter", "zombie", "officer_zombie",
        "child",      "child_zombie", "homeless", "gang_red",    "gang_blue",  "gang_green", "rat",    "dog",
        "zombie_dog", "car",          "donut"};
    size_t with_variant = 0;
    for (const Variant& row : db) {
        const Dictionary& e = row.dict();
        EXPECT_TRUE(sprites.count(e.get("sprite").as_string())) << e.get("id").as_string();
        EXPECT_FALSE(e.get("archetype").as_string().empty());
        if (e.has("variant")) {
            ++with_variant;
            EXPECT_TRUE(variants.count(e.get("variant").as_string())) << e.get("id").as_string();
        }
    }
    EXPECT_EQ(with_variant, 23u);
    EXPECT_EQ(row_by(db, "id", "cart").get("archetype").as_string(), "cart_enemy");
    EXPECT_FALSE(row_by(db, "id", "vell").has("variant"));
    EXPECT_EQ(row_by(db, "id", "rail_gun").get("sprite").as_string(), "item");
}

TEST(RuntimeTables, PaletteSizesAndColours) {
    const std::vector<std::pair<std::function<Array()>, size_t>> palettes = {
        {tables::npc_skin_palette, 6},        {tables::npc_shirt_palette, 16},   {tables::npc_pants_palette, 12},
        {tables::npc_hair_palette, 10},       {tables::npc_shoe_palette, 6},     {tables::npc_dingy_shirt_palette, 10},
        {tables::npc_dingy_pants_palette, 8}, {tables::zombie_skin_palette, 16}, {tables::zombie_clothes_palette, 9},
        {tables::zombie_hair_palette, 6},     {tables::rat_color_palette, 6},    {tables::car_color_palette, 7},
        {tables::alien_color_palette, 6},
    };
    // Guards the list itself: a palette taken out of it by mistake fails here, where the loop
    // would just check fewer.
    ASSERT_EQ(palettes.size(), 13u);
    for (size_t p = 0; p < palettes.size(); ++p) {
        const Array colours = palettes[p].first();
        EXPECT_EQ(colours.size(), palettes[p].second) << "palette " << p;
        for (const Variant& c : colours) {
            ASSERT_TRUE(c.is_color());
            EXPECT_EQ(c.as_color().a, 1.0f);
        }
    }
    // This first tone is also the colour random_human_skin_color returns for an empty palette, so
    // changing it affects the empty-palette test as well.
    EXPECT_EQ(tables::npc_skin_palette()[0].as_color(), Color::from_hex("#f2d2b6"));
    EXPECT_EQ(tables::car_color_palette()[6].as_color(), Color::from_hex("#46735e"));
    EXPECT_EQ(tables::alien_color_palette()[5].as_color(), Color::from_hex("#8a9394"));
}

TEST(RuntimeTables, HumanSkinPickWeighsTheFirstTwoTones) {
    const Array palette = tables::npc_skin_palette();
    // The fixed seed makes the draws the same on each run, so the tolerances below cannot fail by
    // chance from one run to the next.
    plume::RandomNumberGenerator rng(20240611);
    constexpr int PICKS = 180000;
    std::vector<int> hits(palette.size(), 0);
    for (int i = 0; i < PICKS; ++i) {
        const Color c = tables::random_human_skin_color(palette, rng);
        // Turns the colour back into its index. That works only while the palette's tones differ,
        // and a negative result means the pick returned a colour that is not in the palette.
        const int64_t at = palette.find(Variant(c));
        ASSERT_GE(at, 0);
        ++hits[static_cast<size_t>(at)];
    }
    // Expected shares: 5/18 for each of the first two, 2/18 for each other tone.
    for (size_t i = 0; i < hits.size(); ++i) {
        // With six tones the weights sum to 5 + 5 + 4 * 2 = 18. Of 180000 picks, 50000 are
        // expected for each of the first two tones and 20000 for each other; 3 percent allows 1500
        // and 600 either way.
        const double expected = PICKS * (i < 2 ? 5.0 : 2.0) / 18.0;
        EXPECT_NEAR(hits[i], expected, expected * 0.03) << "tone " << i;
    }
    const double light = (hits[0] + hits[1]) / 2.0;
    const double rest = (hits[2] + hits[3] + hits[4] + hits[5]) / 4.0;
    // 50000 over 20000 gives the 2.5. Averaging within each group first makes the ratio steadier
    // than comparing two single tones.
    EXPECT_NEAR(light / rest, 2.5, 0.1);

    // A palette of three: the third tone keeps weight 1 (5:5:2 of 12).
    const Array three = {Color::from_hex("#111111"), Color::from_hex("#222222"), Color::from_hex("#333333")};
    int third = 0;
    // Adds 1 for each pick of the third tone, as == is evaluated before +=. Its share is 2/12 of
    // 60000, so 10000. The generator carries on from the loop above, so changing PICKS also
    // changes these draws.
    for (int i = 0; i < 60000; ++i) third += tables::random_human_skin_color(three, rng) == three[2].as_color();
    EXPECT_NEAR(third, 10000, 400);
}

// An empty palette must return the fallback tone without using the generator. The unchanged state
// proves it: a single draw would shift every later random result of a caller sharing that
// generator.
TEST(RuntimeTables, HumanSkinPickOnAnEmptyPaletteDrawsNothing) {
    plume::RandomNumberGenerator rng(7);
    const uint64_t before = rng.get_state();
    EXPECT_EQ(tables::random_human_skin_color(Array(), rng), Color::from_hex("#f2d2b6"));
    EXPECT_EQ(rng.get_state(), before);
}

TEST(RuntimeTables, BrokenEmbeddedTableIsReportedAndEmpty) {
    plume::LogCapture log;
    // The JSON breaks off inside the first row. The parser must give back an empty table and log
    // one error, not return the part it could read.
    EXPECT_TRUE(tables::detail::parse_rows("probe", "[{\"id\": 1,", {"id"}).empty());
    ASSERT_EQ(log.err().size(), 1u);
    // rfind with position 0 can match only at the start of the string, so this asks whether the
    // message begins with that prefix.
    EXPECT_EQ(log.err()[0].rfind("Marrowby", 0), 0u);

    // Without this the error from the broken JSON would still be counted, and the last check would
    // see 2.
    log.clear();
    const Array rows =
        tables::detail::parse_rows("probe", R"([{"n": 3, "x": 2.5, "c": "#ff0000", "d": "nope"}])", {"n"}, {"c", "d"});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].dict().get("n").is_int());
    EXPECT_TRUE(rows[0].dict().get("x").is_float());
    EXPECT_EQ(rows[0].dict().get("c").as_color(), Color(1, 0, 0));
    // A bad colour costs neither the row nor the value: the string stays as it was and one error
    // is logged.
    EXPECT_TRUE(rows[0].dict().get("d").is_string());
    EXPECT_EQ(log.err().size(), 1u);  // the bad colour
}
