#pragma once
// Room painting: floors, decor and the solid shapes of a room, each drawn by its kind.
#include <string>
#include <vector>

#include "raster.hpp"

namespace forge {

enum class Shape { Rect, Circle, Polygon };
enum class Layer { Ground, Structures, Props, Overlay, Auto };

// One thing to draw. Colliders become items too, so what is seen is what blocks.
struct Item {
    std::string kind;  // painter: "wall", "car", "shelf", "asphalt", ...
    std::string name;  // collider name or decor id; seeds the variation
    Shape shape = Shape::Rect;
    double x = 0, y = 0, w = 0, h = 0;  // rect, logical units
    double cx = 0, cy = 0, r = 0;       // circle
    std::vector<Point> pts;             // polygon
    bool has_color = false;
    Rgba color;
    std::string variant;  // painter-specific detail ("h", "v", "open", a product theme, ...)
    int count = 0;        // painter-specific count (parking bays, cabinet doors, ...)
    Layer layer = Layer::Auto;
    bool solid = false;
};

struct DoorArt {
    double x = 0, y = 0, w = 0, h = 0;
};

struct RoomArt {
    std::string map_id, room_id;
    bool interior = true;
    Rgba wall_color{0x8c, 0x86, 0x7a, 255};
    Rgba trim_color{0x5a, 0x4a, 0x3c, 255};
    std::vector<Item> floors;
    std::vector<Item> items;  // colliders and decor, in drawing order
    std::vector<DoorArt> doors;
};

// The four layers at art resolution (640 x 360).
struct RoomLayers {
    Raster ground{640, 360}, structures{640, 360}, props{640, 360}, overlay{640, 360};
};

void paint_room(const RoomArt& room, RoomLayers& out);
// The expedition maps' props ("sarcophagus", "statue", "brazier", "barrel", "coral", "rock") on the
// props layer; false for any other kind.
bool paint_expedition_prop(const Item& it, Raster& props, uint32_t seed);
// Kind of a collider from its name: anything holding "wall" is a wall, else the first word.
std::string kind_from_name(const std::string& name);

}  // namespace forge
