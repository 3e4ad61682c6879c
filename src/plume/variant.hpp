#pragma once
// The one value type of the game: open keyed records and lists of them.
// Array and Dictionary are handles: copying one shares the data; duplicate() copies it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "plume/math.hpp"

namespace plume {

class Variant;
class HashedKey;
struct DeepRefill;

// Base of reference-counted engine objects that can sit inside a Variant (nodes, textures).
class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object() = default;
    virtual std::string class_name() const { return "Object"; }
};
using ObjectRef = std::shared_ptr<Object>;

class Array {
public:
    Array();
    Array(std::initializer_list<Variant> items);

    size_t size() const;
    bool empty() const;
    Variant& operator[](size_t i);
    const Variant& operator[](size_t i) const;
    // Out-of-range reads give `fallback` instead of failing.
    Variant get(int64_t i, const Variant& fallback) const;
    const Variant& get(int64_t i) const;
    void push_back(Variant v);
    void append(Variant v);
    void append_array(const Array& other);
    void insert(size_t i, Variant v);
    void remove_at(size_t i);
    // Removes the first item equal to v; true when one was removed.
    bool erase(const Variant& v);
    void clear();
    void resize(size_t n);
    bool has(const Variant& v) const;
    int64_t find(const Variant& v, int64_t from = 0) const;
    int64_t count(const Variant& v) const;
    Variant pop_back();
    Variant pop_front();
    const Variant& front() const;
    const Variant& back() const;
    void reverse();
    void sort();  // by Variant ordering (numbers, then text)
    void sort_custom(const std::function<bool(const Variant&, const Variant&)>& less);
    Array slice(int64_t begin, int64_t end) const;
    Array duplicate(bool deep = false) const;

    std::vector<Variant>& items();
    const std::vector<Variant>& items() const;
    std::vector<Variant>::iterator begin();
    std::vector<Variant>::iterator end();
    std::vector<Variant>::const_iterator begin() const;
    std::vector<Variant>::const_iterator end() const;

    bool same_as(const Array& other) const { return data_ == other.data_; }
    bool operator==(const Array& other) const;
    size_t hash() const;

private:
    std::shared_ptr<std::vector<Variant>> data_;
    friend struct DeepRefill;
};

class Dictionary {
public:
    struct Entry;
    Dictionary();
    Dictionary(std::initializer_list<std::pair<Variant, Variant>> items);
    // An empty record with room for n entries in the one allocation that holds the record itself:
    // for readers and writers that know the count up front.
    static Dictionary with_room(size_t n);

    size_t size() const;
    bool empty() const;
    // Room for n entries, so a record built key by key grows once.
    void reserve(size_t n);
    bool has(const Variant& key) const;
    // The value for key, or `fallback` when absent (never inserts).
    Variant get(const Variant& key, const Variant& fallback) const;
    const Variant& get(const Variant& key) const;
    // Inserts null when absent, like a map.
    Variant& operator[](const Variant& key);
    // The same, moving the key in when it is inserted (readers building records key by key).
    Variant& operator[](Variant&& key);
    void set(const Variant& key, Variant value);
    bool erase(const Variant& key);
    void clear();
    Array keys() const;
    Array values() const;
    // Adds the keys of other; existing keys are overwritten only when `overwrite`.
    void merge(const Dictionary& other, bool overwrite = false);
    Dictionary duplicate(bool deep = false) const;
    // Pointer to the value or nullptr; valid until the next insert or erase.
    const Variant* find(const Variant& key) const;
    Variant* find(const Variant& key);

    // Typed reads: a missing key gives `fallback`, and so does a value the kind cannot be read
    // from. get_string reads as as_text (text only); get_bool, get_int and get_float convert as
    // Variant's as_* do (JSON's numbers are all floats: an int reads one cut toward zero);
    // get_point reads as as_point.
    std::string get_string(const Variant& key, std::string_view fallback = {}) const;
    bool get_bool(const Variant& key, bool fallback = false) const;
    int64_t get_int(const Variant& key, int64_t fallback = 0) const;
    double get_float(const Variant& key, double fallback = 0.0) const;
    Vector2 get_point(const Variant& key, Vector2 fallback = {}) const;

    // The same with a key whose hash was worked out once (see HashedKey).
    bool has(const HashedKey& key) const;
    Variant get(const HashedKey& key, const Variant& fallback) const;
    const Variant& get(const HashedKey& key) const;
    Variant& operator[](const HashedKey& key);
    void set(const HashedKey& key, Variant value);
    const Variant* find(const HashedKey& key) const;
    Variant* find(const HashedKey& key);

