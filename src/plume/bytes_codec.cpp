#include "plume/bytes_codec.hpp"

#include <bit>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>

namespace plume {

namespace {

enum Tag : uint8_t {
    TAG_NIL = 0,
    TAG_FALSE = 1,
    TAG_TRUE = 2,
    TAG_INT = 3,
    TAG_FLOAT = 4,
    TAG_STRING = 5,
    TAG_VECTOR2 = 6,
    TAG_RECT2 = 7,
    TAG_COLOR = 8,
    TAG_ARRAY = 9,
    TAG_DICTIONARY = 10,
};

uint64_t zigzag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
int64_t unzigzag(uint64_t u) { return static_cast<int64_t>((u >> 1) ^ (~(u & 1) + 1)); }

class Encoder {
public:
    std::vector<uint8_t> out;
    std::string error;

    bool value(const Variant& v, int depth) {
        using T = Variant::Type;
        switch (v.type()) {
            case T::NIL: out.push_back(TAG_NIL); return true;
            case T::BOOL: out.push_back(v.as_bool() ? TAG_TRUE : TAG_FALSE); return true;
            case T::INT:
                out.push_back(TAG_INT);
                varint(zigzag(v.as_int()));
                return true;
            case T::FLOAT: {
                const double d = v.as_float();
                if (!std::isfinite(d)) return fail("non-finite float");
                out.push_back(TAG_FLOAT);
                put64(std::bit_cast<uint64_t>(d));
                return true;
            }
            case T::STRING: {
                const std::string& s = v.str();
                if (!is_valid_utf8(s)) return fail("bad utf-8");
                out.push_back(TAG_STRING);
                varint(s.size());
                out.insert(out.end(), s.begin(), s.end());
                return true;
            }
            case T::VECTOR2: {
                const Vector2 p = v.as_vector2();
                return floats(TAG_VECTOR2, {p.x, p.y});
            }
            case T::RECT2: {
                const Rect2 r = v.as_rect2();
                return floats(TAG_RECT2, {r.position.x, r.position.y, r.size.x, r.size.y});
            }
            case T::COLOR: {
                const Color c = v.as_color();
                return floats(TAG_COLOR, {c.r, c.g, c.b, c.a});
            }
            case T::ARRAY: {
                if (depth >= BYTES_MAX_DEPTH) return fail("too deep");
                const std::vector<Variant>& items = v.arr().items();
                out.push_back(TAG_ARRAY);
                varint(items.size());
                for (const Variant& item : items)
                    if (!value(item, depth + 1)) return false;
                return true;
            }
            case T::DICTIONARY: {
                if (depth >= BYTES_MAX_DEPTH) return fail("too deep");
                const Dictionary& d = v.dict();
                out.push_back(TAG_DICTIONARY);
                varint(d.size());
                for (size_t i = 0; i < d.size(); ++i)
                    if (!value(d.key_at(i), depth + 1) || !value(d.value_at(i), depth + 1)) return false;
                return true;
            }
            case T::OBJECT: return fail("object reference");
        }
        return fail("unknown kind");
    }

private:
    bool fail(const char* why) {
        error = why;
        return false;
    }
    void varint(uint64_t u) {
        while (u >= 0x80) {
            out.push_back(static_cast<uint8_t>(u | 0x80));
            u >>= 7;
        }
        out.push_back(static_cast<uint8_t>(u));
    }
    void put64(uint64_t u) {
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
    }
    bool floats(uint8_t tag, std::initializer_list<float> values) {
        for (float f : values)
            if (!std::isfinite(f)) return fail("non-finite float");
        out.push_back(tag);
        for (float f : values) {
            const uint32_t u = std::bit_cast<uint32_t>(f);
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
        }
        return true;
    }
};

class Decoder {
public:
    // The most items a container gets room for before they are read: a packet's counts are only
    // claims, and 64 nested ones must not each cost what the bytes left could hold.
    static constexpr uint64_t RESERVE_MAX = 16;

