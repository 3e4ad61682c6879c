// The sprite library: every id the game names is painted in every facing, recipes fall back to the
// company officer, packs win over the base pictures, and missing pictures are remembered.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "game/sprite_library.hpp"
#include "plume/image.hpp"
#include "plume/log.hpp"
#include "plume/resources.hpp"
#include "runtime/tables/runtime_tables.hpp"
#include "support/temp_dir.hpp"

namespace {

using marrowby::ModularSpriteLibrary;
using plume::Color;

std::set<std::string> recipe_part_ids(const ModularSpriteLibrary& lib) {
    std::set<std::string> ids;
    for (const std::string& a : lib.archetype_ids())
        for (const auto& [slot, part] : lib.get_archetype(a)) ids.insert(part.as_string());
    return ids;
}

class ForgedSprites : public ::testing::Test {
protected:
    void SetUp() override { plume::set_resources_dir(std::string(MARROWBY_BUILD_DIR) + "/res"); }
    void TearDown() override { plume::set_resources_dir(""); }
};

TEST_F(ForgedSprites, EveryPartAndSpriteTheGameNamesIsPaintedInEveryFacing) {
    ModularSpriteLibrary lib;
    std::set<std::string> parts = recipe_part_ids(lib);
    EXPECT_EQ(parts.size(), 182u);
    // Parts only the generated looks name.
    for (const char* id : {"cap_plain", "cap_backward", "bucket_hat", "visor_hat", "zombie_officer_damage_a",
                           "zombie_officer_damage_b", "zombie_officer_damage_c"})
        parts.insert(id);
    EXPECT_EQ(parts.size(), 189u);
    // Held items: every tool and weapon of the shop and the chaos pack, in both hands; the phone.
    std::vector<std::string> hand_items;
    for (const plume::Variant& row : marrowby::tables::shop_items()) {
        const std::string cat = row.dict().get("category", "").as_string();
        if (cat == "tool" || cat == "weapon") hand_items.push_back(row.dict().get("id", "").as_string());
    }
    for (const char* id : {"scythe", "grenade_launcher", "wizard_focus"}) hand_items.push_back(id);
    EXPECT_EQ(hand_items.size(), 19u);
    for (const std::string& id : hand_items)
        parts.insert("item_" + id + "_left"), parts.insert("item_" + id + "_right");
    parts.insert("item_phone_right");
    for (const std::string& id : parts)
        for (std::string_view d : ModularSpriteLibrary::DIRECTIONS)
            EXPECT_TRUE(lib.get_part(id, std::string(d))) << d << "/" << id;

    std::set<std::string> specials;
    // Database entries drawn as special sprites (the ghost, demon and saucer are drawn as shapes).
    for (const plume::Variant& row : marrowby::tables::database_defs()) {
        const plume::Dictionary d = row.dict();
        const std::string a = d.get("archetype", "").as_string();
        if (d.get("sprite", "").as_string() == "special" && a != "ghost" && a != "demon" && a != "ufo_boss" &&
            a != "donut")
            specials.insert(a);
    }
    for (const char* id : {// pickups, props and markers of the world and the job modes
                           "police_call", "steroid", "shift_chew", "slushie", "pink_doughnut", "broken_light",
                           "broken_window", "incident_beacon", "containment_projector", "executive_override",
                           "story_objective", "spill_task", "trash_task", "sink_task", "ecto_rift",
                           // the donut's layers
                           "donut_base", "donut_icing_glaze", "donut_icing_chocolate", "donut_icing_strawberry",
                           "donut_icing_vanilla", "donut_topping_sprinkles", "donut_topping_drizzle",
                           // achievement icons (33 achievements share these)
                           "achievement_first_day", "achievement_employed", "achievement_incident",
                           "achievement_database", "achievement_story", "achievement_overtime", "achievement_career",
                           "achievement_backup", "achievement_credits", "achievement_eap", "achievement_wrong_door",
                           "achievement_backrooms10", "achievement_corruption", "achievement_unsecured"})
        specials.insert(id);
    for (const std::string& id : specials) EXPECT_TRUE(lib.get_special(id)) << id;
    EXPECT_GE(specials.size(), 59u);
}

TEST(SpriteLibrary, UnknownArchetypesDrawAsTheCompanyOfficer) {
    ModularSpriteLibrary lib;
    const plume::DictionaryView company = lib.get_archetype("company");
    for (const char* id : {"", "officer_zombie", "homeless", "no_such_person"})
        EXPECT_TRUE(lib.get_archetype(id).same_as(company)) << id;
    EXPECT_EQ(lib.archetype_ids().size(), 35u);
    // Recipes spell out their stems; the child rows put the side first.
    EXPECT_EQ(company.get("left_foot").as_string(), "foot_uniform_left");
    EXPECT_EQ(company.get("item_right").as_string(), "item_flashlight");
    EXPECT_EQ(lib.get_archetype("child_zombie").get("right_hand").as_string(), "right_hand_child_zombie");
    EXPECT_FALSE(lib.get_archetype("alien_officer").has("head"));
    EXPECT_FALSE(lib.get_archetype("knight").has("hair"));
    for (const std::string& a : lib.archetype_ids()) EXPECT_FALSE(lib.get_archetype(a).has("item_left")) << a;
}

// A resources folder holding one part that exists only facing front, and a pack that overrides
// another part no base picture has.
class PackedSprites : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.path() + "/assets/sprites/humanoid/front");
        plume::Image::create(4, 4, Color(1, 1, 1, 1)).save_png(dir.file("assets/sprites/humanoid/front/head_only.png"));
        plume::set_resources_dir(dir.path());
        pack_picture = plume::Texture::create(plume::Image::create(8, 8, Color(1, 0, 0, 1)));
    }
    void TearDown() override { plume::set_resources_dir(""); }
    std::unique_ptr<ModularSpriteLibrary> library() {
        return std::make_unique<ModularSpriteLibrary>([this](const std::string& path) -> plume::TextureRef {
            asked.push_back(path);
            return pack_has_it && path == "assets/sprites/humanoid/left/pack_only.png" ? pack_picture : nullptr;
        });
    }
    marrowby::testing::TempDir dir;
    plume::TextureRef pack_picture;
    bool pack_has_it = true;
    std::vector<std::string> asked;
};

