/*
 * Carries out the run-time value type and its array and dictionary containers: comparing, hashing,
 * copying, converting and printing them. Arrays and dictionaries hold their storage through shared
 * pointers, so a change made through one handle shows through the others, and duplicate() is the
 * way to get separate storage. A dictionary keeps its entries in insertion order, with the key's
 * hash beside each; once it outgrows linear search, a table of positions is kept in step with
 * them. Code that adds, removes or shifts entries therefore has to update that table and the
 * layout counter as well. Comparing, copying and printing recurse through nested containers and
 * carry a depth that bounds them.
 */
#include "plume/variant.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ostream>

namespace plume {

namespace {

// Deep comparisons and copies stop here so a record that contains itself cannot overflow the stack.
constexpr int MAX_DEPTH = 1024;

// The shifts of seed make the result depend on the order of mixing, so [1, 2] and [2, 1] hash
// differently in Array::hash. Dictionary::hash has to add its entries up instead.
inline size_t hash_combine(size_t seed, size_t v) {
    return seed ^ (v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// The getters that return a reference need something to refer to on a miss. This one null outlives
// the containers, so such a reference does not dangle when the container goes.
const Variant& null_variant() {
    static const Variant v;
    return v;
}

bool deep_equal(const Variant& a, const Variant& b, int depth);

// Shared storage settles the question at once, which also makes an array that contains itself
// equal to itself. Two separate arrays still unequal in storage past MAX_DEPTH count as different.
// The shortcut has one visible effect: an array holding NaN equals itself, but not its duplicate.
bool array_equal(const Array& a, const Array& b, int depth) {
    if (a.same_as(b)) return true;
    if (a.size() != b.size() || depth > MAX_DEPTH) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!deep_equal(a[i], b[i], depth + 1)) return false;
    return true;
}

// Entry order plays no part: each key of a is looked up in b. Keys are unique within a dictionary,
// so with equal sizes this one direction is enough and b need not be walked too.
bool dict_equal(const Dictionary& a, const Dictionary& b, int depth) {
    if (a.same_as(b)) return true;
    if (a.size() != b.size() || depth > MAX_DEPTH) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const Variant* other = b.find(a.key_at(i));
        if (!other || !deep_equal(a.value_at(i), *other, depth + 1)) return false;
    }
    return true;
}

// An int and a float compare by value, so 1 equals 1.0; other values of different types are never
// equal. Dictionary keys follow the stricter key_equals.
bool deep_equal(const Variant& a, const Variant& b, int depth) {
    using T = Variant::Type;
    if (a.is_number() && b.is_number()) {
        // Two ints must not go through double, which has 53 bits of precision: 9007199254740992
        // and 9007199254740993 would come out equal.
        if (a.is_int() && b.is_int()) return a.as_int() == b.as_int();
        return a.as_float() == b.as_float();
    }
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case T::NIL: return true;
        case T::BOOL: return a.as_bool() == b.as_bool();
        case T::STRING: return a.str() == b.str();
        case T::VECTOR2: return a.as_vector2() == b.as_vector2();
        case T::RECT2: return a.as_rect2() == b.as_rect2();
        case T::COLOR: return a.as_color() == b.as_color();
        case T::ARRAY: return array_equal(a.arr(), b.arr(), depth);
        case T::DICTIONARY: return dict_equal(a.dict(), b.dict(), depth);
        // Objects are equal by identity, not by content: both handles must point at the same one.
        case T::OBJECT: return a.as_object() == b.as_object();
        default: return false;
    }
}

// Without a precision, to_chars writes the shortest text that reads back as the same float, so
// 0.1f gives 0.1. That text always fits 32 bytes, hence no check of the error code.
std::string float_text(float v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Only quotes and backslashes are escaped; a line break is written as it is.
void quote_into(std::string& out, const std::string& s) {
    out += '"';
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

void text_into(std::string& out, const Variant& v, bool quoted, int depth);

// The quoted flag matters for strings alone. Nested items are always passed true, so the string hi
// prints bare by itself but as ["hi"] inside an array, where a comma in the text could otherwise
// be taken for a separator. The limit of 64 levels keeps the text of a record that contains itself
// finite.
void text_into(std::string& out, const Variant& v, bool quoted, int depth) {
    using T = Variant::Type;
    if (depth > 64) {
        out += "...";
        return;
    }
    switch (v.type()) {
        case T::NIL: out += "<null>"; break;
        case T::BOOL: out += v.as_bool() ? "true" : "false"; break;
        case T::INT: out += std::to_string(v.as_int()); break;
        case T::FLOAT: {
            const double d = v.as_float();
            std::string t = format_real(d);
            // A whole float would print like an int: 3.0 comes out of format_real as 3 and gets
            // its ".0" here. Text with a point or an exponent, such as 1e+20, already shows what
            // it is, and "inf" and "nan" are left alone.
            if (std::isfinite(d) && t.find_first_of(".e") == std::string::npos) t += ".0";
            out += t;
            break;
        }
        case T::STRING:
            if (quoted) quote_into(out, v.str());
            else out += v.str();
            break;
        case T::VECTOR2: {
            const Vector2 p = v.as_vector2();
            // Components use float_text and get no ".0", so this prints as (1, 2).
            out += "(" + float_text(p.x) + ", " + float_text(p.y) + ")";
            break;
        }
        case T::RECT2: {
            const Rect2 r = v.as_rect2();
            out += "[P: (" + float_text(r.position.x) + ", " + float_text(r.position.y) + "), S: (" +
                   float_text(r.size.x) + ", " + float_text(r.size.y) + ")]";
            break;
        }
        case T::COLOR: {
            const Color c = v.as_color();
            out +=
                "(" + float_text(c.r) + ", " + float_text(c.g) + ", " + float_text(c.b) + ", " + float_text(c.a) + ")";
            break;
        }
        case T::ARRAY: {
            const Array& a = v.arr();
            out += '[';
            for (size_t i = 0; i < a.size(); ++i) {
                if (i) out += ", ";
                text_into(out, a[i], true, depth + 1);
            }
            out += ']';
            break;
        }
        case T::DICTIONARY: {
            const Dictionary& d = v.dict();
            if (d.empty()) {
                out += "{ }";
                break;
            }
            out += "{ ";
            for (size_t i = 0; i < d.size(); ++i) {
                if (i) out += ", ";
                text_into(out, d.key_at(i), true, depth + 1);
                out += ": ";
                text_into(out, d.value_at(i), true, depth + 1);
            }
            out += " }";
            break;
        }
        case T::OBJECT: {
            const ObjectRef o = v.as_object();
            out += o ? "<" + o->class_name() + ">" : "<null object>";
            break;
        }
    }
}

Variant duplicate_value(const Variant& v, bool deep, int depth);

// Makes a new outer array. When shallow, nested containers stay shared with the source; when deep,
// arrays and dictionaries are copied in turn, but objects are shared either way.
Array duplicate_array(const Array& a, bool deep, int depth) {
    Array out;
    std::vector<Variant>& items = out.items();
    items.reserve(a.size());
    for (const Variant& item : a) {
        if (deep && (item.is_array() || item.is_dictionary())) items.push_back(duplicate_value(item, true, depth + 1));
        else items.push_back(item);
    }
    return out;
}

// Copies the entries with their hashes and index rather than re-inserting every key: a deep copy
// of a save record costs a quarter of that.
Dictionary duplicate_dict(const Dictionary& d, bool deep, int depth) {
    return deep ? deep_copy_dictionary(d, depth) : copy_dictionary_entries(d);
}

// Past MAX_DEPTH a null takes the place of the value, so a deep copy of a record that contains
// itself comes to an end instead of recursing forever. Plain values are returned as they are.
Variant duplicate_value(const Variant& v, bool deep, int depth) {
    if (depth > MAX_DEPTH) return Variant();
    if (v.is_array()) return duplicate_array(v.arr(), deep, depth);
    if (v.is_dictionary()) return duplicate_dict(v.dict(), deep, depth);
    return v;
}

}  // namespace

// NaN and the infinities are spelled out here so that their text does not depend on the library or
// on the sign bit of a NaN. Other values get the shortest text that reads back as the same double,
// at most 24 characters, well within the buffer.
std::string format_real(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// ---- Array ----

Array::Array() : data_(std::make_shared<std::vector<Variant>>()) {}
Array::Array(std::initializer_list<Variant> items) : data_(std::make_shared<std::vector<Variant>>(items)) {}
// A negative index is out of range and gives the fallback; it does not count from the end as it
// does in slice().
Variant Array::get(int64_t i, const Variant& fallback) const {
    return (i >= 0 && static_cast<size_t>(i) < data_->size()) ? (*data_)[i] : fallback;
}
// The reference points into the storage, so it must not be kept across a call that adds, removes
// or reorders items.
const Variant& Array::get(int64_t i) const {
    return (i >= 0 && static_cast<size_t>(i) < data_->size()) ? (*data_)[i] : null_variant();
}
void Array::push_back(Variant v) { data_->push_back(std::move(v)); }
void Array::append(Variant v) { data_->push_back(std::move(v)); }
// A vector may not be given its own range to insert, because making room can move the very items
// being read. An array appended to itself is copied first: [1, 2] becomes [1, 2, 1, 2].
void Array::append_array(const Array& other) {
    if (same_as(other)) {
        const std::vector<Variant> copy = *other.data_;
        data_->insert(data_->end(), copy.begin(), copy.end());
    } else {
        data_->insert(data_->end(), other.begin(), other.end());
    }
}
// An index past the end appends: insert(9, v) on three items puts v at index 3.
void Array::insert(size_t i, Variant v) { data_->insert(data_->begin() + std::min(i, data_->size()), std::move(v)); }
void Array::remove_at(size_t i) {
    if (i < data_->size()) data_->erase(data_->begin() + i);
}
// Removes the first match only. Matching is by ==, so erasing 1 also takes out a 1.0 that comes
// first.
bool Array::erase(const Variant& v) {
    const int64_t i = find(v);
    if (i < 0) return false;
    remove_at(static_cast<size_t>(i));
    return true;
}
void Array::clear() { data_->clear(); }
void Array::resize(size_t n) { data_->resize(n); }
bool Array::has(const Variant& v) const { return find(v) >= 0; }
// A negative start counts as 0, and a start past the end finds nothing. Nested containers are
// compared by content, which can make each step costly.
int64_t Array::find(const Variant& v, int64_t from) const {
    for (size_t i = static_cast<size_t>(std::max<int64_t>(from, 0)); i < data_->size(); ++i)
        if ((*data_)[i] == v) return static_cast<int64_t>(i);
    return -1;
}
int64_t Array::count(const Variant& v) const {
    return std::count_if(data_->begin(), data_->end(), [&](const Variant& x) { return x == v; });
}
Variant Array::pop_back() {
    if (data_->empty()) return {};
    Variant v = std::move(data_->back());
    data_->pop_back();
    return v;
}
// Taking from the front shifts every remaining item down, so the cost grows with the length,
// unlike pop_back. An empty array gives null in both.
Variant Array::pop_front() {
    if (data_->empty()) return {};
    Variant v = std::move(data_->front());
    data_->erase(data_->begin());
    return v;
}
const Variant& Array::front() const { return data_->empty() ? null_variant() : data_->front(); }
const Variant& Array::back() const { return data_->empty() ? null_variant() : data_->back(); }
void Array::reverse() { std::reverse(data_->begin(), data_->end()); }
// Mixed types are allowed: Variant::operator< puts them in groups. Items that compare equal keep
// their order.
void Array::sort() { std::stable_sort(data_->begin(), data_->end()); }
// less must be a strict order, giving false for two equal items, and must not change this array
// while it is being sorted; the standard sort is undefined otherwise.
void Array::sort_custom(const std::function<bool(const Variant&, const Variant&)>& less) {
    std::stable_sort(data_->begin(), data_->end(), less);
}
// Negative bounds count from the end, then both are clamped to the array. With five items,
// slice(1, -1) turns e into 4 and gives items 1 to 3, while slice(-2, 9) gives the last two. A
// start at or past the end bound gives an empty array. Nested containers stay shared.
Array Array::slice(int64_t b, int64_t e) const {
    const int64_t n = static_cast<int64_t>(size());
    if (b < 0) b += n;
    if (e < 0) e += n;
    b = std::clamp<int64_t>(b, 0, n);
    e = std::clamp<int64_t>(e, 0, n);
    Array out;
    for (int64_t i = b; i < e; ++i) out.push_back((*data_)[i]);
    return out;
}
Array Array::duplicate(bool deep) const { return duplicate_array(*this, deep, 0); }
std::vector<Variant>::iterator Array::begin() { return data_->begin(); }
std::vector<Variant>::iterator Array::end() { return data_->end(); }
std::vector<Variant>::const_iterator Array::begin() const { return data_->begin(); }
std::vector<Variant>::const_iterator Array::end() const { return data_->end(); }
bool Array::operator==(const Array& other) const { return array_equal(*this, other, 0); }
size_t Array::hash() const {
    size_t h = 0xa11a7;
    for (const Variant& v : *data_) h = hash_combine(h, v.hash());
    return h;
}

// ---- Dictionary ----

// Small records are searched linearly by cached key hash; past this size an open-addressing table
// of entry positions is kept beside them. Game records (enemies, save data) mostly have 15-60 keys
// and are read every frame, so the table starts early.
constexpr size_t DICT_INDEX_THRESHOLD = 8;

// Linear probing: start at the hash's slot and step on, wrapping round, until a free one turns up.
// The mask works because the table's size is a power of two, and the loop ends because the table
// is at most half full. Slots hold the position plus one, so entry 0 is stored as 1 and 0 means
// free.
void Dictionary::Impl::place(size_t i) {
    const size_t mask = slots.size() - 1;
    size_t s = spread(entries[i].hash) & mask;
    while (slots[s] != 0) s = (s + 1) & mask;
    slots[s] = static_cast<uint32_t>(i + 1);
}
// Discards the table and builds it from the entries' cached hashes. Up to 8 entries leave it
// empty; 9 to 16 get 32 slots, and 17 need 34, so the size doubles to 64. Must run whenever
// entries change position.
void Dictionary::Impl::rebuild_index() {
    slots.clear();
    if (entries.size() <= DICT_INDEX_THRESHOLD) return;
    size_t cap = 32;
    while (cap < entries.size() * 2) cap *= 2;
    slots.assign(cap, 0);
    for (size_t i = 0; i < entries.size(); ++i) place(i);
}
// The key must not be present yet and h must be its hash; neither is checked here. The new entry
// goes last. On the ninth entry slots is still empty, so 18 > 0 triggers the first build. The
// returned reference holds until the entries next move.
Variant& Dictionary::Impl::insert(Variant key, size_t h, Variant value) {
    entries.emplace_back(std::move(key), std::move(value), h);
    ++layout;
    if (entries.size() > DICT_INDEX_THRESHOLD) {
        if (entries.size() * 2 > slots.size()) rebuild_index();
        else place(entries.size() - 1);
    }
    return entries.back().value;
}
// Find or add: a missing key is inserted with a null value, which the caller then writes through
// the reference.
Variant& Dictionary::Impl::slot(const Variant& key, size_t h) {
    Variant* v = find(key, h);
    return v ? *v : insert(key, h, Variant());
}
// The key is moved from only if it has to be inserted; when it is found, the caller's key is left
// intact.
Variant& Dictionary::Impl::slot(Variant&& key, size_t h) {
    Variant* v = find(key, h);
    return v ? *v : insert(std::move(key), h, Variant());
}
// An existing entry keeps its place and its key and gets only the new value; a new key goes to the
// end.
void Dictionary::Impl::set(const Variant& key, size_t h, Variant value) {
    if (Variant* v = find(key, h)) *v = std::move(value);
    else insert(key, h, std::move(value));
}

// The self check is vital, since clear() would destroy the very entries about to be copied. Memory
// already held is used again if it is large enough, and the hashes come along, so no key is hashed
// anew.
DictionaryEntries& DictionaryEntries::operator=(const DictionaryEntries& other) {
    if (this == &other) return *this;
    clear();
    reserve(other.size_);
    for (const Entry& e : other) emplace_back(e.key, e.value, e.hash);
    return *this;
}
// A block taken over through with_room lies inside the allocation of the shared record and goes
// with it. Freeing it here would free memory that operator new never handed out, hence the owned_
// test.
DictionaryEntries::~DictionaryEntries() {
    clear();
    if (owned_) ::operator delete(data_);
}
// Moves the entries into a fresh raw block, ending the life of each old one as it goes; capacity
// must be at least size_. From then on the block is owned, even if the entries first lay behind
// the shared record. Pointers to entries are void afterwards.
void DictionaryEntries::grow_to(size_t capacity) {
    Entry* moved = static_cast<Entry*>(::operator new(capacity * sizeof(Entry)));
    for (uint32_t i = 0; i < size_; ++i) {
        ::new (static_cast<void*>(moved + i)) Entry{std::move(data_[i].key), std::move(data_[i].value), data_[i].hash};
        data_[i].~Entry();
    }
    if (owned_) ::operator delete(data_);
    data_ = moved;
    capacity_ = static_cast<uint32_t>(capacity);
    owned_ = true;
}
// Shifts the later entries down by one to keep insertion order, then destroys the spare last one.
// at must point to a live entry, not to end(). The position table knows nothing of this, so
// Dictionary::erase rebuilds it.
void DictionaryEntries::erase(Entry* at) {
    for (Entry* e = at; e + 1 != end(); ++e) *e = std::move(e[1]);
    data_[--size_].~Entry();
}
// Ends the entries but keeps the memory for the next ones.
void DictionaryEntries::clear() {
    for (uint32_t i = 0; i < size_; ++i) data_[i].~Entry();
    size_ = 0;
}
// Added entries are placeholders, a null key with hash 0; the caller has to fill in key, value and
// hash before the dictionary is searched.
void DictionaryEntries::resize(size_t n) {
    while (size_ > n) data_[--size_].~Entry();
    reserve(n);
    while (size_ < n) emplace_back(Variant(), Variant(), size_t{0});
}

namespace {

// Allocates what allocate_shared asks for (the shared record and its count) with `extra` bytes
// behind it, aligned for entries, and says where those begin.
template <class T>
struct TrailingAllocator {
    using value_type = T;
    // Plain operator new promises only the default alignment, so a type that needs more must not
    // compile here.
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    size_t extra;
    void** trail;
    TrailingAllocator(size_t extra_bytes, void** trail_at) : extra(extra_bytes), trail(trail_at) {}
    // allocate_shared converts the allocator to one for its own internal type, so both fields have
    // to be carried across or the extra room would be lost.
    template <class U>
    TrailingAllocator(const TrailingAllocator<U>& other) : extra(other.extra), trail(other.trail) {}
    // The size is rounded up to a multiple of the entry alignment before the extra bytes start:
    // with an alignment of 8, a 100-byte head becomes (100 + 7) / 8 * 8 = 104. Record and entries
    // form one block, which is freed as one.
    T* allocate(size_t n) {
        constexpr size_t align = alignof(Dictionary::Entry);
        const size_t head = (n * sizeof(T) + align - 1) / align * align;
        char* block = static_cast<char*>(::operator new(head + extra));
        *trail = block + head;
        return reinterpret_cast<T*>(block);
    }
    // Must not use trail: it points at a local of with_room, which is gone long before the record
    // is freed.
    void deallocate(T* p, size_t) { ::operator delete(p); }
    // Allocators hold no memory of their own, so a block from one may be released through another.
    template <class U>
    bool operator==(const TrailingAllocator<U>&) const {
        return true;
    }
};

}  // namespace

Dictionary::Dictionary() : data_(std::make_shared<Impl>()) {}
// Gets the record and room for n entries in a single allocation. trail is filled in while
// allocate_shared runs, so adopt() can only come after it. Growing beyond n moves the entries to a
// block of their own through grow_to.
Dictionary Dictionary::with_room(size_t n) {
    if (n == 0) return Dictionary();
    void* trail = nullptr;
    Dictionary out(std::allocate_shared<Impl>(TrailingAllocator<Impl>(n * sizeof(Entry), &trail)));
    out.data_->entries.adopt(static_cast<Entry*>(trail), n);
    return out;
}
Dictionary copy_dictionary_entries(const Dictionary& d) {
    Dictionary out;
    *out.data_ = *d.data_;
    return out;
}
// Entries are appended directly, past insert() and its upkeep of the position table, so slots must
// be copied at the end. The old table still fits because order and hashes are the same.
Dictionary deep_copy_dictionary(const Dictionary& d, int depth) {
    Dictionary out;
    const Dictionary::Impl& from = *d.data_;
    Dictionary::Impl& to = *out.data_;
    to.entries.reserve(from.entries.size());
    // Nested handles are never copied only to be replaced: each entry is built once, as it stays.
    for (const Dictionary::Entry& e : from.entries) {
        if (e.value.is_array() || e.value.is_dictionary())
            to.entries.emplace_back(e.key, duplicate_value(e.value, true, depth + 1), e.hash);
        else to.entries.push_back(e);
    }
    to.slots = from.slots;
    return out;
}
// Refills a thrown-away copy in place. A container is written into only when the spare is its one
// holder; anything else in the spare is replaced, never changed.
struct DeepRefill {
    // A value already equal to its source is left as it lies, unwritten: the spare is the record
    // another thread read last, and every write would have to take its memory back from there.
    static bool same_plain(const Variant& to, const Variant& from) {
        if (to.v_.index() != from.v_.index()) return false;
        // The type check above makes the std::get below certain to succeed. Plain values are
        // compared by bits: -0.0 is not taken for 0.0 and gets written, while a NaN with the same
        // bits is left alone. Strings and containers always answer false, as they have their own
        // paths in value().
        return std::visit(
            [&from](const auto& held) {
                using T = std::decay_t<decltype(held)>;
                const T& other = std::get<T>(from.v_);
                if constexpr (std::is_same_v<T, std::monostate>) return true;
                else if constexpr (std::is_same_v<T, std::shared_ptr<Object>>) return held == other;
                else if constexpr (std::is_trivially_copyable_v<T>) return std::memcmp(&held, &other, sizeof(T)) == 0;
                else return false;
            },
            to.v_);
    }

    // Assigning into the existing string lets it use its buffer again when the text fits.
    static void text(std::string& to, const std::string& from) {
        if (to != from) to = from;
    }

    // Asks for what a value points at ahead of reaching it: a save snapshot walks two trees that have
    // gone cold since the last save, and one miss at a time would dominate the walk.
    static void prefetch(const Variant& v) {
        // Only a hint to the processor, with no effect on the result. It fetches a string's
        // characters or a container's shared record; other values are compared without following a
        // pointer.
        if (const auto* held = std::get_if<std::string>(&v.v_)) __builtin_prefetch(held->data());
        else if (const auto* list = std::get_if<Array>(&v.v_)) __builtin_prefetch(list->data_.get());
        else if (const auto* record = std::get_if<Dictionary>(&v.v_)) __builtin_prefetch(record->data_.get());
    }
    // While item i is handled, what item i + 4 points at is requested; the last four items of a
    // container ask for nothing.
    static constexpr size_t PREFETCH_AHEAD = 4;

    // Makes to a deep copy of from, reusing what to already holds where the kinds match.
    static void value(Variant& to, const Variant& from, int depth) {
        if (depth > MAX_DEPTH) {
            to = Variant();
            return;
        }
        if (from.is_string()) {
            if (auto* held = std::get_if<std::string>(&to.v_)) text(*held, from.str());
            else to = from;
            return;
        }
        if (from.is_array()) {
            // With a second holder, writing in place would change data that someone else can see,
            // so a new container replaces the handle instead. The test also rules out that to and
            // from are the same storage, since from's own handle would make the count at least 2.
            if (auto* list = std::get_if<Array>(&to.v_); list && list->data_.use_count() == 1)
                array(*list->data_, *from.arr().data_, depth);
            else to = duplicate_value(from, true, depth);
            return;
        }
        if (from.is_dictionary()) {
            if (auto* record = std::get_if<Dictionary>(&to.v_); record && record->data_.use_count() == 1)
                dictionary(*record->data_, *from.dict().data_, depth);
            else to = duplicate_value(from, true, depth);
            return;
        }
        if (!same_plain(to, from)) to = from;
    }

    // Items are paired by index. Resizing keeps the leading ones, so their buffers and nested
    // containers can still be reused.
    static void array(std::vector<Variant>& to, const std::vector<Variant>& from, int depth) {
        if (to.size() != from.size()) to.resize(from.size());
        for (size_t i = 0; i < from.size(); ++i) {
            if (i + PREFETCH_AHEAD < from.size()) {
                prefetch(from[i + PREFETCH_AHEAD]);
                prefetch(to[i + PREFETCH_AHEAD]);
            }
            value(to[i], from[i], depth + 1);
        }
    }

    // Entries are paired by position, not by key. A spare with the same keys in the same order
    // gets only its changed values written; if a key was added near the front, the later entries
    // no longer line up and are rewritten. moved records whether a key or the count differs from
    // before.
    static void dictionary(Dictionary::Impl& to, const Dictionary::Impl& from, int depth) {
        bool moved = to.entries.size() != from.entries.size();
        if (moved) to.entries.resize(from.entries.size());
        for (size_t i = 0; i < from.entries.size(); ++i) {
            if (i + PREFETCH_AHEAD < from.entries.size()) {
                prefetch(from.entries[i + PREFETCH_AHEAD].value);
                prefetch(to.entries[i + PREFETCH_AHEAD].value);
            }
            Dictionary::Entry& e = to.entries[i];
            const Dictionary::Entry& f = from.entries[i];
            // Keys are copied as duplicate() copies them: texts into their buffers, the rest shared.
            if (auto* held = std::get_if<std::string>(&e.key.v_); held && f.key.is_string()) {
                if (*held != f.key.str()) {
                    *held = f.key.str();
                    moved = true;
                }
            } else if (!same_plain(e.key, f.key)) {
                e.key = f.key;
                moved = true;
            }
            value(e.value, f.value, depth + 1);
            if (e.hash != f.hash) e.hash = f.hash;
        }
        // The table holds positions, and these now match the source's, so it can be taken over as
        // it is. Comparing first spares the write when nothing changed.
        if (to.slots != from.slots) to.slots = from.slots;
        // Positions remembered against the thrown-away record must not carry over, unless every
        // entry is where it was.
        if (moved) ++to.layout;
    }

    // The spare is used only if this is its one handle and it is not the source itself. Otherwise
    // it is left untouched and the result is an ordinary deep copy.
    static Dictionary record(const Dictionary& from, Dictionary&& spare) {
        if (spare.data_.use_count() != 1 || spare.same_as(from)) return from.duplicate(true);
        Dictionary out = std::move(spare);
        dictionary(*out.data_, *from.data_, 0);
        return out;
    }
};

Dictionary deep_copy_reusing(const Dictionary& from, Dictionary&& spare) {
    return DeepRefill::record(from, std::move(spare));
}

// A repeated key keeps its first place and takes its last value: a: 1, b: 2, a: 3 gives a: 3, b:
// 2.
Dictionary::Dictionary(std::initializer_list<std::pair<Variant, Variant>> items) : Dictionary() {
    for (const auto& [k, v] : items) set(k, v);
}
void Dictionary::reserve(size_t n) { data_->entries.reserve(n); }
bool Dictionary::has(const Variant& key) const { return data_->find(key, key.hash()) != nullptr; }
// The fallback stands in for a missing key only; a key stored with null returns that null.
Variant Dictionary::get(const Variant& key, const Variant& fallback) const {
    const Variant* v = data_->find(key, key.hash());
    return v ? *v : fallback;
}
const Variant& Dictionary::get(const Variant& key) const {
    const Variant* v = data_->find(key, key.hash());
    return v ? *v : null_variant();
}
// Looking up a missing key this way adds it with a null value; use get() or find() to read without
// changing the dictionary.
Variant& Dictionary::operator[](const Variant& key) { return data_->slot(key, key.hash()); }
Variant& Dictionary::operator[](Variant&& key) {
    const size_t h = key.hash();
    return data_->slot(std::move(key), h);
}
// Adds the key only if it is new and returns its null value for the caller to fill, which saves a
// second search. A key already present gives nullptr and keeps its value. The pointer holds until
// the entries next move.
template <class Key>
Variant* Dictionary::Impl::append_new(Key&& key, size_t h) {
    if (lookup(key, h) >= 0) return nullptr;
    // A record read from bytes adds every entry this way.
    // Null built by its own constructor: a defaulted one, value-initialised in the braces, has the
    // whole entry zeroed first, which costs a record read from bytes more than adding the entry.
    Entry& e = entries.emplace_back(std::forward<Key>(key), Variant(nullptr), h);
    ++layout;
    if (entries.size() > DICT_INDEX_THRESHOLD) {
        if (entries.size() * 2 > slots.size()) rebuild_index();
        else place(entries.size() - 1);
    }
    return &e.value;
}
Variant* Dictionary::insert_new(Variant&& key) {
    const size_t h = key.hash();
    return data_->append_new(std::move(key), h);
}
Variant* Dictionary::insert_new(const HashedKey& key) { return data_->append_new(key.variant(), key.hash()); }
void Dictionary::set(const Variant& key, Variant value) { data_->set(key, key.hash(), std::move(value)); }
// The entries behind the erased one all move down a position, so the table is rebuilt whole and
// the cost grows with the size. Dropping from 9 entries to 8 brings back linear search.
bool Dictionary::erase(const Variant& key) {
    const long i = data_->lookup(key);
    if (i < 0) return false;
    data_->entries.erase(data_->entries.begin() + i);
    ++data_->layout;
    data_->rebuild_index();
    return true;
}
void Dictionary::clear() {
    ++data_->layout;
    data_->entries.clear();
    data_->slots.clear();
}
Array Dictionary::keys() const {
    Array out;
    out.items().reserve(size());
    for (const Entry& e : data_->entries) out.push_back(e.key);
    return out;
}
// Comes in the same order as keys(), so the two arrays match index by index.
Array Dictionary::values() const {
    Array out;
    out.items().reserve(size());
    for (const Entry& e : data_->entries) out.push_back(e.value);
    return out;
}
// With x: 1 here and x: 2, y: 3 in other, overwriting gives x: 2, y: 3, and otherwise x stays 1.
// Only the top level is merged: a nested dictionary is replaced as a whole and then shared with
// other.
void Dictionary::merge(const Dictionary& other, bool overwrite) {
    if (same_as(other)) return;
    for (const Entry& e : other.data_->entries)
        if (overwrite || !has(e.key)) set(e.key, e.value);
}
Dictionary Dictionary::duplicate(bool deep) const { return duplicate_dict(*this, deep, 0); }
Variant Dictionary::get(const HashedKey& key, const Variant& fallback) const {
    const Variant* v = data_->find(key.variant(), key.hash());
    return v ? *v : fallback;
}
const Variant& Dictionary::get(const HashedKey& key) const {
    const Variant* v = data_->find(key.variant(), key.hash());
    return v ? *v : null_variant();
}
Variant& Dictionary::operator[](const HashedKey& key) { return data_->slot(key.variant(), key.hash()); }
void Dictionary::set(const HashedKey& key, Variant value) { data_->set(key.variant(), key.hash(), std::move(value)); }
const Variant* Dictionary::find(const Variant& key) const { return data_->find(key, key.hash()); }
Variant* Dictionary::find(const Variant& key) { return data_->find(key, key.hash()); }
// Anything but a string gives the fallback: a stored 5 is not turned into "5".
std::string Dictionary::get_string(const Variant& key, std::string_view fallback) const {
    const Variant* v = find(key);
    return v ? v->as_text(fallback) : std::string(fallback);
}
bool Dictionary::get_bool(const Variant& key, bool fallback) const {
    const Variant* v = find(key);
    return v ? v->as_bool(fallback) : fallback;
}
int64_t Dictionary::get_int(const Variant& key, int64_t fallback) const {
    const Variant* v = find(key);
    return v ? v->as_int(fallback) : fallback;
}
double Dictionary::get_float(const Variant& key, double fallback) const {
    const Variant* v = find(key);
    return v ? v->as_float(fallback) : fallback;
}
Vector2 Dictionary::get_point(const Variant& key, Vector2 fallback) const {
    const Variant* v = find(key);
    return v ? v->as_point(fallback) : fallback;
}
Dictionary::const_iterator Dictionary::begin() const { return const_iterator(this, 0); }
Dictionary::const_iterator Dictionary::end() const { return const_iterator(this, size()); }
bool Dictionary::operator==(const Dictionary& other) const { return dict_equal(*this, other, 0); }
size_t Dictionary::hash() const {
    // Order-independent, like equality.
    size_t h = 0xd1c7;
    // Key and value are mixed before the sum, so a: 1, b: 2 and a: 2, b: 1 do not simply add up to
    // the same parts.
    for (const Entry& e : data_->entries) h += hash_combine(e.key.hash(), e.value.hash());
    return h;
}

// ---- Variant ----

const char* Variant::type_name(Type t) {
    // Indexed by the enum's value, so the names must stay in the order of Type.
    static const char* names[] = {"Nil",   "bool",  "int",   "float",      "String", "Vector2",
                                  "Rect2", "Color", "Array", "Dictionary", "Object"};
    return names[static_cast<int>(t)];
}

// Of all texts, only these four spellings count; "1", "yes" and "TRUE" give the fallback.
bool Variant::convert_bool(bool fallback) const {
    switch (type()) {
        case Type::BOOL: return std::get<bool>(v_);
        case Type::INT: return std::get<int64_t>(v_) != 0;
        case Type::FLOAT: return std::get<double>(v_) != 0.0;
        case Type::STRING: {
            const std::string& s = str();
            if (s == "true" || s == "True") return true;
            if (s == "false" || s == "False") return false;
            return fallback;
        }
        default: return fallback;
    }
}

int64_t Variant::convert_int(int64_t fallback) const {
    switch (type()) {
        case Type::BOOL: return std::get<bool>(v_) ? 1 : 0;
        case Type::INT: return std::get<int64_t>(v_);
        case Type::FLOAT: {
            const double d = std::get<double>(v_);
            if (!std::isfinite(d)) return fallback;
            // Casting a double beyond the range of int64_t is undefined, so everything from 9.2e18
            // up, a little below the true limit of about 9.223e18, becomes the largest int.
            // Smaller values lose their fraction: 3.9 gives 3 and -3.9 gives -3.
            if (d >= 9.2e18) return INT64_MAX;
            if (d <= -9.2e18) return INT64_MIN;
            return static_cast<int64_t>(d);
        }
        case Type::STRING: {
            const std::string& s = str();
            int64_t v = 0;
            // Whole numbers are read as ints first, since going through double would lose the last
            // digit of "9007199254740993". What fails here is tried as a float: "2.5" gives 2,
            // "1e3" gives 1000, and "99999999999999999999" overflows here and is clamped below.
            // The entire text must be used up, so "12px" gives the fallback.
            auto r = std::from_chars(s.data(), s.data() + s.size(), v);
            if (r.ec == std::errc() && r.ptr == s.data() + s.size()) return v;
            char* end = nullptr;
            const double d = std::strtod(s.c_str(), &end);
            if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(d)) return fallback;
            // Same clamp as a float: "1e300" must not reach an out-of-range cast.
            if (d >= 9.2e18) return INT64_MAX;
            if (d <= -9.2e18) return INT64_MIN;
            return static_cast<int64_t>(d);
        }
        default: return fallback;
    }
}

double Variant::convert_float(double fallback) const {
    switch (type()) {
        case Type::BOOL: return std::get<bool>(v_) ? 1.0 : 0.0;
        case Type::INT: return static_cast<double>(std::get<int64_t>(v_));
        case Type::FLOAT: return std::get<double>(v_);
        case Type::STRING: {
            const std::string& s = str();
            char* end = nullptr;
            // The whole text has to be a number. Unlike convert_int, this lets "inf" through as
            // infinity.
            const double d = std::strtod(s.c_str(), &end);
            return (!s.empty() && end == s.c_str() + s.size()) ? d : fallback;
        }
        default: return fallback;
    }
}

std::string Variant::as_string() const {
    if (is_string()) return str();
    std::string out;
    text_into(out, *this, false, 0);
    return out;
}

std::string Variant::as_text(std::string_view fallback) const { return is_string() ? str() : std::string(fallback); }

// A point may also come as an array, as in [3, 4]. Items after the second are ignored, and a
// shorter array gives the fallback.
Vector2 Variant::as_point(Vector2 fallback) const {
    if (is_vector2()) return std::get<Vector2>(v_);
    if (!is_array() || arr().size() < 2) return fallback;
    return Vector2(static_cast<float>(arr()[0].as_float()), static_cast<float>(arr()[1].as_float()));
}
Rect2 Variant::as_rect2(Rect2 fallback) const { return is_rect2() ? std::get<Rect2>(v_) : fallback; }
Color Variant::as_color(Color fallback) const {
    if (is_color()) return std::get<Color>(v_);
    if (is_string()) return Color::from_hex(str(), fallback);
    return fallback;
}
// For another type this is a fresh empty array, so items added to it never reach this value.
Array Variant::as_array() const { return is_array() ? std::get<Array>(v_) : Array(); }
Dictionary Variant::as_dictionary() const { return is_dictionary() ? std::get<Dictionary>(v_) : Dictionary(); }
ObjectRef Variant::as_object() const { return is_object() ? std::get<ObjectRef>(v_) : nullptr; }

// Not the same as convert_bool: the string "false" is true here because it is not empty. Opaque
// black is true as well, since its alpha is not zero.
bool Variant::truthiness() const {
    switch (type()) {
        case Type::NIL: return false;
        case Type::BOOL: return std::get<bool>(v_);
        case Type::INT: return std::get<int64_t>(v_) != 0;
        case Type::FLOAT: return std::get<double>(v_) != 0.0;
        case Type::STRING: return !str().empty();
        case Type::VECTOR2: return std::get<Vector2>(v_) != Vector2();
        case Type::RECT2: return std::get<Rect2>(v_) != Rect2();
        case Type::COLOR: return std::get<Color>(v_) != Color(0.0f, 0.0f, 0.0f, 0.0f);
        case Type::ARRAY: return !arr().empty();
        case Type::DICTIONARY: return !dict().empty();
        case Type::OBJECT: return std::get<ObjectRef>(v_) != nullptr;
    }
    return false;
}

bool Variant::operator==(const Variant& o) const { return deep_equal(*this, o, 0); }

// Stricter than ==: types must match, so 1 and 1.0 are two separate keys. hash() agrees, as it
// mixes in the type.
bool Variant::key_equals(const Variant& o) const {
    if (type() != o.type()) return false;
    if (is_string()) return str() == o.str();
    if (is_int()) return std::get<int64_t>(v_) == std::get<int64_t>(o.v_);
    if (is_float()) {
        // Bitwise-ish identity so NaN keys can be found again.
        const double a = std::get<double>(v_), b = std::get<double>(o.v_);
        return a == b || (std::isnan(a) && std::isnan(b));
    }
    return deep_equal(*this, o, 0);
}

size_t Variant::hash() const {
    const size_t t = static_cast<size_t>(type());
    switch (type()) {
        case Type::NIL: return 0;
        case Type::BOOL: return hash_combine(t, std::get<bool>(v_));
        case Type::INT: return hash_combine(t, std::hash<int64_t>()(std::get<int64_t>(v_)));
        case Type::FLOAT: {
            const double d = std::get<double>(v_);
            // Keys that key_equals calls equal must hash alike. That holds for -0.0 and 0.0, both
            // hashed as 0.0, and for NaNs, which share one value whatever their bits.
            return hash_combine(t, std::isnan(d) ? 0x7ff8 : std::hash<double>()(d == 0.0 ? 0.0 : d));
        }
        case Type::STRING: return hash_combine(t, std::hash<std::string>()(str()));
        case Type::VECTOR2: {
            const Vector2 v = std::get<Vector2>(v_);
            return hash_combine(hash_combine(t, std::hash<float>()(v.x)), std::hash<float>()(v.y));
        }
        case Type::RECT2: {
            const Rect2 r = std::get<Rect2>(v_);
            size_t h = t;
            for (float f : {r.position.x, r.position.y, r.size.x, r.size.y}) h = hash_combine(h, std::hash<float>()(f));
            return h;
        }
        // Colours that pack to the same value share a hash; the comparison of keys still tells
        // them apart.
        case Type::COLOR: return hash_combine(t, std::get<Color>(v_).to_rgba32());
        case Type::ARRAY: return hash_combine(t, arr().hash());
        case Type::DICTIONARY: return hash_combine(t, dict().hash());
        case Type::OBJECT: return hash_combine(t, std::hash<Object*>()(std::get<ObjectRef>(v_).get()));
    }
    return 0;
}

bool Variant::operator<(const Variant& o) const {
    if (is_number() && o.is_number()) {
        if (is_int() && o.is_int()) return as_int() < o.as_int();
        return as_float() < o.as_float();
    }
    if (is_string() && o.is_string()) return str() < o.str();
    // Types sort in the order of the enum: null, bool, numbers, strings and so on. Floats take the
    // rank of ints so that both fall into one group.
    const auto rank = [](const Variant& v) { return v.is_number() ? 2 : static_cast<int>(v.type()); };
    if (rank(*this) != rank(o)) return rank(*this) < rank(o);
    // Within the remaining types the printed text decides, character by character, so the vector
    // (10, 0) comes before (9, 0).
    return to_string() < o.to_string();
}

std::string Variant::to_string() const {
    std::string out;
    text_into(out, *this, false, 0);
    return out;
}

Variant Variant::duplicate(bool deep) const { return duplicate_value(*this, deep, 0); }

std::string to_string(const Variant& v) { return v.to_string(); }
// Quotes a string and adds the type, so "1" (String), 1 (int) and 1.0 (float) can be told apart in
// the output.
void PrintTo(const Variant& v, std::ostream* os) {
    std::string out;
    text_into(out, v, true, 0);
    *os << out << " (" << Variant::type_name(v.type()) << ")";
}
void PrintTo(const Array& v, std::ostream* os) { *os << Variant(v).to_string(); }
void PrintTo(const Dictionary& v, std::ostream* os) { *os << Variant(v).to_string(); }

}  // namespace plume