    Decoder(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    std::string error;

    // Builds the value read over `at`, which holds null: constructing in place spares a move per
    // value. On failure `error` is set and `at` holds whatever was read so far.
    bool value(Variant* at, int depth) {
        if (p_ == end_) return refuse("truncated");
        switch (*p_++) {
            case TAG_NIL: return true;
            case TAG_FALSE: return put(at, false);
            case TAG_TRUE: return put(at, true);
            case TAG_INT: {
                uint64_t u;
                if (!varint(u)) return false;
                return put(at, unzigzag(u));
            }
            case TAG_FLOAT: {
                if (left() < 8) return refuse("truncated");
                uint64_t u = 0;
                for (int i = 0; i < 8; ++i) u |= uint64_t{p_[i]} << (8 * i);
                p_ += 8;
                const double d = std::bit_cast<double>(u);
                if (!std::isfinite(d)) return refuse("non-finite float");
                return put(at, d);
            }
            case TAG_STRING: {
                std::string_view s;
                if (!text(s)) return false;
                return put(at, s);
            }
            case TAG_VECTOR2: {
                float f[2];
                if (!floats(f, 2)) return false;
                return put(at, Vector2(f[0], f[1]));
            }
            case TAG_RECT2: {
                float f[4];
                if (!floats(f, 4)) return false;
                return put(at, Rect2(f[0], f[1], f[2], f[3]));
            }
            case TAG_COLOR: {
                float f[4];
                if (!floats(f, 4)) return false;
                return put(at, Color(f[0], f[1], f[2], f[3]));
            }
            case TAG_ARRAY: {
                if (depth >= BYTES_MAX_DEPTH) return refuse("too deep");
                uint64_t n;
                if (!varint(n)) return false;
                // Every item takes at least its tag byte.
                if (n > left()) return refuse("length beyond the data");
                Array a;
                std::vector<Variant>& items = a.items();
                // A count is a claim: room for a few up front, the rest as items really arrive.
                items.reserve(static_cast<size_t>(std::min<uint64_t>(n, RESERVE_MAX)));
                for (uint64_t i = 0; i < n; ++i)
                    if (!value(&items.emplace_back(), depth + 1)) return false;
                return put(at, std::move(a));
            }
            case TAG_DICTIONARY: {
                if (depth >= BYTES_MAX_DEPTH) return refuse("too deep");
                uint64_t n;
                if (!varint(n)) return false;
                // Every entry takes at least a key tag and a value tag.
                if (n > left() / 2) return refuse("length beyond the data");
                Dictionary d = Dictionary::with_room(static_cast<size_t>(std::min<uint64_t>(n, RESERVE_MAX)));
                for (uint64_t i = 0; i < n; ++i) {
                    Variant* slot = entry(d, depth + 1);
                    if (!slot || !value(slot, depth + 1)) return false;
                }
                return put(at, std::move(d));
            }
            default: return refuse("unknown tag");
        }
    }

    size_t left() const { return static_cast<size_t>(end_ - p_); }

private:
    const uint8_t* p_;
    const uint8_t* end_;

    // Text keys repeat in every row of a list of records and in every packet of a stream: each
    // is checked and hashed once per thread while it stays in this small table, then found again
    // by its bytes.
    using CachedKey = std::optional<HashedKey>;
    static constexpr size_t KEY_TABLE_TEXT_MAX = 64;
    static CachedKey* key_table() {
        static thread_local CachedKey table[32];
        return table;
    }
    CachedKey* keys_ = key_table();

    // Two places a key may sit in keys_, side by side.
    size_t key_place(std::string_view s) const {
        const size_t n = s.size();
        uint64_t w = 0;
        if (end_ - reinterpret_cast<const uint8_t*>(s.data()) >= 8) {
            // One load, the bytes past the key masked off.
            std::memcpy(&w, s.data(), 8);
            if (n < 8) w &= (uint64_t{1} << (8 * n)) - 1;
        } else {
            for (size_t i = 0; i < n; ++i) w |= uint64_t{static_cast<uint8_t>(s[i])} << (8 * i);
        }
        return static_cast<size_t>(((w ^ (uint64_t{n} << 56)) * 0x9E3779B97F4A7C15ull) >> 59) & ~size_t{1};
    }
    CachedKey* cached_key(std::string_view s, size_t place) {
        CachedKey* pair = &keys_[place];
        for (int k = 0; k < 2; ++k)
            if (pair[k] && same_key_text(pair[k]->variant().str(), s)) return &pair[k];
        return nullptr;
    }
    CachedKey* remember_key(std::string_view s, size_t place) {
        CachedKey* pair = &keys_[place];
        // The newer key takes the first place, the older one moves to the second.
        pair[1] = std::move(pair[0]);
        pair[0].emplace(Variant(s));
        return &pair[0];
    }

    template <class T>
    static bool put(Variant* at, T&& v) {
        // `at` holds null, which owns nothing: building over it needs no destruction first.
        std::construct_at(at, std::forward<T>(v));
        return true;
    }
    // Reads a string's length and bytes, checked to be UTF-8.
    bool text(std::string_view& s) {
        uint64_t n;
        if (!varint(n)) return false;
        if (n > left()) return refuse("length beyond the data");
        s = std::string_view(reinterpret_cast<const char*>(p_), static_cast<size_t>(n));
        if (!is_valid_utf8(s)) return refuse("bad utf-8");
        p_ += n;
        return true;
    }
    // Reads a key and adds it to d, giving the slot for its value; null on failure.
    Variant* entry(Dictionary& d, int depth) {
        Variant* slot;
        if (p_ != end_ && *p_ == TAG_STRING) {
            ++p_;
            uint64_t n;
            if (!varint(n)) return nullptr;
            if (n > left()) return refuse("length beyond the data"), nullptr;
            const std::string_view s(reinterpret_cast<const char*>(p_), static_cast<size_t>(n));
            if (s.size() > KEY_TABLE_TEXT_MAX) {
                // Kept out of the table, which then stays small for as long as the thread lives.
                if (!is_valid_utf8(s)) return refuse("bad utf-8"), nullptr;
                p_ += n;
                slot = d.insert_new(Variant(s));
            } else {
                const size_t place = key_place(s);
                CachedKey* c = cached_key(s, place);
                if (!c) {
                    if (!is_valid_utf8(s)) return refuse("bad utf-8"), nullptr;
                    c = remember_key(s, place);
                }
                p_ += n;
                slot = d.insert_new(**c);
            }
        } else {
            Variant key;
            if (!value(&key, depth)) return nullptr;
            slot = d.insert_new(std::move(key));
        }
        if (!slot) refuse("duplicate key");
        return slot;
    }
    bool refuse(const char* why) {
        error = why;
        return false;
    }
    // Shortest form only: a last byte of 0 after others would be a second spelling of the number.
    bool varint(uint64_t& u) {
        u = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (p_ == end_) return refuse("truncated");
            const uint8_t b = *p_++;
            if (shift == 63 && b > 1) return refuse("varint overflow");
            u |= uint64_t{b & 0x7fu} << shift;
            if (!(b & 0x80)) {
                if (b == 0 && shift > 0) return refuse("overlong varint");
                return true;
            }
        }
        return refuse("varint overflow");
    }
    bool floats(float* f, int n) {
        if (left() < static_cast<size_t>(4 * n)) return refuse("truncated");
        for (int k = 0; k < n; ++k) {
            uint32_t u = 0;
            for (int i = 0; i < 4; ++i) u |= uint32_t{p_[i]} << (8 * i);
            p_ += 4;
            f[k] = std::bit_cast<float>(u);
            if (!std::isfinite(f[k])) return refuse("non-finite float");
        }
        return true;
    }
};

}  // namespace

bool is_valid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = s + text.size();
    while (s < end) {
        // ASCII runs are the common case: eight bytes at a time.
        while (end - s >= 8) {
            uint64_t w;
            std::memcpy(&w, s, 8);
            if (w & 0x8080808080808080ull) break;
            s += 8;
        }
        if (s == end) break;
        const unsigned char c = *s;
        if (c < 0x80) {
            ++s;
            continue;
        }
        int n;
        uint32_t cp;
        if (c >= 0xc2 && c <= 0xdf) n = 1, cp = c & 0x1f;
        else if (c >= 0xe0 && c <= 0xef) n = 2, cp = c & 0x0f;
        else if (c >= 0xf0 && c <= 0xf4) n = 3, cp = c & 0x07;
        else return false;
        if (end - s <= n) return false;
        for (int i = 1; i <= n; ++i) {
            if ((s[i] & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (s[i] & 0x3f);
        }
        if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        s += n + 1;
    }
    return true;
}

BytesEncodeResult encode_bytes(const Variant& value) {
    Encoder e;
    e.out.reserve(256);
    e.out.push_back(BYTES_FORMAT_VERSION);
    BytesEncodeResult r;
    if (!e.value(value, 0)) {
        r.error = e.error;
        return r;
    }
    r.bytes = std::move(e.out);
    return r;
}

BytesDecodeResult decode_bytes(std::span<const uint8_t> data, size_t max_total_bytes) {
    BytesDecodeResult r;
    if (data.size() > max_total_bytes) {
        r.error = "too large";
        return r;
    }
    if (data.empty()) {
        r.error = "empty";
        return r;
    }
    if (data[0] != BYTES_FORMAT_VERSION) {
        r.error = "unknown version";
        return r;
    }
    Decoder d(data.data() + 1, data.size() - 1);
    Variant v;
    if (!d.value(&v, 0)) {
        r.error = d.error;
        return r;
    }
    if (d.left() != 0) {
        r.error = "trailing bytes";
        return r;
    }
    r.value = std::move(v);
    return r;
}

}  // namespace plume