    // Ordered iteration by position: the body may change values (and even add keys: those are
    // visited too); erasing during iteration is not supported.
    class const_iterator;
    const_iterator begin() const;
    const_iterator end() const;
    const Variant& key_at(size_t i) const;
    const Variant& value_at(size_t i) const;
    Variant& value_at(size_t i);

    // Appends key with a null value unless it is already present: the new value's slot, or nullptr
    // for a key already held (readers that refuse duplicate keys).
    Variant* insert_new(Variant&& key);
    // The same with a key whose hash was worked out once (readers meeting the same keys often).
    Variant* insert_new(const HashedKey& key);

    // Changes whenever an entry is added or removed: a position found by `position` names the same
    // entry (value_at) for as long as the layout stays the same.
    uint32_t layout() const;
    // The entry position of key, or -1 when absent.
    long position(const HashedKey& key) const;

    // Asks the processor for the record's table and entries before several of its keys are read:
    // a loop over many records asks for one a few records ahead, and for the record's own header
    // (which the first reads) a few further.
    void prefetch() const;
    void prefetch_header() const { __builtin_prefetch(data_.get()); }

    bool same_as(const Dictionary& other) const { return data_ == other.data_; }
    // Names the shared record: equal for two handles exactly when same_as holds.
    const void* identity() const { return data_.get(); }
    bool operator==(const Dictionary& other) const;
    size_t hash() const;

private:
    struct Impl;
    std::shared_ptr<Impl> data_;
    explicit Dictionary(std::shared_ptr<Impl> data) : data_(std::move(data)) {}
    // A new record holding the same entries, their cached hashes and lookup table (no rehashing).
    friend Dictionary copy_dictionary_entries(const Dictionary& d);
    // The same with nested lists and records copied too, each entry built once (depth: of d).
    friend Dictionary deep_copy_dictionary(const Dictionary& d, int depth);
    friend struct DeepRefill;
};

// The same as from.duplicate(true), built in the storage of `spare` (a record being thrown away)
// wherever nothing else holds it: texts keep their buffers, lists and records their room, so a copy
// of the same shape allocates next to nothing. Parts of `spare` held elsewhere are left untouched.
Dictionary deep_copy_reusing(const Dictionary& from, Dictionary&& spare);

class Variant {
public:
    enum class Type : uint8_t { NIL, BOOL, INT, FLOAT, STRING, VECTOR2, RECT2, COLOR, ARRAY, DICTIONARY, OBJECT };

    Variant() = default;
    Variant(std::nullptr_t) {}
    Variant(bool v) : v_(v) {}
    Variant(int v) : v_(int64_t{v}) {}
    Variant(unsigned v) : v_(int64_t{v}) {}
    Variant(long v) : v_(int64_t{v}) {}
    Variant(long long v) : v_(int64_t{v}) {}
    Variant(unsigned long v) : v_(static_cast<int64_t>(v)) {}
    Variant(unsigned long long v) : v_(static_cast<int64_t>(v)) {}
    Variant(float v) : v_(double{v}) {}
    Variant(double v) : v_(v) {}
    Variant(const char* v) : v_(std::in_place_type<std::string>, v) {}
    Variant(std::string v) : v_(std::move(v)) {}
    Variant(std::string_view v) : v_(std::in_place_type<std::string>, v) {}
    Variant(Vector2 v) : v_(v) {}
    Variant(Rect2 v) : v_(v) {}
    Variant(Color v) : v_(v) {}
    Variant(Array v) : v_(std::move(v)) {}
    Variant(Dictionary v) : v_(std::move(v)) {}
    Variant(ObjectRef v) : v_(std::move(v)) {}
    template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
    Variant(std::shared_ptr<T> v) : v_(ObjectRef(std::move(v))) {}

    // A float or a point written over the same kind stays in place: hot records rewrite their
    // timers and positions every frame. Other kinds (an int stays an int) take the usual path.
    template <class T, std::enable_if_t<std::is_same_v<T, double> || std::is_same_v<T, Vector2>, int> = 0>
    Variant& operator=(T v) {
        if (T* held = std::get_if<T>(&v_)) *held = v;
        else v_.template emplace<T>(v);
        return *this;
    }

