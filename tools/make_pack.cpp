// make_pack --key high|ultra --version V --out F.mbrp PATH=IMAGE...
// Writes a resource pack: a ZIP holding "pack.json" and one PNG entry under "textures/" per game
// texture path it replaces. Paths follow the packs' rules (a game ".png" asset, never a collision,
// structure or navigation mask); the file appears whole or not at all.
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "plume/json.hpp"

namespace {

// Prints the reason and the usage line and returns 2, so a caller can write "return usage(...)".
// Failures to read an image or write the pack end here too, with the same exit code.
int usage(const std::string& why) {
    std::fprintf(stderr, "make_pack: %s\nusage: make_pack --key high|ultra --version V --out F.mbrp PATH=IMAGE...\n",
                 why.c_str());
    return 2;
}

std::string lower(std::string s) {
    // std::tolower is undefined for a negative value other than EOF, so each char goes in as
    // unsigned.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool ends_with(const std::string& s, const std::string& tail) {
    // The length test comes first because the subtraction would wrap round for a string shorter
    // than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool allowed_texture_path(const std::string& path) {
    // Any ".." refuses the path, even inside a name such as "assets/a..b.png", so an entry built
    // from it cannot climb out of "textures/".
    if (path.find('\\') != std::string::npos || path.find("..") != std::string::npos) return false;
    if (path.rfind("assets/", 0) != 0 || !ends_with(path, ".png")) return false;
    const std::string l = lower(path);
    for (const char* mask : {"/collision.png", "/structures.png", "/collision_mask.png", "/structure_mask.png",
                             "/navigation.png", "/navigation_mask.png"}) {
        // The leading slash makes the whole file name match: "assets/a/Collision.png" is refused
        // through the lowered copy, while "assets/a/my_collision.png" passes.
        if (ends_with(l, mask)) return false;
    }
    for (const char* folder : {"/collision/", "/structure_masks/", "/collision_masks/"}) {
        if (l.find(folder) != std::string::npos) return false;
    }
    return true;
}

bool read_png(const std::string& file, std::string& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Checks the eight-byte PNG signature and that something follows it; the image itself is not
    // decoded.
    return bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string key, version, out;
    std::vector<std::pair<std::string, std::string>> textures;  // game path, image file
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given as the last argument has no value and falls through to the "unknown
        // option" branch. A repeated option keeps its last value.
        if ((arg == "--key" || arg == "--version" || arg == "--out") && i + 1 < argc) {
            (arg == "--key" ? key : arg == "--version" ? version : out) = argv[++i];
        } else if (arg.rfind("--", 0) == 0) {
            return usage("unknown option " + arg);
        } else {
            // Splits at the first "=", so the image's file name may contain one but the game path
            // cannot.
            const size_t eq = arg.find('=');
            if (eq == std::string::npos) return usage("expected PATH=IMAGE, got " + arg);
            textures.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
        }
    }
    if (key != "high" && key != "ultra") return usage("--key must be high or ultra");
    if (version.empty()) return usage("--version is required");
    if (out.empty()) return usage("--out is required");
    if (textures.empty() || textures.size() > 5000) return usage("give 1 to 5000 PATH=IMAGE pairs");

    plume::Dictionary map;
    std::set<std::string> seen;
    std::vector<std::pair<std::string, std::string>> entries;  // entry name, bytes
    // Every pair is checked and loaded before the output is opened, so a bad pair leaves the disk
    // untouched.
    for (const auto& [path, file] : textures) {
        if (!allowed_texture_path(path)) return usage("not a texture a pack may replace: " + path);
        if (!seen.insert(path).second) return usage("named twice: " + path);
        std::string bytes;
        if (!read_png(file, bytes)) return usage("not a readable PNG file: " + file);
        // Entries mirror the game paths below "textures/", so each is used once.
        const std::string entry = "textures/" + path.substr(std::string("assets/").size());
        // "assets/ui/a.png" is stored as "textures/ui/a.png"; the manifest maps the first to the
        // second.
        map.set(path, entry);
        entries.emplace_back(entry, std::move(bytes));
    }
    plume::Dictionary manifest;
    manifest.set("format", "marrowby-resource-pack");
    manifest.set("format_version", 1);
    manifest.set("pack_key", key);
    manifest.set("version", version);
    manifest.set("texture_count", int64_t(entries.size()));
    manifest.set("textures", map);
    const std::string manifest_text = plume::json_write_pretty(manifest);

    // The temporary file sits beside the target, which keeps the final rename within one
    // directory.
    const std::string temp = out + ".tmp";
    std::remove(temp.c_str());
    int error = 0;
    zip_t* zip = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) return usage("cannot write " + temp);
    auto add = [&](const std::string& name, const std::string& bytes) {
        // With a last argument of 0, libzip neither copies nor frees the bytes. It reads them in
        // zip_close, so manifest_text and entries must outlive that call.
        zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
        return source && zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) >= 0;
    };
    bool ok = add("pack.json", manifest_text);
    for (const auto& [name, bytes] : entries) ok = ok && add(name, bytes);
    // libzip writes the archive in zip_close, so a full disk shows up here. A failed close leaves
    // the archive open, hence the discard.
    if (!ok || zip_close(zip) != 0) {
        if (ok) zip_discard(zip);
        std::remove(temp.c_str());
        return usage("cannot write " + out);
    }
    // On POSIX the rename replaces an existing pack in one step, so a reader finds the old pack or
    // the new one.
    if (std::rename(temp.c_str(), out.c_str()) != 0) return usage("cannot move the pack to " + out);
    std::printf("make_pack: %s (%zu textures)\n", out.c_str(), entries.size());
    return 0;
}
