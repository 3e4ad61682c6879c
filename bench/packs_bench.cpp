// Resource-pack lookups and opening: get_texture of a cached texture and of a path no pack lists
// (two-pack chain), is_installed once its hash is known against the hash of a 256 MiB archive, and
// the early load of a 5000-texture manifest (its own hash included, reported apart).
#include <benchmark/benchmark.h>
#include <zip.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "game/resource_pack_loader.hpp"
#include "plume/crypto.hpp"
#include "plume/files.hpp"
#include "plume/image.hpp"
#include "plume/json.hpp"

namespace {

using marrowby::ResourcePackLoader;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// A pack of `count` textures, each a 4 x 4 PNG, named assets/shop_icons_v2/item_<i>.png.
bool write_pack(const std::string& path, const std::string& key, const std::string& version, int count) {
    // One encoded picture serves as the content of every texture entry, so the packs differ in
    // their names and counts, not in image data.
    const Bytes png = plume::Image::create(4, 4, plume::Color(1, 0, 0, 1)).save_png_to_memory();
    plume::Dictionary textures;
    // The manifest maps a game path to an entry inside the archive: for i = 7,
    // assets/shop_icons_v2/item_7.png points to textures/7.png. The loop that adds the entries
    // builds the same names, so the two must change together.
    for (int i = 0; i < count; ++i)
        textures["assets/shop_icons_v2/item_" + std::to_string(i) + ".png"] = "textures/" + std::to_string(i) + ".png";
    const plume::Dictionary manifest{{"format", "marrowby-resource-pack"},
                                     {"format_version", 1},
                                     {"pack_key", key},
                                     {"version", version},
                                     {"texture_count", count},
                                     {"textures", textures}};
    const std::string text = plume::json_write(manifest);
    int error = 0;
    // ZIP_TRUNCATE drops whatever an archive already at this path held, so entries of an earlier
    // pack can't mix with the new ones.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return false;
    // The last argument 0 leaves the buffer with the caller: libzip neither copies nor frees it
    // and reads it only in zip_close. Both text and png must therefore live until the archive is
    // closed.
    zip_file_add(archive, "pack.json", zip_source_buffer(archive, text.data(), text.size(), 0), 0);
    for (int i = 0; i < count; ++i) {
        const std::string name = "textures/" + std::to_string(i) + ".png";
        zip_file_add(archive, name.c_str(), zip_source_buffer(archive, png.data(), png.size(), 0), 0);
    }
    // The archive is actually written here, so a full disk or an unwritable folder shows up as a
    // non-zero result and the pack counts as failed.
    return zip_close(archive) == 0;
}

struct Folder {
    std::string root;
    std::string packs;
    Folder() {
        // The name depends on the process id alone: two runs of the program at once stay apart,
        // while all Folder objects within one process share the same path.
        root = (fs::temp_directory_path() / ("marrowby-bench-packs-" + std::to_string(::getpid()))).string();
        packs = root + "/resource_packs";
        fs::create_directories(packs);
    }
    ~Folder() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the program.
        fs::remove_all(root, ec);
    }
    bool install(ResourcePackLoader& loader, const std::string& key, const std::string& version, int count) const {
        // Key "high" with version "1" gives high-1.mbrp. BM_HashOf5000TexturePack spells out this
        // name itself.
        const std::string path = packs + "/" + key + "-" + version + ".mbrp";
        if (!write_pack(path, key, version, count)) return false;
        const auto bytes = plume::read_bytes_file(path);
        // The hash and size come from the archive just written, so the record given to the loader
        // describes that very file.
        return loader.install_verified_pack(key, version, path, plume::sha256_hex(*bytes), int64_t(bytes->size()));
    }
};

// Returns null if any step fails. The loader works on files in the folder, so callers declare the
// Folder first; it is then destroyed after the loader.
std::unique_ptr<ResourcePackLoader> two_pack_chain(const Folder& folder) {
    auto loader = std::make_unique<ResourcePackLoader>(ResourcePackLoader::Options{folder.root});
    if (!folder.install(*loader, "high", "1", 50) || !folder.install(*loader, "ultra", "1", 50) ||
        !loader->select_pack("ultra"))
        return nullptr;
    return loader;
}

void BM_GetTextureCached(benchmark::State& state) {
    Folder folder;
    auto loader = two_pack_chain(folder);
    if (!loader) return state.SkipWithError("pack set-up failed");
    const std::string path = "assets/shop_icons_v2/item_7.png";
    // This untimed call loads the texture, so the loop sees only repeated lookups. Item 7 is
    // within the 50 textures that each of the two packs lists.
    if (!loader->get_texture(path)) return state.SkipWithError("no texture");
    for (auto _ : state) benchmark::DoNotOptimize(loader->get_texture(path));
}
BENCHMARK(BM_GetTextureCached);