    Type type() const { return static_cast<Type>(v_.index()); }
    static const char* type_name(Type t);
    bool is_null() const { return type() == Type::NIL; }
    bool is_bool() const { return type() == Type::BOOL; }
    bool is_int() const { return type() == Type::INT; }
    bool is_float() const { return type() == Type::FLOAT; }
    bool is_number() const { return is_int() || is_float(); }
    bool is_string() const { return type() == Type::STRING; }
    bool is_vector2() const { return type() == Type::VECTOR2; }
    bool is_rect2() const { return type() == Type::RECT2; }
    bool is_color() const { return type() == Type::COLOR; }
    bool is_array() const { return type() == Type::ARRAY; }
    bool is_dictionary() const { return type() == Type::DICTIONARY; }
    bool is_object() const { return type() == Type::OBJECT; }

    // Conversions read a value leniently: numbers convert between kinds (float to int cuts
    // toward zero), bools count as 0/1, numeric text parses; anything else gives `fallback`.
    bool as_bool(bool fallback = false) const;
    int64_t as_int(int64_t fallback = 0) const;
    double as_float(double fallback = 0.0) const;
    // The text itself for a String, else the readable text form.
    std::string as_string() const;
    // The text of a String; `fallback` for any other kind.
    std::string as_text(std::string_view fallback = {}) const;
    Vector2 as_vector2(Vector2 fallback = {}) const;
    // A point as records hold one: a Vector2, or the first two numbers of a list of at least two
    // ([x, y], as JSON holds points).
    Vector2 as_point(Vector2 fallback = {}) const;
    Rect2 as_rect2(Rect2 fallback = {}) const;
    Color as_color(Color fallback = Color()) const;
    // A handle to the held container, or a new empty one for any other kind.
    Array as_array() const;
    Dictionary as_dictionary() const;
    ObjectRef as_object() const;
    template <class T>
    std::shared_ptr<T> as() const {
        return std::dynamic_pointer_cast<T>(as_object());
    }

    // Direct access; the kind must match (checked in debug builds by std::get).
    const std::string& str() const { return std::get<std::string>(v_); }
    bool boolean() const { return std::get<bool>(v_); }
    int64_t integer() const { return std::get<int64_t>(v_); }
    double real() const { return std::get<double>(v_); }
    const Array& arr() const { return std::get<Array>(v_); }
    const Dictionary& dict() const { return std::get<Dictionary>(v_); }

    // Truthiness as the game script sees it: null, false, 0, 0.0, "", empty containers,
    // the zero vector/rect and a null object are false.
    bool booleanize() const;
    explicit operator bool() const = delete;  // say as_bool() or booleanize()

    // Deep equality; int and float compare by value (5 == 5.0), other kinds must match.
    bool operator==(const Variant& o) const;
    bool operator!=(const Variant& o) const { return !(*this == o); }
    // Strict identity for dictionary keys: kinds must match (int 5 and "5" and 5.0 differ).
    bool key_equals(const Variant& o) const;
    size_t hash() const;
    // A total order for sorting: numbers by value, then text, then by kind.
    bool operator<(const Variant& o) const;

    // Readable text form for logs and test failures.
    std::string to_string() const;

    Variant duplicate(bool deep = false) const;

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, Vector2, Rect2, Color, Array, Dictionary,
                 ObjectRef>
        v_;
    // The conversions of as_bool and as_float for the kinds their inline reads do not take.
    bool convert_bool(bool fallback) const;
    int64_t convert_int(int64_t fallback) const;
    double convert_float(double fallback) const;
    bool truthiness() const;
    friend struct DeepRefill;
};

// A dictionary key with its hash worked out once: for the fixed keys that hot code reads out of
// every record each frame. It stands wherever a key Variant does.
class HashedKey {
public:
    explicit HashedKey(Variant key) : key_(std::move(key)), hash_(key_.hash()) {}
    explicit HashedKey(const char* text) : HashedKey(Variant(text)) {}
    const Variant& variant() const { return key_; }
    size_t hash() const { return hash_; }
    operator const Variant&() const { return key_; }

private:
    Variant key_;
    size_t hash_;
};

// Equal texts, compared in whole words (the last one overlapping) without a call: dictionary keys
// are short and hot reads compare one each.
inline bool same_key_text(std::string_view x, std::string_view y) {
    const size_t n = x.size();
    if (n != y.size()) return false;
    const char *p = x.data(), *q = y.data();
    const auto word64 = [](const char* at) {
        uint64_t w;
        std::memcpy(&w, at, sizeof w);
        return w;
    };
    const auto word32 = [](const char* at) {
        uint32_t w;
        std::memcpy(&w, at, sizeof w);
        return w;
    };
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8)
            if (word64(p + i) != word64(q + i)) return false;
        return word64(p + n - 8) == word64(q + n - 8);
    }
    if (n >= 4) return word32(p) == word32(q) && word32(p + n - 4) == word32(q + n - 4);
    for (size_t i = 0; i < n; ++i)
        if (p[i] != q[i]) return false;
    return true;
}

