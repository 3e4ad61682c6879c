#include "runtime/runtime.hpp"

namespace marrowby {

Runtime::Runtime() { set_name("Runtime"); }

}  // namespace marrowby

extern "C" __attribute__((visibility("default"))) plume::Node* marrowby_create_runtime() {
    return new marrowby::Runtime();
}
