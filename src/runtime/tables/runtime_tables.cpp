/*
 * Turns embedded JSON tables into typed rows, builds colour lists from hex text and draws a
 * weighted skin tone. parse_rows does its typing in place on the parsed array, so row order is
 * kept and fields that are not named pass through unchanged. Nothing is kept between calls; the
 * generator passed to random_human_skin_color is the only outside state that moves on.
 */
#include "runtime/tables/runtime_tables.hpp"

#include <cmath>
#include <string>

#include "plume/json.hpp"
#include "plume/log.hpp"

namespace marrowby::tables {

namespace detail {

plume::Array parse_rows(std::string_view table, std::string_view json, std::initializer_list<std::string_view> int_keys,
                        std::initializer_list<std::string_view> color_keys) {
    const plume::JsonParseResult parsed = plume::json_parse(json);
    if (!parsed.ok || !parsed.value.is_array()) {
        plume::print_error("Marrowby table " + std::string(table) + " unreadable: " + parsed.error);
        return {};
    }
    plume::Array rows = parsed.value.as_array();
    for (plume::Variant& row_value : rows) {
        if (!row_value.is_dictionary()) continue;
        // The code depends on a Dictionary copy sharing its storage: the pointers found below
        // write through `row` into the row that `rows` returns.
        plume::Dictionary row = row_value.as_dictionary();
        // JSON gives every number as a float; the integer columns must read back as ints.
        for (std::string_view key : int_keys) {
            plume::Variant* v = row.find(plume::Variant(key));
            // A missing column, or one that is not a float, is left as it is without a message.
            if (v != nullptr && v->is_float()) *v = plume::Variant(static_cast<int64_t>(std::llround(v->as_float())));
        }
        for (std::string_view key : color_keys) {
            plume::Variant* v = row.find(plume::Variant(key));
            if (v == nullptr || !v->is_string()) continue;
            if (plume::Color::is_hex(v->str())) {
                *v = plume::Variant(plume::Color::from_hex(v->str()));
            } else {
                // Left as text so the table tests catch it rather than a silent black.
                plume::print_error("Marrowby table " + std::string(table) + " has a bad colour: " + v->str());
            }
        }
    }
    return rows;
}

plume::Array palette(std::initializer_list<std::string_view> hexes) {
    plume::Array out;
    for (std::string_view hex : hexes) out.push_back(plume::Color::from_hex(hex));
    return out;
}

}  // namespace detail

plume::Color random_human_skin_color(const plume::Array& palette, plume::RandomNumberGenerator& rng) {
    if (palette.empty()) return plume::Color::from_hex("#f2d2b6");
    auto weight = [](size_t i) { return i < 2 ? 2.5 : 1.0; };
    double total = 0.0;
    for (size_t i = 0; i < palette.size(); ++i) total += weight(i);
    const double roll = rng.randf_range(0.0, total);
    double running = 0.0;
    // With four tones the weights are 2.5, 2.5, 1 and 1, total 7. A roll of 5.5 passes the running
    // sums 2.5 and 5 and stops at 6, the third tone.
    for (size_t i = 0; i < palette.size(); ++i) {
        running += weight(i);
        if (running >= roll) return palette[i].as_color();
    }
    return palette[palette.size() - 1].as_color();
}

}  // namespace marrowby::tables