struct Dictionary::Entry {
    Variant key;
    Variant value;
    size_t hash = 0;  // of the key, so a search compares numbers before keys
};

// A record's entries, in order: a vector whose first storage may lie right behind the record in
// its own allocation (Dictionary::with_room), which it then never frees.
class DictionaryEntries {
public:
    using Entry = Dictionary::Entry;
    DictionaryEntries() = default;
    DictionaryEntries(const DictionaryEntries& other) { *this = other; }
    DictionaryEntries& operator=(const DictionaryEntries& other);
    ~DictionaryEntries();

    // Takes `capacity` entries of uninitialised storage that outlives this list; only while empty.
    void adopt(Entry* storage, size_t capacity) {
        data_ = storage;
        capacity_ = static_cast<uint32_t>(capacity);
        owned_ = false;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Entry& operator[](size_t i) { return data_[i]; }
    const Entry& operator[](size_t i) const { return data_[i]; }
    Entry& back() { return data_[size_ - 1]; }
    Entry* begin() { return data_; }
    Entry* end() { return data_ + size_; }
    const Entry* begin() const { return data_; }
    const Entry* end() const { return data_ + size_; }

    void reserve(size_t n) {
        if (n > capacity_) grow_to(n);
    }
    // Builds the entry in place at the end.
    template <class... Args>
    Entry& emplace_back(Args&&... args) {
        if (size_ == capacity_) grow_to(capacity_ < 4 ? 4 : size_t{capacity_} * 2);
        Entry* e = ::new (static_cast<void*>(data_ + size_)) Entry{std::forward<Args>(args)...};
        ++size_;
        return *e;
    }
    // A new entry of key with a null value, built where it stays.
    template <class Key>
    Entry& emplace_key(Key&& key, size_t hash) {
        if (size_ == capacity_) grow_to(capacity_ < 4 ? 4 : size_t{capacity_} * 2);
        Entry* e = ::new (static_cast<void*>(data_ + size_)) Entry{std::forward<Key>(key), Variant(), hash};
        ++size_;
        return *e;
    }
    void push_back(Entry&& e) { emplace_back(std::move(e.key), std::move(e.value), e.hash); }
    void push_back(const Entry& e) { emplace_back(e.key, e.value, e.hash); }
    void erase(Entry* at);
    void clear();
    // Shrinks from the end, or grows with null keys and values (for refills that overwrite each entry).
    void resize(size_t n);

private:
    void grow_to(size_t capacity);

    Entry* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
    bool owned_ = true;
};

// Visible here so the hot accessors inline.
struct Dictionary::Impl {
    DictionaryEntries entries;
    std::vector<uint32_t> slots;  // entry position + 1, 0 = empty; a power of two, at most half full
    uint32_t layout = 0;          // counts additions and removals of entries

    // Where a hash starts its search in the table.
    static size_t spread(size_t h) { return (h * 0x9E3779B97F4A7C15ULL) >> 29; }
    // key_equals, with the text keys of hot reads compared in place.
    static bool same_key(const Variant& a, const Variant& b) {
        if (a.is_string() && b.is_string()) return same_key_text(a.str(), b.str());
        return a.key_equals(b);
    }

    long lookup(const Variant& key) const { return lookup(key, key.hash()); }
    long lookup(const Variant& key, size_t h) const;
    void place(size_t i);
    void rebuild_index();
    Variant& insert(Variant key, size_t h, Variant value);
    Variant* find(const Variant& key, size_t h);
    Variant& slot(const Variant& key, size_t h);
    Variant& slot(Variant&& key, size_t h);
    void set(const Variant& key, size_t h, Variant value);
    // Adds key with a null value unless held: the value's slot, or nullptr.
    template <class Key>
    Variant* append_new(Key&& key, size_t h);
};

inline long Dictionary::Impl::lookup(const Variant& key, size_t h) const {
    if (slots.empty()) {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].hash == h && same_key(entries[i].key, key)) return static_cast<long>(i);
        return -1;
    }
    const size_t mask = slots.size() - 1;
    for (size_t s = spread(h) & mask;; s = (s + 1) & mask) {
        const uint32_t p = slots[s];
        if (p == 0) return -1;
        const Entry& e = entries[p - 1];
        if (e.hash == h && same_key(e.key, key)) return static_cast<long>(p - 1);
    }
}
inline Variant* Dictionary::Impl::find(const Variant& key, size_t h) {
    const long i = lookup(key, h);
    return i < 0 ? nullptr : &entries[static_cast<size_t>(i)].value;
}
inline bool Dictionary::has(const HashedKey& key) const { return data_->find(key.variant(), key.hash()) != nullptr; }
inline const Variant* Dictionary::find(const HashedKey& key) const { return data_->find(key.variant(), key.hash()); }
inline Variant* Dictionary::find(const HashedKey& key) { return data_->find(key.variant(), key.hash()); }

