/*
 * Every view holds a raw pointer that is never null: absent input falls back to a shared null or
 * empty value. Nested views copy the owner, so a view of an inner list keeps the whole document
 * alive.
 */
#include "plume/variant_view.hpp"

namespace plume {

namespace {

// Built on first use and kept until exit, so a view with no owner can point here.
const Array& empty_array() {
    static const Array empty;
    return empty;
}

const Dictionary& empty_dictionary() {
    static const Dictionary empty;
    return empty;
}

}  // namespace

const Variant& VariantView::null_value() {
    static const Variant null;
    return null;
}

VariantView::VariantView() : v_(&null_value()) {}

ArrayView VariantView::arr() const { return v_->is_array() ? ArrayView(owner_, &v_->arr()) : ArrayView(); }

DictionaryView VariantView::dict() const {
    return v_->is_dictionary() ? DictionaryView(owner_, &v_->dict()) : DictionaryView();
}

ArrayView::ArrayView() : a_(&empty_array()) {}

ArrayView::ArrayView(std::shared_ptr<const void> owner, const Array* array)
    : owner_(std::move(owner)), a_(array ? array : &empty_array()) {}

DictionaryView::DictionaryView() : d_(&empty_dictionary()) {}

DictionaryView::DictionaryView(std::shared_ptr<const void> owner, const Dictionary* dict)
    : owner_(std::move(owner)), d_(dict ? dict : &empty_dictionary()) {}

DictionaryView DictionaryView::adopt(Dictionary dict) {
    auto owned = std::make_shared<const Dictionary>(std::move(dict));
    // Read before the move below empties `owned`.
    const Dictionary* raw = owned.get();
    return DictionaryView(std::move(owned), raw);
}

Array DictionaryView::keys() const {
    Array out;
    // A list or record used as a key is a handle, so a plain copy would let the caller change the
    // viewed data.
    for (size_t i = 0; i < d_->size(); ++i) out.push_back(d_->key_at(i).duplicate(true));
    return out;
}

}  // namespace plume
