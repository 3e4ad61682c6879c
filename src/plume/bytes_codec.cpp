#include "plume/bytes_codec.hpp"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "plume/json.hpp"

namespace plume {

namespace {

enum Tag : uint8_t {
    TAG_NIL = 0x00,
    TAG_FALSE = 0x01,
    TAG_TRUE = 0x02,
    TAG_INT = 0x03,
    TAG_FLOAT64 = 0x04,
    TAG_FLOAT32 = 0x05,
    TAG_FLOAT_WHOLE = 0x06,
    TAG_VECTOR2 = 0x07,
    TAG_RECT2 = 0x08,
    TAG_COLOR = 0x09,
    TAG_ARRAY = 0x0a,
    TAG_DICTIONARY = 0x0b,
    TAG_STRING = 0x0c,
    TAG_STRING_REF = 0x0d,
    TAG_FLOAT_DECIMAL = 0x10,
    TAG_SMALL_FLOAT = 0x20,
    TAG_SMALL_INT = 0x40,
    TAG_SHORT_STRING = 0x80,
    TAG_SHORT_ARRAY = 0xa0,
    TAG_SHORT_DICTIONARY = 0xb0,
    TAG_SHORT_STRING_REF = 0xc0,
};

constexpr int64_t SMALL_INT_MIN = -16, SMALL_INT_MAX = 47;
constexpr double SMALL_FLOAT_MAX = 31.0;
constexpr uint64_t SHORT_STRING_MAX = 31, SHORT_COUNT_MAX = 15, SHORT_REF_MAX = 63;
// Whole floats below this magnitude travel as varints; all of them are exact 32-bit floats too.
constexpr double WHOLE_FLOAT_LIMIT = 16777216.0;
// No double's compact JSON text is longer (sign, 17 digits, point, exponent, or ".0").
constexpr size_t JSON_FLOAT_MAX = 32;
// Floats of this magnitude and below may travel as a whole number over a power of ten.
constexpr double DECIMAL_LIMIT = 1e9;
constexpr int DECIMAL_PLACES_MAX = 8;

uint64_t zigzag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
int64_t unzigzag(uint64_t u) { return static_cast<int64_t>((u >> 1) ^ (~(u & 1) + 1)); }

enum class FloatForm { SMALL, WHOLE, DECIMAL, F32, F64 };

size_t varint_size(uint64_t u) {
    size_t n = 1;
    while (u >= 0x80) {
        u >>= 7;
        ++n;
    }
    return n;
}

// How a float travels: its form, and for DECIMAL the whole number m and the places k of m / 10^k.
struct FloatPlan {
    FloatForm form = FloatForm::F64;
    int64_t m = 0;
    int k = 0;
};

constexpr double POW10[DECIMAL_PLACES_MAX + 1] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};

// The one form a float takes: a whole one below 2^24 as its number; otherwise the shortest of
// m / 10^k (k from 1 to 8, the fewest places, read back by one division to the same bits), a
// 32-bit float that holds it, and its 8 bytes, in that order on a tie.
FloatPlan float_plan(double d) {
    const bool negative_zero = d == 0.0 && std::signbit(d);
    if (!negative_zero && std::fabs(d) < WHOLE_FLOAT_LIMIT && d == std::trunc(d))
        return {d >= 0.0 && d <= SMALL_FLOAT_MAX ? FloatForm::SMALL : FloatForm::WHOLE, 0, 0};
    FloatPlan plan;
    size_t size = 9;
    if (std::fabs(d) <= double(FLT_MAX) && double(static_cast<float>(d)) == d) {
        plan.form = FloatForm::F32;
        size = 5;
    }
    if (d != 0.0 && std::fabs(d) < DECIMAL_LIMIT) {
        for (int k = 1; k <= DECIMAL_PLACES_MAX; ++k) {
            const double m = std::nearbyint(d * POW10[k]);
            if (m / POW10[k] != d) continue;
            const auto whole = static_cast<int64_t>(m);
            if (1 + varint_size(zigzag(whole)) <= size) plan = {FloatForm::DECIMAL, whole, k};
            break;
        }
    }
    return plan;
}

FloatForm float_form(double d) { return float_plan(d).form; }

// Texts are found again by a hash of their bytes: eight at a time, then the rest.
uint64_t text_hash(std::string_view s) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    const char* p = s.data();
    size_t n = s.size();
    while (n >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
        p += 8;
        n -= 8;
    }
    uint64_t w = 0;
    for (size_t i = 0; i < n; ++i) w |= uint64_t{static_cast<uint8_t>(p[i])} << (8 * i);
    h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 29);
}

