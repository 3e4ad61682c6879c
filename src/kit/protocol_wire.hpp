#pragma once
// What the generated message code stands on (the kit's records and the game's co-op messages): the refusal a decode
// gives, the value kinds a field can have (each reads a record's value against its bounds and writes it back), the
// record and row readers and writers the generated decode and encode bodies are made of, and the decoding of a family
// (a set of messages told apart by their "type" or "kind").
//
// Decoding is strict where senders of this game never differ: a field of the wrong kind, out of
// range, not finite, too long (in code points), a list past its size or a free value nested past
// its depth refuses the whole message. Keys the declaration does not name are left behind: they
// never reach a receiver.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "plume/bytes_codec.hpp"
#include "plume/variant.hpp"

namespace corvane::protocol {

enum class Direction { client_to_server, server_to_client };
enum class Channel { bridge, admission, reliable_event, input, diagnostics, state_packet, browser_packet };

// Why a record was not taken. `kind` is the declared "type"/"kind" of the message refused ("" when
// the record named none this end knows); `field` the path of the field ("action.amount",
// "players[2].hp"; "" for the record itself); `rule` what it broke. None of them quotes the record.
struct Refusal {
    std::string kind;
    std::string field;
    std::string rule;
    // "kind field: rule", for one log line.
    std::string text() const;
};

template <class T>
class Decoded {
public:
    Decoded(T value) : value_(std::move(value)) {}
    Decoded(Refusal refusal) : refusal_(std::move(refusal)) {}
    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const { return *value_; }
    T& value() { return *value_; }
    const T* operator->() const { return &*value_; }
    const T& operator*() const { return *value_; }
    const Refusal& refusal() const { return refusal_; }

private:
    std::optional<T> value_;
    Refusal refusal_;
};

namespace wire {

// Rules, as a refusal names them.
inline constexpr std::string_view MISSING = "missing";
inline constexpr std::string_view WRONG_KIND = "wrong kind";
inline constexpr std::string_view OUT_OF_RANGE = "out of range";
inline constexpr std::string_view NOT_FINITE = "not finite";
inline constexpr std::string_view NOT_WHOLE = "not a whole number";
inline constexpr std::string_view TOO_LONG = "too long";
inline constexpr std::string_view TOO_MANY = "too many items";
inline constexpr std::string_view TOO_FEW = "too few values";
inline constexpr std::string_view TOO_DEEP = "nested too deep";
inline constexpr std::string_view BAD_TEXT = "not UTF-8";
inline constexpr std::string_view UNKNOWN_KIND = "unknown kind";
inline constexpr std::string_view UNDECODABLE = "undecodable bytes";

// Code points of well-formed UTF-8.
size_t code_points(std::string_view text);

// Each kind of value: `type` is the C++ form, `read` checks a wire value and takes it (on failure
// it sets the refusal's rule, and its field relative to this value), `write` gives it back.
struct IntSpec {
    using type = int64_t;
    int64_t lo, hi;
    bool read(const plume::Variant& v, type& out, Refusal& r) const;
    plume::Variant write(type v) const { return v; }
};

struct FloatSpec {
    using type = double;
    double lo, hi;
    bool read(const plume::Variant& v, type& out, Refusal& r) const;
    plume::Variant write(type v) const { return v; }
};

struct BoolSpec {
    using type = bool;
    bool read(const plume::Variant& v, type& out, Refusal& r) const;
    plume::Variant write(type v) const { return v; }
};

struct TextSpec {
    using type = std::string;
    size_t max_code_points;
    bool read(const plume::Variant& v, type& out, Refusal& r) const;
    plume::Variant write(const type& v) const { return v; }
};

// A free value (the value codec's records, a crate receipt): null, bools, ints, finite floats,
// UTF-8 text, lists and records nested at most `depth` containers deep; never an object.
struct AnySpec {
    using type = plume::Variant;
    int depth;
    bool read(const plume::Variant& v, type& out, Refusal& r) const;
    plume::Variant write(const type& v) const { return v; }
};

// A declared record or row: T::decode / T::encode.
template <class T>
struct NestedSpec {
    using type = T;
    // `out` comes default-constructed from the reader, so it is decoded in place.
    bool read(const plume::Variant& v, type& out, Refusal& r) const { return T::decode_into(v, out, r); }
    plume::Variant write(const type& v) const { return v.encode(); }
};

// One message of a family, told apart by its key: F::decode / F::encode.
template <class F>
struct OneOfSpec {
    using type = typename F::Message;
    bool read(const plume::Variant& v, type& out, Refusal& r) const { return F::decode_into(v, out, r); }
    plume::Variant write(const type& v) const { return F::encode(v); }
};

template <class E>
struct ListSpec {
    using type = std::vector<typename E::type>;
    E item;
    size_t max_items;
    bool read(const plume::Variant& v, type& out, Refusal& r) const {
        if (!v.is_array()) {
            r.rule = WRONG_KIND;
            return false;
        }
        const plume::Array& a = v.arr();
        if (a.size() > max_items) {
            r.rule = TOO_MANY;
            return false;
        }
        out.clear();
        out.reserve(a.size());
        for (size_t i = 0; i < a.size(); ++i) {
            typename E::type one{};
            Refusal inner;
            if (!item.read(a[i], one, inner)) {
                r = std::move(inner);
                r.field = "[" + std::to_string(i) + "]" + (r.field.empty() || r.field[0] == '[' ? "" : ".") + r.field;
                return false;
            }
            out.push_back(std::move(one));
        }
        return true;
    }
    plume::Variant write(const type& v) const {
        plume::Array a;
        for (const auto& one : v) a.push_back(item.write(one));
        return a;
    }
};

// A family the declaration leaves to the one that includes it, standing for itself: any record,
// taken and written as it is (the kit carries the game's input so).
struct FreeRecord {
    using Message = plume::Dictionary;
    static bool decode_into(const plume::Variant& record, Message& out, Refusal& refusal) {
        if (!record.is_dictionary()) {
            refusal = Refusal{"", "", std::string(WRONG_KIND)};
            return false;
        }
        out = record.dict();
        return true;
    }
    static plume::Dictionary encode(const Message& message) { return message; }
};

// "key" + the inner path: "action" + "amount" = "action.amount", "players" + "[2].hp".
std::string join_path(std::string_view key, std::string_view inner);

// Reads the declared fields of a keyed record one after another; the first failure stops it.
class RecordReader {
public:
    explicit RecordReader(const plume::Variant& value);
    bool ok() const { return ok_; }
    Refusal take_refusal() { return std::move(refusal_); }

