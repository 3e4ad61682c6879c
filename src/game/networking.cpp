/*
 * Rewrites values into a form JSON can hold and back again by walking them recursively, and picks
 * an environment's address and label. Encoding swaps a point or colour for a record under a marker
 * key; decoding looks for that marker before it treats a record as an ordinary one. Both
 * directions must agree on the marker texts and on the order of the numbers behind them.
 */
#include "game/networking.hpp"

#include "plume/format.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

namespace {

// A point (3, 4) comes out as {"__v2": [3, 4]}; types without a case of their own pass through
// unchanged.
Variant encode(const Variant& value) {
    switch (value.type()) {
        case Variant::Type::VECTOR2: {
            const plume::Vector2 v = value.as_vector2();
            return Dictionary{{"__v2", Array{double{v.x}, double{v.y}}}};
        }
        case Variant::Type::COLOR: {
            const plume::Color c = value.as_color();
            return Dictionary{{"__color", Array{double{c.r}, double{c.g}, double{c.b}, double{c.a}}}};
        }
        case Variant::Type::DICTIONARY: {
            Dictionary out;
            for (const auto& [k, v] : value.dict()) out.set(k.as_string(), encode(v));
            return out;
        }
        case Variant::Type::ARRAY: {
            Array out;
            for (const Variant& item : value.arr()) out.push_back(encode(item));
            return out;
        }
        default: return value;
    }
}

// These texts must match the keys encode() writes, or points and colours would come back as plain
// records.
const plume::HashedKey kPointMarker("__v2"), kColourMarker("__color");

// Declared early because decode_record() and decode() call each other.
Variant decode(const Variant& value);

// Containers are rebuilt, everything else is taken as it is: a copy of the entries (keys with
// their hashes and the lookup table) costs far less than inserting each key again.
Dictionary decode_record(const Dictionary& d) {
    bool text_keys = true;
    for (size_t i = 0; i < d.size() && text_keys; ++i) text_keys = d.key_at(i).is_string();
    if (!text_keys) {
        Dictionary out;
        out.reserve(d.size());
        for (const auto& [k, v] : d) out.set(k.as_string(), decode(v));
        return out;
    }
    // The shallow copy carries nested containers over undecoded, so the loop below has to replace
    // each of them; index i names the same entry in both records.
    Dictionary out = d.duplicate(false);
    for (size_t i = 0; i < d.size(); ++i) {
        const Variant& v = d.value_at(i);
        if (v.is_dictionary() || v.is_array()) out.value_at(i) = decode(v);
    }
    return out;
}

Variant decode(const Variant& value) {
    if (value.is_dictionary()) {
        const Dictionary& d = value.dict();
        // A marker counts only with a list of at least two values behind it: {"__v2": [3]} stays a
        // record. Other keys beside a valid marker are dropped.
        if (const Variant* v2 = d.find(kPointMarker); v2 && v2->is_array() && v2->arr().size() >= 2) {
            const Array& a = v2->arr();
            return plume::Vector2(a[0].as_float(), a[1].as_float());
        }
        if (const Variant* c = d.find(kColourMarker); c && c->is_array() && c->arr().size() >= 4) {
            const Array& a = c->arr();
            return plume::Color(a[0].as_float(), a[1].as_float(), a[2].as_float(), a[3].as_float());
        }
        return decode_record(d);
    }
    if (value.is_array()) {
        Array out = value.arr().duplicate(false);
        for (Variant& item : out.items())
            if (item.is_dictionary() || item.is_array()) item = decode(item);
        return out;
    }
    return value;
}

bool is_sandbox(const std::string& environment) { return plume::to_lower(environment) == "sandbox"; }

}  // namespace

std::string MarrowbyNetworking::environment_url(const std::string& environment, bool generated_by_web_admin,
                                                const std::string& generated_website_base_url,
                                                const std::string& sandbox_url, const std::string& live_url) {
    if (generated_by_web_admin) {
        std::string base = generated_website_base_url;
        // The empty check comes first because back() must not be called on an empty string.
        if (!base.empty() && base.back() == '/') base.pop_back();
        return base;
    }
    return is_sandbox(environment) ? sandbox_url : live_url;
}

std::string MarrowbyNetworking::environment_label(const std::string& environment) {
    return is_sandbox(environment) ? "SANDBOX" : "LIVE";
}

Variant MarrowbyNetworking::encode_variant(const Variant& value) { return encode(value); }

Variant MarrowbyNetworking::decode_variant(const Variant& value) { return decode(value); }

}  // namespace marrowby