// Where the texts of the packet being read or written are found by their bytes: slots stamped with
// the packet they belong to, so a new packet starts with an empty index without clearing it.
class TextIndex {
public:
    static constexpr size_t SLOTS = 2 * BYTES_TABLE_MAX;

    void start() {
        if (++stamp_ == 0) {
            for (Slot& s : slots_) s.stamp = 0;
            stamp_ = 1;
        }
    }
    // The number of the text with this hash for which `same(number)` holds, or -1; `at` is where a
    // new one would go.
    template <class Same>
    long find(uint64_t hash, const Same& same, size_t& at) const {
        for (size_t i = hash & (SLOTS - 1);; i = (i + 1) & (SLOTS - 1)) {
            const Slot& s = slots_[i];
            if (s.stamp != stamp_) {
                at = i;
                return -1;
            }
            if (s.hash == hash && same(s.number)) return long(s.number);
        }
    }
    void put(size_t at, uint64_t hash, uint32_t number) { slots_[at] = Slot{stamp_, number, hash}; }

private:
    struct Slot {
        uint32_t stamp = 0;
        uint32_t number = 0;
        uint64_t hash = 0;
    };
    // Never more than half full: BYTES_TABLE_MAX texts at most.
    Slot slots_[SLOTS];
    uint32_t stamp_ = 0;
};

TextIndex& encoder_index() {
    static thread_local TextIndex index;
    return index;
}
TextIndex& decoder_index() {
    static thread_local TextIndex index;
    return index;
}

class Encoder {
public:
    explicit Encoder(std::vector<uint8_t>& out) : out_(out), index_(encoder_index()) {
        index_.start();
        texts_.clear();
    }
    std::string error;
    size_t json = 0;
    bool json_known = true;

    bool value(const Variant& v, int depth) {
        using T = Variant::Type;
        switch (v.type()) {
            case T::NIL: json += 4; return byte(TAG_NIL);
            case T::BOOL: json += v.as_bool() ? 4 : 5; return byte(v.as_bool() ? TAG_TRUE : TAG_FALSE);
            case T::INT: {
                const int64_t i = v.as_int();
                json += int_json(i);
                if (i >= SMALL_INT_MIN && i <= SMALL_INT_MAX) return byte(uint8_t(TAG_SMALL_INT + (i - SMALL_INT_MIN)));
                byte(TAG_INT);
                varint(zigzag(i));
                return true;
            }
            case T::FLOAT: return real(v.as_float());
            case T::STRING: return text(v.str());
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
                json += items.empty() ? 2 : 1 + items.size();
                count(TAG_SHORT_ARRAY, TAG_ARRAY, items.size());
                for (const Variant& item : items)
                    if (!value(item, depth + 1)) return false;
                return true;
            }
            case T::DICTIONARY: {
                if (depth >= BYTES_MAX_DEPTH) return fail("too deep");
                const Dictionary& d = v.dict();
                const size_t n = d.size();
                json += n == 0 ? 2 : 2 * n + 1;
                count(TAG_SHORT_DICTIONARY, TAG_DICTIONARY, n);
                for (size_t i = 0; i < n; ++i) {
                    const Variant& key = d.key_at(i);
                    // JSON writes other keys as their text, which is not worked out here.
                    if (!key.is_string()) json_known = false;
                    if (!value(key, depth + 1) || !value(d.value_at(i), depth + 1)) return false;
                }
                return true;
            }
            case T::OBJECT: return fail("object reference");
        }
        return fail("unknown kind");
    }

