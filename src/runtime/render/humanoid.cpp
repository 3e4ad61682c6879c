// The modular humanoid compositor: a figure is its archetype's recipe with the look's overrides and
// the held items laid over it, each part stretched over the 64-unit square anchored at (32, 28),
// coloured by tint x the look's colour, legs and arms stepping with the walk phase. Nothing is kept
// between figures; the recipe row is read in place and never copied.
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "game/sprite_library.hpp"
#include "plume/canvas.hpp"
#include "runtime/render/runtime_render.hpp"

namespace marrowby {

namespace {

using plume::Color;
using plume::Vector2;

// Every per-slot array in these helpers has this length and is indexed by a slot's place in the
// draw order.
constexpr size_t SLOTS = RuntimeState::MODULAR_PART_DRAW_ORDER.size();

// Built on the first call and kept, so the names are hashed once and not for each figure. The key
// at index i belongs to slot i.
const std::vector<plume::HashedKey>& slot_keys() {
    static const std::vector<plume::HashedKey> keys = [] {
        std::vector<plume::HashedKey> k;
        for (std::string_view slot : RuntimeState::MODULAR_PART_DRAW_ORDER)
            k.emplace_back(plume::Variant(std::string(slot)));
        return k;
    }();
    return keys;
}

// These values must follow MODULAR_PART_DRAW_ORDER entry for entry, since the drawing loop's index
// is compared with them. The order is also the paint order, later slots covering earlier ones; a
// change in only one of the two lists would swing or colour the wrong parts.
enum Slot {
    LEFT_LEG,
    RIGHT_LEG,
    LEFT_FOOT,
    RIGHT_FOOT,
    TORSO,
    LEFT_ARM,
    RIGHT_ARM,
    LEFT_HAND,
    RIGHT_HAND,
    HEAD,
    FACE,
    HAIR,
    BACK_OVERLAY,
    FRONT_OVERLAY,
    ITEM_LEFT,
    ITEM_RIGHT
};

// The walk: legs step by the stride, each arm with its hand and item against its own leg.
double walk_offset(size_t slot, double stride) {
    // Arms swing less than legs: a stride of 2 moves the left leg by 2, the left arm by -1.3 and
    // the right arm by 1.3. Hand and item take the arm's value, so they stay attached to it.
    const double arm = -0.65 * stride;
    switch (slot) {
        case LEFT_LEG:
        case LEFT_FOOT: return stride;
        case RIGHT_LEG:
        case RIGHT_FOOT: return -stride;
        case LEFT_ARM:
        case LEFT_HAND:
        case ITEM_LEFT: return arm;
        case RIGHT_ARM:
        case RIGHT_HAND:
        case ITEM_RIGHT: return -arm;
        // Torso, head, face, hair and both overlays do not move with the walk.
        default: return 0.0;
    }
}

// Default part colours of the five officer looks whose pictures are shared with the company
// officer; an empty text is no colour.
struct DefaultColours {
    const char* id;
    std::array<const char*, SLOTS> colours;
};
// Colours stand in Slot order. A row must give a text for each slot, even an empty one, because
// the parsing reads the first character of every entry and a left-out entry would be a null
// pointer.
const DefaultColours DEFAULT_COLOURS[] = {
    {"knight",
     {"#485155", "#485155", "#23292c", "#23292c", "#8d9699", "#9ea7aa", "#9ea7aa", "", "", "", "", "#aeb7ba", "#8f1f2d",
      "#d7c36e", "", ""}},
    {"alien_officer",
     {"#252d3c", "#252d3c", "#111621", "#111621", "#344d57", "#3f606a", "#3f606a", "#79cf75", "#79cf75", "", "", "", "",
      "#75e2c3", "", ""}},
    {"brit_constable",
     {"#111b2b", "#111b2b", "#080d15", "#080d15", "#17283f", "#1d304a", "#1d304a", "#d7b18f", "#d7b18f", "", "", "", "",
      "#c7d4dc", "", ""}},
    {"cyborg",
     {"#20262a", "#343d42", "#101417", "#1b2226", "#30383d", "#333b40", "#89949a", "#c19a7e", "#929da3", "", "", "", "",
      "#7fe7ff", "", ""}},
    {"violet_9",
     {"#2b1833", "#2b1833", "#151019", "#151019", "#4b245c", "#592b69", "#592b69", "#9ba1a6", "#9ba1a6", "", "", "", "",
      "#f0b84f", "", ""}},
};

struct ParsedDefaults {
    std::string id;
    std::array<Color, SLOTS> colours;
    // Tells which entries of colours were really set; the others hold only a default-built Color
    // and must not be used.
    std::array<bool, SLOTS> has;
};
const ParsedDefaults* default_colours(const std::string& archetype_id) {
    // The hex texts are parsed on the first call only. The list is not changed afterwards, so the
    // pointers returned from it stay valid while the program runs.
    static const std::vector<ParsedDefaults> parsed = [] {
        std::vector<ParsedDefaults> out;
        for (const DefaultColours& d : DEFAULT_COLOURS) {
            ParsedDefaults p{d.id, {}, {}};
            for (size_t i = 0; i < SLOTS; ++i) {
                p.has[i] = d.colours[i][0] != '\0';
                if (p.has[i]) p.colours[i] = Color::from_hex(d.colours[i]);
            }
            out.push_back(p);
        }
        return out;
    }();
    for (const ParsedDefaults& p : parsed)
        if (p.id == archetype_id) return &p;
    // An archetype outside the table has no default colours, and the caller must expect the null.
    return nullptr;
}

// tint x the palette colour boosted by 1.28 (capped at 1); the tint's alpha stays.
Color part_colour(Color tint, Color palette) {
    // An almost transparent palette colour means "no colour", so the tint passes through
    // unchanged. Otherwise a channel of 0.5 multiplies the tint by 0.64, and one of 0.9 would give
    // 1.152 and is held at 1.
    if (palette.a <= 0.01f) return tint;
    return Color(tint.r * std::min(1.0f, palette.r * 1.28f), tint.g * std::min(1.0f, palette.g * 1.28f),
                 tint.b * std::min(1.0f, palette.b * 1.28f), tint.a);
}

void draw_part_picture(plume::Canvas& canvas, const plume::TextureRef& tex, Vector2 center, Vector2 offset,
                       double scale, Color tint, Color palette) {
    if (!tex) return;
    const float s = static_cast<float>(scale);
    // The offset is in the picture's own units and grows with the scale. At scale 2 the square is
    // 128 wide and starts 64 left of and 56 above the centre, plus twice the offset.
    const Vector2 top_left = center - Vector2(32, 28) * s + offset * s;
    canvas.draw_texture_rect(tex, plume::Rect2(top_left.x, top_left.y, 64 * s, 64 * s), part_colour(tint, palette));
}

// Slot indices by name length, so a key is compared only with the names as long as it.
struct SlotsByLength {
    // The longest slot name the table takes, and the most names that may share one length.
    static constexpr size_t LONGEST = 16, MOST = 6;
    std::array<std::array<uint8_t, MOST>, LONGEST + 1> slot{};
    std::array<uint8_t, LONGEST + 1> count{};
    constexpr SlotsByLength() {
        for (size_t i = 0; i < SLOTS; ++i) {
            const size_t n = RuntimeState::MODULAR_PART_DRAW_ORDER[i].size();
            // The table is built as a constant, so reaching this throw stops the build instead of
            // failing at run time. Longer names, or more of one length, need LONGEST or MOST
            // raised.
            if (n > LONGEST || count[n] == MOST) throw "slot names outgrew the table";
            // The count of a length doubles as the next free place in its row, and names of equal
            // length keep their draw order.
            slot[n][count[n]++] = static_cast<uint8_t>(i);
        }
    }
};

// The slot a record key names, or SLOTS: only a text equal to a slot's name, as a lookup would match.
size_t slot_of(const plume::Variant& key) {
    static constexpr SlotsByLength by_length{};
    if (!key.is_string()) return SLOTS;
    const std::string& text = key.str();
    // Must come before the count is read, as the array ends at LONGEST.
    if (text.size() > SlotsByLength::LONGEST) return SLOTS;
    for (size_t j = 0; j < by_length.count[text.size()]; ++j) {
        const size_t i = by_length.slot[text.size()][j];
        if (plume::same_key_text(text, RuntimeState::MODULAR_PART_DRAW_ORDER[i])) return i;
    }
    return SLOTS;
}

// A look's record of a few entries laid out by slot: one walk over it in place of a failed lookup
// for most of the slots.
std::array<const plume::Variant*, SLOTS> by_slot(const plume::Dictionary* record) {
    // Slots the record does not name stay null. The pointers lead into the record itself, so they
    // hold only while it is alive and unchanged.
    std::array<const plume::Variant*, SLOTS> at{};
    if (!record) return at;
    for (size_t e = 0; e < record->size(); ++e) {
        const size_t i = slot_of(record->key_at(e));
        // Keys that name no slot come back as SLOTS and are passed over.
        if (i < SLOTS) at[i] = &record->value_at(e);
    }
    return at;
}

// Treats an entry holding null like a missing one, so callers have a single case to test.
const plume::Variant* record_entry(const plume::Dictionary& record, const plume::HashedKey& key) {
    const plume::Variant* v = record.find(key);
    return v && !v->is_null() ? v : nullptr;
}

// The 24-point oval of the drawing primitives, from a unit circle worked out once, in a list kept
// for the next figure's shadow.
const std::vector<Vector2>& oval_points(Vector2 center, Vector2 radii) {
    // One point every 15 degrees; index 6 is straight along y, which radii of 19 and 6 turn into
    // the centre plus (0, 6).
    static const std::array<Vector2, 24> unit = [] {
        std::array<Vector2, 24> u;
        for (int i = 0; i < 24; ++i)
            u[i] = Vector2(float(std::cos(i * 2.0 * M_PI / 24.0)), float(std::sin(i * 2.0 * M_PI / 24.0)));
        return u;
    }();
    thread_local std::vector<Vector2> pts;
    // Clearing keeps the memory for reuse. The returned list is overwritten by the next call on
    // the same thread, so it must be used at once and not held.
    pts.clear();
    for (const Vector2& u : unit) pts.emplace_back(center.x + radii.x * u.x, center.y + radii.y * u.y);
    return pts;
}

}  // namespace

const plume::Dictionary& RuntimeRender::no_entries() {
    static const plume::Dictionary none;
    return none;
}

std::string RuntimeRender::direction_from_vector(plume::Vector2 v) {
    // The sideways view needs a strictly larger x, so an exact diagonal goes to front or back.
    // Positive y is front: (-3, 2) gives "left", (1, 1) gives "front", and so does a zero vector.
    if (std::fabs(v.x) > std::fabs(v.y)) return v.x >= 0 ? "right" : "left";
    return v.y >= 0 ? "front" : "back";
}

void RuntimeRender::draw_modular_part(plume::Dictionary recipe, const std::string& key, const std::string& direction,
                                      plume::Vector2 center, plume::Vector2 offset, double scale, plume::Color tint,
                                      plume::Color palette_color) {
    if (!draw_canvas || !sprite_lib) return;
    const plume::Variant* part = recipe.find(plume::Variant(key));
    // A slot that is missing, not a text or empty simply draws nothing.
    if (!part || !part->is_string() || part->str().empty()) return;
    draw_part_picture(*draw_canvas, sprite_lib->get_part(part->str(), direction), center, offset, scale, tint,
                      palette_color);
}

void RuntimeRender::draw_modular_humanoid(plume::Vector2 center, const std::string& archetype_id,
                                          const std::string& direction, double phase, bool moving, double scale,
                                          plume::Color tint, bool show_shadow, plume::Dictionary dynamic_items,
                                          plume::Dictionary appearance) {
    // The plain figure is the posed one with an empty set of pose offsets, so both share one
    // drawing path.
    draw_modular_humanoid_pose(center, archetype_id, direction, phase, moving, scale, tint, show_shadow,
                               std::move(dynamic_items), no_entries(), std::move(appearance));
}

void RuntimeRender::draw_modular_humanoid_pose(plume::Vector2 center, const std::string& archetype_id,
                                               const std::string& direction, double phase, bool moving, double scale,
                                               plume::Color tint, bool show_shadow, plume::Dictionary dynamic_items,
                                               plume::Dictionary pose_offsets, plume::Dictionary appearance) {
    if (!draw_canvas || !sprite_lib) return;
    plume::Canvas& canvas = *draw_canvas;
    static const plume::HashedKey OVERRIDES("recipe_overrides"), COLOURS("part_colors");
    const plume::Variant* overrides_v = record_entry(appearance, OVERRIDES);
    const plume::Variant* colours_v = record_entry(appearance, COLOURS);
    // A value of the wrong type counts as no record. These pointers lead into appearance, which
    // this call holds by value, so they stay good until it returns.
    const plume::Dictionary* overrides = overrides_v && overrides_v->is_dictionary() ? &overrides_v->dict() : nullptr;
    const plume::Dictionary* colours = colours_v && colours_v->is_dictionary() ? &colours_v->dict() : nullptr;
    const ParsedDefaults* defaults = default_colours(archetype_id);
    const bool items_given = !dynamic_items.empty();
    const bool posed = !pose_offsets.empty();

    // A standing figure has no stride whatever its phase. At a phase of a quarter turn the legs
    // are 2.2 units apart from rest in opposite directions and the arms 1.43.
    const double stride = moving ? std::sin(phase) * 2.2 : 0.0;
    // Painted before any part, so the figure stands on top of its shadow.
    if (show_shadow) {
        const float s = static_cast<float>(scale);
        canvas.draw_colored_polygon(oval_points(center + Vector2(0, 28 * s), Vector2(19 * s, 6 * s)),
                                    Color(0, 0, 0, 0.3f));
    }

    const std::array<const plume::Variant*, SLOTS> override_at = by_slot(overrides);
    const std::array<const plume::Variant*, SLOTS> colour_at = by_slot(colours);

    const auto& keys = slot_keys();
    // The recipe's own pictures, the same for every figure of the archetype; the row itself only
    // for an id the table lacks.
    const std::vector<plume::TextureRef>& own = sprite_lib->recipe_pictures(archetype_id, direction, keys);
    plume::DictionaryView recipe;
    // The row is fetched only when there are no ready pictures; otherwise the view stays empty and
    // the loop does not consult it.
    if (own.empty()) recipe = sprite_lib->get_archetype(archetype_id);
    for (size_t i = 0; i < SLOTS; ++i) {
        // The part: held item, else the look's override, else the recipe's own.
        const plume::Variant* part = nullptr;
        // A held item that is present but empty still counts as found, so it leaves the hand bare
        // instead of falling back to the recipe's item. Only a missing entry falls through.
        if (items_given && (i == ITEM_LEFT || i == ITEM_RIGHT)) part = dynamic_items.find(keys[i]);
        // An override works the same way: an empty text, or a value that is not a text, hides the
        // part.
        if (!part) part = override_at[i];
        const plume::TextureRef* picture = nullptr;
        if (!part && !own.empty()) {
            // Relies on recipe_pictures giving one picture per key, in the order of the keys
            // passed to it.
            picture = &own[i];
        } else {
            if (!part) part = recipe.find(keys[i]);
            if (!part || !part->is_string() || part->str().empty()) continue;
            // Only the address is taken, and it is used within this same pass of the loop, before
            // the next part is looked up.
            picture = &sprite_lib->get_part(part->str(), direction);
        }
        if (!*picture) continue;

        // Transparent stands for "no colour" and makes part_colour return the plain tint. A colour
        // in the look wins over the officer's default, and an entry that is not a colour leaves
        // the default in force.
        Color palette = Color::transparent();
        const plume::Variant* c = colour_at[i];
        if (c && c->is_color()) palette = c->as_color();
        else if (defaults && defaults->has[i]) palette = defaults->colours[i];

        Vector2 offset(0, static_cast<float>(walk_offset(i, stride)));
        if (posed) {
            const plume::Variant* po = pose_offsets.find(keys[i]);
            // The pose adds to the walk step rather than replacing it, in the same unscaled
            // picture units.
            if (po && po->is_vector2()) offset += po->as_vector2();
        }
        draw_part_picture(canvas, *picture, center, offset, scale, tint, palette);
    }

    // These extras are drawn after the loop, over every finished part, with the same centre, scale
    // and tint.
    if (archetype_id == "vell") draw_vell_eye_glow(center, direction, scale, tint);
    else if (archetype_id == "knight") draw_knight_larper_armor(center, direction, scale, tint);
    else if (archetype_id == "alien_officer") draw_alien_officer_head(center, direction, scale, tint);
    else if (archetype_id == "hazmat") draw_hazmat_officer_mask(center, direction, scale, tint);
    else if (archetype_id == "brit_constable") draw_british_constable_helmet(center, direction, scale, tint);
    else if (archetype_id == "cyborg") draw_cyborg_officer_armor(center, direction, scale, tint);
    else if (archetype_id == "violet_9") draw_violet_animatronic_shell(center, direction, scale, tint);
}

void RuntimeRender::draw_special_sprite(const std::string& sprite_id, plume::Vector2 center, double scale,
                                        plume::Color tint) {
    if (!draw_canvas || !sprite_lib) return;
    const plume::TextureRef& tex = sprite_lib->get_special(sprite_id);
    if (!tex) return;
    const float s = static_cast<float>(scale);
    // Centred on the middle of the square, (32, 32), unlike the figure parts, which are anchored
    // four units higher in their picture.
    draw_canvas->draw_texture_rect(tex, plume::Rect2(center.x - 32 * s, center.y - 32 * s, 64 * s, 64 * s), tint);
}

std::string RuntimeRender::item_part_for_loadout(const std::string& item_id, const std::string& side) {
    if (item_id.empty()) return "";
    const std::string category = get_item_category(item_id);
    // Only tools and weapons get a held picture. An id of "x" for the side "left" gives
    // "item_x_left"; for the rest the empty text means no part.
    if (category != "tool" && category != "weapon") return "";
    return "item_" + item_id + "_" + side;
}

bool RuntimeRender::vell_enemy_is_nearby() {
    if (screen != "game") return false;
    if (save_data.get("selected_skin", "").as_string() != "vell") return false;
    static const plume::HashedKey ROOM("room"), HP("hp"), POS("pos");
    for (const plume::Variant& v : enemies) {
        if (!v.is_dictionary()) continue;
        const plume::Dictionary& e = v.dict();
        if (e.get(ROOM, "").as_string() != current_room) continue;
        // An enemy without a health entry counts as present; only one with health at or below zero
        // is passed over.
        if (e.has(HP) && e.get(HP, 0.0).as_float() <= 0.0) continue;
        // The first match settles it, and a distance of exactly 255 still counts.
        if (e.get(POS, plume::Vector2()).as_vector2().distance_to(player_pos) <= 255.0) return true;
    }
    return false;
}

}  // namespace marrowby
