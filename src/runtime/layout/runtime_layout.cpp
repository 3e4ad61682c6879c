#include "runtime/layout/runtime_layout.hpp"

namespace marrowby {

// Placeholder until the layout layer is built.
plume::Dictionary RuntimeLayout::shop_purchase_confirm_rects() {
    contract_missing("shop_purchase_confirm_rects");
    return {};
}

}  // namespace marrowby