void BM_GetTextureUnlisted(benchmark::State& state) {
    Folder folder;
    auto loader = two_pack_chain(folder);
    if (!loader) return state.SkipWithError("pack set-up failed");
    // The packs list only paths under assets/shop_icons_v2, so this one is found in neither.
    const std::string path = "assets/sprites/humanoid/down/torso_guard.png";
    for (auto _ : state) benchmark::DoNotOptimize(loader->get_texture(path));
}
BENCHMARK(BM_GetTextureUnlisted);

// A state file naming a 256 MiB file as the high pack: is_installed reads only the hash.
struct BigArchive {
    Folder folder;
    // Initialised from folder, so it must stay declared after it.
    std::string path = folder.packs + "/high-big.mbrp";
    BigArchive() {
        // One random block of 1 MiB is written 256 times, which makes 268435456 bytes, the same
        // number as size_bytes below. The fixed seed gives the same content on each run.
        Bytes block(size_t{1} << 20);
        std::mt19937 rng(7);
        for (uint8_t& b : block) b = uint8_t(rng());
        std::FILE* file = std::fopen(path.c_str(), "wb");
        for (int i = 0; i < 256 && file; ++i) std::fwrite(block.data(), 1, block.size(), file);
        if (file) std::fclose(file);
        const plume::Dictionary record{{"version", "1"},
                                       {"path", path},
                                       {"sha256", plume::sha256_file_hex(path)},
                                       {"size_bytes", int64_t(256) << 20},
                                       {"format", "mbrp"},
                                       {"texture_count", 1}};
        const plume::Dictionary state{
            {"state_version", 2}, {"selected_pack", "base"}, {"installed", plume::Dictionary{{"high", record}}}};
        plume::write_text_file(folder.root + "/marrowby_resource_packs.json", plume::json_write(state));
    }
};

void BM_IsInstalledKnown(benchmark::State& state) {
    // Google Benchmark may call this function several times while it settles on an iteration
    // count; static keeps the archive from being written and hashed again for each call.
    static BigArchive big;
    ResourcePackLoader loader(ResourcePackLoader::Options{big.folder.root});
    // The first call has the archive hashed outside the timing, and a false answer stops the
    // benchmark before it could time a missing pack.
    if (!loader.is_installed("high")) return state.SkipWithError("not installed");
    for (auto _ : state) benchmark::DoNotOptimize(loader.is_installed("high"));
}
BENCHMARK(BM_IsInstalledKnown);

void BM_IsInstalledFirstCall256MiB(benchmark::State& state) {
    static BigArchive big;
    for (auto _ : state) {
        // A new loader per iteration has no hash remembered from the last one, so each iteration
        // pays for the whole archive. The loader's construction is timed with it.
        ResourcePackLoader loader(ResourcePackLoader::Options{big.folder.root});
        benchmark::DoNotOptimize(loader.is_installed("high"));
    }
}
BENCHMARK(BM_IsInstalledFirstCall256MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EarlyLoad5000Textures(benchmark::State& state) {
    Folder folder;
    {
        // The installer lives only in this inner block. The timed loaders must find the pack and
        // its selection through what was left in the folder, as at a new start of the game.
        ResourcePackLoader installer(ResourcePackLoader::Options{folder.root});
        if (!folder.install(installer, "high", "1", 5000) || !installer.select_pack("high"))
            return state.SkipWithError("pack set-up failed");
    }
    for (auto _ : state) {
        ResourcePackLoader loader(ResourcePackLoader::Options{folder.root});
        benchmark::DoNotOptimize(loader.active_chain().size());
    }
}
BENCHMARK(BM_EarlyLoad5000Textures)->Unit(benchmark::kMillisecond);

void BM_HashOf5000TexturePack(benchmark::State& state) {
    Folder folder;
    const std::string path = folder.packs + "/high-1.mbrp";
    // Built with the same key, version and count as the pack in BM_EarlyLoad5000Textures, so this
    // figure can be set against that one to see the share of hashing.
    if (!write_pack(path, "high", "1", 5000)) return state.SkipWithError("pack set-up failed");
    for (auto _ : state) benchmark::DoNotOptimize(plume::sha256_file_hex(path));
}
BENCHMARK(BM_HashOf5000TexturePack)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