    // Keys come hashed once (the generated code keeps each record's keys).
    template <class S>
    void need(const plume::HashedKey& key, const S& field_rule, typename S::type& out) {
        if (!ok_) return;
        const plume::Variant* v = dict_->find(key);
        if (v == nullptr) return fail(key.variant().str(), {}, MISSING);
        read_into(key.variant().str(), field_rule, *v, out);
    }
    template <class S>
    void opt(const plume::HashedKey& key, const S& field_rule, std::optional<typename S::type>& out) {
        if (!ok_) return;
        const plume::Variant* v = dict_->find(key);
        if (v == nullptr) return;
        out.emplace();
        if (!read_into(key.variant().str(), field_rule, *v, *out)) out.reset();
    }
    // An empty record stands for "none" (a state packet's "local" without a player).
    template <class S>
    void opt_or_empty(const plume::HashedKey& key, const S& field_rule, std::optional<typename S::type>& out) {
        if (!ok_) return;
        const plume::Variant* v = dict_->find(key);
        if (v == nullptr) return fail(key.variant().str(), {}, MISSING);
        if (v->is_dictionary() && v->dict().empty()) return;
        out.emplace();
        if (!read_into(key.variant().str(), field_rule, *v, *out)) out.reset();
    }

private:
    template <class S>
    bool read_into(std::string_view key, const S& field_rule, const plume::Variant& v, typename S::type& out) {
        Refusal inner;
        if (field_rule.read(v, out, inner)) return true;
        fail(key, inner.field, inner.rule);
        return false;
    }
    void fail(std::string_view key, std::string_view inner, std::string_view rule);

    // The caller's record, which outlives the reader.
    const plume::Dictionary* dict_ = nullptr;
    Refusal refusal_;
    bool ok_ = true;
};

// Reads a row (a list of values by position); values from `required` on may be left off.
class RowReader {
public:
    RowReader(const plume::Variant& value, size_t required, size_t declared);
    bool ok() const { return ok_; }
    Refusal take_refusal() { return std::move(refusal_); }

    template <class S>
    void need(size_t at, const S& field_rule, typename S::type& out) {
        if (!ok_) return;
        read_into(at, field_rule, (*items_)[at], out);
    }
    template <class S>
    void opt(size_t at, const S& field_rule, std::optional<typename S::type>& out) {
        if (!ok_ || at >= items_->size()) return;
        out.emplace();
        if (!read_into(at, field_rule, (*items_)[at], *out)) out.reset();
    }

private:
    template <class S>
    bool read_into(size_t at, const S& field_rule, const plume::Variant& v, typename S::type& out) {
        Refusal inner;
        if (field_rule.read(v, out, inner)) return true;
        fail(at, inner.field, inner.rule);
        return false;
    }
    void fail(size_t at, std::string_view inner, std::string_view rule);