private:
    std::vector<uint8_t>& out_;
    TextIndex& index_;
    // The packet's texts by number, with their JSON lengths.
    struct Text {
        std::string_view bytes;
        size_t json;
    };
    static std::vector<Text>& text_table() {
        static thread_local std::vector<Text> table;
        return table;
    }
    std::vector<Text>& texts_ = text_table();

    bool fail(const char* why) {
        error = why;
        return false;
    }
    bool byte(uint8_t b) {
        out_.push_back(b);
        return true;
    }
    void varint(uint64_t u) {
        while (u >= 0x80) {
            out_.push_back(static_cast<uint8_t>(u | 0x80));
            u >>= 7;
        }
        out_.push_back(static_cast<uint8_t>(u));
    }
    // A count or length in its tag when small, else after the long form's tag.
    void count(uint8_t short_tag, uint8_t long_tag, uint64_t n, uint64_t short_max = SHORT_COUNT_MAX) {
        if (n <= short_max) {
            out_.push_back(static_cast<uint8_t>(short_tag + n));
        } else {
            out_.push_back(long_tag);
            varint(n);
        }
    }
    static size_t int_json(int64_t v) {
        uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        size_t n = v < 0 ? 2 : 1;
        while (u >= 10) {
            u /= 10;
            ++n;
        }
        return n;
    }
    bool real(double d) {
        if (!std::isfinite(d)) return fail("non-finite float");
        const FloatPlan plan = float_plan(d);
        switch (plan.form) {
            case FloatForm::SMALL:
                json += 4;  // "31.0"
                return byte(static_cast<uint8_t>(TAG_SMALL_FLOAT + static_cast<int>(d)));
            case FloatForm::WHOLE: {
                const auto i = static_cast<int64_t>(d);
                json += int_json(i) + 2;  // and ".0"
                byte(TAG_FLOAT_WHOLE);
                varint(zigzag(i));
                return true;
            }
            case FloatForm::DECIMAL:
                json += JSON_FLOAT_MAX;
                byte(static_cast<uint8_t>(TAG_FLOAT_DECIMAL + plan.k));
                varint(zigzag(plan.m));
                return true;
            case FloatForm::F32: {
                json += JSON_FLOAT_MAX;
                byte(TAG_FLOAT32);
                put(std::bit_cast<uint32_t>(static_cast<float>(d)), 4);
                return true;
            }
            case FloatForm::F64: break;
        }
        json += JSON_FLOAT_MAX;
        byte(TAG_FLOAT64);
        put(std::bit_cast<uint64_t>(d), 8);
        return true;
    }
    void put(uint64_t u, int n) {
        for (int i = 0; i < n; ++i) out_.push_back(static_cast<uint8_t>(u >> (8 * i)));
    }
    bool text(std::string_view s) {
        if (s.empty() || s.size() > BYTES_TABLE_TEXT_MAX) return plain_text(s);
        const uint64_t hash = text_hash(s);
        size_t at = 0;
        const long known = index_.find(
            hash, [&](uint32_t n) { return texts_[n].bytes == s; }, at);
        if (known >= 0) {
            json += texts_[size_t(known)].json;
            count(TAG_SHORT_STRING_REF, TAG_STRING_REF, uint64_t(known), SHORT_REF_MAX);
            return true;
        }
        const size_t before = json;
        if (!plain_text(s)) return false;
        if (texts_.size() < BYTES_TABLE_MAX) {
            index_.put(at, hash, static_cast<uint32_t>(texts_.size()));
            texts_.push_back({s, json - before});
        }
        return true;
    }
    bool plain_text(std::string_view s) {
        if (!is_valid_utf8(s)) return fail("bad utf-8");
        json += json_text_size(s);
        count(TAG_SHORT_STRING, TAG_STRING, s.size(), SHORT_STRING_MAX);
        out_.insert(out_.end(), s.begin(), s.end());
        return true;
    }
    bool floats(uint8_t tag, std::initializer_list<float> values) {
        for (float f : values)
            if (!std::isfinite(f)) return fail("non-finite float");
        json_known = false;
        out_.push_back(tag);
        for (float f : values) put(std::bit_cast<uint32_t>(f), 4);
        return true;
    }
};

class Decoder {
public:
    // The most items a container gets room for before they are read: a packet's counts are only
    // claims, and 64 nested ones must not each cost what the bytes left could hold.
    static constexpr uint64_t RESERVE_MAX = 16;

    Decoder(const uint8_t* data, size_t size) : p_(data), end_(data + size), index_(decoder_index()) {
        index_.start();
        texts_.clear();
    }
    ~Decoder() { texts_.clear(); }
    std::string error;

