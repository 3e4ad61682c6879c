#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "plume/variant.hpp"

namespace marrowby {

class MarrowbyUiFormatting {
public:
    MarrowbyUiFormatting() = delete;

    // The text forms of the first `limit` values (all when negative or past the count), with the
    // separator between neighbours only.
    static std::string join_strings(const plume::Array& values, const std::string& separator, int64_t limit = -1);
    // "M:SS" of the seconds cut toward zero; minutes never roll over into hours ("60:00").
    static std::string format_duration(double seconds);
    // The lines of word-wrapped text: words split at every blank, lines filled greedily up to a
    // character count standing for the default font's average advance at this size.
    static std::vector<std::string> wrap_lines(const std::string& text, double width, int64_t font_size,
                                               int64_t max_lines);
};

}  // namespace marrowby
