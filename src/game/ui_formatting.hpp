#pragma once
#include <cstdint>
#include <string>

#include "plume/variant.hpp"

namespace marrowby {

class MarrowbyUiFormatting {
public:
    MarrowbyUiFormatting() = delete;

    // The text forms of the first `limit` values (all when negative or past the count), with the
    // separator between neighbours only.
    static std::string join_strings(const plume::Array& values, const std::string& separator,
                                    int64_t limit = -1);
    // "M:SS" of the seconds cut toward zero; minutes never roll over into hours ("60:00").
    static std::string format_duration(double seconds);
};

}  // namespace marrowby
