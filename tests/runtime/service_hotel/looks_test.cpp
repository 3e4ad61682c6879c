// Generated looks, the donut's layers, the database previews and the hotel's population records.
#include <gtest/gtest.h>

#include <set>

#include "support/recording_runtime.hpp"

namespace looks_test {
namespace {

using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

// Replaces drawing, discovery and the choice of activity with recorders, so the tests can compare
// what was asked for and in what order.
class LooksProbe : public marrowby::probe::RecordingRuntime {
public:
    std::vector<std::string> sprites;
    // Keeps the sprite id alone; position, scale and colour are dropped.
    void draw_special_sprite(const std::string& id, Vector2, double, Color) override { sprites.push_back(id); }
    void discover_entity(const std::string& id) override { note("discover(" + id + ")"); }
    // Answers the same target and activity for any room and role, so that spawned records have
    // known values to check, and notes the question in the shared call list.
    Dictionary hotel_room_activity_target(const std::string& room, Dictionary npc) override {
        note("activity(" + room + "," + npc.get("role", "").as_string() + ")");
        return Dictionary{{"target", Vector2(10, 20)}, {"activity", "front_desk"}};
    }
};

// Each test gets a new fixture and with it a new probe, seeded alike, so the random draws repeat
// from run to run and do not depend on which tests ran before.
class Looks : public ::testing::Test {
protected:
    void SetUp() override { rt->rng.set_seed(11); }
    std::shared_ptr<LooksProbe> rt = std::make_shared<LooksProbe>();

