// asset_forge: turns the authored content under assets/ into the game's resources folder.
//   asset_forge map <map source dir> <map output dir>    one map: map.json + every room's layers
//   asset_forge audio <audio output dir>                  the synthesised sound set
//   asset_forge gallery <maps output dir> <gallery dir>   each room's layers composed, per map
//   asset_forge sprites <sprites output dir>              every humanoid part and special sprite
//   asset_forge icons <icon output dir>                   every item's shop icon, <item id>.png
//   asset_forge cutscenes <cutscene output dir>           the story comic pages, <level>/<page>.png
//   asset_forge contracts <difficulty art output dir>     the contract cards' art, <difficulty id>.png
// Output depends only on the input files, so the same input gives the same bytes.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "contract_art.hpp"
#include "cutscenes.hpp"
#include "icons.hpp"
#include "paint.hpp"
#include "plume/json.hpp"
#include "raster.hpp"
#include "sounds.hpp"
#include "sprites.hpp"

namespace fs = std::filesystem;
using namespace forge;
using plume::Array;
using plume::Dictionary;
using plume::Variant;

namespace {

// Bottom to top: forge_gallery lays the layers over each other in this order, and forge_map pairs
// names with rasters by index, so its rs array has to list the layers the same way.
const char* LAYERS[] = {"ground", "structures", "props", "overlay"};

// Opened as binary so the text comes back byte for byte on every platform. When the file can't be
// opened, out keeps its old content.
bool read_text(const fs::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// Authored values of the wrong kind read as absent, so a typo in a map skips a shape instead of
// stopping the build.
std::string text_or(const Dictionary& d, const char* key, const std::string& fallback) {
    const Variant& v = d.get(key);
    return v.is_string() ? v.str() : fallback;
}

double number_or(const Dictionary& d, const char* key, double fallback) {
    const Variant& v = d.get(key);
    return v.is_number() ? v.as_float() : fallback;
}

// Wants at least n numbers and ignores extras. out is cleared first and may be half filled on
// failure: [10, 20, "x", 40] with n = 4 returns false with two values in it, so callers read it
// only after true.
bool num_list(const Variant& v, size_t n, std::vector<double>& out) {
    out.clear();
    if (!v.is_array() || v.arr().size() < n) return false;
    const Array& a = v.arr();
    for (size_t i = 0; i < n; ++i) {
        if (!a[i].is_number()) return false;
        out.push_back(a[i].as_float());
    }
    return true;
}

// Shape keys are the collider keys of map.json, so decor is written the same way as colliders.
bool read_shape(const Dictionary& j, Item& it) {
    // Fills the geometry fields and returns false when they can't be read. It may have changed the
    // item by then, so callers drop it. An entry without a "shape" key counts as a rect.
    std::vector<double> v;
    const std::string shape = text_or(j, "shape", "rect");
    // A "center" key decides for a circle even when "shape" names something else. A circle without
    // a numeric radius is kept with radius 0.
    if (j.has("center") || shape == "circle") {
        if (!num_list(j.get("center"), 2, v)) return false;
        it.shape = Shape::Circle;
        it.cx = v[0], it.cy = v[1], it.r = number_or(j, "radius", 0.0);
        return true;
    }
    if (shape == "polygon") {
        const Variant& points = j.get("points");
        if (!points.is_array()) return false;
        it.shape = Shape::Polygon;
        for (const Variant& p : points.arr())
            if (num_list(p, 2, v)) it.pts.push_back({v[0], v[1]});
        // Unreadable points were skipped above, so the count is checked on what is left: four
        // points with two bad ones leave two, and the shape is rejected.
        return it.pts.size() >= 3;
    }
    if (!num_list(j.get("rect"), 4, v)) return false;
    // The rect branch doesn't set it.shape, so the caller has to pass in a freshly made Item.
    it.x = v[0], it.y = v[1], it.w = v[2], it.h = v[3];
    return true;
}

// Overwrites just the fields whose key is present with the right kind. That lets a collider's
// style replace the kind guessed from its name and keep the rest.
void read_style(const Variant& style, Item& it) {
    if (!style.is_dictionary()) return;
    const Dictionary& j = style.dict();
    if (j.get("kind").is_string()) it.kind = j.get("kind").str();
    // The flag travels with the colour because painters test has_color, not the value, to choose
    // between an authored colour and their own default.
    if (j.get("color").is_string()) it.has_color = true, it.color = hex(j.get("color").str());
    if (j.get("variant").is_string()) it.variant = j.get("variant").str();
    // Clamped: a count past int's range would otherwise wrap into a negative one.
    if (j.get("count").is_number())
        it.count = static_cast<int>(std::clamp<int64_t>(j.get("count").as_int(), INT_MIN, INT_MAX));
    const std::string layer = text_or(j, "layer", std::string());
    if (layer == "props") it.layer = Layer::Props;
    if (layer == "overlay") it.layer = Layer::Overlay;
}

// Used when a room has no boolean "interior". The two named maps return from their own rule before
// the shared list, so a room called "street" in grand_hotel counts as indoors. Rooms that match
// nothing are indoors too.
bool default_interior(const std::string& map_id, const std::string& room_id) {
    if (map_id == "grand_hotel") return room_id != "outer_parking" && room_id != "front_parking";
    if (map_id == "vavezira_corvane") return room_id != "parking_lot";
    for (const char* r : {"parking_lot", "street", "arrival_street", "retail_strip", "service_alley", "parking_court"})
        if (room_id == r) return false;
    return true;
}

// Joins what map.json says of a room (doors, colliders) with what art.json adds (colours, floors,
// styles, decor). Entries with an unreadable shape are left out.
RoomArt room_art(const std::string& map_id, const std::string& room_id, const Dictionary& room, const Dictionary& art) {
    RoomArt ra;
    ra.map_id = map_id, ra.room_id = room_id;
    const Variant& interior = room.get("interior");
    ra.interior = interior.is_bool() ? interior.as_bool() : default_interior(map_id, room_id);
    if (art.get("wall_color").is_string()) ra.wall_color = hex(art.get("wall_color").str());
    if (art.get("trim_color").is_string()) ra.trim_color = hex(art.get("trim_color").str());
    int index = 0;
    if (art.get("floor").is_array())
        for (const Variant& f : art.get("floor").arr()) {
            Item it;
            // Floors and decor share this counter, and it advances before the entry is checked.
            // After three floors the first decor is "<room>/decor3". The painters seed their
            // patterns from the name, so inserting an entry changes the look of those after it,
            // while a skipped entry still keeps its number.
            it.name = room_id + "/floor" + std::to_string(index++);
            if (!f.is_dictionary() || !read_shape(f.dict(), it)) continue;
            read_style(f, it);
            ra.floors.push_back(it);
        }
    if (room.get("doors").is_array())
        for (const Variant& d : room.get("doors").arr()) {
            std::vector<double> v;
            if (d.is_dictionary() && num_list(d.dict().get("rect"), 4, v)) ra.doors.push_back({v[0], v[1], v[2], v[3]});
        }
    const Dictionary styles = art.get("styles").as_dictionary();
    if (room.get("colliders").is_array())
        for (const Variant& c : room.get("colliders").arr()) {
            if (!c.is_dictionary()) continue;
            Item it;
            // The name does three jobs: it gives the default kind, it is the key into "styles",
            // and it seeds the pattern. Colliders with the same name therefore share one style.
            it.name = text_or(c.dict(), "name", std::string());
            it.kind = kind_from_name(it.name);
            // Marks the item as a collider. paint_room looks at solid walls and facades when it
            // decides whether a door gets a frame.
            it.solid = true;
            if (!read_shape(c.dict(), it)) continue;
            read_style(styles.get(Variant(it.name)), it);
            ra.items.push_back(it);
        }
    if (art.get("decor").is_array())
        for (const Variant& d : art.get("decor").arr()) {
            Item it;
            it.name = room_id + "/decor" + std::to_string(index++);
            if (!d.is_dictionary() || !read_shape(d.dict(), it)) continue;
            read_style(d, it);
            ra.items.push_back(it);
        }
    return ra;
}

// Both documents are read and checked before the output folder is touched, so a source that can't
// be parsed leaves the previous result in place. Returns 0 on success and 1 on failure, which main
// passes on as the exit code.
int forge_map(const fs::path& src, const fs::path& out) {
    std::string text;
    if (!read_text(src / "map.json", text)) {
        std::cerr << "asset_forge: cannot read " << (src / "map.json") << "\n";
        return 1;
    }
    const Variant doc = plume::json_parse_value(text);
    if (!doc.is_dictionary()) {
        std::cerr << "asset_forge: " << (src / "map.json") << " is not a JSON object\n";
        return 1;
    }
    // art.json is optional. Without it the dictionary stays empty and rooms are painted from their
    // colliders with default colours.
    Dictionary art;
    std::string art_text;
    if (read_text(src / "art.json", art_text)) {
        const Variant art_doc = plume::json_parse_value(art_text);
        if (!art_doc.is_dictionary()) {
            std::cerr << "asset_forge: " << (src / "art.json") << " is not a JSON object\n";
            return 1;
        }
        art = art_doc.dict();
    }
    std::string map_id = src.filename().string();
    std::error_code ec;
    // Deletes everything in the output folder, so it must hold nothing but this map's output.
    fs::remove_all(out, ec);  // rooms that were removed must not linger
    fs::create_directories(out, ec);
    const Dictionary rooms = doc.dict().get("rooms").as_dictionary();
    const Dictionary art_rooms = art.get("rooms").as_dictionary();
    for (size_t r = 0; r < rooms.size(); ++r) {
        if (!rooms.value_at(r).is_dictionary()) continue;
        const std::string room_id = rooms.key_at(r).as_string();
        RoomArt ra =
            room_art(map_id, room_id, rooms.value_at(r).dict(), art_rooms.get(Variant(room_id)).as_dictionary());
        RoomLayers layers;
        paint_room(ra, layers);
        fs::create_directories(out / room_id, ec);
        // Same order as LAYERS; a swap here would save a layer under another layer's name.
        const Raster* rs[] = {&layers.ground, &layers.structures, &layers.props, &layers.overlay};
        for (int i = 0; i < 4; ++i)
            if (!rs[i]->save_png_doubled((out / room_id / (std::string(LAYERS[i]) + ".png")).string())) {
                std::cerr << "asset_forge: cannot write " << (out / room_id / LAYERS[i]) << ".png\n";
                return 1;
            }
    }
    // map.json last: it is the build's marker that the whole map was forged.
    fs::copy_file(src / "map.json", out / "map.json", fs::copy_options::overwrite_existing, ec);
    // copy_file clears ec on success, so this reports the copy alone and not an earlier folder
    // error. Those show up when a PNG can't be written.
    if (ec) {
        std::cerr << "asset_forge: cannot copy map.json: " << ec.message() << "\n";
        return 1;
    }
    return 0;
}

int forge_audio(const fs::path& out) {
    std::error_code ec;
    fs::create_directories(out, ec);
    for (const Sound& s : synthesise_sounds())
        if (!write_wav((out / (s.name + ".wav")).string(), s.samples)) {
            std::cerr << "asset_forge: cannot write " << s.name << ".wav\n";
            return 1;
        }
    return 0;
}

int forge_icons(const fs::path& out) {
    std::error_code ec;
    fs::create_directories(out, ec);
    for (const ItemIcon& icon : paint_item_icons())
        if (!icon.art.save_png_doubled((out / (icon.item_id + ".png")).string())) {
            std::cerr << "asset_forge: cannot write " << icon.item_id << ".png\n";
            return 1;
        }
    return 0;
}

// Reads back a forged layer (only our own PNGs: RGBA8, filters Sub/Up) for the gallery.
bool load_own_png(const fs::path& p, Raster& r);

// Works from forged maps, not from the authored source, so the map command has to run first.
// Folders without map.json are passed over as not finished.
int forge_gallery(const fs::path& maps, const fs::path& out) {
    std::error_code ec;
    fs::create_directories(out, ec);
    std::vector<fs::path> map_dirs;
    for (const auto& e : fs::directory_iterator(maps, ec))
        if (e.is_directory() && fs::exists(e.path() / "map.json")) map_dirs.push_back(e.path());
    // Directory iteration has no fixed order; sorting makes the maps run in the same order on
    // every machine.
    std::sort(map_dirs.begin(), map_dirs.end());
    for (const fs::path& md : map_dirs) {
        std::string text;
        read_text(md / "map.json", text);
        const Variant doc = plume::json_parse_value(text);
        if (!doc.is_dictionary()) continue;
        std::vector<std::string> room_ids;
        const Dictionary rooms = doc.dict().get("rooms").as_dictionary();
        for (size_t r = 0; r < rooms.size(); ++r) room_ids.push_back(rooms.key_at(r).as_string());
        if (room_ids.empty()) continue;
        // Contact sheet: rooms at art resolution, two to a row, in document order.
        int cols = 2, rows = int((room_ids.size() + 1) / 2);
        // Each cell is a 640 x 360 room plus a 2 pixel margin on all sides. Five rooms need three
        // rows, a sheet of 1288 x 1092, and the fourth room (i = 3) starts at 646, 366.
        Raster sheet(cols * 644, rows * 364);
        sheet.rect(0, 0, sheet.width(), sheet.height(), hex("#101014"));
        fs::create_directories(out / md.filename(), ec);
        for (size_t i = 0; i < room_ids.size(); ++i) {
            Raster composed(640, 360);
            for (const char* layer : LAYERS) {
                // A new raster per layer, so nothing of the previous layer shows through. A layer
                // that can't be loaded is left out of the picture.
                Raster l(640, 360);
                if (load_own_png(md / room_ids[i] / (std::string(layer) + ".png"), l)) composed.draw_over(l);
            }
            composed.save_png_doubled((out / md.filename() / (room_ids[i] + ".png")).string());
            int ox = int(i % 2) * 644 + 2, oy = int(i / 2) * 364 + 2;
            for (int y = 0; y < 360; ++y)
                for (int x = 0; x < 640; ++x) sheet.set(ox + x, oy + y, composed.get(x, y));
        }
        // The sheet is written at one pixel per art pixel, unlike the doubled room pictures, so
        // its bytes are packed here as rows of RGBA with full opacity.
        std::vector<uint8_t> rgba(size_t(sheet.width()) * sheet.height() * 4);
        for (int y = 0; y < sheet.height(); ++y)
            for (int x = 0; x < sheet.width(); ++x) {
                Rgba p = sheet.get(x, y);
                uint8_t* o = &rgba[(size_t(y) * sheet.width() + x) * 4];
                o[0] = uint8_t(p.r), o[1] = uint8_t(p.g), o[2] = uint8_t(p.b), o[3] = 255;
            }
        write_png((out / (md.filename().string() + ".png")).string(), sheet.width(), sheet.height(), rgba);
    }
    return 0;
}

}  // namespace

// A command runs only with its exact number of arguments; everything else prints the usage and
// returns 2, which keeps it apart from the 1 of a failed run.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "map") return forge_map(args[1], args[2]);
    if (args.size() == 2 && args[0] == "audio") return forge_audio(args[1]);
    if (args.size() == 3 && args[0] == "gallery") return forge_gallery(args[1], args[2]);
    if (args.size() == 2 && args[0] == "sprites") return forge_sprites(args[1]);
    if (args.size() == 2 && args[0] == "icons") return forge_icons(args[1]);
    if (args.size() == 2 && args[0] == "cutscenes") return forge_cutscenes(args[1]);
    if (args.size() == 2 && args[0] == "contracts") return forge_contract_art(args[1]);
    std::cerr << "usage: asset_forge map <src> <out> | audio <out> | gallery <maps> <out> | sprites <out> | icons "
                 "<out> | cutscenes <out> | contracts <out>\n";
    return 2;
}

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace {
// Fills r from the PNG, sampled down to r's own size. Defined after main because the stb
// implementation is included down here.
bool load_own_png(const fs::path& p, Raster& r) {
    int w = 0, h = 0, n = 0;
    // The final 4 makes stb deliver RGBA whatever the file holds, which the offset of four bytes
    // per pixel below relies on.
    unsigned char* data = stbi_load(p.string().c_str(), &w, &h, &n, 4);
    if (!data) return false;
    // Layers are written doubled; every other pixel gives back the art resolution.
    int sx = std::max(1, w / r.width()), sy = std::max(1, h / r.height());
    // With a 1280 wide file and a 640 wide raster sx is 2, so column 5 reads source column 10. An
    // image smaller than the raster is read one to one and the remaining pixels keep what they
    // had.
    for (int y = 0; y < r.height() && y * sy < h; ++y)
        for (int x = 0; x < r.width() && x * sx < w; ++x) {
            const unsigned char* q = data + (size_t(y * sy) * w + x * sx) * 4;
            r.set(x, y, Rgba{q[0], q[1], q[2], q[3]});
        }
    // stbi_load hands the buffer to the caller, so it has to be released here.
    stbi_image_free(data);
    return true;
}
}  // namespace
