#pragma once
// Readers of the server's records for the co-op client: a number that is missing, of another kind
// or not finite gives the fallback, so no health, position or timer becomes NaN.
#include <cmath>
#include <cstdint>
#include <string>

#include "plume/variant.hpp"

namespace marrowby::payload_reading {

inline bool finite_number(const plume::Variant* v, double& out) {
    if (v == nullptr || !(v->is_int() || v->is_float())) return false;
    const double d = v->as_float(0.0);
    if (!std::isfinite(d)) return false;
    out = d;
    return true;
}

template <class Key>
inline bool has_number(const plume::Dictionary& d, const Key& key) {
    double ignored = 0.0;
    return finite_number(d.find(key), ignored);
}

template <class Key>
inline double number(const plume::Dictionary& d, const Key& key, double fallback) {
    double out = fallback;
    return finite_number(d.find(key), out) ? out : fallback;
}

template <class Key>
inline int64_t whole(const plume::Dictionary& d, const Key& key, int64_t fallback) {
    const plume::Variant* v = d.find(key);
    double out = 0.0;
    if (!finite_number(v, out)) return fallback;
    if (v->is_int()) return v->as_int(fallback);
    // Past what a double holds exactly is no count the server sends.
    return std::abs(out) < 9.0e15 ? int64_t(out) : fallback;
}

inline double number_at(const plume::Array& row, size_t at, double fallback) {
    double out = fallback;
    return at < row.size() && finite_number(&row[at], out) ? out : fallback;
}

template <class Key>
inline std::string text(const plume::Dictionary& d, const Key& key, const std::string& fallback) {
    const plume::Variant* v = d.find(key);
    return v != nullptr && v->is_string() ? v->str() : fallback;
}

template <class Key>
inline plume::Vector2 point(const plume::Dictionary& d, const Key& key, plume::Vector2 fallback) {
    const plume::Variant* v = d.find(key);
    if (v == nullptr || !v->is_vector2()) return fallback;
    const plume::Vector2 p = v->as_vector2();
    return std::isfinite(p.x) && std::isfinite(p.y) ? p : fallback;
}

// A copy of `value` in which every non-finite number counts as missing: a record loses that key,
// and a list holding one (a row, a point's pair) is itself left out of what holds it. Values
// without one are handed back as they are, uncopied.
plume::Variant without_non_finite(const plume::Variant& value);

}  // namespace marrowby::payload_reading