    // A look without this entry reads as an empty Dictionary, so "no overrides" and "no such key"
    // count as the same in these tests.
    Dictionary overrides(const Dictionary& look) { return look.get("recipe_overrides", Dictionary()).dict(); }
    Dictionary colours(const Dictionary& look) { return look.get("part_colors", Dictionary()).dict(); }
    bool in(const Array& palette, const Variant& c) { return palette.has(c); }
};

TEST_F(Looks, KindRulesHoldOverManyDraws) {
    // The rules must hold for any draw, so each kind is generated 150 times from the advancing
    // generator.
    for (int i = 0; i < 150; ++i) {
        const Dictionary guest = rt->generate_npc_appearance("guest");
        EXPECT_EQ(overrides(guest).get("face", "").as_string(), "face_tired");
        // A guest without hair has no hair colour.
        EXPECT_EQ(overrides(guest).get("hair", "").as_string().empty(), !colours(guest).has("hair"));
        EXPECT_TRUE(in(rt->npc_skin_palette, colours(guest).get("head", Variant())));
        EXPECT_TRUE(in(rt->npc_shirt_palette, colours(guest).get("torso", Variant())));

        EXPECT_EQ(overrides(rt->generate_npc_appearance("angry_guest")).get("face", "").as_string(), "face_angry");

        const Dictionary child = rt->generate_npc_appearance("child");
        // Every body slot must use a child part; one adult part left in would not match the
        // others.
        for (const char* slot : {"head", "face", "torso", "left_arm", "right_arm", "left_hand", "right_hand",
                                 "left_leg", "right_leg", "left_foot", "right_foot"})
            EXPECT_NE(overrides(child).get(slot, "").as_string().find("child"), std::string::npos) << slot;
        EXPECT_EQ(overrides(child).get("right_foot", "").as_string(), "right_foot_child");

        const Dictionary gang = rt->generate_npc_appearance("gang_blue");
        // Gang clothes have a fixed colour, the same on torso and arms, where a guest's shirt
        // comes from a palette.
        EXPECT_EQ(colours(gang).get("torso", Variant()).as_color(), Color::from_hex("#315d86"));
        EXPECT_EQ(colours(gang).get("left_arm", Variant()).as_color(), Color::from_hex("#315d86"));
        EXPECT_EQ(overrides(gang).get("face", "").as_string(), "face_angry");

        const Dictionary cook = rt->generate_npc_appearance("cook");
        // The hat sits in the hair slot, which is why a cook has no hair colour although the slot
        // is filled.
        EXPECT_EQ(overrides(cook).get("hair", "").as_string(), "chef_hat");
        EXPECT_FALSE(colours(cook).has("hair"));

        const Dictionary zombie = rt->generate_npc_appearance("zombie");
        EXPECT_TRUE(in(rt->zombie_skin_palette, colours(zombie).get("head", Variant())));
        // The arm takes the very colour drawn for the head. A second draw from the palette could
        // give one zombie two skin tones.
        EXPECT_EQ(colours(zombie).get("left_arm", Variant()), colours(zombie).get("head", Variant()));

        const Dictionary officer = rt->generate_npc_appearance("officer_zombie");
        EXPECT_EQ(overrides(officer).get("face", "").as_string(), "face_zombie");
        EXPECT_EQ(colours(officer).get("left_foot", Variant()).as_color(), Color::from_hex("#1a1c20"));

        // A kind with its own body, and the empty kind, get no part overrides and only skin
        // colours for the head, face and hands. The keys are compared as an Array, so their order
        // counts too.
        for (const char* plain : {"hazmat_zombie", ""}) {
            const Dictionary look = rt->generate_npc_appearance(plain);
            EXPECT_TRUE(overrides(look).empty());
            EXPECT_EQ(colours(look).keys(), (Array{"head", "face", "left_hand", "right_hand"}));
            EXPECT_TRUE(in(rt->npc_skin_palette, colours(look).get("head", Variant())));
        }
    }
}

TEST_F(Looks, HeadSetsBringTheirOwnHandsAndSkinIsWeighted) {
    std::map<std::string, int> skins;
    // Each pass makes two separate draws: a trespasser look for the matching of head and hands,
    // and one skin colour for the weights.
    for (int i = 0; i < 1800; ++i) {
        const Dictionary look = rt->generate_npc_appearance("trespasser");
        const std::string head = overrides(look).get("head", "").as_string();
        const std::string hand = overrides(look).get("left_hand", "").as_string();
        // The hand's name comes from the head's with "head_" cut off, so "head_x" goes with
        // "hand_x_left". The shoplifter is the exception and uses "hand_shop_left". substr throws
        // on a name shorter than five characters, so a look without a head override fails here.
        const std::string stem = head == "head_shoplifter" ? "shop" : head.substr(5);
        EXPECT_EQ(hand, "hand_" + stem + "_left");
        skins[rt->random_human_skin_color().to_html()]++;
    }
    // The two lightest tones come 5 in 18 each, the others 2 in 18.
    EXPECT_NEAR(skins[Color::from_hex("#f2d2b6").to_html()] / 1800.0, 5.0 / 18, 0.04);
    // 2 in 18 of 1800 draws is 200, and the tolerance allows 54 either way. A tone that was never
    // drawn reads as 0 from the map and fails.
    EXPECT_NEAR(skins[Color::from_hex("#4d2d23").to_html()] / 1800.0, 2.0 / 18, 0.03);
    // An empty palette gives the default colour; there is no entry to pick.
    EXPECT_EQ(rt->random_npc_color(Array()), Color());
}

TEST_F(Looks, VampireLookIsFixed) {
    const Dictionary look = rt->make_vampire_appearance();
    // The vampire is told apart by colours alone, on the ordinary parts. Nothing here is drawn at
    // random, so exact values can be checked.
    EXPECT_TRUE(overrides(look).empty());
    EXPECT_EQ(colours(look).get("torso", Variant()).as_color(), Color::from_hex("#4b101c"));
    EXPECT_EQ(colours(look).get("front_overlay", Variant()).as_color(), Color::from_hex("#27070f"));
    EXPECT_FALSE(colours(look).has("face"));
}

TEST_F(Looks, DonutLayersAndVariants) {
    std::map<std::string, int> toppings;
    for (int i = 0; i < 2000; ++i) {
        const Dictionary v = rt->random_donut_variant();
        toppings[v.get("topping", "").as_string()]++;
        EXPECT_GE(v.get("scale", 0.0).as_float(), 0.94);
        EXPECT_LE(v.get("scale", 0.0).as_float(), 1.06);
    }
    // 0.32 of 2000 is 640 sprinkled donuts, give or take 80; the drizzle below is 240, give or
    // take 60.
    EXPECT_NEAR(toppings["donut_topping_sprinkles"] / 2000.0, 0.32, 0.04);
    EXPECT_NEAR(toppings["donut_topping_drizzle"] / 2000.0, 0.12, 0.03);
    // A missing icing and an empty one differ: with no key the donut gets strawberry, with "" it
    // gets none. A missing topping adds no layer.
    const std::pair<Dictionary, std::vector<std::string>> cases[] = {
        {Dictionary{}, {"donut_base", "donut_icing_strawberry"}},
        {Dictionary{{"icing", ""}}, {"donut_base"}},
        {Dictionary{{"icing", "donut_icing_glaze"}, {"topping", "donut_topping_drizzle"}},
         {"donut_base", "donut_icing_glaze", "donut_topping_drizzle"}},
    };
    for (const auto& [variant, want] : cases) {
        // The probe appends each sprite it is asked to draw, so the layers of the case before must
        // go first.
        rt->sprites.clear();
        rt->draw_donut_variant(Vector2(1, 2), 0.62, variant);
        // The order matters as well as the names: base first, then icing, then topping, so that
        // each layer covers the one below.
        EXPECT_EQ(rt->sprites, want);
    }
}

TEST_F(Looks, DatabasePreviewsRefreshByEntry) {
    // Without an entry every preview is made, which fills both tables for the comparisons below.
    rt->refresh_database_npc_preview();
    EXPECT_EQ(rt->database_preview_appearances.size(), 14u);
    EXPECT_EQ(rt->database_preview_specials.size(), 9u);
    EXPECT_TRUE(rt->database_preview_specials.get("donut", Dictionary()).dict().has("icing"));
    EXPECT_TRUE(rt->database_preview_specials.get("rat", Dictionary()).dict().has("tint"));
    EXPECT_FALSE(rt->database_preview_specials.get("dog_hound", Dictionary()).dict().has("tint"));

    // Deep copies: a shallow one could share its nested looks with the live table and change along
    // with them, and the comparison would then prove nothing.
    const Variant before_a = rt->database_preview_appearances.duplicate(true);
    const Variant before_s = rt->database_preview_specials.duplicate(true);
    // This entry has no varying preview, so asking for it must leave both tables as they were.
    rt->refresh_database_npc_preview("supervisor");
    EXPECT_EQ(Variant(rt->database_preview_appearances), before_a);
    EXPECT_EQ(Variant(rt->database_preview_specials), before_s);

    rt->refresh_database_npc_preview("hotel_guest");
    // Only the appearance table changes for a guest. The check needs the new draw to differ from
    // the old one, which the fixed seed makes repeatable.
    EXPECT_NE(Variant(rt->database_preview_appearances), before_a);
    EXPECT_EQ(Variant(rt->database_preview_specials), before_s);
    // Maps a database entry to the kind its look is generated from: "hotel_cook" becomes "cook",
    // "gang_red" stays as it is, and the vampire, whose look is fixed, has none.
    EXPECT_EQ(rt->database_variant_kind("hotel_cook"), "cook");
    EXPECT_EQ(rt->database_variant_kind("gang_red"), "gang_red");
    EXPECT_EQ(rt->database_variant_kind("vampire"), "");
    EXPECT_TRUE(rt->random_database_special_variant("crate").empty());
}

TEST_F(Looks, HotelPopulationRecords) {
    rt->hotel_population = Array();
    // Starting the counter at 1 makes the uids 1 to 4 in order of spawning, which the lookups
    // below rely on.
    rt->hotel_npc_uid = 1;
    EXPECT_EQ(rt->spawn_hotel_npc("brisa", "manager", "lobby", Vector2(5, 5), true), 1);
    EXPECT_EQ(rt->spawn_hotel_npc("hotel_staff", "desk_worker", "lobby", Vector2(6, 6), true), 2);
    // The group settings go in as "leader_uid" but are stored in the record as "group_leader_uid".
    EXPECT_EQ(rt->spawn_hotel_npc("hotel_guest", "guest_child", "lobby", Vector2(7, 7), false,
                                  Dictionary{{"group_id", 3}, {"leader_uid", 1}, {"offset", Vector2(-8, 4)}}),
              3);
    EXPECT_EQ(rt->spawn_hotel_npc("dog_hound", "guest_dog", "lobby", Vector2(8, 8), false,
                                  Dictionary{{"special_sprite", "dog_hound"}}),
              4);
    ASSERT_EQ(rt->hotel_population.size(), 4u);
    const Dictionary manager = rt->hotel_population[0].dict();
    // The manager has a drawn figure of her own, so no look is generated, while the desk worker
    // spawned as "hotel_staff" gets one.
    EXPECT_TRUE(manager.get("appearance", Dictionary()).dict().empty());
    EXPECT_EQ(manager.get("target", Vector2()).as_vector2(), Vector2(10, 20));
    EXPECT_EQ(manager.get("activity", "").as_string(), "front_desk");
    // -1 marks someone who belongs to no group; the 0 given as default would show a missing key.
    EXPECT_EQ(manager.get("group_id", 0).as_int(), -1);
    // The navigation point starts at the spawn position, not at the target.
    EXPECT_EQ(manager.get("nav_point", Vector2()).as_vector2(), Vector2(5, 5));
    const Dictionary staff = rt->hotel_population[1].dict();
    EXPECT_FALSE(staff.get("appearance", Dictionary()).dict().empty());
    const Dictionary child = rt->hotel_population[2].dict();
    // The role decides the archetype here: spawned as "hotel_guest", the record still becomes a
    // "child", and its look is made of child parts.
    EXPECT_EQ(child.get("archetype", "").as_string(), "child");
    EXPECT_EQ(child.get("role", "").as_string(), "guest_child");
    EXPECT_EQ(child.get("group_leader_uid", 0).as_int(), 1);
    EXPECT_EQ(child.get("appearance", Dictionary())
                  .dict()
                  .get("recipe_overrides", Dictionary())
                  .dict()
                  .get("head", "")
                  .as_string(),
              "head_child");
    const Dictionary dog = rt->hotel_population[3].dict();
    EXPECT_EQ(dog.get("archetype", "").as_string(), "dog_hound");
    // A dog is drawn from its special sprite, so it gets no generated look.
    EXPECT_TRUE(dog.get("appearance", Dictionary()).dict().empty());
    EXPECT_EQ(dog.get("special_sprite", "").as_string(), "dog_hound");
    for (const Variant& v : rt->hotel_population) {
        const Dictionary n = v.dict();
        EXPECT_GE(n.get("speed", 0.0).as_float(), 55.0);
        EXPECT_LE(n.get("speed", 0.0).as_float(), 82.0);
        // Everyone gets a station from 0 to 3, whatever their role. The default of -1 lies outside
        // the range, so a record without the key fails.
        EXPECT_GE(n.get("cook_station", -1).as_int(), 0);
        EXPECT_LE(n.get("cook_station", -1).as_int(), 3);
    }
    // Each spawn asks for an activity first and reports the discovery second, and the log holds
    // the four pairs in spawning order.
    EXPECT_EQ(rt->calls,
              (std::vector<std::string>{"activity(lobby,manager)", "discover(brisa)", "activity(lobby,desk_worker)",
                                        "discover(hotel_staff)", "activity(lobby,guest_child)", "discover(hotel_guest)",
                                        "activity(lobby,guest_dog)", "discover(dog_hound)"}));
    // The lookup turns a uid into a list index: uid 3 was spawned third and sits at index 2. An
    // unknown uid gives -1.
    EXPECT_EQ(rt->hotel_npc_index_by_uid(3), 2);
    EXPECT_EQ(rt->hotel_npc_index_by_uid(99), -1);
    // The child and the dog both count as group members; the manager and the desk worker do not.
    EXPECT_EQ(rt->hotel_group_member_count(), 2);
    rt->hotel_population.remove_at(2);
    // With the child gone, the dog moves down to index 2. The lookup must compare uids and not
    // answer with the old index, which now belongs to the dog.
    EXPECT_EQ(rt->hotel_npc_index_by_uid(3), -1);
    EXPECT_EQ(rt->hotel_group_member_count(), 1);
}

}  // namespace
}  // namespace looks_test
