/*
 * Opens a resource pack from a file or from bytes, checks it against one fixed sequence of rules,
 * and hands out decoded images by texture path. Both openers pass their reader to finish_open,
 * which reads and parses the manifest entry, runs validate_manifest, and builds an archive object
 * once the rules have passed. A refusal travels back as a null pointer and a short reason in
 * PackValidation.
 */
#include "game/resource_pack_archive.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "game/persistence.hpp"
#include "plume/format.hpp"
#include "plume/json.hpp"

namespace marrowby {

namespace {

// A manifest lists at most 5000 textures; text holding far more values than that is refused before
// any of it is built.
constexpr size_t MAX_MANIFEST_VALUES = 200'000;

// The size test has to come first: for a name shorter than the tail the unsigned difference would
// wrap to a huge offset and substr would throw.
bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The cast keeps bytes from 0x80 up, as in multi-byte UTF-8, from turning negative where char is
// signed and being refused as control characters.
bool has_control_character(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

// ok stays false and texture_count stays 0 by default, so a refusal carries nothing but its
// reason.
PackValidation refused(std::string reason) {
    PackValidation result;
    result.error = std::move(reason);
    return result;
}

}  // namespace

const std::vector<std::string>& allowed_pack_keys() {
    static const std::vector<std::string> keys{"high", "ultra"};
    return keys;
}

// The comparison is exact, so callers normalize first: "high" is found, "HIGH" is not.
bool is_allowed_pack_key(std::string_view key) {
    const std::vector<std::string>& keys = allowed_pack_keys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::string normalize_pack_key(std::string_view key) { return plume::to_lower(plume::strip_edges(key)); }

// The pointer leads into entry_by_path, so it is good only while this manifest lives and keeps
// that element.
const std::string* ResourcePackManifest::entry_for(const std::string& texture_path) const {
    const auto found = entry_by_path.find(texture_path);
    return found == entry_by_path.end() ? nullptr : &found->second;
}

// The prefix and the suffix are compared as written, but the blocked names are matched on a
// lower-cased copy: assets/a/Collision.png is refused although the list holds only lower case.
bool ResourcePackArchive::is_allowed_texture_path(std::string_view path) {
    // The leading slash makes a name match a whole file name, so assets/collision.png is blocked
    // and assets/precollision.png is not.
    static constexpr std::array<std::string_view, 6> BLOCKED_FILES{"/collision.png",      "/structures.png",
                                                                   "/collision_mask.png", "/structure_mask.png",
                                                                   "/navigation.png",     "/navigation_mask.png"};
    // Matched anywhere in the path, so these folders are blocked at any depth. The closing slash
    // leaves a folder such as collision_fx alone.
    static constexpr std::array<std::string_view, 3> BLOCKED_FOLDERS{"/collision/", "/structure_masks/",
                                                                     "/collision_masks/"};
    if (path.find('\\') != std::string_view::npos) return false;
    // Any two adjacent dots are refused, not just a parent step, so assets/a..b.png fails too.
    if (path.find("..") != std::string_view::npos) return false;
    if (!path.starts_with("assets/")) return false;
    if (!ends_with(path, ".png")) return false;
    const std::string lower = plume::to_lower(path);
    for (std::string_view blocked : BLOCKED_FILES)
        if (ends_with(lower, blocked)) return false;
    for (std::string_view blocked : BLOCKED_FOLDERS)
        if (lower.find(blocked) != std::string::npos) return false;
    return true;
}

bool ResourcePackArchive::is_allowed_archive_entry(std::string_view name) {
    if (name.empty() || has_control_character(name)) return false;
    if (name.find('\\') != std::string_view::npos || name.find("..") != std::string_view::npos) return false;
    if (name.starts_with("/")) return false;
    // Subfolders are allowed and case counts: textures/ui/a.png passes, textures/a.PNG does not.
    return name.starts_with("textures/") && ends_with(name, ".png");
}

// Checks the manifest's fields first, then matches manifest and archive in both directions. Only
// names are compared and no image is decoded here, so a damaged PNG first shows up in
// read_texture_image.
PackValidation ResourcePackArchive::validate_manifest(const plume::ZipReader& archive,
                                                      const plume::Dictionary& manifest, std::string_view expected_key,
                                                      std::string_view expected_version) {
    const plume::Variant format = manifest.get("format", plume::Variant());
    // A missing version reads as 0 and fails like a wrong one. It is compared as a double, so 1.5
    // is not cut down to 1.
    const plume::Variant format_version = manifest.get("format_version", 0);
    if (!format.is_string() || format.str() != MBRP_FORMAT || !format_version.is_number() ||
        format_version.as_float() != double(MBRP_FORMAT_VERSION))
        return refused("FORMAT");

    const plume::Variant pack_key = manifest.get("pack_key", plume::Variant());
    if (!pack_key.is_string() || normalize_pack_key(pack_key.str()) != normalize_pack_key(expected_key))
        return refused("PACK KEY");

    if (!expected_version.empty()) {
        // Unlike the pack key, the version is compared exactly, with no trimming or change of
        // case.
        const plume::Variant version = manifest.get("version", plume::Variant());
        if (!version.is_string() || version.str() != expected_version) return refused("VERSION");
    }

    const plume::Variant* textures_value = manifest.find("textures");
    if (!textures_value || !textures_value->is_dictionary()) return refused("TEXTURES");
    const plume::Dictionary& textures = textures_value->dict();
    const size_t count = textures.size();
    if (count < 1 || count > MAX_TEXTURES_PER_PACK) return refused("TEXTURE COUNT");

    // The declared count is optional, but when present it must agree: three textures with a
    // texture_count of 4 are refused.
    if (const plume::Variant* declared = manifest.find("texture_count")) {
        if (!declared->is_number() || declared->as_float() != double(count)) return refused("TEXTURE COUNT METADATA");
    }

    const std::vector<std::string>& names = archive.entry_names();
    std::unordered_set<std::string> listed;
    listed.reserve(names.size());
    // Entries are read by name, so a name has to stand for one entry. The sets below could not
    // tell two equal names apart either.
    for (const std::string& name : names)
        if (!listed.insert(name).second) return refused("DUPLICATE FILE");

    if (!listed.count(MBRP_MANIFEST_ENTRY)) return refused("MANIFEST MISSING");

    // The manifest is no texture's entry, so it is marked as used from the start; otherwise the
    // last loop would refuse it as an extra file.
    std::unordered_set<std::string> used{MBRP_MANIFEST_ENTRY};
    used.reserve(count + 1);
    for (size_t i = 0; i < count; ++i) {
        if (!is_allowed_texture_path(textures.key_at(i).as_string())) return refused("BLOCKED RESOURCE PATH");
        // A value that is not text is taken by its text form, which the entry rule then refuses.
        const plume::Variant& value = textures.value_at(i);
        const std::string entry = value.is_string() ? value.str() : value.to_string();
        // The insert runs last, so only an allowed and existing name is marked. Its false result
        // catches sharing: if two texture paths both name textures/x.png, the second is refused.
        if (!is_allowed_archive_entry(entry) || !listed.count(entry) || !used.insert(entry).second)
            return refused("BAD TEXTURE ENTRY");
    }

    // With names unique and each texture using its own entry, passing this loop means that the
    // archive holds exactly count + 1 entries.
    for (const std::string& name : names)
        if (!used.count(name)) return refused("EXTRA FILE");

    PackValidation result;
    result.ok = true;
    result.texture_count = count;
    return result;
}

std::unique_ptr<ResourcePackArchive> ResourcePackArchive::open_file(const std::string& path,
                                                                    std::string_view expected_key,
                                                                    std::string_view expected_version,
                                                                    PackValidation* result) {
    plume::ZipReader reader;
    if (!reader.open_file(path)) {
        if (result) *result = refused("ARCHIVE");
        return nullptr;
    }
    return finish_open(std::move(reader), expected_key, expected_version, result);
}

std::unique_ptr<ResourcePackArchive> ResourcePackArchive::open_memory(std::vector<uint8_t> bytes,
                                                                      std::string_view expected_key,
                                                                      std::string_view expected_version,
                                                                      PackValidation* result) {
    plume::ZipReader reader;
    if (!reader.open_memory(std::move(bytes))) {
        if (result) *result = refused("ARCHIVE");
        return nullptr;
    }
    return finish_open(std::move(reader), expected_key, expected_version, result);
}

std::unique_ptr<ResourcePackArchive> ResourcePackArchive::finish_open(plume::ZipReader reader,
                                                                      std::string_view expected_key,
                                                                      std::string_view expected_version,
                                                                      PackValidation* result) {
    PackValidation scratch;
    // Without a caller's result the outcome goes to scratch, so the code below can write it
    // without testing for null.
    PackValidation& outcome = result ? *result : scratch;
    const plume::ZipReader::Entry entry = reader.read_entry(MBRP_MANIFEST_ENTRY, MAX_PACK_ENTRY_BYTES);
    if (entry.status != plume::ZipReader::ReadStatus::Ok || entry.data.empty()) {
        outcome = refused("MANIFEST");
        return nullptr;
    }
    // This is a view into entry.data, so entry has to stay alive until the parse is done.
    const std::string_view text(reinterpret_cast<const char*>(entry.data.data()), entry.data.size());
    // Text that clean_utf8 would change is refused, not repaired. Both tests must precede
    // json_parse, the step that builds the values.
    if (MarrowbyPersistence::clean_utf8(text) != text ||
        MarrowbyPersistence::holds_more_values_than(text, MAX_MANIFEST_VALUES)) {
        outcome = refused("MANIFEST");
        return nullptr;
    }
    const plume::JsonParseResult parsed = plume::json_parse(text);
    if (!parsed.ok || !parsed.value.is_dictionary()) {
        outcome = refused("MANIFEST");
        return nullptr;
    }
    const plume::Dictionary& record = parsed.value.dict();
    outcome = validate_manifest(reader, record, expected_key, expected_version);
    if (!outcome.ok) return nullptr;

    auto archive = std::unique_ptr<ResourcePackArchive>(new ResourcePackArchive());
    // The reader is moved only now because validate_manifest still needed its entry names.
    archive->reader_ = std::move(reader);
    ResourcePackManifest& manifest = archive->manifest_;
    manifest.pack_key = normalize_pack_key(record.get("pack_key", "").as_string());
    // The version rule is skipped when no version was expected, so the field may be missing here
    // and is then kept as empty text.
    manifest.version = record.get("version", "").as_string();
    const plume::Dictionary textures = record.get("textures", plume::Dictionary()).as_dictionary();
    manifest.textures.reserve(textures.size());
    manifest.entry_by_path.reserve(textures.size());
    for (size_t i = 0; i < textures.size(); ++i) {
        const std::string path = textures.key_at(i).as_string();
        // str() needs no type test at this point, since validation has already refused values that
        // are not text.
        const std::string& entry_name = textures.value_at(i).str();
        manifest.textures.emplace_back(path, entry_name);
        manifest.entry_by_path.emplace(path, entry_name);
    }
    return archive;
}

bool ResourcePackArchive::read_texture_image(const std::string& texture_path, plume::Image& out) const {
    const std::string* entry_name = manifest_.entry_for(texture_path);
    if (!entry_name || !is_allowed_archive_entry(*entry_name)) return false;
    const plume::ZipReader::Entry entry = reader_.read_entry(*entry_name, MAX_PACK_ENTRY_BYTES);
    if (entry.status != plume::ZipReader::ReadStatus::Ok || entry.data.empty()) return false;
    plume::Image image;
    if (!image.load_png_from_memory(entry.data.data(), entry.data.size(), MAX_PACK_IMAGE_SIDE) || image.is_empty())
        return false;
    // out is assigned only after a full decode, so a failed read leaves the caller's image as it
    // was.
    out = std::move(image);
    return true;
}

}  // namespace marrowby