inline void Dictionary::prefetch() const {
    auto lines = [](const void* from, size_t bytes) {
        const uintptr_t end = reinterpret_cast<uintptr_t>(from) + bytes;
        for (uintptr_t at = reinterpret_cast<uintptr_t>(from) & ~uintptr_t(63); at < end; at += 64)
            __builtin_prefetch(reinterpret_cast<const void*>(at));
    };
    const Impl& d = *data_;
    lines(d.slots.data(), d.slots.size() * sizeof(uint32_t));
    lines(d.entries.begin(), d.entries.size() * sizeof(Entry));
}

inline uint32_t Dictionary::layout() const { return data_->layout; }
inline long Dictionary::position(const HashedKey& key) const { return data_->lookup(key.variant(), key.hash()); }

inline size_t Dictionary::size() const { return data_->entries.size(); }
inline bool Dictionary::empty() const { return data_->entries.empty(); }
inline const Variant& Dictionary::key_at(size_t i) const { return data_->entries[i].key; }
inline const Variant& Dictionary::value_at(size_t i) const { return data_->entries[i].value; }
inline Variant& Dictionary::value_at(size_t i) { return data_->entries[i].value; }

// Hot records hold floats, bools and points: those read without a call.
inline bool Variant::as_bool(bool fallback) const {
    if (const bool* b = std::get_if<bool>(&v_)) return *b;
    return convert_bool(fallback);
}
inline bool Variant::booleanize() const {
    if (const bool* b = std::get_if<bool>(&v_)) return *b;
    return truthiness();
}
inline int64_t Variant::as_int(int64_t fallback) const {
    if (const int64_t* i = std::get_if<int64_t>(&v_)) return *i;
    return convert_int(fallback);
}
inline double Variant::as_float(double fallback) const {
    if (const double* d = std::get_if<double>(&v_)) return *d;
    return convert_float(fallback);
}
inline Vector2 Variant::as_vector2(Vector2 fallback) const {
    const Vector2* p = std::get_if<Vector2>(&v_);
    return p ? *p : fallback;
}

inline Variant& Array::operator[](size_t i) { return (*data_)[i]; }
inline const Variant& Array::operator[](size_t i) const { return (*data_)[i]; }
inline size_t Array::size() const { return data_->size(); }
inline bool Array::empty() const { return data_->empty(); }
inline std::vector<Variant>& Array::items() { return *data_; }
inline const std::vector<Variant>& Array::items() const { return *data_; }

class Dictionary::const_iterator {
public:
    const_iterator(const Dictionary* d, size_t i) : d_(d), i_(i) {}
    std::pair<const Variant&, const Variant&> operator*() const { return {d_->key_at(i_), d_->value_at(i_)}; }
    const_iterator& operator++() {
        ++i_;
        return *this;
    }
    // Compares against the live size so keys added inside the loop are visited.
    bool operator!=(const const_iterator&) const { return i_ < d_->size(); }
    bool operator==(const const_iterator& o) const { return !(*this != o); }

private:
    const Dictionary* d_;
    size_t i_;
};

std::string to_string(const Variant& v);
void PrintTo(const Variant& v, std::ostream* os);  // gtest
void PrintTo(const Array& v, std::ostream* os);
void PrintTo(const Dictionary& v, std::ostream* os);

// Shortest text that reads back as the same double ("0.1", "2.5", "3").
std::string format_real(double v);

struct VariantHash {
    size_t operator()(const Variant& v) const { return v.hash(); }
};
struct VariantKeyEq {
    bool operator()(const Variant& a, const Variant& b) const { return a.key_equals(b); }
};

}  // namespace plume
