#pragma once
// Contact sheets of the sprite set, for people to review at a glance: every archetype composed in
// its four facings, generated looks, every part picture in every facing with its id, and every
// special sprite. A page draws onto any canvas (the software canvas writes it to PNG); composed
// figures come through the caller's compositor.
#include <functional>
#include <string>
#include <vector>

#include "plume/canvas.hpp"
#include "plume/math.hpp"
#include "plume/variant.hpp"

namespace marrowby {

class ModularSpriteLibrary;

namespace sprite_sheet {

// Draws one figure standing at `center`.
using FigureDrawer =
    std::function<void(plume::Vector2 center, const std::string& archetype_id, const std::string& direction,
                       double scale, const plume::Dictionary& appearance)>;
// Makes a generated look of a kind (the runtime's look generator).
using LookMaker = std::function<plume::Dictionary(const std::string& kind)>;

struct Sources {
    ModularSpriteLibrary* library = nullptr;
    FigureDrawer figure;
    LookMaker look;
};

// Page names in order: "figures", "looks", "heads", "bodies", "limbs", "overlays", "items", "specials".
std::vector<std::string> pages();
// The canvas size a page needs; zero for an unknown page.
plume::Vector2 page_size(const std::string& page);
// Draws the page from the canvas origin; false for an unknown page.
bool draw_page(plume::Canvas& canvas, const std::string& page, const Sources& sources);

// Part ids found in the sprite folder's "front" facing, sorted (what the forge painted).
std::vector<std::string> painted_part_ids();
std::vector<std::string> painted_special_ids();

}  // namespace sprite_sheet
}  // namespace marrowby
