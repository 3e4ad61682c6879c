#include "plume/bytes_codec.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>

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
    Decoder(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    std::string error;

    // The value read, built where the caller puts it; on failure null with `error` set.
    Variant value(int depth) {
        if (p_ == end_) return fail("truncated");
        switch (*p_++) {
            case TAG_NIL: return Variant();
            case TAG_FALSE: return Variant(false);
            case TAG_TRUE: return Variant(true);
            case TAG_INT: {
                uint64_t u;
                if (!varint(u)) return Variant();
                return Variant(unzigzag(u));
            }
            case TAG_FLOAT: {
                if (left() < 8) return fail("truncated");
                uint64_t u = 0;
                for (int i = 0; i < 8; ++i) u |= uint64_t{p_[i]} << (8 * i);
                p_ += 8;
                const double d = std::bit_cast<double>(u);
                if (!std::isfinite(d)) return fail("non-finite float");
                return Variant(d);
            }
            case TAG_STRING: {
                uint64_t n;
                if (!varint(n)) return Variant();
                if (n > left()) return fail("length beyond the data");
                const std::string_view s(reinterpret_cast<const char*>(p_), static_cast<size_t>(n));
                if (!is_valid_utf8(s)) return fail("bad utf-8");
                p_ += n;
                return Variant(s);
            }
            case TAG_VECTOR2: {
                float f[2];
                if (!floats(f, 2)) return Variant();
                return Variant(Vector2(f[0], f[1]));
            }
            case TAG_RECT2: {
                float f[4];
                if (!floats(f, 4)) return Variant();
                return Variant(Rect2(f[0], f[1], f[2], f[3]));
            }
            case TAG_COLOR: {
                float f[4];
                if (!floats(f, 4)) return Variant();
                return Variant(Color(f[0], f[1], f[2], f[3]));
            }
            case TAG_ARRAY: {
                if (depth >= BYTES_MAX_DEPTH) return fail("too deep");
                uint64_t n;
                if (!varint(n)) return Variant();
                // Every item takes at least its tag byte.
                if (n > left()) return fail("length beyond the data");
                Array a;
                std::vector<Variant>& items = a.items();
                items.reserve(static_cast<size_t>(n));
                for (uint64_t i = 0; i < n; ++i) {
                    items.push_back(value(depth + 1));
                    if (!error.empty()) return Variant();
                }
                return Variant(std::move(a));
            }
            case TAG_DICTIONARY: {
                if (depth >= BYTES_MAX_DEPTH) return fail("too deep");
                uint64_t n;
                if (!varint(n)) return Variant();
                // Every entry takes at least a key tag and a value tag.
                if (n > left() / 2) return fail("length beyond the data");
                Dictionary d;
                d.reserve(static_cast<size_t>(n));
                for (uint64_t i = 0; i < n; ++i) {
                    Variant* slot = d.insert_new(value(depth + 1));
                    if (!error.empty()) return Variant();
                    if (!slot) return fail("duplicate key");
                    *slot = value(depth + 1);
                    if (!error.empty()) return Variant();
                }
                return Variant(std::move(d));
            }
            default: return fail("unknown tag");
        }
    }

    size_t left() const { return static_cast<size_t>(end_ - p_); }

private:
    const uint8_t* p_;
    const uint8_t* end_;

    Variant fail(const char* why) {
        error = why;
        return Variant();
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
    Variant v = d.value(0);
    if (!d.error.empty()) {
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
