/*
 * Stateless text helpers that join values, show a duration and wrap text by an estimated character
 * width.
 */
#include "game/ui_formatting.hpp"

#include <algorithm>
#include <cmath>

#include "plume/format.hpp"

namespace marrowby {

std::string MarrowbyUiFormatting::join_strings(const plume::Array& values, const std::string& separator,
                                               int64_t limit) {
    const size_t count = limit < 0 ? values.size() : std::min(values.size(), static_cast<size_t>(limit));
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) out += separator;
        out += values[i].as_string();
    }
    return out;
}

std::string MarrowbyUiFormatting::format_duration(double seconds) {
    // Converting NaN or an out-of-range real to an integer is undefined; a broken timer shows 0:00
    // or a very long time instead.
    constexpr double LIMIT = 1e15;
    const double cut = std::isnan(seconds) ? 0.0 : std::trunc(std::clamp(seconds, -LIMIT, LIMIT));
    const int64_t total = static_cast<int64_t>(cut);
    // 125.9 seconds are cut to 125 and give "2:05".
    return plume::format("%d:%02d", {total / 60, total % 60});
}

std::vector<std::string> MarrowbyUiFormatting::wrap_lines(const std::string& text, double width, int64_t font_size,
                                                          int64_t max_lines) {
    std::vector<std::string> lines;
    if (text.empty() || max_lines <= 0) return lines;
    const double per_char = std::max<int64_t>(1, font_size) * 0.56;
    const double fit = width / per_char;
    // Size 20 and width 300 give 11.2 per character and so 26 characters. A line never gets a
    // limit below 8, also when the division is not finite, and the 1e6 cap keeps the cast in
    // range.
    const size_t limit = size_t(std::max(8.0, std::isfinite(fit) ? std::floor(std::min(fit, 1e6)) : 8.0));
    std::string line;
    size_t start = 0;
    // The last word sets start to one past the size, which ends the loop.
    while (start <= text.size()) {
        size_t blank = text.find(' ', start);
        if (blank == std::string::npos) blank = text.size();
        const std::string word = text.substr(start, blank - start);
        start = blank + 1;
        const std::string candidate = line.empty() ? word : line + " " + word;
        // Length is counted in characters, not bytes. A word longer than the limit is not split:
        // an empty line accepts it whole.
        if (plume::utf8_length(candidate) > limit && !line.empty()) {
            lines.push_back(line);
            // Text beyond max_lines is dropped without a mark.
            if (int64_t(lines.size()) >= max_lines) return lines;
            line = word;
        } else {
            line = candidate;
        }
    }
    if (!line.empty() && int64_t(lines.size()) < max_lines) lines.push_back(line);
    return lines;
}

}  // namespace marrowby
