#pragma once
// The game's message formatting and UTF-8 text helpers (lengths and cuts count code points).
#include <initializer_list>
#include <string>
#include <string_view>

#include "plume/variant.hpp"

namespace plume {

// printf-like "%" formatting of Variants: %s (text form), %d/%i (floats cut toward zero), %f/%.Nf,
// %x/%X, %c, %%, with flags "-", "+", "0", " " and a width (e.g. "%02d", "%04d", "%-8s", "%.1f").
// A missing argument formats as empty; a bad directive is copied as written.
std::string format(std::string_view fmt, const Array& args);
std::string format(std::string_view fmt, std::initializer_list<Variant> args);
template <class... Args>
std::string fmt(std::string_view f, const Args&... args) {
    return format(f, {Variant(args)...});
}

// Number of code points (invalid bytes count one each).
size_t utf8_length(std::string_view s);
// At most `max_chars` code points from the start.
std::string utf8_cut(std::string_view s, size_t max_chars);
// Code points [start, start + count).
std::string utf8_substr(std::string_view s, size_t start, size_t count = std::string::npos);
// Decodes to code points; invalid bytes become U+FFFD.
std::u32string utf8_decode(std::string_view s);
std::string utf8_encode(std::u32string_view s);
// One code point onto the end of `out` (a caller decoding escapes builds its text in place).
void append_utf8(std::string& out, char32_t cp);

std::string to_upper(std::string_view s);  // ASCII letters only
std::string to_lower(std::string_view s);
std::string strip_edges(std::string_view s);  // trims ASCII whitespace at both ends
bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);
Array split(std::string_view s, std::string_view sep, bool allow_empty = true);
std::string join(const Array& parts, std::string_view sep);
bool is_valid_int_text(std::string_view s);
bool is_valid_float_text(std::string_view s);

}  // namespace plume