TEST_F(PackedSprites, PackOverridesAndFacingsAndMissingPictures) {
    auto lib = library();
    EXPECT_EQ(lib->get_part("pack_only", "left"), pack_picture);
    EXPECT_TRUE(lib->get_part("head_only", "front"));
    for (const char* facing : {"left", "right", "back"}) EXPECT_FALSE(lib->get_part("head_only", facing)) << facing;
    // Cached: found and missing pictures are not asked for again.
    asked.clear();
    lib->get_part("pack_only", "left");
    lib->get_part("head_only", "back");
    EXPECT_TRUE(asked.empty());
    // After a pack reload the missing ones are asked again.
    lib->forget_missing();
    lib->get_part("head_only", "back");
    EXPECT_EQ(asked, std::vector<std::string>{"assets/sprites/humanoid/back/head_only.png"});
}

TEST_F(PackedSprites, RepeatedLookupsGiveTheCachesAnswers) {
    const std::string long_id(60, 'q');
    std::vector<std::string> paths;
    auto lib = std::make_unique<ModularSpriteLibrary>([&](const std::string& path) -> plume::TextureRef {
        paths.push_back(path);
        return path == "assets/sprites/humanoid/left/pack_only.png" ||
                       path == "assets/sprites/humanoid/front/" + long_id + ".png"
                   ? pack_picture
                   : nullptr;
    });
    // The same id in another folder is another picture, and a long id is found as a short one.
    auto check = [&] {
        EXPECT_EQ(lib->get_part("pack_only", "left"), pack_picture);
        EXPECT_FALSE(lib->get_part("pack_only", "right"));
        EXPECT_FALSE(lib->get_special("pack_only"));
        EXPECT_TRUE(lib->get_part("head_only", "front"));
        EXPECT_EQ(lib->get_part(long_id, "front"), pack_picture);
    };
    for (int round = 0; round < 3; ++round) check();
    EXPECT_EQ(paths.size(), 5u);  // the pack is asked once for each, found or not
    // More ids than the cache and the recent table hold: the answers stay the same.
    for (int i = 0; i < 5000; ++i) lib->get_part("crowd_" + std::to_string(i), "back");
    check();
    // A new override is asked for what was missing once missing pictures are forgotten.
    lib->set_texture_override([&](const std::string& path) -> plume::TextureRef {
        return path == "assets/sprites/special/pack_only.png" ? pack_picture : nullptr;
    });
    lib->forget_missing();
    EXPECT_EQ(lib->get_special("pack_only"), pack_picture);
    EXPECT_TRUE(lib->get_part("head_only", "front"));
}

