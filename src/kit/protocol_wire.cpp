/*
 * Checks wire values against field specs and, when one breaks a rule, says which rule and where. A
 * spec's read sets only the rule. RecordReader and RowReader copy that rule into their own refusal
 * and put the key or index in front of the field path, so a nested failure gains one path step at
 * each level on its way out. After its first failure a reader ignores the later fields, which
 * keeps the first refusal.
 */
#include "kit/protocol_wire.hpp"

#include <cmath>

namespace corvane::protocol {

std::string Refusal::text() const {
    // A refusal with kind "move", field "action.amount" and rule "out of range" gives "move
    // action.amount: out of range".
    std::string out = kind.empty() ? std::string("(unknown)") : kind;
    if (!field.empty()) out += " " + field;
    return out + ": " + rule;
}

namespace wire {

size_t code_points(std::string_view text) {
    size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts
    // characters: "é" is two bytes and counts as one.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string join_path(std::string_view key, std::string_view inner) {
    std::string out(key);
    if (inner.empty()) return out;
    // An inner path that starts with an index joins without a dot.
    if (inner[0] != '[') out += '.';
    out += inner;
    return out;
}

bool IntSpec::read(const plume::Variant& v, type& out, Refusal& r) const {
    if (v.is_int()) {
        if (v.integer() < lo || v.integer() > hi) {
            r.rule = OUT_OF_RANGE;
            return false;
        }
        out = v.integer();
        return true;
    }
    if (v.is_float()) {
        // JSON carries every number as a float: a whole one within the bounds stands for the int.
        const double f = v.real();
        // Must come before the whole-number test: infinity equals its own floor and would pass as
        // whole. After it, 3.0 is taken as 3 and 3.5 is refused as not whole.
        if (!std::isfinite(f)) {
            r.rule = NOT_FINITE;
            return false;
        }
        if (f != std::floor(f)) {
            r.rule = NOT_WHOLE;
            return false;
        }
        if (f < static_cast<double>(lo) || f > static_cast<double>(hi)) {
            r.rule = OUT_OF_RANGE;
            return false;
        }
        out = static_cast<int64_t>(f);
        return true;
    }
    r.rule = WRONG_KIND;
    return false;
}

bool FloatSpec::read(const plume::Variant& v, type& out, Refusal& r) const {
    double f = 0.0;
    if (v.is_float()) f = v.real();
    else if (v.is_int()) f = static_cast<double>(v.integer());
    else {
        r.rule = WRONG_KIND;
        return false;
    }
    // NaN compares false with both bounds, so the range test below would let it through.
    if (!std::isfinite(f)) {
        r.rule = NOT_FINITE;
        return false;
    }
    if (f < lo || f > hi) {
        r.rule = OUT_OF_RANGE;
        return false;
    }
    out = f;
    return true;
}

bool BoolSpec::read(const plume::Variant& v, type& out, Refusal& r) const {
    if (!v.is_bool()) {
        r.rule = WRONG_KIND;
        return false;
    }
    out = v.boolean();
    return true;
}

bool TextSpec::read(const plume::Variant& v, type& out, Refusal& r) const {
    if (!v.is_string()) {
        r.rule = WRONG_KIND;
        return false;
    }
    const std::string& s = v.str();
    // The count below is right only for well-formed UTF-8, so this check comes first.
    if (!plume::is_valid_utf8(s)) {
        r.rule = BAD_TEXT;
        return false;
    }
    if (code_points(s) > max_code_points) {
        r.rule = TOO_LONG;
        return false;
    }
    out = s;
    return true;
}

namespace {

// Why a free value is refused, or "" when it is fine.
std::string_view check_free(const plume::Variant& v, int depth_left) {
    switch (v.type()) {
        case plume::Variant::Type::NIL:
        case plume::Variant::Type::BOOL:
        case plume::Variant::Type::INT: return {};
        case plume::Variant::Type::FLOAT: return std::isfinite(v.real()) ? std::string_view() : NOT_FINITE;
        case plume::Variant::Type::STRING: return plume::is_valid_utf8(v.str()) ? std::string_view() : BAD_TEXT;
        case plume::Variant::Type::ARRAY:
            if (depth_left <= 0) return TOO_DEEP;
            for (const plume::Variant& item : v.arr()) {
                const std::string_view why = check_free(item, depth_left - 1);
                if (!why.empty()) return why;
            }
            return {};
        case plume::Variant::Type::DICTIONARY:
            if (depth_left <= 0) return TOO_DEEP;
            for (const auto& [key, value] : v.dict()) {
                // Keys are free values too and use up depth just like the values beside them.
                std::string_view why = check_free(key, depth_left - 1);
                if (why.empty()) why = check_free(value, depth_left - 1);
                if (!why.empty()) return why;
            }
            return {};
        default:
            // Points, rectangles, colours and objects never travel bare: the value codec writes
            // points and colours as records.
            return WRONG_KIND;
    }
}

}  // namespace

bool AnySpec::read(const plume::Variant& v, type& out, Refusal& r) const {
    const std::string_view why = check_free(v, depth);
    if (!why.empty()) {
        r.rule = why;
        return false;
    }
    out = v;
    return true;
}

RecordReader::RecordReader(const plume::Variant& value) {
    if (value.is_dictionary()) dict_ = &value.dict();
    else {
        // dict_ stays null here; ok_ being false makes the field methods return before they use
        // it.
        ok_ = false;
        refusal_.rule = WRONG_KIND;
    }
}

void RecordReader::fail(std::string_view key, std::string_view inner, std::string_view rule) {
    ok_ = false;
    refusal_.field = join_path(key, inner);
    refusal_.rule = rule;
}

RowReader::RowReader(const plume::Variant& value, size_t required, size_t declared) {
    if (!value.is_array()) {
        ok_ = false;
        refusal_.rule = WRONG_KIND;
        return;
    }
    array_ = value.arr();
    // items_ points into the reader's own array_, so array_ has to be filled first.
    items_ = &array_.items();
    // This check lets need() index the required positions without testing the size again.
    if (items_->size() < required) {
        ok_ = false;
        refusal_.rule = TOO_FEW;
    } else if (items_->size() > declared) {
        ok_ = false;
        refusal_.rule = TOO_MANY;
    }
}

void RowReader::fail(size_t at, std::string_view inner, std::string_view rule) {
    ok_ = false;
    std::string field = "[";
    field += std::to_string(at);
    field += ']';
    // Index 2 with inner "hp" gives "[2].hp"; with inner "[0]" it gives "[2][0]".
    if (!inner.empty() && inner[0] != '[') field += '.';
    field += inner;
    refusal_.field = std::move(field);
    refusal_.rule = rule;
}

}  // namespace wire
}  // namespace corvane::protocol