    // Builds the value read over `at`, which holds null: constructing in place spares a move per
    // value. On failure `error` is set and `at` holds whatever was read so far.
    bool value(Variant* at, int depth) {
        if (p_ == end_) return refuse("truncated");
        const uint8_t tag = *p_++;
        if (tag >= TAG_SHORT_STRING_REF) return ref(at, tag - TAG_SHORT_STRING_REF);
        if (tag >= TAG_SHORT_DICTIONARY) return dictionary(at, tag - TAG_SHORT_DICTIONARY, depth);
        if (tag >= TAG_SHORT_ARRAY) return array(at, tag - TAG_SHORT_ARRAY, depth);
        if (tag >= TAG_SHORT_STRING) return text_value(at, tag - TAG_SHORT_STRING);
        if (tag >= TAG_SMALL_INT) return put(at, int64_t{tag - TAG_SMALL_INT} + SMALL_INT_MIN);
        if (tag >= TAG_SMALL_FLOAT) return put(at, double(tag - TAG_SMALL_FLOAT));
        if (tag > TAG_FLOAT_DECIMAL && tag <= TAG_FLOAT_DECIMAL + DECIMAL_PLACES_MAX)
            return decimal(at, tag - TAG_FLOAT_DECIMAL);
        switch (tag) {
            case TAG_NIL: return true;
            case TAG_FALSE: return put(at, false);
            case TAG_TRUE: return put(at, true);
            case TAG_INT: {
                uint64_t u;
                if (!varint(u)) return false;
                const int64_t i = unzigzag(u);
                if (i >= SMALL_INT_MIN && i <= SMALL_INT_MAX) return refuse("not canonical");
                return put(at, i);
            }
            case TAG_FLOAT_WHOLE: {
                uint64_t u;
                if (!varint(u)) return false;
                const int64_t i = unzigzag(u);
                const double d = double(i);
                if (std::fabs(d) >= WHOLE_FLOAT_LIMIT || float_form(d) != FloatForm::WHOLE)
                    return refuse("not canonical");
                return put(at, d);
            }
            case TAG_FLOAT32: {
                if (left() < 4) return refuse("truncated");
                const double d = std::bit_cast<float>(static_cast<uint32_t>(get(4)));
                if (!std::isfinite(d)) return refuse("non-finite float");
                if (float_form(d) != FloatForm::F32) return refuse("not canonical");
                return put(at, d);
            }
            case TAG_FLOAT64: {
                if (left() < 8) return refuse("truncated");
                const double d = std::bit_cast<double>(get(8));
                if (!std::isfinite(d)) return refuse("non-finite float");
                if (float_form(d) != FloatForm::F64) return refuse("not canonical");
                return put(at, d);
            }
            case TAG_STRING: {
                uint64_t n;
                if (!varint(n)) return false;
                if (n <= SHORT_STRING_MAX) return refuse("not canonical");
                return text_value(at, n);
            }
            case TAG_STRING_REF: {
                uint64_t n;
                if (!varint(n)) return false;
                if (n <= SHORT_REF_MAX) return refuse("not canonical");
                return ref(at, n);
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
                uint64_t n;
                if (!varint(n)) return false;
                if (n <= SHORT_COUNT_MAX) return refuse("not canonical");
                return array(at, n, depth);
            }
            case TAG_DICTIONARY: {
                uint64_t n;
                if (!varint(n)) return false;
                if (n <= SHORT_COUNT_MAX) return refuse("not canonical");
                return dictionary(at, n, depth);
            }
            default: return refuse("unknown tag");
        }
    }

    size_t left() const { return static_cast<size_t>(end_ - p_); }

private:
    const uint8_t* p_;
    const uint8_t* end_;
    TextIndex& index_;
    // The packet's texts by number, each checked and hashed once however often it is named.
    static std::vector<HashedKey>& text_table() {
        static thread_local std::vector<HashedKey> table;
        return table;
    }
    std::vector<HashedKey>& texts_ = text_table();

