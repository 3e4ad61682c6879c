#pragma once
// Reading values out of a stored save copy, which may be old, hand-edited or corrupt: each reader
// gives nothing for a value of the wrong kind, so the caller keeps its own value instead.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "plume/variant.hpp"

namespace marrowby::save_values {

// Integers stay within what a double holds exactly, so no later sum overflows or loses units.
constexpr int64_t INTEGER_LIMIT = int64_t{1} << 53;

inline int64_t clamp_integer(int64_t v) { return std::clamp(v, -INTEGER_LIMIT, INTEGER_LIMIT); }

// A number (or numeric text) as a real; nothing for anything else or a non-finite value.
inline std::optional<double> finite_number(const plume::Variant& v) {
    double d = 0.0;
    if (v.is_int()) return double(clamp_integer(v.as_int()));
    if (v.is_float()) d = v.as_float();
    else if (v.is_bool()) d = v.as_bool() ? 1.0 : 0.0;
    else if (v.is_string()) {
        const std::string& s = v.str();
        char* end = nullptr;
        d = std::strtod(s.c_str(), &end);
        if (s.empty() || end != s.c_str() + s.size()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(d)) return std::nullopt;
    return std::clamp(d, -double(INTEGER_LIMIT), double(INTEGER_LIMIT));
}

// The value as an integer within +-2^53 (reals cut toward zero).
inline std::optional<int64_t> integer(const plume::Variant& v) {
    if (v.is_int()) return clamp_integer(v.as_int());
    const std::optional<double> d = finite_number(v);
    if (!d) return std::nullopt;
    return int64_t(std::trunc(*d));
}

inline std::optional<bool> boolean(const plume::Variant& v) {
    if (v.is_bool()) return v.as_bool();
    if (v.is_int() || v.is_float()) {
        const std::optional<double> d = finite_number(v);
        if (d) return *d != 0.0;
        return std::nullopt;
    }
    if (v.is_string() && (v.str() == "true" || v.str() == "false")) return v.str() == "true";
    return std::nullopt;
}

inline std::optional<std::string> text(const plume::Variant& v) {
    if (v.is_string()) return v.str();
    return std::nullopt;
}

// A real only from a number: the kind-keeping reader of counters and maxima.
inline std::optional<plume::Variant> number_keeping_kind(const plume::Variant& v) {
    if (v.is_int()) return plume::Variant(clamp_integer(v.as_int()));
    if (v.is_float() && std::isfinite(v.as_float()))
        return plume::Variant(std::clamp(v.as_float(), -double(INTEGER_LIMIT), double(INTEGER_LIMIT)));
    return std::nullopt;
}

// A record's number as a real: `fallback` when missing, not a number, or not finite.
inline double real_or(const plume::Dictionary& d, const char* key, double fallback) {
    const plume::Variant v = d.get(key, plume::Variant());
    if (!v.is_int() && !v.is_float()) return fallback;
    const double n = v.as_float();
    return std::isfinite(n) ? n : fallback;
}

// The save's statistics record, put in place first when the save has none.
inline plume::Dictionary stats_record(plume::Dictionary save) {
    const plume::Variant have = save.get("stats", plume::Variant());
    if (have.is_dictionary()) return have.as_dictionary();
    plume::Dictionary fresh;
    save.set("stats", fresh);
    return fresh;
}

// The save's list under `key`, put in place first (empty) when it is missing or not a list: the
// handle shares the save's data, so what the caller adds lands in the save.
inline plume::Array save_list(plume::Dictionary save, const char* key) {
    plume::Variant* have = save.find(key);
    if (have && have->is_array()) return have->as_array();
    plume::Array fresh;
    save.set(key, fresh);
    return fresh;
}

}  // namespace marrowby::save_values
