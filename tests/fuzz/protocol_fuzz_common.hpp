#pragma once
// Shared by the two protocol fuzz targets: the first input byte picks what the bytes after it are
// decoded as (a record through the byte decoder), the way a receiver of that end gets them. Any
// input must give a struct or a refusal, never a crash; a struct must encode back to a record
// that the byte encoding takes and that decodes to the same struct again.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <span>

#include "game/protocol/dispatch.hpp"
#include "game/protocol/marrowby_protocol.hpp"
#include "plume/bytes_codec.hpp"
#include "plume/log.hpp"
#include "../support/counting_handler.hpp"

namespace protocol_fuzz {

inline void quiet_logs() {
    static const bool once = [] {
        plume::set_log_sink([](plume::LogStream, std::string_view) {});
        return true;
    }();
    (void)once;
}

// A declared record or a family: decode, and check what came out.
template <class Decode, class Encode>
void check(const plume::Variant& record, Decode decode, Encode encode) {
    const auto d = decode(record);
    if (!d.ok()) {
        if (d.refusal().rule.empty()) std::abort();
        return;
    }
    const plume::Variant again = encode(d.value());
    if (!plume::encode_bytes(again).ok()) std::abort();
    const auto twice = decode(again);
    if (!twice.ok() || !(twice.value() == d.value())) std::abort();
}

template <class T>
void check_record(const plume::Variant& record) {
    check(
        record, [](const plume::Variant& v) { return T::decode(v); },
        [](const T& t) { return plume::Variant(t.encode()); });
}

template <class F>
void check_family(const plume::Variant& record) {
    check(
        record, [](const plume::Variant& v) { return F::decode(v); },
        [](const typename F::Message& m) { return plume::Variant(F::encode(m)); });
}

// Received by a handler of every message of F: a record either reaches exactly one `on` or is
// refused and counted.
template <class F>
void dispatch_all(const plume::Variant& record) {
    static counting_handler::Counting<F> handler;
    static marrowby::protocol::RefusalLog refusals("fuzz", [] { return int64_t{0}; });
    const int before = handler.reached;
    if (auto refused = marrowby::protocol::receive<F>(record, handler, 1)) {
        refusals.record(1, *refused);
        if (handler.reached != before) std::abort();
    } else if (handler.reached != before + 1) {
        std::abort();
    }
}

// A family as its receiver takes it: decoded and checked, then dispatched.
template <class F>
void family(const plume::Variant& record) {
    check_family<F>(record);
    dispatch_all<F>(record);
}

// The input's first byte and a record from the rest, or false when the bytes are no value.
inline bool split(const uint8_t* data, size_t size, uint8_t& pick, plume::Variant& record) {
    if (size == 0) return false;
    pick = data[0];
    const plume::BytesDecodeResult r = plume::decode_bytes(std::span<const uint8_t>(data + 1, size - 1), 65536);
    if (!r.ok()) return false;
    record = r.value;
    return true;
}

using Check = void (*)(const plume::Variant&);

// One input of a target: the first byte picks one of `checks` (modulo their count), which takes
// the record the rest decodes to.
inline int check_one_of(const uint8_t* data, size_t size, std::initializer_list<Check> checks) {
    quiet_logs();
    uint8_t pick = 0;
    plume::Variant record;
    if (!split(data, size, pick, record)) return 0;
    checks.begin()[pick % checks.size()](record);
    return 0;
}

}  // namespace protocol_fuzz
