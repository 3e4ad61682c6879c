#pragma once
// Read-only views of a shared record: everything a Variant, Array or Dictionary reads, and no way to
// reach a handle that could change it (a handle copied out would share the data). A caller that
// needs a record of its own takes duplicate(), a deep copy.
//
// A view keeps the document it came from alive, so a cache may drop the document while a caller
// still reads it.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include "plume/variant.hpp"

namespace plume {

class ArrayView;
class DictionaryView;

class VariantView {
public:
    using Type = Variant::Type;

    // A view of null.
    VariantView();
    VariantView(std::shared_ptr<const void> owner, const Variant* value)
        : owner_(std::move(owner)), v_(value ? value : &null_value()) {}
    // A view of a value the caller keeps alive and never changes.
    static VariantView of_constant(const Variant& value) { return VariantView(nullptr, &value); }

    Type type() const { return v_->type(); }
    bool is_null() const { return v_->is_null(); }
    bool is_bool() const { return v_->is_bool(); }
    bool is_int() const { return v_->is_int(); }
    bool is_float() const { return v_->is_float(); }
    bool is_number() const { return v_->is_number(); }
    bool is_string() const { return v_->is_string(); }
    bool is_vector2() const { return v_->is_vector2(); }
    bool is_rect2() const { return v_->is_rect2(); }
    bool is_color() const { return v_->is_color(); }
    bool is_array() const { return v_->is_array(); }
    bool is_dictionary() const { return v_->is_dictionary(); }

    bool as_bool(bool fallback = false) const { return v_->as_bool(fallback); }
    int64_t as_int(int64_t fallback = 0) const { return v_->as_int(fallback); }
    double as_float(double fallback = 0.0) const { return v_->as_float(fallback); }
    std::string as_string() const { return v_->as_string(); }
    std::string as_text(std::string_view fallback = {}) const { return v_->as_text(fallback); }
    Vector2 as_vector2(Vector2 fallback = {}) const { return v_->as_vector2(fallback); }
    Vector2 as_point(Vector2 fallback = {}) const { return v_->as_point(fallback); }
    Rect2 as_rect2(Rect2 fallback = {}) const { return v_->as_rect2(fallback); }
    Color as_color(Color fallback = Color()) const { return v_->as_color(fallback); }
    const std::string& str() const { return v_->str(); }
    bool booleanize() const { return v_->booleanize(); }
    std::string to_string() const { return v_->to_string(); }

    // Views of the held container; an empty one for any other kind.
    ArrayView arr() const;
    DictionaryView dict() const;

    bool operator==(const Variant& o) const { return *v_ == o; }
    bool operator==(const VariantView& o) const { return *v_ == *o.v_; }

    Variant duplicate() const { return v_->duplicate(true); }

private:
    static const Variant& null_value();

    std::shared_ptr<const void> owner_;
    const Variant* v_;
};

class ArrayView {
public:
    ArrayView();
    ArrayView(std::shared_ptr<const void> owner, const Array* array);

    size_t size() const { return a_->size(); }
    bool empty() const { return a_->empty(); }
    // Out-of-range reads give a view of null.
    VariantView operator[](size_t i) const { return get(i); }
    VariantView get(size_t i) const { return VariantView(owner_, i < a_->size() ? &(*a_)[i] : nullptr); }
    bool has(const Variant& v) const { return a_->has(v); }

    class const_iterator {
    public:
        const_iterator(const ArrayView* view, size_t i) : view_(view), i_(i) {}
        VariantView operator*() const { return view_->get(i_); }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator!=(const const_iterator& o) const { return i_ != o.i_; }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }

    private:
        const ArrayView* view_;
        size_t i_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, a_->size()}; }

    bool operator==(const Array& o) const { return *a_ == o; }
    Array duplicate() const { return a_->duplicate(true); }

private:
    std::shared_ptr<const void> owner_;
    const Array* a_;
};

class DictionaryView {
public:
    DictionaryView();
    DictionaryView(std::shared_ptr<const void> owner, const Dictionary* dict);
    // A view that owns its record outright; nobody else holds a handle to `dict`.
    static DictionaryView adopt(Dictionary dict);

    size_t size() const { return d_->size(); }
    bool empty() const { return d_->empty(); }
    bool has(const Variant& key) const { return d_->has(key); }
    bool has(const HashedKey& key) const { return d_->has(key); }
    // The value for key; a view of null when absent (check has() to tell a stored null apart).
    VariantView get(const Variant& key) const { return VariantView(owner_, d_->find(key)); }
    VariantView get(const HashedKey& key) const { return VariantView(owner_, d_->find(key)); }
    // The value in place, or nullptr: valid while this view lives. Takes no hold on the owner, so a
    // reader asking many keys writes no shared count.
    const Variant* find(const HashedKey& key) const { return d_->find(key); }
    VariantView key_at(size_t i) const { return VariantView(owner_, &d_->key_at(i)); }
    VariantView value_at(size_t i) const { return VariantView(owner_, &d_->value_at(i)); }
    // Copies of the keys, in order.
    Array keys() const;

    class const_iterator {
    public:
        const_iterator(const DictionaryView* view, size_t i) : view_(view), i_(i) {}
        std::pair<VariantView, VariantView> operator*() const { return {view_->key_at(i_), view_->value_at(i_)}; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator!=(const const_iterator& o) const { return i_ != o.i_; }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }

    private:
        const DictionaryView* view_;
        size_t i_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, d_->size()}; }

    bool same_as(const DictionaryView& o) const { return d_->identity() == o.d_->identity(); }
    bool operator==(const Dictionary& o) const { return *d_ == o; }
    Dictionary duplicate() const { return d_->duplicate(true); }

private:
    std::shared_ptr<const void> owner_;
    const Dictionary* d_;
};

}  // namespace plume
