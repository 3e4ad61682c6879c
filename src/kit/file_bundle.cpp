/*
 * Builds, checks and fingerprints bundles: records that carry a format name, a schema version, a
 * game key and a dictionary from file name to file text. A bundle is checked from the outside in:
 * first its envelope, then its total size, then each text, which is parsed as JSON or scanned line
 * by line as configuration text depending on the name's ending. File names are matched there
 * against the caller's list; the path rules of is_safe_save_path are a separate check that this
 * chain does not run. Nothing is kept between calls, and a refusal is a plain false without a
 * reason.
 */
#include "kit/file_bundle.hpp"

#include <array>

#include "plume/crypto.hpp"
#include "plume/format.hpp"
#include "plume/json.hpp"

namespace corvane {

namespace {

// `tail` must be given in lower case, since only the end of `text` is lowered.
bool ends_with_ignoring_case(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && plume::to_lower(text.substr(text.size() - tail.size())) == tail;
}

bool is_word_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The configuration syntax's constructors that build objects when the file is read.
constexpr std::array<std::string_view, 4> CONSTRUCTORS = {"Object", "Resource", "ExtResource", "SubResource"};

// Matches a name only at the start of a word and followed by "(", with blanks or line breaks
// allowed between: "Object (" is found, "MyObject(" and "Objects(" are not. Quoted text and
// comment lines count too.
bool holds_constructor(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (i > 0 && is_word_character(text[i - 1])) continue;
        for (std::string_view name : CONSTRUCTORS) {
            if (text.substr(i, name.size()) != name) continue;
            size_t j = i + name.size();
            while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r' || text[j] == '\n')) ++j;
            if (j < text.size() && text[j] == '(') return true;
        }
    }
    return false;
}

// Moves the open brackets and the quote state over one piece of a value; false on a closing
// bracket that was never opened.
bool track_value(std::string_view piece, int& depth, bool& in_string) {
    bool escaped = false;
    for (char c : piece) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') in_string = true;
        else if (c == '[' || c == '{' || c == '(') ++depth;
        else if (c == ']' || c == '}' || c == ')') {
            if (--depth < 0) return false;
        }
    }
    return true;
}

}  // namespace

// Drops unwanted characters instead of replacing them, so "My Game!" gives "mygame"; different
// inputs can share a key, and the result may be empty. The limit of 80 counts kept characters.
std::string safe_key(std::string_view text) {
    std::string out;
    for (char c : plume::to_lower(text)) {
        if (out.size() >= 80) break;
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') out.push_back(c);
    }
    return out;
}

bool is_safe_save_path(std::string_view path) {
    if (!path.starts_with(SAVE_PATH_PREFIX) || path.size() == SAVE_PATH_PREFIX.size()) return false;
    // Refuses ".." anywhere, even inside a file name such as "a..b.json".
    if (path.find("..") != std::string_view::npos || path.find('\\') != std::string_view::npos) return false;
    if (!ends_with_ignoring_case(path, ".json") && !ends_with_ignoring_case(path, ".cfg") &&
        !ends_with_ignoring_case(path, ".ini"))
        return false;
    const std::string lower = plume::to_lower(path);
    for (const char* word : {"corvane-account", "account-link", "access-token", "bearer", "pair-secret", "cloud-save"})
        if (lower.find(word) != std::string::npos) return false;
    return true;
}

bool is_safe_config_text(std::string_view text) {
    // Runs over the whole text, as a name and its "(" may stand on different lines.
    if (holds_constructor(text)) return false;
    int depth = 0;
    bool in_string = false;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        // Must come before the comment and section tests: inside an open value, a line starting
        // with "[" or "#" is still part of that value. For "a=[1," the depth stays 1, and a next
        // line "2]" brings it back to 0.
        if (depth > 0 || in_string) {
            // The rest of a value that spans lines.
            if (!track_value(raw, depth, in_string)) return false;
            continue;
        }
        const std::string line = plume::strip_edges(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            // A lone "[" already fails the first test, so `size() - 2` cannot wrap below zero.
            if (line.back() != ']' || plume::strip_edges(line.substr(1, line.size() - 2)).empty()) return false;
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos || plume::strip_edges(line.substr(0, eq)).empty()) return false;
        const std::string value = plume::strip_edges(line.substr(eq + 1));
        if (value.empty() || !track_value(value, depth, in_string)) return false;
    }
    return depth == 0 && !in_string;
}

bool is_valid_file_text(std::string_view path, std::string_view text) {
    if (text.empty() || text.size() > BUNDLE_MAX_BYTES) return false;
    if (ends_with_ignoring_case(path, ".json")) {
        const plume::JsonParseResult parsed = plume::json_parse(text, FILE_JSON_MAX_DEPTH);
        return parsed.ok && (parsed.value.is_dictionary() || parsed.value.is_array());
    }
    return is_safe_config_text(text);
}

bool is_valid_bundle(const plume::Variant& bundle, std::string_view game_key, const std::vector<std::string>& files) {
    if (!bundle.is_dictionary()) return false;
    const plume::Dictionary& record = bundle.as_dictionary();
    const plume::Variant& format = record.get("format");
    const plume::Variant& schema = record.get("schema_version");
    const plume::Variant& key = record.get("game_key");
    if (!format.is_string() || format.str() != FILE_BUNDLE_FORMAT) return false;
    // Compared as a float, so both 1 and 1.0 pass.
    if (!schema.is_number() || schema.as_float() != 1.0) return false;
    if (!key.is_string() || key.str() != game_key) return false;
    const plume::Variant& contents = record.get("files");
    if (!contents.is_dictionary()) return false;
    // Measured before any file text is parsed.
    if (plume::json_compact_size(bundle, BUNDLE_MAX_BYTES) > BUNDLE_MAX_BYTES) return false;
    for (const auto& [name, text] : contents.as_dictionary()) {
        if (!name.is_string() || !text.is_string()) return false;
        bool configured = false;
        // Each name must be in `files`, but not the reverse: a bundle may leave out configured
        // files.
        for (const std::string& file : files) configured = configured || file == name.str();
        if (!configured || !is_valid_file_text(name.str(), text.str())) return false;
    }
    return true;
}

// Hashes one "name:digest" line per entry of `files`, in that list's order, so reordering the list
// changes the result while the dictionary's order does not matter. An absent text gives "missing",
// which differs from the digest of an empty one.
std::string bundle_hash(const plume::Dictionary& bundle, const std::vector<std::string>& files) {
    const plume::Variant& contents = bundle.get("files");
    std::string lines;
    for (size_t i = 0; i < files.size(); ++i) {
        if (i > 0) lines.push_back('\n');
        lines += files[i] + ":";
        const plume::Variant text =
            contents.is_dictionary() ? contents.as_dictionary().get(files[i]) : plume::Variant();
        lines += text.is_string() ? plume::sha256_hex(text.str()) : std::string("missing");
    }
    return plume::sha256_hex(lines);
}

plume::Dictionary make_bundle(std::string_view game_key, const plume::Dictionary& files) {
    plume::Dictionary bundle;
    bundle.set("format", FILE_BUNDLE_FORMAT);
    bundle.set("schema_version", int64_t(1));
    bundle.set("game_key", std::string(game_key));
    bundle.set("files", files);
    return bundle;
}

}  // namespace corvane
