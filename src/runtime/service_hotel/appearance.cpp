// Generated looks: part swaps over an archetype's recipe and colours for skin, hair and clothes,
// drawn from the runtime's one generator; the donut's random layers and the database's preview
// variants.
#include <cmath>
#include <initializer_list>

#include "runtime/service_hotel/runtime_service_hotel.hpp"

namespace marrowby {

namespace {

using plume::Color;
using plume::Dictionary;

// head is a complete part name, while hand is only the middle of one: "guard" becomes
// "hand_guard_left" and "hand_guard_right" in head_set.
struct HeadSet {
    const char* head;
    const char* hand;
};
// One pick gives a head together with its own hands.
constexpr HeadSet HEAD_SETS[] = {
    {"head_guard", "guard"}, {"head_manager", "manager"}, {"head_scruffy", "scruffy"}, {"head_shoplifter", "shop"}};

// A look while it is being built: part names by slot in overrides and tints by slot in colours.
// record() gives the dictionary form that is handed out, and of() reads it back, so that one kind
// can start from the finished look of another.
struct Look {
    Dictionary overrides, colours;
    Dictionary record() const { return Dictionary{{"recipe_overrides", overrides}, {"part_colors", colours}}; }
    static Look of(const Dictionary& d) {
        return {d.get("recipe_overrides", Dictionary()).as_dictionary(),
                d.get("part_colors", Dictionary()).as_dictionary()};
    }
    // Gives several slots one colour. A slot set twice keeps the later colour, which the gang and
    // skin colours rely on.
    void colour(std::initializer_list<const char*> slots, Color c) {
        for (const char* s : slots) colours.set(s, c);
    }
};

// Paired by index with CHILD_PARTS below: the pattern at a position names the part for the slot at
// that position. The loop runs over the length of this list, so both must keep the same length and
// order.
const char* CHILD_SLOTS[] = {"head",       "face",     "torso",     "left_arm",  "right_arm", "left_hand",
                             "right_hand", "left_leg", "right_leg", "left_foot", "right_foot"};
const char* CHILD_PARTS[] = {"head_%s",      "face_%s",      "torso_%s",      "left_arm_%s",
                             "right_arm_%s", "left_hand_%s", "right_hand_%s", "left_leg_%s",
                             "right_leg_%s", "left_foot_%s", "right_foot_%s"};

// Puts the stem in place of "%s", so "head_%s" with "child" gives "head_child". The pattern must
// contain "%s": without it the find gives npos and replace throws.
std::string child_part(const char* pattern, const std::string& stem) {
    std::string p = pattern;
    return p.replace(p.find("%s"), 2, stem);
}

const char* GANG_COLOURS[][2] = {{"gang_red", "#8a3f4f"}, {"gang_blue", "#315d86"}, {"gang_green", "#4b7450"}};

}  // namespace

plume::Color RuntimeServiceHotel::random_npc_color(plume::Array palette) {
    // An empty palette gives the default colour and takes nothing from the generator. Otherwise
    // both ends of the range can come up, hence the - 1.
    if (palette.empty()) return plume::Color();
    return palette[static_cast<size_t>(rng.randi_range(0, int64_t(palette.size()) - 1))].as_color();
}

// The two lightest tones weigh 2.5, the others 1.
plume::Color RuntimeServiceHotel::random_human_skin_color() {
    return tables::random_human_skin_color(npc_skin_palette, rng);
}

// A fixed look: nothing is drawn from the generator and no parts are swapped, so only the colours
// differ from the recipe.
plume::Dictionary RuntimeServiceHotel::make_vampire_appearance() {
    Look look;
    look.colour({"head", "left_hand", "right_hand"}, Color::from_hex("#d9ced0"));
    look.colour({"torso", "left_arm", "right_arm"}, Color::from_hex("#4b101c"));
    look.colour({"left_leg", "right_leg"}, Color::from_hex("#151116"));
    look.colour({"left_foot", "right_foot"}, Color::from_hex("#08080b"));
    look.colour({"front_overlay"}, Color::from_hex("#27070f"));
    return look.record();
}

// Builds a look for one kind, each branch filling in only what differs from the recipe. All picks
// come from the shared generator, so their order matters: adding, dropping or moving one changes
// the look a given generator state produces and every random result after it.
plume::Dictionary RuntimeServiceHotel::generate_npc_appearance(const std::string& kind) {
    Look look;
    // Skin and hair colour are drawn for every kind before the branches, even where a branch then
    // uses its own, so these two draws come first whatever the kind.
    Color skin = random_human_skin_color();
    const Color hair_colour = random_npc_color(npc_hair_palette);

    // Each entry is equally likely, so listing one twice would double its chance. The list must
    // not be empty, as the range would then end at -1.
    auto pick = [this](std::initializer_list<const char*> choices) {
        return std::string(*(choices.begin() + rng.randi_range(0, int64_t(choices.size()) - 1)));
    };
    // Picks from the first count rows of HEAD_SETS, so the order of that table matters and count
    // may not exceed its four rows.
    auto head_set = [&](size_t count) {
        const HeadSet& set = HEAD_SETS[static_cast<size_t>(rng.randi_range(0, int64_t(count) - 1))];
        look.overrides.set("head", set.head);
        look.overrides.set("left_hand", std::string("hand_") + set.hand + "_left");
        look.overrides.set("right_hand", std::string("hand_") + set.hand + "_right");
    };
    // A hair pick of "" removes the part and leaves the hair uncoloured.
    auto hair = [&](const std::string& part, Color colour) {
        look.overrides.set("hair", part);
        if (!part.empty()) look.colour({"hair"}, colour);
    };
    // Sets legs and feet from one stem so that they match: "jeans" gives "leg_jeans_left",
    // "foot_jeans_left" and their right-hand partners.
    auto legs = [&](const std::string& stem) {
        look.overrides.set("left_leg", "leg_" + stem + "_left");
        look.overrides.set("right_leg", "leg_" + stem + "_right");
        look.overrides.set("left_foot", "foot_" + stem + "_left");
        look.overrides.set("right_foot", "foot_" + stem + "_right");
    };
    auto body = [&](const std::string& stem) {
        look.overrides.set("torso", "torso_" + stem);
        look.overrides.set("left_arm", "arm_" + stem + "_left");
        look.overrides.set("right_arm", "arm_" + stem + "_right");
    };

    if (kind == "guest" || kind == "hotel_guest" || kind == "angry_guest") {
        head_set(4);
        look.overrides.set("face", kind == "angry_guest" ? "face_angry" : "face_tired");
        // Hats and hair share one slot, so a guest has one or the other, and a hat is tinted with
        // the hair colour too. The "" entry leaves one guest in ten with neither.
        hair(pick({"messy_hair", "manager_hair", "beanie", "hair_brisa", "cap_plain", "cap_backward", "bucket_hat",
                   "visor_hat", "brim_hat", ""}),
             hair_colour);
        body(pick({"civilian_a", "civilian_b", "civilian_c"}));
        legs(pick({"jeans", "dirty"}));
        // One draw serves the torso and both sleeves, so the shirt is of one colour.
        look.colour({"torso", "left_arm", "right_arm"}, random_npc_color(npc_shirt_palette));
        look.colour({"left_leg", "right_leg"}, random_npc_color(npc_pants_palette));
        look.colour({"left_foot", "right_foot"}, random_npc_color(npc_shoe_palette));
    } else if (kind == "trespasser" || kind == "homeless") {
        // No body or leg parts are picked for these kinds; the recipe's clothes stay and only
        // their colours change.
        head_set(4);
        look.overrides.set("face", "face_tired");
        if (kind == "trespasser")
            hair(pick({"messy_hair", "beanie", "manager_hair", "cap_plain", "cap_backward", "bucket_hat", "brim_hat",
                       ""}),
                 hair_colour);
        else hair(pick({"messy_hair", "beanie", "", "manager_hair"}), hair_colour);
        look.colour({"torso", "left_arm", "right_arm"}, random_npc_color(npc_dingy_shirt_palette));
        // The feet take the trousers' colour here, where a guest's shoes have a palette of their
        // own.
        const Color pants = random_npc_color(npc_dingy_pants_palette);
        look.colour({"left_leg", "right_leg", "left_foot", "right_foot"}, pants);
    } else if (kind == "shoplifter") {
        head_set(4);
        // 45 in 100 look angry, the others tired.
        look.overrides.set("face", rng.randf() < 0.45 ? "face_angry" : "face_tired");
        hair(pick({"beanie", "messy_hair", "manager_hair", "cap_plain", "cap_backward", "bucket_hat", "visor_hat", ""}),
             hair_colour);
        look.colour({"torso", "left_arm", "right_arm"}, random_npc_color(npc_shirt_palette));
        look.colour({"left_leg", "right_leg"}, random_npc_color(npc_pants_palette));
    } else if (kind == "zombie") {
        // The part is picked before the skin and clothes but stored after them, so its place in
        // the order of draws is fixed here. "bald" is a part name like the others and takes a hair
        // colour; "" does not.
        const std::string part = pick({"messy_hair", "manager_hair", "bald", ""});
        // Replaces the human tone drawn at the start. The arms take it just below, and the head,
        // face and hands take it at the end, so the bare skin matches.
        skin = random_npc_color(zombie_skin_palette);
        look.colour({"torso"}, random_npc_color(zombie_clothes_palette));
        look.colour({"left_arm", "right_arm"}, skin);
        look.colour({"left_leg", "right_leg"}, random_npc_color(npc_dingy_pants_palette));
        look.overrides.set("hair", part);
        if (!part.empty()) look.colour({"hair"}, random_npc_color(zombie_hair_palette));
    } else if (kind == "officer_zombie") {
        look.overrides.set("face", "face_zombie");
        const std::string part = pick({"", "messy_hair", "beanie", "cap_company"});
        // Every officer zombie gets one of these five overlays, as none of the choices is empty.
        look.overrides.set("front_overlay", pick({"blood_overlay", "grime_overlay", "zombie_officer_damage_a",
                                                  "zombie_officer_damage_b", "zombie_officer_damage_c"}));
        skin = random_npc_color(zombie_skin_palette);
        // Shirt and trousers come from short fixed lists instead of the clothes palettes, which
        // keeps these zombies in a narrow range of dark blues and greys.
        look.colour({"torso"}, Color::from_hex(pick({"#3f505e", "#344550", "#4a5b68", "#2d4146"})));
        look.colour({"left_arm", "right_arm"}, skin);
        look.colour({"left_leg", "right_leg"}, Color::from_hex(pick({"#172029", "#23282e", "#1f2630", "#2a2528"})));
        look.colour({"left_foot", "right_foot"}, Color::from_hex("#1a1c20"));
        look.overrides.set("hair", part);
        if (!part.empty()) look.colour({"hair"}, random_npc_color(zombie_hair_palette));
    } else if (kind == "child" || kind == "child_zombie") {
        const bool zombie = kind == "child_zombie";
        // Takes the whole look of an adult guest or zombie, colours and hair included, and then
        // replaces the eleven parts named in CHILD_SLOTS with the child's. The assignment discards
        // whatever the look held, so it has to come before them.
        look = Look::of(generate_npc_appearance(zombie ? "zombie" : "guest"));
        for (size_t i = 0; i < std::size(CHILD_SLOTS); ++i)
            look.overrides.set(CHILD_SLOTS[i], child_part(CHILD_PARTS[i], kind));
        if (zombie) skin = random_npc_color(zombie_skin_palette);
    } else if (kind == "gang_red" || kind == "gang_blue" || kind == "gang_green") {
        // A gang member is a shoplifter with an angry face and a shirt in the gang's colour. Both
        // are set after this line, as they overwrite what the shoplifter's look brought along.
        look = Look::of(generate_npc_appearance("shoplifter"));
        look.overrides.set("face", "face_angry");
        for (const auto& [gang, colour] : GANG_COLOURS)
            if (kind == gang) look.colour({"torso", "left_arm", "right_arm"}, Color::from_hex(colour));
    } else if (kind == "staff") {
        // Three and not four, which leaves out the last row, the shoplifter's head. Clothes are
        // not touched, so staff keep those of the recipe.
        head_set(3);
        hair(pick({"manager_hair", "messy_hair", "hair_brisa", "cap_plain", "visor_hat", ""}), hair_colour);
    } else if (kind == "cook") {
        head_set(4);
        // Stored directly and not through the hair helper, so the hat gets no hair colour.
        look.overrides.set("hair", "chef_hat");
    }

    // Comes last so that it applies to every kind and replaces the skin colours carried over from
    // a copied look. A kind that matches no branch gets just these four colours and no part swaps.
    look.colour({"head", "face", "left_hand", "right_hand"}, skin);
    return look.record();
}

// Turns a database entry's id into the kind generate_npc_appearance expects. Three ids lose their
// "hotel_" prefix and the listed ones are already kinds; "" means the entry is not a person, and
// refresh_one then tries the special entries.
std::string RuntimeServiceHotel::database_variant_kind(const std::string& entity_id) {
    if (entity_id == "hotel_guest") return "guest";
    if (entity_id == "hotel_staff") return "staff";
    if (entity_id == "hotel_cook") return "cook";
    for (const char* own : {"angry_guest", "trespasser", "shoplifter", "zombie", "officer_zombie", "child",
                            "child_zombie", "homeless", "gang_red", "gang_blue", "gang_green"})
        if (entity_id == own) return entity_id;
    return "";
}

plume::Dictionary RuntimeServiceHotel::random_donut_variant() {
    static const char* ICINGS[] = {"donut_icing_glaze", "donut_icing_chocolate", "donut_icing_strawberry",
                                   "donut_icing_vanilla"};
    // The upper bound is the last index of ICINGS and has to follow if an icing is added.
    const std::string icing = ICINGS[rng.randi_range(0, 3)];
    const double r = rng.randf();
    // One draw decides among three outcomes: below 0.32 sprinkles, from there to 0.44 drizzle,
    // otherwise none, which makes 32, 12 and 56 in 100. A roll of 0.4 gives drizzle.
    const std::string topping = r < 0.32 ? "donut_topping_sprinkles" : (r < 0.44 ? "donut_topping_drizzle" : "");
    return Dictionary{{"icing", icing}, {"topping", topping}, {"scale", rng.randf_range(0.94, 1.06)}};
}

void RuntimeServiceHotel::draw_donut_variant(plume::Vector2 center, double scale, plume::Dictionary variant,
                                             plume::Color tint) {
    static const plume::HashedKey ICING("icing"), TOPPING("topping");
    // The layers are drawn from the bottom up, base, icing, topping, all at the same centre and
    // scale so that they line up. The scale is the caller's; one stored in the variant is not read
    // here.
    draw_special_sprite("donut_base", center, scale, tint);
    // A missing icing and an empty one differ: without the key the donut gets strawberry, while an
    // empty value leaves it plain.
    const std::string icing = variant.has(ICING) ? variant.get(ICING, "").as_string() : "donut_icing_strawberry";
    if (!icing.empty()) draw_special_sprite(icing, center, scale, tint);
    const std::string topping = variant.get(TOPPING, "").as_string();
    if (!topping.empty()) draw_special_sprite(topping, center, scale, tint);
}

// Rolls what varies for an entry that is not a person: tint and size for rats and cars, layers for
// the donut, size alone for dogs. An id not listed here gives an empty dictionary.
plume::Dictionary RuntimeServiceHotel::random_database_special_variant(const std::string& entity_id) {
    if (entity_id == "rat")
        return Dictionary{{"tint", random_npc_color(rat_color_palette)}, {"scale", rng.randf_range(0.78, 1.08)}};
    if (entity_id == "car")
        return Dictionary{{"tint", random_npc_color(car_color_palette)}, {"scale", rng.randf_range(0.94, 1.08)}};
    if (entity_id == "donut") return random_donut_variant();
    if (entity_id == "dog_bulldog" || entity_id == "dog_shepherd" || entity_id == "dog_hound")
        return Dictionary{{"scale", rng.randf_range(0.88, 1.05)}};
    if (entity_id == "zombie_dog_bulldog" || entity_id == "zombie_dog_shepherd" || entity_id == "zombie_dog_hound")
        return Dictionary{{"scale", rng.randf_range(0.9, 1.06)}};
    return Dictionary();
}

// Rolls new looks for the database's previews: just the given entry, or all of them when the id is
// empty. Each call draws afresh, so it changes what the previews show and moves the shared
// generator on.
void RuntimeServiceHotel::refresh_database_npc_preview(const std::string& entity_id) {
    // Each id here also has to be known to database_variant_kind. One that is not would be looked
    // for among the specials, and its preview would stay unset.
    static const char* HUMANOIDS[] = {"hotel_guest", "hotel_staff", "hotel_cook",     "angry_guest", "trespasser",
                                      "shoplifter",  "zombie",      "officer_zombie", "child",       "child_zombie",
                                      "homeless",    "gang_red",    "gang_blue",      "gang_green"};
    static const char* SPECIALS[] = {"rat",
                                     "car",
                                     "donut",
                                     "dog_bulldog",
                                     "dog_shepherd",
                                     "dog_hound",
                                     "zombie_dog_bulldog",
                                     "zombie_dog_shepherd",
                                     "zombie_dog_hound"};
    // Persons go into one dictionary and specials into the other. An id that is neither changes
    // nothing, so an older preview under it stays.
    auto refresh_one = [this](const std::string& id) {
        const std::string kind = database_variant_kind(id);
        if (!kind.empty()) {
            database_preview_appearances.set(id, generate_npc_appearance(kind));
            return;
        }
        for (const char* s : SPECIALS)
            if (id == s) database_preview_specials.set(id, random_database_special_variant(id));
    };
    if (!entity_id.empty()) {
        refresh_one(entity_id);
        return;
    }
    for (const char* id : HUMANOIDS) refresh_one(id);
    for (const char* id : SPECIALS) refresh_one(id);
}

}  // namespace marrowby
