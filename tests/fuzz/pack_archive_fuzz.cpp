// libFuzzer target for resource-pack archives: any bytes opened as a pack from memory, validated
// for both keys, and every texture the manifest lists read and decoded. Packs are downloaded from
// outside, so a malformed archive must be refused, never crash or run away with memory.
//
// The fuzz build makes it a libFuzzer program; the test build replays its corpus (see README).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/resource_pack_archive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace marrowby;
    for (const char* key : {"high", "ultra"}) {
        const auto archive = ResourcePackArchive::open_memory(std::vector<uint8_t>(data, data + size), key, "");
        if (!archive) continue;
        plume::Image image;
        for (const auto& texture : archive->manifest().textures)
            (void)archive->read_texture_image(texture.first, image);
    }
    plume::ZipReader reader;
    if (reader.open_memory(std::vector<uint8_t>(data, data + size)))
        for (const std::string& name : reader.entry_names()) (void)reader.read_entry(name, size_t{1} << 20);
    return 0;
}

#include "fuzz_replay.hpp"