// A recipe's pictures are what get_part gives for its parts, and follow a pack reload.
TEST_F(PackedSprites, RecipePicturesAreTheRecipesPartsUntilThePacksChange) {
    auto lib = library();
    const std::vector<plume::HashedKey> slots{plume::HashedKey("torso"), plume::HashedKey("head"),
                                              plume::HashedKey("item_left"), plume::HashedKey("hair")};
    for (const std::string& archetype : {std::string("company"), std::string("knight")})
        for (std::string_view facing : ModularSpriteLibrary::DIRECTIONS) {
            SCOPED_TRACE(archetype + " " + std::string(facing));
            const std::vector<plume::TextureRef>& pictures =
                lib->recipe_pictures(archetype, std::string(facing), slots);
            ASSERT_EQ(pictures.size(), slots.size());
            const plume::DictionaryView recipe = lib->get_archetype(archetype);
            for (size_t i = 0; i < slots.size(); ++i) {
                const plume::VariantView part = recipe.get(slots[i]);
                EXPECT_EQ(pictures[i], part.is_string() ? lib->get_part(part.str(), std::string(facing)) : nullptr);
            }
        }
    EXPECT_TRUE(lib->recipe_pictures("no_such_person", "front", slots).empty());
    EXPECT_TRUE(lib->recipe_pictures("company", "up", slots).empty());

    EXPECT_FALSE(lib->recipe_pictures("company", "left", slots)[1]);
    lib->set_texture_override([&](const std::string& path) -> plume::TextureRef {
        return path == "assets/sprites/humanoid/left/head_guard.png" ? pack_picture : nullptr;
    });
    lib->forget_missing();
    EXPECT_EQ(lib->recipe_pictures("company", "left", slots)[1], pack_picture);
}

TEST_F(PackedSprites, OutsideIdsNeverReachAPath) {
    plume::LogCapture log;
    auto lib = library();
    for (const char* id : {"", "../head_only", "front/head_only", "a b", "x\\y"}) {
        EXPECT_FALSE(lib->get_part(id, "front")) << id;
        EXPECT_FALSE(lib->get_special(id)) << id;
    }
    EXPECT_FALSE(lib->get_part("head_only", "../front"));
    EXPECT_FALSE(lib->get_part("head_only", "up"));
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(log.err().empty());
}

TEST_F(PackedSprites, RecolouringKeepsOutlinesAndClearPixels) {
    plume::Image img = plume::Image::create(3, 1);
    img.set_pixel(0, 0, Color(1, 1, 1, 1));                // white: becomes the target colour
    img.set_pixel(1, 0, Color(0.1f, 0.1f, 0.1f, 1));       // outline: kept
    img.set_pixel(2, 0, Color(0.8f, 0.2f, 0.2f, 0.005f));  // clear: kept
    pack_picture = plume::Texture::create(img);
    auto lib = library();
    plume::TextureRef red = lib->get_recolored_part("pack_only", "left", Color(1, 0, 0, 1));
    ASSERT_TRUE(red);
    const Color white_now = red->image().get_pixel(0, 0);
    EXPECT_NEAR(white_now.r, 1.0, 0.01);
    EXPECT_NEAR(white_now.g, 0.0, 0.01);
    EXPECT_NEAR(white_now.a, 1.0, 0.01);
    EXPECT_EQ(red->image().get_pixel(1, 0), img.get_pixel(1, 0));
    EXPECT_EQ(red->image().get_pixel(2, 0), img.get_pixel(2, 0));
    EXPECT_EQ(lib->get_recolored_part("pack_only", "left", Color(1, 0, 0, 1)), red);
    EXPECT_FALSE(lib->get_recolored_part("", "left", Color(1, 0, 0, 1)));
    EXPECT_FALSE(lib->get_recolored_part("nowhere", "left", Color(1, 0, 0, 1)));
}

}  // namespace
