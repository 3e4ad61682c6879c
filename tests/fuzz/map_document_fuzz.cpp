// libFuzzer target for the map document reader: any bytes as "map.json", then every accessor and the
// collision reading of every room. Map files come from resource packs' neighbours and modders, so a
// malformed one must give defaults, never a crash.
//
// The fuzz build makes it a libFuzzer program; the test build replays its corpus (see README).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/map_library.hpp"
#include "game/world_geometry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace marrowby;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const plume::Dictionary doc = MarrowbyMapLibrary::parse_map_document(text);

    MarrowbyMapLibrary lib;
    // Handed over as if read from disk: the accessors then only see the parsed record.
    lib.inject_map_for_tests("fuzz", doc);
    (void)lib.get_start_room("fuzz");
    plume::Array room_ids{"", "no_such_room", "../x"};
    const plume::Variant rooms = doc.get("rooms", plume::Variant());
    if (rooms.is_dictionary())
        for (const plume::Variant& id : rooms.dict().keys())
            if (id.is_string()) room_ids.push_back(id);

    const plume::Vector2 probes[] = {{640, 392}, {38, 105}, {1241, 679}, {-1e30f, 1e30f}};
    for (const plume::Variant& id_value : room_ids) {
        const std::string id = id_value.as_string();
        const plume::DictionaryView room = lib.get_room("fuzz", id);
        (void)lib.get_room_spawn("fuzz", id);
        (void)lib.get_room_enemy_spawns("fuzz", id);
        for (const plume::VariantView d : room.get("doors").arr())
            if (d.is_dictionary()) (void)lib.rect_from_array(d.dict().get("rect"));
        for (const plume::Variant& c : world_geometry::room_colliders(room)) {
            if (!c.is_dictionary()) continue;
            (void)world_geometry::effective_rect(c.dict());
            for (const plume::Vector2& p : probes) (void)world_geometry::collider_blocks(c.dict(), p, 19.15);
        }
        const auto geometry = world_geometry::room_geometry(lib, "fuzz", id);
        for (const plume::Vector2& p : probes) (void)geometry->blocks(p, 19.15);
    }
    return 0;
}

#include "fuzz_replay.hpp"
