#pragma once
// The rules of the kit's cloud-save file bundle: which paths may travel, which file texts are
// acceptable, whether a bundle from the service may be trusted, and its hash. Everything here is
// pure; bundles from the service are untrusted input.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "plume/variant.hpp"

namespace corvane {

inline constexpr const char* FILE_BUNDLE_FORMAT = "corvane-file-bundle-v1";
// One file's length, a bundle's JSON text and an upload's JSON text.
inline constexpr size_t BUNDLE_MAX_BYTES = 524288;
// The files of one bundle together.
inline constexpr size_t BUNDLE_MAX_TOTAL_BYTES = BUNDLE_MAX_BYTES - 4096;
// Nesting allowed in a service reply and in a file's JSON text.
inline constexpr int BUNDLE_REPLY_MAX_DEPTH = 16;
inline constexpr int FILE_JSON_MAX_DEPTH = 64;
// Save paths are written "user://" and the file's name in the user data folder.
inline constexpr std::string_view SAVE_PATH_PREFIX = "user://";

// Lower-case; keeps a to z, digits, "_" and "-"; at most 80 characters. Owner names in file names.
std::string safe_key(std::string_view text);

// A path in the user data folder, without ".." or a backslash, ending in ".json", ".cfg" or ".ini",
// naming no account link or token file.
bool is_safe_save_path(std::string_view path);

// A configuration text of "[section]" headers and "key = value" lines (";" and "#" comments,
// values may span lines inside brackets, braces or quotes) that builds no object: no "Object",
// "Resource", "ExtResource" or "SubResource" constructor anywhere in it.
bool is_safe_config_text(std::string_view text);

// Not empty, at most BUNDLE_MAX_BYTES; ".json" paths hold an object or an array, others a safe
// configuration text.
bool is_valid_file_text(std::string_view path, std::string_view text);

// The bundle's format, schema and game key; every "files" key one of `files` and every value a
// valid text; the JSON text within BUNDLE_MAX_BYTES.
bool is_valid_bundle(const plume::Variant& bundle, std::string_view game_key, const std::vector<std::string>& files);

// SHA-256 over one "path:sha256-of-text" (or "path:missing") line per configured path, in order.
std::string bundle_hash(const plume::Dictionary& bundle, const std::vector<std::string>& files);

// A bundle record with these files.
plume::Dictionary make_bundle(std::string_view game_key, const plume::Dictionary& files);

}  // namespace corvane
