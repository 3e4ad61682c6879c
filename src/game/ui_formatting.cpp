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
    return plume::format("%d:%02d", {total / 60, total % 60});
}

}  // namespace marrowby
