#include "runtime/networking/payload_reading.hpp"

#include <optional>

namespace marrowby::payload_reading {

namespace {

bool is_non_finite(const plume::Variant& v) { return v.is_float() && !std::isfinite(v.as_float(0.0)); }

bool holds_non_finite(const plume::Variant& v) {
    if (is_non_finite(v)) return true;
    if (v.is_vector2()) return !std::isfinite(v.as_vector2().x) || !std::isfinite(v.as_vector2().y);
    if (v.is_array()) {
        for (const plume::Variant& item : v.arr().items())
            if (holds_non_finite(item)) return true;
    } else if (v.is_dictionary()) {
        const plume::Dictionary& d = v.dict();
        for (size_t i = 0; i < d.size(); ++i)
            if (holds_non_finite(d.value_at(i))) return true;
    }
    return false;
}

// Null when the value itself must go (a bad number, or a list holding one).
std::optional<plume::Variant> cleaned(const plume::Variant& v) {
    if (!holds_non_finite(v)) return v;
    if (v.is_dictionary()) {
        plume::Dictionary out;
        const plume::Dictionary& d = v.dict();
        for (size_t i = 0; i < d.size(); ++i)
            if (std::optional<plume::Variant> kept = cleaned(d.value_at(i))) out.set(d.key_at(i), std::move(*kept));
        return plume::Variant(out);
    }
    if (v.is_array()) {
        // A list whose own items are numbers is a row or a pair: without one of its values it
        // means nothing. A list of records keeps its good records.
        plume::Array out;
        for (const plume::Variant& item : v.arr().items()) {
            if (is_non_finite(item) || (item.is_vector2() && holds_non_finite(item))) return std::nullopt;
            if (std::optional<plume::Variant> kept = cleaned(item)) out.push_back(std::move(*kept));
        }
        return plume::Variant(out);
    }
    return std::nullopt;
}

}  // namespace

plume::Variant without_non_finite(const plume::Variant& value) {
    std::optional<plume::Variant> kept = cleaned(value);
    return kept ? *kept : plume::Variant();
}

}  // namespace marrowby::payload_reading
