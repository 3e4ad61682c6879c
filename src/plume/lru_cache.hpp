#pragma once
// A bounded map that drops its least recently used entry when full. Every cache of loaded data
// goes through one of these, so nothing grows for the life of the program.
//
// An entry may refuse to leave (see set_evictable), e.g. a sound that is still playing: it is
// skipped and the next older one goes instead, so the cache can stand above its bound for a while.
#include <cstddef>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plume {

// Hashing for std::string keys that also accepts string_view, so lookups need no copy.
struct StringKeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct StringKeyEq {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

template <class Key, class Value, class Hash = std::hash<Key>, class Eq = std::equal_to<Key>>
class LruCache {
public:
    using Evicted = std::function<void(const Key&, Value&)>;
    using Evictable = std::function<bool(const Key&, const Value&)>;

    explicit LruCache(size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

    // Told about every entry that leaves by eviction, erase or clear (to free what it holds).
    void set_on_evict(Evicted on_evict) { on_evict_ = std::move(on_evict); }
    void set_evictable(Evictable evictable) { evictable_ = std::move(evictable); }

    size_t capacity() const { return capacity_; }
    // A smaller bound takes effect at once.
    void set_capacity(size_t capacity) {
        capacity_ = capacity < 1 ? 1 : capacity;
        trim();
    }
    size_t size() const { return index_.size(); }
    bool empty() const { return index_.empty(); }

    // The value, marked as just used; nullptr when absent. Valid until the next put.
    template <class K>
    Value* get(const K& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        order_.splice(order_.begin(), order_, it->second);
        return &it->second->second;
    }
    // Presence without touching the order.
    template <class K>
    bool contains(const K& key) const {
        return index_.find(key) != index_.end();
    }
    template <class K>
    const Value* peek(const K& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &it->second->second;
    }

    // Stores (or replaces) the value as the most recently used, then drops the oldest over the bound.
    Value& put(const Key& key, Value value) {
        if (auto it = index_.find(key); it != index_.end()) {
            release(it->second->first, it->second->second);
            it->second->second = std::move(value);
            order_.splice(order_.begin(), order_, it->second);
            trim();
            return order_.front().second;
        }
        order_.emplace_front(key, std::move(value));
        index_.emplace(order_.front().first, order_.begin());
        trim();
        // A refused eviction never drops the newest entry, so the front is still ours.
        return order_.front().second;
    }

    template <class K>
    bool erase(const K& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return false;
        auto node = it->second;
        index_.erase(it);
        release(node->first, node->second);
        order_.erase(node);
        return true;
    }
    // Drops every entry the predicate picks.
    void erase_if(const std::function<bool(const Key&, const Value&)>& pick) {
        for (auto node = order_.begin(); node != order_.end();) {
            if (!pick(node->first, node->second)) {
                ++node;
                continue;
            }
            index_.erase(node->first);
            release(node->first, node->second);
            node = order_.erase(node);
        }
    }
    void clear() {
        for (auto& [key, value] : order_) release(key, value);
        index_.clear();
        order_.clear();
    }

    // Keys from the most to the least recently used.
    std::vector<Key> keys() const {
        std::vector<Key> out;
        out.reserve(order_.size());
        for (const auto& entry : order_) out.push_back(entry.first);
        return out;
    }

    ~LruCache() { clear(); }
    LruCache(const LruCache&) = delete;
    LruCache& operator=(const LruCache&) = delete;

private:
    using Order = std::list<std::pair<Key, Value>>;

    void release(const Key& key, Value& value) {
        if (on_evict_) on_evict_(key, value);
    }

    void trim() {
        auto node = order_.end();
        while (index_.size() > capacity_ && node != order_.begin()) {
            --node;
            if (node == order_.begin()) break;  // the newest entry always stays
            if (evictable_ && !evictable_(node->first, node->second)) continue;
            auto victim = node++;
            index_.erase(victim->first);
            release(victim->first, victim->second);
            order_.erase(victim);
        }
    }

    size_t capacity_;
    Order order_;
    std::unordered_map<Key, typename Order::iterator, Hash, Eq> index_;
    Evicted on_evict_;
    Evictable evictable_;
};

// The common case: text keys, looked up by string_view without a copy.
template <class Value>
using StringLruCache = LruCache<std::string, Value, StringKeyHash, StringKeyEq>;

}  // namespace plume
