/*
 * Keeps the current page in a function-local static shared pointer; callers get co-owning copies,
 * and setting null clears it.
 */
#include "plume/page_bridge.hpp"

namespace plume {

namespace {
std::shared_ptr<PageBridge>& current_page() {
    static std::shared_ptr<PageBridge> page;
    return page;
}
}  // namespace

std::shared_ptr<PageBridge> page_bridge() { return current_page(); }

void set_page_bridge(std::shared_ptr<PageBridge> bridge) { current_page() = std::move(bridge); }

}  // namespace plume