    template <class T>
    static bool put(Variant* at, T&& v) {
        // `at` holds null, which owns nothing: building over it needs no destruction first.
        std::construct_at(at, std::forward<T>(v));
        return true;
    }
    uint64_t get(int n) {
        uint64_t u = 0;
        for (int i = 0; i < n; ++i) u |= uint64_t{p_[i]} << (8 * i);
        p_ += n;
        return u;
    }
    // m / 10^k, refused unless it is the form that float takes.
    bool decimal(Variant* at, int k) {
        uint64_t u;
        if (!varint(u)) return false;
        const int64_t m = unzigzag(u);
        const double d = double(m) / POW10[k];
        const FloatPlan plan = float_plan(d);
        if (plan.form != FloatForm::DECIMAL || plan.m != m || plan.k != k) return refuse("not canonical");
        return put(at, d);
    }
    bool array(Variant* at, uint64_t n, int depth) {
        if (depth >= BYTES_MAX_DEPTH) return refuse("too deep");
        // Every item takes at least its tag byte.
        if (n > left()) return refuse("length beyond the data");
        Array a;
        std::vector<Variant>& items = a.items();
        // A count is a claim: room for a few up front, the rest as items really arrive.
        items.reserve(static_cast<size_t>(std::min(n, RESERVE_MAX)));
        for (uint64_t i = 0; i < n; ++i)
            if (!value(&items.emplace_back(), depth + 1)) return false;
        return put(at, std::move(a));
    }
    bool dictionary(Variant* at, uint64_t n, int depth) {
        if (depth >= BYTES_MAX_DEPTH) return refuse("too deep");
        // Every entry takes at least a key tag and a value tag.
        if (n > left() / 2) return refuse("length beyond the data");
        Dictionary d = Dictionary::with_room(static_cast<size_t>(std::min(n, RESERVE_MAX)));
        for (uint64_t i = 0; i < n; ++i) {
            Variant* slot = entry(d, depth + 1);
            if (!slot || !value(slot, depth + 1)) return false;
        }
        return put(at, std::move(d));
    }
    // A text written out: n bytes, checked to be UTF-8; a short one joins the table, and must not
    // be in it already (it would have been named by its number).
    const HashedKey* text(uint64_t n, std::string_view& s) {
        if (n > left()) return refuse("length beyond the data"), nullptr;
        s = std::string_view(reinterpret_cast<const char*>(p_), static_cast<size_t>(n));
        if (!is_valid_utf8(s)) return refuse("bad utf-8"), nullptr;
        p_ += n;
        if (s.empty() || s.size() > BYTES_TABLE_TEXT_MAX) return nullptr;
        const uint64_t hash = text_hash(s);
        size_t at = 0;
        if (index_.find(
                hash, [&](uint32_t k) { return same_key_text(texts_[k].variant().str(), s); }, at) >= 0)
            return refuse("not canonical"), nullptr;
        if (texts_.size() >= BYTES_TABLE_MAX) return nullptr;
        index_.put(at, hash, static_cast<uint32_t>(texts_.size()));
        return &texts_.emplace_back(Variant(s));
    }
    bool text_value(Variant* at, uint64_t n) {
        std::string_view s;
        const HashedKey* known = text(n, s);
        if (!error.empty()) return false;
        return known ? put(at, known->variant()) : put(at, s);
    }
    bool ref(Variant* at, uint64_t n) {
        if (n >= texts_.size()) return refuse("unknown text number");
        return put(at, texts_[size_t(n)].variant());
    }
    // Reads a key and adds it to d, giving the slot for its value; null on failure.
    Variant* entry(Dictionary& d, int depth) {
        if (p_ == end_) return refuse("truncated"), nullptr;
        const uint8_t tag = *p_;
        Variant* slot = nullptr;
        uint64_t n = 0;
        bool is_ref = false, is_text = false;
        if (tag >= TAG_SHORT_STRING_REF) {
            ++p_;
            n = tag - TAG_SHORT_STRING_REF;
            is_ref = true;
        } else if (tag >= TAG_SHORT_STRING && tag < TAG_SHORT_ARRAY) {
            ++p_;
            n = tag - TAG_SHORT_STRING;
            is_text = true;
        } else if (tag == TAG_STRING || tag == TAG_STRING_REF) {
            ++p_;
            if (!varint(n)) return nullptr;
            if (n <= (tag == TAG_STRING ? SHORT_STRING_MAX : SHORT_REF_MAX)) return refuse("not canonical"), nullptr;
            is_ref = tag == TAG_STRING_REF;
            is_text = !is_ref;
        }
        if (is_ref) {
            if (n >= texts_.size()) return refuse("unknown text number"), nullptr;
            slot = d.insert_new(texts_[size_t(n)]);
        } else if (is_text) {
            std::string_view s;
            const HashedKey* known = text(n, s);
            if (!error.empty()) return nullptr;
            slot = known ? d.insert_new(*known) : d.insert_new(Variant(s));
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
            f[k] = std::bit_cast<float>(static_cast<uint32_t>(get(4)));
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

BytesEncodeInfo encode_bytes_append(const Variant& value, std::vector<uint8_t>& out) {
    const size_t start = out.size();
    out.push_back(BYTES_FORMAT_VERSION);
    Encoder e(out);
    BytesEncodeInfo info;
    if (!e.value(value, 0)) {
        out.resize(start);
        info.error = e.error;
        return info;
    }
    info.json_size_bound = e.json_known ? e.json : SIZE_MAX;
    return info;
}

namespace {

// Copies one encoded value token by token, giving each text of the table its number in a table
// that already holds the envelope's texts. Every token carries its own length and a container's
// count stays as it was; the counts are followed only to see that one whole value is there.
class Reseater {
public:
    Reseater(std::span<const uint8_t> in, std::vector<uint8_t>& out)
        : p_(in.data()), end_(in.data() + in.size()), out_(out) {
        numbers_.clear();
        open_.clear();
    }

    // A text of the envelope, written as the encoder writes it.
    void lead(std::string_view s) {
        if (!s.empty() && s.size() <= BYTES_TABLE_TEXT_MAX) {
            for (size_t i = 0; i < lead_count_; ++i)
                if (leads_[i] == s) return count(TAG_SHORT_STRING_REF, TAG_STRING_REF, i, SHORT_REF_MAX);
            leads_[lead_count_++] = s;
        }
        count(TAG_SHORT_STRING, TAG_STRING, s.size(), SHORT_STRING_MAX);
        out_.insert(out_.end(), s.begin(), s.end());
    }

    bool run() {
        next_ = lead_count_;
        bool read_one = false;
        while (p_ < end_) {
            // One value, whole: each token fills a place in the innermost container still open.
            if (open_.empty()) {
                if (read_one) return false;
                read_one = true;
            } else {
                --open_.back();
            }
            if (!token()) return false;
            while (!open_.empty() && open_.back() == 0) open_.pop_back();
        }
        return read_one && open_.empty();
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
    std::vector<uint8_t>& out_;
    // The envelope's three texts.
    std::string_view leads_[3];
    size_t lead_count_ = 0;
    // Kept from packet to packet, as the encoder's table is.
    static std::vector<uint32_t>& renumbering() {
        static thread_local std::vector<uint32_t> numbers;
        return numbers;
    }
    static std::vector<uint64_t>& open_places() {
        static thread_local std::vector<uint64_t> places;
        return places;
    }
    // The new number of each text in the content's own table, by its old number.
    std::vector<uint32_t>& numbers_ = renumbering();
    // Places left in each container still open, the innermost last.
    std::vector<uint64_t>& open_ = open_places();
    size_t next_ = 0;

    bool token() {
        const uint8_t tag = *p_++;
        if (tag >= TAG_SHORT_STRING_REF) return ref(tag - TAG_SHORT_STRING_REF);
        if (tag >= TAG_SHORT_DICTIONARY) return container(tag, 2 * uint64_t(tag - TAG_SHORT_DICTIONARY));
        if (tag >= TAG_SHORT_ARRAY) return container(tag, tag - TAG_SHORT_ARRAY);
        if (tag >= TAG_SHORT_STRING) return text(tag - TAG_SHORT_STRING);
        if (tag == TAG_STRING || tag == TAG_STRING_REF) {
            uint64_t n;
            if (!varint(n)) return false;
            return tag == TAG_STRING ? text(n) : ref(n);
        }
        out_.push_back(tag);
        if (tag >= TAG_SMALL_FLOAT) return true;
        if (tag > TAG_FLOAT_DECIMAL && tag <= TAG_FLOAT_DECIMAL + DECIMAL_PLACES_MAX) return copy_varint();
        switch (tag) {
            case TAG_NIL:
            case TAG_FALSE:
            case TAG_TRUE: return true;
            case TAG_INT:
            case TAG_FLOAT_WHOLE: return copy_varint();
            case TAG_FLOAT32: return copy(4);
            case TAG_FLOAT64:
            case TAG_VECTOR2: return copy(8);
            case TAG_RECT2:
            case TAG_COLOR: return copy(16);
            case TAG_ARRAY:
            case TAG_DICTIONARY: {
                const uint8_t* start = p_;
                uint64_t n;
                if (!varint(n)) return false;
                out_.insert(out_.end(), start, p_);
                if (tag == TAG_DICTIONARY && n > UINT64_MAX / 2) return false;
                return open(tag == TAG_DICTIONARY ? 2 * n : n);
            }
            default: return false;
        }
    }
    bool container(uint8_t tag, uint64_t places) {
        out_.push_back(tag);
        return open(places);
    }
    bool open(uint64_t places) {
        // The content sits one level down in the envelope, where the encoder's depth limit holds.
        if (open_.size() + 1 >= size_t(BYTES_MAX_DEPTH)) return false;
        if (places == 0) return true;
        // Every place takes a byte at least.
        if (places > uint64_t(end_ - p_)) return false;
        open_.push_back(places);
        return true;
    }
    void count(uint8_t short_tag, uint8_t long_tag, uint64_t n, uint64_t short_max) {
        if (n <= short_max) {
            out_.push_back(static_cast<uint8_t>(short_tag + n));
            return;
        }
        out_.push_back(long_tag);
        while (n >= 0x80) {
            out_.push_back(static_cast<uint8_t>(n | 0x80));
            n >>= 7;
        }
        out_.push_back(static_cast<uint8_t>(n));
    }
    bool varint(uint64_t& u) {
        u = 0;
        for (int shift = 0; shift < 64 && p_ < end_; shift += 7) {
            const uint8_t b = *p_++;
            u |= uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    bool copy_varint() {
        const uint8_t* start = p_;
        uint64_t u;
        if (!varint(u)) return false;
        out_.insert(out_.end(), start, p_);
        return true;
    }
    bool copy(size_t n) {
        if (size_t(end_ - p_) < n) return false;
        out_.insert(out_.end(), p_, p_ + n);
        p_ += n;
        return true;
    }
    bool text(uint64_t n) {
        if (uint64_t(end_ - p_) < n) return false;
        const std::string_view s(reinterpret_cast<const char*>(p_), size_t(n));
        p_ += n;
        const bool tabled = !s.empty() && s.size() <= BYTES_TABLE_TEXT_MAX;
        // The content's encoder numbered a text only while its table had room; past that the
        // renumbered table could differ, so the encoder is left to it.
        if (tabled && numbers_.size() >= BYTES_TABLE_MAX) return false;
        if (tabled) {
            for (size_t i = 0; i < lead_count_; ++i)
                if (leads_[i] == s) {
                    numbers_.push_back(uint32_t(i));
                    count(TAG_SHORT_STRING_REF, TAG_STRING_REF, i, SHORT_REF_MAX);
                    return true;
                }
            if (next_ >= BYTES_TABLE_MAX) return false;
            numbers_.push_back(uint32_t(next_++));
        }
        count(TAG_SHORT_STRING, TAG_STRING, s.size(), SHORT_STRING_MAX);
        out_.insert(out_.end(), s.begin(), s.end());
        return true;
    }
    bool ref(uint64_t n) {
        if (n >= numbers_.size()) return false;
        count(TAG_SHORT_STRING_REF, TAG_STRING_REF, numbers_[size_t(n)], SHORT_REF_MAX);
        return true;
    }
};

}  // namespace

bool encode_bytes_enveloped(std::string_view lead_key, std::string_view lead_text, std::string_view content_key,
                            std::span<const uint8_t> content, std::vector<uint8_t>& out) {
    out.clear();
    if (content.size() < 2 || content[0] != BYTES_FORMAT_VERSION || lead_key == content_key) return false;
    if (!is_valid_utf8(lead_key) || !is_valid_utf8(lead_text) || !is_valid_utf8(content_key)) return false;
    out.reserve(content.size() + lead_key.size() + lead_text.size() + content_key.size() + 8);
    out.push_back(BYTES_FORMAT_VERSION);
    out.push_back(TAG_SHORT_DICTIONARY + 2);
    Reseater reseat(content.subspan(1), out);
    reseat.lead(lead_key);
    reseat.lead(lead_text);
    reseat.lead(content_key);
    if (reseat.run()) return true;
    out.clear();
    return false;
}

BytesEncodeResult encode_bytes(const Variant& value) {
    BytesEncodeResult r;
    r.bytes.reserve(256);
    BytesEncodeInfo info = encode_bytes_append(value, r.bytes);
    if (!info.ok()) r.error = std::move(info.error);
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
