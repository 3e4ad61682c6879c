// A runtime that reports its stages but lacks the ready report.
#include <string>

#include "plume/node.hpp"

namespace {

class RuntimeWithoutReady : public plume::Node {
public:
    RuntimeWithoutReady() { add_user_signal("runtime_boot_status"); }
    std::string class_name() const override { return "RuntimeWithoutReady"; }

protected:
    void ready() override { emit_signal("runtime_boot_status", "SHOULD NEVER START", ""); }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) plume::Node* marrowby_create_runtime() {
    return new RuntimeWithoutReady();
}
