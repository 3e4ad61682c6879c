#pragma once
// Where a fixed set of keys sits in one open record, for code that reads and writes the same few
// keys of many records every frame: each key is searched once and its entry position kept while
// the record is the same and neither adds nor loses a key. The record itself holds every value,
// so everyone else reads and writes it as before.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "plume/variant.hpp"

namespace plume {

// A key and its place in a RecordSlots table.
struct RecordField {
    const HashedKey& key;
    uint8_t index;
    operator const HashedKey&() const { return key; }
};

template <size_t N>
struct RecordSlots {
    static constexpr int32_t UNKNOWN = -2;
    Dictionary held;  // keeps the record alive, so its identity names no other record
    uint32_t layout = 0;
    int32_t at[N];
    RecordSlots() { forget(); }
    void forget() { std::fill(std::begin(at), std::end(at), UNKNOWN); }
};

// A record read and written through its slots: the table's keys without a search. The record
// may be replaced, grow or shrink between reads; the slots follow.
template <size_t N>
class SlottedRecord {
public:
    SlottedRecord(Dictionary& record, RecordSlots<N>& slots) : d_(record), s_(slots) {}

    Variant* find(const RecordField& f) {
        const int32_t at = slot(f);
        return at < 0 ? nullptr : &d_.value_at(static_cast<size_t>(at));
    }
    const Variant* find(const RecordField& f) const { return const_cast<SlottedRecord*>(this)->find(f); }
    // Inserts null when absent, like the record's own.
    Variant& operator[](const RecordField& f) {
        if (Variant* v = find(f)) return *v;
        return d_[f.key];
    }

private:
    // The known place inline; finding it anew out of line.
    int32_t slot(const RecordField& f) {
        if (s_.held.same_as(d_) && s_.layout == d_.layout()) [[likely]] {
            const int32_t at = s_.at[f.index];
            if (at != RecordSlots<N>::UNKNOWN) [[likely]]
                return at;
        }
        return find_slot(f);
    }
    [[gnu::noinline]] int32_t find_slot(const RecordField& f) {
        if (!s_.held.same_as(d_)) {
            s_.held = d_;
            s_.layout = d_.layout();
            s_.forget();
        } else if (s_.layout != d_.layout()) {
            s_.layout = d_.layout();
            s_.forget();
        }
        int32_t& at = s_.at[f.index];
        if (at == RecordSlots<N>::UNKNOWN) at = static_cast<int32_t>(d_.position(f.key));
        return at;
    }
    Dictionary& d_;
    RecordSlots<N>& s_;
};

}  // namespace plume
