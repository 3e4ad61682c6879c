#pragma once
#include "runtime/session/runtime_session.hpp"

namespace marrowby {

class RuntimeLayout : public RuntimeSession {
public:
    // Reached from lower layers; real bodies come with this layer's own work.
    MARROWBY_OP_shop_purchase_confirm_rects;
};

}  // namespace marrowby