    const std::vector<plume::Variant>* items_ = nullptr;
    plume::Array array_;
    Refusal refusal_;
    bool ok_ = true;
};

// Writes a keyed record in the declared key order.
class RecordWriter {
public:
    explicit RecordWriter(size_t keys) : dict_(plume::Dictionary::with_room(keys)) {}
    void put_key(const plume::HashedKey& key, std::string_view value) { dict_[key] = plume::Variant(value); }
    template <class S>
    void put(const plume::HashedKey& key, const S& field_rule, const typename S::type& v) {
        dict_[key] = field_rule.write(v);
    }
    template <class S>
    void put(const plume::HashedKey& key, const S& field_rule, const std::optional<typename S::type>& v) {
        if (v) dict_[key] = field_rule.write(*v);
    }
    template <class S>
    void put_or_empty(const plume::HashedKey& key, const S& field_rule, const std::optional<typename S::type>& v) {
        dict_[key] = v ? field_rule.write(*v) : plume::Variant(plume::Dictionary());
    }
    plume::Dictionary take() { return std::move(dict_); }

private:
    plume::Dictionary dict_;
};

class RowWriter {
public:
    template <class S>
    void put(const S& field_rule, const typename S::type& v) {
        array_.push_back(field_rule.write(v));
    }
    // A value left off ends the row: later ones cannot be placed without it.
    template <class S>
    void put(const S& field_rule, const std::optional<typename S::type>& v) {
        if (v && !ended_) array_.push_back(field_rule.write(*v));
        else ended_ = true;
    }
    plume::Array take() { return std::move(array_); }

private:
    plume::Array array_;
    bool ended_ = false;
};

// Decodes a record as one message of family F into `out`, the chosen message built in place:
// reads F::key as text and hands the record to the message of that name. The refusal names the
// message's kind; an unknown one refuses with kind "".
template <class F, size_t I = 0>
bool decode_as_into(size_t index, const plume::Variant& record, typename F::Message& out, Refusal& refusal) {
    using Message = typename F::Message;
    if constexpr (I < std::variant_size_v<Message>) {
        if (index != I) return decode_as_into<F, I + 1>(index, record, out, refusal);
        using M = std::variant_alternative_t<I, Message>;
        return M::decode_into(record, out.template emplace<I>(), refusal);
    } else {
        refusal = Refusal{"", std::string(F::key), std::string(UNKNOWN_KIND)};
        return false;
    }
}

template <class F>
bool decode_family_into(const plume::Variant& record, typename F::Message& out, Refusal& refusal) {
    const auto refuse = [&](std::string_view field, std::string_view rule) {
        refusal = Refusal{"", std::string(field), std::string(rule)};
        return false;
    };
    if (!record.is_dictionary()) return refuse("", WRONG_KIND);
    static const plume::HashedKey family_key{plume::Variant(F::key)};
    const plume::Variant* name = record.dict().find(family_key);
    if (name == nullptr) return refuse(F::key, MISSING);
    if (!name->is_string()) return refuse(F::key, WRONG_KIND);
    for (size_t i = 0; i < F::names.size(); ++i) {
        if (F::names[i] != name->str()) continue;
        if (decode_as_into<F>(i, record, out, refusal)) return true;
        refusal.kind = std::string(F::names[i]);
        return false;
    }
    return refuse(F::key, UNKNOWN_KIND);
}

template <class F>
Decoded<typename F::Message> decode_family(const plume::Variant& record) {
    typename F::Message out;
    Refusal refusal;
    if (!decode_family_into<F>(record, out, refusal)) return refusal;
    return out;
}

template <class F>
plume::Dictionary encode_family(const typename F::Message& message) {
    return std::visit([](const auto& m) { return m.encode(); }, message);
}

}  // namespace wire

// A record through the byte encoding of values and back, for either end.
template <class T>
plume::BytesEncodeResult to_bytes(const T& message) {
    return plume::encode_bytes(plume::Variant(message.encode()));
}

// Bytes from a peer into message T (a declared record, or a family's Message through F::decode):
// undecodable bytes refuse like a malformed record.
template <class Decode>
auto from_bytes(std::span<const uint8_t> bytes, size_t max_bytes, Decode decode) -> decltype(decode(plume::Variant())) {
    plume::BytesDecodeResult raw = plume::decode_bytes(bytes, max_bytes);
    if (!raw.ok()) return Refusal{"", "", std::string(wire::UNDECODABLE)};
    return decode(raw.value);
}

}  // namespace corvane::protocol
