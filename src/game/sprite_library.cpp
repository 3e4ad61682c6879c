/*
 * Answers requests for part pictures and special sprites, loading each on first use, and holds the
 * recipes that say what an archetype wears. A request can pass through three layers: the picture
 * lists kept per archetype and facing, the flat table of recent lookups, and the bounded cache,
 * which on a miss asks the override and then the resources folder. The two upper layers hold
 * copies of what the cache answered, so forgetting missing pictures has to clear them too.
 * Recoloured copies are made from the ordinary pictures and kept in a separate cache.
 */
#include "game/sprite_library.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

#include "plume/format.hpp"
#include "plume/image.hpp"
#include "plume/resources.hpp"

namespace marrowby {

namespace {

// One archetype in short form. The body, hand and leg columns are stems that recipe_of expands,
// while the other text columns are finished part ids, so nine columns fill up to fifteen slots.
struct RecipeRow {
    const char* id;
    const char* head;
    const char* face;
    const char* hair;
    const char* body;  // torso_<S>, arm_<S>_left/right
    const char* hand;  // hand_<H>_left/right
    const char* leg;   // leg_<L>_*, foot_<L>_*
    const char* back_overlay;
    const char* front_overlay;
    const char* item_right;
    bool side_first;  // left_arm_<S>, ...: the child rows
};

// "" leaves the slot out of the recipe.
constexpr RecipeRow RECIPES[] = {
    {"company", "head_guard", "face_tired", "cap_company", "guard", "guard", "uniform", "", "badge_overlay",
     "item_flashlight", false},
    {"mall", "head_shoplifter", "face_tired", "messy_hair", "mall", "shop", "mall", "", "badge_overlay",
     "item_flashlight", false},
    {"retro", "head_manager", "face_tired", "manager_hair", "retro", "manager", "retro", "", "badge_overlay",
     "item_flashlight", false},
    {"corporate", "head_supervisor", "face_angry", "bald", "black", "supervisor", "black", "", "badge_overlay",
     "item_flashlight", false},
    {"hivis", "head_scruffy", "face_angry", "beanie", "hivis", "scruffy", "hivis", "", "vest_overlay",
     "item_flashlight", false},
    {"vell", "head_vell", "face_vell_rebuilt", "hood_vell", "vell", "vell", "vell", "", "cloak_vell", "item_flashlight",
     false},
    {"knight", "head_guard", "face_tired", "", "guard", "guard", "uniform", "cloak_vell", "", "item_flashlight", false},
    {"alien_officer", "", "", "", "guard", "guard", "uniform", "", "badge_overlay", "item_flashlight", false},
    {"brit_constable", "head_guard", "face_tired", "", "guard", "guard", "uniform", "", "badge_overlay",
     "item_flashlight", false},
    {"cyborg", "", "", "", "guard", "guard", "uniform", "", "badge_overlay", "item_flashlight", false},
    {"violet_9", "head_guard", "face_angry", "", "guard", "guard", "uniform", "", "badge_overlay", "item_flashlight",
     false},
    {"hazmat", "", "", "", "hivis", "guard", "hivis", "", "vest_overlay", "item_flashlight", false},
    {"night_auditor", "head_guard", "face_tired", "manager_hair", "guard", "guard", "uniform", "",
     "night_auditor_overlay", "item_flashlight", false},
    {"rift_marshal", "head_guard", "face_tired", "", "guard", "guard", "uniform", "", "rift_marshal_overlay",
     "item_flashlight", false},
    {"director_zero", "head_supervisor", "face_angry", "bald", "black", "supervisor", "black", "",
     "director_zero_overlay", "item_flashlight", false},
    {"hazmat_zombie", "head_zombie", "face_zombie", "hood_vell", "hivis", "zombie", "hivis", "", "blood_overlay", "",
     false},
    {"vampire", "head_manager", "face_angry", "manager_hair", "black", "manager", "black", "", "cloak_vell", "", false},
    {"jolly_roger", "head_scruffy", "face_angry", "brim_hat", "retro", "scruffy", "black", "", "grime_overlay", "",
     false},
    {"hotel_staff", "head_guard", "face_tired", "manager_hair", "hotel_staff", "guard", "black", "",
     "hotel_nametag_overlay", "", false},
    {"brisa", "head_guard", "face_tired", "hair_brisa", "brisa", "guard", "black", "", "hotel_nametag_overlay", "",
     false},
    {"hotel_cook", "head_manager", "face_tired", "chef_hat", "cook", "manager", "black", "", "", "", false},
    {"hotel_guest", "head_shoplifter", "face_tired", "messy_hair", "civilian_a", "shop", "jeans", "", "", "", false},
    {"civilian_a", "head_shoplifter", "face_tired", "messy_hair", "civilian_a", "shop", "jeans", "", "", "", false},
    {"civilian_b", "head_manager", "face_tired", "beanie", "civilian_b", "manager", "jeans", "", "", "", false},
    {"civilian_c", "head_scruffy", "face_tired", "manager_hair", "civilian_c", "scruffy", "dirty", "", "", "", false},
    {"angry_guest", "head_manager", "face_angry", "beanie", "civilian_b", "manager", "jeans", "", "", "", false},
    {"child", "head_child", "face_child", "messy_hair", "child", "child", "child", "", "", "", true},
    {"child_zombie", "head_child_zombie", "face_child_zombie", "messy_hair", "child_zombie", "child_zombie",
     "child_zombie", "", "blood_overlay", "", true},
    {"trespasser", "head_scruffy", "face_tired", "messy_hair", "scruffy", "scruffy", "dirty", "", "grime_overlay", "",
     false},
    {"shoplifter", "head_shoplifter", "face_angry", "beanie", "hoodie", "shop", "jeans", "", "grime_overlay", "",
     false},
    {"zombie", "head_zombie", "face_zombie", "messy_hair", "zombie", "zombie", "zombie", "", "blood_overlay", "",
     false},
    {"property_manager_q", "head_property_q", "face_property_q", "", "property_q", "property_q", "property_q", "",
     "glasses_property_q", "", false},
    {"qs_assistant", "head_qs_assistant", "face_qs_assistant", "hair_qs_assistant", "qs_assistant", "qs_assistant",
     "qs_assistant", "", "glasses_qs_assistant", "", false},
    {"manager", "head_manager", "face_angry", "manager_hair", "manager", "manager", "suit", "", "", "", false},
    {"supervisor", "head_supervisor", "face_angry", "bald", "supervisor", "supervisor", "black", "", "badge_overlay",
     "", false},
};

// Expands a row into a dictionary of slot to part id. The body stem serves the torso and both
// arms, and the leg stem serves both legs and both feet, so a body always comes with its matching
// sleeves.
plume::Dictionary recipe_of(const RecipeRow& row) {
    plume::Dictionary r;
    // An empty column adds no key at all, so a reader finds the slot absent instead of holding an
    // empty id.
    auto put = [&](const char* slot, const std::string& part) {
        if (!part.empty()) r.set(slot, part);
    };
    // These three stems must be filled in every row: put sees only the finished id, so an empty
    // body stem would still store "torso_".
    const std::string body = row.body, hand = row.hand, leg = row.leg;
    // For `company` the leg stem "uniform" gives "leg_uniform_left"; for `child`, where side_first
    // is set, the stem "child" gives "left_leg_child".
    auto limb = [&](const char* part, const std::string& stem, const char* side) {
        return row.side_first ? std::string(side) + "_" + part + "_" + stem
                              : std::string(part) + "_" + stem + "_" + side;
    };
    put("left_leg", limb("leg", leg, "left"));
    put("right_leg", limb("leg", leg, "right"));
    put("left_foot", limb("foot", leg, "left"));
    put("right_foot", limb("foot", leg, "right"));
    put("torso", "torso_" + body);
    put("left_arm", limb("arm", body, "left"));
    put("right_arm", limb("arm", body, "right"));
    put("left_hand", limb("hand", hand, "left"));
    put("right_hand", limb("hand", hand, "right"));
    put("head", row.head);
    put("face", row.face);
    put("hair", row.hair);
    put("back_overlay", row.back_overlay);
    put("front_overlay", row.front_overlay);
    put("item_right", row.item_right);
    return r;
}

// The finished table is const and held by a shared pointer, which get_archetype passes along with
// each view it makes.
std::shared_ptr<const plume::Dictionary> make_archetypes() {
    auto table = std::make_shared<plume::Dictionary>();
    for (const RecipeRow& row : RECIPES) table->set(row.id, recipe_of(row));
    return table;
}

// The weights add up to 1, so channels from 0 to 1 give a result from 0 to 1: pure green gives
// 0.587 and white gives 1.
float luminance(plume::Color c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

}  // namespace

// DEFAULT_ARCHETYPE has to name a row of RECIPES, because the result is read as a dictionary
// without a check. The table is built in the initialiser list, so it is ready by then.
ModularSpriteLibrary::ModularSpriteLibrary() : archetypes_(make_archetypes()) {
    default_row_ = archetypes_->get(DEFAULT_ARCHETYPE).dict();
}

// Delegating builds the recipes first. Nothing has been looked up yet, so there is no remembered
// picture to drop.
ModularSpriteLibrary::ModularSpriteLibrary(TextureOverride texture_override) : ModularSpriteLibrary() {
    texture_override_ = std::move(texture_override);
}

void ModularSpriteLibrary::set_texture_override(TextureOverride texture_override) {
    texture_override_ = std::move(texture_override);
    forget_recent();
    recipe_pictures_.clear();
}

plume::DictionaryView ModularSpriteLibrary::get_archetype(const std::string& archetype_id) const {
    const plume::Variant* row = archetypes_->find(archetype_id);
    if (row && row->is_dictionary()) return plume::DictionaryView(archetypes_, &row->dict());
    return plume::DictionaryView(archetypes_, &default_row_);
}

bool ModularSpriteLibrary::has_archetype(const std::string& archetype_id) const {
    return archetypes_->has(archetype_id);
}

// Read from RECIPES and not from the dictionary, so the order does not depend on how the
// dictionary keeps its keys.
std::vector<std::string> ModularSpriteLibrary::archetype_ids() const {
    std::vector<std::string> ids;
    for (const RecipeRow& row : RECIPES) ids.push_back(row.id);
    return ids;
}

// The allowed characters leave out dots and slashes, so an id cannot name another folder:
// "head_guard" passes and "../x" does not. The cast to unsigned char is needed because isalnum is
// undefined for negative values, which non-ASCII bytes have where char is signed.
bool ModularSpriteLibrary::is_valid_id(std::string_view id) {
    if (id.empty() || id.size() > 96) return false;
    return std::all_of(id.begin(), id.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; });
}

bool ModularSpriteLibrary::is_direction(std::string_view direction) {
    return std::find(std::begin(DIRECTIONS), std::end(DIRECTIONS), direction) != std::end(DIRECTIONS);
}

// Nothing is checked here; lookup validates the id before it builds a path. "head_guard" facing
// "left" gives "assets/sprites/humanoid/left/head_guard.png".
std::string ModularSpriteLibrary::part_path(const std::string& part_id, const std::string& direction) {
    return plume::format("%s/humanoid/%s/%s.png", {BASE_PATH, direction, part_id});
}

std::string ModularSpriteLibrary::special_path(const std::string& sprite_id) {
    return plume::format("%s/special/%s.png", {BASE_PATH, sprite_id});
}

// The folder is part of the key, so a special sprite and a body part with the same id stay
// separate entries.
plume::TextureRef ModularSpriteLibrary::lookup(std::string_view folder, const std::string& id, bool special) {
    // The cache holds only valid ids, so a hit needs no check; the path is built on a miss only.
    key_.assign(folder).append("/").append(id);
    if (const plume::TextureRef* cached = textures_.get(key_)) return *cached;
    // Refused ids return before anything is stored, so a flood of malformed ids cannot push real
    // pictures out of the cache.
    if (!is_valid_id(id)) return nullptr;
    const std::string path = special ? special_path(id) : part_path(id, std::string(folder));
    plume::TextureRef tex = texture_override_ ? texture_override_(path) : nullptr;
    // A resource that exists but does not decode is cached as "no texture" like a missing one.
    if (!tex && plume::resource_exists(path)) tex = plume::Texture::load(path);
    // key_ is a member shared by all lookups, so nothing called since it was filled, the override
    // included, may start another lookup on this library; the picture would then be stored under
    // the wrong key.
    textures_.put(key_, tex);
    return tex;
}

namespace {

// Eight bytes of the id at a time: the hash is worked out for every part of every figure.
uint64_t recent_hash(size_t folder, std::string_view id) {
    // Adding 1 keeps the first facing, index 0, from cancelling the constant. The size goes in
    // because the last word is padded with zeros.
    uint64_t h = 0x9E3779B97F4A7C15ull * (folder + 1) ^ id.size();
    for (size_t i = 0; i < id.size(); i += 8) {
        // The last chunk may be shorter than eight bytes, and starting from zero gives it fixed
        // padding. "head_guard" has ten characters, so its second round copies only two bytes.
        uint64_t word = 0;
        std::memcpy(&word, id.data() + i, std::min<size_t>(8, id.size() - i));
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        // Multiplication carries changes upwards only, so the high half is folded down to reach
        // the low bits that pick the slot.
        h ^= h >> 32;
    }
    return h;
}

// Folders of the recent lookups: the four facings, then the special sprites.
constexpr size_t SPECIAL_FOLDER = std::size(ModularSpriteLibrary::DIRECTIONS);

}  // namespace

// A hit here leaves the cache's order as it was: the table is emptied long before the cache would
// drop a picture the frames still draw, unless outside ids flood it, and then the picture is read again.
const plume::TextureRef& ModularSpriteLibrary::lookup_recent(size_t folder, const std::string& id) {
    auto from_cache = [&] {
        return folder == SPECIAL_FOLDER ? lookup("special", id, true) : lookup(DIRECTIONS[folder], id, false);
    };
    // An id too long for a slot goes to the cache every time, and answer_ keeps the result so that
    // there is something to refer to.
    if (id.size() > RECENT_ID_CHARS) return answer_ = from_cache();
    if (!recent_) recent_ = std::make_unique<std::array<Recent, RECENT_SLOTS>>();
    const uint64_t h = recent_hash(folder, id);
    static_assert((RECENT_SLOTS & (RECENT_SLOTS - 1)) == 0, "slots are picked by masking");
    size_t at = size_t(h ^ (h >> 32)) & (RECENT_SLOTS - 1);
    // Probing steps to the next slot and wraps at the end. It must meet an empty slot, because at
    // most half of the slots are ever filled.
    for (;; at = (at + 1) & (RECENT_SLOTS - 1)) {
        const Recent& slot = (*recent_)[at];
        // Slots are never freed one by one, only all together, so the first empty slot proves that
        // the id is not stored further along. A stored id has passed is_valid_id and is never
        // empty, which leaves length 0 free as the mark.
        if (slot.length == 0) break;
        // The bytes are compared as well as the hash, so two ids with equal hashes cannot receive
        // each other's picture.
        if (slot.hash == h && slot.length == id.size() && slot.folder == folder &&
            std::memcmp(slot.id, id.data(), id.size()) == 0)
            return slot.texture;
    }
    plume::TextureRef tex = from_cache();
    // Only what the cache holds is kept: an id it refuses is asked again, and refused again.
    if (!is_valid_id(id)) return answer_ = std::move(tex);
    // With 2048 entries the table is emptied before the new one goes in. The slot found above was
    // chosen by probing past entries that are now gone, so the start is worked out again; in an
    // empty table it is free at once.
    if (recent_count_ >= RECENT_SLOTS / 2) {
        forget_recent();
        at = size_t(h ^ (h >> 32)) & (RECENT_SLOTS - 1);
    }
    Recent& slot = (*recent_)[at];
    slot.hash = h;
    slot.folder = uint8_t(folder);
    // The casts lose nothing: the folder is at most 4 and the length at most 46. The stored id has
    // no terminating zero, so it must be read by its length.
    slot.length = uint8_t(id.size());
    std::memcpy(slot.id, id.data(), id.size());
    slot.texture = std::move(tex);
    ++recent_count_;
    return slot.texture;
}

// Assigning a fresh Recent also releases the slot's texture. The array itself stays allocated for
// the next lookups.
void ModularSpriteLibrary::forget_recent() {
    if (recent_)
        for (Recent& slot : *recent_) slot = Recent();
    recent_count_ = 0;
}

namespace {
// A lasting null for functions that return a reference when there is no picture to refer to.
const plume::TextureRef NO_PICTURE;
}

// Turns the facing's name into its index in DIRECTIONS, which is what the recent table hashes and
// compares: "left" becomes 2.
const plume::TextureRef& ModularSpriteLibrary::get_part(const std::string& part_id, const std::string& direction) {
    if (part_id.empty()) return NO_PICTURE;
    const auto facing = std::find(std::begin(DIRECTIONS), std::end(DIRECTIONS), direction);
    if (facing == std::end(DIRECTIONS)) return NO_PICTURE;
    return lookup_recent(size_t(facing - std::begin(DIRECTIONS)), part_id);
}

const plume::TextureRef& ModularSpriteLibrary::get_special(const std::string& sprite_id) {
    if (sprite_id.empty()) return NO_PICTURE;
    return lookup_recent(SPECIAL_FOLDER, sprite_id);
}

const std::vector<plume::TextureRef>& ModularSpriteLibrary::recipe_pictures(
    const std::string& archetype_id, const std::string& direction, const std::vector<plume::HashedKey>& slots) {
    static const std::vector<plume::TextureRef> none;
    const auto facing = std::find(std::begin(DIRECTIONS), std::end(DIRECTIONS), direction);
    if (facing == std::end(DIRECTIONS)) return none;
    const size_t side = size_t(facing - std::begin(DIRECTIONS));
    // An entry here proves that the id is in the table, so has_archetype is asked only until the
    // first list is stored.
    if (const auto found = recipe_pictures_.find(archetype_id); found != recipe_pictures_.end()) {
        const std::vector<plume::TextureRef>& pictures = found->second[side];
        // A facing not worked out yet has an empty list and fails this test. Only the length is
        // compared, so another slot list of equal length would get the pictures of the first.
        if (pictures.size() == slots.size()) return pictures;
    } else if (!has_archetype(archetype_id)) {
        return none;
    }
    const plume::Dictionary& recipe = archetypes_->get(archetype_id).dict();
    std::vector<plume::TextureRef> pictures;
    for (const plume::HashedKey& slot : slots) {
        const plume::Variant* part = recipe.find(slot);
        // push_back copies the handle at once, which matters because the next get_part may
        // overwrite the object this reference points to.
        pictures.push_back(part && part->is_string() ? get_part(part->str(), direction) : NO_PICTURE);
    }
    return recipe_pictures_[archetype_id][side] = std::move(pictures);
}

plume::TextureRef ModularSpriteLibrary::get_recolored_part(const std::string& part_id, const std::string& direction,
                                                           plume::Color color) {
    if (part_id.empty()) return nullptr;
    // Colours that agree to three decimals share one texture: 0.5001 and 0.5004 both become 0.500.
    // The colour's alpha is left out because the result never uses it.
    const std::string key = plume::format("%s/%s/%.3f/%.3f/%.3f", {direction, part_id, color.r, color.g, color.b});
    if (const plume::TextureRef* cached = recolored_.get(key)) return *cached;
    plume::TextureRef part = get_part(part_id, direction);
    // A missing part is not remembered here, so a later call asks get_part again and can find it
    // after forget_missing.
    if (!part) return nullptr;
    if (part->image().is_empty()) return part;
    plume::Image image = part->image();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            plume::Color p = image.get_pixel(x, y);
            if (p.a <= 0.01f) continue;
            const float lum = luminance(p);
            if (lum < 0.16f) continue;
            // Luminance 0.5 gives 0.83, a darker shade of the colour. The factor passes 1 at about
            // 0.69 and stops at 1.18 from about 0.89, so highlights come out brighter than the
            // colour itself.
            const float s = std::clamp(0.38f + lum * 0.9f, 0.35f, 1.18f);
            // A factor above 1 can overshoot, so each channel is capped: 0.9 x 1.18 is 1.062 and
            // becomes 1. The pixel keeps its own alpha, which preserves soft edges.
            image.set_pixel(x, y,
                            plume::Color(std::min(1.0f, color.r * s), std::min(1.0f, color.g * s),
                                         std::min(1.0f, color.b * s), p.a));
        }
    plume::TextureRef tex = plume::Texture::create(std::move(image));
    recolored_.put(key, tex);
    return tex;
}

// Only the null entries leave the bounded cache, so pictures already found there need no reload.
// The upper layers are emptied whole, since they would otherwise go on answering null from their
// copies.
void ModularSpriteLibrary::forget_missing() {
    textures_.erase_if([](const std::string&, const plume::TextureRef& tex) { return tex == nullptr; });
    forget_recent();
    recipe_pictures_.clear();
}

}  // namespace marrowby
